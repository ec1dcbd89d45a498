// Change notification: how soon a new file reaches OnChangePIDL on the user-interface thread,
// and how many creations per second get through in a burst, each against raw inotify read by
// one thread in the same run (the floor: the kernel's own delivery).

#include "KivBench.h"
#include "core/idlist/KivItemIdList.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "platform/linux/LinuxPlatform.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using kiv::TKivShellChangeNotifier;
using kiv::TNotificationEvent;

constexpr int kLatencyRounds = 300;
constexpr int kBurst = 100000;

double Millis(TClock::duration pDuration)
{
    return std::chrono::duration<double, std::milli>(pDuration).count();
}

double Percentile(std::vector<double> pValues, double pFraction)
{
    std::sort(pValues.begin(), pValues.end());
    const auto index =
        static_cast<std::size_t>(pFraction * static_cast<double>(pValues.size() - 1));
    return pValues[index];
}

void MakeFile(const std::string& pPath)
{
    // mknod: one creation event and nothing else, so both sides count the same events.
    if (::mknod(pPath.c_str(), S_IFREG | 0644, 0) != 0)
        std::abort();
}

// ---- raw inotify -------------------------------------------------------------------------------

// One thread watching one folder, the cheapest way to learn of a change.
class TRawWatch
{
public:
    explicit TRawWatch(const std::string& pFolder)
        : fFd(::inotify_init1(IN_CLOEXEC))
    {
        ::inotify_add_watch(fFd, pFolder.c_str(), IN_CREATE);
    }
    ~TRawWatch() { ::close(fFd); }
    TRawWatch(const TRawWatch&) = delete;
    TRawWatch& operator=(const TRawWatch&) = delete;

    // Milliseconds from making pPath to reading its event.
    double Latency(const std::string& pPath)
    {
        alignas(inotify_event) char buffer[4096];
        const auto start = TClock::now();
        MakeFile(pPath);
        pollfd event{fFd, POLLIN, 0};
        ::poll(&event, 1, 5000);
        [[maybe_unused]] const ssize_t got = ::read(fFd, buffer, sizeof buffer);
        return Millis(TClock::now() - start);
    }

private:
    int fFd;
};

// Seconds for kBurst creations to be read by one thread.
double RawBurst(const std::string& pFolder)
{
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(fd, pFolder.c_str(), IN_CREATE);
    std::atomic<int> seen{0};
    const auto start = TClock::now();
    std::thread reader([&] {
        alignas(inotify_event) char buffer[65536];
        while (seen.load() < kBurst) {
            pollfd event{fd, POLLIN, 0};
            if (::poll(&event, 1, 2000) <= 0)
                break;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + offset);
                seen += (e->mask & IN_CREATE) != 0 ? 1 : 0;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    });
    for (int i = 0; i < kBurst; ++i)
        MakeFile(pFolder + "/b" + std::to_string(i));
    reader.join();
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    ::close(fd);
    return seconds;
}

// ---- through the notifier ----------------------------------------------------------------------

// A notifier on one folder; counts creations and remembers the last path reported.
class TWatched
{
public:
    explicit TWatched(const std::string& pFolder)
        : fFolder(pFolder)
    {
        fNotifier.OnChangePIDL = [this](TKivShellChangeNotifier&, TNotificationEvent pEvent,
                                        const kiv::IItemIdListPtr& pItem,
                                        const kiv::IItemIdListPtr&) {
            if (pEvent != TNotificationEvent::neFileCreate)
                return;
            ++Creations;
            Last = pItem->Path();
        };
        fNotifier.AddPath(QString::fromStdString(pFolder));
        // The watch is set up in the background: files are made until one is reported.
        for (int i = 0; Creations == 0 && i < 100; ++i) {
            MakeFile(pFolder + "/warm" + std::to_string(i));
            kiv::pf::Ui().WaitFor([this] { return Creations > 0; }, 50ms);
        }
        kiv::pf::Ui().WaitFor([] { return false; }, 100ms);
        Creations = 0;
    }

    // Milliseconds from making pPath until OnChangePIDL reports it.
    double Latency(const std::string& pPath)
    {
        const QString expected = QString::fromStdString(pPath);
        const auto start = TClock::now();
        MakeFile(pPath);
        kiv::pf::Ui().WaitFor([&] { return Last == expected; }, 5s);
        return Millis(TClock::now() - start);
    }

    int Creations = 0;
    QString Last;

private:
    std::string fFolder;
    TKivShellChangeNotifier fNotifier{true};
};

struct TBurst
{
    double Seconds = 0;
    int Delivered = 0;
    double LongestStall = 0; // ms
};

