#pragma once

// What the benchmarks of widgets do with Qt's event loop: serve it until something happened or
// for a while, and run a step from inside it as the window system would.

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kiv::bench {

using TLoopClock = std::chrono::steady_clock;

inline double Millis(TLoopClock::duration pDuration)
{
    return std::chrono::duration<double, std::milli>(pDuration).count();
}

// Serves the event loop until pDone, at most pTimeout; a 1 ms timer wakes it to look.
inline bool WaitUntil(const std::function<bool()>& pDone, std::chrono::milliseconds pTimeout)
{
    QTimer wake;
    wake.start(1);
    const auto deadline = TLoopClock::now() + pTimeout;
    while (!pDone()) {
        if (TLoopClock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline void Serve(std::chrono::milliseconds pTime)
{
    WaitUntil([] { return false; }, pTime);
}

// Runs pWork from inside the event loop, as a click or a key from the window system would.
inline void RunInLoop(const std::function<void()>& pWork)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        pWork();
        loop.quit();
    });
    loop.exec();
}

} // namespace kiv::bench
