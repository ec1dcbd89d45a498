#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// The file mask of the directory digger, matched against a whole name: "*" any run of
// characters, "?" one character (nothing when it directly follows a "*"), "[...]" one character
// of a set with ranges "a-z" and "!" for the complement, anything else itself; a to z without
// regard to case. "*.*" needs a dot, unlike the system's own listings. A character is a code
// point: an escaped byte of an undecodable name is one, a surrogate pair is one.
//
// Matching walks the name once per star restart at most (a greedy match with one point to
// return to), so it costs name length × mask length at worst, whatever the mask. A value type;
// its methods may be called from any thread on distinct objects, and const ones concurrently.
class TDigMask
{
public:
    // Matches every name, as "*" does.
    TDigMask();

    // Compiles pText in place of the current mask; false, with the mask unchanged, when the text
    // cannot be compiled (an unclosed "[", an empty set, a range whose ends are reversed).
    bool Compile(QStringView pText);
    bool Matches(QStringView pName) const;

private:
    enum class TTokenKind
    {
        tkChar, // fChar, folded to lower case for a to z
        tkAny,  // "?"
        tkStar, // "*", runs of them collapsed
        tkSet,  // fRanges[fFirst .. fFirst + fCount), the complement when fNegated
    };
    struct TToken
    {
        TTokenKind Kind = TTokenKind::tkChar;
        char32_t Char = 0;
        bool Negated = false;
        int First = 0;
        int Count = 0;
    };

    bool Accepts(const TToken& pToken, char32_t pChar) const;
    bool InSet(const TToken& pToken, char32_t pChar) const;

    std::vector<TToken> fTokens;
    std::vector<std::pair<char32_t, char32_t>> fRanges;
    // The mask is one star: every name matches without looking at it.
    bool fAll = true;
};
