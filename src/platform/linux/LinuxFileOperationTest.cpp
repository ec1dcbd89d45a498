/*
 * Tests the Linux file operation engine end to end on real folders. It covers copy, move, delete,
 * rename, new items, zip, unzip and property changes, with their conflict rules, progress,
 * cancelling, pausing and failures. Each test makes an operation through Make with flags, an
 * optional TScriptedUi answering from preset values, and the fixture's TRecordingSink. It queues
 * work, calls PerformOperations, then checks the disk, the returned code, Errors() and what sink
 * and UI recorded. Faults come through the shared TFileOpFaults: BeforeChunk runs before each
 * copied chunk and may cancel, pause or fail it with an errno, and BeforeProperties does the same
 * for property changes.
 */
#include "LinuxFileOperation.h"

#include "Errno.h"
#include "LinuxArchive.h"
#include "StaleTemporaries.h"
#include "FifoRescue.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/FileNames.h"
#include "core/platform/ShFileOperation.h"
#include "core/platform/ShellConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

// The process environment, passed on unchanged to spawned children.
extern char** environ;

namespace kiv::pf::lnx {
namespace {

using test::TestDir;

// The byte form of a path for POSIX calls. DecodeFileName is used to turn such bytes back into the
// QString the engine is given.
std::string Bytes(const QString& pPath)
{
    return EncodeFileName(pPath);
}

// Sets access and modification time to the same value; AT_SYMLINK_NOFOLLOW changes a link itself
// rather than its target. An ASSERT inside this void helper returns from the helper, not from the
// calling test.
void SetTimes(const QString& pPath, std::int64_t pSeconds, long pNanoseconds)
{
    const struct timespec times[2] = {{pSeconds, pNanoseconds}, {pSeconds, pNanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Bytes(pPath).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Uses lstat, so a symbolic link is described itself. A failure is recorded with the path, and a
// zeroed struct is returned so the test can go on.
struct stat Status(const QString& pPath)
{
    struct stat st
    {
    };
    EXPECT_EQ(::lstat(Bytes(pPath).c_str(), &st), 0) << pPath.toStdString();
    return st;
}

// True for any entry, dangling links included, since lstat does not follow them.
bool Exists(const QString& pPath)
{
    struct stat st
    {
    };
    return ::lstat(Bytes(pPath).c_str(), &st) == 0;
}

// Names in a folder, hidden temporary files included.
QStringList Entries(const QString& pFolder)
{
    // Sorted by name so whole lists can be compared. Hidden and System also list dot-named
    // temporaries and FIFOs, which is how tests catch leftovers.
    return QDir(pFolder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes what the engine tells its sinks, and on which thread.
class TRecordingSink final : public IFileOperationProgressSink
{
public:
    HResult StartOperations() override { return Add("Start"); }
    HResult FinishOperations(HResult pResult) override
    {
        // Keeps the run's final result; the initial E_UNEXPECTED shows when FinishOperations never
        // came.
        Finished = pResult;
        return Add("Finish");
    }
    HResult PreCopyItem(std::uint32_t, const QString& pItem, const QString&,
                        const QString&) override
    {
        return Add("PreCopy " + QFileInfo(pItem).fileName());
    }
    HResult PostCopyItem(std::uint32_t, const QString& pItem, const QString&, const QString&,
                         HResult pResult, const QString&) override
    {
        // Results gets one entry per finished item in run order across copy, move, delete, rename
        // and new item, so a fault test can read the second file's result by index.
        Results.push_back(pResult);
        return Add("PostCopy " + QFileInfo(pItem).fileName());
    }
    HResult PreMoveItem(std::uint32_t, const QString& pItem, const QString&,
                        const QString&) override
    {
        return Add("PreMove " + QFileInfo(pItem).fileName());
    }
    HResult PostMoveItem(std::uint32_t, const QString& pItem, const QString&, const QString&,
                         HResult pResult, const QString&) override
    {
        Results.push_back(pResult);
        return Add("PostMove " + QFileInfo(pItem).fileName());
    }
    HResult PostDeleteItem(std::uint32_t, const QString&, HResult pResult,
                           const QString& pNewItem) override
    {
        Results.push_back(pResult);
        NewItems.push_back(pNewItem);
        // Returning the failure asks the engine to stop. DeleteAsksFirstAndAFailingSinkStopsTheRun
        // expects the run to end with that code and report an abort.
        return Failed(pResult) && StopOnFailedDelete ? pResult : S_OK;
    }
    HResult PostRenameItem(std::uint32_t, const QString&, const QString&, HResult pResult,
                           const QString& pNewItem) override
    {
        Results.push_back(pResult);
        // The path where the item ended up: its trash file, its numbered name or its created name.
        NewItems.push_back(pNewItem);
        return S_OK;
    }
    HResult PostNewItem(std::uint32_t, const QString&, const QString&, const QString&,
                        std::uint32_t, HResult pResult, const QString& pNewItem) override
    {
        Results.push_back(pResult);
        NewItems.push_back(pNewItem);
        return S_OK;
    }
    HResult UpdateProgress(std::uint32_t pTotal, std::uint32_t pDone) override
    {
        // Checks on every report that done never passes total. Total and Done keep only the last
        // pair, so Done == Total means progress reached its end.
        EXPECT_LE(pDone, pTotal);
        Total = pTotal;
        Done = pDone;
        return S_OK;
    }

    QStringList Calls;
    std::vector<HResult> Results;
    QStringList NewItems;
    HResult Finished = E_UNEXPECTED;
    std::uint32_t Total = 0;
    std::uint32_t Done = 0;
    // Thread of the last callback that went through Add; progress reports do not set it.
    std::thread::id Thread;
    bool StopOnFailedDelete = false;

private:
    HResult Add(const QString& pCall)
    {
        // Each lifecycle and per-item callback records the calling thread, and the copy and zip
        // tests compare it with their own thread to show the work ran on a worker.
        Thread = std::this_thread::get_id();
        Calls << pCall;
        return S_OK;
    }
};

// Answers the engine's questions from a script and counts them.
class TScriptedUi final : public IFileOperationUi
{
public:
    TConflictAnswer AskConflict(const TFileConflict& pConflict) override
    {
        // Records every question. The conflict tests expect one question when no flag decides and
        // none otherwise.
        Conflicts.push_back(pConflict);
        return Conflict;
    }
    TErrorAction AskError(const TFileOpError& pError) override
    {
        ErrorsAsked.push_back(pError);
        // OnError decides when set, for example clearing a fault before answering retry; without
        // it every error is skipped.
        if (OnError)
            return OnError(pError);
        return TErrorAction::eaSkip;
    }
    bool ConfirmDelete(int pCount, bool) override
    {
        DeleteCount = pCount;
        // Running is set only between RunStarted and RunEnded, so this records whether the
        // question came inside a run the UI was told about.
        DeleteAskedDuringRun = Running != nullptr;
        return ConfirmDeletes;
    }
    bool ConfirmPermanentDelete(const QString& pItem) override
    {
        PermanentAsked << pItem;
        return DeletePermanently;
    }
    void ShowProgress(const TFileOpProgress& pProgress) override { Progress.push_back(pProgress); }
    std::shared_ptr<IFileOperationUi> ForRun(const TFileOpRunInfo& pRun) override
    {
        Runs.push_back(pRun);
        // Records each run's kind, source, destination and owner for the zip test, and returns no
        // UI of its own.
        return nullptr;
    }
    void RunStarted(IFileOperation& pOperation) override { Running = &pOperation; }
    void RunEnded(IFileOperation& pOperation) override
    {
        // RunEnded must name the same operation RunStarted did; RunsEnded counts the runs that
        // ended.
        EXPECT_EQ(Running, &pOperation);
        Running = nullptr;
        ++RunsEnded;
    }

    TConflictAnswer Conflict;
    std::function<TErrorAction(const TFileOpError&)> OnError;
    bool ConfirmDeletes = true;
    int DeleteCount = 0;
    // Set between RunStarted and RunEnded.
    IFileOperation* Running = nullptr;
    bool DeleteAskedDuringRun = false;
    int RunsEnded = 0;
    std::vector<TFileConflict> Conflicts;
    std::vector<TFileOpError> ErrorsAsked;
    bool DeletePermanently = false;
    QStringList PermanentAsked;
    // Read once the run has ended (the worker that wrote them has been joined).
    std::vector<TFileOpProgress> Progress;
    std::vector<TFileOpRunInfo> Runs;
};

// Cancels its run at the first report of work done and not finished.
class TCancelAtFirstProgress final : public IFileOperationProgressSink
{
public:
    // Holds the operation weakly, since this sink is advised to that same operation; a shared_ptr
    // here would form a cycle if the operation keeps its sinks.
    explicit TCancelAtFirstProgress(const IFileOperationPtr& pOperation)
        : fOperation(pOperation)
    {
    }
    HResult UpdateProgress(std::uint32_t pTotal, std::uint32_t pDone) override
    {
        // Only a report strictly between start and end cancels, so a first report of 0 or a last
        // report of everything never does.
        if (pDone > 0 && pDone < pTotal) {
            if (const IFileOperationPtr operation = fOperation.lock())
                operation->Cancel();
        }
        return S_OK;
    }

private:
    const std::weak_ptr<IFileOperation> fOperation;
};

// Bytes deflate cannot shrink much, so an archive of them is written in many chunks.
QByteArray NoiseBytes(int pSize, unsigned pSeed)
{
    // Seeded, so the same seed always gives the same bytes, which lets the unzip check rebuild the
    // expected content. Each byte is the low byte of one 32-bit draw.
    std::mt19937 random(pSeed);
    QByteArray bytes(pSize, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

class LinuxFileOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.IsValid());
        // XDG_DATA_HOME points into the test's own folder, so trash entries land under data/Trash
        // there rather than in the user's home.
        fEnvironment.Set("XDG_DATA_HOME", fDir.CreateFolder("data").toUtf8());
        fSource = fDir.CreateFolder("src");
        fTarget = fDir.CreateFolder("dst");
    }

    IFileOperationPtr Make(std::uint32_t pFlags, std::shared_ptr<TScriptedUi> pUi = {})
    {
        // Every operation shares fFaults, so a hook set on the fixture applies to each operation a
        // test makes, including ones made after the hook.
        IFileOperationPtr op = CreateLinuxFileOperation(fFaults, pUi);
        op->SetOperationFlags(pFlags);
        // An owner window is set only with a UI; this is just a pointer the zip test finds again
        // in the run info.
        if (pUi)
            op->SetOwnerWindow(this);
        std::uint32_t cookie = 0;
        // The sink is advised to each operation and the cookie is dropped, so it is never
        // unadvised.
        op->Advise(fSink, cookie);
        return op;
    }

    TestDir fDir;
    test::TScopedEnvironment fEnvironment;
    QString fSource;
    QString fTarget;
    std::shared_ptr<TRecordingSink> fSink = std::make_shared<TRecordingSink>();
    std::shared_ptr<TFileOpFaults> fFaults = std::make_shared<TFileOpFaults>();
};

// A file of the kernel's pseudo file systems says it is empty and is not: never an empty copy
// that passes for a good one. A truly empty file still copies.
TEST_F(LinuxFileOperationTest, FileThatSaysItIsEmptyIsNeverCopiedEmptyByMistake)
{
    fDir.CreateFile("src/empty.txt", QByteArray());
    const IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION | fof::FOF_SILENT | fof::FOF_NOERRORUI);
    op->CopyItems({QStringLiteral("/proc/self/status"), fDir.Join("src/empty.txt")}, fTarget);
    op->PerformOperations();
    EXPECT_TRUE(QFileInfo::exists(fDir.Join("dst/empty.txt")));
    EXPECT_EQ(fDir.ReadFile("dst/empty.txt"), QByteArray());
    const QString status = fDir.Join("dst/status");
    // Either the pseudo file is left out or its copy has content; an empty copy is the one outcome
    // refused.
    EXPECT_TRUE(!QFileInfo::exists(status) || QFileInfo(status).size() > 0);
}

TEST_F(LinuxFileOperationTest, CopyKeepsContentPermissionsTimesAndLinksOnAWorker)
{
    // The tree mixes a small file, a 100000-byte file in a subfolder, an empty folder, a file with
    // wide permissions and a relative link, so one copy checks content, modes, times and links
    // together.
    const QString file = fDir.CreateFile("src/tree/a.txt", "alpha");
    fDir.CreateFile("src/tree/sub/b.bin", QByteArray(100000, 'b'));
    fDir.CreateFolder("src/tree/empty");
    ASSERT_EQ(::chmod(Bytes(file).c_str(), 0640), 0);
    // Permissions the creation mask would cut down, which a copy must still keep whole.
    const QString shared = fDir.CreateFile("src/tree/shared.txt", "shared");
    ASSERT_EQ(::chmod(Bytes(shared).c_str(), 0666), 0);
    // A relative link. The check at the end expects it to resolve inside the copied tree, so the
    // link text itself must be copied as it is.
    ASSERT_EQ(::symlink("sub/b.bin", Bytes(fDir.Join("src/tree/link")).c_str()), 0);
    SetTimes(file, 1000000000, 123456789);
    // The folder's time is set before the copy. Writing b.bin into the copied folder changes its
    // time, so the copy must set the time after filling it.
    SetTimes(fDir.Join("src/tree/sub"), 1100000000, 0);

    const IFileOperationPtr op = Make(0);
    ASSERT_EQ(op->CopyItem(fDir.Join("src/tree"), fTarget), S_OK);
    EXPECT_EQ(op->PerformOperations(), S_OK);

    EXPECT_EQ(fDir.ReadFile("dst/tree/a.txt"), "alpha");
    EXPECT_EQ(fDir.ReadFile("dst/tree/sub/b.bin"), QByteArray(100000, 'b'));
    EXPECT_TRUE(QDir(fDir.Join("dst/tree/empty")).exists());
    const struct stat copied = Status(fDir.Join("dst/tree/a.txt"));
    EXPECT_EQ(copied.st_mode & 07777, 0640u);
    EXPECT_EQ(Status(fDir.Join("dst/tree/shared.txt")).st_mode & 07777, 0666u);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(Status(fDir.Join("dst/tree/sub")).st_mtim.tv_sec, 1100000000);
    EXPECT_TRUE(S_ISLNK(Status(fDir.Join("dst/tree/link")).st_mode));
    EXPECT_EQ(QFile::symLinkTarget(fDir.Join("dst/tree/link")), fDir.Join("dst/tree/sub/b.bin"));

    bool aborted = true;
    // Starts true, so a call that never writes the flag leaves the check failing.
    op->GetAnyOperationsAborted(aborted);
    EXPECT_FALSE(aborted);
    // The callbacks came on another thread than the one calling PerformOperations.
    EXPECT_NE(fSink->Thread, std::this_thread::get_id());
    ASSERT_FALSE(fSink->Calls.isEmpty());
    EXPECT_EQ(fSink->Calls.front(), "Start");
    EXPECT_EQ(fSink->Calls.back(), "Finish");
    // A folder's PreCopy comes before its children's, and its PostCopy after theirs.
    EXPECT_LT(fSink->Calls.indexOf("PreCopy tree"), fSink->Calls.indexOf("PreCopy a.txt"));
    EXPECT_LT(fSink->Calls.indexOf("PreCopy a.txt"), fSink->Calls.indexOf("PostCopy a.txt"));
    EXPECT_LT(fSink->Calls.indexOf("PostCopy a.txt"), fSink->Calls.indexOf("PostCopy tree"));
    EXPECT_GT(fSink->Total, 0u);
    EXPECT_EQ(fSink->Done, fSink->Total);
    EXPECT_EQ(fSink->Finished, S_OK);
}

// What happens to an existing target: flags first, then the user's answer, else a failure.
struct TConflictCase
{
    const char* Name;
    // fof flags for the run. With 0 and a UI the UI is asked once; with FOF_NOCONFIRMATION or
    // FOFX_KEEPNEWERFILE the flags decide.
    std::uint32_t Flags;
    bool WithUi;
    // Used only when WithUi.
    TConflictAction Answer;
    // Source written after the target (for the keep-newer rule).
    bool SourceNewer;
    // The content dst/a.txt must hold afterwards.
    const char* Expected;
    // Whether a (2).txt also appears, holding the source's content.
    bool KeptBoth;
    // What PerformOperations must return.
    HResult Result;
};

class LinuxFileOperationConflictTest
    : public LinuxFileOperationTest
    , public ::testing::WithParamInterface<TConflictCase>
{
};

TEST_P(LinuxFileOperationConflictTest, DecidesAsTold)
{
    const TConflictCase& c = GetParam();
    const QString source = fDir.CreateFile("src/a.txt", "new");
    const QString target = fDir.CreateFile("dst/a.txt", "old");
    // The target sits at 1.5e9 seconds and the source at 2e9 (newer) or 1e9 (older), which decides
    // the keep-newer rows.
    SetTimes(source, c.SourceNewer ? 2000000000 : 1000000000, 0);
    SetTimes(target, 1500000000, 0);
    auto ui = c.WithUi ? std::make_shared<TScriptedUi>() : nullptr;
    if (ui)
        ui->Conflict = {c.Answer, false};

    const IFileOperationPtr op = Make(c.Flags, ui);
    op->CopyItem(source, fTarget);
    EXPECT_EQ(op->PerformOperations(), c.Result);
    EXPECT_EQ(fDir.ReadFile("dst/a.txt"), c.Expected);
    // The kept-both copy takes the numbered name a (2).txt beside the original.
    EXPECT_EQ(Exists(fDir.Join("dst/a (2).txt")), c.KeptBoth);
    if (c.KeptBoth) {
        EXPECT_EQ(fDir.ReadFile("dst/a (2).txt"), "new");
    }
    // One entry, or two with a kept-both copy; anything more would be a leftover temporary.
    EXPECT_EQ(Entries(fTarget).size(), c.KeptBoth ? 2 : 1);
    if (ui) {
        // Only rows without flags ask; the keep-newer rows pass a UI to show it is not asked.
        EXPECT_EQ(ui->Conflicts.size(), (c.Flags == 0) ? 1u : 0u);
    }
    // A cancel is the user's decision, not an error.
    if (Failed(c.Result) && c.Result != HResultFromWin32(win32::ERROR_CANCELLED)) {
        // Any other failure is a single error that names the target in the way and carries a
        // message.
        ASSERT_EQ(op->Errors().size(), 1u);
        EXPECT_EQ(op->Errors()[0].Path, target);
        EXPECT_FALSE(op->Errors()[0].Text.isEmpty());
    }
}

// NobodyToAsk has no flags and no UI, so the existing target stays and the run fails with
// ERROR_FILE_EXISTS. UserCancels ends with ERROR_CANCELLED and records no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxFileOperationConflictTest,
    ::testing::Values(
        TConflictCase{"NobodyToAsk",
                      0,
                      false,
                      {},
                      true,
                      "old",
                      false,
                      HResultFromWin32(win32::ERROR_FILE_EXISTS)},
        TConflictCase{
            "NoConfirmation", fof::FOF_NOCONFIRMATION, false, {}, false, "new", false, S_OK},
        TConflictCase{"RenameOnCollision",
                      fof::FOF_RENAMEONCOLLISION | fof::FOF_NOCONFIRMATION,
                      false,
                      {},
                      true,
                      "old",
                      true,
                      S_OK},
        TConflictCase{
            "KeepNewerKeepsTarget", fof::FOFX_KEEPNEWERFILE, true, {}, false, "old", false, S_OK},
        TConflictCase{
            "KeepNewerTakesSource", fof::FOFX_KEEPNEWERFILE, true, {}, true, "new", false, S_OK},
        TConflictCase{"UserReplaces", 0, true, TConflictAction::caReplace, false, "new", false,
                      S_OK},
        TConflictCase{"UserSkips", 0, true, TConflictAction::caSkip, true, "old", false, S_OK},
        TConflictCase{"UserKeepsBoth", 0, true, TConflictAction::caKeepBoth, true, "old", true,
                      S_OK},
        TConflictCase{"UserCancels", 0, true, TConflictAction::caCancel, true, "old", false,
                      HResultFromWin32(win32::ERROR_CANCELLED)}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST_F(LinuxFileOperationTest, FoldersMergeAndApplyToAllAsksOnce)
{
    fDir.CreateFile("src/f/one.txt", "1 new");
    fDir.CreateFile("src/f/two.txt", "2 new");
    fDir.CreateFile("src/f/three.txt", "3");
    fDir.CreateFile("dst/f/one.txt", "1 old");
    fDir.CreateFile("dst/f/two.txt", "2 old");
    // mine.txt exists only in the target, so a merge must keep it. Four entries afterwards means
    // three.txt was added and nothing else changed in number.
    fDir.CreateFile("dst/f/mine.txt", "kept");
    auto ui = std::make_shared<TScriptedUi>();
    // The second field is true. With two clashing files the UI is expected to be asked once, and
    // the one answer is taken for both.
    ui->Conflict = {TConflictAction::caReplace, true};

    const IFileOperationPtr op = Make(0, ui);
    op->CopyItem(fDir.Join("src/f"), fTarget);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    EXPECT_EQ(ui->Conflicts.size(), 1u);
    EXPECT_EQ(fDir.ReadFile("dst/f/one.txt"), "1 new");
    EXPECT_EQ(fDir.ReadFile("dst/f/two.txt"), "2 new");
    EXPECT_EQ(fDir.ReadFile("dst/f/three.txt"), "3");
    EXPECT_EQ(fDir.ReadFile("dst/f/mine.txt"), "kept");
    EXPECT_EQ(Entries(fDir.Join("dst/f")).size(), 4);
}

// Failures played at the system's level: nothing torn or half-written under a real name, the
// other files done, and the failure with its path in the sink and the error list.
struct TFaultCase
{
    const char* Name;
    // errno that BeforeChunk returns for b.bin.
    int Error;
    // Whether the fault is on the read side, which decides which path Errors() names.
    bool AtSource;
    // Byte offset in b.bin from which every chunk fails; 0 fails the first chunk.
    std::uint64_t After;
    // The failing file replaces an existing one.
    bool Replace;
    // Expected result for the run, for b.bin's sink entry and for its error.
    HResult Result;
    // Moved to another file system (memory) instead of copied: the failing file's source stays.
    bool CrossMove = false;
};

class LinuxFileOperationFaultTest
    : public LinuxFileOperationTest
    , public ::testing::WithParamInterface<TFaultCase>
{
};

TEST_P(LinuxFileOperationFaultTest, LeavesNoTornFile)
{
    const TFaultCase& c = GetParam();
    // Three 64 KiB files. With 4096-byte chunks each takes 16 chunks, and only b.bin, the second,
    // is faulted.
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        fDir.CreateFile(QStringLiteral("src/") + name, QByteArray(64 * 1024, name[0]));
    QString target = fTarget;
    std::shared_ptr<void> removeTarget;
    if (c.CrossMove) {
        // A folder in /dev/shm for the cross moves. The case is skipped when it lies on the
        // source's file system, since a move there is a rename and copies no chunks.
        char memory[] = "/dev/shm/tovaline-test-XXXXXX";
        if (::mkdtemp(memory) == nullptr || Status(memory).st_dev == Status(fSource).st_dev)
            GTEST_SKIP() << "no second file system in memory";
        target = QString::fromLocal8Bit(memory);
        // A shared_ptr with a deleter removes the memory folder when the test ends, even after a
        // failed assertion; the pointer it holds is never used.
        removeTarget.reset(memory, [target](void*) { QDir(target).removeRecursively(); });
    }
    const auto read = [&](const char* pName) {
        QFile file(target + "/" + pName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Replace rows put a short old b.bin in the target first; it must survive the failed copy
    // unchanged.
    if (c.Replace) {
        QFile old(target + "/b.bin");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old b");
    }
    // With 4096-byte chunks, After 8192 lets two chunks of b.bin through, so a partial file exists
    // somewhere when the failure strikes.
    fFaults->ChunkSize = 4096;
    fFaults->BeforeChunk = [&c](const std::string& pSource, const std::string&,
                                std::uint64_t pDone) {
        // Once pDone reaches After, every later chunk of b.bin fails as well, so no retry inside
        // the engine could get past it.
        if (pSource.ends_with("/b.bin") && pDone >= c.After)
            return TInjectedFault{c.Error, c.AtSource};
        return TInjectedFault{};
    };
    // FOF_NOCONFIRMATION and no UI: a replace goes ahead without a question and the failure is not
    // asked about.
    const IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION);
    const QStringList sources{fDir.Join("src/a.bin"), fDir.Join("src/b.bin"), fDir.Join("src/c.bin")};
    if (c.CrossMove)
        op->MoveItems(sources, target);
    else
        op->CopyItems(sources, target);
    EXPECT_EQ(op->PerformOperations(), c.Result);

    EXPECT_EQ(read("a.bin"), QByteArray(64 * 1024, 'a'));
    EXPECT_EQ(read("c.bin"), QByteArray(64 * 1024, 'c'));
    if (c.Replace)
        EXPECT_EQ(read("b.bin"), "the old b");
    else
        EXPECT_FALSE(Exists(target + "/b.bin"));
    const QStringList expected =
        c.Replace ? QStringList{"a.bin", "b.bin", "c.bin"} : QStringList{"a.bin", "c.bin"};
    EXPECT_EQ(Entries(target), expected) << "no temporary file may be left";
    // What a move could not bring over stays whole where it was; the rest has gone.
    if (c.CrossMove) {
        EXPECT_EQ(Entries(fSource), QStringList{"b.bin"});
    }
    // The source b.bin is whole in every row, including moves and read faults.
    EXPECT_EQ(fDir.ReadFile("src/b.bin"), QByteArray(64 * 1024, 'b'));
    ASSERT_EQ(op->Errors().size(), 1u);
    EXPECT_EQ(op->Errors()[0].Result, c.Result);
    // Read faults name the source, write faults the target path.
    EXPECT_EQ(op->Errors()[0].Path, c.AtSource ? fDir.Join("src/b.bin") : target + "/b.bin");
    ASSERT_EQ(fSink->Results.size(), 3u);
    // Three results, one per file; the middle one is b.bin's failure. Progress still ends at its
    // total.
    EXPECT_EQ(fSink->Results[1], c.Result);
    EXPECT_EQ(fSink->Done, fSink->Total);
}

// Each errno maps to its own code: ENOSPC to ERROR_DISK_FULL, EACCES to ERROR_ACCESS_DENIED, EIO
// to ERROR_NOT_READY and ENOENT to ERROR_FILE_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(Cases, LinuxFileOperationFaultTest,
                         ::testing::Values(TFaultCase{"DiskFull", ENOSPC, false, 8192, false,
                                                      HResultFromWin32(win32::ERROR_DISK_FULL)},
                                           TFaultCase{"DiskFullWhileReplacing", ENOSPC, false, 8192,
                                                      true,
                                                      HResultFromWin32(win32::ERROR_DISK_FULL)},
                                           TFaultCase{"AccessDenied", EACCES, true, 0, false,
                                                      HResultFromWin32(win32::ERROR_ACCESS_DENIED)},
                                           TFaultCase{"MediumGone", EIO, true, 16384, true,
                                                      HResultFromWin32(win32::ERROR_NOT_READY)},
                                           TFaultCase{"DiskFullInACrossMove", ENOSPC, false, 8192,
                                                      false, HResultFromWin32(win32::ERROR_DISK_FULL),
                                                      true},
                                           TFaultCase{"AccessDeniedInACrossMove", EACCES, true, 0,
                                                      true, HResultFromWin32(win32::ERROR_ACCESS_DENIED),
                                                      true},
                                           TFaultCase{"SourceGoneInACrossMove", ENOENT, true, 4096,
                                                      false, HResultFromWin32(win32::ERROR_FILE_NOT_FOUND),
                                                      true}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST_F(LinuxFileOperationTest, CancelMidFileLeavesTheOldFileAndReportsAnAbortedRun)
{
    fDir.CreateFile("src/big.bin", QByteArray(256 * 1024, 'n'));
    fDir.CreateFile("dst/big.bin", "old");
    fFaults->ChunkSize = 4096;
    IFileOperationPtr op;
    // Cancels from inside the copy once 64 KiB of the 256 KiB file are done, after 16 chunks of
    // 4096 bytes. op is captured by reference because it is assigned after the hook is set.
    fFaults->BeforeChunk = [&op](const std::string&, const std::string&, std::uint64_t pDone) {
        if (pDone == 64 * 1024)
            op->Cancel();
        return TInjectedFault{};
    };
    op = Make(fof::FOF_NOCONFIRMATION);
    op->CopyItem(fDir.Join("src/big.bin"), fTarget);
    EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_CANCELLED));
    bool aborted = false;
    op->GetAnyOperationsAborted(aborted);
    EXPECT_TRUE(aborted);
    // The existing target keeps its old content, and no temporary is left beside it.
    EXPECT_EQ(fDir.ReadFile("dst/big.bin"), "old");
    EXPECT_EQ(Entries(fTarget), QStringList{"big.bin"});
    // Progress stopped short of its total.
    EXPECT_LT(fSink->Done, fSink->Total);
    EXPECT_EQ(fSink->Finished, HResultFromWin32(win32::ERROR_CANCELLED));

    // A new file cancelled half-way leaves nothing under its name, whether it was built unnamed
    // (large) or under its name (small).
    for (const int kilobytes : {96, 256}) {
        // The same hook cancels each new file at 64 KiB, before the end of both the 96 and the 256
        // KiB file. Afterwards only big.bin may be in the target.
        fDir.CreateFile("src/new.bin", QByteArray(kilobytes * 1024, 'w'));
        op = Make(fof::FOF_NOCONFIRMATION);
        op->CopyItem(fDir.Join("src/new.bin"), fTarget);
        EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_CANCELLED));
        EXPECT_EQ(Entries(fTarget), QStringList{"big.bin"}) << kilobytes;
    }
}

TEST_F(LinuxFileOperationTest, PausedRunCopiesNothingUntilResumedAndCancelEndsThePause)
{
    fDir.CreateFile("src/a.bin", QByteArray(64 * 1024, 'a'));
    fDir.CreateFile("src/b.bin", QByteArray(64 * 1024, 'b'));
    fFaults->ChunkSize = 4096;
    std::atomic<int> chunks{0};
    std::atomic<bool> paused{false};
    IFileOperationPtr op;
    // Runs on the worker. After a.bin's first 16 KiB it pauses the run, and only then sets paused,
    // so the other thread sees the flag once the pause is in effect.
    fFaults->BeforeChunk = [&](const std::string& pSource, const std::string&,
                               std::uint64_t pDone) {
        ++chunks;
        if (pSource.ends_with("a.bin") && pDone == 16384) {
            op->SetPaused(true);
            paused = true;
        }
        return TInjectedFault{};
    };
    op = Make(0);
    op->CopyItems({fDir.Join("src/a.bin"), fDir.Join("src/b.bin")}, fTarget);
    // Waits for the pause, counts chunks and sleeps 100 ms. An unchanged count means no chunk was
    // copied while paused; then it resumes.
    std::thread resumer([&] {
        while (!paused)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int before = chunks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(chunks.load(), before) << "a paused run goes on copying";
        op->SetPaused(false);
    });
    // PerformOperations blocks this thread until the run ends, so resuming has to come from
    // another thread.
    EXPECT_EQ(op->PerformOperations(), S_OK);
    resumer.join();
    EXPECT_EQ(fDir.ReadFile("dst/b.bin"), QByteArray(64 * 1024, 'b'));

    // Paused, then cancelled: the run ends without resuming.
    paused = false;
    op = Make(fof::FOF_NOCONFIRMATION);
    op->CopyItem(fDir.Join("src/a.bin"), fTarget);
    // Cancels the paused run without resuming it; PerformOperations must still return.
    std::thread canceller([&] {
        while (!paused)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        op->Cancel();
    });
    EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_CANCELLED));
    canceller.join();
    // dst/a.bin is whole from the first run. The cancelled second run would have replaced it, and
    // left it as it was.
    EXPECT_EQ(fDir.ReadFile("dst/a.bin"), QByteArray(64 * 1024, 'a'));
}

TEST_F(LinuxFileOperationTest, RetryAfterAnErrorCopiesTheFile)
{
    fDir.CreateFile("src/a.txt", QByteArray(10000, 'a'));
    std::atomic<bool> full{true};
    // Every chunk fails with ENOSPC while full is true. The UI clears it before answering retry,
    // so the second attempt copies.
    fFaults->BeforeChunk = [&full](const std::string&, const std::string&, std::uint64_t) {
        return TInjectedFault{full.load() ? ENOSPC : 0, false};
    };
    auto ui = std::make_shared<TScriptedUi>();
    ui->OnError = [&full](const TFileOpError& pError) {
        EXPECT_EQ(pError.Result, HResultFromWin32(win32::ERROR_DISK_FULL));
        full = false;
        return TErrorAction::eaRetry;
    };
    const IFileOperationPtr op = Make(0, ui);
    op->CopyItem(fDir.Join("src/a.txt"), fTarget);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    // One question only, and a retried success leaves no entry in Errors().
    EXPECT_EQ(ui->ErrorsAsked.size(), 1u);
    EXPECT_EQ(fDir.ReadFile("dst/a.txt"), QByteArray(10000, 'a'));
    EXPECT_TRUE(op->Errors().empty());
}

TEST_F(LinuxFileOperationTest, MoveWithinOneFileSystemRenames)
{
    const QString file = fDir.CreateFile("src/m/a.txt", "a");
    // A rename keeps the inode and a copy does not, so an equal inode afterwards shows the file
    // was renamed.
    const ino_t inode = Status(file).st_ino;
    // dst/m already exists with b.txt, so the moved folder must merge into it.
    fDir.CreateFile("dst/m/b.txt", "b");
    const IFileOperationPtr op = Make(0);
    op->MoveItem(fDir.Join("src/m"), fTarget);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    EXPECT_EQ(Status(fDir.Join("dst/m/a.txt")).st_ino, inode);
    EXPECT_EQ(fDir.ReadFile("dst/m/b.txt"), "b");
    EXPECT_FALSE(Exists(fDir.Join("src/m")));
}

// A second file system for moves that must copy: the shared memory one, when the temporary
// folder is elsewhere.
class LinuxFileOperationCrossTest : public LinuxFileOperationTest
{
protected:
    void SetUp() override
    {
        LinuxFileOperationTest::SetUp();
        // A folder on /dev/shm. The tests skip when it cannot be made or shares the source's file
        // system, since a move would then not copy.
        char name[] = "/dev/shm/tovaline-test-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            GTEST_SKIP() << "no /dev/shm";
        fOther = QString::fromLocal8Bit(name);
        if (Status(fOther).st_dev == Status(fSource).st_dev)
            GTEST_SKIP() << "one file system only";
    }
    void TearDown() override
    {
        // TearDown still runs after a skip in SetUp; fOther is empty only when mkdtemp failed.
        if (!fOther.isEmpty())
            QDir(fOther).removeRecursively();
    }

