// How the shell list finds a row by its item's name: an index of the rows by name, kept up to
// date as rows come, go and change, made again on a worker when a large list's rows were replaced
// wholesale. Notifications that need it wait for it (and for the end of a background listing),
// and are applied in their order once it is there. Rows that notifications add come together
// once per slice of notifications, and go to their places by the list's order.

#include "core/idlist/KivItemIdList.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"
#include "ui/views/KivShellList.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace kiv {
namespace {

// Rows of a large list's snapshot taken in one user-interface event.
constexpr int kIndexSnapshotSlice = 65536;
// Up to this many rows added in one slice of notifications go to their places one by one; more
// and the list is sorted again.
constexpr int kPlaceLimit = 16;
// Milliseconds of held notifications applied in one user-interface event.
constexpr qint64 kReplaySlice = 8;
// The parent folder's row in the index: no name's key, in practice.
constexpr std::uint64_t kParentKey = 0;

} // namespace

std::uint64_t TKivShellList::NameKey(const QString& pName)
{
    return TKivListNameIndex::KeyOf(pName, TKivItemIdList::HostIsCaseSensitive());
}

std::uint64_t TKivShellList::IndexKey(const TKivCheckableListItem& pItem) const
{
    return IsParentRow(pItem) ? kParentKey : NameKey(ParsingName(pItem));
}

bool TKivShellList::NameIndexCurrent() const
{
    return fIndexGeneration == Model().ItemGeneration() && fIndexedRows == Model().Count();
}

int TKivShellList::FindRow(const QString& pName) const
{
    if (pName.isEmpty() || !fShellFolder)
        return -1;
    if (!NameIndexCurrent())
        IndexNow();
    const QList<TKivListNameIndex::TRow> rows = fNameIndex.Find(NameKey(pName));
    if (rows.size() == 1)
        return rows.front()->Has(sit::Going) ? -1 : static_cast<int>(rows.front()->Row());
    // Two names of one key: the row's own name tells.
    const Qt::CaseSensitivity sensitivity =
        TKivItemIdList::HostIsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const TKivListNameIndex::TRow row : rows)
        if (!row->Has(sit::Going) && ParsingName(*row).compare(pName, sensitivity) == 0)
            return static_cast<int>(row->Row());
    return -1;
}

int TKivShellList::FindRow(const IItemIdListPtr& pItem) const
{
    if (!pItem || pItem->IsInvalid())
        return -1;
    return FindRow(pItem->Name());
}

void TKivShellList::IndexNow() const
{
    fNameIndex.Clear();
    fNameIndex.Reserve(Model().Count());
    for (int row = 0; row < Model().Count(); ++row)
        fNameIndex.Insert(IndexKey(Model().Item(row)), &Model().Item(row));
    fIndexGeneration = Model().ItemGeneration();
    fIndexedRows = Model().Count();
}

void TKivShellList::WhenIndexed(std::function<void()> pThen)
{
    if (NameIndexCurrent() || Model().Count() <= fIndexNowLimit) {
        if (!NameIndexCurrent())
            IndexNow();
        pThen();
        return;
    }
    fWaitingForIndex.push_back(std::move(pThen));
    if (fIndexing)
        return;
    fIndexing = true;
    auto job = std::make_shared<TIndexJob>();
    job->Generation = Model().ItemGeneration();
    job->Snapshot.Rows.reserve(static_cast<std::size_t>(Model().Count()));
    ContinueIndexing(job);
}

void TKivShellList::ContinueIndexing(const std::shared_ptr<TIndexJob>& pJob)
{
    if (pJob->Generation != Model().ItemGeneration()) {
        // Rows were replaced meanwhile: the snapshot starts again.
        pJob->Generation = Model().ItemGeneration();
        pJob->Snapshot.Rows.clear();
        pJob->Parents.clear();
    }
    const int end =
        std::min(Model().Count(), static_cast<int>(pJob->Snapshot.Rows.size() + pJob->Parents.size()) +
                                      kIndexSnapshotSlice);
    for (int row = static_cast<int>(pJob->Snapshot.Rows.size() + pJob->Parents.size()); row < end;
         ++row) {
        const TKivCheckableListItem& item = Model().Item(row);
        if (IsParentRow(item))
            pJob->Parents.push_back(&item);
        else
            pJob->Snapshot.Rows.emplace_back(item.Relative(), &item);
    }
    if (end < Model().Count()) {
        PostLater([this, pJob] { ContinueIndexing(pJob); });
        return;
    }
    const ICancellationTokenPtr token = Token();
    pJob->Rows = end;
    TAsyncProcedure::CreateAndQueue(
        [pJob, folder = fShellFolder, sensitive = TKivItemIdList::HostIsCaseSensitive(),
         token] {
            pJob->Index = MakeListNameIndex(pJob->Snapshot, folder, sensitive);
            // The snapshot's shared bytes are let go here, not on the user-interface thread.
            pJob->Snapshot = {};
        },
        token,
        [this, pJob, token] {
            if (!token->IsCancellationRequested())
                IndexMade(pJob);
        });
}

