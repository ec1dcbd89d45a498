#include "core/workitems/CheckStateQueue.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/UiDispatcher.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/KivThreading.h"
#include "core/workitems/KivWorkItems.h"

#include <chrono>
#include <utility>

namespace kiv {

TKivSelectionState RootCheckState(const TKivSelectionList& pSelectionList,
                                  const IItemIdListPtr& pRoot)
{
    using F = TKivShellFolder;
    if (!pRoot || pRoot->IsInvalid())
        return TKivSelectionState::ssDisabled;
    // The places of the namespace with no folder of their own on the disk.
    bool other = false;
    for (const F folder :
         {F::SF_DESKTOP, F::SF_DRIVES, F::SF_NETWORK, F::SF_QUICKACCESS, F::SF_BITBUCKET})
        other = other || pRoot->IsSpecialFolder(folder);
    other = other || pRoot->Path().isEmpty();
    const bool local = pSelectionList.IsLocalPathSelected();
    if (other)
        return local ? TKivSelectionState::ssGrayed : TKivSelectionState::ssDisabled;
    if (!local)
        return TKivSelectionState::ssUnChecked;
    bool isSubItemOf = false;
    return pSelectionList.IsPIDLSelected(pRoot, isSubItemOf);
}

// Where the workers leave their answers until the frame's end. Shared with the work items
// (weakly) and with the calls queued to the user-interface thread (weakly); its owner is reached
// only there, and is null once the queue went or was reset.
class TKivCheckStateQueue::TMailbox final : public ICheckBoxViewer
{
public:
    explicit TMailbox(TKivCheckStateQueue* pOwner)
        : Owner(pOwner)
    {
    }

    // A worker.
    void SetCheckBoxState(const std::shared_ptr<TCheckBoxWorkItem>& pItem) override
    {
        Add(pItem->GetTag(), pItem->SelectionState(), pItem->CancellationIndicator());
    }

    // Any thread.
    void Add(std::intptr_t pTag, TKivSelectionState pState, ICancellationIndicatorPtr pToken,
             const std::shared_ptr<TMailbox>& pSelf)
    {
        {
            const std::scoped_lock lock(fLock);
            fAnswers.push_back({pTag, pState});
            fTokens.push_back(std::move(pToken));
            if (std::exchange(fWakePosted, true))
                return;
        }
        pf::Ui().Post([weak = std::weak_ptr<TMailbox>(pSelf)] {
            if (const auto mailbox = weak.lock(); mailbox && mailbox->Owner)
                mailbox->Owner->AnswersWaiting();
        });
    }
    void Add(std::intptr_t pTag, TKivSelectionState pState, ICancellationIndicatorPtr pToken)
    {
        Add(pTag, pState, std::move(pToken), Self.lock());
    }

    // The answers so far, less those of items that went meanwhile.
    TAnswers Take()
    {
        TAnswers answers;
        std::vector<ICancellationIndicatorPtr> tokens;
        {
            const std::scoped_lock lock(fLock);
            answers.swap(fAnswers);
            tokens.swap(fTokens);
            fWakePosted = false;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < answers.size(); ++i)
            if (!tokens[i] || !tokens[i]->IsCancellationRequested())
                answers[kept++] = answers[i];
        answers.resize(kept);
        return answers;
    }

