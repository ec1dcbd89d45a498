/*
 * Orders a shell list's rows from prepared records, so no comparison calls back into the list.
 * CompareAscending applies steps 1 to 6 and CompareListRecords adds the parent-row rule and the
 * direction. SortListRecords sorts small index entries whose 64-bit leads, from ListSortLeads,
 * settle most pairs without touching a record. Ties in the leads fall through to
 * CompareListRecords, or to the caller's comparison when one is given. A stop request is checked
 * every 4096 comparisons and again after the sort, and either check discards the result.
 */
#include "core/views/KivListSort.h"

#include "core/platform/HResult.h"
#include "core/views/KivListSort_p.h"

#include <algorithm>

namespace kiv {
namespace {

int Sign(int pValue)
{
    // Maps any int to -1, 0 or 1; for example 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
    return (pValue > 0) - (pValue < 0);
}

const std::u16string& CaptionOf(const TListSortRecord& pRecord)
{
    // An empty caption with a key means the record left its caption out because the key's name
    // stands for it, so that name is compared instead.
    return pRecord.Caption.empty() && pRecord.FolderKey ? pRecord.FolderKey->Name : pRecord.Caption;
}

int CompareCaptions(const TListSortRecord& pA, const TListSortRecord& pB)
{
    // Both strings are LogicalSortKey forms, so a plain code-unit compare yields their natural
    // order.
    return Sign(CaptionOf(pA).compare(CaptionOf(pB)));
}

// Step 5: the column's texts when both rows have one, else the captions.
int CompareTexts(const TListSortRecord& pA, const TListSortRecord& pB, const TListSortSpec& pSpec)
{
    if (pSpec.ColumnIndex > 0 && pA.Text && pB.Text)
        return Sign(QString::compare(*pA.Text, *pB.Text, Qt::CaseInsensitive));
    return CompareCaptions(pA, pB);
}

// The folder's order of the two rows for its column pShellIndex; nothing when it cannot tell.
std::optional<int> FolderOrder(const TListSortRecord& pA, const TListSortRecord& pB,
                               const TListSortSpec& pSpec, int pShellIndex)
{
    // Keys are used only when both rows have one; a mixed pair goes through CompareIDs on the raw
    // items instead.
    if (pA.FolderKey && pB.FolderKey)
        return pf::CompareSortKeys(*pA.FolderKey, *pB.FolderKey);
    if (!pSpec.Folder)
        return std::nullopt;
    const auto a = pf::IdSpan::FromUntrusted(pA.Item.Data(), pA.Item.Size());
    const auto b = pf::IdSpan::FromUntrusted(pB.Item.Data(), pB.Item.Size());
    if (!a || !b)
        return std::nullopt;
    // CompareIDs reports its order in the result's code, which is read as a signed 16-bit value: a
    // code of 0xFFFF becomes -1 and so A before B.
    const pf::HResult result =
        pSpec.Folder->CompareIDs(static_cast<std::uint32_t>(pShellIndex), *a, *b);
    if (pf::Failed(result))
        return std::nullopt;
    return Sign(static_cast<std::int16_t>(pf::HResultCode(result)));
}

// Steps 1–6, ascending.
int CompareAscending(const TListSortRecord& pA, const TListSortRecord& pB,
                     const TListSortSpec& pSpec)
{
    if (pA.FolderLike != pB.FolderLike)
        return pA.FolderLike ? -1 : 1;
    // A typed comparison is final: its ties are not broken by the captions.
    if (pSpec.TypedValues) {
        if (pSpec.ItemTypeColumn)
            return pf::ComparePropVariants(pA.Text ? pf::PropVariant(*pA.Text) : pf::PropVariant(),
                                           pB.Text ? pf::PropVariant(*pB.Text) : pf::PropVariant());
        return pf::ComparePropVariants(pA.Value, pB.Value);
    }
    // The Trash is excluded here, so its name column falls through with order 0 and ends at the
    // captions.
    if (pSpec.ShellIndex == 0 && !pSpec.Trash) {
        const std::optional<int> order = FolderOrder(pA, pB, pSpec, 0);
        return order ? *order : CompareTexts(pA, pB, pSpec);
    }
    int order = 0;
    if (pSpec.ShellIndex < 0) {
        // An application column: a row without the text first.
        if (!pA.Text || !pB.Text)
            order = pA.Text ? 1 : (pB.Text ? -1 : 0);
        else
            order = pf::CompareLogical(*pA.Text, *pB.Text);
    } else if (pSpec.ShellIndex > 0) {
        // A failed folder comparison goes to the column texts, skipping the caption tie-break
        // below.
        const std::optional<int> byFolder = FolderOrder(pA, pB, pSpec, pSpec.ShellIndex);
        if (!byFolder)
            return CompareTexts(pA, pB, pSpec);
        order = *byFolder;
    }
    return order != 0 ? order : CompareCaptions(pA, pB);
}

} // namespace

int CompareListRecords(const TListSortRecord& pA, const TListSortRecord& pB,
                       const TListSortSpec& pSpec)
{
    // Decided before the direction is applied, so a descending sort never moves the parent row
    // from the top.
    if (pA.ParentItem != pB.ParentItem)
        return pA.ParentItem ? -1 : 1;
    return CompareAscending(pA, pB, pSpec) * (pSpec.Direction < 0 ? -1 : 1);
}

std::optional<std::vector<std::uint32_t>>
SortListRecords(const std::vector<TListSortRecord>& pRecords, const TListSortSpec& pSpec,
                const std::function<int(const TListSortRecord&, const TListSortRecord&)>& pCompare,
                std::stop_token pStop)
{
    // Every so many comparisons the sort looks whether it is still wanted.
    std::uint32_t untilLook = 0;
    struct TStopped
    {
    };
    const auto less = [&](const TListSortRecord& pA, const TListSortRecord& pB) {
        // The counter wraps at 4096, so the stop token is read once per 4096 comparisons.
        if (++untilLook == 4096) {
            untilLook = 0;
            if (pStop.stop_requested())
                throw TStopped{};
        }
        if (!pCompare)
            return CompareListRecords(pA, pB, pSpec) < 0;
        // Same rule as CompareListRecords: true only when A is the parent row, so the parent still
        // comes first under the caller's comparison.
        if (pA.ParentItem != pB.ParentItem)
            return pA.ParentItem;
        return pCompare(pA, pB) * (pSpec.Direction < 0 ? -1 : 1) < 0;
    };
    // Entries, not records, move: a record is some two hundred bytes, an entry sixteen, and
    // most comparisons end at the entries' leads.
    const std::vector<std::uint64_t> leads =
        pCompare ? std::vector<std::uint64_t>() : ListSortLeads(pRecords, pSpec);
    struct TEntry
    {
        std::uint64_t Lead;
        std::uint32_t Index;
    };
    std::vector<TEntry> entries(pRecords.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        entries[i] = {leads.empty() ? 0 : leads[i], i};
    try {
        // Stable: rows the order calls equal keep their places.
        std::stable_sort(entries.begin(), entries.end(), [&](const TEntry& pA, const TEntry& pB) {
            // With a caller's comparison, leads is empty and every Lead is 0, so each pair reaches
            // less.
            if (pA.Lead != pB.Lead)
                return pA.Lead < pB.Lead;
            return less(pRecords[pA.Index], pRecords[pB.Index]);
        });
    } catch (const TStopped&) {
        // The exception is the only way out of std::stable_sort partway through; the half-sorted
        // entries are discarded.
        return std::nullopt;
    }
    // Catches a stop requested after the last check inside the sort, which with fewer than 4096
    // comparisons may be none.
    if (pStop.stop_requested())
        return std::nullopt;
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order[i] = pRecords[entries[i].Index].Row;
    return order;
}

} // namespace kiv
