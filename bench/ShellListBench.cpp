// The shell list on a large folder, shown in the report view as the user meets it (the default
// listing budget): how soon a navigation paints its first rows and has all of them, against
// QFileSystemModel under a QTreeView and a raw readdir + statx loop in the same run; the longest
// the user-interface thread stalls meanwhile; what a row costs in memory; how soon a file made in
// the folder gets its row; and whether a burst of creations all get rows without a stall.
//
// Folder sizes: 100,000 entries by default. Others are given on the command line or in
// KIV_BENCH_SHELLLIST_ENTRIES ("100000 1000000"); a million files take a while to create.

#include "EnumWorkload.h"
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivSortWatch.h"
#include "KivStallMeter.h"
#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/views/KivShellList.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using kiv::TKivShellList;

// Files made one at a time in the folder shown, and at once into a small one.
constexpr int kChanges = 200;
constexpr int kBurst = 100000;

// As a program makes a file: a create, then a close after writing.
void MakeFile(const std::string& pPath)
{
    const int fd = ::open(pPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

using kiv::bench::Millis;
using kiv::bench::TSortWatch;
using kiv::bench::TStallMeter;
using kiv::bench::WaitUntil;

// When the list's viewport first finished a paint with rows in the model. The watch paints the
// event itself, inside the paint the window system asked for, to know when it ends.
class TPaintWatch final : public QObject
{
public:
    explicit TPaintWatch(TKivShellList& pList)
        : fList(pList)
    {
        fList.ReportView().viewport()->installEventFilter(this);
    }
    ~TPaintWatch() override { fList.ReportView().viewport()->removeEventFilter(this); }
    TPaintWatch(const TPaintWatch&) = delete;
    TPaintWatch& operator=(const TPaintWatch&) = delete;

    std::optional<TClock::time_point> RowsPainted;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::Paint || fInside || RowsPainted || fList.Model().Count() == 0)
            return false;
        fInside = true;
        QCoreApplication::sendEvent(pWatched, pEvent);
        fInside = false;
        RowsPainted = TClock::now();
        return true;
    }

private:
    TKivShellList& fList;
    bool fInside = false;
};

struct TVisit
{
    double FirstRows = 0; // ms from before SetPath to the end of the first paint with rows
    double AllRows = 0;   // ms from before SetPath to OnPopulated
    double Stall = 0;     // ms, the longest gap of the 1 ms timer over the same stretch
    bool Populated = false;
};

// Goes to pPath and serves the event loop until the list is populated and its order is final.
TVisit Visit(TKivShellList& pList, const TSortWatch& pSort, const QString& pPath)
{
    TVisit visit;
    TPaintWatch paints(pList);
    TStallMeter stalls;
    TClock::time_point start;
    pList.OnPopulated = [&](TKivShellList&) {
        visit.AllRows = Millis(TClock::now() - start);
        visit.Stall = stalls.Stop();
        visit.Populated = true;
    };
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        stalls.Start();
        start = TClock::now();
        pList.SetPath(pPath);
        loop.quit();
    });
    loop.exec();
    WaitUntil([&] { return visit.Populated && !pSort.Sorting(); }, 300s);
    // A folder listed at once is populated before its first paint.
    WaitUntil([&] { return paints.RowsPainted.has_value() || pList.Model().Count() == 0; }, 5s);
    if (paints.RowsPainted)
        visit.FirstRows = Millis(*paints.RowsPainted - start);
    pList.OnPopulated = nullptr;
    return visit;
}

// Seconds until QFileSystemModel under a QTreeView has a row for each of pEntries in pFolder
// (it lists on a thread of its own and adds rows in batches): what a Qt program would show.
double QtModelSeconds(const QString& pFolder, int pEntries)
{
    QFileSystemModel model;
    QTreeView view;
    view.setModel(&model);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    const auto start = TClock::now();
    const QModelIndex root = model.setRootPath(pFolder);
    view.setRootIndex(root);
    WaitUntil(
        [&] {
            if (model.canFetchMore(root))
                model.fetchMore(root);
            return model.rowCount(root) >= pEntries;
        },
        600s);
    return std::chrono::duration<double>(TClock::now() - start).count();
}

