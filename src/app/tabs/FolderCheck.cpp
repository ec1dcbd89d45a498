#include "FolderCheck.h"

#include "core/idlist/ItemIdListHelper.h"
#include "core/platform/INetwork.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"
#include "core/threading/ThreadPool.h"
#include "ui/actions/ReachableFolder.h"

#include <algorithm>

struct TFolderCheck::TPending
{
    std::uint64_t Request = 0;
    TThen Then;
    TFolderCheck* Owner = nullptr;
};

TFolderCheck::TFolderCheck(std::chrono::milliseconds pTimeout)
    : fTimeout(pTimeout)
{
    KIV_ASSERT_UI_THREAD();
    fDeadline = kiv::pf::Ui().CreateTimer(int(fTimeout.count()), false, [this] {
        if (fPending)
            Answer(fPending->Request, TFolderAnswer::faUnreachable);
    });
}

TFolderCheck::~TFolderCheck()
{
    KIV_ASSERT_UI_THREAD();
    fDeadline.reset();
    // The worker's delivery holds the request weakly: once it is gone the answer is dropped.
    fPending.reset();
}

std::chrono::milliseconds TFolderCheck::DefaultTimeout()
{
    // 250 ms past the network's own limit: a worker whose probe gave up in time still gets its
    // answer through before this one.
    return kiv::pf::INetwork::kReachTimeout + std::chrono::milliseconds(250);
}

TFolderAnswer TFolderCheck::LookAt(const QString& pPath, std::chrono::milliseconds pReach)
{
    switch (kiv::LookAtFolder(pPath, pReach)) {
    case kiv::TFolderReach::Folder:
        return TFolderAnswer::faFolder;
    case kiv::TFolderReach::Unreachable:
        return TFolderAnswer::faUnreachable;
    case kiv::TFolderReach::Missing:
        break;
    }
    return TFolderAnswer::faMissing;
}

void TFolderCheck::Check(const QString& pPath, TThen pThen)
{
    KIV_ASSERT_UI_THREAD();
    if (fPending) {
        TThen replaced = std::move(fPending->Then);
        fPending.reset();
        fDeadline->Stop();
        if (replaced)
            replaced(TFolderAnswer::faReplaced);
    }
    fPending = std::make_shared<TPending>(TPending{++fLastRequest, std::move(pThen), this});
    fDeadline->Start();

    const std::weak_ptr<TPending> pending = fPending;
    const auto reach = std::min(fTimeout, kiv::pf::INetwork::kReachTimeout);
    auto look = kiv::TAsyncProcedure::Create([pPath, pending, reach] {
        const TFolderAnswer answer = LookAt(pPath, reach);
        kiv::pf::Ui().Post([pending, answer] {
            if (const auto request = pending.lock())
                request->Owner->Answer(request->Request, answer);
        });
    });
    // The helper pool is the one for questions that may hang: a dead place holds one of its
    // threads, never one of the global pool's, which lists and draws the window.
    kiv::TItemIdListHelperThreadPool::Instance()->AddWorkItem(look, kiv::TPriority::Normal);
}

void TFolderCheck::SetTimeout(std::chrono::milliseconds pTimeout)
{
    KIV_ASSERT_UI_THREAD();
    fTimeout = pTimeout;
    fDeadline->SetInterval(int(fTimeout.count()));
}

void TFolderCheck::Answer(std::uint64_t pRequest, TFolderAnswer pAnswer)
{
    KIV_ASSERT_UI_THREAD();
    if (!fPending || fPending->Request != pRequest)
        return;
    TThen then = std::move(fPending->Then);
    fPending.reset();
    fDeadline->Stop();
    if (then)
        then(pAnswer);
}
