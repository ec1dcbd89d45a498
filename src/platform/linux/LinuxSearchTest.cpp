/*
 * Tests the search folders through the Linux platform's namespace. A fixture gives the platform a
 * private home and builds a tree with dot-names, deep folders, a name that is no UTF-8 and a name
 * with a colon. Each test makes a search folder with CreateSearchFolder over a parsed scope, binds
 * it into fFolder and lists its matches with EnumObjects. The tests check which names each query
 * and flag set yields, the breadth-first order, and that matches act as their real entries: path,
 * details, attributes, rename and drag data. They also cover the parsing name's round trip, links,
 * unreadable folders, a faked network mount, archives and a stopped walk.
 */
#include "LinuxSearch.h"

#include "LinuxPlatform.h"
#include "MountTable.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/FileNames.h"
#include "core/platform/IDataObject.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace kiv::pf::lnx {
namespace {

// Both kinds of entry are listed; kAllHidden also lets the walk yield and enter dot-names.
constexpr std::uint32_t kAll = shcontf::FOLDERS | shcontf::NONFOLDERS;
constexpr std::uint32_t kAllHidden = kAll | shcontf::INCLUDEHIDDEN;

// The Linux platform over a private home, with a tree to search in "tree" (raw names: one is
// no UTF-8).
class LinuxSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.IsValid());
        // The environment is set before CreateLinuxPlatform, so whatever the platform reads from
        // it while it is created already names the private home.
        const QString home = fDir.CreateFolder(QStringLiteral("home"));
        fEnvironment.Set("HOME", QFile::encodeName(home));
        fEnvironment.Set("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        fPlatform = CreateLinuxPlatform();
        fTree = QFile::encodeName(fDir.CreateFolder(QStringLiteral("tree"))).toStdString();
        // mkdir creates no parents, so each folder is listed after its parent; the results are not
        // checked, and a missing folder shows up later as missing matches.
        for (const char* folder : {"sub", "sub/deep", "sub/deep/REPORTS", ".hidden"})
            ::mkdir((fTree + "/" + folder).c_str(), 0755);
        // Each file's content is its own relative name. ".hidden/report.txt" and ".report-secret"
        // are the two entries only hidden listing reaches. "sub/deep/REPORTS/x.bin" lies inside a
        // matching folder but does not match itself.
        for (const char* file : {"Report.TXT", "notes.md", "sub/report-old.txt",
                                 "sub/deep/REPORTS/x.bin", ".hidden/report.txt", ".report-secret",
                                 "\xC3\x84rger.md", "a:b.txt", "caf\xE9-report.txt"})
            WriteFile(fTree + "/" + file, file);
    }

    // The name that is no UTF-8 is more than the temporary folder's own clean-up can remove.
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(fTree, ignored);
    }

    INamespace& Ns() { return fPlatform->Namespace(); }

    static void WriteFile(const std::string& pPath, const std::string& pContent)
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // whole before the next step reads the tree.
        std::ofstream(pPath) << pContent;
    }

    IdListBytes Parse(const std::string& pPath)
    {
        // EXPECT rather than ASSERT, because the helper returns a value; on failure the list stays
        // empty and the path is printed.
        IdListBytes list;
        EXPECT_EQ(Ns().Desktop()->ParseDisplayName(nullptr, nullptr, DecodeFileName(pPath), list,
                                                   nullptr),
                  S_OK)
            << pPath;
        return list;
    }

    IdListBytes Search(const QString& pQuery, const std::string& pScope)
    {
        IdListBytes list;
        EXPECT_EQ(Ns().CreateSearchFolder(pQuery, IdSpan(Parse(pScope)), list), S_OK);
        return list;
    }

    // The matches' paths below pBase, in the order they came.
    std::vector<std::string> Results(const IdListBytes& pSearch, std::uint32_t pFlags,
                                     const std::string& pBase)
    {
        // This relies on Items having bound the search into fFolder. For a base of "/t/tree",
        // "/t/tree/sub/x" becomes "sub/x", while a path outside the base stays absolute.
        std::vector<std::string> paths;
        for (const IdListBytes& item : Items(pSearch, pFlags)) {
            QString name;
            EXPECT_EQ(fFolder->GetDisplayNameOf(IdSpan(item), shgdn::FORPARSING, name), S_OK);
            const std::string path = EncodeFileName(name);
            // rfind with position 0 tests only whether the path starts with the base and a slash.
            paths.push_back(path.rfind(pBase + "/", 0) == 0 ? path.substr(pBase.size() + 1) : path);
        }
        return paths;
    }

    std::vector<IdListBytes> Items(const IdListBytes& pSearch, std::uint32_t pFlags,
                                   std::stop_token pStop = {})
    {
        std::vector<IdListBytes> items;
        // fFolder keeps the bound search folder, so later calls to GetDisplayNameOf, GetDetailsOf,
        // GetAttributesOf and SetNameOf reach the same folder.
        EXPECT_EQ(Ns().BindToFolder(IdSpan(pSearch), fFolder), S_OK);
        IEnumIDListPtr matches;
        // If binding or listing fails, the list comes back empty and the test's size checks fail
        // instead of crashing.
        if (!fFolder || fFolder->EnumObjects(nullptr, pFlags, matches, pStop) != S_OK)
            return items;
        IdListBytes item;
        // The loop ends at the first result other than S_OK: S_FALSE at the end, or the cancelled
        // error once pStop is requested.
        while (matches->Next(item) == S_OK)
            items.push_back(item);
        return items;
    }

    static std::vector<std::string> Sorted(std::vector<std::string> pPaths)
    {
        // Sorting both sides makes the comparison ignore the walk's order, which depends on
        // readdir.
        std::sort(pPaths.begin(), pPaths.end());
        return pPaths;
    }

    test::TestDir fDir;
    test::TScopedEnvironment fEnvironment;
    std::unique_ptr<IPlatform> fPlatform;
    std::string fTree;
    IShellFolderPtr fFolder;
};

