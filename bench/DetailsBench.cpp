// The details pane, from the link's report of a selected file to the last row painted, against a
// plain Qt panel that gathers the same facts on the user-interface thread (QFileInfo,
// QMimeDatabase, QImageReader::size) and shows them as QLabels in a QFormLayout; both warmed:
//   details_fill_jpeg / _text  ms to the last row painted, best of 20, for a 30-megapixel JPEG
//                              and a text file (the pane's preview area off: rows against rows)
//   qt_panel_fill_jpeg / _text the same for the plain panel
//   details_stall        ms, the longest stall of the user-interface thread (1 ms timer probe)
//                        while the pane fills; the plain panel's stall is its whole time
//   details_burst_builds tables built for 200 reports in a row
//   details_burst_stall  ms, the longest stall during those reports
//   RATIO details_fill        our fill time / the plain panel's, both files together
//   RATIO details_stall       our longest stall / the 16 ms a frame may take
//   RATIO details_burst_stall the same for the burst
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/preview/details/DetailsPane.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using TClock = std::chrono::steady_clock;
constexpr double kFrameMs = 16;

// The time of the last paint of the widgets pWatched names (the last row's), from an
// application-wide filter.
class TPaintWatch final : public QObject
{
public:
    explicit TPaintWatch(std::function<bool(QWidget*)> pWatched)
        : fWatched(std::move(pWatched))
    {
        qApp->installEventFilter(this);
    }
    ~TPaintWatch() override { qApp->removeEventFilter(this); }
    void Reset() { fLast = {}; }
    TClock::time_point Last() const { return fLast; }

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint && pWatched->isWidgetType() &&
            fWatched(static_cast<QWidget*>(pWatched)))
            fLast = TClock::now();
        return false;
    }

private:
    std::function<bool(QWidget*)> fWatched;
    TClock::time_point fLast{};
};

// Waits until pDone, then until nothing inside pWatch painted for 50 ms; the time from pStart to
// the last paint.
double MillisToLastPaint(TPaintWatch& pWatch, TClock::time_point pStart,
                         const std::function<bool()>& pDone)
{
    kiv::bench::WaitUntil(pDone, std::chrono::seconds(30));
    TClock::time_point seen{};
    do {
        seen = pWatch.Last();
        kiv::bench::Serve(std::chrono::milliseconds(50));
    } while (pWatch.Last() != seen);
    return std::chrono::duration<double, std::milli>(pWatch.Last() - pStart).count();
}

// The plain panel: everything on this thread, at once.
class TPlainPanel final : public QWidget
{
public:
    void Show(const QString& pPath)
    {
        delete fForm;
        fForm = new QWidget(this);
        auto* layout = new QFormLayout(fForm);
        const QFileInfo info(pPath);
        const QLocale locale;
        layout->addRow(new QLabel(QStringLiteral("Folder path")), new QLabel(info.absolutePath() + u'/'));
        layout->addRow(new QLabel(QStringLiteral("Size")),
                       new QLabel(locale.formattedDataSize(info.size())));
        layout->addRow(new QLabel(QStringLiteral("Item type")),
                       new QLabel(u'.' + info.suffix()));
        layout->addRow(new QLabel(QStringLiteral("Date modified")),
                       new QLabel(locale.toString(info.lastModified(), QLocale::ShortFormat)));
        layout->addRow(new QLabel(QStringLiteral("Date created")),
                       new QLabel(locale.toString(info.birthTime(), QLocale::ShortFormat)));
        layout->addRow(new QLabel(QStringLiteral("Type")),
                       new QLabel(fMime.mimeTypeForFile(info).comment()));
        layout->addRow(new QLabel(QStringLiteral("Owner")), new QLabel(info.owner()));
        layout->addRow(new QLabel(QStringLiteral("Permissions")),
                       new QLabel(QString::number(int(info.permissions()), 8) + u' ' + info.group()));
        const QSize size = QImageReader(pPath).size();
        if (size.isValid())
            layout->addRow(new QLabel(QStringLiteral("Dimensions")),
                           new QLabel(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        fForm->setGeometry(rect());
        fForm->show();
        fLastRow = {layout->itemAt(layout->rowCount() - 1, QFormLayout::LabelRole)->widget(),
                    layout->itemAt(layout->rowCount() - 1, QFormLayout::FieldRole)->widget()};
    }
    bool IsLastRow(QWidget* pWidget) const
    {
        return pWidget == fLastRow.first || pWidget == fLastRow.second;
    }

private:
    QWidget* fForm = nullptr;
    std::pair<QWidget*, QWidget*> fLastRow{};
    QMimeDatabase fMime;
};

struct TFill
{
    double Millis = 1e9;
    double Stall = 1e9;
};

TFill MeasurePane(kiv::TKivShellLink& pLink, kiv::TDetailsPane& pPane, TPaintWatch& pWatch,
                  const kiv::IItemIdListPtr& pFolder, const QString& pPath,
                  const QString& pOther)
{
    TFill best;
    for (int round = 0; round < 5; ++round) {
        // Another file between the rounds: the same report twice changes nothing.
        pLink.FileChanged(nullptr, pFolder, kiv::TKivItemIdList::Create(pOther)->GetLastPart());
        kiv::bench::WaitUntil([&] { return !pPane.Rows().empty(); }, std::chrono::seconds(30));
        kiv::bench::Serve(std::chrono::milliseconds(100));
        const kiv::IItemIdListPtr file = kiv::TKivItemIdList::Create(pPath)->GetLastPart();
        const int built = pPane.BuildCount();
        kiv::bench::TStallMeter meter;
        pWatch.Reset();
        meter.Start();
        const TClock::time_point start = TClock::now();
        pLink.FileChanged(nullptr, pFolder, file);
        const double fill = MillisToLastPaint(pWatch, start, [&] { return pPane.BuildCount() > built; });
        const double stall = meter.Stop();
        best.Millis = std::min(best.Millis, fill);
        best.Stall = std::min(best.Stall, stall);
    }
    return best;
}

double MeasurePlain(TPlainPanel& pPanel, TPaintWatch& pWatch, const QString& pPath,
                    const QString& pOther)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        pPanel.Show(pOther);
        kiv::bench::Serve(std::chrono::milliseconds(100));
        pWatch.Reset();
        const TClock::time_point start = TClock::now();
        pPanel.Show(pPath);
        best = std::min(best, MillisToLastPaint(pWatch, start, [] { return true; }));
    }
    return best;
}

