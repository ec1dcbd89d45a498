#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kiv::test {

// Opens the FIFO pPath for writing once pAfter has passed, which ends any open() still waiting on
// it: a test of code that must never wait on a FIFO then fails (Rescued()) instead of hanging.
class TFifoRescue
{
public:
    TFifoRescue(std::string pPath, std::chrono::milliseconds pAfter = std::chrono::seconds(5));
    ~TFifoRescue();
    TFifoRescue(const TFifoRescue&) = delete;
    TFifoRescue& operator=(const TFifoRescue&) = delete;

    bool Rescued() const { return fRescued; }

private:
    std::atomic<bool> fRescued{false};
    std::jthread fThread;
};

} // namespace kiv::test
