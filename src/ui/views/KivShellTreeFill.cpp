// How the folder tree lists a node's children: at once for a folder that lists within a frame,
// else in the background, the children arriving a slice at a time and sorted once the listing
// ends. A collapse stops a listing and forgets its children, so the next expansion lists
// afresh. Each expanded folder is watched on its own.

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/SortOrder.h"
#include "core/threading/KivThreading.h"
#include "ui/views/KivShellTree.h"

namespace kiv {

namespace {

// How long the window waits for the probe that tells a slow folder: a folder still unknown
// after it is listed in the background.
constexpr std::chrono::milliseconds kProbeWait{40};
// Children beyond which their order is worked out on a worker.
constexpr int kSortNowLimit = 1000;
// What the listings on the way to a folder being selected may take together: half a frame, the
// other half left to adding the way's nodes and showing them.
constexpr std::chrono::milliseconds kWayListingBudget{4};
// What the arrivals of background listings may take of one turn of the event loop, and how
// many objects are made into nodes between looks at the clock.
constexpr qint64 kArrivalsSliceMs = 8;
constexpr std::size_t kArrivalsChunk = 64;

} // namespace

bool TKivShellTree::CanFill(const TKivShellTreeNode& pNode)
{
    if (fDestroying || pNode.IsGap() || !pNode.IsFolder() || pNode.Has(sit::FilledAsync))
        return false;
    return !fShellLink || fShellLink->CanNavigate(this, pNode.AbsoluteItemIdList());
}

void TKivShellTree::Fill(TKivShellTreeNode& pNode)
{
    // On the way to a folder being selected, once the way's budget is spent, the folders on it
    // are listed after the selection, a few per turn of the event loop.
    if (fLocateClock.isValid() && fListingBudget != TWayfold::kNoListingBudget &&
        std::chrono::milliseconds(fLocateClock.elapsed()) >= kWayListingBudget) {
        fDeferredFills.push_back({pNode.WorkToken(), &pNode});
        if (!fDeferredFillsTimer.isActive())
            fDeferredFillsTimer.start(0);
        return;
    }
    StartFill(pNode);
}

void TKivShellTree::TakeDeferredFills()
{
    QElapsedTimer clock;
    clock.start();
    while (!fDeferredFills.empty() && clock.elapsed() < kArrivalsSliceMs) {
        const auto [token, node] = fDeferredFills.front();
        fDeferredFills.pop_front();
        // The node may have gone, or been collapsed, or listed meanwhile.
        if (token->IsCancellationRequested() || !isExpanded(IndexOf(node)))
            continue;
        // Straight to the background: what it brings comes with the other arrivals.
        const std::chrono::milliseconds budget = std::exchange(fListingBudget, {});
        StartFill(*node);
        fListingBudget = budget;
    }
    if (!fDeferredFills.empty())
        fDeferredFillsTimer.start(0);
}

void TKivShellTree::StartFill(TKivShellTreeNode& pNode, bool pReconcile)
{
    if (pNode.Has(sit::FilledAsync) || (!pReconcile && pNode.Has(sit::Filled)))
        return;
    const IItemIdListPtr folder = pNode.AbsoluteItemIdList();
    if (!folder)
        return;
    if (pReconcile)
        for (const auto& child : pNode.Children())
            child->Set(sit::Seen, false);
    pNode.Set(sit::Reconciling, pReconcile);
    std::unique_ptr<TWayfold> listing = TWayfold::CreateCopy(*fWayfold);
    std::chrono::milliseconds budget = fListingBudget;
    if (fLocateClock.isValid() && budget != TWayfold::kNoListingBudget)
        budget = std::clamp(kWayListingBudget -
                                std::chrono::milliseconds(fLocateClock.elapsed()),
                            std::chrono::milliseconds(0), budget);
    listing->SetListingBudget(budget);
    listing->SetProbeWait(kProbeWait);
    std::vector<std::unique_ptr<TKivShellTreeNode>> children;
    bool async = false;
    bool failed = false;
    try {
        listing->SetFolderIdList(folder);
        const TChildContext context = ChildContext(pNode, *listing);
        for (;;) {
            const TEnumResult result = listing->Next(fNotifier.get());
            if (result == TEnumResult::sbnOK) {
                if (auto child = MakeChild(pNode, context, *listing, false)) {
                    if (TKivShellTreeNode* twin = FindTwin(pNode, *child))
                        twin->Set(sit::Seen, true);
                    else
                        children.push_back(std::move(child));
                }
                continue;
            }
            async = result == TEnumResult::sbnAsync;
            break;
        }
    } catch (const EWayfoldError&) {
        failed = true;
    }
    if (failed) {
        // The folder cannot be listed: it has no children to show.
        ForgetChildren(pNode);
        pNode.Set(sit::Filled, true);
        pNode.Set(sit::Reconciling, false);
        SetButton(pNode, false);
        return;
    }
    fModel->AddChildren(pNode, std::move(children));
    if (async) {
        // The rest comes from a worker; the listing's component stays with the node.
        pNode.Set(sit::FilledAsync, true);
        fListings[listing.get()] = &pNode;
        pNode.SetListing(std::move(listing));
        fModel->NodeChanged(pNode);
    } else {
        pNode.Set(sit::Filled, true);
        ListingDone(pNode);
    }
}

TKivShellTreeNode* TKivShellTree::FindTwin(const TKivShellTreeNode& pParent,
                                           const TKivShellTreeNode& pNew) const
{
    // One parsing name is one object: the key tells, the bytes or the name confirm.
    return pParent.FindChild(pNew.NameKey(), [&](const TKivShellTreeNode& pOther) {
        return !pOther.IsGap() &&
               (pOther.Relative() == pNew.Relative() || pOther.Text() == pNew.Text());
    });
}

void TKivShellTree::QueueArrival(const TWayfold* pListing, std::vector<pf::IdListBytes> pItems,
                                 bool pDone)
{
    if (!pListing)
        return;
    fArrivals.push_back({pListing, std::move(pItems), 0, pDone});
    if (!fArrivalsTimer.isActive())
        fArrivalsTimer.start(0);
}

void TKivShellTree::TakeArrivals()
{
    QElapsedTimer clock;
    clock.start();
    while (!fArrivals.empty() && clock.elapsed() < kArrivalsSliceMs) {
        TArrival& arrival = fArrivals.front();
        TKivShellTreeNode* node = NodeOfListing(arrival.Listing);
        if (!node) {
            fArrivals.pop_front();
            continue;
        }
        if (arrival.Next < arrival.Items.size()) {
            const std::size_t count =
                std::min(kArrivalsChunk, arrival.Items.size() - arrival.Next);
            const auto first = arrival.Items.begin() + static_cast<std::ptrdiff_t>(arrival.Next);
            std::vector<pf::IdListBytes> chunk(std::make_move_iterator(first),
                                               std::make_move_iterator(
                                                   first + static_cast<std::ptrdiff_t>(count)));
            arrival.Next += count;
            AsyncSlice(const_cast<TWayfold*>(arrival.Listing), chunk);
            continue;
        }
        const bool done = arrival.Done;
        fArrivals.pop_front();
        if (done)
            ListingDone(*node);
    }
    if (!fArrivals.empty())
        fArrivalsTimer.start(0);
}

void TKivShellTree::DropArrivals(const TWayfold* pListing)
{
    std::erase_if(fArrivals, [pListing](const TArrival& pArrival) {
        return pArrival.Listing == pListing;
    });
}

void TKivShellTree::AsyncSlice(TWayfold* pListing, std::vector<pf::IdListBytes>& pItems)
{
    TKivShellTreeNode* node = NodeOfListing(pListing);
    if (!node)
        return;
    std::vector<std::unique_ptr<TKivShellTreeNode>> children;
    children.reserve(pItems.size());
    const TChildContext context = ChildContext(*node, *pListing);
    for (pf::IdListBytes& item : pItems) {
        pListing->SetItemBytes(std::move(item));
        std::unique_ptr<TKivShellTreeNode> child = MakeChild(*node, context, *pListing, false);
        if (!child)
            continue;
        // A node already there for the object (a navigation target added meanwhile) stays
        // the only one.
        if (TKivShellTreeNode* twin = FindTwin(*node, *child)) {
            twin->Set(sit::Seen, true);
            continue;
        }
        children.push_back(std::move(child));
    }
    fModel->AddChildren(*node, std::move(children));
}

TKivShellTreeNode* TKivShellTree::NodeOfListing(const TWayfold* pListing) const
{
    const auto it = fListings.find(pListing);
    return it == fListings.end() ? nullptr : it->second;
}

void TKivShellTree::ListingDone(TKivShellTreeNode& pNode)
{
    if (pNode.Has(sit::FilledAsync)) {
        if (TWayfold* listing = pNode.Listing()) {
            fListings.erase(listing);
            DropArrivals(listing);
        }
        pNode.Set(sit::FilledAsync, false);
        pNode.Set(sit::Filled, true);
        pNode.SetListing(nullptr);
    }
    if (pNode.Has(sit::Reconciling)) {
        pNode.Set(sit::Reconciling, false);
        std::vector<int> gone;
        for (const auto& child : pNode.Children())
            if (!child->Has(sit::Seen) && !child->Has(sit::Sticky))
                gone.push_back(child->Row());
        bool selectionGoes = false;
        for (const int row : gone) {
            UnwatchBelow(*pNode.Child(row));
            selectionGoes = selectionGoes || SelectionWithin(*pNode.Child(row), false);
        }
        fModel->RemoveChildren(pNode, gone);
        // The selected folder went: its parent is selected, and the link follows.
        if (selectionGoes)
            Select(&pNode);
    }
    Resort(pNode);
    SetButton(pNode, pNode.ChildCount() > 0);
    fModel->NodeChanged(pNode);
    if (pNode.Has(sit::ExpandRecursive))
        ExpandNextLevel(pNode);
}

void TKivShellTree::StopListing(TKivShellTreeNode& pNode)
{
    if (TWayfold* listing = pNode.Listing()) {
        fListings.erase(listing);
        DropArrivals(listing);
        pNode.SetListing(nullptr);
    }
    pNode.Set(sit::FilledAsync, false);
    pNode.Set(sit::ExpandRecursive, false);
}

void TKivShellTree::Collapsed(const QModelIndex& pIndex)
{
    TKivShellTreeNode* node = NodeOf(pIndex);
    if (!node || fDestroying)
        return;
    // The selected node stays where it is, and with it the nodes above it.
    if (SelectionWithin(*node, true))
        return;
    // A collapsed folder costs nothing: its listing stops, its children and their watches go,
    // and the next expansion lists it afresh.
    Unwatch(*node);
    ForgetChildren(*node);
    fModel->NodeChanged(*node);
}

void TKivShellTree::Expand(TKivShellTreeNode& pNode, bool pRecurse)
{
    if (pNode.IsGap())
        return;
    const IItemIdListPtr parent =
        pNode.Parent() ? pNode.Parent()->AbsoluteItemIdList() : nullptr;
    if (!parent || !parent->IsSpecialFolder(TKivShellFolder::SF_QUICKACCESS))
        SetButton(pNode, true);
    pNode.Set(sit::ExpandRecursive, pRecurse);
    const QModelIndex index = IndexOf(&pNode);
    if (fModel->canFetchMore(index))
        fModel->fetchMore(index);
    expand(index);
    if (pRecurse && pNode.Has(sit::Filled))
        ExpandNextLevel(pNode);
}

void TKivShellTree::ExpandNextLevel(TKivShellTreeNode& pNode)
{
    pNode.Set(sit::ExpandRecursive, false);
    // Each child lists on its own; those listed in the background go on when they end.
    std::vector<TKivShellTreeNode*> children;
    for (const auto& child : pNode.Children())
        if (child->IsFolder() && !child->IsGap())
            children.push_back(child.get());
    for (TKivShellTreeNode* child : children)
        Expand(*child, true);
}

void TKivShellTree::Collapse(TKivShellTreeNode& pNode)
{
    collapse(IndexOf(&pNode));
}

void TKivShellTree::Watch(TKivShellTreeNode& pNode)
{
    const IItemIdListPtr list = pNode.AbsoluteItemIdList();
    if (!list || !fAutomaticRefresh)
        return;
    // Each expanded folder on its own: recursive watches reach only two levels.
    fNotifier->AddItemIdList(list, false, TreeEvents());
}

void TKivShellTree::Unwatch(TKivShellTreeNode& pNode)
{
    if (pNode.Has(sit::IsRoot))
        return;
    if (const IItemIdListPtr list = pNode.AbsoluteItemIdList())
        fNotifier->RemoveItemIdList(list);
}

void TKivShellTree::Resort(TKivShellTreeNode& pNode)
{
    if (pNode.ChildCount() < 2)
        return;
    if (pNode.ChildCount() > kSortNowLimit) {
        // One order at a time: the one under way sorts again if the children changed.
        if (!pNode.Has(sit::SortPending))
            ResortOnWorker(pNode);
        return;
    }
    std::vector<TKivItemBytes> items;
    items.reserve(static_cast<std::size_t>(pNode.ChildCount()));
    for (const auto& child : pNode.Children())
        items.push_back(child->Relative());
    ApplySort(pNode, OrderByKeys(FolderOf(pNode), items));
}

void TKivShellTree::ApplySort(TKivShellTreeNode& pNode,
                              const std::optional<std::vector<int>>& pOrder)
{
    if (OnSort)
        OnSort(*this, TKivSortStage::ssBeforeSort);
    if (pOrder)
        fModel->ApplyOrder(pNode, *pOrder);
    else
        fModel->SortChildren(pNode, ChildOrder(pNode));
    if (OnSort)
        OnSort(*this, TKivSortStage::ssAfterSort);
}

std::optional<std::vector<int>> TKivShellTree::OrderByKeys(const pf::IShellFolderPtr& pFolder,
                                                           const std::vector<TKivItemBytes>& pItems)
{
    if (!pFolder)
        return std::nullopt;
    // Each child's key is made once; the sort compares keys, asking the folder nothing more.
    std::vector<pf::SortKey> keys(pItems.size());
    for (std::size_t i = 0; i < pItems.size(); ++i)
        if (pItems[i].Empty() || pf::Failed(pFolder->GetSortKey(0, pItems[i].Span(), keys[i])))
            return std::nullopt;
    std::vector<int> order(pItems.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&keys](int pA, int pB) {
        return pf::CompareSortKeys(keys[static_cast<std::size_t>(pA)],
                                   keys[static_cast<std::size_t>(pB)]) < 0;
    });
    return order;
}

