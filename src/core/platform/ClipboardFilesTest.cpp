/*
 * Checks the TClipboardFiles readers and writers against hand-made buffers: a table of
 * "text/uri-list" inputs, round trips through the URI and GNOME formats, dropped-files blocks in
 * both text widths, and file group descriptors built by a local helper. The malformed cases check
 * that one bad line, count or offset empties the whole result rather than trimming it. The round
 * trips check that names which are not valid UTF-8 come back exactly.
 */
#include "core/platform/ClipboardFiles.h"

#include "core/platform/FileNames.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Name is not part of the generated test name, so it is streamed into the failure message to tell
// cases apart.
struct TUriListCase
{
    const char* Name;
    QByteArray Data;
    QStringList Expected;
};

class UriListTest : public ::testing::TestWithParam<TUriListCase>
{
};

TEST_P(UriListTest, Parses)
{
    EXPECT_EQ(TClipboardFiles::ParseUriList(GetParam().Data), GetParam().Expected)
        << GetParam().Name;
}

// Test names are the case index, because the Name texts contain spaces and commas that gtest does
// not accept in names.
INSTANTIATE_TEST_SUITE_P(
    ClipboardFiles, UriListTest,
    ::testing::Values(
        TUriListCase{"two files, CR LF",
                     "file:///home/u/a.txt\r\nfile:///home/u/b%20c.txt\r\n",
                     {QStringLiteral("/home/u/a.txt"), QStringLiteral("/home/u/b c.txt")}},
        TUriListCase{"LF, comments, localhost, no final break",
                     "# from a file manager\nfile://localhost/tmp/x\nFILE:/tmp/y",
                     {QStringLiteral("/tmp/x"), QStringLiteral("/tmp/y")}},
        TUriListCase{"UTF-8 escapes", "file:///d/%E6%97%A5.txt", {QStringLiteral("/d/日.txt")}},
        TUriListCase{"other schemes are skipped",
                     "https://example.org/a\nfile:///a",
                     {QStringLiteral("/a")}},
        TUriListCase{"cut escape", "file:///a\nfile:///b%2", {}},
        TUriListCase{"bad escape", "file:///b%zz", {}},
        TUriListCase{"escaped NUL", "file:///b%00c", {}},
        TUriListCase{"another host", "file://server/share/a", {}},
        TUriListCase{"no path after the host", "file://", {}},
        TUriListCase{"not a URI", "/plain/path", {}}, TUriListCase{"empty", "", {}}),
    [](const auto& pInfo) { return std::to_string(pInfo.index); });

TEST(ClipboardFilesTest, UriListsRoundTripNamesThatAreNotUtf8)
{
    // The 0xFF byte is not valid UTF-8, so it becomes an escape in the QString; the built list
    // must carry it as %FF and the space as %20.
    const QString odd = pf::DecodeFileName(std::string_view("/tmp/a\xff b", 9));
    // The '%', '#' and '?' characters must be escaped when built, or parsing would read them as
    // escapes, comments or a query.
    const QStringList paths = {odd, QStringLiteral("/tmp/100% sure#1?.txt")};
    const QByteArray list = TClipboardFiles::BuildUriList(paths);
    EXPECT_TRUE(list.startsWith("file:///tmp/a%FF%20b\r\n"));
    EXPECT_EQ(TClipboardFiles::ParseUriList(list), paths);

    const TCopiedFiles cut{paths, true};
    const TCopiedFiles back =
        TClipboardFiles::ParseGnomeCopiedFiles(TClipboardFiles::BuildGnomeCopiedFiles(cut));
    EXPECT_TRUE(back.Cut);
    EXPECT_EQ(back.Paths, paths);
    // Only "cut" sets Cut; an unknown first word such as "move" empties the paths.
    EXPECT_FALSE(TClipboardFiles::ParseGnomeCopiedFiles("copy\nfile:///a").Cut);
    EXPECT_TRUE(TClipboardFiles::ParseGnomeCopiedFiles("move\nfile:///a").Paths.isEmpty());
    EXPECT_TRUE(TClipboardFiles::ParseGnomeCopiedFiles("cut\nfile:///a%").Paths.isEmpty());
}

