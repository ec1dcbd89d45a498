/*
 * Tests of RootCheckState, TKivCheckStateQueue and TKivCheckMarkChanges, run against an in-memory
 * platform, a manual dispatcher and a real worker pool. The fixture builds a small tree and
 * records every file query made on the window thread. It also makes worker queries under
 * /share/hang block until Release. Each test drives time by hand: RunPending runs the calls posted
 * to the window thread, AdvanceTime fires due timers, and SettleWorkers waits for the pool. The
 * usual order is ask, RunPending so Feed queues the work, settle the workers, then advance to the
 * frame's end.
 */
#include "CheckStateQueue.h"

#include "CheckMarkChanges.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/UiDispatcher.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/KivThreading.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/ManualDispatcher.h"
#include "platform/memory/MemoryPlatform.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace kiv {
namespace {

using namespace std::chrono_literals;
using S = TKivSelectionState;

// The in-memory namespace: /local/{other/,docs/{a,b,c}/{inner/,x.txt}} on a local disk; /share a
// network mount with ok/ and hang/sub/, where hang stops answering once the test says so; This PC
// and Network. Calls queued to the window thread run when a test runs the manual dispatcher.
class CheckStatesTest : public ::testing::Test
{
protected:
    // fMemory is declared before fPlatform, so it is set first and keeps a raw pointer to the
    // platform that fPlatform then owns.
    CheckStatesTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        pf::mem::TMemoryNode& root = fMemory->Root();
        pf::mem::TMemoryNode& local = root.AddFolder("local");
        local.AddFolder("other");
        pf::mem::TMemoryNode& docs = local.AddFolder("docs");
        for (const char* name : {"a", "b", "c"}) {
            pf::mem::TMemoryNode& folder = docs.AddFolder(name);
            folder.AddFolder("inner").AddFile("f.txt", 5);
            folder.AddFile("x.txt", 3);
        }
        pf::mem::TMemoryNode& share = root.AddFolder("share");
        share.AddFolder("ok").AddFile("g.txt", 7);
        share.AddFolder("hang").AddFolder("sub");
        // The mount makes /share non-local, so a list holding only /share paths reads as holding
        // no local path (see the "network" row).
        fMemory->SetRemoteMount("/share");
        fMemory->SetKnownFolder({pf::csidl::NETWORK, pf::folderid::NetworkFolder},
                                &root.AddFolder("Network"));
        fMemory->SetKnownFolder({pf::csidl::DRIVES, pf::folderid::ComputerFolder},
                                &root.AddFolder("Computer"));
        // Every file query goes through Queried, whichever thread makes it.
        fMemory->OnFileQuery = [this](const QString& pPath) { Queried(pPath); };
        fSelection.SetWorkerPool(fPool);
    }
    // Release must come before terminating the pool: a worker still blocked on /share/hang would
    // otherwise wait its full 30 s. The last RunPending then runs what the workers posted while
    // they stopped.
    ~CheckStatesTest() override
    {
        Release();
        if (auto* pool = dynamic_cast<TWorkerThreadPool*>(fPool.get()))
            pool->TerminateAllThreads(true);
        fUi.RunPending();
    }

    IItemIdListPtr ListOf(const QString& pPath) const
    {
        pf::mem::TMemoryNode* node = &fMemory->Root();
        // SkipEmptyParts drops the empty part before the leading slash, so "/local/docs" walks
        // "local", then "docs".
        for (const QString& name : pPath.split(u'/', Qt::SkipEmptyParts))
            node = node->Child(name);
        return TKivItemIdList::Create(fMemory->ListOf(*node));
    }

