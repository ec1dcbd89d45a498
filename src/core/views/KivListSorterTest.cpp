/*
 * Checks TKivListSorter against a real folder in a test directory, with the user-interface events
 * run by hand through fUi. The fixture makes five files and two folders of chosen sizes and
 * modification times, adds them as rows in a scrambled order, and counts the OnSort stages.
 * TGatedFolder wraps the folder so that a test can hold a worker's first GetSortKey, change the
 * rows, cancel or destroy the sorter under it, and then let it go on. The tests cover the order of
 * each column inline and on a worker, Place, restarts after row changes, destruction and
 * cancelling mid-sort, and the application's own order.
 */
#include "core/views/KivListSorter.h"

#include "TestDir.h"
#include "core/platform/HResult.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "core/views/KivShellListModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/ManualDispatcher.h"

#include <QDateTime>
#include <QFile>
#include <QItemSelectionModel>
#include <QStringList>

#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

namespace kiv {
namespace {

using namespace std::chrono_literals;

// A file folder whose first GetSortKey on a worker, once armed, waits until the test opens it:
// the test then knows a worker's sort is under way and changes things under it.
class TGatedFolder final : public pf::IShellFolder
{
public:
    explicit TGatedFolder(pf::IShellFolderPtr pInner)
        : fInner(std::move(pInner))
    {
    }

    // Affects only the next GetSortKey made off the user-interface thread; calls already past the
    // check are not held.
    void Arm()
    {
        const std::scoped_lock lock(fLock);
        fArmed = true;
    }
    // Waits at most 10 s, so a worker that never reaches GetSortKey fails the test's ASSERT
    // instead of hanging it.
    bool WaitEntered()
    {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, 10s, [this] { return fEntered; });
    }
    // Clears the gate for the waiting worker and for every later call; fEntered stays set, so a
    // later WaitEntered returns at once.
    void Open()
    {
        const std::scoped_lock lock(fLock);
        fArmed = false;
        fChanged.notify_all();
    }

    // Only calls off the user-interface thread wait. The test itself runs on that thread, since
    // Sort asserts it, so a wait there would block the very code that must call Open.
    pf::HResult GetSortKey(std::uint32_t pColumn, pf::IdSpan pItem, pf::SortKey& pKey) override
    {
        if (!pf::Ui().IsUiThread()) {
            std::unique_lock lock(fLock);
            if (fArmed) {
                fEntered = true;
                fChanged.notify_all();
                // The wait is bounded, so a test that never calls Open still lets the worker go on
                // to the wrapped folder.
                fChanged.wait_for(lock, 10s, [this] { return !fArmed; });
            }
        }
        return fInner->GetSortKey(pColumn, pItem, pKey);
    }

    // This and the methods below pass straight through to the wrapped folder.
    pf::HResult ParseDisplayName(pf::WindowRef pOwner, const pf::BindContext* pBind,
                                 const QString& pName, pf::IdListBytes& pOut,
                                 std::uint32_t* pAttributes) override
    {
        return fInner->ParseDisplayName(pOwner, pBind, pName, pOut, pAttributes);
    }
    pf::HResult EnumObjects(pf::WindowRef pOwner, std::uint32_t pFlags, pf::IEnumIDListPtr& pEnum,
                            std::stop_token pCancel) override
    {
        return fInner->EnumObjects(pOwner, pFlags, pEnum, pCancel);
    }
    pf::HResult BindToFolder(pf::IdSpan pRelative, pf::IShellFolderPtr& pFolder) override
    {
        return fInner->BindToFolder(pRelative, pFolder);
    }
    pf::HResult BindToStream(pf::IdSpan pRelative, pf::IStreamPtr& pStream) override
    {
        return fInner->BindToStream(pRelative, pStream);
    }
    pf::HResult CompareIDs(std::uint32_t pParam, pf::IdSpan pA, pf::IdSpan pB) override
    {
        return fInner->CompareIDs(pParam, pA, pB);
    }
    pf::HResult GetAttributesOf(std::span<const pf::IdSpan> pItems, std::uint32_t& pInOut) override
    {
        return fInner->GetAttributesOf(pItems, pInOut);
    }
    pf::HResult GetDisplayNameOf(pf::IdSpan pItem, std::uint32_t pFlags, QString& pName) override
    {
        return fInner->GetDisplayNameOf(pItem, pFlags, pName);
    }
    pf::HResult SetNameOf(pf::WindowRef pOwner, pf::IdSpan pItem, const QString& pName,
                          std::uint32_t pFlags, pf::IdListBytes* pNewItem) override
    {
        return fInner->SetNameOf(pOwner, pItem, pName, pFlags, pNewItem);
    }
    pf::HResult GetCurFolder(pf::IdListBytes& pList) override
    {
        return fInner->GetCurFolder(pList);
    }
    pf::HResult GetFindData(pf::IdSpan pItem, pf::FindData& pData) override
    {
        return fInner->GetFindData(pItem, pData);
    }

private:
    const pf::IShellFolderPtr fInner;
    std::mutex fLock;
    std::condition_variable fChanged;
    // Set by Arm and cleared by Open; fEntered is only ever set, once the worker is held.
    bool fArmed = false;   // guarded by fLock
    bool fEntered = false; // guarded by fLock
};

// Names rows through the folder, as a file list does; loads nothing.
class TFolderRowSource final : public IKivListRowSource
{
public:
    pf::IShellFolderPtr Folder;

