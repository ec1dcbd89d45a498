/*
 * Table-driven tests for encoding detection and decoding, for the preview's text check, and for
 * the locale-to-code-page map. The tests build UTF-16 and UTF-32 input by hand, so it does not
 * come from the same Qt converters the code under test uses. Each decode case is checked through
 * DecodeText and again through DetectTextEncoding, so that both functions are held to the same
 * choice.
 */
#include "TextEncoding.h"

#include "TextCheck.h"

#include <gtest/gtest.h>
#include <ostream>

namespace kiv {
namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QString kAccented = QStringLiteral("Gr\u00FC\u00DFe \u20AC");

// Writes each UTF-16 code unit as two bytes, high byte first for big-endian; characters outside
// the basic plane stay as their two surrogate units.
QByteArray Utf16(const QString& pText, bool pBigEndian)
{
    QByteArray bytes;
    for (const QChar c : pText) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(pBigEndian ? high : low).append(pBigEndian ? low : high);
    }
    return bytes;
}

// toUcs4 joins surrogate pairs into code points; each is then written as four bytes, least
// significant first.
QByteArray Utf32LE(const QString& pText)
{
    QByteArray bytes;
    for (const char32_t c : pText.toUcs4()) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(static_cast<char>((c >> shift) & 0xFF));
    }
    return bytes;
}

// Encoding is the whole choice, including the code page name that only AnsiCodePage results carry.
struct TDecodeCase
{
    const char* Name;
    QByteArray Bytes;
    bool Truncated;
    QLocale Locale;
    TTextEncodingChoice Encoding;
    QString Text;
};

