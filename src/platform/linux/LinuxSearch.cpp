#include "LinuxSearch.h"

#include "Errno.h"
#include "Handles.h"
#include "LinuxFolder_p.h"
#include "LinuxPlaces_p.h"
#include "LinuxZipFolder.h"
#include "MountTable.h"
#include "XdgDirs.h"
#include "core/folder/SearchMatch.h"
#include "core/platform/FileNames.h"
#include "core/platform/ShellConstants.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace kiv::pf::lnx {
namespace {

constexpr QLatin1String kScheme("search-ms:");
constexpr QLatin1String kQueryKey("query=");
constexpr QLatin1String kLocationKey("crumb=location:");

bool IncludesHidden(std::uint32_t pFlags)
{
    return (pFlags & (shcontf::INCLUDEHIDDEN | shcontf::INCLUDESUPERHIDDEN)) != 0;
}

// Whether matches of this kind are listed (folders, other entries or both).
bool Wanted(std::uint32_t pFlags, bool pFolder)
{
    return (pFlags & (pFolder ? shcontf::FOLDERS : shcontf::NONFOLDERS)) != 0;
}

bool IsDotName(std::string_view pName)
{
    return !pName.empty() && pName[0] == '.';
}

// File systems that hold no files of the user's: the kernel's views and the automounter.
bool IsPseudoFileSystem(std::string_view pType)
{
    static constexpr std::array<std::string_view, 20> kTypes = {
        "autofs",     "proc",    "sysfs",       "devtmpfs", "devpts",     "cgroup", "cgroup2",
        "securityfs", "debugfs", "tracefs",     "pstore",   "bpf",        "mqueue", "hugetlbfs",
        "configfs",   "fusectl", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs"};
    return std::find(kTypes.begin(), kTypes.end(), pType) != kTypes.end();
}

// Which mounts a walk may enter below its roots, decided once from the mount table when the walk
// starts: folders on another device than their parent are entered only when that device is a
// local disk's, and the mount points of everything else are not even opened (opening an
// automount point would mount it).
class TMountRules
{
public:
    TMountRules()
    {
        for (const char* path : {"/proc", "/sys", "/dev"})
            fClosed.insert(path);
        for (const TMount& mount : ReadMountTable()) {
            const bool local = mount.Drive != DriveType::Remote && !IsPseudoFileSystem(mount.Type);
            if (!local)
                fClosed.insert(mount.Path);
            // A device mounted twice (a bind mount) is local when any of its mounts is.
            bool& entry = fLocalDevice.try_emplace(mount.Device, false).first->second;
            entry = entry || local;
        }
    }

    bool MayOpen(const std::string& pPath) const { return fClosed.count(pPath) == 0; }
    bool MayEnterDevice(std::uint64_t pDevice) const
    {
        const auto found = fLocalDevice.find(pDevice);
        return found != fLocalDevice.end() && found->second;
    }

private:
    std::unordered_set<std::string> fClosed;
    std::unordered_map<std::uint64_t, bool> fLocalDevice;
};

std::uint64_t DeviceOf(const struct stat& pStat)
{
    // The mount table's numbers are major:minor as makedev composes them.
    return static_cast<std::uint64_t>(pStat.st_dev);
}

// A folder waiting to be read: its path and the device of the folder it was found in (0 for a
// root, which is entered whatever it is).
struct TPendingFolder
{
    std::string Path;
    std::uint64_t ParentDevice = 0;
};

// What both walks share: the matcher, what is listed, the token.
class TSearchWalk : public IEnumIDList
{
protected:
    TSearchWalk(TSearchMatch pMatch, std::uint32_t pFlags, std::stop_token pCancel)
        : fMatch(std::move(pMatch))
        , fFlags(pFlags)
        , fHidden(IncludesHidden(pFlags))
        , fCancel(std::move(pCancel))
    {
    }

    bool Stopped() const { return fCancel.stop_requested(); }
    // A dot-name that hidden items leave out.
    bool PassesOver(std::string_view pName) const { return IsDotName(pName) && !fHidden; }
    bool Matches(std::string_view pName, bool pFolder) const
    {
        return Wanted(fFlags, pFolder) && fMatch.MatchesBytes(pName);
    }
    bool NameMatches(std::string_view pName) const { return fMatch.MatchesBytes(pName); }

private:
    const TSearchMatch fMatch;
    const std::uint32_t fFlags;
    const bool fHidden;
    std::stop_token fCancel;
};

// The walk over folders of the disk, breadth first. Next reads on until the next match.
class TDiskSearch final : public TSearchWalk
{
public:
    TDiskSearch(TSearchMatch pMatch, std::vector<std::string> pRoots, std::uint32_t pFlags,
                std::stop_token pCancel)
        : TSearchWalk(std::move(pMatch), pFlags, std::move(pCancel))
        , fRoots(std::move(pRoots))
    {
        Reset();
    }

    HResult Next(IdListBytes& pItem) override
    {
        for (;;) {
            if (Stopped())
                return HResultFromWin32(win32::ERROR_CANCELLED);
            if (!fDir.IsValid() && !OpenNext())
                return S_FALSE;
            if (!fDir.IsValid())
                continue;
            errno = 0;
            const dirent* entry = ::readdir(fDir.Get());
            if (!entry) {
                // The end of this folder, or a read error: either way the walk goes on.
                fDir = TDir();
                continue;
            }
            if (Visit(*entry, pItem))
                return S_OK;
        }
    }

    HResult Reset() override
    {
        fDir = TDir();
        fPending.clear();
        for (const std::string& root : fRoots)
            fPending.push_back({root, 0});
        return S_OK;
    }

private:
    // Opens the next folder that may be read; false when none is left. Leaves fDir invalid when
    // the folder taken had to be skipped.
    bool OpenNext()
    {
        if (fPending.empty())
            return false;
        TPendingFolder folder = std::move(fPending.front());
        fPending.pop_front();
        const bool root = folder.ParentDevice == 0;
        if (!root && !fMounts.MayOpen(folder.Path))
            return true;
        // Not following a link that took the folder's place since it was listed.
        const int fd = ::open(folder.Path.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW));
        if (fd < 0)
            return true;
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return true;
        }
        const std::uint64_t device = DeviceOf(st);
        if (!root && device != folder.ParentDevice && !fMounts.MayEnterDevice(device)) {
            ::close(fd);
            return true;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return true;
        }
        fDir = TDir(dir);
        fPath = std::move(folder.Path);
        fDevice = device;
        return true;
    }

