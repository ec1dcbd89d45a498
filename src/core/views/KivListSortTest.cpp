#include "core/views/KivListSort.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <random>

namespace kiv {
namespace {

// A row of a case: its caption, and what the sort is told of it.
struct TRow
{
    const char* Caption;
    bool FolderLike = false;
    bool Parent = false;
    pf::PropVariant Value = {};
    std::optional<QString> Text = std::nullopt;
    // The folder's value for the column (none: the folder gives no key).
    std::optional<std::uint64_t> FolderValue = std::uint64_t{0};
};

struct TSortCase
{
    const char* Name;
    TListSortSpec Spec;
    std::vector<TRow> Rows;
    QStringList Expected;
};

void PrintTo(const TSortCase& pCase, std::ostream* pStream)
{
    *pStream << pCase.Name;
}

// Keys as a file folder makes them: its column's value, then the name in natural order.
TListSortRecord RecordOf(const TRow& pRow, std::uint32_t pIndex, const TListSortSpec& pSpec)
{
    TListSortRecord record;
    record.Row = pIndex;
    record.ParentItem = pRow.Parent;
    record.FolderLike = pRow.FolderLike;
    record.Value = pRow.Value;
    record.Text = pRow.Text;
    record.Caption = pf::LogicalSortKey(QString::fromUtf8(pRow.Caption));
    if (pRow.FolderValue) {
        pf::SortKey key;
        key.Group = pSpec.ShellIndex == 0 && !pRow.FolderLike ? 1 : 0;
        if (pSpec.ShellIndex != 0)
            key.Value = *pRow.FolderValue;
        key.Name = record.Caption;
        key.Identity = pRow.Caption;
        record.FolderKey = std::move(key);
    }
    return record;
}

class KivListSortTest : public ::testing::TestWithParam<TSortCase>
{
};

TEST_P(KivListSortTest, OrdersRowsAsTheListDoes)
{
    const TSortCase& c = GetParam();
    std::vector<TListSortRecord> records;
    for (std::size_t i = 0; i < c.Rows.size(); ++i)
        records.push_back(RecordOf(c.Rows[i], static_cast<std::uint32_t>(i), c.Spec));
    const auto order = SortListRecords(records, c.Spec);
    ASSERT_TRUE(order);
    QStringList names;
    for (const std::uint32_t row : *order)
        names << QString::fromUtf8(c.Rows[row].Caption);
    EXPECT_EQ(names, c.Expected);
}

TListSortSpec Spec(int pColumn, int pShellIndex, int pDirection)
{
    TListSortSpec spec;
    spec.ColumnIndex = pColumn;
    spec.ShellIndex = pShellIndex;
    spec.Direction = pDirection;
    return spec;
}

TListSortSpec Typed(TListSortSpec pSpec)
{
    pSpec.TypedValues = true;
    return pSpec;
}

TListSortSpec Trash(TListSortSpec pSpec)
{
    pSpec.Trash = true;
    return pSpec;
}

const std::vector<TRow> kFolderAndFiles = {
    {"x10", false}, {"b", true}, {"..", true, true}, {"x2", false}, {"a.zip", false}};

INSTANTIATE_TEST_SUITE_P(
    Cases, KivListSortTest,
    ::testing::Values(
        // The parent first both ways; folders first ascending, last descending.
        TSortCase{
            "NameAscending", Spec(0, 0, 1), kFolderAndFiles, {"..", "b", "a.zip", "x2", "x10"}},
        TSortCase{
            "NameDescending", Spec(0, 0, -1), kFolderAndFiles, {"..", "x10", "x2", "a.zip", "b"}},
        // Equal sizes: natural order of the names, whatever the direction of the ties' column.
        TSortCase{"SizeTiesByName",
                  Spec(3, 3, 1),
                  {{"x10", false, false, {}, {}, 5},
                   {"x2", false, false, {}, {}, 5},
                   {"big", false, false, {}, {}, 9},
                   {"X1", false, false, {}, {}, 5}},
                  {"X1", "x2", "x10", "big"}},
        TSortCase{"SizeDescending",
                  Spec(3, 3, -1),
                  {{"x10", false, false, {}, {}, 5},
                   {"d", true, false, {}, {}, 0},
                   {"big", false, false, {}, {}, 9}},
                  {"big", "x10", "d"}},
        // An application column: rows without its text first, texts in natural order, then
        // captions for equal texts.
        TSortCase{"ApplicationColumn",
                  Spec(4, -1, 1),
                  {{"c", false, false, {}, QString("v10")},
                   {"a", false, false, {}, std::nullopt},
                   {"b", false, false, {}, QString("v2")},
                   {"d", false, false, {}, QString("V2")}},
                  {"a", "b", "d", "c"}},
        // The folder cannot tell (no key, no folder to ask): the column's texts, ignoring case.
        TSortCase{"FailedFolderFallsBackToTexts",
                  Spec(2, 2, 1),
                  {{"one", false, false, {}, QString("Text b"), std::nullopt},
                   {"two", false, false, {}, QString("text A"), std::nullopt}},
                  {"two", "one"}},
        // ... and to the captions where there are no texts.
        TSortCase{"FailedFolderFallsBackToCaptions",
                  Spec(2, 2, 1),
                  {{"n10", false, false, {}, {}, std::nullopt},
                   {"n9", false, false, {}, {}, std::nullopt}},
                  {"n9", "n10"}},
        // Typed values (small lists of the desktop, slow columns): the values alone; equal
        // values keep their places.
        TSortCase{"TypedValues",
                  Typed(Spec(2, 2, 1)),
                  {{"b", false, false, std::uint64_t{20}},
                   {"a", false, false, std::uint64_t{3}},
                   {"c", false, false, {}},
                   {"d", false, false, std::uint64_t{3}}},
                  {"c", "a", "d", "b"}},
        // The Trash's name column: no folder order, the captions.
        TSortCase{
            "TrashNameColumn",
            Trash(Spec(0, 0, 1)),
            {{"z", false, false, {}, {}, std::nullopt}, {"A", false, false, {}, {}, std::nullopt}},
            {"A", "z"}}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST(KivListSortLimitsTest, TypedValuesOnlyForSmallListsOfTheDesktopOrSlowColumns)
{
    EXPECT_TRUE(SortsByTypedValues(kTypedSortLimit, true, false));
    EXPECT_FALSE(SortsByTypedValues(kTypedSortLimit + 1, true, false));
    EXPECT_TRUE(SortsByTypedValues(10, false, true));
    EXPECT_FALSE(SortsByTypedValues(10, false, false));
}

TEST(KivListSortLimitsTest, AStoppedSortGivesNoOrderAndTheApplicationsOrderKeepsTheParentFirst)
{
    std::vector<TListSortRecord> records(10000);
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        records[i].Row = i;
        records[i].Caption = pf::LogicalSortKey(QString::number(i % 97));
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(SortListRecords(records, Spec(0, 0, 1), {}, stop.get_token()));

    records.resize(3);
    records[2].ParentItem = true;
    // The application's order: by row number, reversed by the direction.
    const auto byRow = [](const TListSortRecord& pA, const TListSortRecord& pB) {
        return pA.Row < pB.Row ? -1 : (pA.Row > pB.Row);
    };
    EXPECT_EQ(*SortListRecords(records, Spec(0, 0, -1), byRow),
              (std::vector<std::uint32_t>{2, 1, 0}));
}

// Large lists sort by keys packed ahead of the records: the order must stay the one the
// comparison gives, for names (shared starts, numbers of every length), sizes and dates, both
// ways, with the parent and folders among them.
TEST(KivListSortLimitsTest, PackedKeysKeepTheComparisonsOrder)
{
    std::mt19937 random(3);
    const auto records = [&](int pColumn) {
        std::vector<TListSortRecord> made(3000);
        for (std::uint32_t i = 0; i < made.size(); ++i) {
            TListSortRecord& record = made[i];
            record.Row = i;
            record.ParentItem = i == 1234;
            record.FolderLike = random() % 10 == 0;
            pf::SortKey key;
            key.Group = pColumn == 0 && !record.FolderLike ? 1 : 0;
            // Few distinct values: many ties for the names to break.
            if (pColumn == 3)
                key.Value = std::uint64_t{random() % 50};
            else if (pColumn == 1)
                key.Value = pf::FileTime{(random() % 50) * 10000000};
            key.Name = pf::LogicalSortKey(QStringLiteral("name %1 %2").arg(random() % 300).arg(i));
            key.Identity = std::to_string(i);
            record.FolderKey = std::move(key);
        }
        return made;
    };
    for (const int column : {0, 1, 3}) {
        for (const int direction : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "column " << column << " direction " << direction);
            const std::vector<TListSortRecord> made = records(column);
            const TListSortSpec spec = Spec(column, column, direction);
            std::vector<TListSortRecord> expected = made;
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const TListSortRecord& pA, const TListSortRecord& pB) {
                                 return CompareListRecords(pA, pB, spec) < 0;
                             });
            std::vector<std::uint32_t> rows;
            for (const TListSortRecord& record : expected)
                rows.push_back(record.Row);
            EXPECT_EQ(*SortListRecords(made, spec), rows);
        }
    }
}

} // namespace
} // namespace kiv
