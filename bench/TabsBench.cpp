// The window's folder tabs at start-up and on a click, with 2,000 saved tabs, a quarter of them
// on a network share that never answers (the in-memory platform, its share hanging every look).
//   tabs_startup: the window's tab work (reading memo.ini, the captions, the strip's rows and
//     the layout they change) against reading the same file alone (ReadTabSet); target ≤ 3.
//   tabs_startup_folder_calls: looks at a tab's folder during start-up; must be 0.
//   tabs_dead_click_stall: the longest gap of a 1 ms timer from a click on a tab of the dead
//     share until its message; target ≤ 100 ms.
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "app/settings/settei.h"
#include "app/tabs/TabSet.h"
#include "app/tabs/TabStrip.h"
#include "app/window/MainForm.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace kiv::bench;
namespace pf = kiv::pf;

namespace {

constexpr int kTabs = 2000;

// Every look at a tab's folder is counted; those on the share hang until the end.
class TTabFolders
{
public:
    bool IsTab(const QString& pPath) const
    {
        return pPath.startsWith(QLatin1String("/net")) || pPath.startsWith(QLatin1String("/data"));
    }
    void Touch(const QString& pPath)
    {
        if (!IsTab(pPath))
            return;
        ++fTouches;
        if (!pPath.startsWith(QLatin1String("/net")))
            return;
        std::unique_lock lock(fLock);
        fReleased.wait(lock, [this] { return fRelease; });
    }
    void Release()
    {
        {
            const std::scoped_lock lock(fLock);
            fRelease = true;
        }
        fReleased.notify_all();
    }
    int Touches() const { return fTouches; }
    void ResetTouches() { fTouches = 0; }

private:
    std::atomic<int> fTouches{0};
    std::mutex fLock;
    std::condition_variable fReleased;
    bool fRelease = false; // guarded by fLock
};

bool PoolsIdle()
{
    return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
           kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;

    auto* memory = new pf::mem::TMemoryPlatform();
    int exitCode = 0;
    TTabFolders folders;
    {
        const pf::TScopedPlatform platform{std::unique_ptr<pf::IPlatform>(memory)};
        memory->Root().AddFolder("home").AddFolder("user");
        pf::mem::TMemoryNode& data = memory->Root().AddFolder("data");
        pf::mem::TMemoryNode& share = memory->Root().AddFolder("net").AddFolder("share");
        memory->SetRemoteMount("/net");
        QByteArray lines;
        for (int i = 0; i < kTabs; ++i) {
            const QString name = QStringLiteral("tab%1 with a longer name").arg(i);
            (i % 4 == 0 ? share : data).AddFolder(name);
            lines += (i % 4 == 0 ? "/net/share/" : "/data/") + name.toUtf8() + "\r\n";
        }
        const QString memo = settings.filePath("memo.ini");
        QFile file(memo);
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
            return 1;
        file.close();
        memory->OnParse = [&](const QString& pName) { folders.Touch(pName); };
        memory->OnEnumerate = [&](const QString& pFolder) { folders.Touch(pFolder); };
        memory->OnIconQuery = [&](const QString& pPath) { folders.Touch(pPath); };
        memory->MemoryNetwork().OnProbe = [&](const QString& pPath) { folders.Touch(pPath); };

        const auto windowStart = std::chrono::steady_clock::now();
        TMainForm form(settei::TSettingsFolder(settings.path(), settings.filePath("config"), true),
                       QStringLiteral("/home/user"));
        form.show();
        const double windowStartup = SecondsSince(windowStart);
        WaitUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); },
                  std::chrono::seconds(10));
        WaitUntil([&] { return form.ShellTree() && PoolsIdle(); }, std::chrono::seconds(10));
        Serve(std::chrono::milliseconds(200));
        const int startupTouches = folders.Touches();
        if (form.TabSet().Count() != kTabs)
            return 1;

        // The tab work again, from no tabs to all of them, until the layout has settled; the
        // other side reads the same file.
        const QString empty = settings.filePath("empty.ini");
        QFile emptyFile(empty);
        if (!emptyFile.open(QIODevice::WriteOnly))
            return 1;
        emptyFile.close();
        double ours = 1e9;
        double baseline = 1e9;
        int sink = 0;
        for (int round = 0; round < 7; ++round) {
            form.TabSet().Load(empty);
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const double start = ThreadCpuSeconds();
            form.TabSet().Load(memo);
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            ours = std::min(ours, ThreadCpuSeconds() - start);
            sink += form.TabControl1()->RowCount();
            const double readStart = ThreadCpuSeconds();
            sink += int(settei::ReadTabSet(memo).size());
            baseline = std::min(baseline, ThreadCpuSeconds() - readStart);
        }
        Bench("tabs_window_startup", windowStartup * 1e3, "ms");
        Bench("tabs_startup_tab_work", ours * 1e3, "ms");
        Bench("tabs_startup_read_tab_set", baseline * 1e3, "ms");
        Ratio("tabs_startup", ours, baseline);
        Bench("tabs_startup_folder_calls", startupTouches, "calls");
        if (startupTouches != 0)
            exitCode = 3;

        // A click on a tab of the dead share: the worker hangs in the probe, the check gives up
        // after the network's time-out and the message follows.
        folders.ResetTouches();
        form.TabControl1()->SetTabIndex(-1);
        TTabStrip* strip = form.TabControl1();
        const QPoint tab = strip->TabRect(0).center();
        TStallMeter stall;
        stall.Start();
        const auto clickStart = TLoopClock::now();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, tab, strip->mapToGlobal(tab), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(strip, &event);
        }
        const double clickReturned = Millis(TLoopClock::now() - clickStart);
        const bool told = WaitUntil([&] { return !memory->MemoryDialogs().Shown().empty(); },
                                    std::chrono::seconds(10));
        const double toMessage = Millis(TLoopClock::now() - clickStart);
        const double longest = stall.Stop();
        Bench("tabs_dead_click_returns", clickReturned, "ms");
        Bench("tabs_dead_click_message", toMessage, "ms");
        Bench("tabs_dead_click_stall", longest, "ms");
        if (!told)
            exitCode = 4;
        folders.Release();
        WaitUntil(PoolsIdle, std::chrono::seconds(20));
        QApplication::sendPostedEvents();
        if (sink == 42)
            exitCode = 2;
    }
    return exitCode;
}
