/*
 * Drag-and-drop hooks of the folder tree: the tree is its own and only view, a drop goes to a
 * folder through its parent's shell folder and its last id bytes, a drag carries the selected
 * folder, and finished drops and drags reach OnOperation with flags for the effect.
 */
#include "ui/views/KivListItemDelegate.h"
#include "ui/views/KivShellTree.h"

#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"

namespace kiv {

std::vector<QAbstractItemView*> TKivShellTree::DragDropViews() const
{
    return {const_cast<TKivShellTree*>(this)};
}

QAbstractItemView& TKivShellTree::ActiveDragDropView() const
{
    return *const_cast<TKivShellTree*>(this);
}

// Any miss (no node, not a folder, invalid item, failed bind) returns an empty spot.
TKivDropSpot TKivShellTree::DropSpotAt(QPoint pPoint)
{
    TKivDropSpot spot;
    const QModelIndex index = indexAt(pPoint);
    const TKivShellTreeNode* node = NodeOf(index);
    if (!node || !node->IsFolder())
        return spot;
    const IItemIdListPtr item = node->AbsoluteItemIdList();
    if (!item || item->IsInvalid())
        return spot;
    // The folder's parent hands out its drop target.
    pf::IShellFolderPtr parent;
    pf::IdListBytes last;
    const TIdListBuffer bytes = item->WindowsPointer();
    if (!bytes ||
        pf::Failed(pf::Platform().Namespace().BindToParent(pf::IdSpan(*bytes), parent, last)) ||
        !parent)
        return spot;
    // Column 0, so the highlight marks the row's node whatever column was hit.
    spot.Index = index.siblingAtColumn(0);
    spot.Folder = parent;
    spot.Child = std::move(last);
    spot.Destination = item->Path();
    return spot;
}

void TKivShellTree::AddDragItems(IItemIdListCollection& pFiles)
{
    if (const TKivShellTreeNode* node = Selected())
        if (const IItemIdListPtr item = node->AbsoluteItemIdList())
            pFiles.Add(item);
}

void TKivShellTree::MarkDropSpot(const QModelIndex& pIndex)
{
    // Repaints only when the highlighted index changes.
    if (fDelegate->DropHighlight() == pIndex)
        return;
    fDelegate->SetDropHighlight(pIndex);
    viewport()->update();
}

void TKivShellTree::DragHover(const QModelIndex& pIndex)
{
    // A folder the pointer rests on opens, so the drag can go on into it.
    if (pIndex.isValid() && !isExpanded(pIndex) && model()->hasChildren(pIndex))
        expand(pIndex);
}

void TKivShellTree::Dropped(const QStringList& pFiles, const QString& pDestination,
                            TKivDropEffect pEffect)
{
    // deMove yields Drop|Move, deCopy Drop|Copy; any other effect reports Drop alone.
    TKivShellOperations operations = sop::Drop;
    if (pEffect == TKivDropEffect::deMove)
        operations |= sop::Move;
    else if (pEffect == TKivDropEffect::deCopy)
        operations |= sop::Copy;
    if (OnOperation)
        OnOperation(*this, operations, pFiles, pDestination);
}

void TKivShellTree::Dragged(const QStringList& pFiles, TKivDropEffect pEffect)
{
    TKivShellOperations operations = sop::Drag;
    // Only a move adds a flag; a drag has no destination, so an empty one is passed.
    if (pEffect == TKivDropEffect::deMove)
        operations |= sop::Move;
    if (OnOperation)
        OnOperation(*this, operations, pFiles, QString());
}

} // namespace kiv
