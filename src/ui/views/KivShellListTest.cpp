/*
 * Runs Qt tests against TKivShellList, a folder list view. Each test gets a fresh temporary folder
 * as HOME and the Linux platform; the network and colour tests swap in an in-memory platform
 * instead. Most tests call Synchronous so that SetPath fills the rows before it returns. The tests
 * about background listing set a zero listing budget and wait for OnPopulated. Tests that rely on
 * file watching keep creating or growing files until the list reacts, because watching starts in
 * the background. cleanup waits for the worker pool to empty before it drops the platform the
 * workers call into.
 */
#include "ui/views/KivShellList.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/columns/ShellColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"
#include "platform/memory/MemoryPlatform.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <condition_variable>
#include <mutex>

namespace kiv {

// A list that takes its folder for a slow one (a remote mount).
class TSlowShellList final : public TKivShellList
{
protected:
    // Every instance treats its folder as slow. ASlowFoldersTextsComeFromAWorker uses this to
    // check that column texts arrive later from a worker rather than at once.
    bool IsSlowFolder() const override { return true; }
};

// init and cleanup rebuild the three fixture members around every test. cleanup resets them in the
// reverse order of creation: platform, then environment, then folder.
class KivShellListTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    // Holds the HOME override made in init, so HOME points at the test folder while the platform
    // is created and used.
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    // The platform installed for one test. It is reset before fEnv and fDir, and only once no
    // worker item is left to call it.
    std::unique_ptr<pf::TScopedPlatform> fPlatform;

    // Listed at once whatever the machine's load: the tests that look at the background
    // listing say so.
    static void Synchronous(TKivShellList& pList)
    {
        // With no budget the listing is never moved to a worker.
        // BackgroundListingGivesTheSameRowsOnce checks this through EnumeratedAsync() being false.
        pList.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
    }

    // Lets a test clear or inspect the selection directly, without going through the list's own
    // selection methods.
    static QItemSelectionModel& SelectionModelOf(TKivShellList& pList)
    {
        return pList.SelectionModel();
    }

