// The file system in memory: paths over the node tree, listings, copies and removals, mounts and
// free space, with the hooks a test uses to make queries slow or fail.

#include "MemoryPlatform_p.h"
#include "core/platform/ShellConstants.h"

#include <algorithm>
#include <functional>

namespace kiv::pf::mem::detail {

namespace {

// Holds a snapshot of the entries taken while the state was locked. A handle then reads them
// without the lock and never sees later changes.
class TMemoryFindHandle final : public IFindHandle
{
public:
    explicit TMemoryFindHandle(std::vector<FindData> pEntries)
        : fEntries(std::move(pEntries))
    {
    }
    HResult Next(FindData& pData) override
    {
        // Exhausted: S_FALSE, and pData is left as it was.
        if (fNext >= fEntries.size())
            return S_FALSE;
        pData = fEntries[fNext++];
        return S_OK;
    }

private:
    std::vector<FindData> fEntries;
    std::size_t fNext = 0;
};

// Every query resolves paths through fState.FindPath while holding fState.fLock. The test hooks
// (OnFileQuery, OnTreeWalk, OnDiskQuery) run before the lock is taken, so a hook that blocks holds
// up only its own caller.
class TMemoryFileSystem final : public IFileSystem
{
public:
    explicit TMemoryFileSystem(TMemoryState& pState)
        : fState(pState)
    {
    }
    PathStyle Style() override { return PathStyle::Posix; }
    bool IsCaseSensitive(const QString&) override { return true; }
    std::uint32_t GetFileAttributes(const QString& pPath) override
    {
        FindData data;
        // Any failure to resolve the path, whatever its cause, becomes fileattr::INVALID.
        return Succeeded(GetFindData(pPath, data)) ? data.Attributes : fileattr::INVALID;
    }
    HResult GetFindData(const QString& pPath, FindData& pData) override
    {
        Queried(pPath);
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        // On failure FindPath sets result, which is passed back unchanged.
        const TMemoryNode* node = fState.FindPath(pPath, result);
        if (!node)
            return result;
        pData = Data(*node);
        return S_OK;
    }
    HResult FindFirst(const QString& pFolder, std::unique_ptr<IFindHandle>& pHandle) override
    {
        Queried(pFolder);
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        const TMemoryNode* node = fState.FindPath(pFolder, result);
        // A missing path and a file given as folder both become path-not-found here; FindPath's
        // own result is dropped.
        if (!node || !node->IsFolder())
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        std::vector<FindData> entries;
        for (const auto& child : TMemoryState::Children(*node))
            entries.push_back(Data(*child));
        pHandle = std::make_unique<TMemoryFindHandle>(std::move(entries));
        return S_OK;
    }
    HResult ListNames(const QString& pFolder, std::vector<NameEntry>& pEntries) override
    {
        Queried(pFolder);
        // Cleared before the lookup, so a failed call leaves the list empty.
        pEntries.clear();
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        const TMemoryNode* node = fState.FindPath(pFolder, result);
        if (!node || !node->IsFolder())
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        for (const auto& child : TMemoryState::Children(*node))
            // The memory file system has no links.
            pEntries.push_back(NameEntry{child->Name(), child->IsFolder(), false});
        return S_OK;
    }
    HResult SumTree(const QString& pFolder, const TreeWalkOptions&,
                    const std::function<bool()>& pStopped, TreeTotals& pTotals) override
    {
        // Outside the lock: a test may hold one walk here (a dead mount) while others run.
        if (fState.fOwner.OnTreeWalk)
            fState.fOwner.OnTreeWalk(pFolder);
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        const TMemoryNode* node = fState.FindPath(pFolder, result);
        if (!node || !node->IsFolder())
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        // A stop reports cancelled but leaves the totals counted so far in pTotals, which are
        // added to and never reset.
        return SumChildren(*node, pStopped, pTotals) ? HResultFromWin32(win32::ERROR_CANCELLED)
                                                     : S_OK;
    }
    HResult CreateDirectory(const QString& pPath) override
    {
        std::lock_guard lock(fState.fLock);
        // The parent is everything before the last slash. "/a/b" gives parent "/a" and name "b".
        // With no slash, max turns -1 into 0, so the parent text is empty and the name is the
        // whole path.
        const qsizetype slash = pPath.lastIndexOf(u'/');
        HResult result = S_OK;
        TMemoryNode* parent = fState.FindPath(pPath.left(std::max<qsizetype>(slash, 0)), result);
        if (!parent || !parent->IsFolder())
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        const QString name = pPath.mid(slash + 1);
        // A trailing slash, as in "/a/", leaves an empty name.
        if (name.isEmpty())
            return HResultFromWin32(win32::ERROR_INVALID_NAME);
        // Any existing child, file or folder, blocks the creation.
        if (parent->Child(name))
            return HResultFromWin32(win32::ERROR_ALREADY_EXISTS);
        parent->AddFolder(name);
        return S_OK;
    }
    HResult ForceDirectories(const QString& pPath) override
    {
        std::lock_guard lock(fState.fLock);
        // Walks from the root through each part, creating missing folders. Folders made before a
        // failing part are kept.
        TMemoryNode* node = &fState.fOwner.Root();
        for (const QString& part : SplitPath(pPath)) {
            TMemoryNode* child = node->Child(part);
            // A file standing where a folder is needed stops the walk; existing folders are reused
            // without error.
            if (child && !child->IsFolder())
                return HResultFromWin32(win32::ERROR_ALREADY_EXISTS);
            node = child ? child : &node->AddFolder(part);
        }
        return S_OK;
    }
    HResult CopyFile(const QString& pSource, const QString& pTarget, bool pFailIfExists) override
    {
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        const TMemoryNode* source = fState.FindPath(pSource, result);
        if (!source)
            return result;
        if (source->IsFolder())
            return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
        const qsizetype slash = pTarget.lastIndexOf(u'/');
        // The target's parent is found the same way as in CreateDirectory, by the text before the
        // last slash.
        TMemoryNode* parent = fState.FindPath(pTarget.left(std::max<qsizetype>(slash, 0)), result);
        if (!parent || !parent->IsFolder())
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        const QString name = pTarget.mid(slash + 1);
        // An existing file is replaced only when pFailIfExists is false. An existing folder is
        // never overwritten.
        if (TMemoryNode* existing = parent->Child(name)) {
            if (pFailIfExists)
                return HResultFromWin32(win32::ERROR_FILE_EXISTS);
            if (existing->IsFolder())
                return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
            fState.fOwner.Remove(*existing);
        }
        // The copy takes the source's size, last-write time and extra attributes.
        TMemoryNode& copy = parent->AddFile(name, source->Size);
        copy.LastWrite = source->LastWrite;
        copy.ExtraAttributes = source->ExtraAttributes;
        return S_OK;
    }
    bool IsVolumeRoot(const QString& pPath) override
    {
        std::lock_guard lock(fState.fLock);
        // Only visible mounts count as volume roots, and only at their exact mount path. The root
        // "/" always counts.
        for (const MountInfo& mount : fState.fMounts) {
            if (mount.MountPath == pPath && mount.Visible)
                return true;
        }
        return pPath == QLatin1String("/");
    }
    HResult RemoveDirectory(const QString& pPath) override { return Remove(pPath, true); }
    HResult DeleteFile(const QString& pPath) override { return Remove(pPath, false); }
    HResult WriteFile(const QString& pPath, const QByteArray& pData) override
    {
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        const qsizetype slash = pPath.lastIndexOf(u'/');
        // Writing needs the parent folder to exist; this call creates no folders.
        TMemoryNode* parent = fState.FindPath(pPath.left(std::max<qsizetype>(slash, 0)), result);
        if (!parent || !parent->IsFolder())
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        const QString name = pPath.mid(slash + 1);
        TMemoryNode* file = parent->Child(name);
        if (file && file->IsFolder())
            return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
        // A missing file is created. An existing one has its content and size replaced by pData.
        if (!file)
            file = &parent->AddFile(name);
        file->Content = pData;
        file->Size = static_cast<std::uint64_t>(pData.size());
        return S_OK;
    }
    HResult OpenRead(const QString& pPath, IStreamPtr& pStream) override
    {
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        const TMemoryNode* node = fState.FindPath(pPath, result);
        if (!node)
            return result;
        if (node->IsFolder())
            return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
        // The stream is built from the node's Content while the lock is held.
        pStream = CreateMemoryStream(node->Content);
        return S_OK;
    }
    HResult ReadLink(const QString&, QString&) override
    {
        return HResultFromWin32(win32::ERROR_NOT_SUPPORTED);
    }
    HResult CreateSymbolicLink(const QString&, const QString&) override
    {
        return HResultFromWin32(win32::ERROR_NOT_SUPPORTED);
    }
    QString GetTempPath() override { return QStringLiteral("/tmp/"); }
    QString GetCurrentDirectory() override { return QStringLiteral("/"); }
    QString ExpandEnvironmentStrings(const QString& pText) override
    {
        std::lock_guard lock(fState.fLock);
        QString result = pText;
        // Each %NAME% in the text, matched without regard to case, is swapped for its value. With
        // HOME set to "/root", "%home%/x" becomes "/root/x". Names not set stay as typed.
        for (const auto& [name, value] : fState.fEnvironment)
            result.replace(u'%' + name + u'%', value, Qt::CaseInsensitive);
        return result;
    }
    std::vector<MountInfo> ListMounts() override
    {
        std::lock_guard lock(fState.fLock);
        return fState.fMounts;
    }
    MountInfo MountOf(const QString& pPath) override
    {
        std::lock_guard lock(fState.fLock);
        const MountInfo* best = nullptr;
        for (const MountInfo& mount : fState.fMounts) {
            const QString& m = mount.MountPath;
            // A mount contains the path when its mount path is a prefix ending at a component
            // boundary; "/" contains every path. With mount "/mnt/a", "/mnt/a/x" matches but
            // "/mnt/ab" does not.
            const bool contains =
                m == QLatin1String("/") ||
                (pPath.startsWith(m) && (pPath.size() == m.size() || pPath[m.size()] == u'/'));
            // The longest containing mount path wins, so "/mnt/a" beats "/" for "/mnt/a/x".
            if (contains && (!best || m.size() > best->MountPath.size()))
                best = &mount;
        }
        if (best)
            return *best;
        MountInfo none;
        // With no containing mount, the answer is an empty MountInfo whose type is NoRootDir.
        none.Type = DriveType::NoRootDir;
        return none;
    }
    DriveType GetDriveType(const QString& pPath) override
    {
        // Relative paths are never on a drive.
        if (!pPath.startsWith(u'/'))
            return DriveType::NoRootDir;
        return MountOf(pPath).Type;
    }
    HResult GetDiskFreeSpace(const QString& pPath, std::uint64_t& pFreeToCaller,
                             std::uint64_t& pTotal, std::uint64_t& pTotalFree) override
    {
        // Counted, and the hook run, before any check, so failing queries are counted too.
        ++fState.fDiskQueries;
        if (fState.fOwner.OnDiskQuery)
            fState.fOwner.OnDiskQuery();
        if (fState.fOwner.DiskQueryResult) {
            // A scripted failure from DiskQueryResult is returned before the drive check; a
            // success falls through to it.
            if (const HResult result = fState.fOwner.DiskQueryResult(pPath); Failed(result))
                return result;
        }
        if (GetDriveType(pPath) == DriveType::NoRootDir)
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        // Every path on a mount gets the same figures: 1 GiB free and 4 GiB total.
        pFreeToCaller = pTotalFree = std::uint64_t(1) << 30;
        pTotal = std::uint64_t(1) << 32;
        return S_OK;
    }

private:
    // True when stopped; the caller holds fLock.
    static bool SumChildren(const TMemoryNode& pNode, const std::function<bool()>& pStopped,
                            TreeTotals& pTotals)
    {
        for (const auto& child : TMemoryState::Children(pNode)) {
            // Checked before each child, so a stop lands between entries, even partway through a
            // subfolder.
            if (pStopped && pStopped())
                return true;
            if (!child->IsFolder()) {
                ++pTotals.Files;
                pTotals.Size += child->Size;
                continue;
            }
            // A folder is counted before its contents are walked; only files add to Size.
            ++pTotals.Folders;
            if (SumChildren(*child, pStopped, pTotals))
                return true;
        }
        return false;
    }

