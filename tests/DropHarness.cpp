// A window of this program's drop-taking parts, for drops from another program on a virtual
// display: on the left a drop area (TKivDropFiles) that prints the paths it receives, on the
// right a shell list of the folder given, taking drops into its folder rows.

#include "core/idlist/ShellWin32.h"
#include "core/platform/IPlatform.h"
#include "core/platform/Threads.h"
#include "platform/linux/LinuxDragDrop.h"
#include "platform/linux/LinuxFolderDropTarget.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxThreads.h"
#include "ui/controls/KivDropFiles.h"
#include "ui/views/KivShellList.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kiv::pf::InstallPlatform(kiv::pf::lnx::CreateLinuxPlatform());
    kiv::pf::Platform().Startup();
    kiv::pf::lnx::SetDragDrop(kiv::pf::Platform(), kiv::pf::lnx::CreateWidgetDragDrop());
    kiv::pf::lnx::SetFolderDropTargets(kiv::pf::Platform(),
                                       &kiv::pf::lnx::TLinuxFolderDropTarget::Create);
    kiv::TShellWin32::Startup();
    kiv::pf::LinuxThreads threads;
    const kiv::pf::TScopedThreads threadsInstalled(threads);
    int result = 0;
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("DropHarness"));
        auto* layout = new QHBoxLayout(&window);
        auto* area = new QFrame(&window);
        area->setFrameShape(QFrame::Box);
        area->setMinimumWidth(200);
        layout->addWidget(area);
        auto* list = new kiv::TKivShellList(&window);
        list->SetOleDragDrop(true);
        list->SetPath(app.arguments().value(1));
        layout->addWidget(list, 1);
        kiv::TKivDropFiles dropFiles;
        dropFiles.SetControl(area);
        dropFiles.OnDrop = [](kiv::TKivDropFiles& pSender, std::uint32_t, QPoint,
                              kiv::TKivDropEffect&) {
            for (const QString& path : pSender.DroppedFiles())
                std::printf("dropped %s\n", qPrintable(path));
            std::fflush(stdout);
        };
        window.setGeometry(50, 50, 800, 400);
        window.show();
        result = app.exec();
    }
    kiv::pf::lnx::SetFolderDropTargets(kiv::pf::Platform(), {});
    kiv::pf::lnx::SetDragDrop(kiv::pf::Platform(), nullptr);
    return result;
}
