/*
 * Watches item-id lists for platform change events and turns each delivery into OnChange and
 * OnChangePIDL callbacks. Each entry in fNotificationHandles, guarded by fListLock, holds a list
 * with its recursion, filter and handle; Record, Start and Stop register and deregister entries,
 * and Directories is a path cache emptied whenever the set changes. Deliveries reach
 * MessageHandler through TSink on the user-interface thread, and Dispatch processes each there, on
 * a pool task, or through one worker that reloads items and posts them back to fire in order. The
 * token, detached sink, purged posts and lifeline keep queued work off a notifier being destroyed.
 */
#include "core/notify/KivShellChangeNotifier.h"

#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/base/KivVersion.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"

#include <QElapsedTimer>

#include <array>
#include <condition_variable>
#include <optional>

namespace kiv {

namespace {

using E = TNotificationEvent;

// The platform event of each kind, in the order of the enumeration (neUnknown registers for
// everything; the last two register nothing).
constexpr std::array<std::uint32_t, 22> kEventCodes = {pf::shcne::ASSOCCHANGED,
                                                       pf::shcne::ATTRIBUTES,
                                                       pf::shcne::UPDATEITEM,
                                                       pf::shcne::CREATE,
                                                       pf::shcne::DELETE,
                                                       pf::shcne::RENAMEITEM,
                                                       pf::shcne::DRIVEADD,
                                                       pf::shcne::DRIVEREMOVED,
                                                       pf::shcne::DRIVEADDGUI,
                                                       pf::shcne::FREESPACE,
                                                       pf::shcne::MEDIAINSERTED,
                                                       pf::shcne::MEDIAREMOVED,
                                                       pf::shcne::MKDIR,
                                                       pf::shcne::RMDIR,
                                                       pf::shcne::RENAMEFOLDER,
                                                       pf::shcne::UPDATEDIR,
                                                       pf::shcne::NETSHARE | pf::shcne::NETUNSHARE,
                                                       pf::shcne::SERVERDISCONNECT,
                                                       pf::shcne::UPDATEIMAGE,
                                                       pf::shcne::ALLEVENTS,
                                                       0,
                                                       0};

// The duplicate check looks at these only: the platform reports them twice for one change.
bool TakesPartInDuplicateCheck(TNotificationEvent pEvent)
{
    // Every other event makes PassesDuplicateCheck forget its remembered item, so only a
    // back-to-back pair of these can be filtered.
    return pEvent == E::neFileDelete || pEvent == E::neDriveAdd || pEvent == E::neDriveRemove ||
           pEvent == E::neMediaInsert;
}

// The 32-bit value after the 2-byte count of a raw list (the drive mask of a free-space event,
// the icon number of an image-list change); nullopt when the list is too short.
std::optional<std::uint32_t> DwordAfterCount(const pf::IdListBytes& pList)
{
    // Needs the 2-byte count plus 4 value bytes; the value is read little-endian, so bytes 2 to 5
    // of 04 00 00 00 give 4.
    if (pList.size() < 6)
        return std::nullopt;
    return static_cast<std::uint32_t>(pList[2]) | (static_cast<std::uint32_t>(pList[3]) << 8) |
           (static_cast<std::uint32_t>(pList[4]) << 16) |
           (static_cast<std::uint32_t>(pList[5]) << 24);
}

// A null list counts as invalid, so callers need no separate null check.
bool IsValid(const IItemIdListPtr& pList)
{
    return pList && !pList->IsInvalid();
}

} // namespace

std::uint32_t NotificationEventCode(TNotificationEvent pEvent)
{
    // An index past the table maps to 0, which registers nothing.
    const auto index = static_cast<std::size_t>(pEvent);
    return index < kEventCodes.size() ? kEventCodes[index] : 0;
}

std::uint32_t NotificationEventMask(TNotificationEvents pEvents)
{
    // Each kind in the set ORs in its table code; a set holding neUnknown yields the all-events
    // code, and the last two kinds add nothing.
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < kEventCodes.size(); ++i)
        if (pEvents.Contains(static_cast<TNotificationEvent>(i)))
            mask |= kEventCodes[i];
    return mask;
}

TNotificationEvent NotificationEventFromCode(std::uint32_t pCode)
{
    // Checked first because the table holds the two share codes ORed together, which equals
    // neither code alone.
    if (pCode == pf::shcne::NETSHARE || pCode == pf::shcne::NETUNSHARE)
        return E::neNetShare;
    // The search stops before neUnknown, so neither the all-events entry nor the zero entries
    // after it can match; an unlisted code, 0 included, falls through to neUnknown.
    for (std::size_t i = 0; i < static_cast<std::size_t>(E::neUnknown); ++i)
        if (kEventCodes[i] == pCode)
            return static_cast<TNotificationEvent>(i);
    return E::neUnknown;
}

