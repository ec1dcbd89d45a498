/*
 * Tests the dialog components against the in-memory platform. Each test gets a fresh platform with
 * a small folder tree: docs/w, a remote-mounted share/x, and a virtual Network folder holding
 * host. A test either pushes scripted answers to the platform's dialogs or drives the real Qt
 * windows through AsUser, which must be armed before Execute because Execute runs the event loop
 * that fires its polling timer. cleanup waits for both worker pools to drain before the platform
 * is torn down, and it forgets the last chosen item, so no test starts where another ended.
 */
#include "DeadMountForTests.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/actions/KivBrowseForFolder.h"
#include "ui/actions/KivNetConnectionDialog.h"
#include "ui/actions/KivNetDisconnectDialog.h"
#include "ui/dialogs/FolderBrowserDialog.h"
#include "ui/dialogs/NetworkDialogs.h"
#include "ui/dialogs/ShellDialogs.h"
#include "ui/views/KivShellTree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <condition_variable>
#include <mutex>

namespace kiv {
namespace {

using pf::mem::TMemoryNode;
using B = TKivBrowseFlag;
using C = TKivConnectionFlag;

// Wraps a list of flags as a TKivBrowseFlags, for the set comparisons and the Bits values of the
// option rules.
TKivBrowseFlags BrowseFlags(std::initializer_list<B> pFlags)
{
    return TKivBrowseFlags(pFlags);
}

// Returns the first visible top-level window of type TWidget, or null. A hidden window is skipped,
// so a dialog that has already closed is not found again.
template <class TWidget> TWidget* OpenDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<TWidget*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Counts the events of a dialog component.
struct TEventCount
{
    int Shown = 0;
    int Closed = 0;
    // Replaces any OnShow and OnClose already set. A test that sets its own OnClose after Watch
    // must count for itself, as DisconnectClosesOnceFromTheWindow does.
    void Watch(TKivBaseDialog& pDialog)
    {
        pDialog.OnShow = [this](TKivBaseDialog&) { ++Shown; };
        pDialog.OnClose = [this](TKivBaseDialog&) { ++Closed; };
    }
};

// Plays the user on the dialog window of type TWidget once it is open (Execute runs the event
// loop meanwhile, nested loops included); a window still open afterwards is cancelled, so that a
// dialog that refuses to close fails the test instead of hanging it.
template <class TWidget> void AsUser(std::function<void(TWidget&)> pUser)
{
    // The timer has no parent, polls every 10 ms until a matching window is open, and then deletes
    // itself.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pUser] {
        TWidget* window = OpenDialog<TWidget>();
        if (!window)
            return;
        // The timer is stopped before pUser runs, because pUser may wait in nested event loops in
        // which the timer would fire again.
        poll->stop();
        poll->deleteLater();
        pUser(*window);
        // Rejecting a window that pUser left open makes Execute return.
        if (window->isVisible())
            window->reject();
    });
    poll->start(10);
}

using test::TDeadMount;

// True when neither thread pool has queued work. cleanup waits for this, so no work item is still
// running when the platform is replaced.
bool PoolsIdle()
{
    return TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
           TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
}

} // namespace

// The dialog components over the in-memory platform: its scripted dialogs for the rules and
// events, the Qt dialogs (offscreen) where the user meets them.
class KivDialogsTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    TMemoryNode* fNetwork = nullptr;

