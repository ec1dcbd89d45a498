/*
 * Runs calls from any thread on one fixed user-interface thread, whose id is given at
 * construction. Post and Send go through Enqueue, which appends under fLock and asks for one wake
 * per batch through RequestWake (the Qt dispatcher answers it with a posted event) until
 * WakeHandled clears fWakeRequested. DrainPending, on that thread only, then runs the queued calls
 * through Run. Send blocks its caller on a promise that Run, Purge or Shutdown fulfils with
 * whether the call ran. WaitFor and WaitForQueued block on fChanged, and fWaiters lets Enqueue and
 * Wake skip the signal when nobody waits.
 */
#include "core/threading/UiCallQueue.h"

#include "core/platform/ThreadingHooks.h"
#include "core/threading/ThreadingTypes.h"

namespace kiv {

namespace {
// Set per thread by SetCurrentThreadOwner: the owner recorded for calls that pass none, and a flag
// that, once true, makes Post and Send from this thread do nothing.
thread_local const void* tCurrentOwner = nullptr;
thread_local const std::atomic<bool>* tAbandoned = nullptr;

bool CurrentThreadAbandoned()
{
    return tAbandoned && tAbandoned->load();
}
} // namespace

TUiCallQueue::TUiCallQueue(std::thread::id pUiThread)
    : fUiThread(pUiThread)
{
}

TUiCallQueue::~TUiCallQueue()
{
    Shutdown();
}

bool TUiCallQueue::IsUiThread() const
{
    return std::this_thread::get_id() == fUiThread;
}

void TUiCallQueue::SetCurrentThreadOwner(const void* pOwner,
                                         const std::atomic<bool>* pAbandoned) noexcept
{
    tCurrentOwner = pOwner;
    tAbandoned = pAbandoned;
}

const void* TUiCallQueue::CurrentThreadOwner() noexcept
{
    return tCurrentOwner;
}

void TUiCallQueue::Enqueue(TCall pCall)
{
    bool wake = false;
    {
        std::unique_lock lock(fLock);
        // After Shutdown a Send's promise is fulfilled with false, outside the lock, so the sender
        // returns false instead of blocking.
        if (fShutdown) {
            lock.unlock();
            if (pCall.fSent)
                pCall.fSent->set_value(false);
            return;
        }
        fCalls.push_back(std::move(pCall));
        // Only the first call since the last WakeHandled asks for a wake: three Posts before the
        // wake is handled make a single RequestWake.
        if (!fWakeRequested) {
            fWakeRequested = true;
            wake = true;
        }
        if (fWaiters.load() > 0)
            fChanged.notify_all();
    }
    if (wake)
        RequestWake();
}

void TUiCallQueue::Post(std::function<void()> pCall, const void* pOwner)
{
    if (CurrentThreadAbandoned())
        return;
    Enqueue(TCall{std::move(pCall), pOwner ? pOwner : tCurrentOwner, nullptr, nullptr});
}

bool TUiCallQueue::Send(std::function<void()> pCall, const ICancellationIndicator* pCancel,
                        const void* pOwner)
{
    // On the user-interface thread the call runs inline, because waiting for a drain on this same
    // thread would never return; no owner is recorded, since Purge never sees it.
    if (IsUiThread()) {
        if (pCancel && pCancel->IsCancellationRequested())
            return false;
        TCall call{std::move(pCall), nullptr, nullptr, nullptr};
        Run(call);
        return true;
    }
    if (CurrentThreadAbandoned())
        return false;
    auto sent = std::make_shared<std::promise<bool>>();
    std::future<bool> ran = sent->get_future();
    Enqueue(TCall{std::move(pCall), pOwner ? pOwner : tCurrentOwner, pCancel, std::move(sent)});
    // Returns true even if the call threw, because Run hands the exception to the handler on the
    // user-interface thread.
    return ran.get();
}

void TUiCallQueue::Run(TCall& pCall)
{
    if (pCall.fCancel && pCall.fCancel->IsCancellationRequested()) {
        if (pCall.fSent)
            pCall.fSent->set_value(false);
        return;
    }
    try {
        pCall.fCall();
    } catch (...) {
        // Exceptions never cross the event loop nor go back to the sender's thread.
        threading::HandleException(std::current_exception());
    }
    // Release what the call holds before the sender goes on.
    pCall.fCall = nullptr;
    if (pCall.fSent)
        pCall.fSent->set_value(true);
}

std::size_t TUiCallQueue::DrainPending()
{
    if (!IsUiThread())
        return 0;
    std::size_t budget;
    {
        const std::scoped_lock lock(fLock);
        // The budget is the queue length on entry, so calls queued by the calls run now wait for
        // the next drain: one call that posts another makes this return 1.
        budget = fCalls.size();
    }
    std::size_t ran = 0;
    while (ran < budget) {
        TCall call;
        {
            // The lock is held only to take each call, never while it runs, so a running call can
            // Post without deadlock.
            const std::scoped_lock lock(fLock);
            if (fCalls.empty())
                break;
            call = std::move(fCalls.front());
            fCalls.pop_front();
        }
        Run(call);
        ++ran;
    }
    return ran;
}

bool TUiCallQueue::WaitFor(const std::function<bool()>& pDone, std::chrono::milliseconds pTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + pTimeout;
    const bool serve = IsUiThread();
    fWaiters.fetch_add(1);
    struct TLeave
    {
        std::atomic<int>& fCount;
        ~TLeave() { fCount.fetch_sub(1); }
    } leave{fWaiters};
    for (;;) {
        std::uint64_t seen;
        {
            const std::scoped_lock lock(fLock);
            // The wake count is read before draining and testing pDone, so a Wake between that
            // test and the wait below still ends the wait.
            seen = fWakeCount;
        }
        if (serve)
            DrainPending();
        if (pDone())
            return true;
        std::unique_lock lock(fLock);
        const bool woken = fChanged.wait_until(
            lock, deadline, [&] { return fWakeCount != seen || (serve && !fCalls.empty()); });
        if (!woken) {
            lock.unlock();
            // At the deadline pDone gets one last test, so work finished just in time still
            // counts.
            return pDone();
        }
    }
}

void TUiCallQueue::Wake()
{
    if (fWaiters.load() == 0)
        return;
    const std::scoped_lock lock(fLock);
    ++fWakeCount;
    fChanged.notify_all();
}

void TUiCallQueue::Purge(const void* pOwner)
{
    // Calls posted without an owner have a null fOwner, so a null pOwner would match them; it
    // purges nothing instead.
    if (!pOwner)
        return;
    std::deque<TCall> dropped;
    {
        const std::scoped_lock lock(fLock);
        for (auto it = fCalls.begin(); it != fCalls.end();) {
            if (it->fOwner == pOwner) {
                dropped.push_back(std::move(*it));
                it = fCalls.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Purged Sends learn false outside the lock, so their senders return without the call running.
    for (TCall& call : dropped)
        if (call.fSent)
            call.fSent->set_value(false);
}

void TUiCallQueue::Shutdown()
{
    std::deque<TCall> dropped;
    {
        const std::scoped_lock lock(fLock);
        // Once set, Enqueue refuses every later call; the signal makes waiters re-test their
        // conditions.
        fShutdown = true;
        dropped.swap(fCalls);
        fChanged.notify_all();
    }
    for (TCall& call : dropped)
        if (call.fSent)
            call.fSent->set_value(false);
}

std::size_t TUiCallQueue::PendingCount() const
{
    const std::scoped_lock lock(fLock);
    return fCalls.size();
}

bool TUiCallQueue::WaitForQueued(std::size_t pCount, std::chrono::milliseconds pTimeout)
{
    fWaiters.fetch_add(1);
    std::unique_lock lock(fLock);
    // Returns whether at least pCount calls were queued within pTimeout; Enqueue signals it
    // through fWaiters.
    const bool queued = fChanged.wait_for(lock, pTimeout, [&] { return fCalls.size() >= pCount; });
    lock.unlock();
    fWaiters.fetch_sub(1);
    return queued;
}

void TUiCallQueue::WakeHandled()
{
    const std::scoped_lock lock(fLock);
    // QtUiDispatcher::event calls this before DrainPending, so a call queued during the drain asks
    // for a new wake.
    fWakeRequested = false;
}

} // namespace kiv
