#pragma once

// What a sort takes of a list's rows on the user-interface thread, and the sort records made
// from it on any thread. The snapshot is what must be quick: per row one shared item (one atomic
// increment) and its flags; the captions the application set, as sort keys, only for the rows
// that have one. The records ask the folder for each row's key (IShellFolder::GetSortKey), which
// is the slow part, and can run on a worker since the snapshot shares nothing mutable with the
// rows.

#include "core/views/KivListSort.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace kiv {

class TKivShellListModel;

struct TListSortSnapshotRow
{
    TKivItemBytes Item;
    // The row's sit:: flags.
    std::uint32_t Flags = 0;
};

struct TListSortSnapshot
{
    // In the list's order: the row is the index.
    std::vector<TListSortSnapshotRow> Rows;
    // LogicalSortKey of the captions the application set, by row.
    std::vector<std::pair<std::uint32_t, std::u16string>> CaptionKeys;
    // The model's RowGeneration when the snapshot was taken.
    std::uint64_t Generation = 0;
};

// User-interface thread only.
TListSortSnapshot TakeListSortSnapshot(const TKivShellListModel& pModel);

// Takes the snapshot a slice at a time, so that each user-interface event stays short: adds up
// to pRows more rows to pSnapshot and answers whether it now holds them all. Rows that changed
// since the snapshot began (the model's RowGeneration moved on) start it again. User-interface
// thread only.
bool ContinueListSortSnapshot(TListSortSnapshot& pSnapshot, const TKivShellListModel& pModel,
                              std::size_t pRows);

// One record per snapshot row: parent and folder-like from the flags, the folder's key for the
// sort column, the caption's key (the application's caption, else the key's name, else the
// folder's name of the item). No texts or typed values: those live in the rows. Any thread (the
// folder may be used from any); empty when pStop asked to stop.
// A folder that is no archive: what sorts before the files.
bool IsFolderLike(pf::IShellFolder& pFolder, pf::IdSpan pItem);

std::vector<TListSortRecord> MakeListSortRecords(const TListSortSnapshot& pSnapshot,
                                                 const TListSortSpec& pSpec,
                                                 std::stop_token pStop = {});

// The record of one row of the model, as MakeListSortRecords makes it. User-interface thread.
TListSortRecord MakeListSortRecordOf(const TKivShellListModel& pModel, int pRow,
                                     const TListSortSpec& pSpec);

} // namespace kiv
