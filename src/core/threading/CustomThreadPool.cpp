// TCustomThreadPool, the list of threads ended together, and TPoolAnchor, through which its
// threads reach it only while it lives.

#include "core/threading/ThreadPool.h"

#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool_p.h"

#include <algorithm>

namespace kiv {

// ---- TPoolAnchor ----------------------------------------------------------------------------

void TPoolAnchor::Revoke()
{
    fPool.store(nullptr);
    while (!WaitIdle(std::chrono::hours(1))) {
    }
}

bool TPoolAnchor::Idle() const noexcept
{
    return std::all_of(std::begin(fUsers), std::end(fUsers),
                       [](const TUserCounter& pUsers) { return pUsers.fCount.load() == 0; });
}

bool TPoolAnchor::WaitIdle(std::chrono::milliseconds pTimeout)
{
    const auto idle = [this] { return Idle(); };
    fIdleWaiters.fetch_add(1);
    bool done = false;
    if (pf::Ui().IsUiThread()) {
        // Calls inside may be waiting in Send for this very thread: serve them, looking every
        // 10 ms. The leaving call cannot wake us through the dispatcher, which the program may
        // tear down as soon as the pool is gone.
        const auto deadline = std::chrono::steady_clock::now() + pTimeout;
        while (!(done = idle()) && std::chrono::steady_clock::now() < deadline)
            pf::Ui().WaitFor(idle, std::chrono::milliseconds(10));
    } else {
        std::unique_lock lock(fIdleLock);
        done = fIdle.wait_for(lock, pTimeout, idle);
    }
    fIdleWaiters.fetch_sub(1);
    return done;
}

void TPoolAnchor::Release(std::atomic<int>& pUsers) noexcept
{
    // Only the anchor itself is touched here: it is shared with the thread, the pool may be gone.
    if (pUsers.fetch_sub(1) == 1 && (fPool.load() == nullptr || fIdleWaiters.load() > 0) &&
        Idle()) {
        try {
            {
                const std::scoped_lock lock(fIdleLock);
            }
            fIdle.notify_all();
        } catch (...) {
            // The waiter also looks again at its next 10 ms step or time-out.
        }
    }
}

// ---- TCustomThreadPool ----------------------------------------------------------------------

TCustomThreadPool::TCustomThreadPool()
    : fMaxRunningThreads(DefaultMaxRunningThreads())
    , fAnchor(std::make_shared<TPoolAnchor>(*this))
{
}

TCustomThreadPool::~TCustomThreadPool()
{
    Shutdown();
}

void TCustomThreadPool::Shutdown()
{
    if (fShutDown)
        return;
    fShutDown = true;
    fDestroying.store(true);
    TerminateAllThreads(true);
    fAnchor->Revoke();
}

int TCustomThreadPool::DefaultMaxRunningThreads()
{
    return pf::Threads().ProcessorCount() * 3 + 2;
}

void TCustomThreadPool::AttachLocked(const TKivThreadPtr& pThread)
{
    if (fFreeOnLastThreadTermination && !fSelf)
        fSelf = weak_from_this().lock();
    pThread->fThreadPool = fAnchor;
    pThread->fInitialPriority.store(fPriority);
    if (fPaused)
        pThread->SetPaused(true);
    fThreads.push_back(pThread);
}

void TCustomThreadPool::Add(const TKivThreadPtr& pThread)
{
    const std::scoped_lock lock(fLock);
    AttachLocked(pThread);
}

bool TCustomThreadPool::FreeOnLastThreadTermination() const
{
    const std::scoped_lock lock(fLock);
    return fFreeOnLastThreadTermination;
}

void TCustomThreadPool::SetFreeOnLastThreadTermination(bool pValue)
{
    std::shared_ptr<TCustomThreadPool> self = weak_from_this().lock();
    if (!self)
        throw EInvalidOperation(ClassName() +
                                QStringLiteral(" can free itself only when held by a shared_ptr."));
    const std::scoped_lock lock(fLock);
    fFreeOnLastThreadTermination = pValue;
    // Our caller holds the pool as well, so letting go here never destroys it.
    if (!pValue)
        fSelf.reset();
    else if (!fThreads.empty())
        fSelf = std::move(self);
}

bool TCustomThreadPool::ThreadsActive() const
{
    const std::scoped_lock lock(fLock);
    return !fThreads.empty();
}

bool TCustomThreadPool::ThreadExists(const TKivThread& pThread) const
{
    const std::scoped_lock lock(fLock);
    return std::any_of(fThreads.begin(), fThreads.end(),
                       [&](const TKivThreadPtr& pEach) { return pEach.get() == &pThread; });
}

int TCustomThreadPool::ThreadCount() const
{
    const std::scoped_lock lock(fLock);
    return static_cast<int>(fThreads.size());
}

int TCustomThreadPool::MaxRunningThreads() const
{
    const std::scoped_lock lock(fLock);
    return fMaxRunningThreads;
}

void TCustomThreadPool::SetMaxRunningThreads(int pValue)
{
    const std::scoped_lock lock(fLock);
    fMaxRunningThreads = std::max(1, pValue);
}

bool TCustomThreadPool::Paused() const
{
    const std::scoped_lock lock(fLock);
    return fPaused;
}

void TCustomThreadPool::SetPaused(bool pPaused)
{
    const std::scoped_lock lock(fLock);
    fPaused = pPaused;
    for (const TKivThreadPtr& thread : fThreads)
        PauseThreadLocked(*thread, pPaused);
}

void TCustomThreadPool::PauseThreadLocked(TKivThread& pThread, bool pPaused)
{
    pThread.SetPaused(pPaused);
}

pf::TThreadPriority TCustomThreadPool::Priority() const
{
    const std::scoped_lock lock(fLock);
    return fPriority;
}

void TCustomThreadPool::SetPriority(pf::TThreadPriority pPriority)
{
    std::vector<std::uint64_t> running;
    {
        const std::scoped_lock lock(fLock);
        fPriority = pPriority;
        for (const TKivThreadPtr& thread : fThreads) {
            thread->fInitialPriority.store(pPriority);
            if (thread->ThreadId() != 0)
                running.push_back(thread->ThreadId());
        }
    }
    for (std::uint64_t id : running)
        pf::Threads().SetThreadPriority(id, pPriority);
}

std::chrono::milliseconds TCustomThreadPool::MaxTimeUntilHardTerminate() const
{
    const std::scoped_lock lock(fLock);
    return fMaxTimeUntilHardTerminate;
}

void TCustomThreadPool::SetMaxTimeUntilHardTerminate(std::chrono::milliseconds pTime)
{
    const std::scoped_lock lock(fLock);
    fMaxTimeUntilHardTerminate = pTime;
}

void TCustomThreadPool::NotifyThreadsChanged()
{
    {
        const std::scoped_lock lock(fWaitLock);
    }
    fThreadsChanged.notify_all();
    pf::WakeUi();
}

bool TCustomThreadPool::WaitUntil(const std::function<bool()>& pDone,
                                  std::chrono::milliseconds pTimeout)
{
    if (pf::Ui().IsUiThread())
        return pf::Ui().WaitFor(pDone, pTimeout);
    std::unique_lock lock(fWaitLock);
    return fThreadsChanged.wait_for(lock, pTimeout, pDone);
}

void TCustomThreadPool::TerminateAllThreads(bool pForce)
{
    // A pool that frees itself may do so when its last thread is abandoned: not before this
    // returns.
    const std::shared_ptr<TCustomThreadPool> keep = weak_from_this().lock();
    std::vector<TKivThreadPtr> threads;
    {
        const std::scoped_lock lock(fLock);
        threads = fThreads;
        if (!threads.empty())
            fTerminated.store(true);
    }
    for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
        (*it)->Terminate();
        if (!(*it)->Started())
            (*it)->Start();
    }
    if (pForce) {
        if (pf::Ui().IsUiThread())
            pf::Ui().DrainPending();
        for (const TKivThreadPtr& thread : threads)
            WaitForThread(thread);
        // Threads that left the list may still be on their way out of the pool's code; when
        // this returns none is, so the caller may tear down what the pool used. (A pool thread
        // terminating its own pool cannot wait for itself.)
        const TKivThread* current = TKivThread::Current();
        if (!current || current->PoolAnchor() != fAnchor)
            fAnchor->WaitIdle(MaxTimeUntilHardTerminate());
    }
    if (pf::Ui().IsUiThread())
        pf::Ui().DrainPending();
}

