/*
 * Drives TDigDirectory over real temporary trees through TLinuxFileSystem. TDigRun's handler
 * records each report in a relative form ("S/b.doc f1") and in full, and checks the promises made
 * to every call. It then hands the report to a per-case TDecide, which can keep the walk out of a
 * folder or cancel it. The parameterised cases build a tree, set masks in order, run the walk, and
 * check which reports come, how many, that they are depth first, and that no path holds "//".
 * Separate cases cover links that form a cycle, an unreadable folder, names that are not UTF-8,
 * and a FIFO.
 */
#include "DigDir.h"

#include "FifoRescue.h"
#include "TestDir.h"
#include "core/platform/FileNames.h"
#include "platform/linux/LinuxFileSystem.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kiv::test::TestDir;

namespace {

// One report, with the path relative to the root: "S/b.doc f1" (file, level 1), "S d0".
struct TReport
{
    QString Path;
    bool IsFile;
    int Level;
    // Example: a file at level 1 gives "S/b.doc f1", and the root's folder S gives "S d0".
    QString Text() const
    {
        return Path + (IsFile ? QStringLiteral(" f") : QStringLiteral(" d")) +
               QString::number(Level);
    }
};

// Decides for one report; the path is relative to the root.
using TDecide = std::function<void(const TReport& pReport, bool& pDigDir, bool& pCancel)>;

class TDigRun
{
public:
    // fRoot is only stored; reports are made relative to fBase, which Execute sets.
    explicit TDigRun(const QString& pRoot)
        : fRoot(pRoot)
    {
        fDigger.SetRoot(pRoot);
        fDigger.OnFound = [this](TDigDirectory& pSender, const QString& pPath, bool pIsFile,
                                 int pLevel, bool& pDigDir, bool& pCancel) {
            // Each call must start with pDigDir true and pCancel false. Walk makes a fresh digDir
            // for every entry and stops calling at a level once cancel is set.
            EXPECT_EQ(&pSender, &fDigger);
            EXPECT_TRUE(pDigDir);
            EXPECT_FALSE(pCancel);
            fFullPaths.push_back(pPath);
            QString relative = pPath;
            // A path that does not start with fBase is kept whole, so a stray path shows up in
            // full in a failure message.
            if (relative.startsWith(fBase))
                relative = relative.mid(fBase.size());
            fReports.push_back(TReport{relative, pIsFile, pLevel});
            if (Decide)
                Decide(fReports.back(), pDigDir, pCancel);
        };
    }

    TDigDirectory& Digger() { return fDigger; }
    TDecide Decide;

