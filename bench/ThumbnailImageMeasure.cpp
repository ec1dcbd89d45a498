// The thumbnail under the folder tree while the selection walks down a folder of 12-megapixel
// photographs, 200 steps 10 ms apart (a held arrow key at a fast repeat rate), as the window
// drives it through its shell link. Figures:
//   - how many extractions ran (a work item that reached its work; the others were dropped);
//   - whether the last photograph alone was shown;
//   - the longest stall of the user-interface thread (1 ms probe), against the 16 ms bound;
//   - the time from the last step to its picture, against decoding that file with a scaled
//     QImageReader (setScaledSize to the thumbnail's size), which is what one would write
//     without the control; and that time split into the wait for the selection to rest (the
//     price of decoding only the last photograph) and the request's own way to the picture.
// Each of 5 rounds starts with an empty thumbnail cache; the medians (the worst for counts and
// stalls) are printed.
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "SelectionCommandsMeasures.h"
#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/ThreadingHooks.h"
#include "core/threading/ThreadPool.h"
#include "core/thumbnail/KivShellThumbnail.h"
#include "ui/controls/KivThumbnailImage.h"

#include <QImageReader>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace kiv::bench {
namespace {

// The thumbnail control's size in the window: the tree's width, 113 px high.
constexpr QSize kControlSize{217, 113};
constexpr int kSteps = 200;
constexpr std::chrono::milliseconds kStepInterval{10};
constexpr int kRounds = 5;

// A work item passed through unchanged but for counting the items that reach their work.
class TCountedItem final : public IWorkItem
{
public:
    TCountedItem(IWorkItemPtr pItem, std::shared_ptr<std::atomic<int>> pRan)
        : fItem(std::move(pItem))
        , fRan(std::move(pRan))
    {
    }
    void Terminate() noexcept override { fItem->Terminate(); }
    TWorkDoneEvent GetOnWorkDone() const override { return fItem->GetOnWorkDone(); }
    void SetOnWorkDone(TWorkDoneEvent pEvent) override { fItem->SetOnWorkDone(std::move(pEvent)); }
    std::intptr_t GetTag() const override { return fItem->GetTag(); }
    void DoWork() override
    {
        fRan->fetch_add(1);
        fItem->DoWork();
    }
    void Finished() override { fItem->Finished(); }
    void SetStatus(TTaskStatus pStatus) override { fItem->SetStatus(pStatus); }
    QString ClassName() const override { return fItem->ClassName(); }
    TTaskStatus GetStatus() override { return fItem->GetStatus(); }
    void WaitFor() override { fItem->WaitFor(); }

private:
    const IWorkItemPtr fItem;
    // Shared: a dropped item may leave the queue after the pool that counted it went.
    const std::shared_ptr<std::atomic<int>> fRan;
};

// The thumbnail pool, counting what its workers run.
class TCountingPool final : public IWorkerThreadPool
{
public:
    explicit TCountingPool(IWorkerThreadPoolPtr pPool)
        : fPool(std::move(pPool))
    {
    }
    void AddWorkItem(const IWorkItemPtr& pItem, TPriority pPriority) override
    {
        fPool->AddWorkItem(std::make_shared<TCountedItem>(pItem, fRan), pPriority);
    }
    void AddWorkItems(const std::vector<IWorkItemPtr>& pItems, TPriority pPriority) override
    {
        for (const IWorkItemPtr& item : pItems)
            AddWorkItem(item, pPriority);
    }
    bool ContainsWorkItemIf(const std::function<bool(const IWorkItem&)>& pMatch) const override
    {
        return fPool->ContainsWorkItemIf(pMatch);
    }
    void Dispose() override { fPool->Dispose(); }
    bool Paused() const override { return fPool->Paused(); }
    void SetPaused(bool pPaused) override { fPool->SetPaused(pPaused); }

    int Ran() const { return fRan->load(); }

private:
    const IWorkerThreadPoolPtr fPool;
    const std::shared_ptr<std::atomic<int>> fRan = std::make_shared<std::atomic<int>>(0);
};

// A photograph-like 4000 x 3000 picture: a diagonal gradient between two colours under sensor
// noise, so that the JPEG is as large and as slow to decode as a camera's.
QImage Photograph(QColor pFrom, QColor pTo, std::uint32_t pSeed)
{
    constexpr int kWidth = 4000;
    constexpr int kHeight = 3000;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::uint32_t state = pSeed | 1u;
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const double t = (double(x) / kWidth + double(y) / kHeight) / 2;
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state % 25) - 12;
            const auto channel = [&](int pA, int pB) {
                return std::clamp(int(pA + (pB - pA) * t) + noise, 0, 255);
            };
            line[x] = qRgb(channel(pFrom.red(), pTo.red()), channel(pFrom.green(), pTo.green()),
                           channel(pFrom.blue(), pTo.blue()));
        }
    }
    return image;
}

