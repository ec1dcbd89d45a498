// TThreadPool, which runs at most MaxRunningThreads of its threads at once. The other classes of
// ThreadPool.h: KivThread.cpp, CustomThreadPool.cpp, WorkItemsQueue.cpp, WorkerThreadPool.cpp.

#include "core/threading/ThreadPool.h"

#include <algorithm>

namespace kiv {

// ---- TThreadPool ----------------------------------------------------------------------------

TThreadPool::~TThreadPool()
{
    Shutdown();
}

int TThreadPool::RunningCountLocked() const
{
    return static_cast<int>(
        std::count_if(fThreads.begin(), fThreads.end(), [](const TKivThreadPtr& pEach) {
            // A started thread counts until its status is Completed, so a started thread in any
            // other state, Canceled included, still takes a slot.
            return pEach->Started() && pEach->Status() != TTaskStatus::Completed;
        }));
}

void TThreadPool::Add(const TKivThreadPtr& pThread)
{
    const std::scoped_lock lock(fLock);
    if (fTerminated.load())
        pThread->Terminate();
    AttachLocked(pThread);
    // The size includes the thread just attached: with fMaxRunningThreads 2 the first two added
    // start and a third stays unstarted until ThreadRemovedLocked starts it.
    if (static_cast<int>(fThreads.size()) <= fMaxRunningThreads)
        pThread->Start();
}

void TThreadPool::ThreadRemovedLocked()
{
    // Starts at most one waiting thread per call, the first unstarted one in fThreads order.
    if (RunningCountLocked() >= fMaxRunningThreads)
        return;
    const auto suspended =
        std::find_if(fThreads.begin(), fThreads.end(),
                     [](const TKivThreadPtr& pEach) { return !pEach->Started(); });
    if (suspended != fThreads.end())
        (*suspended)->Start();
}

void TThreadPool::SetMaxRunningThreads(int pValue)
{
    const std::scoped_lock lock(fLock);
    // A limit of zero or less becomes 1.
    fMaxRunningThreads = std::max(1, pValue);
    int running = 0;
    for (const TKivThreadPtr& thread : fThreads) {
        if (!thread->Started() || thread->Status() == TTaskStatus::Completed)
            continue;
        // Running threads beyond the new limit are terminated in list order: four running with a
        // limit of 2 terminates the third and fourth, and running still ends at 4.
        if (++running > fMaxRunningThreads)
            thread->Terminate();
    }
    for (const TKivThreadPtr& thread : fThreads) {
        // Terminated threads stay counted, so lowering the limit never starts waiting threads;
        // only raising it fills the free slots in list order.
        if (running >= fMaxRunningThreads)
            break;
        if (!thread->Started()) {
            thread->Start();
            ++running;
        }
    }
}

} // namespace kiv