double RawSeconds(const std::string& pFolder)
{
    const auto start = TClock::now();
    volatile std::uint64_t sink = kiv::bench::RawEnumLoop(pFolder);
    (void)sink;
    return kiv::bench::SecondsSince(start);
}

double Percentile(std::vector<double> pValues, double pFraction)
{
    std::sort(pValues.begin(), pValues.end());
    return pValues[static_cast<std::size_t>(pFraction * static_cast<double>(pValues.size() - 1))];
}

// Milliseconds from making each of kChanges files in the folder shown to the model's
// rowsInserted with its row (only the rows inserted are looked at, so the watch costs the list
// nothing). Each file waits for the list to be quiet again (its row in, the order final), so none
// coalesce.
std::vector<double> ChangeLatencies(TKivShellList& pList, const TSortWatch& pSort,
                                    const std::string& pFolder)
{
    kiv::TKivShellListModel& model = pList.Model();
    QString awaited;
    std::optional<TClock::time_point> arrived;
    const QMetaObject::Connection inserted = QObject::connect(
        &model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int pFirst, int pLast) {
            for (int row = pFirst; row <= pLast && !arrived; ++row)
                if (model.CaptionOf(model.Item(row)) == awaited)
                    arrived = TClock::now();
        });
    const auto settle = [&] {
        WaitUntil([&] { return !pSort.Sorting(); }, 60s);
        WaitUntil([] { return false; }, 10ms);
        WaitUntil([&] { return !pSort.Sorting(); }, 60s);
    };
    // The watch is set up in the background: files are made until one gets a row.
    for (int i = 0; i < 100; ++i) {
        awaited = QStringLiteral("warm-%1").arg(i);
        arrived.reset();
        MakeFile(pFolder + "/" + awaited.toStdString());
        if (WaitUntil([&] { return arrived.has_value(); }, 100ms))
            break;
    }
    settle();
    std::vector<double> latencies;
    for (int i = 0; i < kChanges; ++i) {
        awaited = QStringLiteral("new-%1.dat").arg(i);
        arrived.reset();
        const auto start = TClock::now();
        MakeFile(pFolder + "/" + awaited.toStdString());
        WaitUntil([&] { return arrived.has_value(); }, 10s);
        latencies.push_back(Millis(arrived.value_or(TClock::now()) - start));
        settle();
    }
    QObject::disconnect(inserted);
    return latencies;
}

struct TBurst
{
    int Missing = 0;
    double Stall = 0; // ms
};

// kBurst files made as fast as one thread can into the folder shown (empty at first), until the
// list is quiet again: the files without a row then, and the longest stall meanwhile. A list that
// has not caught up 30 s after the first file counts the rest as missing.
TBurst Burst(TKivShellList& pList, const TSortWatch& pSort, const std::string& pFolder)
{
    TBurst burst;
    auto lastChange = TClock::now();
    const auto changed = [&] { lastChange = TClock::now(); };
    kiv::TKivShellListModel& model = pList.Model();
    const QMetaObject::Connection connections[] = {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, changed),
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, changed),
        QObject::connect(&model, &QAbstractItemModel::modelReset, changed),
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, changed)};
    const auto name = [](int pIndex) { return "b-" + std::to_string(pIndex); };
    TStallMeter stalls;
    std::atomic<bool> written{false};
    stalls.Start();
    std::thread writer([&] {
        for (int i = 0; i < kBurst; ++i)
            MakeFile(pFolder + "/" + name(i));
        written = true;
    });
    // Quiet: every file has a row and the order is final, or nothing changed for a while (a
    // lost notification's refresh comes after the list's update delay).
    WaitUntil(
        [&] {
            if (!written || pSort.Sorting())
                return false;
            return model.Count() >= kBurst || TClock::now() - lastChange > 5s;
        },
        30s);
    burst.Stall = stalls.Stop();
    writer.join();
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    for (int i = 0; i < kBurst; ++i)
        burst.Missing += pList.FindRow(QString::fromStdString(name(i))) < 0 ? 1 : 0;
    return burst;
}

