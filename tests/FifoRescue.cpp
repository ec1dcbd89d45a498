/*
 * Runs a jthread that first waits pAfter, then keeps opening the FIFO for writing every 20 ms.
 * Each success sets fRescued. The destructor's stop request ends the wait or the loop.
 */
#include "FifoRescue.h"

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace kiv::test {

TFifoRescue::TFifoRescue(std::string pPath, std::chrono::milliseconds pAfter)
    : fThread([this, path = std::move(pPath), pAfter](const std::stop_token& pStop) {
        std::mutex lock;
        std::condition_variable_any wakeUp;
        std::unique_lock held(lock);
        // The predicate is never true, so only the timeout or a stop ends this wait. A stop
        // returns before any open.
        if (wakeUp.wait_for(held, pStop, pAfter, [] { return false; }) || pStop.stop_requested())
            return;
        // A non-blocking open for writing only succeeds while a reader waits.
        while (!pStop.stop_requested()) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fRescued = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    })
{
}

TFifoRescue::~TFifoRescue()
{
    // The jthread's own destructor then joins; the loop notices the stop within one 20 ms sleep.
    fThread.request_stop();
}

} // namespace kiv::test
