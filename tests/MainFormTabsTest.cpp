// The window's folder tabs, history and navigation buttons, offscreen with scripted message
// boxes: over the Linux platform and temporary folders, and over the in-memory platform where a
// network share can be made to never answer.
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "app/Startup.h"
#include "app/tabs/NavigationHistory.h"
#include "app/tabs/TabSet.h"
#include "app/tabs/TabStrip.h"
#include "app/window/MainForm.h"
#include "app/window/PressButton.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <condition_variable>
#include <mutex>
#include <span>

namespace pf = kiv::pf;
using kiv::test::TestDir;

namespace {

// Settings kept in pDir itself, with pDir/config as the config folder. With the flag true,
// memo.ini and data.ini are read and written straight in pDir, which is where these tests create
// and read them.
settei::TSettingsFolder Beside(const TestDir& pDir)
{
    return settei::TSettingsFolder(pDir.Path(), pDir.Join("config"), true);
}

// True only when both shared pools have no work items left. cleanup waits on this so that no
// background job from one test runs after that test's platform and folders are gone.
bool PoolsIdle()
{
    return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
           kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
}

// Builds memo.ini content with one path per line, each ended by CRLF. For example, {"/srv/a",
// "/srv/b"} gives "/srv/a\r\n/srv/b\r\n", and an empty list gives an empty file.
QByteArray MemoLines(const QStringList& pPaths)
{
    QByteArray bytes;
    for (const QString& path : pPaths)
        bytes += path.toUtf8() + "\r\n";
    return bytes;
}

// The longest time the event loop went without serving a 1 ms timer.
class TStallProbe
{
public:
    // A precise timer keeps the 1 ms interval from being coarsened. Each tick records the gap
    // since the previous tick and restarts the clock, so any stretch in which the event loop was
    // blocked shows up as one long gap.
    TStallProbe()
    {
        fTicks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&fTicks, &QTimer::timeout,
                         [this] { fLongest = std::max(fLongest, fSinceTick.restart()); });
        fSinceTick.start();
        fTicks.start(1);
    }
    // Also counts the gap still open since the last tick, so a stall that no tick has ended yet is
    // included. If the last tick was 250 ms ago, the result is at least 250.
    qint64 Longest()
    {
        fLongest = std::max(fLongest, fSinceTick.restart());
        return fLongest;
    }

private:
    // Fires every millisecond while the probe lives; each timeout updates fLongest.
    QTimer fTicks;
    QElapsedTimer fSinceTick;
    // Largest gap seen so far, in milliseconds.
    qint64 fLongest = 0;
};

} // namespace

// Tests run over the Linux platform, with HOME pointed at a fresh temporary folder holding Music
// and Projects2024, and with message boxes answered from a script instead of shown.
class MainFormTabsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDir> fHome;
    // Holds the HOME override made in init for the length of one test.
    std::unique_ptr<kiv::test::TScopedEnvironment> fEnvironment;
    // Null until UseLinux runs; cleanup checks it before touching pf::Platform().
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    // Shared with the platform: answers are pushed before the click that asks, and Shown() lists
    // every box the window raised.
    std::shared_ptr<pf::mem::TMemoryDialogs> fDialogs;

    // Each test calls this first. It installs the Linux platform and hands it the in-memory
    // dialogs, so a question from the window takes the next pushed answer instead of blocking the
    // test.
    void UseLinux()
    {
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fDialogs = std::make_shared<pf::mem::TMemoryDialogs>();
        pf::Platform().SetDialogs(fDialogs);
    }
    // The tree shows pPath.
    static void Show(TMainForm& pForm, const QString& pPath)
    {
        pForm.ShellTree()->SetSelectedFolder(pPath);
        QTRY_COMPARE(pForm.ShellTree()->SelectedFolder(), pPath);
    }
    // Clicks the centre of tab pIndex in strip coordinates, so pIndex must name an existing tab.
    static void ClickTab(TMainForm& pForm, int pIndex, Qt::MouseButton pButton)
    {
        TTabStrip* strip = pForm.TabControl1();
        QTest::mouseClick(strip, pButton, {}, strip->TabRect(pIndex).center());
    }

