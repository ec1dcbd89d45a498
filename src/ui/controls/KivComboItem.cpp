/*
 * Builds one combo row from an item identifier list or from a bare caption, settling its path,
 * caption, desktop flag and drive-root flag once in the constructor, and orders rows for sorting.
 * The row's icon work is cancelled through its token when the row is invalidated or destroyed.
 */
#include "KivComboItem.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"

namespace kiv {

bool TKivComboItem::IsDriveRootPath(const QString& pPath)
{
    // The platform's mount table only, never the mount itself: a dead share cannot block.
    return !pPath.isEmpty() && pf::Platform().FileSystem().IsVolumeRoot(pPath);
}

TKivComboItem::TKivComboItem(IItemIdListPtr pItemIdList, QString pCaption, int pIndent,
                             int pImageIndex)
    : fPidl(std::move(pItemIdList))
    , fCaption(std::move(pCaption))
    , fIndent(pIndent)
    , fImageIndex(pImageIndex)
{
    if (fPidl) {
        fDesktop = fPidl->Depth() == 0;
        fPath = fPidl->DisplayPath();
        if (fCaption.isEmpty())
            fCaption = fPath.isEmpty() || fDesktop
                           ? fPidl->DisplayName(TItemIdListDisplayNameFormat::dnfNormal)
                           : fPath;
    }
    // Without a list, or with a list that has no display path, the path is the caption, so a
    // caption-only row such as a file type is matched and sorted by its caption.
    if (!fPidl || fPath.isEmpty())
        fPath = fCaption;
    fDriveRoot = IsDriveRootPath(fPath);
}

TKivComboItem::~TKivComboItem()
{
    Invalidate();
}

void TKivComboItem::Invalidate() noexcept
{
    fStillValid = false;
    fCancellationToken.Cancel();
}

int TKivComboItem::CompareTo(const TKivComboItem& pOther) const
{
    // Example: a persistent row comes before a drive root; two drive roots "/" and "/media" then
    // compare by path, and "/" comes first as the shorter prefix.
    if (fPersistent != pOther.fPersistent)
        return fPersistent ? -1 : 1;
    if (fDriveRoot != pOther.fDriveRoot)
        return fDriveRoot ? -1 : 1;
    return fPath.compare(pOther.fPath, Qt::CaseInsensitive);
}

} // namespace kiv
