/*
 * Answers shell-setting questions and formats names, values and commands for the shell controls.
 * Settings come from the platform registry or its shell-state flags; GetRegistryValue splits a
 * backslash path into key and value name, and without a platform it yields an empty value.
 * Explorer settings can be replaced under a mutex, and a shared default object answers when none
 * was set. GetDisplayName and PrepareForRename both hide or restore extensions using
 * ExtractExtension, the show-extensions setting and a cache of known types per extension that is
 * dropped when the platform generation changes. The remaining helpers wrap clipboard, data-object,
 * icon and command calls.
 */
#include "core/controls/ShellControlHelper.h"

#include "core/base/KivExceptions.h"
#include "core/columns/ShellColumns.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/ItemsDataObject.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/images/ScreenScale.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IIcons.h"
#include "core/platform/IPlatform.h"
#include "core/platform/PropertySystem.h"

#include <QDateTime>
#include <QHash>

#include <mutex>

namespace kiv {

namespace {

using pf::RegistryRoot;

// Ends with a backslash, so an appended value name forms a full path that GetRegistryValue splits
// at its last backslash.
const QString kAdvanced =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\");
// Used whole as one path: the key is everything before the last backslash, and the value name is
// the part after it.
const QString kLibrariesPin = QStringLiteral("Software\\Classes\\CLSID\\{031E4825-7B94-4dc3-B131-"
                                             "E946B44C8DD5}\\System.IsPinnedToNameSpaceTree");
// Passed to ShellShowNamespace as the folder class identifier.
const QString kOneDrive = QStringLiteral("{018D5C66-4533-4307-9B53-224DE2ED1FE6}");

// SHAutoComplete flags.
constexpr std::uint32_t SHACF_FILESYSTEM = 0x1;
constexpr std::uint32_t SHACF_URLALL = 0x2 | 0x4;
constexpr std::uint32_t SHACF_USETAB = 0x8;
constexpr std::uint32_t SHACF_FILESYS_DIRS = 0x20;
constexpr std::uint32_t SHACF_VIRTUAL_NAMESPACE = 0x40;
constexpr std::uint32_t SHACF_AUTOSUGGEST_FORCE_OFF = 0x20000000;
constexpr std::uint32_t SHACF_AUTOAPPEND_FORCE_OFF = 0x80000000;

// Function-local statics are built on first use, so no order of static initialisation across files
// matters.
std::mutex& SettingsLock()
{
    static std::mutex lock;
    return lock;
}

TExplorerSettingsPtr& SettingsSlot() // guarded by SettingsLock()
{
    static TExplorerSettingsPtr settings;
    return settings;
}

// Returns a copy of the pointer taken under the lock, so a concurrent SetExplorerSettings cannot
// free the settings while a caller still uses them.
TExplorerSettingsPtr CurrentSettings()
{
    std::lock_guard lock(SettingsLock());
    if (!SettingsSlot()) {
        static const TExplorerSettingsPtr defaults = std::make_shared<const TExplorerSettings>();
        return defaults;
    }
    return SettingsSlot();
}

// A missing value never equals 1.
bool Equals(const QVariant& pValue, qint64 pNumber)
{
    if (!pValue.isValid())
        return false;
    // A string "1" converts and matches. Text that is not a number leaves ok false, and the result
    // is false.
    bool ok = false;
    const qint64 number = pValue.toLongLong(&ok);
    return ok && number == pNumber;
}

pf::ShellStateFlags ShellState()
{
    // Without a platform, default-constructed flags answer every shell-state question.
    if (!pf::HasPlatform())
        return {};
    return pf::Platform().Registry().ShellState();
}

// The name without the extension (".bashrc" and "name" stay as they are).
QString WithoutExtension(const QString& pName)
{
    // Example: "report.txt" has the extension ".txt" (4 characters), so left(10 - 4) gives
    // "report".
    const QString extension = TShellControlHelper::ExtractExtension(pName);
    return extension.isEmpty() ? pName : pName.left(pName.size() - extension.size());
}

bool IsPlainFolder(const IItemIdListPtr& pList)
{
    // Items that are both a file and a folder count as files here, so their extensions can be
    // hidden.
    return pList->IsFolder() && !TItemIdListHelper::IsFileAndFolder(pList);
}

bool IsDateColumn(const TShellColumnId& pId)
{
    using C = TShellColumns;
    // These columns are formatted as dates by VariantToString even when the value is not a
    // QDateTime.
    return C::IsEqualShellColumnId(pId, C::WriteTime()) ||
           C::IsEqualShellColumnId(pId, C::CreateTime()) ||
           C::IsEqualShellColumnId(pId, C::AccessTime()) ||
           C::IsEqualShellColumnId(pId, C::ItemDate());
}

} // namespace

bool TExplorerSettings::ShellShowAllFolders() const
{
    return Equals(
        TShellControlHelper::GetRegistryValue(kAdvanced + QStringLiteral("NavPaneShowAllFolders"),
                                              RegistryRoot::CurrentUser),
        1);
}

void TShellControlHelper::SetExplorerSettings(TExplorerSettingsPtr pExplorerSettings)
{
    std::lock_guard lock(SettingsLock());
    SettingsSlot() = std::move(pExplorerSettings);
}

bool TShellControlHelper::ShellShowAllFolders()
{
    // Goes through CurrentSettings, so settings installed with SetExplorerSettings answer instead
    // of the defaults.
    return CurrentSettings()->ShellShowAllFolders();
}

bool TShellControlHelper::ShellShowInfoTip()
{
    return ShellState().ShowInfoTip;
}

bool TShellControlHelper::ShellSingleClickActivate()
{
    return !ShellState().DoubleClickInWebView;
}

bool TShellControlHelper::ShellShowExtensions()
{
    return ShellState().ShowExtensions;
}

bool TShellControlHelper::ShellShowLibraries()
{
    // Any non-empty string or non-zero number at that path counts as shown.
    return VarNotNull(GetRegistryValue(kLibrariesPin, RegistryRoot::CurrentUser));
}

bool TShellControlHelper::ShellShowOneDrive()
{
    return ShellShowNamespace(kOneDrive);
}

bool TShellControlHelper::ShellShowFavorites()
{
    // True unless the value is exactly 1, so a missing value means shown.
    return !Equals(
        GetRegistryValue(
            QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HubMode"),
            RegistryRoot::LocalMachine),
        1);
}

bool TShellControlHelper::ShellExpandToCurrentFolder()
{
    return Equals(GetRegistryValue(kAdvanced + QStringLiteral("NavPaneExpandToCurrentFolder"),
                                   RegistryRoot::CurrentUser),
                  1);
}

bool TShellControlHelper::ShellShowNamespace(const QString& pFolderClassGuid)
{
    const QVariant pinned =
        GetRegistryValue(QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + pFolderClassGuid +
                             QStringLiteral("\\System.IsPinnedToNameSpaceTree"),
                         RegistryRoot::CurrentUser);
    const QVariant hidden = GetRegistryValue(
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\NonEnum\\") +
            pFolderClassGuid,
        RegistryRoot::CurrentUser);
    // A missing pinned value gives false; a missing hidden value does not hide.
    return Equals(pinned, 1) && !Equals(hidden, 1);
}

QVariant TShellControlHelper::GetRegistryValue(const QString& pRegistryPath,
                                               pf::RegistryRoot pRootKey)
{
    if (!pf::HasPlatform())
        return {};
    // Example: "A\\B\\Name" gives the key "A\\B" and the name "Name". A path without a backslash
    // gives an empty key and the whole path as the name.
    const qsizetype split = pRegistryPath.lastIndexOf(u'\\');
    const QString key = split < 0 ? QString() : pRegistryPath.left(split);
    const QString name = split < 0 ? pRegistryPath : pRegistryPath.mid(split + 1);
    const pf::RegValue value = pf::Platform().Registry().GetValue(pRootKey, key, name);
    // Only string and 64-bit integer values are mapped. Other kinds give an invalid QVariant,
    // which Equals and VarNotNull treat as absent.
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return QVariant(static_cast<qlonglong>(*number));
    return {};
}

QString TShellControlHelper::ExtractExtension(const QString& pName)
{
    const qsizetype dot = pName.lastIndexOf(u'.');
    // A leading dot marks a hidden file, not an extension; "name." has none either.
    if (dot <= 0 || dot == pName.size() - 1)
        return {};
    // Splits at the last dot and keeps it: "a.tar.gz" gives ".gz".
    return pName.mid(dot);
}

bool TShellControlHelper::IsKnownFileType(const QString& pExtension)
{
    // Fewer than two characters cannot be a dot plus a name, which rules out both "" and ".".
    if (pExtension.size() < 2 || !pf::HasPlatform())
        return false;
    // Lists ask for every item they name: the answers are kept per extension for as long as the
    // platform stays (types are learnt when the program starts, as the icons are).
    static std::mutex lock;
    static QHash<QString, bool> known;   // guarded by lock
    static std::uint64_t generation = 0; // guarded by lock
    const QString key = pExtension.toLower();
    {
        std::lock_guard guard(lock);
        // A newly installed platform, as each test makes, is never answered from the previous
        // platform's cache.
        if (generation != pf::PlatformGeneration()) {
            known.clear();
            generation = pf::PlatformGeneration();
        }
        if (const auto found = known.constFind(key); found != known.constEnd())
            return *found;
    }
    // Asked outside the lock: the registry may read the disk.
    const pf::RegValue type =
        pf::Platform().Registry().GetValue(RegistryRoot::ClassesRoot, key, QString());
    const auto* text = std::get_if<QString>(&type);
    const bool isKnown = text && !text->isEmpty();
    // Two threads may both miss and ask the registry; insert replaces the value, so the later
    // answer stays.
    std::lock_guard guard(lock);
    known.insert(key, isKnown);
    return isKnown;
}

QString TShellControlHelper::GetDisplayName(const IItemIdListPtr& pItemIdList,
                                            TKivFileNameFormat pFileNameFormat, bool pShellNames)
{
    // Without shell names a null item is allowed and gives an empty name, and the item's own name
    // is preferred. The shell-name path below throws on null or invalid items instead.
    if (!pShellNames) {
        if (!pItemIdList)
            return {};
        const QString name = pItemIdList->Name();
        return name.isEmpty() ? pItemIdList->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder)
                              : name;
    }
    if (TItemIdListHelper::IsNullOrInvalid(pItemIdList))
        throw EInvalidArgument(QStringLiteral("pItemIdList is nil or invalid"));
    // Example: with extensions hidden, "report.txt" gives "report" when ".txt" is a known type,
    // while "data.xyz" with an unknown type stays whole.
    if (pFileNameFormat == TKivFileNameFormat::Auto) {
        const QString name = pItemIdList->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
        // The namespace here never hides extensions itself: the user's setting is applied here,
        // to known types only, so that a file nobody can open by type keeps its full name.
        if (ShellShowExtensions() || IsPlainFolder(pItemIdList) ||
            !IsKnownFileType(ExtractExtension(name)))
            return name;
        return WithoutExtension(name);
    }
    // Plain folders always keep their in-folder name, so a folder called "a.b" is never cut to
    // "a".
    if (IsPlainFolder(pItemIdList))
        return pItemIdList->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
    const QString name =
        pItemIdList->DisplayName(TItemIdListDisplayNameFormat::dnfRelativeForAddressBar);
    return pFileNameFormat == TKivFileNameFormat::ExcludeExtensions ? WithoutExtension(name) : name;
}

