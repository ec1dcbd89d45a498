#pragma once

// For the navigation bar's tests: an in-memory namespace with a shell link, and a control of
// that link that counts what the link tells it (navigations, refreshes).

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <memory>
#include <vector>

namespace kiv::test {

class TRecordingControl final : public IKivShellControl
{
public:
    ~TRecordingControl() override { SetShellLink(nullptr); }
    void SetShellLink(TKivShellLink* pLink) override { RelinkShellControl(*this, fLink, pLink); }
    TKivShellLink* GetShellLink() const override { return fLink; }
    void ChangeFolder(const IItemIdListPtr& pFolderList) override
    {
        Folders.push_back(pFolderList);
    }
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void SelectAll() override {}
    void Refresh(TRefreshLevel pLevel, const IItemIdListPtr&) override
    {
        Refreshes.push_back(pLevel);
    }
    bool GoUp() override { return false; }

    std::vector<IItemIdListPtr> Folders;
    std::vector<TRefreshLevel> Refreshes;

private:
    TKivShellLink* fLink = nullptr;
};

// The in-memory platform for the object's lifetime, a link and a recording control on it.
class TMemoryLink
{
public:
    TMemoryLink()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        TSpecialFolders::Reset();
        Recorder.SetShellLink(&Link);
    }
    ~TMemoryLink() { TSpecialFolders::Reset(); }

    // A new folder pName right below the root.
    IItemIdListPtr Folder(const QString& pName)
    {
        return TKivItemIdList::Create(fMemory->ListOf(fMemory->Root().AddFolder(pName)));
    }
    pf::mem::TMemoryPlatform& Memory() const { return *fMemory; }

private:
    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;

public:
    TKivShellLink Link;
    TRecordingControl Recorder;
};

} // namespace kiv::test