private slots:
    // A new home per test keeps the tabs and history of one test out of the next; the window's
    // start folder follows HOME.
    void init()
    {
        fHome = std::make_unique<TestDir>();
        fHome->CreateFolder(QStringLiteral("Music"));
        fHome->CreateFolder(QStringLiteral("Projects2024"));
        fEnvironment = std::make_unique<kiv::test::TScopedEnvironment>();
        fEnvironment->Set("HOME", fHome->Path().toUtf8());
    }
    // Pools are drained (for up to 20 s) and posted events flushed while the platform still
    // exists, so late results are delivered to live objects. The rest is then torn down in reverse
    // order of set-up.
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(PoolsIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        // Only tests that called UseLinux installed dialogs, and pf::Platform() needs an installed
        // platform.
        if (fPlatform)
            pf::Platform().SetDialogs(nullptr);
        fPlatform.reset();
        fDialogs.reset();
        fEnvironment.reset();
        fHome.reset();
    }

    // The strip is as high as its rows (one at least) at start-up and whenever the width
    // changes: 840 pixels beside the two buttons hold 8 tabs a row, 400 hold 4.
    void stripHeightFollowsTheRows_data()
    {
        // Heights are rows × 30. With 20 tabs at 900 wide, 8 a row gives 3 rows, or 90; at 460
        // wide, 4 a row gives 5 rows, or 150. With 5 tabs, 1 row at 900 wide and 2 rows (60) at
        // 460 wide. No tabs still keeps one row of 30.
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("startHeight");
        QTest::addColumn<int>("narrowHeight");
        QTest::newRow("no tab") << 0 << 30 << 30;
        QTest::newRow("one row") << 5 << 30 << 60;
        QTest::newRow("three rows") << 20 << 90 << 150;
    }
    // The same memo is loaded for each row of data; only the tab count differs.
    void stripHeightFollowsTheRows()
    {
        QFETCH(int, tabs);
        QFETCH(int, startHeight);
        QFETCH(int, narrowHeight);
        UseLinux();
        TestDir dir;
        QStringList paths;
        // The /srv paths need not exist, because loading the memo builds tabs without looking at
        // the folders.
        for (int i = 0; i < tabs; ++i)
            paths << QStringLiteral("/srv/tab%1").arg(i);
        dir.CreateFile("memo.ini", MemoLines(paths));
        TMainForm form(Beside(dir));
        QCOMPARE(form.TabControl1()->Count(), tabs);
        // The height is already right before the window is shown, so layout at construction uses
        // the final width.
        QCOMPARE(form.paneBotom()->height(), startHeight);
        // The rows were counted at the window's width, never one tab to a row.
        QCOMPARE(form.height(), 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.paneBotom()->height(), startHeight);
        QCOMPARE(form.TabControl1()->height(), startHeight);

        // 460 wide leaves 400 pixels beside the buttons, which is room for 4 tabs a row.
        form.resize(460, form.height());
        QTRY_COMPARE(form.paneBotom()->height(), narrowHeight);
        QCOMPARE(form.TabControl1()->TabsPerRow(), 4);
        // Widening again brings back the start height, so rows are recounted in both directions.
        form.resize(900, form.height());
        QTRY_COMPARE(form.paneBotom()->height(), startHeight);
    }

    // The 20 tabs make rows 0–7, 8–15 and 16–19 at 8 a row, so tab 17 sits in the third row before
    // the click.
    void theSelectedRowLiesNextToTheContent()
    {
        UseLinux();
        TestDir dir;
        QStringList paths;
        for (int i = 0; i < 20; ++i)
            paths << fHome->CreateFolder(QStringLiteral("f%1").arg(i));
        dir.CreateFile("memo.ini", MemoLines(paths));
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TTabStrip* strip = form.TabControl1();
        // Before any click the first row sits at the top.
        QCOMPARE(strip->TabRect(0).top(), 0);
        // A tab of the last row, clicked: its row comes first, the others follow in turn, and
        // the tab pressed is the one opened, although another lies under the pointer now.
        ClickTab(form, 17, Qt::LeftButton);
        QCOMPARE(strip->TabIndex(), 17);
        QCOMPARE(strip->TabRect(17).top(), 0);
        QCOMPARE(strip->TabRect(0).top(), 30);
        QCOMPARE(strip->TabRect(8).top(), 60);
        // Hit-testing uses the reordered layout: the centre of each moved tab maps back to that
        // same tab.
        for (int index : {0, 8, 17})
            QCOMPARE(strip->TabAt(strip->TabRect(index).center()), index);
        // Opening the folder finishes asynchronously, so the tree is polled.
        QTRY_COMPARE(form.ShellTree()->SelectedFolder(), paths[17]);
    }

    // SpeedButton1 adds the folder the tree shows, and a right click on a tab asks before removing
    // it.
    void addRemoveAndClicksOutsideTheTabs()
    {
        UseLinux();
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString projects = fHome->Path() + QStringLiteral("/Projects2024");
        const QString music = fHome->Path() + QStringLiteral("/Music");
        for (const QString& path : {projects, music}) {
            Show(form, path);
            QTest::mouseClick(form.SpeedButton1(), Qt::LeftButton);
        }
        // The memo keeps full paths in the order they were added.
        QCOMPARE(form.Memo1(), QStringList({projects, music}));
        // A caption added by the button is cut to ten characters: "Projects2024" shows as
        // "Projects20".
        QCOMPARE(form.TabControl1()->Captions(), QStringList({"Projects20", "Music"}));
        // Adding a tab does not select it.
        QCOMPARE(form.TabControl1()->TabIndex(), -1);

        // Outside any tab: nothing is asked, nothing changes.
        const QPoint outside(form.TabControl1()->TabRect(1).right() + 50, 10);
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
            QTest::mouseClick(form.TabControl1(), button, {}, outside);
        QVERIFY(fDialogs->Shown().empty());

        // The answer is queued before the click that raises the box. Cancel keeps the tab, and the
        // following Yes removes it.
        fDialogs->PushMessageAnswer(pf::TMsgButton::Cancel);
        ClickTab(form, 0, Qt::RightButton);
        QCOMPARE(form.Memo1().size(), 2);
        fDialogs->PushMessageAnswer(pf::TMsgButton::Yes);
        ClickTab(form, 0, Qt::RightButton);
        QCOMPARE(form.Memo1(), QStringList{music});
        QCOMPARE(form.TabControl1()->Captions(), QStringList{"Music"});
        const auto shown = fDialogs->Shown();
        // Both right clicks asked, the cancelled one included.
        QCOMPARE(shown.size(), std::size_t(2));
        // The text is the tab's full path, a CRLF, then a fixed suffix, compared after
        // NormalizeDialogText.
        QCOMPARE(shown[1].Text, pf::NormalizeDialogText(projects + "\r\nを取り外します"));
        QCOMPARE(shown[1].Title, QStringLiteral("Tovaline 情報"));

        // The last tab removed, the strip keeps one row.
        fDialogs->PushMessageAnswer(pf::TMsgButton::Yes);
        ClickTab(form, 0, Qt::RightButton);
        QCOMPARE(form.TabControl1()->Count(), 0);
        // With no tabs left the pane is still one 30-pixel row high.
        QCOMPARE(form.paneBotom()->height(), 30);
    }

    // Hovering a tab puts its full path in both the strip's tooltip and the status bar; leaving
    // the tabs clears both.
    void theHintIsThePathUnderThePointer()
    {
        UseLinux();
        TestDir dir;
        dir.CreateFile("memo.ini", MemoLines({"/srv/a", "/srv/b"}));
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TTabStrip* strip = form.TabControl1();
        QTest::mouseMove(strip, strip->TabRect(1).center());
        // Hover handling runs through the event loop, so the tooltip is polled.
        QTRY_COMPARE(strip->toolTip(), QStringLiteral("/srv/b"));
        QCOMPARE(form.statusBar()->currentMessage(), QStringLiteral("/srv/b"));
        // Twenty pixels right of the last tab, so the pointer is over the strip but over no tab.
        QTest::mouseMove(strip, QPoint(strip->TabRect(1).right() + 20, 5));
        QTRY_COMPARE(strip->toolTip(), QString());
        QCOMPARE(form.statusBar()->currentMessage(), QString());
        // Leaving the strip from a tab clears the hint too.
        QTest::mouseMove(strip, strip->TabRect(0).center());
        QTRY_COMPARE(form.statusBar()->currentMessage(), QStringLiteral("/srv/a"));
        // The Leave event is sent directly, so no real pointer exit is needed offscreen.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(strip, &leave);
        QCOMPARE(form.statusBar()->currentMessage(), QString());
    }

    // "gone" is never created, so its tab names a folder that does not exist.
    void aClickOpensTheFolderOrSaysItIsGone()
    {
        UseLinux();
        TestDir dir;
        const QString music = fHome->Path() + QStringLiteral("/Music");
        const QString gone = fHome->Path() + QStringLiteral("/gone");
        dir.CreateFile("memo.ini", MemoLines({music, gone}));
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ClickTab(form, 0, Qt::LeftButton);
        QTRY_COMPARE(form.ShellTree()->SelectedFolder(), music);
        QTRY_COMPARE(form.ShellList()->Path(), music);

        ClickTab(form, 1, Qt::LeftButton);
        // The missing-folder box comes after a check, so its arrival is polled.
        QTRY_COMPARE(fDialogs->Shown().size(), std::size_t(1));
        QCOMPARE(fDialogs->Shown()[0].Text,
                 pf::NormalizeDialogText(TTabSet::MissingFolderMessage(gone)));
        // A missing folder keeps its tab and leaves the tree where it was.
        QCOMPARE(form.Memo1().size(), 2);
        QCOMPARE(form.ShellTree()->SelectedFolder(), music);
    }

    // This PC has no path: its tab and its history entry hold its parsing name, which opens it.
    void aFolderWithoutAPathGoesByItsParsingName()
    {
        // The test moves to the special drives folder, adds it as a tab, moves away, then clicks
        // that tab to come back.
        UseLinux();
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(form.ShellTree()->SelectedFolder(), fHome->Path());
        // Its history entry is the parsing name, recognised here only by the "::{" prefix.
        form.ShellTree()->SetSpecialFolder(kiv::TKivShellFolder::SF_DRIVES);
        QTRY_VERIFY(form.lbxRireki().last().startsWith(QLatin1String("::{")));
        const QString thisPc = form.lbxRireki().last();
        // The window title takes the same text as the history entry.
        QCOMPARE(form.windowTitle(), thisPc);
        QTest::mouseClick(form.SpeedButton1(), Qt::LeftButton);
        QCOMPARE(form.Memo1(), QStringList{thisPc});

        // Moving back to home first makes the tab click below actually navigate.
        Show(form, fHome->Path());
        ClickTab(form, 0, Qt::LeftButton);
        QTRY_COMPARE(form.ShellTree()->SpecialFolder(), kiv::TKivShellFolder::SF_DRIVES);
        // Opening by parsing name passes the folder check without a missing-folder box.
        QVERIFY(fDialogs->Shown().empty());
    }

    // Added with a cut caption, saved, and after a restart shown whole; clicked, it opens.
    void aSavedTabComesBackWhole()
    {
        // The inner scope destroys the first window before memo.ini is read, so nothing from it
        // can write the file afterwards.
        UseLinux();
        TestDir dir;
        const QString projects = fHome->Path() + QStringLiteral("/Projects2024");
        {
            TMainForm form(Beside(dir));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            Show(form, projects);
            QTest::mouseClick(form.SpeedButton1(), Qt::LeftButton);
            QCOMPARE(form.TabControl1()->TabText(0), QStringLiteral("Projects20"));
            // Saving the tab set raises no dialog.
            QTest::mouseClick(form.SpeedButton2(), Qt::LeftButton);
            QVERIFY(fDialogs->Shown().empty());
        }
        // The file holds the full path, not the cut caption.
        QCOMPARE(dir.ReadFile("memo.ini"), projects.toUtf8() + "\r\n");
        TMainForm again(Beside(dir));
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // After reloading, the caption is the whole folder name.
        QCOMPARE(again.TabControl1()->TabText(0), QStringLiteral("Projects2024"));
        ClickTab(again, 0, Qt::LeftButton);
        QTRY_COMPARE(again.ShellList()->Path(), projects);
    }

    // Each folder the tree shows is appended to lbxRireki. The back button walks that list, a
    // right press goes forward, and Up goes to the parent.
    void theHistoryFollowsTheTreeAndTheButtonsWalkIt()
    {
        UseLinux();
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString music = fHome->Path() + QStringLiteral("/Music");
        const QString projects = fHome->Path() + QStringLiteral("/Projects2024");
        // Waits until the start folder has been recorded, so `before` counts it.
        QTRY_VERIFY(!form.lbxRireki().isEmpty());
        const qsizetype before = form.lbxRireki().size();
        for (const QString& path : {music, projects}) {
            Show(form, path);
            QTRY_COMPARE(form.lbxRireki().last(), path);
        }
        QCOMPARE(form.lbxRireki().size(), before + 2);
        // HistoryIndex equals the entry count while the newest entry is the folder shown.
        QCOMPARE(form.HistoryIndex(), int(form.lbxRireki().size()));
        QCOMPARE(form.windowTitle(), projects);

        // The first press reselects the folder shown; the second lands two entries before it,
        // as the window has always walked (from R, X, Y to R).
        const QString twoBack = form.lbxRireki().at(form.lbxRireki().size() - 3);
        TPressButton* back = form.tbtnMaeForuda();
        QTest::mousePress(back, Qt::LeftButton);
        QTest::mouseRelease(back, Qt::LeftButton);
        // After the first press the index is two below the count.
        QTRY_COMPARE(form.HistoryIndex(), int(form.lbxRireki().size()) - 2);
        QTest::mousePress(back, Qt::LeftButton);
        QTest::mouseRelease(back, Qt::LeftButton);
        QTRY_COMPARE(form.ShellTree()->SelectedFolder(), twoBack);
        QTRY_COMPARE(form.windowTitle(), twoBack);
        // The folder reached is appended to the history again, so the list ends with R.
        QTRY_COMPARE(form.lbxRireki().last(), twoBack);

        // A right press goes forward, and the toolbar's menu does not open.
        const QString next = form.lbxRireki().at(form.HistoryIndex() + 1);
        QVERIFY(next != twoBack);
        QTest::mousePress(back, Qt::RightButton);
        QTest::mouseRelease(back, Qt::RightButton);
        // The context-menu event is delivered straight to the button; no popup may open for it.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               back->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(back, &menu);
        // With no popup open, the right press acts only as "forward".
        QVERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(form.ShellTree()->SelectedFolder(), next);

        // Up goes to the parent.
        const QString parent = QDir::cleanPath(TNavigationHistory::ParentText(next));
        QTest::mouseClick(form.tbtnUp(), Qt::LeftButton);
        QTRY_COMPARE(form.ShellTree()->SelectedFolder(), parent);
    }

    // Checks toolbar order by object name with separators as "-", then each button's hints, icon,
    // size and whether an action is bound.
    void theToolbarHasItsButtonsInOrder()
    {
        // Called before the window is built, since the icon checks below need the buttons' icons.
        UseDesktopIconTheme();
        UseLinux();
        TestDir dir;
        TMainForm form(Beside(dir));
        QToolBar* bar = form.ToolBar1();
        QVERIFY(bar);
        QStringList names;
        // Separators have no widget, so each is named "-".
        for (QAction* action : bar->actions())
            names << (action->isSeparator() ? QStringLiteral("-")
                                            : bar->widgetForAction(action)->objectName());
        QCOMPARE(names, QStringList({"NewFolderButton", "DeleteButton", "tbtnClipB",
                                     "PropertiesButton", "tbtnAllSelect", "tbtnMaeForuda",
                                     "tbtnUp", "-", "NetworkButton", "-", "PreviewButton",
                                     "DetailsButton"}));
        // SpeedButton1 and SpeedButton2 are not on the toolbar but are checked for hints and icons
        // as well.
        const std::pair<QToolButton*, QString> hints[] = {
            {form.NewFolderButton(), "新規フォルダ作成"},
            {form.DeleteButton(), "選択アイテム削除"},
            {form.tbtnClipB(),
             "クリップボードから貼り付け(右クリック:選択アイテムをクリップボードへコピー)"},
            {form.PropertiesButton(), "選択アイテムのプロパティ"},
            {form.tbtnAllSelect(), "シェルリスト全選択"},
            {form.tbtnMaeForuda(), "前のフォルダに戻る(右クリック:次のフォルダに進む)"},
            {form.tbtnUp(), "上のフォルダに進む"},
            {form.NetworkButton(), "ネットワークドライブダイアログ"},
            {form.PreviewButton(), "プレビューパネル表示"},
            {form.DetailsButton(), "詳細パネル表示"},
            {form.SpeedButton1(), "現在フォルダをタブに追加(削除はタブを右クリック)"},
            {form.SpeedButton2(), "タブセットを保存"}};
        for (const auto& [button, hint] : hints) {
            // Tooltip and status tip carry the same text.
            QCOMPARE(button->toolTip(), hint);
            QCOMPARE(button->statusTip(), hint);
            QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
        }
        // The first eight entries, the seven buttons before the first separator plus
        // NetworkButton, share one size.
        for (const auto& [button, hint] : std::span(hints).first(8))
            QCOMPARE(button->size(), QSize(39, 38));
        // The commands of these three come from their actions, bound later.
        for (QToolButton* button :
             {form.DeleteButton(), form.PropertiesButton(), form.NetworkButton()})
            QVERIFY(!button->defaultAction());
    }
};

