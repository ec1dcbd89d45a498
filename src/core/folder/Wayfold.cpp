/*
 * Holds one folder, as its item id list and its bound shell folder, and within it a current object
 * kept as item bytes; the relative and absolute lists are built from those bytes on demand and
 * cached. Next walks the folder's enumerator and skips objects that the file-system-only setting
 * or the filter rejects. Next with a notifier lists synchronously, starts a background work item
 * from the beginning, or hands an enumeration already running to a worker once the listing budget
 * is spent. Setting a folder drops every cache tied to the old one and clears the current object.
 * Commands pass the event handlers before they run on the multi-object collection or on the
 * current object.
 */
#include "core/folder/Wayfold.h"

#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/base/KivVersion.h"
#include "core/folder/EnumerateAsync.h"
#include "core/folder/PathMatchSpec.h"
#include "core/folder/ShellFolderEnumeratorWorkItem.h"
#include "core/idlist/ItemsDataObject.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IRegistry.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "core/thumbnail/KivShellThumbnail.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kiv {

using pf::Failed;
using pf::Succeeded;
using F = TKivShellFolder;
using N = TItemIdListDisplayNameFormat;

namespace {

// The class name goes into exception messages and is what Version is asked about.
constexpr QStringView kClassName = u"TWayfold";
// Platform results whose low 16 bits lie in this range are system errors worth reporting;
// anything else ends an enumeration silently.
constexpr std::uint32_t kFirstReportedCode = 3;
constexpr std::uint32_t kLastReportedCode = 12175;
// The free-space answer of a drive locked by volume encryption.
constexpr pf::HResult kVolumeLocked = pf::MakeHResult(0x80310000u);
// A rename shows its new name in the folder a moment later on some file systems: read once
// more after this pause.
constexpr std::chrono::milliseconds kRenameSettleTime{300};

// Compares the low 16 bits of a failed result with the reported range. A failure with code 5 is
// reported, one with code 16389 ends the enumeration quietly, and a success is never reported.
bool IsReportedFailure(pf::HResult pResult)
{
    const std::uint32_t code = pf::HResultCode(pResult);
    return Failed(pResult) && code >= kFirstReportedCode && code <= kLastReportedCode;
}

// Null and invalid lists both count as not valid.
bool IsValid(const IItemIdListPtr& pList)
{
    return pList && !pList->IsInvalid();
}

// "search-ms:" after quotes and trailing blanks are removed.
bool IsSearchLocation(QString pPath)
{
    // Quotes are removed wherever they stand, so "\"search-ms:x\"  " is recognised as a search
    // location.
    pPath.remove(u'"');
    while (pPath.endsWith(u' '))
        pPath.chop(1);
    return pPath.startsWith(QLatin1String("search-ms:"), Qt::CaseInsensitive);
}

// Takes the text after the last "/": "/share/first/f000" gives "f000", a path without "/" comes
// back whole, and one ending in "/" gives an empty name.
QString FileNameOf(const QString& pPath)
{
    const qsizetype slash = pPath.lastIndexOf(u'/');
    return slash < 0 ? pPath : pPath.mid(slash + 1);
}

// The extension includes its dot, so "a.tar.gz" gives ".gz". A name with no dot, or with only a
// leading one such as ".profile", has none.
QString ExtensionOf(const QString& pName)
{
    const qsizetype dot = pName.lastIndexOf(u'.');
    return dot <= 0 ? QString() : pName.mid(dot);
}

// An empty path stays empty rather than becoming "/".
QString WithTrailingDelimiter(const QString& pPath)
{
    return pPath.isEmpty() || pPath.endsWith(u'/') ? pPath : pPath + u'/';
}

// Binds the folder that pList names. A null list, or one without Windows bytes, fails as path not
// found; a bind that reports success but gives no folder fails as E_FAIL.
pf::IShellFolderPtr BindFolderOf(const IItemIdListPtr& pList)
{
    const TIdListBuffer list = pList ? pList->WindowsPointer() : nullptr;
    if (!list)
        throw EWayfoldError(pf::HResultFromWin32(pf::win32::ERROR_PATH_NOT_FOUND), pList);
    pf::IShellFolderPtr folder;
    const pf::HResult result = pf::Platform().Namespace().BindToFolder(pf::IdSpan(*list), folder);
    if (Failed(result) || !folder)
        throw EWayfoldError(EWayfoldError::CodeOfResult(Failed(result) ? result : pf::E_FAIL),
                            pList);
    return folder;
}

} // namespace

// ---- creation -------------------------------------------------------------------------------

TWayfold::TWayfold() = default;

// A component that goes away terminates the background listing it started, so its notifier gets
// nothing more from that listing.
TWayfold::~TWayfold()
{
    CancelBackgroundEnumeration();
}

// Copies the settings, the filter and the event handlers, and shares the folder list and its bound
// folder. The enumerator, the current object and the cached columns, kind and multi-object
// collection are not copied, and every other field keeps a new component's value. HandOverListing
// moves the enumerator into the copy afterwards.
std::unique_ptr<TWayfold> TWayfold::CreateCopy(const TWayfold& pSource)
{
    auto copy = std::make_unique<TWayfold>();
    copy->fOwnerWindow = pSource.fOwnerWindow;
    copy->fOwner = pSource.fOwner;
    copy->fShowErrorMessages = pSource.fShowErrorMessages;
    copy->fFileSystemOnly = pSource.fFileSystemOnly;
    copy->fReadOnly = pSource.fReadOnly;
    copy->fAsyncContextMenuOperations = pSource.fAsyncContextMenuOperations;
    copy->fShowContextMenuOnTop = pSource.fShowContextMenuOnTop;
    copy->fForNavigation = pSource.fForNavigation;
    copy->fProbeWait = pSource.fProbeWait;
    copy->fAcceptSearchFolderPaths = pSource.fAcceptSearchFolderPaths;
    copy->fFilter = pSource.fFilter;
    if (pSource.fFolderIdList) {
        // The list object is shared (lists are immutable); the copy binds its own folder.
        copy->fFolderIdList = pSource.fFolderIdList;
        copy->fShellFolder = pSource.fShellFolder;
    }
    copy->OnRename = pSource.OnRename;
    copy->OnContextMenuSelect = pSource.OnContextMenuSelect;
    copy->OnBeforeCommand = pSource.OnBeforeCommand;
    copy->OnBeforeShellCommand = pSource.OnBeforeShellCommand;
    copy->OnAsyncSlice = pSource.OnAsyncSlice;
    return copy;
}

// The object's parent becomes the folder and the object becomes the current object
// (SetAbsoluteItemIdList). A path that parses to the desktop leaves the desktop as folder, with no
// object.
std::unique_ptr<TWayfold> TWayfold::CreateForPath(const QString& pObjectPath)
{
    auto component = std::make_unique<TWayfold>();
    component->SetAbsoluteItemIdList(TKivItemIdList::Parse(pObjectPath));
    return component;
}

std::unique_ptr<TWayfold> TWayfold::CreateForList(const IItemIdListPtr& pAbsoluteList)
{
    auto component = std::make_unique<TWayfold>();
    component->SetAbsoluteItemIdList(pAbsoluteList);
    return component;
}

