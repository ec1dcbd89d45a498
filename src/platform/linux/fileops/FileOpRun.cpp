// The run's skeleton: questions to the user, retries, progress, and Execute's three stages
// (plan, run, flush). Each kind of work has a file of its own beside this one.

#include "FileOpRun_p.h"
#include "platform/linux/LinuxTrash.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/SystemErrorTexts.h"
#include "platform/linux/MountTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string_view>
#include <sys/statfs.h>
#include <unistd.h>

namespace kiv::pf::lnx::fileops {

using namespace std::chrono_literals;

std::string FolderOf(const std::string& pPath)
{
    const std::size_t slash = pPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : pPath.substr(0, slash);
}

std::string NameOf(const std::string& pPath)
{
    const std::size_t slash = pPath.rfind('/');
    return slash == std::string::npos ? pPath : pPath.substr(slash + 1);
}

std::string Join(const std::string& pFolder, const std::string& pName)
{
    return pFolder == "/" ? "/" + pName : pFolder + "/" + pName;
}

bool ValidName(const std::string& pName)
{
    return !pName.empty() && pName != "." && pName != ".." &&
           pName.find('/') == std::string::npos && pName.find('\0') == std::string::npos;
}

bool Newer(const struct stat& pA, const struct stat& pB, std::int64_t pGranularity)
{
    constexpr std::int64_t kSecond = 1'000'000'000;
    // Seconds and parts of a second, cut down to the granularity (floored: times before 1970
    // are negative seconds).
    const auto cut = [pGranularity](const struct timespec& pTime) {
        if (pGranularity >= kSecond) {
            const std::int64_t unit = pGranularity / kSecond;
            const std::int64_t seconds = pTime.tv_sec;
            return std::pair<std::int64_t, std::int64_t>(
                seconds / unit - (seconds % unit < 0 ? 1 : 0), 0);
        }
        return std::pair<std::int64_t, std::int64_t>(pTime.tv_sec,
                                                     pTime.tv_nsec / std::max<std::int64_t>(1, pGranularity));
    };
    return cut(pA.st_mtim) > cut(pB.st_mtim);
}

std::int64_t TimeGranularityOf(const std::string& pFolder)
{
    // The kernel's magic numbers (linux/magic.h; exFAT and ntfs3 do not publish theirs there).
    constexpr long kMsdos = 0x4d44;
    constexpr long kExfat = 0x2011BAB0;
    constexpr long kNtfs = 0x5346544e;
    constexpr long kNtfs3 = 0x7366746e;
    constexpr long kCifs = 0xFF534D42;
    constexpr long kSmb2 = 0xFE534D42;
    constexpr long kFuse = 0x65735546;
    constexpr std::int64_t kExact = 1;
    struct statfs fs
    {
    };
    if (::statfs(pFolder.c_str(), &fs) != 0)
        return kExact;
    switch (static_cast<long>(fs.f_type)) {
    case kMsdos:
        return 2'000'000'000;
    case kExfat:
        return 10'000'000;
    case kNtfs:
    case kNtfs3:
    case kCifs:
    case kSmb2:
        return 100;
    case kFuse: {
        // A FUSE driver tells nothing by its magic; the mount table names it (ntfs-3g mounts
        // as "fuseblk", the exFAT driver as "fuse.exfat" or "fuseblk" too, where 100 ns is
        // still finer than anything it would round to).
        const std::vector<TMount> mounts = ReadMountTable();
        const TMount* mount = MountHolding(mounts, pFolder);
        if (!mount)
            return kExact;
        if (mount->Type.find("exfat") != std::string::npos)
            return 10'000'000;
        if (mount->Type == "fuseblk" || mount->Type.find("ntfs") != std::string::npos)
            return 100;
        return kExact;
    }
    default:
        return kExact;
    }
}

namespace {

// "stem (N).ext" within pLimit bytes, the stem shortened at a character boundary where the
// whole would not fit; empty when not even one character of the stem fits.
std::string NumberedName(const std::string& pStem, const std::string& pExtension, int pNumber,
                         std::size_t pLimit)
{
    const std::string suffix = " (" + std::to_string(pNumber) + ")" + pExtension;
    if (suffix.size() >= pLimit)
        return {};
    const std::size_t cut = CharacterBoundary(pStem, pLimit - suffix.size());
    return cut == 0 ? std::string() : pStem.substr(0, cut) + suffix;
}

} // namespace

// "name (2).ext": the first free number in pFolder. A leading dot does not start an extension.
// The numbers end somewhere (10000 names of one stem are no longer a collision but a pattern),
// and so does any failure to look other than "not there": a share that went away answers
// every name with the same error.
TFailure TRun::FreeName(const std::string& pFolder, std::string& pName)
{
    constexpr int kLastNumber = 10000;
    const std::size_t dot = pName.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    std::string stem = hasExtension ? pName.substr(0, dot) : pName;
    std::string extension = hasExtension ? pName.substr(dot) : std::string();
    // The folder's own limit for a name; 255 bytes where it does not say.
    const long namedLimit = ::pathconf(pFolder.c_str(), _PC_NAME_MAX);
    std::size_t limit = namedLimit > 0 ? static_cast<std::size_t>(namedLimit) : NAME_MAX;
    for (int number = 2; number <= kLastNumber;) {
        if (Stopped())
            return Errno(ECANCELED, pFolder);
        std::string candidate = NumberedName(stem, extension, number, limit);
        if (candidate.empty() && !extension.empty()) {
            // An extension too long to keep beside a number: it is part of the stem then.
            stem += extension;
            extension.clear();
            continue;
        }
        if (candidate.empty())
            return Errno(ENAMETOOLONG, Join(pFolder, pName));
        struct stat st
        {
        };
        if (::lstat(Join(pFolder, candidate).c_str(), &st) == 0) {
            ++number;
            continue;
        }
        const int error = errno;
        if (error == ENOENT) {
            pName = std::move(candidate);
            return {};
        }
        // Some file systems count a name in other units than bytes (FAT: UTF-16) and say only
        // now that it is too long: a shorter one of the same number.
        if (error == ENAMETOOLONG && candidate.size() > 1) {
            limit = candidate.size() - 1;
            continue;
        }
        return Errno(error, Join(pFolder, candidate), TMissing::Path);
    }
    return Errno(EEXIST, Join(pFolder, pName));
}

TErrorAction TRun::OnError(HResult pResult, const std::string& pPath)
{
    TErrorAction action = TErrorAction::eaSkip;
    TFileOpError error{pResult, Text(pPath), SystemErrorText(static_cast<std::uint32_t>(pResult))};
    if (fUi && !(fFlags & fof::FOF_NOERRORUI))
        action = fUi->AskError(error);
    if (action == TErrorAction::eaRetry)
        return action;
    if (action == TErrorAction::eaCancel)
        fCancelled = true;
    if (Succeeded(fFirstFailure))
        fFirstFailure = pResult;
    fErrors.push_back(std::move(error));
    return action;
}

std::int64_t TRun::Granularity(const std::string& pSource, const std::string& pTarget)
{
    if (fFaults && fFaults->TimeGranularity > 0)
        return fFaults->TimeGranularity;
    const auto of = [this](const std::string& pFolder) {
        const auto found = fGranularity.find(pFolder);
        if (found != fGranularity.end())
            return found->second;
        const std::int64_t granularity = TimeGranularityOf(pFolder);
        fGranularity.emplace(pFolder, granularity);
        return granularity;
    };
    return std::max(of(FolderOf(pSource)), of(FolderOf(pTarget)));
}

TDecision TRun::Decide(const std::string& pSource, const struct stat& pSourceStatus,
                       const std::string& pTarget, const struct stat& pTargetStatus)
{
    if (fFlags & fof::FOF_RENAMEONCOLLISION)
        return TDecision::KeepBoth;
    if (fFlags & fof::FOFX_KEEPNEWERFILE)
        return Newer(pSourceStatus, pTargetStatus, Granularity(pSource, pTarget))
                   ? TDecision::Replace
                   : TDecision::Skip;
    if (fFlags & fof::FOF_NOCONFIRMATION)
        return TDecision::Replace;
    TConflictAction action = TConflictAction::caSkip;
    if (fRemembered) {
        action = *fRemembered;
    } else if (fUi) {
        TFileConflict conflict;
        conflict.Source = Text(pSource);
        if (!fShownSource.first.empty() && IsPathPrefix(fShownSource.first, pSource))
            conflict.Source = Text(fShownSource.second + pSource.substr(fShownSource.first.size()));
        conflict.Target = Text(pTarget);
        conflict.SourceSize = static_cast<std::uint64_t>(pSourceStatus.st_size);
        conflict.TargetSize = static_cast<std::uint64_t>(pTargetStatus.st_size);
        conflict.SourceWriteTime =
            FileTime::FromUnix(pSourceStatus.st_mtim.tv_sec,
                               static_cast<std::uint32_t>(pSourceStatus.st_mtim.tv_nsec));
        conflict.TargetWriteTime =
            FileTime::FromUnix(pTargetStatus.st_mtim.tv_sec,
                               static_cast<std::uint32_t>(pTargetStatus.st_mtim.tv_nsec));
        conflict.SourceIsFolder = S_ISDIR(pSourceStatus.st_mode);
        conflict.TargetIsFolder = S_ISDIR(pTargetStatus.st_mode);
        const TConflictAnswer answer = fUi->AskConflict(conflict);
        action = answer.Action;
        if (answer.ApplyToAll && action != TConflictAction::caCancel)
            fRemembered = action;
    } else {
        return TDecision::Fail;
    }
    switch (action) {
    case TConflictAction::caReplace:
        return TDecision::Replace;
    case TConflictAction::caKeepBoth:
        return TDecision::KeepBoth;
    case TConflictAction::caCancel:
        fCancelled = true;
        return TDecision::Cancel;
    case TConflictAction::caSkip:
        break;
    }
    return TDecision::Skip;
}

bool TRun::NeedsFlush(const std::string& pFolder)
{
    const auto found = fFlushFolders.find(pFolder);
    if (found != fFlushFolders.end())
        return found->second;
    const std::vector<TMount> mounts = ReadMountTable();
    const TMount* mount = MountHolding(mounts, pFolder);
    const bool flush =
        mount && (mount->Drive == DriveType::Removable || mount->Drive == DriveType::Remote);
    fFlushFolders.emplace(pFolder, flush);
    return flush;
}

void TRun::AddBytes(std::uint64_t pBytes)
{
    fDone.Bytes += pBytes;
    fUnitsDone = std::min(fUnitsDone + pBytes, fUnitsOpEnd - 1);
    Report(false);
}

void TRun::ItemDone()
{
    ++fDone.Items;
    fUnitsDone = std::min(fUnitsDone + 1, fUnitsOpEnd - 1);
    Report(false);
}

void TRun::Report(bool pForce)
{
    const auto now = std::chrono::steady_clock::now();
    // 20 ms for the sinks, 100 ms for the user: often enough for a smooth bar, rarely enough
    // not to cost anything next to the copying.
    if (pForce || (fFaults && fFaults->ReportEveryStep) || now - fLastSinkReport >= 20ms) {
        fLastSinkReport = now;
        int shift = 0;
        while ((fUnitsTotal >> shift) > UINT32_MAX)
            ++shift;
        const auto total = static_cast<std::uint32_t>(fUnitsTotal >> shift);
        // Below the total until the work is complete, whatever the scaling rounds to.
        const std::uint32_t done =
            fUnitsDone >= fUnitsTotal
                ? total
                : std::min(static_cast<std::uint32_t>(fUnitsDone >> shift), total - 1);
        Notify(
            [&](IFileOperationProgressSink& pSink) { return pSink.UpdateProgress(total, done); });
    }
    if (fUi && !(fFlags & fof::FOF_SILENT) && (pForce || now - fLastUiReport >= 100ms)) {
        fLastUiReport = now;
        TFileOpProgress progress{fDone.Items, fTotals.Items, fDone.Bytes, fTotals.Bytes,
                                 Text(fCurrent)};
        fUi->ShowProgress(progress);
    }
}

HResult TRun::Execute(const std::vector<TQueued>& pQueue)
{
    if (!Notify([](IFileOperationProgressSink& pSink) { return pSink.StartOperations(); })) {
        fAborted = true;
        const HResult result = fSinkFailure;
        Notify([&](IFileOperationProgressSink& pSink) { return pSink.FinishOperations(result); });
        return result;
    }
    const TPlan plan = Plan(pQueue);
    if (plan.Deletions > 0 && fUi && !(fFlags & fof::FOF_NOCONFIRMATION) && !Stopped() &&
        !fUi->ConfirmDelete(plan.Deletions, (fFlags & fof::FOF_ALLOWUNDO) != 0))
        fCancelled = true;
    RunQueue(pQueue, plan);
    // Even a cancelled run removes the sources of the moves it completed: they are whole at
    // their new places.
    RemoveMovedSources();
    Flush();

    fAborted = Stopped();
    const HResult result = fAborted ? StopResult() : fFirstFailure;
    Notify([&](IFileOperationProgressSink& pSink) { return pSink.FinishOperations(result); });
    return result;
}

// The whole work first, so progress can be told as a share of it (and copies reuse what the
// look found instead of listing every folder twice).
TRun::TPlan TRun::Plan(const std::vector<TQueued>& pQueue)
{
    TPlan plan;
    plan.Snapshots.resize(pQueue.size());
    plan.Archived.resize(pQueue.size());
    plan.Units.assign(pQueue.size(), 1);
    for (std::size_t i = 0; i < pQueue.size() && !Stopped(); ++i) {
        const TQueued& op = pQueue[i];
        if (op.Kind == TOpKind::Delete)
            ++plan.Deletions;
        if (op.Kind == TOpKind::Zip) {
            // What goes into the archive, as the look finds it now.
            TTotals totals;
            for (const std::string& item : op.Items) {
                TEntry entry;
                if (Snapshot(item, entry, fStop) == 0)
                    AddTotals(entry, totals);
            }
            fTotals.Items += totals.Items;
            fTotals.Bytes += totals.Bytes;
            plan.Units[i] = totals.Items + totals.Bytes + 1;
            continue;
        }
        if (op.Kind != TOpKind::Copy && op.Kind != TOpKind::Move) {
            // An archive to extract tells its size when it is opened (DoUnzip).
            if (op.Kind != TOpKind::Unzip)
                ++fTotals.Items;
            continue;
        }
        struct stat source
        {
        };
        struct stat folder
        {
        };
        // A move within one file system is a rename: one unit, nothing to look at.
        if (op.Kind == TOpKind::Move && ::lstat(op.Item.c_str(), &source) == 0 &&
            ::stat(op.Folder.c_str(), &folder) == 0 && source.st_dev == folder.st_dev) {
            ++fTotals.Items;
            continue;
        }
        TEntry entry;
        if (Snapshot(op.Item, entry, fStop) != 0) {
            std::optional<TArchiveSource>& archived = plan.Archived[i];
            if (op.Kind == TOpKind::Copy)
                archived = ArchiveSourceOf(op.Item);
            if (archived) {
                fTotals.Items += archived->Totals.Items;
                fTotals.Bytes += archived->Totals.Bytes;
                plan.Units[i] =
                    std::max<std::uint64_t>(1, archived->Totals.Items + archived->Totals.Bytes);
            } else {
                ++fTotals.Items;
            }
            continue;
        }
        TTotals totals;
        AddTotals(entry, totals);
        fTotals.Items += totals.Items;
        fTotals.Bytes += totals.Bytes;
        plan.Units[i] = totals.Items + totals.Bytes;
        if (op.Kind == TOpKind::Copy)
            plan.Snapshots[i] = std::move(entry);
    }
    for (const std::uint64_t unit : plan.Units)
        fUnitsTotal += unit;
    return plan;
}

void TRun::RunQueue(const std::vector<TQueued>& pQueue, const TPlan& pPlan)
{
    for (std::size_t i = 0; i < pQueue.size() && !Stopped(); ++i) {
        const TQueued& op = pQueue[i];
        fUnitsOpEnd = fUnitsDone + pPlan.Units[i];
        fCurrent = op.Item;
        switch (op.Kind) {
        case TOpKind::Copy:
            if (pPlan.Archived[i])
                DoCopyFromArchive(op, *pPlan.Archived[i]);
            else
                DoCopy(op, pPlan.Snapshots[i]);
            break;
        case TOpKind::Move:
            MoveEntry(op.Item, op.Folder, op.Name.empty() ? NameOf(op.Item) : op.Name);
            break;
        case TOpKind::Delete:
            DoDelete(op);
            break;
        case TOpKind::Rename:
            DoRename(op);
            break;
        case TOpKind::New:
            DoNew(op);
            break;
        case TOpKind::Properties:
            DoProperties(op);
            break;
        case TOpKind::Zip:
            DoZip(op);
            break;
        case TOpKind::Unzip:
            DoUnzip(op);
            break;
        }
        if (Stopped())
            break;
        fUnitsDone = fUnitsOpEnd;
        Report(i + 1 == pQueue.size());
    }
}

// What went to removable media or network shares is on them before the run reports back.
void TRun::Flush()
{
    for (const std::string& trash : fTrashDirs)
        (void)SyncTrash(trash);
    for (const auto& [folder, flush] : fFlushFolders) {
        if (!flush)
            continue;
        const TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.IsValid() && ::syncfs(fd.Get()) != 0 && !Stopped()) {
            const int error = errno;
            // By name: clang 14 cannot capture structured bindings.
            const std::string& path = folder;
            Try([&] { return Errno(error, path); });
        }
    }
}

} // namespace kiv::pf::lnx::fileops
