// A window with a breadcrumb bar over the real file system, for the real pointer on a virtual
// display: the bar rooted at the first folder given and showing the second, its drop-down a
// child of it as in the explorer, and an empty area below it.
//   tovaline_breadcrumb_harness ROOT-FOLDER FOLDER
// Prints "crumb NAME X Y" for each crumb's button (its centre on the screen) once laid out and
// again whenever the row moves (the folder's icon arrives from a worker and shifts it), and
// "state DROPDOWN FOCUS" each time either changes: DROPDOWN is the name of the folder the open
// drop-down lists, or "closed"; FOCUS is "bar", "dropdown" or "other".

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellWin32.h"
#include "core/platform/IPlatform.h"
#include "core/platform/Threads.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxThreads.h"
#include "ui/navbar/KivShellBreadCrumbBar.h"
#include "ui/navbar/KivShellBreadCrumbPopupMenu.h"

#include <QApplication>
#include <QFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

void Say(const QString& pText)
{
    std::printf("%s\n", qPrintable(pText));
    std::fflush(stdout);
}

QString FocusOwner(const QWidget& pBar, const QWidget& pDropDown)
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus == &pBar)
        return QStringLiteral("bar");
    if (focus && (focus == &pDropDown || pDropDown.isAncestorOf(focus)))
        return QStringLiteral("dropdown");
    return QStringLiteral("other");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s ROOT-FOLDER FOLDER\n", argv[0]);
        return 2;
    }
    kiv::pf::InstallPlatform(kiv::pf::lnx::CreateLinuxPlatform());
    kiv::pf::Platform().Startup();
    kiv::TShellWin32::Startup();
    kiv::pf::LinuxThreads threads;
    const kiv::pf::TScopedThreads threadsInstalled(threads);
    int result = 0;
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("BreadCrumbHarness"));
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new kiv::TKivShellBreadCrumbBar(&window);
        bar->SetRootedAtItemIdList(kiv::TKivItemIdList::Create(args[1]));
        bar->Select(kiv::TKivItemIdList::Create(args[2]));
        auto owned = std::make_unique<kiv::TKivShellBreadCrumbPopupMenu>(bar);
        kiv::TKivShellBreadCrumbPopupMenu* dropDown = owned.get();
        bar->SetDropDown(std::move(owned));
        layout->addWidget(bar);
        // Somewhere else to click: it takes no focus itself.
        auto* elsewhere = new QFrame(&window);
        elsewhere->setFrameShape(QFrame::Box);
        layout->addWidget(elsewhere, 1);
        window.setGeometry(50, 50, 700, 400);
        window.show();
        window.activateWindow();

        QString lastCrumbs;
        QString last;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (window.isVisible()) {
                bar->LayoutItems();
                QStringList crumbs;
                for (int i = 0; i < bar->Items().Count(); ++i) {
                    const kiv::TBreadCrumbItem& item = bar->Items()[i];
                    const QRect bounds = item.BoundsRect();
                    const QPoint centre = bar->mapToGlobal(
                        QPoint(bounds.left() + item.CaptionWidth() + item.ButtonWidth() / 2,
                               bounds.center().y()));
                    crumbs << QStringLiteral("crumb %1 %2 %3")
                                  .arg(item.Caption())
                                  .arg(centre.x())
                                  .arg(centre.y());
                }
                if (crumbs.join(u'\n') != lastCrumbs)
                    Say(crumbs.join(u'\n'));
                lastCrumbs = crumbs.join(u'\n');
            }
            const kiv::IItemIdListPtr& listed = dropDown->SelectedFolderIdList();
            const QString state =
                QStringLiteral("state %1 %2")
                    .arg(dropDown->IsVisible() && listed ? listed->Name()
                                                         : QStringLiteral("closed"))
                    .arg(FocusOwner(*bar, *dropDown));
            if (state != last)
                Say(state);
            last = state;
        });
        poll.start(50);
        result = app.exec();
    }
    return result;
}
