/*
 * Tests TKivShellChangeNotifier in two setups: over the in-memory platform, where each test fires
 * platform events by hand and pumps a manual dispatcher, and end to end over the Linux platform
 * with real folders. ChangeNotifierTest builds a small tree (This PC, docs with two files and a
 * subfolder, two drive roots), then a notifier whose duplicate check reads the fixture's clock
 * fNow and whose two handlers append to fChanges and fPidlChanges. Fire hands one event to the
 * platform and calls Deliver, which runs the dispatcher until the platform's hub has nothing
 * pending, so each expectation after a Fire sees every event that delivery produced.
 */
#include "core/notify/KivShellChangeNotifier.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/ManualDispatcher.h"
#include "platform/memory/MemoryChangeNotify.h"
#include "platform/memory/MemoryPlatform.h"

#include <QFile>
#include <QLoggingCategory>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace kiv {
namespace {

using namespace std::chrono_literals;
using E = TNotificationEvent;
using pf::mem::TMemoryNode;

// One recorded event. ByPidl is true only for entries the OnChangePIDL handler records; OnChange
// entries keep false.
struct TFired
{
    E Event;
    QString Path1;
    QString Path2;
    bool ByPidl = false;
};

// Captures the family's debug lines while it lives (developer lines switched on).
class TDebugCapture
{
public:
    TDebugCapture()
    {
        // Without this rule the notifier's debug lines are filtered out before they reach the
        // sink, and every Count would be 0.
        QLoggingCategory::setFilterRules(QStringLiteral("tovaline.debug.debug=true"));
        // SetDebugSink returns the sink it replaces, which the destructor puts back. The lock is
        // needed because lines can come from pool threads while the test reads them.
        fPrevious = threading::SetDebugSink([this](const QString& pLine) {
            const std::scoped_lock lock(fLock);
            fLines.push_back(pLine);
        });
    }
    ~TDebugCapture()
    {
        threading::SetDebugSink(fPrevious);
        QLoggingCategory::setFilterRules(QString());
    }
    // Counts lines containing pText anywhere, so a case's expected line matches even when more
    // text follows it.
    int Count(const QString& pText) const
    {
        const std::scoped_lock lock(fLock);
        return static_cast<int>(std::count_if(fLines.begin(), fLines.end(),
                                              [&](const QString& l) { return l.contains(pText); }));
    }

private:
    mutable std::mutex fLock;
    std::vector<QString> fLines; // guarded by fLock
    threading::TDebugSink fPrevious;
};

// Workers of the pools wake the dispatcher after a result is seen, possibly after the test has
// ended: the tests' dispatcher therefore lives as long as the process, like the program's.
pf::fake::ManualDispatcher& SharedDispatcher()
{
    static auto* dispatcher = new pf::fake::ManualDispatcher(); // never destroyed
    return *dispatcher;
}

// The notifier over the in-memory platform: the test fires the platform's events and decides
// when deliveries run (manual dispatcher); the duplicate check reads the test's clock.
class ChangeNotifierTest : public ::testing::Test
{
protected:
    // Members are built in declaration order: fMemory gets the platform before fPlatform takes
    // ownership of it, and fDispatcher is bound before fUi uses it.
    ChangeNotifierTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
        , fUi(fDispatcher)
    {
        fDispatcher.RunPending(); // what earlier tests left
        TSpecialFolders::Reset();
        // Setting This PC as the known folder for CSIDL 17 lets Loaded's default item resolve to
        // it, and lets IsSpecialFolder(SF_DRIVES) recognise it.
        fThisPc = &fMemory->Root().AddFolder(QStringLiteral("This PC"));
        fThisPc->Virtual = true;
        pf::KnownFolderKey drives;
        drives.Csidl = 17; // My Computer
        fMemory->SetKnownFolder(drives, fThisPc);
        fDocs = &fMemory->Root().AddFolder(QStringLiteral("docs"));
        fDocs->AddFile(QStringLiteral("a.txt"));
        fDocs->AddFile(QStringLiteral("b.txt"));
        fDocs->AddFolder(QStringLiteral("sub"));
        // Drive roots are plain folders named like drives; the free-space test finds them through
        // the drive mask.
        fDriveC = &fMemory->Root().AddFolder(QStringLiteral("C:\\"));
        fDriveD = &fMemory->Root().AddFolder(QStringLiteral("D:\\"));
        fNotifier = MakeNotifier(true);
    }
    ~ChangeNotifierTest() override
    {
        // The notifier goes before the special folders are reset and before fPlatform is
        // destroyed, so it deregisters while the platform still exists.
        fNotifier.reset();
        TSpecialFolders::Reset();
    }

