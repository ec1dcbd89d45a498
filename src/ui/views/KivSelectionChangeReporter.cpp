/*
 * Passes selection changes on to fReport, either at once when the delay is below 1, or once per
 * burst through a timer that is made on first use and calls Fire.
 */
#include "ui/views/KivSelectionChangeReporter.h"

namespace kiv {

TKivSelectionChangeReporter::TKivSelectionChangeReporter(std::function<void()> pReport)
    : fReport(std::move(pReport))
{
}

void TKivSelectionChangeReporter::SetDelay(int pMilliseconds)
{
    fDelay = pMilliseconds;
    // A timer that is already made takes the new interval, never below 1 ms.
    if (fTimer)
        fTimer->SetInterval(std::max(1, pMilliseconds));
}

void TKivSelectionChangeReporter::Changed()
{
    if (fDelay < 1) {
        fReport();
        return;
    }
    if (!fTimer)
        fTimer = pf::Ui().CreateTimer(fDelay, false, [this] { Fire(); });
    if (!fTimer->IsActive())
        fTimer->Start();
}

void TKivSelectionChangeReporter::Cancel()
{
    if (fTimer)
        fTimer->Stop();
}

void TKivSelectionChangeReporter::Fire()
{
    // Stopped before reporting, so the next Changed starts a fresh burst.
    fTimer->Stop();
    fReport();
}

} // namespace kiv
