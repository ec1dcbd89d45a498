/*
 * Keeps linked shell controls in step. A control or the application reports a new folder, file,
 * filter, select-all, refresh or go-up, and the link passes it to every other registered control.
 * While it does so, TDisabled switches the link off, so the controls' own reactions are not echoed
 * back. Folder changes first pass CanNavigate, which asks OnNavigating and caches the answer for
 * the last folder asked, and only then update the current folder and the history. Back, forward
 * and MoveTo move the history with fIsMoving set, so PathChanged adds no entry, and put the old
 * position back when the navigation did not happen. A mutex-guarded handler shared by the whole
 * process answers custom icon requests and keeps its last answer for GetCustomization.
 */
#include "KivShellLink.h"

#include "core/base/KivVersion.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/UiDispatcher.h"
#include "core/selection/KivSelectionList.h"

#include <algorithm>
#include <mutex>

namespace kiv {

// Built from the derived class's ClassName, so each subclass reports its own name.
QString TKivBaseComponent::Version() const
{
    KIV_ASSERT_UI_THREAD();
    return ComponentVersion(ClassName());
}

// Switches the link off while it passes a change on, so that controls reacting with changes of
// their own are not answered with a second round; restored also when a control raises.
class TKivShellLink::TDisabled
{
public:
    // Saves the state it found rather than assuming true. In nested scopes the outer one saves
    // true and the inner one saves false, so the link stays off until the outermost scope ends.
    explicit TDisabled(TKivShellLink& pLink)
        : fLink(pLink)
        , fWas(pLink.fEnabled)
    {
        fLink.fEnabled = false;
    }
    ~TDisabled() { fLink.fEnabled = fWas; }
    TDisabled(const TDisabled&) = delete;
    TDisabled& operator=(const TDisabled&) = delete;

private:
    TKivShellLink& fLink;
    bool fWas;
};

// Starts with an empty selection list built with this link and a fresh history, so SelectionList
// and History never see null.
TKivShellLink::TKivShellLink()
    : fSelectionList(std::make_unique<TKivSelectionList>(this))
    , fHistory(TPidlHistory::Create())
{
    KIV_ASSERT_UI_THREAD();
}

TKivShellLink::~TKivShellLink()
{
    KIV_ASSERT_UI_THREAD();
    // Last to first; a control may unregister itself in SetShellLink.
    while (!fKivShellControlList.empty()) {
        // Popped before SetShellLink is called, so a control that unregisters itself finds itself
        // already gone and the loop cannot visit it twice.
        IKivShellControl* control = fKivShellControlList.back();
        fKivShellControlList.pop_back();
        control->SetShellLink(nullptr);
    }
    // Frees the selection list while the history and the current lists still exist.
    fSelectionList.reset();
}

void TKivShellLink::RegisterShellControl(IKivShellControl* pControl)
{
    KIV_ASSERT_UI_THREAD();
    // Null and duplicate pointers are ignored, so a control registered twice is still told of each
    // change once.
    if (pControl && std::find(fKivShellControlList.begin(), fKivShellControlList.end(), pControl) ==
                        fKivShellControlList.end())
        fKivShellControlList.push_back(pControl);
}

void TKivShellLink::UnregisterShellControl(IKivShellControl* pControl)
{
    KIV_ASSERT_UI_THREAD();
    // Removes every occurrence; a pointer that is not registered, or null, changes nothing.
    std::erase(fKivShellControlList, pControl);
}

template <typename F> void TKivShellLink::ForOthers(IKivShellControl* pSender, F&& pCall)
{
    KIV_ASSERT_UI_THREAD();
    // A copy: a control may register or unregister controls while it is called.
    const std::vector<IKivShellControl*> controls = fKivShellControlList;
    for (IKivShellControl* control : controls) {
        // Checking the live list skips controls that an earlier call in this pass unregistered.
        // Controls added during the pass are not called, because the copy was taken before they
        // joined.
        if (control == pSender ||
            std::find(fKivShellControlList.begin(), fKivShellControlList.end(), control) ==
                fKivShellControlList.end())
            continue;
        pCall(*control);
    }
}

void TKivShellLink::PathChanged(IKivShellControl* pSender, const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    // A navigation to nothing has nowhere to take the other controls.
    if (!Enabled() || !pList || !CanNavigate(pSender, pList))
        return;
    {
        // This scope closes before OnChange, so the application's handler runs with the link
        // enabled again and may navigate itself.
        const TDisabled disabled(*this);
        // With an exact match no control is told anything, but OnChange still fires below.
        if (!fCurrentFolderItemIdList ||
            !fCurrentFolderItemIdList->Equals(pList, TItemIdListComparison::ilcExact)) {
            fCurrentFolderItemIdList = pList;
            // A new folder drops the selected file, so the next FileChanged counts as a change.
            fCurrentFileItemIdList.reset();
            // During a history move the history already stands on the target, and adding it would
            // record the move as a new visit.
            if (!fIsMoving)
                fHistory->Add(pList);
            ForOthers(pSender, [&](IKivShellControl& pControl) { pControl.ChangeFolder(pList); });
        }
    }
    if (OnChange)
        OnChange(*this, fCurrentFolderItemIdList);
}

void TKivShellLink::FileChanged(IKivShellControl* pSender, const IItemIdListPtr& pFolderList,
                                const IItemIdListPtr& pFileList)
{
    KIV_ASSERT_UI_THREAD();
    if (!Enabled())
        return;
    // The full list exists only when both parts are given; otherwise it is null.
    const IItemIdListPtr full =
        pFolderList && pFileList ? pFolderList->Concat(pFileList) : IItemIdListPtr();
    // Held until the function returns, so OnSelectionChanged runs with the link switched off and
    // changes its handler reports are dropped.
    const TDisabled disabled(*this);
    // Uses the display comparison, unlike the exact one used for folders. With no current file,
    // only a non-null full list counts as a change.
    const bool changed =
        fCurrentFileItemIdList
            ? !fCurrentFileItemIdList->Equals(full, TItemIdListComparison::ilcDisplay)
            : full != nullptr;
    if (!changed)
        return;
    fCurrentFileItemIdList = full;
    ForOthers(pSender,
              [&](IKivShellControl& pControl) { pControl.SelectFile(pFolderList, pFileList); });
    if (OnSelectionChanged)
        OnSelectionChanged(*this, fCurrentFileItemIdList);
}

void TKivShellLink::FilterChanged(IKivShellControl* pSender, const QString& pFilter)
{
    KIV_ASSERT_UI_THREAD();
    // Passed on whether or not the link is enabled, and only to controls that also implement
    // IKivSupportsFilter.
    const TDisabled disabled(*this);
    ForOthers(pSender, [&](IKivShellControl& pControl) {
        if (auto* filtered = dynamic_cast<IKivSupportsFilter*>(&pControl))
            filtered->SetFilter(pFilter);
    });
}

void TKivShellLink::SelectAll(IKivShellControl* pSender)
{
    KIV_ASSERT_UI_THREAD();
    if (Enabled())
        ForOthers(pSender, [](IKivShellControl& pControl) { pControl.SelectAll(); });
}

void TKivShellLink::Refresh(IKivShellControl* pSender, TRefreshLevel pRefreshLevel,
                            const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    if (Enabled())
        ForOthers(pSender,
                  [&](IKivShellControl& pControl) { pControl.Refresh(pRefreshLevel, pList); });
}

void TKivShellLink::GoUp(IKivShellControl* pSender)
{
    KIV_ASSERT_UI_THREAD();
    if (!Enabled())
        return;
    // The first other control that reports success ends the request; the sender goes up itself
    // only when none did.
    const std::vector<IKivShellControl*> controls = fKivShellControlList;
    for (IKivShellControl* control : controls) {
        if (control != pSender && control->GoUp())
            return;
    }
    // With a null sender and no control able to go up, nothing moves.
    if (pSender)
        pSender->GoUp();
}

bool TKivShellLink::CanNavigate(IKivShellControl* pSender, const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    // With no handler every folder is allowed and nothing is cached.
    if (!OnNavigating)
        return true;
    // Asking for the same folder twice in a row returns the stored answer without asking again.
    // After a, then b, then b again, the handler has run twice.
    if (fLastCheckedFolder && pList &&
        fLastCheckedFolder->Equals(pList, TItemIdListComparison::ilcDisplay))
        return fLastAccessCheckResult;
    // The handler must set cancel to true to veto; leaving it alone allows the navigation.
    bool cancel = false;
    OnNavigating(pSender, pList, cancel);
    // Only the most recent folder is remembered, so going a, b, a asks the handler all three
    // times.
    fLastCheckedFolder = pList;
    fLastAccessCheckResult = !cancel;
    return fLastAccessCheckResult;
}

// ---- history ----------------------------------------------------------------------------------

IItemIdListPtr TKivShellLink::GetCurrentItemIDList() const
{
    KIV_ASSERT_UI_THREAD();
    return fHistory->GetCurrentItemIDList();
}

int TKivShellLink::GetCount() const
{
    KIV_ASSERT_UI_THREAD();
    return fHistory->GetCount();
}

int TKivShellLink::GetPosition() const
{
    KIV_ASSERT_UI_THREAD();
    return fHistory->GetPosition();
}

void TKivShellLink::SetPosition(int pPosition)
{
    KIV_ASSERT_UI_THREAD();
    if (pPosition >= 0)
        fHistory->SetPosition(pPosition);
}

void TKivShellLink::Add(const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    if (!fIsMoving)
        fHistory->Add(pList);
}

void TKivShellLink::Clear()
{
    KIV_ASSERT_UI_THREAD();
    // The current entry is put back, so the history still matches where the controls stand; an
    // empty history stays empty.
    const IItemIdListPtr current = fHistory->GetCurrentItemIDList();
    fHistory->Clear();
    if (current)
        fHistory->Add(current);
}

bool TKivShellLink::IsMovePossible(int pDelta) const
{
    KIV_ASSERT_UI_THREAD();
    // A backward move is refused at position 0 or below before the history itself is asked.
    if (pDelta < 0 && fHistory->GetPosition() <= 0)
        return false;
    return fHistory->IsMovePossible(pDelta);
}

void TKivShellLink::MoveBack(std::uint8_t pSteps)
{
    KIV_ASSERT_UI_THREAD();
    Move(-1, pSteps);
}

void TKivShellLink::MoveForward(std::uint8_t pSteps)
{
    KIV_ASSERT_UI_THREAD();
    Move(1, pSteps);
}

template <typename F> void TKivShellLink::NavigateInHistory(F&& pPlace)
{
    // Kept so that a vetoed move can put the history back where it was.
    const int before = fHistory->GetPosition();
    // The guard clears fIsMoving even if pPlace or a control raises.
    struct TMoving
    {
        bool& fFlag;
        ~TMoving() { fFlag = false; }
    } moving{fIsMoving};
    fIsMoving = true;
    pPlace();
    const IItemIdListPtr target = fHistory->GetCurrentItemIDList();
    // A null sender makes every control follow. A null target makes PathChanged return early and
    // skips the position restore below.
    PathChanged(nullptr, target);
    // A move the application vetoed leaves the history where the controls still are.
    if (target && (!fCurrentFolderItemIdList ||
                   !fCurrentFolderItemIdList->Equals(target, TItemIdListComparison::ilcExact)))
        fHistory->SetPosition(before);
}

void TKivShellLink::Move(int pDirection, std::uint8_t pSteps)
{
    KIV_ASSERT_UI_THREAD();
    // Only the direction is checked here; the step count goes to the history unchanged.
    if (!IsMovePossible(pDirection))
        return;
    NavigateInHistory([&] {
        if (pDirection < 0)
            fHistory->MoveBack(pSteps);
        else
            fHistory->MoveForward(pSteps);
    });
}

void TKivShellLink::MoveTo(int pIndex)
{
    KIV_ASSERT_UI_THREAD();
    const int position = fHistory->GetPosition();
    // Refuses an empty history, an index outside 0 to count minus one, and the current index. With
    // 300 entries at position 299, the indexes 299, 300 and -1 all do nothing.
    if (position < 0 || pIndex < 0 || pIndex >= fHistory->GetCount() || pIndex == position)
        return;
    NavigateInHistory([&] { fHistory->SetPosition(pIndex); });
}

void TKivShellLink::SetSelectionList(std::unique_ptr<TKivSelectionList> pList)
{
    KIV_ASSERT_UI_THREAD();
    // The assignment frees the previous list.
    fSelectionList = pList ? std::move(pList) : std::make_unique<TKivSelectionList>(this);
    // Applied to a handed-in list too, so a replacement reports to this link.
    fSelectionList->SetParent(this);
}

// ---- custom icons -----------------------------------------------------------------------------

namespace {

// A single state shared by all links and threads, so every access takes the lock.
struct TCustomIconState
{
    std::mutex fLock;
    TGetCustomIconForPathEvent fHandler; // guarded by fLock
    TCustomizeIconEventArgs fLastAnswer; // guarded by fLock
};

TCustomIconState& CustomIcons()
{
    // A function-local static: built on first use, with thread-safe initialisation.
    static TCustomIconState state;
    return state;
}

} // namespace

void TGlobalCustomIconHandler::SetOnGetCustomIconForPath(TGetCustomIconForPathEvent pEventHandler)
{
    TCustomIconState& state = CustomIcons();
    const std::scoped_lock lock(state.fLock);
    state.fHandler = std::move(pEventHandler);
}

bool TGlobalCustomIconHandler::HasCustomization(const IKivShellControl* pSender,
                                                const QString& pPath)
{
    TCustomIconState& state = CustomIcons();
    TGetCustomIconForPathEvent handler;
    {
        const std::scoped_lock lock(state.fLock);
        // Cleared first, so a missing handler leaves GetCustomization returning a
        // default-constructed answer, not an old one.
        state.fLastAnswer = TCustomizeIconEventArgs{};
        // The handler is copied and then called outside the lock, so it may call back into these
        // functions without deadlocking on the non-recursive mutex.
        handler = state.fHandler;
    }
    if (!handler)
        return false;
    TCustomizeIconEventArgs answer;
    handler(pSender, pPath, answer);
    // Whichever concurrent call stores last is what GetCustomization returns.
    const std::scoped_lock lock(state.fLock);
    state.fLastAnswer = answer;
    return answer.fCustomized;
}

TCustomizeIconEventArgs TGlobalCustomIconHandler::GetCustomization()
{
    TCustomIconState& state = CustomIcons();
    const std::scoped_lock lock(state.fLock);
    return state.fLastAnswer;
}

} // namespace kiv
