/*
 * Scripted dialogs: each call records what would have been shown, with normalized title and text,
 * then answers from a FIFO queue filled beforehand by the matching Push method. An empty queue
 * gives a cancel-like default. Every member holds fLock while touching the queues or the record,
 * and Shown returns a copy of the record.
 */
#include "MemoryDialogs.h"

namespace kiv::pf::mem {

namespace {

// Pops the oldest answer, or nullopt when none are left.
template <class T> std::optional<T> Take(std::deque<T>& pQueue)
{
    if (pQueue.empty())
        return std::nullopt;
    T value = std::move(pQueue.front());
    pQueue.pop_front();
    return value;
}

// Returned by BrowseForFolder and FileOpenDialog when no answer is queued.
constexpr HResult kCancelled = HResultFromWin32(1223);

} // namespace

void TMemoryDialogs::Record(TShown pShown)
{
    pShown.Title = NormalizeDialogText(pShown.Title);
    pShown.Text = NormalizeDialogText(pShown.Text);
    fShown.push_back(std::move(pShown));
}

TMsgButton TMemoryDialogs::MessageBox(WindowRef pOwner, const QString& pTitle, const QString& pText,
                                      TMsgIcon pIcon, TMsgButtons pButtons)
{
    const std::lock_guard lock(fLock);
    Record({QStringLiteral("message"), pTitle, pText, pIcon, {}, pOwner});
    // Without a queued answer, an Ok-only box reports Ok and any other reports Cancel.
    const TMsgButton unanswered = pButtons == TMsgButtons::Ok ? TMsgButton::Ok : TMsgButton::Cancel;
    return Take(fMessageAnswers).value_or(unanswered);
}

void TMemoryDialogs::TaskDialog(WindowRef pOwner, const QString& pTitle, const QString& pText,
                                TMsgIcon pIcon)
{
    const std::lock_guard lock(fLock);
    Record({QStringLiteral("task"), pTitle, pText, pIcon, {}, pOwner});
}

bool TMemoryDialogs::InputQuery(WindowRef pOwner, const QString& pTitle, const QString& pPrompt,
                                QString& pValue)
{
    const std::lock_guard lock(fLock);
    Record({QStringLiteral("input"), pTitle, pPrompt, TMsgIcon::None, pValue, pOwner});
    // The queue holds optionals, so a pushed nullopt and an empty queue both end as a cancelled
    // query with pValue untouched.
    const std::optional<QString> answer = Take(fInputAnswers).value_or(std::nullopt);
    if (!answer)
        return false;
    pValue = *answer;
    return true;
}

std::uint32_t TMemoryDialogs::ConnectDialog(TConnectDialogArgs& pArgs)
{
    const std::lock_guard lock(fLock);
    Record({QStringLiteral("connect"), {}, {}, TMsgIcon::None, pArgs.RemoteName, pArgs.Owner});
    const auto answer = Take(fConnectAnswers);
    if (!answer)
        return kDialogCancelled;
    // The mount path and DevNum are written only for result 0. Any other result is returned with
    // pArgs unchanged.
    if (answer->first == 0) {
        pArgs.DevNum = 0;
        pArgs.MountPath = answer->second;
    }
    return answer->first;
}

std::uint32_t TMemoryDialogs::DisconnectDialog(WindowRef pOwner, std::function<void()> pOnClosed)
{
    std::uint32_t result = kDialogCancelled;
    {
        const std::lock_guard lock(fLock);
        Record({QStringLiteral("disconnect"), {}, {}, TMsgIcon::None, {}, pOwner});
        result = Take(fDisconnectAnswers).value_or(kDialogCancelled);
    }
    // Called after the lock is released, so it may open other dialogs. It runs even when the
    // dialog counts as cancelled.
    if (pOnClosed)
        pOnClosed();
    return result;
}

HResult TMemoryDialogs::BrowseForFolder(TBrowseArgs& pArgs, const TBrowseCallbacks&,
                                        IdListBytes& pChosen)
{
    const std::lock_guard lock(fLock);
    Record({QStringLiteral("browse"), pArgs.Title, {}, TMsgIcon::None, {}, pArgs.Owner});
    // A pushed nullopt and an empty queue both cancel, as in InputQuery.
    std::optional<IdListBytes> answer = Take(fBrowseAnswers).value_or(std::nullopt);
    if (!answer)
        return kCancelled;
    pChosen = std::move(*answer);
    return S_OK;
}

HResult TMemoryDialogs::FileOpenDialog(TFileDialogArgs& pArgs, const TFileDialogEvents& pEvents)
{
    {
        const std::lock_guard lock(fLock);
        Record({QStringLiteral("file"),
                pArgs.Title,
                {},
                TMsgIcon::None,
                pArgs.DefaultFolder,
                pArgs.Owner});
    }
    // Each pass takes the next queued list. When OnFileOk clears canClose, the next answer is
    // tried: with {"/a"} then {"/b"} queued and "/a" rejected, Chosen becomes {"/b"}. An empty
    // list or no answer cancels.
    for (;;) {
        std::optional<QStringList> answer;
        {
            const std::lock_guard lock(fLock);
            answer = Take(fFileAnswers);
        }
        if (!answer || answer->isEmpty())
            return kCancelled;
        // The events run outside the lock: they may ask other dialogs.
        if (pEvents.OnSelectionChange)
            pEvents.OnSelectionChange(answer->first());
        bool canClose = true;
        if (pEvents.OnFileOk)
            pEvents.OnFileOk(*answer, canClose);
        if (canClose) {
            pArgs.Chosen = *answer;
            return S_OK;
        }
    }
}

bool TMemoryDialogs::Authenticate(const QString& pPath, bool)
{
    const std::lock_guard lock(fLock);
    // Owner is recorded as null and the second argument is ignored, so the answer is the same for
    // every path.
    Record({QStringLiteral("authenticate"), {}, {}, TMsgIcon::None, pPath, nullptr});
    return fAuthenticateResult;
}

void TMemoryDialogs::PushMessageAnswer(TMsgButton pButton)
{
    const std::lock_guard lock(fLock);
    fMessageAnswers.push_back(pButton);
}

void TMemoryDialogs::PushInputAnswer(std::optional<QString> pText)
{
    const std::lock_guard lock(fLock);
    fInputAnswers.push_back(std::move(pText));
}

void TMemoryDialogs::PushConnectAnswer(std::uint32_t pResult, const QString& pMountPath)
{
    const std::lock_guard lock(fLock);
    fConnectAnswers.emplace_back(pResult, pMountPath);
}

void TMemoryDialogs::PushDisconnectAnswer(std::uint32_t pResult)
{
    const std::lock_guard lock(fLock);
    fDisconnectAnswers.push_back(pResult);
}

void TMemoryDialogs::PushBrowseAnswer(std::optional<IdListBytes> pChosen)
{
    const std::lock_guard lock(fLock);
    fBrowseAnswers.push_back(std::move(pChosen));
}

void TMemoryDialogs::PushFileAnswer(const QStringList& pChosen)
{
    const std::lock_guard lock(fLock);
    fFileAnswers.push_back(pChosen);
}

void TMemoryDialogs::SetAuthenticateResult(bool pResult)
{
    const std::lock_guard lock(fLock);
    fAuthenticateResult = pResult;
}

std::vector<TMemoryDialogs::TShown> TMemoryDialogs::Shown() const
{
    const std::lock_guard lock(fLock);
    return fShown;
}

} // namespace kiv::pf::mem
