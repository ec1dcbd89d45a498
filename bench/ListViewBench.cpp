// The rows of a large folder in a list: what sorting them costs against a plain std::sort of the
// same records with the same comparison (and, for reference, a sort asking the folder's
// CompareIDs at every comparison), what a row costs in memory with the report view over it, how
// long one layout change of that view takes, and the longest the user-interface thread stalls
// while a worker sorts the rows and the view takes the new order.
//
// Folder sizes: 100,000 entries by default. Others are given on the command line or in
// KIV_BENCH_LISTVIEW_ENTRIES ("100000 1000000"); a million files take a while to create.

#include "KivBench.h"
#include "core/platform/HResult.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/views/KivListSortSnapshot.h"
#include "core/views/KivListSorter.h"
#include "core/views/KivShellListModel.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kiv;

// File folder columns.
constexpr int kName = 0;
constexpr int kDate = 1;
constexpr int kSize = 3;

// pEntries files of many sizes and dates (sizes are holes: nothing is written).
void Fill(const std::string& pFolder, int pEntries)
{
    char name[64];
    const std::int64_t now = ::time(nullptr);
    std::mt19937 random(7);
    for (int i = 0; i < pEntries; ++i) {
        std::snprintf(name, sizeof name, "/file-%07d.dat", i);
        const int fd = ::open((pFolder + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        if (::ftruncate(fd, static_cast<off_t>(random() % 100000)) != 0)
            std::perror("ftruncate");
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(now - random() % 10000000), 0}};
        ::futimens(fd, times);
        ::close(fd);
    }
}

class TNameSource final : public IKivListRowSource
{
public:
    explicit TNameSource(pf::IShellFolderPtr pFolder)
        : fFolder(std::move(pFolder))
    {
    }
    QString NameOf(const TKivCheckableListItem& pItem) override
    {
        QString name;
        fFolder->GetDisplayNameOf(pItem.Relative(), pf::shgdn::INFOLDER, name);
        return name;
    }
    void InitializeItem(TKivCheckableListItem&) override {}
    void FillSubItems(TKivCheckableListItem&) override {}

private:
    pf::IShellFolderPtr fFolder;
};

// The report view as the list will show it.
std::unique_ptr<QTableView> MakeView(TKivShellListModel& pModel)
{
    auto view = std::make_unique<QTableView>();
    view->setModel(&pModel);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setShowGrid(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->resize(1000, 700);
    view->show();
    QApplication::processEvents();
    return view;
}

TListSortSpec Spec(int pColumn, const pf::IShellFolderPtr& pFolder)
{
    TListSortSpec spec;
    spec.ColumnIndex = pColumn;
    spec.ShellIndex = pColumn;
    spec.Folder = pFolder;
    return spec;
}

// Seconds of the best of pRounds runs of pWork.
double Best(int pRounds, auto&& pWork)
{
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < pRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pWork();
        best = std::min(best, bench::SecondsSince(start));
    }
    return best;
}

// Ours: the snapshot, the records and SortListRecords, as the sorter's worker does them. The
// baseline: std::sort of the same records, made beforehand, with the same comparison.
void SortRatio(const char* pColumnName, int pColumn, TKivShellListModel& pModel,
               const pf::IShellFolderPtr& pFolder, const std::string& pLabel, int pRounds)
{
    const TListSortSpec spec = Spec(pColumn, pFolder);
    std::size_t sink = 0;
    const double ours = Best(pRounds, [&] {
        const auto records = MakeListSortRecords(TakeListSortSnapshot(pModel), spec);
        sink += SortListRecords(records, spec)->front();
    });
    const std::vector<TListSortRecord> made =
        MakeListSortRecords(TakeListSortSnapshot(pModel), spec);
    double baseline = std::numeric_limits<double>::max();
    for (int round = 0; round < pRounds; ++round) {
        std::vector<TListSortRecord> records = made;
        const auto start = std::chrono::steady_clock::now();
        std::sort(records.begin(), records.end(),
                  [&](const TListSortRecord& pA, const TListSortRecord& pB) {
                      return CompareListRecords(pA, pB, spec) < 0;
                  });
        baseline = std::min(baseline, bench::SecondsSince(start));
        sink += records.front().Row;
    }
    const std::string name = std::string("listview_sort_") + pColumnName + "_" + pLabel;
    bench::Bench(name.c_str(), ours * 1e3, "ms");
    bench::Bench((name + "_std_sort").c_str(), baseline * 1e3, "ms");
    bench::Ratio(name.c_str(), ours, baseline);
    if (sink == 0xFFFFFFFF)
        std::puts("");
}

// Sorting through the folder's CompareIDs at every comparison, as lists once did.
void CompareIdsReference(const std::vector<pf::IdListBytes>& pItems,
                         const pf::IShellFolderPtr& pFolder, const std::string& pLabel)
{
    std::vector<const pf::IdListBytes*> items;
    for (const pf::IdListBytes& item : pItems)
        items.push_back(&item);
    const auto start = std::chrono::steady_clock::now();
    std::sort(items.begin(), items.end(),
              [&](const pf::IdListBytes* pA, const pf::IdListBytes* pB) {
                  return static_cast<std::int16_t>(pf::HResultCode(
                             pFolder->CompareIDs(0, pf::IdSpan(*pA), pf::IdSpan(*pB)))) < 0;
              });
    bench::Bench(("listview_sort_compareids_" + pLabel).c_str(), bench::SecondsSince(start) * 1e3,
                 "ms");
}