// ---- the hidden window ------------------------------------------------------------------------

// Receives the platform's deliveries on the user-interface thread. The platform holds it weakly;
// the notifier detaches it (on that thread) before it goes.
class TKivShellChangeNotifier::TSink final : public pf::IChangeSink
{
public:
    explicit TSink(TKivShellChangeNotifier* pOwner)
        : fOwner(pOwner)
    {
    }
    void OnShellNotification(std::uint32_t pMessage, std::uint32_t pEvent,
                             const pf::IdListBytes& pList1, const pf::IdListBytes& pList2) override
    {
        KIV_ASSERT_UI_THREAD();
        // Detach clears fOwner in the destructor on this same thread, so a delivery arriving after
        // that is dropped.
        if (fOwner)
            fOwner->MessageHandler(pMessage, pEvent, pList1, pList2);
    }
    void Detach() { fOwner = nullptr; }

private:
    TKivShellChangeNotifier* fOwner; // user-interface thread only
};

// Lets asynchronous deliveries finish before the notifier goes: they run on pool threads and use
// the notifier, which the destructor waits for (serving the user-interface queue meanwhile).
struct TKivShellChangeNotifier::TLifeline
{
    std::mutex Lock;
    std::condition_variable Finished;
    int Running = 0;   // guarded by Lock
    bool Dead = false; // guarded by Lock

    // Refused once Close has run, so a pool task that starts late never touches the notifier; each
    // true answer must be paired with one Leave.
    bool Enter()
    {
        const std::scoped_lock lock(Lock);
        if (Dead)
            return false;
        ++Running;
        return true;
    }
    void Leave()
    {
        {
            const std::scoped_lock lock(Lock);
            --Running;
        }
        Finished.notify_all();
        // Waking the user-interface thread lets a Close waiting there recheck the count at once
        // instead of at the end of its one-second round.
        pf::WakeUi();
    }
    void Close()
    {
        {
            const std::scoped_lock lock(Lock);
            // Set before waiting, so no new task can enter while the count drains to zero.
            Dead = true;
        }
        const auto idle = [this] {
            const std::scoped_lock lock(Lock);
            return Running == 0;
        };
        // On the user-interface thread the wait keeps serving that thread's queue; each round
        // returns false while any task is inside, so the loop lasts as long as they run.
        if (pf::Ui().IsUiThread()) {
            while (!pf::Ui().WaitFor(idle, std::chrono::seconds(1))) {
            }
            return;
        }
        // Off that thread a plain condition wait is enough; Leave notifies it.
        std::unique_lock lock(Lock);
        Finished.wait(lock, [this] { return Running == 0; });
    }
};

// ---- Directories ------------------------------------------------------------------------------

TKivShellChangeNotifierList::TKivShellChangeNotifierList(TKivShellChangeNotifier* pOwner)
    : fOwner(pOwner)
{
    KIV_ASSERT_UI_THREAD();
}

int TKivShellChangeNotifierList::IndexOf(const QString& pPath) const
{
    KIV_ASSERT_UI_THREAD();
    return static_cast<int>(fItems.indexOf(pPath));
}

int TKivShellChangeNotifierList::Add(const QString& pPath)
{
    KIV_ASSERT_UI_THREAD();
    // While updates are batched, or with no owner, the path is only cached and nothing is
    // registered.
    if (fUpdateCount > 0 || !fOwner) {
        fItems.append(pPath);
        return Count() - 1;
    }
    const IItemIdListPtr list = TKivItemIdList::Create(pPath);
    // An empty path is always registered recursively; any other takes the owner's current
    // recursion and filter.
    fOwner->AddItemIdList(list, pPath.isEmpty() || fOwner->Recursive(), fOwner->EventFilter());
    // Adding empties the cache; the next read lists every watched item again.
    return IndexOf(pPath);
}

void TKivShellChangeNotifierList::Delete(int pIndex)
{
    KIV_ASSERT_UI_THREAD();
    if (pIndex < 0 || pIndex >= Count())
        return;
    const QString path = fItems.at(pIndex);
    fItems.removeAt(pIndex);
    // Inside a batch the removal stays local; outside one the owner deregisters the path too.
    if (fUpdateCount == 0 && fOwner)
        fOwner->RemovePath(path);
}

