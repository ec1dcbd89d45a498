/*
 * Builds the context menus of namespace items and of folder backgrounds, and runs their verbs.
 * CreateItemMenu and CreateFolderBackgroundMenu turn absolute item lists into TTarget records
 * through MakeTarget, which resolves each list once and reuses the bound parent folder across a
 * selection. TItemMenu and TBackgroundMenu then choose entries from what the targets are and
 * dispatch verbs by name. Slow verbs go to one background thread (TMenuWorker) or run on the
 * caller, depending on the invocation mask. Application callbacks (TMenuHooks) are stored under a
 * lock and copied for each use, so a verb never holds the lock while calling back.
 */
#include "LinuxMenus.h"

#include "Handles.h"
#include "LinuxFolder_p.h"
#include "LinuxLinks.h"
#include "LinuxNamespace.h"
#include "LinuxPlatform.h"
#include "LinuxTransfers.h"
#include "LinuxTrash.h"
#include "MimeApps.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/FileNames.h"
#include "core/platform/IArchive.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IDebug.h"
#include "core/platform/IExec.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/ModelContextMenu.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ShellIdListArray.h"
#include "core/platform/UiDispatcher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kiv::pf::lnx {
namespace {

// ---------------------------------------------------------------------------------------------
// Hooks and the background worker.

std::mutex& HooksLock()
{
    // A function-local static, so the mutex exists on first use whatever the order of static
    // initialisation.
    static std::mutex lock;
    return lock;
}

// Only SetMenuHooks writes through this reference; every reader goes through CurrentHooks.
TMenuHooks& Hooks() // guarded by HooksLock()
{
    static TMenuHooks hooks;
    return hooks;
}

// Returns a copy taken under the lock, so callers can invoke the hooks without holding it, and a
// later SetMenuHooks does not change a copy already in use.
TMenuHooks CurrentHooks()
{
    std::lock_guard lock(HooksLock());
    return Hooks();
}

// One thread that runs the verbs invoked with cmic::ASYNCOK, one after another (a delete and a
// restore of the same entry keep their order). Started on first use, joined at exit; work still
// queued then runs first, so nothing asked for is dropped halfway.
class TMenuWorker
{
public:
    // The worker lives until static destruction, where its destructor drains the queue and joins
    // the thread.
    static TMenuWorker& Instance()
    {
        static TMenuWorker worker;
        return worker;
    }

    // The thread is started under the lock, so two concurrent first posts cannot both start one;
    // the wake-up is sent after the lock is released.
    void Post(std::function<void()> pJob)
    {
        {
            std::lock_guard lock(fLock);
            fJobs.push_back(std::move(pJob));
            if (!fThread.joinable())
                fThread = std::thread([this] { Run(); });
        }
        fWake.notify_all();
    }