void TKivShellList::IndexMade(const std::shared_ptr<TIndexJob>& pJob)
{
    fIndexing = false;
    if (pJob->Generation != Model().ItemGeneration() || pJob->Rows != Model().Count()) {
        // Rows came or went while the worker named them: again, from the rows as they are.
        pJob->Index.Clear();
        if (!fWaitingForIndex.empty()) {
            std::vector<std::function<void()>> waiting = std::exchange(fWaitingForIndex, {});
            for (auto& then : waiting)
                WhenIndexed(std::move(then));
        }
        return;
    }
    fNameIndex.Clear();
    fNameIndex = std::move(pJob->Index);
    for (const TKivListNameIndex::TRow parent : pJob->Parents)
        fNameIndex.Insert(kParentKey, parent);
    fIndexGeneration = pJob->Generation;
    fIndexedRows = pJob->Rows;
    std::vector<std::function<void()>> waiting = std::exchange(fWaitingForIndex, {});
    for (auto& then : waiting)
        then();
}

void TKivShellList::DropNameIndex()
{
    fNameIndex.Clear();
    fIndexGeneration = ~std::uint64_t{0};
    fIndexedRows = -1;
    fIndexing = false;
    fWaitingForIndex.clear();
    fHeld.clear();
    fReplaying = false;
    // Its end was posted with the work a refresh drops, and so was the removal of rows going.
    fNotificationTurn.invalidate();
    fGoing.clear();
    fCreated.clear();
    fCreatedNames.clear();
    fResortNames.clear();
    fResortQueued = false;
    fResortTail = -1;
}

// ---- notifications that need the index ---------------------------------------------------------

bool TKivShellList::IndexReady() const
{
    return NameIndexCurrent() || Model().Count() <= fIndexNowLimit;
}

bool TKivShellList::HoldForIndex(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                                 const IItemIdListPtr& pItem2)
{
    // The held notification being applied now.
    if (fReplaying)
        return false;
    // Objects still coming from a background listing, or a large index still being made: the
    // notification is applied after them, in its order among the others.
    // (A burst past this turn's slice was held before it got here.)
    if (!fFilling && fHeld.empty() && IndexReady())
        return false;
    fHeld.push_back({pEvent, pItem1, pItem2});
    if (fHeld.size() == 1 && !fFilling)
        WhenIndexed([this] { ReplayHeld(); });
    return true;
}

bool TKivShellList::NotificationTurnSpent()
{
    // The notifications one delivery brings are applied for a slice at most; the turn ends when
    // the events queued meanwhile have run.
    if (!fNotificationTurn.isValid()) {
        fNotificationTurn.start();
        PostLater([this] { fNotificationTurn.invalidate(); });
        return false;
    }
    return fNotificationTurn.elapsed() >= kReplaySlice;
}

void TKivShellList::ReplayHeld()
{
    QElapsedTimer clock;
    clock.start();
    while (!fHeld.empty()) {
        // One of them made the index out of date: the rest wait for it again.
        if (!IndexReady()) {
            WhenIndexed([this] { ReplayHeld(); });
            return;
        }
        // Many of them (a burst during a long listing) take turns with the user's events.
        if (clock.elapsed() >= kReplaySlice) {
            PostLater([this] { ReplayHeld(); });
            return;
        }
        const THeldNotification held = std::move(fHeld.front());
        fHeld.pop_front();
        fReplaying = true;
        Notified(held.Event, held.Item1, held.Item2);
        fReplaying = false;
    }
}

// ---- rows ---------------------------------------------------------------------------------------

void TKivShellList::AppendRows(std::vector<pf::IdListBytes> pRows, std::vector<QString> pNames)
{
    const TRowCaptions captions = OfferToApplication(pRows, &pNames);
    const bool indexed = NameIndexCurrent();
    const int first = Model().Count();
    Model().AppendRows(std::move(pRows));
    for (const auto& [offset, caption] : captions) {
        TKivCheckableListItem& item = Model().Item(first + static_cast<int>(offset));
        item.SetCaption(caption);
        item.Set(sit::CustomCaption, true);
    }
    // Rows of a listing need no index until a notification asks; rows added later keep it.
    if (indexed) {
        const bool named = static_cast<int>(pNames.size()) == Model().Count() - first;
        for (int row = first; row < Model().Count(); ++row) {
            TKivCheckableListItem& item = Model().Item(row);
            fNameIndex.Insert(named ? NameKey(pNames[static_cast<std::size_t>(row - first)])
                                    : IndexKey(item),
                              &item);
        }
        fIndexedRows = Model().Count();
    }
    SelectRemembered(first);
}

