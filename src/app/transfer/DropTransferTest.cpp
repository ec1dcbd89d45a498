/*
 * Runs TDropTransfer against a real temporary tree (TestDir), with TProbeFileSystem for the
 * transfer's looks and listings and the Linux engine, whose shared TFileOpFaults inject errors,
 * set the chunk size and set the time granularity. Make builds a transfer whose three events
 * record into fOutcome. Wait starts it and serves the Qt event loop, because the events reach this
 * thread only while events are being processed. Each test then checks the summary, the per-file
 * reports and the trees left on disk. One suite fails the second of three files in several ways;
 * another kills a helper process mid-transfer.
 */
#include "DropTransfer.h"

#include "ProbeFileSystem.h"
#include "TestDir.h"
#include "platform/linux/LinuxFileOperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn is handed this so the helper child inherits the test's environment.
extern char** environ;

using kiv::test::TestDir;
namespace pf = kiv::pf;
namespace lnx = kiv::pf::lnx;

namespace {

using namespace std::chrono_literals;

// Base last-write time in seconds; sources and targets are set relative to it, so "older", "equal"
// and "newer" differ by known amounts.
constexpr std::int64_t kTime = 1'600'000'000;

// Sets a path's last-write time (and access time) to pSeconds.pNanoseconds.
void SetTime(const QString& pPath, std::int64_t pSeconds, long pNanoseconds = 0)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value, and flag 0 follows symlinks.
    const struct timespec times[2] = {{pSeconds, pNanoseconds}, {pSeconds, pNanoseconds}};
    // An ASSERT inside a void helper returns only from the helper, so a failure here is recorded
    // but the test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(pPath).constData(), times, 0), 0);
}

// What the three events delivered during one transfer, reset by Wait for the next one.
struct TOutcome
{
    // Stays empty when OnListed never came, as after a cancel during the collection; Make's
    // handler flags a second call.
    std::optional<int> Listed;
    std::vector<TTransferStep> Reports;
    // A vector, so that a second OnFinished would show; Wait expects exactly one.
    std::vector<TTransferSummary> Finished;
    // Safe to call after Wait, which adds a default summary when none arrived so the remaining
    // checks still run.
    const TTransferSummary& Summary() const { return Finished.front(); }
    // The problems' paths, relative to pBase.
    std::vector<QString> ProblemPaths(const QString& pBase) const
    {
        std::vector<QString> paths;
        for (const TTransferProblem& problem : Summary().Problems) {
            // Every listed problem must carry a text for the user.
            EXPECT_FALSE(problem.Text.isEmpty());
            // Drops pBase and the slash after it: base "/t" and path "/t/r/2.bin" give "r/2.bin".
            paths.push_back(QString(problem.Path).remove(0, pBase.size() + 1));
        }
        return paths;
    }
};

class DropTransferTest : public ::testing::Test
{
protected:
    // Paths are relative to fDir and made absolute here; the file system and engine are the
    // test's, so hooks set later still apply.
    std::unique_ptr<TDropTransfer> Make(TTransferMode pMode, const QStringList& pDropped,
                                        const QString& pRoot)
    {
        QStringList dropped;
        for (const QString& path : pDropped)
            dropped << fDir.Join(path);
        auto transfer = std::make_unique<TDropTransfer>(pMode, dropped, fDir.Join(pRoot));
        transfer->SetFileSystem(&fFileSystem);
        // The shared_ptr is captured by value, so every engine run sees the same fault object and
        // changes made after Make, as the cancel and abort tests make, still take effect.
        transfer->SetOperationFactory([faults = fFaults] {
            return lnx::CreateLinuxFileOperation(faults);
        });
        // The events run on the test thread from processEvents, so fOutcome needs no lock.
        transfer->OnListed = [this](int pTotal) {
            EXPECT_FALSE(fOutcome.Listed);
            fOutcome.Listed = pTotal;
        };
        transfer->OnStep = [this](const TTransferStep& pStep) { fOutcome.Reports.push_back(pStep); };
        transfer->OnFinished = [this](const TTransferSummary& pSummary) {
            fOutcome.Finished.push_back(pSummary);
        };
        return transfer;
    }

