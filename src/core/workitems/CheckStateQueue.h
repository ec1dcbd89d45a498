#pragma once

// TKivCheckStateQueue: the check-box states of a control's items, asked of the selection list on
// the worker pool (one TCheckBoxWorkItem per item) and handed back together, at most once per
// frame: a folder of 10k checked sub-folders answers 10k times, and the control repaints once
// for all the answers of a frame instead of once for each.
//
// Neither side floods the user-interface thread: the questions are made into work items a slice
// at a time (kFeedBudget per turn of the event loop), and the workers leave their answers in a
// mailbox under a small lock instead of queuing one call each to the user-interface thread; the
// first answer of a frame queues the one call that starts the frame's timer.
//
// A root of a control that is not rooted at a file-system folder follows the root rule
// (RootCheckState), worked out on the worker too, since whether local paths are checked asks
// the mounts.
//
// Ownership: the control owns the queue; the work items hold the mailbox weakly, so answers
// after Reset or after the queue went find nobody. The selection list belongs to the shell link,
// which outlives the work of its controls (see TCheckBoxWorkItem).
//
// Threads: made, asked, reset and answered on the user-interface thread; the questions run on
// the pool, which also posts to the mailbox.

#include "core/base/KivShellTypes.h"
#include "core/threading/ThreadingTypes.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

namespace pf {
class IUiTimer;
}
class TKivSelectionList;
enum class TKivSelectionState;

// How an item's state is found.
enum class TKivCheckRule
{
    // Whatever the selection list says of its path.
    crItem,
    // A root of a tree not rooted at a file-system folder (see RootCheckState).
    crRoot,
};

// The state of a root of a tree that is not rooted at a file-system folder. While the list holds
// local paths, a root with a file-system path (other than the desktop) shows whether that path
// is checked, the other roots (This PC, Network, Quick access, Trash, the desktop) show grayed;
// while it holds none, a root with a path shows unchecked and the others disabled. Any thread;
// may ask the mounts.
TKivSelectionState RootCheckState(const TKivSelectionList& pSelectionList,
                                  const IItemIdListPtr& pRoot);

class TKivCheckStateQueue
{
public:
    struct TAnswer
    {
        std::intptr_t Tag = 0;
        TKivSelectionState State;
    };
    using TAnswers = std::vector<TAnswer>;

    // The answers of one frame, in the order they came (the user-interface thread).
    std::function<void(const TAnswers& pAnswers)> OnAnswers;

    // pFrameMs: how long answers gather before they are handed over; tests give 0.
    explicit TKivCheckStateQueue(IWorkerThreadPoolPtr pPool = nullptr, int pFrameMs = kFrameMs);
    ~TKivCheckStateQueue();
    TKivCheckStateQueue(const TKivCheckStateQueue&) = delete;
    TKivCheckStateQueue& operator=(const TKivCheckStateQueue&) = delete;

    // The list asked from now on (null: nothing is asked); drops what is under way.
    void SetSelectionList(const TKivSelectionList* pSelectionList);
    const TKivSelectionList* SelectionList() const { return fSelectionList; }

    // Asks the state of pList; the answer carries pTag. pToken drops it (the item went).
    void Ask(const IItemIdListPtr& pList, std::intptr_t pTag, ICancellationIndicatorPtr pToken,
             TKivCheckRule pRule = TKivCheckRule::crItem);
    // Drops every question and answer under way.
    void Reset();

    // Work items queued so far (what tests count instead of timing the user-interface thread),
    // and answers handed over.
    std::uint64_t WorkItemsQueued() const { return fWorkItemsQueued; }
    std::uint64_t AnswersHandedOver() const { return fAnswersHandedOver; }
    // Every question asked was answered and handed over (none dropped meanwhile).
    bool AllAnswered() const
    {
        return fQuestions.empty() && fAnswersHandedOver == fWorkItemsQueued;
    }

    // About one frame of a 60 Hz screen.
    static constexpr int kFrameMs = 16;
    // How long questions are made into work items per turn of the event loop: a fraction of a
    // frame, so that input and painting go on between the slices.
    static constexpr std::chrono::milliseconds kFeedBudget{3};

private:
    class TMailbox;
    struct TQuestion
    {
        IItemIdListPtr List;
        std::intptr_t Tag = 0;
        ICancellationIndicatorPtr Token;
        TKivCheckRule Rule = TKivCheckRule::crItem;
    };

    void Feed();
    void HandOver();
    // The first answer of a frame is in the mailbox.
    void AnswersWaiting();
    IWorkItemPtr WorkItemFor(TQuestion pQuestion);

    const IWorkerThreadPoolPtr fPool;
    const int fFrameMs;
    const TKivSelectionList* fSelectionList = nullptr;
    std::shared_ptr<TMailbox> fMailbox;
    std::deque<TQuestion> fQuestions;
    bool fFeedPosted = false;
    std::unique_ptr<pf::IUiTimer> fFrame;
    std::uint64_t fWorkItemsQueued = 0;
    std::uint64_t fAnswersHandedOver = 0;
};

} // namespace kiv
