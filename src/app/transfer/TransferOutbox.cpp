#include "TransferOutbox.h"

#include "core/platform/UiDispatcher.h"

#include <utility>

namespace {

// One frame: what is told within it is seen together.
constexpr int kFrameMs = 16;

} // namespace

TTransferOutbox::TTransferOutbox(const void* pOwner)
    : fOwner(pOwner)
{
}

TTransferOutbox::~TTransferOutbox() = default;

void TTransferOutbox::Push(std::function<void()> pCall, bool pUrgent)
{
    bool post = false;
    {
        const std::scoped_lock lock(fLock);
        fCalls.push_back(std::move(pCall));
        post = pUrgent || !fScheduled;
        fScheduled = true;
    }
    if (post)
        kiv::pf::Ui().Post([self = shared_from_this()] { self->Deliver(); }, fOwner);
}

void TTransferOutbox::Deliver()
{
    std::vector<std::function<void()>> calls;
    {
        const std::scoped_lock lock(fLock);
        calls.swap(fCalls);
        // Nothing came during the frame: the next push is delivered at once.
        if (calls.empty()) {
            fScheduled = false;
            return;
        }
    }
    // Kept alive by the caller's copy while the calls run, whatever they do to the owner.
    const std::shared_ptr<TTransferOutbox> keep = shared_from_this();
    for (const std::function<void()>& call : calls)
        call();
    if (!fFrame)
        fFrame = kiv::pf::Ui().CreateTimer(kFrameMs, false, [this] { Deliver(); });
    fFrame->Start();
}