QString TWayfold::Version() const
{
    return ComponentVersion(kClassName);
}

// ---- the folder -----------------------------------------------------------------------------

void TWayfold::DropFolder()
{
    // Drops everything derived from the bound folder, including a running enumerator. The folder
    // list and the current object stay for the caller to replace.
    fShellFolder.reset();
    fColumns.reset();
    fColumnsFolder.reset();
    fObjects.reset();
    fMultiObjects.reset();
    fFolderKind.reset();
}

// A null list empties the component. An invalid list, or a search location deeper than one level
// while fAcceptSearchFolderPaths is off, throws before anything changes. Binding is tried at once,
// but a failure only shows on first use.
void TWayfold::SetFolderIdList(const IItemIdListPtr& pList)
{
    if (!pList) {
        DropFolder();
        fFolderIdList.reset();
        ClearObject();
        return;
    }
    if (pList->IsInvalid())
        throw EWayfoldError(pf::HResult(pf::win32::ERROR_PATH_NOT_FOUND), pList);
    if (!fAcceptSearchFolderPaths && pList->Depth() > 1 && IsSearchLocation(pList->DisplayPath()))
        throw EWayfoldError(pf::HResult(pf::win32::ERROR_PATH_NOT_FOUND), pList);
    // The same list pointer keeps the bound folder and the caches and only restarts the
    // enumeration; an equal list held in another object counts as new.
    if (pList == fFolderIdList) {
        fObjects.reset();
        ClearObject();
        return;
    }
    DropFolder();
    fFolderIdList = pList;
    try {
        ShellFolder();
    } catch (const EWayfoldError&) {
        // Bound again on first use, where the failure then shows.
    }
    ClearObject();
}

pf::IShellFolderPtr TWayfold::ShellFolder()
{
    // A list with a null fShellFolder means the folder is not bound yet; without a list the answer
    // is null.
    if (fShellFolder || !fFolderIdList)
        return fShellFolder;
    try {
        fShellFolder = BindFolderOf(fFolderIdList);
    } catch (const EWayfoldError&) {
        fFolderKind.reset();
        // A list of depth 0 that fails to bind falls back to the desktop, and the list is replaced
        // with the desktop's own.
        if (fFolderIdList->Depth() == 0) {
            fShellFolder = pf::Platform().Namespace().Desktop();
            fFolderIdList = TKivItemIdList::CreateForSpecialFolder(F::SF_DESKTOP, true);
            return fShellFolder;
        }
        // Otherwise a link's target is bound instead and becomes the folder list. With no valid
        // target, or a target that is the list itself, the original failure is rethrown; a failure
        // to bind the target propagates from here.
        const IItemIdListPtr target = fFolderIdList->LinkTarget();
        if (!IsValid(target) || target == fFolderIdList)
            throw;
        fShellFolder = BindFolderOf(target);
        fFolderIdList = target;
    }
    return fShellFolder;
}

// Installs a folder object directly and drops the caches built from the old one. The folder list
// is taken from the folder only when none is set: an existing list is kept as it is, and a failing
// GetCurFolder leaves no list.
void TWayfold::SetShellFolder(const pf::IShellFolderPtr& pFolder)
{
    fShellFolder = pFolder;
    fObjects.reset();
    fMultiObjects.reset();
    fFolderKind.reset();
    fColumns.reset();
    fColumnsFolder.reset();
    if (!fFolderIdList && pFolder) {
        pf::IdListBytes list;
        if (Succeeded(pFolder->GetCurFolder(list)))
            fFolderIdList = TKivItemIdList::Create(std::move(list));
        ClearObject();
    }
}

// Adds a trailing "/": a folder at "/share/first" gives "/share/first/". No folder gives an empty
// string.
QString TWayfold::Folder() const
{
    return fFolderIdList ? WithTrailingDelimiter(fFolderIdList->Path()) : QString();
}

// The same path leaves the folder, its enumerator and its current object untouched. An empty value
// always goes on to Create.
void TWayfold::SetFolder(const QString& pValue)
{
    // Names that differ only in letter case are different folders on this host's file systems.
    if (!pValue.isEmpty() &&
        TKivItemIdList::SamePath(pValue, Folder(), TKivItemIdList::HostIsCaseSensitive()))
        return;
    SetFolderIdList(TKivItemIdList::Create(pValue, nullptr, fOwnerWindow));
}

TKivShellFolder TWayfold::SpecialFolder() const
{
    return fFolderIdList ? fFolderIdList->SpecialFolder() : F::SF_INVALID;
}

void TWayfold::SetSpecialFolder(TKivShellFolder pValue)
{
    // Asking for the kind already in place only clears the current object.
    if (fFolderIdList && pValue == SpecialFolder()) {
        ClearObject();
        return;
    }
    // While fLoading is set, SF_FILESYSTEMFOLDER is ignored and the folder stays as it is.
    if (fLoading && pValue == F::SF_FILESYSTEMFOLDER)
        return;
    SetFolderIdList(TKivItemIdList::CreateForSpecialFolder(pValue, true));
}

// ---- the current object ---------------------------------------------------------------------

void TWayfold::SetCurrentItem(pf::IdListBytes pItem)
{
    // New bytes invalidate the lists built from the old ones and the cached subfolder answer.
    fItem = std::move(pItem);
    fHasItem = true;
    fItemIdList.reset();
    fAbsoluteIdList.reset();
    fHasSubFolders = THasSubFolders::hsfUnknown;
}

void TWayfold::ClearObject()
{
    fItem.clear();
    fHasItem = false;
    fItemIdList.reset();
    fAbsoluteIdList.reset();
    fHasSubFolders = THasSubFolders::hsfUnknown;
}

// Built from the item bytes on first use and cached. Without an object it returns the list last
// stored by SetItemIdList, or else the invalid list.
IItemIdListPtr TWayfold::ItemIdList() const
{
    if (!fHasItem)
        return fItemIdList ? fItemIdList : InvalidItemIdList();
    if (!fItemIdList)
        fItemIdList = TKivItemIdList::Create(fItem);
    return fItemIdList;
}

void TWayfold::SetItemIdList(const IItemIdListPtr& pList)
{
    // A list that is invalid or has no Windows bytes is only stored. There is then no current
    // object, so AbsoluteItemIdList answers with the folder list.
    ClearObject();
    const TIdListBuffer list = IsValid(pList) ? pList->WindowsPointer() : nullptr;
    if (!list) {
        fItemIdList = pList;
        return;
    }
    SetCurrentItem(*list);
    fItemIdList = pList;
}

IItemIdListPtr TWayfold::AbsoluteItemIdList() const
{
    // Example: folder /share/first with object f000 gives /share/first/f000, cached until the
    // object changes. Without an object the folder list itself comes back, and null when there is
    // no folder.
    if (fAbsoluteIdList)
        return fAbsoluteIdList;
    if (!fHasItem || !fFolderIdList)
        return fFolderIdList;
    fAbsoluteIdList = fFolderIdList->Concat(ItemIdList());
    return fAbsoluteIdList;
}

