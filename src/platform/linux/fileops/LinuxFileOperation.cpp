// The engine's face (IFileOperation): the queue, cancel and pause. Each PerformOperations hands
// its queue to a run (TRun, FileOpRun_p.h) on a thread of its own and waits for it.

#include "platform/linux/LinuxFileOperation.h"

#include "FileOpRun_p.h"
#include "core/platform/UiDispatcher.h"
#include "platform/linux/LinuxPlatform.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace kiv::pf::lnx {
namespace {

using namespace std::chrono_literals;
using fileops::FolderOf;
using fileops::Text;
using fileops::TOpKind;
using fileops::TQueued;
using fileops::TRun;

// Paths as the system takes them: absolute, without a trailing "/" (except the root).
std::string SystemPath(const QString& pPath)
{
    // EncodeFileName produces the system form, then trailing slashes are stripped: "/home/x//"
    // becomes "/home/x". The size check keeps a lone "/", so "///" ends as "/", which Queue later
    // rejects as an item but NewItem and the destination checks accept as a folder.
    std::string path = EncodeFileName(pPath);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The Copy/Move/Delete/... calls only validate paths and append TQueued entries to fQueue, and
// nothing touches the disk until PerformOperations. The results of the last run stay readable
// through GetAnyOperationsAborted and Errors until the next run overwrites them.
class TLinuxFileOperation final : public IFileOperation
{
public:
    TLinuxFileOperation(std::shared_ptr<const TFileOpFaults> pFaults, IFileOperationUiPtr pUi)
        : fFaults(std::move(pFaults))
        , fUi(std::move(pUi))
    {
    }

    // Cookies start at 1 and grow by one per successful Advise. A null sink is rejected without
    // using up a cookie.
    HResult Advise(IFileOperationProgressSinkPtr pSink, std::uint32_t& pCookie) override
    {
        if (!pSink)
            return E_INVALIDARG;
        pCookie = fNextCookie++;
        fSinks.emplace_back(pCookie, std::move(pSink));
        return S_OK;
    }
    // An unknown or already removed cookie gives E_INVALIDARG, so a second Unadvise of the same
    // cookie fails.
    HResult Unadvise(std::uint32_t pCookie) override
    {
        for (auto it = fSinks.begin(); it != fSinks.end(); ++it) {
            if (it->first == pCookie) {
                fSinks.erase(it);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    // Flags, owner and UI are read only when PerformOperations starts, so setting them after
    // queuing still applies to that run.
    HResult SetOperationFlags(std::uint32_t pFlags) override
    {
        fFlags = pFlags;
        return S_OK;
    }
    HResult SetOwnerWindow(WindowRef pOwner) override
    {
        fOwner = pOwner;
        return S_OK;
    }
    HResult SetUi(IFileOperationUiPtr pUi) override
    {
        fUi = std::move(pUi);
        return S_OK;
    }

    HResult CopyItem(const QString& pItem, const QString& pDestinationFolder,
                     const QString& pNewName) override
    {
        return Queue(TOpKind::Copy, pItem, pDestinationFolder, pNewName);
    }
    HResult CopyItems(const QStringList& pItems, const QString& pDestinationFolder) override
    {
        // QueueAll stops at the first invalid path, but the items before it stay queued.
        return QueueAll(TOpKind::Copy, pItems, pDestinationFolder, {});
    }
    HResult MoveItem(const QString& pItem, const QString& pDestinationFolder,
                     const QString& pNewName) override
    {
        return Queue(TOpKind::Move, pItem, pDestinationFolder, pNewName);
    }
    HResult MoveItems(const QStringList& pItems, const QString& pDestinationFolder) override
    {
        return QueueAll(TOpKind::Move, pItems, pDestinationFolder, {});
    }
    HResult DeleteItem(const QString& pItem) override
    {
        return Queue(TOpKind::Delete, pItem, {}, {});
    }
    HResult DeleteItems(const QStringList& pItems) override
    {
        return QueueAll(TOpKind::Delete, pItems, {}, {});
    }
    HResult RenameItem(const QString& pItem, const QString& pNewName) override
    {
        return Queue(TOpKind::Rename, pItem, {}, pNewName);
    }
    HResult RenameItems(const QStringList& pItems, const QString& pNewName) override
    {
        return QueueAll(TOpKind::Rename, pItems, {}, pNewName);
    }
    HResult NewItem(const QString& pDestinationFolder, std::uint32_t pAttributes,
                    const QString& pName, const QString& pTemplate) override
    {
        // The folder may be the root "/" here. Only emptiness and a leading slash are checked,
        // unlike the item check in Queue.
        const std::string folder = SystemPath(pDestinationFolder);
        if (folder.empty() || folder[0] != '/')
            return E_INVALIDARG;
        TQueued op;
        op.Kind = TOpKind::New;
        op.Folder = folder;
        op.Name = EncodeFileName(pName);
        op.Attributes = pAttributes;
        // An empty template stays an empty string rather than passing through SystemPath.
        op.Template = pTemplate.isEmpty() ? std::string() : SystemPath(pTemplate);
        fQueue.push_back(std::move(op));
        return S_OK;
    }
    HResult SetProperties(const std::vector<TPropertyChange>& pChanges) override
    {
        // Each ApplyPropertiesToItems shares this immutable list, so a later SetProperties does
        // not alter items already queued. Before any SetProperties the pointer is null.
        fChanges = std::make_shared<const std::vector<TPropertyChange>>(pChanges);
        return S_OK;
    }
    HResult ApplyPropertiesToItems(const QStringList& pItems) override
    {
        for (const QString& item : pItems) {
            const HResult result = Queue(TOpKind::Properties, item, {}, {});
            if (Failed(result))
                return result;
            // Queue has just appended on success, so back() is the entry for this item.
            fQueue.back().Changes = fChanges;
        }
        return S_OK;
    }
    HResult ZipItems(const QStringList& pItems, const QString& pArchive, int pLevel) override
    {
        TQueued op;
        op.Kind = TOpKind::Zip;
        op.Item = SystemPath(pArchive);
        // The archive must be absolute and not the root, and at least one item is required.
        // Because op is pushed only at the end, any invalid path leaves the queue unchanged.
        if (op.Item.size() < 2 || op.Item[0] != '/' || pItems.isEmpty())
            return E_INVALIDARG;
        for (const QString& item : pItems) {
            std::string path = SystemPath(item);
            if (path.size() < 2 || path[0] != '/')
                return E_INVALIDARG;
            op.Items.push_back(std::move(path));
        }
        // The level travels in Attributes, clamped: 12 becomes 9 and -1 becomes 0.
        op.Attributes = static_cast<std::uint32_t>(std::clamp(pLevel, 0, 9));
        fQueue.push_back(std::move(op));
        return S_OK;
    }
    HResult ExtractItems(const QString& pArchive, const QString& pDestinationFolder) override
    {
        return Queue(TOpKind::Unzip, pArchive, pDestinationFolder, {});
    }

    HResult PerformOperations() override;

    HResult GetAnyOperationsAborted(bool& pAborted) override
    {
        pAborted = fAborted;
        return S_OK;
    }
    // Cancel may come from any thread. The lock keeps it from racing with PerformOperations
    // replacing fStopSource.
    void Cancel() noexcept override
    {
        const std::scoped_lock lock(fStopLock);
        fStopSource.request_stop();
    }
    std::vector<TFileOpError> Errors() const override { return fErrors; }
    // fPause is the same gate handed to each TRun, so a pause set here reaches work already
    // running.
    void SetPaused(bool pPaused) override { fPause->Set(pPaused); }

private:
    HResult Queue(TOpKind pKind, const QString& pItem, const QString& pFolder, const QString& pName)
    {
        TQueued op;
        op.Kind = pKind;
        op.Item = SystemPath(pItem);
        // The item must be absolute and not the root: "a/b" and "/" both fail.
        if (op.Item.size() < 2 || op.Item[0] != '/')
            return E_INVALIDARG;
        // Only these kinds carry a destination folder. For Delete, Rename and Properties, pFolder
        // is ignored.
        if (pKind == TOpKind::Copy || pKind == TOpKind::Move || pKind == TOpKind::Unzip) {
            op.Folder = SystemPath(pFolder);
            if (op.Folder.empty() || op.Folder[0] != '/')
                return E_INVALIDARG;
        }
        op.Name = EncodeFileName(pName);
        fQueue.push_back(std::move(op));
        return S_OK;
    }
    HResult QueueAll(TOpKind pKind, const QStringList& pItems, const QString& pFolder,
                     const QString& pName)
    {
        for (const QString& item : pItems) {
            const HResult result = Queue(pKind, item, pFolder, pName);
            if (Failed(result))
                return result;
        }
        return S_OK;
    }

    const std::shared_ptr<const TFileOpFaults> fFaults;
    // Created once per operation object and shared by every run it performs.
    const std::shared_ptr<TPauseGate> fPause = std::make_shared<TPauseGate>();
    IFileOperationUiPtr fUi;
    std::vector<std::pair<std::uint32_t, IFileOperationProgressSinkPtr>> fSinks;
    std::uint32_t fNextCookie = 1;
    std::uint32_t fFlags = 0;
    WindowRef fOwner = nullptr;
    std::vector<TQueued> fQueue;
    std::shared_ptr<const std::vector<TPropertyChange>> fChanges;
    // Results of the most recent PerformOperations only.
    bool fAborted = false;
    std::vector<TFileOpError> fErrors;
    std::mutex fStopLock;
    std::stop_source fStopSource; // guarded by fStopLock
};

// How a run's window describes it: the kind and places of its first operation.
TFileOpRunInfo RunInfoOf(const std::vector<TQueued>& pQueue, WindowRef pOwner, std::uint32_t pFlags)
{
    // Only the first queued operation shapes the description. An empty queue yields just owner and
    // flags.
    TFileOpRunInfo info;
    info.Owner = pOwner;
    info.Flags = pFlags;
    if (pQueue.empty())
        return info;
    const TQueued& first = pQueue.front();
    switch (first.Kind) {
    case TOpKind::Copy:
        info.Kind = TFileOpKind::fkCopy;
        break;
    case TOpKind::Move:
        info.Kind = TFileOpKind::fkMove;
        break;
    case TOpKind::Delete:
        info.Kind = TFileOpKind::fkDelete;
        break;
    case TOpKind::Rename:
        info.Kind = TFileOpKind::fkRename;
        break;
    case TOpKind::New:
        info.Kind = TFileOpKind::fkNew;
        break;
    case TOpKind::Properties:
        info.Kind = TFileOpKind::fkProperties;
        break;
    case TOpKind::Zip:
        info.Kind = TFileOpKind::fkZip;
        break;
    case TOpKind::Unzip:
        info.Kind = TFileOpKind::fkUnzip;
        break;
    }
    // Zip takes its source from the first archived item and its destination from the archive. New
    // has only a destination. Unzip names the archive itself as its source. The other kinds use
    // the item's FolderOf and the destination folder.
    if (first.Kind == TOpKind::Zip) {
        info.Source = first.Items.empty() ? QString() : Text(FolderOf(first.Items.front()));
        info.Destination = Text(first.Item);
    } else if (first.Kind == TOpKind::New) {
        info.Destination = Text(first.Folder);
    } else {
        info.Source = Text(first.Kind == TOpKind::Unzip ? first.Item : FolderOf(first.Item));
        info.Destination = Text(first.Folder);
    }
    return info;
}

HResult TLinuxFileOperation::PerformOperations()
{
    std::stop_token stop;
    {
        const std::scoped_lock lock(fStopLock);
        // A cancel before the run cancels it; a later run starts afresh.
        if (!fStopSource.stop_requested() || fQueue.empty())
            fStopSource = std::stop_source();
        // The token is taken under the same lock, so a Cancel from now on reaches this run.
        stop = fStopSource.get_token();
    }
    // The run gets its own list of sinks, taken at this moment.
    std::vector<IFileOperationProgressSinkPtr> sinks;
    for (const auto& [cookie, sink] : fSinks)
        sinks.push_back(sink);
    // Moving leaves fQueue in an unspecified state. The clear guarantees that operations queued
    // after this call start a fresh queue.
    const std::vector<TQueued> queue = std::move(fQueue);
    fQueue.clear();
    // Without an owner window nobody is asked: the flags and the defaults decide. A user
    // interface may serve each run with one of its own (a progress window per run).
    IFileOperationUiPtr ui = fOwner ? fUi : nullptr;
    if (ui) {
        // ForRun may return null, and then the shared UI serves the run.
        if (IFileOperationUiPtr own = ui->ForRun(RunInfoOf(queue, fOwner, fFlags)))
            ui = std::move(own);
    }
    TRun run(fFlags, ui, std::move(sinks), stop, fFaults, fPause);

    // RunStarted comes before the worker exists and RunEnded after it has joined, so the UI sees
    // the run bracketed.
    if (ui)
        ui->RunStarted(*this);
    HResult result = S_OK;
    // The wait predicate on the calling thread reads done, while the worker sets it.
    std::atomic<bool> done{false};
    // The work never runs on the calling thread: that may be the user-interface thread, which
    // keeps serving its queue (questions to the user, progress) while it waits here.
    std::thread worker([&] {
        // result is written on the worker and read only after join, which orders the two.
        result = run.Execute(queue);
        done.store(true);
        // Wakes the UI wait so the loop ends at once rather than after up to 50 ms.
        WakeUi();
    });
    // Off the UI thread there is nothing to serve, so the caller simply blocks in join.
    if (Ui().IsUiThread()) {
        // Like a modal dialog: queued calls run at once, repaints and input a few times a
        // second (50 ms keeps a progress bar smooth).
        while (!Ui().WaitFor([&] { return done.load(); }, 50ms))
            Ui().ProcessEvents();
    }
    worker.join();
    if (ui)
        ui->RunEnded(*this);
    // Aborted state and errors are collected only after the worker has finished.
    fAborted = run.Aborted();
    fErrors = run.TakeErrors();
    {
        const std::scoped_lock lock(fStopLock);
        // Drops any cancel raised during this run so it does not carry into the next one. A Cancel
        // arriving after this point still applies to the next non-empty run.
        fStopSource = std::stop_source();
    }
    return result;
}

class TLinuxFileOps final : public IFileOps
{
public:
    // Each operation gets no faults and the default UI current at creation. A later SetDefaultUi
    // leaves existing operations unchanged.
    IFileOperationPtr CreateFileOperation() override
    {
        return CreateLinuxFileOperation({}, DefaultUi());
    }
    void SetDefaultUi(IFileOperationUiPtr pUi) override
    {
        const std::scoped_lock lock(fLock);
        fUi = std::move(pUi);
    }
    IFileOperationUiPtr DefaultUi() const override
    {
        const std::scoped_lock lock(fLock);
        return fUi;
    }

private:
    // mutable so the const DefaultUi can lock it.
    mutable std::mutex fLock;
    IFileOperationUiPtr fUi; // guarded by fLock
};

} // namespace

std::unique_ptr<IFileOps> CreateLinuxFileOps()
{
    return std::make_unique<TLinuxFileOps>();
}

IFileOperationPtr CreateLinuxFileOperation(std::shared_ptr<const TFileOpFaults> pFaults,
                                           IFileOperationUiPtr pDefaultUi)
{
    return std::make_shared<TLinuxFileOperation>(std::move(pFaults), std::move(pDefaultUi));
}

} // namespace kiv::pf::lnx
