/*
 * Finds where a term lies in a text, either by repeated plain index searches or through a compiled
 * regular expression, and passes each hit through AddHit so hits that touch become one range. The
 * search returns nullopt only when the pattern does not compile. CountHitRangesToPaint then
 * decides how many of those ranges the view paints, given a mapping from position to line.
 */
#include "TextHitRanges.h"

#include "core/paths/Pcre.h"

namespace kiv {
namespace {

bool IsWordCharacter(QChar pChar)
{
    return pChar.isLetterOrNumber() || pChar == u'_';
}

// The text edges count as boundaries, so "cat" at 0 in "cat." is whole, while "cat" at 1 in "_cat"
// is not, because "_" is a word character.
bool IsWholeWord(QStringView pText, qsizetype pStart, qsizetype pLength)
{
    const qsizetype end = pStart + pLength;
    return (pStart == 0 || !IsWordCharacter(pText[pStart - 1])) &&
           (end == pText.size() || !IsWordCharacter(pText[end]));
}

// Adds a hit; one that begins where the last range ends makes that range longer.
void AddHit(std::vector<TTextRange>& pRanges, TTextRange pHit)
{
    // Only a hit starting exactly at the last range's end joins it. In "aaaa", "aa" at 1 starts
    // inside the range 0 to 2 and is pushed on its own.
    if (!pRanges.empty() && pRanges.back().End() == pHit.Start)
        pRanges.back().Length += pHit.Length;
    else
        pRanges.push_back(pHit);
}

std::vector<TTextRange> FindPlainHits(QStringView pText, QStringView pTerm,
                                      TTextSearchOptions pOptions, const std::stop_token& pStop)
{
    std::vector<TTextRange> ranges;
    const Qt::CaseSensitivity sensitivity = pOptions.Contains(TTextSearchOption::soIgnoreCase)
                                                ? Qt::CaseInsensitive
                                                : Qt::CaseSensitive;
    const bool wholeWord = pOptions.Contains(TTextSearchOption::soWholeWord);
    // Each search restarts one past the previous hit rather than past its end, so overlapping hits
    // are found. The stop token is checked before each hit is used.
    for (qsizetype at = pText.indexOf(pTerm, 0, sensitivity); at >= 0 && !pStop.stop_requested();
         at = pText.indexOf(pTerm, at + 1, sensitivity)) {
        // Whole-word filtering comes before joining, so a rejected hit never lengthens a range.
        if (!wholeWord || IsWholeWord(pText, at, pTerm.size()))
            AddHit(ranges, {at, pTerm.size()});
    }
    return ranges;
}

} // namespace

std::optional<std::vector<TTextRange>> FindTextHitRanges(QStringView pText, QStringView pTerm,
                                                         TTextSearchOptions pOptions,
                                                         std::stop_token pStop)
{
    // An empty term has no hits whatever the options, so no pattern is compiled for it.
    if (pTerm.isEmpty())
        return std::vector<TTextRange>();
    if (!pOptions.Contains(TTextSearchOption::soRegEx))
        return FindPlainHits(pText, pTerm, pOptions, pStop);
    using TFlag = TPcre::TFlag;
    // soIgnoreCase and soWholeWord are not read on this path: the pattern's flags are fixed.
    const std::optional<TPcre> pattern = TPcre::TryCreate(
        pTerm, {TFlag::pfUnicodeCase, TFlag::pfMultiLine, TFlag::pfNotEmpty, TFlag::pfUtf});
    if (!pattern)
        return std::nullopt;
    std::vector<TTextRange> ranges;
    for (const TTextRange& match : pattern->MatchRanges(pText, pStop))
        AddHit(ranges, match);
    return ranges;
}

qsizetype CountHitRangesToPaint(const std::vector<TTextRange>& pRanges, int pLastVisibleLine,
                                const std::function<int(qsizetype pPosition)>& pLineOf,
                                int pMaxHits)
{
    const auto count = static_cast<qsizetype>(pRanges.size());
    for (qsizetype i = pMaxHits + 1; i < count; ++i) {
        if (pLineOf(pRanges[static_cast<std::size_t>(i)].Start) > pLastVisibleLine)
            return i;
    }
    // No range lies below the view, or there were no more than pMaxHits + 1 ranges, so every range
    // is painted.
    return count;
}

} // namespace kiv
