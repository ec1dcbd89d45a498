// TWorkItemsQueue, the queue of waiting work items where idle workers look for work and sleep.

#include "core/threading/ThreadPool.h"

#include <algorithm>

namespace kiv {

namespace {

// How long a worker that ran out of work looks for more before it sleeps: about what a sleep
// and a wake-up cost the two threads, and short next to any real work item.
constexpr std::chrono::microseconds kSpinTime{20};

// Tells the processor that this is a busy wait (less power, and the other hardware thread of
// the core runs faster meanwhile).
inline void CpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

// ---- TWorkItemsQueue ------------------------------------------------------------------------

bool TWorkItemsQueue::ShouldWakeLocked() const noexcept
{
    // A worker looking for work without sleeping takes it; so does one woken already.
    return fSleepers > fWakesSent && fSpinners.load() == 0;
}

void TWorkItemsQueue::Add(IWorkItemPtr pItem, TPriority pPriority)
{
    bool wake = false;
    {
        const std::scoped_lock lock(fLock);
        if (pPriority == TPriority::Normal)
            fList.push_front(std::move(pItem));
        else
            fList.push_back(std::move(pItem));
        fCount.store(static_cast<int>(fList.size()), std::memory_order_release);
        fActive.store(fActive.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        wake = ShouldWakeLocked();
        if (wake)
            ++fWakesSent;
    }
    if (wake)
        fWorkQueued.notify_one();
}

IWorkItem* TWorkItemsQueue::TakeIntoLocked(IWorkItemPtr& pSlot)
{
    if (fList.empty())
        return nullptr;
    pSlot = std::move(fList.back());
    fList.pop_back();
    fCount.store(static_cast<int>(fList.size()), std::memory_order_release);
    return pSlot.get();
}

IWorkItem* TWorkItemsQueue::TakeInto(IWorkItemPtr& pSlot)
{
    bool wake = false;
    IWorkItem* item = nullptr;
    {
        const std::scoped_lock lock(fLock);
        item = TakeIntoLocked(pSlot);
        // One wake-up wakes one worker: pass it on while work remains.
        wake = item && !fList.empty() && ShouldWakeLocked();
        if (wake)
            ++fWakesSent;
    }
    if (wake)
        fWorkQueued.notify_one();
    return item;
}

IWorkItem* TWorkItemsQueue::FinishInto(IWorkItemPtr& pSlot, IWorkItemPtr& pDone, bool pTakeNext,
                                       bool& pLastDone)
{
    bool wake = false;
    IWorkItem* next = nullptr;
    {
        const std::scoped_lock lock(fLock);
        pDone = std::move(pSlot);
        // A forced termination may have stopped counting the item already.
        const int active = fActive.load(std::memory_order_relaxed);
        if (active > 0)
            fActive.store(active - 1, std::memory_order_release);
        pLastDone = active == 1;
        if (pTakeNext)
            next = TakeIntoLocked(pSlot);
        wake = next && !fList.empty() && ShouldWakeLocked();
        if (wake)
            ++fWakesSent;
    }
    if (wake)
        fWorkQueued.notify_one();
    return next;
}

int TWorkItemsQueue::Clear(int* pRemaining)
{
    std::deque<IWorkItemPtr> dropped;
    {
        const std::scoped_lock lock(fLock);
        dropped.swap(fList);
        fCount.store(0, std::memory_order_release);
        const int remaining =
            std::max(0, fActive.load(std::memory_order_relaxed) - static_cast<int>(dropped.size()));
        fActive.store(remaining, std::memory_order_release);
        if (pRemaining)
            *pRemaining = remaining;
    }
    // Dropped work reaches a final state, so that nobody waits for it forever.
    for (const IWorkItemPtr& item : dropped)
        item->SetStatus(TTaskStatus::Canceled);
    return static_cast<int>(dropped.size());
}

int TWorkItemsQueue::ResetCount()
{
    const std::scoped_lock lock(fLock);
    const int before = fActive.load(std::memory_order_relaxed);
    fActive.store(0, std::memory_order_release);
    return before;
}

bool TWorkItemsQueue::ContainsIfLocked(const std::function<bool(const IWorkItem&)>& pMatch) const
{
    return std::any_of(fList.begin(), fList.end(),
                       [&](const IWorkItemPtr& pItem) { return pMatch(*pItem); });
}

void TWorkItemsQueue::WaitForWork(std::chrono::milliseconds pTimeout, const std::stop_token& pStop,
                                  const std::atomic<int>& pHold)
{
    const auto workSeen = [&] { return pHold.load() == 0 && Count() > 0; };
    {
        // While this worker spins, adding work wakes nobody: it takes the work itself. Having
        // stopped counting itself, it looks under the lock below once more, so work added in
        // between is not missed.
        fSpinners.fetch_add(1);
        const auto spinEnd = std::chrono::steady_clock::now() + kSpinTime;
        bool seen = false;
        for (int look = 1; !(seen = workSeen()) && !pStop.stop_requested(); ++look) {
            CpuRelax();
            if (look % 64 == 0 && std::chrono::steady_clock::now() >= spinEnd)
                break;
        }
        fSpinners.fetch_sub(1);
        if (seen || pStop.stop_requested())
            return;
    }
    std::unique_lock lock(fLock);
    const std::uint64_t wakeAll = fWakeAllCount;
    ++fSleepers;
    // A plain condition variable: stopping a worker pool's threads always wakes all waiters
    // (WakeAll), and an idle exit ends the wait by itself.
    fWorkQueued.wait_for(lock, pTimeout, [&] {
        return (pHold.load() == 0 && !fList.empty()) || fWakeAllCount != wakeAll ||
               pStop.stop_requested();
    });
    --fSleepers;
    // This worker looks now; wake-ups sent and not yet taken stay counted for the others.
    fWakesSent = std::max(0, std::min(fWakesSent - 1, fSleepers));
}

void TWorkItemsQueue::WakeAll()
{
    {
        const std::scoped_lock lock(fLock);
        ++fWakeAllCount;
    }
    fWorkQueued.notify_all();
}

} // namespace kiv
