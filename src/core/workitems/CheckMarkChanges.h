#pragma once

// TKivCheckMarkChanges: checks and unchecks a control's items in the selection list without the
// user-interface thread asking the disk. The kind of an item (folder or not) comes from what the
// control listed; the rest of a checked folder, when one item below it is unchecked, is listed
// on a worker; an item on a mount that may hang is first asked for on a worker, and one that
// does not answer within kReachMs cannot be checked (OnUnreachable).
//
// Changes apply in the order they were asked: one waiting for its worker holds the later ones
// back, so a quick check and uncheck of one item ends unchecked.
//
// Ownership: the control owns it; the selection list belongs to the shell link and outlives it
// while it is set. Threads: the user-interface thread; the disk work runs on the pool and its
// answers come back through the dispatcher, dropped once the object went.

#include "core/threading/ThreadingTypes.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace kiv {

class TKivSelectionList;

class TKivCheckMarkChanges
{
public:
    // The item did not answer in time, or is gone: it was not checked or unchecked.
    std::function<void(const QString& pPath)> OnUnreachable;

    // pReachMs: how long an item on a slow mount may take to answer.
    explicit TKivCheckMarkChanges(IWorkerThreadPoolPtr pPool = nullptr, int pReachMs = kReachMs);
    ~TKivCheckMarkChanges();
    TKivCheckMarkChanges(const TKivCheckMarkChanges&) = delete;
    TKivCheckMarkChanges& operator=(const TKivCheckMarkChanges&) = delete;

    // Drops the changes not applied yet.
    void SetSelectionList(TKivSelectionList* pSelectionList);

    // pSlow: the item lies on a mount that may hang (its list says so).
    void Check(const QString& pPath, bool pFolder, bool pSlow);
    void Uncheck(const QString& pPath, bool pSlow);

    // Changes asked and not applied yet.
    bool Pending() const { return !fChanges.empty(); }

    // Long enough for a mount that answers, short enough that a click on a dead one is refused
    // before the user clicks again.
    static constexpr int kReachMs = 100;

private:
    struct TChange
    {
        bool Check = false;
        QString Path;
        bool Folder = false;
        bool Slow = false;
    };
    struct TWaitingChange;

    void RunNext();
    void RunCheck(const TChange& pChange);
    void RunUncheck(const TChange& pChange);
    // The change at the front is done: the next one runs.
    void Done();
    // pWork runs on the pool; pApply on this thread with whether it finished, within the limit
    // for a slow item.
    void OnWorker(bool pSlow, std::function<void()> pWork, std::function<void(bool)> pApply);

    const IWorkerThreadPoolPtr fPool;
    const int fReachMs;
    TKivSelectionList* fSelectionList = nullptr;
    std::deque<TChange> fChanges;
    bool fRunning = false;
    // The change waiting for its worker; the worker and the time limit hold it weakly.
    std::shared_ptr<TWaitingChange> fWaiting;
};

} // namespace kiv
