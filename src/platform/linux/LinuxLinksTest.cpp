/*
 * Checks the parsers of the link files and of trash info files on literal text, with no file on
 * the disk: which entries are kept or refused, how labels and percent escapes come out, the order
 * of recent entries, and how a trash path is placed under its volume.
 */
#include "LinuxLinks.h"

#include "LinuxTrash.h"

#include <gtest/gtest.h>

namespace kiv::pf::lnx {
namespace {

TEST(LinuxLinksTest, FileUrisBecomeExactPathBytes)
{
    EXPECT_EQ(PathFromFileUri("file:///home/u/a%20b"), "/home/u/a b");
    // A decoded escape stays one raw byte and is not re-encoded as UTF-8; an incomplete escape, as
    // in the last case, is kept as written.
    EXPECT_EQ(PathFromFileUri("file:///caf%E9"), "/caf\xE9");
    EXPECT_EQ(PathFromFileUri("file://localhost/x"), "/x");
    EXPECT_EQ(PathFromFileUri("file://otherhost/x"), "");
    EXPECT_EQ(PathFromFileUri("sftp://host/x"), "");
    EXPECT_EQ(PathFromFileUri("file:///bad%00nul"), "");
    EXPECT_EQ(PathFromFileUri("file:///trailing%2"), "/trailing%2");
}

TEST(LinuxLinksTest, BookmarksKeepLocalEntriesAndLabels)
{
    // A CRLF line, a non-file scheme and an empty line: only the two local entries remain, and the
    // label is everything after the first space.
    const auto links = ParseBookmarks("file:///home/u/Projects Work stuff\r\n"
                                      "sftp://host/share Remote\n"
                                      "\n"
                                      "file:///home/u/My%20Music\n");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].Target, "/home/u/Projects");
    EXPECT_EQ(links[0].Label, "Work stuff");
    EXPECT_EQ(links[1].Target, "/home/u/My Music");
    EXPECT_EQ(links[1].Label, "");
}

TEST(LinuxLinksTest, RecentlyUsedNewestFirst)
{
    // The https entry is skipped although its time is the newest; the remaining order follows the
    // latest of each entry's three times.
    const auto links = ParseRecentlyUsed(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0">
  <bookmark href="file:///old.txt" added="2020-01-01T00:00:00Z" modified="2020-01-01T00:00:00Z" visited="2020-01-01T00:00:00Z"/>
  <bookmark href="https://example.invalid/page" added="2024-01-01T00:00:00Z"/>
  <bookmark href="file:///new%20one.txt" added="2021-01-01T00:00:00Z" modified="2023-06-01T12:00:00.5Z"/>
</xbel>)");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].Target, "/new one.txt");
    EXPECT_EQ(links[1].Target, "/old.txt");
    EXPECT_GT(links[0].Time, links[1].Time);
    // Truncated XML yields no entries at all.
    EXPECT_TRUE(ParseRecentlyUsed("<xbel><bookmark href=").empty());
}

TEST(LinuxLinksTest, TrashInfoPathsAreDecodedAndRelativeToTheVolume)
{
    std::string original;
    std::uint64_t deleted = 0;
    ASSERT_TRUE(ParseTrashInfo("[Trash Info]\nPath=dir/a%20b\nDeletionDate=2024-05-01T10:20:30\n",
                               "/media/u/USB", original, deleted));
    EXPECT_EQ(original, "/media/u/USB/dir/a b");
    EXPECT_NE(deleted, 0u);
    // An absolute Path ignores the volume, and a missing DeletionDate still parses, leaving the
    // time 0.
    ASSERT_TRUE(ParseTrashInfo("[Trash Info]\r\nPath=/abs\r\n", "/", original, deleted));
    EXPECT_EQ(original, "/abs");
    EXPECT_EQ(deleted, 0u);
    EXPECT_FALSE(
        ParseTrashInfo("[Trash Info]\nDeletionDate=2024-05-01T10:20:30\n", "/", original, deleted));
    // What a planted info file may say: nothing is restored to a path cut at a NUL or above
    // the volume.
    for (const char* hostile : {"Path=../../home/u/.bashrc", "Path=dir/../../x", "Path=..",
                                "Path=/home/u/file%00.txt", "Path=ok%00/../../x"}) {
        EXPECT_FALSE(ParseTrashInfo(std::string("[Trash Info]\n") + hostile + "\n", "/media/u/USB",
                                    original, deleted))
            << hostile;
    }
    // ".." is refused only as a whole segment; names that merely contain dots pass.
    ASSERT_TRUE(ParseTrashInfo("[Trash Info]\nPath=a..b/..c\n", "/media/u/USB", original, deleted));
    EXPECT_EQ(original, "/media/u/USB/a..b/..c");
}

} // namespace
} // namespace kiv::pf::lnx