    // Starts pTransfer and serves the event loop until it has finished, and a little after
    // (a second OnFinished would show).
    TOutcome Wait(TDropTransfer& pTransfer)
    {
        // Start returns at once; everything else arrives through the event loop below.
        pTransfer.Start();
        // A hung transfer ends the loop after 60 s and shows as failed expectations instead of
        // blocking the suite.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Sleeps up to 50 ms at a time until something is posted; OnFinished is delivered from
        // inside this call.
        while (fOutcome.Finished.empty() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // By the time OnFinished has been delivered the worker must no longer count as running.
        EXPECT_FALSE(pTransfer.IsRunning());
        // One more short pass would deliver a stray second OnFinished, which the next check
        // catches.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(fOutcome.Finished.size(), 1U);
        // Keeps Summary() valid so the caller's checks report instead of crashing.
        if (fOutcome.Finished.empty())
            fOutcome.Finished.emplace_back();
        // Hands the outcome out and clears fOutcome, so loops that call Run repeatedly start each
        // pass empty.
        return std::exchange(fOutcome, {});
    }

    // The default run size equals the class's own default of 256.
    TOutcome Run(TTransferMode pMode, const QStringList& pDropped, const QString& pRoot,
                 int pRunSize = 256)
    {
        // Destroyed on return, after it has finished, so each Run leaves no transfer behind.
        const std::unique_ptr<TDropTransfer> transfer = Make(pMode, pDropped, pRoot);
        transfer->SetRunSize(pRunSize);
        return Wait(*transfer);
    }

    // lstat, so a symlink is not followed and a fifo or dangling link still counts as present.
    bool Exists(const QString& pRelative) const
    {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(fDir.Join(pRelative)).constData(), &st) == 0;
    }
    // Every name in the tree below pRelative, so stray copies and temporaries show.
    QStringList Tree(const QString& pRelative) const
    {
        QStringList names;
        // Hidden and system entries are included so dot-named temporaries show; the list is sorted
        // by name so it compares with literal lists.
        QDir dir(fDir.Join(pRelative));
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name)) {
            names << info.fileName();
            // Folders are entered but symlinked folders are not; inner names get the folder
            // prefix, e.g. "f", "f/a.txt", "f/b".
            if (info.isDir() && !info.isSymLink())
                for (const QString& inner : Tree(pRelative + u'/' + info.fileName()))
                    names << info.fileName() + u'/' + inner;
        }
        return names;
    }

    // A fresh temporary folder per test, which every relative path here is joined to.
    TestDir fDir;
    // Answers the transfer's looks and listings, with hooks (FindData, BeforeList) that tests set.
    TProbeFileSystem fFileSystem;
    // Shared with every engine run Make's factory creates.
    std::shared_ptr<lnx::TFileOpFaults> fFaults = std::make_shared<lnx::TFileOpFaults>();
    TOutcome fOutcome;
};

// What a mode does with one file whose destination is in a given state.
enum TEnd
{
    // D has the source's content, the source stays.
    kCopied,
    // D has the source's content, the source is gone.
    kMoved,
    // Both as they were.
    kKept,
};

// The destination's state before the transfer: absent, or holding "old" bytes at a time relative
// to the source's kTime.
enum class TTarget
{
    Absent,
    Older,
    Equal,
    // Newer by the smallest whole-second step the table uses.
    OneSecondNewer,
    // Older but bigger than the source; the table expects it to be replaced like Older, so size
    // alone does not keep a file.
    OlderLarger,
};

// One row of the table: a destination state and the expected end in each of the four modes.
struct TDecisionCase
{
    TTarget Target;
    TEnd CopyNew;
    TEnd CopyUwa;
    TEnd MoveNew;
    TEnd MoveUwa;
};

