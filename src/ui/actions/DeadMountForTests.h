#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kiv::test {

// A probe that hangs until released, as a dead network mount does. Released when it goes, so a
// worker still hanging in it ends with the test.
class TDeadMount
{
public:
    ~TDeadMount() { Release(); }
    void Hang()
    {
        std::unique_lock lock(fLock);
        // 30 s: far beyond every wait of the tests; a caller held that long fails there.
        fReleased.wait_for(lock, std::chrono::seconds(30), [this] { return fOpen; });
    }
    void Release()
    {
        const std::scoped_lock lock(fLock);
        fOpen = true;
        fReleased.notify_all();
    }

private:
    std::mutex fLock;
    std::condition_variable fReleased;
    bool fOpen = false; // guarded by fLock
};

} // namespace kiv::test