void TKivShellChangeNotifierList::Assign(const QStringList& pPaths)
{
    KIV_ASSERT_UI_THREAD();
    // Without an owner the list is plain storage; with one, Clear deregisters every entry before
    // each path is added, and so registered, again.
    if (!fOwner) {
        fItems = pPaths;
        return;
    }
    fOwner->Clear();
    for (const QString& path : pPaths)
        Add(path);
}

// ---- the notifier -----------------------------------------------------------------------------

TKivShellChangeNotifier::TKivShellChangeNotifier()
    : TKivShellChangeNotifier(true)
{
}

TKivShellChangeNotifier::TKivShellChangeNotifier(bool pCheckForDuplicates)
    : fSink(std::make_shared<TSink>(this))
    , fCheckForDuplicates(pCheckForDuplicates)
    , fTickSource([] { return threading::TickCount(); })
    , fDirectories(this)
    , fCancellationToken(TCancellationToken::Create())
    , fLifeline(std::make_shared<TLifeline>())
{
}

TKivShellChangeNotifier::~TKivShellChangeNotifier()
{
    // Order matters: skipping the duplicate lock, cancelling the token checked by every queued
    // task and post, detaching the sink and purging posts tagged with this all stop new work, and
    // only then does Close wait for pool tasks already inside; registrations end last.
    fDuplicationLockDetached.store(true);
    fCancellationToken->Cancel();
    fSink->Detach();
    pf::Ui().Purge(this);
    fLifeline->Close();
    // Watches end with the notifier: the platform would otherwise keep them for a sink that is
    // gone.
    const std::scoped_lock lock(fListLock);
    for (TEntry& entry : fNotificationHandles)
        Deregister(std::exchange(entry.Details.NotificationHandle, 0));
}

QString TKivShellChangeNotifier::Version() const
{
    return ComponentVersion(u"TKivShellChangeNotifier");
}

void TKivShellChangeNotifier::SetUpForView(TNotificationEvents pEvents, TViewHandler pHandler)
{
    // Disabled first, so the recursion and filter changes below register nothing; Loaded then
    // clears fLoading, but Start still returns while disabled, leaving registration to a later
    // SetEnabled(true).
    SetEnabled(false);
    SetRecursive(false);
    SetEventFilter(pEvents);
    SetReloadOnWorker(true);
    Loaded();
    // The view handler's exceptions are reported through HandleException and stay inside this
    // wrapper.
    OnChangePIDL = [handler = std::move(pHandler)](TKivShellChangeNotifier&,
                                                   TNotificationEvent pEvent,
                                                   const IItemIdListPtr& pItem1,
                                                   const IItemIdListPtr& pItem2) {
        try {
            handler(pEvent, pItem1, pItem2);
        } catch (...) {
            threading::HandleException(std::current_exception());
        }
    };
}

void TKivShellChangeNotifier::Loaded()
{
    // Until Loaded, fLoading keeps Start from registering. A recursive notifier with no entries
    // falls back to watching the drives folder, which AddOnUiThread drops once a second entry
    // arrives.
    fLoading = false;
    if (Count() == 0 && fRecursive) {
        fDefaultItemIdList = TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_DRIVES);
        AddItemIdList(fDefaultItemIdList, TNotificationEvents());
    }
    Start();
}

void TKivShellChangeNotifier::SetEnabled(bool pValue)
{
    // Returns early only when the value is unchanged and something is watched; with no entries the
    // call still runs Start or Stop.
    if (pValue == fEnabled.load() && Count() > 0)
        return;
    fEnabled.store(pValue);
    if (pValue)
        Start();
    else
        Stop();
}

void TKivShellChangeNotifier::SetRecursive(bool pValue)
{
    // Existing entries keep the recursion stored in their details, and the restart re-registers
    // them with it; only later additions read fRecursive.
    fRecursive = pValue;
    if (fStarted) {
        Stop();
        Start();
    }
}

void TKivShellChangeNotifier::SetEventFilter(TNotificationEvents pValue)
{
    // Stop zeroes every handle so the Start after the store registers each entry again, each with
    // the filter it recorded; MessageHandler applies this filter to every delivery.
    Stop();
    fEventFilter.store(pValue.Bits());
    Start();
}

TKivShellChangeNotifierList& TKivShellChangeNotifier::Directories()
{
    // A non-empty cache is returned as is; every change to the watch set empties it, and it is
    // rebuilt here from the entries' display paths.
    if (fDirectories.Count() > 0)
        return fDirectories;
    QStringList paths;
    {
        // Paths are copied under the lock and added after it is released; BeginUpdate makes each
        // Add only cache its path instead of registering it a second time.
        const std::scoped_lock lock(fListLock);
        for (const TEntry& entry : fNotificationHandles)
            paths.append(entry.List->DisplayPath());
    }
    fDirectories.BeginUpdate();
    for (const QString& path : paths)
        fDirectories.Add(path);
    fDirectories.EndUpdate();
    return fDirectories;
}

