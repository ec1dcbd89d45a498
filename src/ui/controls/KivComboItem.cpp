#include "KivComboItem.h"

#include "core/idlist/KivItemIdList.h"

namespace kiv {

bool TKivComboItem::IsDriveRootList(const IItemIdListPtr& pList)
{
    if (!pList || pList->IsInvalid())
        return false;
    if (pList->Path() == QLatin1String("/"))
        return true;
    // [This PC][mount]: the user folders listed there too are special folders, mounts are not.
    if (pList->Depth() != 2 || pList->SpecialFolder() != TKivShellFolder::SF_FILESYSTEMFOLDER)
        return false;
    return pList->GetStartItemIdList(1)->IsSpecialFolder(TKivShellFolder::SF_DRIVES);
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
        fDriveRoot = IsDriveRootList(fPidl);
        if (fCaption.isEmpty())
            fCaption = fPath.isEmpty() || fDesktop
                           ? fPidl->DisplayName(TItemIdListDisplayNameFormat::dnfNormal)
                           : fPath;
    }
    if (!fPidl || fPath.isEmpty())
        fPath = fCaption;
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
    if (fPersistent != pOther.fPersistent)
        return fPersistent ? -1 : 1;
    if (fDriveRoot != pOther.fDriveRoot)
        return fDriveRoot ? -1 : 1;
    return fPath.compare(pOther.fPath, Qt::CaseInsensitive);
}

} // namespace kiv
