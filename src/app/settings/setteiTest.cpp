/*
 * Unit tests for the settings helpers in the settei namespace: where the settings file lives,
 * reading and writing the window placement with per-key defaults, clamping a stored placement onto
 * the monitors, and the tab-set memo file, covering line splitting, byte-order marks, names that
 * are not UTF-8, backups and failure reports. Each test works inside its own TestDir, so the files
 * and folders it creates stay apart from those of other tests.
 */
#include "settei.h"

#include "TestDir.h"
#include "core/platform/FileNames.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settei {
namespace {

using kiv::test::TestDir;

TEST(SettingsFolder, BesideTheProgramWhenWritableElseInTheConfigFolder)
{
    TestDir dir;
    const QString exe = dir.CreateFolder("bin");
    const QString config = dir.Join("config/tovaline");

    // With the third argument true, both reading and writing go beside the program.
    const TSettingsFolder writable(exe, config, true);
    EXPECT_EQ(writable.ReadPath("data.ini"), exe + "/data.ini");
    EXPECT_EQ(writable.WritePath("data.ini"), exe + "/data.ini");

    // With it false, writing goes to the config folder, and so does reading while neither copy
    // exists.
    const TSettingsFolder installed(exe, config, false);
    EXPECT_TRUE(installed.UsesConfigFolder());
    EXPECT_EQ(installed.WritePath("data.ini"), config + "/data.ini");
    EXPECT_EQ(installed.ReadPath("data.ini"), config + "/data.ini");
    // A copy shipped beside the program is read until the user has one of their own.
    dir.CreateFile("bin/data.ini", "[mainform]\ntop=70\n");
    EXPECT_EQ(installed.ReadPath("data.ini"), exe + "/data.ini");
    // Once the config folder holds a copy of its own, ReadPath switches to it, and the values read
    // are the ones just written rather than the shipped top=70.
    ASSERT_TRUE(WritePlacement(installed.WritePath("data.ini"), {1, 2, 3, 4}));
    EXPECT_EQ(installed.ReadPath("data.ini"), config + "/data.ini");
    EXPECT_EQ(ReadPlacement(installed.ReadPath("data.ini")), (TWindowPlacement{1, 2, 3, 4}));
}

TEST(SettingsFolder, DetectsAReadOnlyProgramFolder)
{
    // Skipped under root, because the check below would see the folder as writable whatever its
    // mode.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    TestDir dir;
    const QString exe = dir.CreateFolder("bin");
    // With only owner read and execute, the two-argument constructor must find the folder
    // unwritable and choose the config folder.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_TRUE(TSettingsFolder(exe, dir.Join("config")).UsesConfigFolder());
    // With write permission back, the same folder counts as writable again.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(TSettingsFolder(exe, dir.Join("config")).UsesConfigFolder());
}

TEST(Placement, DefaultsForMissingOrGarbledFiles)
{
    TestDir dir;
    // These are the values that a missing or unreadable key falls back to, in the order top, left,
    // width, height.
    const TWindowPlacement defaults{50, 50, 900, 600};
    EXPECT_EQ(ReadPlacement(dir.Join("missing.ini")), defaults);
    EXPECT_EQ(ReadPlacement(dir.CreateFile("garbage.ini", QByteArray(4096, '\xC3'))), defaults);
    // A path that is a folder rather than a file also gives the defaults.
    EXPECT_EQ(ReadPlacement(dir.CreateFile("folder.ini/x")), defaults);
    // Keys fall back one at a time: width=1024 is taken, while height=x does not parse and keeps
    // 600.
    EXPECT_EQ(ReadPlacement(dir.CreateFile("partial.ini", "[mainform]\nwidth=1024\nheight=x\n")),
              (TWindowPlacement{50, 50, 1024, 600}));
}

TEST(Placement, WritingKeepsTheRestOfTheFileAndReportsFailure)
{
    TestDir dir;
    // The existing content uses CRLF and a [user] section, which the write must leave unchanged
    // byte for byte.
    const QString path = dir.CreateFile("data.ini", "[user]\r\nnote=keep me\r\n");
    ASSERT_TRUE(WritePlacement(path, {10, 20, 800, 500}));
    // The [mainform] section is appended after it with CRLF endings, its keys in the order top,
    // left, width, height.
    EXPECT_EQ(dir.ReadFile("data.ini"), QByteArray("[user]\r\nnote=keep me\r\n"
                                                   "[mainform]\r\ntop=10\r\nleft=20\r\n"
                                                   "width=800\r\nheight=500\r\n"));
    // A second write must replace the stored values, as reading them back shows.
    ASSERT_TRUE(WritePlacement(path, {11, 21, 801, 501}));
    EXPECT_EQ(ReadPlacement(path), (TWindowPlacement{11, 21, 801, 501}));

    // The parent is a file: nothing can be written, and nothing is thrown.
    const QString blocked = dir.CreateFile("afile") + "/data.ini";
    EXPECT_FALSE(WritePlacement(blocked, {}));
}

// One KeepOnScreen case holds the stored placement, the monitor rectangles, and the Left and Top
// expected back; width and height must come back unchanged.
struct TClampCase
{
    const char* Name;
    TWindowPlacement Stored;
    QList<QRect> Monitors;
    int Left, Top;
};

class KeepOnScreenTest : public ::testing::TestWithParam<TClampCase>
{
};

TEST_P(KeepOnScreenTest, ClampsLeftAndTop)
{
    const auto& c = GetParam();
    const auto result = KeepOnScreen(c.Stored, c.Monitors);
    EXPECT_EQ(result.Left, c.Left);
    EXPECT_EQ(result.Top, c.Top);
    EXPECT_EQ(result.Width, c.Stored.Width);
    EXPECT_EQ(result.Height, c.Stored.Height);
}

const QList<QRect> kOneMonitor{QRect(0, 0, 1920, 1080)};
const QList<QRect> kTwoMonitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};

