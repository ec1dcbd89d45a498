/*
 * Tests for TPcre. They check that it matches by code units when pfUtf is off, that a bad pattern
 * raises or gives nullopt with PCRE2's message, that one pattern works from many threads and
 * survives moves, and a table of MatchRanges cases across the flags. The rest check that runaway
 * patterns end at the match limits and that a stop request ends the search early.
 */
#include "Pcre.h"

#include "core/base/KivExceptions.h"

#include <atomic>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>
#include <vector>

namespace kiv {
namespace {

TEST(Pcre, MatchesCodeUnitsOfAnyText)
{
    // \A and \z anchor the whole subject, and pfCaseless folds "ABC" into [a-z]+. The "." needs
    // exactly one unit after the colon, so "abc:" and the empty view both fail.
    const TPcre pattern(uR"(\A[a-z]+:.\z)", {TPcre::TFlag::pfCaseless});
    EXPECT_TRUE(pattern.Matches(u"ABC:x"));
    EXPECT_FALSE(pattern.Matches(u"abc:"));
    EXPECT_FALSE(pattern.Matches(QStringView()));
    // A lone surrogate is one code unit like any other; no UTF check rejects the subject.
    const char16_t lone[] = {u'a', u'b', u':', 0xD800, 0};
    // Without pfUtf, the "." takes the lone 0xD800 as a single code unit, so "ab:" plus the
    // surrogate is a full match.
    EXPECT_TRUE(pattern.Matches(QStringView(lone)));
    // The empty pattern matches the empty view: an empty subject is not rejected.
    const TPcre empty(u"");
    EXPECT_TRUE(empty.Matches(QStringView()));
}

TEST(Pcre, PatternThatDoesNotCompileRaises)
{
    try {
        TPcre pattern(u"(unclosed");
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidArgument& error) {
        // Offset 9 is the length of "(unclosed", the point where the closing parenthesis should
        // have come.
        EXPECT_TRUE(error.Message().startsWith(u"Regular expression does not compile at 9:"))
            << error.Message().toStdString();
    }
}

TEST(Pcre, OnePatternServesManyThreadsAtOnce)
{
    // Four threads share one const pattern with no locking. (i + t) % 2 alternates valid and
    // invalid text, so every thread sees both answers, and the atomic counts any wrong one.
    const TPcre pattern(uR"(\A(?:[0-9]{1,3}\.){3}[0-9]{1,3}\z)");
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const bool valid = (i + t) % 2 == 0;
                // i % 256 keeps the third part within 0 to 255, so it fits [0-9]{1,3}. The "x" in
                // the invalid text is what [0-9] rejects.
                const QString text = valid ? QStringLiteral("10.0.%1.1").arg(i % 256)
                                           : QStringLiteral("10.0.x%1.1").arg(i);
                if (pattern.Matches(text) != valid)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(Pcre, MovedPatternKeepsWorking)
{
    // After the move, first and later second are only destroyed, as the header allows for
    // moved-from patterns.
    TPcre first(u"b");
    TPcre second(std::move(first));
    EXPECT_TRUE(second.Matches(u"abc"));
    TPcre third(u"z");
    third = std::move(second);
    EXPECT_TRUE(third.Matches(u"abc"));
}

using TFlag = TPcre::TFlag;
using TRanges = std::vector<TTextRange>;

struct TRangesCase
{
    const char* Name;
    const char16_t* Pattern;
    TPcre::TFlags Flags;
    const char16_t* Subject;
    TRanges Expected;
};

// gtest prints this name for a failing parameter instead of the struct's raw bytes.
void PrintTo(const TRangesCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class PcreRanges : public testing::TestWithParam<TRangesCase>
{
};

TEST_P(PcreRanges, FindsEveryMatchAsUtf16Positions)
{
    const TRangesCase& c = GetParam();
    const TPcre pattern(c.Pattern, c.Flags);
    const TRanges found = pattern.MatchRanges(c.Subject);
    // ASSERT rather than EXPECT, so the loop below indexes only within both vectors.
    ASSERT_EQ(found.size(), c.Expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].Start, c.Expected[i].Start) << "match " << i;
        EXPECT_EQ(found[i].Length, c.Expected[i].Length) << "match " << i;
    }
}

// A character outside the BMP: two UTF-16 units, one character in UTF mode.
#define KIV_CLEF u"\U0001D11E"

// For example, "a*" over "baa" finds an empty match at 0 before "b", then "aa" at 1, then an empty
// match at the end, 3. The clef takes units 1 and 2, so "." reports it as {1, 2}.
INSTANTIATE_TEST_SUITE_P(
    Table, PcreRanges,
    testing::Values(
        TRangesCase{"plain", u"ab", {}, u"xxabyab", {{2, 2}, {5, 2}}},
        TRangesCase{"no match", u"q", {}, u"abc", {}},
        TRangesCase{"caseless ascii", u"ab", {TFlag::pfCaseless}, u"AB ab", {{0, 2}, {3, 2}}},
        // Without Unicode case only ASCII letters fold.
        TRangesCase{"ascii caseless keeps accents", u"\u00E4", {TFlag::pfCaseless}, u"\u00C4", {}},
        TRangesCase{"unicode case",
                    u"\u00E4\u00DF",
                    {TFlag::pfUtf, TFlag::pfUnicodeCase},
                    u"x\u00C4\u00DF \u00E4\u00DF",
                    {{1, 2}, {4, 2}}},
        TRangesCase{"unicode word",
                    u"\\w+",
                    {TFlag::pfUtf, TFlag::pfUnicodeCase},
                    u"gr\u00FC\u00DFe, du",
                    {{0, 5}, {7, 2}}},
        TRangesCase{"line anchors only at the ends", u"^b", {}, u"a\nb", {}},
        TRangesCase{
            "multi-line anchors", u"^b$", {TFlag::pfMultiLine}, u"b\na\nb", {{0, 1}, {4, 1}}},
        // Empty matches are ranges of length 0, one per position, unless not-empty is asked for.
        TRangesCase{"empty matches", u"a*", {}, u"baa", {{0, 0}, {1, 2}, {3, 0}}},
        TRangesCase{"not empty", u"a*", {TFlag::pfNotEmpty}, u"baab", {{1, 2}}},
        TRangesCase{
            "not empty never matches the empty pattern", u"", {TFlag::pfNotEmpty}, u"abc", {}},
        // Positions count UTF-16 units; the clef is one character for ".".
        TRangesCase{"utf-16 positions",
                    u".",
                    {TFlag::pfUtf, TFlag::pfNotEmpty},
                    u"a" KIV_CLEF u"b",
                    {{0, 1}, {1, 2}, {3, 1}}},
        TRangesCase{
            "empty matches step over a pair", u"x*", {TFlag::pfUtf}, KIV_CLEF, {{0, 0}, {2, 0}}},
        // An unpaired surrogate is no error in UTF mode: it is just never matched.
        TRangesCase{"unpaired surrogate",
                    u"b",
                    {TFlag::pfUtf},
                    u"a\xD800"
                    u"b\xDC00"
                    u"b",
                    {{2, 1}, {4, 1}}}));

#undef KIV_CLEF

TEST(Pcre, TryCreateAnswersABadPatternWithoutThrowing)
{
    QString error;
    EXPECT_FALSE(TPcre::TryCreate(u"(unclosed", {}, &error).has_value());
    EXPECT_TRUE(error.startsWith(u"Regular expression does not compile at 9:"))
        << error.toStdString();
    // A bad range also yields nullopt when no error text is asked for.
    EXPECT_FALSE(TPcre::TryCreate(u"[z-a]").has_value());
    const std::optional<TPcre> good = TPcre::TryCreate(u"b+", {TFlag::pfNotEmpty});
    ASSERT_TRUE(good.has_value());
    // With pfNotEmpty, "b+" over "abbcb" gives the run at 1 of length 2 and the single "b" at 4.
    EXPECT_EQ(good->MatchRanges(u"abbcb"), (TRanges{{1, 2}, {4, 1}}));
}

// Patterns that backtrack without end over 5 MiB: each gives up at its first hopeless start and
// answers what it found before, instead of running for hours.
TEST(Pcre, RunawayPatternsEndWithNoMoreMatches)
{
    // The line of "a" ends in "!", so none of "$", "x" or "b" can ever succeed, and every start
    // backtracks without end. All flags are set to show the limits hold in UTF and caseless mode
    // too.
    const qsizetype size = 5 * 1024 * 1024;
    QString oneLine(size, u'a');
    oneLine.append(u'!');
    const TPcre::TFlags flags{TFlag::pfCaseless, TFlag::pfMultiLine, TFlag::pfNotEmpty,
                              TFlag::pfUtf, TFlag::pfUnicodeCase};
    for (const char16_t* runaway : {u"(a+)+$", u"(.*)*x", u"(a|aa)+b"}) {
        const TPcre pattern(runaway, flags);
        EXPECT_TRUE(pattern.MatchRanges(oneLine).empty())
            << QString::fromUtf16(runaway).toStdString();
        EXPECT_FALSE(pattern.Matches(oneLine));
    }
    // Matches before the hopeless part are kept.
    QString prefixed = QStringLiteral("x\n") + oneLine;
    // "(.*)*x" matches the "x" at 0 first. The start after the line break fails quickly, but the
    // long line then hits the limits, and the search stops keeping {0, 1}.
    EXPECT_EQ(TPcre(u"(.*)*x", flags).MatchRanges(prefixed), (TRanges{{0, 1}}));
}

TEST(Pcre, MatchRangesStopsWhenAsked)
{
    std::stop_source stop;
    // The stop is requested before the call, so no match is returned even though "aaa" holds
    // three.
    stop.request_stop();
    EXPECT_TRUE(TPcre(u"a").MatchRanges(u"aaa", stop.get_token()).empty());
}

} // namespace
} // namespace kiv
