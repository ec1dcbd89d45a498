#pragma once

// What a folder tree node learns in the background once it is shown: its icon (normal, or open
// for the selected node), its overlay, and whether its folder has sub-folders (the expand
// button). It runs on the helper pool, where a question hanging on a dead mount holds no icon or
// listing of anyone else, and reports to the tree on the user-interface thread; the node's
// token drops the answer when the node went meanwhile.

#include "core/workitems/KivWorkItems.h"

namespace kiv {

class TShellTreeNodeWorkItem;

class ITreeNodeViewer
{
public:
    virtual ~ITreeNodeViewer() = default;
    virtual void SetNodeInfo(const TShellTreeNodeWorkItem& pItem) = 0;
};

class TShellTreeNodeWorkItem final : public TBasicWorkItem
{
public:
    // pAlwaysHasSubFolders: the folder counts as having sub-folders without asking (the ones
    // whose content is links). Queued on the helper pool.
    static std::shared_ptr<TShellTreeNodeWorkItem>
    CreateAndQueue(const IItemIdListPtr& pAbsoluteItemIdList, TIconTypes pIconTypes,
                   bool pAskSubFolders, bool pAlwaysHasSubFolders, bool pFileSystemOnly,
                   std::intptr_t pTag, const std::weak_ptr<ITreeNodeViewer>& pViewer,
                   ICancellationIndicatorPtr pCancellationToken);

    TShellTreeNodeWorkItem(IItemIdListPtr pAbsoluteItemIdList, TIconTypes pIconTypes,
                           bool pAskSubFolders, bool pAlwaysHasSubFolders, bool pFileSystemOnly,
                           const std::weak_ptr<ITreeNodeViewer>& pViewer,
                           ICancellationIndicatorPtr pCancellationToken);

    void DoWork() override;
    void Terminate() noexcept override;

    // Read on delivery: -1 for an index not asked for or not found.
    int NormalIconIndex() const { return fNormalIconIndex; }
    int SelectedIconIndex() const { return fSelectedIconIndex; }
    int OverlayIconIndex() const { return fOverlayIconIndex; }
    bool SubFoldersAsked() const { return fAskSubFolders; }
    bool HasSubFolders() const { return fHasSubFolders; }
    const IItemIdListPtr& AbsoluteItemIdList() const { return fAbsoluteItemIdList; }

protected:
    void DoWorkDone() override;

private:
    const IItemIdListPtr fAbsoluteItemIdList;
    const TIconTypes fIconTypes;
    const bool fAskSubFolders;
    const bool fAlwaysHasSubFolders;
    const bool fFileSystemOnly;
    int fNormalIconIndex = -1;
    int fSelectedIconIndex = -1;
    int fOverlayIconIndex = -1;
    bool fHasSubFolders = false;
    mutable std::mutex fLock;
    std::weak_ptr<ITreeNodeViewer> fViewer; // guarded by fLock
};

} // namespace kiv
