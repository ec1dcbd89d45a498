#pragma once

// What reading and writing archives share: libzip's errors as results, owners of libzip's
// handles, and files and folders put on the disk. Private to this folder.

#include "core/platform/HResult.h"
#include "platform/linux/FileCopy.h"
#include "platform/linux/LinuxArchive_p.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <zip.h>

namespace kiv::pf {
struct TArchiveProgress;
} // namespace kiv::pf

namespace kiv::pf::lnx::zip {

// The "extended timestamp" extra field: a flags byte, then the UTC modification time in
// seconds. The entry's own date is local time with two-second steps; this one is exact.
constexpr zip_uint16_t kExtendedTimestamp = 0x5455;

// Every temporary name this folder makes starts with kTemporaryPrefix: a stale one is recognised
// as ours and removed (StaleTemporaries).
inline const std::string kTemporary(kTemporaryPrefix);

// An archive whose content makes no sense (damaged, or names that leave the target folder).
HResult InvalidArchive();

// pOtherwise for libzip's own errors that say nothing more fitting.
HResult ResultOfZipError(const zip_error_t* pError,
                         std::uint32_t pOtherwise = win32::ERROR_CANTWRITE);

// The archive's last error.
HResult ResultOfArchive(zip_t* pArchive);

// Why zip_open failed, from the error code it gave.
HResult ResultOfOpenError(int pError);

// What a call stopped on request fails with.
HResult Cancelled();

// Whether the caller asked the call to stop (never without a progress).
bool StopRequested(const TArchiveProgress* pProgress);

struct TZipFileCloser
{
    void operator()(zip_file_t* pFile) const noexcept { zip_fclose(pFile); }
};
using TZipFilePtr = std::unique_ptr<zip_file_t, TZipFileCloser>;

// Writes all of pData, however many calls that takes.
HResult WriteAll(int pFd, const char* pData, std::size_t pSize);

// The folder holding pPath, "." for a bare name.
std::string FolderOfPath(const std::string& pPath);

// Writes a folder's entries to the disk. A file system that cannot sync a folder has nothing
// more to write.
HResult SyncFolder(const std::string& pFolder);

} // namespace kiv::pf::lnx::zip