    // Folders report size 0. The attributes are only DIRECTORY or NORMAL.
    static FindData Data(const TMemoryNode& pNode)
    {
        FindData data;
        data.Name = pNode.Name();
        data.Size = pNode.IsFolder() ? 0 : pNode.Size;
        data.LastWriteTime = pNode.LastWrite;
        data.Attributes = pNode.IsFolder() ? fileattr::DIRECTORY : fileattr::NORMAL;
        return data;
    }

    HResult Remove(const QString& pPath, bool pFolder)
    {
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        TMemoryNode* node = fState.FindPath(pPath, result);
        if (!node)
            return result;
        // The root, which has no parent, is never removed. DeleteFile on a folder or
        // RemoveDirectory on a file is refused as access denied.
        if (!node->Parent() || node->IsFolder() != pFolder)
            return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
        // Only an empty folder can be removed.
        if (pFolder && !TMemoryState::Children(*node).empty())
            return HResultFromWin32(win32::ERROR_DIR_NOT_EMPTY);
        fState.fOwner.Remove(*node);
        return S_OK;
    }

    // Outside the lock: a test may hold a question here (a dead mount) while others run.
    void Queried(const QString& pPath) const
    {
        if (fState.fOwner.OnFileQuery)
            fState.fOwner.OnFileQuery(pPath);
    }

    TMemoryState& fState;
};

} // namespace

// The file system keeps a reference to pState, so the state must outlive it.
std::unique_ptr<IFileSystem> CreateMemoryFileSystem(TMemoryState& pState)
{
    return std::make_unique<TMemoryFileSystem>(pState);
}

} // namespace kiv::pf::mem::detail