// Read by row: the Uwa modes always transfer, the New modes keep a destination whose time is equal
// or newer.
TEST_F(DropTransferTest, DecisionTable)
{
    const std::vector<TDecisionCase> cases{
        {TTarget::Absent, kCopied, kCopied, kMoved, kMoved},
        {TTarget::Older, kCopied, kCopied, kMoved, kMoved},
        {TTarget::Equal, kKept, kCopied, kKept, kMoved},
        {TTarget::OneSecondNewer, kKept, kCopied, kKept, kMoved},
        {TTarget::OlderLarger, kCopied, kCopied, kMoved, kMoved},
    };
    const QByteArray fresh("source");
    const QByteArray old("old");
    for (const TDecisionCase& c : cases) {
        const std::vector<std::pair<TTransferMode, TEnd>> modes{
            {TTransferMode::CopyNew, c.CopyNew},
            {TTransferMode::CopyUwa, c.CopyUwa},
            {TTransferMode::MoveNew, c.MoveNew},
            {TTransferMode::MoveUwa, c.MoveUwa}};
        for (const auto& [mode, end] : modes) {
            SCOPED_TRACE(testing::Message() << "target " << static_cast<int>(c.Target) << " mode "
                                            << static_cast<int>(mode));
            // Cleared each pass so Absent starts clean and the previous pass's result does not
            // linger.
            QFile::remove(fDir.Join("r/f.txt"));
            // Recreated each pass because a move removed it; always at kTime.
            SetTime(fDir.CreateFile("s/f.txt", fresh), kTime);
            fDir.CreateFolder("r");
            // Absent has no entry, so find fails below and no destination is made.
            const std::map<TTarget, std::pair<QByteArray, std::int64_t>> targets{
                {TTarget::Older, {old, kTime - 100}},
                {TTarget::Equal, {old, kTime}},
                {TTarget::OneSecondNewer, {old, kTime + 1}},
                {TTarget::OlderLarger, {old.repeated(100), kTime - 100}}};
            if (const auto target = targets.find(c.Target); target != targets.end())
                SetTime(fDir.CreateFile("r/f.txt", target->second.first), target->second.second);

            const TOutcome outcome = Run(mode, {"s/f.txt"}, "r");

            EXPECT_TRUE(outcome.Summary().Problems.empty());
            EXPECT_EQ(outcome.Summary().Transferred, end == kKept ? 0 : 1);
            EXPECT_EQ(outcome.Summary().Skipped, end == kKept ? 1 : 0);
            EXPECT_EQ(Exists("s/f.txt"), end != kMoved);
            // A kept destination must still hold its old bytes.
            if (end == kKept)
                EXPECT_EQ(Exists("r/f.txt") ? fDir.ReadFile("r/f.txt") : QByteArray(),
                          c.Target == TTarget::Absent ? QByteArray() : targets.at(c.Target).first);
            else
                EXPECT_EQ(fDir.ReadFile("r/f.txt"), fresh);
            // Only f.txt in r: no temporary or second copy beside it.
            EXPECT_EQ(Tree("r"), QStringList{"f.txt"});
        }
    }
}

// A dropped folder arrives as r/photos/... with one report per file, numbered in the order of
// Entries().
TEST_F(DropTransferTest, AFolderTreeArrivesUnderItsNameWithAReportPerFileInListOrder)
{
    const QStringList files{"photos/2020/a.jpg", "photos/2020/b.jpg", "photos/README",
                            "photos/Makefile", "photos/x/y/z.txt"};
    // File i gets i+1 bytes so a report's size names the file: README, at index 2, is 3 bytes.
    for (int i = 0; i < files.size(); ++i)
        fDir.CreateFile("s/" + files[i], QByteArray(i + 1, 'x'));
    fDir.CreateFolder("s/photos/empty");
    fDir.CreateFolder("r");

    const std::unique_ptr<TDropTransfer> transfer = Make(TTransferMode::CopyNew, {"s/photos"}, "r");
    // Runs of two files: the reports go on in order from one run to the next.
    transfer->SetRunSize(2);
    const TOutcome outcome = Wait(*transfer);

    EXPECT_EQ(outcome.Listed, files.size());
    EXPECT_EQ(outcome.Summary().Total, files.size());
    EXPECT_EQ(outcome.Summary().Transferred, files.size());
    for (const QString& file : files)
        EXPECT_EQ(fDir.ReadFile("r/" + file), fDir.ReadFile("s/" + file)) << file.toStdString();
    // Only files are transferred, so an empty folder is not recreated.
    EXPECT_FALSE(Exists("r/photos/empty"));
    ASSERT_EQ(outcome.Reports.size(), static_cast<std::size_t>(files.size()));
    // The collected order need not match `files`; the reports are checked against it instead.
    const std::vector<TTransferEntry> entries = transfer->Entries();
    ASSERT_EQ(entries.size(), outcome.Reports.size());
    for (int i = 0; i < files.size(); ++i) {
        const TTransferStep& report = outcome.Reports[static_cast<std::size_t>(i)];
        EXPECT_EQ(report.Index, i);
        // Remaining counts down from the total: 5 at the first report, 1 at the last.
        EXPECT_EQ(report.Remaining, files.size() - i);
        EXPECT_EQ(report.Folder + u'/' + report.Name, entries[static_cast<std::size_t>(i)].Destination);
        // The source's path after "s/", used to find the file in `files`.
        const QString relative = entries[static_cast<std::size_t>(i)].Source.mid(fDir.Join("s/").size());
        EXPECT_EQ(report.Size, files.indexOf(relative) + 1) << relative.toStdString();
    }
}

