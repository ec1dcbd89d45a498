/*
 * Encodes and decodes Linux shell item identifiers. Each item is a byte block whose first two
 * bytes hold its total length (little-endian), byte 2 its kind and byte 3 a kind-specific flag,
 * followed by fixed fields and NUL-ended texts. Each Make function builds one item and writes the
 * length last, throwing std::length_error above idl::kMaxItemSize. MakeFsList does the same in
 * place and appends a two-byte zero terminator. DecodeItem handles every kind the Make functions
 * write, checking sizes, NUL placement and path shape, and returns texts as views into the item's
 * bytes, so the decoded TItem must not outlive them.
 */
#include "LinuxItems.h"

#include "core/platform/ShellConstants.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace kiv::pf::lnx {
namespace {

// Bytes before the name in file-system items: length 2, kind, flags, then attributes at 4, size at
// 8, last write at 16 and mode at 24. Search results share this header.
constexpr std::size_t kFsHeader = 28;

// Appends pValue low byte first; for example, 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<std::uint8_t>& pOut, std::uint32_t pValue)
{
    for (int i = 0; i < 4; ++i)
        pOut.push_back(static_cast<std::uint8_t>(pValue >> (8 * i)));
}

void Put64(std::vector<std::uint8_t>& pOut, std::uint64_t pValue)
{
    for (int i = 0; i < 8; ++i)
        pOut.push_back(static_cast<std::uint8_t>(pValue >> (8 * i)));
}

// Folds from the highest byte down, so 04 03 02 01 reads back as 0x01020304. The caller must
// ensure four bytes are present.
std::uint32_t Get32(const std::uint8_t* pAt)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | pAt[i];
    return value;
}

std::uint64_t Get64(const std::uint8_t* pAt)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | pAt[i];
    return value;
}

// The NUL-terminated text that fills the item from pOffset to its end, or false.
bool TrailingText(IdItem pItem, std::size_t pOffset, std::string_view& pText)
{
    // The last byte must be the terminator and at least one byte must follow pOffset. An item of
    // exactly pOffset + 1 bytes yields an empty text, which callers reject where they need to.
    if (pItem.size() <= pOffset || pItem.back() != 0)
        return false;
    const auto* start = reinterpret_cast<const char*>(pItem.data() + pOffset);
    const std::size_t length = pItem.size() - pOffset - 1;
    // A NUL before the end would split the text, so such an item is refused rather than truncated.
    if (std::memchr(start, 0, length) != nullptr)
        return false;
    pText = std::string_view(start, length);
    return true;
}

// Splits the bytes from pOffset to the item's end into exactly pCount NUL-ended texts.
bool SplitTexts(IdItem pItem, std::size_t pOffset, std::size_t pCount, std::string_view* pTexts)
{
    if (pItem.size() <= pOffset || pItem.back() != 0)
        return false;
    const auto* at = reinterpret_cast<const char*>(pItem.data() + pOffset);
    const auto* end = reinterpret_cast<const char*>(pItem.data() + pItem.size());
    for (std::size_t i = 0; i < pCount; ++i) {
        // Each search is bounded by end, so a missing terminator fails instead of reading past the
        // item.
        const void* nul = std::memchr(at, 0, static_cast<std::size_t>(end - at));
        if (!nul)
            return false;
        pTexts[i] = std::string_view(at, static_cast<const char*>(nul) - at);
        at = static_cast<const char*>(nul) + 1;
    }
    // Bytes left after the last text make the item invalid: with pCount 2, "a\0b\0" passes but
    // "a\0b\0c\0" does not.
    return at == end;
}

// [4..27] of the items that carry a snapshot (its flags are [3], written with the kind).
void PutSnapshot(std::vector<std::uint8_t>& pItem, const TSnapshot& pSnapshot)
{
    // The order must match the offsets SnapshotAt reads: 4, 8, 16, 24.
    Put32(pItem, pSnapshot.Attributes);
    Put64(pItem, pSnapshot.Size);
    Put64(pItem, pSnapshot.LastWrite);
    Put32(pItem, pSnapshot.Mode);
}

// The caller has already checked that the item is longer than the 28-byte header, so every read
// here is in range.
TSnapshot SnapshotAt(IdItem pItem)
{
    TSnapshot snapshot;
    snapshot.Flags = pItem[3];
    snapshot.Attributes = Get32(pItem.data() + 4);
    snapshot.Size = Get64(pItem.data() + 8);
    snapshot.LastWrite = Get64(pItem.data() + 16);
    snapshot.Mode = Get32(pItem.data() + 24);
    return snapshot;
}