    std::unique_ptr<TKivShellChangeNotifier> MakeNotifier(bool pCheckForDuplicates)
    {
        auto notifier = std::make_unique<TKivShellChangeNotifier>(pCheckForDuplicates);
        // Every notifier made here uses fNow, so a test moves time by assigning fNow and never
        // sleeps.
        notifier->SetTickSource([this] { return fNow.load(); });
        notifier->OnChange = [this](TKivShellChangeNotifier&, E pEvent, const QString& p1,
                                    const QString& p2) {
            fChanges.push_back({pEvent, p1, p2});
        };
        notifier->OnChangePIDL = [this](TKivShellChangeNotifier&, E pEvent,
                                        const IItemIdListPtr& p1, const IItemIdListPtr& p2) {
            // p2 may be null (single-item events), so its path falls back to an empty string.
            fPidlChanges.push_back({pEvent, p1->Path(), p2 ? p2->Path() : QString(), true});
        };
        return notifier;
    }

    pf::mem::TMemoryChangeNotify& Platform() { return fMemory->MemoryChangeNotify(); }
    IItemIdListPtr List(const TMemoryNode& pNode) const
    {
        return TKivItemIdList::Create(fMemory->ListOf(pNode));
    }
    TMemoryNode& Doc(const char* pName) const { return *fDocs->Child(QString::fromUtf8(pName)); }
    // Runs deliveries until every queued event was handed over (they come in time slices).
    void Deliver()
    {
        // ASSERT_TRUE fails the test if the dispatcher gives up before the hub is empty.
        ASSERT_TRUE(fDispatcher.RunUntil([this] { return Platform().Hub().Pending() == 0; }));
    }
    void Fire(std::uint32_t pCode, const TMemoryNode& pNode)
    {
        // The event carries the node's id list as its only item.
        Platform().Fire(pCode, fMemory->ListOf(pNode));
        Deliver();
    }
    int PidlCount(E pEvent) const
    {
        return static_cast<int>(std::count_if(fPidlChanges.begin(), fPidlChanges.end(),
                                              [&](const TFired& f) { return f.Event == pEvent; }));
    }

    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    pf::fake::ManualDispatcher& fDispatcher = SharedDispatcher();
    pf::TScopedUi fUi;
    TMemoryNode* fThisPc = nullptr;
    TMemoryNode* fDocs = nullptr;
    TMemoryNode* fDriveC = nullptr;
    TMemoryNode* fDriveD = nullptr;
    // Duplicate tests set fNow to 100000 plus the step's offset, so the spans the check measures
    // equal the differences between offsets.
    std::atomic<std::uint64_t> fNow{100000};
    std::vector<TFired> fChanges;
    std::vector<TFired> fPidlChanges;
    std::unique_ptr<TKivShellChangeNotifier> fNotifier;
};

// Checks the translation between events and platform codes, in both directions.
TEST(NotificationEventTest, CodesTranslateBothWays)
{
    EXPECT_EQ(NotificationEventMask(kDefaultNotificationEvents), 0x0807FFFFu);
    EXPECT_EQ(NotificationEventCode(E::neNetShare), 0x600u);
    EXPECT_EQ(NotificationEventCode(E::nePopulated), 0u);
    // Round trip for every event up to neUnknown. neNetShare is skipped because it registers two
    // codes at once, and that combination is not an exact match. Its two single codes are checked
    // below.
    for (int i = 0; i < static_cast<int>(E::neUnknown); ++i) {
        const auto event = static_cast<E>(i);
        if (event != E::neNetShare) {
            EXPECT_EQ(NotificationEventFromCode(NotificationEventCode(event)), event) << i;
        }
    }
    EXPECT_EQ(NotificationEventFromCode(pf::shcne::NETSHARE), E::neNetShare);
    EXPECT_EQ(NotificationEventFromCode(pf::shcne::NETUNSHARE), E::neNetShare);
    // A combination of two codes is not a known event, even when each part is.
    EXPECT_EQ(NotificationEventFromCode(pf::shcne::CREATE | pf::shcne::DELETE), E::neUnknown);
    EXPECT_EQ(NotificationEventFromCode(0x80000000u), E::neUnknown);
}

// Loaded with nothing to watch it watches This PC; the first real item replaces it, a shortcut's
// target comes with the shortcut (see the Linux test below).
TEST_F(ChangeNotifierTest, DefaultItemGivesWayToTheFirstItem)
{
    // A null list is refused before anything is recorded.
    EXPECT_THROW(fNotifier->AddItemIdList(nullptr), EInvalidArgument);
    fNotifier->Loaded();
    ASSERT_EQ(fNotifier->Count(), 1);
    // Loaded found nothing to watch and chose This PC, recursively, for every default event.
    EXPECT_TRUE(fNotifier->DefaultItemIdList()->IsSpecialFolder(TKivShellFolder::SF_DRIVES));
    EXPECT_TRUE(fNotifier->Started());
    auto registrations = Platform().Registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].Sources, 0x9003u);
    EXPECT_EQ(registrations[0].Message, 2011u);
    EXPECT_EQ(registrations[0].EventMask, NotificationEventMask(kDefaultNotificationEvents));
    EXPECT_TRUE(registrations[0].Entries.at(0).Recursive);

    // The first real item drops the default one, and the platform then holds only the new
    // registration, with CREATE as its whole mask.
    fNotifier->AddItemIdList(List(*fDocs), false, {E::neFileCreate});
    ASSERT_EQ(fNotifier->Count(), 1);
    EXPECT_FALSE(fNotifier->DefaultItemIdList());
    const auto items = fNotifier->Items();
    EXPECT_TRUE(items[0].first->Equals(List(*fDocs), TItemIdListComparison::ilcExact));
    EXPECT_FALSE(items[0].second.Recursive);
    registrations = Platform().Registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].Sources, 0x8003u);
    EXPECT_EQ(registrations[0].EventMask, pf::shcne::CREATE);
    // Directories shows the item's display path in the in-memory platform's form.
    EXPECT_EQ(fNotifier->Directories().Strings(), QStringList{QStringLiteral("/docs")});

    // An invalid list is no error and watches nothing.
    fNotifier->AddItemIdList(InvalidItemIdList());
    EXPECT_EQ(fNotifier->Count(), 1);
}

