#include "TextEncoding.h"

#include <QStringDecoder>

#include <iterator>

namespace kiv {
namespace {

struct TMark
{
    QByteArrayView Bytes;
    QStringConverter::Encoding Converter;
    TTextEncoding Encoding;
    qsizetype UnitSize; // bytes per code unit
};

// UTF-32 LE first: its mark begins with the UTF-16 LE one.
constexpr TMark kMarks[] = {
    {QByteArrayView("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE, TTextEncoding::Utf32LE, 4},
    {QByteArrayView("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE, TTextEncoding::Utf32BE, 4},
    {QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8, TTextEncoding::Utf8Bom, 1},
    {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE, TTextEncoding::Utf16LE, 2},
    {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE, TTextEncoding::Utf16BE, 2},
};

const TMark* MarkOf(QByteArrayView pBytes)
{
    for (const TMark& mark : kMarks) {
        if (pBytes.startsWith(mark.Bytes))
            return &mark;
    }
    return nullptr;
}

// The bytes of an incomplete UTF-8 sequence at the end of pBytes (0 when the end is complete).
qsizetype IncompleteUtf8Tail(QByteArrayView pBytes)
{
    const qsizetype size = pBytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(pBytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

bool IsValidUtf8(QByteArrayView pBytes, bool pCut)
{
    if (pCut)
        pBytes.chop(IncompleteUtf8Tail(pBytes));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Decoding is the strict check: overlong forms, surrogates and stray bytes are errors. (The
    // decoder converts only when its result becomes a string.)
    const QString decoded = utf8.decode(pBytes);
    return !utf8.hasError();
}

// Bytes that failed strict UTF-8 may still be mostly UTF-8 (one damaged character, a file
// joined from two): lead bytes above 192 come with at least as many continuation bytes
// (129 to 192), while a single-byte code page writes accented letters mostly above 192 alone.
bool LooksLikeUtf8(QByteArrayView pBytes)
{
    qsizetype leads = 0;
    qsizetype continuations = 0;
    for (const char byte : pBytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value > 192)
            ++leads;
        else if (value >= 129)
            ++continuations;
    }
    return leads > 0 && continuations > 0 && continuations >= leads;
}

bool HasUnpairedSurrogate(QStringView pText)
{
    for (qsizetype i = 0; i < pText.size(); ++i) {
        if (pText[i].isHighSurrogate() && i + 1 < pText.size() && pText[i + 1].isLowSurrogate())
            ++i;
        else if (pText[i].isSurrogate())
            return true;
    }
    return false;
}

// The text after a byte order mark. Qt's UTF-16 and UTF-32 decoders pass unpaired surrogates
// and a cut last unit through without an error, so those are checked here. Of a truncated head
// the cut unit or character at the end is left out.
void DecodeMarked(const TMark& pMark, QByteArrayView pRest, bool pTruncated, TDecodedText& pOut)
{
    const qsizetype cut =
        pMark.UnitSize > 1 ? pRest.size() % pMark.UnitSize : IncompleteUtf8Tail(pRest);
    if (pTruncated)
        pRest.chop(cut);
    QStringDecoder decoder(pMark.Converter, QStringConverter::Flag::Stateless);
    pOut.Text = decoder.decode(pRest);
    if (pTruncated && !pOut.Text.isEmpty() && pOut.Text.back().isHighSurrogate())
        pOut.Text.chop(1); // the first half of a pair whose second half was not read
    pOut.EncodingError =
        decoder.hasError() || (!pTruncated && cut != 0) || HasUnpairedSurrogate(pOut.Text);
}

} // namespace

qsizetype ByteOrderMarkSize(QByteArrayView pBytes)
{
    const TMark* mark = MarkOf(pBytes);
    return mark ? mark->Bytes.size() : 0;
}

QByteArray AnsiCodePageName(const QLocale& pLocale)
{
    switch (pLocale.language()) {
    case QLocale::Japanese:
        return "Shift_JIS";
    case QLocale::Chinese: {
        const QLocale::Territory territory = pLocale.territory();
        const bool traditional = pLocale.script() == QLocale::TraditionalChineseScript ||
                                 territory == QLocale::Taiwan || territory == QLocale::HongKong ||
                                 territory == QLocale::Macao;
        return traditional ? "Big5" : "GBK";
    }
    case QLocale::Korean:
        return "windows-949";
    case QLocale::Serbian:
        return pLocale.script() == QLocale::LatinScript ? "windows-1250" : "windows-1251";
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Bulgarian:
    case QLocale::Belarusian:
    case QLocale::Macedonian:
        return "windows-1251";
    case QLocale::Greek:
        return "windows-1253";
    case QLocale::Turkish:
        return "windows-1254";
    case QLocale::Hebrew:
        return "windows-1255";
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
        return "windows-1256";
    case QLocale::Lithuanian:
    case QLocale::Latvian:
    case QLocale::Estonian:
        return "windows-1257";
    case QLocale::Vietnamese:
        return "windows-1258";
    case QLocale::Thai:
        return "windows-874";
    case QLocale::Czech:
    case QLocale::Polish:
    case QLocale::Hungarian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
        return "windows-1250";
    default:
        return "windows-1252";
    }
}

namespace {

bool IsMultiByteCodePage(const QByteArray& pName)
{
    return pName == "Shift_JIS" || pName == "GBK" || pName == "Big5" || pName == "windows-949";
}

bool DecodesCleanly(QByteArrayView pBytes, const QByteArray& pCodePage, bool pCut)
{
    // A head cut inside a character keeps the last bytes waiting, not in error.
    QStringDecoder decoder(pCodePage.constData(), pCut ? QStringConverter::Flag::Default
                                                        : QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(pBytes);
    return !decoder.hasError() && !text.contains(QChar::ReplacementCharacter);
}

} // namespace

TTextEncodingChoice DetectTextEncoding(QByteArrayView pBytes, bool pTruncated,
                                       const QLocale& pLocale)
{
    if (const TMark* mark = MarkOf(pBytes))
        return {mark->Encoding, {}};
    const QByteArrayView window = pBytes.first(std::min(kEncodingCheckBytes, pBytes.size()));
    const bool cut = pTruncated || window.size() < pBytes.size();
    if (IsValidUtf8(window, cut))
        return {TTextEncoding::Utf8, {}};
    QByteArray codePage = AnsiCodePageName(pLocale);
    // The code pages beyond Latin-1 come from ICU; a build without it knows only Latin-1.
    if (!QStringDecoder(codePage.constData()).isValid())
        codePage = "ISO-8859-1";
    // Text in a multi-byte code page (Shift_JIS, GBK, Big5, Korean) has the byte pattern the
    // rule below takes for UTF-8, which it is not (it failed the check above): when the user's
    // code page reads it without error, it is in that code page.
    if (IsMultiByteCodePage(codePage) && DecodesCleanly(window, codePage, cut))
        return {TTextEncoding::AnsiCodePage, std::move(codePage)};
    if (LooksLikeUtf8(window))
        return {TTextEncoding::Utf8, {}};
    return {TTextEncoding::AnsiCodePage, std::move(codePage)};
}

TDecodedText DecodeText(QByteArrayView pBytes, bool pTruncated, const QLocale& pLocale)
{
    TDecodedText decoded;
    decoded.Encoding = DetectTextEncoding(pBytes, pTruncated, pLocale);
    if (const TMark* mark = MarkOf(pBytes)) {
        DecodeMarked(*mark, pBytes.sliced(mark->Bytes.size()), pTruncated, decoded);
        return decoded;
    }
    // A truncated head keeps the decoder's state, so that a character cut at the end waits for
    // bytes that never come instead of turning into U+FFFD.
    const QStringConverter::Flags flags =
        pTruncated ? QStringConverter::Flag::Default : QStringConverter::Flag::Stateless;
    QStringDecoder decoder = decoded.Encoding.Encoding == TTextEncoding::AnsiCodePage
                                 ? QStringDecoder(decoded.Encoding.CodePage.constData(), flags)
                                 : QStringDecoder(QStringConverter::Utf8, flags);
    decoded.Text = decoder.decode(pBytes);
    return decoded;
}

} // namespace kiv
