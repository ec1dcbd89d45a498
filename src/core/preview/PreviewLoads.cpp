/*
 * Runs at most one preview load at a time, keeping at most one waiting request, with each started
 * load identified by a ticket. Request either starts a load or lets it wait, and supersedes the
 * running one by calling its Stop and arming a timer. A running load leaves fRunning in one of two
 * ways: LoadEnded, marshalled to the user-interface thread through Ended, or the timer's
 * GiveUpOnSuperseded, which moves it to fStuck. Either way, the waiting load starts next. Stale
 * tickets are ignored, except that they clear their fStuck entry.
 */
#include "PreviewLoads.h"

#include "core/base/DebugLog.h"
#include "core/platform/UiDispatcher.h"

#include <algorithm>

namespace kiv {

std::shared_ptr<TPreviewLoads> TPreviewLoads::Create()
{
    // The constructor is private and make_shared cannot reach it, so this is the way to get the
    // shared ownership weak_from_this in LoadEnded relies on.
    return std::shared_ptr<TPreviewLoads>(new TPreviewLoads());
}

TPreviewLoads::TPreviewLoads() = default;

TPreviewLoads::~TPreviewLoads()
{
    // Posts from LoadEnded carry this as their tag; Purge gets the same tag as the object goes
    // away.
    pf::Ui().Purge(this);
}

void TPreviewLoads::Request(TLoad pLoad)
{
    KIV_ASSERT_UI_THREAD();
    if (fShutDown)
        return;
    if (!fRunning) {
        StartNow(std::move(pLoad));
        return;
    }
    // The waiting one is passed over before it ever started.
    if (fWaiting && fWaiting->Stop)
        fWaiting->Stop();
    fWaiting = std::make_unique<TLoad>(std::move(pLoad));
    // Only the first supersession stops the running load and starts the timer; further requests
    // during the same load just replace the waiting one.
    if (!fRunning->Superseded) {
        fRunning->Superseded = true;
        if (fRunning->Stop)
            fRunning->Stop();
        if (!fStuckTimer) {
            // Created once and reused for every later load.
            fStuckTimer = pf::Ui().CreateTimer(int(kStuckAfter.count()), false, [this] {
                GiveUpOnSuperseded();
            });
        }
        fStuckTimer->Start();
    }
}

void TPreviewLoads::StartNow(TLoad pLoad)
{
    // Tickets start at 1 and only grow, so 0 never names a load.
    const std::uint64_t ticket = fNextTicket++;
    fRunning = std::make_unique<TRunning>();
    fRunning->Ticket = ticket;
    fRunning->Mount = pLoad.Mount;
    fRunning->Stop = std::move(pLoad.Stop);
    ++fStarted;
    // Start runs after fRunning is set, so a Start that calls LoadEnded at once on the
    // user-interface thread finds its own ticket there.
    if (pLoad.Start)
        pLoad.Start(ticket);
}

void TPreviewLoads::LoadEnded(std::uint64_t pTicket)
{
    if (pf::Ui().IsUiThread()) {
        Ended(pTicket);
        return;
    }
    // The weak pointer lets a task that runs after destruction do nothing.
    pf::Ui().Post(
        [weak = weak_from_this(), pTicket] {
            if (const auto self = weak.lock())
                self->Ended(pTicket);
        },
        this);
}

void TPreviewLoads::Ended(std::uint64_t pTicket)
{
    KIV_ASSERT_UI_THREAD();
    // Runs before the ticket check, because a stuck load is no longer fRunning yet must still
    // release its mount when it ends.
    std::erase_if(fStuck, [pTicket](const auto& pEntry) { return pEntry.first == pTicket; });
    if (!fRunning || fRunning->Ticket != pTicket)
        return;
    fRunning.reset();
    // Keeps the timer from giving up on the load that starts next.
    if (fStuckTimer)
        fStuckTimer->Stop();
    if (fWaiting && !fShutDown) {
        TLoad next = std::move(*fWaiting);
        fWaiting.reset();
        StartNow(std::move(next));
    }
}

void TPreviewLoads::GiveUpOnSuperseded()
{
    KIV_ASSERT_UI_THREAD();
    // The timer can fire after its load ended, or for a load that was never superseded.
    if (!fRunning || !fRunning->Superseded)
        return;
    TDebugLog::LogDebugMessage(QStringLiteral("A superseded preview load is stuck on ") +
                               fRunning->Mount);
    fStuck.emplace(fRunning->Ticket, fRunning->Mount);
    fRunning.reset();
    if (fWaiting && !fShutDown) {
        TLoad next = std::move(*fWaiting);
        fWaiting.reset();
        StartNow(std::move(next));
    }
}

bool TPreviewLoads::IsMountStuck(const QString& pMount) const
{
    KIV_ASSERT_UI_THREAD();
    // An item with no known mount is never held back.
    if (pMount.isEmpty())
        return false;
    return std::any_of(fStuck.begin(), fStuck.end(),
                       [&pMount](const auto& pEntry) { return pEntry.second == pMount; });
}

void TPreviewLoads::Shutdown()
{
    KIV_ASSERT_UI_THREAD();
    // Ends every start: Request returns early and Ended no longer starts a waiting load. fRunning
    // stays, so its LoadEnded still matches.
    fShutDown = true;
    if (fWaiting && fWaiting->Stop)
        fWaiting->Stop();
    fWaiting.reset();
    if (fRunning && fRunning->Stop)
        fRunning->Stop();
    if (fStuckTimer)
        fStuckTimer->Stop();
}

} // namespace kiv