    // fBase is set before the walk because the handler uses it while Execute runs.
    void Execute(const QString& pBase)
    {
        fBase = pBase;
        fDigger.Execute();
    }
    const std::vector<TReport>& Reports() const { return fReports; }
    const std::vector<QString>& FullPaths() const { return fFullPaths; }
    std::multiset<QString> Texts() const
    {
        std::multiset<QString> texts;
        for (const TReport& report : fReports)
            texts.insert(report.Text());
        return texts;
    }

private:
    // Declared before fDigger on purpose: members are built in declaration order, and fDigger is
    // given this object's address when it is built.
    kiv::pf::lnx::TLinuxFileSystem fFileSystem;
    TDigDirectory fDigger{&fFileSystem};
    QString fRoot;
    QString fBase;
    std::vector<TReport> fReports;
    std::vector<QString> fFullPaths;
};

// Depth first: whatever is reported inside a folder comes right after the folder, before any
// entry outside it.
void ExpectDepthFirst(const std::vector<TReport>& pReports)
{
    // For each folder report, the run of reports starting with "folder/" must come right after it,
    // and nothing after that run may start with it again. The trailing "/" keeps a sibling such as
    // "S2" from counting as inside "S".
    for (std::size_t i = 0; i < pReports.size(); ++i) {
        if (pReports[i].IsFile)
            continue;
        const QString inside = pReports[i].Path + u'/';
        std::size_t end = i + 1;
        while (end < pReports.size() && pReports[end].Path.startsWith(inside))
            ++end;
        for (std::size_t j = end; j < pReports.size(); ++j)
            EXPECT_FALSE(pReports[j].Path.startsWith(inside))
                << pReports[j].Path.toStdString() << " after leaving " << inside.toStdString();
    }
}

struct TDigCase
{
    const char* Name;
    // Relative paths; a trailing "/" makes a folder.
    std::vector<QString> Tree;
    // Set one after another (an empty list keeps the default).
    std::vector<QString> Masks;
    QString ExpectedMask;
    // Added to the root's path.
    QString RootSuffix;
    TDecide Decide;
    // Reports that must be there.
    std::set<QString> Expected;
    // How many reports in all; -1: exactly Expected.
    int Total = -1;
};

void PrintTo(const TDigCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class DigDirTest : public ::testing::TestWithParam<TDigCase>
{
};

// README has no dot, so the default "*.*" leaves it out while "*" keeps it. S and S/T give two
// levels of folders.
const std::vector<QString> kDropTree{"a.txt", "README", "S/b.doc", "S/T/c.txt", "x.txt"};

TEST_P(DigDirTest, ReportsDepthFirst)
{
    const TDigCase& c = GetParam();
    TestDir dir;
    ASSERT_TRUE(dir.IsValid());
    // A trailing "/" makes an empty folder; any other entry is a file, created together with its
    // parent folders.
    for (const QString& entry : c.Tree) {
        if (entry.endsWith(u'/'))
            dir.CreateFolder(entry.chopped(1));
        else
            dir.CreateFile(entry);
    }
    TDigRun run(dir.Path() + c.RootSuffix);
    for (const QString& mask : c.Masks)
        run.Digger().SetFileMask(mask);
    // ExpectedMask checks what is left after the Masks were set, including a fall back to "*.*"
    // and a refused text.
    EXPECT_EQ(run.Digger().FileMask(), c.ExpectedMask);
    run.Decide = c.Decide;
    run.Execute(dir.Path() + u'/');

    const std::multiset<QString> texts = run.Texts();
    for (const QString& expected : c.Expected)
        EXPECT_EQ(texts.count(expected), 1u) << expected.toStdString();
    // With Total at -1 the reports must be exactly Expected. Otherwise Expected is a subset and
    // Total fixes the count; for CancelAtLevelOne that is 4: a.txt, x.txt, S, and whichever entry
    // of S the listing gives first.
    EXPECT_EQ(texts.size(), c.Total < 0 ? c.Expected.size() : std::size_t(c.Total));
    ExpectDepthFirst(run.Reports());
    for (const QString& path : run.FullPaths())
        EXPECT_FALSE(path.contains(u"//")) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigDirTest,
    ::testing::Values(
        TDigCase{"DefaultMaskNeedsADot",
                 kDropTree,
                 {},
                 "*.*",
                 "",
                 {},
                 {"a.txt f0", "x.txt f0", "S d0", "S/b.doc f1", "S/T d1", "S/T/c.txt f2"}},
        TDigCase{"KeepingOutOfAFolder",
                 kDropTree,
                 {},
                 "*.*",
                 "",
                 [](const TReport& pReport, bool& pDigDir, bool&) {
                     // S itself is still reported, at d0, but none of its contents are.
                     if (pReport.Path == u"S")
                         pDigDir = false;
                 },
                 {"a.txt f0", "x.txt f0", "S d0"}},
        // Ends the listing of S at its first entry, whichever the listing gives first; the
        // root's entries all come.
        TDigCase{"CancelAtLevelOne",
                 {"a.txt", "S/b.doc", "S/c.doc", "S/T/d.doc", "x.txt"},
                 {},
                 "*.*",
                 "",
                 [](const TReport& pReport, bool&, bool& pCancel) {
                     // The cancel ends S's listing at its first report; the root's loop carries
                     // on, so both root files still come.
                     if (pReport.Level == 1)
                         pCancel = true;
                 },
                 {"a.txt f0", "x.txt f0", "S d0"},
                 4},
        TDigCase{"CancelAtLevelZeroEndsTheWalk",
                 kDropTree,
                 {},
                 "*.*",
                 "",
                 [](const TReport&, bool&, bool& pCancel) { pCancel = true; },
                 {},
                 1},
        TDigCase{"SetsAndRangesCaseless",
                 {"A.TXT", "b1.txt", "d.txt", "c.doc", "sub/"},
                 {"[a-c]*.txt"},
                 "[a-c]*.txt",
                 "",
                 {},
                 {"A.TXT f0", "b1.txt f0", "sub d0"}},
        TDigCase{"TrailingDelimiterOnTheRoot",
                 kDropTree,
                 {},
                 "*.*",
                 "/",
                 {},
                 {"a.txt f0", "x.txt f0", "S d0", "S/b.doc f1", "S/T d1", "S/T/c.txt f2"}},
        TDigCase{"MissingRootReportsNothing", kDropTree, {}, "*.*", "/missing", {}, {}},
        TDigCase{"EmptyMaskIsDotMask",
                 kDropTree,
                 {"*", ""},
                 "*.*",
                 "",
                 {},
                 {"a.txt f0", "x.txt f0", "S d0", "S/b.doc f1", "S/T d1", "S/T/c.txt f2"}},
        TDigCase{"UnclosedSetKeepsTheMask",
                 kDropTree,
                 {"*.txt", "[ab"},
                 "*.txt",
                 "",
                 {},
                 {"a.txt f0", "x.txt f0", "S d0", "S/T d1", "S/T/c.txt f2"}}),
    [](const ::testing::TestParamInfo<TDigCase>& pInfo) { return std::string(pInfo.param.Name); });

std::string Bytes(const QString& pPath)
{
    // The file system's encoding of the path is used wherever the test calls the system directly,
    // so names that are not UTF-8 survive the round trip.
    return kiv::pf::EncodeFileName(pPath);
}

// A link is reported as a file and never descended: a link to its own parent ends the walk.
TEST(DigDirFaultTest, LinkCycleEndsWithTheLinkReportedAsAFile)
{
    TestDir dir;
    dir.CreateFile("S/f.txt");
    // S/up points back at the top folder, and loop points at S. Either one, if followed, would
    // make the walk repeat without end.
    ASSERT_EQ(::symlink("..", Bytes(dir.Join("S/up")).c_str()), 0);
    ASSERT_EQ(::symlink("S", Bytes(dir.Join("loop")).c_str()), 0);
    TDigRun run(dir.Path());
    // With "*", the dotless link names "up" and "loop" pass the mask and so are reported as files.
    run.Digger().SetFileMask("*");
    run.Execute(dir.Path() + u'/');
    EXPECT_EQ(run.Texts(), (std::multiset<QString>{"S d0", "S/f.txt f1", "S/up f1", "loop f0"}));
}

TEST(DigDirFaultTest, UnreadableFolderIsSkipped)
{
    TestDir dir;
    dir.CreateFile("locked/hidden.txt");
    dir.CreateFile("open/seen.txt");
    const std::string locked = Bytes(dir.Join("locked"));
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Gives the rights back when the scope ends, including when an ASSERT returns early.
    struct Restore
    {
        std::string Path;
        ~Restore() { ::chmod(Path.c_str(), 0700); }
    } restore{locked};
    // A process that can read the folder despite mode 0 would see hidden.txt, so the case is
    // skipped rather than failed.
    if (::access(locked.c_str(), R_OK) == 0)
        GTEST_SKIP() << "running with rights that read any folder";
    TDigRun run(dir.Path());
    run.Execute(dir.Path() + u'/');
    // locked is still reported, as d0, because a folder is reported before it is listed. Only its
    // contents are missing.
    EXPECT_EQ(run.Texts(), (std::multiset<QString>{"locked d0", "open d0", "open/seen.txt f1"}));
}

// Names that are not UTF-8 come back byte for byte, and a folder so named is walked.
TEST(DigDirFaultTest, UndecodableNamesComeBackByteForByte)
{
    TestDir dir;
    const std::string root = Bytes(dir.Path());
    ASSERT_EQ(::mkdir((root + "/d\xFF").c_str(), 0700), 0);
    const int fd = ::open((root + "/d\xFF/caf\xE9.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    TDigRun run(dir.Path());
    run.Execute(dir.Path() + u'/');
    // Exactly two reports come: the folder first and then its file. The default "*.*" passes the
    // file because its name holds a dot.
    ASSERT_EQ(run.FullPaths().size(), 2u);
    EXPECT_EQ(Bytes(run.FullPaths()[0]), root + "/d\xFF");
    EXPECT_EQ(Bytes(run.FullPaths()[1]), root + "/d\xFF/caf\xE9.txt");
}

TEST(DigDirFaultTest, FifoIsReportedAndNeverOpened)
{
    TestDir dir;
    const std::string fifo = Bytes(dir.Join("pipe.fifo"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const kiv::test::TFifoRescue rescue(fifo);
    TDigRun run(dir.Path());
    run.Execute(dir.Path() + u'/');
    // The FIFO's name holds a dot, so the default mask reports it as a file at level 0. Rescued()
    // must stay false for the case to pass.
    EXPECT_EQ(run.Texts(), (std::multiset<QString>{"pipe.fifo f0"}));
    EXPECT_FALSE(rescue.Rescued());
}

} // namespace
