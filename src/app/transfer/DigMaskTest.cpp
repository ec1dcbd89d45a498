#include "DigMask.h"

#include <gtest/gtest.h>

namespace {

struct TMaskCase
{
    const char16_t* Mask;
    QString Name;
    bool Expected;
};

void PrintTo(const TMaskCase& pCase, std::ostream* pOut)
{
    *pOut << '"' << QString::fromUtf16(pCase.Mask).toStdString() << "\" / \""
          << pCase.Name.left(40).toStdString() << '"';
}

class DigMaskTest : public ::testing::TestWithParam<TMaskCase>
{
};

TEST_P(DigMaskTest, MatchesTheWholeName)
{
    TDigMask mask;
    ASSERT_TRUE(mask.Compile(QStringView(GetParam().Mask)));
    EXPECT_EQ(mask.Matches(GetParam().Name), GetParam().Expected);
}

const QString kLongA = QString(5000, u'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, DigMaskTest,
    ::testing::Values(
        // "*.*" needs a dot.
        TMaskCase{u"*.*", "a.txt", true}, TMaskCase{u"*.*", "README", false},
        TMaskCase{u"*.*", ".profile", true}, TMaskCase{u"*.*", "archive.", true},
        TMaskCase{u"*", "", true}, TMaskCase{u"*", "README", true}, TMaskCase{u"", "", true},
        TMaskCase{u"", "a", false},
        // Whole names only.
        TMaskCase{u"a*b", "ab", true}, TMaskCase{u"a*b", "abc", false},
        TMaskCase{u"a*b*c", "aXbYbZc", true}, TMaskCase{u"*.txt", "a.txt.bak", false},
        TMaskCase{u"?", "a", true}, TMaskCase{u"?", "", false}, TMaskCase{u"?", "ab", false},
        // A "?" right after a "*" adds nothing; a second one does.
        TMaskCase{u"*?", "", true}, TMaskCase{u"a*?", "a", true}, TMaskCase{u"*??", "", false},
        TMaskCase{u"*??", "x", true},
        // Sets, ranges and complements, caseless for a to z.
        TMaskCase{u"[abc]", "b", true}, TMaskCase{u"[abc]", "d", false},
        TMaskCase{u"[a-c]*.txt", "A.TXT", true}, TMaskCase{u"[a-c]*.txt", "b1.txt", true},
        TMaskCase{u"[a-c]*.txt", "d.txt", false}, TMaskCase{u"[A-C]x", "bX", true},
        TMaskCase{u"[!a]", "a", false}, TMaskCase{u"[!a]", "A", false},
        TMaskCase{u"[!a]", "b", true}, TMaskCase{u"[!a-c]?", "dd", true},
        TMaskCase{u"[a-]", "-", true}, TMaskCase{u"[*?]", "?", true},
        TMaskCase{u"[*?]", "x", false},
        // Letters beyond a to z compare exactly.
        TMaskCase{u"README.TXT", "readme.txt", true}, TMaskCase{u"\u00e9", "\u00c9", false},
        TMaskCase{u"\u00e9", "\u00e9", true},
        // A code point is one character: an escaped byte, a surrogate pair.
        TMaskCase{u"caf?.txt", QString::fromUtf16(u"caf\xDCE9.txt"), true},
        TMaskCase{u"caf\xDCE9.*", QString::fromUtf16(u"caf\xDCE9.txt"), true},
        TMaskCase{u"?", QString::fromUtf16(u"\U0001F600"), true},
        TMaskCase{u"??", QString::fromUtf16(u"\U0001F600"), false},
        TMaskCase{u"[\U0001F600-\U0001F64F]", QString::fromUtf16(u"\U0001F601"), true},
        // Many stars on a long name: a correct answer, without trying every split.
        TMaskCase{u"*a*a*a*a*a*a*a*a*b", kLongA, false},
        TMaskCase{u"*a*a*a*a*a*a*a*a*b", kLongA + u'b', true},
        TMaskCase{u"*a?a*a?a*[!b]*b", kLongA, false}));

// A text that cannot be compiled leaves the mask in force.
TEST(DigMaskCompileTest, RefusesBrokenTextsAndKeepsTheMask)
{
    for (const char16_t* broken : {u"[ab", u"[", u"*.[tx", u"[]", u"[!]", u"[c-a]"}) {
        TDigMask mask;
        ASSERT_TRUE(mask.Compile(u"*.txt"));
        EXPECT_FALSE(mask.Compile(QStringView(broken))) << QString::fromUtf16(broken).toStdString();
        EXPECT_TRUE(mask.Matches(u"a.txt"));
        EXPECT_FALSE(mask.Matches(u"a.doc"));
    }
}

} // namespace
