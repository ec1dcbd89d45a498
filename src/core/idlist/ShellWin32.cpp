/*
 * Turns paths into binary item lists by trying the desktop parser, volume-GUID paths and find-data
 * parsing in turn. It keeps one desktop folder per installed platform and decides whether a drive
 * can be used, with an optional credentials prompt. It also loads the localized texts read at
 * start-up. The desktop slot and the authenticator are process-wide, each guarded by its own
 * mutex; each is read under its lock and used outside it. Startup caches the first LoadStartup
 * result for the life of the process, so a platform installed later does not change those values.
 */
#include "core/idlist/ShellWin32.h"

#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/Guid.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <mutex>

namespace kiv {

namespace {

// The list of This PC, which is both the base that volume items are appended to and the answer for
// an empty path. It is nullopt when the special folder cannot be made or has no binary form.
std::optional<pf::IdListBytes> MyComputerList()
{
    const IItemIdListPtr drives =
        TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_DRIVES);
    const TIdListBuffer list = drives ? drives->WindowsPointer() : nullptr;
    if (!list)
        return std::nullopt;
    return *list;
}

// One parse through pFolder; any failing result becomes nullopt, so callers can try the next way
// in turn.
std::optional<pf::IdListBytes> Parse(const pf::IShellFolderPtr& pFolder, pf::WindowRef pWindow,
                                     const pf::BindContext* pBind, const QString& pPath)
{
    pf::IdListBytes list;
    if (pf::Succeeded(pFolder->ParseDisplayName(pWindow, pBind, pPath, list, nullptr)))
        return list;
    return std::nullopt;
}

// Gives the module name for the warning line only; a value the switch does not name gives an empty
// string.
QString ModuleName(pf::StringModule pModule)
{
    switch (pModule) {
    case pf::StringModule::Shell32:
        return QStringLiteral("Shell32");
    case pf::StringModule::ExplorerFrame:
        return QStringLiteral("ExplorerFrame.dll");
    }
    return {};
}

// The desktop folder kept for the platform that gave it. Folders of a platform may not outlive
// it, so the slot remembers which installation answered and holds the folder weakly: a platform
// replaced in a test never hands its successor a folder of its own.
struct TDesktopSlot
{
    std::mutex Lock;
    // The generation of the platform whose desktop Folder holds; it starts at all ones.
    std::uint64_t Generation = ~std::uint64_t(0); // guarded by Lock
    // Held weakly, so the slot never keeps a platform's folder alive; once every holder lets go,
    // the next GetDesktopFolder asks the platform again.
    std::weak_ptr<pf::IShellFolder> Folder;       // guarded by Lock
};

TDesktopSlot& DesktopSlot()
{
    // A function-local static, made once on first use even when threads race.
    static TDesktopSlot slot;
    return slot;
}

} // namespace

std::optional<pf::IdListBytes> TShellWin32::PathToItemIdList(const pf::IShellFolderPtr& pFolder,
                                                             const QString& pPath,
                                                             pf::WindowRef pWindow,
                                                             TPathStyle pStyle)
{
    if (pPath.isEmpty())
        return MyComputerList();
    QString path = pPath;
    // Only a bare drive gets the backslash: "C:" becomes the root "C:\", while "C:x" or "C:\d"
    // stay as given.
    if (pStyle == TPathStyle::psWindows && path.size() == 2 && path[1] == u':' &&
        path[0].isLetter())
        path += u'\\';

    // Fetched before the first parse even when pFolder is given, because the later fallbacks parse
    // through the desktop. This call raises when the platform has no desktop.
    const pf::IShellFolderPtr desktop = GetDesktopFolder();
    // With a folder or a window the window may answer logon prompts; without, the desktop
    // parses alone (both of the platform's plain path conversions end there).
    if (auto list = Parse(pFolder ? pFolder : desktop, pWindow, nullptr, path))
        return list;
    // "shell:" names a place of the namespace by its parsing name; the desktop here knows the
    // names without the prefix.
    static const QLatin1String kShell("shell:");
    // Only without a folder is "shell:Name" retried as "Name"; when pFolder is given, the prefixed
    // path is left to that folder alone.
    if (!pFolder && path.startsWith(kShell, Qt::CaseInsensitive)) {
        if (auto list = Parse(desktop, pWindow, nullptr, path.mid(kShell.size())))
            return list;
    }
    // Recognised by its prefix alone, so it is tried before the delimiter test below.
    if (auto list = VolumeGuidPathToItemIdList(path))
        return list;
    // A bare name without a delimiter is not looked up on disk and ends here as nullopt.
    if (!path.contains(TPathUtils::Delimiter(pStyle)))
        return std::nullopt;
    const std::optional<pf::BindContext> bind = FileSystemBindContext(path);
    if (!bind)
        return std::nullopt;
    // The last try parses through the desktop with the entry's find data and no window.
    return Parse(desktop, nullptr, &*bind, path);
}

