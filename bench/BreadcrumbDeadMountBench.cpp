// The breadcrumb bar before a folder that never answers (a network mount whose server went
// away; the in-memory namespace mounts /net remotely and holds every listing of the folder and
// every parse below it):
//   breadcrumb_dead_mount_stall           ms, the longest stall of the user-interface thread
//                                         (1 ms timer probe) while the bar goes there (its last
//                                         crumb's subfolder probe asks the folder), the drop-down
//                                         lists it, and a path typed below it is applied
//   breadcrumb_dead_mount_stall_baseline  ms, the same probe asked from the event loop with a
//                                         100 ms time-out (TryHasSubFolders), as a bar that
//                                         waits for its answer would
//   RATIO breadcrumb_dead_mount_stall        ours / the baseline
//   RATIO breadcrumb_dead_mount_stall_frame  ours / the 16 ms of a frame
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/actions/DeadMountForTests.h"
#include "ui/navbar/BreadCrumbEditor.h"
#include "ui/navbar/KivShellBreadCrumbBar.h"
#include "ui/navbar/KivShellBreadCrumbPopupMenu.h"

#include <QApplication>

#include <atomic>
#include <memory>

namespace {

using namespace kiv;

constexpr double kFrameMs = 16;
// The time-out of the baseline's wait: short, as a careful blocking bar would choose.
constexpr int kBaselineTimeoutMs = 100;
const QString kDead = QStringLiteral("/net/dead");

bool PoolsIdle()
{
    return TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
           TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
}

double OursMs(TKivShellBreadCrumbBar& pBar, TKivShellBreadCrumbPopupMenu& pDropDown,
              const IItemIdListPtr& pDead)
{
    bench::TStallMeter meter;
    meter.Start();
    // The bar goes there: its last crumb is probed for subfolders on the next turn.
    bench::RunInLoop([&] { pBar.Select(pDead); });
    bench::Serve(std::chrono::milliseconds(50));
    // The drop-down under it lists the folder.
    bench::RunInLoop(
        [&] { pDropDown.Popup(pBar.mapToGlobal(QPoint(0, pBar.height())), pDead, {}); });
    bench::Serve(std::chrono::milliseconds(100));
    // A path below it is typed and Enter pressed.
    bench::RunInLoop([&] {
        pBar.BeginEdit();
        pBar.Editor()->SetText(kDead + QStringLiteral("/reports"));
        pBar.EndEdit(true);
    });
    bench::Serve(std::chrono::milliseconds(200));
    const double stall = meter.Stop();
    if (!pBar.ApplyPending())
        std::printf("# the typed path was answered: the folder did not hang\n");
    // Escape: nothing goes there later.
    bench::RunInLoop([&] {
        pBar.EndEdit(false);
        pDropDown.Close();
    });
    return stall;
}

double BaselineMs(const IItemIdListPtr& pDead)
{
    bench::TStallMeter meter;
    meter.Start();
    bench::RunInLoop([&] {
        bool finished = false;
        (void)TItemIdListHelper::TryHasSubFolders(pDead, kBaselineTimeoutMs, false, finished);
    });
    bench::Serve(std::chrono::milliseconds(20));
    return meter.Stop();
}

// The offscreen platform says this of each pop-up window it shows.
void QuietMessages(QtMsgType pType, const QMessageLogContext& pContext, const QString& pText)
{
    if (!pText.startsWith(QLatin1String("This plugin does not support")))
        qt_message_output(pType, pContext, pText);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(QuietMessages);
    auto owned = std::make_unique<pf::mem::TMemoryPlatform>();
    pf::mem::TMemoryPlatform& memory = *owned;
    pf::mem::TMemoryNode& dead = memory.Root().AddFolder(QStringLiteral("net")).AddFolder("dead");
    for (int i = 0; i < 20; ++i)
        dead.AddFolder(QStringLiteral("folder %1").arg(i));
    memory.Root().AddFolder(QStringLiteral("work"));
    memory.SetRemoteMount(QStringLiteral("/net"));
    // Whoever asks the folder once the server went away waits until it is back.
    test::TDeadMount server;
    std::atomic<bool> away{false};
    const auto ask = [&server, &away](const QString& pPath) {
        if (away && pPath.startsWith(kDead))
            server.Hang();
    };
    memory.OnEnumerate = ask;
    memory.OnParse = ask;
    const pf::TScopedPlatform platform{std::move(owned)};

    double ours = 0;
    double baseline = 0;
    {
        TKivShellBreadCrumbBar bar;
        bar.resize(800, bar.sizeHint().height());
        bar.show();
        TKivShellBreadCrumbPopupMenu dropDown;
        bar.Select(TKivItemIdList::Create(QStringLiteral("/work")));
        // The folder's list is resolved while the server still answers: the bar shows where it
        // was told to go; what hangs is every question about the folder's contents.
        const IItemIdListPtr deadList = TKivItemIdList::Create(kDead);
        (void)deadList->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
        bench::WaitUntil(&PoolsIdle, std::chrono::seconds(10));
        away = true;
        ours = OursMs(bar, dropDown, deadList);
        baseline = BaselineMs(deadList);
        // The server comes back: the workers it held end before the widgets and the platform go.
        server.Release();
        bench::WaitUntil(&PoolsIdle, std::chrono::seconds(30));
        bench::Serve(std::chrono::milliseconds(50));
    }
    bench::Bench("breadcrumb_dead_mount_stall", ours, "ms");
    bench::Bench("breadcrumb_dead_mount_stall_baseline", baseline, "ms");
    bench::Ratio("breadcrumb_dead_mount_stall", ours, baseline);
    bench::Ratio("breadcrumb_dead_mount_stall_frame", ours, kFrameMs);
    return 0;
}
