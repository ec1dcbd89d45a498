#include "DropTransfer.h"

#include "CollectTransfer.h"
#include "LookAhead.h"
#include "TransferOutbox.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/SystemErrorTexts.h"
#include "core/platform/UiDispatcher.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace pf = kiv::pf;

namespace {

// The longest engine run, in parts of the run size.
constexpr int kLongestRun = 16;
// How many parts the look may be ahead of the one the engine takes.
constexpr int kLookAhead = 4;

bool IsMove(TTransferMode pMode)
{
    return pMode == TTransferMode::MoveNew || pMode == TTransferMode::MoveUwa;
}

bool IsNewOnly(TTransferMode pMode)
{
    return pMode == TTransferMode::CopyNew || pMode == TTransferMode::MoveNew;
}

bool IsAbsent(pf::HResult pResult)
{
    return pResult == pf::HResultFromWin32(pf::win32::ERROR_FILE_NOT_FOUND) ||
           pResult == pf::HResultFromWin32(pf::win32::ERROR_PATH_NOT_FOUND);
}

QString FolderOf(const QString& pPath)
{
    const qsizetype slash = pPath.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : pPath.left(slash);
}

QString NameOf(const QString& pPath)
{
    return pPath.mid(pPath.lastIndexOf(u'/') + 1);
}

TTransferProblem Problem(const QString& pPath, std::uint32_t pCodeOrResult)
{
    return {pPath, pf::SystemErrorText(pCodeOrResult)};
}

} // namespace

struct TDropTransfer::TEvents
{
    std::function<void(int)> Listed;
    std::function<void(const TTransferStep&)> Report;
    std::function<void(const TTransferSummary&)> Finished;
};

// The files of one engine run, each queued to the engine or decided before it.
struct TDropTransfer::TBatch
{
    struct TSlot
    {
        int Index = 0;
        qint64 Size = -1;
        QString Source;
        // Where it goes: what the dialog shows of it.
        QString Destination;
        bool Queued = false;
        // Left alone by a decision (not queued).
        bool Skipped = false;
        // Not queued for this reason.
        std::optional<TTransferProblem> Problem;
    };
    std::vector<TSlot> Slots;
    // The first slot not reported yet.
    std::size_t Next = 0;
};

// Turns the engine's item reports into the transfer's reports and counts, on the engine's worker while the
// transfer's thread waits in PerformOperations. Files decided before the run are reported in
// their place in the list, just before the next queued file.
class TDropTransfer::TSink final : public pf::IFileOperationProgressSink
{
public:
    TSink(const TDropTransfer& pOwner, TBatch& pBatch, int pTotal, std::stop_token pStop,
          TTransferSummary& pSummary)
        : fOwner(pOwner)
        , fBatch(pBatch)
        , fTotal(pTotal)
        , fStop(std::move(pStop))
        , fSummary(pSummary)
    {
    }

    pf::HResult PreCopyItem(std::uint32_t, const QString& pItem, const QString&,
                            const QString&) override
    {
        return Pre(pItem);
    }
    pf::HResult PreMoveItem(std::uint32_t, const QString& pItem, const QString&,
                            const QString&) override
    {
        return Pre(pItem);
    }
    pf::HResult PostCopyItem(std::uint32_t, const QString& pItem, const QString&, const QString&,
                             pf::HResult pResult, const QString&) override
    {
        Post(pItem, pResult);
        return pf::S_OK;
    }
    pf::HResult PostMoveItem(std::uint32_t, const QString& pItem, const QString&, const QString&,
                             pf::HResult pResult, const QString&) override
    {
        Post(pItem, pResult);
        return pf::S_OK;
    }

    // Reports the slots up to pEnd (not queued ones count as they go); false when a cancel
    // came first.
    bool ReportUpTo(std::size_t pEnd)
    {
        for (; fBatch.Next < pEnd; ++fBatch.Next) {
            if (fStop.stop_requested())
                return false;
            const TBatch::TSlot& slot = fBatch.Slots[fBatch.Next];
            fOwner.PostReport(fTotal, slot.Index, slot.Size, slot.Destination);
            if (slot.Queued)
                continue;
            if (slot.Problem)
                fSummary.Problems.push_back(*slot.Problem);
            else if (slot.Skipped)
                ++fSummary.Skipped;
        }
        return true;
    }

private:
    pf::HResult Pre(const QString& pItem)
    {
        std::size_t queued = fBatch.Next;
        while (queued < fBatch.Slots.size() && !fBatch.Slots[queued].Queued)
            ++queued;
        // Something inside a queued item (a source that has become a folder): not a file of
        // the list.
        if (queued == fBatch.Slots.size() || fBatch.Slots[queued].Source != pItem)
            return pf::S_OK;
        if (!ReportUpTo(queued + 1))
            return pf::HResultFromWin32(pf::win32::ERROR_CANCELLED);
        fCurrent = queued;
        return pf::S_OK;
    }

