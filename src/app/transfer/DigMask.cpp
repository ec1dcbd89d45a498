#include "DigMask.h"

namespace {

char32_t Fold(char32_t pChar)
{
    return pChar >= U'A' && pChar <= U'Z' ? pChar - U'A' + U'a' : pChar;
}

// The code point at pAt and where the next one starts; a lone surrogate (an escaped byte of an
// undecodable name) is a code point of its own.
char32_t CharAt(QStringView pText, qsizetype pAt, qsizetype& pNext)
{
    const char16_t unit = pText[pAt].unicode();
    if (QChar::isHighSurrogate(unit) && pAt + 1 < pText.size() &&
        QChar::isLowSurrogate(pText[pAt + 1].unicode())) {
        pNext = pAt + 2;
        return QChar::surrogateToUcs4(unit, pText[pAt + 1].unicode());
    }
    pNext = pAt + 1;
    return unit;
}

} // namespace

TDigMask::TDigMask()
{
    fTokens.push_back(TToken{TTokenKind::tkStar});
}

bool TDigMask::Compile(QStringView pText)
{
    std::vector<TToken> tokens;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    qsizetype at = 0;
    while (at < pText.size()) {
        qsizetype next = 0;
        const char32_t c = CharAt(pText, at, next);
        at = next;
        if (c == U'*') {
            if (tokens.empty() || tokens.back().Kind != TTokenKind::tkStar)
                tokens.push_back(TToken{TTokenKind::tkStar});
            if (at < pText.size() && pText[at] == u'?')
                ++at;
            continue;
        }
        if (c == U'?') {
            tokens.push_back(TToken{TTokenKind::tkAny});
            continue;
        }
        if (c != U'[') {
            tokens.push_back(TToken{TTokenKind::tkChar, Fold(c)});
            continue;
        }
        TToken set{TTokenKind::tkSet};
        set.First = static_cast<int>(ranges.size());
        if (at < pText.size() && pText[at] == u'!') {
            set.Negated = true;
            ++at;
        }
        bool closed = false;
        while (at < pText.size()) {
            const char32_t low = CharAt(pText, at, next);
            at = next;
            if (low == U']') {
                closed = true;
                break;
            }
            char32_t high = low;
            // "a-z" is a range; a "-" before the closing "]" is itself.
            if (at + 1 < pText.size() && pText[at] == u'-' && pText[at + 1] != u']') {
                high = CharAt(pText, at + 1, next);
                at = next;
                if (high < low)
                    return false;
            }
            ranges.emplace_back(low, high);
        }
        set.Count = static_cast<int>(ranges.size()) - set.First;
        if (!closed || set.Count == 0)
            return false;
        tokens.push_back(set);
    }
    fTokens = std::move(tokens);
    fRanges = std::move(ranges);
    fAll = fTokens.size() == 1 && fTokens[0].Kind == TTokenKind::tkStar;
    return true;
}

bool TDigMask::InSet(const TToken& pToken, char32_t pChar) const
{
    for (int i = pToken.First; i < pToken.First + pToken.Count; ++i) {
        if (pChar >= fRanges[i].first && pChar <= fRanges[i].second)
            return true;
    }
    return false;
}

bool TDigMask::Accepts(const TToken& pToken, char32_t pChar) const
{
    switch (pToken.Kind) {
    case TTokenKind::tkChar:
        return Fold(pChar) == pToken.Char;
    case TTokenKind::tkAny:
        return true;
    case TTokenKind::tkSet: {
        // Caseless: a letter is in the set when either of its cases is.
        bool in = InSet(pToken, pChar);
        if (!in && pChar >= U'a' && pChar <= U'z')
            in = InSet(pToken, pChar - U'a' + U'A');
        else if (!in && pChar >= U'A' && pChar <= U'Z')
            in = InSet(pToken, pChar - U'A' + U'a');
        return in != pToken.Negated;
    }
    case TTokenKind::tkStar:
        break;
    }
    return false;
}

bool TDigMask::Matches(QStringView pName) const
{
    if (fAll)
        return true;
    const std::size_t count = fTokens.size();
    std::size_t token = 0;
    qsizetype at = 0;
    // Where to go on after a mismatch: the token after the last star, and the name position
    // that star swallows up to. Returning to the last star alone is enough: anything an earlier
    // star could take, the last one can take as well.
    std::size_t resumeToken = 0;
    qsizetype resumeAt = -1;
    while (at < pName.size()) {
        if (token < count && fTokens[token].Kind == TTokenKind::tkStar) {
            resumeToken = ++token;
            resumeAt = at;
            continue;
        }
        qsizetype next = 0;
        const char32_t c = CharAt(pName, at, next);
        if (token < count && Accepts(fTokens[token], c)) {
            ++token;
            at = next;
            continue;
        }
        if (resumeAt < 0)
            return false;
        CharAt(pName, resumeAt, resumeAt);
        token = resumeToken;
        at = resumeAt;
    }
    while (token < count && fTokens[token].Kind == TTokenKind::tkStar)
        ++token;
    return token == count;
}
