#include "MountTable.h"

#include "Handles.h"
#include "SmallFile.h"
#include "core/platform/FileNames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

namespace kiv::pf::lnx {
namespace {

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string Unescape(std::string_view pField)
{
    std::string result;
    result.reserve(pField.size());
    for (std::size_t i = 0; i < pField.size(); ++i) {
        if (pField[i] == '\\' && i + 3 < pField.size() && pField[i + 1] >= '0' &&
            pField[i + 1] <= '3' && pField[i + 2] >= '0' && pField[i + 2] <= '7' &&
            pField[i + 3] >= '0' && pField[i + 3] <= '7') {
            result += static_cast<char>((pField[i + 1] - '0') * 64 + (pField[i + 2] - '0') * 8 +
                                        (pField[i + 3] - '0'));
            i += 3;
        } else {
            result += pField[i];
        }
    }
    return result;
}

std::vector<std::string_view> SplitFields(std::string_view pLine)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < pLine.size()) {
        while (pos < pLine.size() && pLine[pos] == ' ')
            ++pos;
        const std::size_t end = std::min(pLine.find(' ', pos), pLine.size());
        if (end > pos)
            fields.push_back(pLine.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

bool IsOneOf(std::string_view pValue, std::initializer_list<std::string_view> pList)
{
    return std::find(pList.begin(), pList.end(), pValue) != pList.end();
}

bool IsRemoteType(std::string_view pType)
{
    return IsOneOf(pType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "davfs",
                           "fuse.davfs", "afs", "9p", "fuse.gvfsd-fuse", "ceph", "glusterfs",
                           "fuse.glusterfs", "fuse.rclone"});
}

// File systems of the kernel and of the system's plumbing: never shown as drives.
bool IsPseudoType(std::string_view pType)
{
    return IsOneOf(pType, {"proc",       "sysfs",    "devtmpfs",    "devpts",  "tmpfs",
                           "cgroup",     "cgroup2",  "securityfs",  "debugfs", "tracefs",
                           "pstore",     "bpf",      "configfs",    "fusectl", "mqueue",
                           "hugetlbfs",  "autofs",   "binfmt_misc", "nsfs",    "efivarfs",
                           "rpc_pipefs", "squashfs", "overlay",     "ramfs",   "nfsd"});
}

bool StartsWithFolder(std::string_view pPath, std::string_view pFolder)
{
    return IsPathPrefix(pFolder, pPath) && pPath.size() > pFolder.size();
}

void Classify(TMount& pMount, std::string_view pHome)
{
    const std::string_view path = pMount.Path;
    const std::string_view type = pMount.Type;
    if (IsRemoteType(type))
        pMount.Drive = DriveType::Remote;
    else if (IsOneOf(type, {"iso9660", "udf"}))
        pMount.Drive = DriveType::CdRom;
    else if (IsOneOf(type, {"tmpfs", "ramfs"}))
        pMount.Drive = DriveType::RamDisk;
    else if (StartsWithFolder(path, "/media") || StartsWithFolder(path, "/run/media"))
        pMount.Drive = DriveType::Removable;
    else
        pMount.Drive = DriveType::Fixed;

    if (path == "/") {
        pMount.Visible = true;
        return;
    }
    if (pMount.Drive == DriveType::Remote) {
        pMount.Visible = true;
        return;
    }
    if (IsPseudoType(type))
        return;
    pMount.Visible = StartsWithFolder(path, "/media") || StartsWithFolder(path, "/run/media") ||
                     StartsWithFolder(path, "/mnt") ||
                     (!pHome.empty() && pHome != "/" && StartsWithFolder(path, pHome));
}

} // namespace

bool IsPathPrefix(std::string_view pPrefix, std::string_view pPath)
{
    if (pPrefix == "/")
        return !pPath.empty() && pPath[0] == '/';
    if (pPath.size() < pPrefix.size() || pPath.substr(0, pPrefix.size()) != pPrefix)
        return false;
    return pPath.size() == pPrefix.size() || pPath[pPrefix.size()] == '/';
}

std::vector<TMount> ParseMountInfo(std::string_view pText, std::string_view pHome)
{
    std::vector<TMount> mounts;
    std::size_t pos = 0;
    while (pos < pText.size()) {
        const std::size_t end = std::min(pText.find('\n', pos), pText.size());
        const auto fields = SplitFields(pText.substr(pos, end - pos));
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3 ||
            dash - fields.begin() < 6)
            continue;
        TMount mount;
        mount.Id = std::strtoull(std::string(fields[0]).c_str(), nullptr, 10);
        const std::string device(fields[2]);
        unsigned major = 0;
        unsigned minor = 0;
        if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) == 2)
            mount.Device = makedev(major, minor);
        mount.Path = Unescape(fields[4]);
        if (mount.Path.empty() || mount.Path[0] != '/')
            continue;
        const std::string_view options = fields[5];
        mount.ReadOnly = options == "ro" || options.substr(0, 3) == "ro,";
        mount.Type = Unescape(dash[1]);
        mount.Source = Unescape(dash[2]);
        Classify(mount, pHome);
        // A later mount on the same point hides the earlier one.
        std::erase_if(mounts, [&](const TMount& pOld) { return pOld.Path == mount.Path; });
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