// Two ways a source is its own destination: by path when w/f is dropped on w, and by identity when
// r/c.txt is a hard link of s/c.txt.
TEST_F(DropTransferTest, AFileThatIsItsOwnDestinationIsLeftAloneInEveryMode)
{
    for (const TTransferMode mode : {TTransferMode::CopyNew, TTransferMode::CopyUwa,
                                     TTransferMode::MoveNew, TTransferMode::MoveUwa}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Dropped onto the folder they are in; and a hard link of the source in the root.
        fDir.CreateFile("w/f/a.txt", "a");
        fDir.CreateFile("w/f/b", "b");
        fDir.CreateFile("s/c.txt", "c");
        fDir.CreateFolder("r");
        // link fails on an existing name, so the previous iteration's link is removed first.
        QFile::remove(fDir.Join("r/c.txt"));
        ASSERT_EQ(::link(QFile::encodeName(fDir.Join("s/c.txt")).constData(),
                         QFile::encodeName(fDir.Join("r/c.txt")).constData()),
                  0);

        const TOutcome onParent = Run(mode, {"w/f"}, "w");
        const TOutcome linked = Run(mode, {"s/c.txt"}, "r");

        EXPECT_EQ(onParent.Summary().Skipped, 2);
        EXPECT_EQ(linked.Summary().Skipped, 1);
        EXPECT_EQ(onParent.Summary().Transferred + linked.Summary().Transferred, 0);
        EXPECT_TRUE(onParent.Summary().Problems.empty());
        EXPECT_TRUE(linked.Summary().Problems.empty());
        // Nothing in w changed and nothing was added, so even a move onto itself kept the source.
        EXPECT_EQ(Tree("w"), (QStringList{"f", "f/a.txt", "f/b"}));
        EXPECT_EQ(Tree("r"), QStringList{"c.txt"});
        // Both contents are intact.
        EXPECT_EQ(fDir.ReadFile("w/f/a.txt") + fDir.ReadFile("s/c.txt"), "ac");
    }
}

// The collection ends before anything is written, so the copies made inside f/in are not collected
// again.
TEST_F(DropTransferTest, ARootInsideTheDroppedFolderGetsExactlyTheFilesThereAtTheDrop)
{
    fDir.CreateFile("f/x.txt", "x");
    fDir.CreateFile("f/sub/y.txt", "y");
    fDir.CreateFolder("f/in");

    const TOutcome outcome = Run(TTransferMode::CopyUwa, {"f"}, "f/in");

    EXPECT_EQ(outcome.Summary().Transferred, 2);
    // Only x.txt and sub/y.txt arrive under f/in/f; in was empty at the drop, so no f/in/f/in
    // appears.
    EXPECT_EQ(Tree("f/in"), (QStringList{"f", "f/sub", "f/sub/y.txt", "f/x.txt"}));
}

// Both dropped folders are named d, so both x.txt files go to r/d/x.txt; the second is newer, so
// only the claim of the first keeps it out.
TEST_F(DropTransferTest, AMoveNeverReplacesWhatAnEarlierFileOfTheDropWrote)
{
    for (const TTransferMode mode : {TTransferMode::MoveNew, TTransferMode::MoveUwa}) {
        SCOPED_TRACE(static_cast<int>(mode));
        SetTime(fDir.CreateFile("p1/d/x.txt", "first"), kTime);
        SetTime(fDir.CreateFile("p2/d/x.txt", "second"), kTime + 10);
        // The previous mode left r/d/x.txt behind.
        QDir(fDir.Join("r")).removeRecursively();
        fDir.CreateFolder("r");

        const TOutcome outcome = Run(mode, {"p1/d", "p2/d"}, "r");

        EXPECT_EQ(fDir.ReadFile("r/d/x.txt"), "first");
        EXPECT_EQ(fDir.ReadFile("p2/d/x.txt"), "second");
        EXPECT_EQ(outcome.Summary().Transferred, 1);
        // The refused file is listed at its source, which stays.
        EXPECT_EQ(outcome.ProblemPaths(fDir.Path()), std::vector<QString>{"p2/d/x.txt"});
    }
}

