#pragma once

// Tells the linked controls which row is selected, no more often than the list's ChangeDelay:
// the first change of a burst starts the timer (a running one is not restarted), and when it
// fires the row selected at that moment is reported once. A delay below 1 reports every change
// at once.
//
// User-interface thread only.

#include "core/platform/UiDispatcher.h"

#include <functional>
#include <memory>

namespace kiv {

class TKivSelectionChangeReporter
{
public:
    explicit TKivSelectionChangeReporter(std::function<void()> pReport);

    int Delay() const { return fDelay; }
    void SetDelay(int pMilliseconds);

    // The selection changed.
    void Changed();
    // Whether a report is waiting for the timer.
    bool Pending() const { return fTimer && fTimer->IsActive(); }
    // Drops a waiting report.
    void Cancel();

private:
    void Fire();

    std::function<void()> fReport;
    int fDelay = 200;
    std::unique_ptr<pf::IUiTimer> fTimer;
};

} // namespace kiv
