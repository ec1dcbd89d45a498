#include "FileCopy.h"

#include "ExtendedAttributes.h"
#include "Handles.h"
#include "OpenRegular.h"
#include "StaleTemporaries.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace kiv::pf::lnx {
namespace {

// 8 MiB: large enough that the kernel copies at full speed, small enough that a cancel is seen
// within a fraction of a second even on a slow stick.
constexpr std::size_t kChunk = std::size_t{8} << 20;
// The buffer of the read/write fallback.
constexpr std::size_t kBuffer = std::size_t{256} << 10;

std::string FolderOf(const std::string& pPath)
{
    const std::size_t slash = pPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : pPath.substr(0, slash);
}

// Whether the folder a copy goes to (pFolderFd, else the folder of pTarget) is on FAT.
bool IsFatFolder(int pFolderFd, const std::string& pTarget)
{
    struct statfs info
    {
    };
    const int got = pFolderFd >= 0 ? ::fstatfs(pFolderFd, &info)
                                   : ::statfs(FolderOf(pTarget).c_str(), &info);
    return got == 0 && info.f_type == MSDOS_SUPER_MAGIC;
}

// Writes all of pData at pOffset of pFd.
int WriteAllAt(int pFd, const char* pData, std::size_t pSize, off_t pOffset)
{
    while (pSize > 0) {
        const ssize_t n = ::pwrite(pFd, pData, pSize, pOffset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        pData += n;
        pSize -= static_cast<std::size_t>(n);
        pOffset += n;
    }
    return 0;
}

bool SameVersion(const struct stat& pA, const struct stat& pB)
{
    return pA.st_size == pB.st_size && pA.st_mtim.tv_sec == pB.st_mtim.tv_sec &&
           pA.st_mtim.tv_nsec == pB.st_mtim.tv_nsec;
}

// How a copy goes on: the kernel's copy until the two files turn out not to allow it.
struct TContentCopy
{
    int From = -1;
    int To = -1;
    std::size_t Chunk = 0;
    bool KernelCopy = true;
    std::vector<char> Buffer;
};

// Copies the bytes of pFrom from pStart up to pEnd (or its end, if it is shorter now) to the
// same place in pTo, chunk by chunk; false when the copy failed or stopped (pResult says why).
bool CopyRange(TContentCopy& pCopy, off_t pStart, off_t pEnd, const std::string& pSource,
               const std::string& pTarget, const TCopyControl& pControl, TCopyResult& pResult)
{
    const TFileOpFaults* faults = pControl.Faults;
    off_t position = pStart;
    while (position < pEnd) {
        if ((pControl.Pause && !pControl.Pause->WaitWhilePaused(pControl.Stop)) ||
            pControl.Stop.stop_requested()) {
            pResult.Error = ECANCELED;
            return false;
        }
        if (faults && faults->BeforeChunk) {
            const TInjectedFault fault = faults->BeforeChunk(pSource, pTarget, pResult.Copied);
            if (fault.Error != 0) {
                pResult.Error = fault.Error;
                pResult.AtSource = fault.AtSource;
                return false;
            }
        }
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<off_t>(static_cast<off_t>(pCopy.Chunk), pEnd - position));
        ssize_t n = -1;
        if (pCopy.KernelCopy) {
            loff_t in = position;
            loff_t out = position;
            n = ::copy_file_range(pCopy.From, &in, pCopy.To, &out, wanted, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
                // Not offered between these two files: plain reads and writes from here on.
                pCopy.KernelCopy = false;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // copy_file_range does not say which side failed; the usual target failures
                // are the ones a full or read-only disk gives.
                pResult.Error = errno;
                pResult.AtSource =
                    !(errno == ENOSPC || errno == EDQUOT || errno == EROFS || errno == EFBIG);
                return false;
            }
        } else {
            if (pCopy.Buffer.empty())
                pCopy.Buffer.resize(std::min(kBuffer, pCopy.Chunk));
            n = ::pread(pCopy.From, pCopy.Buffer.data(), std::min(pCopy.Buffer.size(), wanted),
                        position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                pResult.Error = errno;
                pResult.AtSource = true;
                return false;
            }
            if (n > 0) {
                if (const int error = WriteAllAt(pCopy.To, pCopy.Buffer.data(),
                                                 static_cast<std::size_t>(n), position)) {
                    pResult.Error = error;
                    return false;
                }
            }
        }
        // The file ended early (it shrank meanwhile: the check after the copy sees it).
        if (n == 0)
            return true;
        position += n;
        pResult.Copied += static_cast<std::uint64_t>(n);
        if (pControl.OnBytes)
            pControl.OnBytes(static_cast<std::uint64_t>(n));
    }
    return true;
}

// Copies the content of pFrom into pTo: as many bytes as the file had when it was opened (a
// file that grew meanwhile has a new size and time, which the check after the copy sees).
// The holes of a sparse file (a disk image, a database) stay holes: only its data is copied,
// and the copy gets its size at the end, so a large image with little data takes only that
// little room on the target.
void CopyContent(int pFrom, int pTo, const std::string& pSource, const std::string& pTarget,
                 const TCopyControl& pControl, TCopyResult& pResult)
{
    const TFileOpFaults* faults = pControl.Faults;
    TContentCopy copy;
    copy.From = pFrom;
    copy.To = pTo;
    copy.Chunk = faults && faults->ChunkSize ? faults->ChunkSize : kChunk;
    const off_t size = pResult.Source.st_size;
    // Fewer blocks than the size needs: the file has holes (st_blocks counts 512-byte units).
    bool sparse = pResult.Source.st_blocks * 512 < size;
    // A file that says it is empty gets one read all the same: files of the kernel's pseudo file
    // systems say 0 and have content, which the check after the copy must see rather than an
    // empty copy pass for a good one.
    if (size == 0) {
        CopyRange(copy, 0, static_cast<off_t>(copy.Chunk), pSource, pTarget, pControl, pResult);
        return;
    }
    off_t position = 0;
    while (position < size) {
        off_t dataEnd = size;
        if (sparse) {
            off_t data = ::lseek(pFrom, position, SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                // Only a hole follows.
                data = size;
            } else if (data < 0) {
                // The file system cannot tell holes: all of it is data.
                sparse = false;
                data = position;
            }
            data = std::min(data, size);
            const off_t hole = data < size && sparse ? ::lseek(pFrom, data, SEEK_HOLE) : size;
            dataEnd = hole < 0 ? size : std::min(hole, size);
            // A hole counts as copied: it is, once the copy has its size.
            if (data > position) {
                const auto skipped = static_cast<std::uint64_t>(data - position);
                pResult.Copied += skipped;
                if (pControl.OnBytes)
                    pControl.OnBytes(skipped);
                position = data;
            }
            if (position >= size)
                break;
        }
        const std::uint64_t before = pResult.Copied;
        if (!CopyRange(copy, position, dataEnd, pSource, pTarget, pControl, pResult))
            return;
        const auto copied = static_cast<off_t>(pResult.Copied - before);
        // A file that ended early leaves the rest to the check after the copy.
        if (copied < dataEnd - position)
            return;
        position = dataEnd;
    }
    if (sparse && ::ftruncate(pTo, size) != 0)
        pResult.Error = errno;
}

// An unnamed file in the folder pFolderFd (or pFolder where that is -1) with the permissions
// pMode, or -1 with errno where the file system has none (O_TMPFILE).
int OpenUnnamed(int pFolderFd, const std::string& pFolder, mode_t pMode)
{
    if (pFolderFd >= 0)
        return ::openat(pFolderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, pMode);
    return ::open(pFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, pMode);
}

// Whether linkat may name an open file by its descriptor (AT_EMPTY_PATH): since Linux 6.10
// for a file one opened oneself, before that only with CAP_DAC_READ_SEARCH. Cleared at the
// first refusal; the way through /proc is taken from then on.
std::atomic<bool>& LinkByDescriptor()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

// Gives the unnamed file pFd the name pName (within the folder pFolderFd, or a whole path
// where that is AT_FDCWD); fails with EEXIST when the name is taken.
int LinkUnnamed(int pFd, int pFolderFd, const char* pName)
{
    if (LinkByDescriptor().load(std::memory_order_relaxed)) {
        if (::linkat(pFd, "", pFolderFd, pName, AT_EMPTY_PATH) == 0)
            return 0;
        // A refusal of the descriptor says ENOENT (EPERM on some systems); anything else is
        // about the name or the folder.
        if (errno != ENOENT && errno != EPERM)
            return errno;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(pFd);
    if (::linkat(AT_FDCWD, self.c_str(), pFolderFd, pName, AT_SYMLINK_FOLLOW) != 0)
        return errno;
    LinkByDescriptor().store(false, std::memory_order_relaxed);
    return 0;
}

int LinkUnnamed(int pFd, const std::string& pPath)
{
    return LinkUnnamed(pFd, AT_FDCWD, pPath.c_str());
}

// The last part of pPath (a suffix of its buffer, so no copy).
const char* NamePart(const std::string& pPath)
{
    const std::size_t slash = pPath.rfind('/');
    return pPath.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// A file that replaces another keeps the other's owner and group where the system lets us give
// them (always the group, in a shared folder of a group the user is in): the replaced file was
// theirs, and in a team folder the group decides who may read it.
void KeepOwnerOfReplaced(int pCopy, const struct stat& pCopyStatus, int pFolderFd,
                         const std::string& pTarget)
{
    struct stat replaced
    {
    };
    const int got = pFolderFd >= 0
                        ? ::fstatat(pFolderFd, NamePart(pTarget), &replaced, AT_SYMLINK_NOFOLLOW)
                        : ::lstat(pTarget.c_str(), &replaced);
    if (got != 0 || !S_ISREG(replaced.st_mode) ||
        (replaced.st_uid == pCopyStatus.st_uid && replaced.st_gid == pCopyStatus.st_gid))
        return;
    if (::fchown(pCopy, replaced.st_uid, replaced.st_gid) != 0)
        (void)::fchown(pCopy, static_cast<uid_t>(-1), replaced.st_gid);
}

// Moves pFrom to pTo only when pTo does not exist (the check and the move are one step where
// the file system can do that).
int RenameNoReplace(const std::string& pFrom, const std::string& pTo)
{
    if (::renameat2(AT_FDCWD, pFrom.c_str(), AT_FDCWD, pTo.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st
    {
    };
    if (::lstat(pTo.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(pFrom.c_str(), pTo.c_str()) == 0 ? 0 : errno;
}

// How many bytes the UTF-8 sequence at pText[pPos] takes; a byte that starts no valid sequence
// (a name in another encoding) counts as one character of its own.
std::size_t SequenceLength(std::string_view pText, std::size_t pPos)
{
    const auto byte = [&](std::size_t pAt) {
        return pAt < pText.size() ? static_cast<unsigned char>(pText[pAt]) : 0u;
    };
    const unsigned lead = byte(pPos);
    std::size_t length = 1;
    unsigned low = 0x80;
    unsigned high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // No overlong forms, no surrogates.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(pPos + i);
        if (next < (i == 1 ? low : 0x80u) || next > (i == 1 ? high : 0xbfu))
            return 1;
    }
    return length;
}

} // namespace

std::size_t CharacterBoundary(std::string_view pText, std::size_t pMax)
{
    std::size_t pos = 0;
    while (pos < pText.size()) {
        const std::size_t length = SequenceLength(pText, pos);
        if (pos + length > pMax)
            break;
        pos += length;
    }
    return pos;
}

int CopyFileContent(int pFrom, int pTo, const struct stat& pStatus)
{
    TCopyResult result;
    result.Source = pStatus;
    CopyContent(pFrom, pTo, std::string(), std::string(), TCopyControl{}, result);
    return result.Error;
}

int ReadCreationMask()
{
    const TFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char buffer[4096];
    const ssize_t got = fd.IsValid() ? ::read(fd.Get(), buffer, sizeof buffer - 1) : -1;
    if (got <= 0)
        return -1;
    buffer[got] = '\0';
    const char* line = std::strstr(buffer, "\nUmask:");
    return line ? static_cast<int>(std::strtoul(line + 8, nullptr, 8) & 0777) : -1;
}

std::string TemporaryNameBeside(const std::string& pTarget)
{
    const std::size_t slash = pTarget.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : pTarget.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? pTarget : pTarget.substr(slash + 1);
    // Room for the prefix and the suffix within the usual 255-byte limit of a name, cut between
    // characters: FAT and exFAT refuse a name that is not UTF-8. (FAT counts UTF-16 units,
    // never more than a name's bytes, so the byte limit holds there too.)
    if (name.size() > 200)
        name.resize(CharacterBoundary(name, 200));
    std::array<unsigned char, 6> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        thread_local std::mt19937 generator{std::random_device{}()};
        for (unsigned char& byte : random)
            byte = static_cast<unsigned char>(generator());
    }
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (const unsigned char byte : random)
        suffix += kDigits[byte % 36];
    return folder + std::string(kTemporaryPrefix) + suffix + "." + name + ".part";
}

int CreateTemporaryBeside(const std::string& pTarget, mode_t pMode, std::string& pPath)
{
    RemoveStaleTemporariesOnce(FolderOf(pTarget));
    for (int attempt = 0; attempt < 100; ++attempt) {
        pPath = TemporaryNameBeside(pTarget);
        const int fd = ::open(pPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, pMode);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0)
                pPath.clear();
            return fd;
        }
    }
    pPath.clear();
    errno = EEXIST;
    return -1;
}

TCopyResult CopyRegularFile(const std::string& pSource, const std::string& pTarget,
                            TPlacement pPlacement, const TCopyControl& pControl,
                            TCopyFolders pFolders)
{
    TCopyResult result;
    // The source was a regular file when the tree was listed; whatever has taken its name since
    // (a FIFO would hold the open for good) is refused without waiting.
    TFd from(pFolders.Source >= 0
                 ? OpenRegularFile(pFolders.Source, NamePart(pSource), O_NOFOLLOW, &result.Source)
                 : OpenRegularFile(AT_FDCWD, pSource.c_str(), O_NOFOLLOW, &result.Source));
    if (!from.IsValid()) {
        result.Error = errno;
        result.AtSource = true;
        return result;
    }
    // FAT keeps a file's size in 32 bits: said now, not after 4 GiB have been written.
    if (result.Source.st_size > 0xFFFFFFFFLL && IsFatFolder(pFolders.Target, pTarget)) {
        result.Error = EFBIG;
        return result;
    }

    // Permissions without set-user/group-id: a copy belongs to whoever made it. Created with
    // them at once where the creation mask leaves them whole; otherwise private until set.
    const mode_t mode = result.Source.st_mode & 01777;
    const bool modeAtCreation = pControl.CreationMask >= 0 && (mode & 07000) == 0 &&
                                (mode & static_cast<mode_t>(pControl.CreationMask)) == 0;
    const mode_t createMode = modeAtCreation ? mode : 0600;

    // Every copy, small or large, new or replacing, is built without a name and takes its name
    // only when whole: a kill at any moment leaves the old file or none, never a part under the
    // real name. (Creating small new files by name is a little faster, but a kill then leaves
    // an empty or cut file that looks like a good copy.)
    const std::string folder = pFolders.Target >= 0 ? std::string() : FolderOf(pTarget);
    std::string temporary;
    TFd to(OpenUnnamed(pFolders.Target, folder, createMode));
    if (!to.IsValid()) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            result.Error = errno;
            return result;
        }
        to.Reset(CreateTemporaryBeside(pTarget, createMode, temporary));
        if (!to.IsValid()) {
            result.Error = errno;
            return result;
        }
    }
    // Whatever goes wrong from here, a named temporary file or an incomplete copy goes.
    struct TRemove
    {
        std::string* Path;
        ~TRemove()
        {
            if (!Path->empty())
                ::unlink(Path->c_str());
        }
    } removeTemporary{&temporary};

