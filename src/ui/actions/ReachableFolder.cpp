/*
 * Decides, within a time limit, whether a path names a folder that can be reached. LookAtFolder
 * checks on the calling thread: for an absolute path on a remote drive it first asks for a
 * temporary connection, then resolves the path to an item id list. IsReachableFolder runs
 * LookAtFolder on the item-id-list helper pool and spins a local event loop on the user-interface
 * thread until the worker posts its answer or the timeout fires.
 */
#include "ReachableFolder.h"

#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/INetwork.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace kiv {

namespace {

// Shared through a shared_ptr, so a worker that finishes after IsReachableFolder has returned
// still writes into live memory.
struct TAnswer
{
    // -1 until the worker answers, then 0 or 1.
    std::atomic<int> Result{-1};
    // The waiting loop; user-interface thread only.
    QPointer<QEventLoop> Loop;
};

} // namespace

TFolderReach LookAtFolder(const QString& pPath, std::chrono::milliseconds pReach)
{
    if (pPath.isEmpty())
        return TFolderReach::Missing;
    try {
        pf::IPlatform& platform = pf::Platform();
        if (pPath.startsWith(u'/') &&
            platform.FileSystem().GetDriveType(pPath) == pf::DriveType::Remote) {
            pf::INetwork* network = platform.Network();
            // Any nonzero code counts as unreachable; without a network service the connection
            // step is skipped.
            if (network && network->AddTemporaryConnection(pPath, pReach) != 0)
                return TFolderReach::Unreachable;
        }
        const IItemIdListPtr list = TKivItemIdList::Create(pPath);
        return list && !list->IsInvalid() && list->IsFolder() ? TFolderReach::Folder
                                                              : TFolderReach::Missing;
    } catch (const std::exception&) {
        // Any standard exception during the lookup reads as Missing.
        return TFolderReach::Missing;
    }
}

bool IsReachableFolder(const QString& pPath, std::chrono::milliseconds pTimeout)
{
    KIV_ASSERT_UI_THREAD();
    if (pPath.isEmpty())
        return false;
    auto answer = std::make_shared<TAnswer>();
    TAnonymousFuture<bool>::CreateAndQueue(
        [answer, pPath, pTimeout] {
            const bool reachable = LookAtFolder(pPath, pTimeout) == TFolderReach::Folder;
            answer->Result = reachable ? 1 : 0;
            pf::Ui().Post([answer] {
                if (answer->Loop)
                    answer->Loop->quit();
            });
            return reachable;
        },
        nullptr, TItemIdListHelperThreadPool::Instance().get());
    // The worker may answer before the loop exists, so Result is checked again after the timer is
    // set; the timer is parented to the loop, so it dies with it.
    if (answer->Result < 0) {
        QEventLoop loop;
        answer->Loop = &loop;
        QTimer::singleShot(pTimeout, &loop, &QEventLoop::quit);
        if (answer->Result < 0)
            loop.exec();
        // A quit posted later finds a null QPointer and does nothing.
        answer->Loop = nullptr;
    }
    // A timeout leaves Result at -1, so the call returns false and a late answer is ignored.
    return answer->Result == 1;
}

} // namespace kiv
