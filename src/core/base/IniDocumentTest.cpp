/*
 * Tests TIniDocument end to end: bytes are parsed with FromBytes, queried with ReadInteger,
 * ReadString, ReadSectionKeys and SectionExists, changed with the Write, DeleteKey and
 * EraseSection calls, and turned back into bytes with ToBytes. The cases pin down the reading
 * rules: names match without regard to case, the first duplicate key wins, and a value that is not
 * a whole int gives the caller's default. They also pin down the writing rules: the file's byte
 * order mark, text encoding and line break style are kept, and every byte the write does not touch
 * comes back unchanged.
 */
#include "IniDocument.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace kiv {
namespace {

// A byte string with embedded NULs, taken whole from its literal.
template <std::size_t N> QByteArray Bytes(const char (&pText)[N])
{
    // N - 1 drops only the literal's terminating NUL, so NULs inside the text stay; Bytes("a\0b")
    // has N = 4 and gives 3 bytes.
    return QByteArray(pText, qsizetype(N - 1));
}

// One row of the table; Name becomes the test's name through the lambda that closes the
// instantiation, so each must be unique and usable as an identifier.
struct TIntCase
{
    const char* Name;
    QByteArray File;
    int Expected;
};

class IniReadInteger : public ::testing::TestWithParam<TIntCase>
{
};

TEST_P(IniReadInteger, GivesTheValueOrTheDefault)
{
    // Every case reads top in mainform with 50 as the default, so an Expected of 50 means the
    // value was rejected or not found.
    const auto doc = TIniDocument::FromBytes(GetParam().File);
    EXPECT_EQ(doc.ReadInteger(u"mainform", u"top", 50), GetParam().Expected);
}

// "overflow" is out of int range, so it falls back like "12px" and "1.5". In "otherSection", top
// belongs to [other] and the empty [mainform] has none. In "nulBytes", "[main\0form]" does not
// name mainform, so the later section supplies 8, and parsing goes on past the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadInteger,
    ::testing::Values(TIntCase{"plain", "[mainform]\r\ntop=120\r\n", 120},
                      TIntCase{"negative", "[mainform]\ntop=-1080\n", -1080},
                      TIntCase{"blanksAround", "[mainform]\n  top =  7  \n", 7},
                      TIntCase{"caseOfNames", "[MainForm]\nTOP=9\n", 9},
                      TIntCase{"notAnInteger", "[mainform]\ntop=12px\n", 50},
                      TIntCase{"float", "[mainform]\ntop=1.5\n", 50},
                      TIntCase{"overflow", "[mainform]\ntop=99999999999\n", 50},
                      TIntCase{"empty", "[mainform]\ntop=\n", 50},
                      TIntCase{"missingKey", "[mainform]\nleft=3\n", 50},
                      TIntCase{"missingSection", "top=3\n", 50},
                      TIntCase{"otherSection", "[other]\ntop=3\n[mainform]\n", 50},
                      TIntCase{"firstDuplicateWins", "[mainform]\ntop=1\ntop=2\n", 1},
                      TIntCase{"utf8Bom", "\xEF\xBB\xBF[mainform]\r\ntop=33\r\n", 33},
                      TIntCase{"utf16LeBom",
                               Bytes("\xFF\xFE[\0m\0a\0i\0n\0f\0o\0r\0m\0]\0\n\0t\0o\0p\0=\0004\0"),
                               4},
                      TIntCase{"noFinalLineBreak", "[mainform]\ntop=44", 44},
                      TIntCase{"nulBytes", Bytes("[main\0form]\ntop=1\n[mainform]\ntop=8\n"), 8},
                      TIntCase{"binaryGarbage", Bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), 50}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// Three hostile inputs: 256 KiB of random bytes, one 8 MiB line and stray brackets and equals
// signs. Each must read as the default, accept a write, and give the written value back after a
// round trip through ToBytes.
TEST(IniDocument, SurvivesRandomAndHugeInput)
{
    QByteArray noise(256 * 1024, '\0');
    auto* random = QRandomGenerator::global();
    for (char& c : noise)
        c = char(random->bounded(256));
    // 8 * 1024 * 1024 nines is far beyond int range, so ReadInteger must return the default rather
    // than a wrapped number.
    const QByteArray hugeLine = "[mainform]\ntop=" + QByteArray(8 * 1024 * 1024, '9') + "\n";
    for (const QByteArray& bytes : {noise, hugeLine, QByteArray("[\n=\n[]\n]=[\n==\n")}) {
        auto doc = TIniDocument::FromBytes(bytes);
        EXPECT_EQ(doc.ReadInteger(u"mainform", u"top", 50), 50);
        doc.WriteInteger(u"mainform", u"top", 5);
        // Reading back with default 0 proves that the 5 came from the written bytes and not from
        // the default.
        EXPECT_EQ(TIniDocument::FromBytes(doc.ToBytes()).ReadInteger(u"mainform", u"top", 0), 5);
    }
}

// A write to an existing key replaces only its value and keeps the key's own spelling ("Top"). A
// new key goes in after the section's last key, before the blank line. The non-UTF-8 bytes in
// [other] must survive the rewrite untouched.
TEST(IniDocument, WritingKeepsEverythingElseByteForByte)
{
    const QByteArray original = "; settings\r\n"
                                "[other]\r\n"
                                "name=\xFF\xFEnot utf-8\r\n"
                                "\r\n"
                                "[mainform]\r\n"
                                "Top=1\r\n"
                                "left=2\r\n"
                                "\r\n"
                                "[tail]\r\n"
                                "x=y\r\n";
    auto doc = TIniDocument::FromBytes(original);
    doc.WriteInteger(u"mainform", u"top", 10);
    doc.WriteInteger(u"mainform", u"width", 900);
    // width=900 lands after left=2 and before the blank line that separates [mainform] from
    // [tail], and it uses the file's CRLF.
    EXPECT_EQ(doc.ToBytes(), QByteArray("; settings\r\n"
                                        "[other]\r\n"
                                        "name=\xFF\xFEnot utf-8\r\n"
                                        "\r\n"
                                        "[mainform]\r\n"
                                        "Top=10\r\n"
                                        "left=2\r\n"
                                        "width=900\r\n"
                                        "\r\n"
                                        "[tail]\r\n"
                                        "x=y\r\n"));
}

// A lone CR at the very end is a line break: it is not part of the value "v", and it is written
// back as it was.
TEST(IniDocument, ACarriageReturnThatEndsTheFileIsWrittenBack)
{
    const QByteArray original = "[s]\r\nk=v\r";
    const auto doc = TIniDocument::FromBytes(original);
    EXPECT_EQ(doc.ToBytes(), original);
    EXPECT_EQ(doc.ReadString(u"s", u"k"), QStringLiteral("v"));
}

// Only a mark at the very start of the file names its encoding; a later U+FEFF is an ordinary
// character of the key or value.
TEST(IniDocument, AKeyThatStartsWithAByteOrderMarkReadsBackByItsListedName)
{
    const auto doc = TIniDocument::FromBytes("[s]\n\xEF\xBB\xBFkey=\xEF\xBB\xBFvalue\n");
    const QString bom(QChar(0xFEFF));
    const QString key = bom + QStringLiteral("key");
    ASSERT_EQ(doc.ReadSectionKeys(u"s"), QStringList{key});
    EXPECT_EQ(doc.ReadString(u"s", key), bom + QStringLiteral("value"));
    // In UTF-16 as in UTF-8, only the first mark is the file's.
    const auto utf16 = TIniDocument::FromBytes(Bytes("\xFF\xFE\xFF\xFE[\0s\0]\0"));
    // After the UTF-16 mark, the second FF FE pair is a U+FEFF character before "[s]", so that
    // line is not a section header. ToBytes still returns all four mark bytes.
    EXPECT_FALSE(utf16.SectionExists(u"s"));
    EXPECT_EQ(utf16.ToBytes(), Bytes("\xFF\xFE\xFF\xFE[\0s\0]\0"));
}

// An empty document writes CRLF with no mark. "[a]\nk=v" has no final break, so a "\n" goes in
// before the new section. A line break inside a value is written as a space. A UTF-8 mark is kept
// and the text is written as UTF-8.
TEST(IniDocument, WritingCreatesSectionAndKeepsEncodingAndLineBreaks)
{
    auto empty = TIniDocument::FromBytes({});
    empty.WriteInteger(u"mainform", u"top", 50);
    EXPECT_EQ(empty.ToBytes(), QByteArray("[mainform]\r\ntop=50\r\n"));

    auto unix = TIniDocument::FromBytes("[a]\nk=v");
    unix.WriteString(u"b", u"key", QStringLiteral("line\nbreak"));
    EXPECT_EQ(unix.ToBytes(), QByteArray("[a]\nk=v\n[b]\nkey=line break\n"));

    auto bom = TIniDocument::FromBytes("\xEF\xBB\xBF[a]\r\n");
    bom.WriteString(u"a", u"k", QStringLiteral("日本"));
    EXPECT_EQ(bom.ToBytes(), QByteArray("\xEF\xBB\xBF[a]\r\nk=日本\r\n"));

    auto utf16 = TIniDocument::FromBytes(Bytes("\xFF\xFE[\0a\0]\0"));
    utf16.WriteString(u"a", u"k", QStringLiteral("v"));
    // The UTF-16 source holds no line break, so CRLF is used, written as two-byte units after the
    // kept FF FE mark.
    EXPECT_EQ(utf16.ToBytes(), Bytes("\xFF\xFE[\0a\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0"));
}

// ";c=3" is a comment, not a key. DeleteKey matches "A" to "a". EraseSection removes the header
// with all its lines and leaves the other section's bytes as they were.
TEST(IniDocument, KeysDeleteAndErase)
{
    auto doc = TIniDocument::FromBytes("[s]\na=1\n;c=3\nb=2\n[t]\nz=0\n");
    EXPECT_EQ(doc.ReadSectionKeys(u"s"), QStringList({"a", "b"}));
    doc.DeleteKey(u"s", u"A");
    EXPECT_EQ(doc.ReadSectionKeys(u"s"), QStringList({"b"}));
    doc.EraseSection(u"s");
    EXPECT_FALSE(doc.SectionExists(u"s"));
    EXPECT_EQ(doc.ToBytes(), QByteArray("[t]\nz=0\n"));
}

} // namespace
} // namespace kiv
