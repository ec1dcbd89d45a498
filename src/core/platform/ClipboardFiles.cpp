#include "core/platform/ClipboardFiles.h"

#include "core/platform/FileNames.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

namespace {

constexpr qsizetype kDropFilesHeader = 20;
constexpr qsizetype kNameOffset = 72;
constexpr qsizetype kNameChars = 260;
constexpr qsizetype kWideRecord = 592;
constexpr qsizetype kAnsiRecord = 332;

std::uint32_t ReadU32(const QByteArray& pData, qsizetype pOffset)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(pData.constData()) + pOffset;
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void WriteU32(QByteArray& pData, qsizetype pOffset, std::uint32_t pValue)
{
    for (int i = 0; i < 4; ++i)
        pData[pOffset + i] = static_cast<char>((pValue >> (8 * i)) & 0xFF);
}

int HexValue(char pChar)
{
    if (pChar >= '0' && pChar <= '9')
        return pChar - '0';
    if (pChar >= 'a' && pChar <= 'f')
        return pChar - 'a' + 10;
    if (pChar >= 'A' && pChar <= 'F')
        return pChar - 'A' + 10;
    return -1;
}

// Appends the bytes of a percent-encoded text to pBytes; false for a cut or invalid escape.
bool PercentDecode(QByteArrayView pText, std::string& pBytes)
{
    const qsizetype size = pText.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (pText[i] != '%') {
            pBytes.push_back(pText[i]);
            continue;
        }
        if (i + 2 >= size)
            return false;
        const int high = HexValue(pText[i + 1]);
        const int low = HexValue(pText[i + 2]);
        if (high < 0 || low < 0)
            return false;
        pBytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// Whether pText is pLower in any letter case (ASCII letters only, as schemes and hosts are).
bool EqualsIgnoringCase(QByteArrayView pText, std::string_view pLower)
{
    if (pText.size() != static_cast<qsizetype>(pLower.size()))
        return false;
    for (qsizetype i = 0; i < pText.size(); ++i) {
        char c = pText[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != pLower[static_cast<std::size_t>(i)])
            return false;
    }
    return true;
}

// A virtual file's name is created below the drop folder: relative paths of "\"-separated
// components are fine, anything that climbs out or names a drive is not.
bool IsSafeRelativeName(const QString& pName)
{
    if (pName.isEmpty())
        return false;
    // Split by hand: a regular expression does not match in text with a lone surrogate, and the
    // name would pass as one harmless part.
    QString separated = pName;
    separated.replace(u'/', u'\\');
    for (const QString& part : separated.split(u'\\')) {
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(u':'))
            return false;
    }
    return true;
}

enum class TUriKind
{
    LocalFile,
    Other,
    Malformed,
};

// The local path of one URI line. pBytes is room for the path's bytes, kept from line to line:
// a list of a hundred thousand files is read at a paste.
TUriKind PathOfUri(QByteArrayView pLine, std::string& pBytes, QString& pPath)
{
    constexpr qsizetype kFile = 5; // "file:"
    // Schemes ignore letter case.
    if (pLine.size() < kFile || !EqualsIgnoringCase(pLine.first(kFile), "file:"))
        return pLine.contains(':') ? TUriKind::Other : TUriKind::Malformed;
    QByteArrayView rest = pLine.sliced(kFile);
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return TUriKind::Malformed;
        const QByteArrayView host = rest.first(slash);
        if (!host.isEmpty() && !EqualsIgnoringCase(host, "localhost"))
            return TUriKind::Malformed;
        rest = rest.sliced(slash);
    }
    if (!rest.startsWith('/'))
        return TUriKind::Malformed;
    pBytes.clear();
    // A NUL cannot be part of a path.
    if (!PercentDecode(rest, pBytes) || pBytes.find('\0') != std::string::npos)
        return TUriKind::Malformed;
    pPath = pf::DecodeFileName(pBytes);
    return TUriKind::LocalFile;
}

// Whether a byte of a path stands for itself in a URI: unreserved characters and "/". Every
// other byte is escaped, so the text is plain ASCII.
constexpr bool IsPlainInUri(unsigned char pByte)
{
    return (pByte >= 'a' && pByte <= 'z') || (pByte >= 'A' && pByte <= 'Z') ||
           (pByte >= '0' && pByte <= '9') || pByte == '-' || pByte == '.' || pByte == '_' ||
           pByte == '~' || pByte == '/';
}

