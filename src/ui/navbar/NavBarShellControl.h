#pragma once

// TKivNavBarShellControl is the link side of the breadcrumb bar's companions (history pane,
// refresh button, drop-down): they follow the link's folder but never show files, select or go
// up themselves, so those requests do nothing here. A control is told of a new link through
// ShellLinkChanged and leaves its link when destroyed.
//
// Ownership: the link holds the control by raw pointer while registered. Threads: the
// user-interface thread only.

#include "core/link/KivShellLink.h"

namespace kiv {

class TKivNavBarShellControl : public IKivShellControl
{
public:
    TKivNavBarShellControl() = default;
    TKivNavBarShellControl(const TKivNavBarShellControl&) = delete;
    TKivNavBarShellControl& operator=(const TKivNavBarShellControl&) = delete;
    ~TKivNavBarShellControl() override { RelinkShellControl(*this, fShellLink, nullptr); }

    void SetShellLink(TKivShellLink* pLink) override
    {
        if (pLink == fShellLink)
            return;
        RelinkShellControl(*this, fShellLink, pLink);
        ShellLinkChanged();
    }
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void SelectAll() override {}
    void Refresh(TRefreshLevel, const IItemIdListPtr&) override {}
    bool GoUp() override { return false; }

protected:
    // After SetShellLink put another link (or none) in place.
    virtual void ShellLinkChanged() {}

    TKivShellLink* fShellLink = nullptr;
};

} // namespace kiv
