// Another program that drags files, as a file manager would: a press and a move in its window
// starts a drag of the files named on its command line, offered as a copy. It prints the action
// the drop performed, then ends.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class TSender final : public QWidget
{
public:
    explicit TSender(QStringList pFiles)
        : fFiles(std::move(pFiles))
    {
        setWindowTitle(QStringLiteral("DragSender"));
    }

protected:
    void mousePressEvent(QMouseEvent* pEvent) override { fPress = pEvent->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* pEvent) override
    {
        if (!(pEvent->buttons() & Qt::LeftButton) ||
            (pEvent->position().toPoint() - fPress).manhattanLength() <
                QApplication::startDragDistance())
            return;
        auto* mime = new QMimeData();
        QList<QUrl> urls;
        for (const QString& file : fFiles)
            urls << QUrl::fromLocalFile(file);
        mime->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
        std::printf("done %s\n", done == Qt::CopyAction ? "copy" : done == Qt::IgnoreAction ? "none" : "other");
        std::fflush(stdout);
    }

private:
    QStringList fFiles;
    QPoint fPress;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TSender sender(app.arguments().mid(1));
    sender.setGeometry(1000, 100, 250, 250);
    sender.show();
    return app.exec();
}
