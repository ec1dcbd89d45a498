/*
 * Exercises the work items against an in-memory platform whose namespace the fixture builds. A
 * manual dispatcher acts as the user-interface thread's queue, so deliveries wait until a test
 * calls RunPending or RunUntil. Items run either through RunOnWorker, which performs a worker's
 * steps on one thread and joins it, or on a real pool. A recording viewer implements all four
 * viewer interfaces and notes each call and whether it came on the user-interface thread. Hooks in
 * that viewer and in the image factory let a test terminate an item in the middle of a call.
 */
#include "KivWorkItems.h"
#include "ShellTreeNodeWorkItem.h"

#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/ManualDispatcher.h"
#include "platform/memory/MemoryImageFactory.h"
#include "platform/memory/MemoryPlatform.h"

#include <gtest/gtest.h>
#include <thread>

namespace kiv {
namespace {

using namespace std::chrono_literals;

// Records what each viewer receives and whether it came on the user-interface thread. Optional
// hooks run inside a call (a control dropping its row there).
class TRecordingViewer
    : public IThumbnailViewer
    , public IIconViewer
    , public IItemIDListViewer
    , public ICheckBoxViewer
{
public:
    // One SetIconIndex call as received. Icons keeps these in arrival order, so tests can check
    // the order of the kinds.
    struct TIcon
    {
        int Index;
        TIconKind Kind;
        std::intptr_t Tag;
    };

    void SetThumbnailBitmap(QImage pBitmap, int pIndex, std::intptr_t pTag) override
    {
        Record();
        Bitmap = std::move(pBitmap);
        Index = pIndex;
        Tag = pTag;
    }
    void SetIconIndex(int pIconIndex, TIconKind pKind, std::intptr_t pTag) override
    {
        Record();
        Icons.push_back({pIconIndex, pKind, pTag});
    }
    void SetItemIdList(const std::shared_ptr<TKivItemIdListWorkItem>& pItem) override
    {
        Record();
        Lists.push_back(pItem);
        // The hook runs inside the delivery, after the list is recorded, so it can terminate the
        // item while the item's DoWorkDone is still running.
        if (OnList)
            OnList();
    }
    void SetCheckBoxState(const std::shared_ptr<TCheckBoxWorkItem>& pItem) override
    {
        Record();
        CheckBoxes.push_back(pItem);
    }

    int Calls = 0;
    bool AllOnUiThread = true;
    QImage Bitmap;
    int Index = -1;
    std::intptr_t Tag = 0;
    std::vector<TIcon> Icons;
    std::vector<std::shared_ptr<TKivItemIdListWorkItem>> Lists;
    std::vector<std::shared_ptr<TCheckBoxWorkItem>> CheckBoxes;
    std::function<void()> OnList;

private:
    // AllOnUiThread accumulates over every call: one call off the user-interface thread makes it
    // false for good.
    void Record()
    {
        ++Calls;
        AllOnUiThread = AllOnUiThread && pf::Ui().IsUiThread();
    }
};

// The in-memory namespace:  docs/ (a.txt, gone.txt)  link.txt (a link)  shared/ (a share)
// other.txt. Deliveries run when a test runs the manual dispatcher.
class WorkItemsTest : public ::testing::Test
{
protected:
    // fMemory is kept as a raw pointer for memory-only calls such as Root, Remove and
    // MemoryImageFactory, while fPlatform owns the object. The members are declared in the order
    // dispatcher, scoped dispatcher, raw pointer, scoped platform. The dispatcher is therefore
    // installed first, and fMemory is set before fPlatform takes it over.
    WorkItemsTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        pf::mem::TMemoryNode& root = fMemory->Root();
        fDocs = &root.AddFolder(QStringLiteral("docs"));
        fFile = &fDocs->AddFile(QStringLiteral("a.txt"), 10);
        fGone = &fDocs->AddFile(QStringLiteral("gone.txt"), 20);
        // These extra attributes make the parent answer LINK or SHARE, which gives the overlay
        // numbers 1 and 0 in the overlay cases.
        root.AddFile(QStringLiteral("link.txt")).ExtraAttributes = pf::sfgao::LINK;
        root.AddFolder(QStringLiteral("shared")).ExtraAttributes = pf::sfgao::SHARE;
        root.AddFile(QStringLiteral("other.txt"));
    }
    // The selection list is released first, because check-box items keep a reference to it and one
    // test gave it the pool. When the pool is a TWorkerThreadPool, its threads are ended before
    // the pool itself is released.
    ~WorkItemsTest() override
    {
        fSelection.reset();
        if (auto* pool = dynamic_cast<TWorkerThreadPool*>(fPool.get()))
            pool->TerminateAllThreads(true);
        fPool.reset();
    }

