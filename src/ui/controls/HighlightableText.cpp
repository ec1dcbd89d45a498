#include "HighlightableText.h"

#include <algorithm>

namespace kiv {

namespace {

// pText with CR LF and lone CR made "\n"; copied in runs between the CRs.
QString NormalisedBreaks(QString pText)
{
    qsizetype carriageReturn = pText.indexOf(u'\r');
    if (carriageReturn < 0)
        return pText;
    const QStringView text(pText);
    QString normalised;
    normalised.reserve(text.size());
    qsizetype from = 0;
    while (carriageReturn >= 0) {
        normalised.append(text.sliced(from, carriageReturn - from));
        normalised.append(u'\n');
        from = carriageReturn + 1;
        if (from < text.size() && text[from] == u'\n')
            ++from;
        carriageReturn = pText.indexOf(u'\r', from);
    }
    normalised.append(text.sliced(from));
    return normalised;
}

// Where a piece of a long line starting at pFrom ends: after the last space in the last eighth
// of kMaxLineLength, else at the length (not between the halves of a surrogate pair).
qsizetype PieceEnd(QStringView pText, qsizetype pFrom)
{
    constexpr qsizetype kLength = THighlightableText::kMaxLineLength;
    const qsizetype limit = pFrom + kLength;
    for (qsizetype at = limit; at > limit - kLength / 8; --at) {
        if (pText[at - 1].isSpace())
            return at;
    }
    return pText[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

} // namespace

THighlightableTextPtr THighlightableText::Create(QString pText)
{
    return std::make_shared<const THighlightableText>(
        TNormalised{NormalisedBreaks(std::move(pText))});
}

THighlightableText::THighlightableText(TNormalised pText)
    : fText(std::move(pText.Text))
{
    const QStringView text(fText);
    qsizetype lineStart = 0;
    fLineStarts.push_back(0);
    for (;;) {
        const qsizetype lineBreak = fText.indexOf(u'\n', lineStart);
        const qsizetype lineEnd = lineBreak < 0 ? text.size() : lineBreak;
        for (qsizetype at = lineStart; lineEnd - at > kMaxLineLength;) {
            at = PieceEnd(text, at);
            fLineStarts.push_back(at);
        }
        if (lineBreak < 0)
            break;
        lineStart = lineBreak + 1;
        fLineStarts.push_back(lineStart);
    }
}

qsizetype THighlightableText::LineEnd(qsizetype pLine) const
{
    if (pLine + 1 >= LineCount())
        return fText.size();
    const qsizetype next = LineStart(pLine + 1);
    // The next line starts after a break, or right after a piece of a long line.
    return fText[next - 1] == u'\n' ? next - 1 : next;
}

QStringView THighlightableText::Line(qsizetype pLine) const
{
    const qsizetype start = LineStart(pLine);
    return QStringView(fText).sliced(start, LineEnd(pLine) - start);
}

qsizetype THighlightableText::LineOfPosition(qsizetype pPos) const
{
    const auto after = std::upper_bound(fLineStarts.begin(), fLineStarts.end(), pPos);
    return std::max<qsizetype>(0, after - fLineStarts.begin() - 1);
}

} // namespace kiv
