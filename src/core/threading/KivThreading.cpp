/*
 * Work items and their cancellation for the worker pools. CancellationToken hands out one shared
 * token until Cancel swaps it out and cancels it. TBasicWorkItem keeps an atomic status in which
 * Canceled is final. Waiters block on one of 16 shared condition variables, or in the dispatcher
 * on the user-interface thread, and Finished delivers results there when the item asks for it.
 * TAsyncProcedure and TDelayedProcedure wrap a procedure in that status, the second after a
 * stepped wait, and TWorkerPool returns the global pool or builds a new one.
 */
#include "core/threading/KivThreading.h"

#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"

#include <condition_variable>
#include <cstdint>
#include <optional>

namespace kiv {

namespace {

// How long a paused work item sleeps between looks at its status.
constexpr std::chrono::milliseconds kPausedItemCheck{100};
// The step of a delayed procedure's wait, and so the latency of its cancellation.
constexpr int kDelayStepMs = 50;

struct TWaitStripe
{
    std::mutex fLock;
    std::condition_variable fChanged;
};

// Waiting for an item is rare next to running items: a handful of shared condition variables
// serve every item (a wake-up may reach a waiter of another item, which then looks again).
TWaitStripe& StripeFor(const void* pItem)
{
    constexpr std::size_t kStripes = 16;
    static TWaitStripe stripes[kStripes];
    // Items in the same 64-byte block share a stripe and neighbouring blocks spread over the 16:
    // an item at 0x1040 gives 0x1040 >> 6 = 65, and 65 % 16 = 1, so it uses stripe 1.
    return stripes[(reinterpret_cast<std::uintptr_t>(pItem) >> 6) % kStripes];
}

bool IsFinal(TTaskStatus pStatus)
{
    return pStatus == TTaskStatus::Completed || pStatus == TTaskStatus::Canceled;
}

} // namespace

// ---- CancellationToken ----------------------------------------------------------------------

ICancellationTokenPtr CancellationToken::Token()
{
    const std::scoped_lock lock(fLock);
    // Made under the lock, so concurrent callers get the same token until Cancel swaps it out.
    if (!fCancellationToken)
        fCancellationToken = TCancellationToken::Create();
    return fCancellationToken;
}

void CancellationToken::Cancel() noexcept
{
    std::shared_ptr<ICancellationToken> cancelled;
    {
        const std::scoped_lock lock(fLock);
        // Leaves the member null, so the next Token call creates a fresh token; the old one is
        // cancelled outside the lock.
        cancelled.swap(fCancellationToken);
    }
    // Work holding the token sees the cancellation; the next use starts with a fresh one.
    if (cancelled)
        cancelled->Cancel();
}

// ---- TBasicWorkItem -------------------------------------------------------------------------

TBasicWorkItem::TBasicWorkItem(ICancellationIndicatorPtr pCancellationToken,
                               TWorkDoneEvent pOnWorkDone)
    : fOnWorkDone(std::move(pOnWorkDone))
    , fCancellationToken(std::move(pCancellationToken))
{
}

TBasicWorkItem::~TBasicWorkItem() = default;

QString TBasicWorkItem::ClassName() const
{
    return threading::TypeName(typeid(*this));
}

void TBasicWorkItem::NotifyWaiters()
{
    // The stripe is touched only when some WaitForState call is counted in fWaiters. WakeUi runs
    // every time, since waiters on the user-interface thread wait in the dispatcher, not on the
    // stripe.
    if (fWaiters.load() > 0) {
        TWaitStripe& stripe = StripeFor(this);
        {
            // Taking and dropping the lock makes a waiter that has checked its predicate but not
            // yet slept finish going to sleep first, so the notify cannot fall into that gap.
            const std::scoped_lock lock(stripe.fLock);
        }
        stripe.fChanged.notify_all();
    }
    pf::WakeUi();
}

void TBasicWorkItem::Terminate() noexcept
{
    // Unconditional, so even a Completed item becomes Canceled.
    fStatus.store(TTaskStatus::Canceled);
    try {
        NotifyWaiters();
    } catch (...) {
        // Waiters still see the status at their next look.
    }
}

void TBasicWorkItem::SetStatus(TTaskStatus pStatus)
{
    if (pStatus == TTaskStatus::Canceled) {
        // Terminate, and so the wake-up of waiters, happens only on the first cancellation.
        if (fStatus.load() != TTaskStatus::Canceled)
            Terminate();
        fStatus.store(TTaskStatus::Canceled);
        return;
    }
    // Canceled is final: a worker finishing late must not turn a cancelled item into a
    // completed one and so deliver it.
    TTaskStatus current = fStatus.load();
    // The loop ends either having stored pStatus or having found Canceled, which it leaves in
    // place; current then holds the status that was there before.
    while (current != TTaskStatus::Canceled && !fStatus.compare_exchange_weak(current, pStatus)) {
    }
    // Only completion wakes waiters, since WaitFor waits for a final status; Running to Paused
    // wakes nobody.
    if (current != TTaskStatus::Canceled && pStatus == TTaskStatus::Completed)
        NotifyWaiters();
}

TTaskStatus TBasicWorkItem::GetStatus()
{
    // Polling the status turns a cancelled external indicator into the Canceled status, notifying
    // waiters once.
    if (fCancellationToken && fCancellationToken->IsCancellationRequested())
        SetStatus(TTaskStatus::Canceled);
    return fStatus.load();
}

bool TBasicWorkItem::IsCancellationRequested() const
{
    // Unlike GetStatus, changes nothing, so it can be called on a const item.
    return fStatus.load() == TTaskStatus::Canceled ||
           (fCancellationToken && fCancellationToken->IsCancellationRequested());
}

bool TBasicWorkItem::WaitForState(const std::function<bool()>& pDone,
                                  std::chrono::milliseconds pTimeout)
{
    // Counted before the predicate is first checked, so any NotifyWaiters after this point takes
    // the stripe lock and notifies.
    fWaiters.fetch_add(1);
    {
        // Our own tokens wake the wait the moment they are cancelled; other indicators are
        // seen when the item next changes state.
        std::optional<std::stop_callback<std::function<void()>>> onCancel;
        // If the stop was already requested, std::stop_callback runs NotifyWaiters at once in its
        // constructor; the callback is unregistered when onCancel goes out of scope.
        if (const auto* token =
                dynamic_cast<const TCustomCancellationToken*>(fCancellationToken.get()))
            onCancel.emplace(token->StopToken(),
                             std::function<void()>([this] { NotifyWaiters(); }));
        bool done = false;
        if (pf::Ui().IsUiThread()) {
            // The user-interface thread keeps serving its queued calls while it waits; WakeUi in
            // NotifyWaiters makes it look at pDone again.
            done = pf::Ui().WaitFor(pDone, pTimeout);
        } else {
            TWaitStripe& stripe = StripeFor(this);
            std::unique_lock lock(stripe.fLock);
            done = stripe.fChanged.wait_for(lock, pTimeout, pDone);
        }
        fWaiters.fetch_sub(1);
        return done;
    }
}

void TBasicWorkItem::WaitFor()
{
    const auto finalOrCancelled = [this] {
        return IsFinal(fStatus.load()) ||
               (fCancellationToken && fCancellationToken->IsCancellationRequested());
    };
    // Repeated hour-long rounds: this wait has no time-out.
    while (!WaitForState(finalOrCancelled, std::chrono::hours(1))) {
    }
    // Records a cancellation seen only through the token as the Canceled status.
    GetStatus();
}

bool TBasicWorkItem::WaitWhilePaused()
{
    // Looks every 100 ms; the result is true for any cancellation, including one made only through
    // the token.
    while (GetStatus() == TTaskStatus::Paused)
        threading::Sleep(kPausedItemCheck);
    return GetStatus() == TTaskStatus::Canceled;
}

void TBasicWorkItem::Finished()
{
    if (GetStatus() == TTaskStatus::Canceled)
        return;
    // The posted call re-enters Finished on the user-interface thread, where this branch is not
    // taken.
    if (fFireOnWorkDoneSynchronized && !pf::Ui().IsUiThread()) {
        // The worker does not wait; the step checks the status again when it runs, so an item
        // cancelled meanwhile is not delivered.
        pf::Ui().Post([self = shared_from_this()] { self->Finished(); });
        return;
    }
    DoWorkDone();
    if (fOnWorkDone)
        fOnWorkDone(shared_from_this());
}

// ---- TAsyncProcedure ------------------------------------------------------------------------

TAsyncProcedure::TAsyncProcedure(TProcedure pProcedure,
                                 ICancellationIndicatorPtr pCancellationToken, TProcedure pWorkDone,
                                 TWorkDoneEvent pOnWorkDone)
    : TBasicWorkItem(std::move(pCancellationToken), std::move(pOnWorkDone))
    , fProcedure(std::move(pProcedure))
    , fWorkDone(std::move(pWorkDone))
{
}

std::shared_ptr<TAsyncProcedure>
TAsyncProcedure::Create(TProcedure pProcedure, ICancellationIndicatorPtr pCancellationToken,
                        TProcedure pOnWorkDone)
{
    // Create stores the done procedure as fWorkDone and no event; CreateNoAdd stores no procedure
    // and an event instead.
    return std::make_shared<TAsyncProcedure>(std::move(pProcedure), std::move(pCancellationToken),
                                             std::move(pOnWorkDone), nullptr);
}

IWorkItemPtr TAsyncProcedure::CreateAndQueue(TProcedure pProcedure,
                                             ICancellationIndicatorPtr pCancellationToken,
                                             TProcedure pOnWorkDone)
{
    IWorkItemPtr item =
        Create(std::move(pProcedure), std::move(pCancellationToken), std::move(pOnWorkDone));
    TWorkerPool::GlobalInstance()->AddWorkItem(item, TPriority::Normal);
    return item;
}

IWorkItemPtr TAsyncProcedure::CreateNoAdd(TProcedure pProcedure,
                                          ICancellationIndicatorPtr pCancellationToken,
                                          TWorkDoneEvent pOnWorkDone, std::intptr_t pTag)
{
    auto item = std::make_shared<TAsyncProcedure>(
        std::move(pProcedure), std::move(pCancellationToken), nullptr, std::move(pOnWorkDone));
    item->SetTag(pTag);
    return item;
}

void TAsyncProcedure::DoWork()
{
    if (WaitWhilePaused())
        return;
    if (fProcedure)
        fProcedure();
}

void TAsyncProcedure::DoWorkDone()
{
    if (fWorkDone)
        fWorkDone();
}

// ---- TDelayedProcedure ----------------------------------------------------------------------

TDelayedProcedure::TDelayedProcedure(TMethod pMethod, int pDelayMs, bool pExecuteAsynchronous,
                                     ICancellationIndicatorPtr pCancellationToken)
    : TBasicWorkItem(std::move(pCancellationToken))
    , fDelay(pDelayMs)
    , fMethod(std::move(pMethod))
    , fExecuteAsynchronous(pExecuteAsynchronous)
{
    // The completion of a delayed procedure is not posted to the user-interface thread; only
    // fMethod may be.
    SetFireOnWorkDoneSynchronized(false);
}

IWorkItemPtr TDelayedProcedure::CreateAndQueue(TMethod pMethod,
                                               ICancellationIndicatorPtr pCancellationToken)
{
    return CreateAndQueue(std::move(pMethod), 0, true, std::move(pCancellationToken));
}

IWorkItemPtr TDelayedProcedure::CreateAndQueue(TMethod pMethod, int pDelayMs,
                                               bool pExecuteAsynchronous,
                                               ICancellationIndicatorPtr pCancellationToken,
                                               IWorkerThreadPool* pThreadPool)
{
    IWorkItemPtr item = std::make_shared<TDelayedProcedure>(
        std::move(pMethod), pDelayMs, pExecuteAsynchronous, std::move(pCancellationToken));
    if (pThreadPool)
        pThreadPool->AddWorkItem(item, TPriority::Normal);
    else
        TWorkerPool::GlobalInstance()->AddWorkItem(item, TPriority::Normal);
    return item;
}

void TDelayedProcedure::DoWork()
{
    if (fDelay > 0) {
        // For fDelay = 120: 120 / 50 + 1 = 3 steps of 50 ms, then 120 % 50 = 20 ms, so 170 ms
        // pass; pause or cancellation is checked after each step.
        for (int step = 0; step < fDelay / kDelayStepMs + 1; ++step) {
            threading::Sleep(std::chrono::milliseconds(kDelayStepMs));
            if (WaitWhilePaused())
                return;
        }
        threading::Sleep(std::chrono::milliseconds(fDelay % kDelayStepMs));
    }
    // Asynchronous methods run on the worker thread; otherwise the call is posted, and pause and
    // cancellation are checked again there.
    if (fExecuteAsynchronous) {
        if (GetStatus() != TTaskStatus::Canceled && fMethod)
            fMethod();
        return;
    }
    // The captured pointer keeps the item alive until the posted call has run.
    pf::Ui().Post([self = std::static_pointer_cast<TDelayedProcedure>(shared_from_this())] {
        if (!self->WaitWhilePaused() && self->fMethod)
            self->fMethod();
    });
}

// ---- TWorkerPool ----------------------------------------------------------------------------

IWorkerThreadPoolPtr TWorkerPool::GlobalInstance()
{
    return TWorkerThreadPool::Instance();
}

IWorkerThreadPoolPtr TWorkerPool::CreateInstance(const TWorkerPoolConfig& pConfig)
{
    return TWorkerThreadPoolRefCounted::Create(pConfig);
}

IWorkerThreadPoolPtr TWorkerPool::CreateInstance(TAllWorkItemsFinished pOnAllWorkItemsFinished)
{
    TWorkerPoolConfig config;
    // Only the callback is set; the other settings keep the TWorkerPoolConfig defaults.
    config.OnAllWorkItemsFinished = std::move(pOnAllWorkItemsFinished);
    return CreateInstance(config);
}

} // namespace kiv