    void Post(const QString& pItem, pf::HResult pResult)
    {
        if (!fCurrent || fBatch.Slots[*fCurrent].Source != pItem)
            return;
        fCurrent.reset();
        if (pResult == pf::kItemSkipped)
            ++fSummary.Skipped;
        else if (pf::Succeeded(pResult))
            ++fSummary.Transferred;
        // Failures are in the run's Errors(), with the path they concern.
    }

    const TDropTransfer& fOwner;
    TBatch& fBatch;
    const int fTotal;
    const std::stop_token fStop;
    TTransferSummary& fSummary;
    std::optional<std::size_t> fCurrent;
};

TDropTransfer::TDropTransfer(TTransferMode pMode, QStringList pDropped, QString pRoot)
    : fMode(pMode)
    , fDropped(std::move(pDropped))
    , fRoot(std::move(pRoot))
{
}

TDropTransfer::~TDropTransfer()
{
    Abort();
    if (fThread.joinable())
        fThread.join();
    // What it told and was not delivered yet is for nobody now.
    pf::Ui().Purge(this);
}

std::vector<TTransferEntry> TDropTransfer::Entries() const
{
    const std::scoped_lock lock(fLock);
    return fEntries;
}

void TDropTransfer::Start()
{
    if (fThread.joinable())
        return;
    if (!fFileSystem)
        fFileSystem = &pf::Platform().FileSystem();
    if (!fFactory) {
        if (pf::IFileOps* ops = pf::Platform().FileOps())
            fFactory = [ops] { return ops->CreateFileOperation(); };
    }
    fEvents = std::make_shared<const TEvents>(TEvents{OnListed, OnStep, OnFinished});
    fOutbox = std::make_shared<TTransferOutbox>(this);
    fRunning = true;
    fThread = StartedThread([this, stop = fStop.get_token()](std::stop_token) { Run(stop); });
}

void TDropTransfer::Cancel() noexcept
{
    fStop.request_stop();
}

void TDropTransfer::Abort() noexcept
{
    Cancel();
    pf::IFileOperationPtr operation;
    {
        const std::scoped_lock lock(fLock);
        operation = fOperation;
    }
    if (operation)
        operation->Cancel();
}

void TDropTransfer::PostReport(int pTotal, int pIndex, qint64 pSize,
                              const QString& pDestination) const
{
    if (!fEvents->Report)
        return;
    TTransferStep report{pIndex, pTotal - pIndex, pSize, FolderOf(pDestination),
                         NameOf(pDestination)};
    fOutbox->Push([events = fEvents, report = std::move(report)] { events->Report(report); });
}

void TDropTransfer::Finish(TTransferSummary pSummary)
{
    fRunning = false;
    if (!fEvents->Finished)
        return;
    fOutbox->Push(
        [events = fEvents, summary = std::move(pSummary)] { events->Finished(summary); }, true);
}