// How long sorting a list of pRows rows on the user-interface thread takes, the sorter's way:
// where the inline limit comes from.
void InlineSorts(const std::vector<pf::IdListBytes>& pItems, const pf::IShellFolderPtr& pFolder)
{
    for (const int rows : {5000, 10000, 20000}) {
        if (static_cast<std::size_t>(rows) > pItems.size())
            break;
        TNameSource source(pFolder);
        TKivShellListModel model(source);
        for (int row = 0; row < rows; ++row)
            model.AddRow(pItems[static_cast<std::size_t>(row)]);
        TKivListSorter sorter(model);
        sorter.SetInlineLimit(static_cast<std::size_t>(rows));
        int direction = 1;
        const double seconds = Best(5, [&] {
            TListSortSpec spec = Spec(kName, pFolder);
            spec.Direction = direction = -direction;
            sorter.Sort(spec);
        });
        bench::Bench(("listview_sort_inline_name_" + std::to_string(rows / 1000) + "k").c_str(),
                     seconds * 1e3, "ms");
    }
}

// One layout change of the view alone: a new order applied and laid out.
double Relayout(TKivShellListModel& pModel)
{
    std::vector<std::uint32_t> reversed(static_cast<std::size_t>(pModel.Count()));
    std::iota(reversed.rbegin(), reversed.rend(), 0u);
    return Best(5, [&] {
        pModel.ApplyOrder(reversed);
        QApplication::processEvents();
    });
}

// The longest gap between the ticks of a 1 ms timer while a worker sorts the rows and the view
// takes their new order.
double SortStall(TKivShellListModel& pModel, const pf::IShellFolderPtr& pFolder, int pColumn)
{
    TKivListSorter sorter(pModel);
    QEventLoop loop;
    sorter.OnSort = [&](TKivListSorter&, TListSortStage pStage) {
        if (pStage == TListSortStage::ssAfterSort)
            // Once the view has painted the new order.
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
    };
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QTimer::singleShot(0, &loop, [&] {
        clock.start();
        ticks.start();
        sorter.Sort(Spec(pColumn, pFolder));
    });
    loop.exec();
    ticks.stop();
    const qint64 now = clock.nsecsElapsed();
    return static_cast<double>(std::max(longest, now - last)) / 1e9;
}

int Run(int pEntries, bool pFirst)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Fill(dir.path().toStdString(), pEntries);
    pf::INamespace& ns = pf::Platform().Namespace();
    pf::IdListBytes list;
    pf::IShellFolderPtr folder;
    if (pf::Failed(ns.Desktop()->ParseDisplayName(nullptr, nullptr, dir.path(), list, nullptr)) ||
        pf::Failed(ns.BindToFolder(pf::IdSpan(list), folder)))
        return 1;
    std::vector<pf::IdListBytes> items;
    pf::IEnumIDListPtr entries;
    if (folder->EnumObjects(nullptr, pf::shcontf::FOLDERS | pf::shcontf::NONFOLDERS, entries) !=
        pf::S_OK)
        return 1;
    for (pf::IdListBytes item; entries->Next(item) == pf::S_OK;)
        items.push_back(item);
    // Rows in no particular order, as a sort finds them.
    std::shuffle(items.begin(), items.end(), std::mt19937(11));
    const std::string n = kiv::bench::SizeLabel(pEntries);

    // Memory: the rows and the view over them, less the names they carry.
    TNameSource source(folder);
    const long long before = kiv::bench::ResidentBytes();
    auto model = std::make_unique<TKivShellListModel>(source);
    for (const pf::IdListBytes& item : items)
        model->AddRow(item);
    const std::unique_ptr<QTableView> view = MakeView(*model);
    const long long after = kiv::bench::ResidentBytes();
    double nameBytes = 0;
    for (int row = 0; row < model->Count(); row += 97)
        nameBytes += static_cast<double>(source.NameOf(model->Item(row)).toUtf8().size());
    nameBytes /= (model->Count() + 96) / 97;
    bench::Bench(("listview_bytes_per_row_" + n).c_str(),
                 static_cast<double>(after - before) / pEntries - nameBytes, "bytes");

    const int rounds = pEntries >= 1000000 ? 2 : 5;
    SortRatio("name", kName, *model, folder, n, rounds);
    SortRatio("size", kSize, *model, folder, n, rounds);
    SortRatio("date", kDate, *model, folder, n, rounds);
    // A million comparisons through the folder take half a minute: the smaller sizes only.
    if (pEntries <= 200000)
        CompareIdsReference(items, folder, n);
    if (pFirst)
        InlineSorts(items, folder);
    const double relayout = Relayout(*model);
    bench::Bench(("listview_relayout_" + n).c_str(), relayout * 1e3, "ms");
    // Back to the rows' first order, so the worker has a sort to do.
    std::vector<std::uint32_t> shuffled(items.size());
    std::iota(shuffled.begin(), shuffled.end(), 0u);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(13));
    model->ApplyOrder(shuffled);
    const double stall = SortStall(*model, folder, kName);
    bench::Bench(("listview_sort_stall_" + n).c_str(), stall * 1e3, "ms");
    bench::Ratio(("listview_sort_stall_vs_relayout_" + n).c_str(), stall, relayout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pf::TScopedPlatform platform(pf::lnx::CreateLinuxPlatform());
    bool first = true;
    for (const int entries :
         kiv::bench::EntryCounts(argc, argv, "KIV_BENCH_LISTVIEW_ENTRIES", 20000)) {
        if (const int failed = Run(entries, first))
            return failed;
        first = false;
    }
    return 0;
}