    // Queues a folder entry and tells whether the entry matches; pItem receives the match.
    bool Visit(const dirent& pEntry, IdListBytes& pItem)
    {
        const std::string_view name(pEntry.d_name);
        if (name == "." || name == "..")
            return false;
        if (PassesOver(name))
            return false;
        unsigned char type = pEntry.d_type;
        if (type == DT_UNKNOWN) {
            // File systems that do not record the type in the directory: asked only for them.
            struct stat st
            {
            };
            if (::fstatat(::dirfd(fDir.Get()), pEntry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            type = S_ISDIR(st.st_mode) ? DT_DIR : (S_ISLNK(st.st_mode) ? DT_LNK : DT_REG);
        }
        if (type == DT_DIR)
            fPending.push_back({Join(fPath, name), fDevice});
        // The kind is known only once the entry is read (a link counts as what it points to).
        if (!NameMatches(name))
            return false;
        TSnapshot snapshot;
        bool isFolder = false;
        // Gone since it was listed: no match after all.
        if (SnapshotEntry(::dirfd(fDir.Get()), pEntry.d_name, IsDotName(name), false, snapshot,
                          isFolder) != 0)
            return false;
        if (!Matches(name, isFolder))
            return false;
        pItem = idl::FromItem(MakeSearchResultItem(snapshot, Join(fPath, name)));
        return true;
    }

    const std::vector<std::string> fRoots;
    const TMountRules fMounts;
    std::deque<TPendingFolder> fPending;
    // The folder being read, its path and device.
    TDir fDir;
    std::string fPath;
    std::uint64_t fDevice = 0;
};

// The walk over the entries of an archive below one of its folders, breadth first; the
// archive's directory is read once, when the walk starts.
class TArchiveSearch final : public TSearchWalk
{
public:
    TArchiveSearch(TSearchMatch pMatch, std::string pArchive, std::unique_ptr<TZipIndex> pIndex,
                   std::string pFolder, std::uint32_t pFlags, std::stop_token pCancel)
        : TSearchWalk(std::move(pMatch), pFlags, std::move(pCancel))
        , fArchive(std::move(pArchive))
        , fIndex(std::move(pIndex))
        , fFolder(std::move(pFolder))
    {
        Reset();
    }

    HResult Next(IdListBytes& pItem) override
    {
        for (;;) {
            if (Stopped())
                return HResultFromWin32(win32::ERROR_CANCELLED);
            if (fNext == fChildren.size()) {
                if (fPending.empty())
                    return S_FALSE;
                fChildren = fIndex->Children(fPending.front());
                fPending.pop_front();
                fNext = 0;
                continue;
            }
            const TZipNode& node = *fChildren[fNext++];
            if (PassesOver(node.Name))
                continue;
            if (node.Folder)
                fPending.push_back(node.Path);
            if (!Matches(node.Name, node.Folder))
                continue;
            TSnapshot snapshot;
            snapshot.Attributes = node.Folder ? fileattr::DIRECTORY : fileattr::NORMAL;
            snapshot.Mode = node.Folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
            snapshot.Size = node.Size;
            snapshot.LastWrite = node.LastWrite;
            pItem = idl::FromItem(MakeSearchResultItem(snapshot, fArchive, node.Path));
            return S_OK;
        }
    }

    HResult Reset() override
    {
        fPending.assign(1, fFolder);
        fChildren.clear();
        fNext = 0;
        return S_OK;
    }

private:
    const std::string fArchive;
    const std::unique_ptr<TZipIndex> fIndex;
    const std::string fFolder;
    std::deque<std::string> fPending;
    std::vector<const TZipNode*> fChildren;
    std::size_t fNext = 0;
};

// This PC's places that hold files, each folder once: a place below another one is left out
// ("/" covers the home folder), and so are network mounts.
std::vector<std::string> ThisPcRoots()
{
    std::vector<std::string> roots;
    for (const TMount& mount : VisibleMounts())
        if (mount.Drive != DriveType::Remote)
            roots.push_back(mount.Path);
    const TXdgDirs dirs = TXdgDirs::Load();
    for (const TDelegate& delegate : Delegates())
        if (const std::string& dir = dirs.*(delegate.Dir); !dir.empty() && IsExistingFolder(dir))
            roots.push_back(dir);
    std::sort(roots.begin(), roots.end());
    std::vector<std::string> covered;
    for (const std::string& root : roots) {
        const bool below = std::any_of(covered.begin(), covered.end(),
                                       [&](const std::string& p) { return IsPathPrefix(p, root); });
        if (!below)
            covered.push_back(root);
    }
    return covered;
}

// Where a scope's walk starts: folders of the disk, or an archive and a folder inside it.
struct TScopeRoots
{
    std::vector<std::string> Folders;
    std::string Archive;
    std::string ArchiveFolder;
};

HResult RootsOf(IdSpan pScope, TScopeRoots& pRoots)
{
    TLocation location;
    if (HResult result = Resolve(pScope, location); Failed(result))
        return result;
    if (location.Place == TPlace::FileSystem && !location.IsFolder && IsZipName(location.Path)) {
        pRoots.Archive = location.Path;
        return S_OK;
    }
    switch (location.Place) {
    case TPlace::Desktop: {
        const TXdgDirs dirs = TXdgDirs::Load();
        pRoots.Folders = {DesktopHasFolder(dirs) ? dirs.Desktop : dirs.Home};
        return S_OK;
    }
    case TPlace::ThisPC:
        pRoots.Folders = ThisPcRoots();
        return S_OK;
    case TPlace::FileSystem:
        if (!location.IsFolder || location.IsLibrary || location.Path.empty())
            return E_INVALIDARG;
        pRoots.Folders = {location.Path};
        return S_OK;
    case TPlace::Archive:
        if (!location.IsFolder)
            return E_INVALIDARG;
        pRoots.Archive = location.ArchivePath;
        pRoots.ArchiveFolder = location.Entry;
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

QString ScopeParsingName(IdSpan pScope)
{
    if (pScope.IsEmpty()) {
        const TXdgDirs dirs = TXdgDirs::Load();
        return DecodeFileName(DesktopHasFolder(dirs) ? dirs.Desktop : dirs.Home);
    }
    // The desktop's folder answers for any list below it; it must be shared, as it hands
    // itself out for lists of one item.
    QString name;
    std::make_shared<TLinuxFolder>(TLocation{}, idl::Empty())
        ->GetDisplayNameOf(pScope, shgdn::FORPARSING, name);
    return name;
}

// The scope's list inside a decoded search item (checked when the item was decoded).
IdSpan ScopeOf(const TItem& pSearch)
{
    return IdSpan::FromUntrusted(pSearch.Scope.data(), pSearch.Scope.size()).value_or(IdSpan());
}

} // namespace

HResult MakeSearchFolderList(const QString& pQuery, IdSpan pScope, IdListBytes& pList)
{
    const QString query = pQuery.trimmed();
    TScopeRoots roots;
    if (query.isEmpty() || Failed(RootsOf(pScope, roots)))
        return E_INVALIDARG;
    const QByteArray utf8 = query.toUtf8();
    // The whole list must fit one item; a scope that long is no place anyone searches.
    if (pScope.ToBytes().size() + static_cast<std::size_t>(utf8.size()) + 16 > idl::kMaxItemSize)
        return HResultFromWin32(win32::ERROR_FILENAME_EXCED_RANGE);
    pList = idl::FromItem(MakeSearchItem(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), pScope));
    return S_OK;
}

QString SearchParsingName(const TItem& pSearch)
{
    const QByteArray query = QUrl::toPercentEncoding(Utf8(pSearch.Text));
    const QByteArray location = QUrl::toPercentEncoding(ScopeParsingName(ScopeOf(pSearch)));
    return kScheme + kQueryKey + QString::fromLatin1(query) + u'&' + kLocationKey +
           QString::fromLatin1(location);
}

HResult ParseSearchName(const QString& pName, IdListBytes& pList)
{
    if (!pName.startsWith(kScheme, Qt::CaseInsensitive))
        return E_INVALIDARG;
    QString query;
    QString location;
    bool hasLocation = false;
    for (const QString& part : pName.mid(kScheme.size()).split(u'&')) {
        if (part.startsWith(kQueryKey, Qt::CaseInsensitive)) {
            query = QUrl::fromPercentEncoding(part.mid(kQueryKey.size()).toLatin1());
        } else if (part.startsWith(kLocationKey, Qt::CaseInsensitive)) {
            location = QUrl::fromPercentEncoding(part.mid(kLocationKey.size()).toLatin1());
            hasLocation = true;
        }
    }
    if (!hasLocation || query.trimmed().isEmpty())
        return E_INVALIDARG;
    IdListBytes scope;
    TLinuxFolder desktop(TLocation{}, idl::Empty());
    if (HResult result = desktop.ParseDisplayName(nullptr, nullptr, location, scope, nullptr);
        Failed(result))
        return result;
    return MakeSearchFolderList(query, IdSpan(scope), pList);
}

HResult MakeSearchResult(const std::string& pPath, IdListBytes& pItem)
{
    const std::vector<std::string> parts = Components(pPath);
    if (pPath.empty() || pPath[0] != '/' || parts.empty())
        return E_INVALIDARG;
    std::string folder = "/";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        folder = Join(folder, parts[i]);
    const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsValid())
        return HResultFromErrno(errno, TMissing::Path);
    TSnapshot snapshot;
    bool isFolder = false;
    if (const int error = SnapshotEntry(dir.Get(), parts.back().c_str(), IsDotName(parts.back()),
                                        false, snapshot, isFolder);
        error != 0)
        return HResultFromErrno(error);
    pItem = idl::FromItem(MakeSearchResultItem(snapshot, Join(folder, parts.back())));
    return S_OK;
}

HResult OpenSearchEnum(const TItem& pSearch, std::uint32_t pFlags, std::stop_token pCancel,
                       IEnumIDListPtr& pEnum)
{
    TScopeRoots roots;
    if (HResult result = RootsOf(ScopeOf(pSearch), roots); Failed(result))
        return result;
    TSearchMatch match(Utf8(pSearch.Text));
    if (roots.Archive.empty()) {
        pEnum = std::make_shared<TDiskSearch>(std::move(match), std::move(roots.Folders), pFlags,
                                              std::move(pCancel));
        return S_OK;
    }
    std::unique_ptr<TZipIndex> index;
    if (HResult result = TZipIndex::Open(roots.Archive, index, pCancel); Failed(result))
        return result;
    pEnum = std::make_shared<TArchiveSearch>(std::move(match), std::move(roots.Archive),
                                             std::move(index), std::move(roots.ArchiveFolder),
                                             pFlags, std::move(pCancel));
    return S_OK;
}

} // namespace kiv::pf::lnx