    QString fOther;
};

TEST_F(LinuxFileOperationCrossTest, MoveAcrossFileSystemsCopiesVerifiesThenDeletes)
{
    const QString file = fDir.CreateFile("src/m/a.txt", "alpha");
    fDir.CreateFile("src/m/sub/b.txt", QByteArray(50000, 'b'));
    SetTimes(file, 1200000000, 5);
    const IFileOperationPtr op = Make(0);
    op->MoveItem(fDir.Join("src/m"), fOther);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    // The whole source folder is gone, subfolder included, only after its content arrived.
    EXPECT_FALSE(Exists(fDir.Join("src/m")));
    QFile moved(fOther + "/m/sub/b.txt");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray(50000, 'b'));
    EXPECT_EQ(Status(fOther + "/m/a.txt").st_mtim.tv_sec, 1200000000);
    // The sink still gets per-file PostMove calls, though the work was copy and delete.
    EXPECT_TRUE(fSink->Calls.contains("PostMove b.txt"));
}

// A file's tags, comments and access list travel with it to another disk, on the file and on
// its folder; the system's own attributes do not.
TEST_F(LinuxFileOperationCrossTest, MoveKeepsTagsAndAccessLists)
{
    const std::string file = Bytes(fDir.CreateFile("src/m/a.txt", "alpha"));
    const std::string folder = Bytes(fDir.Join("src/m"));
    // An access list giving user 1234 the right to read: version 2, then (tag, permissions, id).
    const auto entry = [](std::uint16_t pTag, std::uint16_t pPermissions, std::uint32_t pId) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &pTag, 2);
        std::memcpy(bytes.data() + 2, &pPermissions, 2);
        std::memcpy(bytes.data() + 4, &pId, 4);
        return bytes;
    };
    constexpr std::uint32_t kVersion = 2;
    constexpr std::uint32_t kNoId = 0xFFFFFFFF;
    // The version header followed by five entries, the form in which the attribute is written and
    // read back.
    const std::string acl = std::string(reinterpret_cast<const char*>(&kVersion), 4) +
                            entry(0x01, 6, kNoId) + entry(0x02, 4, 1234) + entry(0x04, 4, kNoId) +
                            entry(0x10, 4, kNoId) + entry(0x20, 0, kNoId);
    // User attributes on the file and on its folder; a file system without them skips the test.
    if (::setxattr(file.c_str(), "user.xdg.tags", "red", 3, 0) != 0 ||
        ::setxattr(folder.c_str(), "user.xdg.comment", "trip", 4, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    // The access list may be refused where the file system has none; then only the user attributes
    // are checked.
    const bool withAcl =
        ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION);
    op->MoveItem(fDir.Join("src/m"), fOther);
    ASSERT_EQ(op->PerformOperations(), S_OK);
    const auto attribute = [](const QString& pPath, const char* pName) {
        // 256 bytes hold the values set here. A missing attribute gives -1 and an empty string,
        // which fails the comparison.
        std::string value(256, '\0');
        const ssize_t size = ::getxattr(Bytes(pPath).c_str(), pName, value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        return value;
    };
    EXPECT_EQ(attribute(fOther + "/m/a.txt", "user.xdg.tags"), "red");
    EXPECT_EQ(attribute(fOther + "/m", "user.xdg.comment"), "trip");
    if (withAcl) {
        EXPECT_EQ(attribute(fOther + "/m/a.txt", "system.posix_acl_access"), acl);
    }
}

// Replacing a file keeps the replaced one's owner and group where the system lets us.
TEST_F(LinuxFileOperationTest, ReplacedFileKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs the right to";
    fDir.CreateFile("src/a.txt", "new");
    const std::string target = Bytes(fDir.CreateFile("dst/a.txt", "old"));
    // Ids other than root's, so finding them on the replaced file shows they were taken from the
    // old one and not from the process.
    ASSERT_EQ(::chown(target.c_str(), 1234, 4321), 0);
    const IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION);
    op->CopyItem(fDir.Join("src/a.txt"), fTarget);
    ASSERT_EQ(op->PerformOperations(), S_OK);
    EXPECT_EQ(fDir.ReadFile("dst/a.txt"), "new");
    EXPECT_EQ(Status(fDir.Join("dst/a.txt")).st_uid, 1234u);
    EXPECT_EQ(Status(fDir.Join("dst/a.txt")).st_gid, 4321u);
}

