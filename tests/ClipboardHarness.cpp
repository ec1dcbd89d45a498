// A window of the clipboard commands, for another program's clipboard on a virtual display: the
// clipboard button (a left press pastes into the tree's folder, a right press copies the list's
// selection, as on the main window), a tree showing the second folder given and a list of the
// first, with the names given after them selected.
//   tovaline_clipboard_harness LIST-FOLDER TREE-FOLDER [NAME...]
// Prints "button X Y" (the button's centre on the screen) once shown, then "pasted" or "copied"
// each time a command has returned.

#include "app/commands/ClipboardCommands.h"
#include "app/window/PressButton.h"
#include "core/idlist/ShellWin32.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IPlatform.h"
#include "core/platform/Threads.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxThreads.h"
#include "ui/dialogs/FileOperationDialogs.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

void Say(const char* pText)
{
    std::printf("%s\n", pText);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s LIST-FOLDER TREE-FOLDER [NAME...]\n", argv[0]);
        return 2;
    }
    kiv::pf::InstallPlatform(kiv::pf::lnx::CreateLinuxPlatform());
    kiv::pf::Platform().Startup();
    // The engine's dialogs, as the explorer installs them.
    kiv::pf::Platform().FileOps()->SetDefaultUi(kiv::TFileOperationDialogs::Create());
    kiv::TShellWin32::Startup();
    kiv::pf::LinuxThreads threads;
    const kiv::pf::TScopedThreads threadsInstalled(threads);
    int result = 0;
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("ClipboardHarness"));
        auto* layout = new QVBoxLayout(&window);
        auto* button = new TPressButton(&window);
        button->setObjectName(QStringLiteral("tbtnClipB"));
        button->setText(QStringLiteral("Clipboard"));
        layout->addWidget(button);
        auto* tree = new kiv::TKivShellTree(&window);
        tree->SetRootedAtFileSystemFolder(args[2]);
        tree->SetSelectedFolder(args[2]);
        layout->addWidget(tree);
        auto* list = new kiv::TKivShellList(&window);
        list->Wayfold().SetListingBudget(kiv::TWayfold::kNoListingBudget);
        list->SetPath(args[1]);
        QStringList names = args.mid(3);
        list->SetSelectedFiles(names);
        layout->addWidget(list, 1);
        TClipboardCommands commands(*list, *tree, window);
        QObject::connect(button, &TPressButton::Pressed, [&](Qt::MouseButton pButton) {
            if (pButton == Qt::LeftButton) {
                commands.Paste();
                Say("pasted");
            } else if (pButton == Qt::RightButton) {
                commands.CopySelected();
                Say("copied");
            }
        });
        window.setGeometry(50, 50, 600, 500);
        window.show();
        QTimer::singleShot(0, [button] {
            const QPoint centre = button->mapToGlobal(button->rect().center());
            Say(qPrintable(QStringLiteral("button %1 %2").arg(centre.x()).arg(centre.y())));
        });
        result = app.exec();
    }
    kiv::pf::Platform().FileOps()->SetDefaultUi(nullptr);
    return result;
}
