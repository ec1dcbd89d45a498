/*
 * Provides the Linux file-system service by calling POSIX and Linux system calls on byte paths
 * from Bytes, and turning errno into HResult values. A listing starts with FindFirst, which opens
 * a DIR; TFindHandle::Next then reads it entry by entry, and FindDataAt turns each entry's statx
 * result into FindData with Windows-style attribute bits. Methods that change files pass their
 * result through Announced, which tells change watchers only on success. CopyFile (when replacing)
 * and WriteFile write a temporary beside the target and move it into place with rename. Mount and
 * volume queries read the mount table again on every call.
 */
#include "LinuxFileSystem.h"

#include "Errno.h"
#include "FileCopy.h"
#include "Handles.h"
#include "LinuxPlatform.h"
#include "LinuxStream.h"
#include "MountTable.h"
#include "OpenRegular.h"
#include "StatxAttributes.h"
#include "core/platform/FileNames.h"
#include "core/platform/IChangeNotify.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace kiv::pf::lnx {
namespace {

// Find data of one entry; 0 or an errno value.
int FindDataAt(int pDirFd, const char* pName, FindData& pData)
{
    // AT_SYMLINK_NOFOLLOW describes a link itself rather than its target, and AT_NO_AUTOMOUNT
    // keeps the lookup from mounting anything. On failure the function returns before pData is
    // touched.
    struct statx st
    {
    };
    if (::statx(pDirFd, pName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME,
                &st) != 0)
        return errno;
    // Attributes start empty; NORMAL is used only if no bit at all gets set below.
    std::uint32_t attributes = 0;
    bool folder = S_ISDIR(st.stx_mode);
    // A symlink is marked REPARSE_POINT, and a second statx that follows it decides whether it
    // counts as a folder. A dangling link fails that call and stays a non-folder.
    if (S_ISLNK(st.stx_mode)) {
        attributes |= fileattr::REPARSE_POINT;
        struct statx target
        {
        };
        if (::statx(pDirFd, pName, AT_NO_AUTOMOUNT, STATX_TYPE, &target) == 0)
            folder = S_ISDIR(target.stx_mode);
    }
    // pName is either a bare entry name or a whole path from AT_FDCWD callers, so the base is
    // taken after the last '/'. For example, "/home/a/.cfg" gives ".cfg", which is marked HIDDEN.
    const std::string_view name(pName);
    const std::string_view base =
        name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    if (!base.empty() && base[0] == '.')
        attributes |= fileattr::HIDDEN;
    // READONLY is set only for non-folders that have no write bit for user, group or other (mask
    // 0222).
    if (folder)
        attributes |= fileattr::DIRECTORY;
    else if ((st.stx_mode & 0222) == 0)
        attributes |= fileattr::READONLY;
    attributes |= FileAttributesOfStatx(st);
    if (attributes == 0)
        attributes = fileattr::NORMAL;
    pData = FindData{};
    pData.Attributes = attributes;
    // Folders always report size 0.
    pData.Size = folder ? 0 : st.stx_size;
    pData.LastWriteTime = FileTime::FromUnix(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    pData.LastAccessTime = FileTime::FromUnix(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    // The creation time is set only when the file system returned a birth time; otherwise it keeps
    // its default from FindData{}.
    if (st.stx_mask & STATX_BTIME)
        pData.CreationTime = FileTime::FromUnix(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    pData.Name = DecodeFileName(base);
    return 0;
}

// Owns the open directory through TDir; Next is called repeatedly until it returns S_FALSE.
class TFindHandle final : public IFindHandle
{
public:
    explicit TFindHandle(TDir pDir)
        : fDir(std::move(pDir))
    {
    }

    HResult Next(FindData& pData) override
    {
        for (;;) {
            // readdir returns null both at the end and on error, so errno is cleared first and is
            // the only way to tell them apart.
            errno = 0;
            const dirent* entry = ::readdir(fDir.Get());
            if (!entry)
                return errno == 0 ? S_FALSE : HResultFromErrno(errno, TMissing::Path);
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // Entries that fail statx, for instance because they were deleted after readdir, are
            // skipped instead of ending the listing.
            if (FindDataAt(::dirfd(fDir.Get()), entry->d_name, pData) == 0)
                return S_OK;
        }
    }

private:
    TDir fDir;
};

std::string Bytes(const QString& pPath)
{
    return EncodeFileName(pPath);
}

// Reads errno, so the system call must be the argument itself, with nothing in between that could
// change errno.
HResult Check(int pResult, TMissing pMissing = TMissing::File)
{
    return pResult == 0 ? S_OK : HResultFromErrno(errno, pMissing);
}

} // namespace

// Only the listed file-system types of the mount holding the path count as case-insensitive. A
// path with no mount, or any other type, is treated as case-sensitive.
bool TLinuxFileSystem::IsCaseSensitive(const QString& pPath)
{
    const auto mounts = ReadMountTable();
    const TMount* mount = MountHolding(mounts, Bytes(pPath));
    const QString type = mount ? ToMountInfo(*mount).FileSystemType : QString();
    return !(type == QLatin1String("vfat") || type == QLatin1String("exfat") ||
             type == QLatin1String("cifs") || type == QLatin1String("smb3") ||
             type == QLatin1String("ntfs") || type == QLatin1String("ntfs3"));
}

std::uint32_t TLinuxFileSystem::GetFileAttributes(const QString& pPath)
{
    FindData data;
    // Any failure gives INVALID, and the error itself is dropped.
    if (FindDataAt(AT_FDCWD, Bytes(pPath).c_str(), data) != 0)
        return fileattr::INVALID;
    return data.Attributes;
}

HResult TLinuxFileSystem::GetFindData(const QString& pPath, FindData& pData)
{
    const int error = FindDataAt(AT_FDCWD, Bytes(pPath).c_str(), pData);
    // Uses the error that FindDataAt returns, not errno, which later calls may have changed.
    return error == 0 ? S_OK : HResultFromErrno(error);
}

HResult TLinuxFileSystem::GetFileIdentity(const QString& pPath, FileIdentity& pIdentity)
{
    struct stat st
    {
    };
    // lstat gives a symlink its own device and inode pair, not those of its target.
    if (::lstat(Bytes(pPath).c_str(), &st) != 0)
        return HResultFromErrno(errno);
    pIdentity = FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                             static_cast<std::uint64_t>(st.st_ino)};
    return S_OK;
}

namespace {

// The name of a user or group id, else the number; the reentrant calls, since workers ask too.
QString UserName(uid_t pUid)
{
    // The buffer is 16384 bytes. If the lookup fails, finds no entry, or needs more room, the
    // numeric id is returned instead; for example, uid 1000 with no entry gives "1000".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(pUid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(pUid);
}

QString GroupName(gid_t pGid)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(pGid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(pGid);
}

} // namespace

HResult TLinuxFileSystem::GetAccess(const QString& pPath, FileAccess& pAccess)
{
    struct statx st
    {
    };
    if (::statx(AT_FDCWD, Bytes(pPath).c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_MODE | STATX_UID | STATX_GID, &st) != 0)
        return HResultFromErrno(errno);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    pAccess.Mode = st.stx_mode & 07777u;
    pAccess.Owner = UserName(st.stx_uid);
    pAccess.Group = GroupName(st.stx_gid);
    return S_OK;
}

HResult TLinuxFileSystem::FindFirst(const QString& pFolder, std::unique_ptr<IFindHandle>& pHandle)
{
    // Only opens the folder; entries come from TFindHandle::Next.
    DIR* dir = ::opendir(Bytes(pFolder).c_str());
    if (!dir)
        return HResultFromErrno(errno, TMissing::Path);
    pHandle = std::make_unique<TFindHandle>(TDir(dir));
    return S_OK;
}

namespace {

// Our own changes reach the watchers at once (inotify may not see them: network mounts).
HResult Announced(HResult pResult, std::uint32_t pEvent, const std::string& pPath, bool pFolder)
{
    // The result is returned unchanged whether or not anything was announced.
    if (Succeeded(pResult))
        AnnounceChange(pEvent, pPath, pFolder);
    return pResult;
}

} // namespace

HResult TLinuxFileSystem::CreateDirectory(const QString& pPath)
{
    const std::string path = Bytes(pPath);
    // The kernel reduces 0777 by the process umask. A missing parent is reported as a missing
    // path.
    return Announced(Check(::mkdir(path.c_str(), 0777), TMissing::Path), shcne::MKDIR, path, true);
}

HResult TLinuxFileSystem::ForceDirectories(const QString& pPath)
{
    const std::string path = Bytes(pPath);
    // Only absolute paths are accepted.
    if (path.empty() || path[0] != '/')
        return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
    // Tries each prefix that ends before a '/'. For example, "/a/b" tries "/a" and then "/a/b". A
    // prefix ending in '/', which comes from a doubled or trailing slash such as "/a//b" giving
    // "/a/", is skipped.
    std::size_t pos = 1;
    while (pos <= path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        const std::string prefix = path.substr(0, end);
        pos = end + 1;
        if (prefix.back() == '/')
            continue;
        // Both success and errors other than EEXIST move on; the final stat reports any real
        // failure.
        if (::mkdir(prefix.c_str(), 0777) == 0 || errno != EEXIST)
            continue;
        struct stat st
        {
        };
        // Something that is no folder is in the way.
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return HResultFromWin32(win32::ERROR_ALREADY_EXISTS);
    }
    // The final stat decides the result, so an intermediate mkdir error shows up here as a missing
    // path.
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return HResultFromErrno(errno, TMissing::Path);
    return S_ISDIR(st.st_mode) ? S_OK : HResultFromWin32(win32::ERROR_ALREADY_EXISTS);
}

HResult TLinuxFileSystem::CopyFile(const QString& pSource, const QString& pTarget,
                                   bool pFailIfExists)
{
    const std::string source = Bytes(pSource);
    const std::string target = Bytes(pTarget);
    struct stat st
    {
    };
    // st receives the source's metadata, which is used below for its mode and times. EISDIR and
    // EINVAL are reported as access denied.
    TFd from(OpenRegularFile(AT_FDCWD, source.c_str(), 0, &st));
    if (!from.IsValid())
        return errno == EISDIR || errno == EINVAL ? HResultFromWin32(win32::ERROR_ACCESS_DENIED)
                                                  : HResultFromErrno(errno);

    // Without pFailIfExists the copy goes to a hidden name beside the target and replaces the
    // target in one rename, so nobody sees a half-written file under the target's name.
    std::string written = target;
    TFd to;
    if (pFailIfExists) {
        // O_EXCL makes the existence check and the creation one atomic step. The file starts at
        // 0600 and gets the source's bits only after its content is copied.
        to.Reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!to.IsValid())
            return errno == EEXIST ? HResultFromWin32(win32::ERROR_FILE_EXISTS)
                                   : HResultFromErrno(errno, TMissing::Path);
    } else {
        to.Reset(CreateTemporaryBeside(target, 0600, written));
        if (!to.IsValid())
            return HResultFromErrno(errno, TMissing::Path);
    }
    int error = CopyFileContent(from.Get(), to.Get(), st);
    // futimens takes access time first, then modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (error == 0 &&
        (::fchmod(to.Get(), st.st_mode & 07777) != 0 || ::futimens(to.Get(), times) != 0))
        error = errno;
    // Release hands the descriptor to close, so TFd does not close it again, and an error from
    // close still fails the copy.
    if (error == 0 && ::close(to.Release()) != 0)
        error = errno;
    // In the exclusive path written equals target, so no rename happens.
    if (error == 0 && written != target && ::rename(written.c_str(), target.c_str()) != 0)
        error = errno;
    // On failure the file this call created is unlinked; in the exclusive path that is the target
    // itself.
    if (error != 0) {
        ::unlink(written.c_str());
        return HResultFromErrno(error);
    }
    // Announced as CREATE even when an existing target was replaced.
    return Announced(S_OK, shcne::CREATE, target, false);
}

