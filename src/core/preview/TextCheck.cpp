#include "TextCheck.h"

#include "TextEncoding.h"

namespace kiv {
namespace {

// Bytes that do not occur in text: 255 (no text encoding without a byte order mark writes it as
// a leading byte) and the C0 controls except NUL, tab (9), line feed (10) and carriage
// return (13). NUL passes: UTF-16 text without a mark is full of it.
bool IsBinaryByte(unsigned char pByte)
{
    return pByte == 255 || (pByte >= 1 && pByte <= 8) || pByte == 11 || pByte == 12 ||
           (pByte >= 14 && pByte <= 31);
}

} // namespace

bool CanLoadAsText(std::optional<std::uint64_t> pKnownSize, QByteArrayView pFirstBytes)
{
    if (pKnownSize && *pKnownSize > kMaxTextFileSize)
        return false;
    if (ByteOrderMarkSize(pFirstBytes.first(std::min<qsizetype>(4, pFirstBytes.size()))) > 0)
        return true;
    for (const char byte : pFirstBytes.first(std::min(kTextCheckBytes, pFirstBytes.size()))) {
        if (IsBinaryByte(static_cast<unsigned char>(byte)))
            return false;
    }
    return true;
}

} // namespace kiv
