/*
 * Checks TItemIdListHelper against an in-memory platform. The fixture builds a small tree: a local
 * folder with a subfolder and an archive file, a folder without columns, a remote-mounted share
 * and a virtual folder. Each test turns nodes into item lists with ListOf and compares the
 * helper's answers, time-outs and debug output with what those nodes should give. Hooks on the
 * memory platform (OnKnownFolderQuery, OnDiskQuery) wait on the fixture's gate fRelease, so a test
 * can make a platform question hang until the gate opens.
 */
#include "core/idlist/ItemIdListHelper.h"

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/threading/ThreadPool.h"
#include "core/threading/ThreadingTestSupport.h"
#include "platform/memory/MemoryPlatform.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace kiv {
namespace {

using F = TKivShellFolder;
using pf::mem::TMemoryNode;

// The in-memory namespace with a local folder, an archive, a folder whose folder offers no
// columns, and a network mount at /share whose answers a test can hold back.
class ItemIdListHelperTest : public ::testing::Test
{
protected:
    // fMemory keeps a raw pointer to the platform whose ownership passes to fPlatform. fMemory is
    // declared first, so it is set before fPlatform takes the object, and it is valid only while
    // fPlatform lives.
    ItemIdListHelperTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        // Special folders are reset here and again in the destructor, so no test starts with
        // special-folder answers left from another test's platform.
        TSpecialFolders::Reset();
        fDocs = &fMemory->Root().AddFolder(QStringLiteral("docs"));
        // HASSUBFOLDER on docs is what makes TryHasSubFolders answer true for it even when only
        // file-system folders count.
        fDocs->ExtraAttributes = pf::sfgao::HASSUBFOLDER;
        fDocs->AddFolder(QStringLiteral("sub"));
        // An archive file: ArchiveAnswersHasSubFoldersAtOnce expects it to have subfolders only
        // when fileSystemOnly is false, and to answer even with a wait of 0 ms.
        fZip = &fDocs->AddFile(QStringLiteral("Photos.ZIP"));
        fPlain = &fMemory->Root().AddFolder(QStringLiteral("plain"));
        // A folder without columns: SupportsIShellFolder2 answers false for it, and
        // TryHasSubFolders finds no subfolders in it.
        fPlain->NoColumns = true;
        fShare = &fMemory->Root().AddFolder(QStringLiteral("share"));
        fVirtual = &fMemory->Root().AddFolder(QStringLiteral("virtual"));
        // A virtual node has no mount, so it is no network path and needs no disk question to
        // count as reachable.
        fVirtual->Virtual = true;
        // Marks /share as a remote mount: IsNetworkPath answers true for it, and
        // IsNetworkPathReachable has to ask the disk, which OnDiskQuery can hold up.
        fMemory->SetRemoteMount(QStringLiteral("/share"));
    }
    ~ItemIdListHelperTest() override
    {
        // Questions that timed out go on in the helper pool: let them end before the platform
        // they ask goes away.
        fRelease.Open();
        // The gate is opened first because a work item still blocked in a hook would keep the
        // count above zero, and this wait would never end.
        WaitUntilHelperPoolIdle();
        TSpecialFolders::Reset();
    }