void TKivShellChangeNotifier::SetDirectories(const TKivShellChangeNotifierList& pValue)
{
    const QStringList paths = pValue.Strings();
    fDirectories.Assign(paths);
}

ICancellationIndicatorPtr TKivShellChangeNotifier::CancellationToken() const
{
    return fCancellationToken;
}

int TKivShellChangeNotifier::Count() const
{
    const std::scoped_lock lock(fListLock);
    return static_cast<int>(fNotificationHandles.size());
}

std::vector<std::pair<IItemIdListPtr, TNotificationDetails>> TKivShellChangeNotifier::Items() const
{
    std::vector<std::pair<IItemIdListPtr, TNotificationDetails>> result;
    // A snapshot taken under the lock, which callers can walk while the watch set changes.
    const std::scoped_lock lock(fListLock);
    for (const TEntry& entry : fNotificationHandles)
        result.emplace_back(entry.List, entry.Details);
    return result;
}

void TKivShellChangeNotifier::AddPath(const QString& pPath)
{
    AddItemIdList(TKivItemIdList::Create(pPath), TNotificationEvents());
}

// A collection's member, kept here so that the lists need not know the notifier.
void TItemIdListCollection::CopyTo(TKivShellChangeNotifier& pNotifier) const
{
    // Each absolute item is added non-recursively with the notifier's filter, whatever fRecursive
    // says.
    for (const IItemIdListPtr& element : AbsoluteItems())
        pNotifier.AddItemIdList(element, false, TNotificationEvents());
}

void TKivShellChangeNotifier::RemovePath(const QString& pPath)
{
    // The fresh list is a different object, so IndexOfLocked finds the entry through exact
    // comparison rather than identity.
    RemoveItemIdList(TKivItemIdList::Create(pPath));
}

void TKivShellChangeNotifier::AddItemIdList(const IItemIdListPtr& pItemIdList,
                                            TNotificationEvents pEventFilter)
{
    AddItemIdList(pItemIdList, fRecursive, pEventFilter);
}

void TKivShellChangeNotifier::AddItemIdList(const IItemIdListPtr& pItemIdList, bool pRecursive,
                                            TNotificationEvents pEventFilter)
{
    // A null list is a caller error; an invalid one, a path naming nothing, is skipped silently,
    // and an empty filter stands for the current one.
    if (!pItemIdList)
        throw EInvalidArgument(QStringLiteral(
            "TKivShellChangeNotifier.AddItemIdList(): Parameter pItemIdList must not be nil."));
    if (pItemIdList->IsInvalid())
        return;
    if (pEventFilter.IsEmpty())
        pEventFilter = EventFilter();
    if (pf::Ui().IsUiThread()) {
        AddOnUiThread(pItemIdList, pRecursive, pEventFilter);
        return;
    }
    // The watch set lives on the user-interface thread; the queued call is purged when the
    // notifier goes and checks the token for the time between.
    const std::shared_ptr<TCancellationToken> token = fCancellationToken;
    pf::Ui().Post(
        [this, token, pItemIdList, pRecursive, pEventFilter] {
            if (token->IsCancellationRequested())
                return;
            try {
                AddOnUiThread(pItemIdList, pRecursive, pEventFilter);
            } catch (...) {
                threading::HandleException(std::current_exception());
            }
        },
        this);
}

void TKivShellChangeNotifier::AddOnUiThread(const IItemIdListPtr& pItemIdList, bool pRecursive,
                                            TNotificationEvents pEventFilter)
{
    // With the check on, a list already watched with a live handle is left alone; one present with
    // handle 0, from being disabled or a failed registration, goes on to Record, which refreshes
    // its details.
    if (fCheckForDuplicates) {
        const std::scoped_lock lock(fListLock);
        // Checked under the list lock: once the destructor has cancelled the token, nothing new is
        // recorded here.
        if (fCancellationToken->IsCancellationRequested())
            return;
        const int index = IndexOfLocked(pItemIdList);
        if (index >= 0 && fNotificationHandles[index].Details.NotificationHandle != 0)
            return;
    }
    Record(pItemIdList, pRecursive, pEventFilter);
    // Watching a shortcut watches what it points to as well. Only links are asked: finding the
    // target of anything else would cost a look at the disk for nothing.
    if (pItemIdList->HasAttributes(pf::sfgao::LINK)) {
        const IItemIdListPtr target = pItemIdList->LinkTarget();
        // A target equal to the link itself would only overwrite the entry just recorded.
        if (IsValid(target) && !target->Equals(pItemIdList, TItemIdListComparison::ilcExact))
            Record(target, pRecursive, pEventFilter);
    }
    bool dropDefault = false;
    {
        const std::scoped_lock lock(fListLock);
        // Two entries with the default still set mean the default plus the one just added, so the
        // fallback drives watch is no longer needed.
        dropDefault = fNotificationHandles.size() == 2 && fDefaultItemIdList;
    }
    if (dropDefault) {
        // Cleared before removal so the field never names a list that is no longer watched.
        const IItemIdListPtr defaultItem = std::exchange(fDefaultItemIdList, nullptr);
        RemoveItemIdList(defaultItem);
    }
    // Emptied so the next Directories call rebuilds the cache from the entries.
    fDirectories.fItems.clear();
}

