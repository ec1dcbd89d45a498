// TKivThread, the thread with a task status, pause and cancellation, and TCOMThread, the one
// that runs one procedure.

#include "core/threading/ThreadPool.h"

#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool_p.h"
#include "core/threading/UiCallQueue.h"

#include <thread>

namespace kiv {

namespace {

thread_local TKivThread* tCurrentThread = nullptr;

// How long a paused thread sleeps between looks at its state.
constexpr std::chrono::milliseconds kPauseCheck{100};

} // namespace

// ---- TKivThread -----------------------------------------------------------------------------

TKivThread::TKivThread(ICancellationIndicatorPtr pCancellationIndicator)
    : fCancellationIndicator(std::move(pCancellationIndicator))
{
}

TKivThread::~TKivThread() = default;

TKivThread* TKivThread::Current() noexcept
{
    return tCurrentThread;
}

QString TKivThread::ClassName() const
{
    return threading::TypeName(typeid(*this));
}

void TKivThread::Start()
{
    if (fStarted.exchange(true))
        return;
    // A thread paused before it starts stays paused.
    TTaskStatus waiting = TTaskStatus::WaitingToRun;
    fStatus.compare_exchange_strong(waiting, TTaskStatus::Running);
    try {
        std::thread([self = shared_from_this()] { self->Run(); }).detach();
    } catch (...) {
        fStarted.store(false);
        throw;
    }
}

void TKivThread::Run()
{
    tCurrentThread = this;
    // Calls this thread queues to the user-interface thread are dropped if it is abandoned.
    TUiCallQueue::SetCurrentThreadOwner(this, &fAbandoned);
    // The id is published before the priority is read: a pool changing its priority meanwhile
    // either sees the id and sets the priority itself, or its new priority is read here.
    fThreadId.store(pf::Threads().CurrentThreadId());
    if (const pf::TThreadPriority priority = fInitialPriority.load();
        priority != pf::TThreadPriority::Normal)
        pf::Threads().SetThreadPriority(fThreadId.load(), priority);
    try {
        Execute();
    } catch (...) {
        threading::HandleException(std::current_exception());
    }
    if (fBackgroundMode)
        SetBackgroundMode(false);
    SetStatus(TTaskStatus::Completed);
    fEnded.store(true);
    NotifyStateChanged();
    pf::WakeUi();
    // Telling the pool is the last thing that reaches beyond this object: once the pool has
    // removed the thread it may be destroyed, and with it whatever the test or program set up.
    if (fThreadPool)
        fThreadPool->Use(*this, [this](TCustomThreadPool& pPool) { pPool.ThreadEnded(*this); });
    // A pool that frees itself goes here, outside its code, when nobody else holds it.
    fPoolToLetGo.reset();
    TUiCallQueue::SetCurrentThreadOwner(nullptr);
    tCurrentThread = nullptr;
}

void TKivThread::SetStatus(TTaskStatus pStatus) noexcept
{
    TTaskStatus current = fStatus.load();
    while (current != TTaskStatus::Canceled && !fStatus.compare_exchange_weak(current, pStatus)) {
    }
}

void TKivThread::NotifyStateChanged()
{
    {
        const std::scoped_lock lock(fStateLock);
    }
    fStateChanged.notify_all();
}

void TKivThread::SetPaused(bool pPaused)
{
    TTaskStatus current = fStatus.load();
    for (;;) {
        TTaskStatus next = current;
        if (pPaused && (current == TTaskStatus::WaitingToRun || current == TTaskStatus::Running))
            next = TTaskStatus::Paused;
        else if (!pPaused && current == TTaskStatus::Paused)
            next = TTaskStatus::Running;
        if (next == current || fStatus.compare_exchange_weak(current, next))
            break;
    }
    NotifyStateChanged();
}

void TKivThread::SetBackgroundMode(bool pOn)
{
    if (pOn == fBackgroundMode)
        return;
    pf::Threads().SetBackgroundMode(pOn);
    fBackgroundMode = pOn;
}

void TKivThread::Terminate() noexcept
{
    fStop.request_stop();
    try {
        NotifyStateChanged();
    } catch (...) {
        // Waiters also wake through the stop token.
    }
}

bool TKivThread::IsStopped()
{
    while (Paused() && !Terminated()) {
        std::unique_lock lock(fStateLock);
        fStateChanged.wait_for(lock, fStop.get_token(), kPauseCheck, [] { return false; });
    }
    return Terminated() ||
           (fCancellationIndicator && fCancellationIndicator->IsCancellationRequested());
}

bool TKivThread::WaitFor(std::chrono::milliseconds pTimeout)
{
    if (pf::Ui().IsUiThread())
        return pf::Ui().WaitFor([this] { return Ended(); }, pTimeout);
    std::unique_lock lock(fStateLock);
    return fStateChanged.wait_for(lock, pTimeout, [this] { return Ended(); });
}

// ---- TCOMThread -----------------------------------------------------------------------------

TCOMThread::TCOMThread(std::function<void()> pExecute, std::shared_ptr<void> pComObjectToKeepAlive,
                       bool pFreeThreaded)
    : fComObjectToKeepAlive(std::move(pComObjectToKeepAlive))
    , fFreeThreaded(pFreeThreaded)
    , fExecute(std::move(pExecute))
{
}

std::shared_ptr<TCOMThread> TCOMThread::Create(std::function<void()> pExecute,
                                               std::shared_ptr<void> pComObjectToKeepAlive,
                                               bool pFreeThreaded)
{
    return std::make_shared<TCOMThread>(std::move(pExecute), std::move(pComObjectToKeepAlive),
                                        pFreeThreaded);
}

std::shared_ptr<TCOMThread> TCOMThread::Run(std::function<void()> pExecute,
                                            std::shared_ptr<void> pComObjectToKeepAlive,
                                            bool pFreeThreaded)
{
    auto thread = Create(std::move(pExecute), std::move(pComObjectToKeepAlive), pFreeThreaded);
    thread->Start();
    return thread;
}

void TCOMThread::Execute()
{
    InitializeCom(fFreeThreaded);
    try {
        if (fExecute)
            fExecute();
    } catch (...) {
        threading::HandleException(std::current_exception());
    }
    fExecute = nullptr;
    UninitializeCom();
}

} // namespace kiv