// By value: callers pass the component's own lists (SelectParent gives the folder list), which
// this replaces.
void TWayfold::SetAbsoluteItemIdList(IItemIdListPtr pList)
{
    // A null list is an argument error; an invalid one is a path-not-found error that carries its
    // path.
    if (!pList)
        throw EInvalidArgument(QStringLiteral("\"nil\" is not a valid value that can be assigned "
                                              "to TWayfold.AbsoluteItemIdList"));
    if (pList->IsInvalid())
        throw EWayfoldError(pf::HResult(pf::win32::ERROR_PATH_NOT_FOUND),
                            QStringLiteral("\r\n") + pList->Path());
    // The desktop has no parent: it becomes the folder, with no current object.
    if (pList->Depth() == 0) {
        SetSpecialFolder(F::SF_DESKTOP);
        return;
    }
    const TIdListBuffer list = pList->WindowsPointer();
    pf::IShellFolderPtr parent;
    pf::IdListBytes last;
    // The parent is bound before anything is dropped, so a failure leaves the component as it was.
    EWayfoldError::Check(pf::Platform().Namespace().BindToParent(pf::IdSpan(*list), parent, last));
    DropFolder();
    // Example: a list of depth 3 gives a folder made of its first 2 ids, with the third id as
    // current object. The absolute list is cached as given.
    fFolderIdList = pList->GetStartItemIdList(pList->Depth() - 1);
    fShellFolder = parent;
    SetCurrentItem(std::move(last));
    fAbsoluteIdList = pList;
}

QString TWayfold::ObjectName() const
{
    if (!fFolderIdList || !fHasItem)
        return {};
    const IItemIdListPtr absolute = AbsoluteItemIdList();
    QString name = absolute ? absolute->DisplayName(N::dnfPhysicalPath) : QString();
    // A volume root keeps its whole physical path as its name; other objects keep the part after
    // the last "/". Objects with no physical path fall back to the find-data name.
    if (!name.isEmpty() && !pf::Platform().FileSystem().IsVolumeRoot(name))
        name = FileNameOf(name);
    if (name.isEmpty()) {
        pf::FindData data;
        if (GetFindData(data))
            name = data.Name;
    }
    return name;
}

void TWayfold::SetObjectName(const QString& pName)
{
    // An empty name clears the current object before throwing.
    if (pName.isEmpty()) {
        ClearObject();
        throw EWayfoldError(QStringLiteral("Cannot find Object with empty name"), nullptr);
    }
    // A name containing "/" is taken as a full path, so it replaces the folder as well.
    if (pName.contains(u'/')) {
        SetAbsoluteItemIdList(TKivItemIdList::Parse(pName, fOwnerWindow));
        return;
    }
    const pf::IShellFolderPtr folder = ShellFolder();
    if (!folder)
        throw EWayfoldError(QStringLiteral("No active folder was set."), nullptr);
    pf::IdListBytes item;
    // The folder's own parser is tried first. A parent window is passed only when error messages
    // are on.
    if (Succeeded(folder->ParseDisplayName(fShowErrorMessages ? fOwnerWindow : nullptr, nullptr,
                                           pName, item, nullptr))) {
        SetCurrentItem(std::move(item));
        return;
    }
    // Names the folder cannot parse (virtual folders, display names): look at every object.
    fObjects.reset();
    // The reset above makes this loop start from the first object. Next applies the
    // file-system-only setting and the filter, so objects they skip cannot be found by name here.
    while (Next()) {
        QString name;
        if (Succeeded(folder->GetDisplayNameOf(ItemSpan(), pf::shgdn::INFOLDER, name)) &&
            name.compare(pName, Qt::CaseInsensitive) == 0) {
            // The match stays current, and the enumerator is dropped so the next Next starts from
            // the first object.
            fObjects.reset();
            return;
        }
    }
    throw EWayfoldError(
        QStringLiteral("Error: Cannot find Object \"%1\" in Folder \"%2\"").arg(pName, Folder()),
        nullptr);
}

QString TWayfold::FullPath() const
{
    const IItemIdListPtr absolute = AbsoluteItemIdList();
    return absolute ? absolute->Path() : QString();
}

TKivShellFolder TWayfold::SpecialObject() const
{
    const IItemIdListPtr absolute = AbsoluteItemIdList();
    return absolute ? absolute->SpecialFolder() : F::SF_INVALID;
}

void TWayfold::SetSpecialObject(TKivShellFolder pValue)
{
    SetAbsoluteItemIdList(TKivItemIdList::CreateForSpecialFolder(pValue, true));
}

// Throws unless there is a current object. The bound folder's display name is tried first, then
// the absolute list's display name, then ObjectName.
QString TWayfold::GetShellObjectName(bool pInFolder) const
{
    if (!fHasItem)
        throw EInvalidOperation(
            kClassName.toString() +
            QStringLiteral(" cannot return the current object's name if there is no current "
                           "object."));
    // The folder names its child from the child's own bytes: no disk access.
    QString name;
    if (fShellFolder &&
        Succeeded(fShellFolder->GetDisplayNameOf(
            ItemSpan(), pInFolder ? pf::shgdn::INFOLDER : pf::shgdn::NORMAL, name)) &&
        !name.isEmpty())
        return name;
    if (const IItemIdListPtr absolute = AbsoluteItemIdList())
        name = absolute->DisplayName(pInFolder ? N::dnfInFolder : N::dnfNormal);
    return name.isEmpty() ? ObjectName() : name;
}

QString TWayfold::GetObjectDisplayName(std::uint32_t pShgdn) const
{
    QString name;
    // Returns empty when there is no bound folder or no object, or when the folder fails. pShgdn
    // is passed on unchanged.
    if (fShellFolder && fHasItem &&
        Failed(fShellFolder->GetDisplayNameOf(ItemSpan(), pShgdn, name)))
        name.clear();
    return name;
}

// ---- enumeration ----------------------------------------------------------------------------

pf::WindowRef TWayfold::PromptWindow() const
{
    // Gives the window that prompts may use: the owner window when error messages are on,
    // otherwise only for a network list at depth 3 or less on the user-interface thread. A worker
    // copy has messages off and is not on that thread, so it always gets none.
    if (fShowErrorMessages)
        return fOwnerWindow;
    // A network folder near the top may need a log-on: allowed while the user waits for it.
    if (fOwnerWindow && fFolderIdList && fFolderIdList->Depth() <= 3 && pf::Ui().IsUiThread() &&
        TKivItemIdList::IsNetworkPidl(fFolderIdList))
        return fOwnerWindow;
    return nullptr;
}