TEST(ClipboardFilesTest, DropFilesBlocks)
{
    // A name may start with U+FEFF: it is a character of the name, not a byte-order mark.
    const QStringList paths = {QStringLiteral("C:\\a.txt"), QStringLiteral("D:\\日本\\b"),
                               QString(QChar(0xFEFF)) + QStringLiteral("y.txt")};
    const QByteArray block = TClipboardFiles::BuildDropFiles(paths);
    // Byte 0 holds the list offset, 20, and byte 16 holds the wide flag, 1.
    EXPECT_EQ(block[0], 20);
    EXPECT_EQ(block[16], 1);
    // In UTF-16 the last name's NUL and the empty closing name give four zero bytes.
    EXPECT_TRUE(block.endsWith(QByteArray(4, '\0')));
    EXPECT_EQ(TClipboardFiles::ParseDropFiles(block), paths);

    QByteArray ansi(20, '\0');
    ansi[0] = 20;
    // The length is given because the literal holds NULs; the wide flag stays 0, so the names are
    // read as 8-bit text.
    ansi += QByteArray("C:\\x\0C:\\y\0\0", 11);
    EXPECT_EQ(TClipboardFiles::ParseDropFiles(ansi),
              QStringList({QStringLiteral("C:\\x"), QStringLiteral("C:\\y")}));

    // Cut short, an offset outside the block, a header alone.
    EXPECT_TRUE(TClipboardFiles::ParseDropFiles(block.first(block.size() - 2)).isEmpty());
    EXPECT_TRUE(TClipboardFiles::ParseDropFiles(ansi.first(ansi.size() - 1)).isEmpty());
    QByteArray farOffset = block;
    // This sets the offset to 0x7F7F = 32639, far past the block.
    farOffset[0] = 0x7F;
    farOffset[1] = 0x7F;
    EXPECT_TRUE(TClipboardFiles::ParseDropFiles(farOffset).isEmpty());
    // Twelve bytes cannot hold the 20-byte header.
    EXPECT_TRUE(TClipboardFiles::ParseDropFiles(QByteArray(12, '\0')).isEmpty());
}

// Writes pCount apart from the records it lays out, so a count can disagree with the buffer. Names
// rely on the zero-filled buffer for their terminator. For example, the second wide record's name
// starts at 4 + 592 + 72 = 668.
QByteArray GroupDescriptor(const QStringList& pNames, bool pWide, std::uint32_t pCount)
{
    const qsizetype record = pWide ? 592 : 332;
    QByteArray data(4 + record * pNames.size(), '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((pCount >> (8 * i)) & 0xFF);
    for (qsizetype n = 0; n < pNames.size(); ++n) {
        const qsizetype at = 4 + n * record + 72;
        const QString& name = pNames[n];
        for (qsizetype c = 0; c < name.size(); ++c) {
            if (pWide) {
                // UTF-16 little-endian: low byte first.
                data[at + 2 * c] = static_cast<char>(name[c].unicode() & 0xFF);
                data[at + 2 * c + 1] = static_cast<char>(name[c].unicode() >> 8);
            } else {
                data[at + c] = name[c].toLatin1();
            }
        }
    }
    return data;
}

TEST(ClipboardFilesTest, FileGroupDescriptors)
{
    const QStringList names = {QStringLiteral("report.pdf"), QStringLiteral("sub\\notes.txt")};
    for (const bool wide : {true, false}) {
        EXPECT_EQ(TClipboardFiles::ParseFileGroupDescriptor(GroupDescriptor(names, wide, 2), wide),
                  names)
            << wide;
        // More records counted than the buffer holds, none counted, a cut record.
        EXPECT_TRUE(TClipboardFiles::ParseFileGroupDescriptor(GroupDescriptor(names, wide, 3), wide)
                        .isEmpty());
        EXPECT_TRUE(TClipboardFiles::ParseFileGroupDescriptor(GroupDescriptor(names, wide, 0), wide)
                        .isEmpty());
        EXPECT_TRUE(TClipboardFiles::ParseFileGroupDescriptor(
                        GroupDescriptor(names, wide, 2).chopped(1), wide)
                        .isEmpty());
        // Three bytes cannot hold even the 32-bit count.
        EXPECT_TRUE(TClipboardFiles::ParseFileGroupDescriptor(QByteArray(3, '\1'), wide).isEmpty());
        // A count near 2^32 must not overflow the size check.
        EXPECT_TRUE(TClipboardFiles::ParseFileGroupDescriptor(
                        GroupDescriptor(names, wide, 0xFFFFFFFF), wide)
                        .isEmpty());
    }
    // Names that would leave the drop folder.
    for (const char* bad : {"..\\evil", "a\\..\\..\\b", "C:\\x", "\\root", ""})
        EXPECT_TRUE(TClipboardFiles::ParseFileGroupDescriptor(
                        GroupDescriptor({QString::fromLatin1(bad)}, true, 1), true)
                        .isEmpty())
            << bad;
}

// 0xDC00 is a low surrogate with no high one before it, so the name is not valid UTF-16. The ".."
// parts must still be refused, and a name that stays below the drop folder must come back
// unchanged.
TEST(ClipboardFilesTest, GroupDescriptorNamesWithALoneSurrogateAreCheckedPartByPart)
{
    const QString lone(QChar(0xDC00));
    EXPECT_TRUE(TClipboardFiles::ParseFileGroupDescriptor(
                    GroupDescriptor({QStringLiteral("..\\..\\evil") + lone}, true, 1), true)
                    .isEmpty());
    const QString below = QStringLiteral("sub\\a") + lone;
    EXPECT_EQ(TClipboardFiles::ParseFileGroupDescriptor(GroupDescriptor({below}, true, 1), true),
              QStringList{below});
}

} // namespace
} // namespace kiv
