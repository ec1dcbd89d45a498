#include "core/folder/SearchMatch.h"

#include <gtest/gtest.h>
#include <string>

namespace kiv {
namespace {

struct TSearchCase
{
    const char16_t* Query;
    // The name as the file system holds it (UTF-8, or not).
    std::string Name;
    bool Matches;
};

class SearchMatchTest : public ::testing::TestWithParam<TSearchCase>
{
};

TEST_P(SearchMatchTest, MatchesBytesAndText)
{
    const TSearchCase& c = GetParam();
    const TSearchMatch match(QString::fromUtf16(c.Query));
    EXPECT_EQ(match.MatchesBytes(c.Name), c.Matches) << c.Name;
    // Text answers the same for names that are text.
    const QString text = QString::fromUtf8(c.Name.data(), static_cast<qsizetype>(c.Name.size()));
    if (text.toUtf8().toStdString() == c.Name) {
        EXPECT_EQ(match.Matches(text), c.Matches) << c.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queries, SearchMatchTest,
    ::testing::Values(
        // Contained, letters without regard to case.
        TSearchCase{u"port", "Report.txt", true}, TSearchCase{u"PORT", "report.txt", true},
        TSearchCase{u"report", "repor.txt", false}, TSearchCase{u"  port ", "report", true},
        // Query syntax is none: a colon is a character.
        TSearchCase{u"a:b", "xa:by", true}, TSearchCase{u"kind:doc", "x.doc", false},
        // Wildcards take the whole name.
        TSearchCase{u"*.TXT", "notes.txt", true}, TSearchCase{u"*.txt", "notes.txt.bak", false},
        TSearchCase{u"n?tes*", "Notes.md", true}, TSearchCase{u"?otes", "notes.md", false},
        // Beyond ASCII: case-folded text.
        TSearchCase{u"ÄRGER", "ärger.md", true}, TSearchCase{u"ärger", "aerger.md", false},
        TSearchCase{u"über", "Über", true},
        // Names that are no UTF-8 still match an ASCII query, byte for byte.
        TSearchCase{u"caf", std::string("caf\xE9.txt"), true},
        TSearchCase{u"\xE9", std::string("caf\xE9.txt"), false},
        // An empty query matches nothing.
        TSearchCase{u"   ", "anything", false}));

} // namespace
} // namespace kiv
