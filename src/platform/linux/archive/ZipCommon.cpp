// libzip's errors as results, and files and folders put on the disk: what the writer and the
// reader share.

#include "ZipCommon_p.h"
#include "core/platform/IArchive.h"
#include "platform/linux/Errno.h"
#include "platform/linux/Handles.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kiv::pf::lnx::zip {

namespace fs = std::filesystem;

HResult InvalidArchive()
{
    return HResultFromWin32(win32::ERROR_INVALID_NAME);
}

// A system error with a nonzero errno takes precedence over libzip's own code; ZIP_ER_NOENT
// becomes ENOENT, and any zip code not listed falls back to pOtherwise (ERROR_CANTWRITE by
// default).
HResult ResultOfZipError(const zip_error_t* pError, std::uint32_t pOtherwise)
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

// zip_open returns only a bare code, so a zip_error_t is built from it to reuse ResultOfZipError
// and then released.
HResult ResultOfOpenError(int pError)
{
    zip_error_t zipError;
    zip_error_init_with_code(&zipError, pError);
    const HResult result = ResultOfZipError(&zipError);
    zip_error_fini(&zipError);
    return result;
}

HResult Cancelled()
{
    return HResultFromWin32(win32::ERROR_CANCELLED);
}

bool StopRequested(const TArchiveProgress* pProgress)
{
    // False when there is no progress, so callers need no null check of their own.
    return pProgress && pProgress->Stop.stop_requested();
}

HResult WriteAll(int pFd, const char* pData, std::size_t pSize)
{
    // A short write advances pData and loops for the rest; a write interrupted by a signal (EINTR)
    // is retried without moving.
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
    // parent_path of a bare name such as "a.zip" is empty, so "." is returned so the result can
    // still be opened.
    return folder.empty() ? std::string(".") : folder;
}

HResult SyncFolder(const std::string& pFolder)
{
    const TFd folder(::open(pFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsValid())
        return HResultFromErrno(errno, TMissing::Path);
    // EINVAL, EROFS and ENOTSUP come from file systems that cannot sync a folder and count as
    // success; any other fsync failure is returned.
    if (::fsync(folder.Get()) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP)
        return S_OK;
    return HResultFromErrno(errno);
}

} // namespace kiv::pf::lnx::zip
