#pragma once

// The engine's inside, shared by the files of this folder: what a run is asked to do, what it
// found, and the run itself (TRun). Nothing here is seen outside the engine.

#include "core/platform/FileNames.h"
#include "core/platform/IArchive.h"
#include "core/platform/IFileOperation.h"
#include "platform/linux/Errno.h"
#include "platform/linux/FileCopy.h"
#include "platform/linux/Handles.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace kiv::pf::lnx::fileops {

enum class TOpKind
{
    Copy,
    Move,
    Delete,
    Rename,
    New,
    // Item: the item whose properties change.
    Properties,
    // Item: the archive; Items: what goes into it; Attributes: the compression level.
    Zip,
    // Item: the archive; Folder: where its content goes.
    Unzip,
};

// One queued operation, paths as the system's bytes.
struct TQueued
{
    TOpKind Kind = TOpKind::Copy;
    std::string Item;
    std::string Folder;
    std::string Name;
    std::string Template;
    std::uint32_t Attributes = 0;
    std::vector<std::string> Items;
    std::shared_ptr<const std::vector<TPropertyChange>> Changes;
};

// What a tree looked like when the run looked at it: the entries a copy creates, with what it
// needs of their status.
struct TEntry
{
    std::string Name;
    struct stat Status
    {
    };
    // For a folder whose entries could not be listed: the errno value.
    int ListError = 0;
    std::vector<TEntry> Children;
};

struct TTotals
{
    std::uint64_t Items = 0;
    std::uint64_t Bytes = 0;
};

// A source that is an entry of a ZIP archive ("/a/b.zip/dir/x.txt"): copied out by extracting
// it next to its destination and moving it in.
struct TArchiveSource
{
    std::string Archive;
    std::string Entry;
    TTotals Totals;
};

// Lists the folder open as pDir into pEntry's children (see Snapshot).
int SnapshotFolder(TDir pDir, TEntry& pEntry, const std::stop_token& pStop);
// What pPath looks like now, a folder with its whole tree; 0 or an errno value (ECANCELED when
// pStop asked to stop).
int Snapshot(const std::string& pPath, TEntry& pEntry, const std::stop_token& pStop);
void AddTotals(const TEntry& pEntry, TTotals& pTotals);
std::optional<TArchiveSource> ArchiveSourceOf(const std::string& pPath);

std::string FolderOf(const std::string& pPath);
std::string NameOf(const std::string& pPath);
std::string Join(const std::string& pFolder, const std::string& pName);
bool ValidName(const std::string& pName);
inline QString Text(const std::string& pBytes)
{
    return DecodeFileName(pBytes);
}
// Whether pA was written later than pB when both times are cut to pGranularity nanoseconds (a
// whole number of seconds or a fraction of one): a copy on a file system that keeps coarser times
// is not older than its source.
bool Newer(const struct stat& pA, const struct stat& pB, std::int64_t pGranularity = 1);
// How finely the file system holding pFolder keeps last-write times, in nanoseconds.
std::int64_t TimeGranularityOf(const std::string& pFolder);

// A failure of one step: an errno value or a system error code, and the path it concerns.
struct TFailure
{
    int Error = 0;
    std::uint32_t Win32 = 0;
    std::string Path;
    TMissing Missing = TMissing::File;
    // A result made elsewhere (the trash); wins over the two codes above.
    HResult Made = S_OK;

    bool Ok() const { return Error == 0 && Win32 == 0 && Succeeded(Made); }
    HResult Result() const
    {
        if (Failed(Made))
            return Made;
        return Win32 != 0 ? HResultFromWin32(Win32) : HResultFromErrno(Error, Missing);
    }
};

inline TFailure Errno(int pError, const std::string& pPath, TMissing pMissing = TMissing::File)
{
    return TFailure{pError, 0, pPath, pMissing};
}

inline TFailure Win32(std::uint32_t pCode, const std::string& pPath)
{
    return TFailure{0, pCode, pPath, TMissing::File};
}

inline TFailure Made(HResult pResult, const std::string& pPath)
{
    return TFailure{0, 0, pPath, TMissing::File, pResult};
}

enum class TDecision
{
    Replace,
    Skip,
    KeepBoth,
    Cancel,
    // Nobody to ask and no flag decides: the item fails with "file exists".
    Fail,
};