// The in-memory platform: home and a share that can be made to hang.
class MainFormDeadShareTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    // Owns the platform; fMemory is a plain pointer into it for setting hooks and reading dialogs.
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TestDir> fSettings;
    // Guards fRelease and fShareTouches, which hooks on worker threads and the test thread both
    // reach.
    std::mutex fLock;
    // Wakes every thread blocked in Touch once Release runs.
    std::condition_variable fReleased;
    bool fRelease = false;     // guarded by fLock
    QStringList fShareTouches; // guarded by fLock

    // Records the access, then blocks the calling thread until Release. This makes any look at the
    // share hang like a share that never answers; if the GUI thread ever got here, the window
    // would freeze.
    void Touch(const QString& pWhat)
    {
        std::unique_lock lock(fLock);
        fShareTouches << pWhat;
        fReleased.wait(lock, [this] { return fRelease; });
    }
    // Returns a copy taken under the lock, so it is safe while hooks are still appending.
    QStringList ShareTouches()
    {
        const std::scoped_lock lock(fLock);
        return fShareTouches;
    }
    // The flag is set under the lock, then waiters are notified outside it. After this, every
    // blocked and later Touch call returns at once.
    void Release()
    {
        {
            const std::scoped_lock lock(fLock);
            fRelease = true;
        }
        fReleased.notify_all();
    }

