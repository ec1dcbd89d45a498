// The clipboard commands with 100,000 files, each against Qt's own way with URLs in the same run:
//   clipboard_copy_100k        from the paths of the selected files to the clipboard as the copy
//                              command puts them there (the dropped-files block through
//                              IClipboard::SetDataObject, the MIME data the platform's clipboard
//                              builds from it), against QUrl::fromLocalFile, setUrls and
//                              QClipboard::setMimeData.
//   clipboard_copy_read_100k   the same, and then another program's read of the copy as a
//                              uri-list: the platform's clipboard makes each format when it is
//                              first read, so the first figure leaves that work to the reader.
//   clipboard_paste_read_100k  from a uri-list of as many files on the clipboard to the paths a
//                              paste copies (the platform's clipboard read, the dropped files),
//                              against QMimeData::urls() and toLocalFile.
// Times are the user-interface thread's processor time, best of a few rounds; what the previous
// round left on the clipboard is cleared outside the timing. The uri-list of a paste is offered
// as another program's clipboard reaches this one: as bytes, converted when a reader asks (a
// QMimeData given a uri-list would parse it into URLs at once, before any timing).
#include "KivBench.h"
#include "SelectionCommandsMeasures.h"
#include "app/commands/ClipboardCommands.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IPlatform.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <utility>

namespace {

constexpr int kFiles = 100000;
constexpr int kRounds = 5;

// Names as photographs and documents have them: spaces, brackets, now and then an accent, all of
// which a URI escapes.
QStringList FilePaths()
{
    QStringList paths;
    paths.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i)
        paths << QStringLiteral("/home/user/Pictures/%1/IMG_%2 (edited).jpg")
                     .arg(i % 10 == 0 ? QStringLiteral("\u00e9t\u00e9 2024")
                                      : QStringLiteral("2024"))
                     .arg(i, 6, 10, QChar(u'0'));
    return paths;
}

// Another program's clipboard content as the window system hands it over: its bytes by MIME
// type, which QMimeData's readers convert when asked, as they do with the X11 clipboard's.
class TForeignMimeData final : public QMimeData
{
public:
    TForeignMimeData(QString pFormat, QByteArray pBytes)
        : fFormat(std::move(pFormat))
        , fBytes(std::move(pBytes))
    {
    }
    QStringList formats() const override { return {fFormat}; }
    bool hasFormat(const QString& pFormat) const override { return pFormat == fFormat; }

protected:
    QVariant retrieveData(const QString& pFormat, QMetaType) const override
    {
        return pFormat == fFormat ? QVariant(fBytes) : QVariant();
    }

private:
    const QString fFormat;
    const QByteArray fBytes;
};

// Processor seconds of pWork, best of kRounds; pReset runs untimed before each round.
double BestSeconds(const std::function<void()>& pWork, const std::function<void()>& pReset)
{
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        pReset();
        const double start = kiv::bench::ThreadCpuSeconds();
        pWork();
        best = std::min(best, kiv::bench::ThreadCpuSeconds() - start);
    }
    return best;
}

void ClearClipboard()
{
    QGuiApplication::clipboard()->clear();
}

// What another program reads of a copy: the clipboard's uri-list, whose lines are counted.
qsizetype ReadUriList()
{
    return QGuiApplication::clipboard()
        ->mimeData()
        ->data(QStringLiteral("text/uri-list"))
        .count('\n');
}

void MeasureCopy(const QStringList& pPaths)
{
    kiv::pf::IClipboard& clipboard = kiv::pf::Platform().Clipboard();
    const auto copy = [&] {
        clipboard.Empty();
        clipboard.SetDataObject(TClipboardCommands::CopiedFiles(pPaths));
    };
    const auto copyWithUrls = [&] {
        QList<QUrl> urls;
        urls.reserve(pPaths.size());
        for (const QString& path : pPaths)
            urls << QUrl::fromLocalFile(path);
        auto* mime = new QMimeData();
        mime->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    const double ours = BestSeconds(copy, ClearClipboard);
    if (kiv::TClipboardFiles::ParseUriList(
            QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/uri-list")))
            .size() != kFiles)
        std::fprintf(stderr, "clipboard_copy_100k: the files did not reach the clipboard\n");
    const double baseline = BestSeconds(copyWithUrls, ClearClipboard);
    kiv::bench::Bench("clipboard_copy_100k", ours * 1000, "ms");
    kiv::bench::Bench("clipboard_copy_100k_qt_urls", baseline * 1000, "ms");
    kiv::bench::Ratio("clipboard_copy_100k", ours, baseline);

    qsizetype read = 0;
    qsizetype readOfQt = 0;
    const double oursRead = BestSeconds(
        [&] {
            copy();
            read = ReadUriList();
        },
        ClearClipboard);
    const double baselineRead = BestSeconds(
        [&] {
            copyWithUrls();
            readOfQt = ReadUriList();
        },
        ClearClipboard);
    if (read != kFiles || readOfQt != kFiles)
        std::fprintf(stderr, "clipboard_copy_read_100k: %lld lines read, of Qt's %lld\n",
                     static_cast<long long>(read), static_cast<long long>(readOfQt));
    kiv::bench::Bench("clipboard_copy_read_100k", oursRead * 1000, "ms");
    kiv::bench::Bench("clipboard_copy_read_100k_qt_urls", baselineRead * 1000, "ms");
    kiv::bench::Ratio("clipboard_copy_read_100k", oursRead, baselineRead);
}

void MeasurePasteRead(const QStringList& pPaths)
{
    const QByteArray uris = kiv::TClipboardFiles::BuildUriList(pPaths);
    const auto offer = [&uris] {
        QGuiApplication::clipboard()->setMimeData(
            new TForeignMimeData(QStringLiteral("text/uri-list"), uris));
    };
    qsizetype read = 0;
    const double ours = BestSeconds(
        [&] {
            kiv::pf::IDataObjectPtr data;
            kiv::pf::Platform().Clipboard().GetDataObject(data);
            read = data ? TClipboardCommands::PastedFiles(*data).size() : 0;
        },
        offer);
    qsizetype readByQt = 0;
    const double baseline = BestSeconds(
        [&] {
            QStringList paths;
            const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
            paths.reserve(urls.size());
            for (const QUrl& url : urls)
                paths << url.toLocalFile();
            readByQt = paths.size();
        },
        offer);
    if (read != kFiles || readByQt != kFiles)
        std::fprintf(stderr, "clipboard_paste_read_100k: read %lld and %lld paths\n",
                     static_cast<long long>(read), static_cast<long long>(readByQt));
    ClearClipboard();
    kiv::bench::Bench("clipboard_paste_read_100k", ours * 1000, "ms");
    kiv::bench::Bench("clipboard_paste_read_100k_qt_urls", baseline * 1000, "ms");
    kiv::bench::Ratio("clipboard_paste_read_100k", ours, baseline);
}

} // namespace

void MeasureClipboardCommands()
{
    const QStringList paths = FilePaths();
    MeasureCopy(paths);
    if (!qEnvironmentVariableIsSet("COPYONLY"))
        MeasurePasteRead(paths);
}