// One query, the flags it is listed with, and the relative paths expected in any order.
struct TSearchCase
{
    const char16_t* Query;
    std::uint32_t Flags;
    std::vector<std::string> Expected;
};

class LinuxSearchMatchTest
    : public LinuxSearchTest
    , public ::testing::WithParamInterface<TSearchCase>
{
};

TEST_P(LinuxSearchMatchTest, FindsWhatMatches)
{
    const TSearchCase& c = GetParam();
    const auto found = Results(Search(QString::fromUtf16(c.Query), fTree), c.Flags, fTree);
    EXPECT_EQ(Sorted(found), Sorted(c.Expected));
}

// Matching is done on each entry's own name, never its path, so "x.bin" is absent even though its
// folder "REPORTS" matches.
INSTANTIATE_TEST_SUITE_P(
    Queries, LinuxSearchMatchTest,
    ::testing::Values(
        // Contained, without regard to case; a name that is no UTF-8 matches byte for byte.
        TSearchCase{u"report",
                    kAll,
                    {"Report.TXT", "sub/report-old.txt", "sub/deep/REPORTS", "caf\xE9-report.txt"}},
        // Hidden entries and what hidden folders hold only when hidden items are listed.
        TSearchCase{u"report",
                    kAllHidden,
                    {"Report.TXT", "sub/report-old.txt", "sub/deep/REPORTS", "caf\xE9-report.txt",
                     ".hidden/report.txt", ".report-secret"}},
        // Wildcards take the whole name.
        TSearchCase{
            u"*.txt", kAll, {"Report.TXT", "sub/report-old.txt", "a:b.txt", "caf\xE9-report.txt"}},
        TSearchCase{u"r?port*", kAll, {"Report.TXT", "sub/report-old.txt", "sub/deep/REPORTS"}},
        // Beyond ASCII, case-folded; a colon is a character.
        TSearchCase{u"ÄRGER", kAll, {"\xC3\x84rger.md"}}, TSearchCase{u"a:b", kAll, {"a:b.txt"}},
        // Only the kinds asked for.
        TSearchCase{u"report", shcontf::FOLDERS, {"sub/deep/REPORTS"}}));

TEST_F(LinuxSearchTest, ShallowMatchesComeFirst)
{
    // Two of the four matches lie directly in the tree, and their order depends on readdir. Only
    // the depth-one match at index 2 and the depth-two folder last are fixed.
    const auto found = Results(Search(QStringLiteral("report"), fTree), kAll, fTree);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found.back(), "sub/deep/REPORTS");
    EXPECT_EQ(found[2], "sub/report-old.txt");
}