// Lets googletest print a case by its name instead of its bytes.
void PrintTo(const TDecodeCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class TextDecoding : public testing::TestWithParam<TDecodeCase>
{
};

TEST_P(TextDecoding, ChoosesTheEncodingAndDecodes)
{
    const TDecodeCase& c = GetParam();
    const TDecodedText decoded = DecodeText(c.Bytes, c.Truncated, c.Locale);
    // No row has a byte order mark whose bytes fail, so none may report an error.
    EXPECT_FALSE(decoded.EncodingError);
    // Compared as int, since the enum class has no printer for failure messages.
    EXPECT_EQ(int(decoded.Encoding.Encoding), int(c.Encoding.Encoding));
    EXPECT_EQ(decoded.Encoding.CodePage, c.Encoding.CodePage);
    EXPECT_EQ(decoded.Text, c.Text) << decoded.Text.toStdString();
    // Detection on its own must pick exactly what DecodeText reported.
    EXPECT_EQ(DetectTextEncoding(c.Bytes, c.Truncated, c.Locale), decoded.Encoding);
}

using E = TTextEncoding;
const TTextEncodingChoice kUtf8{E::Utf8, {}};
const TTextEncodingChoice kCp1252{E::AnsiCodePage, "windows-1252"};

// UTF-8 text whose 10,000-byte window ends inside "€": still UTF-8, though bytes follow.
QByteArray Utf8CutAtTheWindow()
{
    // 9,999 bytes of 'a', then the 3-byte euro sign starting at index 9,999, so the 10,000-byte
    // window ends after its first byte. The window is shorter than the bytes, so the cut flag is
    // set, IncompleteUtf8Tail finds a lead byte needing 3 with only 1 present, and it chops that 1
    // byte before the strict check.
    QByteArray bytes(kEncodingCheckBytes - 1, 'a');
    return bytes + QStringLiteral("\u20AC\u00FC").toUtf8();
}

// In "utf-16 cut inside a unit", the 7 characters give 14 bytes after the mark and chopped(1)
// leaves 13. The truncated rest loses 13 % 2 = 1 byte, and 6 whole units remain, which drops the
// final euro sign. The UTF-8 "cut inside a character" case drops the same character through its
// tail check. The code page rows rely on the locale: Japanese and Chinese rows pass the multi-byte
// clean-decode test before the byte-count rule can claim UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, TextDecoding,
    testing::Values(
        // Byte order marks.
        TDecodeCase{"utf-8 mark",
                    "\xEF\xBB\xBF" + kAccented.toUtf8(),
                    false,
                    kEnglish,
                    {E::Utf8Bom, {}},
                    kAccented},
        TDecodeCase{"utf-16 le mark",
                    QByteArray("\xFF\xFE", 2) + Utf16(kAccented, false),
                    false,
                    kEnglish,
                    {E::Utf16LE, {}},
                    kAccented},
        TDecodeCase{"utf-16 be mark",
                    QByteArray("\xFE\xFF", 2) + Utf16(kAccented, true),
                    false,
                    kEnglish,
                    {E::Utf16BE, {}},
                    kAccented},
        TDecodeCase{"utf-32 le mark",
                    QByteArray("\xFF\xFE\0\0", 4) + Utf32LE(kAccented),
                    false,
                    kEnglish,
                    {E::Utf32LE, {}},
                    kAccented},
        TDecodeCase{"utf-16 cut inside a unit",
                    QByteArray("\xFF\xFE", 2) + Utf16(kAccented, false).chopped(1),
                    true,
                    kEnglish,
                    {E::Utf16LE, {}},
                    kAccented.chopped(1)},
        // No mark.
        TDecodeCase{"utf-8 accents", kAccented.toUtf8(), false, kEnglish, kUtf8, kAccented},
        TDecodeCase{"ascii", "plain\ntext", false, QLocale(QLocale::Japanese), kUtf8,
                    QStringLiteral("plain\ntext")},
        TDecodeCase{"utf-8 cut inside a character", kAccented.toUtf8().chopped(1), true, kEnglish,
                    kUtf8, kAccented.chopped(1)},
        TDecodeCase{"utf-8 cut at the window", Utf8CutAtTheWindow(), false, kEnglish, kUtf8,
                    QString(kEncodingCheckBytes - 1, u'a') + QStringLiteral("\u20AC\u00FC")},
        // One broken byte among UTF-8: lead and continuation bytes still say UTF-8.
        TDecodeCase{"mostly utf-8", "\xC3\xBC \xE2\x82\xAC \xFF", false, kEnglish, kUtf8,
                    QStringLiteral("\u00FC \u20AC \uFFFD")},
        // Smart quotes and accents in a Windows file: isolated bytes, the user's code page.
        TDecodeCase{"windows-1252", "caf\xE9 \x93na\xEFve\x94 cr\xE8me", false, kEnglish, kCp1252,
                    QStringLiteral("caf\u00E9 \u201Cna\u00EFve\u201D cr\u00E8me")},
        TDecodeCase{"windows-1252 smart quotes alone", "\x93quoted\x94", false, kEnglish, kCp1252,
                    QStringLiteral("\u201Cquoted\u201D")},
        TDecodeCase{"windows-1252 for the C locale", "na\xEFve", false, QLocale::c(), kCp1252,
                    QStringLiteral("na\u00EFve")},
        // Katakana in Shift_JIS: lead byte 0x83, trail bytes below 0xC0.
        TDecodeCase{"shift_jis",
                    "\x83\x65\x83\x4C\x83\x58\x83\x67 \x83\x74\x83\x40\x83\x43\x83\x8B",
                    false,
                    QLocale(QLocale::Japanese),
                    {E::AnsiCodePage, "Shift_JIS"},
                    QStringLiteral("\u30C6\u30AD\u30B9\u30C8 \u30D5\u30A1\u30A4\u30EB")},
        // Kanji and hiragana bring as many bytes from 129 to 192 as above it, which the byte
        // rule takes for UTF-8; the user's multi-byte code page reads them cleanly, so it wins.
        TDecodeCase{"shift_jis kanji and hiragana",
                    "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC5\x82\xB7",
                    false,
                    QLocale(QLocale::Japanese),
                    {E::AnsiCodePage, "Shift_JIS"},
                    QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3067\u3059")},
        TDecodeCase{"gbk",
                    "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE",
                    false,
                    QLocale(QLocale::Chinese, QLocale::China),
                    {E::AnsiCodePage, "GBK"},
                    QStringLiteral("\u7B80\u4F53\u4E2D\u6587\u6587\u672C")},
        // A head cut after the lead byte of a double-byte character leaves that character out.
        TDecodeCase{"shift_jis cut inside a character",
                    "\x83\x65\x83\x4C\x83",
                    true,
                    QLocale(QLocale::Japanese),
                    {E::AnsiCodePage, "Shift_JIS"},
                    QStringLiteral("\u30C6\u30AD")},
        TDecodeCase{"windows-1251",
                    "\xCF\xF0\xE8\xE2\xE5\xF2",
                    false,
                    QLocale(QLocale::Russian),
                    {E::AnsiCodePage, "windows-1251"},
                    QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442")}));

// Rules outside the table: errors that only a byte order mark can raise, and code page names per
// locale.
TEST(TextEncodingRules, AMarkWhoseEncodingDoesNotDecodeIsAnError)
{
    // A lone high surrogate, then a letter, in UTF-16 LE.
    const TDecodedText broken = DecodeText(QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6), false);
    // Qt's UTF-16 decoder does not flag the lone surrogate; HasUnpairedSurrogate in DecodeMarked
    // is what catches it.
    EXPECT_TRUE(broken.EncodingError);
    EXPECT_EQ(broken.Encoding.Encoding, TTextEncoding::Utf16LE);
    // A whole UTF-8 file with a mark may not end inside a character; a truncated head may.
    const QByteArray cut = "\xEF\xBB\xBF" + kAccented.toUtf8().chopped(1);
    // After the mark, the euro sign is left with 2 of its 3 bytes, so the cut is 2. A whole file
    // (not truncated) with a non-zero cut is an error.
    EXPECT_TRUE(DecodeText(cut, false).EncodingError);
    // As a truncated head, the same 2 bytes are chopped before decoding and nothing is flagged.
    EXPECT_FALSE(DecodeText(cut, true).EncodingError);
}

TEST(TextEncodingRules, CodePageFollowsTheUsersLanguage)
{
    const struct
    {
        QLocale Locale;
        const char* CodePage;
    } cases[] = {
        {QLocale(QLocale::Japanese, QLocale::Japan), "Shift_JIS"},
        {QLocale(QLocale::Chinese, QLocale::China), "GBK"},
        {QLocale(QLocale::Chinese, QLocale::Singapore), "GBK"},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), "Big5"},
        {QLocale(QLocale::Chinese, QLocale::HongKong), "Big5"},
        {QLocale(QLocale::Korean), "windows-949"},
        {QLocale(QLocale::Ukrainian), "windows-1251"},
        {QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia), "windows-1251"},
        {QLocale(QLocale::Greek), "windows-1253"},
        {QLocale(QLocale::Turkish), "windows-1254"},
        {QLocale(QLocale::Hebrew), "windows-1255"},
        {QLocale(QLocale::Arabic), "windows-1256"},
        {QLocale(QLocale::Lithuanian), "windows-1257"},
        {QLocale(QLocale::Vietnamese), "windows-1258"},
        {QLocale(QLocale::Thai), "windows-874"},
        {QLocale(QLocale::Polish), "windows-1250"},
        {QLocale(QLocale::German), "windows-1252"},
    };
    for (const auto& c : cases) {
        // Checks the name table directly, then the name detection actually uses, which would
        // differ if the build fell back to ISO-8859-1.
        EXPECT_EQ(AnsiCodePageName(c.Locale), QByteArray(c.CodePage)) << c.CodePage;
        // This build converts every one of them (through ICU), so none falls back to Latin-1.
        EXPECT_EQ(DetectTextEncoding("\xE9", false, c.Locale).CodePage, QByteArray(c.CodePage))
            << c.CodePage;
    }
}

