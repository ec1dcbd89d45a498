#pragma once

// Sorts the rows of a shell list model without stalling the user-interface thread. A small list
// sorts at once on that thread (records, SortListRecords, ApplyOrder). A large one gives the
// thread only a snapshot of its rows (shared item bytes and flags), a slice per event; a worker
// asks the folder for the keys and sorts, and the new order comes back as one ApplyOrder. When
// the rows changed meanwhile (the model's RowGeneration moved on), the sort starts again from
// the rows as they are. A newer Sort cancels an older one.
//
// Lists that need what only the rows hold sort on the user-interface thread whatever their
// size: an application column (its texts), typed values, and an order of the application's own
// (OnCompare).
//
// Owned by the list that owns the model, and destroyed before the model; user-interface thread
// only. Destroying it cancels the worker's sort, whose result then never reaches the model.

#include "core/views/KivListSort.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class TKivShellListModel;
class TCancellationToken;

enum class TListSortStage
{
    // Before the rows are read: the application may still set captions and flags.
    ssBeforeSort,
    // After the new order is in the model (once per Sort, however often it started again).
    ssAfterSort,
};

class TKivListSorter
{
public:
    // Up to this many rows sort on the user-interface thread: some 5 ms for the name column of
    // a file folder (bench_listview: 2.3 ms for 5,000 rows, 12 ms for 20,000), under the 8 ms
    // we allow a click, with room for a slower or busier machine.
    static constexpr std::size_t kDefaultInlineLimit = 10000;
    // Rows of a large list's snapshot taken in one user-interface event: some 3 ms where the
    // rows lie all over memory (a million take 80 to 100 ms, bench_listview).
    static constexpr std::size_t kSnapshotSlice = 32768;

    explicit TKivListSorter(TKivShellListModel& pModel);
    ~TKivListSorter();
    TKivListSorter(const TKivListSorter&) = delete;
    TKivListSorter& operator=(const TKivListSorter&) = delete;

    // Sorts the model by pSpec: at once, or later from a worker (then Sorting() until done).
    void Sort(TListSortSpec pSpec);
    // Puts the row pRow where pSpec's order wants it, the other rows being in that order already
    // (one row changed): a binary search among them and one move. Sorts instead where only a
    // whole sort can tell: a sort under way, the application's order, typed values, an
    // application column.
    void Place(TListSortSpec pSpec, int pRow);
    // Rows from pFirst on came at the end, those before are in order: each new one goes to its
    // place among them in turn. Sorts instead where Place would.
    void PlaceTail(TListSortSpec pSpec, int pFirst);
    // Drops a worker's sort: its order, and OnSort(ssAfterSort), never come.
    void Cancel() noexcept;
    bool Sorting() const { return fJob != nullptr; }

    std::size_t InlineLimit() const { return fInlineLimit; }
    // Tests set 0 to send every list to the worker.
    void SetInlineLimit(std::size_t pRows) { fInlineLimit = pRows; }

    std::function<void(TKivListSorter& pSender, TListSortStage pStage)> OnSort;
    // The application's order of two rows (negative, 0, positive), ascending; replaces the
    // list's own but for the parent row, which stays first.
    std::function<void(TKivListSorter& pSender, const TListSortRecord& pA,
                       const TListSortRecord& pB, int& pOrder)>
        OnCompare;

private:
    struct TJob;

    bool SortsInline(const TListSortSpec& pSpec) const;
    bool CanPlace(const TListSortSpec& pSpec) const;
    // Where pRow goes among the rows before pEnd (pRow not counted), by pSpec.
    int PlaceOf(const TListSortSpec& pSpec, int pRow, int pEnd) const;
    // Sorts the rows as they are now, inline or on a worker.
    void Run(TListSortSpec pSpec);
    void SortInline(const TListSortSpec& pSpec);
    void StartWorker(TListSortSpec pSpec);
    // A slice of the snapshot per user-interface event; the worker once it is whole.
    void TakeSnapshot(const std::shared_ptr<TJob>& pJob);
    void Deliver(const std::shared_ptr<TJob>& pJob);
    void Apply(const std::vector<std::uint32_t>& pOrder);
    // The rows' texts and typed values in the sort column, which only this thread may read.
    void AddRowValues(std::vector<TListSortRecord>& pRecords, const TListSortSpec& pSpec);

    TKivShellListModel& fModel;
    std::size_t fInlineLimit = kDefaultInlineLimit;
    // The worker's sort in flight, and what cancels it.
    std::shared_ptr<TJob> fJob;
    std::shared_ptr<TCancellationToken> fToken;
    // Held weakly by deliveries: gone with the sorter, so a late one finds nothing to call.
    std::shared_ptr<TKivListSorter*> fAnchor;
};

} // namespace kiv