TEST_F(ChangeNotifierTest, ACollectionHandsOverItsElementsNotRecursively)
{
    auto collection = TItemIdListCollection::Create();
    collection->Add(List(*fDocs));
    collection->Add(List(Doc("sub")));
    // CopyTo feeds the notifier through Add(collection), which watches each element
    // non-recursively even though the notifier's Recursive is true.
    collection->CopyTo(*fNotifier);
    ASSERT_EQ(fNotifier->Count(), 2);
    for (const auto& item : fNotifier->Items())
        EXPECT_FALSE(item.second.Recursive);
    EXPECT_EQ(fNotifier->Directories().Strings(),
              (QStringList{QStringLiteral("/docs"), QStringLiteral("/docs/sub")}));
}

TEST_F(ChangeNotifierTest, TheSameFolderIsRegisteredOnce)
{
    // With the duplicate check on, the second addition of an equal list is ignored and leaves one
    // registration.
    fNotifier->AddItemIdList(List(*fDocs));
    fNotifier->AddItemIdList(List(*fDocs));
    EXPECT_EQ(fNotifier->Count(), 1);
    EXPECT_EQ(Platform().Registrations().size(), 1u);

    // Without the check the second addition replaces the first, which the platform forgets.
    auto unchecked = MakeNotifier(false);
    unchecked->AddItemIdList(List(*fDocs));
    unchecked->AddItemIdList(List(*fDocs));
    EXPECT_EQ(unchecked->Count(), 1);
    // Registrations are counted platform-wide: fNotifier's one plus the single registration left
    // to unchecked.
    EXPECT_EQ(Platform().Registrations().size(), 2u);

    // Editing the published list changes the watch set directly: Delete stops the watch and Add
    // starts one.
    fNotifier->Directories().Delete(0);
    EXPECT_EQ(fNotifier->Count(), 0);
    fNotifier->Directories().Add(QStringLiteral("/docs/sub"));
    EXPECT_EQ(fNotifier->Count(), 1);
    EXPECT_EQ(fNotifier->Directories().Strings(), QStringList{QStringLiteral("/docs/sub")});
}