    // Collects captions in model row order, so a comparison checks order as well as content. A
    // caption may be custom ("Alpha") or the parent row's " .. ".
    static QStringList Names(TKivShellList& pList)
    {
        QStringList names;
        for (int row = 0; row < pList.Model().Count(); ++row)
            names << pList.Model().CaptionOf(pList.Model().Item(row));
        return names;
    }

private slots:
    // Each test starts from the same tree: w/a.txt (1 byte), w/b.txt (2 bytes), w/.hidden, and
    // w/inner/deep.txt.
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        // HOME is set before the platform is created below, so the platform sees the test folder
        // as home.
        fEnv->Set("HOME", fDir->Path().toUtf8());
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fDir->CreateFile(QStringLiteral("w/a.txt"), "a");
        fDir->CreateFile(QStringLiteral("w/b.txt"), "bb");
        // The dot file is listed only after SetShowHidden(true), so most expected name lists leave
        // it out.
        fDir->CreateFile(QStringLiteral("w/.hidden"), "h");
        fDir->CreateFolder(QStringLiteral("w/inner"));
        fDir->CreateFile(QStringLiteral("w/inner/deep.txt"), "d");
    }
    void cleanup()
    {
        // Icon work of the rows may still be running on a worker: it asks the platform.
        QTRY_VERIFY_WITH_TIMEOUT(TWorkerThreadPool::Instance()->WorkItemsCount() == 0, 20000);
        // Reset order matters: the platform goes first, once no worker can still call it, then the
        // environment, then the folder on disk.
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    // Covers navigation by path, by the default action on a row, through history back and forward,
    // GoUp, and showing hidden files.
    void NavigatesByPathDoubleClickAndHistory()
    {
        TKivShellList list;
        Synchronous(list);
        int pathChanges = 0;
        list.OnPathChanged = [&](TKivShellList&) { ++pathChanges; };
        list.SetPath(fDir->Join(QStringLiteral("w")));
        // The folder comes before files, and the files are in name order. .hidden is absent, and
        // OnPathChanged fired once.
        QCOMPARE(Names(list), (QStringList{"inner", "a.txt", "b.txt"}));
        QCOMPARE(pathChanges, 1);
        // The folder shown again, with rows in it: nothing happens.
        list.SetPath(fDir->Join(QStringLiteral("w/")));
        QCOMPARE(pathChanges, 1);

        // Row 0 is "inner", so the default action opens that folder.
        list.SelectRow(0);
        list.InvokeDefaultOnSelected();
        QCOMPARE(list.Path(), fDir->Join(QStringLiteral("w/inner")));
        QCOMPARE(Names(list), QStringList{"deep.txt"});
        QVERIFY(list.IsMovePossible(-1));
        // Back returns to w, and forward (101) returns to inner. GoUp then reports success and
        // shows w.
        list.MoveInHistory(-1);
        QCOMPARE(list.Path(), fDir->Join(QStringLiteral("w")));
        list.MoveInHistory(1);
        QCOMPARE(list.Path(), fDir->Join(QStringLiteral("w/inner")));
        QVERIFY(list.GoUp());
        QCOMPARE(list.Path(), fDir->Join(QStringLiteral("w")));

        // Turning hidden files on lists the folder again with .hidden included.
        list.SetShowHidden(true);
        QVERIFY(Names(list).contains(QStringLiteral(".hidden")));
    }

    void BackgroundListingGivesTheSameRowsOnce()
    {
        // 300 extra files make the listing long enough to run in slices on a worker.
        for (int i = 0; i < 300; ++i)
            fDir->CreateFile(QStringLiteral("w/f%1.txt").arg(i), "x");
        QStringList expected;
        {
            TKivShellList list;
            list.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
            list.SetPath(fDir->Join(QStringLiteral("w")));
            QVERIFY(!list.EnumeratedAsync());
            expected = Names(list);
        }
        TKivShellList list;
        int populated = 0;
        list.OnPopulated = [&](TKivShellList&) { ++populated; };
        // A zero budget forces the listing onto a worker, which EnumeratedAsync() then confirms.
        list.Wayfold().SetListingBudget(std::chrono::milliseconds(0));
        list.SetPath(fDir->Join(QStringLiteral("w")));
        QVERIFY(list.EnumeratedAsync());
        // A file made while the listing runs never shows twice (listed and notified both).
        fDir->CreateFile(QStringLiteral("w/late.txt"), "l");
        QTRY_COMPARE(populated, 1);
        // The extra wait lets any notification about late.txt arrive after the listing ends.
        QTest::qWait(100);
        QStringList names = Names(list);
        // Depending on timing, late.txt may be missed, listed, or notified. It may appear at most
        // once, and it is taken out before comparing with the reference.
        QVERIFY(names.count(QStringLiteral("late.txt")) <= 1);
        names.removeAll(QStringLiteral("late.txt"));
        QCOMPARE(names, expected);
        // OnPopulated is still 1 after the wait: the late file caused no second population.
        QCOMPARE(populated, 1);

        // A navigation during a background listing leaves none of its rows.
        list.SetPath(fDir->Join(QStringLiteral("w")));
        list.SetPath(fDir->Join(QStringLiteral("w/inner")));
        QTest::qWait(100);
        QTRY_COMPARE(Names(list), QStringList{"deep.txt"});
    }

    void ChangesWaitForTheListingAndTheIndex()
    {
        for (int i = 0; i < 300; ++i)
            fDir->CreateFile(QStringLiteral("w/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
        TKivShellList list;
        // The index of every list made on a worker, as a large folder's.
        list.SetIndexNowLimit(0);
        // Disk changes are gathered for 50 ms before they are applied to the rows.
        list.SetUpdateDelay(50);
        int populated = 0;
        list.OnPopulated = [&](TKivShellList&) { ++populated; };
        list.Wayfold().SetListingBudget(std::chrono::milliseconds(0));
        list.SetPath(fDir->Join(QStringLiteral("w")));
        QVERIFY(list.EnumeratedAsync());
        QTRY_COMPARE(populated, 1);
        // Watching starts in the background: create until the list has seen a creation.
        for (int attempt = 0; attempt < 50 && !Names(list).contains(QStringLiteral("made.txt"));
             ++attempt) {
            // The file is removed first, so each attempt is a fresh creation event rather than a
            // write to an existing file.
            QFile::remove(fDir->Join(QStringLiteral("w/made.txt")));
            fDir->CreateFile(QStringLiteral("w/made.txt"), "m");
            QTest::qWait(100);
        }
        // The file appears once, however many attempts created it.
        QCOMPARE(Names(list).count(QStringLiteral("made.txt")), 1);

        // Once listed: changes find their rows through the index, in order.
        QVERIFY(QFile::remove(fDir->Join(QStringLiteral("w/f010.txt"))));
        fDir->CreateFile(QStringLiteral("w/f010.txt"), "again");
        QVERIFY(QFile::remove(fDir->Join(QStringLiteral("w/f150.txt"))));
        fDir->CreateFile(QStringLiteral("w/aaa.txt"), "a");
        QTRY_VERIFY(Names(list).contains(QStringLiteral("aaa.txt")));
        QTRY_VERIFY(!Names(list).contains(QStringLiteral("f150.txt")));
        QTest::qWait(100);
        QCOMPARE(Names(list).count(QStringLiteral("f010.txt")), 1);
        QCOMPARE(Names(list).count(QStringLiteral("aaa.txt")), 1);
        // New rows went to their places.
        const QStringList placed = Names(list);
        // Sort() with no arguments re-sorts by the current order. An unchanged list shows the
        // incremental inserts were already in place.
        list.Sort();
        QCOMPARE(Names(list), placed);
        // FindRow agrees with the actual row, so the index was updated after the inserts shifted
        // the rows.
        QCOMPARE(list.FindRow(QStringLiteral("f299.txt")), Names(list).indexOf("f299.txt"));

        // A refresh finds the user's place through the index made on the worker.
        list.SelectRow(list.FindRow(QStringLiteral("f200.txt")));
        // The counter is reset so the wait below sees only the refresh's own population.
        populated = 0;
        list.FullRefresh();
        QTRY_COMPARE(populated, 1);
        // After the background refill, the selection is restored on f200.txt alone.
        QCOMPARE(list.SelectedCount(), 1);
        QVERIFY(list.IsItemSelected(list.FindRow(QStringLiteral("f200.txt"))));
    }

    // Covers how a refresh keeps the selection, the current row and the scroll position, both for
    // a synchronous refill and for one on a worker.
    void ARefreshKeepsTheUsersPlace()
    {
        for (int i = 0; i < 60; ++i)
            fDir->CreateFile(QStringLiteral("w/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        TKivShellList list;
        Synchronous(list);
        // The window is shown and exposed, so scrolling and indexAt work on real geometry.
        list.resize(600, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.SetPath(fDir->Join(QStringLiteral("w")));
        const auto rowOf = [&](const QString& pName) { return Names(list).indexOf(pName); };
        // A zero change delay means a selection change would be reported without waiting, so the
        // zero count checked later is meaningful.
        list.SetChangeDelay(0);
        list.SelectRow(rowOf(QStringLiteral("f40.txt")));
        // f42.txt is selected with false as the second argument. Once it is deleted, only f40.txt
        // is expected to remain selected, and to be current.
        list.SelectRow(rowOf(QStringLiteral("f42.txt")), false);
        // f30.txt is scrolled to the top. After each refresh, the row at point (1,1) must still be
        // f30.txt.
        list.ActiveView().scrollTo(list.Model().index(rowOf(QStringLiteral("f30.txt")), 0),
                                   QAbstractItemView::PositionAtTop);
        // The user's own selection is told first.
        QTest::qWait(10);
        int reports = 0;
        list.OnSelectionChanged = [&](TKivBaseShellListView&, const IItemIdListPtr&) { ++reports; };
        QVERIFY(QFile::remove(fDir->Join(QStringLiteral("w/f42.txt"))));

        // The refill drops f42.txt. The checks that follow show the selection and scroll position
        // were restored without a report.
        list.FullRefresh();
        QCOMPARE(list.SelectedCount(), 1);
        QVERIFY(list.IsItemSelected(rowOf(QStringLiteral("f40.txt"))));
        QCOMPARE(list.ActiveView().currentIndex().row(), rowOf(QStringLiteral("f40.txt")));
        QCOMPARE(list.ActiveView().indexAt(QPoint(1, 1)).row(), rowOf(QStringLiteral("f30.txt")));
        // Restoring the user's place does not count as a selection change.
        QCOMPARE(reports, 0);

        // The same when the refill runs in the background.
        int populated = 0;
        list.OnPopulated = [&](TKivShellList&) { ++populated; };
        // This time the refresh refills on a worker, and the same three checks must hold.
        list.Wayfold().SetListingBudget(std::chrono::milliseconds(0));
        list.FullRefresh();
        QVERIFY(list.EnumeratedAsync());
        QTRY_COMPARE(populated, 1);
        QCOMPARE(list.SelectedCount(), 1);
        QVERIFY(list.IsItemSelected(rowOf(QStringLiteral("f40.txt"))));
        QCOMPARE(list.ActiveView().currentIndex().row(), rowOf(QStringLiteral("f40.txt")));
        QCOMPARE(list.ActiveView().indexAt(QPoint(1, 1)).row(), rowOf(QStringLiteral("f30.txt")));
        QCOMPARE(reports, 0);
        // Back to synchronous listing, so the navigation below completes before its check.
        Synchronous(list);

        // A navigation starts with nothing selected.
        list.SetPath(fDir->Join(QStringLiteral("w/inner")));
        list.SetPath(fDir->Join(QStringLiteral("w")));
        QCOMPARE(list.SelectedCount(), 0);
    }

    void TheApplicationVetsAndRenamesRowsAsTheyCome()
    {
        TKivShellList list;
        Synchronous(list);
        // OnAddItem runs once per row as it is added. Clearing pCanAdd drops the row, and
        // SetCaption replaces its shown name.
        list.OnAddItem = [](TKivShellList& pList, TKivCheckableListItem& pItem, bool& pCanAdd) {
            const QString name = pList.Model().CaptionOf(pItem);
            if (name == QStringLiteral("b.txt"))
                pCanAdd = false;
            if (name == QStringLiteral("a.txt"))
                pItem.SetCaption(QStringLiteral("Alpha"));
        };
        list.SetPath(fDir->Join(QStringLiteral("w")));
        // b.txt is gone, and a.txt shows as "Alpha" in its original place after the folder.
        QCOMPARE(Names(list), (QStringList{"inner", "Alpha"}));
        // A row renamed through the hook carries CustomCaption. An untouched row has neither that
        // flag nor a caption set on it.
        QVERIFY(list.Model().Item(1).Has(sit::CustomCaption));
        QVERIFY(!list.Model().Item(0).Has(sit::CustomCaption));
        QVERIFY(!list.Model().Item(0).IsCaptionSet());
    }

    void TheParentFoldersRowComesFirstAndLeadsUp()
    {
        TKivShellList list;
        Synchronous(list);
        // The parent row is named " .. ", and it is counted in rows, FindRow and Names.
        list.SetShowParentFolder(true);
        list.SetPath(fDir->Join(QStringLiteral("w")));
        QCOMPARE(Names(list), (QStringList{" .. ", "inner", "a.txt", "b.txt"}));
        // Sorting by name descending reorders only the real rows; the parent row stays at row 0.
        list.Sort(TShellColumns::Name(), -1);
        QCOMPARE(Names(list), (QStringList{" .. ", "b.txt", "a.txt", "inner"}));
        QVERIFY(list.IsParentFolderRow(0));
        // FindRow counts the parent row, so inner, last of three real rows, is at row 3.
        QCOMPARE(list.FindRow(QStringLiteral("inner")), 3);
        list.SelectAll();
        // SelectAll leaves the parent row out of SelectedFiles, and the files come in row order.
        QCOMPARE(list.SelectedFiles(), (QStringList{"b.txt", "a.txt", "inner"}));
        // A refresh keeps it, once.
        list.SmartRefresh();
        QCOMPARE(Names(list).count(QStringLiteral(" .. ")), 1);

        // With only the parent's row, the folder shown again is listed again.
        fDir->CreateFolder(QStringLiteral("w/empty"));
        list.SetPath(fDir->Join(QStringLiteral("w/empty")));
        QCOMPARE(Names(list), QStringList{" .. "});
        int refreshes = 0;
        list.OnBeforeFullRefresh = [&](TKivShellList&) { ++refreshes; };
        list.SetPath(fDir->Join(QStringLiteral("w/empty")));
        QCOMPARE(refreshes, 1);

        // The selection from SelectAll is cleared, so the default action applies to the parent row
        // alone and goes up to w.
        SelectionModelOf(list).clearSelection();
        list.SelectRow(0);
        list.InvokeDefaultOnSelected();
        QCOMPARE(list.Path(), fDir->Join(QStringLiteral("w")));

        // A link that wants no parent rows has none.
        TKivShellLink link;
        // The link tells the list not to show parent rows, and a full refresh then leaves " .. "
        // out even though SetShowParentFolder is on.
        link.SetShowParentFolderItem(false);
        list.SetShellLink(&link);
        list.FullRefresh();
        QVERIFY(!Names(list).contains(QStringLiteral(" .. ")));
        // The link is detached before it goes out of scope at the end of the block.
        list.SetShellLink(nullptr);
    }

    void SelectedFilesNameAndSelectItems()
    {
        TKivShellList list;
        Synchronous(list);
        list.SetPath(fDir->Join(QStringLiteral("w")));
        int reports = 0;
        list.SetChangeDelay(0);
        list.OnSelectionChanged = [&](TKivBaseShellListView&, const IItemIdListPtr&) { ++reports; };
        // The input mixes a bare name, a full path, and a name that does not exist.
        QStringList names{QStringLiteral("b.txt"), fDir->Join(QStringLiteral("w/a.txt")),
                          QStringLiteral("missing.txt")};
        list.SetSelectedFiles(names);
        // SetSelectedFiles rewrites its argument: it keeps only names that were found, as bare
        // names, and drops the missing one.
        QCOMPARE(names, (QStringList{"b.txt", "a.txt"}));
        // SelectedFiles gives row order (a.txt, b.txt), not the order of the request.
        QCOMPARE(list.SelectedFiles(), (QStringList{"a.txt", "b.txt"}));
        // The last name found first, so it is the current one.
        QCOMPARE(list.ActiveView().currentIndex().row(), list.FindRow(QStringLiteral("a.txt")));
        // Selecting by program does not fire OnSelectionChanged, even with a zero delay.
        QCOMPARE(reports, 0);
        SelectionModelOf(list).clearSelection();
        QVERIFY(list.SelectedFiles().isEmpty());
    }

    void AChangedRowMovesToItsPlace()
    {
        // The extra files have sizes 10 to 49 bytes (s00 to s39), so a.txt with 1 byte and b.txt
        // with 2 bytes are the smallest files.
        for (int i = 0; i < 40; ++i)
            fDir->CreateFile(QStringLiteral("w/s%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                             QByteArray(10 + i, 'x'));
        TKivShellList list;
        Synchronous(list);
        list.SetPath(fDir->Join(QStringLiteral("w")));
        // Ascending size puts a.txt at row 1, after one row that sorts ahead of it.
        list.Sort(TShellColumns::Size(), 1);
        QCOMPARE(Names(list).at(1), QStringLiteral("a.txt"));
        const int selected = list.FindRow(QStringLiteral("a.txt"));
        list.SelectRow(selected);
        // Watching starts in the background: grow the file until the list has seen it.
        for (int attempt = 0; attempt < 50 && Names(list).last() != QStringLiteral("a.txt");
             ++attempt) {
            QFile file(fDir->Join(QStringLiteral("w/a.txt")));
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(100, 'a'));
            file.close();
            QTest::qWait(100);
        }
        QCOMPARE(Names(list).last(), QStringLiteral("a.txt"));
        // The selection moved with the row to its new, last position, and nothing else was
        // selected.
        QVERIFY(list.IsItemSelected(list.Model().Count() - 1));
        QCOMPARE(list.SelectedCount(), 1);
        // The order is the one a whole sort gives.
        const QStringList placed = Names(list);
        // A full sort gives the same order, so the changed row was put in its exact place.
        list.Sort();
        QCOMPARE(Names(list), placed);
    }

    void NetworkPlacesAreLookedUpOnAWorker()
    {
        // The Linux platform from init is dropped before the in-memory one takes its place.
        fPlatform.reset();
        // A raw pointer is kept so the test can still configure the platform after ownership
        // passes to TScopedPlatform.
        auto* memory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(memory));
        memory->Root().AddFolder(QStringLiteral("local")).AddFile(QStringLiteral("l.txt"));
        pf::mem::TMemoryNode& net = memory->Root().AddFolder(QStringLiteral("net"));
        net.AddFolder(QStringLiteral("share")).AddFile(QStringLiteral("s.txt"));
        net.AddFolder(QStringLiteral("other")).AddFile(QStringLiteral("o.txt"));
        // Paths under /net count as a remote mount, which makes the list resolve them on a worker.
        memory->SetRemoteMount(QStringLiteral("/net"));
        // A server that answers only when the test lets it.
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        // Parsing any /net path blocks its worker until setOpen(true). This lets the test hold a
        // lookup in flight.
        memory->OnParse = [&](const QString& pName) {
            if (!pName.startsWith(QStringLiteral("/net")))
                return;
            std::unique_lock held(lock);
            opened.wait(held, [&] { return open; });
        };
        // Sets the gate under the lock and wakes every blocked parse.
        const auto setOpen = [&](bool pOpen) {
            const std::scoped_lock held(lock);
            open = pOpen;
            opened.notify_all();
        };

        {
            TKivShellList list;
            Synchronous(list);
            // Error messages are on, so the failed lookup of /net/gone shows exactly one dialog.
            list.SetShowErrorMessages(true);
            list.SetPath(QStringLiteral("/local"));
            QCOMPARE(Names(list), QStringList{"l.txt"});
            // The window goes on while the server is silent, and follows when it answers.
            list.SetPath(QStringLiteral("/net/share"));
            // While the parse is blocked, the list keeps showing /local and reports a pending
            // path.
            QVERIFY(list.PathPending());
            QCOMPARE(list.Path(), QStringLiteral("/local"));
            setOpen(true);
            QTRY_COMPARE(list.Path(), QStringLiteral("/net/share"));
            // A remote folder is listed in the background.
            QTRY_COMPARE(Names(list), QStringList{"s.txt"});
            QVERIFY(!list.PathPending());

            // A place the server does not have: the list stays, with the message.
            list.SetPath(QStringLiteral("/net/gone"));
            QTRY_VERIFY(!list.PathPending());
            QCOMPARE(list.Path(), QStringLiteral("/net/share"));
            QCOMPARE(memory->MemoryDialogs().Shown().size(), std::size_t{1});

            // A navigation while the answer is out wins over it.
            setOpen(false);
            list.SetPath(QStringLiteral("/net/other"));
            QVERIFY(list.PathPending());
            list.SetPath(QStringLiteral("/local"));
            setOpen(true);
            QTest::qWait(200);
            QCOMPARE(list.Path(), QStringLiteral("/local"));
        }
        // The gate is reopened after the list is gone, so any blocked worker can finish before
        // cleanup resets the platform.
        setOpen(true);
        // The lookups end before the platform they ask goes.
        QTRY_COMPARE(TWorkerThreadPool::Instance()->WorkItemsCount(), 0);
    }

    void CompressedAndEncryptedItemsAreColouredOnDemand()
    {
        fPlatform.reset();
        auto* memory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(memory));
        pf::mem::TMemoryNode& folder = memory->Root().AddFolder(QStringLiteral("f"));
        // ExtraAttributes gives the in-memory files the compressed and encrypted attribute bits
        // that the list colours by.
        folder.AddFile(QStringLiteral("c.bin")).ExtraAttributes = pf::sfgao::COMPRESSED;
        folder.AddFile(QStringLiteral("e.bin")).ExtraAttributes = pf::sfgao::ENCRYPTED;
        folder.AddFile(QStringLiteral("p.bin"));
        TKivShellList list;
        Synchronous(list);
        list.SetPath(QStringLiteral("/f"));
        const auto colours = [&] {
            QList<uint> result;
            for (int row = 0; row < list.Model().Count(); ++row) {
                const QModelIndex index = list.Model().index(row, 0);
                (void)index.data(TKivShellListModel::ImageIndexRole);
                result << index.data(TKivShellListModel::TextColorRole).toUInt();
            }
            return result;
        };
        QCOMPARE(Names(list), (QStringList{"c.bin", "e.bin", "p.bin"}));
        // With both colouring options off, every row reports 0.
        QCOMPARE(colours(), (QList<uint>{0, 0, 0}));
        list.SetColorCompressed(true);
        list.SetColorEncrypted(true);
        // Turning colouring on recolours the compressed and encrypted rows; the plain file stays
        // 0.
        QCOMPARE(colours(), (QList<uint>{0xFF0000FF, 0xFF008000, 0}));
    }

    void WaitsToBeSeenAndPaintsItsPictureUnderTheRows()
    {
        TKivShellList list;
        Synchronous(list);
        // With no fill on startup, SetPath lists nothing until the widget is first shown.
        list.SetNoFillOnStartup(true);
        list.SetPath(fDir->Join(QStringLiteral("w")));
        QCOMPARE(list.Model().Count(), 0);
        list.resize(400, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(Names(list), (QStringList{"inner", "a.txt", "b.txt"}));

        // A small solid picture makes it easy to recognise a pixel painted from it.
        QPixmap picture(8, 8);
        picture.fill(QColor(200, 10, 10));
        list.SetBackgroundImage(picture);
        // Both tiled and right-bottom placement must cover the viewport's bottom-right corner,
        // which lies below the three rows.
        for (const auto style : {TKivBackgroundImageStyle::bisTiled,
                                 TKivBackgroundImageStyle::bisRightBottom}) {
            list.SetBackgroundImageStyle(style);
            QWidget& viewport = *list.ActiveView().viewport();
            const QImage shown = viewport.grab().toImage();
            // Below the rows, bottom right: the picture in either style.
            QCOMPARE(QColor(shown.pixel(shown.width() - 2, shown.height() - 2)),
                     QColor(200, 10, 10));
        }
        // Placed at the top left, the 8x8 picture does not reach the bottom-right corner of the
        // viewport.
        list.SetBackgroundImageStyle(TKivBackgroundImageStyle::bisLeftTop);
        const QImage shown = list.ActiveView().viewport()->grab().toImage();
        QVERIFY(QColor(shown.pixel(shown.width() - 2, shown.height() - 2)) != QColor(200, 10, 10));
    }

    void CaptionsAreTheFamilysDisplayNames()
    {
        // Each name covers a different case for extension handling: a dot file, an unknown kind, a
        // known archive, a trailing dot, and a folder with a dot.
        fDir->CreateFile(QStringLiteral("w/.bashrc"), "b");
        fDir->CreateFile(QStringLiteral("w/notes.unknownkind"), "u");
        fDir->CreateFile(QStringLiteral("w/pack.zip"), "PK");
        fDir->CreateFile(QStringLiteral("w/trailing."), "t");
        fDir->CreateFolder(QStringLiteral("w/dotted.folder"));
        TKivShellList list;
        Synchronous(list);
        // Hidden files are shown so that the dot files are included in the comparison.
        list.SetShowHidden(true);
        list.SetPath(fDir->Join(QStringLiteral("w")));
        for (const TKivFileNameFormat format :
             {TKivFileNameFormat::Auto, TKivFileNameFormat::IncludeExtensions,
              TKivFileNameFormat::ExcludeExtensions}) {
            list.SetFileNameFormat(format);
            // The count check keeps the inner loop from passing by comparing nothing.
            QVERIFY(list.Model().Count() >= 8);
            for (int row = 0; row < list.Model().Count(); ++row) {
                // Each caption must equal TShellControlHelper::GetDisplayName for the same item
                // and format, for all three formats.
                const IItemIdListPtr item = list.ItemIdListOf(row);
                QCOMPARE(list.Model().CaptionOf(list.Model().Item(row)),
                         TShellControlHelper::GetDisplayName(item, format, true));
            }
        }
    }

    void SmartRefreshReconcilesSmallListsOnly()
    {
        // 497 files + inner + a.txt + b.txt = 500 rows: reconciled in place.
        for (int i = 0; i < 497; ++i)
            fDir->CreateFile(QStringLiteral("w/s%1").arg(i), "x");
        TKivShellList list;
        Synchronous(list);
        int fullRefreshes = 0;
        list.OnBeforeFullRefresh = [&](TKivShellList&) { ++fullRefreshes; };
        list.SetPath(fDir->Join(QStringLiteral("w")));
        QCOMPARE(list.Model().Count(), 500);
        // The counter is reset after the navigation's own listing, so only refreshes from here on
        // are counted.
        fullRefreshes = 0;

        // A cut row that vanished is reported as cut and removed.
        QStringList reported;
        TKivShellOperations operation = 0;
        list.OnOperation = [&](TKivBaseShellListView&, TKivShellOperations pOperation,
                               const QStringList& pFiles, const QString&) {
            operation = pOperation;
            reported = pFiles;
        };
        // a.txt is marked cut and then deleted. The reconciliation must report it as a cut and a
        // removal, with its full path.
        list.Model().Item(Names(list).indexOf(QStringLiteral("a.txt"))).Set(sit::CutMark, true);
        QVERIFY(QFile::remove(fDir->Join(QStringLiteral("w/a.txt"))));
        fDir->CreateFile(QStringLiteral("w/z.txt"), "z");
        // At 500 rows, SmartRefresh reconciles in place: no full refresh, a.txt removed, z.txt
        // added.
        list.SmartRefresh();
        QCOMPARE(fullRefreshes, 0);
        QCOMPARE(operation, sop::Cut | sop::Remove);
        QCOMPARE(reported, QStringList{fDir->Join(QStringLiteral("w/a.txt"))});
        QVERIFY(!Names(list).contains(QStringLiteral("a.txt")));
        QVERIFY(Names(list).contains(QStringLiteral("z.txt")));

        // One more row and every refresh lists the folder again.
        fDir->CreateFile(QStringLiteral("w/y.txt"), "y");
        list.FullRefresh();
        QCOMPARE(list.Model().Count(), 501);
        fullRefreshes = 0;
        // At 501 rows, SmartRefresh falls back to a full refresh.
        list.SmartRefresh();
        QCOMPARE(fullRefreshes, 1);
    }

    void ASlowFoldersTextsComeFromAWorker()
    {
        TSlowShellList list;
        Synchronous(list);
        list.SetPath(fDir->Join(QStringLiteral("w")));
        const int row = Names(list).indexOf(QStringLiteral("b.txt"));
        // The size column must exist and must not be the name column at index 0.
        const int sizeColumn = list.Model().Columns().IndexOf(TShellColumns::Size());
        QVERIFY(row >= 0 && sizeColumn > 0);
        const QModelIndex size = list.Model().index(row, sizeColumn);
        // Asked now, answered later: the first read shows nothing yet.
        QVERIFY(size.data().toString().isEmpty());
        QTRY_VERIFY(!size.data().toString().isEmpty());
        // Rows made again before an answer: it goes nowhere.
        (void)list.Model().index(Names(list).indexOf(QStringLiteral("a.txt")), sizeColumn).data();
        list.FullRefresh();
        QTest::qWait(50);
        QVERIFY(!list.Model()
                     .Item(Names(list).indexOf(QStringLiteral("a.txt")))
                     .Has(sit::SubItemsFilled));
    }

    void FollowsChangesOnDisk()
    {
        TKivShellList list;
        Synchronous(list);
        // Disk changes are gathered for 50 ms before they are applied to the rows.
        list.SetUpdateDelay(50);
        list.SetPath(fDir->Join(QStringLiteral("w")));
        // Watching starts in the background: create until a creation is seen.
        const auto created = [&] {
            for (const QString& name : Names(list))
                if (name.startsWith(QStringLiteral("new")))
                    return true;
            return false;
        };
        for (int attempt = 0; attempt < 50 && !created(); ++attempt) {
            fDir->CreateFile(QStringLiteral("w/new%1.txt").arg(attempt), "n");
            QTest::qWait(100);
        }
        QVERIFY(created());
        QVERIFY(QFile::remove(fDir->Join(QStringLiteral("w/a.txt"))));
        QTRY_VERIFY(!Names(list).contains(QStringLiteral("a.txt")));
        // A rename must show the new name once and drop the old one.
        QVERIFY(QFile::rename(fDir->Join(QStringLiteral("w/b.txt")),
                              fDir->Join(QStringLiteral("w/c.txt"))));
        QTRY_VERIFY(Names(list).contains(QStringLiteral("c.txt")) &&
                    !Names(list).contains(QStringLiteral("b.txt")));
        QCOMPARE(Names(list).count(QStringLiteral("c.txt")), 1);

        // The folder shown goes: the list moves to the nearest folder that is still there.
        list.SetPath(fDir->Join(QStringLiteral("w/inner")));
        for (int attempt = 0; attempt < 50 && !created(); ++attempt) {
            fDir->CreateFile(QStringLiteral("w/inner/new%1.txt").arg(attempt), "n");
            QTest::qWait(100);
        }
        QVERIFY(created());
        // Deleting the folder shown makes the list fall back to its parent w.
        QVERIFY(QDir(fDir->Join(QStringLiteral("w/inner"))).removeRecursively());
        QTRY_COMPARE(list.Path(), fDir->Join(QStringLiteral("w")));
    }

    // Thousands of files deleted at once, some made again under their names meanwhile: the rows
    // are the folder's again, each once.
    void ABurstOfDeletionsLeavesTheFolderAsItIs()
    {
        // A separate folder keeps the 3000 files apart from the w fixture.
        const QString folder = fDir->CreateFolder(QStringLiteral("burst"));
        for (int i = 0; i < 3000; ++i)
            fDir->CreateFile(QStringLiteral("burst/f%1").arg(i, 4, 10, QLatin1Char('0')), "x");
        TKivShellList list;
        Synchronous(list);
        list.SetUpdateDelay(50);
        list.SetPath(folder);
        QCOMPARE(list.Model().Count(), 3000);
        // Watching starts in the background: create until a creation is seen.
        for (int attempt = 0; attempt < 50 && list.Model().Count() == 3000; ++attempt) {
            fDir->CreateFile(QStringLiteral("burst/probe%1").arg(attempt), "n");
            QTest::qWait(100);
        }
        QVERIFY(list.Model().Count() > 3000);
        // Deletes f0000 to f1999 in one burst.
        for (int i = 0; i < 2000; ++i)
            QFile::remove(
                QDir(folder).filePath(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0'))));
        // Re-creates f0000, f0400, f0800, f1200 and f1600 while the deletions may still be in
        // flight.
        for (int i = 0; i < 2000; i += 400)
            fDir->CreateFile(QStringLiteral("burst/f%1").arg(i, 4, 10, QLatin1Char('0')), "again");
        // The probes made before watching began were never seen: they are left out.
        const auto files = [](QStringList pNames) {
            pNames.removeIf([](const QString& pName) { return pName.startsWith(u'p'); });
            return pNames;
        };
        const QStringList expected = QDir(folder).entryList({"f*"}, QDir::Files, QDir::Name);
        // 1000 untouched files (f2000 to f2999) plus the 5 re-created ones make 1005.
        QCOMPARE(expected.size(), 1005);
        // The list must settle to exactly the folder's files, each once, within 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(files(Names(list)), expected, 20000);
    }
};

} // namespace kiv

// QTEST_MAIN supplies main and the application object the widgets need.
QTEST_MAIN(kiv::KivShellListTest)
#include "KivShellListTest.moc"