void TKivShellChangeNotifier::Record(const IItemIdListPtr& pItemIdList, bool pRecursive,
                                     TNotificationEvents pEventFilter)
{
    // Registering happens before fListLock is taken, so the platform call never runs under it; a
    // disabled notifier records handle 0 for Start to register later.
    TNotificationDetails details;
    details.Recursive = pRecursive;
    details.EventFilter = pEventFilter;
    if (Enabled())
        details.NotificationHandle = Register(pItemIdList, pRecursive, pEventFilter);
    std::uint32_t replaced = 0;
    {
        const std::scoped_lock lock(fListLock);
        const int index = IndexOfLocked(pItemIdList);
        // An entry equal to this list is updated in place and keeps its position; otherwise the
        // list is appended.
        if (index >= 0) {
            replaced = fNotificationHandles[index].Details.NotificationHandle;
            fNotificationHandles[index].Details = details;
        } else {
            fNotificationHandles.push_back({pItemIdList, details});
        }
    }
    // A replaced entry's registration would otherwise stay with the platform for good.
    if (replaced != 0 && replaced != details.NotificationHandle)
        Deregister(replaced);
}

std::uint32_t TKivShellChangeNotifier::Register(const IItemIdListPtr& pItemIdList, bool pRecursive,
                                                TNotificationEvents pEventFilter) const
{
    // 0 means not registered: Start retries any entry holding it, and Deregister ignores it.
    if (!IsValid(pItemIdList) || !pf::HasPlatform())
        return 0;
    pf::IChangeNotify* service = pf::Platform().ChangeNotify();
    const TIdListBuffer list = pItemIdList->WindowsPointer();
    if (!service || !list)
        return 0;
    std::uint32_t sources =
        pf::shcnrf::InterruptLevel | pf::shcnrf::ShellLevel | pf::shcnrf::NewDelivery;
    if (pRecursive)
        sources |= pf::shcnrf::RecursiveInterrupt;
    // Every registration hands over the same sink; deliveries come with kNotifyMessage, which
    // MessageHandler checks before anything else.
    return service->Register(fSink, sources, NotificationEventMask(pEventFilter), kNotifyMessage,
                             {{*list, pRecursive}});
}

void TKivShellChangeNotifier::Deregister(std::uint32_t pHandle)
{
    if (pHandle == 0 || !pf::HasPlatform())
        return;
    if (pf::IChangeNotify* service = pf::Platform().ChangeNotify())
        service->Deregister(pHandle);
}

int TKivShellChangeNotifier::IndexOfLocked(const IItemIdListPtr& pItemIdList) const
{
    // Caller must hold fListLock. Identity is tried first, so the exact comparison runs only for a
    // different object; -1 when absent.
    for (std::size_t i = 0; i < fNotificationHandles.size(); ++i)
        if (fNotificationHandles[i].List == pItemIdList ||
            fNotificationHandles[i].List->Equals(pItemIdList, TItemIdListComparison::ilcExact))
            return static_cast<int>(i);
    return -1;
}

void TKivShellChangeNotifier::RemoveItemIdList(const IItemIdListPtr& pItemIdList)
{
    if (!pItemIdList)
        return;
    {
        const std::scoped_lock lock(fListLock);
        const int index = IndexOfLocked(pItemIdList);
        if (index < 0)
            return;
        // An entry with handle 0 was never registered, and Deregister ignores it.
        Deregister(fNotificationHandles[index].Details.NotificationHandle);
        fNotificationHandles.erase(fNotificationHandles.begin() + index);
    }
    // The directory cache belongs to the user-interface thread, so a removal from elsewhere leaves
    // it as it is.
    if (pf::Ui().IsUiThread())
        fDirectories.fItems.clear();
}

void TKivShellChangeNotifier::Add(const IItemIdListCollection& pItemIdLists)
{
    for (const IItemIdListPtr& list : pItemIdLists.Items())
        AddItemIdList(list, TNotificationEvents());
}