// Appends pPath as a "file://" URI. Written by hand, straight into the buffer: clipboards of a
// hundred thousand files are made at a key press.
void AppendUriOfPath(QByteArray& pOut, const QString& pPath)
{
    static constexpr std::string_view kScheme = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Most paths are plain ASCII: their units are their bytes, with no encoded copy made.
    const std::u16string_view units(reinterpret_cast<const char16_t*>(pPath.utf16()),
                                    static_cast<std::size_t>(pPath.size()));
    const bool ascii =
        std::all_of(units.begin(), units.end(), [](char16_t pUnit) { return pUnit < 0x80; });
    const std::string encoded = ascii ? std::string() : pf::EncodeFileName(pPath);
    const auto escape = [&pOut](const auto& pBytes) {
        // Room for every byte escaped; what is left over is cut off after.
        const qsizetype start = pOut.size();
        pOut.resize(start + static_cast<qsizetype>(kScheme.size() + 3 * pBytes.size()));
        char* out = std::copy(kScheme.begin(), kScheme.end(), pOut.data() + start);
        for (const auto unit : pBytes) {
            const auto byte = static_cast<unsigned char>(unit);
            if (IsPlainInUri(byte)) {
                *out++ = static_cast<char>(byte);
            } else {
                *out++ = '%';
                *out++ = kHex[byte >> 4];
                *out++ = kHex[byte & 15];
            }
        }
        pOut.truncate(out - pOut.constData());
    };
    if (ascii)
        escape(units);
    else
        escape(encoded);
}

// Calls pLine with each line of pData from pStart on, until it answers false: "\n" ends a line,
// and a "\r" before it goes with the spaces around it. Views into pData: a long list is not
// copied line by line.
template <typename F> void ForEachLine(QByteArrayView pData, qsizetype pStart, F pLine)
{
    while (pStart < pData.size()) {
        qsizetype end = pData.indexOf('\n', pStart);
        if (end < 0)
            end = pData.size();
        if (!pLine(pData.sliced(pStart, end - pStart).trimmed()))
            return;
        pStart = end + 1;
    }
}

// The URIs of the lines from pStart on; nullopt when one is malformed.
std::optional<QStringList> PathsOfLines(QByteArrayView pData, qsizetype pStart,
                                        const TUriToPath& pOther)
{
    QStringList paths;
    paths.reserve(std::count(pData.begin() + pStart, pData.end(), '\n') + 1);
    std::string bytes;
    bool malformed = false;
    ForEachLine(pData, pStart, [&](QByteArrayView pLine) {
        if (pLine.isEmpty() || pLine.startsWith('#'))
            return true;
        QString path;
        switch (PathOfUri(pLine, bytes, path)) {
        case TUriKind::LocalFile:
            paths.append(std::move(path));
            break;
        case TUriKind::Other:
            if (pOther) {
                if (std::optional<QString> mapped = pOther(pLine.toByteArray()))
                    paths.append(std::move(*mapped));
            }
            break;
        case TUriKind::Malformed:
            malformed = true;
            return false;
        }
        return true;
    });
    if (malformed)
        return std::nullopt;
    return paths;
}

} // namespace

QStringList TClipboardFiles::ParseUriList(const QByteArray& pData, const TUriToPath& pOther)
{
    return PathsOfLines(pData, 0, pOther).value_or(QStringList());
}

QByteArray TClipboardFiles::BuildUriList(const QStringList& pPaths)
{
    QByteArray data;
    qsizetype size = 0;
    for (const QString& path : pPaths)
        size += path.size() + 9;
    data.reserve(size + size / 8);
    for (const QString& path : pPaths) {
        AppendUriOfPath(data, path);
        data.append("\r\n", 2);
    }
    return data;
}

TCopiedFiles TClipboardFiles::ParseGnomeCopiedFiles(const QByteArray& pData,
                                                    const TUriToPath& pOther)
{
    if (pData.isEmpty())
        return {};
    const qsizetype firstEnd = pData.indexOf('\n');
    const qsizetype rest = firstEnd < 0 ? pData.size() : firstEnd + 1;
    const QByteArrayView operation = QByteArrayView(pData).first(rest).trimmed();
    TCopiedFiles files;
    if (operation == "cut")
        files.Cut = true;
    else if (operation != "copy")
        return {};
    std::optional<QStringList> paths = PathsOfLines(pData, rest, pOther);
    if (!paths)
        return {};
    files.Paths = std::move(*paths);
    return files;
}

