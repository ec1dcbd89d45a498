/*
 * Tests TPreviewLoads on a manual dispatcher that TScopedUi installs as the user-interface
 * dispatcher, so posted tasks and timers run only when a test calls RunPending or advances time.
 * Each load records into a TRecord whether it started, with which ticket, and whether it was
 * stopped. The tests cover superseding, a stuck load on one mount, and LoadEnded arriving from
 * other threads.
 */
#include "core/preview/PreviewLoads.h"

#include "platform/memory/ManualDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kiv {
namespace {

using namespace std::chrono_literals;

// Loads that only record what is done to them; a test ends them by ticket, from any thread.
class PreviewLoadsTest : public testing::Test
{
protected:
    struct TRecord
    {
        std::uint64_t Ticket = 0;
        bool Started = false;
        bool Stopped = false;
    };

    // The lambdas capture pRecord by reference, so each record must outlive every call
    // TPreviewLoads makes on the load.
    TPreviewLoads::TLoad Load(TRecord& pRecord, const QString& pMount = QStringLiteral("/"))
    {
        TPreviewLoads::TLoad load;
        load.Mount = pMount;
        load.Start = [&pRecord](std::uint64_t pTicket) {
            pRecord.Started = true;
            pRecord.Ticket = pTicket;
        };
        load.Stop = [&pRecord] { pRecord.Stopped = true; };
        return load;
    }

    // Declared before fLoads, so the dispatcher is installed when Create runs and is still
    // installed when fLoads is destroyed and purges its posts.
    pf::fake::ManualDispatcher fUi;
    pf::TScopedUi fScopedUi{fUi};
    std::shared_ptr<TPreviewLoads> fLoads = TPreviewLoads::Create();
};

TEST_F(PreviewLoadsTest, OneLoadsAndOnlyTheNewestWaits)
{
    TRecord first, second, third;
    fLoads->Request(Load(first));
    fLoads->Request(Load(second));
    fLoads->Request(Load(third));
    // The first load starts at once and is stopped by the second request; the third then stops the
    // waiting second, which never starts.
    EXPECT_TRUE(first.Started);
    EXPECT_TRUE(first.Stopped);   // superseded
    EXPECT_FALSE(second.Started); // passed over before it started
    EXPECT_TRUE(second.Stopped);
    EXPECT_FALSE(third.Started);

    // Called on the test's thread, which the expectation right below treats as the user-interface
    // thread: Ended runs at once and starts the third load.
    fLoads->LoadEnded(first.Ticket);
    EXPECT_TRUE(third.Started);
    EXPECT_FALSE(second.Started);
    // Only the first and third loads started; the second was passed over.
    EXPECT_EQ(fLoads->Started(), 2);
}

TEST_F(PreviewLoadsTest, ALoadStuckOnAMountStopsCountingAndKeepsThatMountOff)
{
    TRecord hung, next;
    fLoads->Request(Load(hung, QStringLiteral("/net/share")));
    fLoads->Request(Load(next, QStringLiteral("/")));
    EXPECT_FALSE(next.Started);
    // Moves past kStuckAfter so that RunPending fires the timer; the hung load goes into the stuck
    // set and the waiting one starts.
    fUi.AdvanceTime(TPreviewLoads::kStuckAfter + 10ms);
    fUi.RunPending();
    EXPECT_TRUE(next.Started);
    EXPECT_TRUE(fLoads->IsMountStuck(QStringLiteral("/net/share")));
    EXPECT_FALSE(fLoads->IsMountStuck(QStringLiteral("/")));

    // When it ends at last, its mount is tried again.
    fLoads->LoadEnded(hung.Ticket);
    // The hung load's late end removes its stuck entry, though it no longer runs.
    EXPECT_FALSE(fLoads->IsMountStuck(QStringLiteral("/net/share")));
}

TEST_F(PreviewLoadsTest, LoadsEndFromTheirOwnThreads)
{
    // Each pass makes one request, then hands every started load whose ticket is still non-zero to
    // a new thread; std::exchange zeroes the ticket, so each ticket ends exactly once.
    std::vector<TRecord> records(20);
    std::vector<std::thread> threads;
    for (TRecord& record : records) {
        fLoads->Request(Load(record));
        // Each started load ends on a thread of its own while the next requests come.
        for (TRecord& started : records)
            if (started.Started && started.Ticket != 0) {
                const std::uint64_t ticket = std::exchange(started.Ticket, 0);
                threads.emplace_back([loads = fLoads, ticket] { loads->LoadEnded(ticket); });
            }
        // Runs the Ended tasks that the other threads' LoadEnded calls posted.
        fUi.RunPending();
    }
    for (std::thread& thread : threads)
        thread.join();
    // Threads may post after the loop's last RunPending, so this keeps running tasks until the
    // final load has started, for at most 5 s.
    fUi.RunUntil([&] { return records.back().Started; }, 5s);
    EXPECT_TRUE(records.back().Started);
    // A passed-over request never starts, so there are at most as many starts as requests.
    EXPECT_LE(fLoads->Started(), int(records.size()));
}

} // namespace
} // namespace kiv