void TDropTransfer::Run(std::stop_token pStop)
{
    TTransferSummary summary;
    pf::FindData root;
    const pf::HResult rootResult = fFileSystem->GetFindData(fRoot, root);
    if (pf::Failed(rootResult) || !(root.Attributes & pf::fileattr::DIRECTORY)) {
        summary.Problems.push_back(
            Problem(fRoot, pf::Failed(rootResult) ? static_cast<std::uint32_t>(rootResult)
                                                  : pf::win32::ERROR_PATH_NOT_FOUND));
        Finish(std::move(summary));
        return;
    }
    if (!fFactory || (fMode != TTransferMode::CopyNew && fMode != TTransferMode::CopyUwa &&
                      !IsMove(fMode))) {
        summary.Problems.push_back(Problem(fRoot, pf::win32::ERROR_NOT_SUPPORTED));
        Finish(std::move(summary));
        return;
    }
    std::vector<TTransferEntry> entries = CollectTransfer(fDropped, fRoot, pStop, fFileSystem);
    if (pStop.stop_requested()) {
        summary.Cancelled = true;
        Finish(std::move(summary));
        return;
    }
    {
        const std::scoped_lock lock(fLock);
        fEntries = entries;
    }
    summary.Total = static_cast<int>(entries.size());
    if (fEvents->Listed) {
        fOutbox->Push([events = fEvents, total = summary.Total] { events->Listed(total); }, true);
    }
    // The files are looked at a part of fRunSize at a time, on two threads: ahead of the engine
    // while it works through a run (the look only reads; the folders are made just before the
    // run's first file), and two parts at once while there is nothing to copy (a rerun).
    const int parts = (summary.Total + fRunSize - 1) / fRunSize;
    TLookAhead<TBatch> looks(parts, kLookAhead, [&](int pPart) {
        const int first = pPart * fRunSize;
        return LookAt(entries, first, std::min(summary.Total, first + fRunSize), pStop);
    });
    // The first run is one part, so the first files go soon; each next one is twice as long,
    // up to kLongestRun parts: fewer runs pay less for planning, a thread and, in a move, the
    // sync before the sources go.
    int reported = 0;
    int length = 1;
    for (int part = 0; part < parts && !pStop.stop_requested();
         length = std::min(length * 2, kLongestRun)) {
        TBatch batch = looks.Take(part++);
        for (const int end = std::min(parts, part + length - 1); part < end; ++part) {
            TBatch more = looks.Take(part);
            batch.Slots.insert(batch.Slots.end(), std::make_move_iterator(more.Slots.begin()),
                               std::make_move_iterator(more.Slots.end()));
        }
        reported += RunLooked(entries, batch, pStop, summary);
    }
    summary.Cancelled = reported < summary.Total;
    Finish(std::move(summary));
}

// Decides what the engine need not be asked about the files from pFirst to pEnd, by looking only.
TDropTransfer::TBatch TDropTransfer::LookAt(const std::vector<TTransferEntry>& pEntries, int pFirst,
                                            int pEnd, const std::stop_token& pStop)
{
    pf::IFileSystem& fileSystem = *fFileSystem;
    TBatch batch;
    // Whether each destination folder is there (before this run makes any).
    std::map<QString, bool> folderPresent;
    for (int i = pFirst; i < pEnd && !pStop.stop_requested(); ++i) {
        const TTransferEntry& entry = pEntries[static_cast<std::size_t>(i)];
        TBatch::TSlot& slot = batch.Slots.emplace_back();
        slot.Index = i;
        slot.Source = entry.Source;
        slot.Destination = entry.Destination;
        pf::FindData source;
        const pf::HResult sourceResult = fileSystem.GetFindData(entry.Source, source);
        if (pf::Succeeded(sourceResult))
            slot.Size = static_cast<qint64>(source.Size);
        slot.Skipped = true;
        if (entry.Source == entry.Destination)
            continue;
        // A destination folder that is not there yet holds none of its files (a first copy
        // looks at each folder once, not at each file).
        const auto [folder, added] = folderPresent.try_emplace(FolderOf(entry.Destination), true);
        if (added) {
            pf::FindData data;
            folder->second = !IsAbsent(fileSystem.GetFindData(folder->first, data));
        }
        pf::FindData target;
        const pf::HResult targetResult =
            folder->second ? fileSystem.GetFindData(entry.Destination, target)
                           : pf::HResultFromWin32(pf::win32::ERROR_PATH_NOT_FOUND);
        const bool timesKnown = pf::Succeeded(sourceResult) && pf::Succeeded(targetResult) &&
                                source.LastWriteTime.Ticks != 0 &&
                                target.LastWriteTime.Ticks != 0;
        // Not newer to the tick is not newer at any coarser precision either: the engine need
        // not look again (a rerun with nothing new costs two looks per file).
        if (IsNewOnly(fMode) && timesKnown &&
            source.LastWriteTime.Ticks <= target.LastWriteTime.Ticks)
            continue;
        // Two names of one file (a hard link, the folder the files are in): a copy would be
        // "name (2)", a move would remove the only data. One file has one size and one time.
        if (pf::Succeeded(targetResult) &&
            (!timesKnown || (source.Size == target.Size &&
                             source.LastWriteTime.Ticks == target.LastWriteTime.Ticks))) {
            pf::FileIdentity sourceId;
            pf::FileIdentity targetId;
            if (pf::Succeeded(fileSystem.GetFileIdentity(entry.Source, sourceId)) &&
                pf::Succeeded(fileSystem.GetFileIdentity(entry.Destination, targetId)) &&
                sourceId == targetId)
                continue;
        }
        if (IsNewOnly(fMode) && !IsAbsent(targetResult)) {
            // Never replace on doubt: a time that cannot be read is not newer.
            slot.Skipped = false;
            if (pf::Failed(targetResult)) {
                slot.Problem = Problem(entry.Destination, static_cast<std::uint32_t>(targetResult));
                continue;
            }
            if (target.LastWriteTime.Ticks == 0 ||
                (pf::Succeeded(sourceResult) && source.LastWriteTime.Ticks == 0)) {
                slot.Problem = Problem(
                    target.LastWriteTime.Ticks == 0 ? entry.Destination : entry.Source,
                    pf::win32::ERROR_CANT_ACCESS_FILE);
                continue;
            }
        }
        slot.Skipped = false;
        slot.Queued = true;
    }
    return batch;
}

