/*
 * Keeps a folder's view settings (flags, grouping, icon size, sort, view mode and column widths)
 * as named values in a platform view-state property bag, and packs the sort and column values into
 * little-endian byte records. OpenFolder or OpenDefaults must run first, because they choose the
 * bag and store it. Every getter then goes through Read, which yields an empty value when no bag
 * is open or the read fails. Every setter goes through Write, which throws in those cases instead.
 * OpenFolder finds its folder through BagFolder, which TKivViewSettingsPropertyBag defines so that
 * plain file-system folders can share one bag.
 */
#include "KivViewStatePropertyBag.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"

#include <QtEndian>

#include <array>

namespace kiv {

namespace {

// Names under which values are stored in the bag; each getter and its setter use the same name, so
// a value one writes the other reads back.
const QString kFFlags = QStringLiteral("FFlags");
// The group-by key is kept as two values: the format id as a braced upper-case string and the
// property id as a 32-bit integer.
const QString kGroupByFormatId = QStringLiteral("GroupByKey:FMTID");
const QString kGroupByPropertyId = QStringLiteral("GroupByKey:PID");
const QString kGroupByDirection = QStringLiteral("GroupByDirection");
const QString kGroupView = QStringLiteral("GroupView");
const QString kIconSize = QStringLiteral("IconSize");
const QString kSort = QStringLiteral("Sort");
const QString kMode = QStringLiteral("Mode");
const QString kVid = QStringLiteral("Vid");
const QString kLogicalViewMode = QStringLiteral("LogicalViewMode");
const QString kColInfo = QStringLiteral("ColInfo");
const QString kFolderType = QStringLiteral("FolderType");
// OpenFolder reads FolderType first and this one only as a fallback, and rewrites this one on each
// open.
const QString kSniffedFolderType = QStringLiteral("SniffedFolderType");
// Used when the caller passes an empty name, and always as the name of the user and global default
// bags.
const QString kDefaultBagName = QStringLiteral("Shell");

// ---- little-endian records ----

constexpr int kKeySize = 20;
// A sort record is one 20-byte key followed by a 32-bit direction: 20 + 4 = 24 bytes.
constexpr int kSortRecordSize = 24;
// The header holds the magic (4 bytes), the version (2), ten zero bytes (10), the column count (4)
// and the record size (4): 4 + 2 + 10 + 4 + 4 = 24.
constexpr int kColInfoHeaderSize = 24;
constexpr int kColInfoRecordSize = 24;
constexpr std::uint32_t kColInfoMagic = 0xFDDFDFFDu;
constexpr std::uint16_t kColInfoVersion = 16;

// Appends the four bytes of pValue lowest first, whatever the host byte order.
void AppendU32(QByteArray& pBytes, std::uint32_t pValue)
{
    char buffer[4];
    qToLittleEndian(pValue, buffer);
    pBytes.append(buffer, 4);
}

// No bounds check is made here: the caller must have made sure that pOffset + 4 lies within
// pBytes.
std::uint32_t U32At(const QByteArray& pBytes, qsizetype pOffset)
{
    return qFromLittleEndian<std::uint32_t>(pBytes.constData() + pOffset);
}

// The format id in the published field layout (data1, data2, data3 little-endian, then the
// eight bytes as they are), then the property id.
void AppendKey(QByteArray& pBytes, const TPropertyKey& pKey)
{
    const QUuid& id = pKey.FormatId;
    AppendU32(pBytes, id.data1);
    char buffer[2];
    qToLittleEndian(static_cast<std::uint16_t>(id.data2), buffer);
    pBytes.append(buffer, 2);
    qToLittleEndian(static_cast<std::uint16_t>(id.data3), buffer);
    pBytes.append(buffer, 2);
    // data4 is eight single bytes, so it is copied with no swapping; the key totals 4 + 2 + 2 + 8
    // + 4 = 20 bytes, which is kKeySize.
    pBytes.append(reinterpret_cast<const char*>(id.data4), 8);
    AppendU32(pBytes, pKey.PropertyId);
}

// Reverses AppendKey by reading the 20 bytes at pOffset; the caller must make sure that all 20
// bytes are present.
TPropertyKey KeyAt(const QByteArray& pBytes, qsizetype pOffset)
{
    const auto* data = reinterpret_cast<const uchar*>(pBytes.constData() + pOffset);
    TPropertyKey key;
    key.FormatId =
        QUuid(qFromLittleEndian<std::uint32_t>(data), qFromLittleEndian<std::uint16_t>(data + 4),
              qFromLittleEndian<std::uint16_t>(data + 6), data[8], data[9], data[10], data[11],
              data[12], data[13], data[14], data[15]);
    key.PropertyId = qFromLittleEndian<std::uint32_t>(data + 16);
    return key;
}

// ---- view modes ----

struct TModeValues
{
    TKivViewStyle Style;
    std::int32_t Mode;            // the folder view mode
    std::int32_t LogicalViewMode; // the view's logical mode
    const char16_t* Vid;          // the system's view identifier of the mode
};

// The rows SetViewMode writes from; a style with no row here makes SetViewMode write nothing.
constexpr std::array<TModeValues, 7> kModes = {{
    {TKivViewStyle::vmIcon, 1, 3, u"{0057D0E0-3573-11CF-AE69-08002B2E1262}"},
    {TKivViewStyle::vmSmallIcon, 2, 3, u"{089000C0-3573-11CF-AE69-08002B2E1262}"},
    {TKivViewStyle::vmList, 3, 4, u"{0E1FA5E0-3573-11CF-AE69-08002B2E1262}"},
    {TKivViewStyle::vmDetails, 4, 1, u"{137E7700-3573-11CF-AE69-08002B2E1262}"},
    {TKivViewStyle::vmThumbnail, 5, -1, u"{8BEBB290-52D0-11D0-B7F4-00C04FD706EC}"},
    {TKivViewStyle::vmTile, 6, 2, u"{65F125E5-7BE1-4810-BA9D-D271C8432CE3}"},
    {TKivViewStyle::vmContent, 8, 5, u"{30C2C434-0889-4C8D-985D-A9F71830B0A9}"},
}};

// "Mode" as read, by its value: the modes of views we do not have show as the nearest one we
// do (7 as icons, 9 as small icons), and 0 (none chosen) as icons.
constexpr std::array<TKivViewStyle, 10> kModeStyles = {
    TKivViewStyle::vmIcon,      TKivViewStyle::vmIcon,    TKivViewStyle::vmSmallIcon,
    TKivViewStyle::vmList,      TKivViewStyle::vmDetails, TKivViewStyle::vmThumbnail,
    TKivViewStyle::vmTile,      TKivViewStyle::vmIcon,    TKivViewStyle::vmContent,
    TKivViewStyle::vmSmallIcon,
};
// Used when Mode is missing, not an integer, or outside 0..9; kModeStyles[4] is details, so such a
// folder reads as details.
constexpr std::int32_t kDefaultMode = 4;

} // namespace

// ---- streams --------------------------------------------------------------------------------

namespace viewstream {

// Always writes a one-column stream: the count 1, then the key and the direction, 4 + 24 = 28
// bytes.
QByteArray EncodeSort(const SORTCOLUMN& pColumn)
{
    QByteArray bytes;
    bytes.reserve(4 + kSortRecordSize);
    AppendU32(bytes, 1);
    AppendKey(bytes, pColumn.propkey);
    AppendU32(bytes, static_cast<std::uint32_t>(pColumn.direction));
    return bytes;
}

// Only the first column is read, and any further ones the count announces are ignored. Returns
// nothing when the count is missing, the count is 0, or the stream is under 28 bytes.
std::optional<SORTCOLUMN> DecodeSort(const QByteArray& pBytes)
{
    if (pBytes.size() < 4)
        return std::nullopt;
    const std::uint32_t count = U32At(pBytes, 0);
    if (count == 0 || pBytes.size() < 4 + kSortRecordSize)
        return std::nullopt;
    // The direction is stored as unsigned and cast back, so a written -1 reads as -1.
    return SORTCOLUMN{KeyAt(pBytes, 4), static_cast<std::int32_t>(U32At(pBytes, 4 + kKeySize))};
}

// Writes the 24-byte header, then one 24-byte record per column in order; three columns give 24 +
// 3 × 24 = 96 bytes.
QByteArray EncodeColInfo(const std::vector<TColumnWidth>& pColumns)
{
    QByteArray bytes;
    bytes.reserve(kColInfoHeaderSize +
                  kColInfoRecordSize * static_cast<qsizetype>(pColumns.size()));
    AppendU32(bytes, kColInfoMagic);
    char version[2];
    qToLittleEndian(kColInfoVersion, version);
    bytes.append(version, 2);
    // The padding puts the count at offset 16 and the record size at 20, where DecodeColInfo reads
    // them.
    bytes.append(10, '\0');
    AppendU32(bytes, static_cast<std::uint32_t>(pColumns.size()));
    AppendU32(bytes, kColInfoRecordSize);
    for (const TColumnWidth& column : pColumns) {
        AppendKey(bytes, column.Key);
        AppendU32(bytes, column.Width);
    }
    return bytes;
}

// Returns nothing when the header is short, the magic differs, the record size is under 24, or the
// count needs more records than the bytes hold.
std::optional<std::vector<TColumnWidth>> DecodeColInfo(const QByteArray& pBytes)
{
    if (pBytes.size() < kColInfoHeaderSize || U32At(pBytes, 0) != kColInfoMagic)
        return std::nullopt;
    const std::uint32_t count = U32At(pBytes, 16);
    const std::uint32_t recordSize = U32At(pBytes, 20);
    // A longer record is read as far as it is known; a shorter one cannot hold a column.
    if (recordSize < kColInfoRecordSize)
        return std::nullopt;
    // Counts the whole records that fit after the header: 100 bytes with 32-byte records hold (100
    // - 24) / 32 = 2, so a count of 3 is refused. Dividing, rather than multiplying the count by
    // the size, keeps a huge count from overflowing.
    const auto available =
        static_cast<std::uint64_t>(pBytes.size() - kColInfoHeaderSize) / recordSize;
    if (count > available)
        return std::nullopt;
    std::vector<TColumnWidth> columns;
    columns.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Steps by the stored record size, not by 24: with 32-byte records, record 2 starts at 24
        // + 2 × 32 = 88.
        const qsizetype at = kColInfoHeaderSize + static_cast<qsizetype>(i) * recordSize;
        columns.push_back(TColumnWidth{KeyAt(pBytes, at), U32At(pBytes, at + kKeySize)});
    }
    return columns;
}

} // namespace viewstream

