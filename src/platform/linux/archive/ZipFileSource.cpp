// The content of the files an archive gets, as libzip reads it when the archive is written.

#include "ZipCommon_p.h"
#include "ZipFileSource_p.h"
#include "core/platform/IArchive.h"
#include "platform/linux/OpenRegular.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace kiv::pf::lnx::zip {
namespace {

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

} // namespace

int OpenFileToAdd(const std::string& pPath, TFd& pFile, struct stat& pStatus)
{
    TFd file(OpenRegularFile(AT_FDCWD, pPath.c_str(), O_NOFOLLOW, &pStatus));
    if (!file.IsValid())
        return errno == EINVAL || errno == EISDIR ? ENOTSUP : errno;
    pFile = std::move(file);
    return 0;
}

namespace {

// What CreateFileSource makes.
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

} // namespace

zip_source_t* CreateFileSource(zip_t* pArchive, std::string pPath, const struct stat& pStatus,
                               TFd pFile, const TArchiveProgress* pProgress, TDeflater* pDeflater)
{
    return TFileSource::Create(pArchive, std::move(pPath), pStatus, std::move(pFile), pProgress,
                               pDeflater);
}

} // namespace kiv::pf::lnx::zip
