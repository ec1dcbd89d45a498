// The picture preview of a 24-megapixel camera photo (JPEG): decoded for a preview pane of
// 800 x 600 (the window known when Initialize runs) against the decode at the fixed 2048-pixel
// limit (the window not known: what the preview did before it learnt the window's size), both in
// the same run. Processor time of the decoding thread, best of several rounds; and the bytes of
// the decoded picture each keeps.
#include "KivBench.h"
#include "ui/preview/handlers/PicturePreviewer.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>

namespace {

// A photo-like picture: smooth gradients with fine detail, which JPEG keeps in many coefficients.
QByteArray CameraPhoto()
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 6000, 4000);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(220, 170, 90));
    painter.fillRect(photo.rect(), sky);
    painter.setPen(QColor(30, 30, 30));
    for (int line = 0; line < 4000; line += 7)
        painter.drawLine(0, line, 6000, 4000 - line);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(photo);
    return bytes;
}

// The photo as a file in pDir; empty when it could not be written.
QString WritePhoto(const QTemporaryDir& pDir)
{
    const QString path = pDir.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    if (!pDir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(CameraPhoto()) <= 0)
        return QString();
    return path;
}

struct TDecode
{
    double Seconds = 0;
    qint64 Bytes = 0;
};

// Initialize of a new previewer, best of five; pWindow empty: no window given first.
TDecode Measure(const QString& pPath, QWidget& pHost, const QSize& pWindow)
{
    TDecode best{1e9, 0};
    for (int round = 0; round < 5; ++round) {
        kiv::ui::TPicturePreviewer handler;
        if (pWindow.isValid())
            handler.SetWindow(&pHost, QRect(QPoint(), pWindow));
        const double start = kiv::bench::ThreadCpuSeconds();
        if (kiv::pf::Failed(handler.InitializeWithFile(pPath, kiv::pf::stgm::READ)))
            return {};
        best.Seconds = std::min(best.Seconds, kiv::bench::ThreadCpuSeconds() - start);
        best.Bytes = handler.Image().sizeInBytes();
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = WritePhoto(dir);
    if (path.isEmpty())
        return 1;
    QWidget host;
    const TDecode pane = Measure(path, host, QSize(800, 600));
    const TDecode limit = Measure(path, host, QSize());
    if (pane.Bytes == 0 || limit.Bytes == 0)
        return 1;
    kiv::bench::Bench("picture_decode_24mp_pane_800x600", pane.Seconds * 1000, "ms");
    kiv::bench::Bench("picture_decode_24mp_limit_2048", limit.Seconds * 1000, "ms");
    kiv::bench::Ratio("picture_decode_24mp_time", pane.Seconds, limit.Seconds);
    kiv::bench::Bench("picture_decoded_bytes_pane_800x600", double(pane.Bytes), "bytes");
    kiv::bench::Bench("picture_decoded_bytes_limit_2048", double(limit.Bytes), "bytes");
    kiv::bench::Ratio("picture_decoded_bytes", double(pane.Bytes), double(limit.Bytes));
    return 0;
}