TEST_F(LinuxFileOperationCrossTest, SourceWhoseCopyFailedOrChangedIsKept)
{
    fDir.CreateFile("src/m/full.bin", QByteArray(32768, 'f'));
    fDir.CreateFile("src/m/changing.bin", QByteArray(32768, 'c'));
    fDir.CreateFile("src/m/fine.bin", "fine");
    fFaults->ChunkSize = 4096;
    // full.bin fails from 8 KiB on. changing.bin gets four bytes appended after its first 8 KiB
    // were read, so its copy no longer matches the source.
    fFaults->BeforeChunk = [](const std::string& pSource, const std::string&, std::uint64_t pDone) {
        if (pSource.ends_with("full.bin") && pDone >= 8192)
            return TInjectedFault{ENOSPC, false};
        // Someone appends to the file while it is being copied.
        if (pSource.ends_with("changing.bin") && pDone == 8192) {
            const int fd = ::open(pSource.c_str(), O_WRONLY | O_APPEND);
            EXPECT_EQ(::write(fd, "more", 4), 4);
            ::close(fd);
        }
        return TInjectedFault{};
    };
    const IFileOperationPtr op = Make(0);
    op->MoveItem(fDir.Join("src/m"), fOther);
    EXPECT_NE(op->PerformOperations(), S_OK);
    // Both sources stay whole, changing.bin with its appended bytes. Only fine.bin was moved, and
    // two errors are reported.
    EXPECT_EQ(fDir.ReadFile("src/m/full.bin"), QByteArray(32768, 'f'));
    EXPECT_EQ(fDir.ReadFile("src/m/changing.bin").size(), 32768 + 4);
    EXPECT_FALSE(Exists(fDir.Join("src/m/fine.bin")));
    // No partial copy of either kept file is left in the target folder.
    EXPECT_EQ(Entries(fOther + "/m"), QStringList{"fine.bin"});
    EXPECT_EQ(op->Errors().size(), 2u);
}

