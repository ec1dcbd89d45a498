// Renaming a node of the folder tree in place: the editor's text goes to the platform (on a
// worker in a slow folder, the node showing the new text meanwhile), change notifications wait
// meanwhile, and the node, its loaded descendants, the link and the selection list follow the
// new name.

#include "core/idlist/KivItemIdList.h"
#include "core/threading/KivThreading.h"
#include "core/views/KivListRename.h"
#include "ui/views/KivListItemDelegate.h"
#include "ui/views/KivShellTree.h"

namespace kiv {

bool TKivShellTree::EditSelected()
{
    TKivShellTreeNode* node = Selected();
    return node && EditNode(*node);
}

bool TKivShellTree::EditNode(TKivShellTreeNode& pNode)
{
    if (fReadOnly || fRenameOnWorker || pNode.IsGap())
        return false;
    fDelegate->SetOnCommitRename(
        [this](const QModelIndex& pIndex, const QString& pText) { RenameNode(pIndex, pText); });
    const QModelIndex index = IndexOf(&pNode);
    scrollTo(index);
    edit(index);
    return true;
}

void TKivShellTree::RenameNode(const QModelIndex& pIndex, const QString& pText)
{
    TKivShellTreeNode* node = NodeOf(pIndex);
    if (!node || pText.isEmpty() || pText == node->Text() || fRenameOnWorker)
        return;
    const IItemIdListPtr list = node->AbsoluteItemIdList();
    const TIdListBuffer bytes = list ? list->WindowsPointer() : nullptr;
    if (!bytes || list->Depth() == 0)
        return;
    const IItemIdListPtr folder = list->GetParent();
    pf::IdListBytes relative = pf::idl::LastAsList(pf::IdSpan(*bytes));
    const QPersistentModelIndex index(pIndex);
    const QString oldText = node->Text();
    // Notifications wait until the node has its new name, then apply in their order.
    BeginRename();
    if (!folder->IsSlow()) {
        RenameDone(index, oldText, folder,
                   RenameItemIn(folder, relative, pText, fFileNameFormat, this));
        return;
    }
    // A folder on a network mount may not answer for a long time: the window goes on, the node
    // showing its new name until the answer.
    node->SetText(pText);
    fModel->NodeChanged(*node);
    fRenameIndex = index;
    fRenameOnWorker = true;
    auto result = std::make_shared<TKivRenameResult>();
    const QPointer<TKivShellTree> self(this);
    TAsyncProcedure::CreateAndQueue(
        [result, folder, relative = std::move(relative), text = pText, format = fFileNameFormat,
         owner = pf::WindowRef(static_cast<const QWidget*>(this))] {
            *result = RenameItemIn(folder, relative, text, format, owner);
        },
        nullptr,
        [self, result, folder, oldText] {
            if (!self)
                return;
            self->fRenameOnWorker = false;
            self->RenameDone(std::exchange(self->fRenameIndex, {}), oldText, folder, *result);
        });
}

void TKivShellTree::RenameDone(const QPersistentModelIndex& pIndex, const QString& pOldText,
                               const IItemIdListPtr& pFolder, const TKivRenameResult& pResult)
{
    TKivShellTreeNode* node = NodeOf(pIndex);
    if (!node || pResult.Unchanged || !pResult.Error.isEmpty()) {
        if (node) {
            node->SetText(pOldText);
            fModel->NodeChanged(*node);
        }
        if (node && !pResult.Error.isEmpty() && ShowErrorMessages())
            ReportRenameError(*fModel, static_cast<const QWidget*>(this), pResult.Error);
        EndRename();
        return;
    }
    const IItemIdListPtr newList =
        pFolder->Concat(TKivItemIdList::Create(pf::IdSpan(pResult.NewRelative)));
    const bool expanded = isExpanded(pIndex);
    // Its notification would only list the parent again.
    fOwnRenameEcho = newList;
    // In place, as a rename another program made.
    TakeNewName(*node, newList);
    node->Set(sit::Initialized, false);
    node->SetImageIndex(-1);
    node->SetSelectedImageIndex(-1);
    fModel->NodeChanged(*node);
    if (!fAutomaticRefresh || (node->Has(sit::IsRoot) && expanded))
        RefreshNode(*node, true, false);
    if (expanded)
        expand(pIndex);
    ReportOperation(sop::Rename, {pResult.OldPath}, pResult.NewPath);
    EndRename();
    // The link follows the new path.
    if (SelectionWithin(*node, false))
        SelectionChangeDone();
}

} // namespace kiv
