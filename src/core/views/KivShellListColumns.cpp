/*
 * Keeps a list's columns in a vector in index order, each tied by SubItemIndex to the row sub-item
 * that holds its text. Columns are appended with SubItemIndex = index - 1, marked Remove, or moved
 * by their sub-item, and Rebuild brings them back to that numbering while returning where each
 * column's text was, so that the caller can remap its rows. GetColumnInsertPosition places a
 * column about to be shown by a place key. TKivColumnWidthMemory keeps one flat vector of widths,
 * kSlots per folder kind, beside one TFolderState per kind.
 */
#include "core/views/KivShellListColumns.h"

#include "core/base/KivExceptions.h"
#include "core/columns/ShellColumns.h"

#include <algorithm>

namespace kiv {

TKivShellListColumn& TKivShellListColumns::Add()
{
    // An id no other column of this collection has: the counter goes on past any taken.
    TShellColumnId id;
    // The counter is raised before use, so the first id after construction or Clear is
    // CreateCustomId(1); an id already taken, for instance one given to Add(pId), is skipped.
    do
        id = TShellColumns::CreateCustomId(++fNextColumnId);
    while (IndexOf(id) >= 0);
    return Add(id);
}

TKivShellListColumn& TKivShellListColumns::Add(const TShellColumnId& pId)
{
    if (IndexOf(pId) >= 0)
        throw EInvalidArgument(QStringLiteral("pPid must be unique."));
    TKivShellListColumn column;
    column.ShColumnId = pId;
    // Taken before the push, so the first column gets -1 (the caption), the second 0, and so on:
    // columns that are only appended keep SubItemIndex == index - 1.
    column.SubItemIndex = Count() - 1;
    fColumns.push_back(std::move(column));
    return fColumns.back();
}

void TKivShellListColumns::Delete(int pIndex)
{
    // Later columns keep their SubItemIndex, so unless the last column went, NeedsRebuild is true
    // until Rebuild.
    fColumns.erase(fColumns.begin() + pIndex);
}

void TKivShellListColumns::Clear()
{
    fColumns.clear();
    // The next Add() starts again at CreateCustomId(1).
    fNextColumnId = 0;
}

int TKivShellListColumns::IndexOf(const TShellColumnId& pId) const
{
    // A linear scan comparing with IsEqualShellColumnId; the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (TShellColumns::IsEqualShellColumnId(fColumns[static_cast<std::size_t>(i)].ShColumnId,
                                                pId))
            return i;
    return -1;
}

int TKivShellListColumns::IndexOfShellIndex(int pShellIndex) const
{
    // Application columns all have ShellIndex -1, so asking for -1 finds the first of them.
    for (int i = 0; i < Count(); ++i)
        if (fColumns[static_cast<std::size_t>(i)].ShellIndex == pShellIndex)
            return i;
    return -1;
}

int TKivShellListColumns::IndexOfSection(int pSection) const
{
    for (int i = 0; i < Count(); ++i)
        if (fColumns[static_cast<std::size_t>(i)].SubItemIndex + 1 == pSection)
            return i;
    return -1;
}

bool TKivShellListColumns::HasCustomColumns() const
{
    // Starts at index 1, since the first column is never counted; min() keeps the start at end()
    // for an empty collection.
    return std::any_of(fColumns.begin() + std::min<std::ptrdiff_t>(1, Count()), fColumns.end(),
                       [](const TKivShellListColumn& pColumn) { return pColumn.IsCustom(); });
}

bool TKivShellListColumns::IsCustomColumn(int pIndex) const
{
    // An index out of range gives false instead of throwing from at().
    return pIndex >= 0 && pIndex < Count() && (*this)[pIndex].IsCustom();
}

bool TKivShellListColumns::NeedsRebuild() const
{
    for (int i = 0; i < Count(); ++i) {
        const TKivShellListColumn& column = (*this)[i];
        // A column whose SubItemIndex is not index - 1 also means rows hold texts in another order
        // than the columns.
        if (column.Remove || column.SubItemIndex != i - 1)
            return true;
    }
    return false;
}