TEST_F(LinuxFileOperationTest, DeleteToTrashWritesTheInfoFirstAndPermanentDeleteRemovesTrees)
{
    const QString file = fDir.CreateFile("src/gone soon.txt", "x");
    fDir.CreateFile("src/tree/sub/deep.txt", "y");
    {
        // FOF_ALLOWUNDO sends the item to the trash under the XDG_DATA_HOME that SetUp set.
        const IFileOperationPtr op = Make(fof::FOF_ALLOWUNDO);
        op->DeleteItem(file);
        EXPECT_EQ(op->PerformOperations(), S_OK);
    }
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(fDir.ReadFile("data/Trash/files/gone soon.txt"), "x");
    const QByteArray info = fDir.ReadFile("data/Trash/info/gone soon.txt.trashinfo");
    // The info file starts with its header, then the original path percent-encoded with slashes
    // left as they are, then DeletionDate, whose value is not checked.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(file, "/") +
                                "\nDeletionDate="))
        << info.toStdString();
    // The sink's new item is the trashed file's path.
    EXPECT_EQ(fSink->NewItems.value(0), fDir.Join("data/Trash/files/gone soon.txt"));

    // A second entry of the same name gets a name of its own.
    fDir.CreateFile("src/gone soon.txt", "x2");
    {
        const IFileOperationPtr op = Make(fof::FOF_ALLOWUNDO);
        op->DeleteItem(file);
        EXPECT_EQ(op->PerformOperations(), S_OK);
    }
    // Same name again: the second entry is numbered before its extension, as gone soon.2.txt.
    EXPECT_EQ(fDir.ReadFile("data/Trash/files/gone soon.2.txt"), "x2");

    // Flags 0 means no undo, so the folder and its subfolders are removed for good.
    const IFileOperationPtr op = Make(0);
    op->DeleteItem(fDir.Join("src/tree"));
    EXPECT_EQ(op->PerformOperations(), S_OK);
    EXPECT_FALSE(Exists(fDir.Join("src/tree")));
}

TEST_F(LinuxFileOperationTest, DeleteAsksFirstAndAFailingSinkStopsTheRun)
{
    const QString a = fDir.CreateFile("src/a", "a");
    const QString b = fDir.CreateFile("src/b", "b");
    auto ui = std::make_shared<TScriptedUi>();
    // The UI declines the confirmation, so the run ends cancelled with both files still there.
    ui->ConfirmDeletes = false;
    {
        const IFileOperationPtr op = Make(0, ui);
        op->DeleteItems({a, b});
        EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_CANCELLED));
        // The question counts both items at once.
        EXPECT_EQ(ui->DeleteCount, 2);
        // The question came inside the run the user interface was told about.
        EXPECT_TRUE(ui->DeleteAskedDuringRun);
        EXPECT_EQ(ui->RunsEnded, 1);
    }
    EXPECT_TRUE(Exists(a) && Exists(b));

    // The first item is missing; the sink turns its failure into a stop.
    fSink->StopOnFailedDelete = true;
    // FOF_NOERRORUI sends the failure straight to the sink, which returns it. The run stops at the
    // first item, so a is never deleted.
    const IFileOperationPtr op = Make(fof::FOF_NOERRORUI);
    op->DeleteItems({fDir.Join("src/missing"), a});
    EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_FILE_NOT_FOUND));
    bool aborted = false;
    op->GetAnyOperationsAborted(aborted);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(Exists(a));
}

TEST_F(LinuxFileOperationTest, RenameAndNewItemNumberCollisionsOnlyWhenAsked)
{
    const QString one = fDir.CreateFile("src/1.txt", "1");
    const QString two = fDir.CreateFile("src/2.txt", "2");
    const QString three = fDir.CreateFile("src/3.txt", "3");
    {
        const IFileOperationPtr op = Make(fof::FOF_RENAMEONCOLLISION);
        // Three items renamed to one name: the first gets it and the others number up from (2).
        op->RenameItems({one, two, three}, "a.txt");
        EXPECT_EQ(op->PerformOperations(), S_OK);
    }
    EXPECT_EQ(fDir.ReadFile("src/a.txt"), "1");
    EXPECT_EQ(fDir.ReadFile("src/a (2).txt"), "2");
    EXPECT_EQ(fDir.ReadFile("src/a (3).txt"), "3");
    {
        const IFileOperationPtr op = Make(0);
        // Without FOF_RENAMEONCOLLISION a rename onto an existing name fails. The run returns that
        // first error, and the second item's name with a slash is an invalid name.
        op->RenameItem(fDir.Join("src/a (2).txt"), "a.txt");
        op->RenameItem(fDir.Join("src/a (3).txt"), "bad/name");
        EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_ALREADY_EXISTS));
        ASSERT_EQ(op->Errors().size(), 2u);
        EXPECT_EQ(op->Errors()[1].Result, HResultFromWin32(win32::ERROR_INVALID_NAME));
    }
    EXPECT_EQ(fDir.ReadFile("src/a (2).txt"), "2");

    // Cleared, so index 1 is this run's second NewItem.
    fSink->NewItems.clear();
    const IFileOperationPtr op = Make(fof::FOF_RENAMEONCOLLISION);
    op->NewItem(fTarget, newitem::FILE_ATTRIBUTE_DIRECTORY, "New folder");
    op->NewItem(fTarget, newitem::FILE_ATTRIBUTE_DIRECTORY, "New folder");
    op->NewItem(fTarget, newitem::FILE_ATTRIBUTE_NORMAL, "new.txt");
    // With a template path the new file takes the template's content; a (3).txt holds 3.
    op->NewItem(fTarget, newitem::FILE_ATTRIBUTE_NORMAL, "from template.txt",
                fDir.Join("src/a (3).txt"));
    EXPECT_EQ(op->PerformOperations(), S_OK);
    EXPECT_TRUE(QDir(fDir.Join("dst/New folder (2)")).exists());
    EXPECT_EQ(fDir.ReadFile("dst/new.txt"), "");
    EXPECT_EQ(fDir.ReadFile("dst/from template.txt"), "3");
    EXPECT_EQ(fSink->NewItems.value(1), fDir.Join("dst/New folder (2)"));
}

