/*
 * Implements the behaviour the view-settings kinds share, plus the factory that picks a kind. Open
 * stores the folder, lets the kind open its own store through OpenFolder, and then replaces a sort
 * column that names no property with Name ascending. Column lists come from the column provider in
 * its order and are reordered so the shell's Name column leads. The per-special-folder kind keeps
 * one sort order and one column list per special-folder slot, plus a separate sort order for
 * archives. It chooses among them from what OpenFolder recorded for the folder just opened.
 */
#include "KivViewSettings.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/views/KivViewStatePropertyBag.h"

#include <algorithm>

namespace kiv {

// ---- TKivBaseViewSettings -------------------------------------------------------------------

TKivBaseViewSettings::TKivBaseViewSettings(IKivShellColumnProviderPtr pColumnProvider)
    : fColumnProvider(pColumnProvider ? std::move(pColumnProvider)
                                      : TKivFolderColumnProvider::Create())
{
}

TShellColumnId TKivBaseViewSettings::GetSortColumnId() const
{
    return TShellColumnId{GetSortColumns().propkey};
}

void TKivBaseViewSettings::SetSortColumnId(const TShellColumnId& pValue)
{
    // Read, change one field, write back. The stored direction is kept whatever store the kind
    // uses, and the base kind's setter drops the change.
    SORTCOLUMN column = GetSortColumns();
    column.propkey = pValue.Column;
    SetSortColumns(column);
}

int TKivBaseViewSettings::GetSortDirection() const
{
    // Anything other than -1 reads as ascending, including 0 for nothing set.
    return GetSortColumns().direction == -1 ? -1 : 1;
}

void TKivBaseViewSettings::SetSortDirection(int pValue)
{
    // Checked before anything is read, so a rejected value leaves the stored order untouched.
    if (pValue != 1 && pValue != -1)
        throw EInvalidArgument(QStringLiteral("Unsupported sort order"));
    SORTCOLUMN column = GetSortColumns();
    column.direction = pValue;
    SetSortColumns(column);
}

bool TKivBaseViewSettings::Open(const IItemIdListPtr& pFolderIdList, const QString& pName)
{
    if (!pFolderIdList)
        return false;
    // The kind's store is opened first, so the sort check below reads the new folder's order.
    // fFolderIdList changes only after a non-null folder has been accepted.
    OpenFolder(pFolderIdList, pName);
    fFolderIdList = pFolderIdList;
    // A view must always sort by something it can show.
    if (CanKeepSortColumn() && !IsValidPropertyKey(GetSortColumns().propkey))
        SetSortColumns(SORTCOLUMN{TShellColumns::Name().Column, 1});
    return true;
}

void TKivBaseViewSettings::OpenFolder(const IItemIdListPtr&, const QString&) {}

std::vector<TColumnInfo> TKivBaseViewSettings::ProviderColumns() const
{
    std::vector<TColumnInfo> infos;
    // Before a successful Open there is no folder, so the result is empty.
    if (!fFolderIdList)
        return infos;
    // Each listed id is expanded into its full info for the same folder, keeping the provider's
    // order.
    for (const TShellColumnId& id : fColumnProvider->GetColumns(fFolderIdList, false))
        infos.push_back(fColumnProvider->GetColumnInfo(fFolderIdList, id));
    return infos;
}

std::vector<TColumnInfo> TKivBaseViewSettings::ReadColumnInfo()
{
    std::vector<TColumnInfo> infos = ProviderColumns();
    MoveNameFirst(infos);
    return infos;
}

void TKivBaseViewSettings::MoveNameFirst(std::vector<TColumnInfo>& pColumns)
{
    // Name is recognised by shell index 0, not by its property key.
    const auto name = std::find_if(pColumns.begin(), pColumns.end(),
                                   [](const TColumnInfo& pInfo) { return pInfo.fShellIndex == 0; });
    // If Name is absent or already first, there is nothing to move.
    if (name == pColumns.end() || name == pColumns.begin())
        return;
    // rotate moves Name to the front and shifts the entries before it one place right. For
    // example, Size, Type, Name, Date becomes Name, Size, Type, Date.
    std::rotate(pColumns.begin(), name, std::next(name));
}

bool TKivBaseViewSettings::IsArchiveFolder(const IItemIdListPtr& pFolder)
{
    // Only the path's suffix is tested, so "photos.ZIP" counts as an archive as well.
    return pFolder && pFolder->Path().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

// ---- TPerSpecialFolderViewSettings ----------------------------------------------------------

TPerSpecialFolderViewSettings::TPerSpecialFolderViewSettings(
    IKivShellColumnProviderPtr pColumnProvider)
    : TKivBaseViewSettings(std::move(pColumnProvider))
    , fZipSortOrder{TShellColumns::Name().Column, 1}
{
}

void TPerSpecialFolderViewSettings::OpenFolder(const IItemIdListPtr& pFolder, const QString&)
{
    // Recorded so that Slot, GetSortColumns and ReadColumnInfo answer for this folder. Both fields
    // are set before MayRememberColumns, which reads them.
    fSpecialFolder = pFolder->SpecialFolder();
    fArchive = IsArchiveFolder(pFolder);
    fRememberColumns = MayRememberColumns(pFolder);
}

std::size_t TPerSpecialFolderViewSettings::Slot() const
{
    // A value not below the array size uses the SF_UNKNOWN slot that ordinary folders share.
    const auto slot = static_cast<std::size_t>(fSpecialFolder);
    // Not identified (SF_INVALID) counts as not special.
    return slot < fSortColumns.size() ? slot
                                      : static_cast<std::size_t>(TKivShellFolder::SF_UNKNOWN);
}

bool TPerSpecialFolderViewSettings::MayRememberColumns(const IItemIdListPtr& pFolder) const
{
    if (fSpecialFolder == TKivShellFolder::SF_UNKNOWN ||
        fSpecialFolder == TKivShellFolder::SF_INVALID || fArchive)
        return false;
    // Folders that the libraries folder is a parent of are excluded.
    if (TKivItemIdList::IsParentOf(TKivShellFolder::SF_LIBRARIES, pFolder, true))
        return false;
    // Only network lists of depth exactly 2 are excluded; other network depths may remember.
    return !(TKivItemIdList::IsNetworkPidl(pFolder) && pFolder->Depth() == 2);
}

SORTCOLUMN TPerSpecialFolderViewSettings::GetSortColumns() const
{
    // An archive's order lives apart from the slot array, so sorting a zip changes no ordinary
    // folder's shared order.
    return fArchive ? fZipSortOrder : fSortColumns[Slot()];
}

void TPerSpecialFolderViewSettings::SetSortColumns(const SORTCOLUMN& pValue)
{
    (fArchive ? fZipSortOrder : fSortColumns[Slot()]) = pValue;
}

std::vector<TColumnInfo> TPerSpecialFolderViewSettings::ReadColumnInfo()
{
    // A remembered list is returned as stored, without another Name-first pass. An empty one
    // counts as none, so the provider's columns are read and, where allowed, kept.
    if (fRememberColumns && !fColumns[Slot()].empty())
        return fColumns[Slot()];
    std::vector<TColumnInfo> infos = TKivBaseViewSettings::ReadColumnInfo();
    if (fRememberColumns)
        fColumns[Slot()] = infos;
    return infos;
}

void TPerSpecialFolderViewSettings::WriteColumnInfo(const std::vector<TColumnInfo>& pColumns)
{
    // Where nothing may be remembered, the columns are dropped, and the next read gives the
    // provider's columns again.
    if (fRememberColumns)
        fColumns[Slot()] = pColumns;
}

// ---- the kinds ------------------------------------------------------------------------------

IKivViewSettingsPtr CreateViewSettings(TKivPersistViewSettings pKind,
                                       IKivShellColumnProviderPtr pColumnProvider)
{
    // Each enumerator maps to one kind, and the two property bag kinds differ only in the flag
    // passed.
    switch (pKind) {
    case TKivPersistViewSettings::None:
        return std::make_shared<TNoPersistViewSettings>(std::move(pColumnProvider));
    case TKivPersistViewSettings::Temporary:
        return std::make_shared<TPerSpecialFolderViewSettings>(std::move(pColumnProvider));
    case TKivPersistViewSettings::Persistent:
        return std::make_shared<TKivViewSettingsPropertyBag>(false, std::move(pColumnProvider));
    case TKivPersistViewSettings::PersistentSpecialFolder:
        return std::make_shared<TKivViewSettingsPropertyBag>(true, std::move(pColumnProvider));
    }
    // Reached only for a value outside the four enumerators, which falls back to the kind that
    // remembers nothing.
    return std::make_shared<TNoPersistViewSettings>(std::move(pColumnProvider));
}

} // namespace kiv
