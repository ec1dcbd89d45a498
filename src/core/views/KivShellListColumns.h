#pragma once

// The columns of a shell list in report view: one object per column, in a collection that maps
// each column to the sub-item of the rows that holds its text, and the list's memory of column
// widths per kind of folder. What a folder offers comes from the column provider; sorting by a
// column is the list's (KivListSort).
//
// Sub-items: the first column shows the row's caption (SubItemIndex -1); sub-item k of every row
// holds the text of the column whose SubItemIndex is k. A header section is a column's
// SubItemIndex + 1. A column of the folder (ShellIndex >= 0) is removed when hidden; only the
// application's own columns are hidden in place (width 0, their width remembered).
//
// User-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/folder/FolderColumns.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace kiv {

struct TKivShellListColumn
{
    // The folder's index of the column; -1 for a column of the application.
    int ShellIndex = -1;
    int SubItemIndex = -1;
    // The width before the column was hidden.
    int FormerWidth = 100;
    bool Visible = true;
    bool SubItemsDirty = false;
    // Pinned to this place among the columns (an application column left of the folder's);
    // -1: none.
    int FixedPosition = -1;
    // Goes at the next rebuild.
    bool Remove = false;
    TShellColumnId ShColumnId;
    QString Caption;
    int Width = 100;
    // 0: no limit; a hidden application column is held at 1.
    int MaxWidth = 0;
    TAlignment Alignment = TAlignment::taLeftJustify;

    bool IsCustom() const { return ShellIndex < 0; }
};

class TKivShellListColumns
{
public:
    // A new application column with the next id of the collection's counter.
    TKivShellListColumn& Add();
    // A new column for pId; EInvalidArgument "pPid must be unique." when it is there already.
    TKivShellListColumn& Add(const TShellColumnId& pId);
    void Delete(int pIndex);
    // No columns, and the counter of application ids starts again.
    void Clear();

    int Count() const { return static_cast<int>(fColumns.size()); }
    TKivShellListColumn& operator[](int pIndex)
    {
        return fColumns.at(static_cast<std::size_t>(pIndex));
    }
    const TKivShellListColumn& operator[](int pIndex) const
    {
        return fColumns.at(static_cast<std::size_t>(pIndex));
    }

    // The index of the column, or -1.
    int IndexOf(const TShellColumnId& pId) const;
    int IndexOfShellIndex(int pShellIndex) const;
    // The column whose header section is pSection (SubItemIndex + 1), or -1.
    int IndexOfSection(int pSection) const;
    // A column other than the first that belongs to the application.
    bool HasCustomColumns() const;
    bool IsCustomColumn(int pIndex) const;

    // The display order (ids, left to right) to come back to after a rebuild.
    void StoreCurrentColumnOrder(std::vector<TShellColumnId> pOrder)
    {
        fColumnOrder = std::move(pOrder);
    }
    void ResetStoredColumnOrder() { fColumnOrder.clear(); }
    const std::vector<TShellColumnId>& StoredColumnOrder() const { return fColumnOrder; }

    // Needed when a column is marked Remove or a column's SubItemIndex is not its index - 1.
    bool NeedsRebuild() const;
    // Drops the columns marked Remove and numbers the others again (SubItemIndex = index - 1);
    // after an addition the columns are first put in the order of their sub-items. Returns, for
    // each new column, the sub-item its text was in (-1: the caption), so that the rows can be
    // remapped the same way.
    std::vector<int> Rebuild(bool pAfterAddition);

    // Per column "\n<index>: <caption>, SubItemIndex: <k>", for the debug log.
    QString ToString() const;

private:
    std::vector<TKivShellListColumn> fColumns;
    std::uint32_t fNextColumnId = 0;
    std::vector<TShellColumnId> fColumnOrder;
};

// Where a column goes when it is shown: pDisplayOrder holds the other columns left to right.
// A column's place key is its FixedPosition, else its ShellIndex, else 320 (application columns
// last); the new column goes right after the rightmost column whose key is smaller than its own,
// or equal when that column is pinned; at 0 when there is none. So columns stand in the folder's
// own order.
int GetColumnInsertPosition(const TKivShellListColumn& pColumn,
                            const std::vector<const TKivShellListColumn*>& pDisplayOrder);

// The widths a list remembers per kind of folder (the special folder's ordinal masked with 127)
// and folder column (shell index up to 320), with what it knows of each kind's columns.
class TKivColumnWidthMemory
{
public:
    // The last width of a visible column; its negative for a column that was hidden; 0 for a
    // column just added.
    static constexpr int kNeverSet = -3;
    static constexpr int kSlots = 321;

    struct TFolderState
    {
        bool ColumnsInitialised = false;
        TShellColumnId SortColumn;
        // The highest folder column index in use; 0: not yet set.
        int HighestShellIndex = 0;
    };

    TKivColumnWidthMemory();

    int Width(int pFolderKind, int pShellIndex) const;
    void SetWidth(int pFolderKind, int pShellIndex, int pWidth);
    // The width a column hidden before comes back with, or nothing.
    std::optional<int> WidthToRestore(int pFolderKind, int pShellIndex) const;
    // Every slot of the kind back to kNeverSet, and its columns not initialised.
    void Reset(int pFolderKind);
    TFolderState& State(int pFolderKind);

private:
    static int Kind(int pFolderKind) { return (pFolderKind & 127) % kKivShellFolderCount; }

    std::vector<int> fWidths;
    std::array<TFolderState, kKivShellFolderCount> fStates;
};

} // namespace kiv
