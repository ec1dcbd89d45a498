/*
 * Answers questions about item identifier lists. Cheap checks run directly. Questions that may
 * block on slow places (reload, sub-folders, special folder, reachability) go through AskInTime,
 * which queues them as a future and waits a bounded time, replacing a late answer with a
 * per-question fallback. The lambdas capture the shared list pointer or the path by value, so a
 * task still running keeps its inputs alive. The Try… functions other than TryIsInvalid pass the
 * helper pool, which TItemIdListHelperThreadPool creates lazily, and IsNetworkPathReachable does
 * too; TryIsInvalid passes a null pool.
 */
#include "core/idlist/ItemIdListHelper.h"

#include "core/base/DebugLog.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/threading/KivThreading.h"
#include "core/threading/ThreadPool.h"

#include <functional>

namespace kiv {

namespace {

// Runs pQuestion as a future on pPool (the global pool when null) and waits pStopAfter ms.
// pFinished tells whether the answer came in time; a late or cancelled question answers
// pFallback. The future holds copies of everything it uses, so the late answer is harmless.
template <typename T>
T AskInTime(std::function<T()> pQuestion, IWorkerThreadPool* pPool, int pStopAfter,
            const ICancellationIndicatorPtr& pCancellation, T pFallback, bool& pFinished)
{
    // The result is written to value only when WaitFor reports Completed; any other status, such
    // as a time-out, leads to the fallback.
    const IFuturePtr<T> future =
        TAnonymousFuture<T>::CreateAndQueue(std::move(pQuestion), pCancellation, pPool);
    // Value-initialised so that the variable holds a defined value even when the wait does not
    // complete.
    T value{};
    pFinished = future->WaitFor(value, pStopAfter) == TTaskStatus::Completed;
    return pFinished ? value : pFallback;
}

// Case-insensitive, so "a.ZIP" counts too; only the name is checked, and the archive is never
// opened.
bool HasZipName(const IItemIdListPtr& pList)
{
    return pList->Name().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

} // namespace

std::shared_ptr<TWorkerThreadPool> TItemIdListHelperThreadPool::Instance()
{
    // A function-local static is initialised once even under concurrent first calls, so every
    // caller shares one pool; each returned shared_ptr copy keeps it alive.
    static const std::shared_ptr<TWorkerThreadPool> instance = [] {
        std::shared_ptr<TWorkerThreadPool> pool =
            TWorkerThreadPoolRefCounted::Create(TWorkerPoolConfig{});
        pool->SetThreadName(QStringLiteral("TItemIdListHelper"));
        return pool;
    }();
    return instance;
}

bool TItemIdListHelper::IsNullOrInvalid(const IItemIdListPtr& pList)
{
    return !pList || pList->IsInvalid();
}

bool TItemIdListHelper::IsSimple(const IItemIdListPtr& pList)
{
    // Only TKivItemIdList can report a simple list; any other implementation, or null, answers
    // false.
    const auto* list = dynamic_cast<const TKivItemIdList*>(pList.get());
    return list && list->IsSimple();
}

bool TItemIdListHelper::IsFileAndFolder(const IItemIdListPtr& pList)
{
    // A null list answers false; otherwise the list must be a folder that also reports STREAM.
    return pList && pList->IsFolder() && pList->HasAttributes(pf::sfgao::STREAM);
}

bool TItemIdListHelper::SupportsIShellFolder2(const IItemIdListPtr& pList)
{
    if (IsNullOrInvalid(pList))
        return false;
    const TIdListBuffer bytes = pList->WindowsPointer();
    // An empty buffer leaves nothing to bind, so the answer is false.
    if (!bytes)
        return false;
    pf::IShellFolderPtr folder;
    if (!pf::Succeeded(pf::Platform().Namespace().BindToFolder(pf::IdSpan(*bytes), folder)) ||
        !folder)
        return false;
    // A non-null AsFolder2 means the bound folder offers the extended folder interface.
    return folder->AsFolder2() != nullptr;
}

bool TItemIdListHelper::HasSubFolders(const IItemIdListPtr& pList, bool pFileSystemOnly)
{
    if (!pList)
        return false;
    // Checked before any attribute query, so a zip name never touches the archive: true when
    // file-system folders are not required, false when they are.
    if (HasZipName(pList))
        return !pFileSystemOnly;
    if (!pFileSystemOnly)
        return pList->HasAttributes(pf::sfgao::HASSUBFOLDER);
    const pf::IShellItemPtr item = pList->ShellItem();
    if (!item)
        return false;
    std::uint32_t attributes = 0;
    // FILESYSTEM and FILESYSANCESTOR are fetched together with HASSUBFOLDER so one call settles
    // both parts: HASSUBFOLDER|FILESYSANCESTOR gives true, while HASSUBFOLDER alone gives false.
    const std::uint32_t mask =
        pf::sfgao::HASSUBFOLDER | pf::sfgao::FILESYSTEM | pf::sfgao::FILESYSANCESTOR;
    // A failing attribute query counts as having no sub-folders.
    if (pf::Failed(item->GetAttributes(mask, attributes)))
        return false;
    return (attributes & pf::sfgao::HASSUBFOLDER) &&
           (attributes & (pf::sfgao::FILESYSTEM | pf::sfgao::FILESYSANCESTOR));
}

bool TItemIdListHelper::TryIsInvalid(const IItemIdListPtr& pList, int pStopAfter,
                                     const ICancellationIndicatorPtr& pCancellation)
{
    if (!pList)
        return true;
    bool finished = false;
    // The list is invalid when the reload fails or when it still reports invalid afterwards; a
    // late answer counts as invalid (fallback true), and whether the answer finished is not passed
    // on.
    return AskInTime<bool>([pList] { return !pList->Reload() || pList->IsInvalid(); }, nullptr,
                           pStopAfter, pCancellation, true, finished);
}

bool TItemIdListHelper::TryReload(const IItemIdListPtr& pList, int pStopAfter, bool& pFinished,
                                  const ICancellationIndicatorPtr& pCancellation)
{
    // Cleared first so an early return on null leaves the caller a defined "not finished".
    pFinished = false;
    if (!pList)
        return false;
    const bool reloaded = AskInTime<bool>([pList] { return pList->Reload(); },
                                          TItemIdListHelperThreadPool::Instance().get(), pStopAfter,
                                          pCancellation, false, pFinished);
    // The debug line is written only on a time-out, not when a timely reload fails.
    if (!pFinished)
        WriteDebugInfo(pList, QStringLiteral("ItemIdList.Reload timed out."));
    return reloaded;
}

bool TItemIdListHelper::TryHasSubFolders(const IItemIdListPtr& pList, int pStopAfter,
                                         bool pFileSystemOnly, bool& pFinished,
                                         const ICancellationIndicatorPtr& pCancellation)
{
    pFinished = false;
    if (!pList)
        return false;
    // Answered inline with pFinished set, so no task is queued for an archive name.
    if (HasZipName(pList)) {
        pFinished = true;
        return !pFileSystemOnly;
    }
    return AskInTime<bool>(
        [pList, pFileSystemOnly] { return HasSubFolders(pList, pFileSystemOnly); },
        TItemIdListHelperThreadPool::Instance().get(), pStopAfter, pCancellation, false, pFinished);
}

TKivShellFolder
TItemIdListHelper::TryGetSpecialFolder(const IItemIdListPtr& pList, int pStopAfter, bool& pFinished,
                                       const ICancellationIndicatorPtr& pCancellation)
{
    pFinished = false;
    if (!pList)
        return TKivShellFolder::SF_UNKNOWN;
    // A late answer falls back to SF_UNKNOWN, the same value returned for a null list.
    return AskInTime<TKivShellFolder>([pList] { return pList->SpecialFolder(); },
                                      TItemIdListHelperThreadPool::Instance().get(), pStopAfter,
                                      pCancellation, TKivShellFolder::SF_UNKNOWN, pFinished);
}

bool TItemIdListHelper::IsUNCPath(const IItemIdListPtr& pList)
{
    // Requires two leading backslashes; a path using forward slashes never counts.
    return pList && pList->Path().startsWith(QLatin1String("\\\\"));
}

bool TItemIdListHelper::IsNetworkPath(const IItemIdListPtr& pList)
{
    if (!pList)
        return false;
    const QString path = pList->Path();
    if (path.isEmpty())
        return false;
    const pf::DriveType type = pf::Platform().FileSystem().GetDriveType(path);
    // NoRootDir counts as network too, so a path whose root the file system does not recognise is
    // treated as remote.
    return type == pf::DriveType::Remote || type == pf::DriveType::NoRootDir;
}

bool TItemIdListHelper::IsNetworkPathReachable(const IItemIdListPtr& pList, int pTimeout,
                                               const ICancellationIndicatorPtr& pCancellation)
{
    if (!pList)
        return true;
    // A UNC path is tested by reloading the list within the time-out; a late reload counts as
    // invalid, so a hanging server reads as unreachable.
    if (IsUNCPath(pList))
        return !TryIsInvalid(pList, pTimeout, pCancellation);
    // Local places answer true with no wait and no disk access.
    if (!IsNetworkPath(pList))
        return true;
    // The free-space question touches the mount: a dead server makes it hang, so it runs in the
    // helper pool and the caller gives up after its time-out.
    const QString path = pList->Path();
    bool finished = false;
    return AskInTime<bool>(
        [path] {
            std::uint64_t freeToCaller = 0;
            std::uint64_t total = 0;
            std::uint64_t totalFree = 0;
            // Only success matters, and the three sizes are discarded; a failing query and a late
            // answer (fallback false) both read as unreachable.
            return pf::Succeeded(
                pf::Platform().FileSystem().GetDiskFreeSpace(path, freeToCaller, total, totalFree));
        },
        TItemIdListHelperThreadPool::Instance().get(), pTimeout, pCancellation, false, finished);
}

// The argument is ignored and the answer is always false; GetSynchronizedCloudPaths likewise
// returns an empty list.
bool TItemIdListHelper::IsSynchronizedCloudPath(const IItemIdListPtr& /*pList*/)
{
    return false;
}

std::vector<IItemIdListPtr> TItemIdListHelper::GetSynchronizedCloudPaths()
{
    return {};
}

void TItemIdListHelper::WriteDebugInfo(const IItemIdListPtr& pList, const QString& pMessage)
{
    // Uses the verbose debug description when the list offers one, otherwise its display path; a
    // null list logs "-nil-".
    QString info = QStringLiteral("-nil-");
    if (pList) {
        if (const auto* described = dynamic_cast<const IHasDebugInfo*>(pList.get()))
            info = described->GetInfo(TItemIdListInfoLevel::Verbose);
        else
            info = pList->DisplayPath();
    }
    TDebugLog::LogMessage(pMessage + QStringLiteral(": ") + info);
}

} // namespace kiv
