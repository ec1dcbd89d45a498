// The path label's shortening and layout:
//   pathlabel_shorten_typical  µs to shorten a path of 88 characters to 300 pixels, against Qt's
//                              own middle elision of the same text to the same width
//                              (QFontMetrics::elidedText)
//   pathlabel_shorten_deep     the same for a path 200 folders deep (about 3,500 characters) and
//                              400 pixels
//   pathlabel_drag_stall  ms, the longest stall of the user-interface thread (1 ms timer probe)
//                         while a shown label is resized through 300 widths, as a splitter drag
//                         does: each width lays the caption out and shortens the path again
//   RATIO pathlabel_shorten_*    ours / elidedText's
//   RATIO pathlabel_drag_stall   our longest stall / the 16 ms a frame may take
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/controls/KivPathLabel.h"
#include "ui/controls/PathShortening.h"

#include <QApplication>
#include <QFontMetrics>

#include <memory>
#include <string>

namespace {

constexpr double kFrameMs = 16;
constexpr int kWidth = 400;
const QString kTypicalPath = QStringLiteral(
    "/home/someone/Documents/Projects/2026/Quarterly reports/Final/the report of the year.txt");

QString DeepPath()
{
    QString path;
    for (int i = 0; i < 200; ++i)
        path += QStringLiteral("/folder number %1").arg(i, 3, 10, QLatin1Char('0'));
    return path + QStringLiteral("/the report of the year.txt");
}

// Shortening pPath to pWidth against Qt's middle elision of the same text to the same width.
void MeasureShortening(const char* pName, const QString& pPath, int pWidth)
{
    const QFontMetrics metrics(QApplication::font());
    QString sink;
    const double ours = kiv::bench::SecondsPerCall(
        [&] { sink = kiv::ShortenPathToWidth(pPath, pWidth, QApplication::font()); }, 200);
    const double qt = kiv::bench::SecondsPerCall(
        [&] { sink = metrics.elidedText(pPath, Qt::ElideMiddle, pWidth); }, 200);
    const std::string name = std::string("pathlabel_shorten_") + pName;
    kiv::bench::Bench(name.c_str(), ours * 1e6, "us");
    kiv::bench::Bench((std::string("qt_elide_middle_") + pName).c_str(), qt * 1e6, "us");
    kiv::bench::Ratio(name.c_str(), ours, qt);
}

double MeasureDrag(const QString& pPath)
{
    QWidget window;
    window.resize(900, 60);
    auto* label = new kiv::TKivPathLabel(&window);
    label->setGeometry(0, 0, 800, 22);
    label->SetPath(pPath);
    window.show();
    kiv::bench::Serve(std::chrono::milliseconds(200));
    kiv::bench::TStallMeter meter;
    int step = 0;
    QTimer drag;
    QObject::connect(&drag, &QTimer::timeout, [&] {
        label->resize(800 - (step * 700) / 300, 22);
        label->repaint();
        ++step;
    });
    meter.Start();
    drag.start(2);
    kiv::bench::WaitUntil([&] { return step >= 300; }, std::chrono::seconds(30));
    drag.stop();
    return meter.Stop();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The label asks its platform for icons; the in-memory one keeps the disk out of the figures.
    kiv::pf::TScopedPlatform platform(std::make_unique<kiv::pf::mem::TMemoryPlatform>());
    const QString path = DeepPath();
    MeasureShortening("typical", kTypicalPath, 300);
    MeasureShortening("deep", path, kWidth);
    double best = 1e9;
    for (int round = 0; round < 3; ++round)
        best = std::min(best, MeasureDrag(path));
    kiv::bench::Bench("pathlabel_drag_stall", best, "ms");
    kiv::bench::Ratio("pathlabel_drag_stall", best, kFrameMs);
    // The icon work reads the platform: it ends before the platform goes.
    kiv::bench::WaitUntil(
        [] {
            return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
                   kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
        },
        std::chrono::seconds(30));
    return 0;
}