void TCustomThreadPool::WaitForThread(const TKivThreadPtr& pThread)
{
    pThread->Terminate();
    if (!pThread->Started())
        pThread->Start();
    if (!WaitUntil([&] { return !ThreadExists(*pThread); }, MaxTimeUntilHardTerminate()))
        Abandon(pThread);
}

QString TCustomThreadPool::AbandonLocked(TKivThread& pThread)
{
    return QStringLiteral("Terminating Thread ") + pThread.ClassName() +
           QStringLiteral(" the hard way. Thread ID: ") + QString::number(pThread.ThreadId());
}

void TCustomThreadPool::Abandon(const TKivThreadPtr& pThread)
{
    std::shared_ptr<TCustomThreadPool> self; // declared first: let go last
    QString line;
    bool empty = false;
    {
        const std::scoped_lock lock(fLock);
        const auto it = std::find(fThreads.begin(), fThreads.end(), pThread);
        if (it == fThreads.end())
            return;
        // From here on the thread cannot reach the pool; it keeps its own object alive.
        pThread->fAbandoned.store(true);
        pThread->fStatus.store(TTaskStatus::Canceled);
        line = AbandonLocked(*pThread);
        fThreads.erase(it);
        ThreadRemovedLocked();
        empty = fThreads.empty();
        if (empty) {
            fTerminated.store(false);
            // Let go below; TerminateAllThreads, the only caller, holds the pool meanwhile.
            self = std::move(fSelf);
        }
    }
    threading::DebugLine(line);
    pf::Ui().Purge(pThread.get());
    NotifyThreadsChanged();
    if (empty && OnAllThreadsTerminated && !fDestroying.load()) {
        try {
            OnAllThreadsTerminated(*this);
        } catch (...) {
            threading::HandleException(std::current_exception());
        }
    }
}