// ---- TKivCustomViewStatePropertyBag ---------------------------------------------------------

TKivCustomViewStatePropertyBag::TKivCustomViewStatePropertyBag(
    IKivShellColumnProviderPtr pColumnProvider)
    : TKivBaseViewSettings(std::move(pColumnProvider))
{
}

// Gives both the text stored as the folder type and the text OpenFolder compares against; Generic,
// and any value not listed, gives "Generic".
QString TKivCustomViewStatePropertyBag::ViewTemplateName(TKivPropertyBagViewTemplate pTemplate)
{
    switch (pTemplate) {
    case TKivPropertyBagViewTemplate::Generic:
        break;
    case TKivPropertyBagViewTemplate::Documents:
        return QStringLiteral("Documents");
    case TKivPropertyBagViewTemplate::Pictures:
        return QStringLiteral("Pictures");
    case TKivPropertyBagViewTemplate::Music:
        return QStringLiteral("Music");
    case TKivPropertyBagViewTemplate::Videos:
        return QStringLiteral("Videos");
    }
    return QStringLiteral("Generic");
}

// OpenFolder appends this id to the bag name to open the typed bag; Generic and values not listed
// share the last id.
QString TKivCustomViewStatePropertyBag::FolderTypeId(TKivPropertyBagViewTemplate pTemplate)
{
    switch (pTemplate) {
    case TKivPropertyBagViewTemplate::Generic:
        break;
    case TKivPropertyBagViewTemplate::Documents:
        return QStringLiteral("{7D49D726-3C21-4F05-99AA-FDC2C9474656}");
    case TKivPropertyBagViewTemplate::Pictures:
        return QStringLiteral("{B3690E58-E961-423B-B687-386EBFD83239}");
    case TKivPropertyBagViewTemplate::Music:
        return QStringLiteral("{94D6DDCC-4A68-4175-A374-BD584A510B78}");
    case TKivPropertyBagViewTemplate::Videos:
        return QStringLiteral("{5FA96407-7E77-483C-AC93-691D05850DE8}");
    }
    return QStringLiteral("{5C4F28B5-F869-4E84-8E60-F11DB97C5CC7}");
}