HResult TLinuxFileSystem::RemoveDirectory(const QString& pPath)
{
    const std::string path = Bytes(pPath);
    return Announced(Check(::rmdir(path.c_str())), shcne::RMDIR, path, true);
}

HResult TLinuxFileSystem::DeleteFile(const QString& pPath)
{
    const std::string path = Bytes(pPath);
    return Announced(Check(::unlink(path.c_str())), shcne::DELETE, path, false);
}

namespace {
// The process's file-creation mask; 022 when the system does not say.
mode_t CreationMask()
{
    // A negative value means the mask is unknown.
    const int mask = ReadCreationMask();
    return mask < 0 ? 022 : static_cast<mode_t>(mask);
}
} // namespace

HResult TLinuxFileSystem::WriteFile(const QString& pPath, const QByteArray& pData)
{
    // Written under a hidden name beside the target and put in its place with one rename, so
    // nobody sees half a file under the target's name.
    const std::string target = Bytes(pPath);
    std::string written;
    // The temporary is created before the target is examined, so a missing parent folder fails
    // here.
    TFd to(CreateTemporaryBeside(target, 0600, written));
    if (!to.IsValid())
        return HResultFromErrno(errno, TMissing::Path);
    struct stat existing
    {
    };
    const bool existed = ::stat(target.c_str(), &existing) == 0;
    // stat follows symlinks, so an existing target (or the file a symlink points to) keeps its
    // permission bits. A new file gets 0666 minus the mask; for example, mask 022 gives 0644.
    const mode_t mode = existed ? (existing.st_mode & 07777) : (0666 & ~CreationMask());
    int error = 0;
    // Repeats write for short writes and retries on EINTR. Empty data never enters the loop and
    // leaves an empty file.
    for (qsizetype done = 0; done < pData.size() && error == 0;) {
        const ssize_t put = ::write(to.Get(), pData.constData() + done,
                                    static_cast<std::size_t>(pData.size() - done));
        if (put > 0)
            done += put;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fchmod(to.Get(), mode) != 0)
        error = errno;
    // On the disk before the rename: a crash must leave the old file or the whole new one.
    if (error == 0 && ::fdatasync(to.Get()) != 0)
        error = errno;
    if (error == 0 && ::close(to.Release()) != 0)
        error = errno;
    if (error == 0 && ::rename(written.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(written.c_str());
        return HResultFromErrno(error);
    }
    // UPDATEITEM if the target existed before the write, CREATE otherwise.
    return Announced(S_OK, existed ? shcne::UPDATEITEM : shcne::CREATE, target, false);
}

HResult TLinuxFileSystem::OpenRead(const QString& pPath, IStreamPtr& pStream)
{
    return OpenFileStream(Bytes(pPath), pStream);
}

HResult TLinuxFileSystem::ReadLink(const QString& pPath, QString& pTarget)
{
    std::array<char, 4097> buffer{};
    // readlink does not add a terminator, so the length n decides how much of the buffer is
    // decoded.
    const ssize_t n = ::readlink(Bytes(pPath).c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0)
        return HResultFromErrno(errno);
    pTarget = DecodeFileName(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    return S_OK;
}

HResult TLinuxFileSystem::CreateSymbolicLink(const QString& pTarget, const QString& pLink)
{
    const std::string link = Bytes(pLink);
    // The target text is stored as given and is never resolved; only the link is announced.
    if (::symlink(Bytes(pTarget).c_str(), link.c_str()) != 0)
        return HResultFromErrno(errno);
    return Announced(S_OK, shcne::CREATE, link, false);
}

QString TLinuxFileSystem::GetTempPath()
{
    const char* dir = std::getenv("TMPDIR");
    // TMPDIR is used only when it is absolute, and the result always ends in '/'.
    QString path = dir && dir[0] == '/' ? DecodeFileName(dir) : QStringLiteral("/tmp");
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString TLinuxFileSystem::GetCurrentDirectory()
{
    std::array<char, 4097> buffer{};
    // Returns an empty string when getcwd fails, for example when the path does not fit in the
    // buffer.
    if (!::getcwd(buffer.data(), buffer.size()))
        return QString();
    return DecodeFileName(buffer.data());
}

// Replaces %NAME% with the environment value. For example, with HOME=/home/u, "%NOPE%X%HOME%"
// becomes "%NOPE%X/home/u": "%NOPE" is kept and its closing '%' then opens "%X", which is also
// kept.
QString TLinuxFileSystem::ExpandEnvironmentStrings(const QString& pText)
{
    QString result;
    qsizetype pos = 0;
    while (pos < pText.size()) {
        const qsizetype open = pText.indexOf(u'%', pos);
        const qsizetype close = open < 0 ? -1 : pText.indexOf(u'%', open + 1);
        if (open < 0 || close < 0) {
            result += QStringView(pText).mid(pos);
            break;
        }
        result += QStringView(pText).mid(pos, open - pos);
        const QString name = pText.mid(open + 1, close - open - 1);
        // The name is looked up as UTF-8. An empty name, as in "%%", is never looked up.
        const char* value = name.isEmpty() ? nullptr : std::getenv(name.toUtf8().constData());
        if (value) {
            result += DecodeFileName(value);
            pos = close + 1;
        } else {
            // Unknown names stay as written; the closing '%' may open the next name.
            result += QStringView(pText).mid(open, close - open);
            pos = close;
        }
    }
    return result;
}

std::vector<MountInfo> TLinuxFileSystem::ListMounts()
{
    std::vector<MountInfo> result;
    // Converts every entry of the mount table, with no filtering.
    for (const TMount& mount : ReadMountTable())
        result.push_back(ToMountInfo(mount));
    return result;
}

MountInfo TLinuxFileSystem::MountOf(const QString& pPath)
{
    const auto mounts = ReadMountTable();
    const TMount* mount = MountContaining(mounts, Bytes(pPath), false);
    // A path on no known mount reports NoRootDir and default fields.
    if (!mount) {
        MountInfo none;
        none.Type = DriveType::NoRootDir;
        return none;
    }
    return ToMountInfo(*mount);
}

bool TLinuxFileSystem::IsVolumeRoot(const QString& pPath)
{
    std::string path = Bytes(pPath);
    // Trailing slashes are stripped but "/" is kept, so "/mnt/usb/" matches a mount at "/mnt/usb".
    // Only visible mounts count.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return true;
    for (const TMount& mount : ReadMountTable()) {
        if (mount.Visible && mount.Path == path)
            return true;
    }
    return false;
}

DriveType TLinuxFileSystem::GetDriveType(const QString& pPath)
{
    // Empty or relative paths give NoRootDir without reading the mount table.
    if (pPath.isEmpty() || !pPath.startsWith(u'/'))
        return DriveType::NoRootDir;
    return MountOf(pPath).Type;
}

HResult TLinuxFileSystem::GetDiskFreeSpace(const QString& pPath, std::uint64_t& pFreeToCaller,
                                           std::uint64_t& pTotal, std::uint64_t& pTotalFree)
{
    struct statvfs st
    {
    };
    if (::statvfs(Bytes(pPath).c_str(), &st) != 0)
        return HResultFromErrno(errno, TMissing::Path);
    // Block counts are cast to 64 bits before they are multiplied by f_frsize. For example,
    // 1,000,000 blocks of 4096 bytes gives 4,096,000,000. f_bavail is the space available to
    // unprivileged callers, so it can be less than f_bfree.
    pFreeToCaller = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    pTotal = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
    pTotalFree = static_cast<std::uint64_t>(st.f_bfree) * st.f_frsize;
    return S_OK;
}

} // namespace kiv::pf::lnx
