/*
 * Runs the shell list over an in-memory platform that init installs fresh for each test, with a
 * local folder /docs and a folder /share marked as a remote mount. Helpers build folders whose
 * files are added in reverse name order, so any right order the list shows is its own sort.
 * Another helper records the list's fill events. Each test navigates, waits for OnPopulated or for
 * an idle worker pool, delivers posted events, and then checks the rows, the order of events, the
 * dialogs shown or the check marks. cleanup waits for workers and their posted events before it
 * drops the platform, so no worker outlives the nodes it reads.
 */
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/views/KivShellList.h"

#include <QtTest>

#include <algorithm>

namespace kiv {
namespace {

using pf::mem::TMemoryNode;

// Captions are read row by row from the model, so the result keeps the list's display order; an
// empty model gives an empty list.
QStringList Names(const TKivShellList& pList)
{
    QStringList names;
    for (int row = 0; row < pList.Model().Count(); ++row)
        names << pList.Model().CaptionOf(pList.Model().Item(row));
    return names;
}

// Files f000.. added last first, so the folder's own order is never the list's.
void AddFiles(TMemoryNode& pFolder, int pCount)
{
    // Counts down, and pads each number to five digits with zeros, so text order equals number
    // order: i=12 gives "f00012", which sorts after "f00007".
    for (int i = pCount - 1; i >= 0; --i)
        pFolder.AddFile(QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0')), 10);
}

// What the list shows of such a folder, by name: its folders (pFolders, sorted), then its files.
QStringList SortedNames(int pFiles, const QStringList& pFolders = {})
{
    // Builds the expected rows: the folders sorted by name, then the files in number order. For
    // example, SortedNames(2, {"zeta", "alpha"}) gives alpha, zeta, f00000, f00001.
    QStringList names = pFolders;
    std::sort(names.begin(), names.end());
    for (int i = 0; i < pFiles; ++i)
        names << QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0'));
    return names;
}

// The row's mark as a view drawing it sees it: a row takes its mark when first drawn.
TKivSelectionState StateOf(TKivShellList& pList, const QString& pName)
{
    // A name with no row gives ssUnused, and the check state is never read for it.
    const int row = pList.FindRow(pName);
    if (row < 0)
        return TKivSelectionState::ssUnused;
    (void)pList.Model().index(row, 0).data(Qt::DecorationRole);
    // The check state is read only after the row's decoration has been requested, which is what
    // gives the row its mark.
    return pList.CheckState(row);
}

// What happened while a list filled, in order; the same thing twice in a row counts once.
class TFillLog
{
public:
    // Replaces the list's OnBeforeFullRefresh, OnSort and OnPopulated handlers, so a test that
    // sets any of them afterwards loses that part of the log.
    explicit TFillLog(TKivShellList& pList)
        : fList(pList)
    {
        // Only a full refresh calls OnBeforeFullRefresh, so "before" marks the start of a fill.
        pList.OnBeforeFullRefresh = [this](TKivShellList&) { Add(QStringLiteral("before")); };
        // Only the after-sort stage is logged, and only when rows exist, so each sort that orders
        // something adds one "sort".
        pList.OnSort = [this](TKivBaseShellListView&, TSortStage pStage) {
            // The sort of the empty list a refresh starts with orders nothing.
            if (pStage == TSortStage::ssAfterSort && fList.Model().Count() > 0)
                Add(QStringLiteral("sort"));
        };
        // Keeps a snapshot of the names at the latest populate, so a test can check the order the
        // list had at that moment, before later events change it.
        pList.OnPopulated = [this](TKivShellList& pSender) {
            ++fPopulated;
            fNamesWhenPopulated = Names(pSender);
            Add(QStringLiteral("populated"));
        };
        // A model reset that brings rows means rows were placed at once, on this thread. The reset
        // to an empty model at the start of a refresh logs nothing.
        QObject::connect(&pList.Model(), &QAbstractItemModel::modelReset, &pList, [this] {
            if (fList.Model().Count() > 0)
                Add(QStringLiteral("rows"));
        });
        // Rows inserted after the reset come in later batches. The merge in Add turns a run of
        // batches into a single "arrived".
        QObject::connect(&pList.Model(), &QAbstractItemModel::rowsInserted, &pList,
                         [this] { Add(QStringLiteral("arrived")); });
    }

    const QStringList& Events() const { return fEvents; }
    int Populated() const { return fPopulated; }
    const QStringList& NamesWhenPopulated() const { return fNamesWhenPopulated; }

private:
    void Add(const QString& pEvent)
    {
        // Merges repeats: three background batches in a row give one "arrived", but a batch, then
        // a sort, then another batch give arrived, sort, arrived.
        if (fEvents.isEmpty() || fEvents.last() != pEvent)
            fEvents << pEvent;
    }

    TKivShellList& fList;
    // Holds no entry equal to the one before it.
    QStringList fEvents;
    // Counts every OnPopulated, so a second fill after the expected one shows up as 2.
    int fPopulated = 0;
    QStringList fNamesWhenPopulated;
};

} // namespace

// The shell list over the in-memory platform, with the application's dispatcher on Qt's event
// loop: folders on a network mount (/share, listed in the background at once), local ones
// (/docs), failures and link vetoes that real folders cannot be made to show.
class KivShellListMemoryTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    // Owns the platform that fMemory points to, from init until cleanup resets it.
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    // Points into the node tree owned by fMemory. It is valid only between init and cleanup.
    TMemoryNode* fDocs = nullptr;
    TMemoryNode* fShare = nullptr;

