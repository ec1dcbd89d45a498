/*
 * Runs the path parse on a worker and lets the caller block for at most pWait. A shared TLookup
 * carries the answer between the worker, the waiting caller and the completion callback, and its
 * Taken flag keeps pThen from running in both of them.
 */
#include "core/link/PathLookup.h"

#include "core/idlist/KivItemIdList.h"
#include "core/selection/KivPathList.h"
#include "core/threading/KivThreading.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kiv {

namespace {

// Held by shared_ptr in the caller and in both lambdas, so it lives until the last of them is done
// with it.
struct TLookup
{
    std::mutex Lock;
    std::condition_variable Done;
    IItemIdListPtr Target; // guarded by Lock
    bool Finished = false; // guarded by Lock
    bool Taken = false;    // guarded by Lock: the caller took the answer within its wait
};

} // namespace

bool ParsesOnWorker(const QString& pPath)
{
    return TKivPathList::IsNetworkPath(pPath) || pPath.contains(QLatin1String("://"));
}

bool LookUpPath(const QString& pPath, const ICancellationTokenPtr& pToken,
                std::function<void(const IItemIdListPtr& pTarget)> pThen,
                std::chrono::milliseconds pWait)
{
    auto lookup = std::make_shared<TLookup>();
    TAsyncProcedure::CreateAndQueue(
        [lookup, pPath] {
            IItemIdListPtr target = TKivItemIdList::Create(pPath);
            // Asking makes the list parse its path now, here.
            (void)target->IsInvalid();
            const std::scoped_lock lock(lookup->Lock);
            lookup->Target = std::move(target);
            lookup->Finished = true;
            lookup->Done.notify_all();
        },
        pToken,
        [lookup, pToken, pThen] {
            IItemIdListPtr target;
            {
                const std::scoped_lock lock(lookup->Lock);
                // Taken is set only after the caller's wait succeeded, so the answer has already
                // gone to pThen on the calling thread.
                if (lookup->Taken)
                    return;
                target = lookup->Target;
            }
            if (!pToken->IsCancellationRequested())
                pThen(target);
        });
    IItemIdListPtr target;
    {
        std::unique_lock lock(lookup->Lock);
        // False means the worker had not finished within pWait; the completion callback then
        // delivers the answer later, unless the token was cancelled.
        if (!lookup->Done.wait_for(lock, pWait, [&] { return lookup->Finished; }))
            return false;
        lookup->Taken = true;
        target = lookup->Target;
    }
    pThen(target);
    return true;
}

} // namespace kiv
