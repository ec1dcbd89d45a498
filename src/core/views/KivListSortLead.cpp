#include "core/views/KivListSort_p.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace kiv {
namespace {

// From the top: not the parent row (1 bit); then, turned around for a descending sort, not
// folder-like (1 bit), the key's group (6 bits) and a payload (56 bits): the key's value above
// the smallest one, or where no row has a value, three characters of the name after the part
// all names share.
constexpr int kPayloadBits = 56;
constexpr int kGroups = 64;
constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << kPayloadBits) - 1;
constexpr std::uint64_t kOrderedMask = (std::uint64_t{1} << 63) - 1;

// The value as a number that orders as ComparePropVariants does within one kind: integers of
// any width (no unsigned beyond the signed range), or times.
std::optional<std::int64_t> Packable(const pf::PropVariant& pValue, std::size_t pKind)
{
    if (pValue.index() != pKind)
        return std::nullopt;
    return std::visit(
        [](const auto& pHeld) -> std::optional<std::int64_t> {
            using T = std::decay_t<decltype(pHeld)>;
            constexpr auto kSignedMax =
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            if constexpr (std::is_same_v<T, pf::FileTime>)
                return pHeld.Ticks <= kSignedMax
                           ? std::optional<std::int64_t>(static_cast<std::int64_t>(pHeld.Ticks))
                           : std::nullopt;
            else if constexpr (std::is_same_v<T, std::uint64_t>)
                return pHeld <= kSignedMax
                           ? std::optional<std::int64_t>(static_cast<std::int64_t>(pHeld))
                           : std::nullopt;
            else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
                return static_cast<std::int64_t>(pHeld);
            else
                return std::nullopt;
        },
        pValue);
}

// The payloads of the values, or none when they do not pack.
std::optional<std::vector<std::uint64_t>>
ValuePayloads(const std::vector<TListSortRecord>& pRecords)
{
    const std::size_t kind = pRecords.front().FolderKey->Value.index();
    std::vector<std::int64_t> values(pRecords.size());
    for (std::size_t i = 0; i < pRecords.size(); ++i) {
        const auto value = Packable(pRecords[i].FolderKey->Value, kind);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const std::int64_t lowest = *low;
    if (static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(lowest) > kPayloadMask)
        return std::nullopt;
    std::vector<std::uint64_t> payloads(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        payloads[i] = static_cast<std::uint64_t>(values[i]) - static_cast<std::uint64_t>(lowest);
    return payloads;
}

// Three characters of each name after the part all share (0 past a name's end, which orders a
// name before the longer ones it starts).
std::vector<std::uint64_t> NamePayloads(const std::vector<TListSortRecord>& pRecords)
{
    const std::u16string& first = pRecords.front().FolderKey->Name;
    std::size_t shared = first.size();
    for (const TListSortRecord& record : pRecords) {
        const std::u16string& name = record.FolderKey->Name;
        shared = std::min(shared, name.size());
        shared = static_cast<std::size_t>(
            std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(shared),
                          name.begin())
                .first -
            first.begin());
    }
    std::vector<std::uint64_t> payloads(pRecords.size());
    for (std::size_t i = 0; i < pRecords.size(); ++i) {
        const std::u16string& name = pRecords[i].FolderKey->Name;
        std::uint64_t payload = 0;
        for (std::size_t k = shared; k < shared + 3; ++k)
            payload = payload << 16 | (k < name.size() ? name[k] : 0u);
        payloads[i] = payload;
    }
    return payloads;
}

} // namespace

std::vector<std::uint64_t> ListSortLeads(const std::vector<TListSortRecord>& pRecords,
                                         const TListSortSpec& pSpec)
{
    // Only the folder's keys pack: steps 1 and 3, or 4 for the folder's other columns.
    const bool byFolder = pSpec.ShellIndex > 0 || (pSpec.ShellIndex == 0 && !pSpec.Trash);
    if (pRecords.empty() || pSpec.TypedValues || !byFolder)
        return {};
    bool anyValue = false;
    for (const TListSortRecord& record : pRecords) {
        if (!record.FolderKey || record.FolderKey->Group < 0 || record.FolderKey->Group >= kGroups)
            return {};
        anyValue = anyValue || !std::holds_alternative<std::monostate>(record.FolderKey->Value);
    }
    std::optional<std::vector<std::uint64_t>> payloads =
        anyValue ? ValuePayloads(pRecords) : NamePayloads(pRecords);
    if (!payloads)
        return {};
    std::vector<std::uint64_t> leads = std::move(*payloads);
    for (std::size_t i = 0; i < leads.size(); ++i) {
        const TListSortRecord& record = pRecords[i];
        std::uint64_t ordered =
            std::uint64_t{!record.FolderLike} << 62 |
            static_cast<std::uint64_t>(record.FolderKey->Group) << kPayloadBits | leads[i];
        if (pSpec.Direction < 0)
            ordered = ~ordered & kOrderedMask;
        leads[i] = std::uint64_t{!record.ParentItem} << 63 | ordered;
    }
    return leads;
}

} // namespace kiv