// The two folders a folder's entries are copied between, open for the time of it (-1 where
// one could not be opened: the entries then go by their whole paths).
struct TFolderPair
{
    TFd Source;
    TFd Target;
    // The target has no default ACL: files made there get the permissions asked for less the
    // creation mask.
    bool PlainModes = false;

    TCopyFolders Fds() const { return {Source.Get(), Target.Get()}; }
};

// One PerformOperations: runs on the engine's thread and is read by the caller after it ended.
class TRun
{
public:
    TRun(std::uint32_t pFlags, IFileOperationUiPtr pUi,
         std::vector<IFileOperationProgressSinkPtr> pSinks, std::stop_token pStop,
         std::shared_ptr<const TFileOpFaults> pFaults, std::shared_ptr<TPauseGate> pPause)
        : fFlags(pFlags)
        , fUi(std::move(pUi))
        , fSinks(std::move(pSinks))
        , fStop(std::move(pStop))
        , fFaults(std::move(pFaults))
        , fPause(std::move(pPause))
    {
    }

    HResult Execute(const std::vector<TQueued>& pQueue);
    bool Aborted() const { return fAborted; }
    std::vector<TFileOpError> TakeErrors() { return std::move(fErrors); }

private:
    // What the look before the work found, one entry per queued operation.
    struct TPlan
    {
        std::vector<std::optional<TEntry>> Snapshots;
        std::vector<std::optional<TArchiveSource>> Archived;
        // Progress units (bytes plus one per item) of each operation.
        std::vector<std::uint64_t> Units;
        int Deletions = 0;
    };
    TPlan Plan(const std::vector<TQueued>& pQueue);
    void RunQueue(const std::vector<TQueued>& pQueue, const TPlan& pPlan);
    void Flush();

    // Also where a paused run waits: every item asks before it starts.
    bool Stopped()
    {
        if (!fPause->WaitWhilePaused(fStop) || fStop.stop_requested())
            fCancelled = true;
        return fCancelled || Failed(fSinkFailure);
    }
    HResult StopResult() const
    {
        return Failed(fSinkFailure) ? fSinkFailure : HResultFromWin32(win32::ERROR_CANCELLED);
    }

    // Calls every sink; false (and the run stops) when one fails.
    template <typename F> bool Notify(F pCall)
    {
        for (const IFileOperationProgressSinkPtr& sink : fSinks) {
            const HResult result = pCall(*sink);
            if (Failed(result)) {
                if (Succeeded(fSinkFailure))
                    fSinkFailure = result;
                return false;
            }
        }
        return true;
    }

    TErrorAction OnError(HResult pResult, const std::string& pPath);
    template <typename F> HResult Try(F pStep);
    // Turns pName into the first free "name (N).ext" of pFolder (unchanged when that fails).
    TFailure FreeName(const std::string& pFolder, std::string& pName);
    // The coarser time granularity of the two folders, each looked up once per run.
    std::int64_t Granularity(const std::string& pSource, const std::string& pTarget);
    TDecision Decide(const std::string& pSource, const struct stat& pSourceStatus,
                     const std::string& pTarget, const struct stat& pTargetStatus);

    HResult DoCopy(const TQueued& pOp, const std::optional<TEntry>& pSnapshot);
    // The two folders a file queued on its own goes between, kept open while the files that
    // follow come from and go to the same two (a drop's files, queued one by one): each then
    // costs no walk of its whole path.
    const TFolderPair* FoldersOfFile(const std::string& pSource, const std::string& pTargetFolder);
    HResult DoCopyFromArchive(const TQueued& pOp, const TArchiveSource& pSource);
    HResult TransferEntry(const TEntry& pEntry, const std::string& pSource,
                          const std::string& pFolder, const std::string& pName, bool pMove,
                          bool pFreshFolder = false, const TFolderPair* pFolders = nullptr);
    HResult TransferBody(const TEntry& pEntry, const std::string& pSource,
                         const std::string& pFolder, std::string& pName, bool pMove,
                         bool pFreshFolder, const TFolderPair* pFolders);
    HResult TransferFolder(const TEntry& pEntry, const std::string& pSource,
                           const std::string& pTarget, bool pMerge, bool pMove);
    HResult TransferFile(const TEntry& pEntry, const std::string& pSource,
                         const std::string& pTarget, TPlacement pPlacement, bool pMove,
                         const TFolderPair* pFolders);
    HResult TransferLink(const TEntry& pEntry, const std::string& pSource,
                         const std::string& pTarget, TPlacement pPlacement, bool pMove);
    HResult MoveEntry(const std::string& pSource, const std::string& pFolder,
                      const std::string& pName);
    HResult MoveBody(const std::string& pSource, const std::string& pFolder, std::string& pName);
    HResult DoDelete(const TQueued& pOp);
    HResult DoRename(const TQueued& pOp);
    HResult DoNew(const TQueued& pOp);
    HResult DoProperties(const TQueued& pOp);
    TFailure WriteProperties(const std::string& pPath,
                             const std::vector<TPropertyChange>& pChanges);
    HResult DoZip(const TQueued& pOp);
    HResult DoUnzip(const TQueued& pOp);
    TArchiveProgress ArchiveProgress();

