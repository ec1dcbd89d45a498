#include "core/workitems/CheckStateQueue.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/UiDispatcher.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/KivThreading.h"
#include "core/workitems/KivWorkItems.h"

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
    for (const F folder : {F::SF_DESKTOP, F::SF_DRIVES, F::SF_NETWORK, F::SF_QUICKACCESS,
                           F::SF_BITBUCKET})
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

// Where the answers gather until the frame's end. Held strongly by the queue only; the work
// items reach it through weak pointers. The user-interface thread only.
class TKivCheckStateQueue::TBox final
    : public ICheckBoxViewer
    , public std::enable_shared_from_this<TBox>
{
public:
    TBox(TKivCheckStateQueue& pOwner)
        : fOwner(pOwner)
    {
    }
    ~TBox() override { CancelAll(); }

    void SetCheckBoxState(const std::shared_ptr<TCheckBoxWorkItem>& pItem) override
    {
        Add(pItem->GetTag(), pItem->SelectionState(), pItem->CancellationIndicator());
    }

    void Add(std::intptr_t pTag, TKivSelectionState pState, ICancellationIndicatorPtr pToken)
    {
        fAnswers.push_back({pTag, pState});
        fTokens.push_back(std::move(pToken));
        if (fAnswers.size() > 1)
            return;
        if (!fTimer)
            fTimer = pf::Ui().CreateTimer(fOwner.fFrameMs, false, [this] { HandOver(); });
        fTimer->Start();
    }

    // Questions of this turn, queued together once it ends.
    void Queue(IWorkItemPtr pItem)
    {
        fQuestions.push_back(std::move(pItem));
        if (fQuestions.size() > 1)
            return;
        pf::Ui().Post([weak = weak_from_this()] {
            if (const auto box = weak.lock())
                box->QueueQuestions();
        });
    }

    // The token every question of this box also answers to.
    const std::shared_ptr<TCancellationToken> Cancel = TCancellationToken::Create();

private:
    void QueueQuestions()
    {
        std::vector<IWorkItemPtr> questions = std::exchange(fQuestions, {});
        fOwner.fPool->AddWorkItems(questions, TPriority::Normal);
    }
    void HandOver()
    {
        TAnswers answers = std::exchange(fAnswers, {});
        const std::vector<ICancellationIndicatorPtr> tokens = std::exchange(fTokens, {});
        // An item that went while its answer waited for the frame's end is told nothing.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < answers.size(); ++i)
            if (!tokens[i] || !tokens[i]->IsCancellationRequested())
                answers[kept++] = answers[i];
        answers.resize(kept);
        fOwner.fAnswersHandedOver += kept;
        if (fOwner.OnAnswers && !answers.empty())
            fOwner.OnAnswers(answers);
    }
    void CancelAll() noexcept
    {
        Cancel->Cancel();
        for (const IWorkItemPtr& question : fQuestions)
            question->Terminate();
    }

    TKivCheckStateQueue& fOwner;
    TAnswers fAnswers;
    std::vector<ICancellationIndicatorPtr> fTokens; // beside fAnswers
    std::vector<IWorkItemPtr> fQuestions;
    std::unique_ptr<pf::IUiTimer> fTimer;
};

namespace {

// A token cancelled when either the item's or the box's is.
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

TKivCheckStateQueue::~TKivCheckStateQueue() = default;

void TKivCheckStateQueue::SetSelectionList(const TKivSelectionList* pSelectionList)
{
    if (pSelectionList == fSelectionList)
        return;
    Reset();
    fSelectionList = pSelectionList;
}

void TKivCheckStateQueue::Reset()
{
    fBox.reset();
}

void TKivCheckStateQueue::Ask(const IItemIdListPtr& pList, std::intptr_t pTag,
                              ICancellationIndicatorPtr pToken, TKivCheckRule pRule)
{
    if (!fSelectionList || !pList)
        return;
    if (!fBox)
        fBox = std::make_shared<TBox>(*this);
    auto token = std::make_shared<TEitherToken>(std::move(pToken), fBox->Cancel);
    ++fWorkItemsQueued;
    if (pRule == TKivCheckRule::crItem) {
        fBox->Queue(TCheckBoxWorkItem::Create(pList, *fSelectionList, pTag, fBox, token));
        return;
    }
    // The answer is written by the worker and read on delivery, after the work has ended.
    auto state = std::make_shared<TKivSelectionState>(TKivSelectionState::ssDisabled);
    fBox->Queue(TAsyncProcedure::Create(
        [state, list = fSelectionList, pList] { *state = RootCheckState(*list, pList); }, token,
        [state, pTag, token, weak = std::weak_ptr<TBox>(fBox)] {
            if (const auto box = weak.lock())
                box->Add(pTag, *state, token);
        }));
}

} // namespace kiv