// Opens a fresh enumerator on the bound folder and stores it in fObjects. It returns false when
// there is no folder or the folder gives no enumerator, and throws for reported failures.
bool TWayfold::StartEnumeration()
{
    const pf::IShellFolderPtr folder = ShellFolder();
    if (!folder)
        return false;
    pf::WindowRef window = PromptWindow();
    if (window) {
        // A drive locked by volume encryption is offered for unlocking first.
        pf::IFileSystem& files = pf::Platform().FileSystem();
        const QString path = fFolderIdList->Path();
        // A local volume root is asked for its free space only when a window may be used.
        if (!path.isEmpty() && files.IsVolumeRoot(path) &&
            files.GetDriveType(path) != pf::DriveType::Remote) {
            std::uint64_t freeToCaller = 0;
            std::uint64_t total = 0;
            std::uint64_t totalFree = 0;
            if (files.GetDiskFreeSpace(path, freeToCaller, total, totalFree) == kVolumeLocked) {
                try {
                    fFolderIdList->InvokeCommand(TShellCommand(TShellAction::saBdeUnlock));
                } catch (const std::exception& error) {
                    TDebugLog::LogException(QStringLiteral("Unlocking the drive failed"), error);
                }
                // After an unlock attempt the enumeration goes on without a window, whether the
                // unlock worked or not.
                window = nullptr;
            }
        }
    }
    const std::uint32_t flags = kEnumFlags | (fForNavigation ? kNavigationEnumFlag : 0u);
    // A token set from outside, such as the worker's, wins. Otherwise each enumeration gets a
    // fresh fListingStop, which HandOverListing passes to the worker, so terminating the worker
    // stops this same enumerator.
    std::stop_token stop = fEnumerationStop;
    if (!stop.stop_possible()) {
        fListingStop = std::stop_source();
        stop = fListingStop.get_token();
    }
    // The listing budget counts from here, the start of the enumeration, and not from each Next.
    fListingStart = threading::TickCount();
    pf::IEnumIDListPtr objects;
    const pf::HResult result = folder->EnumObjects(window, flags, objects, std::move(stop));
    // The thrown error carries only the low 16 bits of the result.
    if (IsReportedFailure(result))
        throw EWayfoldError(pf::HResult(pf::HResultCode(result)), fFolderIdList->DisplayPath());
    if (Failed(result) || !objects)
        return false;
    fObjects = std::move(objects);
    return true;
}

bool TWayfold::Next()
{
    // The enumeration starts on first use, so after Next has returned false the next call lists
    // the folder again from the start.
    if (!fObjects && !StartEnumeration())
        return false;
    for (;;) {
        pf::IdListBytes item;
        pf::HResult result = pf::E_UNEXPECTED;
        bool fault = false;
        // E_UNEXPECTED or an exception counts as a fault in the enumerator. One more call is made,
        // and unless that call gives S_OK the listing ends quietly with no current object.
        try {
            result = fObjects->Next(item);
            fault = result == pf::E_UNEXPECTED;
        } catch (const std::exception&) {
            fault = true;
        }
        if (fault) {
            // A fault inside the platform's enumerator: one more plain try, else give up.
            try {
                result = fObjects->Next(item);
            } catch (const std::exception&) {
                result = pf::E_UNEXPECTED;
            }
            if (result != pf::S_OK) {
                ClearObject();
                fObjects.reset();
                return false;
            }
        } else if (result != pf::S_OK) {
            // Any other result than S_OK ends the listing. A reported failure also throws, after
            // the enumerator has been dropped.
            fObjects.reset();
            if (IsReportedFailure(result))
                throw EWayfoldError(pf::HResult(pf::HResultCode(result)),
                                    fFolderIdList->DisplayPath());
            return false;
        }
        SetCurrentItem(std::move(item));
        // A skipped object does not end the call: the loop asks for the next one until an object
        // passes or the enumeration ends.
        if (fFileSystemOnly && SkippedByFileSystemOnly())
            continue;
        if (FilterMatch())
            return true;
    }
}

TEnumResult TWayfold::Next(TKivShellChangeNotifier* pNotifier)
{
    // Any background listing is terminated first, so a new call never runs alongside a worker.
    // With no notifier or no folder the listing is synchronous.
    CancelBackgroundEnumeration();
    if (!pNotifier || !fFolderIdList)
        return Next() ? TEnumResult::sbnOK : TEnumResult::sbnNoMoreItems;
    // A listing under way goes on, here or on a worker: the folder was found fast when it
    // started, and asking again for every object would probe a slow place again each time.
    if (!fObjects) {
        // Going to a worker is decided only when no enumerator is open; an enumeration already
        // running goes on here until its budget is spent.
        if (ShouldEnumerateAsync(fFolderIdList, pNotifier->CancellationToken(), fProbeWait)) {
            fShellFolderEnumeratorWorkItem =
                TShellFolderEnumeratorWorkItem::Create(*pNotifier, *this);
            return TEnumResult::sbnAsync;
        }
        if (!StartEnumeration())
            return TEnumResult::sbnNoMoreItems;
    }
    // This is checked before each object. Once the budget is spent, a continuation lists the
    // objects not yet returned, and the caller gets sbnAsync instead of an object.
    if (ListingBudgetSpent()) {
        HandOverListing(*pNotifier);
        return TEnumResult::sbnAsync;
    }
    return Next() ? TEnumResult::sbnOK : TEnumResult::sbnNoMoreItems;
}

bool TWayfold::ListingBudgetSpent() const
{
    // Example: a budget of 100 ms with an enumeration started 120 ms ago gives true. A negative
    // budget counts as 0 and is spent at once; kNoListingBudget never is.
    if (fListingBudget == kNoListingBudget)
        return false;
    const std::uint64_t elapsed = threading::TickCount() - fListingStart;
    return elapsed >= static_cast<std::uint64_t>(std::max<std::int64_t>(fListingBudget.count(), 0));
}

void TWayfold::HandOverListing(TKivShellChangeNotifier& pNotifier)
{
    // The copy takes the enumerator where it stands, together with the cached folder kind. This
    // component keeps neither, so a later Next with a notifier terminates the continuation and
    // starts over.
    std::unique_ptr<TWayfold> listing = CreateCopy(*this);
    listing->fObjects = std::move(fObjects);
    listing->fFolderKind = fFolderKind;
    // The stop source goes along with the enumerator, and the component is left with one that has
    // no state.
    fShellFolderEnumeratorWorkItem = TShellFolderEnumeratorWorkItem::CreateContinuation(
        pNotifier, std::move(listing),
        std::exchange(fListingStop, std::stop_source(std::nostopstate)));
    // The objects returned so far are the caller's; none is current here any more.
    ClearObject();
}

void TWayfold::ResetEnumeration()
{
    // The next Next starts from the first object.
    fObjects.reset();
}

void TWayfold::CancelBackgroundEnumeration() noexcept
{
    // The exchange clears the member before Terminate, so the item is terminated once. noexcept
    // lets the destructor call it.
    if (const IWorkItemPtr item = std::exchange(fShellFolderEnumeratorWorkItem, nullptr))
        item->Terminate();
}

TKivShellFolder TWayfold::FolderKind() const
{
    // Cached; DropFolder and SetShellFolder reset it, and HandOverListing copies it.
    if (!fFolderKind)
        fFolderKind = fFolderIdList ? fFolderIdList->SpecialFolder() : F::SF_INVALID;
    return *fFolderKind;
}

bool TWayfold::IsFolderSpecial(TKivShellFolder pFolder) const
{
    return fFolderIdList && FolderKind() == pFolder;
}