// Decoders end the text at its first NUL, so the text itself must hold none.
void PutText(std::vector<std::uint8_t>& pItem, std::string_view pText)
{
    pItem.insert(pItem.end(), pText.begin(), pText.end());
    pItem.push_back(0);
}

// The limit is checked before storing because the length has only two bytes. For example, a
// 300-byte item stores 0x2C then 0x01. Every caller has sized pItem to at least four bytes.
void FinishItem(std::vector<std::uint8_t>& pItem)
{
    if (pItem.size() > idl::kMaxItemSize)
        throw std::length_error("item identifier too long");
    pItem[0] = static_cast<std::uint8_t>(pItem.size() & 0xFF);
    pItem[1] = static_cast<std::uint8_t>(pItem.size() >> 8);
}

} // namespace

bool IsValidEntryName(std::string_view pName)
{
    // Rejects anything that could not be a single path component: empty, ".", "..", or text
    // holding '/' or NUL.
    return !pName.empty() && pName != "." && pName != ".." &&
           pName.find('/') == std::string_view::npos && pName.find('\0') == std::string_view::npos;
}

std::vector<std::uint8_t> MakeClassItem(const Guid& pClassId, std::uint8_t pSortOrder)
{
    // Fixed 20 bytes: the 4-byte header with the sort order in the flags byte, then the class id
    // from byte 4.
    std::vector<std::uint8_t> item(20);
    item[2] = kind::Class;
    item[3] = pSortOrder;
    pClassId.ToBytes(item.data() + 4);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeLibraryItem(const Guid& pLibraryId)
{
    // Byte 3 stays zero, and DecodeItem ignores it for this kind.
    std::vector<std::uint8_t> item(20);
    item[2] = kind::Library;
    pLibraryId.ToBytes(item.data() + 4);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeMountItem(std::string_view pPath, std::uint8_t pFlags,
                                        std::string_view pLabel)
{
    // DecodeItem needs the path to start with '/', while the label may be empty.
    std::vector<std::uint8_t> item{0, 0, kind::Mount, pFlags};
    PutText(item, pPath);
    PutText(item, pLabel);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeHostItem(std::uint8_t pProtocol, std::string_view pHost)
{
    // DecodeItem refuses an empty host or one containing a slash or backslash.
    std::vector<std::uint8_t> item{0, 0, kind::NetHost, pProtocol};
    PutText(item, pHost);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeShareItem(std::uint8_t pProtocol, std::string_view pShare,
                                        std::string_view pMountPath)
{
    // The share text may be empty but must hold no backslash, and the mount path must start with
    // '/' for DecodeItem to accept it.
    std::vector<std::uint8_t> item{0, 0, kind::NetShare, pProtocol};
    PutText(item, pShare);
    PutText(item, pMountPath);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeSettingsItem(std::string_view pId, std::string_view pName)
{
    // Byte 3 is unused. The id must be non-empty and free of '/' to decode.
    std::vector<std::uint8_t> item{0, 0, kind::SettingsEntry, 0};
    PutText(item, pId);
    PutText(item, pName);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeRecentItem(std::string_view pTarget, std::uint64_t pTime)
{
    std::vector<std::uint8_t> item{0, 0, kind::RecentEntry, 0};
    // The time takes bytes 4..11, so the target text starts at 12, where DecodeItem looks for it.
    Put64(item, pTime);
    PutText(item, pTarget);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeQuickAccessItem(std::uint8_t pGroup, bool pFolder,
                                              std::string_view pTarget, std::string_view pLabel)
{
    // The group goes in byte 3 and the folder flag in byte 4, so the texts start at 5.
    std::vector<std::uint8_t> item{0, 0, kind::QuickAccessEntry, pGroup,
                                   static_cast<std::uint8_t>(pFolder ? 1 : 0)};
    PutText(item, pTarget);
    PutText(item, pLabel);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeFsItem(bool pFolder, const TSnapshot& pSnapshot,
                                     std::string_view pName)
{
    std::vector<std::uint8_t> item;
    MakeFsList(item, pFolder, pSnapshot, pName);
    // Drops the list terminator. The length bytes were already set by MakeFsList, so FinishItem is
    // not needed.
    item.pop_back();
    item.pop_back();
    return item;
}

void MakeFsList(IdListBytes& pList, bool pFolder, const TSnapshot& pSnapshot,
                std::string_view pName)
{
    // Written in place into memory sized once: the enumeration makes one of these per entry.
    const std::size_t itemSize = kFsHeader + pName.size() + 1;
    if (itemSize > idl::kMaxItemSize)
        throw std::length_error("item identifier too long");
    // For example, the name "a.txt" gives an itemSize of 28 + 5 + 1 = 34 and a list of 36 bytes,
    // the last two of them zero.
    pList.resize(itemSize + 2);
    std::uint8_t* at = pList.data();
    at[0] = static_cast<std::uint8_t>(itemSize & 0xFF);
    at[1] = static_cast<std::uint8_t>(itemSize >> 8);
    at[2] = pFolder ? kind::FsFolder : kind::FsFile;
    at[3] = pSnapshot.Flags;
    for (int i = 0; i < 4; ++i) {
        at[4 + i] = static_cast<std::uint8_t>(pSnapshot.Attributes >> (8 * i));
        at[24 + i] = static_cast<std::uint8_t>(pSnapshot.Mode >> (8 * i));
    }
    for (int i = 0; i < 8; ++i) {
        at[8 + i] = static_cast<std::uint8_t>(pSnapshot.Size >> (8 * i));
        at[16 + i] = static_cast<std::uint8_t>(pSnapshot.LastWrite >> (8 * i));
    }
    // memcpy must not receive the null data pointer an empty view may carry. The item then holds
    // only the header and the NUL.
    if (!pName.empty())
        std::memcpy(at + kFsHeader, pName.data(), pName.size());
    at[itemSize - 1] = 0;
    // These two zero bytes after the item's NUL form the list terminator that MakeFsItem strips.
    at[itemSize] = 0;
    at[itemSize + 1] = 0;
}

std::vector<std::uint8_t> MakeZipItem(bool pFolder, std::uint64_t pSize, std::uint64_t pLastWrite,
                                      std::string_view pName)
{
    // Only a folder bit is stored at 3, with size at 4, last write at 12 and the name at 20.
    // DecodeItem rebuilds attributes and mode from the bit.
    std::vector<std::uint8_t> item{0, 0, kind::ZipEntry,
                                   static_cast<std::uint8_t>(pFolder ? 1 : 0)};
    Put64(item, pSize);
    Put64(item, pLastWrite);
    PutText(item, pName);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeTrashItem(const TSnapshot& pSnapshot, std::string_view pName,
                                        std::string_view pTrashDir, std::string_view pOriginal,
                                        std::uint64_t pDeletionTime)
{
    // Snapshot at 3..27, deletion time at 28..35, then name, trash folder and original path, each
    // NUL-ended. This gives the 36-byte header the decoder uses.
    std::vector<std::uint8_t> item{0, 0, kind::TrashEntry, pSnapshot.Flags};
    PutSnapshot(item, pSnapshot);
    Put64(item, pDeletionTime);
    for (const std::string_view text : {pName, pTrashDir, pOriginal}) {
        item.insert(item.end(), text.begin(), text.end());
        item.push_back(0);
    }
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeSearchItem(std::string_view pQuery, IdSpan pScope)
{
    const IdListBytes scope = pScope.ToBytes();
    // The scope's byte count goes in bytes 4..5 so the decoder can find where the query starts
    // after it.
    const auto size = static_cast<std::uint16_t>(scope.size());
    std::vector<std::uint8_t> item{0, 0, kind::SearchFolder, 0};
    item.push_back(static_cast<std::uint8_t>(size & 0xFF));
    item.push_back(static_cast<std::uint8_t>(size >> 8));
    item.insert(item.end(), scope.begin(), scope.end());
    PutText(item, pQuery);
    FinishItem(item);
    return item;
}

std::vector<std::uint8_t> MakeSearchResultItem(const TSnapshot& pSnapshot, std::string_view pPath,
                                               std::string_view pEntry)
{
    std::vector<std::uint8_t> item{0, 0, kind::SearchResult, pSnapshot.Flags};
    // Reserves room for the header, both texts and their terminators, so the item does not regrow.
    item.reserve(kFsHeader + pPath.size() + pEntry.size() + 2);
    PutSnapshot(item, pSnapshot);
    PutText(item, pPath);
    PutText(item, pEntry);
    FinishItem(item);
    return item;
}

namespace {

// A path the namespace may stand for: absolute, no "." or ".." component, no empty one.
bool IsCleanAbsolutePath(std::string_view pPath)
{
    if (pPath.empty() || pPath[0] != '/')
        return false;
    // The root alone has no components to check.
    if (pPath == "/")
        return true;
    std::size_t at = 1;
    while (at <= pPath.size()) {
        // A missing slash maps to the path's end so the last component is checked too. For "/a/b",
        // the components are "a" (1..2) and "b" (3..4). A trailing slash leaves an empty final
        // component, which fails.
        const std::size_t slash = std::min(pPath.find('/', at), pPath.size());
        if (!IsValidEntryName(pPath.substr(at, slash - at)))
            return false;
        at = slash + 1;
    }
    return true;
}

bool DecodeSearchItem(IdItem pItem, TItem& pOut)
{
    constexpr std::size_t kSearchHeader = 6;
    if (pItem.size() < kSearchHeader)
        return false;
    const std::size_t scopeSize = pItem[4] | (static_cast<std::size_t>(pItem[5]) << 8);
    // The scope must lie wholly inside the item and hold at least two bytes. ValidLength must also
    // measure exactly scopeSize, so the embedded list ends where the stored count says.
    if (pItem.size() < kSearchHeader + scopeSize ||
        idl::ValidLength(pItem.data() + kSearchHeader, scopeSize) != scopeSize || scopeSize < 2)
        return false;
    pOut.Scope = pItem.subspan(kSearchHeader, scopeSize);
    // The query follows the scope and must be non-empty.
    return TrailingText(pItem, kSearchHeader + scopeSize, pOut.Text) && !pOut.Text.empty();
}

bool DecodeSearchResult(IdItem pItem, TItem& pOut)
{
    std::string_view texts[2];
    if (!SplitTexts(pItem, kFsHeader, 2, texts) || !IsCleanAbsolutePath(texts[0]))
        return false;
    // A non-empty archive entry is checked as a relative path by prefixing '/', so "dir/file"
    // passes while "../x" or "a//b" fail.
    if (!texts[1].empty() && !IsCleanAbsolutePath("/" + std::string(texts[1])))
        return false;
    pOut.Text = texts[0];
    pOut.ArchiveEntry = texts[1];
    pOut.Snapshot = SnapshotAt(pItem);
    return true;
}

} // namespace

bool DecodeItem(IdItem pItem, TItem& pOut)
{
    // Three bytes are the least that can hold a kind.
    if (pItem.size() < 3)
        return false;
    // Resetting keeps fields from an earlier decode out of this kind's result.
    pOut = TItem{};
    pOut.Kind = pItem[2];
    switch (pOut.Kind) {
    case kind::Class:
        // A class item has a fixed 20-byte size: the 4-byte header plus the id from byte 4.
        if (pItem.size() != 20)
            return false;
        pOut.SortOrder = pItem[3];
        pOut.ClassId = Guid::FromBytes(pItem.data() + 4);
        return true;
    case kind::Library:
        if (pItem.size() != 20)
            return false;
        pOut.ClassId = Guid::FromBytes(pItem.data() + 4);
        return true;
    case kind::Mount: {
        std::string_view texts[2];
        if (!SplitTexts(pItem, 4, 2, texts) || texts[0].empty() || texts[0][0] != '/')
            return false;
        pOut.Text = texts[0];
        pOut.Label = texts[1];
        pOut.MountFlags = pItem[3];
        return true;
    }
    case kind::NetHost:
        if (!TrailingText(pItem, 4, pOut.Text) || pOut.Text.empty() ||
            pOut.Text.find_first_of("/\\") != std::string_view::npos)
            return false;
        pOut.Protocol = pItem[3];
        return true;
    case kind::NetShare: {
        std::string_view texts[2];
        if (!SplitTexts(pItem, 4, 2, texts) || texts[0].find('\\') != std::string_view::npos ||
            texts[1].empty() || texts[1][0] != '/')
            return false;
        pOut.Text = texts[0];
        pOut.MountPath = texts[1];
        pOut.Protocol = pItem[3];
        return true;
    }
    case kind::SettingsEntry: {
        std::string_view texts[2];
        if (!SplitTexts(pItem, 4, 2, texts) || texts[0].empty() ||
            texts[0].find('/') != std::string_view::npos)
            return false;
        pOut.Text = texts[0];
        pOut.Label = texts[1];
        return true;
    }
    case kind::RecentEntry:
        // The time occupies bytes 4..11, so a valid item needs at least one target byte plus the
        // NUL after them.
        if (pItem.size() < 13 || !TrailingText(pItem, 12, pOut.Text) || pOut.Text.empty() ||
            pOut.Text[0] != '/')
            return false;
        pOut.Time = Get64(pItem.data() + 4);
        return true;
    case kind::QuickAccessEntry: {
        std::string_view texts[2];
        if (!SplitTexts(pItem, 5, 2, texts) || texts[0].empty() || texts[0][0] != '/')
            return false;
        pOut.Text = texts[0];
        pOut.Label = texts[1];
        pOut.Group = pItem[3];
        pOut.TargetIsFolder = (pItem[4] & 1) != 0;
        return true;
    }
    case kind::FsFolder:
    case kind::FsFile:
        // File-system items carry exactly one valid entry name after the 28-byte header.
        if (!TrailingText(pItem, kFsHeader, pOut.Text) || !IsValidEntryName(pOut.Text))
            return false;
        pOut.Snapshot = SnapshotAt(pItem);
        return true;
    case kind::ZipEntry: {
        constexpr std::size_t kZipHeader = 20;
        // A backslash never stands in a name: archives made elsewhere use it as the separator.
        if (!TrailingText(pItem, kZipHeader, pOut.Text) || !IsValidEntryName(pOut.Text) ||
            pOut.Text.find('\\') != std::string_view::npos)
            return false;
        // Attributes and mode are synthesized because the item does not store them. A folder gets
        // DIRECTORY and S_IFDIR | 0755, a file NORMAL and S_IFREG | 0644. Snapshot.Flags keeps its
        // default.
        const bool folder = (pItem[3] & 1) != 0;
        pOut.Snapshot.Size = Get64(pItem.data() + 4);
        pOut.Snapshot.LastWrite = Get64(pItem.data() + 12);
        pOut.Snapshot.Attributes = folder ? fileattr::DIRECTORY : fileattr::NORMAL;
        pOut.Snapshot.Mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
        return true;
    }
    case kind::TrashEntry: {
        constexpr std::size_t kTrashHeader = 36;
        // Three texts, each ended by a NUL: name, trash folder, original path.
        if (pItem.size() <= kTrashHeader || pItem.back() != 0)
            return false;
        const auto* start = reinterpret_cast<const char*>(pItem.data() + kTrashHeader);
        // total excludes the final NUL. For "x\0/t\0/o\0", total is 7, the name length is 1, the
        // folder length is 2 and the original is "/o".
        const std::size_t total = pItem.size() - kTrashHeader - 1;
        const void* first = std::memchr(start, 0, total);
        if (!first)
            return false;
        const std::size_t nameLength = static_cast<const char*>(first) - start;
        // The second search starts after the name's NUL and stays within total, so the original
        // path's range below cannot underflow.
        const void* second = std::memchr(start + nameLength + 1, 0, total - nameLength - 1);
        if (!second)
            return false;
        const std::size_t dirLength = static_cast<const char*>(second) - start - nameLength - 1;
        pOut.Text = std::string_view(start, nameLength);
        pOut.TrashDir = std::string_view(start + nameLength + 1, dirLength);
        pOut.OriginalPath = std::string_view(start + nameLength + dirLength + 2,
                                             total - nameLength - dirLength - 2);
        // The original path is checked only for embedded NULs; it may be empty and need not start
        // with '/'.
        if (pOut.OriginalPath.find('\0') != std::string_view::npos)
            return false;
        if (!IsValidEntryName(pOut.Text) || pOut.TrashDir.empty() || pOut.TrashDir[0] != '/')
            return false;
        pOut.Snapshot = SnapshotAt(pItem);
        // The deletion time sits after the snapshot, at bytes 28..35.
        pOut.DeletionTime = Get64(pItem.data() + 28);
        return true;
    }
    case kind::SearchFolder:
        return DecodeSearchItem(pItem, pOut);
    case kind::SearchResult:
        return DecodeSearchResult(pItem, pOut);
    // Unknown kinds fail to decode.
    default:
        return false;
    }
}

} // namespace kiv::pf::lnx
