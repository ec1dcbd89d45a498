/*
 * Turns inotify events, periodic listings of folders that could not be watched, and mount-table
 * changes into shell change events for registered sinks. Register and Deregister update the hub at
 * once, then post a command to a single reader thread. That thread alone owns the watches,
 * per-registration state, queued folder scans and half-seen moves. It wakes on an eventfd or on
 * inotify input, and on each turn of its loop it reads events, runs commands, scans a batch of
 * folders, settles expired moves, and rescans and polls mounts when their intervals fall due. Each
 * posted command gets a sequence number, and WaitUntilIdle waits until the thread has handled it
 * and no scans remain queued.
 */
#include "LinuxChangeNotify.h"

#include "Handles.h"
#include "LinuxItems.h"
#include "LinuxNamespace.h"
#include "LinuxPlaces_p.h"
#include "LinuxTrash.h"
#include "MountTable.h"
#include "core/platform/IDebug.h"
#include "core/platform/KnownFolderIds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <stop_token>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kiv::pf::lnx {

namespace {

using TClock = std::chrono::steady_clock;

// What a watched folder reports. IN_ONLYDIR: a path that turned into a file meanwhile is not
// watched; IN_EXCL_UNLINK: entries deleted while open report nothing more.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR | IN_EXCL_UNLINK;

// A registration's use of one watch: the folder lies pDepth levels below the watched item.
struct TUse
{
    // Id of the registration that uses the watch.
    std::uint32_t Registration = 0;
    // 0 means the watched folder is one of the registration's roots; HandleSelf tells only such
    // uses about the folder itself.
    int Depth = 0;
};

// One inotify watch, kept in fWatches under its descriptor. inotify hands back the same descriptor
// for a folder it already watches, so several registrations, or a root and a folder found while
// scanning, can share one entry through Uses.
struct TWatch
{
    // Set by the first AddWatch that gets this descriptor and moved by RenameWatches; events below
    // it are joined onto this path.
    std::string Path;
    // At most one use per registration, because AddWatch skips a registration that is already
    // listed.
    std::vector<TUse> Uses;
    // The folder was renamed inside a watched place (its path follows): its own move event
    // that comes next is that rename, not a removal.
    bool RenamedInPlace = false;
};

// What a folder that cannot be watched looked like at its last listing.
struct TEntryState
{
    // Compare checks this first: a change between file and folder is reported as a removal
    // followed by a creation.
    bool Folder = false;
    // Together with Size, a difference here is reported as an update; a difference only in Changed
    // is reported as an attribute change.
    std::int64_t Modified = 0; // nanoseconds
    std::int64_t Changed = 0;  // status change, nanoseconds
    std::int64_t Size = 0;
    // Equal states produce no event in Compare.
    bool operator==(const TEntryState&) const = default;
};
using TListing = std::map<std::string, TEntryState>;

// A folder that could not get a watch because the watch limit was reached; Rescan lists it again
// on each interval and compares the result with Last.
struct TRescan
{
    std::string Path;
    int Depth = 0;
    // Replaced by the new listing after every comparison, so each change is reported once.
    TListing Last;
};

struct TRootEntry
{
    std::string Path; // empty: not watched at file-system level
    // Sent back as-is in the UPDATEDIR that Overflowed delivers.
    IdListBytes List;
    // True only when both the entry and the registration's sources ask for recursion.
    bool Recursive = false;
};

// Reader-thread state of one registration, created by AddRegistration and erased by
// RemoveRegistration.
struct TRegistrationState
{
    std::vector<TRootEntry> Roots;
    // Decremented on IN_IGNORED; only watches below a root are held to MaxWatchesPerRegistration.
    int Watches = 0; // watches this registration added (shared ones counted by each)
    // The count of entries is copied into fRescanCounts on each Acknowledge.
    std::vector<TRescan> Rescans;
};

// A folder whose entries RunScans will list, watching the sub-folders down to MaxDepth.
struct TScanJob
{
    std::uint32_t Registration = 0;
    std::string Path;
    // Depth of Path below the registration's root.
    int Depth = 0;
    // A folder that appeared while watched: what it holds was made before its watch existed
    // and is reported as created.
    bool Report = false;
};

// The IN_MOVED_FROM half of a move, held until an IN_MOVED_TO with the same cookie arrives or Due
// passes; FlushMoves then reports it as a removal.
struct TPendingMove
{
    std::uint32_t Cookie = 0;
    std::string Path;
    bool Folder = false;
    // Users of the source watch, merged with those of the destination when the pair completes.
    std::vector<std::uint32_t> Registrations;
    // Time of the IN_MOVED_FROM plus MovePairWindow.
    TClock::time_point Due;
};

// A request from the service to the reader thread. A default one is a Sync, which does nothing but
// carry a sequence number that WaitUntilIdle can wait for.
struct TCommand
{
    enum class TKind
    {
        Add,
        Remove,
        Sync
    };
    TKind Kind = TKind::Sync;
    TChangeRegistration Registration;
    std::uint32_t Id = 0;
    // Assigned by Post under fCommandLock, so it grows in posting order.
    std::uint64_t Sequence = 0;
};

// Folds a timespec into one count: 2 seconds and 5 nanoseconds give 2000000005.
std::int64_t Nanoseconds(const struct timespec& pTime)
{
    return static_cast<std::int64_t>(pTime.tv_sec) * 1000000000 + pTime.tv_nsec;
}

// Adds a slash only when the folder lacks one: "/" with "a" gives "/a", and "/home" with "x" gives
// "/home/x".
std::string JoinPath(const std::string& pFolder, std::string_view pName)
{
    std::string path = pFolder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += pName;
    return path;
}

bool IsAtOrBelow(std::string_view pAncestor, std::string_view pPath)
{
    return IsPathPrefix(pAncestor, pPath);
}

// The folder a path names, links resolved: a shortcut and its target share one watch, and
// events carry the folder's own path.
std::string RealPath(const std::string& pPath)
{
    // With a null buffer realpath allocates the result with malloc, hence the free below. On
    // failure, for example a path that no longer exists, the path is used unresolved.
    char* resolved = ::realpath(pPath.c_str(), nullptr);
    if (!resolved)
        return pPath;
    std::string result(resolved);
    std::free(resolved); // NOLINT(cppcoreguidelines-owning-memory, cppcoreguidelines-no-malloc)
    return result;
}

// Lists a folder with each entry's type, times and size, links not followed. An unopenable folder
// gives an empty listing, so Compare then reports every earlier entry as removed; an entry whose
// fstatat fails is left out.
TListing ListFolder(const std::string& pPath)
{
    TListing listing;
    TDir dir(::opendir(pPath.c_str()));
    if (!dir.Get())
        return listing;
    const int dirFd = ::dirfd(dir.Get());
    while (const dirent* entry = ::readdir(dir.Get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat status
        {
        };
        if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        listing.emplace(std::string(name),
                        TEntryState{S_ISDIR(status.st_mode), Nanoseconds(status.st_mtim),
                                    Nanoseconds(status.st_ctim),
                                    static_cast<std::int64_t>(status.st_size)});
    }
    return listing;
}

struct TFolderEntry
{
    std::string Path;
    bool Folder = false;
};

// Children of a folder with their full paths. A link to a folder counts as not a folder, so
// recursion never follows links.
std::vector<TFolderEntry> Entries(const std::string& pPath)
{
    std::vector<TFolderEntry> result;
    TDir dir(::opendir(pPath.c_str()));
    if (!dir.Get())
        return result;
    const int dirFd = ::dirfd(dir.Get());
    while (const dirent* entry = ::readdir(dir.Get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool folder = entry->d_type == DT_DIR;
        // Some file systems leave d_type unknown; the type then comes from fstatat, and a failed
        // call counts as not a folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status
            {
            };
            folder = ::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(status.st_mode);
        }
        result.push_back({JoinPath(pPath, name), folder});
    }
    return result;
}

} // namespace

// ---- the reader thread -------------------------------------------------------------------------

class TLinuxChangeNotify::TReader
{
public:
    // If inotify_init1 fails, fInotify is invalid and Run then polls only the wake descriptor, so
    // only commands, rescans and mount polls keep working.
    TReader(TChangeNotifyHub& pHub, IDebug& pDebug, const TChangeNotifyOptions& pOptions)
        : fHub(pHub)
        , fDebug(pDebug)
        , fOptions(pOptions)
        , fInotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , fWake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        // The first mount snapshot is taken before the thread starts, so PollMounts announces only
        // later changes.
        fMounts = VisibleMounts();
        fMountGeneration = MountTableGeneration();
        fThread = std::jthread([this](std::stop_token pStop) { Run(pStop); });
    }