    IItemIdListPtr ListOf(const TMemoryNode& pNode) const
    {
        // Turns the memory platform's list for a node into an item id list. PathOf reads the path
        // back from it.
        return TKivItemIdList::Create(fMemory->ListOf(pNode));
    }
    QString PathOf(const TMemoryNode& pNode) const { return ListOf(pNode)->Path(); }
    // The pool counts as idle only when no work items remain, whether icons, listings or sorts.
    static bool PoolIdle() { return TWorkerThreadPool::Instance()->WorkItemsCount() == 0; }

    // a.txt, b.txt, inner (deep.txt, deeper.txt), other (x.txt, y.txt, nested), in no order.
    static TMemoryNode& AddTree(TMemoryNode& pParent, const QString& pName)
    {
        // Children are added out of order, with b before a and other before inner. The sorted view
        // seen in the tests therefore comes from the list.
        TMemoryNode& tree = pParent.AddFolder(pName);
        tree.AddFile(QStringLiteral("b.txt"), 2);
        TMemoryNode& other = tree.AddFolder(QStringLiteral("other"));
        other.AddFile(QStringLiteral("y.txt"), 1);
        other.AddFolder(QStringLiteral("nested"));
        other.AddFile(QStringLiteral("x.txt"), 1);
        tree.AddFile(QStringLiteral("a.txt"), 1);
        TMemoryNode& inner = tree.AddFolder(QStringLiteral("inner"));
        inner.AddFile(QStringLiteral("deeper.txt"), 1);
        inner.AddFile(QStringLiteral("deep.txt"), 1);
        return tree;
    }

