/*
 * Runs the folder tree's keys, context menu and renames over the in-memory platform. That platform
 * records each menu verb it runs with its paths and mask, which the tests compare as short
 * "verb:path" strings. init builds a fresh set of folders, with a remote mount, for every test;
 * each test makes its own tree through TreeAt, and cleanup waits for the pools and the posted
 * events before the platform goes. TRenameGate holds a rename on its thread until the test lets it
 * go, and a ManualDispatcher with virtual time runs the window thread's queued work so the unpin
 * delay can be stepped.
 */
#include "PoolsIdle.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "core/views/KivShellListModel.h"
#include "platform/memory/ManualDispatcher.h"
#include "platform/memory/MemoryChangeNotify.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/views/KivShellTree.h"

#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include <condition_variable>
#include <mutex>

namespace kiv {

namespace {

using pf::mem::TMemoryNode;

// The shortest delay the unpin test accepts between the unpin and the refresh of Quick access.
constexpr int kUnpinWait = TKivShellTree::kUnpinRefreshDelayMs;

TKivShellTreeNode* Child(const TKivShellTreeNode& pNode, const QString& pText)
{
    // Gap nodes are skipped, so a text always finds a real folder.
    for (const auto& child : pNode.Children())
        if (!child->IsGap() && child->Text() == pText)
            return child.get();
    return nullptr;
}

// A rename that does not come back until the test lets it, as one on a dead mount.
class TRenameGate
{
public:
    // Called from inside the platform's rename: it flags entry, wakes any waiter, then blocks
    // until Open or 30 s at most, so a failing test still ends.
    void Wait()
    {
        std::unique_lock lock(fLock);
        fEntered = true;
        fChanged.notify_all();
        // The predicate covers both spurious wake-ups and an Open that comes before the wait.
        fChanged.wait_for(lock, std::chrono::seconds(30), [this] { return fOpen; });
    }
    // Lets the test poll until the renaming thread is actually held inside the gate.
    bool Entered()
    {
        const std::scoped_lock lock(fLock);
        return fEntered;
    }
    void Open()
    {
        const std::scoped_lock lock(fLock);
        fOpen = true;
        // Wakes the held rename, which finds fOpen set as soon as it takes the lock again.
        fChanged.notify_all();
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fEntered = false; // guarded by fLock
    bool fOpen = false;    // guarded by fLock
};

} // namespace

// The tree's keys and menu over the in-memory platform, whose menus record every verb they run:
// /docs/w holds a, b (with b/deep/deeper); /share is a network mount; Quick access holds "pin".
class KivShellTreeCommandsMemoryTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    TMemoryNode* fWork = nullptr;
    TMemoryNode* fShare = nullptr;
    TMemoryNode* fQuick = nullptr;

    IItemIdListPtr ListOf(const TMemoryNode& pNode) const
    {
        // Turns a memory node into an id list through the platform's own list for that node.
        return TKivItemIdList::Create(fMemory->ListOf(pNode));
    }

    // A tree with pTop as its only root, shown and expanded.
    std::unique_ptr<TKivShellTree> TreeAt(const TMemoryNode& pTop)
    {
        auto tree = std::make_unique<TKivShellTree>();
        tree->SetListingBudget(TWayfold::kNoListingBudget);
        // Multiple roots, so that AddRoot here, and any later AddRoot, each add a root of their
        // own.
        tree->SetMultipleRoots(TMultipleRoots::mrMultipleRoots);
        tree->resize(300, 400);
        tree->show();
        tree->AddRoot(ListOf(pTop), true);
        return tree;
    }

    static TKivShellTreeNode& Root(TKivShellTree& pTree, int pIndex = 0)
    {
        return *pTree.Model().Top().Child(pIndex);
    }