    // A source moved to another file system goes only once its copy is on the disk. Copies are
    // made durable a batch at a time, with one syncfs of each file system they went to (their
    // data, their names and the folders made for them), which costs a small part of syncing
    // every file and its folder; until then their sources wait here, and so do the folders
    // they empty.
    struct TMovedSource
    {
        std::string Source;
        std::string Target;
        // The source as it was copied, and the copy's last-write time as its file system keeps
        // it; unused for a folder.
        struct stat Was
        {
        };
        struct timespec TargetTime
        {
        };
        enum class TKind
        {
            File,
            Link,
            Folder,
        } Kind = TKind::File;
    };
    void RemoveLater(TMovedSource pMoved, std::uint64_t pBytes = 0);
    // Removes pFolder (a source folder a move emptied) now, or after the sources still waiting.
    HResult RemoveFolderLater(const std::string& pFolder);
    // Syncs where the waiting sources went and removes each source whose copy is whole; false
    // when one stays (changed meanwhile, or the sync or the removal failed).
    bool RemoveMovedSources();
    HResult RemoveMovedSource(const TMovedSource& pMoved);

    bool NeedsFlush(const std::string& pFolder);
    void AddBytes(std::uint64_t pBytes);
    void ItemDone();
    void Report(bool pForce);

    const std::uint32_t fFlags;
    const IFileOperationUiPtr fUi;
    const std::vector<IFileOperationProgressSinkPtr> fSinks;
    const std::stop_token fStop;
    const std::shared_ptr<const TFileOpFaults> fFaults;
    const std::shared_ptr<TPauseGate> fPause;

    bool fCancelled = false;
    bool fAborted = false;
    HResult fSinkFailure = S_OK;
    HResult fFirstFailure = S_OK;
    std::vector<TFileOpError> fErrors;
    std::optional<TConflictAction> fRemembered;
    // While an extracted archive entry moves in: its path in the staging folder and the path
    // through the archive that questions show instead.
    std::pair<std::string, std::string> fShownSource;
    std::map<std::string, bool> fFlushFolders;
    // Trash folders that took items in this run: synced once at its end.
    std::set<std::string> fTrashDirs;
    std::vector<TMovedSource> fMovedSources;
    std::uint64_t fMovedBytes = 0;
    std::chrono::steady_clock::time_point fMovedSince;
    // Time granularity by folder (TimeGranularityOf).
    std::map<std::string, std::int64_t> fGranularity;
    // Read at the first copy that can use it (ReadCreationMask).
    std::optional<int> fCreationMask;
    // FoldersOfFile's: the paths the pair was opened for.
    std::string fPairSource;
    std::string fPairTarget;
    TFolderPair fPair;

    // Progress in work units (bytes plus one per item).
    std::uint64_t fUnitsTotal = 0;
    std::uint64_t fUnitsDone = 0;
    // Where the units of the operation in progress end.
    std::uint64_t fUnitsOpEnd = 0;
    TTotals fTotals;
    TTotals fDone;
    std::string fCurrent;
    std::chrono::steady_clock::time_point fLastSinkReport{};
    std::chrono::steady_clock::time_point fLastUiReport{};
};

// Runs pStep until it succeeds or its failure is answered with skip or cancel.
template <typename F> HResult TRun::Try(F pStep)
{
    for (;;) {
        const TFailure failure = pStep();
        if (failure.Ok())
            return S_OK;
        if (failure.Error == ECANCELED && Stopped())
            return StopResult();
        const HResult result = failure.Result();
        if (OnError(result, failure.Path) == TErrorAction::eaRetry)
            continue;
        return Stopped() ? StopResult() : result;
    }
}

} // namespace kiv::pf::lnx::fileops