// The destination's look either fails with access denied or succeeds with empty data; either way
// the New modes neither replace nor skip, but list the destination as a problem.
TEST_F(DropTransferTest, ATimeThatCannotBeReadNeverLetsANewModeReplace)
{
    struct TCase
    {
        const char* Name;
        pf::HResult Result;
    };
    const std::vector<TCase> cases{
        {"unreadable", pf::HResultFromWin32(pf::win32::ERROR_ACCESS_DENIED)},
        {"unknown time", pf::S_OK}};
    const QString target = fDir.Join("r/f.txt");
    for (const TCase& c : cases) {
        // Answers only the destination's look, with the case's result and empty data.
        fFileSystem.FindData = [&](const QString& pPath, pf::FindData& pData, pf::HResult& pResult) {
            if (pPath != target)
                return false;
            pData = pf::FindData{};
            pResult = c.Result;
            return true;
        };
        for (const TTransferMode mode : {TTransferMode::CopyNew, TTransferMode::MoveNew}) {
            SCOPED_TRACE(testing::Message() << c.Name << " " << static_cast<int>(mode));
            SetTime(fDir.CreateFile("s/f.txt", "new"), kTime);
            // 1000 s older, so with a readable time both modes would replace it; "old" staying
            // proves the unreadable time decided.
            SetTime(fDir.CreateFile("r/f.txt", "old"), kTime - 1000);

            const TOutcome outcome = Run(mode, {"s/f.txt"}, "r");

            EXPECT_EQ(fDir.ReadFile("r/f.txt"), "old");
            EXPECT_EQ(fDir.ReadFile("s/f.txt"), "new");
            EXPECT_EQ(outcome.Summary().Transferred, 0);
            EXPECT_EQ(outcome.ProblemPaths(fDir.Path()), std::vector<QString>{"r/f.txt"});
        }
    }
}

