#pragma once

// A compiled Perl-compatible regular expression over UTF-16 text, owning its PCRE2 code. Without
// pfUtf the pattern works on code units, so any QString is a valid subject, unpaired surrogates
// included; the family's path patterns are ASCII and work this way. A TPcre is immutable after
// construction and may be used from any number of threads at once (each match uses match data
// and limits of its thread).
//
// Every match runs under limits (backtracking steps, nesting, memory), so that a pattern typed
// by the user that backtracks without end, "(a+)+$" over megabytes, gives up within a few
// milliseconds: a match that runs into a limit counts as no match, and MatchRanges stops there.

#include "core/base/KivSet.h"
#include "core/paths/TextRange.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace kiv {

class TPcre
{
public:
    enum class TFlag
    {
        pfCaseless,  // letters match either case (ASCII letters only, unless pfUnicodeCase)
        pfMultiLine, // "^" and "$" match at every line break too, not only at the ends
        pfNotEmpty,  // an empty string never counts as a match ("a*" finds only runs of "a")
        // The subject is UTF-16 text: a surrogate pair is one character, and an unpaired
        // surrogate matches nothing without making the subject an error.
        pfUtf,
        // Letters beyond ASCII match either case too, and "\w", "\d", "\b" follow Unicode's
        // properties; implies pfCaseless (use with pfUtf for characters outside the BMP).
        pfUnicodeCase,
    };
    using TFlags = TSet<TFlag>;

    // Compiles the pattern; a pattern that does not compile is a programming error and raises
    // EInvalidArgument with PCRE2's message and offset.
    explicit TPcre(QStringView pPattern, TFlags pFlags = {});
    // For patterns the user types: nullopt when the pattern does not compile, with PCRE2's
    // message and offset in pError (when given). Never throws for a bad pattern.
    static std::optional<TPcre> TryCreate(QStringView pPattern, TFlags pFlags = {},
                                          QString* pError = nullptr);
    ~TPcre();
    // A moved-from pattern may only be destroyed or assigned to.
    TPcre(TPcre&& pOther) noexcept;
    TPcre& operator=(TPcre&& pOther) noexcept;
    TPcre(const TPcre&) = delete;
    TPcre& operator=(const TPcre&) = delete;

    // True when the pattern matches somewhere in pSubject (anchor it with \A ... \z for a whole
    // match). A match that runs into the limits counts as no match.
    bool Matches(QStringView pSubject) const;

    // Every match in pSubject, left to right, without overlaps, as UTF-16 positions. An empty
    // match (without pfNotEmpty) is a range of length 0; the search then moves on by one
    // character. Ends early, with the matches found so far, when a match runs into the limits
    // or pStop is requested (checked between matches).
    std::vector<TTextRange> MatchRanges(QStringView pSubject, std::stop_token pStop = {}) const;

private:
    struct TCode;
    explicit TPcre(std::unique_ptr<TCode> pCode);
    static std::unique_ptr<TCode> Compile(QStringView pPattern, TFlags pFlags, QString& pError);

    std::unique_ptr<TCode> fCode;
};

} // namespace kiv