// Opens the folder's own bag to learn its type and writes that type back into it. It then opens
// the per-type bag, falling back first to user defaults and then to global defaults. The bag
// found, or null if all three attempts fail, becomes fPropertyBag. Throws when the folder has no
// id list or its own bag cannot be opened.
void TKivCustomViewStatePropertyBag::OpenFolder(const IItemIdListPtr& pFolder, const QString& pName)
{
    const IItemIdListPtr folder = BagFolder(pFolder);
    const TIdListBuffer list = folder ? folder->WindowsPointer() : nullptr;
    if (!list)
        throw EWayfoldError(pf::E_INVALIDARG, pFolder);
    const pf::IdSpan span(*list);
    const QString name = pName.isEmpty() ? kDefaultBagName : pName;
    pf::IViewState& viewState = pf::Platform().ViewState();

    pf::IPropertyBagPtr own;
    const pf::HResult opened = viewState.OpenBag(&span, name, pf::viewstate::FOLDER, own);
    // A success code that comes with no bag still counts as failure; E_FAIL is used then, so the
    // thrown error never carries a success code.
    if (pf::Failed(opened) || !own)
        throw EWayfoldError(pf::Failed(opened) ? opened : pf::E_FAIL, pFolder);

    // What the folder holds decides which of the typed bags its settings live in.
    pf::BagValue type;
    // FolderType wins only when it holds text; otherwise SniffedFolderType is read with its result
    // ignored, so type may stay empty.
    if (pf::Failed(own->Read(kFolderType, type)) || !std::holds_alternative<QString>(type))
        own->Read(kSniffedFolderType, type);
    TKivPropertyBagViewTemplate viewTemplate = TKivPropertyBagViewTemplate::Generic;
    if (const auto* text = std::get_if<QString>(&type)) {
        // The match is case-sensitive; text that matches none of the four names leaves Generic.
        for (const auto candidate :
             {TKivPropertyBagViewTemplate::Documents, TKivPropertyBagViewTemplate::Pictures,
              TKivPropertyBagViewTemplate::Music, TKivPropertyBagViewTemplate::Videos}) {
            if (*text == ViewTemplateName(candidate))
                viewTemplate = candidate;
        }
    }
    // The result of this write is not checked.
    own->Write(kSniffedFolderType, ViewTemplateName(viewTemplate));

    pf::IPropertyBagPtr typed;
    // The typed bag's name is the bag name, a backslash, then the type id, for example "Shell", a
    // backslash, and the Pictures id.
    if (pf::Failed(viewState.OpenBag(&span, name + u'\\' + FolderTypeId(viewTemplate),
                                     pf::viewstate::FOLDER, typed)) ||
        !typed) {
        // The reset before each fallback keeps a bag returned alongside a failure code from being
        // used.
        typed.reset();
        if (pf::Failed(
                viewState.OpenBag(nullptr, kDefaultBagName, pf::viewstate::USERDEFAULTS, typed)) ||
            !typed) {
            typed.reset();
            if (pf::Failed(viewState.OpenBag(nullptr, kDefaultBagName,
                                             pf::viewstate::GLOBALDEFAULTS, typed)))
                typed.reset();
        }
    }
    // The fields change only here, after every throw above, so a failed open leaves the earlier
    // bag, name and template in place.
    fViewTemplate = viewTemplate;
    fName = name;
    fPropertyBag = std::move(typed);
}