    // The row's name comes from the folder. A failing GetDisplayNameOf leaves it empty, which
    // RowOf and Names then compare against.
    QString NameOf(const TKivCheckableListItem& pItem) override
    {
        QString name;
        Folder->GetDisplayNameOf(pItem.Relative(), pf::shgdn::INFOLDER, name);
        return name;
    }
    // Fills nothing, so the expected orders come from the folder's keys and names, not from column
    // texts.
    void InitializeItem(TKivCheckableListItem&) override {}
    void FillSubItems(TKivCheckableListItem&) override {}
};

// Columns of a file folder.
constexpr int kName = 0;
// Each column number is used as both the list column and the folder column in Spec.
constexpr int kDate = 1;
constexpr int kSize = 3;

// Two folders and five files; "zz" stands in for the parent folder's row.
class KivListSorterTest : public ::testing::Test
{
public:
    // Sizes and hours are chosen so that each column gives a distinct order. Size ascending, for
    // example: B (0 bytes), then a and x10 (3 each, tied and broken by name), then x2 (30). Date
    // descending: x2 (4 h), a (3), B (2), x10 (1).
    void SetUp() override
    {
        ASSERT_TRUE(fDir.IsValid());
        // All modification times are whole hours after one base, so the date order follows the
        // Hours field alone.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-10);
        const struct
        {
            const char* Name;
            int Size;
            int Hours;
        } files[] = {{"x10", 3, 1}, {"x2", 30, 4}, {"B", 0, 2}, {"a", 3, 3}, {"zz", 7, 0}};
        for (const auto& file : files)
            Touch(fDir.CreateFile(file.Name, QByteArray(file.Size, 'x')), base, file.Hours);
        Touch(fDir.CreateFolder("sub9"), base, 5);
        Touch(fDir.CreateFolder("sub10"), base, 6);

        pf::IdListBytes list;
        pf::INamespace& ns = pf::Platform().Namespace();
        ASSERT_EQ(ns.Desktop()->ParseDisplayName(nullptr, nullptr, fDir.Path(), list, nullptr),
                  pf::S_OK);
        pf::IShellFolderPtr inner;
        ASSERT_EQ(ns.BindToFolder(pf::IdSpan(list), inner), pf::S_OK);
        // Both the row source and every Spec use the gated wrapper, so the sorter's key requests
        // pass through the gate.
        fFolder = std::make_shared<TGatedFolder>(inner);
        fSource.Folder = fFolder;
        fModel = std::make_unique<TKivShellListModel>(fSource);
        fSorter = std::make_unique<TKivListSorter>(*fModel);
        // The tests expect one ssBeforeSort and one ssAfterSort per Sort that delivers.
        fSorter->OnSort = [this](TKivListSorter&, TListSortStage pStage) {
            ++(pStage == TListSortStage::ssBeforeSort ? fBefore : fAfter);
        };
        // Rows in an order no sort gives.
        for (const char* name : {"x10", "B", "sub10", "zz", "x2", "a", "sub9"})
            AddRow(name);
    }

    // The sorter goes before the model, as the sorter requires. The workers are then drained while
    // the dispatcher and platform members, declared first, still exist.
    void TearDown() override
    {
        fSorter.reset();
        fModel.reset();
        WaitForWorkers();
    }

    static void Touch(const QString& pPath, const QDateTime& pBase, int pHours)
    {
        // UTIME_OMIT leaves the access time alone; the second entry sets the modification time to
        // base plus pHours, with zero nanoseconds.
        timespec times[2] = {{0, UTIME_OMIT}, {pBase.toSecsSinceEpoch() + pHours * 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(pPath).constData(), times, 0), 0);
    }

