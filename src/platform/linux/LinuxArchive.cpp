#include "LinuxArchive.h"

#include "Errno.h"
#include "FileCopy.h"
#include "Handles.h"
#include "LinuxArchive_p.h"
#include "OpenRegular.h"
#include "StaleTemporaries.h"
#include "core/platform/FileNames.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace kiv::pf::lnx {
namespace {

namespace fs = std::filesystem;

// The "extended timestamp" extra field: a flags byte, then the UTC modification time in
// seconds. The entry's own date is local time with two-second steps; this one is exact.
constexpr zip_uint16_t kExtendedTimestamp = 0x5455;

// Every temporary name this file makes starts with kTemporaryPrefix: a stale one is recognised
// as ours and removed (StaleTemporaries).
const std::string kTemporary(kTemporaryPrefix);

// An archive whose content makes no sense (damaged, or names that leave the target folder).
HResult InvalidArchive()
{
    return HResultFromWin32(win32::ERROR_INVALID_NAME);
}

// pOtherwise for libzip's own errors that say nothing more fitting.
HResult ResultOfZipError(const zip_error_t* pError,
                         std::uint32_t pOtherwise = win32::ERROR_CANTWRITE)
{
    if (zip_error_system_type(pError) == ZIP_ET_SYS && zip_error_code_system(pError) != 0)
        return HResultFromErrno(zip_error_code_system(pError));
    switch (zip_error_code_zip(pError)) {
    case ZIP_ER_NOENT:
        return HResultFromErrno(ENOENT);
    // Data that does not match its checksum or does not decompress: the archive is damaged.
    case ZIP_ER_CRC:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_INCONS:
        return HResultFromWin32(win32::ERROR_FILE_CORRUPT);
    // Encrypted entries (nobody asks for a password here) and methods libzip cannot read.
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_COMPNOTSUPP:
        return HResultFromWin32(win32::ERROR_NOT_SUPPORTED);
    default:
        return HResultFromWin32(pOtherwise);
    }
}

HResult ResultOfArchive(zip_t* pArchive)
{
    return ResultOfZipError(zip_get_error(pArchive));
}

HResult Cancelled()
{
    return HResultFromWin32(win32::ERROR_CANCELLED);
}

bool StopRequested(const TArchiveProgress* pProgress)
{
    return pProgress && pProgress->Stop.stop_requested();
}

struct TZipCloser
{
    void operator()(zip_t* pArchive) const noexcept { zip_discard(pArchive); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

struct TZipFileCloser
{
    void operator()(zip_file_t* pFile) const noexcept { zip_fclose(pFile); }
};
using TZipFilePtr = std::unique_ptr<zip_file_t, TZipFileCloser>;

HResult WriteAll(int pFd, const char* pData, std::size_t pSize)
{
    while (pSize > 0) {
        const ssize_t written = ::write(pFd, pData, pSize);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return HResultFromErrno(errno);
        }
        pData += written;
        pSize -= static_cast<std::size_t>(written);
    }
    return S_OK;
}

std::string FolderOfPath(const std::string& pPath)
{
    const std::string folder = fs::path(pPath).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Writes a folder's entries to the disk. A file system that cannot sync a folder has nothing
// more to write.
HResult SyncFolder(const std::string& pFolder)
{
    const TFd folder(::open(pFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsValid())
        return HResultFromErrno(errno, TMissing::Path);
    if (::fsync(folder.Get()) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP)
        return S_OK;
    return HResultFromErrno(errno);
}

// Names that are UTF-8 say so in the entry (the flag other programs go by); any other bytes go
// in as they are, without the flag, and come back as they are from an entry made on Unix.
zip_flags_t NameEncoding(const std::string& pName)
{
    return HasEscapedBytes(DecodeFileName(pName)) ? ZIP_FL_ENC_RAW : ZIP_FL_ENC_UTF_8;
}

// Systems whose names are bytes with '/' as the only separator: no drive letters, and a
// backslash is a character of the name.
bool MadeOnUnix(zip_uint8_t pSystem)
{
    return pSystem == ZIP_OPSYS_UNIX || pSystem == ZIP_OPSYS_OS_X;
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
// One deflate state for all the small files of an archive. libzip sets up zlib anew for every
// entry it compresses (some 300 KB allocated, the hash table cleared); for an archive of many
// small files that set-up cost more than the compression, and how much depended on how the
// allocator happened to hand that memory back and forth. Reset between files instead, the
// state costs nothing per entry. The settings are libzip's own (raw deflate, 32 KB window,
// memory level 9), so the archive holds the same bytes either way.
class TDeflater
{
public:
    explicit TDeflater(int pLevel)
    {
        fReady = deflateInit2(&fStream, pLevel, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TDeflater()
    {
        if (fReady)
            deflateEnd(&fStream);
    }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // pOut gets pIn compressed; false when zlib cannot (the caller lets libzip compress).
    bool Compress(const std::string& pIn, std::string& pOut)
    {
        if (!fReady || deflateReset(&fStream) != Z_OK)
            return false;
        pOut.resize(deflateBound(&fStream, static_cast<uLong>(pIn.size())));
        fStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pIn.data()));
        fStream.avail_in = static_cast<uInt>(pIn.size());
        fStream.next_out = reinterpret_cast<Bytef*>(pOut.data());
        fStream.avail_out = static_cast<uInt>(pOut.size());
        if (deflate(&fStream, Z_FINISH) != Z_STREAM_END)
            return false;
        pOut.resize(fStream.total_out);
        return true;
    }

private:
    z_stream fStream{};
    bool fReady = false;
};

// Files up to this size are read whole and compressed by the shared TDeflater when libzip asks
// for their size (just before it writes them, one at a time); larger ones are read in the
// chunks libzip asks for and compressed by libzip, where the set-up is small next to the work.
// 1 MiB bounds the memory one file holds while it is written.
constexpr off_t kWholeFileLimit = off_t{1} << 20;

// The descriptors of files added and not yet written, all archives of the process together, and
// how many may be held: half of what the process may open, the other half for the rest of it.
std::atomic<std::size_t>& HeldFiles()
{
    static std::atomic<std::size_t> held{0};
    return held;
}

std::size_t HeldFileLimit()
{
    static const std::size_t limit = [] {
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
            return std::size_t{512};
        return static_cast<std::size_t>(files.rlim_cur / 2);
    }();
    return limit;
}

// Opens pPath for reading when it is a regular file: never through a link, never waiting for
// a writer of a pipe put in its place. pStatus: the open file's. 0 or an errno value (ENOTSUP:
// no longer a regular file; devices, pipes and sockets have no content to keep).
int OpenFileToAdd(const std::string& pPath, TFd& pFile, struct stat& pStatus)
{
    TFd file(OpenRegularFile(AT_FDCWD, pPath.c_str(), O_NOFOLLOW));
    if (!file.IsValid())
        return errno == EINVAL || errno == EISDIR ? ENOTSUP : errno;
    if (::fstat(file.Get(), &pStatus) != 0)
        return errno;
    pFile = std::move(file);
    return 0;
}

// The content of one file as libzip reads it when the archive is written. The file was opened
// when it was added, so what the listing found is what goes in and a file that cannot be read
// was reported then; each read is reported and each a point where a stop request ends the
// writing (libzip then removes its temporary file and the old archive stays). Past
// HeldFileLimit() a file is opened again when it is written (an archive of very many files
// holds no more).
class TFileSource
{
public:
    static zip_source_t* Create(zip_t* pArchive, std::string pPath, const struct stat& pStatus,
                                TFd pFile, const TArchiveProgress* pProgress, TDeflater* pDeflater)
    {
        auto* state =
            new TFileSource(std::move(pPath), pStatus, std::move(pFile), pProgress, pDeflater);
        zip_source_t* source = zip_source_function(pArchive, &TFileSource::Callback, state);
        if (!source)
            delete state;
        return source;
    }

private:
    TFileSource(std::string pPath, const struct stat& pStatus, TFd pFile,
                const TArchiveProgress* pProgress, TDeflater* pDeflater)
        : fPath(std::move(pPath))
        , fStatus(pStatus)
        , fProgress(pProgress)
        , fDeflater(pDeflater)
    {
        zip_error_init(&fError);
        if (pFile.IsValid() && HeldFiles() < HeldFileLimit()) {
            ++HeldFiles();
            fFile = std::move(pFile);
            fCounted = true;
        }
    }
    ~TFileSource()
    {
        CloseFile();
        zip_error_fini(&fError);
    }

    zip_int64_t Fail(int pZipError, int pErrno)
    {
        zip_error_set(&fError, pZipError, pErrno);
        return -1;
    }

    void CloseFile() noexcept
    {
        fFile.Reset();
        if (fCounted)
            --HeldFiles();
        fCounted = false;
    }

    // The file at its start: the descriptor held since it was added, else opened again.
    bool OpenFile()
    {
        if (!fFile.IsValid()) {
            struct stat status
            {
            };
            if (const int error = OpenFileToAdd(fPath, fFile, status); error != 0)
                return Fail(ZIP_ER_OPEN, error), false;
        }
        if (::lseek(fFile.Get(), 0, SEEK_SET) < 0)
            return Fail(ZIP_ER_SEEK, errno), false;
        return true;
    }

    // Reads the whole file and compresses it: false with the error set when it cannot be read,
    // true with fCompressed still false when zlib would not (libzip compresses it then).
    bool ReadWhole()
    {
        if (!OpenFile())
            return false;
        // One byte more than expected, so one read tells a file that grew meanwhile.
        std::string content(static_cast<std::size_t>(fStatus.st_size) + 1, '\0');
        std::size_t have = 0;
        for (;;) {
            if (have == content.size())
                content.resize(content.size() * 2);
            const ssize_t got = ::read(fFile.Get(), content.data() + have, content.size() - have);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Fail(ZIP_ER_READ, errno), false;
            if (got == 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        content.resize(have);
        if (!fDeflater->Compress(content, fData))
            return true;
        // All of it is in memory now: the descriptor is not needed any more.
        CloseFile();
        fSize = have;
        fCrc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()),
                     static_cast<uInt>(content.size()));
        fCompressed = true;
        return true;
    }

    zip_int64_t Stat(zip_stat_t* pStat)
    {
        if (fDeflater && !fCompressed && fStatus.st_size <= kWholeFileLimit && !ReadWhole())
            return -1;
        zip_stat_init(pStat);
        pStat->mtime = fStatus.st_mtime;
        pStat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        if (!fCompressed) {
            pStat->size = static_cast<zip_uint64_t>(fStatus.st_size);
            return sizeof(zip_stat_t);
        }
        // Data that is compressed already: libzip writes it as it is, with these figures.
        pStat->size = fSize;
        pStat->comp_size = fData.size();
        pStat->comp_method = ZIP_CM_DEFLATE;
        pStat->crc = static_cast<zip_uint32_t>(fCrc);
        pStat->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        return sizeof(zip_stat_t);
    }

    zip_int64_t Read(void* pData, zip_uint64_t pLength)
    {
        if (StopRequested(fProgress))
            return Fail(ZIP_ER_CANCELLED, 0);
        if (fCompressed) {
            const std::size_t count =
                std::min<std::size_t>(static_cast<std::size_t>(pLength), fData.size() - fPos);
            std::memcpy(pData, fData.data() + fPos, count);
            fPos += count;
            if (count > 0 && fPos == fData.size() && fProgress && fProgress->OnBytes)
                fProgress->OnBytes(fSize);
            return static_cast<zip_int64_t>(count);
        }
        for (;;) {
            const ssize_t got = ::read(fFile.Get(), pData, pLength);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Fail(ZIP_ER_READ, errno);
            if (got > 0 && fProgress && fProgress->OnBytes)
                fProgress->OnBytes(static_cast<std::uint64_t>(got));
            return got;
        }
    }

    zip_int64_t Close()
    {
        if (fCompressed) {
            // Written: its memory goes now, not when the whole archive is done.
            std::string().swap(fData);
        } else {
            if (!fFile.IsValid())
                return 0;
            CloseFile();
        }
        if (fProgress && fProgress->OnItem)
            fProgress->OnItem();
        return 0;
    }

    static zip_int64_t Callback(void* pState, void* pData, zip_uint64_t pLength,
                                zip_source_cmd_t pCommand)
    {
        auto* self = static_cast<TFileSource*>(pState);
        switch (pCommand) {
        case ZIP_SOURCE_OPEN:
            if (self->fCompressed) {
                self->fPos = 0;
                return 0;
            }
            return self->OpenFile() ? 0 : -1;
        case ZIP_SOURCE_READ:
            return self->Read(pData, pLength);
        case ZIP_SOURCE_CLOSE:
            return self->Close();
        case ZIP_SOURCE_STAT:
            return self->Stat(static_cast<zip_stat_t*>(pData));
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->fError, pData, pLength);
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return self->Fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    const std::string fPath;
    const struct stat fStatus;
    const TArchiveProgress* const fProgress;
    // Null where the entry is stored: libzip copies it as it is.
    TDeflater* const fDeflater;
    TFd fFile;
    // fFile counts in HeldFiles().
    bool fCounted = false;
    // The compressed content of a small file, between the size question and the close.
    bool fCompressed = false;
    std::string fData;
    std::size_t fPos = 0;
    std::uint64_t fSize = 0;
    uLong fCrc = 0;
    zip_error_t fError;
};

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
            source = TFileSource::Create(fArchive, pPath, item.Status, std::move(item.File),
                                         fProgress, fDeflater);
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

// The body of an extraction: every entry of pEntries below a new hidden folder in pFolder.
HResult ExtractEntries(zip_t* pArchive, const std::vector<TEntry>& pEntries,
                       const std::string& pFolder, std::string& pStaging,
                       std::vector<std::string>& pTop, const TArchiveProgress* pProgress = nullptr);

} // namespace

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

namespace {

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

class TLinuxArchives final : public IArchives
{
public:
    HResult CreateEmpty(const QString& pArchive) override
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

    HResult Add(const QString& pArchive, const QStringList& pItems, int pLevel,
                const TArchiveProgress* pProgress) override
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
        const int level = std::clamp(pLevel, kStoreLevel, kBestLevel);
        // Declared before the archive: its sources use it until the archive is written or
        // discarded.
        std::optional<TDeflater> deflater;
        if (level > kStoreLevel)
            deflater.emplace(level);
        int error = 0;
        TZipPtr archive(zip_open(copy.Path().c_str(), 0, &error));
        if (!archive) {
            zip_error_t zipError;
            zip_error_init_with_code(&zipError, error);
            const HResult result = ResultOfZipError(&zipError);
            zip_error_fini(&zipError);
            return result;
        }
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

    HResult ExtractToStaging(const QString& pArchive, const QString& pFolder, QString& pStaging,
                             QStringList& pItems, const TArchiveProgress* pProgress) override
    {
        pStaging.clear();
        pItems.clear();
        // A file that is no archive, or a damaged one, says so (1392), as browsing it does.
        TZipArchivePtr archive;
        if (const HResult opened = OpenZipForReading(EncodeFileName(pArchive), archive);
            Failed(opened))
            return opened;
        std::vector<TEntry> entries;
        // Every name is checked before anything is written.
        if (const HResult result = ReadZipEntries(archive.get(), true, entries); Failed(result))
            return result;
        if (pProgress && pProgress->OnStart) {
            std::uint64_t bytes = 0;
            for (const TEntry& entry : entries)
                bytes += entry.Size;
            pProgress->OnStart(entries.size(), bytes);
        }

        std::string staging;
        std::vector<std::string> top;
        if (const HResult result = ExtractEntries(archive.get(), entries, EncodeFileName(pFolder),
                                                  staging, top, pProgress);
            Failed(result))
            return result;
        pStaging = DecodeFileName(staging);
        for (const std::string& name : top)
            pItems << DecodeFileName(staging + '/' + name);
        return S_OK;
    }

    void RemoveStaging(const QString& pStaging) noexcept override
    {
        if (pStaging.isEmpty())
            return;
        std::error_code error;
        // remove_all does not follow links: it removes them.
        fs::remove_all(fs::path(EncodeFileName(pStaging)), error);
    }
};

} // namespace

HResult OpenZipForReading(const std::string& pPath, TZipArchivePtr& pArchive)
{
    int error = 0;
    pArchive.reset(zip_open(pPath.c_str(), ZIP_RDONLY, &error));
    if (pArchive)
        return S_OK;
    if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
        return HResultFromWin32(win32::ERROR_FILE_CORRUPT);
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, error);
    const HResult result = ResultOfZipError(&zipError);
    zip_error_fini(&zipError);
    return result;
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

std::unique_ptr<IArchives> CreateLinuxArchives()
{
    return std::make_unique<TLinuxArchives>();
}

} // namespace kiv::pf::lnx
