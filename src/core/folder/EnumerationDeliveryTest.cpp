#include "core/folder/EnumerationDelivery.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/folder/ShellFolderEnumeratorWorkItem.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/threading/QtUiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/ManualDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace kiv {
namespace {

using E = TNotificationEvent;
using namespace std::chrono_literals;

bool PoolIdle()
{
    return TWorkerThreadPool::Instance()->WorkItemsCount() == 0;
}

// The Linux platform over a private home and a work folder of real files; the listings of the
// component go through a notifier that records what reaches it.
class DeliveryTest : public ::testing::Test
{
protected:
    DeliveryTest()
    {
        const QString home = fDir.CreateFolder(QStringLiteral("home"));
        for (const auto& [name, value] :
             {std::pair{"HOME", home}, std::pair{"XDG_CONFIG_HOME", home + "/.config"},
              std::pair{"XDG_DATA_HOME", home + "/.local/share"},
              std::pair{"XDG_CACHE_HOME", home + "/.cache"}})
            fEnvironment.Set(name, QFile::encodeName(value));
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        TSpecialFolders::Reset();
        fNotifier = std::make_unique<TKivShellChangeNotifier>();
        fNotifier->OnChangePIDL = [this](TKivShellChangeNotifier&, E pEvent,
                                         const IItemIdListPtr& pItem1, const IItemIdListPtr&) {
            fEvents.push_back(pEvent);
            fPaths << pItem1->Path();
            fTickAt.push_back(fTicks);
            if (pEvent == E::neAsyncResult)
                Costly();
        };
    }
    ~DeliveryTest() override
    {
        // Listings given up on end before the platform they ask goes.
        while (!PoolIdle())
            std::this_thread::sleep_for(5ms);
        fNotifier.reset();
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    // A folder of pFiles empty files and two folders; its path.
    QString MakeFolder(const QString& pName, int pFiles)
    {
        const QString path = fDir.CreateFolder(pName);
        fDir.CreateFolder(pName + QStringLiteral("/Folder A"));
        fDir.CreateFolder(pName + QStringLiteral("/folder b"));
        for (int i = 0; i < pFiles; ++i) {
            const QByteArray file = QFile::encodeName(path + QStringLiteral("/f%1.txt").arg(i));
            const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            EXPECT_GE(fd, 0);
            ::close(fd);
        }
        return path;
    }

    // The paths a synchronous listing gives, in its order.
    static QStringList Listed(const QString& pFolder)
    {
        TWayfold folder;
        folder.SetFolder(pFolder);
        QStringList paths;
        while (folder.Next())
            paths << folder.FullPath();
        return paths;
    }

    // Lets objects of a listing come through OnAsyncSlice instead of their events.
    void TakeSlices(TWayfold& pFolder)
    {
        pFolder.OnAsyncSlice = [this](IWorkItem&, const IItemIdListPtr& pParent,
                                      std::vector<pf::IdListBytes>& pItems) {
            TWayfold folder;
            folder.SetFolderIdList(pParent);
            const pf::IShellFolderPtr parent = folder.ShellFolder();
            for (const pf::IdListBytes& item : pItems) {
                fPaths << TKivItemIdList::Create(parent, pf::IdSpan(item))->Path();
                fEvents.push_back(E::neAsyncResult);
                fTickAt.push_back(fTicks);
                Costly();
            }
            ++fSlices;
        };
    }

    bool Populated() const { return !fEvents.empty() && fEvents.back() == E::nePopulated; }
    long long CountOf(E pEvent) const { return std::count(fEvents.begin(), fEvents.end(), pEvent); }

    // What a view does per row, when a test needs it to take time.
    void Costly() const
    {
        const auto until = std::chrono::steady_clock::now() + fCostPerObject;
        while (std::chrono::steady_clock::now() < until) {
        }
    }

    test::TestDir fDir;
    test::TScopedEnvironment fEnvironment;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivShellChangeNotifier> fNotifier;
    std::vector<E> fEvents;
    QStringList fPaths;
    int fSlices = 0;
    // Ticks of a timer the event loop runs, and how many had come when each object came.
    int fTicks = 0;
    std::vector<int> fTickAt;
    std::chrono::microseconds fCostPerObject{0};
};

// The user-interface thread is this one; deliveries run when the test says so.
class ManualDeliveryTest : public DeliveryTest
{
protected:
    ~ManualDeliveryTest() override { WaitUntilIdle(); }

