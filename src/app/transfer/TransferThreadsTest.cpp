/*
 * Checks the two threading helpers of the transfer. TLookAhead must look at each run exactly once,
 * within its window and on both threads. TTransferOutbox must deliver a burst of worker calls in
 * order and in few batches, and must deliver the urgent last one.
 */
#include "LookAhead.h"
#include "TransferOutbox.h"

#include "core/platform/UiDispatcher.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(LookAheadTest, EveryRunIsLookedAtOnceNeverBeyondTheWindowAndOnBothThreads)
{
    constexpr int kRuns = 40;
    constexpr int kWindow = 3;
    std::atomic<int> taking{0};
    std::atomic<int> furthestAhead{0};
    std::vector<std::atomic<int>> looks(kRuns);
    std::vector<std::thread::id> lookers(kRuns);
    TLookAhead<int> ahead(kRuns, kWindow, [&](int pRun) {
        looks[static_cast<std::size_t>(pRun)]++;
        lookers[static_cast<std::size_t>(pRun)] = std::this_thread::get_id();
        int seen = furthestAhead.load();
        // Raises furthestAhead to the largest lead of a look over the run being taken. taking is
        // set before Take sets fTaking, so this lead never exceeds the real one. With kWindow 3, a
        // look at run 5 while run 2 is taken gives 3, the most allowed.
        while (pRun - taking.load() > seen && !furthestAhead.compare_exchange_weak(seen, pRun - taking.load())) {
        }
        // Long enough that the owner, waiting for the helper, looks at the next run itself.
        std::this_thread::sleep_for(200us);
        return pRun * 10;
    });
    int ownerLooked = 0;
    for (int run = 0; run < kRuns; ++run) {
        taking = run;
        EXPECT_EQ(ahead.Take(run), run * 10);
        if (lookers[static_cast<std::size_t>(run)] == std::this_thread::get_id())
            ++ownerLooked;
    }
    for (const std::atomic<int>& count : looks)
        EXPECT_EQ(count.load(), 1);
    EXPECT_LE(furthestAhead.load(), kWindow);
    EXPECT_GT(ownerLooked, 0);
    // An owner count between 1 and kRuns - 1 shows the work was split: the owner looked at some
    // runs itself and the helper looked at the rest.
    EXPECT_LT(ownerLooked, kRuns);
}

TEST(TransferOutboxTest, ABurstArrivesInOrderInAFewDeliveriesAndTheLastWordAtOnce)
{
    int owner = 0;
    const auto outbox = std::make_shared<TTransferOutbox>(&owner);
    std::vector<int> arrived;
    std::atomic<bool> finished{false};
    constexpr int kCalls = 5000;
    std::thread worker([&] {
        for (int i = 0; i < kCalls; ++i)
            outbox->Push([&arrived, i] { arrived.push_back(i); });
        outbox->Push([&] { finished = true; }, true);
    });
    int deliveries = 0;
    std::size_t before = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (arrived.size() != before) {
            ++deliveries;
            before = arrived.size();
        }
    }
    worker.join();
    ASSERT_TRUE(finished);
    ASSERT_EQ(arrived.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i)
        ASSERT_EQ(arrived[static_cast<std::size_t>(i)], i);
    // Each wake of the receiver took many calls, not one.
    EXPECT_LT(deliveries, kCalls / 10);
    // Drops any delivery still posted for &owner, which lives on this stack frame.
    kiv::pf::Ui().Purge(&owner);
}

} // namespace