// Makes the run's folders, runs its queued files, and reports its files.
int TDropTransfer::RunLooked(const std::vector<TTransferEntry>& pEntries, TBatch& pBatch,
                             const std::stop_token& pStop, TTransferSummary& pSummary)
{
    pf::IFileSystem& fileSystem = *fFileSystem;
    TBatch& batch = pBatch;
    if (IsMove(fMode)) {
        // Same-named files from two dropped folders: the first one's arrival stays, whatever
        // the look found.
        for (TBatch::TSlot& slot : batch.Slots) {
            if (slot.Source == slot.Destination)
                continue;
            if (fClaimed.contains(slot.Destination)) {
                slot.Queued = false;
                slot.Skipped = false;
                slot.Problem = Problem(slot.Source, pf::win32::ERROR_ALREADY_EXISTS);
                continue;
            }
            fClaimed.insert(slot.Destination);
        }
    }
    std::set<QString> folders;
    for (const TBatch::TSlot& slot : batch.Slots)
        if (slot.Queued)
            folders.insert(FolderOf(slot.Destination));

    // The folders, before the run's first file; a folder that cannot be made is listed once
    // and its files are not tried.
    std::map<QString, pf::HResult> failedFolders;
    for (const QString& folder : folders) {
        if (pStop.stop_requested())
            return 0;
        const pf::HResult made = fileSystem.ForceDirectories(folder);
        if (pf::Failed(made))
            failedFolders.emplace(folder, made);
    }
    std::set<QString> listedFolders;
    for (TBatch::TSlot& slot : batch.Slots) {
        const QString folder =
            FolderOf(pEntries[static_cast<std::size_t>(slot.Index)].Destination);
        const auto failed = failedFolders.find(folder);
        if (!slot.Queued || failed == failedFolders.end())
            continue;
        slot.Queued = false;
        if (listedFolders.insert(folder).second)
            slot.Problem = Problem(folder, static_cast<std::uint32_t>(failed->second));
    }

    const auto sink =
        std::make_shared<TSink>(*this, batch, static_cast<int>(pEntries.size()), pStop, pSummary);
    const bool anyQueued = std::any_of(batch.Slots.begin(), batch.Slots.end(),
                                       [](const TBatch::TSlot& pSlot) { return pSlot.Queued; });
    if (anyQueued) {
        const pf::IFileOperationPtr operation = fFactory();
        std::uint32_t flags = pf::fof::FOF_SILENT | pf::fof::FOF_NOERRORUI;
        flags |= IsNewOnly(fMode) ? pf::fof::FOFX_KEEPNEWERFILE : pf::fof::FOF_NOCONFIRMATION;
        operation->SetOperationFlags(flags);
        std::uint32_t cookie = 0;
        operation->Advise(sink, cookie);
        for (const TBatch::TSlot& slot : batch.Slots) {
            if (!slot.Queued)
                continue;
            const QString& destination = pEntries[static_cast<std::size_t>(slot.Index)].Destination;
            if (IsMove(fMode))
                operation->MoveItem(slot.Source, FolderOf(destination), NameOf(destination));
            else
                operation->CopyItem(slot.Source, FolderOf(destination), NameOf(destination));
        }
        {
            const std::scoped_lock lock(fLock);
            fOperation = operation;
        }
        // An Abort that came before the run was known here still stops it at its first file.
        (void)operation->PerformOperations();
        {
            const std::scoped_lock lock(fLock);
            fOperation.reset();
        }
        for (const pf::TFileOpError& error : operation->Errors())
            pSummary.Problems.push_back({error.Path, error.Text});
    }
    sink->ReportUpTo(batch.Slots.size());
    return static_cast<int>(batch.Next);
}