// Decides whether the file-system-only setting hides the current object.
bool TWayfold::SkippedByFileSystemOnly()
{
    using namespace pf::sfgao;
    bool failed = false;
    // Objects in or above the file system are always kept. A failed attribute query counts as no
    // attributes and goes on to the checks below.
    if (FolderAttributesOf(FILESYSTEM | FILESYSANCESTOR, failed) != 0)
        return false;
    QString name;
    // A failed query leaves the name empty. In SF_NETWORK only objects that have a name are kept.
    fShellFolder->GetDisplayNameOf(ItemSpan(), pf::shgdn::INFOLDER, name);
    if (IsFolderSpecial(F::SF_NETWORK))
        return name.isEmpty();
    // Names starting with "RECYCLE" in any letter case are kept; otherwise the object is kept only
    // when it is SF_DRIVES or SF_NETWORK itself.
    if (name.startsWith(QLatin1String("RECYCLE"), Qt::CaseInsensitive))
        return false;
    const IItemIdListPtr absolute = AbsoluteItemIdList();
    return !(absolute->IsSpecialFolder(F::SF_DRIVES) || absolute->IsSpecialFolder(F::SF_NETWORK));
}

// ---- answers about the current object -------------------------------------------------------

std::uint32_t TWayfold::FolderAttributesOf(std::uint32_t pMask, bool& pFailed) const
{
    // pFailed stays true when there is no folder or no object, or when the folder fails. The
    // folder reads pMask as the attributes asked for, and what it returns is masked again here.
    pFailed = true;
    if (!fShellFolder || !fHasItem)
        return 0;
    std::uint32_t attributes = pMask;
    const pf::IdSpan items[] = {ItemSpan()};
    if (Failed(fShellFolder->GetAttributesOf(items, attributes)))
        return 0;
    pFailed = false;
    return attributes & pMask;
}

std::uint32_t TWayfold::GetAttributes(std::uint32_t pMask) const
{
    // The check passes without an object at the desktop or with multi-objects. The folder query
    // then fails for want of an object, and the absolute list's shell item, which is the folder
    // itself, answers instead.
    if (!CheckIfValid(false))
        return 0;
    std::uint32_t attributes = 0;
    // BROWSABLE comes from IsBrowsable rather than from the folder, so a mask holding only
    // BROWSABLE never asks the folder.
    if (pMask & pf::sfgao::BROWSABLE) {
        if (IsBrowsable())
            attributes |= pf::sfgao::BROWSABLE;
        pMask &= ~pf::sfgao::BROWSABLE;
        if (pMask == 0)
            return attributes;
    }
    bool failed = false;
    const std::uint32_t fromFolder = FolderAttributesOf(pMask, failed);
    if (!failed)
        return attributes | fromFolder;
    // This is the fallback when the folder cannot answer. A failure here leaves only the BROWSABLE
    // bit, if it was set.
    const IItemIdListPtr absolute = AbsoluteItemIdList();
    const pf::IShellItemPtr item = absolute ? absolute->ShellItem() : nullptr;
    std::uint32_t fromItem = 0;
    if (!item || Failed(item->GetAttributes(pMask, fromItem)))
        return attributes;
    return attributes | (fromItem & pMask);
}

bool TWayfold::ArchiveAsFile(std::uint32_t pAttributes) const
{
    using namespace pf::sfgao;
    // Only while navigating is an object that is both FOLDER and STREAM treated as a file.
    return fForNavigation && (pAttributes & (FOLDER | STREAM)) == (FOLDER | STREAM);
}

bool TWayfold::IsBrowsable() const
{
    using namespace pf::sfgao;
    const IItemIdListPtr absolute = AbsoluteItemIdList();
    if (!IsValid(absolute) || !absolute->HasAttributes(BROWSABLE))
        return false;
    if (!fFileSystemOnly && !fForNavigation)
        return true;
    // The mask leaves out BROWSABLE, so GetAttributes does not call back into this method.
    const std::uint32_t attributes = GetAttributes(FOLDER | STREAM);
    return !(fFileSystemOnly && (attributes & STREAM)) && !ArchiveAsFile(attributes);
}

bool TWayfold::IsFolder() const
{
    using namespace pf::sfgao;
    if (!fHasItem)
        return false;
    // With file-system-only set, a folder must also be in or above the file system and must not be
    // a stream.
    if (!fFileSystemOnly) {
        const std::uint32_t attributes = GetAttributes(fForNavigation ? FOLDER | STREAM : FOLDER);
        return (attributes & FOLDER) && !ArchiveAsFile(attributes);
    }
    const std::uint32_t attributes = GetAttributes(FOLDER | FILESYSTEM | FILESYSANCESTOR | STREAM);
    return (attributes & FOLDER) && (attributes & (FILESYSTEM | FILESYSANCESTOR)) &&
           !(attributes & STREAM);
}

bool TWayfold::IsHidden() const
{
    return GetAttributes(pf::sfgao::HIDDEN) != 0;
}

bool TWayfold::IsLink() const
{
    return GetAttributes(pf::sfgao::LINK) != 0;
}

bool TWayfold::IsDrive() const
{
    const QString path = FullPath();
    return !path.isEmpty() && pf::Platform().FileSystem().IsVolumeRoot(path);
}

bool TWayfold::IsFileSystemFolder() const
{
    // The desktop (depth 0), a folder with no path and a stream folder are not file-system
    // folders.
    if (!fFolderIdList || fFolderIdList->Depth() == 0 || Folder().isEmpty())
        return false;
    return !fFolderIdList->HasAttributes(pf::sfgao::STREAM);
}

bool TWayfold::HasSubFolders()
{
    using namespace pf::sfgao;
    // Without a current object only the desktop answers, with true; any other folder throws,
    // multi-objects included.
    if (!CheckIfValid(false) || !fHasItem) {
        if (!fFolderIdList || fFolderIdList->Depth() != 0)
            throw EInvalidOperation(QStringLiteral("No valid folder is currently assigned"));
        return true;
    }
    // Worked out once per object and cached until SetCurrentItem or ClearObject.
    if (fHasSubFolders == THasSubFolders::hsfUnknown) {
        bool yes = false;
        pf::FindData data;
        QString name;
        // The name comes from the find data, or else from the folder's parsing name.
        if (GetFindData(data))
            name = data.Name;
        else if (fShellFolder)
            fShellFolder->GetDisplayNameOf(ItemSpan(), pf::shgdn::INFOLDER | pf::shgdn::FORPARSING,
                                           name);
        // Archives treated as files have no subfolders. Example: "data.ZIP" answers true unless
        // fFileSystemOnly is set.
        if (fForNavigation && ArchiveAsFile(GetAttributes(FOLDER | STREAM))) {
            yes = false;
        } else if (ExtensionOf(name).compare(QLatin1String(".zip"), Qt::CaseInsensitive) == 0) {
            // An archive is browsable, but what lies inside is not a file-system folder.
            yes = !fFileSystemOnly;
        } else if (fFileSystemOnly) {
            const std::uint32_t attributes =
                GetAttributes(HASSUBFOLDER | FILESYSTEM | FILESYSANCESTOR);
            yes = (attributes & HASSUBFOLDER) && (attributes & (FILESYSTEM | FILESYSANCESTOR));
        } else {
            yes = GetAttributes(HASSUBFOLDER) != 0;
        }
        fHasSubFolders = yes ? THasSubFolders::hsfYes : THasSubFolders::hsfNo;
    }
    return fHasSubFolders == THasSubFolders::hsfYes;
}

