/*
 * Keeps the registrations of change sinks and routes shell change events to them on the
 * user-interface thread. Broadcast matches an event to registrations by path prefix, or through
 * the namespace when a path is unknown. Deliver then queues it in the shared TState, and one drain
 * at a time is posted to the dispatcher. Each drain hands events to sinks for at most kDrainSlice,
 * then posts itself again. Queued updates of the same kind for the same item collapse into one
 * until delivered.
 */
#include "core/platform/ChangeNotifyHub.h"

#include "core/platform/INamespace.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace kiv::pf {

namespace {

// One pending delivery to registration Id, carrying the event bits and the two ID lists.
struct TQueuedEvent
{
    std::uint32_t Id = 0;
    std::uint32_t Event = 0;
    IdListBytes List1;
    IdListBytes List2;
    bool Merged = false; // a key of fMergeable stands for it
};

// The sink is held weakly, so a sink that is gone is skipped at delivery rather than kept alive by
// the hub.
struct TSinkEntry
{
    TChangeRegistration Registration;
    std::weak_ptr<IChangeSink> Sink;
};

using TMergeKey = std::tuple<std::uint32_t, std::uint32_t, IdListBytes>;

// Updates say "look again"; one queued look is as good as many. Creations, deletions and renames
// are never merged: their order and number matter.
bool IsMergeable(std::uint32_t pEvent)
{
    return pEvent == shcne::UPDATEITEM || pEvent == shcne::ATTRIBUTES || pEvent == shcne::UPDATEDIR;
}

} // namespace

// Shared by the hub and its posted drains. The hub owns it, and posted drains hold it only weakly,
// so a drain that runs after the hub is gone does nothing.
struct TChangeNotifyHub::TState
{
    mutable std::mutex Lock;
    std::map<std::uint32_t, TSinkEntry> Registrations; // guarded by Lock
    std::uint32_t NextId = 1;                          // guarded by Lock
    std::deque<TQueuedEvent> Queue;                    // guarded by Lock
    std::set<TMergeKey> Mergeable;                     // guarded by Lock
    bool DrainPosted = false;                          // guarded by Lock
    // Catches reentry when a sink runs a nested message loop that dispatches another drain.
    bool Draining = false;                             // user-interface thread only

    // Queues under the lock; the caller posts a drain when this returns true.
    bool Enqueue(TQueuedEvent pEvent)
    {
        if (IsMergeable(pEvent.Event)) {
            // The key leaves out List2. A second update for the same registration, event and first
            // item, while one is still queued, is dropped.
            if (!Mergeable.emplace(pEvent.Id, pEvent.Event, pEvent.List1).second)
                return false;
            pEvent.Merged = true;
        }
        Queue.push_back(std::move(pEvent));
        // At most one drain is posted at a time. The flag stays set until that drain starts.
        if (DrainPosted)
            return false;
        DrainPosted = true;
        return true;
    }

    static void PostDrain(const std::shared_ptr<TState>& pState)
    {
        std::weak_ptr<TState> weak = pState;
        // pState.get() tags the post, so the hub's destructor can purge every drain still queued.
        Ui().Post(
            [weak] {
                if (const std::shared_ptr<TState> state = weak.lock())
                    state->Drain(state);
            },
            pState.get());
    }

