/*
 * Queues check and uncheck requests on the user-interface thread and applies them to the selection
 * list one at a time. RunNext takes the front change: fast changes apply at once, and slow ones go
 * through OnWorker, which starts the disk work on the pool and, for slow work, a timer of
 * fReachMs. Whichever of the worker and the timer finishes first settles the change. Done pops the
 * change, the result is applied or reported through OnUnreachable, and RunNext starts the next
 * one.
 */
#include "core/workitems/CheckMarkChanges.h"

#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/KivThreading.h"

#include <atomic>
#include <utility>

namespace kiv {

// One change waiting for its worker. The user-interface thread only, except Cancel.
struct TKivCheckMarkChanges::TWaitingChange
{
    std::function<void(bool)> Apply;
    std::unique_ptr<pf::IUiTimer> Limit;
    // Shared with the worker item; settle, the destructor and SetSelectionList signal it.
    const std::shared_ptr<TCancellationToken> Cancel = TCancellationToken::Create();
};

// A null pool means the global worker pool.
TKivCheckMarkChanges::TKivCheckMarkChanges(IWorkerThreadPoolPtr pPool, int pReachMs)
    : fPool(pPool ? std::move(pPool) : TWorkerPool::GlobalInstance())
    , fReachMs(pReachMs)
{
}

TKivCheckMarkChanges::~TKivCheckMarkChanges()
{
    if (fWaiting)
        fWaiting->Cancel->Cancel();
}

// Setting the same list again keeps the queue. A new list discards every pending change and clears
// fRunning, so its first request starts at once.
void TKivCheckMarkChanges::SetSelectionList(TKivSelectionList* pSelectionList)
{
    if (pSelectionList == fSelectionList)
        return;
    if (fWaiting)
        fWaiting->Cancel->Cancel();
    fWaiting.reset();
    fChanges.clear();
    fRunning = false;
    fSelectionList = pSelectionList;
}

void TKivCheckMarkChanges::Check(const QString& pPath, bool pFolder, bool pSlow)
{
    if (!fSelectionList)
        return;
    fChanges.push_back({true, pPath, pFolder, pSlow});
    RunNext();
}

void TKivCheckMarkChanges::Uncheck(const QString& pPath, bool pSlow)
{
    if (!fSelectionList)
        return;
    fChanges.push_back({false, pPath, false, pSlow});
    RunNext();
}

void TKivCheckMarkChanges::RunNext()
{
    // A change that applies at once may ask for another from the list's events: the loop, not
    // the nesting, runs it.
    while (!fRunning && !fChanges.empty()) {
        fRunning = true;
        // The change is copied and stays at the front until Done pops it; meanwhile fRunning keeps
        // a second change from starting.
        const TChange change = fChanges.front();
        if (change.Check)
            RunCheck(change);
        else
            RunUncheck(change);
    }
}

// Runs before each result is applied, which frees fRunning so that a change queued by the list's
// events can start.
void TKivCheckMarkChanges::Done()
{
    fWaiting.reset();
    if (!fChanges.empty())
        fChanges.pop_front();
    fRunning = false;
}

void TKivCheckMarkChanges::RunCheck(const TChange& pChange)
{
    if (!pChange.Slow) {
        Done();
        fSelectionList->AddKnownPathToSelection(pChange.Path, pChange.Folder);
        return;
    }
    auto found = std::make_shared<std::atomic<bool>>(false);
    OnWorker(
        true,
        [found, path = pChange.Path] {
            pf::FindData data;
            found->store(pf::Succeeded(pf::Platform().FileSystem().GetFindData(path, data)));
        },
        [this, found, path = pChange.Path, folder = pChange.Folder](bool pInTime) {
            Done();
            if (pInTime && found->load())
                fSelectionList->AddKnownPathToSelection(path, folder);
            else if (OnUnreachable)
                OnUnreachable(path);
            RunNext();
        });
}

void TKivCheckMarkChanges::RunUncheck(const TChange& pChange)
{
    // Checked through a folder above: only a split of that folder needs the disk.
    const QString checkedBy = fSelectionList->CompletePathSelected(pChange.Path);
    const bool split = !checkedBy.isEmpty() && checkedBy != pChange.Path &&
                       checkedBy != pChange.Path + QStringLiteral("/*");
    if (!split) {
        Done();
        fSelectionList->RemovePathFromSelection(pChange.Path);
        return;
    }
    auto rest = std::make_shared<TKivSelectionList::TSplitRestPtr>();
    const TKivSelectionList* list = fSelectionList;
    OnWorker(
        pChange.Slow, [rest, list, path = pChange.Path] { *rest = list->ListSplitRest(path); },
        [this, rest, path = pChange.Path](bool pInTime) {
            Done();
            if (!pInTime) {
                if (OnUnreachable)
                    OnUnreachable(path);
            } else if (*rest) {
                fSelectionList->RemoveSplitPathFromSelection(**rest);
            } else {
                fSelectionList->RemovePathFromSelection(path);
            }
            RunNext();
        });
}

void TKivCheckMarkChanges::OnWorker(bool pSlow, std::function<void()> pWork,
                                    std::function<void(bool)> pApply)
{
    fWaiting = std::make_shared<TWaitingChange>();
    fWaiting->Apply = std::move(pApply);
    const std::weak_ptr<TWaitingChange> weak = fWaiting;
    // The first of the two to come settles the change; the other finds it gone.
    const auto settle = [this, weak](bool pInTime) {
        const auto waiting = weak.lock();
        // A settle for a change whose fWaiting has since been replaced or reset is ignored.
        if (!waiting || waiting != fWaiting)
            return;
        waiting->Cancel->Cancel();
        if (waiting->Limit)
            waiting->Limit->Stop();
        const auto apply = std::move(waiting->Apply);
        apply(pInTime);
        // The time limit may be the caller: the change it holds goes after this call.
        pf::Ui().Post([waiting] {});
    };
    if (pSlow) {
        // A one-shot timer; only slow work gets a time limit, and other work waits for the worker
        // however long it takes.
        fWaiting->Limit = pf::Ui().CreateTimer(fReachMs, false, [settle] { settle(false); });
        fWaiting->Limit->Start();
    }
    fPool->AddWorkItem(
        TAsyncProcedure::Create(std::move(pWork), fWaiting->Cancel, [settle] { settle(true); }),
        TPriority::Normal);
}

} // namespace kiv