// Deletions (and drive events) of one item reported twice within 3 s are one change; only a
// report of the same item with nothing else in between counts as the duplicate.
struct TDuplicateCase
{
    const char* Name;
    struct TStep
    {
        std::uint32_t Code;
        const char* File;
        // Milliseconds after the clock base of 100000.
        std::uint64_t At;
    };
    std::vector<TStep> Steps;
    int Deletions;
    const char* Line; // one of the three debug lines, seen after the last step
};

class ChangeNotifierDuplicateTest
    : public ChangeNotifierTest
    , public ::testing::WithParamInterface<TDuplicateCase>
{
};

// Four cases over the same notifier, each checked by its count of deletions and by exactly one
// occurrence of its debug line.
TEST_P(ChangeNotifierDuplicateTest, SuppressesRepeatsWithinThreeSeconds)
{
    TDebugCapture debug;
    fNotifier->AddItemIdList(List(*fDocs));
    for (const auto& step : GetParam().Steps) {
        // Setting the clock before firing makes the notifier read this step's time when it checks
        // for a duplicate.
        fNow = 100000 + step.At;
        Fire(step.Code, Doc(step.File));
    }
    EXPECT_EQ(PidlCount(E::neFileDelete), GetParam().Deletions);
    EXPECT_EQ(debug.Count(QString::fromUtf8(GetParam().Line)), 1);
}

