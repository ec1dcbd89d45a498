#pragma once

#include "TransferTypes.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>


class TTransferOutbox;

namespace kiv::pf {
class IFileSystem;
class IFileOperation;
using IFileOperationPtr = std::shared_ptr<IFileOperation>;
} // namespace kiv::pf

// The transfer of what was dropped on the drop area into a root folder, file by file, in one of
// the CopyNew, CopyUwa, MoveNew and MoveUwa modes: the files are collected first
// (CollectTransfer), then copied or moved by the file operation engine a run of files at a
// time. A file that is its own destination is left alone; in the move modes a destination an
// earlier file of the drop goes to is not taken by a later one; in the "new" modes a time that
// cannot be read never lets a file be replaced. Failures are listed and the transfer goes on.
//
// Owned by the user-interface thread, which sets the events, calls Start and may Cancel or
// Abort at any time. The work runs on a thread of its own; what it tells reaches the
// user-interface thread in order, a frame's worth at a time (TTransferOutbox), and is never
// waited for. Destroying this aborts, joins, and drops
// what was told and not yet delivered, so the events may use whatever outlives this object.
class TDropTransfer
{
public:
    using TOperationFactory = std::function<kiv::pf::IFileOperationPtr()>;

    TDropTransfer(TTransferMode pMode, QStringList pDropped, QString pRoot);
    ~TDropTransfer();
    TDropTransfer(const TDropTransfer&) = delete;
    TDropTransfer& operator=(const TDropTransfer&) = delete;

    // Set before Start; called on the user-interface thread. OnListed once the files are collected,
    // OnStep before each file in list order, OnFinished exactly once at the end, also after a
    // cancel or when nothing could be done.
    std::function<void(int pTotal)> OnListed;
    std::function<void(const TTransferStep& pStep)> OnStep;
    std::function<void(const TTransferSummary& pSummary)> OnFinished;

    // Before Start. Where files are looked at and folders made (null: the installed platform's).
    void SetFileSystem(kiv::pf::IFileSystem* pFileSystem) { fFileSystem = pFileSystem; }
    // Where engine runs come from (empty: the installed platform's engine).
    void SetOperationFactory(TOperationFactory pFactory) { fFactory = std::move(pFactory); }
    // Files of the first engine run, each next one twice as many (up to 16 times): reports
    // flow while a run lasts, but a run plans all its files first and is the unit in which
    // destination folders are made and moved files are synced before their sources go.
    void SetRunSize(int pRunSize) { fRunSize = pRunSize > 0 ? pRunSize : 1; }

    TTransferMode Mode() const { return fMode; }
    const QStringList& Dropped() const { return fDropped; }
    const QString& Root() const { return fRoot; }
    // The collected files; empty until they are listed.
    std::vector<TTransferEntry> Entries() const;

    // Once.
    void Start();
    // The file in progress completes, no later file starts; during the collection nothing is
    // transferred.
    void Cancel() noexcept;
    // Cancel, and the file in progress stops too (leaving no partial file): for a window that
    // closes.
    void Abort() noexcept;
    bool IsRunning() const { return fRunning.load(); }

private:
    struct TEvents;
    struct TBatch;
    class TSink;

    void Run(std::stop_token pStop);
    TBatch LookAt(const std::vector<TTransferEntry>& pEntries, int pFirst, int pEnd,
                  const std::stop_token& pStop);
    // The files reported (all of them unless cancelled).
    int RunLooked(const std::vector<TTransferEntry>& pEntries, TBatch& pBatch,
                  const std::stop_token& pStop, TTransferSummary& pSummary);
    void PostReport(int pTotal, int pIndex, qint64 pSize, const QString& pDestination) const;
    void Finish(TTransferSummary pSummary);

    const TTransferMode fMode;
    const QStringList fDropped;
    const QString fRoot;
    kiv::pf::IFileSystem* fFileSystem = nullptr;
    TOperationFactory fFactory;
    int fRunSize = 256;
    std::atomic<bool> fRunning{false};
    // Copies of the events, made at Start, which the queued calls share.
    std::shared_ptr<const TEvents> fEvents;
    // Made at Start; the worker pushes what it tells.
    std::shared_ptr<TTransferOutbox> fOutbox;

    // Destinations this drop gives out, so that a later move does not take one (move modes;
    // the worker's).
    QSet<QString> fClaimed;

    mutable std::mutex fLock;
    std::vector<TTransferEntry> fEntries; // guarded by fLock
    // The run in progress, for Abort.
    kiv::pf::IFileOperationPtr fOperation; // guarded by fLock

    // Made with the object, not with the thread: a cancel from the worker itself may come
    // before Start has stored the thread.
    std::stop_source fStop;
    // Last: joined before the members it uses go.
    std::jthread fThread;
};
