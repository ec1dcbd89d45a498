/*
 * Tests the column placement rule against a table of cases, then the collection's unique ids,
 * section lookup and Rebuild's sub-item mapping, then the width memory's per-kind slots, negated
 * hidden widths, masking and reset.
 */
#include "core/views/KivShellListColumns.h"

#include "core/base/KivExceptions.h"
#include "core/columns/ShellColumns.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// A column with only its shell index (-1: an application column) and optional pinned place set.
TKivShellListColumn Column(int pShellIndex, int pFixed = -1)
{
    TKivShellListColumn column;
    column.ShellIndex = pShellIndex;
    column.FixedPosition = pFixed;
    return column;
}

// Shown lists the other columns left to right; Position is the expected insert index.
struct TInsertCase
{
    const char* Name;
    std::vector<TKivShellListColumn> Shown;
    TKivShellListColumn New;
    int Position;
};

TEST(KivShellListColumnsTest, ShownColumnsStandInTheFoldersOrder)
{
    // AfterAMovedColumn: keys 0, 3, 1 and a new 2: from the right, 1 is smaller, so 3.
    // ApplicationColumnsLast: keys 0, 320, 2 and a new 320: the unpinned equal key does not count,
    // 2 does, so 3.
    const TInsertCase cases[] = {
        {"BetweenTwo", {Column(0), Column(1), Column(3)}, Column(2), 2},
        {"AfterTheLast", {Column(0), Column(1)}, Column(5), 2},
        {"Empty", {}, Column(4), 0},
        // Even where the user moved columns: after the rightmost smaller key.
        {"AfterAMovedColumn", {Column(0), Column(3), Column(1)}, Column(2), 3},
        {"ApplicationColumnsLast", {Column(0), Column(-1), Column(2)}, Column(-1), 3},
        {"BeforeAnApplicationColumn", {Column(0), Column(-1)}, Column(1), 1},
        // A pinned column keeps its place: a column of the same key goes after it.
        {"AfterAPinnedColumn", {Column(0), Column(-1, 1), Column(2)}, Column(1), 2},
        {"PinnedFirst", {Column(1), Column(2)}, Column(-1, 0), 0},
    };
    for (const TInsertCase& c : cases) {
        // Pointers into c.Shown, which lives through this iteration.
        std::vector<const TKivShellListColumn*> order;
        for (const TKivShellListColumn& column : c.Shown)
            order.push_back(&column);
        EXPECT_EQ(GetColumnInsertPosition(c.New, order), c.Position) << c.Name;
    }
}

TEST(KivShellListColumnsTest, IdsAreUniqueAndRemovedColumnsTakeTheirTextsAlong)
{
    TKivShellListColumns columns;
    // Name becomes SubItemIndex -1 (the caption), Size 0.
    columns.Add(TShellColumns::Name()).ShellIndex = 0;
    columns.Add(TShellColumns::Size()).ShellIndex = 3;
    // The duplicate throws and the collection still has two columns.
    EXPECT_THROW(columns.Add(TShellColumns::Size()), EInvalidArgument);
    // The reference is used before the next Add, since a push can move the columns in the vector.
    TKivShellListColumn& own = columns.Add();
    own.Caption = QStringLiteral("Mine");
    columns.Add(TShellColumns::WriteTime()).ShellIndex = 1;
    // Mine is at index 2, not the first column, so it counts.
    EXPECT_TRUE(columns.HasCustomColumns());
    EXPECT_TRUE(columns.IsCustomColumn(2));
    // Section 3 is SubItemIndex 2 + 1, which is WriteTime at index 3.
    EXPECT_EQ(columns.IndexOfSection(3), 3);
    // Every column so far has SubItemIndex == index - 1.
    EXPECT_FALSE(columns.NeedsRebuild());

    // Size goes: the others move up, each row's texts with them.
    columns[1].Remove = true;
    ASSERT_TRUE(columns.NeedsRebuild());
    // Name kept the caption, Mine's text was sub-item 1 and WriteTime's sub-item 2.
    EXPECT_EQ(columns.Rebuild(false), (std::vector<int>{-1, 1, 2}));
    ASSERT_EQ(columns.Count(), 3);
    EXPECT_EQ(columns[1].Caption, QStringLiteral("Mine"));
    EXPECT_EQ(columns[2].SubItemIndex, 1);
    EXPECT_EQ(columns.IndexOfShellIndex(1), 2);
    EXPECT_FALSE(columns.NeedsRebuild());

    // After an addition the columns are put in the order of their sub-items first.
    columns[1].SubItemIndex = 5;
    // Sorting by sub-item gives Name -1, WriteTime 1, Mine 5, so Mine moves to the end.
    EXPECT_EQ(columns.Rebuild(true), (std::vector<int>{-1, 1, 5}));
    EXPECT_EQ(columns[2].Caption, QStringLiteral("Mine"));

    columns.Clear();
    EXPECT_EQ(columns.Count(), 0);
    // Clear started the counter again, so the first application id is 1 again.
    EXPECT_EQ(columns.Add().ShColumnId, TShellColumns::CreateCustomId(1));
}

TEST(KivShellListColumnsTest, WidthsAreRememberedPerKindOfFolder)
{
    TKivColumnWidthMemory widths;
    constexpr int kTrash = 10;
    EXPECT_EQ(widths.Width(kTrash, 3), TKivColumnWidthMemory::kNeverSet);
    EXPECT_FALSE(widths.WidthToRestore(kTrash, 3));
    // A positive width is a visible column's: nothing to restore.
    widths.SetWidth(kTrash, 3, 140);
    EXPECT_FALSE(widths.WidthToRestore(kTrash, 3)) << "a visible column is not restored";
    // Hidden: its width kept negated, and given back when it is shown.
    widths.SetWidth(kTrash, 3, -140);
    EXPECT_EQ(widths.WidthToRestore(kTrash, 3), 140);
    EXPECT_EQ(widths.Width(0, 3), TKivColumnWidthMemory::kNeverSet) << "another kind of folder";
    // 10 | 128 masked with 127 is 10 again, the same kind.
    EXPECT_EQ(widths.Width(kTrash | 128, 3), -140) << "the kind is the ordinal masked with 127";
    EXPECT_EQ(widths.State(kTrash).SortColumn, TShellColumns::Name());
    widths.State(kTrash).ColumnsInitialised = true;
    widths.Reset(kTrash);
    EXPECT_EQ(widths.Width(kTrash, 3), TKivColumnWidthMemory::kNeverSet);
    EXPECT_FALSE(widths.State(kTrash).ColumnsInitialised);
    // Out of the slots: nothing kept, nothing broken.
    widths.SetWidth(kTrash, 321, 5);
    EXPECT_EQ(widths.Width(kTrash, 321), TKivColumnWidthMemory::kNeverSet);
}

} // namespace
} // namespace kiv
