#pragma once

// The list's selected items as the commands see them: in row order, the parent folder's row left
// out (it stands for no item to carry). User-interface thread only.

#include "core/idlist/KivItemIdList.h"
#include "ui/views/KivShellList.h"

template <typename F> void ForEachSelectedItem(const kiv::TKivShellList& pList, F&& pVisit)
{
    const int selected = pList.SelectedCount();
    int seen = 0;
    for (int row = 0; row < pList.Model().Count() && seen < selected; ++row) {
        if (!pList.IsItemSelected(row))
            continue;
        ++seen;
        if (pList.IsParentFolderRow(row))
            continue;
        if (const kiv::IItemIdListPtr item = pList.ItemIdListOf(row))
            pVisit(item);
    }
}