int Run(int pEntries, bool pFirst)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString big = dir.filePath(QStringLiteral("big"));
    const QString small = dir.filePath(QStringLiteral("small"));
    const QString burstFolder = dir.filePath(QStringLiteral("burst"));
    for (const QString& folder : {big, small, burstFolder})
        QDir().mkpath(folder);
    MakeFile(QFile::encodeName(small).toStdString() + "/one.txt");
    const std::string bigPath = QFile::encodeName(big).toStdString();
    kiv::bench::FillEnumFolder(bigPath, pEntries);
    (void)RawSeconds(bigPath); // warms the caches for every contender
    const std::string n = kiv::bench::SizeLabel(pEntries);

    TKivShellList list;
    TSortWatch sort(list);
    list.resize(1200, 800);
    list.show();
    WaitUntil([&] { return list.windowHandle() && list.windowHandle()->isExposed(); }, 5s);
    Visit(list, sort, small);

    // Memory: the first visit, before the allocator has room left from an earlier one; the
    // names' own bytes (UTF-8, as on disk) are left out.
    const long long before = kiv::bench::ResidentBytes();
    TVisit best = Visit(list, sort, big);
    const long long after = kiv::bench::ResidentBytes();
    if (!best.Populated || list.Model().Count() != pEntries)
        return 1;
    double nameBytes = 0;
    for (int row = 0; row < pEntries; row += 97)
        nameBytes +=
            static_cast<double>(list.Model().CaptionOf(list.Model().Item(row)).toUtf8().size());
    nameBytes /= (pEntries + 96) / 97;

    // The contenders take turns round by round, each keeping its best round: other work on the
    // machine then weighs on all of them alike. QFileSystemModel takes tens of times as long as
    // the list: it has a round less.
    double raw = std::numeric_limits<double>::max();
    double qt = raw;
    const int rounds = pEntries >= 1000000 ? 2 : 3;
    for (int round = 0; round < rounds; ++round) {
        raw = std::min(raw, RawSeconds(bigPath));
        if (round < rounds - 1)
            qt = std::min(qt, QtModelSeconds(big, pEntries));
        Visit(list, sort, small);
        const TVisit visit = Visit(list, sort, big);
        if (!visit.Populated)
            return 1;
        best.FirstRows = std::min(best.FirstRows, visit.FirstRows);
        best.AllRows = std::min(best.AllRows, visit.AllRows);
        best.Stall = std::min(best.Stall, visit.Stall);
    }

    using kiv::bench::Bench;
    using kiv::bench::Ratio;
    Bench(("shelllist_first_rows_" + n).c_str(), best.FirstRows, "ms");
    Bench(("shelllist_all_rows_" + n).c_str(), best.AllRows, "ms");
    Bench(("shelllist_qfilesystemmodel_all_rows_" + n).c_str(), qt * 1e3, "ms");
    Bench(("shelllist_raw_readdir_statx_" + n).c_str(), raw * 1e3, "ms");
    Ratio(("shelllist_vs_qfilesystemmodel_" + n).c_str(), best.AllRows, qt * 1e3);
    Ratio(("shelllist_vs_raw_" + n).c_str(), best.AllRows, raw * 1e3);
    Bench(("shelllist_max_stall_" + n).c_str(), best.Stall, "ms");
    Bench(("shelllist_bytes_per_row_" + n).c_str(),
          static_cast<double>(after - before) / pEntries - nameBytes, "bytes");

    // Each change sorts the whole list again: at a million rows, minutes. The smaller sizes only.
    if (pEntries <= 200000) {
        const std::vector<double> latencies = ChangeLatencies(list, sort, bigPath);
        Bench(("shelllist_change_median_" + n).c_str(), Percentile(latencies, 0.5), "ms");
        Bench(("shelllist_change_p99_" + n).c_str(), Percentile(latencies, 0.99), "ms");
    }
    if (pFirst) {
        Visit(list, sort, burstFolder);
        const TBurst burst = Burst(list, sort, QFile::encodeName(burstFolder).toStdString());
        const std::string b = kiv::bench::SizeLabel(kBurst);
        Bench(("shelllist_burst_missing_" + b).c_str(), burst.Missing, "files");
        Bench(("shelllist_burst_max_stall_" + b).c_str(), burst.Stall, "ms");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The list reads and writes its settings under HOME: the user's stay untouched.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    const kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
    bool first = true;
    for (const int entries :
         kiv::bench::EntryCounts(argc, argv, "KIV_BENCH_SHELLLIST_ENTRIES", 1000)) {
        if (const int failed = Run(entries, first))
            return failed;
        first = false;
    }
    return 0;
}
