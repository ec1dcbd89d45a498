/*
 * Gathers what the details pane shows of one object: its header path, whether it is a drive, and
 * one row per property. TDetailsObject::Of finds, by dynamic casts, every interface of the one
 * object it is given. Gather can first read the item anew from its path, then takes the header and
 * preview text, then walks the requested columns (the drive columns for a drive). For each column
 * it asks the formatter for text, or the file system for permissions, and drops rows whose text is
 * empty. A stop callback checked before each row turns the whole result empty.
 */
#include "core/preview/DetailsFacts.h"

#include "core/columns/ShellColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/PropertySystem.h"

namespace kiv {

namespace {

// Every interface the object behind pObject offers.
template <typename T> TDetailsObject InterfacesOf(const std::shared_ptr<const T>& pObject)
{
    // Each cast is null where the object lacks that interface; a list that is also a formatter
    // fills both fields from the same pointer.
    TDetailsObject object;
    object.ItemIdList = std::dynamic_pointer_cast<const IItemIdList>(pObject);
    object.Formatter = std::dynamic_pointer_cast<const IMetaDataFormatter>(pObject);
    object.TemporaryFile = std::dynamic_pointer_cast<const ITemporaryFile>(pObject);
    return object;
}

} // namespace

// All three overloads go through the same casts, so whichever interface the caller holds, the
// result names every interface the object offers.
TDetailsObject TDetailsObject::Of(const IItemIdListPtr& pList)
{
    return InterfacesOf(pList);
}

TDetailsObject TDetailsObject::Of(const std::shared_ptr<const IMetaDataFormatter>& pFormatter)
{
    return InterfacesOf(pFormatter);
}

TDetailsObject TDetailsObject::Of(const std::shared_ptr<const ITemporaryFile>& pFile)
{
    return InterfacesOf(pFile);
}

std::vector<TShellColumnId> TDetailsFacts::DefaultMetaData()
{
    using C = TShellColumns;
    return {C::ParentFolder(), C::Size(),   C::ElementType(),     C::WriteTime(),  C::CreateTime(),
            C::Author(),       C::FileDescription(), C::Keywords(), C::FileVersion()};
}

std::vector<TShellColumnId> TDetailsFacts::HostMetaData()
{
    using C = TShellColumns;
    return {C::StorageType(), C::Owner(), C::Permissions(), C::Image_Dimensions()};
}

std::vector<TShellColumnId> TDetailsFacts::DriveMetaData()
{
    using C = TShellColumns;
    return {C::Name(), C::FullCapacity(), C::FreeSize(), C::FileSystem()};
}

bool TDetailsFacts::IsDriveItem(const IItemIdListPtr& pList)
{
    // A list of depth zero has no parent to test, so it is never a drive.
    if (!pList || pList->IsInvalid() || pList->Depth() == 0)
        return false;
    const IItemIdListPtr parent = pList->GetParent();
    // A direct child of the Drives folder, that is, a mount under This PC.
    if (parent->IsSpecialFolder(TKivShellFolder::SF_DRIVES))
        return true;
    // A share is a child of a host, which is a child of the Network folder.
    if (TKivItemIdList::IsNetworkPidl(pList) && parent->Depth() > 0 &&
        parent->GetParent()->IsSpecialFolder(TKivShellFolder::SF_NETWORK))
        return true;
    // A file is never a drive; the listing's snapshot says so without the mount table.
    const QString path = pList->Path();
    // Only absolute folder paths go on to the mount table; anything else has already failed the
    // earlier tests.
    if (!path.startsWith(u'/') || !pList->IsFolder())
        return false;
    pf::IFileSystem& files = pf::Platform().FileSystem();
    // "/mnt/usb" is a drive when its mount's path is "/mnt/usb" itself; "/mnt/usb/photos" has the
    // same mount but a different path, so it is no drive.
    return files.IsVolumeRoot(path) || files.MountOf(path).MountPath == path;
}

QString TDetailsFacts::RowText(const TShellColumnId& pColumn, const QString& pText)
{
    QString text = pText.trimmed();
    // Only the parent folder column gets the slash, and only for path text: "/home/a" becomes
    // "/home/a/", while "/home/a/" stays as it is.
    if (TShellColumns::IsEqualShellColumnId(pColumn, TShellColumns::ParentFolder()) &&
        IsPathText(text) && !text.endsWith(u'/'))
        text += u'/';
    return text;
}

bool TDetailsFacts::IsPathText(const QString& pText)
{
    return pText.startsWith(u'/');
}

QString TDetailsFacts::PermissionsText(const pf::FileAccess& pAccess)
{
    // Bits 8 down to 0 pick letters by (8 - shift) % 3, repeating r, w, x: 0644 is 110 100 100,
    // giving "rw-r--r--". Bits above bit 8 are never read.
    static const char kLetters[] = "rwx";
    QString bits;
    for (int shift = 8; shift >= 0; --shift)
        bits += (pAccess.Mode >> shift) & 1u ? QChar(kLetters[(8 - shift) % 3]) : QChar(u'-');
    // An empty group adds no trailing space.
    return pAccess.Group.isEmpty() ? bits : bits + u' ' + pAccess.Group;
}

QString TDetailsFacts::DisplayName(const TShellColumnId& pColumn)
{
    const pf::PropertyKey key = TShellColumns::ToPropertyKey(pColumn);
    if (const pf::PropertyDescription* description = pf::PropertySystem::Find(key))
        return description->DisplayName;
    // Without a description the key is shown as the format id in braces, a space and the property
    // id.
    return pColumn.Column.FormatId.toString(QUuid::WithBraces) + u' ' +
           QString::number(pColumn.Column.PropertyId);
}

namespace {

// The text of one column: the host's permissions from the file system, the rest from the
// object's formatter.
QString ColumnText(const TDetailsObject& pObject, const TShellColumnId& pColumn)
{
    // Permissions come from the file system, not the formatter; with no path or a failed GetAccess
    // the text is empty and Gather drops the row.
    if (TShellColumns::IsEqualShellColumnId(pColumn, TShellColumns::Permissions())) {
        const QString path = pObject.ItemIdList ? pObject.ItemIdList->Path() : QString();
        pf::FileAccess access;
        if (path.isEmpty() || pf::Failed(pf::Platform().FileSystem().GetAccess(path, access)))
            return {};
        return TDetailsFacts::PermissionsText(access);
    }
    return pObject.Formatter ? pObject.Formatter->GetFormattedText(pColumn) : QString();
}

// The object read anew from its path: the listing's snapshot of a file that changed is stale.
TDetailsObject FreshObject(const TDetailsObject& pObject)
{
    const QString path = pObject.ItemIdList ? pObject.ItemIdList->Path() : QString();
    if (path.isEmpty())
        return pObject;
    // Builds a new list from the path alone, so nothing of the listing's snapshot is kept.
    const IItemIdListPtr fresh = TKivItemIdList::Create(path);
    // When the path no longer makes a valid list, the snapshot is kept rather than showing
    // nothing.
    if (!fresh || fresh->IsInvalid())
        return pObject;
    // The copy keeps TemporaryFile; both the list and the formatter become the fresh list, even
    // when the snapshot had no formatter.
    TDetailsObject object = pObject;
    object.ItemIdList = fresh;
    object.Formatter = fresh;
    return object;
}

} // namespace

TDetailsFacts TDetailsFacts::Gather(const TRequest& pRequest,
                                    const std::function<bool()>& pStopped)
{
    TDetailsFacts facts;
    const TDetailsObject object = pRequest.Fresh ? FreshObject(pRequest.Object) : pRequest.Object;
    // A null pStopped never stops the gather.
    const auto stopped = [&pStopped] { return pStopped && pStopped(); };
    // The list's path wins; the formatter's text for the header column is used only for an object
    // with no list.
    if (object.ItemIdList) {
        facts.HeaderPath = object.ItemIdList->Path();
        facts.IsDrive = IsDriveItem(object.ItemIdList);
    } else if (object.Formatter) {
        facts.HeaderPath = object.Formatter->GetFormattedText(pRequest.HeaderMetaData).trimmed();
    }
    // With SharePoint preview the preview text is the large thumbnail address; otherwise it
    // repeats the header path.
    if (pRequest.WantPreviewText && object.Formatter)
        facts.PreviewText =
            pRequest.SupportsSharepointPreview
                ? object.Formatter->GetFormattedText(TShellColumns::ThumbnailLargeUri()).trimmed()
                : facts.HeaderPath;
    // Without a formatter there are no rows, but the header path and drive flag already set are
    // returned.
    if (!object.Formatter)
        return facts;
    // A drive always shows the drive columns and ignores the requested ones.
    const std::vector<TShellColumnId> columns =
        facts.IsDrive ? DriveMetaData() : pRequest.MetaData;
    for (const TShellColumnId& column : columns) {
        // Checked before every row; once stopped, the rows built so far and the header are all
        // discarded.
        if (stopped())
            return {};
        const QString text = RowText(column, ColumnText(object, column));
        // Empty texts, such as a column the formatter cannot fill or unreadable permissions, leave
        // no row.
        if (text.isEmpty())
            continue;
        facts.Rows.push_back(TDetailsRow{column, DisplayName(column), text, IsPathText(text)});
    }
    return facts;
}

} // namespace kiv
