#include "core/views/KivListSorter.h"

#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"
#include "core/views/KivListSortSnapshot.h"
#include "core/views/KivShellListModel.h"

#include <optional>

namespace kiv {

// One sort on a worker: the snapshot goes in, the order comes out. The worker writes Order
// before the item is delivered; the user-interface thread reads it only in the delivery.
struct TKivListSorter::TJob
{
    TListSortSpec Spec;
    TListSortSnapshot Snapshot;
    std::uint64_t Generation = 0;
    std::optional<std::vector<std::uint32_t>> Order;
};

namespace {

// The order goes back to a worker to be freed. Freeing a large block has the allocator first
// tidy the small blocks freed before it in the same heap, here the records' (some 40 ms for a
// million rows), which the user-interface thread must not wait for.
void FreeOnWorker(std::optional<std::vector<std::uint32_t>>& pOrder)
{
    if (!pOrder)
        return;
    auto drop = [order = std::move(*pOrder)]() mutable {
        std::vector<std::uint32_t>().swap(order);
    };
    pOrder.reset();
    TWorkerPool::GlobalInstance()->AddWorkItem(TAsyncProcedure::Create(std::move(drop)),
                                               TPriority::Normal);
}

} // namespace

TKivListSorter::TKivListSorter(TKivShellListModel& pModel)
    : fModel(pModel)
    , fAnchor(std::make_shared<TKivListSorter*>(this))
{
}

TKivListSorter::~TKivListSorter()
{
    Cancel();
    pf::Ui().Purge(this);
}

void TKivListSorter::Cancel() noexcept
{
    if (fToken)
        fToken->Cancel();
    fToken.reset();
    fJob.reset();
}

void TKivListSorter::Sort(TListSortSpec pSpec)
{
    KIV_ASSERT_UI_THREAD();
    Cancel();
    if (OnSort)
        OnSort(*this, TListSortStage::ssBeforeSort);
    Run(std::move(pSpec));
}

bool TKivListSorter::CanPlace(const TListSortSpec& pSpec) const
{
    return !fJob && !OnCompare && !pSpec.TypedValues && pSpec.ShellIndex >= 0;
}

int TKivListSorter::PlaceOf(const TListSortSpec& pSpec, int pRow, int pEnd) const
{
    const TListSortRecord placed = MakeListSortRecordOf(fModel, pRow, pSpec);
    // Among the rows before pEnd but pRow (numbered as if pRow were not there), the first that
    // goes after it: as many go before it as its new place says.
    int low = 0;
    int high = pRow < pEnd ? pEnd - 1 : pEnd;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int row = middle < pRow ? middle : middle + 1;
        if (CompareListRecords(MakeListSortRecordOf(fModel, row, pSpec), placed, pSpec) > 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void TKivListSorter::Place(TListSortSpec pSpec, int pRow)
{
    KIV_ASSERT_UI_THREAD();
    if (!CanPlace(pSpec) || pRow < 0 || pRow >= fModel.Count()) {
        Sort(std::move(pSpec));
        return;
    }
    if (OnSort)
        OnSort(*this, TListSortStage::ssBeforeSort);
    fModel.MoveRow(pRow, PlaceOf(pSpec, pRow, fModel.Count()));
    if (OnSort)
        OnSort(*this, TListSortStage::ssAfterSort);
}

void TKivListSorter::PlaceTail(TListSortSpec pSpec, int pFirst)
{
    KIV_ASSERT_UI_THREAD();
    if (!CanPlace(pSpec) || pFirst < 0 || pFirst > fModel.Count()) {
        Sort(std::move(pSpec));
        return;
    }
    if (OnSort)
        OnSort(*this, TListSortStage::ssBeforeSort);
    // The rows before each new one are in order by the time it is placed.
    for (int row = pFirst; row < fModel.Count(); ++row)
        fModel.MoveRow(row, PlaceOf(pSpec, row, row));
    if (OnSort)
        OnSort(*this, TListSortStage::ssAfterSort);
}

bool TKivListSorter::SortsInline(const TListSortSpec& pSpec) const
{
    return static_cast<std::size_t>(fModel.Count()) <= fInlineLimit || OnCompare ||
           pSpec.TypedValues || pSpec.ShellIndex < 0;
}

void TKivListSorter::Run(TListSortSpec pSpec)
{
    if (SortsInline(pSpec))
        SortInline(pSpec);
    else
        StartWorker(std::move(pSpec));
}

void TKivListSorter::SortInline(const TListSortSpec& pSpec)
{
    std::vector<TListSortRecord> records = MakeListSortRecords(TakeListSortSnapshot(fModel), pSpec);
    AddRowValues(records, pSpec);
    std::function<int(const TListSortRecord&, const TListSortRecord&)> compare;
    if (OnCompare)
        compare = [this](const TListSortRecord& pA, const TListSortRecord& pB) {
            int order = 0;
            OnCompare(*this, pA, pB, order);
            return order;
        };
    if (const auto order = SortListRecords(records, pSpec, compare))
        Apply(*order);
}

void TKivListSorter::AddRowValues(std::vector<TListSortRecord>& pRecords,
                                  const TListSortSpec& pSpec)
{
    const TKivShellListColumns& columns = fModel.Columns();
    if (pSpec.ColumnIndex < 0 || pSpec.ColumnIndex >= columns.Count())
        return;
    const int subItem = columns[pSpec.ColumnIndex].SubItemIndex;
    if (subItem < 0)
        return;
    for (TListSortRecord& record : pRecords) {
        const TKivCheckableListItem& item = fModel.Item(static_cast<int>(record.Row));
        if (const QString* text = item.SubItem(subItem))
            record.Text = *text;
        if (const pf::PropVariant* value = item.SubItemValue(subItem); value && pSpec.TypedValues)
            record.Value = *value;
    }
}

void TKivListSorter::StartWorker(TListSortSpec pSpec)
{
    auto job = std::make_shared<TJob>();
    job->Spec = std::move(pSpec);
    fJob = job;
    fToken = TCancellationToken::Create();
    TakeSnapshot(job);
}

void TKivListSorter::TakeSnapshot(const std::shared_ptr<TJob>& pJob)
{
    if (pJob != fJob)
        return;
    if (!ContinueListSortSnapshot(pJob->Snapshot, fModel, kSnapshotSlice)) {
        pf::Ui().Post(
            [anchor = std::weak_ptr<TKivListSorter*>(fAnchor), pJob] {
                if (const auto sorter = anchor.lock())
                    (*sorter)->TakeSnapshot(pJob);
            },
            this);
        return;
    }
    pJob->Generation = pJob->Snapshot.Generation;
    const std::stop_token stop = fToken->StopToken();
    auto work = [job = pJob, stop] {
        std::vector<TListSortRecord> records = MakeListSortRecords(job->Snapshot, job->Spec, stop);
        // The snapshot and the records are freed here, not on the user-interface thread.
        job->Snapshot = {};
        if (!stop.stop_requested())
            job->Order = SortListRecords(records, job->Spec, {}, stop);
    };
    auto done = [anchor = std::weak_ptr<TKivListSorter*>(fAnchor), job = pJob] {
        if (const auto sorter = anchor.lock())
            (*sorter)->Deliver(job);
    };
    TWorkerPool::GlobalInstance()->AddWorkItem(
        TAsyncProcedure::Create(std::move(work), fToken, std::move(done)), TPriority::Normal);
}

void TKivListSorter::Deliver(const std::shared_ptr<TJob>& pJob)
{
    KIV_ASSERT_UI_THREAD();
    if (pJob != fJob)
        return;
    fJob.reset();
    fToken.reset();
    if (!pJob->Order)
        return;
    if (fModel.RowGeneration() != pJob->Generation) {
        // Rows came, went or moved meanwhile: the order no longer fits them.
        FreeOnWorker(pJob->Order);
        Run(pJob->Spec);
        return;
    }
    Apply(*pJob->Order);
    FreeOnWorker(pJob->Order);
}

void TKivListSorter::Apply(const std::vector<std::uint32_t>& pOrder)
{
    fModel.ApplyOrder(pOrder);
    if (OnSort)
        OnSort(*this, TListSortStage::ssAfterSort);
}

} // namespace kiv