void TKivShellChangeNotifier::Clear()
{
    // Unlike Stop, Clear also forgets the entries, so a later Start has nothing left to register.
    fDirectories.fItems.clear();
    const std::scoped_lock lock(fListLock);
    for (const TEntry& entry : fNotificationHandles)
        Deregister(entry.Details.NotificationHandle);
    fNotificationHandles.clear();
}

void TKivShellChangeNotifier::Start()
{
    // Does nothing while disabled or before Loaded. Only entries with handle 0 are registered, so
    // a repeated Start never registers an entry twice; fStarted is set even with no entries.
    if (!Enabled() || fLoading)
        return;
    const std::scoped_lock lock(fListLock);
    for (TEntry& entry : fNotificationHandles)
        if (entry.Details.NotificationHandle == 0)
            entry.Details.NotificationHandle =
                Register(entry.List, entry.Details.Recursive, entry.Details.EventFilter);
    fStarted = true;
}

void TKivShellChangeNotifier::Stop()
{
    if (!fStarted)
        return;
    const std::scoped_lock lock(fListLock);
    fStarted = false;
    for (TEntry& entry : fNotificationHandles)
        Deregister(std::exchange(entry.Details.NotificationHandle, 0));
}

// ---- receiving --------------------------------------------------------------------------------

void TKivShellChangeNotifier::MessageHandler(std::uint32_t pMessage, std::uint32_t pEvent,
                                             const pf::IdListBytes& pList1,
                                             const pf::IdListBytes& pList2)
{
    // Only this notifier's message is handled, and nothing while disabled; exceptions from parsing
    // or dispatch are reported here instead of reaching the platform's delivery.
    if (pMessage != kNotifyMessage || !Enabled())
        return;
    try {
        const TNotificationEvent event = NotificationEventFromCode(pEvent);
        if (!EventFilter().Contains(event))
            return;
        IItemIdListPtr item1;
        IItemIdListPtr item2;
        // For a free-space event the first list carries a drive mask rather than an item; the
        // event is dropped unless that drive's root is watched.
        if (event == E::neDriveSpaceChange) {
            item1 = DriveSpaceItem(pList1);
            if (!item1)
                return;
            item2 = InvalidItemIdList();
        } else {
            item1 = TKivItemIdList::Create(pList1);
            item2 = pList2.empty() ? InvalidItemIdList() : TKivItemIdList::Create(pList2);
        }
        Dispatch(event, std::move(item1), std::move(item2));
    } catch (...) {
        threading::HandleException(std::current_exception());
    }
}

// The root of the lowest drive in the mask, when it is watched.
IItemIdListPtr TKivShellChangeNotifier::DriveSpaceItem(const pf::IdListBytes& pList1) const
{
    const std::optional<std::uint32_t> mask = DwordAfterCount(pList1);
    // The mask keeps 26 bits, one per drive letter, and the lowest set bit wins: 0x0C has bits 2
    // and 3 set, giving drive 2 and the root "C:\".
    if (!mask || (*mask & 0x3FFFFFF) == 0)
        return nullptr;
    int drive = 0;
    while ((*mask & (1u << drive)) == 0)
        ++drive;
    const IItemIdListPtr root =
        TKivItemIdList::Create(QString(QChar(u'A' + drive)) + QStringLiteral(":\\"));
    // Parsed here, before the lock: the comparisons below then only compare.
    if (!IsValid(root))
        return nullptr;
    const std::scoped_lock lock(fListLock);
    // The watched entry itself is returned, matched by display form, so handlers receive the list
    // that was registered.
    for (const TEntry& entry : fNotificationHandles)
        if (entry.List->Equals(root, TItemIdListComparison::ilcDisplay))
            return entry.List;
    return nullptr;
}