// A match is the entry itself: its path, its file, its folder, its column of where it lies.
TEST_F(LinuxSearchTest, MatchesStandForTheirEntries)
{
    const IdListBytes search = Search(QStringLiteral("report"), fTree);
    const std::vector<IdListBytes> items = Items(search, kAll);
    ASSERT_EQ(items.size(), 4u);
    for (const IdListBytes& item : items) {
        // Items are relative to the search folder; combining them with the search's list gives the
        // absolute list the namespace resolves to the real path.
        const IdListBytes absolute = idl::Combine(IdSpan(search), IdSpan(item));
        QString path;
        ASSERT_TRUE(Ns().GetPathFromIdList(IdSpan(absolute), path));
        const std::string bytes = EncodeFileName(path);
        // The canonical list of the path is the same item.
        EXPECT_EQ(Ns().Desktop()->CompareIDs(shcids::CANONICALONLY, IdSpan(absolute),
                                             IdSpan(Parse(bytes))),
                  S_OK);
        ShellDetails where;
        const IdSpan span(item);
        ASSERT_EQ(fFolder->AsFolder2()->GetDetailsOf(&span, 1, where), S_OK);
        // Column 1 of a match is the folder it lies in: the path up to its last slash.
        EXPECT_EQ(EncodeFileName(where.Text), bytes.substr(0, bytes.rfind('/')));
        if (bytes.find('\xE9') != std::string::npos) {
            // The name that is no UTF-8 reaches its file.
            const int fd = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_GE(fd, 0);
            if (fd >= 0)
                ::close(fd);
        }
        // GetAttributesOf takes the attributes asked for and keeps those that hold for every item.
        std::uint32_t attributes = sfgao::FOLDER | sfgao::FILESYSTEM | sfgao::CANRENAME;
        const IdSpan one[] = {IdSpan(item)};
        ASSERT_EQ(fFolder->GetAttributesOf(one, attributes), S_OK);
        EXPECT_TRUE(attributes & sfgao::FILESYSTEM);
        EXPECT_TRUE(attributes & sfgao::CANRENAME);
        // "sub/deep/REPORTS" is the only folder among the four matches, and it holds x.bin, so its
        // first Next returns S_OK.
        if (attributes & sfgao::FOLDER) {
            // A folder among the matches binds to the real folder.
            IShellFolderPtr real;
            ASSERT_EQ(Ns().BindToFolder(IdSpan(absolute), real), S_OK);
            IEnumIDListPtr entries;
            ASSERT_EQ(real->EnumObjects(nullptr, kAll, entries, {}), S_OK);
            IdListBytes entry;
            EXPECT_EQ(entries->Next(entry), S_OK);
        }
    }
    ShellDetails header;
    // A null item asks for the column's header rather than an item's value.
    ASSERT_EQ(fFolder->AsFolder2()->GetDetailsOf(nullptr, 1, header), S_OK);
    EXPECT_EQ(header.Text, QStringLiteral("In Folder"));

    // Dragged or copied, the matches are their files.
    const std::vector<IdSpan> spans(items.begin(), items.end());
    IDataObjectPtr data;
    ASSERT_EQ(fFolder->GetDataObject(nullptr, spans, data), S_OK);
    QByteArray drop;
    ASSERT_EQ(data->GetData(ClipFormat::HDrop, drop), S_OK);
    const QStringList dropped = TClipboardFiles::ParseDropFiles(drop);
    EXPECT_TRUE(dropped.contains(DecodeFileName(fTree + "/sub/report-old.txt")));
    // Four dropped paths, one per match.
    EXPECT_EQ(dropped.size(), 4);
}

