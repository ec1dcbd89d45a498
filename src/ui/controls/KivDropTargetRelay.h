#pragma once

// What the platform holds while a component's windows are registered as drop targets: the calls
// go to the component while it lives, and are refused once it detached (the platform may hold
// the relay a little longer than the component lives).
//
// User-interface thread only.

#include "core/platform/IDragDrop.h"

namespace kiv {

template <typename TOwner> class TKivDropTargetRelay final : public pf::IDropTarget
{
public:
    explicit TKivDropTargetRelay(TOwner& pOwner)
        : fOwner(&pOwner)
    {
    }
    void Detach() { fOwner = nullptr; }

    pf::HResult DragEnter(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                          std::uint32_t& pEffect) override
    {
        return fOwner ? fOwner->DragEnter(pData, pKeyState, pPoint, pEffect) : Refuse(pEffect);
    }
    pf::HResult DragOver(std::uint32_t pKeyState, QPoint pPoint, std::uint32_t& pEffect) override
    {
        return fOwner ? fOwner->DragOver(pKeyState, pPoint, pEffect) : Refuse(pEffect);
    }
    pf::HResult DragLeave() override { return fOwner ? fOwner->DragLeave() : pf::S_OK; }
    pf::HResult Drop(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                     std::uint32_t& pEffect) override
    {
        return fOwner ? fOwner->Drop(pData, pKeyState, pPoint, pEffect) : Refuse(pEffect);
    }

private:
    static pf::HResult Refuse(std::uint32_t& pEffect)
    {
        pEffect = pf::DROPEFFECT_NONE;
        return pf::E_UNEXPECTED;
    }

    TOwner* fOwner;
};

} // namespace kiv