std::vector<int> TKivShellListColumns::Rebuild(bool pAfterAddition)
{
    // Works on a copy: fColumns stays as it was until the result is complete.
    std::vector<TKivShellListColumn> copies = fColumns;
    if (pAfterAddition)
        std::stable_sort(copies.begin(), copies.end(),
                         [](const TKivShellListColumn& pA, const TKivShellListColumn& pB) {
                             return pA.SubItemIndex < pB.SubItemIndex;
                         });
    std::erase_if(copies, [](const TKivShellListColumn& pColumn) { return pColumn.Remove; });
    std::vector<int> sources;
    sources.reserve(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // Recorded before renumbering. Example: Name -1, Size 0 (Remove), Mine 1, WriteTime 2
        // gives sources {-1, 1, 2}, and Mine and WriteTime become 0 and 1.
        sources.push_back(copies[i].SubItemIndex);
        copies[i].SubItemIndex = static_cast<int>(i) - 1;
    }
    fColumns = std::move(copies);
    return sources;
}

QString TKivShellListColumns::ToString() const
{
    QString text;
    for (int i = 0; i < Count(); ++i)
        text += QStringLiteral("%1%2: %3, SubItemIndex: %4")
                    .arg(QStringLiteral("\n"))
                    .arg(i)
                    .arg((*this)[i].Caption)
                    .arg((*this)[i].SubItemIndex);
    return text;
}

int GetColumnInsertPosition(const TKivShellListColumn& pColumn,
                            const std::vector<const TKivShellListColumn*>& pDisplayOrder)
{
    const auto key = [](const TKivShellListColumn& pOf) {
        if (pOf.FixedPosition >= 0)
            return pOf.FixedPosition;
        return pOf.ShellIndex >= 0 ? pOf.ShellIndex : 320;
    };
    const int own = key(pColumn);
    // Scans from the right. Example: keys 0, 1 (pinned), 2 and a new key 1: key 2 is not smaller,
    // the pinned 1 is equal, so the result is 2.
    for (int i = static_cast<int>(pDisplayOrder.size()) - 1; i >= 0; --i) {
        const TKivShellListColumn& other = *pDisplayOrder[static_cast<std::size_t>(i)];
        const int theirs = key(other);
        if (theirs < own || (theirs == own && other.FixedPosition >= 0))
            return i + 1;
    }
    return 0;
}

TKivColumnWidthMemory::TKivColumnWidthMemory()
    : fWidths(static_cast<std::size_t>(kKivShellFolderCount) * kSlots, kNeverSet)
{
    for (TFolderState& state : fStates)
        state.SortColumn = TShellColumns::Name();
}

int TKivColumnWidthMemory::Width(int pFolderKind, int pShellIndex) const
{
    // Out of the slots reads as never set.
    if (pShellIndex < 0 || pShellIndex >= kSlots)
        return kNeverSet;
    // Row Kind(pFolderKind) of the flat vector; Kind masks with 127 and folds into
    // kKivShellFolderCount.
    return fWidths[static_cast<std::size_t>(Kind(pFolderKind) * kSlots + pShellIndex)];
}

void TKivColumnWidthMemory::SetWidth(int pFolderKind, int pShellIndex, int pWidth)
{
    // An index out of the slots is ignored.
    if (pShellIndex >= 0 && pShellIndex < kSlots)
        fWidths[static_cast<std::size_t>(Kind(pFolderKind) * kSlots + pShellIndex)] = pWidth;
}

std::optional<int> TKivColumnWidthMemory::WidthToRestore(int pFolderKind, int pShellIndex) const
{
    const int width = Width(pFolderKind, pShellIndex);
    // Only a negated hidden width gives a result: -140 gives 140; 0, a positive width or kNeverSet
    // give nothing.
    if (width < 0 && width != kNeverSet)
        return -width;
    return std::nullopt;
}

void TKivColumnWidthMemory::Reset(int pFolderKind)
{
    const auto first = fWidths.begin() + Kind(pFolderKind) * kSlots;
    std::fill(first, first + kSlots, kNeverSet);
    // SortColumn and HighestShellIndex of the kind are left as they were.
    fStates[static_cast<std::size_t>(Kind(pFolderKind))].ColumnsInitialised = false;
}

TKivColumnWidthMemory::TFolderState& TKivColumnWidthMemory::State(int pFolderKind)
{
    return fStates[static_cast<std::size_t>(Kind(pFolderKind))];
}

} // namespace kiv
