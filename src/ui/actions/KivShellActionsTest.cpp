/*
 * Tests the shell actions against an in-memory platform that init installs for each test, with
 * /docs/w holding two files and a folder. OpenWindow shows a list, a tree and an edit box over
 * that platform. The tests check captions, enabling that follows focus and selection, verbs
 * recorded by the memory platform's menus, the folder chooser's guard against a second trigger,
 * and the network dialogs. cleanup waits for the worker pools and posted events before the
 * platform is dropped.
 */
#include "ui/actions/KivShellActions.h"

#include "PoolsIdle.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/actions/KivBrowseForFolder.h"
#include "ui/actions/ShellActions.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QtTest>

namespace kiv {

// The actions over the in-memory platform, whose menus record every verb they run: the shell
// command follows the focused control and its selection, offscreen.
class KivShellActionsTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    // fPlatform owns the platform; fMemory points into it and is valid only from init until
    // cleanup resets fPlatform.
    std::unique_ptr<pf::TScopedPlatform> fPlatform;

    static bool PoolIdle() { return kiv::test::PoolsIdle(); }

    // A window with a list showing /docs/w (two files and a folder), a tree and an edit box.
    struct TWindow
    {
        // Window is declared first, so it exists before the children below are created with it as
        // their parent, and deleting it deletes them.
        QWidget Window;
        TKivShellList* List = new TKivShellList(&Window);
        TKivShellTree* Tree = new TKivShellTree(&Window);
        QLineEdit* Edit = new QLineEdit(&Window);
    };

    std::unique_ptr<TWindow> OpenWindow()
    {
        auto window = std::make_unique<TWindow>();
        auto* layout = new QHBoxLayout(&window->Window);
        layout->addWidget(window->List);
        layout->addWidget(window->Tree);
        layout->addWidget(window->Edit);
        window->List->Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        window->List->SetPath(QStringLiteral("/docs/w"));
        window->Tree->SetMultipleRoots(TMultipleRoots::mrMultipleRoots);
        window->Tree->AddRoot(
            TKivItemIdList::Create(fMemory->ListOf(*fMemory->Root().Child(QStringLiteral("docs")))),
            true);
        window->Window.show();
        // Without an active window, setFocus only records which widget should get the focus later,
        // and QApplication::focusWidget, which the tests wait on, would stay null.
        QApplication::setActiveWindow(&window->Window);
        return window;
    }

private slots:
    void initTestCase() { pf::Ui(); }

