#include "app/commands/SelectionCommands.h"

#include "core/idlist/ItemIdListCollection.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

TSelectionCommands::TSelectionCommands(kiv::TKivShellList& pList, kiv::TKivShellTree& pTree)
    : fList(pList)
    , fTree(pTree)
{
}

void TSelectionCommands::KivDragFiles1BeginOleDrag(kiv::TKivDragFiles&, Qt::MouseButton,
                                                   kiv::IItemIdListCollection& pFiles,
                                                   kiv::TKivDropEffect&)
{
    const int selected = fList.SelectedCount();
    int seen = 0;
    for (int row = 0; row < fList.Model().Count() && seen < selected; ++row) {
        if (!fList.IsItemSelected(row))
            continue;
        ++seen;
        // The parent folder's row stands for no item to carry.
        if (fList.IsParentFolderRow(row))
            continue;
        if (const kiv::IItemIdListPtr item = fList.ItemIdListOf(row))
            pFiles.Add(item);
    }
}

void TSelectionCommands::KivDragFiles2BeginOleDrag(kiv::TKivDragFiles&, Qt::MouseButton,
                                                   kiv::IItemIdListCollection& pFiles,
                                                   kiv::TKivDropEffect&)
{
    if (const kiv::IItemIdListPtr item = fTree.SelectedItemIdList(); item && !item->IsInvalid())
        pFiles.Add(item);
}