    void AddRow(const QString& pName)
    {
        pf::IdListBytes item;
        ASSERT_EQ(fFolder->ParseDisplayName(nullptr, nullptr, pName, item, nullptr), pf::S_OK);
        // GetAttributesOf takes the flags asked for and hands back those the item has.
        std::uint32_t attributes = pf::sfgao::FOLDER;
        const pf::IdSpan span(item);
        fFolder->GetAttributesOf({&span, 1}, attributes);
        TKivCheckableListItem& row = fModel->AddRow(item);
        row.Set(sit::FolderLike, (attributes & pf::sfgao::FOLDER) != 0);
        // The row marked as parent leads every expected order in both directions.
        row.Set(sit::ParentItem, pName == "zz");
    }

    // Gives -1 when no row has the name.
    int RowOf(const QString& pName)
    {
        for (int row = 0; row < fModel->Count(); ++row)
            if (fSource.NameOf(fModel->Item(row)) == pName)
                return row;
        return -1;
    }

    QStringList Names()
    {
        QStringList names;
        for (int row = 0; row < fModel->Count(); ++row)
            names << fSource.NameOf(fModel->Item(row));
        return names;
    }

    TListSortSpec Spec(int pColumn, int pDirection) const
    {
        TListSortSpec spec;
        spec.ColumnIndex = pColumn;
        spec.ShellIndex = pColumn;
        spec.Direction = pDirection;
        spec.Folder = fFolder;
        return spec;
    }

    // Sorts on a worker and waits for the order.
    void SortOnWorker(const TListSortSpec& pSpec)
    {
        // With a limit of 0, a list goes to the worker unless OnCompare, typed values or an
        // application column keep it inline.
        fSorter->SetInlineLimit(0);
        fSorter->Sort(pSpec);
        EXPECT_TRUE(fSorter->Sorting());
        // Runs the posted snapshot slices and the delivery until no job is in flight.
        EXPECT_TRUE(fUi.RunUntil([this] { return !fSorter->Sorting(); }));
    }

    void WaitForWorkers()
    {
        // At most 2000 rounds of 5 ms each, about 10 s. RunPending then delivers what the last
        // work items posted.
        const auto idle = [] { return TWorkerThreadPool::Instance()->WorkItemsCount() == 0; };
        for (int round = 0; round < 2000 && !idle(); ++round)
            fUi.RunUntil(idle, 5ms);
        fUi.RunPending();
    }

