#include "TextHitRanges.h"

#include <gtest/gtest.h>
#include <ostream>

namespace kiv {
namespace {

using TOption = TTextSearchOption;
using TRanges = std::vector<TTextRange>;

struct THitCase
{
    const char* Name;
    const char16_t* Text;
    const char16_t* Term;
    TTextSearchOptions Options;
    TRanges Expected;
};

void PrintTo(const THitCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class TextHitRanges : public testing::TestWithParam<THitCase>
{
};

TEST_P(TextHitRanges, FindsTheRangesTheViewPaints)
{
    const THitCase& c = GetParam();
    const std::optional<TRanges> found = FindTextHitRanges(c.Text, c.Term, c.Options);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), c.Expected.size());
    for (std::size_t i = 0; i < found->size(); ++i) {
        EXPECT_EQ((*found)[i].Start, c.Expected[i].Start) << "range " << i;
        EXPECT_EQ((*found)[i].Length, c.Expected[i].Length) << "range " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextHitRanges,
    testing::Values(
        // Plain terms.
        THitCase{"adjacent hits are one range", u"abab", u"ab", {}, {{0, 4}}},
        THitCase{"separate hits", u"ab ab", u"ab", {}, {{0, 2}, {3, 2}}},
        // Each search starts one past the previous hit, so overlapping hits are found too; only
        // a hit starting exactly at a range's end joins it.
        THitCase{"overlapping hits", u"aaaa", u"aa", {}, {{0, 2}, {1, 2}, {2, 2}}},
        THitCase{"case sensitive", u"Ab ab", u"ab", {}, {{3, 2}}},
        THitCase{"ignore case", u"Ab \u00C4B", u"\u00E4b", {TOption::soIgnoreCase}, {{3, 2}}},
        THitCase{
            "whole words", u"cat cats _cat cat", u"cat", {TOption::soWholeWord}, {{0, 3}, {14, 3}}},
        THitCase{"whole word beside punctuation and line breaks",
                 u"(cat)\ncat",
                 u"cat",
                 {TOption::soWholeWord},
                 {{1, 3}, {6, 3}}},
        // Positions are the view's: a line break is one "\n".
        THitCase{"positions after line breaks", u"a\nb\nab", u"b", {}, {{2, 1}, {5, 1}}},
        THitCase{"empty term", u"abc", u"", {}, {}},
        // Regular expressions always ignore case, whatever soIgnoreCase says.
        THitCase{"regex ignores case", u"AB ab", u"a.", {TOption::soRegEx}, {{0, 2}, {3, 2}}},
        THitCase{"regex ignores case beyond ascii",
                 u"\u00C4 \u00E4",
                 u"\u00E4",
                 {TOption::soRegEx},
                 {{0, 1}, {2, 1}}},
        THitCase{"regex joins adjacent matches",
                 u"abab xab",
                 u"ab",
                 {TOption::soRegEx},
                 {{0, 4}, {6, 2}}},
        THitCase{"regex anchors per line",
                 u"ab\nab\nxab",
                 u"^ab$",
                 {TOption::soRegEx},
                 {{0, 2}, {3, 2}}},
        THitCase{"regex never empty", u"baab", u"a*", {TOption::soRegEx}, {{1, 2}}},
        THitCase{"regex ignores whole words",
                 u"cats",
                 u"cat",
                 {TOption::soRegEx, TOption::soWholeWord},
                 {{0, 3}}}));

TEST(TextHitRangesRules, PatternThatDoesNotCompileGivesNoRanges)
{
    EXPECT_FALSE(FindTextHitRanges(u"abc", u"(a", {TOption::soRegEx}).has_value());
    EXPECT_FALSE(FindTextHitRanges(u"abc", u"[", {TOption::soRegEx}).has_value());
    // The same text as a plain term is just text.
    EXPECT_EQ(FindTextHitRanges(u"x(ay", u"(a", {}), (TRanges{{1, 2}}));
}

// 200 hits, one per line, over a view that shows lines 0 to 19: the first 51 are painted, and
// after them only those up to the last visible line. Here the first 51 reach further than the
// view, so exactly 51.
TEST(TextHitRangesRules, PaintsTheFirstHitsAndThenOnlyUpToTheLastVisibleLine)
{
    TRanges oneHitPerLine;
    for (int i = 0; i < 200; ++i)
        oneHitPerLine.push_back({i * 10, 3});
    const auto lineOf = [](qsizetype pPosition) { return static_cast<int>(pPosition / 10); };
    EXPECT_EQ(CountHitRangesToPaint(oneHitPerLine, 19, lineOf), 51);
    // Ten hits per line: lines 0 to 19 hold 200 hits, all visible, so all are painted.
    const auto tenPerLine = [](qsizetype pPosition) { return static_cast<int>(pPosition / 100); };
    EXPECT_EQ(CountHitRangesToPaint(oneHitPerLine, 19, tenPerLine), 200);
    // Line 10 is the last visible one: the hits of lines 0 to 10 (110) are painted.
    EXPECT_EQ(CountHitRangesToPaint(oneHitPerLine, 10, tenPerLine), 110);
    // Fewer hits than the limit are all painted, wherever they lie.
    EXPECT_EQ(CountHitRangesToPaint(TRanges(30, {500, 1}), 0, lineOf), 30);
    EXPECT_EQ(CountHitRangesToPaint({}, 0, lineOf), 0);
    // The limit is the caller's choice.
    EXPECT_EQ(CountHitRangesToPaint(oneHitPerLine, 0, lineOf, 4), 5);
}

} // namespace
} // namespace kiv
