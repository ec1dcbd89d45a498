#pragma once

// The leading part of each record's place in the list's order, packed into one number: a sort
// compares these first, from an array that stays in the cache and moves with the merge, and
// reads the records (some two hundred bytes each, their names elsewhere again) only where two
// numbers tie. Two records whose leads differ are in the order of their leads; equal leads say
// nothing.

#include "core/views/KivListSort.h"

#include <cstdint>
#include <vector>

namespace kiv {

// One lead per record, or none when the sort's order cannot be packed (an order of the
// application's own, typed values, rows the folder gave no key, values of mixed kinds or too
// wide a range).
std::vector<std::uint64_t> ListSortLeads(const std::vector<TListSortRecord>& pRecords,
                                         const TListSortSpec& pSpec);

} // namespace kiv
