/*
 * Tests TFolderCheck against an in-memory platform whose /net folder is a remote mount, so network
 * probes can be made to fail or to hang. Each question goes through the real helper pool, and the
 * test waits for the answer posted back to this thread by spinning the Qt event loop; an answer
 * must never arrive inside Check. The fixture can block every network probe until Release, which
 * lets tests observe the time-out, a replaced request, and a check destroyed while its worker
 * still hangs.
 */
#include "FolderCheck.h"

#include "core/idlist/ItemIdListHelper.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"

#include <QTest>

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace {

namespace pf = kiv::pf;

// Polls, processing events, until the helper pool has no work items left, for at most 10 seconds,
// and returns false on time-out.
bool WorkersDone()
{
    return QTest::qWaitFor(
        [] { return kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0; }, 10000);
}

class FolderCheckTest : public ::testing::Test
{
protected:
    // fPlatform takes ownership of the platform, while fMemory stays a plain pointer used to set
    // it up.
    FolderCheckTest()
        : fMemory(new pf::mem::TMemoryPlatform)
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        pf::mem::TMemoryNode& home = fMemory->Root().AddFolder("home");
        home.AddFolder("docs");
        home.AddFile("notes.txt");
        fMemory->Root().AddFolder("net").AddFolder("share");
        fMemory->SetRemoteMount("/net");
    }
    ~FolderCheckTest() override
    {
        // Release comes first: a probe still blocked would keep its work item in the pool, and
        // WorkersDone would time out.
        Release();
        // The workers are done with the platform before it goes.
        EXPECT_TRUE(WorkersDone());
    }
    // The network's probe waits until Release.
    void HangTheNetwork()
    {
        // Runs on the worker thread and blocks it there until fRelease is set.
        fMemory->MemoryNetwork().OnProbe = [this](const QString&) {
            std::unique_lock wait(fLock);
            fReleased.wait(wait, [this] { return fRelease; });
        };
    }
    void Release()
    {
        {
            const std::scoped_lock wake(fLock);
            fRelease = true;
        }
        fReleased.notify_all();
    }
    std::optional<TFolderAnswer> Ask(TFolderCheck& pCheck, const QString& pPath)
    {
        std::optional<TFolderAnswer> answer;
        // The callback fills answer by reference, and the event processing inside qWaitFor
        // delivers it.
        pCheck.Check(pPath, [&](TFolderAnswer pAnswer) { answer = pAnswer; });
        EXPECT_FALSE(answer) << "answers come later, never inside the call";
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer;
    }

    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    std::mutex fLock;
    std::condition_variable fReleased;
    bool fRelease = false; // guarded by fLock
};

TEST_F(FolderCheckTest, TellsFoldersFromWhatIsNot)
{
    TFolderCheck check;
    EXPECT_EQ(Ask(check, "/home/docs"), TFolderAnswer::faFolder);
    EXPECT_EQ(Ask(check, "/home/notes.txt"), TFolderAnswer::faMissing);
    EXPECT_EQ(Ask(check, "/home/gone"), TFolderAnswer::faMissing);
    EXPECT_EQ(Ask(check, ""), TFolderAnswer::faMissing);
    // A share that answers is looked at like any folder.
    EXPECT_EQ(Ask(check, "/net/share"), TFolderAnswer::faFolder);
    // After SetReachable, the same share is reported unreachable.
    fMemory->MemoryNetwork().SetReachable("/net/share", 53);
    EXPECT_EQ(Ask(check, "/net/share"), TFolderAnswer::faUnreachable);
}

TEST_F(FolderCheckTest, AShareThatNeverAnswersIsUnreachableAfterTheTimeOut)
{
    HangTheNetwork();
    // Long enough for a local folder on a slow test build, far shorter than the network's.
    TFolderCheck check(std::chrono::milliseconds(500));
    EXPECT_EQ(Ask(check, "/net/share"), TFolderAnswer::faUnreachable);
    // A local folder is answered meanwhile, although a worker still hangs on the share.
    EXPECT_EQ(Ask(check, "/home/docs"), TFolderAnswer::faFolder);
}

TEST_F(FolderCheckTest, ANewerRequestReplacesAPendingOne)
{
    HangTheNetwork();
    // Ten seconds, so the timer never answers the first request during the test.
    TFolderCheck check(std::chrono::milliseconds(10000));
    std::vector<TFolderAnswer> first;
    check.Check("/net/share", [&](TFolderAnswer pAnswer) { first.push_back(pAnswer); });
    EXPECT_EQ(Ask(check, "/home/docs"), TFolderAnswer::faFolder);
    // faReplaced was delivered from inside the second Check, before the folder answer.
    EXPECT_EQ(first, std::vector<TFolderAnswer>{TFolderAnswer::faReplaced});
    Release();
    // The hanging worker's late answer finds nobody waiting.
    EXPECT_TRUE(WorkersDone());
    // This delivers the late answer posted by the released worker; its request number no longer
    // matches, so the callback does not run again.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.size(), 1u);
}

TEST_F(FolderCheckTest, AnswersAreDroppedWhenTheCheckGoes)
{
    HangTheNetwork();
    bool answered = false;
    {
        // The check is destroyed while its worker hangs, so after release the posted answer finds
        // its weak pointer expired.
        TFolderCheck check(std::chrono::milliseconds(10000));
        check.Check("/net/share", [&](TFolderAnswer) { answered = true; });
    }
    Release();
    EXPECT_TRUE(WorkersDone());
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
