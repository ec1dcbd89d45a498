// Copies and moves: the look at a tree before it is copied, files, links and folders on their
// way, and moves that rename where they can and copy, verify and remove where they cannot.

#include "FileOpRun_p.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/ShellConstants.h"
#include "platform/linux/ExtendedAttributes.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/MountTable.h"
#include "platform/linux/OpenRegular.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kiv::pf::lnx::fileops {

// Lists the folder open as pDir into pEntry's children, each with its status taken within the
// folder (no walk of the whole path per entry). Children come in the order of their inode
// numbers, in which a local disk reads and creates them fastest.
int SnapshotFolder(TDir pDir, TEntry& pEntry, const std::stop_token& pStop)
{
    const int folderFd = ::dirfd(pDir.Get());
    for (;;) {
        if (pStop.stop_requested())
            return ECANCELED;
        errno = 0;
        const dirent* found = ::readdir(pDir.Get());
        if (!found) {
            pEntry.ListError = errno;
            break;
        }
        const std::string_view name(found->d_name);
        if (name == "." || name == "..")
            continue;
        TEntry child;
        child.Name = found->d_name;
        // A child gone meanwhile is left out; one that cannot be read is copied (and fails
        // with its own error then).
        if (::fstatat(folderFd, found->d_name, &child.Status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                pEntry.Children.push_back(std::move(child));
            continue;
        }
        if (S_ISDIR(child.Status.st_mode)) {
            const int fd =
                ::openat(folderFd, found->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            TDir childDir(fd >= 0 ? ::fdopendir(fd) : nullptr);
            if (!childDir.IsValid()) {
                child.ListError = errno;
                if (fd >= 0)
                    ::close(fd);
            } else if (SnapshotFolder(std::move(childDir), child, pStop) == ECANCELED) {
                return ECANCELED;
            }
        }
        pEntry.Children.push_back(std::move(child));
    }
    std::sort(
        pEntry.Children.begin(), pEntry.Children.end(),
        [](const TEntry& pA, const TEntry& pB) { return pA.Status.st_ino < pB.Status.st_ino; });
    return 0;
}

namespace {

// Whether files made in the open folder pFolder get the permissions asked for less the creation
// mask: it has no default access list that would shape them.
bool PlainModesIn(const TFd& pFolder)
{
    return pFolder.IsValid() &&
           ::fgetxattr(pFolder.Get(), "system.posix_acl_default", nullptr, 0) < 0 &&
           (errno == ENODATA || errno == EOPNOTSUPP);
}

} // namespace

int Snapshot(const std::string& pPath, TEntry& pEntry, const std::stop_token& pStop)
{
    if (::lstat(pPath.c_str(), &pEntry.Status) != 0)
        return errno;
    if (!S_ISDIR(pEntry.Status.st_mode))
        return 0;
    TDir dir(::opendir(pPath.c_str()));
    if (!dir.IsValid()) {
        pEntry.ListError = errno;
        return 0;
    }
    return SnapshotFolder(std::move(dir), pEntry, pStop);
}

void AddTotals(const TEntry& pEntry, TTotals& pTotals)
{
    ++pTotals.Items;
    if (S_ISREG(pEntry.Status.st_mode))
        pTotals.Bytes += static_cast<std::uint64_t>(pEntry.Status.st_size);
    for (const TEntry& child : pEntry.Children)
        AddTotals(child, pTotals);
}

HResult TRun::DoCopy(const TQueued& pOp, const std::optional<TEntry>& pSnapshot)
{
    const std::string name = pOp.Name.empty() ? NameOf(pOp.Item) : pOp.Name;
    if (!pSnapshot) {
        // Missing when the run began, the source may have been made since (by an earlier
        // operation of this run): copied now if so.
        std::optional<TEntry> late(std::in_place);
        if (const int error = Snapshot(pOp.Item, *late, fStop); error == 0)
            return DoCopy(pOp, late);
        else if (error == ECANCELED)
            return HResultFromWin32(win32::ERROR_CANCELLED);
        // The source could not be looked at: report why, in the sink's order.
        const QString item = Text(pOp.Item);
        const QString folder = Text(pOp.Folder);
        const QString newName = Text(name);
        if (!Notify([&](IFileOperationProgressSink& pSink) {
                return pSink.PreCopyItem(tsf::TSF_NORMAL, item, folder, newName);
            }))
            return fSinkFailure;
        const HResult result = Try([&] {
            struct stat st
            {
            };
            return ::lstat(pOp.Item.c_str(), &st) == 0 ? TFailure{} : Errno(errno, pOp.Item);
        });
        Notify([&](IFileOperationProgressSink& pSink) {
            return pSink.PostCopyItem(tsf::TSF_NORMAL, item, folder, newName, result, {});
        });
        return result;
    }
    // The copy of a folder into itself would never end.
    const std::string target = Join(pOp.Folder, name);
    if (S_ISDIR(pSnapshot->Status.st_mode) && target != pOp.Item && IsPathPrefix(pOp.Item, target))
        return Try([&] { return Win32(win32::ERROR_INVALID_PARAMETER, pOp.Folder); });
    const TFolderPair* folders =
        S_ISREG(pSnapshot->Status.st_mode) ? FoldersOfFile(pOp.Item, pOp.Folder) : nullptr;
    return TransferEntry(*pSnapshot, pOp.Item, pOp.Folder, name, false, false, folders);
}

const TFolderPair* TRun::FoldersOfFile(const std::string& pSource,
                                       const std::string& pTargetFolder)
{
    const std::string sourceFolder = FolderOf(pSource);
    if (sourceFolder != fPairSource || pTargetFolder != fPairTarget) {
        // Opened as the whole paths would be walked: a folder reached through a link is fine.
        constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        fPairSource = sourceFolder;
        fPairTarget = pTargetFolder;
        fPair.Source.Reset(::open(sourceFolder.c_str(), kFolderFlags));
        fPair.Target.Reset(::open(pTargetFolder.c_str(), kFolderFlags));
        fPair.PlainModes = PlainModesIn(fPair.Target);
    }
    return &fPair;
}

HResult TRun::TransferEntry(const TEntry& pEntry, const std::string& pSource,
                            const std::string& pFolder, const std::string& pName, bool pMove,
                            bool pFreshFolder, const TFolderPair* pFolders)
{
    if (Stopped())
        return StopResult();
    const QString item = Text(pSource);
    const QString folder = Text(pFolder);
    const QString name = Text(pName);
    if (!Notify([&](IFileOperationProgressSink& pSink) {
            return pMove ? pSink.PreMoveItem(tsf::TSF_NORMAL, item, folder, name)
                         : pSink.PreCopyItem(tsf::TSF_NORMAL, item, folder, name);
        }))
        return fSinkFailure;
    std::string finalName = pName;
    const HResult result =
        TransferBody(pEntry, pSource, pFolder, finalName, pMove, pFreshFolder, pFolders);
    const bool placed = Succeeded(result) && result != kItemSkipped;
    // Told to the folders' watchers, which inotify does not serve on network mounts. What lands
    // in a folder this run made is told by that folder.
    if (placed && !pFreshFolder) {
        const bool isFolder = S_ISDIR(pEntry.Status.st_mode);
        if (pMove)
            AnnounceChange(isFolder ? shcne::RENAMEFOLDER : shcne::RENAMEITEM, pSource, isFolder,
                           Join(pFolder, finalName));
        else
            AnnounceChange(isFolder ? shcne::MKDIR : shcne::CREATE, Join(pFolder, finalName),
                           isFolder);
    }
    const QString newName = Text(finalName);
    const QString newItem = placed ? Text(Join(pFolder, finalName)) : QString();
    Notify([&](IFileOperationProgressSink& pSink) {
        return pMove ? pSink.PostMoveItem(tsf::TSF_NORMAL, item, folder, newName, result, newItem)
                     : pSink.PostCopyItem(tsf::TSF_NORMAL, item, folder, newName, result, newItem);
    });
    return result;
}

HResult TRun::TransferBody(const TEntry& pEntry, const std::string& pSource,
                           const std::string& pFolder, std::string& pName, bool pMove,
                           bool pFreshFolder, const TFolderPair* pFolders)
{
    const bool folder = S_ISDIR(pEntry.Status.st_mode);
    TPlacement placement = TPlacement::plNew;
    bool merge = false;
    struct stat existing
    {
    };
    // In a folder this run has just made nothing can be in the way (and if something appeared
    // meanwhile, linking the copy in fails rather than replaces it).
    const bool present =
        !pFreshFolder &&
        (pFolders && pFolders->Target.IsValid()
             ? ::fstatat(pFolders->Target.Get(), pName.c_str(), &existing, AT_SYMLINK_NOFOLLOW)
             : ::lstat(Join(pFolder, pName).c_str(), &existing)) == 0;
    const int lookError = present || pFreshFolder ? 0 : errno;
    if (present) {
        if (existing.st_dev == pEntry.Status.st_dev && existing.st_ino == pEntry.Status.st_ino) {
            // A copy onto itself can only keep both (a folder merged with itself would get a
            // numbered twin of every file in it).
            if (const HResult named = Try([&] { return FreeName(pFolder, pName); }); Failed(named))
                return named;
        } else if (folder && S_ISDIR(existing.st_mode) && !(fFlags & fof::FOF_RENAMEONCOLLISION)) {
            // Folders are merged: what is inside meets what is there entry by entry (unless
            // collisions are to keep both: then the copy is a folder of its own).
            merge = true;
        } else {
            switch (Decide(pSource, pEntry.Status, Join(pFolder, pName), existing)) {
            case TDecision::Replace:
                // A folder never replaces a file nor a file a folder: that would throw away a
                // whole tree for one file.
                if (folder || S_ISDIR(existing.st_mode))
                    return Try(
                        [&] { return Win32(win32::ERROR_ALREADY_EXISTS, Join(pFolder, pName)); });
                placement = TPlacement::plReplace;
                break;
            case TDecision::Skip:
                ItemDone();
                return kItemSkipped;
            case TDecision::KeepBoth:
                if (const HResult named = Try([&] { return FreeName(pFolder, pName); });
                    Failed(named))
                    return named;
                break;
            case TDecision::Cancel:
                return StopResult();
            case TDecision::Fail:
                return Try([&] { return Win32(win32::ERROR_FILE_EXISTS, Join(pFolder, pName)); });
            }
        }
    } else if (lookError != 0 && lookError != ENOENT) {
        return Try([&] { return Errno(lookError, Join(pFolder, pName), TMissing::Path); });
    }
    const std::string target = Join(pFolder, pName);
    fCurrent = pSource;
    if (folder)
        return TransferFolder(pEntry, pSource, target, merge, pMove);
    if (S_ISLNK(pEntry.Status.st_mode))
        return TransferLink(pEntry, pSource, target, placement, pMove);
    if (S_ISREG(pEntry.Status.st_mode))
        return TransferFile(pEntry, pSource, target, placement, pMove, pFolders);
    // Devices, pipes and sockets are no data to copy.
    return Try([&] { return Win32(win32::ERROR_NOT_SUPPORTED, pSource); });
}

HResult TRun::TransferFolder(const TEntry& pEntry, const std::string& pSource,
                             const std::string& pTarget, bool pMerge, bool pMove)
{
    if (pEntry.ListError != 0) {
        const int error = pEntry.ListError;
        return Try([&] { return Errno(error, pSource, TMissing::Path); });
    }
    if (!pMerge) {
        // Writable for us until its entries are in; its own permissions come last.
        const HResult made = Try([&] {
            return ::mkdir(pTarget.c_str(), 0700) == 0 ? TFailure{}
                                                       : Errno(errno, pTarget, TMissing::Path);
        });
        if (Failed(made))
            return made;
        // A move removes sources from it only after a sync of the target (RemoveMovedSources),
        // which puts the folder's own name on the disk too.
    }
    ItemDone();
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    TFolderPair folders;
    folders.Source.Reset(::open(pSource.c_str(), kFolderFlags));
    folders.Target.Reset(::open(pTarget.c_str(), kFolderFlags));
    folders.PlainModes = PlainModesIn(folders.Target);
    bool complete = true;
    for (const TEntry& child : pEntry.Children) {
        if (Stopped())
            break;
        const HResult result = TransferEntry(child, Join(pSource, child.Name), pTarget, child.Name,
                                             pMove, !pMerge, &folders);
        complete = complete && result == S_OK;
    }
    if (!pMerge) {
        // Its tags and access lists, last: a default list set earlier would have shaped the
        // permissions of the copies made in it. A cancelled copy still gives the folder its
        // permissions and times: what was copied into it stays usable as the source's.
        if (!Stopped() && folders.Source.IsValid() && folders.Target.IsValid()) {
            const int error = CopyExtendedAttributes(folders.Source.Get(), folders.Target.Get());
            if (error != 0 && Failed(Try([&] { return Errno(error, pTarget); })))
                complete = false;
        }
        const struct timespec times[2] = {pEntry.Status.st_atim, pEntry.Status.st_mtim};
        ::chmod(pTarget.c_str(), pEntry.Status.st_mode & 07777);
        ::utimensat(AT_FDCWD, pTarget.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (Stopped())
        return StopResult();
    // A moved folder goes once everything in it has arrived; what was skipped or failed keeps
    // it (and itself) where it was.
    if (pMove && complete)
        return RemoveFolderLater(pSource);
    return S_OK;
}

HResult TRun::TransferFile(const TEntry& pEntry, const std::string& pSource,
                           const std::string& pTarget, TPlacement pPlacement, bool pMove,
                           const TFolderPair* pFolders)
{
    TCopyControl control;
    control.Stop = fStop;
    control.Faults = fFaults.get();
    control.OnBytes = [this](std::uint64_t pBytes) { AddBytes(pBytes); };
    // A move's copies reach the disk by the batch before their sources go (RemoveLater).
    control.Flush = NeedsFlush(FolderOf(pTarget));
    control.Pause = fPause.get();
    control.WantTargetTime = pMove;
    if (pFolders && pFolders->PlainModes) {
        if (!fCreationMask)
            fCreationMask = ReadCreationMask();
        control.CreationMask = *fCreationMask;
    }
    const TCopyFolders folders = pFolders ? pFolders->Fds() : TCopyFolders{};
    TCopyResult copied;
    const std::uint64_t bytesBefore = fDone.Bytes;
    HResult result = Try([&] {
        // A retry starts the file again; the progress shows it.
        fDone.Bytes = bytesBefore;
        copied = CopyRegularFile(pSource, pTarget, pPlacement, control, folders);
        if (copied.Error == EEXIST && pPlacement == TPlacement::plNew)
            return Win32(win32::ERROR_FILE_EXISTS, pTarget);
        if (copied.Error == EBUSY && copied.AtSource)
            return Win32(win32::ERROR_SHARING_VIOLATION, pSource);
        return copied.Error == 0 ? TFailure{}
                                 : Errno(copied.Error, copied.AtSource ? pSource : pTarget,
                                         copied.AtSource ? TMissing::File : TMissing::Path);
    });
    if (Failed(result))
        return result;
    ItemDone();
    if (pMove)
        RemoveLater({pSource, pTarget, copied.Source, copied.TargetTime},
                    static_cast<std::uint64_t>(pEntry.Status.st_size));
    return S_OK;
}

HResult TRun::TransferLink(const TEntry& pEntry, const std::string& pSource,
                           const std::string& pTarget, TPlacement pPlacement, bool pMove)
{
    std::string linkTarget;
    HResult result = Try([&] {
        std::vector<char> buffer(static_cast<std::size_t>(pEntry.Status.st_size) + 2);
        for (;;) {
            const ssize_t n = ::readlink(pSource.c_str(), buffer.data(), buffer.size());
            if (n < 0)
                return Errno(errno, pSource);
            if (static_cast<std::size_t>(n) < buffer.size()) {
                linkTarget.assign(buffer.data(), static_cast<std::size_t>(n));
                return TFailure{};
            }
            buffer.resize(buffer.size() * 2);
        }
    });
    if (Failed(result))
        return result;
    result = Try([&] {
        if (pPlacement == TPlacement::plNew) {
            if (::symlink(linkTarget.c_str(), pTarget.c_str()) == 0)
                return TFailure{};
            return errno == EEXIST ? Win32(win32::ERROR_FILE_EXISTS, pTarget)
                                   : Errno(errno, pTarget, TMissing::Path);
        }
        const std::string temporary = TemporaryNameBeside(pTarget);
        if (::symlink(linkTarget.c_str(), temporary.c_str()) != 0)
            return Errno(errno, pTarget, TMissing::Path);
        if (::rename(temporary.c_str(), pTarget.c_str()) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            return Errno(error, pTarget);
        }
        return TFailure{};
    });
    if (Failed(result))
        return result;
    const struct timespec times[2] = {pEntry.Status.st_atim, pEntry.Status.st_mtim};
    ::utimensat(AT_FDCWD, pTarget.c_str(), times, AT_SYMLINK_NOFOLLOW);
    ItemDone();
    if (pMove)
        RemoveLater({pSource, pTarget, pEntry.Status, {}, TMovedSource::TKind::Link});
    return S_OK;
}

HResult TRun::MoveEntry(const std::string& pSource, const std::string& pFolder,
                        const std::string& pName)
{
    if (Stopped())
        return StopResult();
    const QString item = Text(pSource);
    const QString folder = Text(pFolder);
    const QString name = Text(pName);
    if (!Notify([&](IFileOperationProgressSink& pSink) {
            return pSink.PreMoveItem(tsf::TSF_NORMAL, item, folder, name);
        }))
        return fSinkFailure;
    std::string finalName = pName;
    const HResult result = MoveBody(pSource, pFolder, finalName);
    const QString newName = Text(finalName);
    const QString newItem =
        Succeeded(result) && result != kItemSkipped ? Text(Join(pFolder, finalName)) : QString();
    Notify([&](IFileOperationProgressSink& pSink) {
        return pSink.PostMoveItem(tsf::TSF_NORMAL, item, folder, newName, result, newItem);
    });
    return result;
}

namespace {

// Writes a file's data to the disk (best effort: a failure leaves the rename's own ordering).
void FlushFileData(const std::string& pPath)
{
    const int fd = OpenRegularFile(AT_FDCWD, pPath.c_str(), O_NOFOLLOW);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::close(fd);
}

} // namespace

HResult TRun::MoveBody(const std::string& pSource, const std::string& pFolder, std::string& pName)
{
    // What leaves removable media (or a share) is gone from it before the run reports back.
    (void)NeedsFlush(FolderOf(pSource));
    struct stat source
    {
    };
    HResult result = Try([&] {
        return ::lstat(pSource.c_str(), &source) == 0 ? TFailure{} : Errno(errno, pSource);
    });
    if (Failed(result))
        return result;
    if (Join(pFolder, pName) == pSource)
        return S_OK;
    if (S_ISDIR(source.st_mode) && IsPathPrefix(pSource, Join(pFolder, pName)))
        return Try([&] { return Win32(win32::ERROR_INVALID_PARAMETER, pFolder); });
    bool replace = false;
    for (;;) {
        const std::string target = Join(pFolder, pName);
        int error = 0;
        if (replace) {
            // The old file goes only for content that is on the disk: a file just extracted or
            // written may still be in memory, and a crash after the rename would leave neither.
            if (S_ISREG(source.st_mode))
                FlushFileData(pSource);
            error = ::rename(pSource.c_str(), target.c_str()) == 0 ? 0 : errno;
        } else if (::renameat2(AT_FDCWD, pSource.c_str(), AT_FDCWD, target.c_str(),
                               RENAME_NOREPLACE) != 0)
            error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // The file system cannot refuse to replace in one step: look first.
            struct stat st
            {
            };
            if (::lstat(target.c_str(), &st) == 0)
                error = EEXIST;
            else
                error = ::rename(pSource.c_str(), target.c_str()) == 0 ? 0 : errno;
        }
        if (error == 0) {
            ItemDone();
            AnnounceChange(S_ISDIR(source.st_mode) ? shcne::RENAMEFOLDER : shcne::RENAMEITEM,
                           pSource, S_ISDIR(source.st_mode), target);
            return S_OK;
        }
        if (error == EXDEV) {
            // Another file system: copy, verify, and only then remove what was copied. A
            // file's look was just taken; a folder's tree is taken now.
            TEntry entry;
            entry.Status = source;
            const int snapError = S_ISDIR(source.st_mode) ? Snapshot(pSource, entry, fStop) : 0;
            if (snapError == ECANCELED)
                return StopResult();
            if (snapError != 0)
                return Try([&] { return Errno(snapError, pSource); });
            entry.Name = pName;
            const TFolderPair* folders =
                S_ISREG(entry.Status.st_mode) ? FoldersOfFile(pSource, pFolder) : nullptr;
            const HResult moved = TransferBody(entry, pSource, pFolder, pName, true, false, folders);
            if (Succeeded(moved) && moved != kItemSkipped) {
                const bool isFolder = S_ISDIR(entry.Status.st_mode);
                AnnounceChange(isFolder ? shcne::RENAMEFOLDER : shcne::RENAMEITEM, pSource,
                               isFolder, Join(pFolder, pName));
            }
            return moved;
        }
        if (error != EEXIST && error != ENOTEMPTY) {
            result = Try([&] { return Errno(error, target, TMissing::Path); });
            if (Failed(result))
                return result;
            continue;
        }
        struct stat existing
        {
        };
        if (::lstat(target.c_str(), &existing) != 0)
            continue;
        if (S_ISDIR(source.st_mode) && S_ISDIR(existing.st_mode) &&
            !(fFlags & fof::FOF_RENAMEONCOLLISION)) {
            // Merge: each entry moves on its own; the folder goes when it is empty.
            std::vector<std::string> names;
            {
                TDir dir(::opendir(pSource.c_str()));
                if (!dir.IsValid()) {
                    const int failure = errno;
                    return Try([&] { return Errno(failure, pSource, TMissing::Path); });
                }
                while (const dirent* found = ::readdir(dir.Get())) {
                    const std::string_view child(found->d_name);
                    if (child != "." && child != "..")
                        names.emplace_back(child);
                }
            }
            for (const std::string& child : names) {
                if (Stopped())
                    return StopResult();
                MoveEntry(Join(pSource, child), target, child);
            }
            if (Stopped())
                return StopResult();
            ItemDone();
            return RemoveFolderLater(pSource);
        }
        if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) {
            // Two names of one file: a rename between them would do nothing.
            if (const HResult named = Try([&] { return FreeName(pFolder, pName); }); Failed(named))
                return named;
            continue;
        }
        switch (Decide(pSource, source, target, existing)) {
        case TDecision::Replace:
            if (S_ISDIR(source.st_mode) || S_ISDIR(existing.st_mode))
                return Try([&] { return Win32(win32::ERROR_ALREADY_EXISTS, target); });
            replace = true;
            break;
        case TDecision::Skip:
            ItemDone();
            return kItemSkipped;
        case TDecision::KeepBoth:
            if (const HResult named = Try([&] { return FreeName(pFolder, pName); }); Failed(named))
                return named;
            break;
        case TDecision::Cancel:
            return StopResult();
        case TDecision::Fail:
            return Try([&] { return Win32(win32::ERROR_FILE_EXISTS, target); });
        }
    }
}

} // namespace kiv::pf::lnx::fileops