    // Walks the in-memory tree by names split on '/', so "docs/a.txt" goes root, docs, a.txt, and
    // wraps that node's platform list. Empty parts are skipped, so a leading slash makes no
    // difference.
    IItemIdListPtr ListOf(const QString& pPath) const
    {
        pf::mem::TMemoryNode* node = &fMemory->Root();
        for (const QString& name : pPath.split(u'/', Qt::SkipEmptyParts))
            node = node->Child(name);
        return TKivItemIdList::Create(fMemory->ListOf(*node));
    }

    // What a worker of a pool does with an item, on a thread of its own; the delivery it queues
    // waits for the test to run the dispatcher.
    static void RunOnWorker(const IWorkItemPtr& pItem)
    {
        // The lambda captures pItem by reference. join returns only after the thread ends, so the
        // reference outlives every use of it.
        std::thread worker([&pItem] {
            pItem->SetStatus(TTaskStatus::Running);
            pItem->DoWork();
            // A Canceled status set during the work, for example by a hook that calls Terminate,
            // is kept rather than overwritten with Completed.
            if (pItem->GetStatus() != TTaskStatus::Canceled)
                pItem->SetStatus(TTaskStatus::Completed);
            pItem->Finished();
        });
        worker.join();
    }

    pf::fake::ManualDispatcher fUi;
    pf::TScopedUi fScopedUi{fUi};
    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    pf::mem::TMemoryNode* fDocs = nullptr;
    pf::mem::TMemoryNode* fFile = nullptr;
    pf::mem::TMemoryNode* fGone = nullptr;
    // A real pool, used by the tests that queue with AddWorkItem and wait with RunUntil.
    IWorkerThreadPoolPtr fPool = TWorkerPool::CreateInstance(TWorkerPoolConfig{});
    std::unique_ptr<TKivSelectionList> fSelection;
    std::shared_ptr<TRecordingViewer> fViewer = std::make_shared<TRecordingViewer>();
    // One token is shared by every item of a test, so a single Cancel drops all their deliveries.
    ICancellationTokenPtr fToken = TCancellationToken::Create();
};

// ---- thumbnails -------------------------------------------------------------------------------

// What happens between the work and its delivery.
enum class TStop
{
    None,
    Terminate,
    CancelToken,
    // Resetting drops the fixture's only strong reference; the items hold the viewer only weakly.
    ViewerGone,
};

class ThumbnailDeliveryTest
    : public WorkItemsTest
    , public ::testing::WithParamInterface<TStop>
{
};

// The work runs before the stop is applied, so every case starts with a stored bitmap and a queued
// delivery.
TEST_P(ThumbnailDeliveryTest, DeliversOnceOrFreesTheBitmap)
{
    auto item = TThumbnailWorkItem::Create(ListOf(QStringLiteral("docs/a.txt")), 64, 48, 7, 42,
                                           fViewer, fToken);
    RunOnWorker(item);
    ASSERT_FALSE(item->Bitmap().isNull()) << "the worker made a thumbnail";
    ASSERT_EQ(fViewer->Calls, 0) << "nothing is delivered on the worker";

    // Taken before the reset so the ViewerGone case can show that the viewer was destroyed, which
    // shows the item held it only weakly.
    std::weak_ptr<TRecordingViewer> viewer = fViewer;
    switch (GetParam()) {
    case TStop::None:
        break;
    case TStop::Terminate:
        item->Terminate();
        // Freed at once, not when the queued delivery lets the item go.
        EXPECT_TRUE(item->Bitmap().isNull());
        break;
    case TStop::CancelToken:
        fToken->Cancel();
        break;
    case TStop::ViewerGone:
        fViewer.reset();
        break;
    }
    fUi.RunPending();

    // Holds in every case: delivery swaps the bitmap out of the item, and each kind of stop frees
    // it.
    EXPECT_TRUE(item->Bitmap().isNull()) << "handed over or freed";
    if (GetParam() == TStop::None) {
        ASSERT_EQ(fViewer->Calls, 1);
        EXPECT_TRUE(fViewer->AllOnUiThread);
        EXPECT_EQ(fViewer->Bitmap.size(), QSize(64, 48));
        // This colour marks an image made by the in-memory image factory.
        EXPECT_EQ(fViewer->Bitmap.pixel(0, 0), pf::mem::TMemoryImageFactory::kThumbnailColour);
        EXPECT_EQ(fViewer->Index, 7);
        EXPECT_EQ(fViewer->Tag, 42);
    } else if (fViewer) {
        // Terminated or cancelled: the viewer is still alive but was never called.
        EXPECT_EQ(fViewer->Calls, 0);
    } else {
        EXPECT_TRUE(viewer.expired());
    }
}

// The names are indexed by the enum's value, so kNames must follow TStop's order: None, Terminate,
// CancelToken, ViewerGone.
std::string StopName(const ::testing::TestParamInfo<TStop>& pInfo)
{
    static const char* const kNames[] = {"Delivered", "Terminated", "TokenCancelled", "ViewerGone"};
    return kNames[static_cast<int>(pInfo.param)];
}

INSTANTIATE_TEST_SUITE_P(Stops, ThumbnailDeliveryTest,
                         ::testing::Values(TStop::None, TStop::Terminate, TStop::CancelToken,
                                           TStop::ViewerGone),
                         StopName);

TEST_F(WorkItemsTest, ThumbnailTerminatedDuringItsWorkKeepsNoBitmap)
{
    auto item = TThumbnailWorkItem::Create(ListOf(QStringLiteral("docs/a.txt")), 32, 32, 0, 0,
                                           fViewer, fToken);
    // Terminated while the platform makes the picture: the picture made is never kept.
    fMemory->MemoryImageFactory().OnGetImage = [&item](const auto&) { item->Terminate(); };
    RunOnWorker(item);
    fUi.RunPending();
    EXPECT_TRUE(item->Bitmap().isNull());
    EXPECT_EQ(fViewer->Calls, 0);
}

// ---- icons ------------------------------------------------------------------------------------

struct TOverlayCase
{
    const char* Name;
    const char* Path;
    int Overlay;
    // Made undeterminable after the list was made.
    bool RemoveItem = false;
    // Sets a bind failure on docs, the parent of a.txt; the expected overlay in that case is -1.
    bool ParentBindFails = false;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const TOverlayCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class IconOverlayTest
    : public WorkItemsTest
    , public ::testing::WithParamInterface<TOverlayCase>
{
};

TEST_P(IconOverlayTest, ReportsEveryKindInOrderWithTheOverlay)
{
    const TOverlayCase& c = GetParam();
    const IItemIdListPtr list = ListOf(QString::fromUtf8(c.Path));
    // The platform bytes must exist. Otherwise OverlayIndexOf would return -1 before asking the
    // folder, and the overlay cases would prove nothing.
    ASSERT_TRUE(list->WindowsPointer());
    // The expected indices are read before the item is removed or its parent's bind is made to
    // fail. They are compared only when the item is still there.
    const int normal =
        TKivSystemImageList::GetIndexFromItemIdList(list, TKivImageListSize::si_Small, false);
    const int selected =
        TKivSystemImageList::GetIndexFromItemIdList(list, TKivImageListSize::si_Small, true);
    if (c.RemoveItem)
        fMemory->Remove(*fGone);
    if (c.ParentBindFails)
        fDocs->BindFailure = pf::E_ACCESSDENIED;

    auto item = TIconWorkItem::Create(
        list, {TIconType::itNormal, TIconType::itOverlay, TIconType::itSelected}, 5, fViewer,
        fToken);
    // Queued on the real pool; RunUntil keeps running deliveries until three icons have arrived.
    fPool->AddWorkItem(item, TPriority::Normal);
    ASSERT_TRUE(fUi.RunUntil([this] { return fViewer->Icons.size() == 3; }));

    EXPECT_TRUE(fViewer->AllOnUiThread);
    // Normal, selected, overlay: the order the item sends, not the order in which TIconType
    // declares them.
    EXPECT_EQ(fViewer->Icons[0].Kind, TIconKind::ikNormal);
    EXPECT_EQ(fViewer->Icons[1].Kind, TIconKind::ikSelected);
    EXPECT_EQ(fViewer->Icons[2].Kind, TIconKind::ikOverlay);
    if (!c.RemoveItem) {
        EXPECT_EQ(fViewer->Icons[0].Index, normal);
        EXPECT_EQ(fViewer->Icons[1].Index, selected);
    }
    // An overlay number, not an image index: 1 for the link, 0 for the share, and -1 for the plain
    // file, the removed item and the parent whose bind fails.
    EXPECT_EQ(fViewer->Icons[2].Index, c.Overlay);
    EXPECT_EQ(item->OverlayIconIndex(), c.Overlay);
    for (const auto& icon : fViewer->Icons)
        EXPECT_EQ(icon.Tag, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Items, IconOverlayTest,
    ::testing::Values(TOverlayCase{"PlainFile", "docs/a.txt", -1},
                      TOverlayCase{"Link", "link.txt", 1}, TOverlayCase{"Share", "shared", 0},
                      TOverlayCase{"ItemGone", "docs/gone.txt", -1, true},
                      TOverlayCase{"ParentUnreadable", "docs/a.txt", -1, false, true}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST_F(WorkItemsTest, IconItemFromAPathHandsOverTheListFirst)
{
    // Made from a path, with the recorder as both icon viewer and list viewer and only the normal
    // icon asked for. Exactly two calls follow: the list, then one icon.
    auto item = TIconWorkItem::Create(QStringLiteral("/docs/a.txt"), {TIconType::itNormal}, 9,
                                      fViewer, fToken, fViewer);
    fPool->AddWorkItem(item, TPriority::Normal);
    ASSERT_TRUE(fUi.RunUntil([this] { return fViewer->Calls == 2; }));
    ASSERT_EQ(fViewer->Lists.size(), 1U);
    EXPECT_TRUE(fViewer->Lists[0]->ItemIdList()->Equals(ListOf(QStringLiteral("docs/a.txt")),
                                                        TItemIdListComparison::ilcExact));
    // The list item carries the text the icon item was given, not a path taken from the list.
    EXPECT_EQ(fViewer->Lists[0]->Path(), QStringLiteral("/docs/a.txt"));
    EXPECT_GE(fViewer->Icons.at(0).Index, 0);
}

TEST_F(WorkItemsTest, IconItemTerminatedByItsListViewerDeliversNoIcons)
{
    auto item = TIconWorkItem::Create(QStringLiteral("/docs/a.txt"),
                                      {TIconType::itNormal, TIconType::itOverlay}, 0, fViewer,
                                      fToken, fViewer);
    // The hook terminates the item from inside its own list delivery, so the icons that would
    // follow in the same DoWorkDone are not sent.
    fViewer->OnList = [&item] { item->Terminate(); };
    RunOnWorker(item);
    fUi.RunPending();
    EXPECT_EQ(fViewer->Lists.size(), 1U);
    EXPECT_TRUE(fViewer->Icons.empty());
}

// ---- lists ------------------------------------------------------------------------------------

TEST_F(WorkItemsTest, ListItemResolvesPathsAndSimpleLists)
{
    // A simple list is built from text alone, without the namespace, so the worker must parse it
    // again.
    const IItemIdListPtr simple = TKivItemIdList::CreateSimpleIdList(QStringLiteral("/docs/a.txt"));
    ASSERT_TRUE(TItemIdListHelper::IsSimple(simple));
    const IItemIdListPtr gone = ListOf(QStringLiteral("docs/gone.txt"));
    // The list's path is read while the file still exists. After the removal, the list keeps that
    // path, and only the existence check can notice the file is gone.
    ASSERT_FALSE(gone->Path().isEmpty());
    fMemory->Remove(*fGone);
    using F = TItemIdListWorkItemFlag;
    // Tags 1 to 4 keep the items apart: a path, a simple list, a path that names nothing, and the
    // list of a removed file. The last two are created with CheckIfExists.
    const std::shared_ptr<TKivItemIdListWorkItem> items[] = {
        TKivItemIdListWorkItem::Create(QStringLiteral("/docs/a.txt"), nullptr, 1, fViewer, fToken),
        TKivItemIdListWorkItem::Create({}, simple, 2, fViewer, fToken),
        TKivItemIdListWorkItem::Create(QStringLiteral("/nowhere.txt"), nullptr, 3, fViewer, fToken,
                                       {F::CheckIfExists}),
        TKivItemIdListWorkItem::Create(QStringLiteral("/docs/gone.txt"), gone, 4, fViewer, fToken,
                                       {F::CheckIfExists}),
    };
    for (const auto& item : items)
        fPool->AddWorkItem(item, TPriority::Normal);
    ASSERT_TRUE(fUi.RunUntil([this] { return fViewer->Lists.size() == 4; }));
    EXPECT_TRUE(fViewer->AllOnUiThread);

    const IItemIdListPtr file = ListOf(QStringLiteral("docs/a.txt"));
    EXPECT_TRUE(items[0]->ItemIdList()->Equals(file, TItemIdListComparison::ilcExact));
    EXPECT_FALSE(TItemIdListHelper::IsSimple(items[1]->ItemIdList()));
    EXPECT_TRUE(items[1]->ItemIdList()->Equals(file, TItemIdListComparison::ilcExact));
    // A path to nothing gives the invalid list.
    EXPECT_TRUE(TItemIdListHelper::IsNullOrInvalid(items[2]->ItemIdList()));
    EXPECT_TRUE(TItemIdListHelper::IsNullOrInvalid(items[3]->ItemIdList()))
        << "a file that went is checked, not taken from the list's memory";
}

// ---- check boxes ------------------------------------------------------------------------------

TEST_F(WorkItemsTest, CheckBoxItemsReadTheSelectionList)
{
    fSelection = std::make_unique<TKivSelectionList>();
    fSelection->SetWorkerPool(fPool);
    // Only the folder is added. a.txt is checked through it, so it is the one case where
    // IsSubItemOf is true.
    ASSERT_TRUE(fSelection->AddPathToSelection(QStringLiteral("/docs")));
    using S = TKivSelectionState;
    // Expected states: checked through /docs, unchecked for other.txt, and disabled for the
    // invalid list.
    const std::pair<IItemIdListPtr, S> cases[] = {
        {ListOf(QStringLiteral("docs/a.txt")), S::ssChecked},
        {ListOf(QStringLiteral("other.txt")), S::ssUnChecked},
        {InvalidItemIdList(), S::ssDisabled},
    };
    std::vector<std::shared_ptr<TCheckBoxWorkItem>> items;
    for (const auto& [list, state] : cases) {
        items.push_back(TCheckBoxWorkItem::Create(
            list, *fSelection, static_cast<std::intptr_t>(items.size()), fViewer, fToken));
        fPool->AddWorkItem(items.back(), TPriority::Normal);
    }
    ASSERT_TRUE(fUi.RunUntil([this] { return fViewer->CheckBoxes.size() == 3; }));
    EXPECT_TRUE(fViewer->AllOnUiThread);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->SelectionState(), cases[i].second) << i;
        EXPECT_EQ(items[i]->IsSubItemOf(), i == 0) << i;
    }
}

TEST_F(WorkItemsTest, CancelledDeliveriesOfEveryKindAreDropped)
{
    // Not given the pool here; the check-box item only needs a list to reference, and its delivery
    // is dropped anyway.
    fSelection = std::make_unique<TKivSelectionList>();
    const IItemIdListPtr file = ListOf(QStringLiteral("docs/a.txt"));
    const std::vector<IWorkItemPtr> items = {
        TThumbnailWorkItem::Create(file, 16, 16, 0, 0, fViewer, fToken),
        TIconWorkItem::Create(file, {TIconType::itNormal}, 0, fViewer, fToken, fViewer),
        TKivItemIdListWorkItem::Create({}, file, 0, fViewer, fToken),
        TCheckBoxWorkItem::Create(file, *fSelection, 0, fViewer, fToken),
    };
    for (const IWorkItemPtr& item : items)
        RunOnWorker(item);
    // Cancelled after all four works have ended and queued their deliveries, so only the check
    // made at delivery can drop them.
    fToken->Cancel();
    // RunPending returns how many deliveries ran. At least one per item shows that each was queued
    // and then dropped.
    EXPECT_GE(fUi.RunPending(), items.size()) << "each had queued its delivery";
    EXPECT_EQ(fViewer->Calls, 0);
}

// ---- tree nodes -------------------------------------------------------------------------------

class TNodeRecorder final : public ITreeNodeViewer
{
public:
    // Reads what the tree node item offers during the call itself.
    void SetNodeInfo(const TShellTreeNodeWorkItem& pItem) override
    {
        ++Calls;
        OnUiThread = OnUiThread && pf::Ui().IsUiThread();
        Normal = pItem.NormalIconIndex();
        HasSubFolders = pItem.HasSubFolders();
        Tag = pItem.GetTag();
    }
    int Calls = 0;
    bool OnUiThread = true;
    int Normal = -1;
    bool HasSubFolders = false;
    std::intptr_t Tag = 0;
};

struct TNodeCase
{
    const char* Name;
    const char* Path;
    bool Always;
    bool HasSubFolders;
};

class TreeNodeItemTest
    : public WorkItemsTest
    , public ::testing::WithParamInterface<TNodeCase>
{
};

// Worked out on a worker, the answer comes to the viewer on the user-interface thread.
TEST_P(TreeNodeItemTest, AnswersIconAndSubFoldersOnTheUiThread)
{
    // nested gets a folder of its own, so it is the node with a sub-folder, while docs holds only
    // files.
    fMemory->Root().AddFolder(QStringLiteral("nested")).AddFolder(QStringLiteral("inner"));
    auto viewer = std::make_shared<TNodeRecorder>();
    auto item = std::make_shared<TShellTreeNodeWorkItem>(
        ListOf(QString::fromUtf8(GetParam().Path)), TIconTypes{TIconType::itNormal}, true,
        GetParam().Always, false, viewer, fToken);
    item->SetTag(7);
    RunOnWorker(item);
    fUi.RunPending();
    ASSERT_EQ(viewer->Calls, 1);
    EXPECT_TRUE(viewer->OnUiThread);
    EXPECT_EQ(viewer->Tag, 7);
    EXPECT_GE(viewer->Normal, 0);
    // docs answers false unless the case's Always flag is set; AlwaysExpandable expects true for
    // the same folder.
    EXPECT_EQ(viewer->HasSubFolders, GetParam().HasSubFolders);
}

INSTANTIATE_TEST_SUITE_P(Nodes, TreeNodeItemTest,
                         ::testing::Values(TNodeCase{"FilesOnly", "docs", false, false},
                                           TNodeCase{"WithAFolder", "nested", false, true},
                                           TNodeCase{"AlwaysExpandable", "docs", true, true}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// The node went (its token cancelled) or the tree let go of the item: nothing arrives.
TEST_F(WorkItemsTest, TreeNodeItemOfAGoneNodeDeliversNothing)
{
    auto viewer = std::make_shared<TNodeRecorder>();
    // Stopped through the shared token.
    auto cancelled = std::make_shared<TShellTreeNodeWorkItem>(
        ListOf(QStringLiteral("docs")), TIconTypes{TIconType::itNormal}, true, false, false,
        viewer, fToken);
    // Has its own token that is never cancelled, so only Terminate stops this one.
    auto terminated = std::make_shared<TShellTreeNodeWorkItem>(
        ListOf(QStringLiteral("docs")), TIconTypes{TIconType::itNormal}, true, false, false,
        viewer, TCancellationToken::Create());
    RunOnWorker(cancelled);
    RunOnWorker(terminated);
    // Both are stopped only after their work has ended, so the check made at delivery is what
    // drops them.
    fToken->Cancel();
    terminated->Terminate();
    fUi.RunPending();
    EXPECT_EQ(viewer->Calls, 0);
}

} // namespace
} // namespace kiv
