#pragma once

// How the objects of a background listing reach the user-interface thread. The worker queues
// them in batches (Push) and never waits for a hand-over; the user-interface thread passes them
// on in slices (RunSlice), each ending after kSliceTime, and the listing posts the next slice,
// so the event loop runs between slices however large the folder. Each object goes to the
// notifier's OnChangePIDL in the folder's order, or, with a slice handler, the objects of a
// slice go to it together; nePopulated follows the last object.
//
// Owned by the listing's work item, which posts the slices (they keep the item alive). Push runs
// on the worker, RunSlice on the user-interface thread; the queue between them is guarded by
// fLock, the batch being handed on belongs to the user-interface thread. Cancellation (the work
// item's) is checked before every hand-over there, so nothing arrives after it.

#include "core/folder/Wayfold.h"
#include "core/notify/KivShellChangeNotifier.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace kiv {

// One entry of a listing as the worker queues it.
struct TListedObject
{
    TNotificationEvent Event = TNotificationEvent::neAsyncResult;
    // The object's absolute list for its own event; the folder's for nePopulated.
    IItemIdListPtr Absolute;
    // The object relative to the folder, for the slice handler.
    pf::IdListBytes Relative;
};
using TListedBatch = std::vector<TListedObject>;

class TEnumerationDelivery
{
public:
    // One frame at 120 Hz: a slice never holds the event loop longer.
    static constexpr std::chrono::milliseconds kSliceTime{8};
    // Objects queued and not yet handed on beyond which the worker waits: a view takes objects
    // slower than a local folder lists them, and a large folder would otherwise sit in memory
    // twice.
    static constexpr std::size_t kMaxQueued = 32768;
    // Objects in the first slice handler call; later calls grow or shrink to fill kSliceTime.
    static constexpr std::size_t kFirstSliceObjects = 512;
    // A queued batch takes later ones in while it holds no more than this.
    static constexpr std::size_t kMergeObjects = 1024;

    TEnumerationDelivery(TKivShellChangeNotifier* pNotifier,
                         TKivShellChangeNotifier::TKivShellNotifierEventPIDL pChangeEvent,
                         TWayfold::TAsyncSliceEvent pSliceEvent, IItemIdListPtr pFolder,
                         const ICancellationIndicator& pCancel);
    TEnumerationDelivery(const TEnumerationDelivery&) = delete;
    TEnumerationDelivery& operator=(const TEnumerationDelivery&) = delete;

    // Whether neAsyncResult objects go to the slice handler: the worker then queues only their
    // relative bytes.
    bool HasSliceHandler() const { return static_cast<bool>(fSliceEvent); }

    // Worker: queues pBatch, first waiting while kMaxQueued objects are queued (until the
    // user-interface thread takes some or the listing is cancelled). True when no slice is
    // pending: the caller posts one.
    bool Push(TListedBatch pBatch);
    // Any thread: a worker waiting in Push looks at the cancellation again.
    void Wake();

    // User-interface thread: hands on what is queued for one slice; true when more is queued
    // (the caller posts the next slice), false when the queue ran dry or the listing was
    // cancelled.
    bool RunSlice(IWorkItem& pSender);

private:
    bool Cancelled() const { return fCancel.IsCancellationRequested(); }
    // The batch being handed on has an object left, else the next queued batch becomes it.
    bool HasCurrent();
    // Whether anything is left; when not, the next Push posts a slice again.
    bool MoreQueued();
    void DeliverOne(TListedObject& pObject);
    void DeliverSlice(IWorkItem& pSender);

    TKivShellChangeNotifier* fNotifier;
    const TKivShellChangeNotifier::TKivShellNotifierEventPIDL fChangeEvent;
    const TWayfold::TAsyncSliceEvent fSliceEvent;
    const IItemIdListPtr fFolder;
    const ICancellationIndicator& fCancel;

    std::mutex fLock;
    std::condition_variable fRoom;
    std::deque<TListedBatch> fQueue; // guarded by fLock
    std::size_t fQueued = 0;         // objects in fQueue; guarded by fLock
    bool fSlicePending = false;      // a slice is posted or running; guarded by fLock

    // The user-interface thread's side.
    TListedBatch fCurrent;
    std::size_t fNext = 0;
    std::size_t fSliceObjects = kFirstSliceObjects;
};

} // namespace kiv