TEST_F(LinuxFileOperationTest, OneCallFormTakesDoubleNulListsAndAnswersWithACode)
{
    const QString a = fDir.CreateFile("src/a.txt", "a");
    const QString b = fDir.CreateFile("src/b.txt", "b");
    const std::unique_ptr<IFileOps> ops = CreateLinuxFileOps();
    const QChar nul(u'\0');

    // Both source and destination lists end with two NULs.
    ShFileOpStruct copy{nullptr, fo::FO_COPY, a + nul + b + nul + nul, fTarget + nul + nul,
                        fof::FOF_NOCONFIRMATION | fof::FOF_SILENT};
    EXPECT_EQ(ShFileOperation(*ops, copy), 0);
    EXPECT_EQ(fDir.ReadFile("dst/b.txt"), "b");

    // FOF_MULTIDESTFILES: the destination names the file itself rather than a folder.
    ShFileOpStruct move{nullptr, fo::FO_MOVE, a + nul + nul, fDir.Join("dst/moved.txt") + nul + nul,
                        fo::FOF_MULTIDESTFILES};
    EXPECT_EQ(ShFileOperation(*ops, move), 0);
    EXPECT_EQ(fDir.ReadFile("dst/moved.txt"), "a");
    EXPECT_FALSE(Exists(a));

    // Without FOF_NOCONFIRMATION and with no UI, the existing b.txt makes the copy fail, answered
    // as a nonzero code.
    ShFileOpStruct clash{nullptr, fo::FO_COPY, b + nul + nul, fTarget + nul + nul, 0};
    EXPECT_EQ(ShFileOperation(*ops, clash), 80);
    // An empty destination list is refused with a code of its own.
    ShFileOpStruct malformed{nullptr, fo::FO_COPY, b + nul + nul, QString(), 0};
    EXPECT_EQ(ShFileOperation(*ops, malformed), 87);
    // Parsing stops at the double NUL, so anything after it is ignored.
    EXPECT_EQ(SplitDoubleNulList(QStringLiteral("x") + nul + "y" + nul + nul + "z"),
              (QStringList{"x", "y"}));
}

// A child copies files and is killed at a random moment: a target that replaced a file holds
// either its old content or the whole new one, and a new target is whole or not there at all.
struct TKillCase
{
    const char* Name;
    // Files is how many copies the helper makes in one run; Size is the bytes in each.
    int Files;
    int Size;
    bool Replace; // over existing files (else into an empty folder)
    bool SlowSource = false; // read a chunk at a time, as from a slow share
};

class LinuxFileOperationKillTest
    : public LinuxFileOperationTest
    , public ::testing::WithParamInterface<TKillCase>
{
};

TEST_P(LinuxFileOperationKillTest, KilledCopyLeavesOldOrNewNeverTorn)
{
    const TKillCase kase = GetParam();
    const int kFiles = kase.Files;
    const QByteArray fresh(kase.Size, 'N');
    // The old content is three quarters of Size and made of other bytes, so a target holding
    // neither is caught by its size or its bytes.
    const QByteArray old(kase.Size * 3 / 4, 'o');
    QStringList sources;
    for (int i = 0; i < kFiles; ++i)
        sources << fDir.CreateFile(QStringLiteral("src/f%1.bin").arg(i), fresh);

    // Before each run, the replace case writes old content over every target and the other case
    // removes them.
    const auto reset = [&] {
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("dst/f%1.bin").arg(i);
            if (kase.Replace)
                fDir.CreateFile(name, old);
            else
                QFile::remove(fDir.Join(name));
        }
    };
    // Starts the helper with the target folder, then every source, adding --slow for the
    // slow-source case. It returns the pid without waiting.
    const auto spawn = [&] {
        std::vector<std::string> args{KIV_KILL_HELPER};
        if (kase.SlowSource)
            args.emplace_back("--slow");
        args.push_back(Bytes(fTarget));
        for (const QString& source : sources)
            args.push_back(Bytes(source));
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    };

    // One whole run tells how long a copy takes here.
    reset();
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    // The timing run must exit with 0 and leave every target new; otherwise the kill rounds would
    // prove nothing.
    ASSERT_EQ(::waitpid(spawn(), &status, 0) > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1,
              0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(fDir.ReadFile(QStringLiteral("dst/f%1.bin").arg(i)), fresh);

    // A fixed seed gives the same kill moments each time, so a failure can be repeated.
    std::mt19937 random(12345);
    // Kill moments range from 0 to the length of one whole run.
    std::uniform_int_distribution<std::int64_t> moment(0, whole.count());
    int replaced = 0;
    for (int round = 0; round < 20; ++round) {
        reset();
        const pid_t child = spawn();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("dst/f%1.bin").arg(i);
            // A new file may not exist yet after a kill. An existing one must be wholly new, or,
            // when replacing, wholly old.
            if (!kase.Replace && !QFileInfo::exists(fDir.Join(name)))
                continue;
            const QByteArray now = fDir.ReadFile(name);
            ASSERT_TRUE(now == fresh || (kase.Replace && now == old))
                << "round " << round << " file " << i << " has " << now.size() << " bytes";
            replaced += now == fresh ? 1 : 0;
        }
    }
    // Not a requirement, but a sign the kills landed inside the runs.
    RecordProperty("replaced", replaced);
}

// LargeFilesReplaced copies 4 files of 2 MiB over old ones; SmallNewFiles copies 300 of 16 KiB
// into an empty folder; the slow-source case copies 10 of 64 KiB.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxFileOperationKillTest,
    ::testing::Values(TKillCase{"LargeFilesReplaced", 4, 2 * 1024 * 1024, true},
                      TKillCase{"SmallNewFiles", 300, 16 * 1024, false},
                      TKillCase{"SmallNewFilesFromASlowSource", 10, 64 * 1024, false, true}),
    [](const ::testing::TestParamInfo<TKillCase>& pInfo) { return std::string(pInfo.param.Name); });

TEST_F(LinuxFileOperationTest, ZipRunsOnTheWorkerWithProgressAndACancelKeepsTheOldArchive)
{
    const std::unique_ptr<IArchives> archives = CreateLinuxArchives();
    const QString zip = fDir.Join("dst/x.zip");
    ASSERT_EQ(archives->CreateEmpty(zip), S_OK);
    // The archive starts with old.txt; before keeps its bytes to show the cancelled run changed
    // nothing.
    ASSERT_EQ(archives->Add(zip, {fDir.CreateFile("src/old.txt", "old")}, 6), S_OK);
    const QByteArray before = fDir.ReadFile("dst/x.zip");
    for (int i = 0; i < 3; ++i)
        fDir.CreateFile(QStringLiteral("src/big/%1.bin").arg(i), NoiseBytes(1 << 20, i));
    const QString big = fDir.Join("src/big");

    // ReportEveryStep is set so that TCancelAtFirstProgress sees a report strictly between start
    // and end.
    fFaults->ReportEveryStep = true;
    auto ui = std::make_shared<TScriptedUi>();
    const IFileOperationPtr cancelled = Make(0, ui);
    std::uint32_t cookie = 0;
    // The cancelling sink is advised besides fSink and holds the operation weakly.
    cancelled->Advise(std::make_shared<TCancelAtFirstProgress>(cancelled), cookie);
    ASSERT_EQ(cancelled->ZipItems({big}, zip, 6), S_OK);
    EXPECT_EQ(cancelled->PerformOperations(), HResultFromWin32(win32::ERROR_CANCELLED));
    bool aborted = false;
    cancelled->GetAnyOperationsAborted(aborted);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(fDir.ReadFile("dst/x.zip"), before);
    EXPECT_EQ(Entries(fTarget), QStringList{"x.zip"});
    ASSERT_EQ(ui->Runs.size(), 1u);
    EXPECT_EQ(ui->Runs[0].Kind, TFileOpKind::fkZip);
    // The run's source is the items' folder, src, not the item src/big itself.
    EXPECT_EQ(ui->Runs[0].Source, fSource);
    EXPECT_EQ(ui->Runs[0].Destination, zip);
    EXPECT_EQ(ui->Runs[0].Owner, this);

    // Uncancelled: the progress reaches the sink (on the worker) and the window up to the end.
    *fSink = TRecordingSink();
    // Both records are cleared: the sink's by assigning a fresh object through the same pointer,
    // which Make advises again, and the UI's progress list.
    ui->Progress.clear();
    const IFileOperationPtr op = Make(0, ui);
    ASSERT_EQ(op->ZipItems({big}, zip, 6), S_OK);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    EXPECT_NE(fSink->Thread, std::this_thread::get_id());
    EXPECT_GT(fSink->Total, 0u);
    EXPECT_EQ(fSink->Done, fSink->Total);
    ASSERT_FALSE(ui->Progress.empty());
    const TFileOpProgress& last = ui->Progress.back();
    // Four items and 3 << 20 bytes, the three files' total, all done in the last report the UI was
    // shown.
    EXPECT_EQ(last.ItemsTotal, 4u);
    EXPECT_EQ(last.ItemsDone, 4u);
    EXPECT_EQ(last.BytesTotal, 3u << 20);
    EXPECT_EQ(last.BytesDone, 3u << 20);
    EXPECT_EQ(Entries(fTarget), QStringList{"x.zip"});

    // What went in comes out whole.
    const IFileOperationPtr out = Make(0);
    ASSERT_EQ(out->ExtractItems(zip, fDir.CreateFolder("out")), S_OK);
    EXPECT_EQ(out->PerformOperations(), S_OK);
    EXPECT_EQ(fDir.ReadFile("out/old.txt"), "old");
    EXPECT_EQ(fDir.ReadFile("out/big/2.bin"), NoiseBytes(1 << 20, 2));
    // Extraction gives back the old entry beside the added folder, and nothing else.
    EXPECT_EQ(Entries(fDir.Join("out")), (QStringList{"big", "old.txt"}));
}

// An item that cannot be read is one failure of the zip, reported for that item as a copy
// reports one; the archive is still made with everything else. Root reads what permissions
// forbid, so those rows need another user; the kernel's write-only settings refuse even root.
class LinuxFileOperationZipUnreadableTest
    : public LinuxFileOperationTest
    , public ::testing::WithParamInterface<const char*>
{
};

TEST_P(LinuxFileOperationZipUnreadableTest, TheRestIsArchivedAndTheItemReported)
{
    fDir.CreateFile("src/tree/a.txt", "alpha");
    fDir.CreateFile("src/tree/c.txt", "gamma");
    QStringList items{fDir.Join("src/tree")};
    QString unreadable;
    const std::string label = GetParam();
    // The row needs open to fail with EACCES even for this process; if the file opens or fails
    // otherwise, the row is skipped.
    if (label == "KernelWriteOnly") {
        unreadable = QStringLiteral("/proc/sys/vm/drop_caches");
        const int fd = ::open(Bytes(unreadable).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 || errno != EACCES) {
            if (fd >= 0)
                ::close(fd);
            GTEST_SKIP() << "no write-only kernel setting here";
        }
        items << unreadable;
    } else {
        // chmod 0 stops only a non-root reader, so these rows skip as root.
        if (::geteuid() == 0)
            GTEST_SKIP() << "root reads what permissions forbid";
        unreadable = label == "File" ? fDir.CreateFile("src/tree/b.txt", "beta")
                                     : fDir.CreateFolder("src/tree/b");
        // The folder row puts a file inside, so the unreadable folder has content that is left
        // out.
        if (label != "File")
            fDir.CreateFile("src/tree/b/inner.txt", "inner");
        ASSERT_EQ(::chmod(Bytes(unreadable).c_str(), 0), 0);
    }
    const std::unique_ptr<IArchives> archives = CreateLinuxArchives();
    const QString zip = fDir.Join("dst/x.zip");
    ASSERT_EQ(archives->CreateEmpty(zip), S_OK);

    const IFileOperationPtr op = Make(0);
    ASSERT_EQ(op->ZipItems(items, zip, 6), S_OK);
    // The run returns the read error, EACCES as an HResult, though the archive is still written.
    EXPECT_EQ(op->PerformOperations(), HResultFromErrno(EACCES));
    ASSERT_EQ(op->Errors().size(), 1u);
    EXPECT_EQ(op->Errors()[0].Path.toStdString(), unreadable.toStdString());
    // Restores the permissions so the tree can be read and removed afterwards; the kernel file was
    // never changed.
    if (label != "KernelWriteOnly")
        ::chmod(Bytes(unreadable).c_str(), 0755);

    const IFileOperationPtr out = Make(0);
    ASSERT_EQ(out->ExtractItems(zip, fDir.CreateFolder("out")), S_OK);
    EXPECT_EQ(out->PerformOperations(), S_OK);
    EXPECT_EQ(fDir.ReadFile("out/tree/a.txt"), "alpha");
    EXPECT_EQ(fDir.ReadFile("out/tree/c.txt"), "gamma");
    // Only tree at the top of the output: the unreadable item added beside it left no entry.
    EXPECT_EQ(Entries(fDir.Join("out")), QStringList{"tree"});
}

