#pragma once

// How a shell list orders its rows. Each sort gives every row one record with what the
// comparison needs, fetched once (typed value, the folder's key for the column, texts); the
// comparison of two records then asks nobody, so a large list sorts on a worker and only the
// resulting order comes back to the user-interface thread.
//
// The order, for two rows A and B:
//  0. the parent folder's row first, whatever the direction;
//  1. folder-like rows (folders that are no archives) before the others;
//  2. typed values of the sort column, when the list is small enough and the column asks for it
//     (the desktop, or a slow column);
//  3. the name column of a folder that is not the Trash: the folder's own order (its key, or
//     CompareIDs(0) where it offers none);
//  4. any other column: 0 for the name column of the Trash, application columns by their texts
//     in natural order (a row without the text first), shell columns by the folder's order for
//     that column; a tie here is broken by the captions in natural order;
//  5. where the folder cannot tell (a failed comparison): the column's texts without regard to
//     case, else the captions in natural order;
// then the direction: a descending sort reverses 1–5 (so folders come last), never step 0.

#include "core/platform/IShellFolder.h"
#include "core/platform/SortOrder.h"
#include "core/views/KivItemBytes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kiv {

// More rows than this and typed values are not compared (the folder's order or texts instead).
inline constexpr std::size_t kTypedSortLimit = 25000;

// Whether a sort compares typed values (step 2): small lists of the desktop, or by a slow column.
constexpr bool SortsByTypedValues(std::size_t pRows, bool pDesktop, bool pSlowColumn)
{
    return pRows <= kTypedSortLimit && (pDesktop || pSlowColumn);
}

// What one sort is by: fixed while it runs.
struct TListSortSpec
{
    // The sort column's index among the list's columns (0 = the name column).
    int ColumnIndex = 0;
    // The folder's own index of the column; negative for a column of the application.
    int ShellIndex = 0;
    // Compare typed values (step 2): the list has at most kTypedSortLimit rows and the folder is
    // the desktop, or the column is slow. Decided by the list when it makes the records.
    bool TypedValues = false;
    // The column shows the item type: its texts are compared instead of its values in step 2.
    bool ItemTypeColumn = false;
    // The folder is the Trash: even its name column goes the generic way (step 4).
    bool Trash = false;
    // 1 ascending, -1 descending.
    int Direction = 1;
    // The folder, for rows whose folder has no key (CompareIDs on the records' items). Folders
    // may be used from any thread.
    pf::IShellFolderPtr Folder;
};

// One row, as the sort sees it.
struct TListSortRecord
{
    // The row's place before the sort.
    std::uint32_t Row = 0;
    bool ParentItem = false;
    bool FolderLike = false;
    // Step 2: the row's typed value of the sort column.
    pf::PropVariant Value;
    // The row's text in the sort column, when it has one (application columns, step 5, and the
    // item-type column in step 2).
    std::optional<QString> Text;
    // Steps 3 and 4: the folder's key of the row for the column; none where the folder offers
    // none (then Item is compared through the folder) or could not make one (step 5).
    std::optional<pf::SortKey> FolderKey;
    // The row's item relative to the folder, for CompareIDs when there is no key.
    TKivItemBytes Item;
    // LogicalSortKey of the caption (step 6 and the last fallback). Left empty where it is the
    // name part of FolderKey, which then stands for it (one string less per row).
    std::u16string Caption;
};

// -1, 0 or 1: the order of two rows for pSpec, direction applied.
int CompareListRecords(const TListSortRecord& pA, const TListSortRecord& pB,
                       const TListSortSpec& pSpec);

// The rows' new order: element i is the Row of the record that goes to place i. pCompare, when
// given, replaces the order of steps 1–6 (the application's own, before the direction); the
// parent row still comes first. Returns nothing when pStop asked to stop. The records stay where
// they are: the sort moves their indexes.
std::optional<std::vector<std::uint32_t>> SortListRecords(
    const std::vector<TListSortRecord>& pRecords, const TListSortSpec& pSpec,
    const std::function<int(const TListSortRecord&, const TListSortRecord&)>& pCompare = {},
    std::stop_token pStop = {});

} // namespace kiv