bool TShellControlHelper::ControlShowsExtensions(TKivFileNameFormat pFileNameFormat)
{
    switch (pFileNameFormat) {
    case TKivFileNameFormat::IncludeExtensions:
        return true;
    case TKivFileNameFormat::ExcludeExtensions:
        return false;
    case TKivFileNameFormat::Auto:
        break;
    }
    // Only Auto defers to the user's shell setting.
    return ShellShowExtensions();
}

bool TShellControlHelper::ControlShowsExtensions(const IKivFileNameFormatControl* pControl)
{
    // A null control is treated as Auto.
    return ControlShowsExtensions(pControl ? pControl->FileNameFormat() : TKivFileNameFormat::Auto);
}

QString TShellControlHelper::PrepareForRename(const QString& pOldName, const QString& pNewName,
                                              const IKivFileNameFormatControl* pControl)
{
    return PrepareForRename(pOldName, pNewName,
                            pControl ? pControl->FileNameFormat() : TKivFileNameFormat::Auto);
}

QString TShellControlHelper::PrepareForRename(const QString& pOldName, const QString& pNewName,
                                              TKivFileNameFormat pFileNameFormat)
{
    // Example: the old name is "report.txt" under ExcludeExtensions and the user types "summary",
    // which gives "summary.txt". "summary.doc" is kept as typed.
    QString name = pNewName;
    const QString oldExtension = ExtractExtension(pOldName);
    // Auto hides only the extensions of known types: one the user saw and deleted stays deleted.
    const bool hidden =
        !oldExtension.isEmpty() && !ControlShowsExtensions(pFileNameFormat) &&
        (pFileNameFormat != TKivFileNameFormat::Auto || IsKnownFileType(oldExtension));
    if (hidden && ExtractExtension(name).isEmpty())
        name += oldExtension;
    // A ".lnk" extension is restored whatever the format: the old name "app.lnk" with the new name
    // "app2" gives "app2.lnk". If the step above already added it, this check finds ".lnk" and
    // adds nothing.
    if (oldExtension.compare(QLatin1String(".lnk"), Qt::CaseInsensitive) == 0 &&
        ExtractExtension(name).compare(QLatin1String(".lnk"), Qt::CaseInsensitive) != 0)
        name += oldExtension;
    return name;
}