pf::IdListBytes TShellWin32::VolumeItem(const pf::Guid& pVolume)
{
    // 2 count bytes + 1 kind byte + 22 zero bytes + 16 GUID bytes = 41. The count is stored low
    // byte first, giving 41 then 0.
    constexpr std::size_t kSize = 41;
    pf::IdListBytes item(kSize, 0);
    item[0] = static_cast<std::uint8_t>(kSize & 0xFF);
    item[1] = static_cast<std::uint8_t>(kSize >> 8);
    item[2] = 0x21;
    // The GUID fills bytes 25 to 40, the last 16 of the item; bytes 3 to 24 stay zero.
    pVolume.ToBytes(item.data() + 25);
    return item;
}

std::optional<pf::IdListBytes> TShellWin32::VolumeGuidPathToItemIdList(const QString& pPath)
{
    static const QLatin1String kPrefix("\\\\?\\volume{");
    if (!pPath.startsWith(kPrefix, Qt::CaseInsensitive))
        return std::nullopt;
    constexpr qsizetype kGuidLength = 38; // "{8-4-4-4-12}"
    // kPrefix has 11 characters, so open is 10, the index of "{". The GUID is read with its
    // braces, from index 10 to 47.
    const qsizetype open = kPrefix.size() - 1;
    const std::optional<pf::Guid> volume =
        pf::Guid::FromString(QStringView(pPath).mid(open, kGuidLength));
    if (!volume)
        return std::nullopt;
    const std::optional<pf::IdListBytes> drives = MyComputerList();
    if (!drives)
        return std::nullopt;
    const pf::IdListBytes item = VolumeItem(*volume);
    pf::IdListBytes list = pf::idl::Append(pf::IdSpan(*drives), pf::IdItem(item));
    // The rest begins at the second character after "}" (past the delimiter).
    const QString rest = pPath.mid(open + kGuidLength + 1);
    if (rest.isEmpty())
        return list;
    pf::IShellFolderPtr volumeFolder;
    // The rest is parsed relative to the volume's own folder, and its relative list is then
    // combined onto This PC plus the volume item.
    if (pf::Failed(pf::Platform().Namespace().BindToFolder(pf::IdSpan(list), volumeFolder)) ||
        !volumeFolder)
        return std::nullopt;
    const IItemIdListPtr inside = TKivItemIdList::Create(rest, volumeFolder);
    const TIdListBuffer relative =
        (inside && !inside->IsInvalid()) ? inside->WindowsPointer() : nullptr;
    if (!relative)
        return std::nullopt;
    return pf::idl::Combine(pf::IdSpan(list), pf::IdSpan(*relative));
}

pf::IShellFolderPtr TShellWin32::GetDesktopFolder()
{
    pf::IPlatform& platform = pf::Platform();
    // Comparing the generation, not only the pointer, keeps a replaced platform's folder from
    // being returned even while something still holds it.
    const std::uint64_t generation = pf::PlatformGeneration();
    TDesktopSlot& slot = DesktopSlot();
    {
        const std::scoped_lock lock(slot.Lock);
        if (slot.Generation == generation) {
            if (pf::IShellFolderPtr stored = slot.Folder.lock())
                return stored;
        }
    }
    // Asked outside the lock: the platform may take its time, and a second thread asking at the
    // same moment only loses its answer below.
    pf::IShellFolderPtr desktop = platform.Namespace().Desktop();
    if (!desktop)
        throw EWayfoldError(pf::E_FAIL, QStringLiteral("Wayfold Components: Cannot open Shell!"));
    // Checked again under the lock: if another thread stored a folder in the meantime, that folder
    // wins and this answer is dropped.
    const std::scoped_lock lock(slot.Lock);
    if (slot.Generation == generation) {
        if (pf::IShellFolderPtr stored = slot.Folder.lock())
            return stored;
    }
    // Storing the new generation replaces any folder of a former platform.
    slot.Generation = generation;
    slot.Folder = desktop;
    return desktop;
}

