#pragma once

// How long the user-interface thread could not serve its events: the longest gap between the
// ticks of a 1 ms timer. The gap before the first tick counts, so work done right after Start
// (a navigation's own listing) is in it. Needs a running Qt event loop to tick.

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kiv::bench {

class TStallMeter
{
public:
    TStallMeter()
    {
        fTicks.setTimerType(Qt::PreciseTimer);
        fTicks.setInterval(1);
        QObject::connect(&fTicks, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        fLongest = {};
        fLast = TClock::now();
        fTicks.start();
    }
    // Milliseconds; the gap up to now counts.
    double Stop()
    {
        Tick();
        fTicks.stop();
        return std::chrono::duration<double, std::milli>(fLongest).count();
    }

private:
    using TClock = std::chrono::steady_clock;

    void Tick()
    {
        const auto now = TClock::now();
        fLongest = std::max(fLongest, now - fLast);
        fLast = now;
    }

    QTimer fTicks;
    TClock::time_point fLast;
    TClock::duration fLongest{};
};

} // namespace kiv::bench