void TKivShellTree::ResortOnWorker(TKivShellTreeNode& pNode)
{
    // Many children: their keys are made and sorted on a worker, and the order comes back; the
    // children meanwhile stay as they came. A change of the children meanwhile sorts again.
    struct TJob
    {
        pf::IShellFolderPtr Folder;
        std::vector<TKivItemBytes> Items;
        std::optional<std::vector<int>> Order;
    };
    auto job = std::make_shared<TJob>();
    job->Folder = FolderOf(pNode);
    job->Items.reserve(static_cast<std::size_t>(pNode.ChildCount()));
    for (const auto& child : pNode.Children())
        job->Items.push_back(child->Relative());
    const ICancellationIndicatorPtr token = pNode.WorkToken();
    TKivShellTreeNode* node = &pNode;
    pNode.Set(sit::SortPending, true);
    TAsyncProcedure::CreateAndQueue(
        [job] { job->Order = OrderByKeys(job->Folder, job->Items); },
        token,
        [this, job, token, node] {
            if (token->IsCancellationRequested() || fDestroying)
                return;
            node->Set(sit::SortPending, false);
            bool same = node->ChildCount() == static_cast<int>(job->Items.size());
            for (int row = 0; same && row < node->ChildCount(); ++row)
                same = node->Child(row)->Relative().Data() ==
                       job->Items[static_cast<std::size_t>(row)].Data();
            if (same)
                ApplySort(*node, job->Order);
            else
                Resort(*node);
        });
}

} // namespace kiv