void TKivShellChangeNotifier::Dispatch(TNotificationEvent pEvent, IItemIdListPtr pItem1,
                                       IItemIdListPtr pItem2)
{
    // Asynchronous delivery wins: each notification gets its own pool task. Otherwise, with reload
    // on a worker, notifications queue for one worker; otherwise they are processed right here on
    // the user-interface thread.
    if (fReloadOnWorker && !fNotifyAsynchronously) {
        bool start = false;
        {
            const std::scoped_lock lock(fQueueLock);
            fQueue.push_back({pEvent, std::move(pItem1), std::move(pItem2)});
            // Only the call that finds no worker running starts one; later calls just queue, since
            // ReloadQueued clears fReloading under this same lock before it exits.
            start = !std::exchange(fReloading, true);
        }
        if (!start)
            return;
        const std::shared_ptr<TLifeline> lifeline = fLifeline;
        const std::shared_ptr<TCancellationToken> token = fCancellationToken;
        TAsyncProcedure::CreateAndQueue(
            [this, lifeline, token] {
                // A task that starts after cancellation or after Close does nothing; otherwise the
                // lifeline holds the destructor until Leave.
                if (token->IsCancellationRequested() || !lifeline->Enter())
                    return;
                ReloadQueued();
                lifeline->Leave();
            },
            token);
        return;
    }
    if (!fNotifyAsynchronously) {
        ProcessNotification(pEvent, std::move(pItem1), std::move(pItem2));
        return;
    }
    const std::shared_ptr<TLifeline> lifeline = fLifeline;
    const std::shared_ptr<TCancellationToken> token = fCancellationToken;
    TAsyncProcedure::CreateAndQueue(
        [this, lifeline, token, pEvent, pItem1, pItem2] {
            if (token->IsCancellationRequested() || !lifeline->Enter())
                return;
            try {
                ProcessNotification(pEvent, pItem1, pItem2);
            } catch (...) {
                threading::HandleException(std::current_exception());
            }
            lifeline->Leave();
        },
        token);
}

bool TKivShellChangeNotifier::Reload(const IItemIdListPtr& pItem) const
{
    if (!pf::Ui().IsUiThread()) {
        // Off the user-interface thread the reload simply blocks the calling worker.
        pItem->Reload();
        return true;
    }
    // The reload runs on the helper pool while this thread serves its queue; it ends the wait
    // the moment the answer is there (a fixed polling round would cost every notification its
    // length).
    const ICancellationIndicatorPtr token = fCancellationToken;
    const IFuturePtr<bool> future = TAnonymousFuture<bool>::CreateAndQueue(
        [pItem] { return pItem->Reload(); }, token, TItemIdListHelperThreadPool::Instance().get());
    const auto finished = [&future] {
        const TTaskStatus status = future->GetStatus();
        return status == TTaskStatus::Completed || status == TTaskStatus::Canceled;
    };
    // Canceled also ends the wait early. A cancel or a timeout returns false, and a completed task
    // counts as reloaded whatever value it returned.
    pf::Ui().WaitFor(finished, std::chrono::milliseconds(kReloadTimeLimitMs));
    if (future->GetStatus() == TTaskStatus::Completed)
        return true;
    TItemIdListHelper::WriteDebugInfo(pItem, QStringLiteral("ItemIdList.Reload timed out."));
    return false;
}

void TKivShellChangeNotifier::ReloadQueued()
{
    const std::shared_ptr<TCancellationToken> token = fCancellationToken;
    for (;;) {
        TQueued next;
        {
            const std::scoped_lock lock(fQueueLock);
            // fReloading is cleared under the lock Dispatch pushes under, so an item queued after
            // this check starts a new worker instead of being left in the queue.
            if (fQueue.empty() || token->IsCancellationRequested()) {
                fReloading = false;
                return;
            }
            next = std::move(fQueue.front());
            fQueue.pop_front();
        }
        try {
            // A notification whose reload fails or throws is dropped; the second item is reloaded
            // only when it is valid and already resolved.
            if (!Reload(next.Item1))
                continue;
            if (IsValid(next.Item2) && next.Item2->IsResolved() && !Reload(next.Item2))
                continue;
        } catch (...) {
            threading::HandleException(std::current_exception());
            continue;
        }
        // Ready in order from this one worker: they fire in order.
        bool post = false;
        {
            const std::scoped_lock lock(fQueueLock);
            fReady.push_back(std::move(next));
            // The first item readied posts one FireReady; later ones are fired by that same post
            // until fFiring is cleared.
            post = !std::exchange(fFiring, true);
        }
        if (post)
            PostFireReady();
    }
}

void TKivShellChangeNotifier::PostFireReady()
{
    const std::shared_ptr<TCancellationToken> token = fCancellationToken;
    pf::Ui().Post(
        [this, token] {
            if (!token->IsCancellationRequested())
                FireReady();
        },
        this);
}

void TKivShellChangeNotifier::FireReady()
{
    // A burst of changes takes turns with the user's events, a slice at a time.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        TQueued next;
        {
            const std::scoped_lock lock(fQueueLock);
            if (fReady.empty()) {
                fFiring = false;
                return;
            }
            next = std::move(fReady.front());
            fReady.pop_front();
        }
        try {
            Fire(next.Event, next.Item1, next.Item2);
        } catch (...) {
            threading::HandleException(std::current_exception());
        }
        // Past kFireSliceMs the rest is re-posted, leaving fFiring set so no second post starts;
        // at least one notification fires in each slice.
        if (clock.elapsed() >= kFireSliceMs) {
            PostFireReady();
            return;
        }
    }
}