INSTANTIATE_TEST_SUITE_P(Items, LinuxFileOperationZipUnreadableTest,
                         ::testing::Values("File", "Folder", "KernelWriteOnly"));

TEST_F(LinuxFileOperationTest, CancelledUnzipLeavesNoPartialFile)
{
    const std::unique_ptr<IArchives> archives = CreateLinuxArchives();
    const QString zip = fDir.Join("x.zip");
    ASSERT_EQ(archives->CreateEmpty(zip), S_OK);
    for (int i = 0; i < 3; ++i)
        fDir.CreateFile(QStringLiteral("src/big/%1.bin").arg(i), NoiseBytes(1 << 20, i));
    ASSERT_EQ(archives->Add(zip, {fDir.Join("src/big")}, 1), S_OK);
    fDir.CreateFile("dst/kept.txt", "kept");

    fFaults->ReportEveryStep = true;
    const IFileOperationPtr op = Make(0);
    std::uint32_t cookie = 0;
    // Cancels at the first partial progress report of the extraction.
    op->Advise(std::make_shared<TCancelAtFirstProgress>(op), cookie);
    ASSERT_EQ(op->ExtractItems(zip, fTarget), S_OK);
    EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_CANCELLED));
    // No extracted file, whole or partial, and no hidden extraction folder.
    EXPECT_EQ(Entries(fTarget), QStringList{"kept.txt"});
    // Progress stopped short of its total.
    EXPECT_LT(fSink->Done, fSink->Total);
}

TEST_F(LinuxFileOperationTest, AppliedPropertiesRoundTripTimesAndTheReadOnlyBit)
{
    const QString file = fDir.CreateFile("src/a.txt", "a");
    ASSERT_EQ(::chmod(Bytes(file).c_str(), 0644), 0);
    // FromUnix takes seconds and nanoseconds; the exact nanoseconds are read back below.
    const FileTime modified = FileTime::FromUnix(1000000000, 123456700);
    const FileTime accessed = FileTime::FromUnix(900000000, 0);

    IFileOperationPtr op = Make(0);
    ASSERT_EQ(op->SetProperties({{pkey::DateModified, modified},
                                 {pkey::DateAccessed, accessed},
                                 {pkey::FileAttributes, fileattr::READONLY}}),
              S_OK);
    ASSERT_EQ(op->ApplyPropertiesToItems({file}), S_OK);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    struct stat st = Status(file);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
    EXPECT_EQ(st.st_atim.tv_sec, 900000000);
    // READONLY clears every write bit, so 0644 becomes 0444.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // Applying properties reports only Start and Finish, with no per-item calls.
    EXPECT_EQ(fSink->Calls, (QStringList{"Start", "Finish"}));
    EXPECT_GT(fSink->Total, 0u);
    EXPECT_EQ(fSink->Done, fSink->Total);
    EXPECT_EQ(fSink->Finished, S_OK);

    op = Make(0);
    // Attributes 0 gives 0644 back, and the modification time set before is untouched.
    ASSERT_EQ(op->SetProperties({{pkey::FileAttributes, std::uint32_t{0}}}), S_OK);
    ASSERT_EQ(op->ApplyPropertiesToItems({file}), S_OK);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    st = Status(file);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(LinuxFileOperationTest, AppliedPropertiesReportRefusalsWithTheirCodeAndPath)
{
    const QString refused = fDir.CreateFile("src/refused.txt", "r");
    const QString fine = fDir.CreateFile("src/fine.txt", "f");
    SetTimes(refused, 1500000000, 0);
    // BeforeProperties fails refused.txt with EPERM and lets the other file through.
    fFaults->BeforeProperties = [&](const std::string& pPath) {
        return pPath == Bytes(refused) ? EPERM : 0;
    };
    const FileTime modified = FileTime::FromUnix(1000000000, 0);

    IFileOperationPtr op = Make(0);
    ASSERT_EQ(op->SetProperties({{pkey::DateModified, modified}}), S_OK);
    ASSERT_EQ(op->ApplyPropertiesToItems({refused, fine}), S_OK);
    EXPECT_EQ(op->PerformOperations(), HResultFromErrno(EPERM));
    ASSERT_EQ(op->Errors().size(), 1u);
    EXPECT_EQ(op->Errors()[0].Result, HResultFromErrno(EPERM));
    EXPECT_EQ(op->Errors()[0].Path, refused);
    EXPECT_FALSE(op->Errors()[0].Text.isEmpty());
    // refused.txt keeps its old time while fine.txt got the new one, so one refusal does not stop
    // the rest.
    EXPECT_EQ(Status(refused).st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(Status(fine).st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(fSink->Finished, HResultFromErrno(EPERM));

    // What this system cannot write fails as such and changes nothing.
    op = Make(0);
    // DateCreated cannot be set here, so the whole request fails with ERROR_NOT_SUPPORTED, and
    // even the settable modification time stays at 1e9.
    ASSERT_EQ(op->SetProperties({{pkey::DateModified, FileTime::FromUnix(1200000000, 0)},
                                 {pkey::DateCreated, modified}}),
              S_OK);
    ASSERT_EQ(op->ApplyPropertiesToItems({fine}), S_OK);
    EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_NOT_SUPPORTED));
    EXPECT_EQ(Status(fine).st_mtim.tv_sec, 1000000000);
}

// A volume whose trash cannot be used: asked, the user decides; with nobody to ask the item
// stays and fails.
struct TNoTrashCase
{
    const char* Name;
    bool WithUi;
    bool DeletePermanently;
    bool Gone;
};

class LinuxFileOperationNoTrashTest
    : public LinuxFileOperationTest
    , public ::testing::WithParamInterface<TNoTrashCase>
{
};

TEST_P(LinuxFileOperationNoTrashTest, AsksBeforeDeletingForGood)
{
    const TNoTrashCase& c = GetParam();
    // The trash folder's place is taken by a file: no trash can be made there.
    fDir.CreateFile("data/Trash", "not a folder");
    const QString file = fDir.CreateFile("src/a.txt", "a");
    auto ui = std::make_shared<TScriptedUi>();
    ui->DeletePermanently = c.DeletePermanently;
    // FOF_ALLOWUNDO asks for the trash. Without a UI the item stays and fails; with one, the UI is
    // asked once about that file.
    const IFileOperationPtr op = Make(fof::FOF_ALLOWUNDO | fof::FOF_NOCONFIRMATION,
                                      c.WithUi ? ui : std::shared_ptr<TScriptedUi>());
    ASSERT_EQ(op->DeleteItem(file), S_OK);
    const HResult result = op->PerformOperations();
    EXPECT_EQ(Exists(file), !c.Gone);
    // When no UI was passed, ui still exists but was never asked, so its list is empty.
    EXPECT_EQ(ui->PermanentAsked, c.WithUi ? QStringList{file} : QStringList{});
    ASSERT_EQ(fSink->Results.size(), 1u);
    if (!c.WithUi) {
        EXPECT_TRUE(Failed(result));
        EXPECT_EQ(fSink->Results[0], result);
    } else {
        EXPECT_EQ(result, S_OK);
        // Declining counts as a skip, kItemSkipped, and the run still succeeds.
        EXPECT_EQ(fSink->Results[0], c.Gone ? S_OK : kItemSkipped);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxFileOperationNoTrashTest,
                         ::testing::Values(TNoTrashCase{"NobodyToAsk", false, false, false},
                                           TNoTrashCase{"Declined", true, false, false},
                                           TNoTrashCase{"Accepted", true, true, true}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// A folder copied onto its own folder (no rename on collision asked) becomes a second folder
// beside it, never a merge of the folder with itself.
// An item made by an earlier operation of the same run is there to be copied by a later one.
TEST_F(LinuxFileOperationTest, CopyOfAnItemTheRunMadeCopiesIt)
{
    const IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION | fof::FOF_NOERRORUI);
    op->NewItem(fTarget, newitem::FILE_ATTRIBUTE_DIRECTORY, "N");
    // N is made and then copied into src within one run, so the copy has to find the folder the
    // earlier step created.
    op->CopyItem(fDir.Join("dst/N"), fSource);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    EXPECT_TRUE(QDir(fDir.Join("src/N")).exists());
}

// Renaming onto another name of the same file would change nothing: it is an existing name.
TEST_F(LinuxFileOperationTest, RenameOntoAHardLinkOfItselfIsACollision)
{
    const std::string a = Bytes(fDir.CreateFile("src/a.txt", "x"));
    // b.txt becomes a second name for a.txt's file.
    ASSERT_EQ(::link(a.c_str(), Bytes(fDir.Join("src/b.txt")).c_str()), 0);
    IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION | fof::FOF_NOERRORUI);
    op->RenameItem(fDir.Join("src/a.txt"), QStringLiteral("b.txt"));
    // The rename onto b.txt is refused even though both names lead to the same file.
    EXPECT_EQ(op->PerformOperations(), HResultFromWin32(win32::ERROR_ALREADY_EXISTS));
    op = Make(fof::FOF_NOCONFIRMATION | fof::FOF_RENAMEONCOLLISION);
    op->RenameItem(fDir.Join("src/a.txt"), QStringLiteral("b.txt"));
    EXPECT_EQ(op->PerformOperations(), S_OK);
    // With collision renaming a.txt becomes b (2).txt, and b.txt stays.
    EXPECT_EQ(Entries(fSource), (QStringList{"b (2).txt", "b.txt"}));
}

TEST_F(LinuxFileOperationTest, FolderCopiedOntoItselfBecomesASecondFolder)
{
    fDir.CreateFile("src/X/f", "a");
    fDir.CreateFile("src/X/sub/g", "b");
    const IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION);
    // src/X is copied into src, its own parent.
    ASSERT_EQ(op->CopyItem(fDir.Join("src/X"), fSource), S_OK);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    EXPECT_EQ(fDir.ReadFile("src/X (2)/f"), "a");
    EXPECT_EQ(fDir.ReadFile("src/X (2)/sub/g"), "b");
    // X itself gains nothing, in particular no copy of itself.
    EXPECT_EQ(Entries(fDir.Join("src/X")), (QStringList{"f", "sub"}));
    EXPECT_EQ(Entries(fDir.Join("src/X/sub")), QStringList{"g"});
}

// A sparse file (a disk image with little data in it) stays sparse in its copy, on the same
// file system and on another one, with its data where it was and its whole size.
TEST_F(LinuxFileOperationTest, SparseFileStaysSparse)
{
    // A 64 MiB file with data only at 0 and at 32 MiB.
    constexpr off_t kSize = off_t{64} << 20;
    constexpr off_t kMiddle = off_t{32} << 20;
    const std::string image = Bytes(fDir.Join("src/disk.img"));
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "middle", 6, kMiddle), 6);
        // ftruncate extends the file to 64 MiB without writing, leaving the rest as holes.
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ::close(fd);
    }
    // st_blocks counts 512-byte units. If the file already takes 64 MiB, this file system made no
    // holes and the test skips.
    if (Status(DecodeFileName(image)).st_blocks * 512 >= kSize)
        GTEST_SKIP() << "this file system has no holes";
    char other[] = "/dev/shm/tovaline-test-XXXXXX";
    // A second target on /dev/shm when it can be made; otherwise only the same file system is
    // tried.
    const bool haveOther = ::mkdtemp(other) != nullptr;
    QStringList targets{fTarget};
    if (haveOther)
        targets << QString::fromLocal8Bit(other);
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        const IFileOperationPtr op = Make(0);
        ASSERT_EQ(op->CopyItem(DecodeFileName(image), target), S_OK);
        EXPECT_EQ(op->PerformOperations(), S_OK);
        const struct stat copy = Status(target + "/disk.img");
        EXPECT_EQ(copy.st_size, kSize);
        // Two blocks of data, whatever the block size; far from 64 MiB.
        EXPECT_LT(copy.st_blocks * 512, 1 << 20);
        QFile file(target + "/disk.img");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(4), "head");
        ASSERT_TRUE(file.seek(kMiddle));
        EXPECT_EQ(file.read(6), "middle");
        ASSERT_TRUE(file.seek(kSize - 4));
        // The last 4 bytes lie in a hole and read back as zeros, showing the full size was kept.
        EXPECT_EQ(file.read(4), QByteArray(4, '\0'));
    }
    if (haveOther)
        QDir(QString::fromLocal8Bit(other)).removeRecursively();
}

