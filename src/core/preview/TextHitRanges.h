#pragma once

// Where a search term lies in a previewed text, and which of those places are painted. Pure
// functions over values: any thread (the preview searches on its load worker).

#include "core/base/KivSet.h"
#include "core/paths/TextRange.h"

#include <QStringView>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace kiv {

enum class TTextSearchOption
{
    soIgnoreCase, // plain terms only: a regular expression always ignores case
    soWholeWord,  // plain terms only: a hit needs no letter, digit or "_" on either side
    soRegEx,      // the term is a Perl-compatible regular expression
};
using TTextSearchOptions = TSet<TTextSearchOption>;

// Hits beyond this many are painted only as far as the view shows them: a text with thousands
// of hits stays quick to paint.
inline constexpr int kMaxHitsToHighlight = 50;

// The ranges of pTerm in pText, in order. pText is the text as the view holds it: every line
// break a single "\n" (the caller turns CR LF into LF before showing it), so the positions are
// the view's.
// - A plain term is searched for from position 0, each search one past the previous hit, case
//   sensitive unless soIgnoreCase; a hit that begins where the previous range ends makes that
//   range longer ("ab" in "abab" is one range, 0 to 4).
// - A regular expression matches ignoring case (always), line by line for "^" and "$", never
//   empty; a match that begins where the previous range ends makes that range longer.
// nullopt when the regular expression does not compile; an empty term has no hits. pStop ends
// the search early (checked between hits) with the ranges found so far.
std::optional<std::vector<TTextRange>> FindTextHitRanges(QStringView pText, QStringView pTerm,
                                                         TTextSearchOptions pOptions,
                                                         std::stop_token pStop = {});

// How many of pRanges, from the first, are painted: all of the first pMaxHits + 1, then on until
// the first range whose line (pLineOf its start) lies below pLastVisibleLine. 200 hits over a
// view that shows lines 0 to 19 paint the first 51 and those after them up to line 19.
qsizetype CountHitRangesToPaint(const std::vector<TTextRange>& pRanges, int pLastVisibleLine,
                                const std::function<int(qsizetype pPosition)>& pLineOf,
                                int pMaxHits = kMaxHitsToHighlight);

} // namespace kiv