    QStringList Verbs() const
    {
        QStringList verbs;
        for (const auto& call : fMemory->MenuCalls())
            verbs << call.Verb.toLower() + u':' + call.Paths.join(u',') +
                         ((call.Mask & pf::cmic::SHIFT_DOWN) ? "+shift" : "");
        return verbs;
    }

private slots:
    void init()
    {
        fMemory = new pf::mem::TMemoryPlatform();
        // The scoped platform takes ownership; fMemory stays usable until fPlatform is reset in
        // cleanup.
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        pf::OsProfile profile;
        profile.Win10OrLater = true;
        fMemory->SetProfile(profile);
        TSpecialFolders::Reset();
        fWork = &fMemory->Root().AddFolder(QStringLiteral("docs")).AddFolder(QStringLiteral("w"));
        fWork->AddFolder(QStringLiteral("a"));
        fWork->AddFolder(QStringLiteral("b"))
            .AddFolder(QStringLiteral("deep"))
            .AddFolder(QStringLiteral("deeper"));
        fShare = &fMemory->Root().AddFolder(QStringLiteral("share"));
        fShare->AddFolder(QStringLiteral("x"));
        fShare->AddFolder(QStringLiteral("y"));
        // /share is the remote mount, so the rename test's tree is listed in the background.
        fMemory->SetRemoteMount(QStringLiteral("/share"));
        // Verbs later builds this folder's path from fQuick->Name() rather than repeating the
        // string.
        fQuick = &fMemory->Root().AddFolder(
            QStringLiteral("shell:::{679f85cb-0220-4080-b29b-5540cc05aab6}"));
        fQuick->AddFolder(QStringLiteral("pin"));
    }
    void cleanup()
    {
        // Workers and posted events can still reach the platform, so both are drained before it is
        // destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(test::PoolsIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    void KeysRunTheirCommands_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("readOnly");
        // The selected node ("" none).
        QTest::addColumn<QString>("selected");
        // The verb the platform ran ("" none) with its path.
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("selectedAfter");

        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        const QString a = QStringLiteral("/docs/w/a");
        // Each row: the key, its modifiers, read-only, the node selected before ("" none), the
        // expected "verb:path" ("" none), whether an editor opens, and the node selected after.
        QTest::newRow("Alt+Enter shows properties") << int(Qt::Key_Return) << alt << false << "a"
                                                    << "properties:" + a << false << "a";
        // With automatic refresh off, CommandDone removes the node itself, so the selection ends
        // on its parent w.
        QTest::newRow("Del deletes to the trash") << int(Qt::Key_Delete) << none << false << "a"
                                                  << "delete:" + a << false << "w";
        QTest::newRow("Shift+Del deletes for good") << int(Qt::Key_Delete) << shift << false << "a"
                                                    << "delete:" + a + "+shift" << false << "w";
        QTest::newRow("Del read-only does nothing") << int(Qt::Key_Delete) << none << true << "a"
                                                    << "" << false << "a";
        QTest::newRow("Del with nothing selected does nothing")
            << int(Qt::Key_Delete) << none << false << ""
            << "" << false << "";
        QTest::newRow("Ctrl+V pastes into the node") << int(Qt::Key_V) << ctrl << false << "a"
                                                     << "paste:" + a << false << "a";
        QTest::newRow("Ctrl+V read-only does nothing") << int(Qt::Key_V) << ctrl << true << "a"
                                                       << "" << false << "a";
        // F2 runs no platform verb: the rename opens the tree's own editor.
        QTest::newRow("F2 opens the editor") << int(Qt::Key_F2) << none << false << "a"
                                             << "" << true << "a";
        QTest::newRow("F2 read-only opens nothing") << int(Qt::Key_F2) << none << true << "a"
                                                    << "" << false << "a";
        QTest::newRow("F2 with nothing selected opens nothing")
            << int(Qt::Key_F2) << none << false << ""
            << "" << false << "";
        // GoUp moves the selection from a to its parent w.
        QTest::newRow("Alt+Up goes up") << int(Qt::Key_Up) << alt << false << "a"
                                        << "" << false << "w";
        QTest::newRow("Alt+Left without history stays") << int(Qt::Key_Left) << alt << false << "a"
                                                        << "" << false << "a";
    }
    void KeysRunTheirCommands()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, readOnly);
        QFETCH(QString, selected);
        QFETCH(QString, verb);
        QFETCH(bool, editing);
        QFETCH(QString, selectedAfter);