// Stored is given as {top, left, width, height}. Left is kept while Left + 100 is at most the
// summed monitor widths: 1820 + 100 = 1920 is kept, 1821 is reset to 50, and with two monitors
// 3000 + 100 ≤ 3200 is kept. Top is kept while Top + 100 is at most the smallest monitor height:
// 924 + 100 = 1024 is kept, 950 is reset to 50. Negative values are kept, and values near INT_MAX
// are reset instead of overflowing.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepOnScreenTest,
    ::testing::Values(
        TClampCase{"leftBeyondTotalWidth", {50, 3000, 900, 600}, kOneMonitor, 50, 50},
        TClampCase{"leftPlus100EqualsWidthKept", {50, 1820, 900, 600}, kOneMonitor, 1820, 50},
        TClampCase{"leftPlus100OneOver", {50, 1821, 900, 600}, kOneMonitor, 50, 50},
        TClampCase{"secondMonitorCounts", {50, 3000, 900, 600}, kTwoMonitors, 3000, 50},
        TClampCase{"topUsesSmallestHeight", {950, 100, 900, 600}, kTwoMonitors, 100, 50},
        TClampCase{"topPlus100EqualsHeightKept", {924, 100, 900, 600}, kTwoMonitors, 100, 924},
        TClampCase{"negativeEdgesKept", {-20, -300, 900, 600}, kTwoMonitors, -300, -20},
        TClampCase{"hugeValuesDoNotWrap", {2147483600, 2147483600, 1, 1}, kOneMonitor, 50, 50}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// One memo case pairs the raw file bytes with the list ReadTabSet must return for them.
struct TMemoCase
{
    const char* Name;
    QByteArray File;
    QStringList Paths;
};

class ReadTabSetTest : public ::testing::TestWithParam<TMemoCase>
{
};

TEST_P(ReadTabSetTest, OnePathPerLine)
{
    TestDir dir;
    EXPECT_EQ(ReadTabSet(dir.CreateFile("memo.ini", GetParam().File)), GetParam().Paths);
}

// Encodes pText with a leading byte-order mark, so the reader can tell the UTF-16 byte order from
// the file alone.
QByteArray Utf16(QStringConverter::Encoding pEncoding, const QString& pText)
{
    QStringEncoder encoder(pEncoding, QStringConverter::Flag::WriteBom);
    return encoder(pText);
}

// Lines may end in CRLF, LF or a lone CR. A final break adds no empty entry, an empty line inside
// the file does, and an empty file gives no entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTabSetTest,
    ::testing::Values(
        TMemoCase{"crlf", "/home/a\r\n/srv/data\r\n", {"/home/a", "/srv/data"}},
        TMemoCase{"lfAndCrAlone", "/a\n/b\r/c", {"/a", "/b", "/c"}},
        TMemoCase{"emptyLineInside", "/a\r\n\r\n/b\r\n", {"/a", "", "/b"}},
        TMemoCase{"empty", "", {}}, TMemoCase{"utf8Bom", "\xEF\xBB\xBF/写真\r\n", {"/写真"}},
        TMemoCase{"utf16Le", Utf16(QStringConverter::Utf16LE, "/写真\r\n/b\r\n"), {"/写真", "/b"}},
        TMemoCase{"utf16Be", Utf16(QStringConverter::Utf16BE, "/写真\r\n"), {"/写真"}},
        // Without a mark each line is a name's bytes: undecodable ones are carried as escapes.
        TMemoCase{"invalidUtf8",
                  "/bad\xFF\xFE\r\n/ok\r\n",
                  {QStringLiteral("/bad") + QChar(0xDCFF) + QChar(0xDCFE), "/ok"}}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST(TabSet, MissingFileAndRoundTrip)
{
    TestDir dir;
    // A missing memo gives an empty list rather than an error.
    EXPECT_TRUE(ReadTabSet(dir.Join("memo.ini")).isEmpty());
    const QStringList paths{"/home/user/写真", "/", "/srv/share/", "/tmp/a b"};
    ASSERT_TRUE(WriteTabSet(dir.Join("memo.ini"), paths));
    // The file is written as UTF-8, with each path followed by CRLF, the last one included.
    EXPECT_EQ(dir.ReadFile("memo.ini"),
              QByteArray("/home/user/写真\r\n/\r\n/srv/share/\r\n/tmp/a b\r\n"));
    EXPECT_EQ(ReadTabSet(dir.Join("memo.ini")), paths);
}

TEST(TabSet, ANameThatIsNotUtf8KeepsItsBytes)
{
    TestDir dir;
    // The folder name ends in byte 0xFF, which is not valid UTF-8.
    const std::string folder = dir.Path().toStdString() + "/caf\xFF";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const QByteArray file = QByteArray::fromStdString(folder) + "\r\n/ok\r\n";
    const QString memo = dir.CreateFile("memo.ini", file);

    const QStringList paths = ReadTabSet(memo);
    ASSERT_EQ(paths.size(), 2);
    // The path read names the folder itself.
    struct stat info
    {
    };
    // EncodeFileName turns the carried escapes back into the original bytes, so stat reaches the
    // real folder.
    EXPECT_EQ(::stat(kiv::pf::EncodeFileName(paths[0]).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Writing the paths back reproduces the file exactly, the 0xFF byte included.
    ASSERT_TRUE(WriteTabSet(memo, paths));
    EXPECT_EQ(dir.ReadFile("memo.ini"), file);
}

TEST(TabSet, ReadingTellsAMissingFileFromAnUnreadableOne)
{
    TestDir dir;
    // The result is seeded with tsRead, so the check below shows that the call itself sets
    // tsMissing.
    TTabSetRead result = TTabSetRead::tsRead;
    EXPECT_TRUE(ReadTabSet(dir.Join("memo.ini"), result).isEmpty());
    EXPECT_EQ(result, TTabSetRead::tsMissing);
    EXPECT_EQ(ReadTabSet(dir.CreateFile("memo.ini", "/a\r\n"), result), QStringList{"/a"});
    EXPECT_EQ(result, TTabSetRead::tsRead);
    // A folder in its place cannot be read, whoever runs the test.
    EXPECT_TRUE(ReadTabSet(dir.CreateFolder("folder/memo.ini"), result).isEmpty());
    EXPECT_EQ(result, TTabSetRead::tsUnreadable);
}

TEST(TabSet, KeepAsBackupMovesTheFileAsideWithItsBytes)
{
    TestDir dir;
    QString error;
    // With no file to move, KeepAsBackup still succeeds.
    EXPECT_TRUE(KeepAsBackup(dir.Join("memo.ini"), error));
    const QString memo = dir.CreateFile("memo.ini", "old bytes");
    // An older backup already exists and must be replaced by the current file's bytes.
    dir.CreateFile("memo.ini.bak", "older");
    ASSERT_TRUE(KeepAsBackup(memo, error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(memo));
    EXPECT_EQ(dir.ReadFile("memo.ini.bak"), QByteArray("old bytes"));
}

TEST(TabSet, AFailedWriteGivesTheReason)
{
    TestDir dir;
    QString error;
    // The folder is a file: no one can create memo.ini in it.
    EXPECT_FALSE(WriteTabSet(dir.CreateFile("afile") + "/memo.ini", {"/a"}, &error));
    // A failed write fills error with a reason that is not empty.
    EXPECT_FALSE(error.isEmpty());
}

TEST(TabSet, CaptionIsTheTextAfterTheLastSlash)
{
    // The caption is empty for a trailing slash or the root, is the whole text when there is no
    // slash, and keeps spaces and dots.
    EXPECT_EQ(TabCaption("/home/user/Documents"), "Documents");
    EXPECT_EQ(TabCaption("/home/user/"), "");
    EXPECT_EQ(TabCaption("/"), "");
    EXPECT_EQ(TabCaption("relative"), "relative");
    EXPECT_EQ(TabCaption("/a/long name with spaces and ...more"),
              "long name with spaces and ...more");
}

} // namespace
} // namespace settei