bool TWayfold::CheckIfValid(bool pFolderOnly) const
{
    if (!IsValid(fFolderIdList))
        return false;
    if (pFolderOnly)
        return true;
    // With pFolderOnly only the folder list must be valid. Otherwise there must also be an object
    // or multi-objects, or the desktop must be the folder.
    return fHasItem || fFolderIdList->Depth() == 0 || HasMultiObjects();
}

bool TWayfold::CanRename() const
{
    // With several objects only the first one is asked.
    if (fHasItem)
        return GetAttributes(pf::sfgao::CANRENAME) != 0;
    if (!HasMultiObjects())
        throw EInvalidOperation(
            QStringLiteral("No valid shell objects is currently assigned in this instance of ") +
            kClassName.toString());
    return fMultiObjects->GetItem(0)->HasAttributes(pf::sfgao::CANRENAME);
}

bool TWayfold::GetFindData(pf::FindData& pData) const
{
    // False without a bound folder or object, or when the folder keeps no find data for the
    // object.
    return fShellFolder && fHasItem && Succeeded(fShellFolder->GetFindData(ItemSpan(), pData));
}

std::int64_t TWayfold::GetFileSize() const
{
    pf::FindData data;
    if (GetFindData(data))
        return static_cast<std::int64_t>(data.Size);
    // Objects the folder keeps no snapshot of: ask the file system by path, unless the path
    // lies on a network mount (a dead server would hold the caller).
    const QString path = FullPath();
    // -1 means unknown: no path, no object, a remote drive or a failed lookup.
    if (path.isEmpty() || !fHasItem)
        return -1;
    pf::IFileSystem& files = pf::Platform().FileSystem();
    if (files.GetDriveType(path) == pf::DriveType::Remote || Failed(files.GetFindData(path, data)))
        return -1;
    return static_cast<std::int64_t>(data.Size);
}