    // Goes to pPath and waits for the list to be filled, at once or from the background.
    static bool GoTo(TKivShellList& pList, const QString& pPath)
    {
        // Replaces OnPopulated for the wait and clears it afterwards. A caller's handler set
        // before GoTo is lost.
        int populated = 0;
        pList.OnPopulated = [&](TKivShellList&) { ++populated; };
        pList.SetPath(pPath);
        const bool filled = QTest::qWaitFor([&] { return populated > 0; });
        pList.OnPopulated = nullptr;
        // Returns false if no populate arrives within qWaitFor's default timeout, or if the list
        // ends up somewhere other than pPath.
        return filled && pList.Path() == pPath;
    }

private slots:
    void init()
    {
        // The platform and the special folders start fresh for each test row, so nodes and history
        // from one row never reach the next.
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        TSpecialFolders::Reset();
        fDocs = &fMemory->Root().AddFolder(QStringLiteral("docs"));
        fShare = &fMemory->Root().AddFolder(QStringLiteral("share"));
        // Every folder under /share counts as remote, so SetPath lists it in the background at
        // once.
        fMemory->SetRemoteMount(QStringLiteral("/share"));
    }
    void cleanup()
    {
        // Icon and listing workers end, and what they posted runs, before their platform goes.
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        // Resetting the platform deletes fMemory and all its nodes. Both steps above must run
        // first.
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    void ASlowFolderFillsFromTheBackgroundSortedOnce_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("a few rows") << 40;
        // Several hand-overs of the listing's worker.
        QTest::newRow("several slices") << 3000;
        // More rows than the list sorts on its own thread: the sort is a worker's too.
        QTest::newRow("sorted on a worker") << 12000;
    }
    // The listing budget is set to none, which shows the background path is chosen because the
    // folder is remote and not because time ran out.
    void ASlowFolderFillsFromTheBackgroundSortedOnce()
    {
        QFETCH(int, files);
        TMemoryNode& slow = fShare->AddFolder(QStringLiteral("slow"));
        AddFiles(slow, files);
        slow.AddFolder(QStringLiteral("zeta"));
        slow.AddFolder(QStringLiteral("alpha"));
        const QStringList expected = SortedNames(files, {"alpha", "zeta"});

        TKivShellList list;
        // Not the budget: a slow place never lists on this thread.
        list.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        TFillLog log(list);
        list.SetPath(PathOf(slow));
        // SetPath returns before any object is listed: the model is empty and nothing has been
        // populated.
        QVERIFY(list.EnumeratedAsync());
        QCOMPARE(list.Model().Count(), 0);
        QCOMPARE(log.Populated(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(log.Populated(), 1, 60000);
        QCOMPARE(log.NamesWhenPopulated(), expected);
        // The log has no "rows" entry, because the only reset brought an empty model. All
        // background batches merge into one "arrived", followed by exactly one sort.
        QCOMPARE(log.Events(), (QStringList{"before", "arrived", "sort", "populated"}));
        // Once the workers are idle and their posted events have run, the count of populates must
        // still be 1 and the rows unchanged.
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Names(list), expected);
        QCOMPARE(log.Populated(), 1);
    }

    void AHandedOverRefreshKeepsItsOrderOfEvents_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("delayPerItem");
        QTest::addColumn<QStringList>("events");
        // The "no budget" value is passed as a plain count in milliseconds, so all three rows
        // share one column type.
        const qint64 never = TWayfold::kNoListingBudget.count();
        QTest::newRow("never handed over")
            << never << 0 << QStringList{"before", "rows", "sort", "populated"};
        QTest::newRow("handed over at once")
            << qint64(0) << 0 << QStringList{"before", "arrived", "sort", "populated"};
        // 5 ms an object against a budget of 40 ms: some rows at once, the rest handed over.
        QTest::newRow("handed over midway")
            << qint64(40) << 5
            << QStringList{"before", "rows", "sort", "arrived", "sort", "populated"};
    }
    void AHandedOverRefreshKeepsItsOrderOfEvents()
    {
        QFETCH(qint64, budget);
        QFETCH(int, delayPerItem);
        QFETCH(QStringList, events);
        constexpr int kFiles = 60;
        TMemoryNode& many = fDocs->AddFolder(QStringLiteral("many"));
        AddFiles(many, kFiles);
        many.AddFolder(QStringLiteral("sub"));
        // Each listed object of this folder costs the given time, so the budget can expire partway
        // through a listing.
        many.DelayPerItem = std::chrono::milliseconds(delayPerItem);

        TKivShellList list;
        list.Wayfold().SetListingBudget(std::chrono::milliseconds(budget));
        TFillLog log(list);
        list.SetPath(PathOf(many));
        // Whether the list handed the fill to a worker is read from the expected events: only a
        // hand-over adds "arrived".
        const bool handedOver = events.contains(QStringLiteral("arrived"));
        QCOMPARE(list.EnumeratedAsync(), handedOver);
        QTRY_COMPARE_WITH_TIMEOUT(log.Populated(), 1, 20000);
        QCOMPARE(log.Events(), events);
        // Every object once, in the list's order, whoever listed it.
        QCOMPARE(log.NamesWhenPopulated(), SortedNames(kFiles, {"sub"}));
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Names(list), SortedNames(kFiles, {"sub"}));
        QCOMPARE(log.Populated(), 1);
    }

