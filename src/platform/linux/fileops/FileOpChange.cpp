// Changes in place: renames, new files and folders, and properties (times, the read-only bit).

#include "FileOpRun_p.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/ShellConstants.h"
#include "platform/linux/LinuxPlatform.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv::pf::lnx::fileops {

// Asks the sinks through PreRenameItem before touching the disk and returns fSinkFailure when
// Notify fails. The new name always stays in the item's folder. On a collision with
// FOF_RENAMEONCOLLISION set, the loop retries with the next free numbered name, and PostRenameItem
// then reports the name finally used.
HResult TRun::DoRename(const TQueued& pOp)
{
    const QString item = Text(pOp.Item);
    std::string name = pOp.Name;
    const QString wanted = Text(name);
    if (!Notify([&](IFileOperationProgressSink& pSink) {
            return pSink.PreRenameItem(tsf::TSF_NORMAL, item, wanted);
        }))
        return fSinkFailure;
    const std::string folder = FolderOf(pOp.Item);
    HResult result = S_OK;
    if (!ValidName(name)) {
        result = Try([&] { return Win32(win32::ERROR_INVALID_NAME, Join(folder, name)); });
    } else {
        result = Try([&] {
            struct stat source
            {
            };
            // The source is looked at once, before the loop: its device and inode tell on each
            // pass whether the target name is the item itself, and its mode chooses between the
            // folder and item announcements.
            if (::lstat(pOp.Item.c_str(), &source) != 0)
                return Errno(errno, pOp.Item);
            for (;;) {
                const std::string target = Join(folder, name);
                // The name is unchanged, so the call succeeds without renaming or announcing
                // anything, though the item still counts as done.
                if (target == pOp.Item)
                    return TFailure{};
                struct stat existing
                {
                };
                // Only the letter case changes on a file system that ignores it: the "existing"
                // item is the item itself. Another name of the same file (a hard link) is an
                // existing item: renaming onto it would do nothing and say it had.
                const bool sameFile = ::lstat(target.c_str(), &existing) == 0 &&
                                      existing.st_dev == source.st_dev &&
                                      existing.st_ino == source.st_ino;
                // This is a case-only rename, for example "Photo.JPG" to "photo.jpg" on a
                // case-insensitive volume; it needs a plain rename because RENAME_NOREPLACE would
                // refuse the name that already resolves to the item.
                const bool self =
                    sameFile && Text(NameOf(pOp.Item)).compare(Text(name), Qt::CaseInsensitive) == 0;
                int error = 0;
                if (sameFile && !self)
                    error = EEXIST;
                else if (self)
                    error = ::rename(pOp.Item.c_str(), target.c_str()) == 0 ? 0 : errno;
                else if (::renameat2(AT_FDCWD, pOp.Item.c_str(), AT_FDCWD, target.c_str(),
                                     RENAME_NOREPLACE) != 0)
                    error = errno;
                // EINVAL or ENOSYS means the flag is not supported there; the fallback checks with
                // lstat and then renames, as two separate steps.
                if (error == EINVAL || error == ENOSYS)
                    error = ::lstat(target.c_str(), &existing) == 0
                                ? EEXIST
                                : (::rename(pOp.Item.c_str(), target.c_str()) == 0 ? 0 : errno);
                if (error == 0) {
                    AnnounceChange(S_ISDIR(source.st_mode) ? shcne::RENAMEFOLDER
                                                           : shcne::RENAMEITEM,
                                   pOp.Item, S_ISDIR(source.st_mode), target);
                    return TFailure{};
                }
                // Only EEXIST and ENOTEMPTY count as the name being taken; any other error ends
                // the rename at the target path.
                if (error != EEXIST && error != ENOTEMPTY)
                    return Errno(error, target);
                if (!(fFlags & fof::FOF_RENAMEONCOLLISION))
                    return Win32(win32::ERROR_ALREADY_EXISTS, target);
                // FreeName rewrites name, for example "a.txt" to "a (2).txt", and the loop tries
                // again; its failure, such as a cancel or too long a name, ends the loop.
                if (const TFailure failed = FreeName(folder, name); !failed.Ok())
                    return failed;
            }
        });
    }
    if (Succeeded(result))
        ItemDone();
    // name may have been changed by FreeName, so the sinks get the final one; newItem stays empty
    // on failure.
    const QString newName = Text(name);
    const QString newItem = Succeeded(result) ? Text(Join(folder, name)) : QString();
    Notify([&](IFileOperationProgressSink& pSink) {
        return pSink.PostRenameItem(tsf::TSF_NORMAL, item, newName, result, newItem);
    });
    return result;
}

