/*
 * Checks CollectTransfer against real files in a temporary folder, reading them through a
 * TProbeFileSystem whose BeforeList hook lets a test act before each listing. The fixture's
 * Collect makes every path relative to the temporary folder and turns each entry into "source ->
 * destination" text, so one string can be compared against the whole result. The cases cover drop
 * order, missing items and links; a destination root that lies inside a dropped folder; and a stop
 * request partway through the walk.
 */
#include "CollectTransfer.h"

#include "ProbeFileSystem.h"
#include "TestDir.h"

#include <QFile>

#include <gtest/gtest.h>
#include <set>
#include <utility>

using kiv::test::TestDir;

namespace {

class CollectTransferTest : public ::testing::Test
{
protected:
    // The entries with fDir's path taken off both ends ("s/photos/a.jpg -> r/photos/a.jpg").
    std::vector<QString> Collect(const QStringList& pDropped, const QString& pRoot,
                                 std::stop_token pStop = {})
    {
        // Both the dropped paths and the root are made absolute under fDir, because
        // CollectTransfer cleans and compares whole paths.
        QStringList dropped;
        for (const QString& path : pDropped)
            dropped << fDir.Join(path);
        std::vector<QString> texts;
        const QString base = fDir.Path() + u'/';
        // Removing base.size() characters assumes every source and destination starts with fDir's
        // path followed by "/", as both do when built from fDir.Join.
        for (const TTransferEntry& entry :
             CollectTransfer(dropped, fDir.Join(pRoot), std::move(pStop), &fFileSystem))
            texts.push_back(QString(entry.Source).remove(0, base.size()) + " -> " +
                            QString(entry.Destination).remove(0, base.size()));
        return texts;
    }

    TestDir fDir;
    TProbeFileSystem fFileSystem;
};

TEST_F(CollectTransferTest, DestinationsStartWithTheDroppedItemsNameInDropOrder)
{
    fDir.CreateFile("s/photos/2020/a.jpg");
    fDir.CreateFile("s/photos/README");
    fDir.CreateFile("s/photos/Makefile");
    fDir.CreateFolder("s/photos/empty");
    fDir.CreateFile("s/one.txt");
    fDir.CreateFolder("r");
    // The link points at the photos folder, so following it would have added three more entries
    // and broken the count of 5 below.
    ASSERT_TRUE(QFile::link(fDir.Join("s/photos"), fDir.Join("s/link")));

    const std::vector<QString> texts =
        Collect({"s/one.txt", "s/photos", "s/missing", "s/link"}, "r");

    // Five entries: one.txt, the three files under photos (README and Makefile are kept because
    // CollectTransfer sets the mask to "*"), and the link. The empty folder and s/missing add
    // nothing.
    ASSERT_EQ(texts.size(), 5U);
    EXPECT_EQ(texts.front(), "s/one.txt -> r/one.txt");
    // A link to a folder is one file: never followed.
    EXPECT_EQ(texts.back(), "s/link -> r/link");
    // The folder's files come in listing order, which is not fixed, so they are compared as a set.
    const std::set<QString> folder(texts.begin() + 1, texts.end() - 1);
    EXPECT_EQ(folder, (std::set<QString>{"s/photos/2020/a.jpg -> r/photos/2020/a.jpg",
                                         "s/photos/README -> r/photos/README",
                                         "s/photos/Makefile -> r/photos/Makefile"}));
}

TEST_F(CollectTransferTest, ARootInsideADroppedFolderIsNotWalked)
{
    fDir.CreateFile("f/x.txt");
    fDir.CreateFile("f/in/y.txt");
    fDir.CreateFile("f/in/f/old.txt");

    // The root cleans to "f/in", which the walk of "f" reports as a folder and does not enter.
    // y.txt and in/f/old.txt are left out, and x.txt keeps "f/" after the cut and lands in f/in/f.
    const std::vector<QString> texts = Collect({"f"}, "f/in/");

    EXPECT_EQ(std::set<QString>(texts.begin(), texts.end()),
              (std::set<QString>{"f/x.txt -> f/in/f/x.txt"}));
}

TEST_F(CollectTransferTest, AStopDuringTheWalkEndsItWithNothing)
{
    for (int i = 0; i < 20; ++i)
        fDir.CreateFile(QStringLiteral("f/%1/x.txt").arg(i));
    std::stop_source stop;
    int listings = 0;
    // Listing 1 is f, listing 2 its first subfolder, and listing 3 the second subfolder. The stop
    // is requested just before that third listing, so the next report in each level cancels it.
    fFileSystem.BeforeList = [&](const QString&) {
        if (++listings == 3)
            stop.request_stop();
    };

    // "f/1" is never walked: the loop over dropped paths sees the stop before it starts and
    // returns an empty result.
    EXPECT_TRUE(Collect({"f", "f/1"}, "r", stop.get_token()).empty());
    // Each level gave up at once instead of listing the other folders.
    EXPECT_EQ(listings, 3);
}

} // namespace