    // Stop is requested, then the eventfd is written so a poll of up to 60 s returns now rather
    // than at its timeout.
    ~TReader()
    {
        fThread.request_stop();
        WakeUp();
        fThread.join();
    }

    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // The sequence is taken and the command queued under one lock, so the order of the queue
    // matches the order of the numbers; the thread is woken after the lock is released.
    void Post(TCommand pCommand)
    {
        {
            const std::scoped_lock lock(fCommandLock);
            pCommand.Sequence = ++fPosted;
            fCommands.push_back(std::move(pCommand));
        }
        WakeUp();
    }

    // wanted is read after the Sync is posted, so it covers that Sync and every earlier command.
    // The thread acknowledges only on a turn that ends with no queued scans, so a true result also
    // means every recursive tree posted before the call has been walked. Returns false on timeout.
    bool WaitUntilIdle(std::chrono::milliseconds pTimeout)
    {
        Post(TCommand{});
        std::unique_lock lock(fCommandLock);
        const std::uint64_t wanted = fPosted;
        return fIdle.wait_for(lock, pTimeout, [&] { return fAcknowledged >= wanted; });
    }

    int WatchCount() const { return fWatchCount.load(); }

    // A snapshot from the last Acknowledge; 0 for an unknown id or one with no rescans.
    int RescanCount(std::uint32_t pId) const
    {
        const std::scoped_lock lock(fCommandLock);
        const auto found = fRescanCounts.find(pId);
        return found == fRescanCounts.end() ? 0 : found->second;
    }