QColor MeanColour(const QImage& pImage)
{
    return pImage.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
}

bool SameColour(QColor pA, QColor pB)
{
    return std::abs(pA.red() - pB.red()) < 12 && std::abs(pA.green() - pB.green()) < 12 &&
           std::abs(pA.blue() - pB.blue()) < 12;
}

// The same file decoded as one would without the control: a scaled read to the size the
// thumbnail shows at.
QImage BaselineDecode(const QString& pPath, QSize pBox)
{
    QImageReader reader(pPath);
    reader.setScaledSize(reader.size().scaled(pBox, Qt::KeepAspectRatio));
    return reader.read();
}

// The time the control queues its request, from the line it writes then: the end of its wait
// for the selection to rest. Installed for its lifetime.
class TRequestClock
{
public:
    TRequestClock()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tovaline.debug.debug=true"));
        fPrevious = threading::SetDebugSink([this](const QString& pLine) {
            // Only the user-interface thread writes this line.
            if (pLine.contains(QLatin1String("Query Thumbnail with size")))
                fLast = TLoopClock::now();
        });
    }
    ~TRequestClock()
    {
        threading::SetDebugSink(fPrevious);
        QLoggingCategory::setFilterRules(QString());
    }
    TRequestClock(const TRequestClock&) = delete;
    TRequestClock& operator=(const TRequestClock&) = delete;

    TLoopClock::time_point Last() const { return fLast; }

private:
    threading::TDebugSink fPrevious;
    TLoopClock::time_point fLast{};
};

struct TRound
{
    int Ran = 0;
    bool OnlyLastShown = false;
    double StallMs = 0;
    double LastChangeToPictureMs = 0;
    // Of that, the wait for the selection to rest, and the request's own way to the picture.
    double SettleMs = 0;
    double RequestToPictureMs = 0;
    double BaselineMs = 0;
};

double Median(std::vector<double> pValues)
{
    std::sort(pValues.begin(), pValues.end());
    return pValues[pValues.size() / 2];
}

class TThumbnailBurst
{
public:
    explicit TThumbnailBurst(const QTemporaryDir& pDir)
        : fDir(pDir)
    {
        const QColor colours[][2] = {{QColor(20, 40, 120), QColor(230, 200, 60)},
                                     {QColor(120, 20, 30), QColor(240, 240, 220)},
                                     {QColor(10, 90, 30), QColor(150, 220, 250)},
                                     {QColor(60, 60, 60), QColor(250, 140, 40)}};
        for (int i = 0; i < 4; ++i) {
            const QString path = fDir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            Photograph(colours[i][0], colours[i][1], std::uint32_t(i + 1)).save(path, "JPEG", 90);
            fPhotos.push_back(path);
        }
        // The last step goes to a photograph no step before touched: its thumbnail is made
        // afresh, not found in the cache.
        fLast = fDir.filePath(QStringLiteral("last.jpg"));
        Photograph(QColor(200, 30, 160), QColor(30, 200, 200), 99).save(fLast, "JPEG", 90);
        fFolder = TKivItemIdList::Create(fDir.path());
        // The list has its items' lists ready when it reports a selection.
        for (const QString& path : fPhotos)
            fFiles.push_back(TKivItemIdList::Create(path)->GetLastPart());
        fLastFile = TKivItemIdList::Create(fLast)->GetLastPart();
    }

    TRound Run(int pRound)
    {
        // An empty cache per round: every thumbnail is decoded from its photograph.
        qputenv("XDG_CACHE_HOME", fDir.filePath(QStringLiteral("cache%1").arg(pRound)).toUtf8());
        QWidget window;
        TKivThumbnailImage image(&window);
        image.setGeometry(QRect(QPoint(0, 0), kControlSize));
        const auto pool = std::make_shared<TCountingPool>(TThumbnailThreadPool::Instance());
        image.SetThreadPool(pool);
        TKivShellLink link;
        image.SetShellLink(&link);
        int shown = 0;
        TLoopClock::time_point shownAt{};
        image.OnProgress = [&](TKivThumbnailImage& pSender, TKivProgressStage pStage, int, bool,
                               const QRect&, const QString&) {
            if (pStage == TKivProgressStage::psEnding && !pSender.IsEmpty()) {
                ++shown;
                shownAt = TLoopClock::now();
            }
        };
        window.resize(kControlSize);
        window.show();
        // Shown and painted once before the steps: the window's first paint is not ours.
        WaitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                  std::chrono::seconds(5));
        Serve(std::chrono::milliseconds(200));

        TRequestClock requests;
        TStallMeter stalls;
        stalls.Start();
        const TLoopClock::time_point lastStep = Walk(link);
        const bool done = WaitUntil([&] { return shownAt > lastStep && image.Path() == fLast; },
                                    std::chrono::seconds(30));
        // A little longer: a late picture would show now.
        Serve(std::chrono::milliseconds(100));