    // Every question on the window thread is recorded; a worker's question about /share/hang
    // waits until Release.
    void Queried(const QString& pPath)
    {
        // A window-thread query never blocks; it is only recorded, so a test can show that no disk
        // was asked there.
        if (pf::Ui().IsUiThread()) {
            fAskedByWindow << pPath;
            return;
        }
        if (!pPath.startsWith(QLatin1String("/share/hang")))
            return;
        std::unique_lock lock(fLock);
        // The 30 s bound keeps a test that never releases from hanging its worker forever.
        fReleased.wait_for(lock, 30s, [this] { return fOpen; });
    }
    void Release()
    {
        const std::scoped_lock lock(fLock);
        fOpen = true;
        fReleased.notify_all();
    }
    bool WorkersDone() const
    {
        return static_cast<TWorkerThreadPool&>(*fPool).WorkItemsCount() == 0;
    }
    // Until the workers are done, running what they queued meanwhile: a worker whose answer
    // is dropped queues nothing that would wake RunUntil.
    bool SettleWorkers()
    {
        // This allows up to 10000 rounds of 1 ms, about 10 s. A false result lets the caller's
        // ASSERT fail instead of the test hanging.
        for (int i = 0; i < 10000 && !WorkersDone(); ++i) {
            fUi.RunPending();
            std::this_thread::sleep_for(1ms);
        }
        fUi.RunPending();
        return WorkersDone();
    }

    pf::fake::ManualDispatcher fUi;
    pf::TScopedUi fScopedUi{fUi};
    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    // fPool is declared before fSelection, so it exists when the constructor body hands it to the
    // selection list.
    IWorkerThreadPoolPtr fPool = TWorkerPool::CreateInstance(TWorkerPoolConfig{});
    TKivSelectionList fSelection;
    QStringList fAskedByWindow; // the window thread only
    std::mutex fLock;
    std::condition_variable fReleased;
    bool fOpen = false; // guarded by fLock
};

// ---- the root rule ------------------------------------------------------------------------------

struct TRootCase
{
    const char* Name;
    // The case's label doubles as the test name (see the name generator below).
    const char* Checked; // empty: nothing
    S Home;              // a root with a path of its own (/local)
    S ThisPC;
    S Network;
};

class RootStateTest
    : public CheckStatesTest
    , public ::testing::WithParamInterface<TRootCase>
{
};

TEST_P(RootStateTest, FollowsWhatTheListHolds)
{
    const TRootCase& row = GetParam();
    // Testing the first character treats an empty string as "nothing checked".
    if (*row.Checked) {
        ASSERT_TRUE(fSelection.AddPathToSelection(QString::fromUtf8(row.Checked)));
    }
    EXPECT_EQ(RootCheckState(fSelection, ListOf("/local")), row.Home);
    EXPECT_EQ(RootCheckState(fSelection,
                             TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_DRIVES)),
              row.ThisPC);
    EXPECT_EQ(RootCheckState(fSelection,
                             TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_NETWORK)),
              row.Network);
}