// Any location other than UserDefaults opens the global defaults. On failure it returns false and
// keeps the earlier bag and name; fViewTemplate is never changed here.
bool TKivCustomViewStatePropertyBag::OpenDefaults(TKivPropertyBagLocation pLocation,
                                                  const QString& pName)
{
    pf::IPropertyBagPtr bag;
    const std::uint32_t flags = pLocation == TKivPropertyBagLocation::UserDefaults
                                    ? pf::viewstate::USERDEFAULTS
                                    : pf::viewstate::GLOBALDEFAULTS;
    const QString name = pName.isEmpty() ? kDefaultBagName : pName;
    if (pf::Failed(pf::Platform().ViewState().OpenBag(nullptr, name, flags, bag)) || !bag)
        return false;
    fName = name;
    fPropertyBag = std::move(bag);
    return true;
}

// The empty value lets each getter fall back to its own default instead of throwing.
pf::BagValue TKivCustomViewStatePropertyBag::Read(const QString& pName) const
{
    pf::BagValue value;
    if (!fPropertyBag || pf::Failed(fPropertyBag->Read(pName, value)))
        return {};
    return value;
}

// Unlike Read, this fails loudly: with no bag it throws EInvalidOperation, and the write's result
// goes to EWayfoldError::Check.
void TKivCustomViewStatePropertyBag::Write(const QString& pName, const pf::BagValue& pValue)
{
    if (!fPropertyBag)
        throw EInvalidOperation(
            QStringLiteral("Cannot write settings: No property bag was opened yet"));
    EWayfoldError::Check(fPropertyBag->Write(pName, pValue));
}