    // While paused the loop stops polling the inotify descriptor, so events build up in the
    // kernel; if its queue overflows, the later IN_Q_OVERFLOW leads to Overflowed. Commands, scans
    // and rescans still run.
    void Pause(bool pPaused)
    {
        fPaused.store(pPaused);
        WakeUp();
    }

private:
    // Adds one to the eventfd counter, which Run drains with a single read; a failed write is
    // ignored.
    void WakeUp()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fWake.Get(), &one, sizeof one);
    }

    // Each turn waits until the nearest of the mount poll, the rescan and the deadline of any
    // pending move. Example: 2.3 ms away rounds up to 3 ms; an overdue time gives a negative value
    // that clamps to 0.
    void Run(const std::stop_token& pStop)
    {
        auto nextMountPoll = TClock::now() + fOptions.MountPollInterval;
        auto nextRescan = TClock::now() + fOptions.RescanInterval;
        while (!pStop.stop_requested()) {
            const auto now = TClock::now();
            auto due = std::min(nextMountPoll, nextRescan);
            for (const TPendingMove& move : fMoves)
                due = std::min(due, move.Due);
            // Rounded up: a wait of less than a millisecond would poll again and again.
            int timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
            // Queued scans make the poll return at once, so the next batch of 32 runs without
            // waiting.
            if (!fScans.empty())
                timeout = 0;
            timeout = std::clamp(timeout, 0, 60000);

            std::array<pollfd, 2> fds{{{fWake.Get(), POLLIN, 0}, {fInotify.Get(), POLLIN, 0}}};
            // Only the wake descriptor when paused or when inotify failed to open.
            const nfds_t count = fPaused.load() || !fInotify.IsValid() ? 1 : 2;
            ::poll(fds.data(), count, timeout);
            // Reading the eventfd resets its counter to 0, so one read clears any number of
            // wake-ups.
            if (fds[0].revents & POLLIN) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t got = ::read(fWake.Get(), &value, sizeof value);
            }
            if (count == 2 && (fds[1].revents & POLLIN))
                ReadEvents();
            // Events are read before commands, and FlushMoves runs after both, so a move pair
            // split across reads can still meet within its window.
            const std::uint64_t handled = RunCommands();
            RunScans();
            FlushMoves(false);
            if (TClock::now() >= nextRescan) {
                Rescan();
                nextRescan = TClock::now() + fOptions.RescanInterval;
            }
            if (TClock::now() >= nextMountPoll) {
                PollMounts();
                nextMountPoll = TClock::now() + fOptions.MountPollInterval;
            }
            // A turn that leaves scans queued acknowledges nothing; a later turn with no scans
            // acknowledges the commands handled so far.
            if (fScans.empty())
                Acknowledge(handled);
        }
    }

    // max keeps fAcknowledged from moving backwards. The rescan counts are rebuilt under the same
    // lock, so RescanCount reads them consistently.
    void Acknowledge(std::uint64_t pHandled)
    {
        {
            const std::scoped_lock lock(fCommandLock);
            fAcknowledged = std::max(fAcknowledged, pHandled);
            fRescanCounts.clear();
            for (const auto& [id, state] : fRegistrations)
                if (!state.Rescans.empty())
                    fRescanCounts[id] = static_cast<int>(state.Rescans.size());
        }
        fIdle.notify_all();
    }

    // ---- registrations ----

    std::uint64_t RunCommands()
    {
        // The queue is swapped out under the lock so posters never wait while registrations are
        // added or removed.
        std::deque<TCommand> commands;
        std::uint64_t last = 0;
        {
            const std::scoped_lock lock(fCommandLock);
            commands.swap(fCommands);
            // Every command numbered up to last is in the swapped deque, because numbering and
            // queuing happen under one lock.
            last = fPosted;
        }
        for (TCommand& command : commands) {
            // Sync commands need no action; their numbers are covered by last.
            if (command.Kind == TCommand::TKind::Add)
                AddRegistration(command.Registration);
            else if (command.Kind == TCommand::TKind::Remove)
                RemoveRegistration(command.Id);
        }
        return last;
    }

    // Creates the registration's state, then gives each entry that resolves to a local path a root
    // watch. Recursive roots also queue a scan at depth 0.
    void AddRegistration(const TChangeRegistration& pRegistration)
    {
        TRegistrationState& state = fRegistrations[pRegistration.Id];
        const bool interrupt = (pRegistration.Sources & shcnrf::InterruptLevel) != 0;
        const bool recursiveSource = (pRegistration.Sources & shcnrf::RecursiveInterrupt) != 0;
        // The mount table is read once for all of the registration's entries.
        const std::vector<TMount> mounts = ReadMountTable();
        for (std::size_t i = 0; i < pRegistration.Entries.size(); ++i) {
            TRootEntry root;
            root.List = pRegistration.Entries[i].List;
            root.Recursive = pRegistration.Entries[i].Recursive && recursiveSource;
            // Virtual items (This PC, Network) get the shell-level and mount events only,
            // never an inotify tree over what lies below them.
            std::string path;
            // Only interrupt-level registrations watch the file system; the others keep a root
            // entry with an empty path.
            if (interrupt && PathOfIdList(IdSpan(root.List), path) && !path.empty()) {
                const TMount* mount = MountContaining(mounts, path, false);
                // Folders on remote mounts get no inotify watch.
                if (!mount || mount->Drive != DriveType::Remote)
                    root.Path = RealPath(path);
            }
            state.Roots.push_back(root);
            if (root.Path.empty())
                continue;
            // A root is at depth 0, so AddWatch holds it only to WatchBudget, not to the
            // per-registration or total caps.
            AddWatch(pRegistration.Id, root.Path, 0);
            // MaxDepth 0 watches the root alone.
            if (root.Recursive && fOptions.MaxDepth > 0)
                fScans.push_back({pRegistration.Id, root.Path, 0});
        }
        // The trash folders are watched once for the reader's lifetime, when the first
        // registration concerned with Trash arrives, and stay watched after that registration is
        // removed.
        if (!fTrashWatched && fHub.Concerns(pRegistration, IdSpan(TrashList()), QString()))
            WatchTrash();
    }

    // Drops the registration's uses from every watch; a watch remains while another registration
    // uses it. The IN_IGNORED that follows inotify_rm_watch finds no entry and is skipped. The
    // registration's rescans and queued scans go with it.
    void RemoveRegistration(std::uint32_t pId)
    {
        fRegistrations.erase(pId);
        for (auto it = fWatches.begin(); it != fWatches.end();) {
            std::erase_if(it->second.Uses,
                          [pId](const TUse& pUse) { return pUse.Registration == pId; });
            if (it->second.Uses.empty()) {
                ::inotify_rm_watch(fInotify.Get(), it->first);
                it = fWatches.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(fScans, [pId](const TScanJob& pJob) { return pJob.Registration == pId; });
        fWatchCount.store(static_cast<int>(fWatches.size()));
    }

    // Does nothing when the registration was removed while its scans were queued. Folders below a
    // root stop being watched once either cap is reached, and nothing is reported for them.
    void AddWatch(std::uint32_t pId, const std::string& pPath, int pDepth)
    {
        auto registration = fRegistrations.find(pId);
        if (registration == fRegistrations.end())
            return;
        TRegistrationState& state = registration->second;
        if (pDepth > 0 && (state.Watches >= fOptions.MaxWatchesPerRegistration ||
                           static_cast<int>(fWatches.size()) >= fOptions.MaxWatches))
            return;
        int wd = -1;
        int error = 0;
        // A non-negative WatchBudget acts as an earlier watch limit: once reached, it behaves like
        // the kernel's ENOSPC.
        if (fOptions.WatchBudget >= 0 &&
            static_cast<int>(fWatches.size()) >= fOptions.WatchBudget) {
            error = ENOSPC;
        } else {
            wd = ::inotify_add_watch(fInotify.Get(), pPath.c_str(), kWatchMask);
            error = wd < 0 ? errno : 0;
        }
        if (wd < 0) {
            // Only running out of watches leads to a rescan; other failures, such as a folder that
            // vanished, one that turned into a file (IN_ONLYDIR) or one denied, just skip it.
            if (error == ENOSPC)
                FallBackToRescan(state, pPath, pDepth);
            return;
        }
        TWatch& watch = fWatches[wd];
        // A shared descriptor keeps the path of its first watch, which is the resolved path for
        // roots.
        if (watch.Path.empty())
            watch.Path = pPath;
        // The same registration reaching the same folder again adds no use and is not counted
        // twice.
        for (const TUse& use : watch.Uses)
            if (use.Registration == pId)
                return;
        watch.Uses.push_back({pId, pDepth});
        ++state.Watches;
        fWatchCount.store(static_cast<int>(fWatches.size()));
    }

    // Logs the limit once per reader, then adds the folder to the registration's rescans unless it
    // is already there. The first listing is taken now, so the first Rescan reports only later
    // changes.
    void FallBackToRescan(TRegistrationState& pState, const std::string& pPath, int pDepth)
    {
        if (!fReportedLimit) {
            fReportedLimit = true;
            fDebug.Write(
                QStringLiteral(
                    "Change notification: no more inotify watches (fs.inotify.max_user_watches "
                    "reached); folders that cannot be watched are listed again every %1 ms "
                    "instead.")
                    .arg(fOptions.RescanInterval.count()));
        }
        for (const TRescan& rescan : pState.Rescans)
            if (rescan.Path == pPath)
                return;
        pState.Rescans.push_back({pPath, pDepth, ListFolder(pPath)});
    }

    // Watches the sub-folders of recursive registrations a few folders at a time, so events
    // keep flowing while a big tree is being set up.
    void RunScans()
    {
        // At most 32 folders per turn of the loop. Example with MaxDepth 2: the depth-0 scan
        // watches and queues the children at depth 1; their scans watch the depth-2 folders but
        // queue them only when Report is set, and those scans then only report entries, since
        // depth 3 exceeds MaxDepth.
        for (int done = 0; done < 32 && !fScans.empty(); ++done) {
            const TScanJob job = std::move(fScans.front());
            fScans.pop_front();
            if (!fRegistrations.contains(job.Registration))
                continue;
            // Creations found while scanning go to the registration that owns the job, not to
            // every user of the folder.
            const std::vector<std::uint32_t> target{job.Registration};
            for (const TFolderEntry& entry : Entries(job.Path)) {
                if (job.Report)
                    Send(target, entry.Folder ? shcne::MKDIR : shcne::CREATE, entry.Path,
                         entry.Folder);
                if (!entry.Folder || job.Depth + 1 > fOptions.MaxDepth)
                    continue;
                AddWatch(job.Registration, entry.Path, job.Depth + 1);
                if (job.Depth + 1 < fOptions.MaxDepth || job.Report)
                    fScans.push_back({job.Registration, entry.Path, job.Depth + 1, job.Report});
            }
        }
    }

    // ---- events ----

    void ReadEvents()
    {
        // Aligned so each record can be read in place. Reading repeats until the non-blocking
        // descriptor has nothing left and read returns -1, or returns 0.
        alignas(inotify_event) std::array<char, 65536> buffer{};
        for (;;) {
            const ssize_t got = ::read(fInotify.Get(), buffer.data(), buffer.size());
            if (got <= 0)
                return;
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                Handle(*event);
                // Each record is a header followed by len bytes of padded name.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            // Both halves of a move arrive in one read; what is left unpaired now is final
            // once its short window has passed.
            if (fTrashChanged) {
                // One UPDATEDIR for the whole Trash per read, however many trash events it held.
                fTrashChanged = false;
                fHub.Broadcast(shcne::UPDATEDIR, TrashList(), {}, false);
            }
        }
    }

    static IdListBytes TrashList()
    {
        return idl::FromItem(MakeClassItem(clsid::Trash, kOrderTrash));
    }

    // The trash folders' "files" and "info", watched once a registration is concerned with
    // Trash: any change there is a change of the Trash folder's listing.
    void WatchTrash()
    {
        // Set first: a part that cannot be watched now is not tried again. These watches are not
        // in fWatches, so they count toward neither the budgets nor WatchCount.
        fTrashWatched = true;
        for (const std::string& trash : TrashDirs()) {
            for (const char* part : {"/files", "/info"}) {
                const int wd = ::inotify_add_watch(fInotify.Get(), (trash + part).c_str(),
                                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                                       IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR);
                if (wd >= 0)
                    fTrashWatches.insert(wd);
            }
        }
    }

    // Each registration once, even if it uses the watch at several depths.
    std::vector<std::uint32_t> Users(int pWd) const
    {
        std::vector<std::uint32_t> result;
        const auto found = fWatches.find(pWd);
        if (found == fWatches.end())
            return result;
        for (const TUse& use : found->second.Uses)
            if (std::find(result.begin(), result.end(), use.Registration) == result.end())
                result.push_back(use.Registration);
        return result;
    }

    // A path that does not parse drops the event; a second path that does not parse is sent as an
    // empty list instead.
    void Send(const std::vector<std::uint32_t>& pTargets, std::uint32_t pEvent,
              const std::string& pPath, bool pFolder, const std::string& pPath2 = {})
    {
        IdListBytes list1;
        if (ParseAbsolutePath(pPath, list1, true, pFolder) != S_OK)
            return;
        IdListBytes list2;
        if (!pPath2.empty() && ParseAbsolutePath(pPath2, list2, true, pFolder) != S_OK)
            list2.clear();
        for (const std::uint32_t target : pTargets)
            fHub.Deliver(target, pEvent, list1, list2);
    }

    // Order matters: an overflow event carries no usable descriptor; trash watches are not in
    // fWatches; an unknown descriptor, for example one already removed, is ignored. Only the first
    // matching kind in the chain below is handled.
    void Handle(const inotify_event& pEvent)
    {
        if (pEvent.mask & IN_Q_OVERFLOW) {
            Overflowed();
            return;
        }
        if (fTrashWatches.contains(pEvent.wd)) {
            if (pEvent.mask & IN_IGNORED)
                fTrashWatches.erase(pEvent.wd);
            else
                fTrashChanged = true;
            return;
        }
        const auto found = fWatches.find(pEvent.wd);
        if (found == fWatches.end())
            return;
        if (pEvent.mask & IN_IGNORED) {
            // The kernel has dropped this watch, so every registration using it loses one from its
            // count.
            for (const TUse& use : found->second.Uses) {
                auto registration = fRegistrations.find(use.Registration);
                if (registration != fRegistrations.end())
                    --registration->second.Watches;
            }
            fWatches.erase(found);
            fWatchCount.store(static_cast<int>(fWatches.size()));
            return;
        }
        // Copied because WatchNewFolder can add watches to fWatches, which may rehash and
        // invalidate found.
        const std::string folder = found->second.Path;
        const bool isFolder = (pEvent.mask & IN_ISDIR) != 0;
        // A record without a name is about the watched folder itself.
        if (pEvent.len == 0 || pEvent.name[0] == 0) {
            HandleSelf(pEvent, found->second);
            return;
        }
        const std::string path = JoinPath(folder, pEvent.name);
        const std::vector<std::uint32_t> users = Users(pEvent.wd);
        if (pEvent.mask & IN_CREATE) {
            Send(users, isFolder ? shcne::MKDIR : shcne::CREATE, path, isFolder);
            // In a recursive registration the new folder gets its own watch and a scan with Report
            // set, so entries made before the watch existed are still reported.
            if (isFolder)
                WatchNewFolder(pEvent.wd, path);
        } else if (pEvent.mask & IN_DELETE) {
            Send(users, isFolder ? shcne::RMDIR : shcne::DELETE, path, isFolder);
        } else if (pEvent.mask & IN_MOVED_FROM) {
            // Held until FlushMoves or a matching IN_MOVED_TO, which decides between a removal and
            // a rename.
            fMoves.push_back(
                {pEvent.cookie, path, isFolder, users, TClock::now() + fOptions.MovePairWindow});
        } else if (pEvent.mask & IN_MOVED_TO) {
            MovedIn(pEvent, path, isFolder, users);
        } else if (pEvent.mask & IN_CLOSE_WRITE) {
            // Finished writes are reported as item updates; the file flag is false because only
            // files are written.
            Send(users, shcne::UPDATEITEM, path, false);
        } else if (pEvent.mask & IN_ATTRIB) {
            Send(users, shcne::ATTRIBUTES, path, isFolder);
        }
    }

    // Events of the watched folder itself.
    void HandleSelf(const inotify_event& pEvent, TWatch& pWatch)
    {
        std::vector<std::uint32_t> roots;
        for (const TUse& use : pWatch.Uses)
            if (use.Depth == 0)
                roots.push_back(use.Registration);
        if (pEvent.mask & IN_ATTRIB) {
            Send(roots, shcne::ATTRIBUTES, pWatch.Path, true);
            return;
        }
        if ((pEvent.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) == 0)
            return;
        // RenameWatches set this when the folder was renamed inside a watched place; the rename
        // was already sent.
        if ((pEvent.mask & IN_MOVE_SELF) && pWatch.RenamedInPlace) {
            // Reported as a rename by the folder that holds it; the watch goes on there.
            pWatch.RenamedInPlace = false;
            return;
        }
        // Where a moved folder went is not told: for its watchers it is gone from the place
        // they watch. The watch would report the moved folder under the old path, so it ends.
        Send(roots, shcne::RMDIR, pWatch.Path, true);
        if (pEvent.mask & IN_MOVE_SELF)
            ::inotify_rm_watch(fInotify.Get(), pEvent.wd);
    }

    // Cookie 0 never pairs. An unmatched arrival is a creation. A matched one becomes a rename
    // sent to the users of both ends: if A watches /x and B watches /y, moving /x/f to /y/f gives
    // both of them RENAMEITEM from /x/f to /y/f.
    void MovedIn(const inotify_event& pEvent, const std::string& pPath, bool pFolder,
                 std::vector<std::uint32_t> pUsers)
    {
        const auto from = std::find_if(fMoves.begin(), fMoves.end(), [&](const TPendingMove& m) {
            return m.Cookie == pEvent.cookie && pEvent.cookie != 0;
        });
        if (from == fMoves.end()) {
            Send(pUsers, pFolder ? shcne::MKDIR : shcne::CREATE, pPath, pFolder);
            if (pFolder)
                WatchNewFolder(pEvent.wd, pPath);
            return;
        }
        // Copied before erase, which would invalidate from.
        const TPendingMove move = *from;
        fMoves.erase(from);
        for (const std::uint32_t id : move.Registrations)
            if (std::find(pUsers.begin(), pUsers.end(), id) == pUsers.end())
                pUsers.push_back(id);
        Send(pUsers, pFolder ? shcne::RENAMEFOLDER : shcne::RENAMEITEM, move.Path, pFolder, pPath);
        // The watches under the moved folder keep working, so only their stored paths are
        // rewritten.
        if (pFolder)
            RenameWatches(move.Path, pPath);
    }

    // The watches below a renamed folder keep working; only their paths change.
    void RenameWatches(const std::string& pOld, const std::string& pNew)
    {
        // Example: renaming /a/b to /a/c turns the watch path /a/b/d into /a/c/d; only /a/b itself
        // is marked renamed in place.
        for (auto& [wd, watch] : fWatches)
            if (IsAtOrBelow(pOld, watch.Path)) {
                watch.RenamedInPlace = watch.RenamedInPlace || watch.Path == pOld;
                watch.Path = pNew + watch.Path.substr(pOld.size());
            }
    }

    // A folder that left every watched place: its watches would report under a stale path.
    void DropWatchesBelow(const std::string& pPath)
    {
        // The entries are not erased here: the IN_IGNORED that each removal produces erases them
        // and fixes the counts.
        for (auto& [wd, watch] : fWatches)
            if (IsAtOrBelow(pPath, watch.Path))
                ::inotify_rm_watch(fInotify.Get(), wd); // IN_IGNORED forgets it
    }

    // With pAll every pending move is settled whatever its deadline; otherwise only those past
    // Due. An unpaired source becomes a removal and its folder's watches are dropped.
    void FlushMoves(bool pAll)
    {
        const auto now = TClock::now();
        for (auto it = fMoves.begin(); it != fMoves.end();) {
            if (!pAll && it->Due > now) {
                ++it;
                continue;
            }
            Send(it->Registrations, it->Folder ? shcne::RMDIR : shcne::DELETE, it->Path,
                 it->Folder);
            if (it->Folder)
                DropWatchesBelow(it->Path);
            it = fMoves.erase(it);
        }
    }

    // Gives a new folder a watch for each registration that watches its parent and has a recursive
    // root, if it lies within MaxDepth.
    void WatchNewFolder(int pParentWd, const std::string& pPath)
    {
        const auto parent = fWatches.find(pParentWd);
        if (parent == fWatches.end())
            return;
        // Copied because AddWatch inserts into fWatches, which may invalidate parent.
        const std::vector<TUse> uses = parent->second.Uses;
        for (const TUse& use : uses) {
            const auto registration = fRegistrations.find(use.Registration);
            if (registration == fRegistrations.end() || !IsRecursiveUse(registration->second))
                continue;
            if (use.Depth + 1 > fOptions.MaxDepth)
                continue;
            AddWatch(use.Registration, pPath, use.Depth + 1);
            fScans.push_back({use.Registration, pPath, use.Depth + 1, true});
        }
    }

    static bool IsRecursiveUse(const TRegistrationState& pState)
    {
        // True when any root of the registration is recursive.
        return std::any_of(pState.Roots.begin(), pState.Roots.end(),
                           [](const TRootEntry& pRoot) { return pRoot.Recursive; });
    }

    // The kernel dropped events: every watched folder is to be looked at again.
    void Overflowed()
    {
        // Pending moves are settled as removals, since their other halves may be among the lost
        // events; then each root that has a file-system path gets one UPDATEDIR.
        FlushMoves(true);
        for (const auto& [id, state] : fRegistrations)
            for (const TRootEntry& root : state.Roots)
                if (!root.Path.empty())
                    fHub.Deliver(id, shcne::UPDATEDIR, root.List);
    }

    // ---- folders that could not be watched ----

    void Rescan()
    {
        // Sends each registration the changes in its unwatched folders since the last listing.
        for (auto& [id, state] : fRegistrations) {
            for (TRescan& rescan : state.Rescans) {
                TListing now = ListFolder(rescan.Path);
                Compare(id, rescan, now);
                rescan.Last = std::move(now);
            }
        }
    }

    // Removals first, then new and changed entries. Example: a size change from 10 to 12 gives
    // UPDATEITEM; a change only in status-change time gives ATTRIBUTES; a file replaced by a
    // folder gives DELETE, then MKDIR.
    void Compare(std::uint32_t pId, const TRescan& pRescan, const TListing& pNow)
    {
        const std::vector<std::uint32_t> target{pId};
        for (const auto& [name, before] : pRescan.Last) {
            if (pNow.contains(name))
                continue;
            Send(target, before.Folder ? shcne::RMDIR : shcne::DELETE, JoinPath(pRescan.Path, name),
                 before.Folder);
        }
        for (const auto& [name, after] : pNow) {
            const std::string path = JoinPath(pRescan.Path, name);
            const auto before = pRescan.Last.find(name);
            if (before == pRescan.Last.end()) {
                Send(target, after.Folder ? shcne::MKDIR : shcne::CREATE, path, after.Folder);
                continue;
            }
            if (before->second == after)
                continue;
            if (before->second.Folder != after.Folder) {
                Send(target, before->second.Folder ? shcne::RMDIR : shcne::DELETE, path,
                     before->second.Folder);
                Send(target, after.Folder ? shcne::MKDIR : shcne::CREATE, path, after.Folder);
            } else if (before->second.Modified != after.Modified ||
                       before->second.Size != after.Size) {
                Send(target, after.Folder ? shcne::UPDATEDIR : shcne::UPDATEITEM, path,
                     after.Folder);
            } else {
                Send(target, shcne::ATTRIBUTES, path, after.Folder);
            }
        }
    }

    // ---- mounts ----

    void PollMounts()
    {
        // A generation that has not changed skips reading the mount list.
        const std::uint64_t generation = MountTableGeneration();
        if (generation == fMountGeneration)
            return;
        fMountGeneration = generation;
        std::vector<TMount> now = VisibleMounts();
        // Mounts are compared by path only, so a mount that changes in place at the same path is
        // not announced.
        const auto contains = [](const std::vector<TMount>& pList, const TMount& pMount) {
            return std::any_of(pList.begin(), pList.end(),
                               [&](const TMount& m) { return m.Path == pMount.Path; });
        };
        for (const TMount& mount : fMounts)
            if (!contains(now, mount))
                Announce(mount, false);
        for (const TMount& mount : now)
            if (!contains(fMounts, mount))
                Announce(mount, true);
        fMounts = std::move(now);
    }

    void Announce(const TMount& pMount, bool pAdded)
    {
        // Removable and optical drives report media insertion and removal; other drives report
        // drives added and removed.
        const bool media = pMount.Drive == DriveType::Removable || pMount.Drive == DriveType::CdRom;
        std::uint32_t event = 0;
        if (pAdded)
            event = media ? shcne::MEDIAINSERTED : shcne::DRIVEADD;
        else
            event = media ? shcne::MEDIAREMOVED : shcne::DRIVEREMOVED;
        const IdListBytes list =
            idl::Append(IdSpan(ThisPcList()),
                        MakeMountItem(pMount.Path, MountFlags(pMount), MountLabel(pMount)));
        fHub.Broadcast(event, list, {}, false);
    }

    TChangeNotifyHub& fHub;
    IDebug& fDebug;
    // Held by value, so it outlives the options passed to the constructor.
    const TChangeNotifyOptions fOptions;
    TFd fInotify;
    TFd fWake;
    std::atomic<bool> fPaused{false};
    std::atomic<int> fWatchCount{0};

    // Mutable so that the const RescanCount can lock it.
    mutable std::mutex fCommandLock;
    std::condition_variable fIdle;
    std::deque<TCommand> fCommands;             // guarded by fCommandLock
    std::uint64_t fPosted = 0;                  // guarded by fCommandLock
    std::uint64_t fAcknowledged = 0;            // guarded by fCommandLock
    std::map<std::uint32_t, int> fRescanCounts; // guarded by fCommandLock

    // The reader thread's own state.
    std::unordered_map<int, TWatch> fWatches;
    // Ordered, so Rescan and Overflowed visit registrations in id order.
    std::map<std::uint32_t, TRegistrationState> fRegistrations;
    std::deque<TScanJob> fScans;
    std::vector<TPendingMove> fMoves;
    std::vector<TMount> fMounts;
    std::uint64_t fMountGeneration = 0;
    bool fReportedLimit = false;
    // Descriptors of the trash watches; a descriptor leaves the set on its IN_IGNORED.
    std::set<int> fTrashWatches;
    bool fTrashWatched = false;
    bool fTrashChanged = false;

    std::jthread fThread; // last: starts after everything it uses exists
};

// ---- the service -------------------------------------------------------------------------------

TLinuxChangeNotify::TLinuxChangeNotify(INamespace& pNamespace, IDebug& pDebug,
                                       const TChangeNotifyOptions& pOptions)
    : fHub(pNamespace)
    , fReader(std::make_unique<TReader>(fHub, pDebug, pOptions))
{
}

TLinuxChangeNotify::~TLinuxChangeNotify() = default;

// An empty entry list registers nothing and returns 0. The hub records the registration first, so
// its id is valid at once; the reader gets a copy and sets up the watches later on its own thread.
std::uint32_t TLinuxChangeNotify::Register(std::weak_ptr<IChangeSink> pSink, std::uint32_t pSources,
                                           std::uint32_t pEventMask, std::uint32_t pMessage,
                                           const std::vector<ChangeNotifyEntry>& pEntries)
{
    if (pEntries.empty())
        return 0;
    const std::uint32_t id = fHub.Add(std::move(pSink), pSources, pEventMask, pMessage, pEntries);
    TCommand command;
    command.Kind = TCommand::TKind::Add;
    command.Registration = *fHub.Find(id);
    fReader->Post(std::move(command));
    return id;
}

// Returns false for an id the hub does not know; otherwise delivery through the hub stops at once
// and the watches go when the reader runs the command.
bool TLinuxChangeNotify::Deregister(std::uint32_t pId)
{
    if (!fHub.Remove(pId))
        return false;
    TCommand command;
    command.Kind = TCommand::TKind::Remove;
    command.Id = pId;
    fReader->Post(std::move(command));
    return true;
}

void TLinuxChangeNotify::Notify(std::uint32_t pEvent, std::uint32_t /*pFlags*/,
                                const IdSpan* pList1, const IdSpan* pList2)
{
    // Delivery is always queued to the user-interface thread; the flush flags ask for no more.
    fHub.Broadcast(pEvent, pList1 ? pList1->ToBytes() : IdListBytes(),
                   pList2 ? pList2->ToBytes() : IdListBytes(), true);
}

bool TLinuxChangeNotify::WaitUntilIdle(std::chrono::milliseconds pTimeout)
{
    return fReader->WaitUntilIdle(pTimeout);
}

int TLinuxChangeNotify::WatchCount() const
{
    return fReader->WatchCount();
}

int TLinuxChangeNotify::RescanCount(std::uint32_t pId) const
{
    return fReader->RescanCount(pId);
}

// Paused reading holds back inotify events only; registrations and rescans go on.
void TLinuxChangeNotify::PauseReading(bool pPaused)
{
    fReader->Pause(pPaused);
}

} // namespace kiv::pf::lnx
