// The breadcrumb drop-down over a folder of 10,000 subfolders (a temporary folder):
//   breadcrumb_dropdown_first_rows  ms from Popup to the first rows painted, best of 5; against
//                                   Qt's own asynchronous listing, a QFileSystemModel of folders
//                                   in a QListView pop-up, from setting its root to its first
//                                   rows painted (qt_fsmodel_first_rows)
//   breadcrumb_dropdown_stall       ms, the longest stall of the user-interface thread (1 ms timer
//                                   probe) from Popup until every row is in
//   RATIO breadcrumb_dropdown_first_rows         ours / Qt's
//   RATIO breadcrumb_dropdown_first_rows_budget  ours / the 50 ms the drop-down may take to open
//   RATIO breadcrumb_dropdown_stall              our longest stall / the 16 ms of a frame
#include "KivBench.h"
#include "KivBenchHome.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/navbar/KivShellBreadCrumbPopupMenu.h"
#include "ui/views/KivListInnerViews.h"
#include "ui/views/KivShellList.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

constexpr int kSubfolders = 10000;
constexpr int kRounds = 5;
constexpr double kOpenBudgetMs = 50;
constexpr double kFrameMs = 16;
constexpr auto kTimeout = std::chrono::seconds(60);

// Sees a view's viewport paint once it has rows: the paint runs in the same delivery, so the
// loop that delivered it returns after the rows are on the screen.
class TFirstRowsPaint final : public QObject
{
public:
    TFirstRowsPaint(QWidget& pViewport, std::function<bool()> pHasRows)
        : fHasRows(std::move(pHasRows))
    {
        pViewport.installEventFilter(this);
    }
    bool Painted = false;

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint && fHasRows())
            Painted = true;
        return false;
    }

private:
    std::function<bool()> fHasRows;
};

struct TOurs
{
    double FirstRowsMs = 0;
    double StallMs = 0;
};

TOurs MeasureOurs(const QString& pFolder)
{
    const kiv::IItemIdListPtr folder = kiv::TKivItemIdList::Create(pFolder);
    kiv::TKivShellBreadCrumbPopupMenu menu;
    TFirstRowsPaint watch(*menu.ShellList().ReportView().viewport(),
                          [&] { return menu.ItemCount() > 0; });
    kiv::bench::TStallMeter meter;
    TOurs result;
    kiv::bench::RunInLoop([&] {
        meter.Start();
        const auto start = kiv::bench::TLoopClock::now();
        menu.Popup(QPoint(20, 20), folder, {});
        kiv::bench::WaitUntil([&] { return watch.Painted; }, kTimeout);
        result.FirstRowsMs = kiv::bench::Millis(kiv::bench::TLoopClock::now() - start);
        kiv::bench::WaitUntil([&] { return menu.ItemCount() == kSubfolders; }, kTimeout);
        result.StallMs = meter.Stop();
    });
    menu.Close();
    return result;
}

double MeasureQt(const QString& pFolder)
{
    QFileSystemModel model;
    model.setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    QListView view;
    view.setWindowFlags(Qt::Popup);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(260, 400);
    QModelIndex root;
    TFirstRowsPaint watch(*view.viewport(),
                          [&] { return root.isValid() && model.rowCount(root) > 0; });
    double ms = 0;
    kiv::bench::RunInLoop([&] {
        const auto start = kiv::bench::TLoopClock::now();
        root = model.setRootPath(pFolder);
        view.setRootIndex(root);
        view.move(20, 20);
        view.show();
        kiv::bench::WaitUntil([&] { return watch.Painted; }, kTimeout);
        ms = kiv::bench::Millis(kiv::bench::TLoopClock::now() - start);
    });
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const kiv::bench::TScopedBenchHome home;
    const kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());

    QTemporaryDir data;
    QDir folder(data.path());
    for (int i = 0; i < kSubfolders; ++i)
        folder.mkdir(QStringLiteral("folder %1").arg(i, 5, 10, QLatin1Char('0')));

    double ours = 1e9;
    double stall = 1e9;
    double qt = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const TOurs measured = MeasureOurs(data.path());
        ours = std::min(ours, measured.FirstRowsMs);
        stall = std::min(stall, measured.StallMs);
        qt = std::min(qt, MeasureQt(data.path()));
    }
    kiv::bench::Bench("breadcrumb_dropdown_first_rows", ours, "ms");
    kiv::bench::Bench("qt_fsmodel_first_rows", qt, "ms");
    kiv::bench::Ratio("breadcrumb_dropdown_first_rows", ours, qt);
    kiv::bench::Ratio("breadcrumb_dropdown_first_rows_budget", ours, kOpenBudgetMs);
    kiv::bench::Bench("breadcrumb_dropdown_stall", stall, "ms");
    kiv::bench::Ratio("breadcrumb_dropdown_stall", stall, kFrameMs);
    // Icon and sort work reads the platform: it ends before the platform goes.
    kiv::bench::WaitUntil(
        [] {
            return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
                   kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
        },
        kTimeout);
    return 0;
}
