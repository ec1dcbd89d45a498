// The preview's text work on a 5 MiB text, the largest a preview shows: highlighting a regular
// expression's hits, a plain term's hits, decoding, and how soon a pattern that backtracks
// without end gives up. Baselines in the same run: Qt's QRegularExpression (PCRE2 as well, no
// limits of ours) walking the same matches, a QString::indexOf walk for plain terms, Qt's UTF-8
// decoder, and one plain indexOf pass over the text for the runaway patterns (the cost of merely
// reading the text once).
#include "KivBench.h"
#include "PreviewMeasures.h"
#include "core/paths/Pcre.h"
#include "core/preview/TextEncoding.h"
#include "core/preview/TextHitRanges.h"

#include <QRegularExpression>
#include <QString>

using namespace kiv;
using namespace kiv::bench;

namespace {

constexpr qsizetype kTextSize = 5 * 1024 * 1024;

// Log-like lines with a hit every few lines.
QString LogText()
{
    QString text;
    text.reserve(kTextSize + 200);
    for (int line = 0; text.size() < kTextSize; ++line) {
        text += QStringLiteral("2024-07-12 18:30:%1 worker %2: ").arg(line % 60).arg(line % 7);
        text += line % 5 == 0 ? QStringLiteral("Error: disk quota reached\n")
                              : QStringLiteral("copied file number %1 of the batch\n").arg(line);
    }
    return text;
}

qsizetype QtRegexCount(const QString& pText, const QString& pPattern)
{
    const QRegularExpression expression(
        pPattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption |
                      QRegularExpression::UseUnicodePropertiesOption);
    qsizetype count = 0;
    for (auto it = expression.globalMatch(pText); it.hasNext(); it.next())
        ++count;
    return count;
}

qsizetype IndexOfCount(const QString& pText, const QString& pTerm)
{
    qsizetype count = 0;
    for (qsizetype at = pText.indexOf(pTerm); at >= 0; at = pText.indexOf(pTerm, at + 1))
        ++count;
    return count;
}

} // namespace

void MeasurePreviewText()
{
    const QString text = LogText();
    volatile qsizetype sink = 0;

    const QString pattern = QStringLiteral("error: \\w+");
    const double regex = SecondsPerCall(
        [&] { sink = FindTextHitRanges(text, pattern, {TTextSearchOption::soRegEx})->size(); }, 3);
    const double qtRegex = SecondsPerCall([&] { sink = QtRegexCount(text, pattern); }, 3);
    Bench("preview_regex_hits_5mib", regex * 1000, "ms");
    Ratio("preview_regex_hits_5mib", regex, qtRegex);

    const QString term = QStringLiteral("quota");
    const double plain = SecondsPerCall(
        [&] { sink = FindTextHitRanges(text, term, {TTextSearchOption::soIgnoreCase})->size(); },
        3);
    const double indexOf = SecondsPerCall(
        [&] {
            qsizetype count = 0;
            for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
                 at = text.indexOf(term, at + 1, Qt::CaseInsensitive))
                ++count;
            sink = count;
        },
        3);
    Bench("preview_plain_hits_5mib", plain * 1000, "ms");
    Ratio("preview_plain_hits_5mib", plain, indexOf);

    const QByteArray bytes = text.toUtf8();
    const double decode =
        SecondsPerCall([&] { sink = DecodeText(bytes, false, QLocale::c()).Text.size(); }, 3);
    const double qtDecode = SecondsPerCall([&] { sink = QString::fromUtf8(bytes).size(); }, 3);
    Bench("preview_decode_utf8_5mib", decode * 1000, "ms");
    Ratio("preview_decode_utf8_5mib", decode, qtDecode);

    // One line of 5 MiB on which these backtrack without end: each must give up in milliseconds.
    QString oneLine(kTextSize, u'a');
    oneLine.append(u'!');
    const double scan =
        SecondsPerCall([&] { sink = IndexOfCount(oneLine, QStringLiteral("b")); }, 3);
    const TPcre::TFlags flags{TPcre::TFlag::pfUnicodeCase, TPcre::TFlag::pfMultiLine,
                              TPcre::TFlag::pfNotEmpty, TPcre::TFlag::pfUtf};
    double worst = 0;
    for (const char16_t* runaway : {u"(a+)+$", u"(.*)*x", u"(a|aa)+b"}) {
        const TPcre compiled(runaway, flags);
        worst = std::max(worst,
                         SecondsPerCall([&] { sink = compiled.MatchRanges(oneLine).size(); }, 1));
    }
    Bench("preview_runaway_pattern_worst_5mib", worst * 1000, "ms");
    Ratio("preview_runaway_pattern_worst_5mib", worst, scan);
}
