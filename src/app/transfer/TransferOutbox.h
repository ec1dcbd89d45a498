#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kiv::pf {
class IUiTimer;
}

// What a worker tells the user-interface thread, delivered there in the order told, in batches:
// the first call after a quiet spell goes at once, the ones that follow while it flows go
// together once a frame (16 ms). A worker that tells something per file of a few microseconds
// would otherwise wake the user-interface thread for each of them, and every wake repaints.
//
// Push from any thread; the deliveries and the destruction are the user-interface thread's.
// Held by a shared pointer, which a delivery keeps while it runs (a call may destroy the owner).
// Deliveries are posted with pOwner: the owner's Purge drops them, and what was still queued
// goes with the outbox.
class TTransferOutbox : public std::enable_shared_from_this<TTransferOutbox>
{
public:
    explicit TTransferOutbox(const void* pOwner);
    ~TTransferOutbox();
    TTransferOutbox(const TTransferOutbox&) = delete;
    TTransferOutbox& operator=(const TTransferOutbox&) = delete;

    // Queues pCall. An urgent one (the first and the last word of a transfer) is delivered at
    // once, with everything queued before it.
    void Push(std::function<void()> pCall, bool pUrgent = false);

private:
    // User-interface thread: runs what is queued, then waits a frame before the next batch.
    void Deliver();

    const void* const fOwner;
    std::mutex fLock;
    std::vector<std::function<void()>> fCalls; // guarded by fLock
    // A delivery is posted, or the frame after one has not ended: a push need not post.
    bool fScheduled = false; // guarded by fLock
    // User-interface thread only.
    std::unique_ptr<kiv::pf::IUiTimer> fFrame;
};
