// Feeds arbitrary bytes to the INI reader. Beyond "no crash, no undefined behaviour", it checks
// that writing a document back is stable: the bytes written, read again, are written the same
// and answer every lookup the same; that every key a section lists can be read; and that a value
// written reads back, also after a round trip through bytes.
#include "FuzzCheck.h"
#include "core/base/IniDocument.h"

#include <QStringDecoder>

#include <cstdint>

using kiv::TIniDocument;
using kiv::fuzz::Check;

namespace {

// Names probed per document: lookups scan every line, so a few dozen keep each run short.
constexpr qsizetype kMaxNames = 24;

// UTF-8 text as the document decodes it: a U+FEFF at the start stays (QString::fromUtf8 would
// drop it).
QString Decoded(QByteArrayView pBytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder(pBytes);
}

struct TNames
{
    QStringList Sections;
    QStringList Keys;
};

// Section and key names as they appear in the text, read loosely: they are only what to ask for.
TNames NamesIn(const QByteArray& pBytes)
{
    QByteArray text = pBytes;
    if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(text.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE);
        text = QString(decoder(text.mid(2))).toUtf8();
    }
    TNames names;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype close = line.indexOf(']');
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith('[') && close > 0 && names.Sections.size() < kMaxNames)
            names.Sections.append(Decoded(line.mid(1, close - 1).trimmed()));
        else if (equals > 0 && names.Keys.size() < kMaxNames)
            names.Keys.append(Decoded(line.first(equals).trimmed()));
    }
    return names;
}

bool SameAnswers(const TIniDocument& pA, const TIniDocument& pB, const TNames& pNames)
{
    for (const QString& section : pNames.Sections) {
        if (pA.SectionExists(section) != pB.SectionExists(section) ||
            pA.ReadSectionKeys(section) != pB.ReadSectionKeys(section))
            return false;
        for (const QString& key : pNames.Keys) {
            if (pA.ReadString(section, key) != pB.ReadString(section, key))
                return false;
        }
    }
    return true;
}

void CheckListedKeysRead(const TIniDocument& pDoc, const TNames& pNames)
{
    for (const QString& section : pNames.Sections) {
        for (const QString& key : pDoc.ReadSectionKeys(section)) {
            // A key that is not UTF-8 is listed with U+FFFD and cannot be asked for by that name.
            if (!key.contains(QChar::ReplacementCharacter))
                Check(pDoc.ReadString(section, key).has_value(), "a listed key cannot be read");
        }
    }
}

// The value a written text reads back as: line breaks become blanks, ASCII blanks at the ends
// are not part of a value.
QString StoredValue(const QString& pValue)
{
    QString oneLine = pValue;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    return Decoded(oneLine.toUtf8().trimmed());
}

void CheckWrite(TIniDocument pDoc, const QString& pValue)
{
    pDoc.WriteString(u"fuzz", u"key", pValue);
    const QString expected = StoredValue(pValue);
    Check(pDoc.ReadString(u"fuzz", u"key") == expected, "a written value does not read back");
    const TIniDocument reread = TIniDocument::FromBytes(pDoc.ToBytes());
    Check(reread.ReadString(u"fuzz", u"key") == expected, "a written value is lost in writing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize)
{
    const QByteArray bytes(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(pSize));
    const TIniDocument doc = TIniDocument::FromBytes(bytes);
    const TNames names = NamesIn(bytes);

    const QByteArray written = doc.ToBytes();
    const TIniDocument reread = TIniDocument::FromBytes(written);
    Check(reread.ToBytes() == written, "the written bytes are written differently once read");
    Check(SameAnswers(doc, reread, names), "the written bytes read as another document");
    CheckListedKeysRead(doc, names);
    CheckWrite(doc, Decoded(bytes.right(32)));
    return 0;
}
