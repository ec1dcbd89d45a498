// Reading archives: the entries of the central directory with their names checked, and
// extraction into a hidden staging folder.

#include "ZipCommon_p.h"
#include "ZipReader_p.h"
#include "core/platform/IArchive.h"
#include "platform/linux/Errno.h"
#include "platform/linux/FileCopy.h"
#include "platform/linux/Handles.h"
#include "platform/linux/LinuxArchive_p.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <zip.h>

namespace kiv::pf::lnx::zip {
namespace {

namespace fs = std::filesystem;

// Systems whose names are bytes with '/' as the only separator: no drive letters, and a
// backslash is a character of the name.
bool MadeOnUnix(zip_uint8_t pSystem)
{
    return pSystem == ZIP_OPSYS_UNIX || pSystem == ZIP_OPSYS_OS_X;
}

// The parts of an entry name, or nothing when the name would leave the folder it is extracted
// to: absolute names, "..", and for names from other systems than Unix drive letters ("C:").
// Those systems' backslashes separate folders too; on Unix a backslash or a colon is just part
// of a name.
bool SplitEntryName(std::string pName, bool pUnixNames, std::vector<std::string>& pParts)
{
    pParts.clear();
    if (!pUnixNames) {
        for (char& c : pName) {
            if (c == '\\')
                c = '/';
        }
    }
    if (pName.empty() || pName.front() == '/' ||
        (!pUnixNames && pName.size() >= 2 && pName[1] == ':'))
        return false;
    std::size_t start = 0;
    while (start <= pName.size()) {
        std::size_t end = pName.find('/', start);
        if (end == std::string::npos)
            end = pName.size();
        std::string part = pName.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            pParts.push_back(std::move(part));
        start = end + 1;
    }
    return !pParts.empty();
}

// Opens (and makes when missing) the folder pParts[0..pCount) below pRoot, never through a link.
int OpenFolder(int pRoot, const std::vector<std::string>& pParts, std::size_t pCount)
{
    int current = ::dup(pRoot);
    for (std::size_t i = 0; i < pCount && current >= 0; ++i) {
        if (::mkdirat(current, pParts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            const int saved = errno;
            ::close(current);
            errno = saved;
            return -1;
        }
        const int next =
            ::openat(current, pParts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        ::close(current);
        errno = saved;
        current = next;
    }
    return current;
}

std::time_t EntryTime(zip_t* pArchive, zip_uint64_t pIndex, std::time_t pDosTime)
{
    zip_uint16_t length = 0;
    // From the central directory only: asking for the local copy too makes libzip read every
    // entry's local header, a seek and a read per entry when a large archive is listed. Writers
    // (ours too) put the field in both places.
    const zip_uint8_t* data = zip_file_extra_field_get_by_id(pArchive, pIndex, kExtendedTimestamp,
                                                             0, &length, ZIP_FL_CENTRAL);
    if (data && length >= 5 && (data[0] & 1) != 0) {
        const std::uint32_t seconds = data[1] | (data[2] << 8) | (data[3] << 16) |
                                      (static_cast<std::uint32_t>(data[4]) << 24);
        return static_cast<std::time_t>(static_cast<std::int32_t>(seconds));
    }
    return pDosTime;
}

using TEntry = TZipEntry;

// A link's target is a path: PATH_MAX holds it with its terminating zero.
constexpr std::size_t kLongestLinkTarget = PATH_MAX - 1;

HResult ExtractLink(zip_file_t* pFile, int pFolder, const std::string& pLeaf)
{
    // Read up to one byte more than a target can have: a longer "link" is refused there,
    // however much more follows.
    char target[kLongestLinkTarget + 2];
    std::size_t have = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(pFile, target + have, sizeof target - 1 - have);
        if (got < 0)
            return ResultOfZipError(zip_file_get_error(pFile), win32::ERROR_FILE_CORRUPT);
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
        if (have > kLongestLinkTarget)
            return InvalidArchive();
    }
    target[have] = '\0';
    if (::symlinkat(target, pFolder, pLeaf.c_str()) != 0)
        return HResultFromErrno(errno);
    return S_OK;
}

// What an archive says of permissions is filtered by the user's creation mask, as unzip and tar
// do for a user: an archive from anywhere must not leave files others may write in home.
mode_t CreationMask()
{
    static const mode_t mask = [] {
        const int read = ReadCreationMask();
        return static_cast<mode_t>(read < 0 ? 022 : read);
    }();
    return mask;
}

HResult ExtractFile(zip_t* pArchive, const TEntry& pEntry, int pFolder,
                    const TArchiveProgress* pProgress)
{
    const TZipFilePtr file(zip_fopen_index(pArchive, pEntry.Index, 0));
    if (!file)
        return ResultOfZipError(zip_get_error(pArchive), win32::ERROR_FILE_CORRUPT);
    const std::string& leaf = pEntry.Parts.back();
    if (pEntry.Link)
        return ExtractLink(file.get(), pFolder, leaf);
    const TFd out(::openat(pFolder, leaf.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.IsValid())
        return HResultFromErrno(errno);
    static constexpr std::size_t kChunk = 256 * 1024;
    std::vector<char> buffer(kChunk);
    HResult result = S_OK;
    zip_int64_t got = 0;
    while (Succeeded(result) && (got = zip_fread(file.get(), buffer.data(), buffer.size())) > 0) {
        result = WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(got));
        if (Succeeded(result) && pProgress && pProgress->OnBytes)
            pProgress->OnBytes(static_cast<std::uint64_t>(got));
        if (StopRequested(pProgress))
            result = Cancelled();
    }
    if (got < 0)
        return ResultOfZipError(zip_file_get_error(file.get()), win32::ERROR_FILE_CORRUPT);
    if (Failed(result))
        return result;
    ::fchmod(out.Get(), pEntry.Mode & 0777 & ~CreationMask());
    const timespec times[2] = {{0, UTIME_OMIT}, {pEntry.Time, 0}};
    ::futimens(out.Get(), times);
    return S_OK;
}

std::string JoinParts(const std::vector<std::string>& pParts)
{
    std::string path;
    for (const std::string& part : pParts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

} // namespace

HResult ExtractEntries(zip_t* pArchive, const std::vector<TEntry>& pEntries,
                       const std::string& pFolder, std::string& pStaging,
                       std::vector<std::string>& pTop, const TArchiveProgress* pProgress)
{
    std::string staging = pFolder + '/' + kTemporary + "unzip-XXXXXX";
    if (!::mkdtemp(staging.data()))
        return HResultFromErrno(errno, TMissing::Path);
    const TFd root(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    HResult result = root.IsValid() ? S_OK : HResultFromErrno(errno);
    // Of entries that land on one path only the last is written, the one browsing shows.
    std::unordered_map<std::string, std::size_t> lastOfPath;
    for (std::size_t i = 0; i < pEntries.size(); ++i) {
        if (!pEntries[i].Folder)
            lastOfPath[JoinParts(pEntries[i].Parts)] = i;
    }
    pTop.clear();
    std::unordered_set<std::string> topSeen;
    for (std::size_t i = 0; i < pEntries.size(); ++i) {
        const TEntry& entry = pEntries[i];
        if (Succeeded(result) && StopRequested(pProgress))
            result = Cancelled();
        if (Failed(result))
            break;
        if (topSeen.insert(entry.Parts.front()).second)
            pTop.push_back(entry.Parts.front());
        const bool replaced = !entry.Folder && lastOfPath[JoinParts(entry.Parts)] != i;
        const std::size_t folders = entry.Folder ? entry.Parts.size() : entry.Parts.size() - 1;
        const TFd folder(replaced ? -1 : OpenFolder(root.Get(), entry.Parts, folders));
        if (!replaced && !folder.IsValid())
            result = HResultFromErrno(errno);
        else if (!replaced && !entry.Folder)
            result = ExtractFile(pArchive, entry, folder.Get(), pProgress);
        if (Succeeded(result) && pProgress && pProgress->OnItem)
            pProgress->OnItem();
    }
    // Folder times last: writing inside a folder changes its time.
    for (const TEntry& entry : pEntries) {
        if (Failed(result) || !entry.Folder)
            continue;
        const TFd folder(OpenFolder(root.Get(), entry.Parts, entry.Parts.size()));
        if (!folder.IsValid())
            continue;
        ::fchmod(folder.Get(), (entry.Mode & ~CreationMask()) | S_IRWXU);
        const timespec times[2] = {{0, UTIME_OMIT}, {entry.Time, 0}};
        ::futimens(folder.Get(), times);
    }
    if (Failed(result)) {
        std::error_code error;
        fs::remove_all(fs::path(staging), error);
        return result;
    }
    pStaging = staging;
    return S_OK;
}

} // namespace kiv::pf::lnx::zip

namespace kiv::pf::lnx {

using zip::EntryTime;
using zip::ExtractEntries;
using zip::InvalidArchive;
using zip::MadeOnUnix;
using zip::ResultOfArchive;
using zip::ResultOfZipError;
using zip::SplitEntryName;
using zip::TEntry;

HResult ReadZipEntries(zip_t* pArchive, bool pRefuseUnsafe, std::vector<TZipEntry>& pEntries)
{
    const zip_int64_t count = zip_get_num_entries(pArchive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(pArchive, index, 0, &st) != 0)
            return ResultOfArchive(pArchive);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(pArchive, index, 0, &system, &attributes);
        // Unix writes names as the bytes they are, UTF-8 or not (raw). Other systems without
        // the UTF-8 flag meant their code page: libzip converts from code page 437.
        const bool unixNames = MadeOnUnix(system);
        const char* rawName = zip_get_name(pArchive, index, unixNames ? ZIP_FL_ENC_RAW : 0);
        if (!rawName)
            return ResultOfArchive(pArchive);
        const std::string name = rawName;
        TEntry entry;
        entry.Index = index;
        if (!SplitEntryName(name, unixNames, entry.Parts)) {
            if (pRefuseUnsafe)
                return InvalidArchive();
            continue;
        }
        entry.Size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        entry.CompressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        entry.Folder = !name.empty() && (name.back() == '/' || (!unixNames && name.back() == '\\'));
        const mode_t unixMode = system == ZIP_OPSYS_UNIX ? (attributes >> 16) : 0;
        entry.Link = S_ISLNK(unixMode);
        entry.Folder = entry.Folder || S_ISDIR(unixMode);
        entry.Mode = (unixMode & 0777) != 0 ? (unixMode & 0777) : (entry.Folder ? 0755 : 0644);
        entry.Time = EntryTime(pArchive, index, (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0);
        entry.Size = (st.valid & ZIP_STAT_SIZE) && !entry.Folder && !entry.Link ? st.size : 0;
        pEntries.push_back(std::move(entry));
    }
    return S_OK;
}

HResult OpenZipForReading(const std::string& pPath, TZipArchivePtr& pArchive)
{
    int error = 0;
    pArchive.reset(zip_open(pPath.c_str(), ZIP_RDONLY, &error));
    if (pArchive)
        return S_OK;
    if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
        return HResultFromWin32(win32::ERROR_FILE_CORRUPT);
    return zip::ResultOfOpenError(error);
}

HResult ExtractZipEntryToStaging(const std::string& pArchive, const std::string& pEntry,
                                 const std::string& pFolder, std::string& pStaging,
                                 std::string& pItem)
{
    pStaging.clear();
    pItem.clear();
    TZipArchivePtr archive;
    if (const HResult result = OpenZipForReading(pArchive, archive); Failed(result))
        return result;
    std::vector<TEntry> all;
    if (const HResult result = ReadZipEntries(archive.get(), false, all); Failed(result))
        return result;
    // The path is made of the parts ReadZipEntries gave: '/' is its only separator.
    std::vector<std::string> prefix;
    if (!SplitEntryName(pEntry, true, prefix))
        return HResultFromWin32(win32::ERROR_INVALID_NAME);
    // The entry and what lies below it, their names starting at the entry's own name.
    std::vector<TEntry> chosen;
    for (TEntry& entry : all) {
        if (entry.Parts.size() < prefix.size() ||
            !std::equal(prefix.begin(), prefix.end(), entry.Parts.begin()))
            continue;
        entry.Parts.erase(entry.Parts.begin(),
                          entry.Parts.begin() + static_cast<std::ptrdiff_t>(prefix.size() - 1));
        chosen.push_back(std::move(entry));
    }
    if (chosen.empty())
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    std::vector<std::string> top;
    if (const HResult result = ExtractEntries(archive.get(), chosen, pFolder, pStaging, top);
        Failed(result))
        return result;
    pItem = pStaging + '/' + prefix.back();
    return S_OK;
}

} // namespace kiv::pf::lnx