int TShellControlHelper::ScaledPixels(int pPixels)
{
    return TScreenScale::ScaledPixels(pPixels);
}

std::uint32_t TShellControlHelper::AutoCompleteFlags(TKivShellAutoCompleteOptions pOptions)
{
    using O = TKivShellAutoCompleteOption;
    // An empty set maps to a fixed combination without SHACF_USETAB. Any other set starts from
    // SHACF_USETAB and adds one group per option present.
    if (pOptions.IsEmpty())
        return SHACF_FILESYSTEM | SHACF_URLALL | SHACF_VIRTUAL_NAMESPACE |
               SHACF_AUTOSUGGEST_FORCE_OFF | SHACF_AUTOAPPEND_FORCE_OFF;
    std::uint32_t flags = SHACF_USETAB;
    if (pOptions.Contains(O::acoFileSystem))
        flags |= SHACF_FILESYSTEM;
    if (pOptions.Contains(O::acoFolderOnly))
        flags |= SHACF_FILESYS_DIRS;
    if (pOptions.Contains(O::acoURL))
        flags |= SHACF_URLALL;
    if (pOptions.Contains(O::acoVirtualNameSpace))
        flags |= SHACF_VIRTUAL_NAMESPACE;
    return flags;
}

QStringList TShellControlHelper::GetFilenamesFromClipboard(bool* pCut)
{
    // Set first, so every early return leaves the caller's flag defined.
    if (pCut)
        *pCut = false;
    pf::IDataObjectPtr data;
    if (!pf::HasPlatform() || pf::Failed(pf::Platform().Clipboard().GetDataObject(data)) || !data)
        return {};
    QByteArray bytes;
    if (pCut)
        *pCut = pf::Succeeded(data->GetData(pf::ClipFormat::PreferredDropEffect, bytes)) &&
                (pf::DropEffectFromBytes(bytes) & pf::DROPEFFECT_MOVE);
    // The same buffer is reused; this read replaces the drop-effect bytes with the file list.
    if (pf::Failed(data->GetData(pf::ClipFormat::HDrop, bytes)))
        return {};
    return TClipboardFiles::ParseDropFiles(bytes);
}