    void Drain(const std::shared_ptr<TState>& pSelf)
    {
        {
            const std::scoped_lock lock(Lock);
            // Cleared before delivering, so events queued while sinks run post a fresh drain
            // instead of being left behind.
            DrainPosted = false;
        }
        // A sink that waits serves queued calls, this one among them: the batch that runs
        // already delivers what came meanwhile.
        if (Draining)
            return;
        Draining = true;
        const auto until = std::chrono::steady_clock::now() + kDrainSlice;
        bool more = false;
        for (;;) {
            TQueuedEvent event;
            std::weak_ptr<IChangeSink> sink;
            std::uint32_t message = 0;
            {
                const std::scoped_lock lock(Lock);
                if (Queue.empty())
                    break;
                // The time slice is spent with events left. Mark a drain as posted and post it
                // after the loop, unless one is already posted, so the user-interface thread gets
                // control back between slices.
                if (std::chrono::steady_clock::now() >= until) {
                    more = !DrainPosted;
                    DrainPosted = true;
                    break;
                }
                event = std::move(Queue.front());
                Queue.pop_front();
                if (event.Merged)
                    Mergeable.erase(TMergeKey(event.Id, event.Event, event.List1));
                const auto found = Registrations.find(event.Id);
                // A registration removed since the event was queued, or one whose mask lacks the
                // event (Deliver does not check the mask), drops the event.
                if (found == Registrations.end() ||
                    (found->second.Registration.EventMask & event.Event) == 0)
                    continue;
                sink = found->second.Sink;
                message = found->second.Registration.Message;
            }
            // The sink is called outside the lock, so it may call Add, Remove or Deliver without
            // deadlock. A throwing sink neither ends the batch nor leaves Draining set.
            if (const std::shared_ptr<IChangeSink> target = sink.lock()) {
                try {
                    target->OnShellNotification(message, event.Event, event.List1, event.List2);
                } catch (...) {
                    threading::HandleException(std::current_exception());
                }
            }
        }
        Draining = false;
        // The repost comes after Draining is reset, so the next drain is not turned away as a
        // reentry.
        if (more)
            PostDrain(pSelf);
    }
};

// A prefix counts only at a component boundary. For example, "/a/b" is not at or below "/a/bc",
// because the unit at index 4 is "c", while "/a/b/c" has "/" there. An ancestor ending in "/"
// accepts any path it prefixes.
bool IsPathAtOrBelow(const QString& pAncestor, const QString& pPath)
{
    if (pAncestor.isEmpty() || pPath.isEmpty() || !pPath.startsWith(pAncestor))
        return false;
    if (pPath.size() == pAncestor.size() || pAncestor.endsWith(u'/'))
        return true;
    return pPath.at(pAncestor.size()) == u'/';
}

// Only a reference to the namespace is kept, so the namespace must outlive the hub.
TChangeNotifyHub::TChangeNotifyHub(INamespace& pNamespace)
    : fNamespace(pNamespace)
    , fState(std::make_shared<TState>())
{
}

TChangeNotifyHub::~TChangeNotifyHub()
{
    // Queued drains hold the state weakly; dropping them spares the dispatcher the calls.
    Ui().Purge(fState.get());
}

std::uint32_t TChangeNotifyHub::Add(std::weak_ptr<IChangeSink> pSink, std::uint32_t pSources,
                                    std::uint32_t pEventMask, std::uint32_t pMessage,
                                    const std::vector<ChangeNotifyEntry>& pEntries)
{
    TSinkEntry entry;
    entry.Sink = std::move(pSink);
    entry.Registration.Sources = pSources;
    entry.Registration.EventMask = pEventMask;
    entry.Registration.Message = pMessage;
    entry.Registration.Entries = pEntries;
    // Each entry's path is resolved once, here. Paths stays parallel to Entries by index, and an
    // entry with no path keeps an empty string, which sends Concerns to the ID-list comparison.
    for (const ChangeNotifyEntry& item : pEntries) {
        QString path;
        if (!fNamespace.GetPathFromIdList(IdSpan(item.List), path))
            path.clear();
        entry.Registration.Paths.push_back(path);
    }
    const std::scoped_lock lock(fState->Lock);
    std::uint32_t id = fState->NextId++;
    // After the counter wraps, 0 is skipped, so an id of 0 is never handed out.
    if (id == 0)
        id = fState->NextId++;
    entry.Registration.Id = id;
    fState->Registrations.emplace(id, std::move(entry));
    return id;
}

bool TChangeNotifyHub::Remove(std::uint32_t pId)
{
    const std::scoped_lock lock(fState->Lock);
    // True only when the id was registered.
    return fState->Registrations.erase(pId) > 0;
}