std::string Repeat(std::string_view pText, int pCount)
{
    std::string result;
    for (int i = 0; i < pCount; ++i)
        result += pText;
    return result;
}

// A temporary name beside a long name (a copy to a file system without unnamed files: FAT,
// exFAT, shares) keeps whole characters: a FAT driver refuses a name that is not UTF-8.
TEST(LinuxFileCopyTest, TemporaryNameKeepsWholeCharacters)
{
    // 70 three-byte characters, 210 bytes plus .txt, a long name whose temporary form must be cut
    // to fit.
    const std::string name = Repeat("中", 70) + ".txt";
    const std::string temporary = TemporaryNameBeside("/stick/" + name);
    ASSERT_TRUE(temporary.starts_with("/stick/.tovaline-"));
    // Drops the 7 bytes of /stick/ to keep the name alone, which must fit in 255 bytes.
    const std::string part = temporary.substr(7);
    EXPECT_LE(part.size(), 255u);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(QByteArray::fromStdString(part));
    // A strict decode: a cut inside a character would set hasError.
    EXPECT_FALSE(decoder.hasError()) << part;
    // At least 66 of the 70 characters are kept in a row, so the cut removed few and only whole
    // ones.
    EXPECT_TRUE(decoded.contains(QString::fromUtf8(Repeat("中", 66).c_str())));
    EXPECT_TRUE(decoded.endsWith(QStringLiteral(".part")));
}

// What a kill left behind goes the next time the folder is written; nothing else does.
TEST(LinuxFileCopyTest, StaleTemporariesOfOursAreRemovedAndNothingElse)
{
    TestDir dir;
    const std::string folder = Bytes(dir.Path());
    // The name the engine would give a temporary for a.txt in this folder, relative to the folder.
    const QString ours = QString::fromStdString(TemporaryNameBeside(folder + "/a.txt").substr(folder.size() + 1));
    // Besides that temporary: a dot-name of a similar shape that is not one of ours, the real
    // file, and a folder with a file inside, none of which may be removed.
    for (const QString& name : {ours, QStringLiteral(".a.txt.part"), QStringLiteral("a.txt"),
                                QStringLiteral(".tovaline-folder/keep")})
        dir.CreateFile(name, "x");
    const std::time_t now = std::time(nullptr);
    // Age is measured against the now passed in; a fresh file is kept.
    EXPECT_EQ(RemoveStaleTemporaries(folder, now), 0) << "not a day old yet";
    // Two days later only our temporary goes, so one entry is removed.
    EXPECT_EQ(RemoveStaleTemporaries(folder, now + 2 * 24 * 60 * 60), 1);
    EXPECT_EQ(Entries(dir.Path()),
              (QStringList{".a.txt.part", ".tovaline-folder", "a.txt"}));
}

// A copy onto its own folder that keeps both, for names close to the system's 255-byte limit:
// the numbered name shortens the stem, never inside a character, and keeps the extension where
// there is room for it.
struct TLongNameCase
{
    const char* Name;
    std::string Original;
    std::string Expected;
};

class LinuxFileOperationLongNameTest
    : public LinuxFileOperationTest
    , public ::testing::WithParamInterface<TLongNameCase>
{
};

