#include "PathShortening.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace kiv {
namespace {

const QChar kDelimiter = QLatin1Char('/');

// Where the grapheme clusters of pText end: what a user counts as characters, each a place a
// cut may fall. Position k holds the end of cluster k.
std::vector<qsizetype> GraphemeEnds(const QString& pText)
{
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, pText);
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary())
        ends.push_back(end);
    return ends;
}

// The widths of a text's leading parts from one shaping of the whole text on one line: a path
// measured again for each candidate cut would be shaped a dozen times.
class TPrefixWidths
{
public:
    TPrefixWidths(const QString& pText, const QFont& pFont)
        : fLayout(pText, pFont)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        fLayout.setTextOption(option);
        // Kept after the layout: without it each look at a width would shape the text again.
        fLayout.setCacheEnabled(true);
        fLayout.beginLayout();
        fLine = fLayout.createLine();
        fLayout.endLayout();
    }
    TPrefixWidths(const TPrefixWidths&) = delete;
    TPrefixWidths& operator=(const TPrefixWidths&) = delete;

    // The width of the first pLength code units.
    qreal Of(qsizetype pLength) const { return fLine.cursorToX(int(pLength)); }

private:
    QTextLayout fLayout;
    QTextLine fLine;
};

// The first of pCount positions for which pReached holds, pCount when none: a text's leading
// part only grows wider with each character, so the answer is found in a handful of looks
// rather than one per character (a resize lays the caption out again).
template <typename F> qsizetype FirstReached(qsizetype pCount, F&& pReached)
{
    qsizetype low = 0;
    qsizetype high = pCount;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (pReached(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// The leading elements that fit before "../" and the last element; the whole text when not even
// the first element does. The walk from the start stops at the first character that makes the
// accepted elements, the current one with it, "../" and the last element as wide as pWidth.
QString KeepLastElement(const QString& pText, const TPrefixWidths& pWidths, int pWidth,
                        const QFontMetrics& pMetrics)
{
    const QString marker = QStringLiteral("..") + kDelimiter;
    const QString last = pText.mid(pText.lastIndexOf(kDelimiter) + 1);
    const int tail = pMetrics.horizontalAdvance(marker + last);
    const std::vector<qsizetype> ends = GraphemeEnds(pText);
    const auto count = static_cast<qsizetype>(ends.size());
    const qsizetype reached =
        FirstReached(count, [&](qsizetype pAt) { return pWidths.Of(ends[pAt]) + tail >= pWidth; });
    // Delimiters are not measured: the walk stops at the first other character from there.
    qsizetype stop = reached;
    while (stop < count && pText.at(ends[stop] - 1) == kDelimiter)
        ++stop;
    const qsizetype walked = stop == 0 ? 0 : ends[stop - 1];
    if (walked == 0)
        return pText;
    const qsizetype accepted = pText.lastIndexOf(kDelimiter, walked - 1) + 1;
    if (accepted == 0)
        return pText;
    return pText.left(accepted) + marker + last;
}

// pText cut to end in "..." within pWidth: its last three characters go at once (the dots take
// their place), then one at a time while it does not fit, down to a single character. Each
// candidate is measured with its dots: a letter and a dot may sit closer than each alone.
QString CutWithDots(const QString& pText, int pWidth, const QFontMetrics& pMetrics)
{
    const QString dots = QStringLiteral("...");
    const std::vector<qsizetype> ends = GraphemeEnds(pText);
    const qsizetype kept = std::max<qsizetype>(0, static_cast<qsizetype>(ends.size()) - 3);
    const auto lengthOf = [&](qsizetype pCharacters) {
        return pCharacters == 0 ? 0 : ends[pCharacters - 1];
    };
    if (kept < 2)
        return pText.left(lengthOf(kept)) + dots;
    // The longest cut of at least two characters that fits; one character when none does.
    const qsizetype tooLong = FirstReached(kept - 1, [&](qsizetype pAt) {
        return pMetrics.horizontalAdvance(pText.left(lengthOf(pAt + 2)) + dots) > pWidth;
    });
    const qsizetype characters = tooLong == 0 ? 1 : tooLong + 1;
    return pText.left(lengthOf(characters)) + dots;
}

} // namespace

QString ShortenPathToWidth(const QString& pText, int pWidth, const QFont& pFont)
{
    const TPrefixWidths widths(pText, pFont);
    if (widths.Of(pText.size()) <= pWidth)
        return pText;
    const QFontMetrics metrics(pFont);
    QString shortened = KeepLastElement(pText, widths, pWidth, metrics);
    if (metrics.horizontalAdvance(shortened) <= pWidth)
        return shortened;
    return CutWithDots(shortened, pWidth, metrics);
}

} // namespace kiv