std::optional<pf::BindContext> TShellWin32::FileSystemBindContext(const QString& pPath)
{
    // The find data lets the desktop parse pPath without reading each folder on the way; an entry
    // that cannot be read gives nullopt.
    pf::FindData data;
    if (pf::Failed(pf::Platform().FileSystem().GetFindData(pPath, data)))
        return std::nullopt;
    pf::BindContext bind;
    bind.FileSystemBindData = data;
    return bind;
}

namespace {

// Guards gAuthenticator only; the callback itself runs outside this lock.
std::mutex gAuthenticatorLock;
TShellWin32::TAuthenticator gAuthenticator;

bool AskAuthenticator(const QString& pPath, bool pInteractive)
{
    TShellWin32::TAuthenticator authenticator;
    {
        std::lock_guard lock(gAuthenticatorLock);
        // Copied under the lock and called after it is released, so a long prompt, or a
        // SetAuthenticator call from inside the callback, does not block on this mutex.
        authenticator = gAuthenticator;
    }
    // An empty authenticator counts as a failed prompt.
    return authenticator && authenticator(pPath, pInteractive);
}

// Failures of the free-space question that credentials may cure.
bool MayNeedCredentials(pf::HResult pResult)
{
    constexpr pf::HResult kLockedVolume = pf::MakeHResult(0x80310000u);
    if (pResult == kLockedVolume)
        return true;
    // Apart from the locked-volume code, only failures wrapping a Win32 error (top 16 bits 0x8007)
    // are considered; the low part then picks the cases below.
    if ((static_cast<std::uint32_t>(pResult) & 0xFFFF0000u) != 0x80070000u)
        return false;
    switch (pf::HResultCode(pResult)) {
    case pf::win32::ERROR_LOGON_FAILURE:
    case pf::win32::ERROR_CANT_ACCESS_FILE:
    case pf::win32::ERROR_PATH_NOT_FOUND:
    case pf::win32::ERROR_BAD_NETPATH:
    case pf::win32::ERROR_ACCESS_DENIED:
        return true;
    default:
        return false;
    }
}

pf::HResult AskFreeSpace(const QString& pPath)
{
    // Only the result matters; the three counts are discarded.
    std::uint64_t freeToCaller = 0;
    std::uint64_t total = 0;
    std::uint64_t totalFree = 0;
    return pf::Platform().FileSystem().GetDiskFreeSpace(pPath, freeToCaller, total, totalFree);
}

} // namespace

void TShellWin32::SetAuthenticator(TAuthenticator pAuthenticator)
{
    std::lock_guard lock(gAuthenticatorLock);
    gAuthenticator = std::move(pAuthenticator);
}

bool TShellWin32::IsDriveAvailable(const QString& pPath, bool pInteractive, TPathStyle pStyle)
{
    // A Windows-style server path counts as available without asking the disk.
    if (pStyle == TPathStyle::psWindows && pPath.startsWith(QLatin1String("\\\\")))
        return true;
    const pf::HResult result = AskFreeSpace(pPath);
    pf::IPlatform& platform = pf::Platform();
    // For an administrator on a network drive letter, even a successful free-space answer is not
    // taken alone and goes on to the prompt.
    const bool adminOnNetworkLetter =
        pf::Succeeded(result) && TPathUtils::StartsWithDriveLetter(pPath, pStyle) &&
        platform.FileSystem().GetDriveType(pPath) == pf::DriveType::Remote &&
        platform.Info().IsUserAdmin();
    if (pf::Succeeded(result) && !adminOnNetworkLetter)
        return true;
    // Example: a path-not-found failure goes on to the checks below, while a failure outside
    // MayNeedCredentials, without the admin case, ends false.
    if (!MayNeedCredentials(result) && !adminOnNetworkLetter)
        return false;
    // A prompt belongs to the user-interface thread only.
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or off its thread, the call is never interactive, whatever
    // pInteractive says.
    const bool interactive = pInteractive && app && QThread::currentThread() == app->thread();
    if (interactive) {
        if (!AskAuthenticator(pPath, true))
            return pf::Succeeded(result);
        // After a granted prompt, only a second free-space question decides.
        return pf::Succeeded(AskFreeSpace(pPath));
    }
    // When not interactive, a logon failure counts as available, while any other curable failure
    // does not.
    return pf::Succeeded(result) || result == pf::HResultFromWin32(pf::win32::ERROR_LOGON_FAILURE);
}