QDateTime TWayfold::GetLastChangeDate() const
{
    pf::FindData data;
    pf::FileTime written;
    // The find data is tried first, then the folder's DateModified detail. A value of another type
    // leaves the time at zero.
    if (GetFindData(data)) {
        written = data.LastWriteTime;
    } else if (pf::IShellFolder2* columns = fShellFolder ? fShellFolder->AsFolder2() : nullptr;
               columns && fHasItem) {
        pf::PropVariant value;
        if (Succeeded(columns->GetDetailsEx(ItemSpan(), pf::pkey::DateModified, value))) {
            if (const auto* time = std::get_if<pf::FileTime>(&value))
                written = *time;
        }
    }
    // Zero ticks means no date, which gives an invalid QDateTime.
    if (written.Ticks == 0)
        return {};
    // 100 ns ticks since 1601 to milliseconds since 1970.
    constexpr std::int64_t kEpochDifferenceMs = 11644473600000;
    // Example: 116444736000000000 ticks give 11644473600000 ms, and minus the difference 0, that
    // is midnight of 1 January 1970 UTC, then shown in local time.
    const auto ms = static_cast<std::int64_t>(written.Ticks / 10000) - kEpochDifferenceMs;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

int TWayfold::IconNumber() const
{
    // Uses the small image list's index for the absolute list, which is the folder itself when
    // there is no object. SelectedIconNumber asks the same with the selected flag set.
    return TKivSystemImageList::GetIndexFromItemIdList(AbsoluteItemIdList(),
                                                       TKivImageListSize::si_Small, false);
}

int TWayfold::SelectedIconNumber() const
{
    return TKivSystemImageList::GetIndexFromItemIdList(AbsoluteItemIdList(),
                                                       TKivImageListSize::si_Small, true);
}

int TWayfold::GetOverlayIndex() const
{
    if (!fHasItem || !fShellFolder)
        return -1;
    int index = 0;
    const pf::HResult result = fShellFolder->GetOverlayIndex(ItemSpan(), index);
    // The folder's index counts from 1 and is returned counted from 0, so 2 gives 1; a failure
    // gives -1. Only a folder without overlay support (E_NOINTERFACE) falls back to LINK and
    // SHARE, which give 1 and 0.
    if (result != pf::E_NOINTERFACE)
        return Succeeded(result) ? index - 1 : -1;
    const std::uint32_t attributes = GetAttributes(pf::sfgao::LINK | pf::sfgao::SHARE);
    if (attributes & pf::sfgao::LINK)
        return 1;
    return (attributes & pf::sfgao::SHARE) ? 0 : -1;
}

QString TWayfold::GetInfoTip(bool pUseSlowInfoTip) const
{
    if (!fShellFolder || !fHasItem)
        return {};
    // The folder's own tip when it has one (slow parts only when asked for).
    constexpr std::uint32_t kAllowSlowTip = 8;
    QString tip;
    // The folder's own tip is returned whenever the call succeeds, even when the tip is empty.
    if (Succeeded(fShellFolder->GetInfoTip(ItemSpan(), pUseSlowInfoTip ? kAllowSlowTip : 0, tip)))
        return tip;
    // Else the columns shown by default after the name, as "Title: text" lines: type, size and
    // date of a file come from the snapshot, so the tip costs no disk access.
    pf::IShellFolder2* columns = fShellFolder->AsFolder2();
    if (!columns)
        return {};
    constexpr std::uint32_t kShownByDefault = 0x10;
    constexpr std::uint32_t kSlow = 0x20;
    QStringList lines;
    const pf::IdSpan item = ItemSpan();
    // Column 0 is skipped, and the loop stops at the first column whose state cannot be read.
    // Columns not shown by default, slow columns and empty values are left out; a line reads like
    // "Size: 12 KB".
    for (std::uint32_t column = 1;; ++column) {
        std::uint32_t state = 0;
        if (Failed(columns->GetDefaultColumnState(column, state)))
            break;
        if (!(state & kShownByDefault) || (state & kSlow))
            continue;
        pf::ShellDetails header;
        pf::ShellDetails text;
        if (Failed(columns->GetDetailsOf(nullptr, column, header)) ||
            Failed(columns->GetDetailsOf(&item, column, text)) || text.Text.isEmpty())
            continue;
        lines << header.Text + QStringLiteral(": ") + text.Text;
    }
    return lines.join(u'\n');
}

bool TWayfold::ShowObjectAccordingShowOptions(TKivShellShowOptions pOptions) const
{
    using O = TKivShellShowOption;
    using namespace pf::sfgao;
    // Without soShowFiles, an object that is not browsable is shown only inside SF_LINKS.
    if (!pOptions.Contains(O::soShowFiles) && !IsBrowsable())
        return IsFolderSpecial(F::SF_LINKS);
    const IItemIdListPtr absolute = AbsoluteItemIdList();
    // Special kinds are checked only for objects at depth below 2, that is the desktop and its
    // direct children.
    const TKivShellFolder special =
        absolute && absolute->Depth() < 2 ? absolute->SpecialFolder() : F::SF_INVALID;
    const bool hidden = GetAttributes(HIDDEN) != 0;
    if (hidden && !pOptions.Contains(O::soShowHidden))
        return false;
    if ((special == F::SF_NETHOOD || special == F::SF_NETWORK) &&
        !pOptions.Contains(O::soShowNethood))
        return false;
    if (!pOptions.Contains(O::soShowRecycleBin)) {
        if (special == F::SF_BITBUCKET)
            return false;
        // A hidden object whose in-folder name starts with "RECYCL" is hidden along with the
        // recycle bin.
        if (hidden &&
            GetShellObjectName(true).startsWith(QLatin1String("RECYCL"), Qt::CaseInsensitive))
            return false;
    }
    if (!pOptions.Contains(O::soFileSystemOnly))
        return true;
    const std::uint32_t attributes = GetAttributes(FOLDER | FILESYSTEM | FILESYSANCESTOR | STREAM);
    const bool folder = (attributes & FOLDER) && !ArchiveAsFile(attributes);
    // An object is kept only when it is in or above the file system, and a stream only when it
    // counts as a folder. Without soShowFiles only folders remain.
    bool shown =
        (attributes & (FILESYSTEM | FILESYSANCESTOR)) && (!(attributes & STREAM) || folder);
    if (!pOptions.Contains(O::soShowFiles))
        shown = shown && folder;
    return shown;
}

// ---- actions --------------------------------------------------------------------------------

void TWayfold::SelectParent()
{
    // Example: folder /share/first becomes folder /share, with "first" as current object. Nothing
    // happens without a folder.
    if (fFolderIdList)
        SetAbsoluteItemIdList(fFolderIdList);
}

bool TWayfold::BrowseObject()
{
    // Only a current object that IsFolder becomes the folder. When binding it fails, its list is
    // already the folder list.
    if (!IsFolder())
        return false;
    try {
        SetFolderIdList(AbsoluteItemIdList());
        return ShellFolder() != nullptr;
    } catch (const EWayfoldError& error) {
        // No message box in core: the failure goes to the debug output; the owner shows it.
        TDebugLog::LogException(QStringLiteral("BrowseObject"), error);
        return false;
    }
}

pf::HResult TWayfold::RenameObject(QString& pName)
{
    if (!fHasItem || !ShellFolder())
        return pf::E_INVALIDARG;
    QString name = pName;
    // The name before the rename, kept to compare with the name afterwards.
    const QString before = GetShellObjectName(true);
    // Example with extensions hidden: "notes.txt" shows as "notes", so typing "draft.txt" sends
    // "draft" and the folder keeps ".txt".
    if (!pf::Platform().Registry().ShellState().ShowExtensions) {
        // The user typed the extension that the displayed name hides: the folder adds it back.
        pf::FindData data;
        const QString extension = GetFindData(data) ? ExtensionOf(data.Name) : QString();
        if (!extension.isEmpty() && !before.endsWith(extension, Qt::CaseInsensitive) &&
            name.endsWith(extension, Qt::CaseInsensitive))
            name.chop(extension.size());
    }
    constexpr std::uint32_t kRenameFlags = 0x20;
    pf::IdListBytes newItem;
    const pf::HResult result =
        fShellFolder->SetNameOf(fOwnerWindow, ItemSpan(), name, kRenameFlags, &newItem);
    // A new item of 2 bytes or fewer counts as a failure, and a successful result is then reported
    // as E_FAIL.
    if (Failed(result) || newItem.size() <= 2) {
        TDebugLog::LogMessage(QStringLiteral("Renaming failed. Error code: %1").arg(result));
        return Failed(result) ? result : pf::E_FAIL;
    }
    SetCurrentItem(std::move(newItem));
    pName = GetShellObjectName(true);
    // A name that has not changed is read once more after kRenameSettleTime. OnRename runs after
    // every successful rename.
    if (pName == before) {
        threading::Sleep(kRenameSettleTime);
        pName = GetShellObjectName(true);
    }
    if (OnRename)
        OnRename(*this);
    return result;
}

void TWayfold::CopyTo(TKivShellChangeNotifier& pNotifier) const
{
    // Multi-objects go to the notifier as their own collection; a single object goes only when its
    // absolute list is valid.
    if (HasMultiObjects()) {
        fMultiObjects->CopyTo(pNotifier);
        return;
    }
    if (const IItemIdListPtr target = AbsoluteItemIdList(); IsValid(target))
        pNotifier.AddItemIdList(target);
}

bool TWayfold::BeforeInvokeCommand(TBeforeCommandEventArgs& pArgs)
{
    // The handlers get the owner as sender when one is set.
    void* sender = fOwner ? fOwner : this;
    if (OnBeforeShellCommand) {
        // OnBeforeShellCommand sees the inverse of Cancel and writes it back, so OnBeforeCommand
        // runs afterwards with that decision and can still change it.
        bool execute = !pArgs.Cancel;
        OnBeforeShellCommand(sender, pArgs.Command.VerbOrEmpty(), execute,
                             pArgs.Items ? pArgs.Items->Count() : 0);
        pArgs.Cancel = !execute;
    }
    if (OnBeforeCommand)
        OnBeforeCommand(sender, pArgs);
    return !pArgs.Cancel;
}

bool TWayfold::AllowsCommand(const QString& pVerb, const TShellCommand& pCommand,
                             TCommandSource pSource, const TBeforeCommandFunc& pBeforeCommand)
{
    // OnContextMenuSelect may veto first. After that the caller's check, when given, replaces the
    // component's own.
    if (OnContextMenuSelect) {
        bool execute = true;
        OnContextMenuSelect(*this, pVerb, execute);
        if (!execute)
            return false;
    }
    const TBeforeCommandFunc own = [this](TBeforeCommandEventArgs& pArgs) {
        BeforeInvokeCommand(pArgs);
    };
    const TBeforeCommandFunc& check = pBeforeCommand ? pBeforeCommand : own;
    if (HasMultiObjects())
        return TShellControlHelper::DoBeforeShellCommand(check, pCommand, pSource, fMultiObjects);
    return TShellControlHelper::DoBeforeShellCommand(check, pCommand, pSource,
                                                     AbsoluteItemIdList());
}

IItemIdListPtr TWayfold::CommandTarget() const
{
    // Without an object the folder itself is the target; this throws only when that list is not
    // valid either.
    const IItemIdListPtr target = AbsoluteItemIdList();
    if (!IsValid(target))
        throw EInvalidOperation(
            QStringLiteral("No valid shell objects is currently assigned in this instance of ") +
            kClassName.toString());
    return target;
}

bool TWayfold::InvokeCommand(const TShellCommand& pCommand)
{
    // The command runs only when every handler allows it, and with multi-objects it goes to all of
    // them.
    if (!AllowsCommand(pCommand.VerbOrEmpty(), pCommand, TCommandSource::Call))
        return false;
    if (HasMultiObjects()) {
        fMultiObjects->InvokeCommand(pCommand);
        return true;
    }
    CommandTarget()->InvokeCommand(pCommand);
    return true;
}

std::shared_ptr<void> TWayfold::GetUIObject(TUIObjectKind pKind) const
{
    if (HasMultiObjects())
        return fMultiObjects->GetUIObject(pKind);
    if (!CheckIfValid(false) || !fHasItem)
        throw EInvalidOperation(
            QStringLiteral("No valid shell objects is currently assigned in this instance of ") +
            kClassName.toString());
    // The data object carries the absolute list alone, with the copy effect.
    if (pKind == TUIObjectKind::uoDataObject)
        return CreateItemsDataObject({AbsoluteItemIdList()}, pf::DROPEFFECT_COPY);
    // The object is a child of the bound folder: a one-element selection of it, relative to the
    // folder, has the folder make the menu. Without a bound folder the object's absolute list
    // finds its own (or the default folder menu for objects at the top).
    const std::shared_ptr<TItemIdListCollection> one = TItemIdListCollection::Create(fShellFolder);
    one->Add(fShellFolder ? ItemIdList() : AbsoluteItemIdList());
    return one->ContextMenu(fShowErrorMessages ? fOwnerWindow : nullptr);
}

bool TWayfold::ShowNetConnectionDialog() const
{
    // Always false.
    return false;
}

bool TWayfold::GetThumbnailImage(IThumbnailImage& pImage) const
{
    return TKivThumbnailExtractor::GetThumbnailAsImage(AbsoluteItemIdList(), pImage);
}

QImage TWayfold::GetThumbnailBitmap(int pWidth, int pHeight, bool pIconInstead,
                                    const QColor& pBackgroundColor) const
{
    return TKivThumbnailExtractor::GetThumbnailBitmap(AbsoluteItemIdList(), pWidth, pHeight,
                                                      pIconInstead, pBackgroundColor, false);
}

void TWayfold::SetThumbnailProvider(
    std::function<void(const QString& pPath, int pWidth, int pHeight, QImage& pBitmap)> pProvider)
{
    TKivThumbnailExtractor::SetThumbnailProvider(std::move(pProvider));
}

// ---- columns ----------------------------------------------------------------------------------

const TFolderColumns& TWayfold::Columns() const
{
    // The columns are rebuilt when the bound folder or the folder list changes, and otherwise the
    // cached object is reused.
    if (!fColumns || fColumnsFolder != fShellFolder || fColumns->Folder() != fFolderIdList) {
        fColumns = std::make_shared<const TFolderColumns>(fFolderIdList, fShellFolder);
        fColumnsFolder = fShellFolder;
    }
    return *fColumns;
}

QString TWayfold::GetColumnText(int pColumnIndex, bool pHeader) const
{
    // Without an object the column text is asked for with no item.
    return Columns().GetColumnText(pColumnIndex, pHeader,
                                   fHasItem ? AbsoluteItemIdList() : nullptr);
}

QString TWayfold::GetColumnText(const TShellColumnId& pId, bool pHeader, QVariant* pValue) const
{
    return Columns().GetColumnText(pId, pHeader, fHasItem ? AbsoluteItemIdList() : nullptr, pValue);
}

QVariant TWayfold::GetColumnValue(const TShellColumnId& pId) const
{
    return fHasItem ? Columns().GetColumnValue(pId, AbsoluteItemIdList()) : QVariant();
}

TShellColumnId TWayfold::GetShColumnIdFromColumnNumber(int pColumnNumber) const
{
    return Columns().GetShColumnIdFromColumnNumber(pColumnNumber);
}

int TWayfold::GetIndexOfShColumnId(const TShellColumnId& pId) const
{
    return Columns().GetIndexOfShColumnId(pId);
}

TAlignment TWayfold::GetColumnInfo(int pColumn, int& pWidth) const
{
    return Columns().GetColumnInfo(pColumn, pWidth);
}

TColumnInfo TWayfold::GetColumnInfo(int pIndex) const
{
    return Columns().GetColumnInfo(pIndex);
}

std::uint32_t TWayfold::GetDefaultColumnState(int pColumn) const
{
    return Columns().GetDefaultColumnState(pColumn);
}

IItemIdListCollection& TWayfold::MultiObjects()
{
    // Created on the folder bound at the time of the first call; DropFolder and SetShellFolder
    // drop it.
    if (!fMultiObjects)
        fMultiObjects = TItemIdListCollection::Create(fShellFolder);
    return *fMultiObjects;
}

// ---- filter ---------------------------------------------------------------------------------

QString TWayfold::Filter() const
{
    // No patterns reads back as kMatchAll; otherwise the patterns are joined with ";".
    return fFilter.isEmpty() ? QString::fromLatin1(kMatchAll) : fFilter.join(u';');
}

void TWayfold::SetFilter(const QString& pValue)
{
    fFilter.clear();
    // An empty value or kMatchAll means no filter.
    if (pValue.isEmpty() || pValue == QLatin1String(kMatchAll))
        return;
    // Example: "*.txt;*.md" gives two patterns, and "*.txt;;" gives "*.txt" and an empty one.
    QString text = pValue;
    if (!text.endsWith(u';'))
        text += u';';
    // Every piece before a ";" is a pattern, empty ones included (they match nothing).
    fFilter = text.split(u';');
    fFilter.removeLast();
}

QString TWayfold::PhysicalFileName() const
{
    pf::FindData data;
    if (GetFindData(data))
        return data.Name;
    const IItemIdListPtr absolute = AbsoluteItemIdList();
    return absolute ? FileNameOf(absolute->DisplayName(N::dnfPreferPhysical)) : QString();
}

bool TWayfold::FilterMatch() const
{
    // Without a filter everything passes; folders and the contents of SF_LINKS always pass.
    if (fFilter.isEmpty())
        return true;
    bool failed = false;
    if (FolderAttributesOf(pf::sfgao::FOLDER, failed) != 0)
        return true;
    if (IsFolderSpecial(F::SF_LINKS))
        return true;
    QString name;
    // In SF_RECENT the link's target is matched: a target that is a folder passes, and a missing
    // target gives an empty name.
    if (IsFolderSpecial(F::SF_RECENT)) {
        const IItemIdListPtr absolute = AbsoluteItemIdList();
        const IItemIdListPtr target = absolute ? absolute->LinkTarget() : nullptr;
        if (IsValid(target) && target->IsFolder())
            return true;
        name = target ? FileNameOf(target->DisplayName(N::dnfPreferPhysical)) : QString();
    } else {
        name = PhysicalFileName();
    }
    for (const QString& pattern : fFilter) {
        // "*." also passes names with no dot at all, such as "notes".
        if (pattern == QLatin1String("*.")) {
            if (!name.contains(u'.') || PathMatchSpec(name, pattern))
                return true;
            continue;
        }
        // A pattern ending in "*.*" is matched with ".*" appended.
        if (pattern.endsWith(QLatin1String("*.*"))) {
            if (PathMatchSpec(name, QString(pattern + QStringLiteral(".*"))))
                return true;
            continue;
        }
        // Empty patterns match nothing.
        if (!pattern.isEmpty() && PathMatchSpec(name, pattern))
            return true;
    }
    return false;
}

// ---- class operations -----------------------------------------------------------------------

int TWayfold::GetDesktopIconIndex()
{
    // The small icon index of the desktop's own list.
    return TKivSystemImageList::GetIndexFromItemIdList(
        TKivItemIdList::CreateForSpecialFolder(F::SF_DESKTOP, true), TKivImageListSize::si_Small,
        false);
}

QString TWayfold::GetDesktopName()
{
    // The normal display name of the desktop's own list.
    return TKivItemIdList::CreateForSpecialFolder(F::SF_DESKTOP, true)->DisplayName(N::dnfNormal);
}

} // namespace kiv
