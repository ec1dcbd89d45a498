// TWorkerThreadPool, which executes queued work items on workers it starts and retires, its
// worker TWorkerThread, and TWorkerThreadPoolRefCounted.

#include "core/threading/ThreadPool.h"

#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool_p.h"

#include <algorithm>
#include <system_error>

namespace kiv {

namespace {

// Workers start at most this often once the pool has its minimum: a burst of work should not
// start a crowd of threads that then sit idle.
constexpr std::uint64_t kThreadCheckIntervalMs = 400;
// The longest a worker waits for new work before it looks at its state again.
constexpr std::chrono::milliseconds kNewWorkWait{500};

} // namespace

// ---- TWorkerThread --------------------------------------------------------------------------

void TWorkerThread::Execute()
{
    const std::shared_ptr<TPoolAnchor> anchor = PoolAnchor();
    if (!anchor)
        return;
    const auto pool = [](TCustomThreadPool& pPool) -> TWorkerThreadPool& {
        return static_cast<TWorkerThreadPool&>(pPool);
    };
    if (!IsStopped()) {
        anchor->Use(*this, [&](TCustomThreadPool& pPool) {
            SetStatus(pool(pPool).TCustomThreadPool::Paused() ? TTaskStatus::Paused
                                                              : TTaskStatus::Running);
            pool(pPool).NewThreadStarted(*this);
        });
    }
    // The running item is held by fWorkItem, which only this thread lets go (in ItemDone) while
    // it belongs to the pool, and keeps when it is abandoned.
    IWorkItem* item = nullptr;
    for (;;) {
        if (!item) {
            if (IsStopped())
                break;
            if (!anchor->Use(*this,
                             [&](TCustomThreadPool& pPool) { item = pool(pPool).TakeItem(*this); }))
                break;
            continue;
        }
        // An item once taken is run: if the pool terminated meanwhile it was cancelled with
        // the others, and RunItem passes over it.
        RunItem(*item);
        // Letting go of the item and taking the next happen in one step.
        if (!anchor->Use(*this,
                         [&](TCustomThreadPool& pPool) { item = pool(pPool).ItemDone(*this); }))
            break;
    }
    UninitializeCom();
}

void TWorkerThread::RunItem(IWorkItem& pItem)
{
    if (pItem.GetStatus() == TTaskStatus::Canceled)
        return;
    pItem.SetStatus(TTaskStatus::Running);
    try {
        pItem.DoWork();
    } catch (...) {
        pItem.SetStatus(TTaskStatus::Canceled);
        threading::HandleException(std::current_exception());
    }
    if (pItem.GetStatus() != TTaskStatus::Canceled)
        pItem.SetStatus(TTaskStatus::Completed);
    try {
        pItem.Finished();
    } catch (...) {
        threading::HandleException(std::current_exception());
    }
}

// ---- TWorkerThreadPool ----------------------------------------------------------------------

TWorkerThreadPool::TWorkerThreadPool(bool pInitializeCOM)
    : fInitializeCOM(pInitializeCOM)
{
    fMaxRunningSnapshot.store(TCustomThreadPool::MaxRunningThreads());
}

TWorkerThreadPool::~TWorkerThreadPool()
{
    Shutdown();
}

void TWorkerThreadPool::AddWorkItem(const IWorkItemPtr& pItem)
{
    AddWorkItem(pItem, fUseLIFO.load() ? TPriority::Highest : TPriority::Normal);
}

void TWorkerThreadPool::AddWorkItem(const IWorkItemPtr& pItem, TPriority pPriority)
{
    AddWorkItem(IWorkItemPtr(pItem), pPriority);
}

void TWorkerThreadPool::AddWorkItem(IWorkItemPtr&& pItem, TPriority pPriority)
{
    if (fDestroying.load())
        throw EInvalidOperation(
            QStringLiteral("New workitems cannot be added to a threadpool that is destroying."));
    if (!pItem)
        return;
    if (fIsTerminatingAllWorkitems.load()) {
        // Dropped like the queued ones; it reaches a final state so that nobody waits forever.
        pItem->SetStatus(TTaskStatus::Canceled);
        return;
    }
    pItem->SetStatus(TTaskStatus::WaitingToRun);
    fWorkerItemsQueue.Add(std::move(pItem), pPriority);
    ThreadCheck();
}

void TWorkerThreadPool::AddWorkItems(const std::vector<IWorkItemPtr>& pItems, TPriority pPriority)
{
    {
        const std::scoped_lock lock(fLock);
        if (fDestroying.load())
            throw EInvalidOperation(QStringLiteral(
                "New workitems cannot be added to a threadpool that is destroying."));
        for (const IWorkItemPtr& item : pItems) {
            if (!item)
                continue;
            if (fIsTerminatingAllWorkitems.load()) {
                item->SetStatus(TTaskStatus::Canceled);
                continue;
            }
            item->SetStatus(TTaskStatus::WaitingToRun);
            fWorkerItemsQueue.Add(item, pPriority);
        }
    }
    ThreadCheck();
}

bool TWorkerThreadPool::ContainsWorkItemIf(
    const std::function<bool(const IWorkItem&)>& pMatch) const
{
    const std::scoped_lock lock(fLock);
    return fWorkerItemsQueue.Locked([&] {
        if (fWorkerItemsQueue.ContainsIfLocked(pMatch))
            return true;
        return std::any_of(fThreads.begin(), fThreads.end(), [&](const TKivThreadPtr& pThread) {
            const auto* worker = dynamic_cast<const TWorkerThread*>(pThread.get());
            return worker && worker->fWorkItem && pMatch(*worker->fWorkItem);
        });
    });
}

bool TWorkerThreadPool::ContainsWorkItem(std::intptr_t pTag) const
{
    return ContainsWorkItemIf([pTag](const IWorkItem& pItem) { return pItem.GetTag() == pTag; });
}

bool TWorkerThreadPool::WorkItemsActive() const
{
    if (fWorkerItemsQueue.ActiveCount() <= 0)
        return false;
    if (!ThreadsActive())
        throw EInvalidOperation(
            ClassName() +
            QStringLiteral(" should have worker threads in case it has worker items."));
    return true;
}

int TWorkerThreadPool::ActiveThreadCount() const
{
    const std::scoped_lock lock(fLock);
    return fWorkerItemsQueue.Locked([&] {
        return static_cast<int>(
            std::count_if(fThreads.begin(), fThreads.end(), [](const TKivThreadPtr& pThread) {
                const auto* worker = dynamic_cast<const TWorkerThread*>(pThread.get());
                return worker && worker->fWorkItem;
            }));
    });
}

int TWorkerThreadPool::MinWorkerThreads() const
{
    const std::scoped_lock lock(fLock);
    return fMinWorkerThreads;
}

void TWorkerThreadPool::SetMinWorkerThreads(int pValue)
{
    {
        const std::scoped_lock lock(fLock);
        fMinWorkerThreads = std::max(1, pValue);
        fMinWorkerThreadsSnapshot.store(fMinWorkerThreads);
        if (fMaxRunningThreads < fMinWorkerThreads)
            fMaxRunningThreads = fMinWorkerThreads;
        fMaxRunningSnapshot.store(fMaxRunningThreads);
    }
    ThreadCheck();
}

void TWorkerThreadPool::SetMaxRunningThreads(int pValue)
{
    const std::scoped_lock lock(fLock);
    // The minimum stays below the limit, or the throttle would never apply.
    if (pValue < fMinWorkerThreads) {
        fMinWorkerThreads = std::max(1, pValue - 1);
        fMinWorkerThreadsSnapshot.store(fMinWorkerThreads);
    }
    fMaxRunningThreads = std::max(1, pValue);
    fMaxRunningSnapshot.store(fMaxRunningThreads);
}

int TWorkerThreadPool::MaxCpuUsage() const
{
    return fMaxCpuUsage.load();
}

void TWorkerThreadPool::SetMaxCpuUsage(int pValue)
{
    fMaxCpuUsage.store(std::clamp(pValue, 0, 100));
}

std::chrono::milliseconds TWorkerThreadPool::MaxIdleTime() const
{
    return std::chrono::milliseconds(fMaxIdleTime.load());
}

void TWorkerThreadPool::SetMaxIdleTime(std::chrono::milliseconds pTime)
{
    fMaxIdleTime.store(pTime.count());
    SignalAllWorkers();
}

void TWorkerThreadPool::SetOnAllWorkItemsDone(TAllWorkItemsFinished pHandler)
{
    fOnAllWorkItemsDone = std::move(pHandler);
}

void TWorkerThreadPool::SetThreadName(const QString& pName)
{
    const std::scoped_lock lock(fLock);
    fThreadName = pName;
}

void TWorkerThreadPool::ThreadCheck()
{
    const int threads = fThreadCountSnapshot.load();
    if (threads >= fMaxRunningSnapshot.load())
        return; // no room for another worker whatever the rest says
    const std::uint64_t now = threading::TickCount();
    const int minimum = fMinWorkerThreadsSnapshot.load();
    if (now - fLastCheckAddNewWorkerThread.load() < kThreadCheckIntervalMs && threads > minimum)
        return;
    // The load figure may read a system file: ask before taking the lock.
    const int cpuUsage = threads >= minimum ? pf::Threads().CpuUsage() : 0;
    const std::scoped_lock lock(fLock);
    const int count = static_cast<int>(fThreads.size());
    if (count < fMaxRunningThreads && fWorkerItemsQueue.Count() > 0 && !fTerminated.load() &&
        !fDestroying.load()) {
        if (!(count >= fMinWorkerThreads && cpuUsage >= fMaxCpuUsage.load())) {
            auto worker = std::make_shared<TWorkerThread>();
            AttachLocked(worker);
            fThreadCountSnapshot.store(static_cast<int>(fThreads.size()));
            try {
                worker->Start();
            } catch (const std::system_error&) {
                fThreads.pop_back();
                fThreadCountSnapshot.store(static_cast<int>(fThreads.size()));
                // With other workers running the work still gets done.
                if (fThreads.empty())
                    throw;
            }
        }
    }
    fLastCheckAddNewWorkerThread.store(now);
}

void TWorkerThreadPool::NewThreadStarted(TWorkerThread& pThread)
{
    QString name;
    {
        const std::scoped_lock lock(fLock);
        name = fThreadName;
    }
    pf::Threads().SetCurrentThreadName(name.isEmpty() ? pThread.ClassName() : name);
    if (fInitializeCOM)
        InitializeCom(false);
    if (OnNewThread) {
        try {
            OnNewThread(*this, pThread);
        } catch (...) {
            threading::HandleException(std::current_exception());
        }
    }
}

IWorkItem* TWorkerThreadPool::TakeItem(TWorkerThread& pThread)
{
    if (pThread.Terminated())
        return nullptr;
    if (fAllWorkItemsDoneEventCount.load() > 0) {
        // The all-done handler runs: take nothing until it has finished (it wakes all then).
        fWorkerItemsQueue.WaitForWork(kNewWorkWait, pThread.StopToken(),
                                      fAllWorkItemsDoneEventCount);
        return nullptr;
    }
    std::uint64_t waitStart = 0; // read when the queue is first found empty
    for (;;) {
        if (IWorkItem* item = fWorkerItemsQueue.TakeInto(pThread.fWorkItem)) {
            ThreadCheck();
            return item;
        }
        if (waitStart == 0)
            waitStart = threading::TickCount();
        const std::uint64_t waited = threading::TickCount() - waitStart;
        const auto maxIdle = static_cast<std::uint64_t>(fMaxIdleTime.load());
        if (waited > maxIdle) {
            pThread.Terminate();
            return nullptr;
        }
        const auto untilIdle = std::chrono::milliseconds(maxIdle - waited + 1);
        fWorkerItemsQueue.WaitForWork(std::min(kNewWorkWait, untilIdle), pThread.StopToken(),
                                      fAllWorkItemsDoneEventCount);
        // A pause or an all-done notification is looked at before taking again.
        if (pThread.Terminated() || pThread.Paused() || fAllWorkItemsDoneEventCount.load() > 0)
            return nullptr;
    }
}

IWorkItem* TWorkerThreadPool::ItemDone(TWorkerThread& pThread)
{
    IWorkItemPtr done; // let go outside the queue's lock
    bool lastDone = false;
    // The next item, when the thread goes on at once (not stopping, not paused); an all-done
    // notification cannot be due while another item is queued.
    const bool takeNext =
        !pThread.Terminated() && !pThread.Paused() && fAllWorkItemsDoneEventCount.load() == 0;
    IWorkItem* next = fWorkerItemsQueue.FinishInto(pThread.fWorkItem, done, takeNext, lastDone);
    done.reset(); // before the all-done handler runs
    if (lastDone)
        AllWorkItemsDone();
    if (next)
        ThreadCheck();
    return next;
}

void TWorkerThreadPool::AllWorkItemsDone()
{
    if (!fOnAllWorkItemsDone)
        return;
    if (fAllWorkItemsDoneEventCount.fetch_add(1) == 0) {
        try {
            fOnAllWorkItemsDone(fTerminated.load());
        } catch (...) {
            threading::HandleException(std::current_exception());
        }
    }
    fAllWorkItemsDoneEventCount.fetch_sub(1);
    SignalAllWorkers();
}

void TWorkerThreadPool::CancelAllWorkItems()
{
    if (fWorkerItemsQueue.ActiveCount() <= 0)
        return;
    fIsTerminatingAllWorkitems.store(true);
    int remaining = 0;
    fWorkerItemsQueue.Clear(&remaining);
    if (remaining == 0) {
        AllWorkItemsDone();
    } else {
        std::vector<IWorkItemPtr> running;
        {
            const std::scoped_lock lock(fLock);
            fWorkerItemsQueue.Locked([&] {
                for (const TKivThreadPtr& thread : fThreads)
                    if (const auto* worker = dynamic_cast<const TWorkerThread*>(thread.get()))
                        if (worker->fWorkItem)
                            running.push_back(worker->fWorkItem);
            });
        }
        for (const IWorkItemPtr& item : running)
            item->Terminate();
    }
    fIsTerminatingAllWorkitems.store(false);
}

void TWorkerThreadPool::TerminateAllThreads(bool pForce)
{
    const std::shared_ptr<TCustomThreadPool> keep = weak_from_this().lock(); // as in the base
    TCustomThreadPool::TerminateAllThreads(false);
    CancelAllWorkItems();
    SignalAllWorkers();
    TCustomThreadPool::TerminateAllThreads(pForce);
    if (pForce) {
        fWorkerItemsQueue.Clear();
        if (fWorkerItemsQueue.ResetCount() != 0)
            AllWorkItemsDone();
    }
    if (pf::Ui().IsUiThread())
        pf::Ui().DrainPending();
}

void TWorkerThreadPool::ThreadEnded(TKivThread& pThread)
{
    if (fWorkerItemsQueue.Count() > 0)
        ThreadCheck();
    TCustomThreadPool::ThreadEnded(pThread);
    // Work queued while the pool terminated found no worker (the check refuses while the pool
    // is terminated) and would wait for ever; once the last thread has gone it gets a new one.
    if (fWorkerItemsQueue.Count() > 0)
        ThreadCheck();
}

void TWorkerThreadPool::ThreadRemovedLocked()
{
    fThreadCountSnapshot.store(static_cast<int>(fThreads.size()));
}

void TWorkerThreadPool::PauseThreadLocked(TKivThread& pThread, bool pPaused)
{
    TCustomThreadPool::PauseThreadLocked(pThread, pPaused);
    auto* worker = dynamic_cast<TWorkerThread*>(&pThread);
    if (!worker)
        return;
    IWorkItemPtr item = fWorkerItemsQueue.Locked([&] { return worker->fWorkItem; });
    if (item)
        item->SetStatus(pPaused ? TTaskStatus::Paused : TTaskStatus::Running);
}

QString TWorkerThreadPool::AbandonLocked(TKivThread& pThread)
{
    auto* worker = dynamic_cast<TWorkerThread*>(&pThread);
    // The thread keeps its item, which it may still be running, until it ends; the pool no
    // longer sees it.
    IWorkItemPtr item =
        worker ? fWorkerItemsQueue.Locked([&] { return worker->fWorkItem; }) : nullptr;
    if (!item)
        return TCustomThreadPool::AbandonLocked(pThread);
    return QStringLiteral("Terminating worker Thread with work item") + item->ClassName() +
           QStringLiteral(" the hard way.");
}

std::shared_ptr<TWorkerThreadPool> TWorkerThreadPool::CreateGlobalPool()
{
    auto pool = std::make_shared<TWorkerThreadPool>(true);
    const int processors = std::max(4, pf::Threads().ProcessorCount());
    pool->SetThreadName(QStringLiteral("TWorkerThread in GlobalThreadPool"));
    pool->SetMinWorkerThreads(processors * 2);
    pool->SetMaxRunningThreads(processors * 4);
    return pool;
}

std::shared_ptr<TWorkerThreadPool> TWorkerThreadPool::Instance()
{
    static const std::shared_ptr<TWorkerThreadPool> instance = CreateGlobalPool();
    return instance;
}

// ---- TWorkerThreadPoolRefCounted ------------------------------------------------------------

TWorkerThreadPoolRefCounted::TWorkerThreadPoolRefCounted()
    : TWorkerThreadPool(true)
{
}

std::shared_ptr<TWorkerThreadPoolRefCounted>
TWorkerThreadPoolRefCounted::Create(const TWorkerPoolConfig& pConfig)
{
    auto pool = std::make_shared<TWorkerThreadPoolRefCounted>();
    pool->SetMaxRunningThreads(pConfig.MaxRunningThreads);
    pool->SetMinWorkerThreads(pConfig.MinRunningThreads);
    pool->SetMaxCpuUsage(pConfig.MaxCpuUsage);
    pool->SetPriority(pConfig.ThreadPriority);
    pool->SetOnAllWorkItemsDone(pConfig.OnAllWorkItemsFinished);
    return pool;
}

} // namespace kiv