// The longest gap of a 1 ms timer while a writer makes kBurst files and nobody watches: what the
// machine itself costs the user-interface thread.
double BaselineStall(const std::string& pFolder)
{
    double longest = 0;
    auto lastTick = TClock::now();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = TClock::now();
        longest = std::max(longest, Millis(now - lastTick));
        lastTick = now;
    });
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kBurst; ++i)
            MakeFile(pFolder + "/b" + std::to_string(i));
        done = true;
    });
    ticker.start();
    lastTick = TClock::now();
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ticker.stop();
    writer.join();
    return longest;
}

TBurst NotifierBurst(const std::string& pFolder)
{
    TBurst burst;
    TWatched watched(pFolder);
    // A 1 ms timer on the user-interface thread: the longest gap between its ticks is the
    // longest time the thread could not serve its events.
    auto lastTick = TClock::now();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = TClock::now();
        burst.LongestStall = std::max(burst.LongestStall, Millis(now - lastTick));
        lastTick = now;
    });
    const auto start = TClock::now();
    std::thread writer([&] {
        for (int i = 0; i < kBurst; ++i)
            MakeFile(pFolder + "/b" + std::to_string(i));
    });
    ticker.start();
    lastTick = TClock::now();
    auto lastSeen = TClock::now();
    int lastCount = 0;
    while (watched.Creations < kBurst) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (watched.Creations != lastCount) {
            lastCount = watched.Creations;
            lastSeen = TClock::now();
        } else if (TClock::now() - lastSeen > 3s) {
            break; // some were lost (the kernel's queue overflowed)
        }
    }
    burst.Seconds = std::chrono::duration<double>(lastSeen - start).count();
    ticker.stop();
    writer.join();
    burst.Delivered = watched.Creations;
    return burst;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    QTemporaryDir work;
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    const kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
    const std::string root = QFile::encodeName(work.path()).toStdString();
    for (const char* folder :
         {"/raw", "/ours", "/rawburst1", "/rawburst2", "/burst1", "/burst2", "/idle"})
        ::mkdir((root + folder).c_str(), 0755);

    // Interleaved, so that whatever else the machine does weighs on both sides alike.
    std::vector<double> raw;
    std::vector<double> ourLatencies;
    {
        TRawWatch rawWatch(root + "/raw");
        TWatched watched(root + "/ours");
        for (int i = 0; i < kLatencyRounds; ++i) {
            raw.push_back(rawWatch.Latency(root + "/raw/n" + std::to_string(i)));
            ourLatencies.push_back(watched.Latency(root + "/ours/n" + std::to_string(i)));
        }
    }
    // Bursts alternate too; the better of two runs counts on each side.
    const double rawBurst = RawBurst(root + "/rawburst1");
    TBurst ours = NotifierBurst(root + "/burst1");
    const double rawBurst2 = RawBurst(root + "/rawburst2");
    const TBurst ours2 = NotifierBurst(root + "/burst2");
    const double rawBest = std::min(rawBurst, rawBurst2);
    if (ours2.Delivered / ours2.Seconds > ours.Delivered / ours.Seconds)
        ours = ours2;
    ours.LongestStall = std::max(ours.LongestStall, ours2.LongestStall);
    const double idleStall = BaselineStall(root + "/idle");

    using kiv::bench::Bench;
    using kiv::bench::Ratio;
    const double rawMedian = Percentile(raw, 0.5);
    const double rawP99 = Percentile(raw, 0.99);
    const double ourMedian = Percentile(ourLatencies, 0.5);
    const double ourP99 = Percentile(ourLatencies, 0.99);
    Bench("notify_latency_median", ourMedian, "ms");
    Bench("notify_latency_p99", ourP99, "ms");
    Bench("notify_raw_inotify_latency_median", rawMedian, "ms");
    Bench("notify_raw_inotify_latency_p99", rawP99, "ms");
    Ratio("notify_latency_median", ourMedian, rawMedian);
    Ratio("notify_latency_p99", ourP99, rawP99);
    const double ourRate = ours.Delivered / std::max(ours.Seconds, 1e-9);
    const double rawRate = kBurst / std::max(rawBest, 1e-9);
    Bench("notify_burst_events_per_s", ourRate, "events/s");
    Bench("notify_burst_delivered", ours.Delivered, "events");
    Bench("notify_raw_inotify_burst_events_per_s", rawRate, "events/s");
    Bench("notify_burst_ui_longest_stall", ours.LongestStall, "ms");
    Bench("notify_burst_ui_longest_stall_unwatched", idleStall, "ms");
    Ratio("notify_burst_ui_longest_stall", ours.LongestStall, idleStall);
    // Cost per event against the raw reader's.
    Ratio("notify_burst_time_per_event", 1.0 / ourRate, 1.0 / rawRate);
    return 0;
}