// Traces: with nothing, or only /share/ok, no local path is held, so /local shows unchecked and
// the special roots disabled. With /local/docs/a, /local is grayed through its checked sub-item.
// With /local itself, it is checked, while the special roots show grayed in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootStateTest,
    ::testing::Values(TRootCase{"nothing", "", S::ssUnChecked, S::ssDisabled, S::ssDisabled},
                      TRootCase{"local", "/local/docs/a", S::ssGrayed, S::ssGrayed, S::ssGrayed},
                      TRootCase{"home itself", "/local", S::ssChecked, S::ssGrayed, S::ssGrayed},
                      TRootCase{"network", "/share/ok", S::ssUnChecked, S::ssDisabled,
                                S::ssDisabled}),
    [](const ::testing::TestParamInfo<TRootCase>& pInfo) {
        std::string name = pInfo.param.Name;
        // Test names may not hold spaces, so "home itself" becomes "home_itself".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// ---- answers ------------------------------------------------------------------------------------

TEST_F(CheckStatesTest, TheAnswersOfAFrameComeTogether)
{
    ASSERT_TRUE(fSelection.AddPathToSelection("/local/docs"));
    // AddPathToSelection ran on the window thread and queried the disk, so those queries are
    // cleared.
    fAskedByWindow.clear(); // the test's own check
    TKivCheckStateQueue queue(fPool);
    queue.SetSelectionList(&fSelection);
    std::vector<TKivCheckStateQueue::TAnswers> handed;
    queue.OnAnswers = [&](const TKivCheckStateQueue::TAnswers& pAnswers) {
        handed.push_back(pAnswers);
    };
    const QStringList paths{"/local/docs/a", "/local/docs/b/inner", "/local"};
    // Tag 2 asks /local by the root rule: it is grayed because /local/docs below it is checked.
    // Tags 0 and 1 lie under /local/docs, so they read checked.
    for (int i = 0; i < paths.size(); ++i)
        queue.Ask(ListOf(paths[i]), i, nullptr,
                  i == 2 ? TKivCheckRule::crRoot : TKivCheckRule::crItem);
    // Ask counts the items at once, though Feed has only been posted and no work item exists yet.
    EXPECT_EQ(queue.WorkItemsQueued(), 3u);

    // Queued together once the turn ends; answered on the workers, kept until the frame ends.
    fUi.RunPending();
    ASSERT_TRUE(SettleWorkers());
    // The frame timer started when the first answer's wake ran during SettleWorkers. At 15 ms
    // nothing is handed over; at 16 ms all three answers come in one call.
    fUi.AdvanceTime(std::chrono::milliseconds(TKivCheckStateQueue::kFrameMs - 1));
    EXPECT_TRUE(handed.empty());
    fUi.AdvanceTime(1ms);
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 3u);
    for (const TKivCheckStateQueue::TAnswer& answer : handed[0])
        EXPECT_EQ(answer.State, answer.Tag == 2 ? S::ssGrayed : S::ssChecked);
    EXPECT_TRUE(fAskedByWindow.isEmpty());
}

TEST_F(CheckStatesTest, AnItemGoneBeforeTheFrameEndsHearsNothing)
{
    TKivCheckStateQueue queue(fPool);
    queue.SetSelectionList(&fSelection);
    std::vector<std::intptr_t> tags;
    queue.OnAnswers = [&](const TKivCheckStateQueue::TAnswers& pAnswers) {
        for (const auto& answer : pAnswers)
            tags.push_back(answer.Tag);
    };
    const auto gone = TCancellationToken::Create();
    queue.Ask(ListOf("/local/docs/a"), 1, gone);
    queue.Ask(ListOf("/local/docs/b"), 2, TCancellationToken::Create());
    fUi.RunPending();
    ASSERT_TRUE(SettleWorkers());
    // The item goes after its worker answered but before the frame ends. Take checks the token and
    // drops tag 1.
    gone->Cancel();
    fUi.AdvanceTime(std::chrono::milliseconds(TKivCheckStateQueue::kFrameMs));
    EXPECT_EQ(tags, std::vector<std::intptr_t>{2});

    // A reset (another list, boxes off) drops whatever is under way.
    queue.Ask(ListOf("/local/docs/c"), 3, nullptr);
    fUi.RunPending();
    // Reset runs after Feed gave the question to the pool. It cancels the mailbox's token and
    // detaches its owner, so the answer for tag 3 never arrives.
    queue.Reset();
    ASSERT_TRUE(SettleWorkers());
    fUi.AdvanceTime(std::chrono::milliseconds(TKivCheckStateQueue::kFrameMs));
    EXPECT_EQ(tags, std::vector<std::intptr_t>{2});
}

// ---- changes ------------------------------------------------------------------------------------

