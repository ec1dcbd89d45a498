#include "core/folder/EnumerationDelivery.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/ThreadingHooks.h"

#include <algorithm>
#include <iterator>

namespace kiv {

namespace {

// How often a worker waiting for room looks at the cancellation: the notifier's token cancels
// without waking anyone.
constexpr std::chrono::milliseconds kRoomPoll{20};
// Bounds of the slice handler's share: small enough to adapt, large enough to be worth a call.
constexpr std::size_t kMinSliceObjects = 16;
constexpr std::size_t kMaxSliceObjects = 65536;

using TClock = std::chrono::steady_clock;

} // namespace

TEnumerationDelivery::TEnumerationDelivery(
    TKivShellChangeNotifier* pNotifier,
    TKivShellChangeNotifier::TKivShellNotifierEventPIDL pChangeEvent,
    TWayfold::TAsyncSliceEvent pSliceEvent, IItemIdListPtr pFolder,
    const ICancellationIndicator& pCancel)
    : fNotifier(pNotifier)
    , fChangeEvent(std::move(pChangeEvent))
    , fSliceEvent(std::move(pSliceEvent))
    , fFolder(std::move(pFolder))
    , fCancel(pCancel)
{
}

bool TEnumerationDelivery::Push(TListedBatch pBatch)
{
    if (pBatch.empty())
        return false;
    std::unique_lock lock(fLock);
    while (fQueued >= kMaxQueued && !Cancelled())
        fRoom.wait_for(lock, kRoomPoll);
    if (Cancelled())
        return false;
    fQueued += pBatch.size();
    // Small batches (a search hands on each match as it finds it) join the last one queued, so
    // the user-interface thread still takes them a batch at a time.
    if (!fQueue.empty() && fQueue.back().size() + pBatch.size() <= kMergeObjects)
        std::move(pBatch.begin(), pBatch.end(), std::back_inserter(fQueue.back()));
    else
        fQueue.push_back(std::move(pBatch));
    return !std::exchange(fSlicePending, true);
}

void TEnumerationDelivery::Wake()
{
    const std::scoped_lock lock(fLock);
    fRoom.notify_all();
}

bool TEnumerationDelivery::HasCurrent()
{
    if (fNext < fCurrent.size())
        return true;
    {
        const std::scoped_lock lock(fLock);
        if (fQueue.empty())
            return false;
        fCurrent = std::move(fQueue.front());
        fQueue.pop_front();
        fQueued -= fCurrent.size();
    }
    fRoom.notify_all();
    fNext = 0;
    return true;
}

bool TEnumerationDelivery::MoreQueued()
{
    if (fNext < fCurrent.size())
        return true;
    const std::scoped_lock lock(fLock);
    if (!fQueue.empty())
        return true;
    fSlicePending = false;
    return false;
}

bool TEnumerationDelivery::RunSlice(IWorkItem& pSender)
{
    const TClock::time_point start = TClock::now();
    do {
        // A handler may have navigated away: every hand-over looks again.
        if (Cancelled()) {
            fCurrent.clear();
            fNext = 0;
            return false;
        }
        if (!HasCurrent())
            break;
        if (fSliceEvent && fCurrent[fNext].Event == TNotificationEvent::neAsyncResult)
            DeliverSlice(pSender);
        else
            DeliverOne(fCurrent[fNext++]);
    } while (TClock::now() - start < kSliceTime);
    return !Cancelled() && MoreQueued();
}

void TEnumerationDelivery::DeliverOne(TListedObject& pObject)
{
    const IItemIdListPtr item = std::move(pObject.Absolute);
    if (!fChangeEvent || !item)
        return;
    try {
        fChangeEvent(*fNotifier, pObject.Event, item, InvalidItemIdList());
    } catch (...) {
        // One handler's failure ends neither the slice nor the listing.
        threading::HandleException(std::current_exception());
    }
}

void TEnumerationDelivery::DeliverSlice(IWorkItem& pSender)
{
    std::vector<pf::IdListBytes> items;
    items.reserve(fSliceObjects);
    while (items.size() < fSliceObjects && HasCurrent() &&
           fCurrent[fNext].Event == TNotificationEvent::neAsyncResult)
        items.push_back(std::move(fCurrent[fNext++].Relative));
    const std::size_t count = items.size();
    const TClock::time_point start = TClock::now();
    try {
        fSliceEvent(pSender, fFolder, items);
    } catch (...) {
        threading::HandleException(std::current_exception());
    }
    // The next share fills the slice's time as this one would have: doubled while it took under
    // a quarter of it and was full, halved when it overran.
    const TClock::duration took = TClock::now() - start;
    if (took > kSliceTime)
        fSliceObjects = std::max(kMinSliceObjects, fSliceObjects / 2);
    else if (took < kSliceTime / 4 && count == fSliceObjects)
        fSliceObjects = std::min(kMaxSliceObjects, fSliceObjects * 2);
}

} // namespace kiv