// The engine compares at the coarser precision of the two ends: a copy whose time a FAT stick
// rounded to 2 s is not older than its source.
TEST_F(DropTransferTest, ARoundedCopyIsNotOlderAtTheCoarserGranularity)
{
    // Pairs of granularity in nanoseconds and expected transfers: 2 s, or 0 for full precision.
    const std::vector<std::pair<std::int64_t, int>> cases{{2'000'000'000, 0}, {0, 1}};
    for (const auto& [granularity, transferred] : cases) {
        SCOPED_TRACE(granularity);
        fFaults->TimeGranularity = granularity;
        // Source at kTime + 1.5 s against a destination at kTime: 1.5 s newer at full precision,
        // expected to count as equal at 2 s.
        SetTime(fDir.CreateFile("s/f.txt", "new"), kTime + 1, 500'000'000);
        SetTime(fDir.CreateFile("r/f.txt", "rounded"), kTime);

        const TOutcome outcome = Run(TTransferMode::CopyNew, {"s/f.txt"}, "r");

        EXPECT_EQ(outcome.Summary().Transferred, transferred);
        EXPECT_EQ(outcome.Summary().Skipped, 1 - transferred);
    }
}

// One way to make a single file fail, with where its problem should be listed.
struct TFailureCase
{
    const char* Name;
    TTransferMode Mode;
    // Makes the second of three dropped files fail; its path is where the problem is listed.
    std::function<void(DropTransferTest&, TestDir&, lnx::TFileOpFaults&)> Arrange;
    QString ProblemPath;
    // The failing file's source is still there.
    bool SourceStays = true;
};

class DropTransferFailureTest
    : public DropTransferTest
    , public ::testing::WithParamInterface<TFailureCase>
{
};

// Three 64 KiB files, of which the second fails; the first and third must arrive whole.
TEST_P(DropTransferFailureTest, FailsOneFileLeavingNothingOfItAndGoesOn)
{
    const TFailureCase& c = GetParam();
    fDir.CreateFile("s/d/1.bin", QByteArray(64 * 1024, '1'));
    fDir.CreateFile("s/d/2.bin", QByteArray(64 * 1024, '2'));
    fDir.CreateFile("s/d/3.bin", QByteArray(64 * 1024, '3'));
    fDir.CreateFolder("r");
    c.Arrange(*this, fDir, *fFaults);
    const std::unique_ptr<TDropTransfer> transfer =
        Make(c.Mode, {"s/d/1.bin", "s/d/2.bin", "s/d/3.bin"}, "r");
    // One file at a time: the failure comes from the engine, not from a look before it.
    transfer->SetRunSize(1);

    const TOutcome outcome = Wait(*transfer);

    EXPECT_EQ(outcome.Summary().Transferred, 2);
    EXPECT_EQ(outcome.ProblemPaths(fDir.Path()), std::vector<QString>{c.ProblemPath});
    EXPECT_EQ(fDir.ReadFile("r/1.bin"), QByteArray(64 * 1024, '1'));
    EXPECT_EQ(fDir.ReadFile("r/3.bin"), QByteArray(64 * 1024, '3'));
    // Nothing but the two files arrived: nothing half-written, no temporary.
    QStringList tree = Tree("r");
    // In MoveOntoAFolder a folder of that name was put in r by the case itself.
    tree.removeAll("2.bin");
    EXPECT_EQ(tree, (QStringList{"1.bin", "3.bin"}));
    EXPECT_EQ(Exists("s/d/2.bin"), c.SourceStays);
}

// Path suffix by which the fault hooks recognise the second source.
const std::string kSecond = "/s/d/2.bin";

INSTANTIATE_TEST_SUITE_P(
    Cases, DropTransferFailureTest,
    ::testing::Values(
        TFailureCase{"DiskFullHalfWay", TTransferMode::CopyUwa,
                     [](DropTransferTest&, TestDir&, lnx::TFileOpFaults& pFaults) {
                         // With 4096-byte chunks a 64 KiB file takes 16 chunks; ENOSPC comes once
                         // 32 KiB are done, half way.
                         pFaults.ChunkSize = 4096;
                         pFaults.BeforeChunk = [](const std::string& pSource, const std::string&,
                                                  std::uint64_t pDone) {
                             const bool full = pSource.ends_with(kSecond) && pDone >= 32 * 1024;
                             // An error of 0 injects nothing, so the other two files copy
                             // normally.
                             return lnx::TInjectedFault{full ? ENOSPC : 0, false};
                         };
                     },
                     "r/2.bin"},
        TFailureCase{"AccessDeniedAtTheSource", TTransferMode::CopyNew,
                     [](DropTransferTest&, TestDir&, lnx::TFileOpFaults& pFaults) {
                         pFaults.BeforeChunk = [](const std::string& pSource, const std::string&,
                                                  std::uint64_t) {
                             // Failing at the source, so the problem is listed at the source's
                             // path.
                             return lnx::TInjectedFault{pSource.ends_with(kSecond) ? EACCES : 0,
                                                        true};
                         };
                     },
                     "s/d/2.bin"},
        TFailureCase{"VanishedSource", TTransferMode::CopyUwa,
                     [](DropTransferTest&, TestDir& pDir, lnx::TFileOpFaults& pFaults) {
                         // While a chunk of any other file is copied, the second source is
                         // unlinked, so it is gone before its turn and the problem is at the
                         // source.
                         const std::string second = QFile::encodeName(pDir.Join("s/d/2.bin")).toStdString();
                         pFaults.BeforeChunk = [second](const std::string& pSource,
                                                        const std::string&, std::uint64_t) {
                             if (pSource != second)
                                 ::unlink(second.c_str());
                             return lnx::TInjectedFault{};
                         };
                     },
                     "s/d/2.bin", false},
        TFailureCase{"Fifo", TTransferMode::CopyUwa,
                     [](DropTransferTest&, TestDir& pDir, lnx::TFileOpFaults&) {
                         // The second source becomes a named pipe; the transfer is expected to
                         // list it and go on to the third.
                         const QByteArray second = QFile::encodeName(pDir.Join("s/d/2.bin"));
                         ::unlink(second.constData());
                         ASSERT_EQ(::mkfifo(second.constData(), 0600), 0);
                     },
                     "s/d/2.bin"},
        TFailureCase{"MoveOntoAFolder", TTransferMode::MoveUwa,
                     [](DropTransferTest&, TestDir& pDir, lnx::TFileOpFaults&) {
                         // A folder already stands at the second file's destination, so the move
                         // cannot put it there and its source stays.
                         pDir.CreateFolder("r/2.bin");
                     },
                     "r/2.bin"}),
    [](const ::testing::TestParamInfo<TFailureCase>& pInfo) {
        // The parameterised tests are named after the cases.
        return std::string(pInfo.param.Name);
    });

TEST_F(DropTransferTest, ACancelLetsTheFileInProgressCompleteAndStartsNoOther)
{
    constexpr int kFiles = 6;
    constexpr int kCancelAt = 2;
    QStringList dropped;
    for (int i = 0; i < kFiles; ++i)
        dropped << fDir.CreateFile(QStringLiteral("s/%1.bin").arg(i), QByteArray(64 * 1024, 'x'))
                       .mid(fDir.Path().size() + 1);
    fDir.CreateFolder("r");
    const std::unique_ptr<TDropTransfer> transfer = Make(TTransferMode::CopyUwa, dropped, "r");
    // The third file (index 2) is the one in progress when Cancel comes.
    const std::string cancelAt = QStringLiteral("/%1.bin").arg(kCancelAt).toStdString();
    fFaults->ChunkSize = 4096;
    fFaults->BeforeChunk = [&](const std::string& pSource, const std::string&,
                               std::uint64_t pDone) {
        // 8192 is reached once per file with 4096-byte chunks, so Cancel is called once, from the
        // worker's own thread.
        if (pSource.ends_with(cancelAt) && pDone == 8192)
            transfer->Cancel();
        return lnx::TInjectedFault{};
    };

    const TOutcome outcome = Wait(*transfer);

    ASSERT_EQ(outcome.Reports.size(), static_cast<std::size_t>(kCancelAt + 1));
    EXPECT_TRUE(outcome.Summary().Cancelled);
    EXPECT_EQ(outcome.Summary().Transferred, kCancelAt + 1);
    QStringList arrived;
    for (const TTransferStep& report : outcome.Reports)
        arrived << report.Name;
    EXPECT_EQ(arrived, (QStringList{"0.bin", "1.bin", "2.bin"}));
    // r holds exactly the three reported files: the fourth never started.
    EXPECT_EQ(Tree("r"), arrived);
}

// Abort inside the second file at 8 KiB: that copy stops and its partial file goes, without a
// problem.
TEST_F(DropTransferTest, AnAbortStopsTheFileInProgressLeavingNothingOfIt)
{
    for (int i = 0; i < 4; ++i)
        fDir.CreateFile(QStringLiteral("s/%1.bin").arg(i), QByteArray(64 * 1024, 'x'));
    fDir.CreateFolder("r");
    const std::unique_ptr<TDropTransfer> copy =
        Make(TTransferMode::CopyUwa, {"s/0.bin", "s/1.bin", "s/2.bin", "s/3.bin"}, "r");
    fFaults->ChunkSize = 4096;
    fFaults->BeforeChunk = [&](const std::string& pSource, const std::string&,
                               std::uint64_t pDone) {
        if (pSource.ends_with("/1.bin") && pDone == 8192)
            copy->Abort();
        return lnx::TInjectedFault{};
    };

    const TOutcome outcome = Wait(*copy);

    EXPECT_TRUE(outcome.Summary().Cancelled);
    // Only the first file, finished before the abort, counts.
    EXPECT_EQ(outcome.Summary().Transferred, 1);
    EXPECT_TRUE(outcome.Summary().Problems.empty());
    EXPECT_EQ(Tree("r"), QStringList{"0.bin"});
}

TEST_F(DropTransferTest, ACancelDuringTheCollectionTransfersNothing)
{
    // Ten subfolders make the collection list well over three folders.
    for (int i = 0; i < 10; ++i)
        fDir.CreateFile(QStringLiteral("s/d/%1/x.txt").arg(i));
    fDir.CreateFolder("r");
    const std::unique_ptr<TDropTransfer> transfer = Make(TTransferMode::CopyUwa, {"s/d"}, "r");
    int listings = 0;
    fFileSystem.BeforeList = [&](const QString&) {
        // The third listing cancels while files are still being collected.
        if (++listings == 3)
            transfer->Cancel();
    };

    const TOutcome outcome = Wait(*transfer);

    EXPECT_TRUE(outcome.Summary().Cancelled);
    // OnListed never comes when the collection was cancelled, and nothing is reported or written.
    EXPECT_FALSE(outcome.Listed);
    EXPECT_TRUE(outcome.Reports.empty());
    EXPECT_TRUE(Tree("r").isEmpty());
}

// A root that does not exist gives one problem at the root, and the root is not made.
TEST_F(DropTransferTest, AMissingRootDoesNothingAndSaysSo)
{
    fDir.CreateFile("s/a.txt");

    const TOutcome outcome = Run(TTransferMode::CopyUwa, {"s/a.txt"}, "nowhere");

    EXPECT_EQ(outcome.ProblemPaths(fDir.Path()), std::vector<QString>{"nowhere"});
    EXPECT_EQ(outcome.Summary().Transferred, 0);
    EXPECT_FALSE(Exists("nowhere"));
}

TEST_F(DropTransferTest, DestroyedWhileRunningItStopsAndLeavesNoPartialFile)
{
    // 1 MiB in 4096-byte chunks with a 1 ms sleep each takes at least 256 ms, long enough to be
    // destroyed mid-copy.
    fDir.CreateFile("s/big.bin", QByteArray(1024 * 1024, 'x'));
    fDir.CreateFolder("r");
    std::atomic<bool> started{false};
    fFaults->ChunkSize = 4096;
    fFaults->BeforeChunk = [&](const std::string&, const std::string&, std::uint64_t) {
        // Set from the worker; the test thread waits for it so destruction happens inside the
        // copy.
        started = true;
        std::this_thread::sleep_for(1ms);
        return lnx::TInjectedFault{};
    };
    {
        // Leaving the scope destroys the transfer while the copy runs: it aborts and joins.
        const std::unique_ptr<TDropTransfer> transfer =
            Make(TTransferMode::CopyUwa, {"s/big.bin"}, "r");
        transfer->Start();
        while (!started)
            std::this_thread::sleep_for(1ms);
    }
    // What it posted before it went is delivered or dropped, never to a dead transfer.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The aborted copy left nothing in r.
    EXPECT_TRUE(Tree("r").isEmpty());
}

} // namespace

namespace {

// Local 8-bit bytes of a path, as the helper's command line takes them.
std::string Bytes(const QString& pPath)
{
    return QFile::encodeName(pPath).toStdString();
}

// The parameter is the mode name passed to the helper.
class DropTransferKillTest
    : public DropTransferTest
    , public ::testing::WithParamInterface<const char*>
{
};

// A child runs a transfer and is killed at a random moment: every destination holds its old
// content, the whole new one, or is absent where it was; a move loses no file; and a rerun of
// "copy new" brings every destination level with its source.
TEST_P(DropTransferKillTest, KilledTransferLeavesOldOrNewAndARerunCompletesIt)
{
    const std::string mode = GetParam();
    constexpr int kFiles = 40;
    // Sizes differ so any partial or mixed write is told apart from both whole contents.
    const QByteArray fresh(48 * 1024, 'N');
    const QByteArray old(36 * 1024, 'o');
    // name("s", 3) gives "s/d/f3.bin"; destinations are under r/d because the folder d is dropped.
    const auto name = [](const char* pSide, int pIndex) {
        return QStringLiteral("%1/d/f%2.bin").arg(QLatin1String(pSide)).arg(pIndex);
    };
    // Sources all there; every other destination old and older, the rest absent.
    const auto reset = [&] {
        for (int i = 0; i < kFiles; ++i) {
            SetTime(fDir.CreateFile(name("s", i), fresh), kTime);
            if (i % 2 == 0)
                SetTime(fDir.CreateFile(name("r", i), old), kTime - 1000);
            else
                QFile::remove(fDir.Join(name("r", i)));
        }
    };
    const auto spawn = [&] {
        // The helper gets the mode, the root r and the folder s/d to drop.
        std::vector<std::string> args{KIV_TRANSFER_KILL_HELPER, mode, Bytes(fDir.Join("r")),
                                      Bytes(fDir.Join("s/d"))};
        std::vector<char*> argv;
        // The strings live in args while argv points into them.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    };

    // One whole run tells how long a transfer takes here.
    reset();
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    // A clean full run first: it must exit with 0, and its length sets the range of kill moments.
    ASSERT_GT(::waitpid(spawn(), &status, 0), 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);

    // A fixed seed makes the kill moments repeat from run to run.
    std::mt19937 random(4242);
    // Any moment from the start to the length of a whole run, in microseconds.
    std::uniform_int_distribution<std::int64_t> moment(0, whole.count());
    int arrived = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        reset();
        const pid_t child = spawn();
        // SIGKILL gives the child no chance to clean up.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        for (int i = 0; i < kFiles; ++i) {
            const bool hadOld = i % 2 == 0;
            const QString target = name("r", i);
            const QByteArray now = Exists(target) ? fDir.ReadFile(target) : QByteArray();
            // Each destination is the whole new content or what it was: old bytes where it had
            // them, otherwise nothing.
            ASSERT_TRUE(now == fresh || (hadOld ? now == old : now.isEmpty()))
                << "file " << i << " has " << now.size() << " bytes";
            // A destination without the new content must still have its source, so a killed move
            // loses no file.
            ASSERT_TRUE(now == fresh || Exists(name("s", i))) << "file " << i << " lost";
            arrived += now == fresh ? 1 : 0;
        }
        // The rerun runs in-process over the same drop and must finish without problems.
        const TOutcome rerun = Run(TTransferMode::CopyNew, {"s/d"}, "r");
        EXPECT_TRUE(rerun.Summary().Problems.empty());
        for (int i = 0; i < kFiles; ++i) {
            // Sources a killed move already took are skipped; their destinations were checked
            // above.
            if (Exists(name("s", i))) {
                ASSERT_EQ(fDir.ReadFile(name("r", i)), fresh) << "file " << i;
            }
        }
    }
    // Not a requirement, but a sign the kills landed inside the runs.
    RecordProperty("arrived", arrived);
}

INSTANTIATE_TEST_SUITE_P(Modes, DropTransferKillTest,
                         ::testing::Values("CopyUwa", "MoveUwa", "CopyNew"));

} // namespace