namespace {

std::optional<std::string>& Override()
{
    static std::optional<std::string> text; // guarded by OverrideLock()
    return text;
}

std::mutex& OverrideLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void OverrideMountTableForTesting(std::optional<std::string> pText)
{
    std::lock_guard lock(OverrideLock());
    Override() = std::move(pText);
}

namespace {

// The system's table, read again only after the kernel reports a change: the file is pollable,
// and a mount or unmount marks it with POLLPRI. Saves an open, a read and a close per parse.
struct TTableCache
{
    std::mutex Lock;
    TFd File;                     // guarded by Lock
    std::string Text;             // guarded by Lock
    std::uint64_t Generation = 0; // guarded by Lock
};

TTableCache& Cache()
{
    static TTableCache cache;
    return cache;
}

std::string ReadWhole(int pFd)
{
    std::string text;
    std::array<char, 16384> buffer{};
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(pFd, buffer.data(), buffer.size(), offset);
        if (n <= 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    return text;
}

// The table's text (unless pText is null: asking for the generation only copies nothing) and
// its generation.
void SystemMountText(std::uint64_t* pGeneration, std::string* pText)
{
    {
        std::lock_guard lock(OverrideLock());
        if (Override()) {
            if (pGeneration)
                *pGeneration = std::hash<std::string>{}(*Override()) | (1ull << 63);
            if (pText)
                *pText = *Override();
            return;
        }
    }
    TTableCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    if (!cache.File.IsValid()) {
        cache.File.Reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        cache.Generation++;
        cache.Text = cache.File.IsValid() ? ReadWhole(cache.File.Get()) : std::string();
    } else {
        pollfd event{cache.File.Get(), POLLPRI, 0};
        if (::poll(&event, 1, 0) > 0 && (event.revents & (POLLPRI | POLLERR))) {
            cache.Generation++;
            cache.Text = ReadWhole(cache.File.Get());
        }
    }
    if (pGeneration)
        *pGeneration = cache.Generation;
    if (pText)
        *pText = cache.Text;
}

std::string SystemMountText(std::uint64_t* pGeneration)
{
    std::string text;
    SystemMountText(pGeneration, &text);
    return text;
}

// Whether a block device is one the user plugs in and pulls out: its disk carries the kernel's
// removable flag, or hangs on a USB bus (USB disks and card readers often report 0).
bool IsRemovableDevice(std::uint64_t pDevice)
{
    const std::string link = "/sys/dev/block/" + std::to_string(major(pDevice)) + ":" +
                             std::to_string(minor(pDevice));
    char resolved[PATH_MAX];
    if (!::realpath(link.c_str(), resolved))
        return false;
    std::string disk = resolved;
    if (disk.find("/usb") != std::string::npos)
        return true;
    if (::access((disk + "/partition").c_str(), F_OK) == 0)
        disk.resize(disk.rfind('/'));
    return ReadSmallFile(disk + "/removable").starts_with("1");
}

// The removable flag of each device, asked of sysfs once per state of the mount table (a device
// number is given to the next stick once the last one is gone).
bool IsRemovableCached(std::uint64_t pDevice, std::uint64_t pGeneration)
{
    static std::mutex lock;
    static std::uint64_t generation = 0;                   // guarded by lock
    static std::unordered_map<std::uint64_t, bool> known; // guarded by lock
    std::lock_guard held(lock);
    if (generation != pGeneration) {
        known.clear();
        generation = pGeneration;
    }
    const auto found = known.find(pDevice);
    if (found != known.end())
        return found->second;
    return known[pDevice] = IsRemovableDevice(pDevice);
}

} // namespace

std::vector<TMount> ReadMountTable()
{
    const char* homeVariable = std::getenv("HOME");
    const std::string home = homeVariable ? homeVariable : "";
    std::uint64_t generation = 0;
    SystemMountText(&generation, nullptr);
    // The table as last parsed: a file operation asks for it per file (where a file lives,
    // which mount a change concerns), and the table rarely changes.
    static std::mutex lock;
    static std::optional<std::uint64_t> parsedGeneration; // guarded by lock
    static std::string parsedHome;                        // guarded by lock
    static std::vector<TMount> parsed;                    // guarded by lock
    {
        const std::scoped_lock held(lock);
        if (parsedGeneration == generation && parsedHome == home)
            return parsed;
    }
    std::vector<TMount> mounts = ParseMountInfo(SystemMountText(&generation), home);
    const bool system = (generation & (1ull << 63)) == 0; // not a test's table
    for (TMount& mount : mounts) {
        // Block devices only: the pseudo and network file systems have major number 0.
        if (system && mount.Drive == DriveType::Fixed && major(mount.Device) != 0 &&
            IsRemovableCached(mount.Device, generation)) {
            mount.Drive = DriveType::Removable;
            mount.Visible = !IsPseudoType(mount.Type);
        }
    }
    const std::scoped_lock held(lock);
    parsedGeneration = generation;
    parsedHome = home;
    parsed = mounts;
    return mounts;
}

std::uint64_t MountTableGeneration()
{
    std::uint64_t generation = 0;
    SystemMountText(&generation, nullptr);
    return generation;
}

const TMount* MountContaining(const std::vector<TMount>& pMounts, std::string_view pPath,
                              bool pVisibleOnly)
{
    const TMount* best = nullptr;
    for (const TMount& mount : pMounts) {
        if (pVisibleOnly && !mount.Visible)
            continue;
        if (IsPathPrefix(mount.Path, pPath) && (!best || mount.Path.size() > best->Path.size()))
            best = &mount;
    }
    return best;
}

const TMount* MountHolding(const std::vector<TMount>& pMounts, const std::string& pPath)
{
    std::string existing = pPath;
    struct statx status
    {
    };
    while (::statx(AT_FDCWD, existing.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &status) != 0) {
        const std::size_t slash = existing.rfind('/');
        if ((errno != ENOENT && errno != ENOTDIR) || slash == std::string::npos || existing == "/")
            return MountContaining(pMounts, pPath, false);
        existing.resize(slash == 0 ? 1 : slash);
    }
    if (status.stx_mask & STATX_MNT_ID) {
        for (const TMount& mount : pMounts)
            if (mount.Id == status.stx_mnt_id)
                return &mount;
    }
    // Older systems tell the device only: good enough unless it is mounted more than once.
    const std::uint64_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
    const TMount* found = nullptr;
    for (const TMount& mount : pMounts) {
        if (mount.Device != device)
            continue;
        if (found)
            return MountContaining(pMounts, pPath, false);
        found = &mount;
    }
    return found ? found : MountContaining(pMounts, pPath, false);
}

MountInfo ToMountInfo(const TMount& pMount)
{
    MountInfo info;
    info.MountPath = DecodeFileName(pMount.Path);
    info.Source = DecodeFileName(pMount.Source);
    info.FileSystemType =
        QString::fromUtf8(pMount.Type.data(), static_cast<qsizetype>(pMount.Type.size()));
    info.Type = pMount.Drive;
    info.ReadOnly = pMount.ReadOnly;
    info.Visible = pMount.Visible;
    return info;
}

} // namespace kiv::pf::lnx