TEST_F(LinuxSearchTest, RenamingAMatchRenamesItsEntry)
{
    // "old" is contained only in "sub/report-old.txt", so exactly one match comes back.
    const IdListBytes search = Search(QStringLiteral("old"), fTree);
    const std::vector<IdListBytes> items = Items(search, kAll);
    ASSERT_EQ(items.size(), 1u);
    IdListBytes renamed;
    // renamed receives the new item relative to the search folder, which is why it is combined
    // with the search's list below.
    ASSERT_EQ(fFolder->SetNameOf(nullptr, IdSpan(items[0]), QStringLiteral("report-new.txt"), 0,
                                 &renamed),
              S_OK);
    struct stat st
    {
    };
    EXPECT_EQ(::stat((fTree + "/sub/report-new.txt").c_str(), &st), 0);
    QString path;
    ASSERT_TRUE(
        Ns().GetPathFromIdList(IdSpan(idl::Combine(IdSpan(search), IdSpan(renamed))), path));
    EXPECT_EQ(EncodeFileName(path), fTree + "/sub/report-new.txt");
}

TEST_F(LinuxSearchTest, TheFolderIsNamedByItsQueryAndParsesBack)
{
    // The space and ampersand must be percent-encoded ("%20", "%26"), or the ampersand would split
    // the parsing name's parts.
    const IdListBytes search = Search(QStringLiteral("a b&c"), fTree);
    QString shown;
    QString parsing;
    ASSERT_EQ(Ns().Desktop()->GetDisplayNameOf(IdSpan(search), shgdn::INFOLDER, shown), S_OK);
    ASSERT_EQ(Ns().Desktop()->GetDisplayNameOf(IdSpan(search), shgdn::FORPARSING, parsing), S_OK);
    EXPECT_EQ(shown, QStringLiteral("a b&c"));
    EXPECT_TRUE(parsing.startsWith(QLatin1String("search-ms:query=a%20b%26c&crumb=location:")))
        << parsing.toStdString();
    // The parsing name, parsed back from the desktop, yields a list byte-equal to the original.
    EXPECT_EQ(Parse(EncodeFileName(parsing)), search);
    // Another query over the same scope is another folder.
    const IdListBytes other = Search(QStringLiteral("a b"), fTree);
    EXPECT_NE(Ns().Desktop()->CompareIDs(shcids::CANONICALONLY, IdSpan(search), IdSpan(other)),
              S_OK);
    IdListBytes none;
    // A query of spaces trims to empty and is refused.
    EXPECT_EQ(Ns().CreateSearchFolder(QStringLiteral("  "), IdSpan(Parse(fTree)), none),
              E_INVALIDARG);
}

// A place right below the desktop (Home, This PC) is a scope like any folder: its search names
// it in its parsing name too.
TEST_F(LinuxSearchTest, APlaceBelowTheDesktopNamesItsSearch)
{
    IEnumIDListPtr places;
    ASSERT_EQ(Ns().Desktop()->EnumObjects(nullptr, shcontf::FOLDERS, places), S_OK);
    IdListBytes place;
    ASSERT_EQ(places->Next(place), S_OK);
    // The first folder the desktop lists lies right below it, which is the case under test.
    ASSERT_EQ(IdSpan(place).Depth(), 1u);
    IdListBytes search;
    ASSERT_EQ(Ns().CreateSearchFolder(QStringLiteral("x"), IdSpan(place), search), S_OK);
    QString parsing;
    ASSERT_EQ(Ns().Desktop()->GetDisplayNameOf(IdSpan(search), shgdn::FORPARSING, parsing), S_OK);
    EXPECT_TRUE(parsing.startsWith(QLatin1String("search-ms:query=x&crumb=location:")))
        << parsing.toStdString();
}

TEST_F(LinuxSearchTest, LinksAreNotFollowed)
{
    // A loop: the walk would never end if it went through links.
    ::mkdir((fTree + "/loop").c_str(), 0755);
    // "self-report" points at the tree itself: it matches by name once and is never entered.
    // "again" points back at its own folder.
    ASSERT_EQ(::symlink("..", (fTree + "/loop/self-report").c_str()), 0);
    ASSERT_EQ(::symlink("../loop", (fTree + "/loop/again").c_str()), 0);
    const auto found = Results(Search(QStringLiteral("report"), fTree), kAll, fTree);
    EXPECT_EQ(std::count(found.begin(), found.end(), "loop/self-report"), 1);
    // The four usual matches plus the link "loop/self-report".
    EXPECT_EQ(found.size(), 5u);
}