// Shaped like DoRename: PreNewItem, then a creation loop that numbers the name on collision when
// asked, then PostNewItem with the final name.
HResult TRun::DoNew(const TQueued& pOp)
{
    const QString folder = Text(pOp.Folder);
    std::string name = pOp.Name;
    const QString wanted = Text(name);
    if (!Notify([&](IFileOperationProgressSink& pSink) {
            return pSink.PreNewItem(tsf::TSF_NORMAL, folder, wanted);
        }))
        return fSinkFailure;
    // The directory attribute chooses mkdir; otherwise a template path chooses a copy, and no
    // template gives an empty file.
    const bool makeFolder = (pOp.Attributes & newitem::FILE_ATTRIBUTE_DIRECTORY) != 0;
    HResult result = S_OK;
    if (!ValidName(name)) {
        result = Try([&] { return Win32(win32::ERROR_INVALID_NAME, Join(pOp.Folder, name)); });
    } else {
        result = Try([&] {
            for (;;) {
                const std::string target = Join(pOp.Folder, name);
                int error = 0;
                if (makeFolder) {
                    error = ::mkdir(target.c_str(), 0777) == 0 ? 0 : errno;
                } else if (!pOp.Template.empty()) {
                    TCopyControl control;
                    control.Stop = fStop;
                    control.Faults = fFaults.get();
                    const TCopyResult copied =
                        CopyRegularFile(pOp.Template, target, TPlacement::plNew, control);
                    // EEXIST from the copy joins the collision path below; any other error names
                    // the template or the target, whichever side AtSource says failed.
                    if (copied.Error != 0 && copied.Error != EEXIST)
                        return Errno(copied.Error, copied.AtSource ? pOp.Template : target);
                    error = copied.Error;
                } else {
                    // O_EXCL makes an existing name fail with EEXIST instead of opening the
                    // existing file.
                    const TFd fd(
                        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                    error = fd.IsValid() ? 0 : errno;
                }
                if (error == 0) {
                    AnnounceChange(makeFolder ? shcne::MKDIR : shcne::CREATE, target, makeFolder);
                    return TFailure{};
                }
                if (error != EEXIST)
                    return Errno(error, target, TMissing::Path);
                // A taken name is reported as ERROR_ALREADY_EXISTS for a folder and
                // ERROR_FILE_EXISTS for a file.
                if (!(fFlags & fof::FOF_RENAMEONCOLLISION))
                    return Win32(makeFolder ? win32::ERROR_ALREADY_EXISTS
                                            : win32::ERROR_FILE_EXISTS,
                                 target);
                if (const TFailure failed = FreeName(pOp.Folder, name); !failed.Ok())
                    return failed;
            }
        });
    }
    if (Succeeded(result))
        ItemDone();
    const QString newName = Text(name);
    const QString templateName = Text(pOp.Template);
    const QString newItem = Succeeded(result) ? Text(Join(pOp.Folder, name)) : QString();
    Notify([&](IFileOperationProgressSink& pSink) {
        return pSink.PostNewItem(tsf::TSF_NORMAL, folder, newName, templateName, pOp.Attributes,
                                 result, newItem);
    });
    return result;
}

namespace {

// A date property's value as the system's time; false for no time.
bool TimeOfValue(const PropVariant& pValue, struct timespec& pTime)
{
    // Only a FileTime value is accepted; any other type gives false, which the caller reports as
    // an invalid parameter.
    const FileTime* time = std::get_if<FileTime>(&pValue);
    // Seconds from 1601 to 1970, in ticks of 100 ns.
    constexpr std::int64_t kEpochTicks = 11644473600ll * 10000000ll;
    // Zero ticks, or ticks too large for a signed 64-bit value, are treated as no time.
    if (!time || time->Ticks == 0 || time->Ticks > std::uint64_t(INT64_MAX))
        return false;
    const std::int64_t ticks = static_cast<std::int64_t>(time->Ticks) - kEpochTicks;
    std::int64_t seconds = ticks / 10000000;
    std::int64_t rest = ticks % 10000000;
    // Division truncates toward zero, so a negative remainder is moved into the previous second.
    // For example, ticks 5 below the epoch give seconds 0 and rest -5, which become seconds -1 and
    // rest 9999995, and tv_nsec is then 999999500.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    pTime.tv_sec = static_cast<time_t>(seconds);
    pTime.tv_nsec = static_cast<long>(rest * 100);
    return true;
}

// A uint32 value passes unchanged and an int32 only when it is not negative; anything else gives
// nullopt, which the caller reports as an invalid parameter.
std::optional<std::uint32_t> NumberOfValue(const PropVariant& pValue)
{
    if (const auto* value = std::get_if<std::uint32_t>(&pValue))
        return *value;
    if (const auto* value = std::get_if<std::int32_t>(&pValue); value && *value >= 0)
        return static_cast<std::uint32_t>(*value);
    return std::nullopt;
}

} // namespace

// Every change is checked and collected first, and only then are the times and the mode written. A
// rejected or malformed change therefore fails before anything on disk is altered.
// BeforeProperties in fFaults can inject an errno first.
TFailure TRun::WriteProperties(const std::string& pPath,
                               const std::vector<TPropertyChange>& pChanges)
{
    if (fFaults && fFaults->BeforeProperties) {
        if (const int error = fFaults->BeforeProperties(pPath); error != 0)
            return Errno(error, pPath);
    }
    struct stat st
    {
    };
    if (::lstat(pPath.c_str(), &st) != 0)
        return Errno(errno, pPath);
    // UTIME_OMIT leaves a time untouched unless a change sets it; index 0 is the access time and
    // index 1 the modification time, as utimensat orders them.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    std::optional<mode_t> mode;
    for (const TPropertyChange& change : pChanges) {
        if (change.Key == pkey::DateModified || change.Key == pkey::DateAccessed) {
            if (!TimeOfValue(change.Value, times[change.Key == pkey::DateModified ? 1 : 0]))
                return Win32(win32::ERROR_INVALID_PARAMETER, pPath);
            continue;
        }
        if (change.Key != pkey::FileAttributes)
            return Win32(win32::ERROR_NOT_SUPPORTED, pPath);
        const std::optional<std::uint32_t> attributes = NumberOfValue(change.Value);
        if (!attributes)
            return Win32(win32::ERROR_INVALID_PARAMETER, pPath);
        // Hidden is the leading dot of the name here: no attribute can change it.
        const bool hidden = NameOf(pPath).starts_with('.');
        // The hidden bit must match the name, for example "notes.txt" cannot be made hidden, and
        // ".profile" passes only when hidden is asked.
        if (((*attributes & fileattr::HIDDEN) != 0) != hidden)
            return Win32(win32::ERROR_NOT_SUPPORTED, pPath);
        // Read-only is the write permission: taken from everyone, given back to the owner.
        const mode_t current = st.st_mode & 07777;
        // For example, 0664 made read-only becomes 0444, and 0444 made writable becomes 0644. Each
        // attribute change starts from the single lstat, so the last one in the list wins.
        const mode_t wanted = (*attributes & fileattr::READONLY)
                                  ? current & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)
                                  : current | S_IWUSR;
        if (wanted != current) {
            // A link has no permissions of its own to change.
            if (S_ISLNK(st.st_mode))
                return Win32(win32::ERROR_NOT_SUPPORTED, pPath);
            mode = wanted;
        }
    }
    // AT_SYMLINK_NOFOLLOW sets the times of a link itself, not of what it points to.
    if ((times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) &&
        ::utimensat(AT_FDCWD, pPath.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return Errno(errno, pPath);
    if (mode && ::chmod(pPath.c_str(), *mode) != 0)
        return Errno(errno, pPath);
    return TFailure{};
}

// Missing Changes means an empty list, for which WriteProperties only checks that the item exists.
// No sink hears of a properties change; success counts the item and announces ATTRIBUTES, and a
// fresh lstat decides whether it is a folder.
HResult TRun::DoProperties(const TQueued& pOp)
{
    static const std::vector<TPropertyChange> kNone;
    const std::vector<TPropertyChange>& changes = pOp.Changes ? *pOp.Changes : kNone;
    const HResult result = Try([&] { return WriteProperties(pOp.Item, changes); });
    if (Succeeded(result)) {
        ItemDone();
        struct stat st
        {
        };
        const bool folder = ::lstat(pOp.Item.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        AnnounceChange(shcne::ATTRIBUTES, pOp.Item, folder);
    }
    return result;
}

} // namespace kiv::pf::lnx::fileops