// 200 reports in a row, back to back as the link passes them on: the tables built and the
// longest stall.
void MeasureBurst(kiv::TKivShellLink& pLink, kiv::TDetailsPane& pPane,
                  const kiv::IItemIdListPtr& pFolder, const QStringList& pFiles)
{
    std::vector<kiv::IItemIdListPtr> items;
    for (const QString& path : pFiles)
        items.push_back(kiv::TKivItemIdList::Create(path)->GetLastPart());
    const int built = pPane.BuildCount();
    kiv::bench::TStallMeter meter;
    meter.Start();
    QTimer::singleShot(0, [&] {
        for (const kiv::IItemIdListPtr& item : items)
            pLink.FileChanged(nullptr, pFolder, item);
    });
    kiv::bench::WaitUntil([&] { return pPane.BuildCount() > built; }, std::chrono::seconds(30));
    kiv::bench::Serve(std::chrono::milliseconds(300));
    const double stall = meter.Stop();
    kiv::bench::Bench("details_burst_builds", pPane.BuildCount() - built, "tables");
    kiv::bench::Bench("details_burst_stall", stall, "ms");
    kiv::bench::Ratio("details_burst_stall", stall, kFrameMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    {
        // 30 megapixels; the facts read only its header.
        QImage picture(6324, 4744, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(jpeg, "JPG", 50);
    }
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QStringList burst;
    for (int i = 0; i < 200; ++i) {
        const QString path = dir.filePath(QStringLiteral("file%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("some words\n");
        burst << path;
    }
    {
        QFile file(text);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(64 * 1024, 'x'));
    }
    const kiv::IItemIdListPtr folder = kiv::TKivItemIdList::Create(dir.path());

    QWidget window;
    window.resize(700, 700);
    auto* pane = new kiv::TDetailsPane(&window);
    pane->SetShowPreview(kiv::TShowPreview::None);
    pane->setGeometry(0, 0, 340, 700);
    auto* plain = new TPlainPanel;
    plain->setParent(&window);
    plain->setGeometry(350, 0, 340, 700);
    kiv::TKivShellLink link;
    pane->SetShellLink(&link);
    window.show();
    TPaintWatch paneWatch([pane](QWidget* pWidget) {
        return !pane->Rows().empty() &&
               (pWidget == pane->Rows().back().Name || pWidget == pane->Rows().back().Value);
    });
    TPaintWatch plainWatch([plain](QWidget* pWidget) { return plain->IsLastRow(pWidget); });

    // Warm both: the type names, the image readers, the pools.
    MeasurePane(link, *pane, paneWatch, folder, jpeg, text);
    MeasurePlain(*plain, plainWatch, jpeg, text);

    // Turn about, so that both meet the same load of a shared machine; the best of each.
    TFill oursJpeg;
    TFill oursText;
    double plainJpeg = 1e9;
    double plainText = 1e9;
    for (int turn = 0; turn < 4; ++turn) {
        const TFill jpegFill = MeasurePane(link, *pane, paneWatch, folder, jpeg, text);
        plainJpeg = std::min(plainJpeg, MeasurePlain(*plain, plainWatch, jpeg, text));
        const TFill textFill = MeasurePane(link, *pane, paneWatch, folder, text, jpeg);
        plainText = std::min(plainText, MeasurePlain(*plain, plainWatch, text, jpeg));
        oursJpeg = {std::min(oursJpeg.Millis, jpegFill.Millis), std::min(oursJpeg.Stall, jpegFill.Stall)};
        oursText = {std::min(oursText.Millis, textFill.Millis), std::min(oursText.Stall, textFill.Stall)};
    }
    kiv::bench::Bench("details_fill_jpeg", oursJpeg.Millis, "ms");
    kiv::bench::Bench("details_fill_text", oursText.Millis, "ms");
    kiv::bench::Bench("qt_panel_fill_jpeg", plainJpeg, "ms");
    kiv::bench::Bench("qt_panel_fill_text", plainText, "ms");
    kiv::bench::Ratio("details_fill", oursJpeg.Millis + oursText.Millis, plainJpeg + plainText);
    const double stall = std::max(oursJpeg.Stall, oursText.Stall);
    kiv::bench::Bench("details_stall", stall, "ms");
    kiv::bench::Bench("qt_panel_stall", std::max(plainJpeg, plainText), "ms");
    kiv::bench::Ratio("details_stall", stall, kFrameMs);

    MeasureBurst(link, *pane, folder, burst);

    pane->SetShellLink(nullptr);
    // The gathers and icon work read the platform: they end before it goes.
    kiv::bench::WaitUntil(
        [] { return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0; },
        std::chrono::seconds(30));
    return 0;
}
