// Listing a large folder with the folder component: Next with each object's name, attributes,
// size and date, against a raw readdir + statx loop (the floor of what the system allows) and
// QDirIterator reading the same fields, all in the same run; then how soon a background listing
// hands its first 100 objects to the user-interface thread, and what each listed object costs in
// memory when a view keeps it. Last, the user-interface thread's side of filling a view through
// Next with a notifier: its longest stall (the listing it does itself before it hands the rest
// over, then each slice of deliveries), and the whole time to nePopulated against the same
// listing done synchronously.
//
// Folder sizes: 100,000 entries by default. Others are given on the command line or in
// KIV_BENCH_WAYFOLD_ENTRIES ("100000 1000000"); a million files take a while to create.

#include "EnumWorkload.h"
#include "KivBench.h"
#include "core/folder/ShellFolderEnumeratorWorkItem.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/ManualDispatcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What a file list asks of each object while it fills itself.
constexpr std::uint32_t kMask = kiv::pf::sfgao::FOLDER | kiv::pf::sfgao::FILESYSTEM |
                                kiv::pf::sfgao::HIDDEN | kiv::pf::sfgao::LINK |
                                kiv::pf::sfgao::READONLY | kiv::pf::sfgao::STREAM |
                                kiv::pf::sfgao::CANRENAME | kiv::pf::sfgao::CANDELETE;

std::uint64_t WayfoldLoop(const kiv::IItemIdListPtr& pFolder)
{
    std::uint64_t total = 0;
    kiv::TWayfold folder;
    folder.SetFolderIdList(pFolder);
    kiv::pf::FindData data;
    while (folder.Next()) {
        folder.GetFindData(data);
        const std::uint32_t attributes = folder.GetAttributes(kMask);
        total += data.Size + (data.LastWriteTime.Ticks & 1) + (attributes & 1) +
                 static_cast<std::uint64_t>(data.Name.size());
    }
    return total;
}

double Seconds(auto&& pWork)
{
    const auto start = std::chrono::steady_clock::now();
    pWork();
    return kiv::bench::SecondsSince(start);
}

// Milliseconds from queueing a background listing until its 100th object reached the
// user-interface thread.
double FirstHundred(const kiv::IItemIdListPtr& pFolder, kiv::pf::fake::ManualDispatcher& pUi)
{
    kiv::TKivShellChangeNotifier notifier;
    int delivered = 0;
    notifier.OnChangePIDL = [&](kiv::TKivShellChangeNotifier&, kiv::TNotificationEvent,
                                const kiv::IItemIdListPtr&,
                                const kiv::IItemIdListPtr&) { ++delivered; };
    kiv::TWayfold component;
    component.SetFolderIdList(pFolder);
    const auto start = std::chrono::steady_clock::now();
    const auto item = kiv::TShellFolderEnumeratorWorkItem::CreateNoAdd(notifier, component);
    kiv::TWorkerThreadPool::Instance()->AddWorkItem(item, kiv::TPriority::Normal);
    pUi.RunUntil([&] { return delivered >= 100; }, 60s);
    const double ms = kiv::bench::SecondsSince(start) * 1e3;
    item->Terminate();
    // An item that ends wakes nobody: look at the count every few milliseconds.
    const auto idle = [] { return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0; };
    while (!idle())
        pUi.RunUntil(idle, 5ms);
    return ms;
}

// One way of filling a view through Next with a notifier, as the user-interface thread sees it.
struct TFill
{
    double Total = 0; // seconds until the last object is in
    double Stall = 0; // the longest stretch the thread was not free, seconds
    std::size_t Rows = 0;
};

// Fills a view's rows (absolute lists from events, relative bytes from slices) from pFolder
// through Next(notifier) with pBudget, serving the user-interface queue as an event loop would.
TFill FillView(const kiv::IItemIdListPtr& pFolder, kiv::pf::fake::ManualDispatcher& pUi,
               std::chrono::milliseconds pBudget, bool pSlices)
{
    using TClock = std::chrono::steady_clock;
    kiv::TKivShellChangeNotifier notifier;
    std::vector<kiv::IItemIdListPtr> rows;
    std::vector<kiv::pf::IdListBytes> sliceRows;
    bool populated = false;
    notifier.OnChangePIDL = [&](kiv::TKivShellChangeNotifier&, kiv::TNotificationEvent pEvent,
                                const kiv::IItemIdListPtr& pItem, const kiv::IItemIdListPtr&) {
        if (pEvent == kiv::TNotificationEvent::nePopulated)
            populated = true;
        else
            rows.push_back(pItem);
    };
    kiv::TWayfold folder;
    folder.SetFolderIdList(pFolder);
    folder.SetListingBudget(pBudget);
    if (pSlices)
        folder.OnAsyncSlice = [&](kiv::IWorkItem&, const kiv::IItemIdListPtr&,
                                  std::vector<kiv::pf::IdListBytes>& pItems) {
            sliceRows.insert(sliceRows.end(), std::make_move_iterator(pItems.begin()),
                             std::make_move_iterator(pItems.end()));
        };

    TFill fill;
    const TClock::time_point start = TClock::now();
    kiv::TEnumResult result;
    while ((result = folder.Next(&notifier)) == kiv::TEnumResult::sbnOK)
        sliceRows.push_back(folder.ItemBytes());
    fill.Stall = kiv::bench::SecondsSince(start);
    if (result == kiv::TEnumResult::sbnAsync) {
        while (!populated) {
            const TClock::time_point slice = TClock::now();
            if (pUi.RunPending() == 0) {
                std::this_thread::sleep_for(50us);
                continue;
            }
            fill.Stall = std::max(fill.Stall, kiv::bench::SecondsSince(slice));
        }
    }
    fill.Total = kiv::bench::SecondsSince(start);
    fill.Rows = rows.size() + sliceRows.size();
    const auto idle = [] { return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0; };
    while (!idle())
        pUi.RunUntil(idle, 5ms);
    return fill;
}