    // The token every question of this mailbox also answers to.
    const std::shared_ptr<TCancellationToken> Cancel = TCancellationToken::Create();
    // The user-interface thread only.
    TKivCheckStateQueue* Owner;
    std::weak_ptr<TMailbox> Self;

private:
    std::mutex fLock;
    TAnswers fAnswers;                              // guarded by fLock
    std::vector<ICancellationIndicatorPtr> fTokens; // beside fAnswers; guarded by fLock
    bool fWakePosted = false;                       // guarded by fLock
};

namespace {

// A token cancelled when either the item's or the mailbox's is.
class TEitherToken final : public ICancellationIndicator
{
public:
    TEitherToken(ICancellationIndicatorPtr pFirst, ICancellationIndicatorPtr pSecond)
        : fFirst(std::move(pFirst))
        , fSecond(std::move(pSecond))
    {
    }
    bool IsCancellationRequested() const override
    {
        return (fFirst && fFirst->IsCancellationRequested()) ||
               (fSecond && fSecond->IsCancellationRequested());
    }

private:
    const ICancellationIndicatorPtr fFirst;
    const ICancellationIndicatorPtr fSecond;
};

} // namespace

TKivCheckStateQueue::TKivCheckStateQueue(IWorkerThreadPoolPtr pPool, int pFrameMs)
    : fPool(pPool ? std::move(pPool) : TWorkerPool::GlobalInstance())
    , fFrameMs(pFrameMs)
{
}

TKivCheckStateQueue::~TKivCheckStateQueue()
{
    Reset();
}

void TKivCheckStateQueue::SetSelectionList(const TKivSelectionList* pSelectionList)
{
    if (pSelectionList == fSelectionList)
        return;
    Reset();
    fSelectionList = pSelectionList;
}

void TKivCheckStateQueue::Reset()
{
    fQuestions.clear();
    if (fFrame)
        fFrame->Stop();
    if (!fMailbox)
        return;
    fMailbox->Cancel->Cancel();
    fMailbox->Owner = nullptr;
    fMailbox.reset();
}

void TKivCheckStateQueue::Ask(const IItemIdListPtr& pList, std::intptr_t pTag,
                              ICancellationIndicatorPtr pToken, TKivCheckRule pRule)
{
    if (!fSelectionList || !pList)
        return;
    if (!fMailbox) {
        fMailbox = std::make_shared<TMailbox>(this);
        fMailbox->Self = fMailbox;
    }
    fQuestions.push_back({pList, pTag, std::move(pToken), pRule});
    ++fWorkItemsQueued;
    if (std::exchange(fFeedPosted, true))
        return;
    pf::Ui().Post([weak = std::weak_ptr<TMailbox>(fMailbox)] {
        if (const auto mailbox = weak.lock(); mailbox && mailbox->Owner)
            mailbox->Owner->Feed();
    });
}

void TKivCheckStateQueue::Feed()
{
    fFeedPosted = false;
    std::vector<IWorkItemPtr> items;
    const auto end = std::chrono::steady_clock::now() + kFeedBudget;
    while (!fQuestions.empty() &&
           (items.size() % 64 != 0 || std::chrono::steady_clock::now() < end)) {
        items.push_back(WorkItemFor(std::move(fQuestions.front())));
        fQuestions.pop_front();
    }
    fPool->AddWorkItems(items, TPriority::Normal);
    if (fQuestions.empty())
        return;
    // The rest in the next turn, after what the user did meanwhile.
    fFeedPosted = true;
    pf::Ui().Post([weak = std::weak_ptr<TMailbox>(fMailbox)] {
        if (const auto mailbox = weak.lock(); mailbox && mailbox->Owner)
            mailbox->Owner->Feed();
    });
}

IWorkItemPtr TKivCheckStateQueue::WorkItemFor(TQuestion pQuestion)
{
    auto token = std::make_shared<TEitherToken>(std::move(pQuestion.Token), fMailbox->Cancel);
    if (pQuestion.Rule == TKivCheckRule::crItem) {
        auto item = TCheckBoxWorkItem::Create(pQuestion.List, *fSelectionList, pQuestion.Tag,
                                              fMailbox, token);
        // The answer goes to the mailbox from the worker: no call per item to this thread.
        item->SetFireOnWorkDoneSynchronized(false);
        return item;
    }
    // The answer is written by the worker and read after the work has ended, on the worker.
    auto state = std::make_shared<TKivSelectionState>(TKivSelectionState::ssDisabled);
    auto item = TAsyncProcedure::Create(
        [state, list = fSelectionList, root = pQuestion.List] {
            *state = RootCheckState(*list, root);
        },
        token,
        [state, tag = pQuestion.Tag, token, weak = std::weak_ptr<TMailbox>(fMailbox)] {
            if (const auto mailbox = weak.lock())
                mailbox->Add(tag, *state, token, mailbox);
        });
    item->SetFireOnWorkDoneSynchronized(false);
    return item;
}

void TKivCheckStateQueue::AnswersWaiting()
{
    if (!fFrame)
        fFrame = pf::Ui().CreateTimer(fFrameMs, false, [this] { HandOver(); });
    if (!fFrame->IsActive())
        fFrame->Start();
}

void TKivCheckStateQueue::HandOver()
{
    if (!fMailbox)
        return;
    const TAnswers answers = fMailbox->Take();
    fAnswersHandedOver += answers.size();
    if (OnAnswers && !answers.empty())
        OnAnswers(answers);
}

} // namespace kiv
