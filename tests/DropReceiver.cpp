// A program of its own that takes drops, as another file manager would: it prints the action
// the drag proposed and performs, and the files it received, then ends.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

const char* NameOf(Qt::DropAction pAction)
{
    switch (pAction) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "none";
    }
}

class TReceiver final : public QWidget
{
public:
    TReceiver()
    {
        setWindowTitle(QStringLiteral("DropReceiver"));
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* pEvent) override
    {
        if (pEvent->mimeData()->hasUrls())
            pEvent->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* pEvent) override { pEvent->acceptProposedAction(); }
    void dropEvent(QDropEvent* pEvent) override
    {
        std::printf("proposed %s\n", NameOf(pEvent->proposedAction()));
        for (const QUrl& url : pEvent->mimeData()->urls())
            std::printf("file %s\n", qPrintable(url.toLocalFile()));
        pEvent->acceptProposedAction();
        std::fflush(stdout);
        QApplication::quit();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TReceiver receiver;
    receiver.setGeometry(1000, 100, 250, 250);
    receiver.show();
    return app.exec();
}