    CopyContent(from.Get(), to.Get(), pSource, pTarget, pControl, result);
    if (result.Error != 0)
        return result;
    struct stat after
    {
    };
    if (::fstat(from.Get(), &after) != 0 || !SameVersion(result.Source, after) ||
        result.Copied != static_cast<std::uint64_t>(after.st_size)) {
        result.Error = EBUSY;
        result.AtSource = true;
        return result;
    }
    const struct timespec times[2] = {result.Source.st_atim, result.Source.st_mtim};
    struct stat kept
    {
    };
    const bool look = pControl.WantTargetTime || pPlacement == TPlacement::plReplace;
    if ((!modeAtCreation && ::fchmod(to.Get(), mode) != 0) || ::futimens(to.Get(), times) != 0 ||
        (look && ::fstat(to.Get(), &kept) != 0)) {
        result.Error = errno;
        return result;
    }
    result.TargetTime = kept.st_mtim;
    if (const int error = CopyExtendedAttributes(from.Get(), to.Get()); error != 0) {
        result.Error = error;
        return result;
    }
    if (pPlacement == TPlacement::plReplace)
        KeepOwnerOfReplaced(to.Get(), kept, pFolders.Target, pTarget);
    // A file that replaces another is on the disk before it takes the name: after a crash the
    // name holds the old file or the new one, never an empty or partial one.
    if ((pPlacement == TPlacement::plReplace || pControl.Flush) && ::fdatasync(to.Get()) != 0) {
        result.Error = errno;
        return result;
    }
    if (pControl.Stop.stop_requested()) {
        result.Error = ECANCELED;
        return result;
    }

