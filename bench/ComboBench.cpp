// The open/save path box: how long the window stalls when the user types a path on a network
// mount that does not answer and presses Enter. The baseline is what a box that parses typed
// text on the window's thread would cost: the same parse run from inside the event loop.
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/controls/KivOpenSaveComboBox.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>
#include <thread>

namespace {

using namespace kiv;

// What a dead share costs each parse below it.
constexpr std::chrono::milliseconds kHang{300};

bool HelperPoolIdle()
{
    return TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto* memory = new pf::mem::TMemoryPlatform();
    memory->Root().AddFolder(QStringLiteral("net")).AddFolder(QStringLiteral("share"));
    memory->Root().AddFolder(QStringLiteral("work"));
    memory->SetRemoteMount(QStringLiteral("/net"));
    memory->OnParse = [](const QString& pName) {
        if (pName.startsWith(QLatin1String("/net")))
            std::this_thread::sleep_for(kHang);
    };
    const pf::TScopedPlatform platform{std::unique_ptr<pf::IPlatform>(memory)};

    TKivShellLink link;
    link.PathChanged(nullptr, TKivItemIdList::Create(QStringLiteral("/work")));
    TKivOpenSaveComboBox combo;
    combo.SetShellLink(&link);
    combo.show();
    bench::WaitUntil([] { return HelperPoolIdle(); }, std::chrono::seconds(10));

    bench::TStallMeter meter;
    const auto submitted = bench::TLoopClock::now();
    meter.Start();
    bench::RunInLoop([&] {
        combo.SetEditText(QStringLiteral("/net/share/report.txt"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&combo, &enter);
    });
    bench::WaitUntil([] { return HelperPoolIdle(); }, std::chrono::seconds(10));
    // The share's answer took its time, on the helper pool.
    const double answered = bench::Millis(bench::TLoopClock::now() - submitted);
    bench::Serve(std::chrono::milliseconds(20));
    const double ours = meter.Stop();

    meter.Start();
    bench::RunInLoop(
        [] { TKivItemIdList::Parse(QStringLiteral("/net/share/plan.txt"))->IsInvalid(); });
    bench::Serve(std::chrono::milliseconds(20));
    const double baseline = meter.Stop();

    std::printf("BENCH combo_hung_path_answer %.1f ms\n", answered);
    std::printf("BENCH combo_hung_path_stall %.1f ms\n", ours);
    std::printf("BENCH combo_hung_path_stall_baseline %.1f ms\n", baseline);
    std::printf("RATIO combo_hung_path_stall %.3f\n", ours / baseline);
    std::printf("BENCH combo_hung_path_stall_within_16ms %d bool\n", ours <= 16.0 ? 1 : 0);
    combo.SetShellLink(nullptr);
    return 0;
}
