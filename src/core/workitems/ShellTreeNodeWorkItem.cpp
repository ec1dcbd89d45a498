/*
 * Gathers a folder tree node's small icon indices, overlay index and sub-folder flag away from the
 * caller, then hands the finished item to a viewer. CreateAndQueue builds the item and queues it
 * on the helper pool, where DoWork fills the result fields. DoWorkDone passes the item to
 * SetNodeInfo only while the viewer is alive and no cancel was requested. Terminate empties the
 * viewer under fLock, so any later delivery finds none.
 */
#include "core/workitems/ShellTreeNodeWorkItem.h"

#include "core/idlist/ItemIdListHelper.h"
#include "core/images/KivSystemImageList.h"
#include "core/threading/ThreadPool.h"

namespace kiv {

std::shared_ptr<TShellTreeNodeWorkItem> TShellTreeNodeWorkItem::CreateAndQueue(
    const IItemIdListPtr& pAbsoluteItemIdList, TIconTypes pIconTypes, bool pAskSubFolders,
    bool pAlwaysHasSubFolders, bool pFileSystemOnly, std::intptr_t pTag,
    const std::weak_ptr<ITreeNodeViewer>& pViewer, ICancellationIndicatorPtr pCancellationToken)
{
    auto item = std::make_shared<TShellTreeNodeWorkItem>(
        pAbsoluteItemIdList, pIconTypes, pAskSubFolders, pAlwaysHasSubFolders, pFileSystemOnly,
        pViewer, std::move(pCancellationToken));
    // Tagged before queueing, so the tag is in place before the pool can run the item.
    item->SetTag(pTag);
    TItemIdListHelperThreadPool::Instance()->AddWorkItem(item, TPriority::Normal);
    return item;
}

TShellTreeNodeWorkItem::TShellTreeNodeWorkItem(IItemIdListPtr pAbsoluteItemIdList,
                                               TIconTypes pIconTypes, bool pAskSubFolders,
                                               bool pAlwaysHasSubFolders, bool pFileSystemOnly,
                                               const std::weak_ptr<ITreeNodeViewer>& pViewer,
                                               ICancellationIndicatorPtr pCancellationToken)
    : TBasicWorkItem(std::move(pCancellationToken))
    , fAbsoluteItemIdList(std::move(pAbsoluteItemIdList))
    , fIconTypes(pIconTypes)
    , fAskSubFolders(pAskSubFolders)
    , fAlwaysHasSubFolders(pAlwaysHasSubFolders)
    , fFileSystemOnly(pFileSystemOnly)
    , fViewer(pViewer)
{
}

void TShellTreeNodeWorkItem::DoWork()
{
    // Leaves every result at its default (-1, false).
    if (WaitWhilePaused() || !fAbsoluteItemIdList)
        return;
    // Each answer stays at its default when its question fails: the look-ups never raise.
    try {
        if (fIconTypes.Contains(TIconType::itNormal))
            fNormalIconIndex = TKivSystemImageList::GetIndexFromItemIdList(
                fAbsoluteItemIdList, TKivImageListSize::si_Small, false);
        if (fIconTypes.Contains(TIconType::itSelected))
            fSelectedIconIndex = TKivSystemImageList::GetIndexFromItemIdList(
                fAbsoluteItemIdList, TKivImageListSize::si_Small, true);
        // A cancel here skips the overlay and sub-folder questions, leaving their defaults.
        if (IsCancellationRequested())
            return;
        if (fIconTypes.Contains(TIconType::itOverlay))
            fOverlayIconIndex = TIconWorkItem::OverlayIndexOf(fAbsoluteItemIdList);
        // When fAlwaysHasSubFolders is set, HasSubFolders is never called.
        if (fAskSubFolders)
            fHasSubFolders = fAlwaysHasSubFolders ||
                             TItemIdListHelper::HasSubFolders(fAbsoluteItemIdList, fFileSystemOnly);
    } catch (...) {
        // The flag falls back to fAlwaysHasSubFolders; indices set before the throw are kept.
        fHasSubFolders = fAlwaysHasSubFolders;
    }
}

void TShellTreeNodeWorkItem::Terminate() noexcept
{
    TBasicWorkItem::Terminate();
    // Declared before the lock, so the old viewer reference is released after fLock is unlocked.
    std::weak_ptr<ITreeNodeViewer> viewer;
    const std::scoped_lock lock(fLock);
    viewer.swap(fViewer);
}

void TShellTreeNodeWorkItem::DoWorkDone()
{
    std::shared_ptr<ITreeNodeViewer> viewer;
    {
        const std::scoped_lock lock(fLock);
        // Only the read is locked; SetNodeInfo runs without holding fLock.
        viewer = fViewer.lock();
    }
    if (viewer && !IsCancellationRequested())
        viewer->SetNodeInfo(*this);
}

} // namespace kiv
