/*
 * Checks the ordering functions against fixed expectations and against each other. Each name case
 * runs through both CompareLogical and the plain order of LogicalSortKey. Random names check that
 * the two never disagree and that CompareLogical is antisymmetric. Value cases are checked in both
 * directions, and SortKey cases show which field outranks which.
 */
#include "core/platform/SortOrder.h"

#include <gtest/gtest.h>
#include <random>

namespace kiv::pf {
namespace {

// One pair of names and the CompareLogical result they must give.
struct TLogicalCase
{
    const char16_t* A;
    const char16_t* B;
    int Order;
};

TEST(SortOrderTest, NamesOrderNaturally)
{
    // The 20-digit pair is beyond uint64_t yet yields 1, because runs compare as text by length
    // and then by digits; "x02"/"x2" and "000"/"0" show that leading zeros are ignored.
    const TLogicalCase cases[] = {
        {u"x2", u"x10", -1},
        {u"x10", u"x2", 1},
        {u"x02", u"x2", 0},
        {u"File2", u"file10", -1},
        {u"abc", u"ABC", 0},
        {u"a", u"ab", -1},
        {u"a1b", u"a1", 1},
        {u"9", u"a", -1},
        {u"a9z", u"a10", -1},
        {u"a.txt", u"a1.txt", -1},
        {u"x 5", u"x 40", -1},
        {u"000", u"0", 0},
        {u"18446744073709551616", u"18446744073709551615", 1},
        {u"é", u"É", 0},
        {u"", u"a", -1},
        {u"", u"", 0},
    };
    for (const TLogicalCase& c : cases) {
        const QString a = QString::fromUtf16(c.A);
        const QString b = QString::fromUtf16(c.B);
        EXPECT_EQ(CompareLogical(a, b), c.Order) << a.toStdString() << " / " << b.toStdString();
        // The sign of the key comparison must match the expected result as well, so the two
        // functions cannot drift apart on these cases.
        const int byKey = LogicalSortKey(a).compare(LogicalSortKey(b));
        EXPECT_EQ((byKey > 0) - (byKey < 0), c.Order)
            << a.toStdString() << " / " << b.toStdString();
    }
}

// The keys order any two names exactly as the comparison does: names made of the characters
// that matter (digits and zeros, letters of both cases, what sorts around '0', another script's
// digit), many random pairs.
TEST(SortOrderTest, KeysOrderAsTheComparisonDoes)
{
    // '0' is listed twice, which doubles its chance of being picked.
    const char16_t alphabet[] = u"0019aAzZ ./:é\u0663";
    // A fixed seed draws the same pairs on every run, so a failure repeats.
    std::mt19937 random(7);
    // Lengths start at 0, so empty names are included.
    std::uniform_int_distribution<int> length(0, 6);
    // std::size counts the terminating null unit, so size - 2 is the index of the last real
    // character.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 2);
    const auto name = [&] {
        QString text;
        for (int i = length(random); i > 0; --i)
            text += QChar(alphabet[pick(random)]);
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString a = name();
        const QString b = name();
        const int byKey = LogicalSortKey(a).compare(LogicalSortKey(b));
        ASSERT_EQ((byKey > 0) - (byKey < 0), CompareLogical(a, b))
            << a.toStdString() << " / " << b.toStdString();
        // Swapping the names must negate the result.
        ASSERT_EQ(CompareLogical(a, b), -CompareLogical(b, a));
    }
}

TEST(SortOrderTest, ValuesOrderByWhatTheyMean)
{
    const PropVariant none;
    const struct
    {
        PropVariant A;
        PropVariant B;
        int Order;
    } cases[] = {
        {none, std::uint64_t{0}, -1},
        {none, none, 0},
        {std::int32_t{-1}, std::uint64_t{1}, -1},
        {std::uint64_t{UINT64_MAX}, std::int64_t{INT64_MAX}, 1},
        {std::uint64_t{UINT64_MAX}, std::uint64_t{UINT64_MAX - 1}, 1},
        {2.5, std::int32_t{2}, 1},
        {FileTime{5}, FileTime{7}, -1},
        {QStringLiteral("abc"), QStringLiteral("ABD"), -1},
        {QStringLiteral("Text"), QStringLiteral("text"), 0},
        {false, true, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComparePropVariants(c.A, c.B), c.Order) << c.A.index() << " / " << c.B.index();
        // Each case is also checked reversed, so every expected order must be antisymmetric.
        EXPECT_EQ(ComparePropVariants(c.B, c.A), -c.Order);
    }
}

TEST(SortOrderTest, KeysCompareGroupValueNameThenIdentity)
{
    const auto key = [](int pGroup, PropVariant pValue, const char16_t* pName, std::string pId) {
        return SortKey{pGroup, std::move(pValue), LogicalSortKey(QString::fromUtf16(pName)),
                       std::move(pId)};
    };
    // folder has group 0, so it precedes small despite its empty value and later name.
    const SortKey folder = key(0, {}, u"z", "1");
    const SortKey small = key(1, std::uint64_t{3}, u"b", "2");
    // "b" and "B" fold to the same name key, which leaves identity to decide.
    const SortKey smallTwin = key(1, std::uint64_t{3}, u"B", "3");
    const SortKey large = key(1, std::uint64_t{9}, u"a", "4");
    EXPECT_EQ(CompareSortKeys(folder, small), -1);
    // small's value 3 beats large's 9 although its name "b" comes after "a": value outranks name.
    EXPECT_EQ(CompareSortKeys(small, large), -1);
    // Same value and name: two items all the same, told apart by identity only.
    EXPECT_EQ(CompareSortKeys(small, smallTwin), -1);
    EXPECT_EQ(CompareSortKeys(smallTwin, small), 1);
    // The same identity "2" gives 0 although group, value and name all differ.
    EXPECT_EQ(CompareSortKeys(small, key(5, std::uint64_t{1}, u"q", "2")), 0);
}

} // namespace
} // namespace kiv::pf