    void init()
    {
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        TSpecialFolders::Reset();
        pf::mem::TMemoryNode& work =
            fMemory->Root().AddFolder(QStringLiteral("docs")).AddFolder(QStringLiteral("w"));
        work.AddFile(QStringLiteral("a.txt"), 1);
        work.AddFile(QStringLiteral("b.txt"), 2);
        work.AddFolder(QStringLiteral("sub"));
    }
    void cleanup()
    {
        // Background listings use the memory platform, so they must finish, and their posted
        // results must be delivered, before the platform is destroyed two lines later.
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        // The browse dialog's remembered choice is cleared so that one test's choice cannot become
        // the next test's starting point.
        TKivBaseBrowseDialog::ForgetLastChosenItem();
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    void CaptionIsTheMenuCaption()
    {
        TKivShellCommand command(TShellAction::saProperties);
        // The caption keeps the menu mnemonic, and SetShellAction replaces it together with the
        // action.
        QCOMPARE(command.text(), QStringLiteral("P&roperties"));
        command.SetShellAction(TShellAction::saDelete);
        QCOMPARE(command.text(), QStringLiteral("&Delete"));
        QCOMPARE(command.ShellAction(), TShellAction::saDelete);
    }

    // Enabled exactly while the focused control has a selection: none on a list without
    // selection, none on a control that takes no commands.
    void EnabledFollowsFocusAndSelection()
    {
        const std::unique_ptr<TWindow> window = OpenWindow();
        TKivShellList& list = *window->List;
        // The three entries are a.txt, b.txt and sub, as created in init.
        QCOMPARE(list.Model().Count(), 3);
        list.setFocus();
        // The command is created only after the focus has settled, so its constructor's Retarget
        // finds the list through QApplication::focusWidget and the check below needs no waiting.
        QTRY_VERIFY(TKivShellCommand::TargetWidgetOf(QApplication::focusWidget()) == &list);

        TKivShellCommand command(TShellAction::saDelete);
        QVERIFY(command.Target() == &list);
        QVERIFY(!command.isEnabled());

        // Each selection change reaches UpdateState through the selectionChanged watch that
        // Retarget set up, so plain QVERIFY is enough here.
        list.SelectRow(list.FindRow(QStringLiteral("a.txt")));
        QVERIFY(command.isEnabled());
        list.SelectionModel().clearSelection();
        QVERIFY(!command.isEnabled());
        list.SelectRow(list.FindRow(QStringLiteral("b.txt")));
        QVERIFY(command.isEnabled());

        window->Edit->setFocus();
        // The edit box does not implement IUICommandInvokable, and TargetWidgetOf stops at the
        // window, so the target becomes null; focusChanged arrives as an event, hence QTRY.
        QTRY_VERIFY(!command.isEnabled());
        QVERIFY(!command.Target());

        // The tree takes commands on its selected node.
        window->Tree->setFocus();
        QTRY_VERIFY(command.Target() == window->Tree);
        // The tree may have no selected node, so the expected state mirrors whether it has one.
        QTRY_VERIFY(command.isEnabled() == (window->Tree->Selected() != nullptr));
    }

    // A trigger runs the command on the focused control's selection.
    void TriggerRunsOnTheSelection()
    {
        const std::unique_ptr<TWindow> window = OpenWindow();
        TKivShellList& list = *window->List;
        list.setFocus();
        QTRY_VERIFY(QApplication::focusWidget() &&
                    TKivShellCommand::TargetWidgetOf(QApplication::focusWidget()) == &list);
        list.SelectRow(list.FindRow(QStringLiteral("a.txt")));
        TKivShellCommand command(TShellAction::saProperties);
        QVERIFY(command.isEnabled());
        // trigger runs Run at once, so the menu call is already recorded; the verb is compared
        // without regard to case.
        command.trigger();
        const auto calls = fMemory->MenuCalls();
        QVERIFY(!calls.empty());
        QCOMPARE(calls.back().Verb.toUpper(), QStringLiteral("PROPERTIES"));
        QCOMPARE(calls.back().Paths, QStringList{QStringLiteral("/docs/w/a.txt")});
    }

    // The folder action starts at SelectedPath and takes the confirmed folder's path.
    void ChooseFolderTakesTheChoice()
    {
        // Only one answer is queued, so the second dialog, opened lower down, gets none, and the
        // test expects it to behave as a cancel.
        fMemory->MemoryDialogs().PushFileAnswer({QStringLiteral("/docs/w")});
        TKivChooseFolder action;
        action.SetSelectedPath(QStringLiteral("/docs"));
        int executed = 0;
        // A trigger while the first one runs opens no second dialog.
        action.OnExecute = [&](TKivChooseFolder& pSender) {
            ++executed;
            // OnExecute runs inside Run while fRunning is still set, so this nested trigger is
            // ignored: executed stays 1 and only one dialog is shown.
            pSender.trigger();
        };
        action.trigger();
        QCOMPARE(executed, 1);
        QCOMPARE(action.SelectedPath(), QStringLiteral("/docs/w"));
        QCOMPARE(fMemory->MemoryDialogs().Shown().size(), std::size_t(1));
        // The dialog opened at the previous SelectedPath, "/docs".
        QCOMPARE(fMemory->MemoryDialogs().Shown().back().Value, QStringLiteral("/docs"));
        // Cancelled: the path stays, no event.
        action.trigger();
        QCOMPARE(executed, 1);
        QCOMPARE(action.SelectedPath(), QStringLiteral("/docs/w"));
    }

    void NetworkActionsShowTheirDialogs()
    {
        // The actions have no dialogs service of their own, so both dialogs go to the memory
        // platform, which records them in trigger order.
        TShellActions actions(nullptr);
        actions.ConnectNetworkDriveAction().trigger();
        actions.DisconnectNetworkDriveAction().trigger();
        const auto shown = fMemory->MemoryDialogs().Shown();
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[0].Kind, QStringLiteral("connect"));
        QCOMPARE(shown[1].Kind, QStringLiteral("disconnect"));
    }

    void TheWindowsActions()
    {
        TShellActions actions(nullptr);
        QCOMPARE(actions.KivShellDelete().ShellAction(), TShellAction::saDelete);
        // The action set gives its own texts, so the caption is "Remove" and not the menu caption
        // "&Delete".
        QCOMPARE(actions.KivShellDelete().text(), QStringLiteral("Remove"));
        QCOMPARE(actions.KivShellDelete().toolTip(), QStringLiteral("Delete selected element"));
        QCOMPARE(actions.ShellPropertiesAction().ShellAction(), TShellAction::saProperties);
        QCOMPARE(actions.ShellPropertiesAction().text(), QStringLiteral("Properties"));
        QCOMPARE(actions.ShellPropertiesAction().statusTip(),
                 QStringLiteral("Show properties of selected element"));
        QCOMPARE(actions.FolderChooser().Options(),
                 (TKivBrowseFlags{TKivBrowseFlag::bfNewDialogStyle,
                                  TKivBrowseFlag::bfFileSystemOnly, TKivBrowseFlag::bfEditBox}));
        QVERIFY(actions.FolderChooser().UsesModernDialog());
    }
};

} // namespace kiv

// QTEST_MAIN creates a QApplication; without one, TKivShellCommand never connects to focusChanged.
QTEST_MAIN(kiv::KivShellActionsTest)
#include "KivShellActionsTest.moc"