private slots:
    void initTestCase() { pf::Ui(); }

    void init()
    {
        fMemory = new pf::mem::TMemoryPlatform();
        // The scoped platform takes ownership of fMemory; the raw pointer stays usable until
        // cleanup resets fPlatform.
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        // TSpecialFolders is reset both before the platform is filled and after it goes, so no
        // test sees folders resolved against another test's platform.
        TSpecialFolders::Reset();
        fMemory->Root().AddFolder(QStringLiteral("docs")).AddFolder(QStringLiteral("w"));
        fMemory->Root().AddFolder(QStringLiteral("share")).AddFolder(QStringLiteral("x"));
        // /share is a remote mount; /share/x is the path that the dead-mount case probes.
        fMemory->SetRemoteMount(QStringLiteral("/share"));
        // A virtual folder (no path) with a host that is a real folder.
        fNetwork = &fMemory->Root().AddFolder(QStringLiteral("Network"));
        fNetwork->Virtual = true;
        fNetwork->AddFolder(QStringLiteral("host"));
        // The virtual folder is registered under both the NETWORK CSIDL and the Network
        // known-folder id, so SF_NETWORK resolves to it.
        fMemory->SetKnownFolder({pf::csidl::NETWORK, pf::folderid::NetworkFolder}, fNetwork);
    }
    void cleanup()
    {
        // Waits up to 20 s for pending work items, such as probes left behind after a reach
        // timeout, to finish.
        QTRY_VERIFY_WITH_TIMEOUT(PoolsIdle(), 20000);
        // Delivers events posted by those work items while the platform still exists.
        QCoreApplication::sendPostedEvents();
        // The last chosen item is process-wide; without this, a browse dialog in the next test
        // would start at this test's choice.
        TKivBaseBrowseDialog::ForgetLastChosenItem();
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    // The owner window: the owner's own window when it is one, else the nearest window up its
    // widget parents; an owner that is no widget leaves it to the application's active window.
    void OwnerWindowRule()
    {
        QWidget form;
        auto* frame = new QWidget(&form);
        auto* control = new QWidget(frame);
        QObject plain;
        // Each pair is an owner and the window expected for it; null expects the application's
        // active window.
        const std::pair<QObject*, QWidget*> cases[] = {{&form, &form},
                                                       {frame, &form},
                                                       {control, &form},
                                                       {&plain, nullptr},
                                                       {nullptr, nullptr}};
        for (const auto& [owner, window] : cases) {
            TKivNetConnectionDialog dialog(owner);
            QCOMPARE(dialog.OwnerWindow(), window ? window : QApplication::activeWindow());
            dialog.setParent(nullptr);
        }
        // Only the owner handed down to the platform dialog is checked here; the scripted answer
        // just lets Execute finish.
        fMemory->MemoryDialogs().PushConnectAnswer(1223);
        TKivNetConnectionDialog owned(control);
        owned.Execute();
        // The nearest window up control's parents is form, so form is what reaches the platform,
        // not control.
        QCOMPARE(fMemory->MemoryDialogs().Shown().back().Owner, static_cast<const void*>(&form));
        owned.setParent(nullptr);
    }

    void ConnectionOptionRules_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<quint64>("options");
        // The remote path is emptied after the options are set.
        QTest::addColumn<bool>("emptyRemoteAfter");
        QTest::addColumn<quint64>("expected");
        const QString remote = QStringLiteral(R"(\\server\share)");
        const auto bits = [](std::initializer_list<C> pFlags) {
            return quint64(TKivConnectionFlags(pFlags).Bits());
        };
        QTest::newRow("read-only path with a path")
            << remote << bits({C::cdReadOnlyPath}) << false << bits({C::cdReadOnlyPath});
        // Without a remote path, cdReadOnlyPath is dropped and the other flags stay.
        QTest::newRow("read-only path without a path")
            << QString() << bits({C::cdReadOnlyPath, C::cdPersist}) << false
            << bits({C::cdPersist});
        // With both flags, cdUseMRU stays and cdReadOnlyPath goes.
        QTest::newRow("read-only path excludes the recent list")
            << remote << bits({C::cdReadOnlyPath, C::cdUseMRU}) << false << bits({C::cdUseMRU});
        // The rule also holds afterwards: emptying the path later clears cdReadOnlyPath.
        QTest::newRow("emptying the path drops read-only")
            << remote << bits({C::cdReadOnlyPath, C::cdPersist}) << true << bits({C::cdPersist});
        QTest::newRow("recent list without a path")
            << QString() << bits({C::cdUseMRU, C::cdPersist}) << false
            << bits({C::cdUseMRU, C::cdPersist});
    }
    void ConnectionOptionRules()
    {
        QFETCH(QString, remote);
        QFETCH(quint64, options);
        QFETCH(bool, emptyRemoteAfter);
        QFETCH(quint64, expected);
        TKivNetConnectionDialog dialog;
        QCOMPARE(dialog.Options(), (TKivConnectionFlags{C::cdPersist, C::cdUseMRU}));
        // The path is set first, because the options are judged against the path as it stands.
        dialog.SetRemotePath(remote);
        dialog.SetOptions(TKivConnectionFlags::FromBits(options));
        if (emptyRemoteAfter)
            dialog.SetRemotePath({});
        QCOMPARE(dialog.Options().Bits(), expected);
    }

    void DriveLetters_data()
    {
        QTest::addColumn<qint64>("device");
        QTest::addColumn<QString>("letter");
        // Device numbers 1 to 26 map to A: to Z:; for example, 3 is the third letter, C:. Any
        // number outside that range gives an empty string.
        QTest::newRow("1") << qint64(1) << QStringLiteral("A:");
        QTest::newRow("3") << qint64(3) << QStringLiteral("C:");
        QTest::newRow("26") << qint64(26) << QStringLiteral("Z:");
        QTest::newRow("27") << qint64(27) << QString();
        QTest::newRow("0") << qint64(0) << QString();
        QTest::newRow("-1") << qint64(-1) << QString();
    }
    void DriveLetters()
    {
        QFETCH(qint64, device);
        QFETCH(QString, letter);
        QCOMPARE(TKivNetConnectionDialog::DriveLetterOf(device), letter);
    }

    // A connection here answers device 0 and where it mounted: no letter, the mount path.
    void ConnectionAnswersItsMountPath()
    {
        fMemory->MemoryDialogs().PushConnectAnswer(0, QStringLiteral("/mnt/share"));
        TKivNetConnectionDialog dialog;
        dialog.SetRemotePath(QStringLiteral(R"(\\server\share)"));
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.ConnectedDriveLetter(), QString());
        QCOMPARE(dialog.MountPath(), QStringLiteral("/mnt/share"));
        QCOMPARE(dialog.LastError(), 0u);
        // Value records what the platform dialog was given: the remote path exactly as set.
        QCOMPARE(fMemory->MemoryDialogs().Shown().back().Value,
                 QStringLiteral(R"(\\server\share)"));
    }

    // Each component's run: result, LastError (0 after a cancel), OnShow and OnClose once each.
    void ResultsErrorsAndEvents_data()
    {
        QTest::addColumn<QString>("kind");
        // The scripted answer: -1 for none (the user cancels).
        QTest::addColumn<qint64>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<quint32>("lastError");
        QTest::newRow("connect ok") << "connect" << qint64(0) << true << 0u;
        // A refusal or failure code comes back unchanged as LastError.
        QTest::newRow("connect refused") << "connect" << qint64(1326) << false << 1326u;
        QTest::newRow("connect cancelled") << "connect" << qint64(-1) << false << 0u;
        QTest::newRow("disconnect ok") << "disconnect" << qint64(0) << true << 0u;
        QTest::newRow("disconnect failed") << "disconnect" << qint64(2250) << false << 2250u;
        QTest::newRow("disconnect cancelled") << "disconnect" << qint64(-1) << false << 0u;
        QTest::newRow("modern browse ok") << "modern" << qint64(0) << true << 0u;
        QTest::newRow("modern browse cancelled") << "modern" << qint64(-1) << false << 0u;
        QTest::newRow("classic browse ok") << "classic" << qint64(0) << true << 0u;
        QTest::newRow("classic browse cancelled") << "classic" << qint64(-1) << false << 0u;
    }
    void ResultsErrorsAndEvents()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, answer);
        QFETCH(bool, result);
        QFETCH(quint32, lastError);
        pf::mem::TMemoryDialogs& dialogs = fMemory->MemoryDialogs();
        std::unique_ptr<TKivBaseDialog> dialog;
        if (kind == QLatin1String("connect")) {
            if (answer >= 0)
                dialogs.PushConnectAnswer(std::uint32_t(answer), QStringLiteral("/mnt/x"));
            dialog = std::make_unique<TKivNetConnectionDialog>();
        } else if (kind == QLatin1String("disconnect")) {
            if (answer >= 0)
                dialogs.PushDisconnectAnswer(std::uint32_t(answer));
            dialog = std::make_unique<TKivNetDisconnectDialog>();
        } else {
            auto browse = std::make_unique<TKivBrowseForFolder>();
            // Empty options drop bfNewDialogStyle, which sends the run to the classic dialog.
            if (kind == QLatin1String("classic"))
                browse->SetOptions({});
            QCOMPARE(browse->UsesModernDialog(), kind == QLatin1String("modern"));
            // The modern run takes a file answer and the classic run takes a browse answer with
            // the list for /docs; both must end with Path /docs.
            if (answer >= 0 && kind == QLatin1String("modern"))
                dialogs.PushFileAnswer({QStringLiteral("/docs")});
            if (answer >= 0 && kind == QLatin1String("classic"))
                dialogs.PushBrowseAnswer(
                    fMemory->ListOf(*fMemory->Root().Child(QStringLiteral("docs"))));
            dialog = std::move(browse);
        }
        TEventCount events;
        events.Watch(*dialog);
        QCOMPARE(dialog->Execute(), result);
        QCOMPARE(dialog->LastError(), lastError);
        QCOMPARE(events.Shown, 1);
        QCOMPARE(events.Closed, 1);
        // The cast limits the browse checks to the modern and classic kinds.
        if (auto* browse = dynamic_cast<TKivBrowseForFolder*>(dialog.get())) {
            // A failed run stores the invalid list, so IsInvalid must match a false result.
            QCOMPARE(browse->ItemIdList()->IsInvalid(), !result);
            if (result)
                QCOMPARE(browse->Path(), QStringLiteral("/docs"));
        }
    }

    // Through the Qt dialog: OnClose comes from the window's closing, once.
    void DisconnectClosesOnceFromTheWindow()
    {
        // These dialogs open the real Qt windows over the in-memory network, instead of the
        // scripted answers.
        const auto shellDialogs = TShellDialogs::Create(&fMemory->MemoryNetwork());
        TKivNetDisconnectDialog dialog;
        dialog.SetDialogs(shellDialogs.get());
        TEventCount events;
        events.Watch(dialog);
        bool openWhenClosed = false;
        // This handler is set after Watch and replaces its counter, so it counts itself. It also
        // records whether the window is still visible when OnClose arrives.
        dialog.OnClose = [&](TKivBaseDialog&) {
            ++events.Closed;
            openWhenClosed = OpenDialog<TDisconnectDialog>() != nullptr;
        };
        // Armed before Execute, so it fires from the event loop that Execute runs.
        AsUser<TDisconnectDialog>([](TDisconnectDialog& pWindow) { pWindow.reject(); });
        QVERIFY(!dialog.Execute());
        QCOMPARE(events.Shown, 1);
        QCOMPARE(events.Closed, 1);
        QVERIFY(!openWhenClosed);
        QCOMPARE(dialog.LastError(), 0u);
    }

    void BrowseOptionRules_data()
    {
        QTest::addColumn<quint64>("before");
        QTest::addColumn<quint64>("assigned");
        QTest::addColumn<quint64>("expected");
        const auto bits = [](std::initializer_list<B> pFlags) {
            return quint64(BrowseFlags(pFlags).Bits());
        };
        QTest::newRow("new style gains the edit box")
            << bits({}) << bits({B::bfNewDialogStyle}) << bits({B::bfNewDialogStyle, B::bfEditBox});
        // Trace: the options held bfEditBox and the assignment lacks it, so SetOptions removes
        // bfNewDialogStyle and nothing is left.
        QTest::newRow("taking the edit box away takes the new style")
            << bits({B::bfNewDialogStyle, B::bfEditBox}) << bits({B::bfNewDialogStyle}) << bits({});
        // The edit-box rule runs first and adds bfEditBox; the computer rule then removes
        // bfNewDialogStyle.
        QTest::newRow("computers exclude the new style")
            << bits({}) << bits({B::bfNewDialogStyle, B::bfBrowseForComputer})
            << bits({B::bfEditBox, B::bfBrowseForComputer});
        QTest::newRow("others kept") << bits({B::bfNewDialogStyle, B::bfEditBox})
                                     << bits({B::bfFileSystemOnly, B::bfAllowMultiSelect})
                                     << bits({B::bfFileSystemOnly, B::bfAllowMultiSelect});
    }
    void BrowseOptionRules()
    {
        QFETCH(quint64, before);
        QFETCH(quint64, assigned);
        QFETCH(quint64, expected);
        TKivBrowseForFolder dialog;
        QCOMPARE(dialog.Options(), BrowseFlags({B::bfNewDialogStyle, B::bfEditBox}));
        // Clearing first means the next step is judged against empty options, not the defaults
        // with bfEditBox.
        dialog.SetOptions({});
        dialog.SetOptions(TKivBrowseFlags::FromBits(before));
        // Each before value passes through SetOptions unchanged, so the assigned step starts from
        // exactly those flags.
        QCOMPARE(dialog.Options().Bits(), before);
        dialog.SetOptions(TKivBrowseFlags::FromBits(assigned));
        QCOMPARE(dialog.Options().Bits(), expected);
    }

    void BrowseRootAndChoice()
    {
        TKivBrowseForFolder dialog;
        QCOMPARE(dialog.RootedAt(), TKivShellFolder::SF_DESKTOP);
        // The defaults, a desktop root and bfNewDialogStyle, mean the modern dialog.
        QVERIFY(dialog.UsesModernDialog());
        dialog.SetRootedAtFileSystemFolder(QStringLiteral("/docs"));
        QCOMPARE(dialog.RootedAt(), TKivShellFolder::SF_FILESYSTEMFOLDER);
        // Any root other than the desktop means the classic dialog.
        QVERIFY(!dialog.UsesModernDialog());
        dialog.SetRootedAt(TKivShellFolder::SF_PERSONAL);
        QCOMPARE(dialog.RootedAtFileSystemFolder(), QString());
        dialog.SetRootedAt(TKivShellFolder::SF_DESKTOP);
        dialog.SetOptions(
            BrowseFlags({B::bfNewDialogStyle, B::bfEditBox, B::bfBrowseIncludeFiles}));
        // bfBrowseIncludeFiles alone is enough to leave the modern dialog.
        QVERIFY(!dialog.UsesModernDialog());
        // The first word of Version is the ClassName override, here that of the derived class.
        QCOMPARE(dialog.Version().section(u' ', 0, 0), QStringLiteral("TKivBrowseForFolder"));

        // No item yet: no path, no special folder; a special folder or a path chooses one.
        QCOMPARE(dialog.Path(), QString());
        // This holds because cleanup forgot the last chosen item, so the dialog started at the
        // invalid list.
        QCOMPARE(dialog.SpecialFolder(), TKivShellFolder::SF_INVALID);
        dialog.SetSpecialFolder(TKivShellFolder::SF_NETWORK);
        QCOMPARE(dialog.SpecialFolder(), TKivShellFolder::SF_NETWORK);
        // SetPath replaces the special-folder list with one for the path.
        dialog.SetPath(QStringLiteral("/docs/w"));
        QCOMPARE(dialog.Path(), QStringLiteral("/docs/w"));
        // An empty path stores the invalid list.
        dialog.SetPath({});
        QVERIFY(dialog.ItemIdList()->IsInvalid());
    }

    // The modern dialog: each OK runs the selection step and may be refused; the item confirmed
    // is where the next browse dialog of the process starts.
    void ModernOkVetoAndLastChosen()
    {
        pf::mem::TMemoryDialogs& dialogs = fMemory->MemoryDialogs();
        // The first OK, on /docs, is refused by the handler below and the dialog stays open; the
        // second answer, /docs/w, closes it.
        dialogs.PushFileAnswer({QStringLiteral("/docs")});
        dialogs.PushFileAnswer({QStringLiteral("/docs/w")});
        TKivBrowseForFolder dialog;
        int changes = 0;
        int oks = 0;
        dialog.OnChange = [&](TKivBaseBrowseDialog&) { ++changes; };
        dialog.OnOkButtonClicked = [&](TKivBaseBrowseDialog& pSender, bool& pCanClose) {
            ++oks;
            pCanClose = pSender.Path() != QLatin1String("/docs");
        };
        QVERIFY(dialog.Execute());
        QCOMPARE(oks, 2);
        // Each OK runs the selection step once, which gives two changes; the other two come from
        // the selection changes reported before each OK.
        QCOMPARE(changes, 4);
        QCOMPARE(dialog.Path(), QStringLiteral("/docs/w"));
        // A new dialog starts from the remembered /docs/w, not from the refused /docs.
        TKivBrowseForFolder next;
        QCOMPARE(next.Path(), QStringLiteral("/docs/w"));
        QCOMPARE(TKivBaseBrowseDialog::LastChosenItem()->Path(), QStringLiteral("/docs/w"));
    }

    // The default folder is asked on a worker first: a live one is kept, one on a mount that
    // never answers gives way to home while the window keeps running.
    void ModernDefaultFolderOnADeadMountGivesWayToHome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("dead");
        QTest::addColumn<QString>("shown");
        QTest::newRow("live folder") << "/docs/w" << false << "/docs/w";
        // The gone folder answers at once but does not exist, so it also gives way to home.
        QTest::newRow("dead mount") << "/share/x" << true << QDir::homePath();
        QTest::newRow("gone folder") << "/docs/gone" << false << QDir::homePath();
    }
    void ModernDefaultFolderOnADeadMountGivesWayToHome()
    {
        QFETCH(QString, path);
        QFETCH(bool, dead);
        QFETCH(QString, shown);
        auto mount = std::make_shared<TDeadMount>();
        // The probe blocks on the mount until Release, the way a mount that never answers would.
        if (dead)
            fMemory->MemoryNetwork().OnProbe = [mount](const QString&) { mount->Hang(); };
        TKivBrowseForFolder dialog;
        dialog.SetPath(path);
        // 50 ms: long enough for a live folder on the pool, short for the test.
        dialog.SetReachTimeout(std::chrono::milliseconds(dead ? 50 : 5000));
        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        // A 1 ms ticker measures the longest stall of the event loop during Execute.
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        ticker.start(1);
        // No answer is pushed, so Execute ends as a cancel; only the folder shown is checked.
        QVERIFY(!dialog.Execute());
        ticker.stop();
        // Released only after Execute, so the worker still waiting on the mount can end and
        // cleanup's pool wait can finish.
        mount->Release();
        // Value is the default folder that the file dialog was given.
        QCOMPARE(fMemory->MemoryDialogs().Shown().back().Value, shown);
        // Loosely: the window thread was never held for the dead mount.
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    }

    // The classic dialog with file-system folders only, rooted at a virtual folder: OK follows
    // the selection's path through the callbacks, and the live texts and position reach the
    // open window.
    void ClassicCallbacksAndOkOnAVirtualFolder()
    {
        const auto shellDialogs = TShellDialogs::Create(&fMemory->MemoryNetwork());
        TKivBrowseForFolder dialog;
        dialog.SetDialogs(shellDialogs.get());
        // Neither bfNewDialogStyle nor a desktop root is present; either one alone would already
        // mean the classic dialog.
        dialog.SetOptions(BrowseFlags({B::bfFileSystemOnly}));
        dialog.SetRootedAt(TKivShellFolder::SF_NETWORK);
        dialog.SetTitle(QStringLiteral("Please choose destination"));
        dialog.SetWindowTitle(QStringLiteral("Pick"));
        dialog.SetDialogButtonCaption(QStringLiteral("Take"));
        // The run starts with no chosen item instead of a remembered one.
        dialog.SetItemIdList(InvalidItemIdList());
        QVERIFY(!dialog.UsesModernDialog());
        int changes = 0;
        dialog.OnChange = [&](TKivBaseBrowseDialog&) { ++changes; };
        struct TSeen
        {
            // Starts true, so the check fails unless the window is reached and OK is seen
            // disabled.
            bool OkOnRoot = true;
            bool OkOnHost = false;
            QString Title;
            QString OkText;
            QPoint Moved;
            bool Found = false;
        } seen;
        AsUser<TFolderBrowserDialog>([&](TFolderBrowserDialog& pWindow) {
            TFolderBrowserDialog* window = &pWindow;
            seen.Found = true;
            TKivShellTree& tree = window->Tree();
            (void)QTest::qWaitFor([&] { return changes > 0; }, 5000);
            // The Network node under the top of the tree; its children arrive later, hence the
            // wait.
            TKivShellTreeNode* root = tree.Model().Top().Child(0);
            (void)QTest::qWaitFor([&] { return root->Children().size() > 0; }, 5000);
            // Network is virtual and has no path, so with bfFileSystemOnly neither the component
            // nor the window may allow OK.
            seen.OkOnRoot = dialog.OKButtonEnabled() || window->OkButton()->isEnabled();
            seen.Title = window->windowTitle();
            seen.OkText = window->OkButton()->text();
            // Set while the window is open: the values go to the window and are read back from it.
            dialog.SetDialogLeft(40);
            dialog.SetDialogTop(50);
            seen.Moved = QPoint(dialog.DialogLeft(), dialog.DialogTop());
            // host is a real folder with a path, so FollowPath should enable OK.
            tree.Select(root->Child(0));
            (void)QTest::qWaitFor([&] { return !dialog.Path().isEmpty(); }, 5000);
            seen.OkOnHost = window->OkButton()->isEnabled();
            window->OkButton()->click();
        });
        QVERIFY(dialog.Execute());
        QVERIFY(seen.Found);
        QVERIFY(!seen.OkOnRoot);
        QVERIFY(seen.OkOnHost);
        QCOMPARE(seen.Title, QStringLiteral("Pick"));
        QCOMPARE(seen.OkText, QStringLiteral("Take"));
        QCOMPARE(seen.Moved, QPoint(40, 50));
        // At least the initial selection and the move to host.
        QVERIFY(changes >= 2);
        QCOMPARE(dialog.Path(), QStringLiteral("/Network/host"));
        // RootedAtItemIdList records the Network special folder that the classic tree was rooted
        // at.
        QVERIFY(dialog.RootedAtItemIdList()->IsSpecialFolder(TKivShellFolder::SF_NETWORK));
        QCOMPARE(TKivBaseBrowseDialog::LastChosenItem()->Path(), QStringLiteral("/Network/host"));
        // Closed: the position is the one kept again.
        QCOMPARE(dialog.DialogLeft(), 40);
    }

    // Choosing a computer: the classic dialog, OK only on a host of the Network folder.
    void ClassicComputersOnly()
    {
        const auto shellDialogs = TShellDialogs::Create(&fMemory->MemoryNetwork());
        TKivBrowseForFolder dialog;
        dialog.SetDialogs(shellDialogs.get());
        // SetOptions drops bfNewDialogStyle here because bfBrowseForComputer is present.
        dialog.SetOptions(BrowseFlags({B::bfNewDialogStyle, B::bfBrowseForComputer}));
        dialog.SetRootedAt(TKivShellFolder::SF_NETWORK);
        QVERIFY(!dialog.Options().Contains(B::bfNewDialogStyle));
        QVERIFY(!dialog.UsesModernDialog());
        bool okOnNetwork = true;
        bool okOnHost = false;
        AsUser<TFolderBrowserDialog>([&](TFolderBrowserDialog& pWindow) {
            TKivShellTreeNode* root = pWindow.Tree().Model().Top().Child(0);
            (void)QTest::qWaitFor([&] { return root->Children().size() > 0; }, 5000);
            (void)QTest::qWaitFor([&] { return pWindow.Tree().Selected() == root; }, 5000);
            QCoreApplication::processEvents();
            okOnNetwork = pWindow.OkButton()->isEnabled();
            pWindow.Tree().Select(root->Child(0));
            (void)QTest::qWaitFor([&] { return pWindow.OkButton()->isEnabled(); }, 5000);
            okOnHost = pWindow.OkButton()->isEnabled();
            pWindow.OkButton()->click();
        });
        QVERIFY(dialog.Execute());
        QVERIFY(!okOnNetwork);
        QVERIFY(okOnHost);
        // The chosen item is the host itself.
        QCOMPARE(dialog.ItemIdList()->Name(), QStringLiteral("host"));
    }

    // With validation, a typed name that names nothing closes the dialog and becomes Path;
    // nothing is remembered for it.
    void ClassicInvalidTypedPath()
    {
        const auto shellDialogs = TShellDialogs::Create(&fMemory->MemoryNetwork());
        TKivBrowseForFolder dialog;
        dialog.SetDialogs(shellDialogs.get());
        dialog.SetOptions(BrowseFlags({B::bfEditBox, B::bfReturnInvalidPath}));
        dialog.SetRootedAtFileSystemFolder(QStringLiteral("/docs"));
        // The remembered item before the run; a typed path that names nothing must leave it
        // unchanged.
        const IItemIdListPtr before = TKivBaseBrowseDialog::LastChosenItem();
        AsUser<TFolderBrowserDialog>([&](TFolderBrowserDialog& pWindow) {
            (void)QTest::qWaitFor([&] { return pWindow.OkButton()->isEnabled(); }, 5000);
            pWindow.EditBox()->setText(QStringLiteral("nowhere"));
            // setText clears the modified flag, so it is set by hand, as typing would set it.
            pWindow.EditBox()->setModified(true);
            pWindow.OkButton()->click();
        });
        QVERIFY(dialog.Execute());
        QVERIFY(dialog.ReturnInvalidPathEnteredInDialog());
        // The text comes back exactly as typed, not joined to the root /docs.
        QCOMPARE(dialog.Path(), QStringLiteral("nowhere"));
        QCOMPARE(TKivBaseBrowseDialog::LastChosenItem(), before);
    }
};

} // namespace kiv

// Creates the application that the tests and their widgets need, then runs every private slot as a
// test.
QTEST_MAIN(kiv::KivDialogsTest)
#include "KivDialogsTest.moc"