    // Declared first so they are destroyed last, after the sorter and model that post to and
    // through them.
    pf::fake::ManualDispatcher fUi;
    pf::TScopedUi fScopedUi{fUi};
    pf::TScopedPlatform fPlatform{pf::lnx::CreateLinuxPlatform()};
    test::TestDir fDir;
    std::shared_ptr<TGatedFolder> fFolder;
    TFolderRowSource fSource;
    std::unique_ptr<TKivShellListModel> fModel;
    std::unique_ptr<TKivListSorter> fSorter;
    int fBefore = 0;
    int fAfter = 0;
};

struct TOrderCase
{
    const char* Name;
    int Column;
    int Direction;
    QStringList Expected;
};

void PrintTo(const TOrderCase& pCase, std::ostream* pStream)
{
    *pStream << pCase.Name;
}

class KivListSorterOrderTest
    : public KivListSorterTest
    , public ::testing::WithParamInterface<std::tuple<TOrderCase, bool>>
{
};

// The parent row first; folders first ascending, last descending; the folder's order of the
// column, ties by name in natural order. On the user-interface thread and on a worker alike.
TEST_P(KivListSorterOrderTest, SortsAsTheFolderOrders)
{
    // Combine runs each order case twice, inline and on a worker, and both must give the same
    // names.
    const auto& [c, onWorker] = GetParam();
    if (onWorker) {
        SortOnWorker(Spec(c.Column, c.Direction));
    } else {
        fSorter->Sort(Spec(c.Column, c.Direction));
        EXPECT_FALSE(fSorter->Sorting());
    }
    EXPECT_EQ(Names(), c.Expected);
    // Exactly one stage of each kind on either path.
    EXPECT_EQ(fBefore, 1);
    EXPECT_EQ(fAfter, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivListSorterOrderTest,
    ::testing::Combine(
        ::testing::Values(
            TOrderCase{"NameAscending", kName, 1, {"zz", "sub9", "sub10", "a", "B", "x2", "x10"}},
            TOrderCase{"NameDescending", kName, -1, {"zz", "x10", "x2", "B", "a", "sub10", "sub9"}},
            TOrderCase{"SizeAscending", kSize, 1, {"zz", "sub9", "sub10", "B", "a", "x10", "x2"}},
            TOrderCase{
                "DateDescending", kDate, -1, {"zz", "x2", "a", "B", "x10", "sub10", "sub9"}}),
        ::testing::Bool()),
    [](const auto& pInfo) {
        return std::string(std::get<0>(pInfo.param).Name) +
               (std::get<1>(pInfo.param) ? "OnWorker" : "Inline");
    });

class KivListSorterPlaceTest
    : public KivListSorterTest
    , public ::testing::WithParamInterface<TOrderCase>
{
};

// One changed row, the others in order: it moves to where a whole sort would put it, and the
// selection goes with it.
TEST_P(KivListSorterPlaceTest, AChangedRowMovesWhereASortWouldPutIt)
{
    const TListSortSpec spec = Spec(GetParam().Column, GetParam().Direction);
    // The whole sort first puts the other rows in order, which Place relies on.
    fSorter->Sort(spec);
    // At 5 bytes, "c" falls between a (3) and x2 (30) in size; by name it goes after B. As the
    // newest file, it leads the files in date descending.
    fDir.CreateFile("c", "12345");
    AddRow("c");
    QItemSelectionModel selection(fModel.get());
    selection.select(fModel->index(RowOf("c"), 0), QItemSelectionModel::Select);
    // Place moves the row with MoveRow; the selection checks below show that the selected index
    // follows the moved row.
    fSorter->Place(spec, RowOf("c"));
    const QStringList placed = Names();
    ASSERT_EQ(selection.selectedIndexes().size(), 1);
    EXPECT_EQ(selection.selectedIndexes().front().row(), RowOf("c"));
    // A whole sort after Place must change nothing.
    fSorter->Sort(spec);
    EXPECT_EQ(placed, Names());
    // A row out of place, from either side.
    for (const int wrong : {1, fModel->Count() - 1}) {
        fModel->MoveRow(RowOf("x2"), wrong);
        fSorter->Place(spec, wrong);
        EXPECT_EQ(Names(), placed) << "from row " << wrong;
    }
    // Place and Sort both fire their stages in pairs.
    EXPECT_EQ(fBefore, fAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivListSorterPlaceTest,
    ::testing::Values(TOrderCase{"NameAscending", kName, 1, {}},
                      TOrderCase{"NameDescending", kName, -1, {}},
                      TOrderCase{"SizeAscending", kSize, 1, {}},
                      TOrderCase{"DateDescending", kDate, -1, {}}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

struct TChangeCase
{
    const char* Name;
    void (*Change)(KivListSorterTest& pTest);
    QStringList Expected;
};

void PrintTo(const TChangeCase& pCase, std::ostream* pStream)
{
    *pStream << pCase.Name;
}

class KivListSorterRestartTest
    : public KivListSorterTest
    , public ::testing::WithParamInterface<TChangeCase>
{
};

// Rows that change while a worker sorts: the order it made no longer fits, so the sort starts
// again from the rows as they are, and the list hears of one sort.
TEST_P(KivListSorterRestartTest, ARowChangeDuringAWorkersSortStartsItAgain)
{
    // Arming before Sort holds the worker in its first key request, after the snapshot and its
    // generation are taken.
    fFolder->Arm();
    fSorter->SetInlineLimit(0);
    fSorter->Sort(Spec(kName, 1));
    ASSERT_TRUE(fFolder->WaitEntered());
    // The change runs on the user-interface thread while the worker waits, so the model's
    // RowGeneration moves past the job's.
    GetParam().Change(*this);
    fFolder->Open();
    // Deliver sees the changed generation and runs again from the current rows. With the limit
    // still 0, the rerun also goes to a worker, now unheld.
    EXPECT_TRUE(fUi.RunUntil([this] { return !fSorter->Sorting(); }));
    EXPECT_EQ(Names(), GetParam().Expected);
    // The restart calls Run, not Sort, so ssBeforeSort fires only once.
    EXPECT_EQ(fBefore, 1);
    EXPECT_EQ(fAfter, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivListSorterRestartTest,
    ::testing::Values(
        TChangeCase{"RowAdded",
                    [](KivListSorterTest& pTest) {
                        pTest.fDir.CreateFile("c", "12345");
                        pTest.AddRow("c");
                    },
                    {"zz", "sub9", "sub10", "a", "B", "c", "x2", "x10"}},
        TChangeCase{"RowRemoved",
                    [](KivListSorterTest& pTest) { pTest.fModel->RemoveRows(pTest.RowOf("a"), 1); },
                    {"zz", "sub9", "sub10", "B", "x2", "x10"}},
        // A row stands for another item now (renamed).
        TChangeCase{"RowReplaced",
                    [](KivListSorterTest& pTest) {
                        pTest.fDir.CreateFile("c");
                        pf::IdListBytes item;
                        ASSERT_EQ(
                            pTest.fFolder->ParseDisplayName(nullptr, nullptr, "c", item, nullptr),
                            pf::S_OK);
                        // The row now names "c", which sorts by name between B and x2.
                        pTest.fModel->ReplaceItem(pTest.fModel->Item(pTest.RowOf("a")), item);
                    },
                    {"zz", "sub9", "sub10", "B", "c", "x2", "x10"}},
        // Someone else put the rows in another order: the worker's was made for the old one.
        TChangeCase{"RowsReordered",
                    [](KivListSorterTest& pTest) {
                        // The same rows reversed: the set is unchanged but the generation moves.
                        // The expected result is the plain name-ascending order.
                        pTest.fModel->ApplyOrder({6, 5, 4, 3, 2, 1, 0});
                    },
                    {"zz", "sub9", "sub10", "a", "B", "x2", "x10"}}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// A sorter that goes mid-sort, with its model and rows: the worker finishes on its own bytes,
// and its order reaches nobody.
TEST_F(KivListSorterTest, DestroyingTheSorterMidSortDropsItsOrder)
{
    fFolder->Arm();
    fSorter->SetInlineLimit(0);
    fSorter->Sort(Spec(kName, 1));
    ASSERT_TRUE(fFolder->WaitEntered());
    // The destructor cancels the job and purges its posted events. The worker still holds the job,
    // and its snapshot, through its own shared pointer.
    fSorter.reset();
    fModel.reset();
    fFolder->Open();
    WaitForWorkers();
    EXPECT_EQ(fBefore, 1);
    // The worker's delivery finds the anchor gone, so no ssAfterSort fires.
    EXPECT_EQ(fAfter, 0);
}

// A newer sort wins over an older one still on a worker.
TEST_F(KivListSorterTest, ANewerSortCancelsAnOlderOne)
{
    fFolder->Arm();
    fSorter->SetInlineLimit(0);
    fSorter->Sort(Spec(kName, 1));
    ASSERT_TRUE(fFolder->WaitEntered());
    // With a limit of 100, the second sort runs inline. Its Cancel drops the first job, whose
    // later delivery then finds a job other than fJob and returns.
    fSorter->SetInlineLimit(100);
    fSorter->Sort(Spec(kSize, -1));
    fFolder->Open();
    WaitForWorkers();
    // Size descending: x2 (30), then x10 and a (3 each), then B (0), with the folders last, sub10
    // before sub9.
    EXPECT_EQ(Names(), (QStringList{"zz", "x2", "x10", "a", "B", "sub10", "sub9"}));
    // Two sorts began, but only the inline one ever finished.
    EXPECT_EQ(fBefore, 2);
    EXPECT_EQ(fAfter, 1);
}

// The application's order sorts on the user-interface thread whatever the list's size; the
// parent row stays first.
TEST_F(KivListSorterTest, TheApplicationsOrderSortsInline)
{
    // A limit of 0 would send the list to a worker, but OnCompare keeps it inline.
    fSorter->SetInlineLimit(0);
    // The rows' places before the sort, reversed.
    fSorter->OnCompare = [](TKivListSorter&, const TListSortRecord& pA, const TListSortRecord& pB,
                            int& pOrder) { pOrder = (pA.Row < pB.Row) - (pA.Row > pB.Row); };
    fSorter->Sort(Spec(kName, 1));
    EXPECT_FALSE(fSorter->Sorting());
    // The initial rows are x10, B, sub10, zz, x2, a, sub9. Reversed, they give sub9, a, x2, zz,
    // sub10, B, x10, and lifting the parent row zz to the front gives this list; folders are not
    // grouped.
    EXPECT_EQ(Names(), (QStringList{"zz", "sub9", "a", "x2", "sub10", "B", "x10"}));
    EXPECT_EQ(fAfter, 1);
}

} // namespace
} // namespace kiv
