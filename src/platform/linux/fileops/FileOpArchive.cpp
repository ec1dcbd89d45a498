// ZIP archives in a run: entries copied out of an archive, archives written and extracted.

#include "FileOpRun_p.h"
#include "platform/linux/LinuxArchive.h"
#include "platform/linux/LinuxArchive_p.h"
#include "platform/linux/LinuxTrash.h"
#include "platform/linux/LinuxZipFolder.h"

namespace kiv::pf::lnx::fileops {

std::optional<TArchiveSource> ArchiveSourceOf(const std::string& pPath)
{
    TArchiveSource source;
    if (!SplitArchivePath(pPath, source.Archive, source.Entry))
        return std::nullopt;
    std::unique_ptr<TZipIndex> index;
    if (Succeeded(TZipIndex::Open(source.Archive, index)))
        index->Measure(source.Entry, source.Totals.Items, source.Totals.Bytes);
    return source;
}

HResult TRun::DoCopyFromArchive(const TQueued& pOp, const TArchiveSource& pSource)
{
    const std::string name = pOp.Name.empty() ? NameOf(pOp.Item) : pOp.Name;
    const QString item = Text(pOp.Item);
    const QString folder = Text(pOp.Folder);
    if (!Notify([&](IFileOperationProgressSink& pSink) {
            return pSink.PreCopyItem(tsf::TSF_NORMAL, item, folder, Text(name));
        }))
        return fSinkFailure;
    // Extracted whole into a hidden folder inside the destination first (nothing under a real
    // name until it is complete), then renamed in under the run's rules for what is there.
    std::string staging;
    std::string staged;
    HResult result = Try([&] {
        const HResult extracted =
            ExtractZipEntryToStaging(pSource.Archive, pSource.Entry, pOp.Folder, staging, staged);
        return Succeeded(extracted) ? TFailure{} : Made(extracted, pOp.Item);
    });
    std::string finalName = name;
    if (Succeeded(result)) {
        NeedsFlush(pOp.Folder);
        AddBytes(pSource.Totals.Bytes);
        fShownSource = {staged, pOp.Item};
        result = MoveBody(staged, pOp.Folder, finalName);
        fShownSource = {};
    }
    if (!staging.empty())
        RemoveTree(staging);
    const QString newItem =
        Succeeded(result) && result != kItemSkipped ? Text(Join(pOp.Folder, finalName)) : QString();
    Notify([&](IFileOperationProgressSink& pSink) {
        return pSink.PostCopyItem(tsf::TSF_NORMAL, item, folder, Text(finalName), result, newItem);
    });
    return result;
}

// The archive service's reports turned into this run's progress.
TArchiveProgress TRun::ArchiveProgress()
{
    TArchiveProgress progress;
    progress.Stop = fStop;
    progress.OnBytes = [this](std::uint64_t pBytes) { AddBytes(pBytes); };
    progress.OnItem = [this] { ItemDone(); };
    return progress;
}

HResult TRun::DoZip(const TQueued& pOp)
{
    // An archive on removable media or a share is on it before the run reports back.
    (void)NeedsFlush(FolderOf(pOp.Item));
    const std::unique_ptr<IArchives> archives = CreateLinuxArchives();
    TArchiveProgress progress = ArchiveProgress();
    // A paused run waits between chunks as a copy does.
    progress.OnBytes = [this](std::uint64_t pBytes) {
        AddBytes(pBytes);
        (void)fPause->WaitWhilePaused(fStop);
    };
    // An item that cannot be read fails alone, as in a copy: asked about (or skipped) and
    // recorded under its own path, and the archive is written with the rest.
    progress.OnItemError = [this](HResult pResult, const QString& pItem) {
        switch (OnError(pResult, EncodeFileName(pItem))) {
        case TErrorAction::eaRetry:
            return TArchiveItemAction::Retry;
        case TErrorAction::eaCancel:
            return TArchiveItemAction::Stop;
        default:
            return TArchiveItemAction::Skip;
        }
    };
    QStringList items;
    for (const std::string& item : pOp.Items)
        items << Text(item);
    const TTotals before = fDone;
    const std::uint64_t unitsBefore = fUnitsDone;
    return Try([&] {
        // A retry writes the archive again from the start.
        fDone = before;
        fUnitsDone = unitsBefore;
        const HResult result =
            archives->Add(Text(pOp.Item), items, static_cast<int>(pOp.Attributes), &progress);
        // Cancelled from a question about one item: that answer was the report.
        if (fCancelled)
            return Errno(ECANCELED, pOp.Item);
        if (result == HResultFromWin32(win32::ERROR_CANCELLED) && fStop.stop_requested())
            return Errno(ECANCELED, pOp.Item);
        return Succeeded(result) ? TFailure{} : Made(result, pOp.Item);
    });
}

HResult TRun::DoUnzip(const TQueued& pOp)
{
    (void)NeedsFlush(pOp.Folder);
    const std::unique_ptr<IArchives> archives = CreateLinuxArchives();
    TArchiveProgress progress = ArchiveProgress();
    const std::uint64_t unitsStart = fUnitsDone;
    progress.OnStart = [&](std::uint64_t pItems, std::uint64_t pBytes) {
        // The archive's own size replaces the one unit the look gave it (a retry counts once).
        const std::uint64_t units = pItems + pBytes + 1;
        fUnitsTotal = fUnitsTotal - (fUnitsOpEnd - unitsStart) + units;
        fUnitsOpEnd = unitsStart + units;
        fTotals.Items += pItems;
        fTotals.Bytes += pBytes;
        Report(true);
    };
    progress.OnBytes = [this](std::uint64_t pBytes) {
        AddBytes(pBytes);
        (void)fPause->WaitWhilePaused(fStop);
    };
    QString staging;
    QStringList items;
    const TTotals before = fDone;
    const TTotals totalsBefore = fTotals;
    HResult result = Try([&] {
        fDone = before;
        fTotals = totalsBefore;
        fUnitsDone = unitsStart;
        const HResult extracted =
            archives->ExtractToStaging(Text(pOp.Item), Text(pOp.Folder), staging, items, &progress);
        if (extracted == HResultFromWin32(win32::ERROR_CANCELLED) && fStop.stop_requested())
            return Errno(ECANCELED, pOp.Item);
        return Succeeded(extracted) ? TFailure{} : Made(extracted, pOp.Item);
    });
    if (Failed(result))
        return result;
    // Each extracted item moves in under the rules for what is there already: on the same file
    // system a rename, so an item arrives whole or not at all. What a cancel leaves in the
    // hidden folder goes with it.
    const std::uint64_t itemsDone = fDone.Items;
    for (const QString& item : items) {
        if (Stopped())
            break;
        const std::string path = EncodeFileName(item);
        const HResult moved = MoveEntry(path, pOp.Folder, NameOf(path));
        if (Failed(moved) && Succeeded(result))
            result = moved;
    }
    // The moves are not items of the archive.
    fDone.Items = itemsDone;
    archives->RemoveStaging(staging);
    return Stopped() ? StopResult() : result;
}

} // namespace kiv::pf::lnx::fileops