QString TShellWin32::LoadResourceString(pf::StringModule pModule, int pId, const QString& pFallback)
{
    QString text;
    // Once the table answers, the fallback is ignored, even if the loaded text is empty.
    if (pf::Platform().Info().LoadString(pModule, pId, text))
        return text;
    TDebugLog::LogMessage(
        QStringLiteral("[Warning] Resource string with ID %1 does not exist in %2")
            .arg(pId)
            .arg(ModuleName(pModule)));
    return pFallback;
}

TShellStartup TShellWin32::LoadStartup()
{
    using M = pf::StringModule;
    TShellStartup startup;
    // Profile is read first because the Refresh text below depends on Win10OrLater.
    startup.Profile = pf::Platform().Info().Profile();
    TShellTexts& t = startup.Texts;
    t.InFolder = LoadResourceString(M::Shell32, 8977, QStringLiteral("In Folder"));
    // The new-folder name moved between table versions: the newer number first, quietly.
    QString newFolder;
    // Asked through LoadString directly, so a missing newer number logs no warning. Only the older
    // number goes through LoadResourceString, with its warning and the "New Folder" fallback.
    if (pf::Platform().Info().LoadString(M::Shell32, 30320, newFolder))
        t.NewFolder = newFolder;
    else
        t.NewFolder = LoadResourceString(M::Shell32, 30396, QStringLiteral("New Folder"));
    // An empty fallback leaves the text empty when the table lacks it.
    t.CannotCreateFolder = LoadResourceString(M::Shell32, 6437, QString());
    t.DesktopItemName1 = LoadResourceString(M::Shell32, 4161, QString());
    t.DesktopItemName2 = LoadResourceString(M::Shell32, 32012, QString());
    if (startup.Profile.Win10OrLater) {
        // Example: "a|b|c|R|e" gives "R", the piece at index 3. Fewer than four pieces, or an
        // empty fourth piece, gives the built-in "Refresh".
        const QStringList pieces =
            LoadResourceString(M::ExplorerFrame, 12624, QString()).split(u'|');
        t.Refresh =
            pieces.size() > 3 && !pieces[3].isEmpty() ? pieces[3] : QStringLiteral("Refresh");
    } else {
        t.Refresh = LoadResourceString(M::Shell32, 5268, QStringLiteral("Refresh"));
    }
    t.SelectFileToPreview = LoadResourceString(M::Shell32, 38245, QString());
    t.NoPreviewAvailable = LoadResourceString(M::Shell32, 38246, QString());
    t.PreviewNotPossible = LoadResourceString(M::Shell32, 38249, QString());
    t.NoSearchResults = LoadResourceString(M::Shell32, 13333, QString());
    t.ErrorTitle = LoadResourceString(M::Shell32, 51248, QString());
    t.SearchInProgress = LoadResourceString(M::ExplorerFrame, 41480, QString());
    t.ViewMenu = LoadResourceString(M::Shell32, 33585, QStringLiteral("View"));
    // Every "|" is removed, whether the text came from the table or the fallback.
    t.Thumbnails = LoadResourceString(M::Shell32, 33577, QStringLiteral("Thumbnails")).remove(u'|');
    t.Content = LoadResourceString(M::Shell32, 31138, QStringLiteral("Content"));
    t.ExtraLargeIcons = LoadResourceString(M::Shell32, 33578, QStringLiteral("Extra large icons"));
    t.ListView = LoadResourceString(M::Shell32, 33579, QStringLiteral("List"));
    t.DetailsView = LoadResourceString(M::Shell32, 33580, QStringLiteral("Details"));
    t.SortBy = LoadResourceString(M::Shell32, 50690, QStringLiteral("Sort by:"));
    t.Paste = LoadResourceString(M::Shell32, 33562, QStringLiteral("Paste"));
    t.Properties = LoadResourceString(M::Shell32, 33555, QStringLiteral("Properties"));
    t.NewMenu = LoadResourceString(M::Shell32, 30315, QStringLiteral("New"));
    t.NewFolderItem = LoadResourceString(M::Shell32, 30317, QStringLiteral("New folder"));
    t.Shortcut = LoadResourceString(M::Shell32, 30318, QStringLiteral("Shortcut"));
    return startup;
}

const TShellStartup& TShellWin32::Startup()
{
    // Initialized once on the first call, which the language makes thread-safe; a later platform,
    // such as one a test installs, still sees these values.
    static const TShellStartup startup = LoadStartup();
    return startup;
}

} // namespace kiv