// Bytes per object of keeping every listed object's absolute list, as a view keeps its items.
double MemoryPerObject(const kiv::IItemIdListPtr& pFolder, int pEntries)
{
    std::vector<kiv::IItemIdListPtr> kept;
    kept.reserve(static_cast<std::size_t>(pEntries));
    const long long before = kiv::bench::ResidentBytes();
    kiv::TWayfold folder;
    folder.SetFolderIdList(pFolder);
    while (folder.Next())
        kept.push_back(folder.AbsoluteItemIdList());
    const long long after = kiv::bench::ResidentBytes();
    return kept.empty() ? 0.0
                        : static_cast<double>(after - before) / static_cast<double>(kept.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
    kiv::pf::fake::ManualDispatcher ui;
    kiv::pf::TScopedUi scopedUi(ui);

    for (const int entries :
         kiv::bench::EntryCounts(argc, argv, "KIV_BENCH_WAYFOLD_ENTRIES", 100)) {
        QTemporaryDir dir;
        if (!dir.isValid())
            return 1;
        const std::string folder = dir.path().toStdString();
        kiv::bench::FillEnumFolder(folder, entries);
        const kiv::IItemIdListPtr list = kiv::TKivItemIdList::Parse(dir.path());
        if (list->IsInvalid())
            return 1;

        // The contenders take turns round by round, each keeping its best round: other work on
        // the machine then weighs on all of them alike.
        volatile std::uint64_t sink =
            kiv::bench::RawEnumLoop(folder); // warms the caches for every contender
        double raw = std::numeric_limits<double>::max();
        double ours = raw;
        double qt = raw;
        const int rounds = entries >= 1000000 ? 3 : 7;
        for (int round = 0; round < rounds; ++round) {
            raw = std::min(raw, Seconds([&] { sink = sink + kiv::bench::RawEnumLoop(folder); }));
            ours = std::min(ours, Seconds([&] { sink = sink + WayfoldLoop(list); }));
            qt = std::min(qt, Seconds([&] { sink = sink + kiv::bench::QtEnumLoop(dir.path()); }));
        }
        double first = std::numeric_limits<double>::max();
        for (int round = 0; round < 3; ++round)
            first = std::min(first, FirstHundred(list, ui));

        // The best of a few rounds each; the synchronous fill's stall is its whole time.
        TFill sync{std::numeric_limits<double>::max(), 0, 0};
        TFill events = sync;
        TFill slices = sync;
        const auto keepBest = [](TFill& pBest, const TFill& pFill) {
            pBest.Total = std::min(pBest.Total, pFill.Total);
            pBest.Stall = pBest.Stall == 0 ? pFill.Stall : std::min(pBest.Stall, pFill.Stall);
            pBest.Rows = pFill.Rows;
        };
        for (int round = 0; round < 3; ++round) {
            keepBest(sync, FillView(list, ui, kiv::TWayfold::kNoListingBudget, false));
            keepBest(events, FillView(list, ui, kiv::TWayfold::kDefaultListingBudget, false));
            keepBest(slices, FillView(list, ui, kiv::TWayfold::kDefaultListingBudget, true));
        }
        if (events.Rows != sync.Rows || slices.Rows != sync.Rows)
            return 1;

        const std::string n = kiv::bench::SizeLabel(entries);
        kiv::bench::Bench(("wayfold_raw_readdir_statx_" + n).c_str(), raw * 1e6 / entries,
                          "us/entry");
        kiv::bench::Bench(("wayfold_next_" + n).c_str(), ours * 1e6 / entries, "us/entry");
        kiv::bench::Bench(("wayfold_qdiriterator_" + n).c_str(), qt * 1e6 / entries, "us/entry");
        kiv::bench::Bench(("wayfold_async_first100_" + n).c_str(), first, "ms");
        kiv::bench::Bench(("wayfold_memory_per_object_" + n).c_str(),
                          MemoryPerObject(list, entries), "bytes");
        kiv::bench::Bench(("wayfold_sync_listing_stall_" + n).c_str(), sync.Stall * 1e3, "ms");
        kiv::bench::Bench(("wayfold_listing_stall_" + n).c_str(), events.Stall * 1e3, "ms");
        kiv::bench::Bench(("wayfold_listing_stall_slices_" + n).c_str(), slices.Stall * 1e3, "ms");
        kiv::bench::Ratio(("wayfold_async_vs_sync_" + n).c_str(), events.Total, sync.Total);
        kiv::bench::Ratio(("wayfold_async_slices_vs_sync_" + n).c_str(), slices.Total, sync.Total);
        kiv::bench::Ratio(("wayfold_next_vs_raw_" + n).c_str(), ours, raw);
        kiv::bench::Ratio(("wayfold_next_vs_qdiriterator_" + n).c_str(), ours, qt);
    }
    return 0;
}
