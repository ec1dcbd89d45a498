#include "LinuxTrash.h"

#include "Errno.h"
#include "FileCopy.h"
#include "Handles.h"
#include "LinuxItems.h"
#include "LinuxPlaces_p.h"
#include "MountTable.h"
#include "PercentEncoding.h"
#include "SmallFile.h"
#include "StatxAttributes.h"
#include "XdgDirs.h"
#include "core/platform/FileTime.h"
#include "core/platform/ShellConstants.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace kiv::pf::lnx {
namespace {

bool IsDirectory(const std::string& pPath, bool pFollow = true)
{
    struct stat st
    {
    };
    const int result = pFollow ? ::stat(pPath.c_str(), &st) : ::lstat(pPath.c_str(), &st);
    return result == 0 && S_ISDIR(st.st_mode);
}

// The folder a trash folder's relative paths start from.
std::string TopDirOf(const std::string& pTrashDir)
{
    // $topdir/.Trash-$uid or $topdir/.Trash/$uid
    std::string top = pTrashDir.substr(0, pTrashDir.rfind('/'));
    if (top.size() >= 7 && top.compare(top.size() - 7, 7, "/.Trash") == 0)
        top = top.substr(0, top.size() - 7);
    return top.empty() ? std::string("/") : top;
}

// Whether a relative path has a ".." part.
bool ClimbsOut(std::string_view pPath)
{
    std::size_t pos = 0;
    while (pos <= pPath.size()) {
        const std::size_t end = std::min(pPath.find('/', pos), pPath.size());
        if (pPath.substr(pos, end - pos) == "..")
            return true;
        pos = end + 1;
    }
    return false;
}

// A folder open without following a link, of the user's own.
bool IsOwnFolderAt(int pFd)
{
    struct stat st
    {
    };
    return ::fstat(pFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A trash folder with its two folders, open by descriptor: what is done in it then stays in
// the folders that were checked, whatever is renamed or linked meanwhile.
struct TTrustedTrash
{
    TFd Dir;
    TFd Files;
    TFd Info;
};

// Opens pTrashDir with "files" and "info" when the trash rules let the user trust them: each a
// real folder (not a link) of the user's, and a per-user folder of a shared "$topdir/.Trash"
// only when that is a real folder with the sticky bit (else anyone could have made it). On
// removable media or a folder others can write to, a trash folder may be planted: a link to
// one of the user's folders would have it emptied.
bool OpenTrustedTrash(const std::string& pTrashDir, TTrustedTrash& pTrash)
{
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const std::size_t slash = pTrashDir.rfind('/');
    if (slash == std::string::npos || slash + 1 == pTrashDir.size())
        return false;
    const std::string parent = slash == 0 ? std::string("/") : pTrashDir.substr(0, slash);
    const std::string name = pTrashDir.substr(slash + 1);
    TFd parentFd;
    const std::size_t parentSlash = parent.rfind('/');
    if (parentSlash != std::string::npos && parent.compare(parentSlash + 1, 6, ".Trash") == 0 &&
        parent.size() == parentSlash + 7) {
        const std::string top = parentSlash == 0 ? std::string("/") : parent.substr(0, parentSlash);
        const TFd topFd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!topFd.IsValid())
            return false;
        parentFd.Reset(
            ::openat(topFd.Get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st
        {
        };
        if (!parentFd.IsValid() || ::fstat(parentFd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !(st.st_mode & S_ISVTX))
            return false;
    } else {
        parentFd.Reset(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parentFd.IsValid())
            return false;
    }
    TTrustedTrash trash;
    trash.Dir.Reset(::openat(parentFd.Get(), name.c_str(), kFolder));
    if (!trash.Dir.IsValid() || !IsOwnFolderAt(trash.Dir.Get()))
        return false;
    trash.Files.Reset(::openat(trash.Dir.Get(), "files", kFolder));
    trash.Info.Reset(::openat(trash.Dir.Get(), "info", kFolder));
    if (!trash.Files.IsValid() || !IsOwnFolderAt(trash.Files.Get()) || !trash.Info.IsValid() ||
        !IsOwnFolderAt(trash.Info.Get()))
        return false;
    pTrash = std::move(trash);
    return true;
}

bool IsTrustedTrash(const std::string& pTrashDir)
{
    TTrustedTrash trash;
    return OpenTrustedTrash(pTrashDir, trash);
}

// The names in the folder open as pFd (which stays open).
std::vector<std::string> NamesIn(int pFd)
{
    std::vector<std::string> names;
    const int fd = ::openat(pFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    TDir dir(::fdopendir(fd));
    if (!dir.IsValid()) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir.Get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

HResult MakeTrashEntryAt(const TTrustedTrash& pTrash, const std::string& pTrashDir,
                         const std::string& pName, IdListBytes& pItem);

} // namespace

std::vector<std::string> TrashDirs()
{
    std::vector<std::string> dirs;
    const TXdgDirs xdg = TXdgDirs::Load();
    const std::string home = xdg.DataHome + "/Trash";
    if (IsDirectory(home + "/files"))
        dirs.push_back(home);
    const std::string uid = std::to_string(::geteuid());
    for (const TMount& mount : ReadMountTable()) {
        if (!mount.Visible || mount.Drive == DriveType::Remote)
            continue;
        const std::string top = mount.Path == "/" ? std::string() : mount.Path;
        // The shared folder must be a real, sticky folder: anything else may be a trap.
        const std::string shared = top + "/.Trash/" + uid;
        if (IsTrustedTrash(shared))
            dirs.push_back(shared);
        const std::string own = top + "/.Trash-" + uid;
        if (own != home && IsTrustedTrash(own))
            dirs.push_back(own);
    }
    return dirs;
}

bool ParseTrashInfo(std::string_view pText, const std::string& pTopDir, std::string& pOriginal,
                    std::uint64_t& pDeletionTime)
{
    bool found = false;
    pDeletionTime = 0;
    std::size_t pos = 0;
    while (pos < pText.size()) {
        const std::size_t end = std::min(pText.find('\n', pos), pText.size());
        std::string_view line = pText.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.rfind("Path=", 0) == 0) {
            pOriginal = PercentDecode(line.substr(5));
            // An info file on a stick may come from anyone: a path with a NUL (cut short when
            // the system reads it) or a relative one that climbs out of its volume is not
            // where anything may be restored to.
            if (pOriginal.find('\0') != std::string::npos ||
                (!pOriginal.empty() && pOriginal[0] != '/' && ClimbsOut(pOriginal))) {
                pOriginal.clear();
                found = false;
                continue;
            }
            if (!pOriginal.empty() && pOriginal[0] != '/')
                pOriginal = (pTopDir == "/" ? std::string() : pTopDir) + "/" + pOriginal;
            found = !pOriginal.empty();
        } else if (line.rfind("DeletionDate=", 0) == 0) {
            const QString text =
                QString::fromLatin1(line.data() + 13, static_cast<qsizetype>(line.size() - 13));
            // The date is written in local time, without a zone.
            const QDateTime when = QDateTime::fromString(text, Qt::ISODate);
            if (when.isValid())
                pDeletionTime = FileTime::FromUnix(when.toSecsSinceEpoch(), 0).Ticks;
        }
    }
    return found;
}

HResult MakeTrashEntry(const std::string& pTrashDir, const std::string& pName, IdListBytes& pItem)
{
    if (!IsValidEntryName(pName))
        return HResultFromWin32(win32::ERROR_INVALID_NAME);
    TTrustedTrash trash;
    if (!OpenTrustedTrash(pTrashDir, trash))
        return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
    return MakeTrashEntryAt(trash, pTrashDir, pName, pItem);
}

namespace {

HResult MakeTrashEntryAt(const TTrustedTrash& pTrash, const std::string& pTrashDir,
                         const std::string& pName, IdListBytes& pItem)
{
    if (!IsValidEntryName(pName))
        return HResultFromWin32(win32::ERROR_INVALID_NAME);
    struct statx st
    {
    };
    if (::statx(pTrash.Files.Get(), pName.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &st) != 0)
        return HResultFromErrno(errno);
    TSnapshot snapshot;
    snapshot.Mode = st.stx_mode;
    const bool folder = S_ISDIR(st.stx_mode);
    snapshot.Attributes = folder ? fileattr::DIRECTORY : 0;
    if (S_ISLNK(st.stx_mode)) {
        snapshot.Flags |= itemflag::Symlink;
        snapshot.Attributes |= fileattr::REPARSE_POINT;
    }
    if (pName[0] == '.') {
        snapshot.Flags |= itemflag::Hidden;
        snapshot.Attributes |= fileattr::HIDDEN;
    }
    snapshot.Attributes |= FileAttributesOfStatx(st);
    if (snapshot.Attributes == 0)
        snapshot.Attributes = fileattr::NORMAL;
    snapshot.Size = folder ? 0 : st.stx_size;
    snapshot.LastWrite = FileTime::FromUnix(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec).Ticks;

    std::string original;
    std::uint64_t deleted = 0;
    ParseTrashInfo(ReadSmallFileAt(pTrash.Info.Get(), pName + ".trashinfo", kSmallFileLimit, true),
                   TopDirOf(pTrashDir), original, deleted);
    pItem = idl::FromItem(MakeTrashItem(snapshot, pName, pTrashDir, original, deleted));
    return S_OK;
}

} // namespace

std::vector<IdListBytes> ReadTrashEntries(const std::string& pTrashDir)
{
    std::vector<IdListBytes> items;
    TTrustedTrash trash;
    if (!OpenTrustedTrash(pTrashDir, trash))
        return items;
    for (const std::string& name : NamesIn(trash.Files.Get())) {
        IdListBytes item;
        if (Succeeded(MakeTrashEntryAt(trash, pTrashDir, name, item)))
            items.push_back(std::move(item));
    }
    return items;
}

} // namespace kiv::pf::lnx

// ---------------------------------------------------------------------------------------------
// Moving to and from the trash.

namespace kiv::pf::lnx {
namespace {

HResult MakeFolder(const std::string& pPath, mode_t pMode)
{
    if (::mkdir(pPath.c_str(), pMode) == 0 || errno == EEXIST)
        return S_OK;
    return HResultFromErrno(errno, TMissing::Path);
}

// A folder that is ours and no link: a trash folder anyone else could have planted is unsafe.
bool IsOwnFolder(const std::string& pPath)
{
    struct stat st
    {
    };
    return ::lstat(pPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Makes pTrashDir with "files" and "info" (mode 0700) when missing.
HResult PrepareTrashDir(const std::string& pTrashDir)
{
    for (const std::string& path : {pTrashDir, pTrashDir + "/files", pTrashDir + "/info"}) {
        if (HResult result = MakeFolder(path, 0700); Failed(result))
            return result;
        if (!IsOwnFolder(path))
            return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
    }
    return S_OK;
}

std::string Parent(const std::string& pPath)
{
    const std::size_t slash = pPath.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : pPath.substr(0, slash);
}

// The trash folder for a path on the device pDevice, made when needed; pTopDir receives the
// folder its info paths are relative to (empty: they are absolute).
HResult TrashDirFor(const std::string& pPath, dev_t pDevice, std::string& pTrashDir,
                    std::string& pTopDir)
{
    const TXdgDirs xdg = TXdgDirs::Load();
    struct stat st
    {
    };
    // The user's trash serves the file system of the data folder (of the home folder while
    // the data folder does not exist yet: it is made then).
    const bool onHome = ::stat(xdg.DataHome.c_str(), &st) == 0
                            ? st.st_dev == pDevice
                            : ::stat(xdg.Home.c_str(), &st) == 0 && st.st_dev == pDevice &&
                                  IsPathPrefix(xdg.Home, xdg.DataHome);
    if (onHome) {
        std::string folder;
        for (const std::string& part : Components(xdg.DataHome)) {
            folder += "/" + part;
            if (HResult result = MakeFolder(folder, 0700); Failed(result))
                return result;
        }
        pTrashDir = xdg.DataHome + "/Trash";
        pTopDir.clear();
        return PrepareTrashDir(pTrashDir);
    }
    const auto mounts = ReadMountTable();
    const TMount* mount = MountHolding(mounts, pPath);
    // pPath is the item's real path (its folder's links resolved), so the mount's path is a
    // folder of it, as the info's relative path needs.
    if (!mount || mount->Drive == DriveType::Remote || !IsPathPrefix(mount->Path, pPath))
        return HResultFromWin32(win32::ERROR_NOT_SUPPORTED);
    pTopDir = mount->Path;
    const std::string top = mount->Path == "/" ? std::string() : mount->Path;
    const std::string uid = std::to_string(::geteuid());
    const std::string shared = top + "/.Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        pTrashDir = shared + "/" + uid;
        if (Succeeded(PrepareTrashDir(pTrashDir)))
            return S_OK;
    }
    pTrashDir = top + "/.Trash-" + uid;
    return PrepareTrashDir(pTrashDir);
}

// The trash folder of each file system, as last looked up: trashing many items of one folder
// looks it up once, not the data folder, the mounts and the trash's folders per item. Kept a
// moment only, so a trash set up differently meanwhile is found again.
struct TRememberedTrash
{
    std::string User;
    dev_t Device = 0;
    std::string TrashDir;
    std::string TopDir;
    // Its info and files folders, open.
    std::shared_ptr<const TFd> Info;
    std::shared_ptr<const TFd> Files;
    std::chrono::steady_clock::time_point Since;
};

// The real path of the folder last trashed from.
struct TRememberedFolder
{
    std::string Folder;
    std::string Real;
    std::chrono::steady_clock::time_point Since;
};
constexpr auto kRememberTrashFor = std::chrono::seconds(2);

// Whose trash: the folders the user's trash is found by.
std::string TrashUser()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    return std::string(data ? data : "") + '\n' + (home ? home : "");
}

std::mutex& TrashMemoryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<TRememberedTrash>& TrashMemory() // guarded by TrashMemoryLock()
{
    static std::vector<TRememberedTrash> memory;
    return memory;
}

TRememberedFolder& FolderMemory() // guarded by TrashMemoryLock()
{
    static TRememberedFolder memory;
    return memory;
}

// realpath of pFolder, remembered a moment for the next item of the same folder.
bool RealFolder(const std::string& pFolder, std::string& pReal, bool pMayRemember)
{
    const auto now = std::chrono::steady_clock::now();
    if (pMayRemember) {
        const std::scoped_lock lock(TrashMemoryLock());
        const TRememberedFolder& last = FolderMemory();
        if (last.Folder == pFolder && now - last.Since <= kRememberTrashFor) {
            pReal = last.Real;
            return true;
        }
    }
    char real[PATH_MAX];
    if (!::realpath(pFolder.c_str(), real))
        return false;
    pReal = real;
    const std::scoped_lock lock(TrashMemoryLock());
    FolderMemory() = {pFolder, pReal, now};
    return true;
}

bool RememberedTrashDir(const std::string& pPath, dev_t pDevice, std::string& pTrashDir,
                        std::string& pTopDir, std::shared_ptr<const TFd>& pInfo,
                        std::shared_ptr<const TFd>& pFiles)
{
    const std::string user = TrashUser();
    const std::scoped_lock lock(TrashMemoryLock());
    const auto now = std::chrono::steady_clock::now();
    for (const TRememberedTrash& entry : TrashMemory()) {
        if (entry.Device != pDevice || entry.User != user || now - entry.Since > kRememberTrashFor)
            continue;
        // A mount's trash serves only what lies below that mount.
        if (!entry.TopDir.empty() && entry.TopDir != "/" && !IsPathPrefix(entry.TopDir, pPath))
            continue;
        pTrashDir = entry.TrashDir;
        pTopDir = entry.TopDir;
        pInfo = entry.Info;
        pFiles = entry.Files;
        return true;
    }
    return false;
}

void RememberTrashDir(dev_t pDevice, const std::string& pTrashDir, const std::string& pTopDir,
                      std::shared_ptr<const TFd> pInfo, std::shared_ptr<const TFd> pFiles)
{
    std::string user = TrashUser();
    const std::scoped_lock lock(TrashMemoryLock());
    std::vector<TRememberedTrash>& memory = TrashMemory();
    std::erase_if(memory, [&](const TRememberedTrash& pEntry) {
        return pEntry.Device == pDevice && pEntry.User == user;
    });
    memory.push_back({std::move(user), pDevice, pTrashDir, pTopDir, std::move(pInfo),
                      std::move(pFiles), std::chrono::steady_clock::now()});
}

void ForgetTrashDirs()
{
    const std::scoped_lock lock(TrashMemoryLock());
    TrashMemory().clear();
    FolderMemory() = {};
}

// "name", "name.2", "name.3"... with the extension kept last ("report.2.txt"). The info file
// adds ".trashinfo" to the name and a name has at most 255 bytes, so a longer name is shortened
// here, between characters; its info keeps the whole original.
std::string Candidate(const std::string& pName, int pNumber)
{
    constexpr std::size_t kLongest = 255 - std::string_view(".trashinfo").size();
    const std::size_t dot = pName.rfind('.');
    std::string extension = dot == std::string::npos || dot == 0 ? std::string() : pName.substr(dot);
    if (extension.size() > 32) // a dot in a long name, not an extension
        extension.clear();
    std::string stem = pName.substr(0, pName.size() - extension.size());
    const std::string number = pNumber == 1 ? std::string() : "." + std::to_string(pNumber);
    const std::size_t room = kLongest - number.size() - extension.size();
    if (stem.size() > room)
        stem.resize(CharacterBoundary(stem, room));
    return stem + number + extension;
}

QString DeletionDateNow()
{
    // The C library's local time: asked once per trashed item, it is cheap where QDateTime is
    // not.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32];
    if (!::localtime_r(&now, &local) ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return QString::fromLatin1(text);
}

bool WriteAll(int pFd, const std::string& pText)
{
    std::size_t done = 0;
    while (done < pText.size()) {
        const ssize_t n = ::write(pFd, pText.data() + done, pText.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// pPath is the entry's full path, for the report of where removal failed.
HResult RemoveTreeAt(int pDirFd, const std::string& pName, const std::string& pPath, dev_t pDevice,
                     std::string* pFailedAt)
{
    const auto failed = [&](HResult pResult) {
        if (pFailedAt)
            *pFailedAt = pPath;
        return pResult;
    };
    struct stat st
    {
    };
    if (::fstatat(pDirFd, pName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(HResultFromErrno(errno));
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(pDirFd, pName.c_str(), 0) == 0 ? S_OK : failed(HResultFromErrno(errno));
    // Another file system mounted here is not ours to empty.
    if (st.st_dev != pDevice)
        return failed(HResultFromWin32(win32::ERROR_ACCESS_DENIED));
    {
        const int fd =
            ::openat(pDirFd, pName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return failed(HResultFromErrno(errno));
        TDir dir(::fdopendir(fd));
        if (!dir.IsValid()) {
            const int error = errno;
            ::close(fd);
            return failed(HResultFromErrno(error));
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir.Get())) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        for (const std::string& name : names)
            if (HResult result =
                    RemoveTreeAt(::dirfd(dir.Get()), name, pPath + "/" + name, pDevice, pFailedAt);
                Failed(result))
                return result;
    }
    return ::unlinkat(pDirFd, pName.c_str(), AT_REMOVEDIR) == 0 ? S_OK
                                                                : failed(HResultFromErrno(errno));
}

} // namespace

HResult RemoveTree(const std::string& pPath, std::string* pFailedAt)
{
    if (pFailedAt)
        *pFailedAt = pPath;
    if (pPath.empty() || pPath == "/")
        return E_INVALIDARG;
    const std::string name(BaseName(pPath));
    if (!IsValidEntryName(name))
        return HResultFromWin32(win32::ERROR_INVALID_NAME);
    TFd parent(::open(Parent(pPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.IsValid())
        return HResultFromErrno(errno, TMissing::Path);
    struct stat st
    {
    };
    if (::fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return HResultFromErrno(errno);
    // A folder another file system is mounted on: its content is that file system's (a
    // stick, a share), not the folder's, and removing it would empty the mounted one before
    // the folder itself failed as busy. Bind mounts of the same file system show only in the
    // mount-root attribute.
    struct stat parentStatus
    {
    };
    struct statx mountRoot
    {
    };
    const bool ownFileSystem =
        ::fstat(parent.Get(), &parentStatus) == 0 && parentStatus.st_dev == st.st_dev;
    const bool mountedOn =
        S_ISDIR(st.st_mode) &&
        (!ownFileSystem || (::statx(parent.Get(), name.c_str(),
                                    AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &mountRoot) == 0 &&
                            (mountRoot.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                            (mountRoot.stx_attributes & STATX_ATTR_MOUNT_ROOT)));
    if (mountedOn)
        return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
    return RemoveTreeAt(parent.Get(), name, pPath, st.st_dev, pFailedAt);
}

namespace {

// One try of MoveToTrash; with pMayRemember it takes the trash and folder looked up last
// (pRemembered then tells whether it did).
HResult MoveToTrashOnce(const std::string& pPath, std::string* pTrashDir, std::string* pName,
                        bool* pNoTrash, bool pSyncInfo, bool pMayRemember, bool& pRemembered)
{
    pRemembered = false;
    if (pNoTrash)
        *pNoTrash = false;
    const std::string name(BaseName(pPath));
    if (pPath.empty() || pPath[0] != '/' || !IsValidEntryName(name))
        return E_INVALIDARG;
    struct stat st
    {
    };
    if (::lstat(pPath.c_str(), &st) != 0)
        return HResultFromErrno(errno);
    // Where the item really is: through a link to a stick (~/usb -> /media/u/STICK) it goes to
    // the stick's trash, and its info names the place it can be put back.
    std::string folder;
    if (!RealFolder(Parent(pPath), folder, pMayRemember))
        return HResultFromErrno(errno, TMissing::Path);
    const std::string real = (folder == "/" ? std::string() : folder) + "/" + name;
    std::string trashDir;
    std::string topDir;
    std::shared_ptr<const TFd> infoDir;
    std::shared_ptr<const TFd> filesDir;
    pRemembered =
        pMayRemember && RememberedTrashDir(real, st.st_dev, trashDir, topDir, infoDir, filesDir);
    if (!pRemembered) {
        if (HResult result = TrashDirFor(real, st.st_dev, trashDir, topDir); Failed(result)) {
            if (pNoTrash)
                *pNoTrash = true;
            return result;
        }
        infoDir = std::make_shared<const TFd>(
            ::open((trashDir + "/info").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        filesDir = std::make_shared<const TFd>(
            ::open((trashDir + "/files").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!infoDir->IsValid() || !filesDir->IsValid()) {
            if (pNoTrash)
                *pNoTrash = true;
            return HResultFromErrno(errno, TMissing::Path);
        }
        RememberTrashDir(st.st_dev, trashDir, topDir, infoDir, filesDir);
    }
    // Nothing goes into the trash that holds it, nor the trash itself.
    if (IsPathPrefix(real, trashDir) || IsPathPrefix(trashDir, real))
        return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
    std::string original = real;
    if (!topDir.empty() && topDir != "/")
        original = real.substr(topDir.size() + 1);
    else if (topDir == "/")
        original = real.substr(1);
    const std::string info = "[Trash Info]\nPath=" + PercentEncodePath(original) +
                             "\nDeletionDate=" + DeletionDateNow().toStdString() + "\n";
    // The info file is made first and exclusively: it reserves the name in the trash.
    for (int number = 1; number < 10000; ++number) {
        const std::string candidate = Candidate(name, number);
        const std::string infoName = candidate + ".trashinfo";
        TFd fd(::openat(infoDir->Get(), infoName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.IsValid()) {
            if (errno == EEXIST)
                continue;
            // The trash takes no entry (read-only, full, not ours to write).
            if (pNoTrash)
                *pNoTrash = true;
            return HResultFromErrno(errno);
        }
        if (!WriteAll(fd.Get(), info) || (pSyncInfo && ::fsync(fd.Get()) != 0)) {
            const int error = errno;
            ::unlinkat(infoDir->Get(), infoName.c_str(), 0);
            if (pNoTrash)
                *pNoTrash = true;
            return HResultFromErrno(error ? error : EIO);
        }
        fd = TFd();
        if (::renameat2(AT_FDCWD, pPath.c_str(), filesDir->Get(), candidate.c_str(),
                        RENAME_NOREPLACE) != 0) {
            const int error = errno;
            ::unlinkat(infoDir->Get(), infoName.c_str(), 0);
            // A stale entry of that name without info: try the next name.
            if (error == EEXIST)
                continue;
            // A trash folder on another file system (bind mounts) cannot take it by a rename.
            if (error == EXDEV && pNoTrash)
                *pNoTrash = true;
            return HResultFromErrno(error);
        }
        if (pTrashDir)
            *pTrashDir = trashDir;
        if (pName)
            *pName = candidate;
        return S_OK;
    }
    return HResultFromWin32(win32::ERROR_ALREADY_EXISTS);
}

} // namespace

HResult MoveToTrash(const std::string& pPath, std::string* pTrashDir, std::string* pName,
                    bool* pNoTrash, bool pSyncInfo)
{
    bool remembered = false;
    const HResult result =
        MoveToTrashOnce(pPath, pTrashDir, pName, pNoTrash, pSyncInfo, true, remembered);
    if (Succeeded(result) || !remembered)
        return result;
    // The trash or the folder changed since they were looked up (a trash emptied by hand, a
    // link pointed elsewhere): the item is where it was, and goes by a fresh look.
    ForgetTrashDirs();
    return MoveToTrashOnce(pPath, pTrashDir, pName, pNoTrash, pSyncInfo, false, remembered);
}

HResult SyncTrash(const std::string& pTrashDir)
{
    const TFd fd(::open(pTrashDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsValid())
        return HResultFromErrno(errno, TMissing::Path);
    return ::syncfs(fd.Get()) == 0 ? S_OK : HResultFromErrno(errno);
}

HResult RestoreFromTrash(const std::string& pTrashDir, const std::string& pName,
                         std::string* pRestoredTo)
{
    if (!IsValidEntryName(pName))
        return HResultFromWin32(win32::ERROR_INVALID_NAME);
    TTrustedTrash trash;
    if (!OpenTrustedTrash(pTrashDir, trash))
        return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
    const TFd& infoDir = trash.Info;
    const TFd& filesDir = trash.Files;
    std::string original;
    std::uint64_t deleted = 0;
    const std::string infoName = pName + ".trashinfo";
    if (!ParseTrashInfo(ReadSmallFileAt(infoDir.Get(), infoName, kSmallFileLimit, true),
                        TopDirOf(pTrashDir), original, deleted) ||
        original.empty() || original[0] != '/' || !IsValidEntryName(BaseName(original)))
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    struct stat st
    {
    };
    if (::lstat(original.c_str(), &st) == 0)
        return HResultFromWin32(win32::ERROR_ALREADY_EXISTS);
    // The folders it was in, made again where they are gone.
    std::string folder;
    for (const std::string& part : Components(Parent(original))) {
        folder += "/" + part;
        if (HResult result = MakeFolder(folder, 0777); Failed(result))
            return result;
    }
    if (::renameat2(filesDir.Get(), pName.c_str(), AT_FDCWD, original.c_str(), RENAME_NOREPLACE) !=
        0)
        return HResultFromErrno(errno);
    ::unlinkat(infoDir.Get(), infoName.c_str(), 0);
    if (pRestoredTo)
        *pRestoredTo = original;
    return S_OK;
}

namespace {

// Removes the entry pName of a trusted trash folder: its content first, its info file last.
HResult DeleteFromTrashAt(const TTrustedTrash& pTrash, const std::string& pTrashDir,
                          const std::string& pName)
{
    struct stat st
    {
    };
    if (::fstatat(pTrash.Files.Get(), pName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (HResult result = RemoveTreeAt(pTrash.Files.Get(), pName, pTrashDir + "/files/" + pName,
                                          st.st_dev, nullptr);
            Failed(result))
            return result;
    } else if (errno != ENOENT) {
        return HResultFromErrno(errno);
    }
    if (::unlinkat(pTrash.Info.Get(), (pName + ".trashinfo").c_str(), 0) != 0 && errno != ENOENT)
        return HResultFromErrno(errno);
    return S_OK;
}

} // namespace

HResult DeleteFromTrash(const std::string& pTrashDir, const std::string& pName)
{
    if (!IsValidEntryName(pName))
        return HResultFromWin32(win32::ERROR_INVALID_NAME);
    TTrustedTrash trash;
    if (!OpenTrustedTrash(pTrashDir, trash))
        return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
    return DeleteFromTrashAt(trash, pTrashDir, pName);
}

HResult EmptyTrash()
{
    HResult first = S_OK;
    for (const std::string& trashDir : TrashDirs()) {
        TTrustedTrash trash;
        if (!OpenTrustedTrash(trashDir, trash))
            continue;
        std::vector<std::string> names = NamesIn(trash.Files.Get());
        // Info files left without an entry go as well.
        const std::unordered_set<std::string> entries(names.begin(), names.end());
        for (std::string name : NamesIn(trash.Info.Get())) {
            if (name.size() <= 10 || name.compare(name.size() - 10, 10, ".trashinfo") != 0)
                continue;
            name.resize(name.size() - 10);
            if (!entries.contains(name))
                names.push_back(std::move(name));
        }
        for (const std::string& name : names) {
            if (!IsValidEntryName(name))
                continue;
            const HResult result = DeleteFromTrashAt(trash, trashDir, name);
            if (Failed(result) && Succeeded(first))
                first = result;
        }
        ::unlinkat(trash.Dir.Get(), "directorysizes", 0);
    }
    return first;
}

} // namespace kiv::pf::lnx
