/*
 * Virtual-clock dispatcher: timers fire only when AdvanceTime moves the clock forward, and
 * SleepFor blocks a thread until the clock reaches its due time. UseVirtualTime installs SleepFor
 * and Now as the threading sleep and tick hooks, so code under test waits on this clock. Timer
 * state lives in fTimers keyed by id, while TManualTimer handles only hold the id, and destroying
 * a handle erases its entry. fClockLock guards the clock and the sleepers, and fClockChanged wakes
 * both sleepers and WaitForSleepers.
 */
#include "platform/memory/ManualDispatcher.h"

#include "core/platform/ThreadingHooks.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace kiv::pf::fake {

// Holds a reference to its dispatcher, so it must not outlive it.
class TManualTimer final : public IUiTimer
{
public:
    TManualTimer(ManualDispatcher& pOwner, int pId)
        : fOwner(pOwner)
        , fId(pId)
    {
    }
    ~TManualTimer() override { fOwner.fTimers.erase(fId); }

    void Start() override
    {
        auto& timer = fOwner.fTimers.at(fId);
        timer.fActive = true;
        // Due is counted from the current virtual time: now 100 with interval 30 gives 130.
        timer.fDue = fOwner.Now() + static_cast<std::uint64_t>(timer.fInterval);
    }
    void Stop() override { fOwner.fTimers.at(fId).fActive = false; }
    bool IsActive() const override { return fOwner.fTimers.at(fId).fActive; }
    void SetInterval(int pMilliseconds) override
    {
        auto& timer = fOwner.fTimers.at(fId);
        timer.fInterval = pMilliseconds;
        // Restarting makes the new interval count from now.
        if (timer.fActive)
            Start();
    }

private:
    ManualDispatcher& fOwner;
    const int fId;
};

ManualDispatcher::ManualDispatcher()
    : TUiCallQueue(std::this_thread::get_id())
{
}

ManualDispatcher::~ManualDispatcher()
{
    // Hooks are removed first so nothing sleeps on this clock while it shuts down.
    UseVirtualTime(false);
    Shutdown();
}

std::unique_ptr<IUiTimer> ManualDispatcher::CreateTimer(int pIntervalMs, bool pRepeat,
                                                        std::function<void()> pOnTick)
{
    const int id = fNextTimer++;
    // A new timer stays inactive until Start.
    fTimers[id] = TTimerEntry{std::move(pOnTick), pIntervalMs, pRepeat, 0, false};
    return std::make_unique<TManualTimer>(*this, id);
}

std::uint64_t ManualDispatcher::Now() const
{
    const std::scoped_lock lock(fClockLock);
    return fNow;
}

void ManualDispatcher::AdvanceTime(std::chrono::milliseconds pStep)
{
    // Timers due within the step fire one by one, each moving the clock to its due time before its
    // tick, and the clock finally lands on target.
    const std::uint64_t target = Now() + static_cast<std::uint64_t>(pStep.count());
    for (;;) {
        // The next due timer within the step, earliest first (then by creation).
        int next = -1;
        std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
        for (const auto& [id, timer] : fTimers)
            if (timer.fActive && timer.fDue <= target && timer.fDue < due) {
                next = id;
                due = timer.fDue;
            }
        {
            const std::scoped_lock lock(fClockLock);
            // max keeps the clock from going back for a timer already overdue (due 50 while now is
            // 100).
            fNow = next >= 0 ? std::max(fNow, due) : target;
        }
        fClockChanged.notify_all();
        if (next < 0)
            return;
        TTimerEntry& timer = fTimers.at(next);
        if (timer.fRepeat)
            timer.fDue = due + static_cast<std::uint64_t>(std::max(1, timer.fInterval));
        else
            timer.fActive = false;
        // The callback is copied because a tick may destroy its own timer and erase the entry
        // holding it.
        const std::function<void()> tick = timer.fOnTick;
        try {
            tick();
        } catch (...) {
            // A throwing tick is handed on and the remaining timers still fire.
            threading::HandleException(std::current_exception());
        }
    }
}

void ManualDispatcher::SleepFor(std::chrono::milliseconds pDuration)
{
    std::unique_lock lock(fClockLock);
    // A zero duration returns at once, since the predicate already holds.
    const std::uint64_t due = fNow + static_cast<std::uint64_t>(pDuration.count());
    const auto entry = fSleepers.insert(due);
    // Wakes WaitForSleepers so it sees the new sleeper.
    fClockChanged.notify_all();
    fClockChanged.wait(lock, [&] { return fNow >= due; });
    fSleepers.erase(entry);
    fClockChanged.notify_all();
}

int ManualDispatcher::SleeperCount() const
{
    const std::scoped_lock lock(fClockLock);
    // Counts sleepers still waiting, those due after now, with equal due times each counted.
    return static_cast<int>(std::distance(fSleepers.upper_bound(fNow), fSleepers.end()));
}

bool ManualDispatcher::WaitForSleepers(int pCount, std::chrono::milliseconds pTimeout)
{
    std::unique_lock lock(fClockLock);
    // Returns false if fewer than pCount are waiting when the timeout ends.
    return fClockChanged.wait_for(lock, pTimeout, [&] {
        return std::distance(fSleepers.upper_bound(fNow), fSleepers.end()) >= pCount;
    });
}

void ManualDispatcher::UseVirtualTime(bool pOn)
{
    if (pOn == fVirtualTime)
        return;
    fVirtualTime = pOn;
    if (pOn) {
        threading::SetSleepFunction(
            [this](std::chrono::milliseconds pDuration) { SleepFor(pDuration); });
        threading::SetTickFunction([this] { return Now(); });
    } else {
        threading::SetSleepFunction(nullptr);
        threading::SetTickFunction(nullptr);
    }
}

} // namespace kiv::pf::fake
