// Compiles a file mask of the directory digger from the start of the input and matches it against
// the rest as a name. Beyond "no crash, no undefined behaviour", the greedy matcher must agree
// with a plain table over every (mask position, name position) pair read from the same text.
//
// Input: the first byte gives the mask's length in bytes; the mask and then the name follow,
// both read as file names (UTF-8, undecodable bytes escaped).
#include "FuzzCheck.h"
#include "app/transfer/DigMask.h"
#include "core/platform/FileNames.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

std::vector<char32_t> CodePoints(const QString& pText)
{
    std::vector<char32_t> points;
    for (qsizetype i = 0; i < pText.size(); ++i) {
        const char16_t unit = pText[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < pText.size() &&
            QChar::isLowSurrogate(pText[i + 1].unicode())) {
            points.push_back(QChar::surrogateToUcs4(unit, pText[i + 1].unicode()));
            ++i;
        } else {
            points.push_back(unit);
        }
    }
    return points;
}

char32_t Lower(char32_t pChar)
{
    return pChar >= U'A' && pChar <= U'Z' ? pChar + 32 : pChar;
}

char32_t Upper(char32_t pChar)
{
    return pChar >= U'a' && pChar <= U'z' ? pChar - 32 : pChar;
}

// One element of the mask as the rules read it: a star, or one character test.
struct TElement
{
    bool Star = false;
    bool Any = false;
    bool Set = false;
    bool Negated = false;
    char32_t Char = 0;
    std::vector<std::pair<char32_t, char32_t>> Ranges;

    bool Accepts(char32_t pChar) const
    {
        if (Any)
            return true;
        if (!Set)
            return Lower(pChar) == Lower(Char);
        bool in = false;
        for (const auto& [low, high] : Ranges) {
            for (char32_t c : {pChar, Lower(pChar), Upper(pChar)})
                in = in || (c >= low && c <= high);
        }
        return in != Negated;
    }
};

// The elements of a mask that compiled; sets are well formed there.
std::vector<TElement> Elements(const std::vector<char32_t>& pMask)
{
    std::vector<TElement> elements;
    for (std::size_t i = 0; i < pMask.size(); ++i) {
        TElement element;
        if (pMask[i] == U'*') {
            element.Star = true;
            if (i + 1 < pMask.size() && pMask[i + 1] == U'?')
                ++i;
        } else if (pMask[i] == U'?') {
            element.Any = true;
        } else if (pMask[i] == U'[') {
            element.Set = true;
            ++i;
            if (pMask[i] == U'!') {
                element.Negated = true;
                ++i;
            }
            for (; pMask[i] != U']'; ++i) {
                if (i + 2 < pMask.size() && pMask[i + 1] == U'-' && pMask[i + 2] != U']') {
                    element.Ranges.emplace_back(pMask[i], pMask[i + 2]);
                    i += 2;
                } else {
                    element.Ranges.emplace_back(pMask[i], pMask[i]);
                }
            }
        } else {
            element.Char = pMask[i];
        }
        elements.push_back(element);
    }
    return elements;
}

// reach[j] after reading i characters: the first j elements can take exactly those characters.
bool TableMatch(const std::vector<TElement>& pMask, const std::vector<char32_t>& pName)
{
    const std::size_t m = pMask.size();
    std::vector<char> reach(m + 1, 0);
    reach[0] = 1;
    for (std::size_t j = 0; j < m && pMask[j].Star; ++j)
        reach[j + 1] = 1;
    for (char32_t c : pName) {
        std::vector<char> next(m + 1, 0);
        for (std::size_t j = 0; j < m; ++j) {
            if (pMask[j].Star)
                next[j + 1] = next[j + 1] || reach[j + 1]; // the star takes c as well
            else if (reach[j] && pMask[j].Accepts(c))
                next[j + 1] = 1;
        }
        // A star may take nothing after c.
        for (std::size_t j = 0; j < m; ++j)
            if (pMask[j].Star && next[j])
                next[j + 1] = 1;
        reach.swap(next);
    }
    return reach[m] != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize)
{
    if (pSize < 1 || pSize > 4096)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(pData) + 1, pSize - 1);
    const std::size_t split = std::min<std::size_t>(pData[0], bytes.size());
    const QString maskText = kiv::pf::DecodeFileName(bytes.substr(0, split));
    const QString name = kiv::pf::DecodeFileName(bytes.substr(split));

    TDigMask mask;
    const bool compiled = mask.Compile(maskText);
    const bool matches = mask.Matches(name);
    if (!compiled) {
        kiv::fuzz::Check(matches, "a refused mask did not leave the match-all mask");
        return 0;
    }
    const bool expected = TableMatch(Elements(CodePoints(maskText)), CodePoints(name));
    kiv::fuzz::Check(matches == expected, "the matcher disagrees with the table");
    return 0;
}
