/*
 * Tests IsReachableFolder against an in-memory platform holding a local "docs" folder with a file
 * in it, and a "share" folder marked as a remote mount. The network probe for that mount can be
 * made to stall through TDeadMount. Each parameter row says whether the mount stalls and what
 * answer is expected. When it stalls, the test checks that a 1 ms timer on the caller's event loop
 * still ticked and that the wait lasted about the 200 ms budget. TearDown releases the stalled
 * probe and pumps events until the helper pool is empty, so the late worker finishes before the
 * platform is destroyed.
 */
#include "ui/actions/ReachableFolder.h"

#include "DeadMountForTests.h"

#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace kiv {
namespace {

using namespace std::chrono_literals;

using test::TDeadMount;

class ReachableFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pf::Ui();
        fMemory = new pf::mem::TMemoryPlatform();
        // The scoped platform owns the memory platform; fMemory is only a pointer into it, valid
        // until fPlatform is reset in TearDown.
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        TSpecialFolders::Reset();
        fMemory->Root().AddFolder(QStringLiteral("docs")).AddFile(QStringLiteral("a.txt"));
        fMemory->Root().AddFolder(QStringLiteral("share")).AddFolder(QStringLiteral("x"));
        // Only "/share" goes on the network, so paths under it are probed first while "/docs" is
        // looked up directly.
        fMemory->SetRemoteMount(QStringLiteral("/share"));
        // The probe hook runs on the worker; with fDead set it calls fMount.Hang() so the mount
        // gives no answer, and TearDown's Release() comes first so that worker can end.
        fMemory->MemoryNetwork().OnProbe = [this](const QString&) {
            if (fDead)
                fMount.Hang();
        };
    }
    void TearDown() override
    {
        fMount.Release();
        // The late worker ends and its answer is delivered before the platform goes.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Bounded at 20 s; processEvents lets the late worker's answer reach this thread while the
        // pool drains.
        while (TItemIdListHelperThreadPool::Instance()->WorkItemsCount() != 0 &&
               std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        // The platform goes only after the pool is empty, because the late worker still uses it.
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    TDeadMount fMount;
    bool fDead = false; // set before the worker starts
};

// One row: the path asked about, whether the network mount stalls, and the answer expected.
struct TCase
{
    const char* Path;
    bool Dead;
    bool Reachable;
};

class ReachableFolderCases
    : public ReachableFolderTest
    , public ::testing::WithParamInterface<TCase>
{
};

TEST_P(ReachableFolderCases, AnswersWithoutHoldingTheEventLoop)
{
    const TCase& row = GetParam();
    fDead = row.Dead;
    // The timer fires only if IsReachableFolder keeps the caller's event loop running while it
    // waits, so ticks > 0 shows the loop was not held.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    QElapsedTimer waited;
    waited.start();
    // 200 ms: long enough for a live folder on the pool, short for the test.
    EXPECT_EQ(IsReachableFolder(QString::fromLatin1(row.Path), 200ms), row.Reachable);
    if (row.Dead) {
        // The caller's loop kept turning while the mount said nothing.
        EXPECT_GT(ticks, 0);
        EXPECT_GE(waited.elapsed(), 150);
    }
}

// A local folder and a folder under the mount are "yes"; the same folder with the mount stalled, a
// file, a missing path and the empty path are "no".
INSTANTIATE_TEST_SUITE_P(
    Places, ReachableFolderCases,
    ::testing::Values(TCase{"/docs", false, true}, TCase{"/share/x", false, true},
                      TCase{"/share/x", true, false}, TCase{"/docs/a.txt", false, false},
                      TCase{"/docs/gone", false, false}, TCase{"", false, false}));

} // namespace
} // namespace kiv