void TCustomThreadPool::ThreadEnded(TKivThread& pThread)
{
    if (OnThreadTerminated)
        pf::Ui().Send([&] { OnThreadTerminated(*this, pThread); }, nullptr, &pThread);
    RemoveEnded(pThread);
}

void TCustomThreadPool::RemoveEnded(TKivThread& pThread)
{
    bool empty = false;
    TKivThreadPtr keep; // released outside the lock
    {
        const std::scoped_lock lock(fLock);
        const auto it =
            std::find_if(fThreads.begin(), fThreads.end(),
                         [&](const TKivThreadPtr& pEach) { return pEach.get() == &pThread; });
        if (it == fThreads.end())
            return;
        keep = std::move(*it);
        fThreads.erase(it);
        ThreadRemovedLocked();
        empty = fThreads.empty();
        if (empty) {
            fTerminated.store(false);
            // Let go by the ending thread once it has left the pool's code (RemoveEnded runs
            // on that thread).
            pThread.fPoolToLetGo = std::move(fSelf);
        }
    }
    NotifyThreadsChanged();
    if (empty && OnAllThreadsTerminated) {
        try {
            OnAllThreadsTerminated(*this);
        } catch (...) {
            threading::HandleException(std::current_exception());
        }
    }
}

} // namespace kiv
