#include "PathShortening.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace kiv {
namespace {

const QChar kDelimiter = QLatin1Char('/');

// pText split into grapheme clusters: what a user counts as characters.
QStringList Graphemes(const QString& pText)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, pText);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result << pText.mid(start, end - start);
        start = end;
    }
    return result;
}

// The leading elements that fit before "../" and the last element; the whole text when not even
// the first element does.
QString KeepLastElement(const QString& pText, int pWidth, const QFontMetrics& pMetrics)
{
    const QString marker = QStringLiteral("..") + kDelimiter;
    const QString last = pText.mid(pText.lastIndexOf(kDelimiter) + 1);
    const int tail = pMetrics.horizontalAdvance(marker + last);
    QString accepted;
    QString current;
    for (const QString& grapheme : Graphemes(pText)) {
        if (grapheme == kDelimiter) {
            accepted += current + kDelimiter;
            current.clear();
            continue;
        }
        if (pMetrics.horizontalAdvance(accepted + current + grapheme) + tail >= pWidth)
            break;
        current += grapheme;
    }
    return accepted.isEmpty() ? pText : accepted + marker + last;
}

} // namespace

QString ShortenPathToWidth(const QString& pText, int pWidth, const QFontMetrics& pMetrics)
{
    if (pMetrics.horizontalAdvance(pText) <= pWidth)
        return pText;
    const QString shortened = KeepLastElement(pText, pWidth, pMetrics);
    if (pMetrics.horizontalAdvance(shortened) <= pWidth)
        return shortened;
    // Cut: three characters at once (the dots take their place), then one at a time.
    const QString ellipsis = QStringLiteral("...");
    QStringList graphemes = Graphemes(shortened);
    graphemes.resize(std::max<qsizetype>(0, graphemes.size() - 3));
    while (graphemes.size() >= 2 &&
           pMetrics.horizontalAdvance(graphemes.join(QString()) + ellipsis) > pWidth)
        graphemes.removeLast();
    return graphemes.join(QString()) + ellipsis;
}

} // namespace kiv