TEST_F(LinuxSearchTest, UnreadableFoldersAreSkipped)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    ::mkdir((fTree + "/locked").c_str(), 0755);
    WriteFile(fTree + "/locked/report-locked.txt", "x");
    // Permissions are restored before the expectation, so a failing check cannot leave a folder
    // TearDown cannot empty.
    ASSERT_EQ(::chmod((fTree + "/locked").c_str(), 0), 0);
    const auto found = Results(Search(QStringLiteral("report"), fTree), kAll, fTree);
    ::chmod((fTree + "/locked").c_str(), 0755);
    EXPECT_EQ(found.size(), 4u);
}

TEST_F(LinuxSearchTest, NetworkMountsBelowTheScopeAreNotEntered)
{
    ::mkdir((fTree + "/share").c_str(), 0755);
    WriteFile(fTree + "/share/report-remote.txt", "x");
    // The real mount table is copied and one line is appended, marking "share" as an nfs mount.
    // The walk then refuses to open that path even though its real device is its parent's.
    std::ifstream system("/proc/self/mountinfo");
    std::stringstream text;
    text << system.rdbuf();
    struct TRestore
    {
        // The destructor drops the override even when an assertion leaves the test early.
        ~TRestore() { OverrideMountTableForTesting(std::nullopt); }
    } restore;
    OverrideMountTableForTesting(text.str() + "990 1 0:99 / " + fTree +
                                 "/share rw - nfs server:/export rw\n");
    const auto found = Results(Search(QStringLiteral("report"), fTree), kAll, fTree);
    EXPECT_EQ(std::count(found.begin(), found.end(), "share/report-remote.txt"), 0);
    EXPECT_EQ(found.size(), 4u);
}

TEST_F(LinuxSearchTest, AnArchiveSearchesItsEntries)
{
    // The archive sits beside "tree" in the temporary folder; the scope is named below through
    // fDir.Join, without "..".
    const std::string path = fTree + "/../pack.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const char* name : {"docs/inner/report-a.txt", "report-b.txt", "other.txt"}) {
        // Each entry's content is the first three bytes of its name; freep 0 leaves the literal
        // with the caller.
        zip_source_t* source = zip_source_buffer(archive, name, 3, 0);
        ASSERT_GE(zip_file_add(archive, name, source, ZIP_FL_ENC_RAW), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
    const std::string zip = QFile::encodeName(fDir.Join(QStringLiteral("pack.zip"))).toStdString();
    const IdListBytes search = Search(QStringLiteral("report"), zip);
    // Breadth first: "report-b.txt" at the archive's top comes before the entry two folders down.
    // The folders "docs" and "inner" are entered but do not match.
    EXPECT_EQ(Results(search, kAll, zip),
              (std::vector<std::string>{"report-b.txt", "docs/inner/report-a.txt"}));
    // Where each lies: the folder inside the archive.
    const std::vector<IdListBytes> items = Items(search, kAll);
    ASSERT_EQ(items.size(), 2u);
    ShellDetails where;
    const IdSpan nested(items[1]);
    ASSERT_EQ(fFolder->AsFolder2()->GetDetailsOf(&nested, 1, where), S_OK);
    EXPECT_EQ(where.Text, QStringLiteral("docs/inner"));
    IStreamPtr stream;
    // A match inside the archive opens as a stream of that entry.
    EXPECT_EQ(fFolder->BindToStream(IdSpan(items[1]), stream), S_OK);
}

TEST_F(LinuxSearchTest, AStoppedWalkEnds)
{
    std::stop_source stop;
    const IdListBytes search = Search(QStringLiteral("report"), fTree);
    ASSERT_EQ(Ns().BindToFolder(IdSpan(search), fFolder), S_OK);
    IEnumIDListPtr matches;
    ASSERT_EQ(fFolder->EnumObjects(nullptr, kAll, matches, stop.get_token()), S_OK);
    IdListBytes item;
    // The first Next yields a match; after the stop request, the next Next checks the token before
    // reading on and reports the cancelled error.
    ASSERT_EQ(matches->Next(item), S_OK);
    stop.request_stop();
    EXPECT_EQ(matches->Next(item), HResultFromWin32(win32::ERROR_CANCELLED));
}

} // namespace
} // namespace kiv::pf::lnx