TEST_P(LinuxFileOperationLongNameTest, KeepBothShortensTheStemAtACharacter)
{
    const TLongNameCase& c = GetParam();
    // The file is made with raw bytes through open, so its name is exactly Original.
    const std::string folder = Bytes(fSource);
    {
        const int fd =
            ::open((folder + "/" + c.Original).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
    }
    // Copy onto its own folder with collision renaming, so the copy needs a numbered name.
    const IFileOperationPtr op = Make(fof::FOF_RENAMEONCOLLISION | fof::FOF_NOERRORUI);
    ASSERT_EQ(op->CopyItem(DecodeFileName(folder + "/" + c.Original), fSource), S_OK);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    EXPECT_TRUE(Exists(DecodeFileName(folder + "/" + c.Expected)))
        << Entries(fSource).join('\n').toStdString();
    EXPECT_EQ(Entries(fSource).size(), 2);
}

// Adding " (2)" costs 4 bytes and the result must stay within 255, cut at whole letters.
// TwoByteLetters: 254 + 4 = 258, so at least 3 bytes go, that is two letters, giving 248 + 4 + 2 =
// 254. ThreeByteLetters: 253 + 4 = 257, so one letter goes. LongExtension: 254 + 4 = 258, so three
// b's go from the extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxFileOperationLongNameTest,
    ::testing::Values(
        TLongNameCase{"Short", "short.txt", "short (2).txt"},
        // 254 bytes: 126 two-byte letters and an extension.
        TLongNameCase{"TwoByteLetters", Repeat("é", 126) + ".t", Repeat("é", 124) + " (2).t"},
        TLongNameCase{"ThreeByteLetters", Repeat("中", 83) + ".txt", Repeat("中", 82) + " (2).txt"},
        TLongNameCase{"FourByteLetters", Repeat("😀", 63) + ".md", Repeat("😀", 62) + " (2).md"},
        TLongNameCase{"NoExtension", Repeat("x", 255), Repeat("x", 251) + " (2)"},
        // An extension with no room beside a number is shortened as part of the name.
        TLongNameCase{"LongExtension", "a." + Repeat("b", 252), "a." + Repeat("b", 249) + " (2)"}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// Runs a program (found on the search path) with its output discarded; true when it ran and
// exited with 0.
bool RunQuietly(std::vector<std::string> pArgs)
{
    std::vector<char*> argv;
    for (std::string& arg : pArgs)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH; stdout and stderr are opened on /dev/null in the child.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn skips the wait, and a death by signal counts as failure.
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A file system of another kind for one test: an image formatted and mounted at a folder of
// the test's own (or a memory file system), unmounted again when it goes. Needs the right to
// mount; Mount answers why not where the machine refuses.
class TScratchMount
{
public:
    // pFormat: the formatting program and its options (the image's path follows); empty for a
    // file system without an image. pMount: the mounting program and its options (the image,
    // or "none", and the mount point follow).
    std::string Mount(TestDir& pDir, const std::vector<std::string>& pFormat,
                      const std::vector<std::string>& pMount)
    {
        // The mount point is mnt in the test's folder.
        fPoint = Bytes(pDir.CreateFolder("mnt"));
        std::string image = "none";
        if (!pFormat.empty()) {
            image = Bytes(pDir.Join("fs.img"));
            // A 32 MiB empty image file; the format program then gets its path as the last
            // argument.
            const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::ftruncate(fd, 32 << 20) != 0)
                return "cannot make the image";
            ::close(fd);
            std::vector<std::string> format = pFormat;
            format.push_back(image);
            if (!RunQuietly(format))
                return pFormat.front() + " failed or is not installed";
        }
        std::vector<std::string> mount = pMount;
        mount.push_back(image);
        mount.push_back(fPoint);
        // The mount arguments end with the image (or none) and the mount point.
        if (!RunQuietly(mount))
            return "this machine does not mount it (no loop devices, no such file system, "
                   "or no right to mount)";
        // Set only after success, so the destructor detaches only what was mounted.
        fMounted = true;
        // An empty string means mounted; any other text says why not.
        return {};
    }
    ~TScratchMount()
    {
        // MNT_DETACH unmounts lazily, even while a file there is still open.
        if (fMounted)
            ::umount2(fPoint.c_str(), MNT_DETACH);
    }
    QString Point() const { return DecodeFileName(fPoint); }

private:
    std::string fPoint;
    bool fMounted = false;
};

// Deleting for good a folder that another file system is mounted on refuses before it removes
// anything: what is mounted there (a stick, a share, a phone) is not the folder's content.
TEST_F(LinuxFileOperationTest, PermanentDeleteOfAMountPointLeavesTheMountedFilesAlone)
{
    TScratchMount mount;
    if (const std::string refused = mount.Mount(fDir, {}, {"mount", "-t", "tmpfs"});
        !refused.empty())
        GTEST_SKIP() << "tmpfs: " << refused;
    QFile keep(mount.Point() + "/keep");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    const IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION | fof::FOF_NOERRORUI);
    ASSERT_EQ(op->DeleteItem(mount.Point()), S_OK);
    // The delete for good fails as a whole, and the file on the mounted file system remains.
    EXPECT_TRUE(Failed(op->PerformOperations()));
    EXPECT_TRUE(Exists(mount.Point() + "/keep"));
}

// A folder reached through a link to another mount (~/usb -> /media/u/STICK) is on that mount:
// its files go to the mount's own trash, with a path there to come back to.
TEST_F(LinuxFileOperationTest, DeleteThroughALinkUsesTheTrashOfTheMountItLeadsTo)
{
    TScratchMount mount;
    if (const std::string refused = mount.Mount(fDir, {}, {"mount", "-t", "tmpfs"});
        !refused.empty())
        GTEST_SKIP() << "tmpfs: " << refused;
    QFile file(mount.Point() + "/f.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // usb in the test folder is a link to the mount point, so the item's path runs through the
    // link.
    ASSERT_EQ(::symlink(Bytes(mount.Point()).c_str(), Bytes(fDir.Join("usb")).c_str()), 0);
    const IFileOperationPtr op = Make(fof::FOF_ALLOWUNDO | fof::FOF_NOCONFIRMATION | fof::FOF_NOERRORUI);
    ASSERT_EQ(op->DeleteItem(fDir.Join("usb/f.txt")), S_OK);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    // The trash is the mount's own .Trash-<uid> folder at its top.
    const QString trash = mount.Point() + "/.Trash-" + QString::number(::geteuid());
    EXPECT_TRUE(Exists(trash + "/files/f.txt"));
    QFile info(trash + "/info/f.txt.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The info file's Path is relative to the top of the mount: f.txt.
    EXPECT_TRUE(info.readAll().contains("\nPath=f.txt\n"));
}

// A move to a file system that keeps times coarser than the source's: the copy's time is what
// the target could store, and the check before the source goes compares it with that, not
// with the source's exact time.
struct TTimePrecisionCase
{
    const char* Name;
    std::vector<std::string> Format;
    std::vector<std::string> Mount;
    // The step in which the target keeps a last-write time.
    std::int64_t StepNs;
};

// Names the case in gtest output instead of printing the struct's bytes.
void PrintTo(const TTimePrecisionCase& pCase, std::ostream* pStream)
{
    *pStream << pCase.Name;
}

class LinuxFileOperationTimePrecisionTest
    : public LinuxFileOperationTest
    , public ::testing::WithParamInterface<TTimePrecisionCase>
{
};

TEST_P(LinuxFileOperationTimePrecisionTest, MoveRemovesTheSourceOfACopyWithARoundedTime)
{
    const TTimePrecisionCase& c = GetParam();
    TScratchMount mount;
    if (const std::string refused = mount.Mount(fDir, c.Format, c.Mount); !refused.empty())
        GTEST_SKIP() << c.Name << ": " << refused;
    const QString file = fDir.CreateFile("src/m.txt", "moved");
    const QString big = fDir.CreateFile("src/big.bin", QByteArray(300000, 'b'));
    constexpr std::int64_t kSeconds = 1700000001;
    constexpr long kNanoseconds = 123456789;
    // An odd second with a nanosecond fraction, so FAT's 2-second step and every coarser store
    // must round it.
    SetTimes(file, kSeconds, kNanoseconds);
    SetTimes(big, kSeconds, kNanoseconds);
    const IFileOperationPtr op = Make(fof::FOF_NOERRORUI);
    ASSERT_EQ(op->MoveItems({file, big}, mount.Point()), S_OK);
    EXPECT_EQ(op->PerformOperations(), S_OK);
    // The streamed message is only evaluated when the check fails, when Errors() is not empty, so
    // front() is valid there.
    EXPECT_TRUE(op->Errors().empty()) << op->Errors().front().Message().toStdString();
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(big));
    QFile moved(mount.Point() + "/m.txt");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "moved");
    const struct stat target = Status(mount.Point() + "/big.bin");
    EXPECT_EQ(target.st_size, 300000);
    const std::int64_t kept =
        std::int64_t(target.st_mtim.tv_sec) * 1000000000 + target.st_mtim.tv_nsec;
    // The kept time may differ from the source's by at most one step: 2 s for FAT, none for tmpfs.
    EXPECT_LE(std::llabs(kept - (kSeconds * 1000000000 + kNanoseconds)), c.StepNs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxFileOperationTimePrecisionTest,
    ::testing::Values(
        // FAT: 2 s. A kernel without vfat skips it.
        TTimePrecisionCase{"Fat", {"mkfs.vfat"}, {"mount", "-t", "vfat", "-o", "loop"}, 2000000000},
        // exFAT: 10 ms, in the kernel's driver.
        TTimePrecisionCase{
            "Exfat", {"mkfs.exfat"}, {"mount", "-t", "exfat", "-o", "loop"}, 10000000},
        // ext4 with small inodes keeps whole seconds, as SFTP does.
        TTimePrecisionCase{"WholeSeconds",
                           {"mkfs.ext4", "-q", "-F", "-I", "128"},
                           {"mount", "-o", "loop"},
                           1000000000},
        // Nanoseconds: the control.
        TTimePrecisionCase{"Tmpfs", {}, {"mount", "-t", "tmpfs"}, 0}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// One system call as strace wrote it (with -y: descriptors carry their paths).
struct TTracedCall
{
    std::string Name;
    std::string Arguments;
    bool Succeeded = false;
};

// Returns nothing if the log cannot be opened.
std::vector<TTracedCall> ReadTrace(const std::string& pPath)
{
    std::vector<TTracedCall> calls;
    QFile file(DecodeFileName(pPath));
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // "1234 name(arguments) = result", the process number only with -f.
    static const QRegularExpression kLine(
        QStringLiteral(R"(^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+))"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const QRegularExpressionMatch match = kLine.match(line);
        // Lines that do not match, such as resumed or signal lines, are skipped; a call counts as
        // succeeded unless its result is -1.
        if (match.hasMatch())
            calls.push_back({match.captured(1).toStdString(), match.captured(2).toStdString(),
                             match.captured(3) != QLatin1String("-1")});
    }
    return calls;
}

// A move from another file system (memory) to the disk, watched at the system's level: each
// source goes only after its copy's data and the folder entries up to it are on the disk: a sync
// of the whole target file system after the copy took its name, or a sync of the copy's data
// before and of its folder after.
TEST_F(LinuxFileOperationCrossTest, MoveRemovesEachSourceOnlyOnceItsCopyIsOnTheDisk)
{
    // A fixed path; without strace the test skips.
    const std::string strace = "/usr/bin/strace";
    if (::access(strace.c_str(), X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    // The source is on the memory file system and the target on the disk, so the move must copy.
    const QString from = fOther + "/m";
    QDir().mkpath(from + "/sub");
    for (const QString name : {"a.txt", "b.txt", "sub/c.txt"}) {
        QFile file(from + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
    }
    const std::string log = Bytes(fDir.Join("trace.log"));
    // -f follows the helper's threads and children and -y adds paths to descriptors. Only calls
    // that make, sync, link, rename or remove are logged.
    std::vector<std::string> args{strace,
                                  "-f",
                                  "-y",
                                  "-qq",
                                  "-o",
                                  log,
                                  "-e",
                                  "trace=mkdir,mkdirat,fsync,fdatasync,syncfs,unlink,unlinkat,"
                                  "link,linkat,rename,renameat,renameat2",
                                  KIV_KILL_HELPER,
                                  "--move",
                                  Bytes(fTarget),
                                  Bytes(from)};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The leak checker cannot work in a traced process.
    std::vector<std::string> environment{"ASAN_OPTIONS=detect_leaks=0"};
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("ASAN_OPTIONS="))
            environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::vector<TTracedCall> calls = ReadTrace(log);
    // If strace could not watch the helper or logged nothing, the test skips instead of failing.
    if (!WIFEXITED(status) || calls.empty())
        GTEST_SKIP() << "this machine does not let strace watch a process";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(from));
    ASSERT_EQ(fDir.ReadFile("dst/m/sub/c.txt"), QByteArray(1000, 'x'));

    // Folders in the target: where each was made, and the last time each was synced.
    const std::string target = Bytes(fTarget);
    // A successful fsync on a descriptor of that folder counts, and so does any successful syncfs.
    const auto syncsFolder = [&](const TTracedCall& pCall, const std::string& pFolder) {
        return pCall.Succeeded &&
               ((pCall.Name == "fsync" &&
                 pCall.Arguments.find("<" + pFolder + ">") != std::string::npos) ||
                pCall.Name == "syncfs");
    };
    int removed = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const TTracedCall& call = calls[i];
        // Walks each successful removal under the source.
        if (!call.Succeeded || (call.Name != "unlink" && call.Name != "unlinkat"))
            continue;
        const std::size_t at = call.Arguments.find(Bytes(from) + "/");
        if (at == std::string::npos)
            continue;
        std::string relative = call.Arguments.substr(at + Bytes(from).size() + 1);
        relative = relative.substr(0, relative.find('"'));
        // A relative path without a dot is taken as a folder; the three files all have extensions.
        if (relative.find('.') == std::string::npos)
            continue; // a folder
        ++removed;
        const std::string copy = target + "/m/" + relative;
        const std::string folder = copy.substr(0, copy.rfind('/'));
        // Where the copy took its name (linked in, or renamed from a temporary name), by its
        // whole path or by its name in its open folder.
        const std::string inFolder = "<" + folder + ">, \"" + copy.substr(folder.size() + 1) + "\"";
        // named becomes the last successful link or rename that gave the copy its name before the
        // removal; calls.size() means none did.
        std::size_t named = calls.size();
        for (std::size_t j = 0; j < i; ++j)
            if (calls[j].Succeeded &&
                (calls[j].Name.starts_with("link") || calls[j].Name.starts_with("rename")) &&
                (calls[j].Arguments.find(copy + "\"") != std::string::npos ||
                 calls[j].Arguments.find(inFolder) != std::string::npos))
                named = j;
        ASSERT_LT(named, i) << relative << ": its copy was not named before its source went";
        bool fileSystemSynced = false;
        bool folderSynced = false;
        // Looks for syncs after the naming and before the removal.
        for (std::size_t j = named + 1; j < i; ++j) {
            fileSystemSynced = fileSystemSynced || (calls[j].Succeeded && calls[j].Name == "syncfs");
            folderSynced = folderSynced || syncsFolder(calls[j], folder);
        }
        bool dataSynced = false;
        // Looks for a data sync of a descriptor inside the copy's folder before the naming.
        for (std::size_t j = 0; j < named; ++j)
            dataSynced = dataSynced || (calls[j].Succeeded &&
                                        (calls[j].Name == "fdatasync" || calls[j].Name == "fsync") &&
                                        calls[j].Arguments.find("<" + folder + "/") != std::string::npos);
        EXPECT_TRUE(fileSystemSynced || (dataSynced && folderSynced))
            << relative << ": its copy was not on the disk before it went";
        // Each folder the copy is in, made by this run, is synced into its parent before.
        for (std::string inner = folder; inner.size() > target.size();
             inner = inner.substr(0, inner.rfind('/'))) {
            // For sub/c.txt the loop visits dst/m/sub, then dst/m. Each must have been made by
            // this run's mkdir, and its parent synced between that mkdir and the removal.
            const std::string parent = inner.substr(0, inner.rfind('/'));
            std::size_t made = calls.size();
            for (std::size_t j = 0; j < i; ++j)
                if (calls[j].Succeeded && calls[j].Name.starts_with("mkdir") &&
                    calls[j].Arguments.find(inner + "\"") != std::string::npos)
                    made = j;
            ASSERT_LT(made, i) << inner << " was not made by the run";
            bool parentSynced = false;
            for (std::size_t j = made; j < i && !parentSynced; ++j)
                parentSynced = syncsFolder(calls[j], parent);
            EXPECT_TRUE(parentSynced)
                << relative << ": " << inner << " was not synced into its parent";
        }
    }
    // All three files were removed and checked.
    EXPECT_EQ(removed, 3);
}

// A FIFO never holds a run: one listed with the tree is reported as no data to copy, and a file
// replaced by one after the tree was listed fails alone, while the rest is copied.
TEST_F(LinuxFileOperationTest, FifoInATreeIsReportedAndNeverWaitedOn)
{
    fDir.CreateFile("src/tree/one.bin", QByteArray(8192, '1'));
    fDir.CreateFile("src/tree/two.bin", QByteArray(8192, '2'));
    ASSERT_EQ(::mkfifo(Bytes(fDir.Join("src/tree/pipe")).c_str(), 0600), 0);
    std::string swapped;
    std::unique_ptr<test::TFifoRescue> rescue;
    // At the first chunk of either file, the other file is replaced by a FIFO after the tree was
    // listed; Rescued() reports whether the run waited on it.
    fFaults->BeforeChunk = [&](const std::string& pSource, const std::string&, std::uint64_t) {
        if (swapped.empty()) {
            const std::string folder = pSource.substr(0, pSource.rfind('/'));
            swapped = folder + (pSource.ends_with("one.bin") ? "/two.bin" : "/one.bin");
            EXPECT_EQ(::unlink(swapped.c_str()), 0);
            EXPECT_EQ(::mkfifo(swapped.c_str(), 0600), 0);
            rescue = std::make_unique<test::TFifoRescue>(swapped);
        }
        return TInjectedFault{};
    };
    const IFileOperationPtr op = Make(fof::FOF_NOCONFIRMATION | fof::FOF_SILENT | fof::FOF_NOERRORUI);
    op->CopyItem(fDir.Join("src/tree"), fTarget);
    op->PerformOperations();
    ASSERT_TRUE(rescue);
    EXPECT_FALSE(rescue->Rescued()) << "the run waited on a FIFO";
    // The file whose chunk came first is the one kept; the listed pipe and the swapped file are
    // absent.
    const QString kept = swapped.ends_with("one.bin") ? QStringLiteral("two.bin") : QStringLiteral("one.bin");
    QStringList expected{kept};
    EXPECT_EQ(Entries(fDir.Join("dst/tree")), expected);
    // Two failures: the FIFO listed with the tree and the file swapped for one.
    EXPECT_EQ(std::count_if(fSink->Results.begin(), fSink->Results.end(),
                            [](HResult pResult) { return Failed(pResult); }),
              2); // the FIFO and the swapped file
}

} // namespace
} // namespace kiv::pf::lnx
