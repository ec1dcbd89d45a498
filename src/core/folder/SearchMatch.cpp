/*
 * Matches names against a search query whose mode is chosen once in the constructor. A blank query
 * never matches, and a query with * or ? is a wildcard pattern for PathMatchSpec. An all-ASCII
 * query is a case-insensitive substring compared on bytes, and any other query is a case-folded
 * substring. MatchesBytes takes UTF-8 names and keeps the ASCII mode on raw bytes; the other modes
 * decode the name and go through Matches.
 */
#include "core/folder/SearchMatch.h"

#include "core/folder/PathMatchSpec.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

// Only A to Z are lowered; every other byte, UTF-8 continuation bytes included, is returned as it
// is.
constexpr unsigned char LowerAscii(unsigned char pByte)
{
    return pByte >= 'A' && pByte <= 'Z' ? static_cast<unsigned char>(pByte + 32) : pByte;
}

bool IsAscii(const QString& pText)
{
    return std::all_of(pText.begin(), pText.end(),
                       [](QChar pChar) { return pChar.unicode() < 0x80; });
}

} // namespace

TSearchMatch::TSearchMatch(const QString& pQuery)
{
    // Leading and trailing whitespace is trimmed, so a query of only spaces stays Empty.
    const QString query = pQuery.trimmed();
    if (query.isEmpty())
        return;
    if (query.contains(u'*') || query.contains(u'?')) {
        fMode = TMode::Pattern;
        fText = query;
    } else if (IsAscii(query)) {
        fMode = TMode::AsciiContains;
        fAscii = query.toLatin1().toLower().toStdString();
    } else {
        fMode = TMode::FoldedContains;
        fText = query.toCaseFolded();
    }
}

// In this mode fAscii is already lowercase and never empty. For example, with query "ab" and name
// "xAb": at position 1 the byte 'A' equals the upper form of 'a', then 'b' matches, so the result
// is true. Bytes of multi-byte UTF-8 sequences are all 0x80 or above and never equal an ASCII
// query byte.
bool TSearchMatch::AsciiContains(std::string_view pName) const
{
    const std::size_t length = fAscii.size();
    if (pName.size() < length)
        return false;
    // The first letter in both cases picks the places worth comparing at.
    const auto first = static_cast<unsigned char>(fAscii[0]);
    const unsigned char upper = first >= 'a' && first <= 'z' ? first - 32 : first;
    const std::size_t last = pName.size() - length;
    for (std::size_t at = 0; at <= last; ++at) {
        const auto byte = static_cast<unsigned char>(pName[at]);
        if (byte != first && byte != upper)
            continue;
        std::size_t i = 1;
        while (i < length && LowerAscii(static_cast<unsigned char>(pName[at + i])) ==
                                 static_cast<unsigned char>(fAscii[i]))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

bool TSearchMatch::MatchesBytes(std::string_view pName) const
{
    switch (fMode) {
    case TMode::Empty:
        return false;
    case TMode::AsciiContains:
        return AsciiContains(pName);
    case TMode::FoldedContains:
    case TMode::Pattern:
        return Matches(QString::fromUtf8(pName.data(), static_cast<qsizetype>(pName.size())));
    }
    return false;
}

bool TSearchMatch::Matches(const QString& pName) const
{
    switch (fMode) {
    case TMode::Empty:
        return false;
    case TMode::AsciiContains: {
        // A name with non-ASCII characters cannot take the byte scan, so Qt's case-insensitive
        // contains is used instead.
        if (!IsAscii(pName))
            return pName.contains(
                QLatin1String(fAscii.data(), static_cast<qsizetype>(fAscii.size())),
                Qt::CaseInsensitive);
        const QByteArray bytes = pName.toLatin1();
        return AsciiContains(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    case TMode::FoldedContains:
        return pName.toCaseFolded().contains(fText);
    case TMode::Pattern:
        return PathMatchSpec(pName, fText);
    }
    return false;
}

} // namespace kiv