pf::IDataObjectPtr TShellControlHelper::GetDataObjectForMultiFiles(const QStringList& pFiles)
{
    // All or nothing: one path that cannot be resolved, or any exception while creating items,
    // gives null rather than a partial object.
    try {
        std::vector<IItemIdListPtr> items;
        items.reserve(static_cast<std::size_t>(pFiles.size()));
        for (const QString& file : pFiles) {
            IItemIdListPtr item = TKivItemIdList::Create(file);
            if (TItemIdListHelper::IsNullOrInvalid(item))
                return nullptr;
            items.push_back(std::move(item));
        }
        return CreateItemsDataObject(items);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TShellControlHelper::CreateDragHelper(const pf::IDataObjectPtr&) {}

int TShellControlHelper::AssociateIconWithExtension(const QString& pFileExtension,
                                                    const QString& pIconFile, int pIconIndex)
{
    if (pFileExtension.isEmpty() || !pf::HasPlatform())
        return -1;
    // Accepts both "txt" and ".txt", always passing ".txt" on.
    const QString extension =
        pFileExtension.startsWith(u'.') ? pFileExtension : u'.' + pFileExtension;
    pf::IIcons& icons = pf::Platform().Icons();
    if (pf::Failed(icons.SetExtensionIcon(extension, pIconFile, pIconIndex)))
        return -1;
    // Reinitialize, then the cache clear, then the lookup, so the returned small-icon index
    // reflects the new association; any earlier failure returns -1.
    icons.Reinitialize();
    // The caches answer with the old icon otherwise: the new association would show only after
    // a restart.
    TKivSystemImageList::ClearCaches();
    return TKivSystemImageList::GetIndexFromExtension(extension, TKivImageListSize::si_Small,
                                                      false);
}

QString TShellControlHelper::VariantToString(const QVariant& pValue, const TShellColumnId& pId)
{
    // Invalid and null values both show as empty text.
    if (!pValue.isValid() || pValue.isNull())
        return {};
    // Date-typed values and date columns are formatted as dates; a value that is not a valid date
    // shows as empty.
    if (pValue.typeId() == QMetaType::QDateTime || IsDateColumn(pId)) {
        const QDateTime time = pValue.toDateTime();
        return time.isValid() ? pf::FormatDateTime(time) : QString();
    }
    pf::PropVariant value;
    // Values that cannot become a property variant show as empty; the rest are formatted for the
    // column's property key.
    if (!pf::VariantToPropVariant(pValue, value))
        return {};
    return pf::PropertySystem::FormatForDisplay(TShellColumns::ToPropertyKey(pId), value);
}

QString TShellControlHelper::AttributesToString(qint64 pAttributes)
{
    // -1 stands for no attributes and shows as empty.
    if (pAttributes == -1)
        return {};
    return pf::FileAttributesText(static_cast<std::uint32_t>(pAttributes));
}

bool TShellControlHelper::VarNotNull(const QVariant& pValue)
{
    if (!pValue.isValid() || pValue.isNull())
        return false;
    // Strings count by length only, so "0" is true; numeric values count when non-zero, and any
    // other valid non-null value is true.
    if (pValue.typeId() == QMetaType::QString)
        return !pValue.toString().isEmpty();
    bool numeric = false;
    const double number = pValue.toDouble(&numeric);
    if (numeric && pValue.typeId() != QMetaType::QString)
        return number != 0;
    return true;
}

// ---- commands -------------------------------------------------------------------------------

bool TShellControlHelper::DoBeforeShellCommand(const TBeforeCommandFunc& pBeforeCommand,
                                               const TShellCommand& pCommand,
                                               TCommandSource pSource,
                                               const IItemIdListCollectionPtr& pItems)
{
    // With no callback the command always proceeds.
    if (!pBeforeCommand)
        return true;
    TBeforeCommandEventArgs args;
    args.Command = pCommand;
    args.Items = pItems;
    args.CommandSource = pSource;
    // The application sees where the items are, not names relative to a folder it never saw.
    if (const auto* collection = dynamic_cast<const TItemIdListCollection*>(pItems.get());
        collection && collection->Count() > 0 && collection->BaseFolder() &&
        collection->IsRelative(collection->Items().front()))
        args.Items = collection->WithAbsoluteItems();
    pBeforeCommand(args);
    // The callback may set Cancel, and true means the command goes ahead.
    return !args.Cancel;
}

bool TShellControlHelper::DoBeforeShellCommand(const TBeforeCommandFunc& pBeforeCommand,
                                               const QString& pVerb, TCommandSource pSource,
                                               const IItemIdListCollectionPtr& pItems)
{
    return DoBeforeShellCommand(pBeforeCommand, TShellCommand(pVerb), pSource, pItems);
}

bool TShellControlHelper::DoBeforeShellCommand(const TBeforeCommandFunc& pBeforeCommand,
                                               const TShellCommand& pCommand,
                                               TCommandSource pSource, const IItemIdListPtr& pItem)
{
    // A null item leaves the collection empty, so the conversion to absolute items above is
    // skipped and the callback sees no items.
    const std::shared_ptr<TItemIdListCollection> one = TItemIdListCollection::Create();
    if (pItem)
        one->Add(pItem);
    return DoBeforeShellCommand(pBeforeCommand, pCommand, pSource, one);
}

} // namespace kiv