// Only a 32-bit integer counts; a string or bool under the name gives pDefault.
int TKivCustomViewStatePropertyBag::ReadInt(const QString& pName, int pDefault) const
{
    const pf::BagValue value = Read(pName);
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return *number;
    return pDefault;
}

// Accepts a bool, or a 32-bit integer where nonzero means true; anything else, a missing value
// included, gives false.
bool TKivCustomViewStatePropertyBag::ReadBool(const QString& pName) const
{
    const pf::BagValue value = Read(pName);
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag;
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return *number != 0;
    return false;
}

int TKivCustomViewStatePropertyBag::GetFolderFlags() const
{
    return ReadInt(kFFlags, 0);
}

// The two halves are read separately. A missing or non-text format id keeps the one id was built
// with, and non-uuid text gives a null QUuid. A missing property id keeps the built one, because
// that value is passed as the default.
TShellColumnId TKivCustomViewStatePropertyBag::GetGroupBy() const
{
    TShellColumnId id;
    const pf::BagValue format = Read(kGroupByFormatId);
    if (const auto* text = std::get_if<QString>(&format))
        id.Column.FormatId = QUuid::fromString(QStringView(*text));
    id.Column.PropertyId = static_cast<std::uint32_t>(
        ReadInt(kGroupByPropertyId, static_cast<int>(id.Column.PropertyId)));
    return id;
}

bool TKivCustomViewStatePropertyBag::GetGroupByDirection() const
{
    return ReadBool(kGroupByDirection);
}

bool TKivCustomViewStatePropertyBag::GetGroupView() const
{
    return ReadBool(kGroupView);
}

int TKivCustomViewStatePropertyBag::GetViewIconSize() const
{
    return ReadInt(kIconSize, 0);
}

// A missing, non-byte or undecodable Sort value gives a value-initialised SORTCOLUMN.
SORTCOLUMN TKivCustomViewStatePropertyBag::GetSortColumns() const
{
    const pf::BagValue value = Read(kSort);
    if (const auto* bytes = std::get_if<QByteArray>(&value)) {
        if (const std::optional<SORTCOLUMN> column = viewstream::DecodeSort(*bytes))
            return *column;
    }
    return {};
}

// Maps the stored mode through kModeStyles: 7 gives icons, while 12 or -1 fall back to
// kDefaultMode and give details.
TKivViewStyle TKivCustomViewStatePropertyBag::GetViewMode() const
{
    int mode = ReadInt(kMode, kDefaultMode);
    if (mode < 0 || mode >= static_cast<int>(kModeStyles.size()))
        mode = kDefaultMode;
    return kModeStyles[static_cast<std::size_t>(mode)];
}

void TKivCustomViewStatePropertyBag::SetFolderFlags(int pValue)
{
    Write(kFFlags, std::int32_t(pValue));
}

void TKivCustomViewStatePropertyBag::SetGroupBy(const TShellColumnId& pValue)
{
    // Writes the upper-case braced form, which GetGroupBy parses back with QUuid::fromString.
    Write(kGroupByFormatId, pValue.Column.FormatId.toString(QUuid::WithBraces).toUpper());
    Write(kGroupByPropertyId, static_cast<std::int32_t>(pValue.Column.PropertyId));
}

void TKivCustomViewStatePropertyBag::SetGroupByDirection(bool pValue)
{
    Write(kGroupByDirection, pValue);
}

