#pragma once

// Which encoding a text file is in, judged from its first bytes, and its text decoded. Pure
// functions over values: any thread (the preview decodes on its load worker).

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>

namespace kiv {

// The encodings a text preview tells apart.
enum class TTextEncoding
{
    Utf8,    // valid UTF-8 without a byte order mark (or bytes that look like UTF-8)
    Utf8Bom, // UTF-8 after its byte order mark
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE,
    // Neither: the legacy code page of the user's language, named in TTextEncodingChoice.
    AnsiCodePage,
};

struct TTextEncodingChoice
{
    TTextEncoding Encoding = TTextEncoding::Utf8;
    // AnsiCodePage only: the converter's name, "windows-1252", "Shift_JIS", ...; "ISO-8859-1"
    // where this build of Qt cannot convert the user's code page.
    QByteArray CodePage;

    friend bool operator==(const TTextEncodingChoice&, const TTextEncodingChoice&) = default;
};

// The first bytes the encoding is judged by.
inline constexpr qsizetype kEncodingCheckBytes = 10000;

// The length of the byte order mark pBytes begin with (UTF-32 LE is told from UTF-16 LE by its
// two zero bytes), 0 when there is none.
qsizetype ByteOrderMarkSize(QByteArrayView pBytes);

// The converter name of the legacy code page of pLocale's language, as the system of its users
// keeps their older files in: Shift_JIS for Japanese, GBK or Big5 for Chinese by territory,
// windows-1251 for Cyrillic languages, ..., windows-1252 for the rest.
QByteArray AnsiCodePageName(const QLocale& pLocale);

// The encoding of a file whose content begins with pBytes; pTruncated: the bytes are only the
// head of a longer file. Judged on the first kEncodingCheckBytes: a byte order mark's encoding;
// else UTF-8 when those bytes are valid UTF-8 (a character cut at the end of a head does not
// count against it); else UTF-8 when there is at least one byte above 192 and at least as many
// bytes from 129 to 192 (lead and continuation bytes, in the proportion UTF-8 writes them);
// else the code page of pLocale.
TTextEncodingChoice DetectTextEncoding(QByteArrayView pBytes, bool pTruncated,
                                       const QLocale& pLocale = QLocale());

struct TDecodedText
{
    QString Text;
    TTextEncodingChoice Encoding;
    // The bytes after a byte order mark do not decode in its encoding: the caller shows that
    // the file does not seem to be a valid text file.
    bool EncodingError = false;
};

// pBytes decoded in the encoding DetectTextEncoding chooses, without the byte order mark. Of a
// truncated head, a character cut at the end is left out. Bytes invalid in UTF-8 or in the
// code page become U+FFFD; only a byte order mark promises an encoding, so only there is it an
// error.
TDecodedText DecodeText(QByteArrayView pBytes, bool pTruncated, const QLocale& pLocale = QLocale());

} // namespace kiv