std::optional<TChangeRegistration> TChangeNotifyHub::Find(std::uint32_t pId) const
{
    const std::scoped_lock lock(fState->Lock);
    const auto found = fState->Registrations.find(pId);
    if (found == fState->Registrations.end())
        return std::nullopt;
    return found->second.Registration;
}

std::vector<TChangeRegistration> TChangeNotifyHub::Registrations() const
{
    std::vector<TChangeRegistration> result;
    const std::scoped_lock lock(fState->Lock);
    for (const auto& [id, entry] : fState->Registrations)
        result.push_back(entry.Registration);
    return result;
}

// The event is queued under the lock, and the drain is posted after the lock is released.
void TChangeNotifyHub::Deliver(std::uint32_t pId, std::uint32_t pEvent, IdListBytes pList1,
                               IdListBytes pList2)
{
    bool post = false;
    {
        const std::scoped_lock lock(fState->Lock);
        post = fState->Enqueue({pId, pEvent, std::move(pList1), std::move(pList2)});
    }
    if (post)
        TState::PostDrain(fState);
}

void TChangeNotifyHub::Broadcast(std::uint32_t pEvent, const IdListBytes& pList1,
                                 const IdListBytes& pList2, bool pShellLevelOnly)
{
    QString path1;
    QString path2;
    // Each list's path is resolved once for all registrations. An unresolved path stays empty, so
    // Concerns compares ID lists instead.
    if (!pList1.empty() && !fNamespace.GetPathFromIdList(IdSpan(pList1), path1))
        path1.clear();
    if (!pList2.empty() && !fNamespace.GetPathFromIdList(IdSpan(pList2), path2))
        path2.clear();
    // Matching may ask the namespace (identity of virtual items): done on a copy, outside the
    // lock.
    for (const TChangeRegistration& registration : Registrations()) {
        // pShellLevelOnly restricts delivery to registrations whose Sources include ShellLevel.
        if (pShellLevelOnly && (registration.Sources & shcnrf::ShellLevel) == 0)
            continue;
        if ((registration.EventMask & pEvent) == 0)
            continue;
        const bool concerned = (!pList1.empty() && Concerns(registration, pList1, path1)) ||
                               (!pList2.empty() && Concerns(registration, pList2, path2));
        if (concerned)
            Deliver(registration.Id, pEvent, pList1, pList2);
    }
}

// The first entry that covers the item wins. A recursive entry covers everything below it, and any
// other entry covers only the watched item and its direct children.
bool TChangeNotifyHub::Concerns(const TChangeRegistration& pRegistration, IdSpan pList,
                                const QString& pPath) const
{
    for (std::size_t i = 0; i < pRegistration.Entries.size(); ++i) {
        const ChangeNotifyEntry& entry = pRegistration.Entries[i];
        const QString& watched = pRegistration.Paths[i];
        if (!watched.isEmpty() && !pPath.isEmpty()) {
            if (!IsPathAtOrBelow(watched, pPath))
                continue;
            if (entry.Recursive || pPath.size() == watched.size())
                return true;
            // A direct child: nothing but one name after the watched folder.
            const qsizetype start = watched.endsWith(u'/') ? watched.size() : watched.size() + 1;
            if (pPath.indexOf(u'/', start) < 0)
                return true;
            continue;
        }
        IdListBytes rest;
        // When pList lies within the entry's list, rest holds the IDs below it. One level or less
        // means the item itself or a direct child.
        if (!fNamespace.FindChild(IdSpan(entry.List), pList, &rest))
            continue;
        if (entry.Recursive)
            return true;
        if (!rest.empty()) {
            if (IdSpan(rest).Depth() <= 1)
                return true;
            continue;
        }
        // An alias whose remainder the bytes do not show: the watched item itself counts.
        if (fNamespace.FindChild(pList, IdSpan(entry.List), nullptr))
            return true;
    }
    return false;
}

// Counts queued events, merged updates included, and not the ones a running drain has already
// taken off the queue.
std::size_t TChangeNotifyHub::Pending() const
{
    const std::scoped_lock lock(fState->Lock);
    return fState->Queue.size();
}

} // namespace kiv::pf