        TRound round;
        round.StallMs = stalls.Stop();
        round.Ran = pool->Ran();
        round.LastChangeToPictureMs = done ? Millis(shownAt - lastStep) : 30000.0;
        round.SettleMs = Millis(requests.Last() - lastStep);
        round.RequestToPictureMs = Millis(shownAt - requests.Last());
        const QImage expected = BaselineDecode(fLast, kControlSize);
        round.OnlyLastShown = done && shown == 1 && !image.IsEmpty() &&
                              SameColour(MeanColour(image.Picture()), MeanColour(expected));
        round.BaselineMs = BaselineMs();
        image.SetShellLink(nullptr);
        return round;
    }

    // The selection walks the photographs, kSteps steps kStepInterval apart, the last to the
    // photograph of its own; the time of the last step.
    TLoopClock::time_point Walk(TKivShellLink& pLink)
    {
        int step = 0;
        TLoopClock::time_point lastStep{};
        QTimer steps;
        steps.setTimerType(Qt::PreciseTimer);
        steps.setInterval(kStepInterval);
        QObject::connect(&steps, &QTimer::timeout, [&] {
            const bool last = step == kSteps - 1;
            pLink.FileChanged(nullptr, fFolder,
                              last ? fLastFile : fFiles[std::size_t(step) % fFiles.size()]);
            if (last) {
                lastStep = TLoopClock::now();
                steps.stop();
            }
            ++step;
        });
        steps.start();
        WaitUntil([&] { return step == kSteps; }, std::chrono::seconds(30));
        return lastStep;
    }

    // The median of three scaled decodes of the last photograph.
    double BaselineMs() const
    {
        std::vector<double> decodes;
        for (int i = 0; i < 3; ++i) {
            const auto start = TLoopClock::now();
            const QImage decoded = BaselineDecode(fLast, kControlSize);
            decodes.push_back(decoded.isNull() ? 0 : Millis(TLoopClock::now() - start));
        }
        return Median(decodes);
    }

    // The extraction alone, afresh, on the calling thread: what the control's latency is made of.
    double ExtractionMs()
    {
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            qputenv("XDG_CACHE_HOME", fDir.filePath(QStringLiteral("direct%1").arg(i)).toUtf8());
            const auto start = TLoopClock::now();
            const QImage thumbnail = TKivThumbnailExtractor::GetThumbnailBitmap(
                TKivItemIdList::Create(fLast), kControlSize.width(), kControlSize.height(), true,
                QColor(Qt::white), false);
            times.push_back(thumbnail.isNull() ? 0 : Millis(TLoopClock::now() - start));
        }
        return Median(times);
    }

private:
    const QTemporaryDir& fDir;
    std::vector<QString> fPhotos;
    QString fLast;
    IItemIdListPtr fFolder;
    std::vector<IItemIdListPtr> fFiles;
    IItemIdListPtr fLastFile;
};

} // namespace
} // namespace kiv::bench

void MeasureThumbnailImage()
{
    using namespace kiv::bench;
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    QTemporaryDir dir;
    {
        TThumbnailBurst burst(dir);
        std::vector<double> latency;
        std::vector<double> settle;
        std::vector<double> requestToPicture;
        std::vector<double> baseline;
        int ran = 0;
        bool onlyLast = true;
        double stall = 0;
        for (int round = 0; round < kRounds; ++round) {
            const TRound result = burst.Run(round);
            ran = std::max(ran, result.Ran);
            onlyLast = onlyLast && result.OnlyLastShown;
            stall = std::max(stall, result.StallMs);
            latency.push_back(result.LastChangeToPictureMs);
            settle.push_back(result.SettleMs);
            requestToPicture.push_back(result.RequestToPictureMs);
            baseline.push_back(result.BaselineMs);
        }
        const double extraction = burst.ExtractionMs();
        Bench("thumbnail_extractions_run", ran, "items");
        Bench("thumbnail_only_last_shown", onlyLast ? 1 : 0, "bool");
        Bench("thumbnail_stall", stall, "ms");
        Bench("thumbnail_last_change_to_picture", Median(latency), "ms");
        Bench("thumbnail_settle_wait", Median(settle), "ms");
        Bench("thumbnail_request_to_picture", Median(requestToPicture), "ms");
        Bench("thumbnail_baseline_scaled_decode", Median(baseline), "ms");
        Bench("thumbnail_extraction_alone", extraction, "ms");
        Ratio("thumbnail_last_change", Median(latency), Median(baseline));
        // The request's way alone (extraction, cache, delivery), without the wait for rest.
        Ratio("thumbnail_request_to_picture", Median(requestToPicture), Median(baseline));
        Ratio("thumbnail_stall", stall, 16.0);
    }
    if (hadCache)
        qputenv("XDG_CACHE_HOME", savedCache);
    else
        qunsetenv("XDG_CACHE_HOME");
}