    void ObjectsOfAnotherFolderGetNoRow_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("rows");
        // The listing's own folder: its objects are the rows (the events do reach the list).
        QTest::newRow("the folder listed")
            << QStringLiteral("first") << QStringLiteral("first") << true;
        // Same names one folder over.
        QTest::newRow("a folder beside")
            << QStringLiteral("first") << QStringLiteral("second") << false;
        // Objects one level too deep, inside the folder shown.
        QTest::newRow("a folder below")
            << QStringLiteral("first/inner") << QStringLiteral("first") << false;
    }
    void ObjectsOfAnotherFolderGetNoRow()
    {
        QFETCH(QString, listed);
        QFETCH(QString, shown);
        QFETCH(bool, rows);
        TMemoryNode& first = fShare->AddFolder(QStringLiteral("first"));
        TMemoryNode& second = fShare->AddFolder(QStringLiteral("second"));
        TMemoryNode& inner = first.AddFolder(QStringLiteral("inner"));
        for (TMemoryNode* folder : {&first, &second, &inner})
            AddFiles(*folder, 5);
        // Maps a row's name to its node. Any name other than first or second gives inner.
        const auto node = [&](const QString& pName) {
            return pName == QLatin1String("first")    ? &first
                   : pName == QLatin1String("second") ? &second
                                                      : &inner;
        };

        TKivShellList list;
        // Each object of the listing as its own event.
        list.Wayfold().OnAsyncSlice = nullptr;
        int populated = 0;
        list.OnPopulated = [&](TKivShellList&) { ++populated; };
        // The folder is remote, so the listing is still running on a worker when the component is
        // repointed below.
        list.SetPath(PathOf(*node(listed)));
        QVERIFY(list.EnumeratedAsync());
        // The component is pointed at the folder shown without a refresh, so the listing goes
        // on: its objects arrive for whatever folder that is.
        list.Wayfold().SetFolderIdList(ListOf(*node(shown)));
        QTRY_COMPARE(populated, 1);
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        // Only in the row where the listed folder is the one shown do its objects become rows:
        // inner, then f00000 to f00004.
        QCOMPARE(Names(list), rows ? SortedNames(5, {"inner"}) : QStringList());
    }

    void ARefusedNavigationLeavesTheListAsItWas_data()
    {
        QTest::addColumn<QString>("how");
        // One row for each way of navigating. Each way must ask the link exactly once and do
        // nothing when vetoed.
        for (const char* how : {"path", "list", "special folder", "history", "up", "open row"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void ARefusedNavigationLeavesTheListAsItWas()
    {
        QFETCH(QString, how);
        TMemoryNode& tree = AddTree(*fDocs, QStringLiteral("tree"));
        TMemoryNode& other = *tree.Child(QStringLiteral("other"));
        TMemoryNode& inner = *tree.Child(QStringLiteral("inner"));
        TKivShellLink link;
        TKivShellList list;
        list.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        list.SetShellLink(&link);
        // Going to tree and then to other gives the link a step back for "history", and a parent
        // for "up".
        list.SetPath(PathOf(tree));
        list.SetPath(PathOf(other));
        const QStringList shown = Names(list);
        // The folder nested comes before the files, even though it was added between them.
        QCOMPARE(shown, (QStringList{"nested", "x.txt", "y.txt"}));

        int asked = 0;
        // Vetoes every navigation and counts how often the link was asked.
        link.OnNavigating = [&](IKivShellControl*, const IItemIdListPtr&, bool& pCancel) {
            ++asked;
            pCancel = true;
        };
        int pathChanges = 0;
        int refreshes = 0;
        list.OnPathChanged = [&](TKivShellList&) { ++pathChanges; };
        list.OnBeforeFullRefresh = [&](TKivShellList&) { ++refreshes; };
        if (how == QLatin1String("path")) {
            list.SetPath(PathOf(inner));
        } else if (how == QLatin1String("list")) {
            list.SetFolderIdList(ListOf(inner));
        } else if (how == QLatin1String("special folder")) {
            list.SetSpecialFolder(TKivShellFolder::SF_DESKTOP);
        } else if (how == QLatin1String("history")) {
            QVERIFY(list.IsMovePossible(-1));
            list.MoveInHistory(-1);
        } else if (how == QLatin1String("up")) {
            list.GoUp();
        } else {
            // Opening a folder row goes through the same veto as the other ways.
            list.SelectRow(list.FindRow(QStringLiteral("nested")));
            list.InvokeDefaultOnSelected();
        }
        // A single question, and afterwards no path change, no refresh and no change of rows. The
        // link still points at other.
        QCOMPARE(asked, 1);
        QCOMPARE(list.Path(), PathOf(other));
        QCOMPARE(Names(list), shown);
        QCOMPARE(pathChanges, 0);
        QCOMPARE(refreshes, 0);
        QVERIFY(link.CurrentFolderItemIdList()->Equals(ListOf(other),
                                                       TItemIdListComparison::ilcDisplay));
        // Detaches the link from the list before the end of the test.
        list.SetShellLink(nullptr);
    }

    void AFailedListingKeepsWhatWasListedQuietly_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QStringList>("rows");
        const QStringList none;
        // FaultOnNext of 3 lets the first two objects through before the failure. Those two rows
        // stay.
        const QStringList firstTwo{"f00000", "f00001"};
        QTest::newRow("the listing refused") << "enum" << false << none;
        QTest::newRow("the folder cannot be opened") << "bind" << false << none;
        QTest::newRow("a fault midway") << "next" << false << firstTwo;
        QTest::newRow("a fault midway in the background") << "next" << true << firstTwo;
        QTest::newRow("the listing refused in the background") << "enum" << true << none;
    }
    void AFailedListingKeepsWhatWasListedQuietly()
    {
        QFETCH(QString, failure);
        QFETCH(bool, slow);
        QFETCH(QStringList, rows);
        // Rows marked slow use /share, so the listing fails on a worker and not on this thread.
        TMemoryNode& broken = (slow ? fShare : fDocs)->AddFolder(QStringLiteral("broken"));
        // Listed first to last, so the first two listed are the first two shown.
        for (int i = 0; i < 5; ++i)
            broken.AddFile(QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0')));
        const pf::HResult denied = pf::HResultFromWin32(pf::win32::ERROR_ACCESS_DENIED);
        if (failure == QLatin1String("enum"))
            broken.EnumFailure = denied;
        else if (failure == QLatin1String("bind"))
            broken.BindFailure = denied;
        else {
            broken.FaultOnNext = 3;
            broken.NextFailure = denied;
        }

        TKivShellList list;
        list.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        int populated = 0;
        list.OnPopulated = [&](TKivShellList&) { ++populated; };
        list.SetPath(PathOf(broken));
        // The list moves into the broken folder even when listing it fails.
        QCOMPARE(list.Path(), PathOf(broken));
        QTRY_COMPARE(populated, 1);
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Names(list), rows);
        QCOMPARE(populated, 1);
        // No dialog is shown for any failure, including the background failures.
        QVERIFY(fMemory->MemoryDialogs().Shown().empty());
    }

    void AnInvalidPathKeepsTheFolderShown()
    {
        AddFiles(*fDocs, 3);
        TKivShellList list;
        list.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        list.SetPath(PathOf(*fDocs));
        const QString missing = PathOf(*fDocs) + QStringLiteral("/missing");
        // The same bad path is tried twice: first with error messages off, then on. Each try must
        // leave the folder and the rows as they were.
        for (const bool showErrors : {false, true}) {
            list.SetShowErrorMessages(showErrors);
            list.SetPath(missing);
            QCOMPARE(list.Path(), PathOf(*fDocs));
            QCOMPARE(Names(list), SortedNames(3));
        }
        // One box, for the second try.
        const auto shown = fMemory->MemoryDialogs().Shown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown.front().Kind, QStringLiteral("message"));
        QCOMPARE(shown.front().Icon, pf::TMsgIcon::Error);
        QVERIFY(!shown.front().Text.isEmpty());
    }

    void CheckMarksFollowTheSelectionListAcrossFolders_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::newRow("local") << false;
        QTest::newRow("filled from the background") << true;
    }
    void CheckMarksFollowTheSelectionListAcrossFolders()
    {
        QFETCH(bool, slow);
        TMemoryNode& tree = AddTree(slow ? *fShare : *fDocs, QStringLiteral("tree"));
        const QString top = PathOf(tree);
        using S = TKivSelectionState;
        TKivShellLink link;
        TKivShellList list;
        list.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        list.SetShellLink(&link);
        // In this mode the marks come from the link's selection list, not from the rows.
        list.SetCheckMode(TKivCheckMode::SelectionList);
        // The list is shown and exposed so that rows are drawn, which is when they take their
        // marks.
        list.resize(600, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        QVERIFY(GoTo(list, top));
        // Checks a file and a folder at the top, so the rows inside inner inherit the check.
        list.SetChecked(list.FindRow(QStringLiteral("a.txt")), true);
        list.SetChecked(list.FindRow(QStringLiteral("inner")), true);
        QCOMPARE(StateOf(list, QStringLiteral("a.txt")), S::ssChecked);

        // Inside a folder checked above, every row is checked.
        QVERIFY(GoTo(list, PathOf(*tree.Child(QStringLiteral("inner")))));
        QCOMPARE(StateOf(list, QStringLiteral("deep.txt")), S::ssChecked);
        QCOMPARE(StateOf(list, QStringLiteral("deeper.txt")), S::ssChecked);

        QVERIFY(GoTo(list, PathOf(*tree.Child(QStringLiteral("other")))));
        // Nothing in other is checked yet, so x.txt starts unchecked.
        QCOMPARE(StateOf(list, QStringLiteral("x.txt")), S::ssUnChecked);
        list.SetChecked(list.FindRow(QStringLiteral("x.txt")), true);

        // Back where it started: the marks are the selection list's, not the old rows'.
        QVERIFY(list.IsMovePossible(-2));
        int populated = 0;
        list.OnPopulated = [&](TKivShellList&) { ++populated; };
        list.MoveInHistory(-2);
        QTRY_COMPARE(populated, 1);
        QCOMPARE(list.Path(), top);
        QCOMPARE(StateOf(list, QStringLiteral("a.txt")), S::ssChecked);
        QCOMPARE(StateOf(list, QStringLiteral("b.txt")), S::ssUnChecked);
        QCOMPARE(StateOf(list, QStringLiteral("inner")), S::ssChecked);
        // other is grayed because only x.txt inside it was checked.
        QCOMPARE(StateOf(list, QStringLiteral("other")), S::ssGrayed);
        // The selection list holds a.txt, inner and x.txt. The rows inside inner are covered by
        // inner and add no entries.
        QCOMPARE(link.SelectionList().Count(), 3);
        list.SetShellLink(nullptr);
    }
};

} // namespace kiv

// Creates the application and runs each slot. init and cleanup run around every data row.
QTEST_MAIN(kiv::KivShellListMemoryTest)
#include "KivShellListMemoryTest.moc"
