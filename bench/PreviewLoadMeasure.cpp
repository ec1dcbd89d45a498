// What the user waits for when the selection lands on a large file: from the link's report of
// the selection to the preview painted, over the Linux platform with the program's own
// previewers, on files made in a private folder:
//   - a log of 600,000 lines, about 50 MB, against what one would write without the control:
//     QFile::readAll, QString::fromUtf8 and QPlainTextEdit::setPlainText, then one event pass;
//     also the longest stall of the user-interface thread (1 ms probe, against the 16 ms a
//     frame may take) and how much the process grew (resident bytes, against 64 MB);
//   - a photograph-like 30-megapixel JPEG (6720 x 4480, about 8 MB), against
//     QImageReader::read at full size; and the stall.
// Times are the best of a few rounds (each with a new control, alternating with the baseline),
// stalls and growth the worst.
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "LinkedPreview.h"
#include "PreviewMeasures.h"
#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/preview/handlers/BuiltInPreviewHandlers.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace kiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kLogLines = 600000;
constexpr QSize kPhotoSize{6720, 4480};
constexpr int kRounds = 3;
constexpr double kFrameMs = 16;
// What a preview may add to the process for a file of any size.
constexpr double kMemoryBoundMb = 64;

// A service's log: time stamps, a worker, a level and a few words; about 85 bytes a line.
void WriteLog(const QString& pPath)
{
    static constexpr std::array<const char*, 6> kWords{"copied file",   "skipped entry",
                                                       "opened folder", "renamed item",
                                                       "hashed block",  "closed handle"};
    QFile file(pPath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray chunk;
    for (int line = 0; line < kLogLines; ++line) {
        chunk += "2026-12-14 " + QByteArray::number(10 + line / 36000 % 14) + ':' +
                 QByteArray::number(line / 600 % 60).rightJustified(2, '0') + ':' +
                 QByteArray::number(line / 10 % 60).rightJustified(2, '0') + '.' +
                 QByteArray::number(line % 1000).rightJustified(3, '0') + " worker-" +
                 QByteArray::number(line % 8) + (line % 97 == 0 ? " WARN " : " INFO ") +
                 kWords[std::size_t(line) % kWords.size()] + " /srv/batch-" +
                 QByteArray::number(line / 500).rightJustified(4, '0') + "/part-" +
                 QByteArray::number(line).rightJustified(7, '0') + ".dat\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

// A photograph as far as its JPEG goes: a sky-like vertical gradient over a ground-like one,
// lit from one side, under sensor noise (which is what keeps a camera's JPEG large and slow to
// decode).
void WritePhoto(const QString& pPath)
{
    QImage image(kPhotoSize, QImage::Format_RGB32);
    std::uint32_t noise = 0x9E3779B9u;
    const int horizon = kPhotoSize.height() * 2 / 5;
    for (int y = 0; y < kPhotoSize.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const bool sky = y < horizon;
        const double depth =
            sky ? double(y) / horizon : double(y - horizon) / (kPhotoSize.height() - horizon);
        for (int x = 0; x < kPhotoSize.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 27) - 16;
            const double light = 0.7 + 0.3 * double(x) / kPhotoSize.width();
            const auto tone = [&](double pBase) {
                return std::clamp(int(pBase * light) + grain, 0, 255);
            };
            line[x] = sky ? qRgb(tone(90 + 80 * depth), tone(140 + 60 * depth), tone(230))
                          : qRgb(tone(110 - 50 * depth), tone(150 - 70 * depth), tone(60));
        }
    }
    image.save(pPath, "JPEG", 85);
}

struct TShown
{
    double Ms = 0;
    double StallMs = 0;
    double GrowthMb = 0;
    bool Shown = true;
};

// Selects pPath through the link of a new, shown control and waits for the outcome and one more
// event pass (the paint it asked for).
TShown ShowOnce(const QString& pPath)
{
    TShown result;
    {
        TLinkedPreview pane;
        Serve(50ms);
        TStallMeter stalls;
        const long long before = ResidentBytes();
        stalls.Start();
        const auto start = TLoopClock::now();
        RunInLoop([&] { pane.Select(pPath); });
        result.Shown = WaitUntil([&] { return pane.Decided(pPath); }, 60s) && pane.Shown(pPath);
        QApplication::processEvents();
        result.Ms = Millis(TLoopClock::now() - start);
        result.StallMs = stalls.Stop();
        result.GrowthMb = double(ResidentBytes() - before) / (1 << 20);
    }
    // The handler's thread unloads through the event loop once the control is gone.
    Serve(200ms);
    return result;
}

// The text as one would show it without the control, on a shown QPlainTextEdit.
double PlainTextEditMs(const QString& pPath)
{
    QPlainTextEdit edit;
    edit.resize(TLinkedPreview::kPaneSize);
    edit.setReadOnly(true);
    edit.show();
    Serve(50ms);
    const auto start = TLoopClock::now();
    QFile file(pPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    edit.setPlainText(QString::fromUtf8(file.readAll()));
    QApplication::processEvents();
    return Millis(TLoopClock::now() - start);
}

double FullDecodeMs(const QString& pPath)
{
    const auto start = TLoopClock::now();
    QImageReader reader(pPath);
    const QImage image = reader.read();
    return image.isNull() ? 0.0 : Millis(TLoopClock::now() - start);
}

struct TCompared
{
    TShown Ours{std::numeric_limits<double>::max(), 0, 0, true};
    double BaselineMs = std::numeric_limits<double>::max();
};

// Our rounds alternate with the baseline's, so that both meet the same load of a shared machine.
TCompared Compare(const QString& pPath, double (*pBaselineMs)(const QString&))
{
    TCompared compared;
    for (int round = 0; round < kRounds; ++round) {
        const TShown shown = ShowOnce(pPath);
        compared.Ours.Ms = std::min(compared.Ours.Ms, shown.Ms);
        compared.Ours.StallMs = std::max(compared.Ours.StallMs, shown.StallMs);
        compared.Ours.GrowthMb = std::max(compared.Ours.GrowthMb, shown.GrowthMb);
        compared.Ours.Shown = compared.Ours.Shown && shown.Shown;
        compared.BaselineMs = std::min(compared.BaselineMs, pBaselineMs(pPath));
    }
    return compared;
}

void Report(const char* pName, const TShown& pShown, double pBaselineMs)
{
    if (!pShown.Shown)
        std::printf("# %s: the preview did not show the file\n", pName);
    Bench(pName, pShown.Ms, "ms");
    Ratio(pName, pShown.Ms, pBaselineMs);
    const std::string stall = std::string(pName) + "_stall";
    Bench(stall.c_str(), pShown.StallMs, "ms");
    Ratio(stall.c_str(), pShown.StallMs, kFrameMs);
}

} // namespace
} // namespace kiv::bench

void MeasurePreviewLoads()
{
    using namespace kiv::bench;
    const kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
    kiv::pf::lnx::InstallPreviewHandlers(kiv::pf::Platform(),
                                         std::make_unique<kiv::ui::TBuiltInPreviewHandlers>());
    const QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("transfer.log"));
    const QString photo = folder.filePath(QStringLiteral("harbour.jpg"));
    WriteLog(log);
    WritePhoto(photo);
    std::printf("# %s: %.1f MB; %s: %.1f MB\n", qPrintable(log), QFile(log).size() / 1e6,
                qPrintable(photo), QFile(photo).size() / 1e6);

    const TCompared text = Compare(log, &PlainTextEditMs);
    Report("preview_text_50mb", text.Ours, text.BaselineMs);
    Bench("preview_text_50mb_memory", text.Ours.GrowthMb, "MB");
    Ratio("preview_text_50mb_memory", text.Ours.GrowthMb, kMemoryBoundMb);

    const TCompared jpeg = Compare(photo, &FullDecodeMs);
    Report("preview_jpeg_30mp", jpeg.Ours, jpeg.BaselineMs);
}