QByteArray TClipboardFiles::BuildGnomeCopiedFiles(const TCopiedFiles& pFiles)
{
    QByteArray data = pFiles.Cut ? "cut" : "copy";
    for (const QString& path : pFiles.Paths) {
        data.append('\n');
        AppendUriOfPath(data, path);
    }
    return data;
}

QStringList TClipboardFiles::ParseDropFiles(const QByteArray& pData)
{
    if (pData.size() < kDropFilesHeader)
        return {};
    const std::uint32_t offset = ReadU32(pData, 0);
    const bool wide = ReadU32(pData, 16) != 0;
    if (offset < kDropFilesHeader || offset > static_cast<std::uint32_t>(pData.size()))
        return {};
    QStringList names;
    if (wide) {
        const qsizetype units = (pData.size() - static_cast<qsizetype>(offset)) / 2;
        const auto* bytes = reinterpret_cast<const unsigned char*>(pData.constData()) + offset;
        const auto unitAt = [bytes](qsizetype pIndex) {
            return static_cast<char16_t>(bytes[2 * pIndex] | bytes[2 * pIndex + 1] << 8);
        };
        // Each name is made once at its full length: the block of a hundred thousand files is
        // read at a paste.
        qsizetype begin = 0;
        for (qsizetype i = 0; i < units; ++i) {
            if (unitAt(i) != 0)
                continue;
            if (i == begin)
                return names; // the empty name ends the list
            QString name(i - begin, Qt::Uninitialized);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(name.data(), bytes + 2 * begin,
                            static_cast<std::size_t>(2 * (i - begin)));
            } else {
                QChar* out = name.data();
                for (qsizetype unit = begin; unit < i; ++unit)
                    *out++ = QChar(unitAt(unit));
            }
            names.append(std::move(name));
            begin = i + 1;
        }
        return {}; // no terminating empty name: cut short
    }
    QByteArray current;
    for (qsizetype i = offset; i < pData.size(); ++i) {
        if (pData[i] != '\0') {
            current.append(pData[i]);
            continue;
        }
        if (current.isEmpty())
            return names;
        names.append(QString::fromLatin1(current));
        current.clear();
    }
    return {};
}

QByteArray TClipboardFiles::BuildDropFiles(const QStringList& pPaths)
{
    QByteArray data(kDropFilesHeader, '\0');
    WriteU32(data, 0, static_cast<std::uint32_t>(kDropFilesHeader));
    WriteU32(data, 16, 1);
    qsizetype size = data.size() + 2;
    for (const QString& path : pPaths)
        size += 2 * (path.size() + 1);
    data.resize(size);
    // Little-endian units, whatever the host.
    auto* out = reinterpret_cast<unsigned char*>(data.data()) + kDropFilesHeader;
    const auto put = [&out](char16_t pUnit) {
        *out++ = static_cast<unsigned char>(pUnit & 0xFF);
        *out++ = static_cast<unsigned char>(pUnit >> 8);
    };
    for (const QString& path : pPaths) {
        for (const QChar unit : path)
            put(unit.unicode());
        put(0);
    }
    put(0);
    return data;
}

QStringList TClipboardFiles::ParseFileGroupDescriptor(const QByteArray& pData, bool pWide)
{
    if (pData.size() < 4)
        return {};
    const qsizetype record = pWide ? kWideRecord : kAnsiRecord;
    const std::uint64_t count = ReadU32(pData, 0);
    if (count == 0 || count > static_cast<std::uint64_t>((pData.size() - 4) / record))
        return {};
    QStringList names;
    for (qsizetype i = 0; i < static_cast<qsizetype>(count); ++i) {
        const qsizetype name = 4 + i * record + kNameOffset;
        QString text;
        if (pWide) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(pData.constData()) + name;
            for (qsizetype c = 0; c < kNameChars; ++c) {
                const char16_t unit = static_cast<char16_t>(bytes[2 * c] | bytes[2 * c + 1] << 8);
                if (unit == 0)
                    break;
                text.append(QChar(unit));
            }
        } else {
            const QByteArray field = QByteArray(pData).mid(name, kNameChars);
            const qsizetype end = field.indexOf('\0');
            text = QString::fromLatin1(end < 0 ? field : field.first(end));
        }
        if (!IsSafeRelativeName(text))
            return {};
        names.append(text);
    }
    return names;
}

} // namespace kiv