    // On the user-interface thread the wait keeps its events going: a verb on the worker may be
    // waiting for a question answered there (a transfer's conflict, a delete confirmation).
    void WaitIdle()
    {
        // Decided once, before locking: only the user-interface thread pumps events while it
        // waits.
        const bool serve = pf::Ui().IsUiThread();
        std::unique_lock lock(fLock);
        // Idle means both an empty queue and no job running; fBusy covers the job already popped
        // but not yet finished.
        while (!(fJobs.empty() && !fBusy)) {
            if (!serve) {
                fIdle.wait(lock);
                continue;
            }
            // The lock is released while events are served, so the worker can finish its job and
            // take the next one in the meantime.
            lock.unlock();
            pf::Ui().ProcessEvents();
            lock.lock();
            // 20 ms: a question posted by the worker is served soon enough, and the wait costs
            // next to nothing.
            fIdle.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    // Run returns only once the queue is empty, so jobs posted before destruction still run before
    // the join.
    ~TMenuWorker()
    {
        {
            std::lock_guard lock(fLock);
            fStop = true;
        }
        fWake.notify_all();
        if (fThread.joinable())
            fThread.join();
    }

private:
    TMenuWorker() = default;

    // Each job runs with the lock released, so Post and WaitIdle are never blocked by a running
    // verb; the loop ends only when fStop is set and nothing is left.
    void Run()
    {
        std::unique_lock lock(fLock);
        for (;;) {
            fWake.wait(lock, [this] { return fStop || !fJobs.empty(); });
            if (fJobs.empty())
                return;
            std::function<void()> job = std::move(fJobs.front());
            fJobs.pop_front();
            fBusy = true;
            lock.unlock();
            job();
            lock.lock();
            fBusy = false;
            // Waiters are woken only when the queue has drained, not after each job.
            if (fJobs.empty())
                fIdle.notify_all();
        }
    }

    std::mutex fLock;
    std::condition_variable fWake;
    std::condition_variable fIdle;
    std::deque<std::function<void()>> fJobs; // guarded by fLock
    // True from the pop until the job returns, so WaitIdle cannot see an empty queue in between
    // and return early.
    bool fBusy = false;                      // guarded by fLock
    bool fStop = false;                      // guarded by fLock
    std::thread fThread;                     // started under fLock
};

// Runs pWork now, or on the worker when the caller allows it (reporting failures there).
HResult RunMaybeAsync(const InvokeInfo& pInfo, const QString& pVerb, std::function<HResult()> pWork)
{
    // Without ASYNCOK the work runs on the caller and its own result comes back; with it the
    // caller always gets S_OK, and a failure reaches only the debug log and the ReportError hook.
    if (!(pInfo.Mask & cmic::ASYNCOK))
        return pWork();
    // The verb is copied into the job for the report; the hooks are read when the job fails, not
    // when it is posted.
    TMenuWorker::Instance().Post([verb = pVerb, work = std::move(pWork)] {
        const HResult result = work();
        if (Succeeded(result))
            return;
        if (HasPlatform())
            Platform().Debug().Write(
                QStringLiteral("Menu command \"%1\" failed: 0x%2")
                    .arg(verb)
                    .arg(static_cast<std::uint32_t>(result), 8, 16, QLatin1Char('0')));
        if (const auto hooks = CurrentHooks(); hooks.ReportError)
            hooks.ReportError(verb, result);
    });
    return S_OK;
}

// Asks the user before deleting, unless the caller wants no questions.
bool Confirmed(const InvokeInfo& pInfo, const QStringList& pPaths, bool pForGood)
{
    // FLAG_NO_UI counts as consent: nothing is asked.
    if (pInfo.Mask & cmic::FLAG_NO_UI)
        return true;
    const auto hooks = CurrentHooks();
    // With no ConfirmDelete hook installed, the delete goes ahead without a question.
    return !hooks.ConfirmDelete || hooks.ConfirmDelete(pPaths, pForGood);
}

// The window an engine run of the verb belongs to: the invocation's, else the application's
// choice, read here on the invoking thread before the work may go to the worker.
WindowRef OwnerOf(const InvokeInfo& pInfo)
{
    // Read on the invoking thread, before the work may move to the worker, so the hook never runs
    // there.
    if (pInfo.Owner)
        return pInfo.Owner;
    const auto hooks = CurrentHooks();
    return hooks.DefaultOwner ? hooks.DefaultOwner() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Paths and names.

QString Q(const std::string& pBytes)
{
    return DecodeFileName(pBytes);
}

std::string B(const QString& pText)
{
    return EncodeFileName(pText);
}

void Announce(std::uint32_t pEvent, const std::string& pPath, bool pFolder)
{
    AnnounceChange(pEvent, pPath, pFolder);
}

// ---------------------------------------------------------------------------------------------
// What a menu acts on.

enum class TTargetKind
{
    File,
    Folder,
    TrashEntry,
    // The Trash itself.
    Trash,
    // A settings launcher (a desktop entry to start).
    Launcher,
    // A recent entry: a link to a path.
    Recent,
    // Any other place (This PC, Network...): no verbs of its own.
    Virtual,
};

// One resolved selection entry. Absolute owns its list, and Attributes holds the sfgao bits the
// parent folder granted, or 0 when it could not be bound, which hides cut, copy, delete and
// rename.
struct TTarget
{
    IdListBytes Absolute;
    TTargetKind Kind = TTargetKind::Virtual;
    // File-system path; for a recent entry its target.
    std::string Path;
    std::uint32_t Attributes = 0;
    // Trash entries only: the trash folder and the entry's name in it, as decoded from the item.
    std::string TrashDir;
    std::string TrashName;
    std::string LauncherId;
    // An entry of Quick access pinned by the user.
    bool Pinned = false;

    bool IsFileSystem() const { return Kind == TTargetKind::File || Kind == TTargetKind::Folder; }
};

// The folder the previous target lay in: the items of one selection share it, and binding it
// again for each of thousands of items would hold the user-interface thread.
struct TParentFolder
{
    IdListBytes List;
    IShellFolderPtr Folder;
    // Where it is: an item of it is resolved from here, its own bytes alone.
    TLocation Location;
};

// Resolves pAbsolute into pTarget. When pParent holds the folder the previous item lay in, only
// the last item is resolved from the cached location and the cached folder is reused; otherwise
// the whole list is resolved and bound, and the cache is replaced. The kind is chosen from the
// last item: for example, a quick-access entry of group 1 that resolves to a file-system folder
// becomes a pinned Folder. Anything that matches no case stays Virtual.
HResult MakeTarget(IdListBytes pAbsolute, TTarget& pTarget, TParentFolder* pParent = nullptr)
{
    // A failure below leaves an empty target, never fields left over from an earlier call.
    pTarget = TTarget{};
    const IdSpan span(pAbsolute);
    // The cache applies only when it holds a bound folder and this list's parent part equals the
    // cached list byte for byte.
    const bool sameParent = pParent && pParent->Folder && !span.IsEmpty() &&
                            idl::RemoveLast(span) == pParent->List;
    TLocation location;
    if (sameParent) {
        location = pParent->Location;
        // Resolution starts from a copy of the cached location with the last item alone, so the
        // cache itself is untouched.
        if (HResult result = ResolveFrom(IdSpan(idl::LastAsList(span)), location); Failed(result))
            return result;
    } else if (HResult result = Resolve(span, location); Failed(result)) {
        return result;
    }
    pTarget.Absolute = std::move(pAbsolute);
    const IdSpan list(pTarget.Absolute);
    // An empty list is the desktop; it returns before any item is decoded, so its Attributes stay
    // 0.
    if (list.IsEmpty()) {
        // The desktop: a folder of the file system.
        const TXdgDirs xdg = TXdgDirs::Load();
        pTarget.Kind = TTargetKind::Folder;
        pTarget.Path = DesktopHasFolder(xdg) ? xdg.Desktop : xdg.Home;
        return S_OK;
    }
    TItem last;
    // An item this namespace did not make fails the target, and with it the whole menu.
    if (!DecodeItem(list.Last(), last))
        return E_INVALIDARG;
    IShellFolderPtr parent;
    IdListBytes lastList;
    HResult bound = S_OK;
    if (sameParent) {
        parent = pParent->Folder;
        lastList = idl::LastAsList(list);
    } else {
        bound = BindParent(list, parent, lastList);
        TLocation parentLocation;
        const IdListBytes parentList = idl::RemoveLast(list);
        // The cache is replaced only when both the bind and the parent's resolution succeed;
        // otherwise the previous cache stays.
        if (pParent && Succeeded(bound) && Succeeded(Resolve(IdSpan(parentList), parentLocation)))
            *pParent = {parentList, parent, std::move(parentLocation)};
    }
    if (Succeeded(bound) && parent) {
        // The requested bits act as a mask: GetAttributesOf clears the ones it does not grant, and
        // on failure Attributes stays 0.
        std::uint32_t attributes = sfgao::CANCOPY | sfgao::CANMOVE | sfgao::CANRENAME |
                                   sfgao::CANDELETE | sfgao::CANLINK | sfgao::FILESYSTEM;
        const IdSpan items[] = {IdSpan(lastList)};
        if (Succeeded(parent->GetAttributesOf(items, attributes)))
            pTarget.Attributes = attributes;
    }
    // A trash entry keeps its resolved location as Path; it is used for change announcements and
    // for the confirmation's list.
    if (last.Kind == kind::TrashEntry) {
        pTarget.Kind = TTargetKind::TrashEntry;
        pTarget.TrashDir = std::string(last.TrashDir);
        pTarget.TrashName = std::string(last.Text);
        pTarget.Path = location.Path;
    } else if (last.Kind == kind::Class && last.ClassId == clsid::Trash) {
        pTarget.Kind = TTargetKind::Trash;
    } else if (last.Kind == kind::SettingsEntry) {
        pTarget.Kind = TTargetKind::Launcher;
        pTarget.LauncherId = std::string(last.Text);
    } else if (last.Kind == kind::RecentEntry) {
        pTarget.Kind = TTargetKind::Recent;
        pTarget.Path = std::string(last.Text);
    } else if (location.Place == TPlace::FileSystem && !location.Path.empty()) {
        pTarget.Kind = location.IsFolder ? TTargetKind::Folder : TTargetKind::File;
        pTarget.Path = location.Path;
        pTarget.Pinned = last.Kind == kind::QuickAccessEntry && last.Group == 1;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Quick access: the pinned folders are the GTK bookmarks.

std::string BookmarksFile()
{
    // The same file ReadBookmarks parses, so pins written here show up there.
    return TXdgDirs::Load().ConfigHome + "/gtk-3.0/bookmarks";
}

// Compares path bytes exactly, so "/a/" and "/a" are different pins.
bool IsPinned(const std::vector<TLink>& pBookmarks, const std::string& pPath)
{
    return std::any_of(pBookmarks.begin(), pBookmarks.end(),
                       [&](const TLink& pLink) { return pLink.Target == pPath; });
}

// Adds (pPin) or removes the bookmark lines of pPaths; other lines stay as they are.
HResult EditBookmarks(const std::vector<std::string>& pPaths, bool pPin)
{
    // Rewrites the bookmarks file line by line. A missing file reads as empty and is then created.
    // Pinning appends a bare URI line only when no line names the path, and unpinning removes
    // every line naming it, duplicates included. The file is written only when the text changed.
    IFileSystem& fs = Platform().FileSystem();
    const QString file = Q(BookmarksFile());
    QByteArray text;
    {
        // A plain open, with the same 1 MiB bound that ReadBookmarks uses for this file.
        TFd fd(::open(BookmarksFile().c_str(), O_RDONLY | O_CLOEXEC));
        char buffer[4096];
        // A bookmarks file is a few lines; 1 MiB bounds an odd one.
        while (fd.IsValid() && text.size() < (1 << 20)) {
            const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<qsizetype>(n));
        }
    }
    QList<QByteArray> lines = text.split('\n');
    // Without this, a file ending in a newline would gain an extra blank line on every rewrite.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    // Reads a line's path the way ParseBookmarks does: the URI before the first space, decoded.
    auto pathOf = [](const QByteArray& pLine) {
        const qsizetype blank = pLine.indexOf(' ');
        const QByteArray uri = blank < 0 ? pLine : pLine.left(blank);
        return PathFromFileUri(
            std::string_view(uri.constData(), static_cast<std::size_t>(uri.size())));
    };
    for (const std::string& path : pPaths) {
        const bool present = std::any_of(lines.begin(), lines.end(), [&](const QByteArray& pLine) {
            return pathOf(pLine) == path;
        });
        if (pPin && !present)
            lines.push_back(QByteArray::fromStdString("file://" + PercentEncodePath(path)));
        if (!pPin)
            lines.removeIf([&](const QByteArray& pLine) { return pathOf(pLine) == path; });
    }
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + '\n';
    // Pinning an already pinned folder, or unpinning one that is absent, leaves the text equal, so
    // nothing is written.
    if (out == text)
        return S_OK;
    // The gtk-3.0 folder may not exist yet on a fresh account.
    if (HResult result = fs.ForceDirectories(Q(ParentOf(BookmarksFile()))); Failed(result))
        return result;
    return fs.WriteFile(file, out);
}

// Targets without a path (the Trash, launchers, virtual places) are skipped, so the list can be
// shorter than the selection.
QStringList PathsOf(const std::vector<TTarget>& pTargets)
{
    QStringList paths;
    for (const TTarget& target : pTargets)
        if (!target.Path.empty())
            paths.push_back(Q(target.Path));
    return paths;
}

// ---------------------------------------------------------------------------------------------
// Starting applications.

HResult StartTerminal(const QString& pFolder)
{
    // Tries each candidate in turn and returns the first success, else the last candidate's
    // failure.
    IExec* exec = Platform().Exec();
    if (!exec)
        return E_NOINTERFACE;
    // The user's terminal ($TERMINAL, which may carry arguments of its own), the system's
    // choice, then the common ones.
    QStringList candidates;
    const QString variable = QStringLiteral("%TERMINAL%");
    // %TERMINAL% comes back unchanged when the variable is unset, which is why it is compared with
    // the variable's own spelling.
    const QString fromEnvironment = Platform().FileSystem().ExpandEnvironmentStrings(variable);
    if (!fromEnvironment.trimmed().isEmpty() && fromEnvironment != variable)
        candidates << fromEnvironment.trimmed();
    candidates << QStringLiteral("x-terminal-emulator") << QStringLiteral("gnome-terminal")
               << QStringLiteral("konsole") << QStringLiteral("xfce4-terminal")
               << QStringLiteral("xterm");
    HResult result = HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    for (const QString& candidate : candidates) {
        // The first word is the program and the rest are its arguments: "term --flag" starts
        // "term" with "--flag".
        QStringList words = candidate.split(u' ', Qt::SkipEmptyParts);
        const QString program = words.takeFirst();
        result = exec->StartDetached(program, words, pFolder);
        if (Succeeded(result))
            return result;
    }
    return result;
}

HResult OpenWithSystem(const QString& pPath, const QString& pWorkingDir)
{
    IExec* exec = Platform().Exec();
    if (!exec)
        return E_NOINTERFACE;
    return exec->StartDetached(QStringLiteral("xdg-open"), {pPath}, pWorkingDir);
}

// Starts pApp for pFiles, as its Exec line says.
HResult Launch(const TDesktopEntry& pApp, const QStringList& pFiles, const QString& pWorkingDir)
{
    // ExpandExec may give several argument lists; each is started. The result is S_OK only if
    // every start succeeded, else the last failure. The entry's own working folder wins over the
    // caller's.
    IExec* exec = Platform().Exec();
    if (!exec)
        return E_NOINTERFACE;
    const std::vector<QStringList> commands = ExpandExec(pApp, pFiles);
    if (commands.empty())
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    QString folder = pApp.WorkingDir.isEmpty() ? pWorkingDir : pApp.WorkingDir;
    HResult result = S_OK;
    for (QStringList argv : commands) {
        // A program for a terminal runs in one.
        if (pApp.Terminal)
            argv = QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + argv;
        const QString program = argv.takeFirst();
        const HResult one = exec->StartDetached(program, argv, folder);
        if (Failed(one))
            result = one;
    }
    return result;
}

QString FolderOfPath(const std::string& pPath)
{
    return Q(ParentOf(pPath));
}

// Opens each target with its type's default application (several files of one application
// together), else through the system's opener.
HResult OpenTargets(const std::vector<TTarget>& pTargets, const QString& pDirectory)
{
    // Launchers start on their own. Every other target with a path joins the group of its type's
    // default application, so files sharing one application are passed to it in one launch.
    // Targets with no default application form a single group, opened one by one with xdg-open.
    // Virtual targets record NOT_SUPPORTED but do not stop the rest. The result is the last
    // failure.
    HResult result = S_OK;
    std::vector<std::pair<std::optional<TDesktopEntry>, QStringList>> groups;
    for (const TTarget& target : pTargets) {
        if (target.Kind == TTargetKind::Launcher) {
            const auto app = ApplicationById(target.LauncherId);
            const HResult one =
                app ? Launch(*app, {}, QString()) : HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
            if (Failed(one))
                result = one;
            continue;
        }
        // A virtual place has nothing to start here: the caller browses it.
        if (target.Path.empty()) {
            result = HResultFromWin32(win32::ERROR_NOT_SUPPORTED);
            continue;
        }
        // A recent entry is only a link, so whether its target is a folder is checked on the disk
        // now.
        const bool folder = target.Kind == TTargetKind::Folder ||
                            (target.Kind == TTargetKind::Recent && IsExistingFolder(target.Path));
        const auto app = DefaultApplicationFor(MimeTypeOfPath(Q(target.Path), folder));
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& pGroup) {
            // Two groups match when both lack an application, or both have one with the same Id.
            return pGroup.first.has_value() == app.has_value() &&
                   (!app || pGroup.first->Id == app->Id);
        });
        if (group == groups.end()) {
            groups.emplace_back(app, QStringList());
            group = groups.end() - 1;
        }
        group->second.push_back(Q(target.Path));
    }
    for (const auto& [app, files] : groups) {
        // Without a directory from the caller, each group runs in the parent folder of its first
        // file.
        const QString folder = pDirectory.isEmpty() ? FolderOfPath(B(files.front())) : pDirectory;
        if (app) {
            if (const HResult one = Launch(*app, files, folder); Failed(one))
                result = one;
            continue;
        }
        for (const QString& file : files)
            if (const HResult one = OpenWithSystem(file, folder); Failed(one))
                result = one;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Transfers.

// The items on the clipboard and whether they were cut.
HResult ClipboardSources(std::vector<TTransferSource>& pSources, bool& pMove)
{
    // Fails with DV_E_FORMATETC when there is no data object or no sources. pMove is set only when
    // a preferred drop effect is present and carries the move bit.
    IDataObjectPtr data;
    if (HResult result = Platform().Clipboard().GetDataObject(data); Failed(result) || !data)
        return Failed(result) ? result : DV_E_FORMATETC;
    pSources = TransferSources(*data);
    QByteArray bytes;
    pMove = Succeeded(data->GetData(ClipFormat::PreferredDropEffect, bytes)) &&
            (DropEffectFromBytes(bytes) & DROPEFFECT_MOVE);
    return pSources.empty() ? DV_E_FORMATETC : S_OK;
}

bool ClipboardHasFiles()
{
    IClipboard& clipboard = Platform().Clipboard();
    // Only the presence of a format is checked, so Paste may still be enabled for data that yields
    // no sources.
    return clipboard.HasFormat(ClipFormat::HDrop) ||
           clipboard.HasFormat(ClipFormat::ShellIdListArray);
}

// Links are made only for file-system sources, synchronously; archive sources are dropped from the
// link list. A cut with even one archive source is copied as a whole. The clipboard is emptied
// before the transfer is queued, and the owner is read now, on the invoking thread.
HResult Paste(const std::string& pFolder, const InvokeInfo& pInfo, const QString& pVerb,
              bool pAsLinks)
{
    std::vector<TTransferSource> sources;
    bool move = false;
    if (HResult result = ClipboardSources(sources, move); Failed(result))
        return result;
    // Archive entries are only ever copied out: they can be neither linked nor moved.
    const bool onFileSystem = std::all_of(sources.begin(), sources.end(),
                                          [](const auto& pSource) { return pSource.OnFileSystem; });
    if (pAsLinks) {
        std::erase_if(sources, [](const auto& pSource) { return !pSource.OnFileSystem; });
        return MakeLinks(SourcePaths(sources), pFolder);
    }
    move = move && onFileSystem;
    const QStringList paths = SourcePaths(sources);
    // Cut files are moved once: the clipboard lets them go now (a failed move leaves them where
    // they were, nothing is lost).
    if (move)
        Platform().Clipboard().Empty();
    auto transfer = CurrentHooks().Transfer;
    if (!transfer) {
        transfer = [owner = OwnerOf(pInfo)](const QStringList& pSources, const QString& pTarget,
                                            bool pMove) {
            return EngineTransfer(pSources, pTarget, pMove, owner);
        };
    }
    // Paths, folder and flag are captured by value, because the job may run on the worker after
    // this call returns.
    return RunMaybeAsync(pInfo, pVerb, [transfer, paths, folder = Q(pFolder), move] {
        return transfer(paths, folder, move);
    });
}

// ---------------------------------------------------------------------------------------------
// Deleting.

// Files and folders go through the file operation engine, which also announces each deletion.
// pFlags: fof::FOF_ALLOWUNDO for the trash, without it for good.
HResult EngineDelete(const QStringList& pItems, std::uint32_t pFlags, WindowRef pOwner)
{
    // An empty list succeeds without needing the engine; a failure to queue is returned without
    // running anything.
    if (pItems.isEmpty())
        return S_OK;
    IFileOps* engine = Platform().FileOps();
    if (!engine)
        return E_NOTIMPL;
    const IFileOperationPtr operation = engine->CreateFileOperation();
    operation->SetOperationFlags(pFlags);
    // With a window the run shows its progress, can be cancelled, and asks before deleting for
    // good what has no trash on its volume.
    operation->SetOwnerWindow(pOwner);
    const HResult queued = operation->DeleteItems(pItems);
    return Failed(queued) ? queued : operation->PerformOperations();
}

// Entries of the trash are not the engine's: they go for good through the trash itself.
HResult DeleteTrashEntries(const std::vector<TTarget>& pEntries)
{
    // Keeps going after a failure, announces each entry removed, and returns the first failure.
    HResult first = S_OK;
    for (const TTarget& entry : pEntries) {
        const HResult result = DeleteFromTrash(entry.TrashDir, entry.TrashName);
        if (Succeeded(result))
            Announce(shcne::DELETE, entry.Path, false);
        else if (Succeeded(first))
            first = result;
    }
    return first;
}

HResult EmptyTrashAsked(const InvokeInfo& pInfo, const QString& pVerb)
{
    // The question comes before the work is queued, on the invoking thread, with an empty path
    // list and forGood set.
    if (!Confirmed(pInfo, {}, true))
        return HResultFromWin32(win32::ERROR_CANCELLED);
    return RunMaybeAsync(pInfo, pVerb, [] { return EmptyTrash(); });
}

// ---------------------------------------------------------------------------------------------
// ZIP archives.

bool IsZipFile(const TTarget& pTarget)
{
    // Only File targets whose path gets the type application/zip qualify; folders never do.
    return pTarget.Kind == TTargetKind::File &&
           MimeTypeOfPath(Q(pTarget.Path), false) == QLatin1String("application/zip");
}

bool AlreadyExists(HResult pResult)
{
    return pResult == HResultFromWin32(win32::ERROR_ALREADY_EXISTS) ||
           pResult == HResultFromWin32(win32::ERROR_FILE_EXISTS);
}

// 100 tries: another program would have to take each numbered name just as it was chosen.
constexpr int kNameAttempts = 100;

// "name.zip" beside the first item (a file's extension left out), "name (2).zip" when taken;
// then the file operation engine puts the items in (with its progress and cancel when there is
// a window). An archive that could not be filled is removed again.
HResult CompressToZip(const std::vector<TTarget>& pTargets, WindowRef pOwner)
{
    // Names the archive after the first target: "notes.txt" gives "notes.zip", a folder "photos"
    // gives "photos.zip", and ".bashrc" (dot at 0) gives ".bashrc.zip". pTargets must not be
    // empty.
    IArchives* archives = Platform().Archives();
    IFileOps* engine = Platform().FileOps();
    if (!archives || !engine)
        return E_NOTIMPL;
    const TTarget& first = pTargets.front();
    const std::string folder = ParentOf(first.Path);
    std::string stem(BaseName(first.Path));
    if (const std::size_t dot = stem.rfind('.');
        first.Kind == TTargetKind::File && dot != std::string::npos && dot > 0)
        stem.resize(dot);
    std::string zip;
    HResult created = E_FAIL;
    // Retries only when the chosen name was taken between UniquePath and creation; any other
    // result ends the loop, and after 100 taken names the last such error is returned.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        zip = UniquePath(folder, stem + ".zip", false);
        created = archives->CreateEmpty(Q(zip));
        if (!AlreadyExists(created))
            break;
    }
    if (Failed(created))
        return created;
    const IFileOperationPtr operation = engine->CreateFileOperation();
    operation->SetOwnerWindow(pOwner);
    HResult added = operation->ZipItems(PathsOf(pTargets), Q(zip), IArchives::kDefaultLevel);
    if (Succeeded(added))
        added = operation->PerformOperations();
    // Items that could not be read fail alone (reported by the run): the archive holds the
    // rest and stays. It goes when the run stopped or the archive itself failed.
    bool aborted = false;
    // If this query fails, aborted stays false.
    operation->GetAnyOperationsAborted(aborted);
    const std::vector<TFileOpError> errors = operation->Errors();
    // A failed run with no recorded error at all is blamed on the archive, as is an error naming
    // the archive itself.
    const bool archiveFailed =
        aborted || errors.empty() ||
        std::any_of(errors.begin(), errors.end(),
                    [&](const TFileOpError& pError) { return pError.Path == Q(zip); });
    if (Failed(added) && archiveFailed) {
        ::unlink(zip.c_str());
        return added;
    }
    // An archive that stays is announced even when some items failed, and that failure is still
    // returned.
    Announce(shcne::CREATE, zip, false);
    return added;
}

// Extracts everything into a new folder beside the archive, named after it ("photos" for
// "photos.zip", "photos (2)" when taken), through the file operation engine (which extracts
// into a hidden folder first and moves the items in, with progress and cancel when there is a
// window). Whatever fails, the new folder goes again (the archive still holds everything).
HResult ExtractAll(const TTarget& pArchive, WindowRef pOwner)
{
    // "photos.zip" gives the folder "photos"; when the mkdir finds the name taken (EEXIST) a new
    // name is chosen, while other errors end at once as access denied or cannot make. After 100
    // taken names the result is ALREADY_EXISTS.
    IArchives* archives = Platform().Archives();
    IFileOps* engine = Platform().FileOps();
    if (!archives || !engine)
        return E_NOTIMPL;
    std::string stem(BaseName(pArchive.Path));
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    const std::string parent = ParentOf(pArchive.Path);
    std::string folder;
    int made = -1;
    for (int attempt = 0; attempt < kNameAttempts && made != 0; ++attempt) {
        folder = UniquePath(parent, stem, true);
        made = ::mkdir(folder.c_str(), 0777);
        if (made != 0 && errno != EEXIST)
            return HResultFromWin32(errno == EACCES || errno == EPERM || errno == EROFS
                                        ? win32::ERROR_ACCESS_DENIED
                                        : win32::ERROR_CANNOT_MAKE);
    }
    if (made != 0)
        return HResultFromWin32(win32::ERROR_ALREADY_EXISTS);
    const IFileOperationPtr operation = engine->CreateFileOperation();
    operation->SetOwnerWindow(pOwner);
    HResult result = operation->ExtractItems(Q(pArchive.Path), Q(folder));
    if (Succeeded(result))
        result = operation->PerformOperations();
    if (Failed(result)) {
        // Removes the new folder with whatever was already moved into it; the archive itself is
        // not touched.
        RemoveTree(folder);
        return result;
    }
    Announce(shcne::MKDIR, folder, true);
    return S_OK;
}

// Runs pWork on a thread of its own that ends with it. libzip draws random names through
// OpenSSL, whose per-thread state is freed only when its thread ends; the menus' worker lives
// until the process exits, past OpenSSL's own clean-up at exit, which would leave that state
// behind.
HResult OnThreadOfItsOwn(const std::function<HResult()>& pWork)
{
    // The join happens before returning, so the references the thread captured outlive it; the
    // caller, usually the worker, is blocked until the work ends.
    HResult result = E_FAIL;
    std::thread([&result, &pWork] { result = pWork(); }).join();
    return result;
}

// Work that may take minutes: on the menus' worker whenever the caller allows it or is the
// user-interface thread, which must never wait for it.
HResult RunOffUiThread(const InvokeInfo& pInfo, const QString& pVerb,
                       std::function<HResult()> pWork)
{
    // Off the user-interface thread the caller's mask is kept, so without ASYNCOK the work runs
    // right there and returns its own result.
    InvokeInfo info = pInfo;
    if (pf::Ui().IsUiThread())
        info.Mask |= cmic::ASYNCOK;
    return RunMaybeAsync(info, pVerb, std::move(pWork));
}

// ---------------------------------------------------------------------------------------------
// Texts.

struct TEntryText
{
    const char* Caption;
    const char* Verb;
    const char* Help;
};

MenuItem Entry(const TEntryText& pText, const char* pIcon = "")
{
    MenuItem item;
    item.Caption = QString::fromUtf8(pText.Caption);
    item.Verb = QString::fromUtf8(pText.Verb);
    item.HelpText = QString::fromUtf8(pText.Help);
    item.IconName = QString::fromUtf8(pIcon);
    return item;
}

constexpr TEntryText kOpen{"&Open", "open", "Opens the selected items."};
// An empty verb: this entry only holds the submenu of applications.
constexpr TEntryText kOpenWith{"Open wit&h", "",
                               "Opens the selected items with another application."};
constexpr TEntryText kOpenAs{"&Choose Another Application…", "openas",
                             "Chooses the application that opens the selected items."};
constexpr TEntryText kTerminal{"Open in &Terminal", "cmd", "Opens a terminal in this folder."};
constexpr TEntryText kCut{"Cu&t", "cut", "Moves the selected items to the clipboard."};
constexpr TEntryText kCopy{"&Copy", "copy", "Copies the selected items to the clipboard."};
constexpr TEntryText kPaste{"&Paste", "paste", "Inserts the items you have copied or cut."};
constexpr TEntryText kPasteLink{"Paste &Link", "pastelink",
                                "Makes links to the items you have copied or cut."};
constexpr TEntryText kLink{"Create &Link", "link", "Makes links to the selected items."};
constexpr TEntryText kDelete{"&Delete", "delete", "Moves the selected items to the Trash."};
constexpr TEntryText kRename{"&Rename", "rename", "Renames the selected item."};
constexpr TEntryText kPin{"Pin to &Quick Access", "pintohome",
                          "Shows the folders in Quick access."};
constexpr TEntryText kUnpin{"Unpin from &Quick Access", "unpinfromhome",
                            "Removes the folders from Quick access."};
constexpr TEntryText kCopyPath{"Cop&y as Path", "copypath",
                               "Copies the paths of the selected items to the clipboard."};
constexpr TEntryText kZip{"Compress to &ZIP", "zip",
                          "Puts the selected items into a new ZIP archive beside them."};
constexpr TEntryText kExtract{"E&xtract all", "extractall",
                              "Extracts everything in the archive into a new folder beside it."};
constexpr TEntryText kProperties{"P&roperties", "properties",
                                 "Shows the properties of the selected items."};
constexpr TEntryText kRestore{"&Restore", "undelete",
                              "Puts the items back where they were deleted."};
// Shares the verb "delete" with kDelete; Delete removes trash entries for good whatever the Shift
// state.
constexpr TEntryText kDeleteForGood{"&Delete Permanently", "delete",
                                    "Deletes the selected items for good."};
constexpr TEntryText kEmpty{"&Empty Trash", "empty", "Deletes every item in the Trash for good."};
constexpr TEntryText kNew{"Ne&w", "", "Makes a new item in this folder."};
constexpr TEntryText kNewFolder{"&Folder", "NewFolder", "Makes a new folder."};
constexpr TEntryText kRefresh{"R&efresh", "refresh", "Shows the folder's content again."};

// Verbs made at build time: "openwith:" followed by an application Id, "newfile:" followed by a
// template's file name.
constexpr QLatin1String kOpenWithPrefix("openwith:");
constexpr QLatin1String kNewFilePrefix("newfile:");

// Case-insensitive and whole: "OPEN" matches "open", "opened" does not.
bool Is(const QString& pVerb, const char* pName)
{
    return pVerb.compare(QLatin1String(pName), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------------------------
// The item menu.

class TItemMenu final : public TModelContextMenu
{
public:
    explicit TItemMenu(std::vector<TTarget> pTargets)
        : fTargets(std::move(pTargets))
    {
    }

protected:
    std::vector<MenuItem> BuildItems(std::uint32_t pFlags) override;
    HResult RunVerb(const QString& pVerb, const InvokeInfo& pInfo) override;

private:
    // False for an empty selection, so no group of entries is chosen for it.
    bool All(bool (*pTest)(const TTarget&)) const
    {
        return !fTargets.empty() && std::all_of(fTargets.begin(), fTargets.end(), pTest);
    }
    // Every bit of pAttributes must be set on every target.
    bool AllHave(std::uint32_t pAttributes) const
    {
        return !fTargets.empty() &&
               std::all_of(fTargets.begin(), fTargets.end(), [&](const TTarget& pTarget) {
                   return (pTarget.Attributes & pAttributes) == pAttributes;
               });
    }
    // The one MIME type of every file-system target; empty when they differ.
    QString SharedMimeType() const;
    std::vector<MenuItem> FileSystemItems(std::uint32_t pFlags) const;
    HResult Delete(const InvokeInfo& pInfo, const QString& pVerb);

    std::vector<TTarget> fTargets;
};

// Two .jpg files share one type; a .jpg with a .png gives an empty result, and the Open with
// submenu is then left out.
QString TItemMenu::SharedMimeType() const
{
    QString shared;
    for (const TTarget& target : fTargets) {
        const QString type = MimeTypeOfPath(Q(target.Path), target.Kind == TTargetKind::Folder);
        if (!shared.isEmpty() && type != shared)
            return {};
        shared = type;
    }
    return shared;
}

// Entries for a selection made only of files and folders. Cut, copy, delete and rename appear only
// when every target holds the matching attribute. Paste appears only for a single folder. Unpin is
// offered only when every folder is already pinned, through a pinned quick-access entry or a
// bookmark; a mixed selection gets Pin.
std::vector<MenuItem> TItemMenu::FileSystemItems(std::uint32_t pFlags) const
{
    std::vector<MenuItem> items;
    const bool single = fTargets.size() == 1;
    const bool singleFolder = single && fTargets.front().Kind == TTargetKind::Folder;
    MenuItem open = Entry(kOpen, "document-open");
    open.IsDefault = true;
    items.push_back(open);
    if (const QString type = SharedMimeType(); !type.isEmpty()) {
        MenuItem openWith = Entry(kOpenWith);
        for (const TDesktopEntry& app : ApplicationsFor(type)) {
            MenuItem item;
            // Ampersands are doubled, so an application name containing "&" is not read as an
            // access key.
            item.Caption = QString(app.Name).replace(u'&', QLatin1String("&&"));
            item.Verb = QString(kOpenWithPrefix) + QString::fromStdString(app.Id);
            item.HelpText = QStringLiteral("Opens the selected items with %1.").arg(app.Name);
            item.IconName = app.Icon;
            openWith.Children.push_back(item);
        }
        // A separator only when applications are listed above "Choose Another Application".
        if (!openWith.Children.empty())
            openWith.Children.push_back(MenuItem::MakeSeparator());
        openWith.Children.push_back(Entry(kOpenAs));
        items.push_back(openWith);
    }
    if (singleFolder)
        items.push_back(Entry(kTerminal, "utilities-terminal"));
    items.push_back(MenuItem::MakeSeparator());
    if (AllHave(sfgao::CANMOVE))
        items.push_back(Entry(kCut, "edit-cut"));
    if (AllHave(sfgao::CANCOPY))
        items.push_back(Entry(kCopy, "edit-copy"));
    if (singleFolder) {
        MenuItem paste = Entry(kPaste, "edit-paste");
        paste.Enabled = ClipboardHasFiles();
        items.push_back(paste);
    }
    items.push_back(MenuItem::MakeSeparator());
    items.push_back(Entry(kLink, "insert-link"));
    if (AllHave(sfgao::CANDELETE))
        items.push_back(Entry(kDelete, "user-trash"));
    if (single && (pFlags & cmf::CANRENAME) && AllHave(sfgao::CANRENAME))
        items.push_back(Entry(kRename, "edit-rename"));
    items.push_back(MenuItem::MakeSeparator());
    if (All([](const TTarget& pTarget) { return pTarget.Kind == TTargetKind::Folder; })) {
        const std::vector<TLink> bookmarks = ReadBookmarks();
        const bool pinned =
            std::all_of(fTargets.begin(), fTargets.end(), [&](const TTarget& pTarget) {
                return pTarget.Pinned || IsPinned(bookmarks, pTarget.Path);
            });
        items.push_back(pinned ? Entry(kUnpin) : Entry(kPin));
    }
    items.push_back(Entry(kCopyPath));
    items.push_back(MenuItem::MakeSeparator());
    if (Platform().Archives()) {
        items.push_back(Entry(kZip, "package-x-generic"));
        if (single && IsZipFile(fTargets.front()))
            items.push_back(Entry(kExtract, "extract-archive"));
        items.push_back(MenuItem::MakeSeparator());
    }
    items.push_back(Entry(kProperties, "document-properties"));
    return items;
}

// The entries depend on the whole selection: all file-system targets, all trash entries, all
// launchers or recent entries (Open only), or a single Trash. Any other mix builds no entries,
// though RunVerb still runs verbs by name.
std::vector<MenuItem> TItemMenu::BuildItems(std::uint32_t pFlags)
{
    // A menu made to run one verb by its name: its verbs run without entries, and building them
    // for thousands of items (their types, their applications) would hold the caller.
    if (pFlags & cmf::OPTIMIZEFORINVOKE)
        return {};
    if (All([](const TTarget& pTarget) { return pTarget.IsFileSystem(); }))
        return FileSystemItems(pFlags);
    if (All([](const TTarget& pTarget) { return pTarget.Kind == TTargetKind::TrashEntry; }))
        return {Entry(kRestore, "edit-undo"), Entry(kDeleteForGood, "edit-delete"),
                MenuItem::MakeSeparator(), Entry(kProperties, "document-properties")};
    if (All([](const TTarget& pTarget) {
            return pTarget.Kind == TTargetKind::Launcher || pTarget.Kind == TTargetKind::Recent;
        })) {
        MenuItem open = Entry(kOpen, "document-open");
        open.IsDefault = true;
        return {open};
    }
    if (fTargets.size() == 1 && fTargets.front().Kind == TTargetKind::Trash)
        return {Entry(kEmpty, "user-trash-full")};
    return {};
}

// Shift means deleting for good. One target that is neither a trash entry nor a deletable
// file-system item refuses the whole selection before anything is asked or deleted. Trash entries
// make the question a for-good one, since they cannot go back to the trash. Trash entries are
// removed first and the engine runs second; the trash's failure wins over the engine's.
HResult TItemMenu::Delete(const InvokeInfo& pInfo, const QString& pVerb)
{
    const bool forGood = (pInfo.Mask & cmic::SHIFT_DOWN) != 0;
    std::vector<TTarget> entries;
    QStringList items;
    for (const TTarget& target : fTargets) {
        if (target.Kind == TTargetKind::TrashEntry) {
            entries.push_back(target);
            continue;
        }
        if (!target.IsFileSystem() || !(target.Attributes & sfgao::CANDELETE))
            return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
        items.push_back(Q(target.Path));
    }
    if (!Confirmed(pInfo, PathsOf(fTargets), forGood || !entries.empty()))
        return HResultFromWin32(win32::ERROR_CANCELLED);
    // The user has been asked (or wants no questions): the engine does not ask again.
    std::uint32_t flags = fof::FOF_NOCONFIRMATION;
    if (!forGood)
        flags |= fof::FOF_ALLOWUNDO;
    // FLAG_NO_UI also silences the engine's progress and error messages.
    const bool noUi = (pInfo.Mask & cmic::FLAG_NO_UI) != 0;
    if (noUi)
        flags |= fof::FOF_NOERRORUI | fof::FOF_SILENT;
    // No window, no questions at all: an item with no trash on its volume then stays and fails.
    const WindowRef owner = noUi ? nullptr : OwnerOf(pInfo);
    return RunMaybeAsync(pInfo, pVerb, [entries, items, flags, owner] {
        const HResult removed = DeleteTrashEntries(entries);
        const HResult deleted = EngineDelete(items, flags, owner);
        return Failed(removed) ? removed : deleted;
    });
}

HResult TItemMenu::RunVerb(const QString& pVerb, const InvokeInfo& pInfo)
{
    // Copied once, so every branch sees the same hooks even if they are replaced meanwhile.
    const TMenuHooks hooks = CurrentHooks();
    if (Is(pVerb, "open"))
        return OpenTargets(fTargets, pInfo.Directory);
    // All target paths go to that one application; the working folder is the caller's, else the
    // first target's parent.
    if (pVerb.startsWith(kOpenWithPrefix, Qt::CaseInsensitive)) {
        const auto app = ApplicationById(pVerb.mid(kOpenWithPrefix.size()).toStdString());
        if (!app)
            return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
        const QStringList paths = PathsOf(fTargets);
        return Launch(*app, paths,
                      pInfo.Directory.isEmpty() ? FolderOfPath(fTargets.front().Path)
                                                : pInfo.Directory);
    }
    if (Is(pVerb, "openas")) {
        if (!hooks.ChooseApplication)
            return E_NOTIMPL;
        return hooks.ChooseApplication(PathsOf(fTargets), SharedMimeType());
    }
    // A folder opens the terminal in itself; a file opens it in its parent, so "/a/b.txt" uses
    // "/a".
    if (Is(pVerb, "cmd")) {
        const TTarget& target = fTargets.front();
        return StartTerminal(
            Q(target.Kind == TTargetKind::Folder ? target.Path : ParentOf(target.Path)));
    }
    // Item lists rather than paths go to the clipboard, so items without a path can be copied too;
    // CreateDataObject adds file paths only for those that have one.
    if (Is(pVerb, "cut") || Is(pVerb, "copy")) {
        std::vector<IdListBytes> lists;
        for (const TTarget& target : fTargets)
            lists.push_back(target.Absolute);
        return Platform().Clipboard().SetDataObject(
            CreateDataObject(lists, Is(pVerb, "cut") ? DROPEFFECT_MOVE : DROPEFFECT_COPY));
    }
    // With a first target that is not a folder, paste falls through to E_INVALIDARG at the end.
    if (Is(pVerb, "paste") && fTargets.front().Kind == TTargetKind::Folder)
        return Paste(fTargets.front().Path, pInfo, pVerb, false);
    // Makes a symbolic link named "Link to <name>" beside each target, synchronously; failures do
    // not stop the rest, and the first one is returned.
    if (Is(pVerb, "link")) {
        HResult first = S_OK;
        for (const TTarget& target : fTargets) {
            if (target.Path.empty())
                continue;
            const std::string link =
                UniquePath(ParentOf(target.Path), "Link to " + std::string(BaseName(target.Path)),
                           target.Kind == TTargetKind::Folder);
            const HResult result =
                Platform().FileSystem().CreateSymbolicLink(Q(target.Path), Q(link));
            if (Succeeded(result))
                Announce(shcne::CREATE, link, false);
            else if (Succeeded(first))
                first = result;
        }
        return first;
    }
    if (Is(pVerb, "delete"))
        return Delete(pInfo, pVerb);
    // Runs on a copy of the targets, so the job does not depend on this menu. Non-trash targets
    // fail with E_INVALIDARG while the others are still restored, and the restored path is checked
    // on the disk to announce a folder or a file.
    if (Is(pVerb, "undelete")) {
        const std::vector<TTarget> targets = fTargets;
        return RunMaybeAsync(pInfo, pVerb, [targets] {
            HResult first = S_OK;
            for (const TTarget& target : targets) {
                std::string restored;
                const HResult result =
                    target.Kind == TTargetKind::TrashEntry
                        ? RestoreFromTrash(target.TrashDir, target.TrashName, &restored)
                        : E_INVALIDARG;
                const bool folder = IsExistingFolder(restored);
                if (Succeeded(result))
                    Announce(folder ? shcne::MKDIR : shcne::CREATE, restored, folder);
                else if (Succeeded(first))
                    first = result;
            }
            return first;
        });
    }
    if (Is(pVerb, "empty"))
        return EmptyTrashAsked(pInfo, pVerb);
    // Only folder targets are pinned or unpinned, synchronously; other targets are ignored.
    if (Is(pVerb, "pintohome") || Is(pVerb, "unpinfromhome")) {
        std::vector<std::string> folders;
        for (const TTarget& target : fTargets)
            if (target.Kind == TTargetKind::Folder)
                folders.push_back(target.Path);
        return EditBookmarks(folders, Is(pVerb, "pintohome"));
    }
    // Both verbs run on their own thread, nested in the worker job, so the caller is never blocked
    // on the user-interface thread. The owner comes only from the invocation, not from the
    // DefaultOwner hook.
    if (Is(pVerb, "zip") || Is(pVerb, "extractall")) {
        if (!All([](const TTarget& pTarget) { return pTarget.IsFileSystem(); }))
            return E_INVALIDARG;
        if (Is(pVerb, "zip"))
            return RunOffUiThread(pInfo, pVerb, [targets = fTargets, owner = pInfo.Owner] {
                return OnThreadOfItsOwn(
                    [&targets, owner] { return CompressToZip(targets, owner); });
            });
        if (fTargets.size() != 1 || !IsZipFile(fTargets.front()))
            return E_INVALIDARG;
        return RunOffUiThread(pInfo, pVerb, [target = fTargets.front(), owner = pInfo.Owner] {
            return OnThreadOfItsOwn([&target, owner] { return ExtractAll(target, owner); });
        });
    }
    // Only targets with a path are listed, joined by CRLF.
    if (Is(pVerb, "copypath"))
        return Platform().Clipboard().SetText(PathsOf(fTargets).join(QStringLiteral("\r\n")));
    if (Is(pVerb, "properties")) {
        if (!hooks.ShowProperties)
            return E_NOTIMPL;
        std::vector<IdListBytes> lists;
        for (const TTarget& target : fTargets)
            lists.push_back(target.Absolute);
        return hooks.ShowProperties(lists);
    }
    // "rename": the view edits the name in place; the menu has nothing to run.
    if (Is(pVerb, "rename"))
        return E_NOTIMPL;
    return E_INVALIDARG;
}

// ---------------------------------------------------------------------------------------------
// The background menu.

class TBackgroundMenu final : public TModelContextMenu
{
public:
    explicit TBackgroundMenu(TTarget pFolder)
        : fFolder(std::move(pFolder))
    {
    }

protected:
    std::vector<MenuItem> BuildItems(std::uint32_t pFlags) override;
    HResult RunVerb(const QString& pVerb, const InvokeInfo& pInfo) override;

private:
    // The user's templates: file names in the Templates folder.
    static std::vector<std::string> Templates();

    TTarget fFolder;
};

// Read from the disk each time it is called, both when building and when running a verb. Dot names
// and subfolders are skipped, and the names are sorted by their bytes.
std::vector<std::string> TBackgroundMenu::Templates()
{
    std::vector<std::string> names;
    const TXdgDirs dirs = TXdgDirs::Load();
    // A Templates folder that is the home folder itself means "no templates".
    if (dirs.Templates.empty() || dirs.Templates == dirs.Home)
        return names;
    TDir dir(::opendir(dirs.Templates.c_str()));
    while (dir.IsValid()) {
        const dirent* entry = ::readdir(dir.Get());
        if (!entry)
            break;
        const std::string name(entry->d_name);
        if (name.empty() || name[0] == '.' || IsExistingFolder(Join(dirs.Templates, name)))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The Trash offers Empty and Refresh, other non-folders only Refresh, and a file-system folder the
// full menu.
std::vector<MenuItem> TBackgroundMenu::BuildItems(std::uint32_t)
{
    if (fFolder.Kind == TTargetKind::Trash)
        return {Entry(kEmpty, "user-trash-full"), MenuItem::MakeSeparator(),
                Entry(kRefresh, "view-refresh")};
    if (fFolder.Kind != TTargetKind::Folder)
        return {Entry(kRefresh, "view-refresh")};
    std::vector<MenuItem> items;
    items.push_back(Entry(kRefresh, "view-refresh"));
    items.push_back(MenuItem::MakeSeparator());
    const bool canPaste = ClipboardHasFiles();
    MenuItem paste = Entry(kPaste, "edit-paste");
    paste.Enabled = canPaste;
    items.push_back(paste);
    MenuItem pasteLink = Entry(kPasteLink, "insert-link");
    pasteLink.Enabled = canPaste;
    items.push_back(pasteLink);
    items.push_back(MenuItem::MakeSeparator());
    MenuItem newMenu = Entry(kNew, "document-new");
    newMenu.Children.push_back(Entry(kNewFolder, "folder-new"));
    const std::vector<std::string> templates = Templates();
    if (!templates.empty())
        newMenu.Children.push_back(MenuItem::MakeSeparator());
    for (const std::string& name : templates) {
        MenuItem item;
        const QString shown = FileNameForDisplay(Q(name));
        // The caption drops the last extension ("Letter.odt" shows as "Letter"); a name without a
        // dot stays whole.
        const qsizetype dot = shown.lastIndexOf(u'.');
        item.Caption = dot > 0 ? shown.left(dot) : shown;
        item.Caption.replace(u'&', QLatin1String("&&"));
        item.Verb = QString(kNewFilePrefix) + Q(name);
        item.HelpText = QStringLiteral("Makes a new file from the template %1.").arg(shown);
        newMenu.Children.push_back(item);
    }
    items.push_back(newMenu);
    items.push_back(Entry(kTerminal, "utilities-terminal"));
    items.push_back(MenuItem::MakeSeparator());
    items.push_back(Entry(kProperties, "document-properties"));
    return items;
}

HResult TBackgroundMenu::RunVerb(const QString& pVerb, const InvokeInfo& pInfo)
{
    const std::string& folder = fFolder.Path;
    // A target without a path, such as the Trash, announces nothing but still succeeds.
    if (Is(pVerb, "refresh")) {
        if (!folder.empty())
            Announce(shcne::UPDATEDIR, folder, true);
        return S_OK;
    }
    if (Is(pVerb, "empty") && fFolder.Kind == TTargetKind::Trash)
        return EmptyTrashAsked(pInfo, pVerb);
    // Every verb below needs a file-system folder.
    if (fFolder.Kind != TTargetKind::Folder)
        return E_INVALIDARG;
    if (Is(pVerb, "paste") || Is(pVerb, "pastelink"))
        return Paste(folder, pInfo, pVerb, Is(pVerb, "pastelink"));
    // "New Folder", or a numbered variant when that name is taken, as UniquePath picks it.
    if (Is(pVerb, "NewFolder")) {
        const std::string path = UniquePath(folder, "New Folder", true);
        if (::mkdir(path.c_str(), 0777) != 0)
            return HResultFromWin32(errno == EACCES || errno == EPERM || errno == EROFS
                                        ? win32::ERROR_ACCESS_DENIED
                                        : win32::ERROR_CANNOT_MAKE);
        Announce(shcne::MKDIR, path, true);
        return S_OK;
    }
    // This prefix test is case-sensitive, unlike the verbs compared with Is.
    if (pVerb.startsWith(kNewFilePrefix)) {
        const std::string name = B(pVerb.mid(kNewFilePrefix.size()));
        const std::vector<std::string> templates = Templates();
        // The name must be one of the current templates, so a verb naming anything else,
        // "newfile:../x" for example, is refused.
        if (std::find(templates.begin(), templates.end(), name) == templates.end())
            return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
        const std::string path = UniquePath(folder, name, false);
        const HResult result = Platform().FileSystem().CopyFile(
            Q(Join(TXdgDirs::Load().Templates, name)), Q(path), true);
        if (Succeeded(result))
            Announce(shcne::CREATE, path, false);
        return result;
    }
    if (Is(pVerb, "cmd"))
        return StartTerminal(Q(folder));
    if (Is(pVerb, "properties")) {
        const TMenuHooks hooks = CurrentHooks();
        if (!hooks.ShowProperties)
            return E_NOTIMPL;
        // The properties of the folder itself, by its absolute list.
        return hooks.ShowProperties({fFolder.Absolute});
    }
    return E_INVALIDARG;
}

} // namespace

// Replaces every hook at once; copies already taken by running verbs keep the old ones.
void SetMenuHooks(TMenuHooks pHooks)
{
    std::lock_guard lock(HooksLock());
    Hooks() = std::move(pHooks);
}

TMenuHooks MenuHooks()
{
    return CurrentHooks();
}

// Blocks until the worker's queue is empty and no job runs; on the user-interface thread it keeps
// serving events meanwhile.
void WaitForMenuWork()
{
    TMenuWorker::Instance().WaitIdle();
}

// The first post also starts the worker thread; later jobs queue behind the warm-up.
void StartWarmingMenus()
{
    TMenuWorker::Instance().Post([] { WarmApplicationsIndex(); });
}

HResult OpenWithApplication(const std::string& pAppId, const QStringList& pPaths)
{
    const auto app = ApplicationById(pAppId);
    if (!app)
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    // The working folder is the first path's parent, or none without paths.
    return Launch(*app, pPaths, pPaths.isEmpty() ? QString() : FolderOfPath(B(pPaths.front())));
}

// One item that fails to resolve fails the whole menu, and pMenu stays null. The parent cache is
// shared across the loop, so items of one folder bind it only once.
HResult CreateItemMenu(std::vector<IdListBytes> pItems, IContextMenuPtr& pMenu)
{
    pMenu.reset();
    if (pItems.empty())
        return E_INVALIDARG;
    std::vector<TTarget> targets;
    targets.reserve(pItems.size());
    TParentFolder parent;
    for (IdListBytes& list : pItems) {
        TTarget target;
        if (HResult result = MakeTarget(std::move(list), target, &parent); Failed(result))
            return result;
        targets.push_back(std::move(target));
    }
    pMenu = std::make_shared<TItemMenu>(std::move(targets));
    return S_OK;
}

HResult CreateFolderBackgroundMenu(IdListBytes pFolder, IContextMenuPtr& pMenu)
{
    pMenu.reset();
    TTarget folder;
    if (HResult result = MakeTarget(std::move(pFolder), folder); Failed(result))
        return result;
    pMenu = std::make_shared<TBackgroundMenu>(std::move(folder));
    return S_OK;
}

// File paths are set only for lists that resolve to a path; the item lists go in whole, stored
// against an empty parent so each stays absolute; the drop effect is always set.
IDataObjectPtr CreateDataObject(const std::vector<IdListBytes>& pItems, std::uint32_t pEffect)
{
    auto data = std::make_shared<TDataObject>();
    QStringList paths;
    for (const IdListBytes& list : pItems) {
        std::string path;
        if (PathOfIdList(IdSpan(list), path))
            paths.push_back(Q(path));
    }
    if (!paths.isEmpty())
        data->SetData(ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(paths));
    if (!pItems.empty())
        data->SetData(ClipFormat::ShellIdListArray, BuildShellIdListArray(IdSpan(), pItems));
    data->SetData(ClipFormat::PreferredDropEffect, DropEffectToBytes(pEffect));
    return data;
}

// ---------------------------------------------------------------------------------------------
// The folders' and the namespace's part.

namespace {

// Each relative item of the folder becomes an absolute list by prefixing the folder's own absolute
// list.
std::vector<IdListBytes> AbsoluteItems(const IdListBytes& pFolder, std::span<const IdSpan> pItems)
{
    std::vector<IdListBytes> lists;
    lists.reserve(pItems.size());
    for (const IdSpan item : pItems)
        lists.push_back(idl::Combine(IdSpan(pFolder), item));
    return lists;
}

} // namespace

HResult TLinuxFolder::GetContextMenu(WindowRef, std::span<const IdSpan> pItems,
                                     IContextMenuPtr& pMenu)
{
    return CreateItemMenu(AbsoluteItems(fAbsolute, pItems), pMenu);
}

HResult TLinuxFolder::GetDataObject(WindowRef, std::span<const IdSpan> pItems,
                                    IDataObjectPtr& pData)
{
    if (pItems.empty())
        return E_INVALIDARG;
    pData = CreateDataObject(AbsoluteItems(fAbsolute, pItems));
    return S_OK;
}

// Stops at the first column whose header or value fails, skips empty values, and returns S_OK even
// when the tip is empty.
HResult TLinuxFolder::GetInfoTip(IdSpan pItem, std::uint32_t, QString& pTip)
{
    // The first columns after the name (type, size, date), one "Header: text" line each.
    QStringList lines;
    for (std::uint32_t column = 1; column <= 3; ++column) {
        ShellDetails header;
        ShellDetails value;
        if (Failed(GetDetailsOf(nullptr, column, header)) ||
            Failed(GetDetailsOf(&pItem, column, value)))
            break;
        if (!value.Text.isEmpty())
            lines.push_back(header.Text + QStringLiteral(": ") + value.Text);
    }
    pTip = lines.join(u'\n');
    return S_OK;
}

HResult TLinuxFolder::CreateBackgroundMenu(WindowRef, IContextMenuPtr& pMenu)
{
    return CreateFolderBackgroundMenu(fAbsolute, pMenu);
}

// The folder's data object decides what the menu acts on. Its item list array is preferred;
// otherwise the file paths are parsed back into absolute lists, skipping those that do not parse.
// When neither yields a list, the result is E_FAIL.
HResult TLinuxNamespace::CreateDefaultFolderMenu(WindowRef pOwner, const IShellFolderPtr& pFolder,
                                                 std::span<const IdSpan> pItems, const QStringList&,
                                                 IContextMenuPtr& pMenu)
{
    pMenu.reset();
    if (!pFolder || pItems.empty())
        return E_INVALIDARG;
    // The folder's data object says what the menu is for: its item lists, else its files.
    IDataObjectPtr data;
    if (HResult result = pFolder->GetDataObject(pOwner, pItems, data); Failed(result) || !data)
        return Failed(result) ? result : E_FAIL;
    std::vector<IdListBytes> lists;
    QByteArray bytes;
    if (Succeeded(data->GetData(ClipFormat::ShellIdListArray, bytes)))
        if (auto parsed = ParseShellIdListArray(bytes))
            lists = std::move(*parsed);
    if (lists.empty() && Succeeded(data->GetData(ClipFormat::HDrop, bytes))) {
        for (const QString& path : TClipboardFiles::ParseDropFiles(bytes)) {
            IdListBytes list;
            if (Succeeded(ParseAbsolutePath(B(path), list)))
                lists.push_back(std::move(list));
        }
    }
    if (lists.empty())
        return E_FAIL;
    return CreateItemMenu(std::move(lists), pMenu);
}

} // namespace kiv::pf::lnx