struct TCheckCase
{
    const char* Name;
    // nullopt stands for a source that cannot tell its size, which skips the size limit.
    std::optional<std::uint64_t> Size;
    QByteArray Bytes;
    bool Text;
};

void PrintTo(const TCheckCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class TextCheck : public testing::TestWithParam<TCheckCase>
{
};

TEST_P(TextCheck, TellsTextFromBinary)
{
    const TCheckCase& c = GetParam();
    EXPECT_EQ(CanLoadAsText(c.Size, c.Bytes), c.Text);
}

// A control byte just past the first 1000 is not looked at.
QByteArray ControlAfterTheCheckedBytes()
{
    // 1,000 bytes of 'a' put the control byte at index 1,000, just past the kTextCheckBytes that
    // CanLoadAsText scans.
    return QByteArray(kTextCheckBytes, 'a') + '\x01';
}

// The size limit is checked before anything else, so even a byte order mark cannot save a file one
// byte over kMaxTextFileSize; exactly kMaxTextFileSize still passes. A mark found in the first
// four bytes accepts the file without the control-byte scan, which is why the UTF-16 mark case
// passes bytes 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Table, TextCheck,
    testing::Values(
        TCheckCase{"text", 5, "hello", true}, TCheckCase{"empty", 0, "", true},
        TCheckCase{"unknown size", std::nullopt, "hello", true},
        TCheckCase{"tab, line breaks and nul", 6, QByteArray("a\tb\r\n\0", 6), true},
        TCheckCase{"form feed", 3, "a\fb", false},
        TCheckCase{"escape", 3,
                   "a\x1b"
                   "b",
                   false},
        TCheckCase{"byte 255", 3,
                   "a\xFF"
                   "b",
                   false},
        TCheckCase{"bell", 1, "\x07", false}, TCheckCase{"vertical tab", 1, "\x0B", false},
        TCheckCase{"utf-16 le mark lets anything pass", 4, "\xFF\xFE\x01\x02", true},
        TCheckCase{"utf-8 mark", 4, "\xEF\xBB\xBF\x0C", true},
        TCheckCase{"control past the checked bytes", 1001, ControlAfterTheCheckedBytes(), true},
        TCheckCase{"largest size", kMaxTextFileSize, "a", true},
        TCheckCase{"too large", kMaxTextFileSize + 1, "a", false},
        TCheckCase{"too large with a mark", kMaxTextFileSize + 1, "\xEF\xBB\xBF", false}));

} // namespace
} // namespace kiv
