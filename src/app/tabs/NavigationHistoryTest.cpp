#include "NavigationHistory.h"

#include "TabsTestFakes.h"

#include <gtest/gtest.h>

namespace {

using tabs::test::TFakeCheck;
using tabs::test::TFakeTree;

struct THistoryFixture
{
    TFakeTree Tree;
    TFakeCheck Check;
    TNavigationHistory History{Tree, Check};

    THistoryFixture()
    {
        Tree.OnChange = [this](const QString& pPath) { History.FolderChanged(pPath); };
        Check.Folders = {"/R", "/X", "/Y", "/a", "/a/", "/a/b", "/"};
    }
    // The user walks the tree through these folders.
    void Visit(const QStringList& pPaths)
    {
        for (const QString& path : pPaths)
            Tree.SelectFolder(path);
    }
    // One press, its folder looked at.
    void Press(char pButton)
    {
        pButton == 'B' ? History.Back() : History.Forward();
        Check.Deliver();
    }
};

struct THistoryCase
{
    const char* Name;
    QStringList Visited;
    // 'B' back, 'F' forward, one press each.
    const char* Presses;
    QStringList Selected;
    int Cursor;
    QString Shown;
    int Entries;
};

class HistoryTest : public ::testing::TestWithParam<THistoryCase>
{
};

TEST_P(HistoryTest, MovesTheCursorAsTheWindowAlwaysHas)
{
    const auto& c = GetParam();
    THistoryFixture f;
    f.Visit(c.Visited);
    f.Tree.Selections.clear();
    for (const char* press = c.Presses; *press; ++press)
        f.Press(*press);
    EXPECT_EQ(f.Tree.Selections, c.Selected);
    EXPECT_EQ(f.History.Cursor(), c.Cursor);
    EXPECT_EQ(f.Tree.Shown, c.Shown);
    EXPECT_EQ(f.History.Entries().size(), c.Entries);
    EXPECT_FALSE(f.Check.Waiting());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryTest,
    ::testing::Values(
        // After ordinary navigation the cursor is the number of entries.
        THistoryCase{"navigationCounts", {"/R", "/X", "/Y"}, "", {}, 3, "/Y", 3},
        // The first Back reselects the folder shown (no change) and leaves the cursor at 1.
        THistoryCase{
            "firstBackReselectsTheShownFolder", {"/R", "/X", "/Y"}, "B", {"/Y"}, 1, "/Y", 3},
        // The second moves to 0, selects R, which is appended (cursor 1), and ends at 0.
        THistoryCase{
            "secondBackLandsOnTheFirst", {"/R", "/X", "/Y"}, "BB", {"/Y", "/R"}, 0, "/R", 4},
        THistoryCase{
            "thirdBackStaysAtTheStart", {"/R", "/X", "/Y"}, "BBB", {"/Y", "/R", "/R"}, 0, "/R", 4},
        // Forward at the last index selects the last entry again and stays there.
        THistoryCase{"forwardAtTheEnd", {"/R", "/X", "/Y"}, "F", {"/Y"}, 2, "/Y", 3},
        THistoryCase{"backThenForward", {"/R", "/X", "/Y"}, "BBF", {"/Y", "/R", "/X"}, 3, "/X", 5},
        THistoryCase{"emptyHistory", {}, "BFB", {}, 0, "", 0},
        THistoryCase{"oneEntry", {"/R"}, "BF", {"/R", "/R"}, 0, "/R", 1}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST(History, AGoneFolderIsNotSelectedAndThePressStillMovesTheCursor)
{
    THistoryFixture f;
    f.Visit({"/R", "/gone", "/Y"});
    f.Tree.Selections.clear();
    f.Press('B');
    f.Press('B');
    // Forward reaches the gone folder: nothing is selected, the cursor moves on.
    f.Press('F');
    EXPECT_EQ(f.Tree.Selections, QStringList({"/Y", "/R"}));
    EXPECT_EQ(f.History.Cursor(), 2);
    EXPECT_EQ(f.Tree.Shown, "/R");
}

TEST(History, ANewerPressReplacesOneStillLooking)
{
    THistoryFixture f;
    f.Visit({"/R", "/X", "/Y"});
    f.Tree.Selections.clear();
    f.History.Back();
    f.History.Back();
    // The first press ended without selecting; only the second selects.
    f.Check.Deliver();
    EXPECT_EQ(f.Tree.Selections, QStringList{"/R"});
    EXPECT_EQ(f.History.Cursor(), 0);
}

struct TUpCase
{
    const char* Name;
    QString Shown;
    QString Selected;
};

class UpTest : public ::testing::TestWithParam<TUpCase>
{
};

TEST_P(UpTest, SelectsTheTextUpToTheLastSeparator)
{
    THistoryFixture f;
    f.Check.Folders.insert("::{A}");
    f.Visit({GetParam().Shown});
    f.Tree.Selections.clear();
    f.History.Up();
    f.Check.Deliver();
    const QStringList expected =
        GetParam().Selected.isEmpty() ? QStringList() : QStringList{GetParam().Selected};
    EXPECT_EQ(f.Tree.Selections, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpTest,
    ::testing::Values(TUpCase{"twoLevels", "/a/b", "/a/"},
                      // The root is its own parent: selected again, nothing changes.
                      TUpCase{"root", "/", "/"}, TUpCase{"parsingName", "::{A}\\{B}", "::{A}"},
                      TUpCase{"parsingNameTop", "::{A}", ""}, TUpCase{"nothingShown", "", ""},
                      TUpCase{"parentGone", "/gone/b", ""}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST(History, UpFromTheRootChangesNothing)
{
    THistoryFixture f;
    f.Visit({"/"});
    f.History.Up();
    f.Check.Deliver();
    EXPECT_EQ(f.History.Entries(), QStringList{"/"});
    EXPECT_EQ(f.History.Cursor(), 1);
}

} // namespace