void TKivShellChangeNotifier::ProcessNotification(TNotificationEvent pEvent, IItemIdListPtr pItem1,
                                                  IItemIdListPtr pItem2)
{
    // The same reload rules as ReloadQueued, applied on the calling thread, where a reload on the
    // user-interface thread can time out.
    if (!Reload(pItem1))
        return;
    if (IsValid(pItem2) && pItem2->IsResolved() && !Reload(pItem2))
        return;
    Fire(pEvent, pItem1, pItem2);
}

void TKivShellChangeNotifier::Fire(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                                   const IItemIdListPtr& pItem2)
{
    // A file change on a folder is reported as a folder update, and dropped when the filter lacks
    // that kind.
    if (pEvent == E::neFileChange && pItem1->IsFolder()) {
        pEvent = E::neFolderUpdate;
        if (!EventFilter().Contains(E::neFolderUpdate))
            return;
    }
    if (!PassesDuplicateCheck(pEvent, pItem1))
        return;
    if (OnChange) {
        QString path1;
        // An image-list change reports the icon number from the second list's raw bytes; an
        // association change has no path and so skips OnChange, while a drive-space change fires
        // it even with an empty path.
        if (pEvent == E::neImageListChange) {
            const TIdListBuffer raw = pItem2 ? pItem2->WindowsPointer() : nullptr;
            const std::optional<std::uint32_t> number = raw ? DwordAfterCount(*raw) : std::nullopt;
            if (number)
                path1 = QString::number(static_cast<std::int32_t>(*number));
        } else if (pEvent != E::neAssociationChange) {
            path1 = pItem1->Path();
            TDebugLog::LogDebugMessage(QStringLiteral("TKivShellChangeNotifier: %1  (%2)")
                                           .arg(path1)
                                           .arg(static_cast<int>(pEvent)));
        }
        if (!path1.isEmpty() || pEvent == E::neDriveSpaceChange)
            DoChange(pEvent, path1, pItem2 ? pItem2->Path() : QString());
    }
    // Runs after OnChange whether or not that was set; DoChangePIDL skips an invalid first item.
    DoChangePIDL(pEvent, pItem1, pItem2);
}

bool TKivShellChangeNotifier::PassesDuplicateCheck(TNotificationEvent pEvent,
                                                   const IItemIdListPtr& pItem1)
{
    // Once the destructor has begun, every event passes without taking the lock.
    if (fDuplicationLockDetached.load())
        return true;
    const std::scoped_lock lock(fDuplicationLock);
    if (!TakesPartInDuplicateCheck(pEvent)) {
        // Any other event forgets the remembered item, so a repeat counts as one only when nothing
        // came between.
        fLastDriveRemoveItemIdList = nullptr;
        return true;
    }
    const std::uint64_t now = fTickSource();
    const std::uint64_t span = now - fPrevTicks;
    // With a drive removal at tick 1000 and the same drive again at 1040, a kDuplicateSpanMs above
    // 40 filters the second; fPrevTicks stays 1000, as a filtered event returns before updating
    // it.
    if (span < kDuplicateSpanMs) {
        if (fLastDriveRemoveItemIdList &&
            pItem1->Equals(fLastDriveRemoveItemIdList, TItemIdListComparison::ilcDisplay)) {
            TDebugLog::LogDebugMessage(QStringLiteral("Duplicate change event filtered for: ") +
                                       pItem1->Path());
            return false;
        }
        TDebugLog::LogDebugMessage(QStringLiteral("Duplicate change event NOT filtered for: ") +
                                   pItem1->Path());
    } else {
        TDebugLog::LogDebugMessage(
            QStringLiteral("Duplicate change event NOT filtered , Tick Count time span: ") +
            QString::number(span));
        fLastDriveRemoveItemIdList = nullptr;
    }
    fPrevTicks = now;
    // The passed item is remembered even when it differs from the last, so the next event is
    // compared with it.
    fLastDriveRemoveItemIdList = pItem1;
    return true;
}

void TKivShellChangeNotifier::DoChange(TNotificationEvent pEvent, const QString& pPath1,
                                       const QString& pPath2)
{
    if (OnChange)
        OnChange(*this, pEvent, pPath1, pPath2);
}

void TKivShellChangeNotifier::DoChangePIDL(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                                           const IItemIdListPtr& pItem2)
{
    if (OnChangePIDL && IsValid(pItem1))
        OnChangePIDL(*this, pEvent, pItem1, pItem2);
}

} // namespace kiv
