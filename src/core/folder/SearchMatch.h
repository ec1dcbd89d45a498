#pragma once

// Whether a name matches what was typed into a search: without "*" or "?" the name contains the
// query, letters compared without regard to case; with them the whole name matches the pattern
// (PathMatchSpec.h, where ";" also separates patterns). Nothing else in the query has a meaning
// of its own (":" is a character).
//
// Names come as the file system's bytes or as text. An ASCII query compares bytes as they are,
// undecoded, so names that are no valid UTF-8 match too and the walk decodes nothing it passes
// over; any other query compares case-folded text. Immutable after construction: one matcher
// may be shared by the threads of a search.

#include <QString>

#include <array>
#include <string>
#include <string_view>

namespace kiv {

class TSearchMatch
{
public:
    // pQuery is trimmed first; an empty query matches nothing.
    explicit TSearchMatch(const QString& pQuery);

    bool IsEmpty() const { return fMode == TMode::Empty; }
    // A name as the file system holds it (UTF-8 expected, not required).
    bool MatchesBytes(std::string_view pName) const;
    bool Matches(const QString& pName) const;

private:
    enum class TMode
    {
        Empty,
        // Bytes of an ASCII query, lower-cased; the names' ASCII letters are lowered as compared.
        AsciiContains,
        // The case-folded query inside the case-folded name.
        FoldedContains,
        // PathMatchSpec on the whole name.
        Pattern,
    };

    bool AsciiContains(std::string_view pName) const;

    TMode fMode = TMode::Empty;
    std::string fAscii;
    QString fText;
};

} // namespace kiv
