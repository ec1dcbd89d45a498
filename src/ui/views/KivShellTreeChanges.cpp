// How the folder tree stays current: change notifications (applied in the order they came,
// held while a node is renamed), the background listings' results, and refreshes that keep the
// expanded nodes and the selection.

#include "core/idlist/KivItemIdList.h"
#include "core/platform/ShellConstants.h"
#include "core/views/KivListNameIndex.h"
#include "ui/views/KivShellTree.h"

#include <QElapsedTimer>

namespace kiv {

using E = TNotificationEvent;
using F = TKivShellFolder;

namespace {

// Children beyond which a refresh lists a folder afresh instead of reconciling it.
constexpr int kReconcileLimit = 500;
// What notifications may take of one turn of the event loop: the view lays out what they
// changed in the same turn.
constexpr qint64 kNotificationsSliceMs = 5;

} // namespace

void TKivShellTree::Notified(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                             const IItemIdListPtr& pItem2)
{
    if (fDestroying)
        return;
    if (pEvent == E::nePopulated) {
        // The listing of that folder ended: its children are all in.
        std::vector<TKivShellTreeNode*> done;
        for (const auto& [listing, node] : fListings)
            if (pItem1 && node->AbsoluteItemIdList() &&
                node->AbsoluteItemIdList()->Equals(pItem1, TItemIdListComparison::ilcExact))
                done.push_back(node);
        for (TKivShellTreeNode* node : done)
            QueueArrival(node->Listing(), {}, true);
        return;
    }
    if (pEvent == E::neAsyncResult) {
        // Folders that report object by object (the Network folders).
        if (!pItem1 || pItem1->Depth() == 0)
            return;
        const IItemIdListPtr parent = pItem1->GetParent();
        for (const auto& [listing, node] : fListings)
            if (node->AbsoluteItemIdList() &&
                node->AbsoluteItemIdList()->Equals(parent, TItemIdListComparison::ilcExact)) {
                QueueArrival(listing, {*pItem1->GetLastPart()->WindowsPointer()}, false);
                return;
            }
        return;
    }
    // The tree's own rename is in place already: its echo would only list the folder again.
    if ((pEvent == E::neFolderRename || pEvent == E::neFileRename) && fOwnRenameEcho && pItem2 &&
        pItem2->Path() == fOwnRenameEcho->Path() && !pItem2->Path().isEmpty()) {
        fOwnRenameEcho = nullptr;
        return;
    }
    // During a rename they wait, and apply in their order once it ended.
    fNotifications.push_back({pEvent, pItem1, pItem2});
    // What happens on the desktop happens in the desktop's folder too.
    if (pItem1 && pItem1->IsSpecialFolder(F::SF_DESKTOP))
        fNotifications.push_back(
            {pEvent, TKivItemIdList::CreateForSpecialFolder(F::SF_DESKTOPDIRECTORY), pItem2});
    if (!fNotificationsTimer.isActive() && fIsRenaming == 0)
        fNotificationsTimer.start(0);
}

void TKivShellTree::TakeNotifications()
{
    QElapsedTimer clock;
    clock.start();
    fBatchingAdds = true;
    while (!fNotifications.empty() && clock.elapsed() < kNotificationsSliceMs) {
        if (fIsRenaming > 0)
            break;
        const THeld next = std::move(fNotifications.front());
        fNotifications.pop_front();
        // Anything but a new object may concern the nodes this turn added: they go in first.
        const bool adds = next.Event == E::neFolderCreate || next.Event == E::neFileCreate;
        if (!adds)
            FlushAdds();
        HandleNotification(next.Event, next.Item1, next.Item2);
    }
    FlushAdds();
    fBatchingAdds = false;
    if (!fNotifications.empty() && fIsRenaming == 0)
        fNotificationsTimer.start(0);
}

void TKivShellTree::FlushAdds()
{
    std::vector<TAddBatch> batches = std::move(fAddBatches);
    fAddBatches.clear();
    for (TAddBatch& batch : batches) {
        TKivShellTreeNode& parent = *batch.Parent;
        std::vector<std::unique_ptr<TKivShellTreeNode>> nodes;
        nodes.reserve(batch.Nodes.size());
        for (auto& node : batch.Nodes)
            if (!FindTwin(parent, *node))
                nodes.push_back(std::move(node));
        if (nodes.empty())
            continue;
        if (nodes.size() == 1 && !parent.Has(sit::FilledAsync)) {
            const int row =
                TKivShellTreeModel::InsertionRow(parent, *nodes.front(), ChildOrder(parent));
            fModel->AddChild(parent, std::move(nodes.front()), row);
            continue;
        }
        fModel->AddChildren(parent, std::move(nodes));
        // A listing under way sorts them with the rest when it ends.
        if (!parent.Has(sit::FilledAsync))
            Resort(parent);
    }
}

void TKivShellTree::EndRename()
{
    if (fIsRenaming > 0 && --fIsRenaming == 0)
        TakeNotifications();
}

void TKivShellTree::HandleNotification(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                                       const IItemIdListPtr& pItem2)
{
    if (!pItem1)
        return;
    switch (pEvent) {
    case E::neFileCreate:
        if (ShowFiles())
            GotoFolderIdList(pItem1, TLocateMode::lmAdd);
        break;
    case E::neFileDelete:
    case E::neDriveRemove:
    case E::neFolderDelete:
    case E::neMediaRemove:
        GotoFolderIdList(pItem1, TLocateMode::lmDelete);
        break;
    case E::neFileRename:
    case E::neFolderRename:
        Renamed(pItem1, pItem2);
        break;
    case E::neFolderCreate:
    case E::neDriveAdd:
    case E::neShellDriveAdd:
    case E::neMediaInsert:
        if (fMultipleRoots == TMultipleRoots::mrFirstLevel && fFirstLevelRoot &&
            pItem1->Depth() > 0 &&
            pItem1->GetParent()->Equals(fFirstLevelRoot, TItemIdListComparison::ilcDisplay)) {
            AddRoot(pItem1, false);
            AddGaps();
            break;
        }
        GotoFolderIdList(pItem1, TLocateMode::lmAdd);
        break;
    case E::neFolderUpdate:
    case E::neNetShare:
        GotoFolderIdList(pItem1, TLocateMode::lmRefreshNode);
        break;
    default:
        break;
    }
}

void TKivShellTree::Renamed(const IItemIdListPtr& pOld, const IItemIdListPtr& pNew)
{
    TKivShellTreeNode* node = GotoFolderIdList(pOld, TLocateMode::lmFind);
    if (!node || !pNew || pNew->IsInvalid() || pNew->Depth() == 0) {
        GotoFolderIdList(pOld, TLocateMode::lmRefreshParent);
        if (pNew && !pNew->IsInvalid())
            GotoFolderIdList(pNew, TLocateMode::lmAdd);
        return;
    }
    TKivShellTreeNode* other = GotoFolderIdList(pNew, TLocateMode::lmFind);
    const bool sameParent =
        pOld->Depth() > 0 && pOld->GetParent()->Equals(pNew->GetParent(),
                                                       TItemIdListComparison::ilcDisplay);
    if ((other && other != node) || !sameParent) {
        // Moved elsewhere (or already shown under its new name): it goes here, and its new
        // parent shows it when it lists again.
        DeleteNode(*node);
        if (!sameParent && !other)
            GotoFolderIdList(pNew, TLocateMode::lmAdd);
        return;
    }
    TakeNewName(*node, pNew);
}

void TKivShellTree::TakeNewName(TKivShellTreeNode& pNode, const IItemIdListPtr& pNew)
{
    TKivShellTreeNode* node = &pNode;
    // Renamed in place: the node and the folders below it take the new name, their watches
    // follow.
    std::vector<TKivShellTreeNode*> watched;
    std::vector<TKivShellTreeNode*> pending{node};
    while (!pending.empty()) {
        TKivShellTreeNode* next = pending.back();
        pending.pop_back();
        if (isExpanded(IndexOf(next))) {
            watched.push_back(next);
            Unwatch(*next);
        }
        for (const auto& child : next->Children())
            pending.push_back(child.get());
    }
    // A root keeps its absolute list, and its place among the roots.
    const bool root = node->Has(sit::IsRoot);
    const IItemIdListPtr last = root ? pNew : pNew->GetLastPart();
    const TIdListBuffer bytes = last ? last->WindowsPointer() : nullptr;
    if (!bytes)
        return;
    TKivShellTreeNode* parent = node->Parent();
    const pf::IShellFolderPtr folder = parent && !root ? FolderOf(*parent) : nullptr;
    node->SetItem(TKivItemBytes(*bytes), root ? 0 : NameKeyOf(folder, TKivItemBytes(*bytes)));
    if (!node->Has(sit::CustomCaption)) {
        QString name;
        if (root)
            node->SetText(TShellControlHelper::GetDisplayName(pNew, fFileNameFormat, true));
        else if (folder && pf::Succeeded(folder->GetDisplayNameOf(pf::IdSpan(*bytes),
                                                                  pf::shgdn::INFOLDER, name)))
            node->SetText(name);
    }
    for (TKivShellTreeNode* expanded : watched)
        Watch(*expanded);
    fModel->NodeChanged(*node);
    if (!root)
        fModel->PlaceChild(*node, ChildOrder(*parent));
    if (SelectionWithin(*node, false))
        fLastSelected = Selected()->AbsoluteItemIdList();
}

// ---- refreshes ----------------------------------------------------------------------------------

void TKivShellTree::RefreshNode(TKivShellTreeNode& pNode, bool pRecursive, bool pFullRefresh)
{
    if (pNode.IsGap() || pNode.Has(sit::Sticky) || fDestroying)
        return;
    if (!pNode.Has(sit::InitializePending))
        InitializeNode(pNode, pFullRefresh);
    const QModelIndex index = IndexOf(&pNode);
    if (!isExpanded(index)) {
        // A collapsed folder is listed afresh when it is next expanded.
        if (pNode.ChildCount() > 0 && !pNode.Has(sit::IsRoot) && !SelectionWithin(pNode, true))
            ForgetChildren(pNode);
        return;
    }
    if (pNode.Has(sit::FilledAsync))
        return;
    if (pNode.ChildCount() > kReconcileLimit) {
        // Many children: listed afresh, the selected child selected again by its name.
        QString selectedText;
        for (const TKivShellTreeNode* up = Selected(); up; up = up->Parent())
            if (up->Parent() == &pNode)
                selectedText = up->Text();
        ForgetChildren(pNode);
        StartFill(pNode);
        if (!selectedText.isEmpty())
            for (const auto& child : pNode.Children())
                if (child->Text() == selectedText) {
                    Select(child.get());
                    break;
                }
        return;
    }
    StartFill(pNode, true);
    if (pRecursive) {
        std::vector<TKivShellTreeNode*> children;
        for (const auto& child : pNode.Children())
            if (isExpanded(IndexOf(child.get())))
                children.push_back(child.get());
        for (TKivShellTreeNode* child : children)
            RefreshNode(*child, true, pFullRefresh);
    }
}

void TKivShellTree::FullRefresh()
{
    if (!fInitialized || !isEnabled())
        return;
    if (fModel->Top().ChildCount() == 0) {
        CreateRoots();
        return;
    }
    std::vector<TKivShellTreeNode*> roots;
    for (const auto& root : fModel->Top().Children())
        if (!root->IsGap())
            roots.push_back(root.get());
    for (TKivShellTreeNode* root : roots)
        RefreshNode(*root, true, true);
    viewport()->update();
}

void TKivShellTree::SmartRefresh()
{
    TKivShellTreeNode* node = Selected();
    if (!node)
        return;
    if (node->Text().isEmpty() && node->Parent() && node->Parent() != &fModel->Top())
        node = node->Parent();
    RefreshNode(*node, true, false);
}

} // namespace kiv