    // Serves this thread until the pool has no item left (an item that ends wakes nobody, so
    // the count is looked at every few milliseconds), then runs what they left queued.
    void WaitUntilIdle()
    {
        for (int round = 0; round < 2000 && !PoolIdle(); ++round)
            fDispatcher.RunUntil(PoolIdle, 5ms);
        fDispatcher.RunPending();
    }

    pf::fake::ManualDispatcher fDispatcher;
    pf::TScopedUi fUi{fDispatcher};
};

// ---- a listing moves to a worker where it stands ---------------------------------------------

struct THandOverCase
{
    const char* Name;
    // Objects returned on this thread before the budget runs out; none: it never does.
    std::optional<int> HandOverAfter;
    bool Slices;
};

class HandOverTest
    : public ManualDeliveryTest
    , public ::testing::WithParamInterface<THandOverCase>
{
};

TEST_P(HandOverTest, EveryObjectComesOnceInOrderThenPopulatedOnce)
{
    const THandOverCase& c = GetParam();
    const QString path = MakeFolder(QStringLiteral("w"), 3000);
    TWayfold folder;
    folder.SetFolder(path);
    if (c.Slices)
        TakeSlices(folder);
    folder.SetListingBudget(c.HandOverAfter == 0 ? 0ms : TWayfold::kNoListingBudget);
    QStringList returned;
    TEnumResult result;
    while ((result = folder.Next(fNotifier.get())) == TEnumResult::sbnOK) {
        returned << folder.FullPath();
        if (c.HandOverAfter && returned.size() == *c.HandOverAfter)
            folder.SetListingBudget(0ms);
    }
    if (!c.HandOverAfter) {
        EXPECT_EQ(result, TEnumResult::sbnNoMoreItems);
        EXPECT_EQ(returned, Listed(path));
        EXPECT_EQ(fDispatcher.RunPending(), 0u);
        EXPECT_TRUE(fEvents.empty());
        return;
    }
    ASSERT_EQ(result, TEnumResult::sbnAsync);
    EXPECT_EQ(returned.size(), *c.HandOverAfter);
    ASSERT_TRUE(fDispatcher.RunUntil([this] { return Populated(); }));
    WaitUntilIdle();
    EXPECT_EQ(CountOf(E::nePopulated), 1);
    EXPECT_EQ(fPaths.back(), path);
    fPaths.removeLast();
    EXPECT_EQ(returned + fPaths, Listed(path));
    EXPECT_EQ(fSlices > 0, c.Slices);
}

INSTANTIATE_TEST_SUITE_P(Budgets, HandOverTest,
                         ::testing::Values(THandOverCase{"AtOnce", 0, false},
                                           THandOverCase{"Midway", 1000, false},
                                           THandOverCase{"Never", std::nullopt, false},
                                           THandOverCase{"AtOnceInSlices", 0, true},
                                           THandOverCase{"MidwayInSlices", 1000, true}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// ---- nothing arrives after a cancellation ----------------------------------------------------

enum class TStop
{
    Cancel,
    Navigate,
    ComponentGoes,
    NotifierGoes,
};

class StopTest
    : public ManualDeliveryTest
    , public ::testing::WithParamInterface<std::tuple<TStop, bool>>
{
};

TEST_P(StopTest, NothingOfTheListingArrivesAfterwards)
{
    const auto [stop, slices] = GetParam();
    // More than the worker may queue ahead: it waits for room when the listing stops.
    const int files = static_cast<int>(TEnumerationDelivery::kMaxQueued) + 4000;
    const QString path = MakeFolder(QStringLiteral("big"), files);
    const QString other = MakeFolder(QStringLiteral("other"), 3);
    fCostPerObject = 2us;
    auto folder = std::make_unique<TWayfold>();
    folder->SetFolder(path);
    folder->SetListingBudget(0ms);
    if (slices)
        TakeSlices(*folder);
    ASSERT_EQ(folder->Next(fNotifier.get()), TEnumResult::sbnAsync);
    const std::weak_ptr<IWorkItem> item = folder->ShellFolderEnumeratorWorkItem();
    // The first slice.
    ASSERT_TRUE(fDispatcher.RunUntil([this] { return !fEvents.empty(); }));
    const std::size_t before = fEvents.size();
    EXPECT_LT(before, static_cast<std::size_t>(files));

    switch (stop) {
    case TStop::Cancel:
        folder->CancelBackgroundEnumeration();
        break;
    case TStop::Navigate:
        folder->SetFolder(other);
        folder->SetListingBudget(TWayfold::kNoListingBudget);
        EXPECT_EQ(folder->Next(fNotifier.get()), TEnumResult::sbnOK);
        break;
    case TStop::ComponentGoes:
        folder.reset();
        break;
    case TStop::NotifierGoes:
        fNotifier.reset();
        break;
    }
    WaitUntilIdle();
    EXPECT_EQ(fEvents.size(), before);
    EXPECT_EQ(CountOf(E::nePopulated), 0);
    folder.reset();
    EXPECT_TRUE(item.expired());
}

std::string StopName(const ::testing::TestParamInfo<std::tuple<TStop, bool>>& pInfo)
{
    static const char* const kNames[] = {"Cancel", "Navigate", "ComponentGoes", "NotifierGoes"};
    return std::string(kNames[static_cast<int>(std::get<0>(pInfo.param))]) +
           (std::get<1>(pInfo.param) ? "InSlices" : "");
}

INSTANTIATE_TEST_SUITE_P(Ways, StopTest,
                         ::testing::Combine(::testing::Values(TStop::Cancel, TStop::Navigate,
                                                              TStop::ComponentGoes,
                                                              TStop::NotifierGoes),
                                            ::testing::Bool()),
                         StopName);

// ---- slices leave the event loop running -----------------------------------------------------

class EventLoopTest
    : public DeliveryTest
    , public ::testing::WithParamInterface<bool>
{
protected:
    QtUiDispatcher fDispatcher;
    pf::TScopedUi fUi{fDispatcher};
};

TEST_P(EventLoopTest, ATimerRunsBetweenTheSlicesOfABigFolder)
{
    const QString path = MakeFolder(QStringLiteral("big"), 20000);
    // 20,000 rows at 2 us each: several slices' worth.
    fCostPerObject = 2us;
    TWayfold folder;
    folder.SetFolder(path);
    folder.SetListingBudget(0ms);
    if (GetParam())
        TakeSlices(folder);
    ASSERT_EQ(folder.Next(fNotifier.get()), TEnumResult::sbnAsync);
    // The whole folder is queued before the event loop runs: the slices alone must share it.
    const QDeadlineTimer listed(20000);
    while (!PoolIdle() && !listed.hasExpired())
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fEvents.empty());

    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] { ++fTicks; });
    timer.start();
    const QDeadlineTimer deadline(20000);
    while (!Populated() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(Populated());

    EXPECT_GT(fTickAt.back(), fTickAt.front());
    EXPECT_EQ(CountOf(E::nePopulated), 1);
    fPaths.removeLast();
    EXPECT_EQ(fPaths, Listed(path));
}

INSTANTIATE_TEST_SUITE_P(EventsOrSlices, EventLoopTest, ::testing::Bool(),
                         [](const auto& pInfo) { return pInfo.param ? "Slices" : "Events"; });

} // namespace
} // namespace kiv
