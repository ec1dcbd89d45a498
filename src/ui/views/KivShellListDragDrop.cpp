/*
 * Implements the shell list's drag-and-drop hooks: which views take part, where a drop lands, what
 * a drag carries, how the drop target is highlighted, and how finished drags and drops are
 * reported. DropSpotAt sends drops on the parent row to the parent folder and drops on folder-like
 * rows into that row, and anywhere else to the folder shown. Dropped and Dragged turn the drop
 * effect into operation flags for OperationCompleted.
 */
#include "ui/views/KivListItemDelegate.h"
#include "ui/views/KivShellList.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"

#include <QAbstractItemView>

namespace kiv {

std::vector<QAbstractItemView*> TKivShellList::DragDropViews() const
{
    // Both the report view and the icon view take part.
    return {&ReportView(), &IconView()};
}

TKivDropSpot TKivShellList::DropSpotAt(QPoint pPoint)
{
    TKivDropSpot spot;
    const QModelIndex index = ActiveView().indexAt(pPoint);
    // Rows are checked against the model's count, so an index past the model's items falls through
    // to the folder shown.
    if (index.isValid() && index.row() < Model().Count()) {
        const TKivCheckableListItem& item = Model().Item(index.row());
        if (IsParentRow(item)) {
            // The parent folder's row takes drops into the parent.
            pf::IShellFolderPtr parent;
            pf::IdListBytes last;
            // BindToParent splits the parent row's id list into its folder and its last item; if
            // that fails, the drop goes to the folder shown.
            if (pf::Succeeded(pf::Platform().Namespace().BindToParent(
                    item.Relative().Span(), parent, last)) &&
                parent) {
                spot.Index = index.siblingAtColumn(0);
                spot.Folder = parent;
                spot.Child = std::move(last);
                spot.Destination = ItemIdListOf(index.row())->Path();
                return spot;
            }
        } else if (IsFolderLikeRow(item) && fShellFolder) {
            spot.Index = index.siblingAtColumn(0);
            spot.Folder = fShellFolder;
            spot.Child = item.Relative().ToBytes();
            spot.Destination = ItemIdListOf(index.row())->Path();
            return spot;
        }
    }
    // Anywhere else the folder shown takes the drop.
    spot.Folder = fShellFolder;
    spot.Destination = Path();
    return spot;
}

void TKivShellList::AddDragItems(IItemIdListCollection& pFiles)
{
    const IItemIdListCollectionPtr selected = SelectedItems();
    pFiles.Add(*selected);
}

void TKivShellList::MarkDropSpot(const QModelIndex& pIndex)
{
    // The same index is not marked twice, which saves a viewport repaint.
    if (Delegate().DropHighlight() == pIndex)
        return;
    Delegate().SetDropHighlight(pIndex);
    ActiveView().viewport()->update();
}

void TKivShellList::Dropped(const QStringList& pFiles, const QString& pDestination,
                            TKivDropEffect pEffect)
{
    // Only drops into the folder shown select their arrivals, by the last path segment of each
    // file.
    if (!pDestination.isEmpty() && pDestination == Path()) {
        // What arrives here is selected when its rows come.
        QStringList names;
        for (const QString& file : pFiles)
            names << file.section(QLatin1Char('/'), -1);
        SetDroppedFiles(names);
    }
    TKivShellOperations operations = sop::Drop;
    // Any effect other than move or copy reports the drop alone.
    if (pEffect == TKivDropEffect::deMove)
        operations |= sop::Move;
    else if (pEffect == TKivDropEffect::deCopy)
        operations |= sop::Copy;
    OperationCompleted(operations, pFiles, pDestination);
}

void TKivShellList::Dragged(const QStringList& pFiles, TKivDropEffect pEffect)
{
    // A drag reports Move only; a copying drag carries no effect flag.
    TKivShellOperations operations = sop::Drag;
    if (pEffect == TKivDropEffect::deMove)
        operations |= sop::Move;
    OperationCompleted(operations, pFiles, QString());
}

} // namespace kiv