        auto tree = TreeAt(*fWork);
        // Automatic refresh is off so that a delete removes the node at once rather than waiting
        // for a notification.
        tree->SetAutomaticRefresh(false);
        tree->SetReadOnly(readOnly);
        if (selected.isEmpty())
            tree->setCurrentIndex({});
        else
            tree->Select(Child(Root(*tree), selected));
        QTest::keyClick(tree.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Verbs(), verb.isEmpty() ? QStringList() : QStringList{verb});
        QCOMPARE(tree->IsEditing(), editing);
        QCOMPARE(tree->Selected() ? tree->Selected()->Text() : QString(), selectedAfter);
    }

    void F2RefusedByAHookOpensNoEditor()
    {
        auto tree = TreeAt(*fWork);
        std::vector<TShellAction> asked;
        // The hook records each command and cancels it, so F2 must ask once, with saRename, and
        // then open nothing.
        tree->Wayfold().OnBeforeCommand = [&](void*, TBeforeCommandEventArgs& pArgs) {
            asked.push_back(pArgs.Command.Command());
            pArgs.Cancel = true;
        };
        tree->Select(Child(Root(*tree), "a"));
        QTest::keyClick(tree.get(), Qt::Key_F2);
        QVERIFY(!tree->IsEditing());
        QCOMPARE(asked, std::vector<TShellAction>{TShellAction::saRename});
        QVERIFY(!tree->InvokeCommandOnSelected(TShellCommand(TShellAction::saRename)));
        QVERIFY(!tree->IsEditing());
    }

    void NumpadStarExpandsOneLevel()
    {
        auto tree = TreeAt(*fWork);
        TKivShellTreeNode* b = Child(Root(*tree), "b");
        tree->Select(b);
        // The keypad * opens b alone; its child deep must stay closed.
        QTest::keyClick(tree.get(), Qt::Key_Asterisk, Qt::KeypadModifier);
        QVERIFY(tree->isExpanded(tree->IndexOf(b)));
        TKivShellTreeNode* deep = Child(*b, "deep");
        QVERIFY(deep);
        QVERIFY(!tree->isExpanded(tree->IndexOf(deep)));
    }

    void EscClearsTheCutMarks()
    {
        auto tree = TreeAt(*fWork);
        TKivShellTreeNode* a = Child(Root(*tree), "a");
        const auto cutShown = [&] {
            return tree->IndexOf(a).data(TKivShellListModel::CutRole).toBool();
        };
        tree->Select(a);
        // Ctrl+X runs the cut with fSettingClipboard set, so the clipboard change it causes keeps
        // the mark.
        QTest::keyClick(tree.get(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(cutShown());
        QVERIFY(tree->HasCutMarks());
        // Esc clears the marks because some exist; with none it would go to QTreeView.
        QTest::keyClick(tree.get(), Qt::Key_Escape);
        QVERIFY(!cutShown());
        QVERIFY(!tree->HasCutMarks());
        // A read-only tree cuts nothing.
        tree->SetReadOnly(true);
        QTest::keyClick(tree.get(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!cutShown());
    }

    void PinningFromQuickAccessPinsTheSelectedFolder()
    {
        pf::MenuItem pin;
        pin.Caption = QStringLiteral("Pin to &Quick Access");
        pin.Verb = QStringLiteral("pintohome");
        pf::MenuItem unpin;
        unpin.Caption = QStringLiteral("Unpin from &Quick Access");
        unpin.Verb = QStringLiteral("unpinfromhome");
        // The platform's menus offer both entries; choose finds an entry by its caption with the
        // '&' removed.
        fMemory->SetMenuEntries({pin, unpin});
        auto tree = TreeAt(*fQuick);
        tree->AddRoot(ListOf(*fWork), true);
        TKivShellTreeNode& quick = Root(*tree);
        TKivShellTreeNode* pinned = Child(quick, "pin");
        QVERIFY(pinned);
        TKivShellTreeNode* a = Child(Root(*tree, 1), "a");
        tree->Select(a);
        const auto choose = [&](const QString& pCaption) {
            // The zero timer fires inside the menu's own event loop, once it is the active popup.
            // It triggers the matching action and closes the menu so that ShowContextMenu returns.
            QTimer::singleShot(0, this, [pCaption] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                for (QAction* action : menu->actions())
                    if (action->text().remove(u'&') == pCaption)
                        action->trigger();
                menu->close();
            });
        };

        // The menu of the pinned folder, with a folder outside selected: that folder is pinned,
        // and Quick access shows it at once.
        choose(QStringLiteral("Pin to Quick Access"));
        // The folder is added before the menu runs, so the refresh that follows the pin finds it.
        fQuick->AddFolder(QStringLiteral("a"));
        tree->ShowContextMenu(QPoint(10, 10), pinned);
        // The menu belongs to the pinned folder, but the verb runs on the selected folder a.
        QCOMPARE(Verbs(), QStringList{"pintohome:/docs/w/a"});
        QVERIFY(Child(quick, "a"));

        // Unpinning refreshes Quick access 300 ms later, on the window's thread.
        pf::fake::ManualDispatcher ui;
        const pf::TScopedUi scoped(ui);
        ui.UseVirtualTime();
        choose(QStringLiteral("Unpin from Quick Access"));
        tree->ShowContextMenu(QPoint(10, 10), Child(quick, "pin"));
        QCOMPARE(Verbs().size(), 2);
        QCOMPARE(Verbs().back(), QStringLiteral("unpinfromhome:/") + fQuick->Name() + "/pin");
        // The folder leaves the platform, so only a refresh of Quick access makes the node
        // disappear.
        fMemory->Remove(*fQuick->Child(QStringLiteral("pin")));
        // The worker sleeps on the virtual clock a step at a time.
        int waited = 0;
        int refreshedAt = -1;
        // Each step waits for the worker to sleep, moves virtual time 50 ms and runs pending work
        // until pin is gone. A refresh due at 300 ms is first seen on the sixth step, giving
        // refreshedAt 300.
        while (waited < 600 && ui.WaitForSleepers(1, std::chrono::seconds(5))) {
            ui.AdvanceTime(std::chrono::milliseconds(50));
            waited += 50;
            if (ui.RunUntil([&] { return !Child(quick, "pin"); }, std::chrono::milliseconds(50))) {
                refreshedAt = waited;
                break;
            }
        }
        QVERIFY2(refreshedAt >= kUnpinWait, qPrintable(QString::number(refreshedAt)));
        // Real time again, so that the pools can finish while the dispatcher still runs their
        // work.
        ui.UseVirtualTime(false);
        // What the workers still deliver goes to this dispatcher before it goes.
        QVERIFY(ui.RunUntil([] { return test::PoolsIdle(); }, std::chrono::seconds(20)));
        ui.RunPending();
    }

    void ARenameOnAHangingFolderHoldsChangesAndLeavesTheWindowRunning()
    {
        TRenameGate gate;
        // Every rename on the platform now blocks in the gate on the thread that performs it.
        fMemory->OnSetName = [&](const QString&) { gate.Wait(); };
        auto tree = TreeAt(*fShare);
        // Error messages on, so the later name clash shows a dialog the test can count.
        tree->SetShowErrorMessages(true);
        TKivShellTreeNode& root = Root(*tree);
        // A network mount is listed in the background.
        QTRY_VERIFY(!tree->Filling() && Child(root, "y"));
        TKivShellTreeNode* x = Child(root, "x");
        TKivShellTreeNode* y = Child(root, "y");
        // y is expanded so that a folder made inside it would show up as a node.
        tree->Expand(*y);
        QTRY_VERIFY(!tree->Filling());
        tree->Select(x);
        QTest::keyClick(tree.get(), Qt::Key_F2);
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = tree->findChild<QLineEdit*>()) != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("x2"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(gate.Entered());
        // The window goes on; the node shows its new name meanwhile.
        QVERIFY(tree->RenamePending());
        QCOMPARE(x->Text(), QStringLiteral("x2"));
        // Another program makes a folder elsewhere: it waits for the rename, and is not lost.
        TMemoryNode& made = fShare->Child(QStringLiteral("y"))->AddFolder(QStringLiteral("new"));
        // A make-directory notice for the new folder. After 200 ms it has still not appeared,
        // because changes are held while the rename is pending.
        fMemory->MemoryChangeNotify().Fire(pf::shcne::MKDIR, fMemory->ListOf(made));
        QTest::qWait(200);
        QVERIFY(!Child(*y, "new"));
        // Opening the gate lets the rename finish; the held notice then adds the new node.
        gate.Open();
        QTRY_VERIFY(!tree->RenamePending());
        QCOMPARE(x->Text(), QStringLiteral("x2"));
        QCOMPARE(x->AbsoluteItemIdList()->Path(), QStringLiteral("/share/x2"));
        QVERIFY(fShare->Child(QStringLiteral("x2")));
        QTRY_VERIFY(Child(*y, "new"));

        // A taken name: the node shows its old name again, and the error.
        QVERIFY(fMemory->MemoryDialogs().Shown().empty());
        tree->Select(x);
        QTest::keyClick(tree.get(), Qt::Key_F2);
        QTRY_VERIFY((editor = tree->findChild<QLineEdit*>()) != nullptr);
        editor->selectAll();
        // The name y is already taken, so the rename fails and the node's text goes back to x2.
        QTest::keyClicks(editor, QStringLiteral("y"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!tree->IsEditing());
        QTRY_VERIFY(!tree->RenamePending());
        QCOMPARE(x->Text(), QStringLiteral("x2"));
        // The failed rename shows exactly one error dialog.
        QTRY_COMPARE(fMemory->MemoryDialogs().Shown().size(), std::size_t{1});
        // The hook refers to this test's local gate, so it is cleared before the gate goes out of
        // scope.
        fMemory->OnSetName = nullptr;
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivShellTreeCommandsMemoryTest)
#include "KivShellTreeCommandsMemoryTest.moc"