private slots:
    void init()
    {
        // Reset per test so the hooks block again after the previous test released them.
        fRelease = false;
        fShareTouches.clear();
        fMemory = new pf::mem::TMemoryPlatform();
        // The unique_ptr takes ownership of fMemory; the platform is installed before folders and
        // hooks are added through the pointer.
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        fMemory->Root().AddFolder("home").AddFolder("user").AddFolder("docs");
        pf::mem::TMemoryNode& share = fMemory->Root().AddFolder("net").AddFolder("share");
        for (const char* name : {"a", "b"})
            share.AddFolder(QLatin1String(name));
        // Everything under /net is treated as a remote mount.
        fMemory->SetRemoteMount("/net");
        // Matches "/net" and paths below it, but not names such as "/network".
        const auto onShare = [](const QString& pPath) {
            return pPath == QLatin1String("/net") || pPath.startsWith(QLatin1String("/net/"));
        };
        // Every look at the share hangs, and is noted.
        fMemory->OnParse = [this, onShare](const QString& pName) {
            if (onShare(pName))
                Touch("parse " + pName);
        };
        fMemory->OnEnumerate = [this, onShare](const QString& pFolder) {
            if (onShare(pFolder))
                Touch("read " + pFolder);
        };
        fMemory->OnIconQuery = [this, onShare](const QString& pPath) {
            if (onShare(pPath))
                Touch("icon " + pPath);
        };
        // Network probes hang for every path, not only those on the share.
        fMemory->MemoryNetwork().OnProbe = [this](const QString& pPath) {
            Touch("probe " + pPath);
        };
        fSettings = std::make_unique<TestDir>();
        // Tabs 1 and 3 lie on the hanging share; tabs 0 and 2 are local.
        fSettings->CreateFile("memo.ini", MemoLines({"/home/user/docs", "/net/share/a",
                                                     "/home/user", "/net/share/b"}));
    }
    void cleanup()
    {
        // Release comes first: workers stuck in Touch would otherwise keep PoolsIdle false for the
        // whole timeout, and the platform would be reset under them.
        Release();
        QTRY_VERIFY_WITH_TIMEOUT(PoolsIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        fPlatform.reset();
        fSettings.reset();
    }

    // Building the tabs from the memo must not look at any tab's folder, so the share stays
    // untouched.
    void startUpTouchesNoTabsFolder()
    {
        TMainForm form(Beside(*fSettings), QStringLiteral("/home/user"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.TabControl1()->Captions(), QStringList({"docs", "a", "user", "b"}));
        QTRY_COMPARE(form.ShellTree()->SelectedFolder(), QStringLiteral("/home/user"));
        // Gives background work started at start-up time to reach the share before touches are
        // counted.
        QTest::qWait(100);
        QCOMPARE(ShareTouches(), QStringList());
    }

    // Clicking a tab on the share must neither block the click nor stall the event loop. The
    // missing-folder box appears once the 300 ms folder check gives up.
    void aTabOnAShareThatNeverAnswersLeavesTheWindowResponsive()
    {
        TMainForm form(Beside(*fSettings), QStringLiteral("/home/user"));
        // The check gives up after 300 ms, well inside QTRY's default wait.
        form.SetFolderCheckTimeout(std::chrono::milliseconds(300));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(form.ShellTree()->SelectedFolder(), QStringLiteral("/home/user"));

        TStallProbe stall;
        QElapsedTimer click;
        click.start();
        TTabStrip* strip = form.TabControl1();
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->TabRect(1).center());
        // The click returns in under 100 ms, so the check does not run on the GUI thread.
        QVERIFY2(click.elapsed() < 100, qPrintable(QString::number(click.elapsed())));
        QTRY_COMPARE(fMemory->MemoryDialogs().Shown().size(), std::size_t(1));
        // No event-loop gap reached 100 ms while the probe thread was hung.
        QVERIFY2(stall.Longest() < 100, qPrintable(QString::number(stall.Longest())));
        QCOMPARE(fMemory->MemoryDialogs().Shown()[0].Text,
                 pf::NormalizeDialogText(TTabSet::MissingFolderMessage("/net/share/a")));
        QCOMPARE(form.ShellTree()->SelectedFolder(), QStringLiteral("/home/user"));
        // A share that timed out keeps its tab, like a missing folder.
        QCOMPARE(form.Memo1().size(), 4);
        // The timeout came from the network probe, which is still blocked in Touch until cleanup.
        QVERIFY(ShareTouches().contains("probe /net/share/a"));
    }
};

// Both test classes run in one process under one QApplication, and their failure counts are summed
// into the exit code.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    {
        // Each object lives in its own scope, so it is destroyed before the next class runs.
        MainFormTabsTest linux;
        failures += QTest::qExec(&linux, argc, argv);
    }
    {
        MainFormDeadShareTest memory;
        failures += QTest::qExec(&memory, argc, argv);
    }
    return failures;
}

#include "MainFormTabsTest.moc"