// Traces: 0 then 2999 is under 3000, so the second deletion is dropped and one fires. 0 then 3000
// is not under the span, so both fire and the debug line reports the span 3000. Another file, or a
// creation in between, means the report is not a repeat.
INSTANTIATE_TEST_SUITE_P(
    Ticks, ChangeNotifierDuplicateTest,
    ::testing::Values(
        TDuplicateCase{"SameFileWithin3s",
                       {{pf::shcne::DELETE, "a.txt", 0}, {pf::shcne::DELETE, "a.txt", 2999}},
                       1,
                       "Duplicate change event filtered for: /docs/a.txt"},
        TDuplicateCase{"SameFileAfter3s",
                       {{pf::shcne::DELETE, "a.txt", 0}, {pf::shcne::DELETE, "a.txt", 3000}},
                       2,
                       "Duplicate change event NOT filtered , Tick Count time span: 3000"},
        TDuplicateCase{"OtherFileWithin3s",
                       {{pf::shcne::DELETE, "a.txt", 0}, {pf::shcne::DELETE, "b.txt", 10}},
                       2,
                       "Duplicate change event NOT filtered for: /docs/b.txt"},
        TDuplicateCase{"SomethingElseInBetween",
                       {{pf::shcne::DELETE, "a.txt", 0},
                        {pf::shcne::CREATE, "b.txt", 5},
                        {pf::shcne::DELETE, "a.txt", 10}},
                       2,
                       "Duplicate change event NOT filtered for: /docs/a.txt"}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST_F(ChangeNotifierTest, AFolderItemChangeIsAFolderUpdate)
{
    fNotifier->AddItemIdList(List(*fDocs));
    // UPDATEITEM on the subfolder is turned into neFolderUpdate; on a file it stays neFileChange.
    Fire(pf::shcne::UPDATEITEM, Doc("sub"));
    Fire(pf::shcne::UPDATEITEM, Doc("a.txt"));
    ASSERT_EQ(fPidlChanges.size(), 2u);
    EXPECT_EQ(fPidlChanges[0].Event, E::neFolderUpdate);
    EXPECT_EQ(fPidlChanges[1].Event, E::neFileChange);

    // Without neFolderUpdate in the filter the folder's change is not delivered at all.
    fNotifier->SetEventFilter(kDefaultNotificationEvents - E::neFolderUpdate);
    fPidlChanges.clear();
    Fire(pf::shcne::UPDATEITEM, Doc("sub"));
    Fire(pf::shcne::UPDATEITEM, Doc("a.txt"));
    ASSERT_EQ(fPidlChanges.size(), 1u);
    EXPECT_EQ(fPidlChanges[0].Event, E::neFileChange);
}

// A free-space event names drives by a bit mask: the lowest one counts, and only when its root
// is watched.
TEST_F(ChangeNotifierTest, FreeSpaceGoesToTheLowestDriveWhenWatched)
{
    // The drive mask travels inside the first list's bytes, not as a path.
    const pf::IdListBytes cAndD = {6, 0, 0b1100, 0, 0, 0, 0, 0};
    fNotifier->AddItemIdList(List(*fDriveD));
    // FireToAll reaches every registration, not only the item named in the event.
    Platform().FireToAll(pf::shcne::FREESPACE, cAndD);
    Deliver();
    EXPECT_TRUE(fPidlChanges.empty());

    // Once C: is watched, the lowest drive of the mask has a watched root, and each of the two
    // registrations now delivers.
    fNotifier->AddItemIdList(List(*fDriveC));
    Platform().FireToAll(pf::shcne::FREESPACE, cAndD);
    Deliver();
    // Both registrations hear it; each delivery names C:.
    ASSERT_EQ(PidlCount(E::neDriveSpaceChange), 2);
    EXPECT_EQ(fPidlChanges[0].Path1, QStringLiteral("/C:\\"));
    ASSERT_FALSE(fChanges.empty());
    EXPECT_EQ(fChanges[0].Path1, QStringLiteral("/C:\\"));
    EXPECT_EQ(fChanges[0].Path2, QString());
}

// Events without a path reach OnChangePIDL only; an image-list change carries its number.
TEST_F(ChangeNotifierTest, PathlessEventsSkipOnChange)
{
    fNotifier->AddItemIdList(List(*fDocs));
    // An empty id list, standing for the desktop.
    const pf::IdListBytes desktop = {0, 0};
    Platform().FireToAll(pf::shcne::ASSOCCHANGED, desktop);
    // The image number travels inside the second list's bytes, which are not a path either.
    const pf::IdListBytes image = {10, 0, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Platform().FireToAll(pf::shcne::UPDATEIMAGE, desktop, image);
    Deliver();
    EXPECT_EQ(PidlCount(E::neAssociationChange), 1);
    EXPECT_EQ(PidlCount(E::neImageListChange), 1);
    // Only the image-list change reaches OnChange, with its number in Path1 as text; the
    // association change has no path and fires OnChangePIDL alone.
    ASSERT_EQ(fChanges.size(), 1u);
    EXPECT_EQ(fChanges[0].Event, E::neImageListChange);
    EXPECT_EQ(fChanges[0].Path1, QStringLiteral("42"));
}

TEST_F(ChangeNotifierTest, EnablingStartsAndDisablingStops)
{
    // Clear after Loaded leaves the notifier started with nothing watched, so the toggles below
    // test the started state alone.
    fNotifier->Loaded();
    fNotifier->Clear();
    fNotifier->SetEnabled(false);
    EXPECT_FALSE(fNotifier->Started());
    fNotifier->SetEnabled(true);
    EXPECT_TRUE(fNotifier->Started());
    fNotifier->SetEnabled(false);
    fNotifier->SetEnabled(true);
    EXPECT_TRUE(fNotifier->Started());

    fNotifier->AddItemIdList(List(*fDocs));
    // Disabling deregisters each item and resets its handle to 0, but keeps the item in the watch
    // set.
    fNotifier->SetEnabled(false);
    EXPECT_EQ(fNotifier->Items()[0].second.NotificationHandle, 0u);
    EXPECT_TRUE(Platform().Registrations().empty());
    const int deregistrations = Platform().Deregistrations();
    // A second disable finds nothing registered and makes no further deregistration.
    fNotifier->SetEnabled(false);
    EXPECT_EQ(Platform().Deregistrations(), deregistrations);
    // Disabled: what the platform still delivers is ignored.
    fNotifier->MessageHandler(2011, pf::shcne::CREATE, fMemory->ListOf(Doc("a.txt")), {});
    EXPECT_TRUE(fPidlChanges.empty());

    // Enabling registers the kept item again.
    fNotifier->SetEnabled(true);
    EXPECT_NE(fNotifier->Items()[0].second.NotificationHandle, 0u);
    Fire(pf::shcne::CREATE, Doc("a.txt"));
    EXPECT_EQ(PidlCount(E::neFileCreate), 1);

    // A refused registration stays at 0 and is tried again at the next start.
    Platform().SetRefuseRegistrations(true);
    // Changing Recursive registers the items again. The refused registration leaves the handle at
    // 0 without an error.
    fNotifier->SetRecursive(false);
    EXPECT_EQ(fNotifier->Items()[0].second.NotificationHandle, 0u);
    Platform().SetRefuseRegistrations(false);
    // The next change, with registrations accepted again, brings a handle.
    fNotifier->SetRecursive(true);
    EXPECT_NE(fNotifier->Items()[0].second.NotificationHandle, 0u);
}

// Additions from another thread wait for the user-interface thread, and are dropped when the
// notifier is gone before they run.
TEST_F(ChangeNotifierTest, AdditionsFromWorkersAreQueued)
{
    const IItemIdListPtr docs = List(*fDocs);
    // The addition is posted to the user-interface thread, so nothing is watched until the
    // dispatcher runs it.
    std::thread([&] { fNotifier->AddItemIdList(docs); }).join();
    EXPECT_EQ(fNotifier->Count(), 0);
    fDispatcher.RunPending();
    EXPECT_EQ(fNotifier->Count(), 1);

    // A second notifier whose queued addition is still waiting when it is destroyed.
    auto doomed = MakeNotifier(true);
    std::thread([&] { doomed->AddItemIdList(docs); }).join();
    doomed.reset();
    // Running the queue finds no work left by the destroyed notifier, and the platform still holds
    // only fNotifier's registration.
    EXPECT_EQ(fDispatcher.RunPending(), 0u);
    EXPECT_EQ(Platform().Registrations().size(), 1u);
}

TEST_F(ChangeNotifierTest, AsynchronousDeliveryRunsOnAPoolThread)
{
    std::atomic<int> delivered{0};
    std::atomic<bool> onUiThread{true};
    fNotifier->OnChangePIDL = [&](TKivShellChangeNotifier&, E, const IItemIdListPtr&,
                                  const IItemIdListPtr&) {
        // Recorded inside the handler, because the event fires on whatever thread processed the
        // notification.
        onUiThread = pf::Ui().IsUiThread();
        ++delivered;
    };
    fNotifier->OnChange = nullptr;
    // With OnChange cleared, only the PIDL handler counts deliveries.
    fNotifier->SetNotifyAsynchronously(true);
    fNotifier->AddItemIdList(List(*fDocs));
    Fire(pf::shcne::CREATE, Doc("a.txt"));
    // Deliver returns once the hub is empty, but the pool thread may not have fired yet, so the
    // dispatcher is pumped until the count arrives.
    ASSERT_TRUE(fDispatcher.RunUntil([&] { return delivered.load() == 1; }));
    EXPECT_FALSE(onUiThread.load());
    // Destroyed with deliveries under way: they finish or never start.
    Fire(pf::shcne::CREATE, Doc("b.txt"));
    // Destroying the notifier here must neither crash nor fire afterwards.
    fNotifier.reset();
}

// Reloads on a worker, one at a time: the events still come on the user-interface thread, in
// the order of their notifications, and the thread never waited for a reload.
TEST_F(ChangeNotifierTest, ReloadsOnAWorkerKeepTheirOrder)
{
    std::vector<std::pair<E, QString>> delivered;
    bool onUiThread = true;
    fNotifier->OnChangePIDL = [&](TKivShellChangeNotifier&, E pEvent, const IItemIdListPtr& pItem,
                                  const IItemIdListPtr&) {
        // Stays true only if every event fired on the user-interface thread.
        onUiThread = onUiThread && pf::Ui().IsUiThread();
        delivered.emplace_back(pEvent, pItem->Name());
    };
    fNotifier->OnChange = nullptr;
    fNotifier->SetReloadOnWorker(true);
    fNotifier->AddItemIdList(List(*fDocs));
    const std::vector<std::pair<std::uint32_t, const char*>> fired = {
        {pf::shcne::CREATE, "a.txt"}, {pf::shcne::UPDATEITEM, "b.txt"},
        {pf::shcne::DELETE, "a.txt"}, {pf::shcne::CREATE, "b.txt"}};
    // Fire returns as soon as the hub is empty, so reloads can still be queued behind one another
    // on the worker when the next event arrives.
    for (const auto& [event, name] : fired)
        Fire(event, Doc(name));
    ASSERT_TRUE(fDispatcher.RunUntil([&] { return delivered.size() == fired.size(); }));
    EXPECT_TRUE(onUiThread);
    // UPDATEITEM on a file arrives as neFileChange, and the order matches the order of the
    // notifications.
    const std::vector<std::pair<E, QString>> expected = {{E::neFileCreate, "a.txt"},
                                                         {E::neFileChange, "b.txt"},
                                                         {E::neFileDelete, "a.txt"},
                                                         {E::neFileCreate, "b.txt"}};
    EXPECT_EQ(delivered, expected);
    // Destroyed with a reload under way: nothing comes after it is gone.
    Fire(pf::shcne::CREATE, Doc("a.txt"));
    fNotifier.reset();
    // Any event posted before the reset but not yet run must be dropped by RunPending.
    const std::size_t atEnd = delivered.size();
    fDispatcher.RunPending();
    EXPECT_EQ(delivered.size(), atEnd);
}

TEST_F(ChangeNotifierTest, AHandlerThatThrowsLeavesTheNotifierRunning)
{
    int handled = 0;
    // Failures thrown by a handler go to the installed exception handler instead of out of the
    // notifier.
    const threading::TExceptionHandler previous =
        threading::SetExceptionHandler([&](std::exception_ptr) { ++handled; });
    fNotifier->OnChangePIDL = [](TKivShellChangeNotifier&, E, const IItemIdListPtr&,
                                 const IItemIdListPtr&) { throw std::runtime_error("handler"); };
    fNotifier->AddItemIdList(List(*fDocs));
    Fire(pf::shcne::CREATE, Doc("a.txt"));
    Fire(pf::shcne::CREATE, Doc("b.txt"));
    // The previous handler is restored before the expectation, so a failed expectation leaves the
    // global state as it was.
    threading::SetExceptionHandler(previous);
    // Both notifications were handled, so the first throw did not stop the second event.
    EXPECT_EQ(handled, 2);
}

// ---- end to end: real folders, inotify, Qt's event loop ----

class ChangeNotifierLinuxTest : public ::testing::Test
{
protected:
    ChangeNotifierLinuxTest()
    {
        // Home and the XDG folders point into a temporary folder, so the special folders resolve
        // there and not in the real user's home.
        fEnvironment.Set("HOME", QFile::encodeName(fHome.Path()));
        fEnvironment.Set("XDG_CONFIG_HOME", QFile::encodeName(fHome.Join(".config")));
        fEnvironment.Set("XDG_DATA_HOME", QFile::encodeName(fHome.Join(".local/share")));
        // Cached special folders would still hold the previous test's paths, so they are cleared
        // before the platform is created.
        TSpecialFolders::Reset();
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
    }
    ~ChangeNotifierLinuxTest() override
    {
        // The platform goes before the special folders are reset, mirroring the constructor's
        // order.
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    // fHome is declared before fEnvironment, which reads its paths.
    test::TestDir fHome;
    test::TScopedEnvironment fEnvironment;
    test::TestDir fDir;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
};

TEST_F(ChangeNotifierLinuxTest, FileChangesArriveOnTheUserInterfaceThread)
{
    // A symbolic link, which the platform treats as a shortcut to target.
    fDir.CreateFolder("target");
    ASSERT_EQ(::symlink(QFile::encodeName(fDir.Join("target")).constData(),
                        QFile::encodeName(fDir.Join("link")).constData()),
              0);
    TKivShellChangeNotifier notifier;
    // Loaded first, so the default item exists before the link is added.
    notifier.Loaded();
    std::vector<TFired> fired;
    notifier.OnChangePIDL = [&](TKivShellChangeNotifier&, E pEvent, const IItemIdListPtr& p1,
                                const IItemIdListPtr& p2) {
        EXPECT_TRUE(pf::Ui().IsUiThread());
        fired.push_back({pEvent, p1->Path(), p2->Path(), true});
    };
    // The shortcut and its target: the default item stays (three items).
    notifier.AddPath(fDir.Join("link"));
    // Three items: the default one, the shortcut, and its target.
    ASSERT_EQ(notifier.Count(), 3);

    // Other watched items (the default one) may report changes of their own meanwhile.
    const auto firstOf = [&](E pEvent) {
        // Only events whose first path lies under target count, so changes reported for the
        // default item are ignored.
        return std::find_if(fired.begin(), fired.end(), [&](const TFired& f) {
            return f.Event == pEvent && f.Path1.startsWith(fDir.Join("target/"));
        });
    };
    // Waits up to five seconds for a first match.
    const auto waitFor = [&](E pEvent) {
        return pf::Ui().WaitFor([&] { return firstOf(pEvent) != fired.end(); }, 5s);
    };
    // Registration is set up in the background; a creation after that is reported. A creation
    // racing the set-up may come as a folder update instead, so keep creating until one is seen.
    for (int attempt = 0; attempt < 50 && firstOf(E::neFileCreate) == fired.end(); ++attempt) {
        // Each attempt creates a new file and waits 100 ms, so the loop gives up after about five
        // seconds. Attempt 0 always creates new0.txt, which the rename below needs.
        fDir.CreateFile(QStringLiteral("target/new%1.txt").arg(attempt));
        pf::Ui().WaitFor([&] { return firstOf(E::neFileCreate) != fired.end(); }, 100ms);
    }
    ASSERT_NE(firstOf(E::neFileCreate), fired.end());
    EXPECT_TRUE(firstOf(E::neFileCreate)->Path1.startsWith(fDir.Join("target/new")));
    ASSERT_EQ(::rename(QFile::encodeName(fDir.Join("target/new0.txt")).constData(),
                       QFile::encodeName(fDir.Join("target/renamed.txt")).constData()),
              0);
    ASSERT_TRUE(waitFor(E::neFileRename));
    const auto rename = firstOf(E::neFileRename);
    // A rename names the old path first and the new one second.
    EXPECT_EQ(rename->Path1, fDir.Join("target/new0.txt"));
    EXPECT_EQ(rename->Path2, fDir.Join("target/renamed.txt"));
}

// Changes the program makes itself reach shell-level registrations without inotify's help.
TEST_F(ChangeNotifierLinuxTest, OwnChangesAreAnnounced)
{
    // Records every delivery from the platform's change notification directly, without a notifier.
    struct TSink final : pf::IChangeSink
    {
        void OnShellNotification(std::uint32_t, std::uint32_t pEvent, const pf::IdListBytes& p1,
                                 const pf::IdListBytes& p2) override
        {
            Events.push_back({pEvent, TKivItemIdList::Create(p1)->Path(),
                              p2.empty() ? QString() : TKivItemIdList::Create(p2)->Path()});
        }
        std::vector<std::tuple<std::uint32_t, QString, QString>> Events;
    };
    fDir.CreateFolder("w");
    fDir.CreateFile("w/old.txt");
    auto sink = std::make_shared<TSink>();
    const IItemIdListPtr folder = TKivItemIdList::Create(fDir.Join("w"));
    // One non-recursive entry for the folder, with every event and the notifier's message number.
    // A handle of 0 would mean the registration was refused.
    ASSERT_NE(pf::Platform().ChangeNotify()->Register(sink, pf::shcnrf::ShellLevel,
                                                      pf::shcne::ALLEVENTS, 2011,
                                                      {{*folder->WindowsPointer(), false}}),
              0u);
    // The folder is created through the platform's file system and the file is renamed through its
    // id list, so the announcements come from the program's own changes.
    ASSERT_TRUE(pf::Succeeded(pf::Platform().FileSystem().CreateDirectory(fDir.Join("w/made"))));
    TKivItemIdList::Create(fDir.Join("w/old.txt"))
        ->Rename(QStringLiteral("new.txt"), nullptr, false);
    // Exactly two deliveries are expected: one for the folder creation and one for the rename.
    ASSERT_TRUE(pf::Ui().WaitFor([&] { return sink->Events.size() == 2; }, 5s));
    // The creation names only the new folder; the rename names the old path and then the new one,
    // in the order the changes were made.
    EXPECT_EQ(sink->Events[0], std::make_tuple(pf::shcne::MKDIR, fDir.Join("w/made"), QString()));
    EXPECT_EQ(sink->Events[1], std::make_tuple(pf::shcne::RENAMEITEM, fDir.Join("w/old.txt"),
                                               fDir.Join("w/new.txt")));
}

} // namespace
} // namespace kiv