void TKivShellList::RemoveLater(int pRow)
{
    TKivCheckableListItem& item = Model().Item(pRow);
    if (item.Has(sit::Going))
        return;
    item.Set(sit::Going, true);
    fGoing.push_back(&item);
    if (fGoing.size() == 1)
        PostLater([this] { FlushGoing(); });
}

void TKivShellList::FlushGoing()
{
    if (fGoing.empty())
        return;
    std::vector<int> rows;
    rows.reserve(fGoing.size());
    const bool indexed = NameIndexCurrent();
    for (const TKivCheckableListItem* item : fGoing) {
        rows.push_back(static_cast<int>(item->Row()));
        if (indexed)
            fNameIndex.Remove(IndexKey(*item), item);
    }
    fGoing.clear();
    // From the last row up, neighbours together: one removal per run of rows.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] - 1)
            ++j;
        const int first = rows[j - 1];
        Model().RemoveRows(first, static_cast<int>(j - i));
        i = j;
    }
    if (indexed) {
        fIndexGeneration = Model().ItemGeneration();
        fIndexedRows = Model().Count();
    }
}

void TKivShellList::RemoveRow(int pRow)
{
    const bool indexed = NameIndexCurrent();
    const TKivCheckableListItem* item = &Model().Item(pRow);
    const std::uint64_t key = indexed ? IndexKey(*item) : 0;
    Model().RemoveRows(pRow, 1);
    if (!indexed)
        return;
    fNameIndex.Remove(key, item);
    fIndexGeneration = Model().ItemGeneration();
    fIndexedRows = Model().Count();
}

bool TKivShellList::ReplaceRowItem(int pRow, pf::IdListBytes pItem)
{
    TKivCheckableListItem& item = Model().Item(pRow);
    if (pf::IdSpan(item.Relative()).ToBytes() == pItem)
        return false;
    const bool indexed = NameIndexCurrent();
    const std::uint64_t oldKey = indexed ? IndexKey(item) : 0;
    Model().ReplaceItem(item, std::move(pItem));
    if (!indexed)
        return true;
    fNameIndex.Remove(oldKey, &item);
    fNameIndex.Insert(IndexKey(item), &item);
    fIndexGeneration = Model().ItemGeneration();
    return true;
}

void TKivShellList::AddCreatedRow(pf::IdListBytes pItem, const QString& pName)
{
    // Later notifications of it in this slice (made, then written) change this entry
    // (ApplyChange): one row.
    fCreatedNames.insert(pName, static_cast<int>(fCreated.size()));
    fCreated.emplace_back(std::move(pItem), pName);
    if (fCreated.size() > 1)
        return;
    PostLater([this] { FlushCreated(); });
}

void TKivShellList::FlushCreated()
{
    if (fCreated.empty())
        return;
    std::vector<pf::IdListBytes> rows;
    std::vector<QString> names;
    rows.reserve(fCreated.size());
    names.reserve(fCreated.size());
    for (auto& [item, name] : fCreated) {
        // One that went out of view before its row came.
        if (item.empty())
            continue;
        rows.push_back(std::move(item));
        names.push_back(std::move(name));
    }
    fCreated.clear();
    fCreatedNames.clear();
    // Rows that moved or went since the last new ones came: those are no longer at the end.
    if (fResortTail >= 0 && Model().RowGeneration() != fResortTailGeneration)
        fResortTail = 0;
    const int first = Model().Count();
    AppendRows(std::move(rows), std::move(names));
    SelectDroppedFiles();
    if (Model().Count() > first) {
        if (fResortTail < 0)
            fResortTail = first;
        fResortTailGeneration = Model().RowGeneration();
        ResortLater({});
    }
}

void TKivShellList::ResortLater(const QString& pName)
{
    if (!pName.isEmpty())
        fResortNames << pName;
    if (fResortQueued)
        return;
    fResortQueued = true;
    PostLater([this] {
        fResortQueued = false;
        ResortChanged();
    });
}

void TKivShellList::ResortChanged()
{
    const QStringList names = std::exchange(fResortNames, {});
    const int tail = std::exchange(fResortTail, -1);
    // Rows that moved or went since the new ones came: no telling where these are now.
    if (tail >= 0 && Model().RowGeneration() != fResortTailGeneration) {
        Sort();
        return;
    }
    const int added = tail < 0 ? 0 : Model().Count() - tail;
    // The rename editor keeps its row where it is.
    if ((names.isEmpty() && added <= 0) || IsEditing())
        return;
    // A sort under way starts again from the rows as they are when it ends: a burst of
    // changes costs one sort after another, not one per slice.
    if (SortPending())
        return;
    // One changed row, or a few new ones at the end: each goes to its place among the others,
    // which are in order.
    if (names.isEmpty() && added <= kPlaceLimit) {
        ResortTail(tail);
        return;
    }
    if (names.size() == 1 && added <= 0)
        if (const int row = FindRow(names.front()); row >= 0) {
            ResortRow(row);
            return;
        }
    Sort();
}

} // namespace kiv
