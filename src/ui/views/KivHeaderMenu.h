#pragma once

// What the column header's context menu offers: every column the folder has that is worth
// offering (shown ones always; the rest unless the folder keeps them for a secondary list), each
// title once, checked when shown, the Name column fixed; then the application's own columns;
// then the entry for more columns. Built anew whenever the columns change.
//
// User-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/folder/FolderColumns.h"

#include <QString>

#include <functional>
#include <vector>

class QMenu;

namespace kiv {

class IKivShellColumnProvider;
class TKivShellListColumns;

struct THeaderMenuEntry
{
    TShellColumnId Id;
    QString Title;
    bool Checked = false;
    bool Enabled = true;
};

// The column entries, in the folder's order and then the application's columns.
// pColumnInfo: a column's info as the list shows it (the provider's, through the
// application's OnGetColumnInfo).
std::vector<THeaderMenuEntry>
HeaderMenuEntries(const IKivShellColumnProvider& pProvider, const IItemIdListPtr& pFolder,
                  const TKivShellListColumns& pColumns,
                  const std::function<TColumnInfo(const TShellColumnId&)>& pColumnInfo);

// The caption of the entry for more columns: the platform's text, or "Additional...".
QString MoreColumnsCaption();

// Fills pMenu with pEntries as check items, a separator and the entry for more columns (which
// stays disabled until a column chooser exists). pToggle gets the entry's id and its new check
// state.
void FillHeaderMenu(QMenu& pMenu, const std::vector<THeaderMenuEntry>& pEntries,
                    const std::function<void(const TShellColumnId&, bool)>& pToggle);

} // namespace kiv