void TKivCustomViewStatePropertyBag::SetGroupView(bool pValue)
{
    Write(kGroupView, pValue);
}

void TKivCustomViewStatePropertyBag::SetViewIconSize(int pValue)
{
    Write(kIconSize, std::int32_t(pValue));
}

void TKivCustomViewStatePropertyBag::SetSortColumns(const SORTCOLUMN& pValue)
{
    Write(kSort, viewstream::EncodeSort(pValue));
}

// Writes the mode, the view id and the logical mode, in that order, from the matching row. If a
// later write throws, the earlier ones stay stored.
void TKivCustomViewStatePropertyBag::SetViewMode(TKivViewStyle pValue)
{
    for (const TModeValues& mode : kModes) {
        if (mode.Style != pValue)
            continue;
        Write(kMode, mode.Mode);
        Write(kVid, QString::fromUtf16(mode.Vid));
        Write(kLogicalViewMode, mode.LogicalViewMode);
        return;
    }
}

// With no readable ColInfo stream, it uses the base class's reading. An empty stream gives the
// provider's columns. Otherwise the provider looks up each stored key for fFolderIdList, the
// stored width is applied, and MoveNameFirst reorders the result.
std::vector<TColumnInfo> TKivCustomViewStatePropertyBag::ReadColumnInfo()
{
    const pf::BagValue value = Read(kColInfo);
    const auto* bytes = std::get_if<QByteArray>(&value);
    const std::optional<std::vector<viewstream::TColumnWidth>> stored =
        bytes ? viewstream::DecodeColInfo(*bytes) : std::nullopt;
    if (!stored)
        return TKivBaseViewSettings::ReadColumnInfo();
    if (stored->empty())
        return ProviderColumns();
    std::vector<TColumnInfo> infos;
    infos.reserve(stored->size());
    for (const viewstream::TColumnWidth& column : *stored) {
        TColumnInfo info =
            fColumnProvider->GetColumnInfo(fFolderIdList, TShellColumnId{column.Key});
        info.fWidth = column.Width;
        infos.push_back(std::move(info));
    }
    MoveNameFirst(infos);
    return infos;
}

void TKivCustomViewStatePropertyBag::WriteColumnInfo(const std::vector<TColumnInfo>& pColumns)
{
    // An empty list writes nothing, so what is stored stays; an empty stream would otherwise be
    // read back as the provider's columns.
    if (pColumns.empty())
        return;
    std::vector<viewstream::TColumnWidth> widths;
    widths.reserve(pColumns.size());
    for (const TColumnInfo& info : pColumns)
        widths.push_back(viewstream::TColumnWidth{info.fShellColumn.Column, info.fWidth});
    Write(kColInfo, viewstream::EncodeColInfo(widths));
}

// ---- TKivViewSettingsPropertyBag ------------------------------------------------------------

TKivViewSettingsPropertyBag::TKivViewSettingsPropertyBag(bool pPerSpecialFolder,
                                                         IKivShellColumnProviderPtr pColumnProvider)
    : TKivCustomViewStatePropertyBag(std::move(pColumnProvider))
    , fPerSpecialFolder(pPerSpecialFolder)
{
}

// Returns pFolder unchanged unless the per-special-folder option is on and pFolder is a plain
// file-system folder that is neither an archive nor under the libraries. pFolder must not be null.
IItemIdListPtr TKivViewSettingsPropertyBag::BagFolder(const IItemIdListPtr& pFolder) const
{
    if (!fPerSpecialFolder || pFolder->SpecialFolder() != TKivShellFolder::SF_FILESYSTEMFOLDER ||
        IsArchiveFolder(pFolder) ||
        TKivItemIdList::IsParentOf(TKivShellFolder::SF_LIBRARIES, pFolder, true))
        return pFolder;
    // Every ordinary folder shares the bag of the temporary folder.
    QString temp = pf::Platform().FileSystem().GetTempPath();
    // Drops trailing slashes but keeps a lone one: "/tmp/" gives "/tmp", and "/" stays "/".
    while (temp.size() > 1 && temp.endsWith(u'/'))
        temp.chop(1);
    return TKivItemIdList::Create(temp);
}

} // namespace kiv