    static void WaitUntilHelperPoolIdle()
    {
        // Polls every 5 ms with no upper limit, so a work item that never finishes keeps the test
        // waiting here.
        const auto pool = TItemIdListHelperThreadPool::Instance();
        while (pool->WorkItemsCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Wraps the memory platform's bytes for a node in a TKivItemIdList.
    IItemIdListPtr ListOf(const TMemoryNode& pNode)
    {
        return TKivItemIdList::Create(fMemory->ListOf(pNode));
    }

    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    // The one gate every hook waits on; opening it releases all held questions at once.
    test::TGate fRelease;
    TMemoryNode* fDocs = nullptr;
    TMemoryNode* fZip = nullptr;
    TMemoryNode* fPlain = nullptr;
    TMemoryNode* fShare = nullptr;
    TMemoryNode* fVirtual = nullptr;
};

TEST_F(ItemIdListHelperTest, ArchiveAnswersHasSubFoldersAtOnce)
{
    // A wait of 0 ms gives a future no chance: only an answer without one is Finished.
    for (const bool fileSystemOnly : {false, true}) {
        bool finished = false;
        // For the archive the expected answer is the negation of fileSystemOnly: true when any
        // folder counts, false when only file-system folders do.
        EXPECT_EQ(TItemIdListHelper::TryHasSubFolders(ListOf(*fZip), 0, fileSystemOnly, finished),
                  !fileSystemOnly);
        EXPECT_TRUE(finished);
    }
    // With 5000 ms the answer comes through the pool: docs has subfolders by its attribute, plain
    // has none, and both calls end finished.
    bool finished = false;
    EXPECT_TRUE(TItemIdListHelper::TryHasSubFolders(ListOf(*fDocs), 5000, true, finished));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(TItemIdListHelper::TryHasSubFolders(ListOf(*fPlain), 5000, false, finished));
    EXPECT_TRUE(finished);
}

TEST_F(ItemIdListHelperTest, SpecialFolderThatHangsAnswersUnknownAfterTheTimeOut)
{
    // The known-folder question now blocks until fRelease opens, so an 80 ms wait can only time
    // out.
    fMemory->OnKnownFolderQuery = [this] { fRelease.Wait(); };
    const IItemIdListPtr docs = ListOf(*fDocs);
    // finished starts true, so the check below shows that the call itself sets it to false on a
    // time-out.
    bool finished = true;
    EXPECT_EQ(TItemIdListHelper::TryGetSpecialFolder(docs, 80, finished), F::SF_UNKNOWN);
    EXPECT_FALSE(finished);

    // Opening the gate lets the timed-out question end; once the pool is idle, a fresh call with
    // 5000 ms gets the real answer.
    fRelease.Open();
    WaitUntilHelperPoolIdle();
    EXPECT_EQ(TItemIdListHelper::TryGetSpecialFolder(docs, 5000, finished), F::SF_FILESYSTEMFOLDER);
    EXPECT_TRUE(finished);
}

TEST_F(ItemIdListHelperTest, CancelledQuestionIsNotFinished)
{
    // The token is cancelled before the call, so even a 200 ms wait gives SF_UNKNOWN with finished
    // false.
    auto token = TCancellationToken::Create();
    token->Cancel();
    bool finished = true;
    EXPECT_EQ(TItemIdListHelper::TryGetSpecialFolder(ListOf(*fDocs), 200, finished, token),
              F::SF_UNKNOWN);
    EXPECT_FALSE(finished);
}

TEST_F(ItemIdListHelperTest, NetworkPathsComeFromTheMountTable)
{
    EXPECT_FALSE(TItemIdListHelper::IsNetworkPath(ListOf(*fDocs)));
    EXPECT_TRUE(TItemIdListHelper::IsNetworkPath(ListOf(*fShare)));
    // A virtual folder has no mount at all and is no network place.
    EXPECT_FALSE(TItemIdListHelper::IsNetworkPath(ListOf(*fVirtual)));
    EXPECT_FALSE(TItemIdListHelper::IsNetworkPath(nullptr));
    // The share is a network path but not a UNC path, and the memory platform reports no
    // synchronized cloud places at all.
    EXPECT_FALSE(TItemIdListHelper::IsUNCPath(ListOf(*fShare)));
    EXPECT_FALSE(TItemIdListHelper::IsSynchronizedCloudPath(ListOf(*fDocs)));
    EXPECT_TRUE(TItemIdListHelper::GetSynchronizedCloudPaths().empty());
}

TEST_F(ItemIdListHelperTest, LocalPathIsReachableWithoutTouchingADisk)
{
    // The mount would hang: a local path must not ask it.
    fMemory->OnDiskQuery = [this] { fRelease.Wait(); };
    // Any disk question would now hang; DiskQueries staying at 0 shows that both lists were judged
    // from the mount table alone.
    EXPECT_TRUE(TItemIdListHelper::IsNetworkPathReachable(ListOf(*fDocs), 5000));
    EXPECT_TRUE(TItemIdListHelper::IsNetworkPathReachable(ListOf(*fVirtual), 5000));
    EXPECT_EQ(fMemory->DiskQueries(), 0);
}

TEST_F(ItemIdListHelperTest, NetworkMountIsReachableWhenItAnswersInTime)
{
    // The first disk question for the share answers in time; then the hook holds the next one
    // back, and an 80 ms limit gives false.
    EXPECT_TRUE(TItemIdListHelper::IsNetworkPathReachable(ListOf(*fShare), 5000));
    EXPECT_EQ(fMemory->DiskQueries(), 1);

    fMemory->OnDiskQuery = [this] { fRelease.Wait(); };
    EXPECT_FALSE(TItemIdListHelper::IsNetworkPathReachable(ListOf(*fShare), 80));
}

TEST_F(ItemIdListHelperTest, HangingHelperQuestionsDoNotHoldUpTheGlobalPool)
{
    // Every held question stays in the helper pool until the destructor opens the gate.
    fMemory->OnDiskQuery = [this] { fRelease.Wait(); };
    // More hanging questions than the helper pool would need to be blocked for a while.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(TItemIdListHelper::IsNetworkPathReachable(ListOf(*fShare), 40));
    // A task queued on the global pool still completes within 10 s while three helper questions
    // are blocked, which shows helper questions do not take the global pool's threads.
    auto future = TAnonymousFuture<int>::CreateAndQueue([] { return 7; });
    int value = 0;
    EXPECT_EQ(future->WaitFor(value, 10000), TTaskStatus::Completed);
    EXPECT_EQ(value, 7);
}

TEST_F(ItemIdListHelperTest, SmallTestsOfLists)
{
    EXPECT_TRUE(TItemIdListHelper::IsNullOrInvalid(nullptr));
    EXPECT_TRUE(TItemIdListHelper::IsNullOrInvalid(InvalidItemIdList()));
    EXPECT_FALSE(TItemIdListHelper::IsNullOrInvalid(ListOf(*fDocs)));

    // A simple list built from the path of a file that is not in the tree still counts as simple;
    // an ordinary list and a null one do not.
    EXPECT_TRUE(TItemIdListHelper::IsSimple(
        TKivItemIdList::CreateSimpleIdList(QStringLiteral("/docs/new.txt"))));
    EXPECT_FALSE(TItemIdListHelper::IsSimple(ListOf(*fDocs)));
    EXPECT_FALSE(TItemIdListHelper::IsSimple(nullptr));

    EXPECT_TRUE(TItemIdListHelper::SupportsIShellFolder2(ListOf(*fDocs)));
    EXPECT_FALSE(TItemIdListHelper::SupportsIShellFolder2(ListOf(*fPlain)));

    EXPECT_FALSE(TItemIdListHelper::IsFileAndFolder(ListOf(*fDocs)));
    // Giving the folder the STREAM attribute makes it count as both a file and a folder.
    fPlain->ExtraAttributes = pf::sfgao::STREAM;
    EXPECT_TRUE(TItemIdListHelper::IsFileAndFolder(ListOf(*fPlain)));
}

TEST_F(ItemIdListHelperTest, DebugInfoNamesTheListOrNil)
{
    // The capture collects the diagnostic lines written while it lives.
    test::TDiagnosticsCapture capture;
    TItemIdListHelper::WriteDebugInfo(nullptr, QStringLiteral("Lost"));
    TItemIdListHelper::WriteDebugInfo(ListOf(*fDocs), QStringLiteral("Found"));
    const QStringList lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Thread "))) << lines[0].toStdString();
    // A null list is written as "-nil-" after the caption, and the line begins with the writing
    // thread.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": Lost: -nil-"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(": Found: "))) << lines[1].toStdString();
    // "Valid" is the state word TKivItemIdList::GetInfo gives a resolved list.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Valid"))) << lines[1].toStdString();
}

TEST_F(ItemIdListHelperTest, LateReloadSaysSoInTheDebugOutput)
{
    test::TDiagnosticsCapture capture;
    bool finished = false;
    // An answer that comes in time writes nothing to the diagnostics.
    EXPECT_TRUE(TItemIdListHelper::TryReload(ListOf(*fDocs), 5000, finished));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(capture.Lines().isEmpty());
    // No time at all: the answer is late whatever the pool does.
    EXPECT_FALSE(TItemIdListHelper::TryReload(ListOf(*fDocs), 0, finished));
    // A late answer gives false, leaves finished false and writes exactly one "timed out" line.
    EXPECT_FALSE(finished);
    ASSERT_EQ(capture.Lines().size(), 1);
    EXPECT_TRUE(capture.Lines()[0].contains(QStringLiteral(": ItemIdList.Reload timed out.: ")));
}

} // namespace
} // namespace kiv