    if (temporary.empty() && pPlacement == TPlacement::plNew) {
        result.Error = pFolders.Target >= 0
                           ? LinkUnnamed(to.Get(), pFolders.Target, NamePart(pTarget))
                           : LinkUnnamed(to.Get(), pTarget);
    } else {
        if (temporary.empty()) {
            // Replacing with an unnamed file: give it a hidden name, then rename it over.
            int error = EEXIST;
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
                temporary = TemporaryNameBeside(pTarget);
                error = LinkUnnamed(to.Get(), temporary);
            }
            if (error != 0) {
                temporary.clear();
                result.Error = error;
                return result;
            }
        }
        if (::close(to.Release()) != 0) {
            result.Error = errno;
            return result;
        }
        const int error = pPlacement == TPlacement::plNew
                              ? RenameNoReplace(temporary, pTarget)
                              : (::rename(temporary.c_str(), pTarget.c_str()) == 0 ? 0 : errno);
        if (error != 0) {
            result.Error = error;
            return result;
        }
        temporary.clear();
    }
    if (result.Error == 0 && to.IsValid() && ::close(to.Release()) != 0) {
        // Linked but not written back (a network file system says so only now): no name may
        // point at a copy that is not whole.
        result.Error = errno;
        ::unlink(pTarget.c_str());
    }
    return result;
}

} // namespace kiv::pf::lnx
