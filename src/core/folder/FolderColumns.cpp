/*
 * Answers column questions for one shell folder through its pf::IShellFolder2 interface: how many
 * columns it has, their titles, widths, alignments and default states, and the text or typed value
 * of a column for a child object. Both constructors set the same flags and the fFolder2 pointer.
 * Every folder-backed method checks fFolder2 first and answers empty, -1, 0 or the invalid id
 * without it. Objects reach the folder as their last item only, through Relative, so they must be
 * direct children of the folder. Column indices and ids are converted both ways by walking
 * MapColumnToSCID from 0 until it fails, and the free-percentage column is handled apart from the
 * folder's own list.
 */
#include "core/folder/FolderColumns.h"

#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/columns/ShellColumns.h"
#include "core/controls/ShellControlHelper.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellWin32.h"
#include "core/images/ScreenScale.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/LocalTime.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/ShellConstants.h"

namespace kiv {

namespace {

// Folders answer MapColumnToSCID for at most this many columns.
constexpr int kMaxColumns = 320;
// Column widths are given in average characters of 8 pixels; the name column gets 100 more.
constexpr int kPixelsPerChar = 8;
constexpr int kNameColumnExtra = 100;

// Maps the folder's column format value: 1 is right, 2 is centre, and any other value, 0 included,
// is left.
TAlignment AlignmentOf(int pFormat)
{
    switch (pFormat) {
    case 1:
        return TAlignment::taRightJustify;
    case 2:
        return TAlignment::taCenter;
    default:
        return TAlignment::taLeftJustify;
    }
}

// A column counts as shown only when ONBYDEFAULT is set and HIDDEN is clear, so HIDDEN wins when
// both bits are set.
bool ShownByDefault(std::uint32_t pState)
{
    return (pState & pf::shcolstate::ONBYDEFAULT) && !(pState & pf::shcolstate::HIDDEN);
}

// Only write, creation and access times get the UTC-to-local conversion in GetColumnValue; other
// date properties pass through unchanged.
bool IsTimeColumn(const TShellColumnId& pId)
{
    using C = TShellColumns;
    return C::IsEqualShellColumnId(pId, C::WriteTime()) ||
           C::IsEqualShellColumnId(pId, C::CreateTime()) ||
           C::IsEqualShellColumnId(pId, C::AccessTime());
}

} // namespace

// Uses the caller's already bound folder as is. With a null or invalid list it returns before the
// flags and fFolder2 are set, so the object reports invalid even though fFolder holds the
// interface. fSearch is set from the list's dynamic type being TKivSearchFolder.
TFolderColumns::TFolderColumns(const IItemIdListPtr& pFolder, pf::IShellFolderPtr pShellFolder)
    : fFolderList(pFolder)
    , fFolder(std::move(pShellFolder))
{
    if (TItemIdListHelper::IsNullOrInvalid(pFolder) || !fFolder)
        return;
    fSlow = pFolder->IsSlow() || pFolder->HasAttributes(pf::sfgao::ISSLOW);
    fQuickAccess = pFolder->IsSpecialFolder(TKivShellFolder::SF_QUICKACCESS);
    fSearch = dynamic_cast<const TKivSearchFolder*>(pFolder.get()) != nullptr;
    fFolder2 = fFolder->AsFolder2();
    if (!fFolder2)
        TDebugLog::LogMessage(
            QStringLiteral("Could not get IShellFolder2 interface for current folder: ") +
            pFolder->DisplayPath());
}

// Binds the folder from its absolute id list bytes through the platform namespace. Any failure,
// whether there are no bytes, the bind fails or the result is null, clears fFolder, logs, and
// leaves fFolder2 null, so IsValid is false.
TFolderColumns::TFolderColumns(const IItemIdListPtr& pFolder)
    : fFolderList(pFolder)
{
    if (TItemIdListHelper::IsNullOrInvalid(pFolder))
        return;
    // Network places and folders that say so themselves (search results, remote mounts).
    fSlow = pFolder->IsSlow() || pFolder->HasAttributes(pf::sfgao::ISSLOW);
    fQuickAccess = pFolder->IsSpecialFolder(TKivShellFolder::SF_QUICKACCESS);
    const TIdListBuffer bytes = pFolder->WindowsPointer();
    if (!bytes ||
        pf::Failed(pf::Platform().Namespace().BindToFolder(pf::IdSpan(*bytes), fFolder)) ||
        !fFolder) {
        fFolder.reset();
        TDebugLog::LogMessage(
            QStringLiteral("Could not get IShellFolder interface for current folder: ") +
            pFolder->DisplayPath());
        return;
    }
    fFolder2 = fFolder->AsFolder2();
    if (!fFolder2)
        TDebugLog::LogMessage(
            QStringLiteral("Could not get IShellFolder2 interface for current folder: ") +
            pFolder->DisplayPath());
}

// Takes only the last item of the object's absolute list, as a one-item list, which is the form
// the folder's detail calls take for its direct children. A null, invalid or empty list gives an
// empty result, which callers treat as no answer.
pf::IdListBytes TFolderColumns::Relative(const IItemIdListPtr& pObject) const
{
    if (TItemIdListHelper::IsNullOrInvalid(pObject))
        return {};
    const TIdListBuffer bytes = pObject->WindowsPointer();
    if (!bytes || pf::IdSpan(*bytes).IsEmpty())
        return {};
    return pf::idl::LastAsList(pf::IdSpan(*bytes));
}

// A header request needs no object, so a null object is accepted only when pHeader is set.
bool TFolderColumns::IsHeaderOrValid(bool pHeader, const IItemIdListPtr& pObject) const
{
    return pHeader || !TItemIdListHelper::IsNullOrInvalid(pObject);
}

QString TFolderColumns::HeaderText(int pColumnIndex) const
{
    // The folder's own title only: falling back to the column's id would ask for the same
    // column's header again.
    pf::ShellDetails details;
    if (!fFolder2 || pColumnIndex < 0 ||
        pf::Failed(
            fFolder2->GetDetailsOf(nullptr, static_cast<std::uint32_t>(pColumnIndex), details)))
        return {};
    return TitleOf(pColumnIndex, details.Text);
}

// The folder's title is replaced only in a search folder, and only for the ParentFolder column. It
// is replaced by the startup text InFolder, or by the literal when that text is empty. Every other
// column keeps pFolderTitle unchanged.
QString TFolderColumns::TitleOf(int pIndex, const QString& pFolderTitle) const
{
    if (!fSearch || !TShellColumns::IsEqualShellColumnId(GetShColumnIdFromColumnNumber(pIndex),
                                                         TShellColumns::ParentFolder()))
        return pFolderTitle;
    const QString& inFolder = TShellWin32::Startup().Texts.InFolder;
    return inFolder.isEmpty() ? QStringLiteral("In Folder") : inFolder;
}

// In a slow folder, column 0 (the name) stays on the caller's thread and every other index goes to
// a worker. Elsewhere only the SLOW bit decides, and an unknown column has state 0, so it stays
// off the worker.
bool TFolderColumns::NeedsWorker(int pColumnIndex) const
{
    if (fSlow)
        return pColumnIndex != 0;
    return (GetDefaultColumnState(pColumnIndex) & pf::shcolstate::SLOW) != 0;
}

// Counts consecutive indices from 0 until MapColumnToSCID fails; a folder that maps every index
// stops at kMaxColumns, 320.
int TFolderColumns::ColumnCount() const
{
    if (!fFolder2)
        return 0;
    int count = 0;
    pf::PropertyKey key;
    while (count < kMaxColumns &&
           pf::Succeeded(fFolder2->MapColumnToSCID(static_cast<std::uint32_t>(count), key)))
        ++count;
    return count;
}

// Asks the folder's GetDetailsOf first, with a null item for the header and the relative item
// otherwise. Only when that fails is the index mapped to a property id and the id overload asked,
// except for ElementType and Invalid, which give an empty text.
QString TFolderColumns::GetColumnText(int pColumnIndex, bool pHeader,
                                      const IItemIdListPtr& pObject) const
{
    if (pColumnIndex < 0 || !fFolder2 || !IsHeaderOrValid(pHeader, pObject))
        return {};
    // Column 0 of an object comes from the object's own in-folder name, without asking the folder.
    if (pColumnIndex == 0 && !pHeader)
        return pObject->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
    pf::ShellDetails details;
    pf::HResult result = pf::E_FAIL;
    if (pHeader) {
        result = fFolder2->GetDetailsOf(nullptr, static_cast<std::uint32_t>(pColumnIndex), details);
    } else {
        const pf::IdListBytes relative = Relative(pObject);
        if (relative.empty())
            return {};
        const pf::IdSpan span(relative);
        result = fFolder2->GetDetailsOf(&span, static_cast<std::uint32_t>(pColumnIndex), details);
    }
    if (pf::Succeeded(result))
        return pHeader ? TitleOf(pColumnIndex, details.Text) : details.Text;
    const TShellColumnId id = GetShColumnIdFromColumnNumber(pColumnIndex);
    if (TShellColumns::IsEqualShellColumnId(id, TShellColumns::ElementType()) ||
        TShellColumns::IsEqualShellColumnId(id, TShellColumns::Invalid()))
        return {};
    return GetColumnText(id, pHeader, pObject);
}

QString TFolderColumns::GetColumnText(const TShellColumnId& pId, bool pHeader,
                                      const IItemIdListPtr& pObject, QVariant* pValue) const
{
    // Cleared first so that every early return leaves the caller an invalid value.
    if (pValue)
        *pValue = QVariant();
    if (pHeader) {
        // The free-percentage header has no folder column of its own and borrows FreeSize's title:
        // a FreeSize title "Free space" gives "% Free space".
        if (TShellColumns::IsEqualShellColumnId(pId, TShellColumns::KivDriveListFreePercentage()))
            return QStringLiteral("% ") +
                   HeaderText(GetIndexOfShColumnId(TShellColumns::FreeSize()));
        // An id the folder does not list maps to -1, and HeaderText answers "" for it.
        return HeaderText(GetIndexOfShColumnId(pId));
    }
    if (TItemIdListHelper::IsNullOrInvalid(pObject))
        return {};
    if (fQuickAccess) {
        // The entries of Quick access are links: their texts are the targets' own.
        const QString text = pObject->GetShellInformation({pId}, 0, true);
        if (pValue)
            *pValue = text;
        return text;
    }
    const QVariant value = GetColumnValue(pId, pObject);
    if (pValue)
        *pValue = value;
    return TShellControlHelper::VariantToString(value, pId);
}

QVariant TFolderColumns::GetColumnValue(const TShellColumnId& pId,
                                        const IItemIdListPtr& pObject) const
{
    if (TItemIdListHelper::IsNullOrInvalid(pObject))
        return {};
    // ItemDate is read from the object's own properties and needs no folder interface; every other
    // id goes through GetDetailsEx on the relative item.
    if (TShellColumns::IsEqualShellColumnId(pId, TShellColumns::ItemDate()))
        return pObject->GetPropertyValue(pId).FPropertyVariant;
    if (!fFolder2)
        return {};
    const pf::IdListBytes relative = Relative(pObject);
    if (relative.empty())
        return {};
    pf::PropVariant value;
    if (pf::Failed(
            fFolder2->GetDetailsEx(pf::IdSpan(relative), TShellColumns::ToPropertyKey(pId), value)))
        return {};
    QVariant result = pf::PropVariantToVariant(value);
    // Only a QDateTime result of a time column is converted; a time that arrives as any other type
    // passes through as it is.
    if (IsTimeColumn(pId) && result.typeId() == QMetaType::QDateTime)
        result = pf::UtcToLocal(result.toDateTime());
    return result;
}

TShellColumnId TFolderColumns::GetShColumnIdFromColumnNumber(int pColumnNumber) const
{
    // The free-percentage index is checked before the folder, so it resolves even without a folder
    // interface.
    if (pColumnNumber == TShellColumns::kFreePercentageColumn)
        return TShellColumns::KivDriveListFreePercentage();
    pf::PropertyKey key;
    if (!fFolder2 || pColumnNumber < 0 ||
        pf::Failed(fFolder2->MapColumnToSCID(static_cast<std::uint32_t>(pColumnNumber), key)))
        return TShellColumns::Invalid();
    return TShellColumns::FromPropertyKey(key);
}

// A linear scan over MapColumnToSCID, one call per column up to the match. It gives -1 for the
// invalid id, when there is no folder interface, or when the id is not among the folder's columns.
int TFolderColumns::GetIndexOfShColumnId(const TShellColumnId& pId) const
{
    if (TShellColumns::IsEqualShellColumnId(pId, TShellColumns::Invalid()))
        return -1;
    if (TShellColumns::IsEqualShellColumnId(pId, TShellColumns::KivDriveListFreePercentage()))
        return TShellColumns::kFreePercentageColumn;
    if (!fFolder2)
        return -1;
    const pf::PropertyKey wanted = TShellColumns::ToPropertyKey(pId);
    for (int n = 0; n < kMaxColumns; ++n) {
        pf::PropertyKey key;
        if (pf::Failed(fFolder2->MapColumnToSCID(static_cast<std::uint32_t>(n), key)))
            break; // folders number their columns without gaps
        if (key == wanted)
            return n;
    }
    return -1;
}

TAlignment TFolderColumns::GetColumnInfo(int pColumn, int& pWidth) const
{
    pWidth = 120;
    pf::ShellDetails details;
    if (!fFolder2 || pColumn < 0 ||
        pf::Failed(fFolder2->GetDetailsOf(nullptr, static_cast<std::uint32_t>(pColumn), details))) {
        pWidth = 0;
        return TAlignment::taLeftJustify;
    }
    // For example, CharWidth 20 gives ScaledPixels(160), plus 100 for column 0. A failed
    // GetDetailsOf above gives width 0 and left alignment.
    pWidth = TScreenScale::ScaledPixels(details.CharWidth * kPixelsPerChar) +
             (pColumn == 0 ? kNameColumnExtra : 0);
    std::uint32_t state = 0;
    // A failed state read keeps the computed width; only a successful read that is not shown by
    // default sets the width to 0.
    if (pf::Succeeded(
            fFolder2->GetDefaultColumnState(static_cast<std::uint32_t>(pColumn), state)) &&
        !ShownByDefault(state))
        pWidth = 0;
    return AlignmentOf(details.Format);
}

// Unlike the overload above, this width is unscaled, and a negative CharWidth is clamped to 0
// first, so CharWidth 20 at index 0 gives 20*8+100 = 260. A failed GetDetailsOf returns an info
// whose fShellIndex stays -1, which DefaultColumns reads as the end of the list. fFlags and
// fVisibleByDefault stay 0 and false when the state read fails.
TColumnInfo TFolderColumns::GetColumnInfo(int pIndex) const
{
    if (!fFolder2)
        throw EInvalidOperation(
            QStringLiteral("GetColumnInfo() can only be called if a valid folder was set."));
    TColumnInfo info;
    pf::ShellDetails details;
    if (pIndex < 0 ||
        pf::Failed(fFolder2->GetDetailsOf(nullptr, static_cast<std::uint32_t>(pIndex), details)))
        return info;
    info.fShellIndex = pIndex;
    info.fShellColumn = GetShColumnIdFromColumnNumber(pIndex);
    info.fAlignment = AlignmentOf(details.Format);
    info.fWidth = static_cast<unsigned>(std::max(0, details.CharWidth) * kPixelsPerChar +
                                        (pIndex == 0 ? kNameColumnExtra : 0));
    info.fTitle = TitleOf(pIndex, details.Text);
    std::uint32_t state = 0;
    if (pf::Succeeded(fFolder2->GetDefaultColumnState(static_cast<std::uint32_t>(pIndex), state))) {
        info.fFlags = state;
        info.fVisibleByDefault = ShownByDefault(state);
    }
    return info;
}

TColumnInfo TFolderColumns::GetColumnInfo(const TShellColumnId& pId)
{
    TColumnInfo info;
    info.fShellColumn = pId;
    // The free-percentage column gets the title "% " plus the FreeSize property's display name, or
    // "% " alone when the property system lacks it. It is 12 characters wide and uses display type
    // 1.
    if (TShellColumns::IsEqualShellColumnId(pId, TShellColumns::KivDriveListFreePercentage())) {
        const pf::PropertyDescription* free =
            pf::PropertySystem::Find(TShellColumns::ToPropertyKey(TShellColumns::FreeSize()));
        info.fShellIndex = TShellColumns::kFreePercentageColumn;
        info.fTitle = QStringLiteral("% ") + (free ? free->DisplayName : QString());
        info.fWidth = 12 * kPixelsPerChar;
        info.fDisplayType = 1;
        return info;
    }
    // These columns are not tied to a folder, so fShellIndex stays -1 for them.
    const pf::PropertyDescription* description =
        pf::PropertySystem::Find(TShellColumns::ToPropertyKey(pId));
    // An id the property system does not describe returns an info that carries only the id, with
    // an empty title.
    if (!description)
        return info;
    info.fTitle = description->DisplayName;
    info.fWidth = static_cast<unsigned>(description->DefaultColumnWidth * kPixelsPerChar);
    // RIGHTALIGN takes precedence when both alignment flags are set.
    info.fAlignment = (description->ViewFlags & pf::pdvf::RIGHTALIGN) ? TAlignment::taRightJustify
                      : (description->ViewFlags & pf::pdvf::CENTERALIGN)
                          ? TAlignment::taCenter
                          : TAlignment::taLeftJustify;
    info.fVisibleByDefault = (description->ViewFlags & pf::pdvf::SHOWBYDEFAULT) != 0;
    return info;
}

// Any failure gives 0, the same as a column with no bits set, so callers cannot tell an unknown
// column from a plain one.
std::uint32_t TFolderColumns::GetDefaultColumnState(int pColumn) const
{
    std::uint32_t state = 0;
    if (!fFolder2 || pColumn < 0 ||
        pf::Failed(fFolder2->GetDefaultColumnState(static_cast<std::uint32_t>(pColumn), state)))
        return 0;
    return state;
}

std::vector<TColumnInfo> TFolderColumns::DefaultColumns() const
{
    std::vector<TColumnInfo> columns;
    if (!fFolder2)
        return columns;
    // Stops at the first index that GetColumnInfo cannot describe. The fFolder2 check above keeps
    // GetColumnInfo from throwing.
    for (int n = 0; n < kMaxColumns; ++n) {
        TColumnInfo info = GetColumnInfo(n);
        if (info.fShellIndex < 0)
            break;
        columns.push_back(std::move(info));
    }
    return columns;
}

// SF_INVALID and SF_UNKNOWN give no columns, and SF_FILESYSTEMFOLDER is answered with the profile
// folder's columns. Any std::exception thrown while creating the special folder's list or reading
// its columns gives an empty list.
std::vector<TColumnInfo> TFolderColumns::DefaultColumnsOf(TKivShellFolder pKind)
{
    if (pKind == TKivShellFolder::SF_INVALID || pKind == TKivShellFolder::SF_UNKNOWN)
        return {};
    const TKivShellFolder folder =
        pKind == TKivShellFolder::SF_FILESYSTEMFOLDER ? TKivShellFolder::SF_PROFILE : pKind;
    try {
        return TFolderColumns(TKivItemIdList::CreateForSpecialFolder(folder)).DefaultColumns();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace kiv
