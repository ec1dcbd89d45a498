// Writing archives: items looked at and added (folders with what is inside them) to a hidden
// working copy that is renamed over the archive once complete.

#include "ZipCommon_p.h"
#include "ZipFileSource_p.h"
#include "ZipWriter_p.h"
#include "core/platform/FileNames.h"
#include "core/platform/IArchive.h"
#include "platform/linux/Errno.h"
#include "platform/linux/Handles.h"
#include "platform/linux/StaleTemporaries.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>
#include <zip.h>

namespace kiv::pf::lnx::zip {
namespace {

namespace fs = std::filesystem;

// Names that are UTF-8 say so in the entry (the flag other programs go by); any other bytes go
// in as they are, without the flag, and come back as they are from an entry made on Unix.
zip_flags_t NameEncoding(const std::string& pName)
{
    return HasEscapedBytes(DecodeFileName(pName)) ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_UTF_8;
}

void SetEntryTimes(zip_t* pArchive, zip_uint64_t pIndex, std::time_t pTime)
{
    zip_file_set_mtime(pArchive, pIndex, pTime, 0);
    const auto seconds = static_cast<std::uint32_t>(pTime);
    const zip_uint8_t field[5] = {
        1, static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
        static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
    zip_file_extra_field_set(pArchive, pIndex, kExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, field,
                             sizeof field, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

// What an item to add is, looked at just before it is added.
struct TItem
{
    struct stat Status
    {
    };
    // A regular file, open.
    TFd File;
    // A link's target.
    std::string Target;
};

HResult LookAt(const std::string& pPath, TItem& pItem)
{
    pItem = TItem();
    if (::lstat(pPath.c_str(), &pItem.Status) != 0)
        return HResultFromErrno(errno);
    if (S_ISREG(pItem.Status.st_mode)) {
        const int error = OpenFileToAdd(pPath, pItem.File, pItem.Status);
        return error == 0 ? S_OK : HResultFromErrno(error);
    }
    if (S_ISLNK(pItem.Status.st_mode)) {
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(pPath.c_str(), target.data(), target.size());
        if (length < 0)
            return HResultFromErrno(errno);
        target.resize(static_cast<std::size_t>(length));
        pItem.Target = std::move(target);
    }
    return S_OK;
}

// The names in a folder, in a stable order (the same folder gives the same archive). A failure
// half-way keeps the names listed until then.
HResult ListFolder(const std::string& pPath, std::vector<std::string>& pNames)
{
    pNames.clear();
    std::error_code error;
    // increment(error), not ++: a folder that fails half-way is that folder's error to report,
    // not an exception through libzip.
    for (fs::directory_iterator it(pPath, error), end; !error && it != end; it.increment(error))
        pNames.push_back(it->path().filename().string());
    std::sort(pNames.begin(), pNames.end());
    return error ? HResultFromErrno(error.value()) : S_OK;
}

// Adds items (not following links) under their names; folders bring what is inside them. An
// item that cannot be read is asked about (TArchiveProgress::OnItemError), and its trouble stays
// its own.
class TAdder
{
public:
    // pDeflater (null for stored entries) must outlive the archive's writing; pSelf: the files
    // the archive is (under its name and its working copy), never added to it.
    TAdder(zip_t* pArchive, int pLevel, std::vector<struct stat> pSelf,
           const TArchiveProgress* pProgress, TDeflater* pDeflater)
        : fArchive(pArchive)
        , fLevel(pLevel)
        , fSelf(std::move(pSelf))
        , fProgress(pProgress)
        , fDeflater(pDeflater)
    {
        // The archive's top-level names before this call: an item of such a name replaces what
        // was there, an item renamed to a free name never takes one of them.
        const zip_int64_t count = zip_get_num_entries(fArchive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(fArchive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (name)
                fOldNames.insert(std::string(name).substr(0, std::strcspn(name, "/")));
        }
    }

    // What was added: files, and entries without data to read (folders, links).
    std::uint64_t Files() const { return fFiles; }
    std::uint64_t OtherEntries() const { return fOtherEntries; }
    std::uint64_t Bytes() const { return fBytes; }

    // Adds pPath at the top of the archive, under its own name unless an earlier item of this
    // call took it: never overwritten in silence, it gets the first free "name (N).ext".
    HResult AddTop(const std::string& pPath)
    {
        std::string name = fs::path(pPath).filename().string();
        if (name.empty())
            return HResultFromWin32(win32::ERROR_INVALID_NAME);
        if (fGivenNames.count(name) != 0)
            name = FreeTopName(name);
        fGivenNames.insert(name);
        return AddItem(pPath, name);
    }

private:
    // "name (2).ext": the first number no item of this call and no entry from before has. A
    // leading dot does not start an extension.
    std::string FreeTopName(const std::string& pName) const
    {
        const std::size_t dot = pName.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot > 0;
        const std::string stem = hasExtension ? pName.substr(0, dot) : pName;
        const std::string extension = hasExtension ? pName.substr(dot) : std::string();
        for (std::size_t number = 2;; ++number) {
            std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
            if (fGivenNames.count(candidate) == 0 && fOldNames.count(candidate) == 0)
                return candidate;
        }
    }

    TArchiveItemAction Ask(HResult pResult, const std::string& pPath) const
    {
        if (!fProgress || !fProgress->OnItemError)
            return TArchiveItemAction::Stop;
        return fProgress->OnItemError(pResult, DecodeFileName(pPath));
    }

    bool IsSelf(const struct stat& pStatus) const
    {
        return std::any_of(fSelf.begin(), fSelf.end(), [&](const struct stat& pSelf) {
            return pSelf.st_dev == pStatus.st_dev && pSelf.st_ino == pStatus.st_ino;
        });
    }

    HResult AddItem(const std::string& pPath, const std::string& pName)
    {
        if (StopRequested(fProgress))
            return Cancelled();
        TItem item;
        for (HResult looked = LookAt(pPath, item); Failed(looked); looked = LookAt(pPath, item)) {
            const TArchiveItemAction action = Ask(looked, pPath);
            if (action == TArchiveItemAction::Skip)
                return S_OK;
            if (action == TArchiveItemAction::Stop)
                return looked;
        }
        // The archive being written never goes into itself (zipping a folder into a file
        // inside it).
        if (IsSelf(item.Status))
            return S_OK;
        if (S_ISDIR(item.Status.st_mode))
            return AddFolder(pPath, pName, item.Status);
        zip_source_t* source = nullptr;
        if (S_ISLNK(item.Status.st_mode)) {
            // libzip frees the copy once the archive is written.
            void* copy = std::malloc(item.Target.size() + 1);
            if (!copy)
                return E_OUTOFMEMORY;
            std::memcpy(copy, item.Target.data(), item.Target.size());
            source = zip_source_buffer(fArchive, copy, item.Target.size(), 1);
            if (!source)
                std::free(copy);
        } else if (S_ISREG(item.Status.st_mode)) {
            source = CreateFileSource(fArchive, pPath, item.Status, std::move(item.File), fProgress,
                                      fDeflater);
        } else {
            // Devices, pipes and sockets have no content to keep.
            return S_OK;
        }
        if (!source)
            return ResultOfArchive(fArchive);
        // Overwrite: an entry from before of this name is replaced (within one call names
        // never meet twice).
        const zip_int64_t index =
            zip_file_add(fArchive, pName.c_str(), source, ZIP_FL_OVERWRITE | NameEncoding(pName));
        if (index < 0) {
            zip_source_free(source);
            return ResultOfArchive(fArchive);
        }
        if (S_ISREG(item.Status.st_mode)) {
            ++fFiles;
            fBytes += static_cast<std::uint64_t>(item.Status.st_size);
        } else {
            ++fOtherEntries;
        }
        return Describe(static_cast<zip_uint64_t>(index), item.Status,
                        !S_ISLNK(item.Status.st_mode));
    }

    HResult AddFolder(const std::string& pPath, const std::string& pName, const struct stat& pStat)
    {
        std::vector<std::string> names;
        for (HResult listed = ListFolder(pPath, names); Failed(listed);
             listed = ListFolder(pPath, names)) {
            const TArchiveItemAction action = Ask(listed, pPath);
            if (action == TArchiveItemAction::Stop)
                return listed;
            if (action == TArchiveItemAction::Skip)
                break;
        }
        const std::string entry = pName + '/';
        zip_int64_t index = zip_name_locate(fArchive, entry.c_str(), ZIP_FL_ENC_RAW);
        if (index < 0)
            index = zip_dir_add(fArchive, pName.c_str(), NameEncoding(pName));
        if (index < 0)
            return ResultOfArchive(fArchive);
        ++fOtherEntries;
        if (const HResult result = Describe(static_cast<zip_uint64_t>(index), pStat, false);
            Failed(result))
            return result;
        for (const std::string& name : names) {
            if (const HResult result = AddItem(pPath + '/' + name, entry + name); Failed(result))
                return result;
        }
        return S_OK;
    }

    HResult Describe(zip_uint64_t pIndex, const struct stat& pStat, bool pCompress)
    {
        const int method = pCompress && fLevel > 0 ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        if (zip_set_file_compression(fArchive, pIndex, method, static_cast<zip_uint32_t>(fLevel)) !=
                0 ||
            zip_file_set_external_attributes(fArchive, pIndex, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(pStat.st_mode) << 16) != 0)
            return ResultOfArchive(fArchive);
        SetEntryTimes(fArchive, pIndex, pStat.st_mtime);
        return S_OK;
    }

    zip_t* const fArchive;
    const int fLevel;
    const std::vector<struct stat> fSelf;
    const TArchiveProgress* const fProgress;
    TDeflater* const fDeflater;
    std::unordered_set<std::string> fOldNames;
    std::unordered_set<std::string> fGivenNames;
    std::uint64_t fFiles = 0;
    std::uint64_t fOtherEntries = 0;
    std::uint64_t fBytes = 0;
};

// Six letters or digits, as mkstemp picks them.
std::string RandomName()
{
    static constexpr char kCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
    std::string name(6, '\0');
    for (char& character : name)
        character = kCharacters[pick(random)];
    return name;
}

// The archive as libzip rewrites it: a second, hidden name of the archive beside it (a hard
// link; a copy where the file system has no links). libzip writes the new content to a
// temporary of its own next to that name (hidden too, ".tovaline-zip-….XXXXXX") and renames it
// over it; meanwhile the archive keeps its old content under its own name. Publish puts the new
// content on the disk and renames it over the archive, so after a crash the archive is the
// old one or the whole new one. Removed when it goes unpublished.
class TWorkingCopy
{
public:
    TWorkingCopy() = default;
    TWorkingCopy(const TWorkingCopy&) = delete;
    TWorkingCopy& operator=(const TWorkingCopy&) = delete;
    ~TWorkingCopy()
    {
        if (!fPath.empty())
            ::unlink(fPath.c_str());
    }

    const std::string& Path() const { return fPath; }

    HResult Make(const std::string& pArchive, const struct stat& pArchiveStatus)
    {
        RemoveStaleTemporariesOnce(FolderOfPath(pArchive));
        const std::string stem = FolderOfPath(pArchive) + '/' + kTemporary + "zip-";
        // 100 tries: another program would have to take each random name just as it was chosen.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = stem + RandomName();
            if (::link(pArchive.c_str(), candidate.c_str()) == 0) {
                fPath = std::move(candidate);
                return S_OK;
            }
            if (errno == EEXIST)
                continue;
            if (errno == EPERM || errno == ENOTSUP || errno == EMLINK || errno == ENOSYS)
                return CopyOf(pArchive, stem, pArchiveStatus.st_mode);
            return HResultFromErrno(errno);
        }
        return HResultFromErrno(EEXIST);
    }

    HResult Publish(const std::string& pArchive, const struct stat& pArchiveStatus)
    {
        struct stat now
        {
        };
        if (::stat(fPath.c_str(), &now) != 0)
            return HResultFromErrno(errno);
        // libzip wrote nothing (nothing was added): the working copy is the archive itself.
        if (now.st_dev == pArchiveStatus.st_dev && now.st_ino == pArchiveStatus.st_ino)
            return S_OK;
        const TFd file(::open(fPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.IsValid() || ::fsync(file.Get()) != 0)
            return HResultFromErrno(errno);
        if (::rename(fPath.c_str(), pArchive.c_str()) != 0)
            return HResultFromErrno(errno);
        fPath.clear();
        return SyncFolder(FolderOfPath(pArchive));
    }

private:
    HResult CopyOf(const std::string& pArchive, const std::string& pStem, mode_t pMode)
    {
        std::string path = pStem + "XXXXXX";
        TFd out(::mkstemp(path.data()));
        if (!out.IsValid())
            return HResultFromErrno(errno, TMissing::Path);
        fPath = std::move(path);
        const TFd in(::open(pArchive.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in.IsValid())
            return HResultFromErrno(errno);
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return HResultFromErrno(errno);
            if (got == 0)
                break;
            if (const HResult written =
                    WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(got));
                Failed(written))
                return written;
        }
        if (::fchmod(out.Get(), pMode & 07777) != 0)
            return HResultFromErrno(errno);
        return S_OK;
    }

    std::string fPath;
};

} // namespace

HResult CreateEmptyArchive(const QString& pArchive)
{
    const std::string path = EncodeFileName(pArchive);
    std::string temp = FolderOfPath(path) + '/' + kTemporary + "zip-XXXXXX";
    const TFd fd(::mkstemp(temp.data()));
    if (!fd.IsValid())
        return HResultFromErrno(errno, TMissing::Path);
    // The end-of-central-directory record alone: signature, then zero counts, sizes and
    // offset, and no comment.
    char record[22] = {'P', 'K', 5, 6};
    HResult result = WriteAll(fd.Get(), record, sizeof record);
    if (Succeeded(result) && (::fchmod(fd.Get(), 0644) != 0 || ::fsync(fd.Get()) != 0))
        result = HResultFromErrno(errno);
    // Never over an existing file: somebody may have made it meanwhile.
    if (Succeeded(result) &&
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
        result = HResultFromErrno(errno);
    if (Failed(result)) {
        ::unlink(temp.c_str());
        return result;
    }
    return SyncFolder(FolderOfPath(path));
}

HResult AddToArchive(const QString& pArchive, const QStringList& pItems, int pLevel,
                     const TArchiveProgress* pProgress)
{
    const std::string path = EncodeFileName(pArchive);
    struct stat archiveStat
    {
    };
    if (::stat(path.c_str(), &archiveStat) != 0)
        return HResultFromErrno(errno);
    // libzip rewrites a hidden second name of the archive; only the complete new content,
    // flushed, is renamed over the archive.
    TWorkingCopy copy;
    if (const HResult made = copy.Make(path, archiveStat); Failed(made))
        return made;
    struct stat copyStat
    {
    };
    if (::stat(copy.Path().c_str(), &copyStat) != 0)
        return HResultFromErrno(errno);
    const int level = std::clamp(pLevel, IArchives::kStoreLevel, IArchives::kBestLevel);
    // Declared before the archive: its sources use it until the archive is written or
    // discarded.
    std::optional<TDeflater> deflater;
    if (level > IArchives::kStoreLevel)
        deflater.emplace(level);
    int error = 0;
    TZipArchivePtr archive(zip_open(copy.Path().c_str(), 0, &error));
    if (!archive)
        return ResultOfOpenError(error);
    // Old entries are copied over without passing through our sources: libzip asks this
    // between them.
    if (pProgress)
        zip_register_cancel_callback_with_state(
            archive.get(),
            [](zip_t*, void* pStop) {
                return static_cast<const std::stop_token*>(pStop)->stop_requested() ? 1 : 0;
            },
            nullptr, const_cast<std::stop_token*>(&pProgress->Stop));
    TAdder adder(archive.get(), level, {archiveStat, copyStat}, pProgress,
                 deflater ? &*deflater : nullptr);
    for (const QString& item : pItems) {
        if (const HResult result = adder.AddTop(EncodeFileName(item)); Failed(result))
            return result;
    }
    if (pProgress && pProgress->OnStart)
        pProgress->OnStart(adder.Files() + adder.OtherEntries(), adder.Bytes());
    if (pProgress && pProgress->OnItem) {
        // Folders and links are written from what is known already: complete now.
        for (std::uint64_t i = 0; i < adder.OtherEntries(); ++i)
            pProgress->OnItem();
    }
    if (zip_close(archive.get()) != 0)
        return StopRequested(pProgress) ? Cancelled() : ResultOfArchive(archive.get());
    archive.release();
    return copy.Publish(path, archiveStat);
}

} // namespace kiv::pf::lnx::zip