TEST_F(CheckStatesTest, CheckingAsksNoDiskOnTheWindowThread)
{
    TKivCheckMarkChanges changes(fPool);
    changes.SetSelectionList(&fSelection);
    // A folder on a fast mount is applied at once, with no worker.
    changes.Check("/local/docs/a", true, false);
    // IsPathSelected itself queries on the window thread, hence the clear below.
    EXPECT_EQ(fSelection.IsPathSelected("/local/docs/a/inner"), S::ssChecked);
    fAskedByWindow.clear(); // the question above was the test's own
    changes.Check("/local/docs/b", true, false);
    EXPECT_FALSE(changes.Pending());
    EXPECT_TRUE(fAskedByWindow.isEmpty()) << fAskedByWindow.join(", ").toStdString();
}

TEST_F(CheckStatesTest, AFolderOnAHangingMountCannotBeCheckedAndHoldsNothing)
{
    TKivCheckMarkChanges changes(fPool);
    changes.SetSelectionList(&fSelection);
    QStringList unreachable;
    changes.OnUnreachable = [&](const QString& pPath) { unreachable << pPath; };
    // The worker's query for the slow item blocks in Queried, and the check of /share/ok waits
    // behind it.
    changes.Check("/share/hang/sub", true, true);
    changes.Check("/share/ok", true, true);
    EXPECT_TRUE(changes.Pending());
    // At 99 ms the limit has not run out; at kReachMs the blocked item is reported and dropped.
    fUi.AdvanceTime(std::chrono::milliseconds(TKivCheckMarkChanges::kReachMs - 1));
    EXPECT_TRUE(unreachable.isEmpty());
    fUi.AdvanceTime(1ms);
    EXPECT_EQ(unreachable, QStringList{"/share/hang/sub"});
    // The next change went on at once, and its mount answers.
    ASSERT_TRUE(fUi.RunUntil([&] { return !changes.Pending(); }));
    EXPECT_TRUE(unreachable.size() == 1);
    EXPECT_TRUE(fAskedByWindow.isEmpty()) << fAskedByWindow.join(", ").toStdString();
    EXPECT_EQ(fSelection.Paths(), QStringList{"/share/ok/*"});
}

TEST_F(CheckStatesTest, UncheckingBelowACheckedFolderListsTheRestOnAWorker)
{
    ASSERT_TRUE(fSelection.AddPathToSelection("/local/docs"));
    TKivCheckMarkChanges changes(fPool);
    changes.SetSelectionList(&fSelection);
    fAskedByWindow.clear();
    // Docs is checked, so unchecking a/inner needs the rest of docs listed; that listing runs on a
    // worker.
    changes.Uncheck("/local/docs/a/inner", false);
    // A quick check again waits its turn behind the split.
    changes.Check("/local/docs/b", true, false);
    EXPECT_TRUE(fAskedByWindow.isEmpty()) << fAskedByWindow.join(", ").toStdString();
    // Nothing has been applied yet: the uncheck waits for its worker, and the check of b waits
    // behind it.
    EXPECT_EQ(fSelection.Paths(), QStringList{"/local/docs/*"});
    ASSERT_TRUE(fUi.RunUntil([&] { return !changes.Pending(); }));
    EXPECT_EQ(fSelection.IsPathSelected("/local/docs/a/inner"), S::ssUnChecked);
    EXPECT_EQ(fSelection.IsPathSelected("/local/docs/a"), S::ssGrayed);
    EXPECT_EQ(fSelection.IsPathSelected("/local/docs/b/inner"), S::ssChecked);
    EXPECT_EQ(fSelection.IsPathSelected("/local/docs/c"), S::ssChecked);
    // The worker walked the rest too: the totals are whole, and no walk follows the split.
    EXPECT_EQ(fSelection.PendingCalculations(), 0);
    EXPECT_EQ(fSelection.FileCount(), 5u);   // a/x.txt, b's and c's f.txt and x.txt
    EXPECT_EQ(fSelection.Size(), 19u);       // 3 + (5 + 3) * 2
    EXPECT_EQ(fSelection.FolderCount(), 4u); // b, c and their inner folders
}

} // namespace
} // namespace kiv
