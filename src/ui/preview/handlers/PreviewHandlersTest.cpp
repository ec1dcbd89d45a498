/*
 * Exercises the built-in preview handlers: text decoding, SVG, HTML, PDF and picture previews,
 * stopping through the host's stop token, the PDF control's render thread, and the names the
 * factory and the platform registry publish. Most handlers are initialized on a separate thread
 * through InitializeOnWorker, as the host does. Their window calls are made on the test's own
 * thread. TStoppingStream plays a host that moves on while a handler reads. TGatedRenders holds
 * the PDF control's renders until the test releases them, so the order of work on the control's
 * thread can be checked.
 */
#include "BuiltInPreviewHandlers.h"
#include "BytesStream.h"
#include "DocumentPreviewer.h"
#include "PageView.h"
#include "PdfControl.h"
#include "PdfRender.h"
#include "PicturePreviewer.h"
#include "PreviewContent.h"
#include "ScopedEnvironment.h"
#include "TextPreviewer.h"
#include "core/platform/IRegistry.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/controls/HighlightableRichEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kiv::ui {
namespace {

using test::TBytesStream;

// Wraps the bytes in an in-memory stream held by shared pointer, the form InitializeWithStream
// takes.
pf::IStreamPtr StreamOf(const QByteArray& pBytes)
{
    return std::make_shared<TBytesStream>(pBytes);
}

// Initialize on a worker thread, as the host's handler thread does.
pf::HResult InitializeOnWorker(pf::IPreviewHandler& pHandler, const QByteArray& pBytes)
{
    // Stays E_FAIL unless the worker assigns it. The join below makes the worker's write visible
    // before it is returned.
    pf::HResult result = pf::E_FAIL;
    std::thread worker(
        [&] { result = pHandler.InitializeWithStream(StreamOf(pBytes), pf::stgm::READ); });
    worker.join();
    return result;
}

// The host moving on while a handler reads: the stream asks its stop source to stop at its first
// read, or at its end (when everything has been read and the handler does its own work).
class TStoppingStream final : public pf::IStream
{
public:
    // pStop is the source the test also holds, so a stop requested here is seen through the token
    // the handler was given.
    TStoppingStream(const QByteArray& pBytes, std::stop_source pStop, bool pAtEnd)
        : fBytes(StreamOf(pBytes))
        , fStop(std::move(pStop))
        , fAtEnd(pAtEnd)
    {
    }
    // Counts every Read call, including one that returned no bytes. Tests compare it with 1 to
    // show that a handler gave up after its first read.
    int Reads = 0;

    pf::HResult Read(void* pBuffer, std::size_t pSize, std::size_t& pRead) override
    {
        ++Reads;
        const pf::HResult result = fBytes->Read(pBuffer, pSize, pRead);
        // The bytes of this read are still returned, and the stop is requested after it. With
        // fAtEnd false the first read already stops. With fAtEnd true only the read that returns 0
        // bytes, the end of the data, stops, so the handler meets the stop in its own work after
        // reading.
        if (!fAtEnd || pRead == 0)
            fStop.request_stop();
        return result;
    }
    pf::HResult Seek(std::int64_t pOffset, pf::SeekOrigin pOrigin,
                     std::uint64_t* pPosition) override
    {
        return fBytes->Seek(pOffset, pOrigin, pPosition);
    }
    pf::HResult Size(std::uint64_t& pSize, bool& pKnown) override
    {
        return fBytes->Size(pSize, pKnown);
    }

private:
    pf::IStreamPtr fBytes;
    std::stop_source fStop;
    bool fAtEnd;
};

// Gives an empty array when the writer cannot encode in pFormat, and any decode of that array then
// fails.
QByteArray Encoded(const QImage& pImage, const char* pFormat)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, pFormat);
    return writer.write(pImage) ? bytes : QByteArray();
}

// A decompression bomb: a real PNG of one pixel whose header claims 50000 x 50000 (10 GB once
// decoded), its checksum made right so that the reader believes it.
QByteArray PngBomb()
{
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    QByteArray png = Encoded(pixel, "png");
    // Signature (8), IHDR length and type (8), then width and height, big-endian.
    const auto putBigEndian = [&png](int pAt, quint32 pValue) {
        // Most significant byte first: index 0 takes bits 31 to 24 of pValue.
        for (int index = 0; index < 4; ++index)
            png[pAt + index] = char(pValue >> (24 - 8 * index));
    };
    // The width sits at 8 + 4 + 4 = 16 and the height four bytes later, at 20.
    putBigEndian(16, 50000);
    putBigEndian(20, 50000);
    // CRC-32 of the chunk's type and data (PNG's checksum, the zlib one).
    quint32 crc = 0xFFFFFFFFu;
    // The checksum covers the 4-byte chunk type at offset 12 and the 13 bytes of IHDR data, 17
    // bytes in all.
    for (int at = 12; at < 12 + 4 + 13; ++at) {
        crc ^= quint8(png[at]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The final inversion, stored big-endian right after the data at 12 + 4 + 13 = 29, where the
    // chunk's checksum belongs.
    putBigEndian(12 + 4 + 13, ~crc);
    return png;
}

// One A4 page written by Qt's PDF writer into memory.
QByteArray OnePagePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    // A black block over the upper half: the rendered page must show dark pixels there.
    painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
    painter.end();
    return bytes;
}

// Renders for the PDF control that the test lets go: each waits until the test releases it or
// (when it honours stops) until its stop is requested, and tells what happened. Shared with the
// control's render thread, which may outlive the control.
class TGatedRenders final : public std::enable_shared_from_this<TGatedRenders>
{
public:
    // A renderer that honours stops waits on pStop as well as on the release. One that ignores
    // them waits on an empty token, which is never stopped. Both still record whether pStop was
    // requested.
    TPdfControl::TRenderer Renderer(bool pHonoursStop)
    {
        // Capturing self keeps this object alive for as long as the control's render thread holds
        // a copy of the renderer.
        return [self = shared_from_this(), pHonoursStop](const QString& pPath,
                                                         const std::stop_token& pStop,
                                                         std::vector<QImage>& pPages) {
            return self->Render(pPath, pHonoursStop ? pStop : std::stop_token(), pStop, pPages);
        };
    }
    // Waits (up to 10 s) until pCondition holds; called with the lock held.
    bool WaitUntil(const std::function<bool(TGatedRenders&)>& pCondition)
    {
        std::unique_lock lock(fLock);
        // Gives false after 10 s without the condition, so a hang fails the check instead of
        // blocking the test.
        return fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return pCondition(*this); });
    }
    void Release()
    {
        const std::scoped_lock lock(fLock);
        // Releases the render that waits now and every later one: fReleased is never reset.
        fReleased = true;
        fChanged.notify_all();
    }

    // guarded by fLock
    QStringList Started;
    QStringList Stopped;
    QStringList Finished;
    // Running counts the renders inside Render now, and MostRunning the highest that count has
    // reached, so a MostRunning of 1 shows that no two renders overlapped.
    int Running = 0;
    int MostRunning = 0;

private:
    bool Render(const QString& pPath, const std::stop_token& pWaitStop,
                const std::stop_token& pStop, std::vector<QImage>& pPages)
    {
        std::unique_lock lock(fLock);
        Started << pPath;
        // The increment and the maximum run under fLock, so two renders entering together would
        // both be counted.
        MostRunning = std::max(MostRunning, ++Running);
        fChanged.notify_all();
        // The stop-aware wait of condition_variable_any returns once fReleased holds or pWaitStop
        // is requested. With an empty token only Release ends it.
        fChanged.wait(lock, pWaitStop, [this] { return fReleased; });
        // Checked against the real token even when the wait ignored it, so a stop that came while
        // the render hung is still recorded.
        if (pStop.stop_requested())
            Stopped << pPath;
        QImage page(8, 8, QImage::Format_RGB32);
        // The path rides in the image's text, so the test can tell which source a page the view
        // shows came from.
        page.setText(QStringLiteral("path"), pPath);
        pPages.push_back(page);
        --Running;
        Finished << pPath;
        fChanged.notify_all();
        // Always reports success: whether the pages are shown is left to the control's own stop
        // and generation checks.
        return true;
    }

    std::mutex fLock;
    std::condition_variable_any fChanged;
    bool fReleased = false; // guarded by fLock
};

class PreviewHandlersTest : public QObject
{
    Q_OBJECT

private slots:
    void textEncodings_data();
    void textEncodings();
    void textEncodingErrorFails();
    void textFlowOnWorkerAndUiThread();
    void textStopsAtFiveMebibytes();
    void svgIsRenderedWhenInitialized();
    void htmlLoadsNothingRemote();
    void pdfPageIsRendered();
    void pictureIsDecodedSmallAndFitted();
    void pictureIsDecodedAtTheWindowsSize_data();
    void pictureIsDecodedAtTheWindowsSize();
    void webpPicturePreviews();
    void initializeStopsWhenTheHostMovesOn_data();
    void initializeStopsWhenTheHostMovesOn();
    void pdfControlRendersOneSourceAtATime();
    void pdfControlCloseLeavesAStuckRenderBehind();
    void factoryAndRegistrationNames();
    void registryPublishesTheInstalledHandlers();
};

// The handler decodes as the preview's core decides (its cases in TextEncodingTest), in the
// user's language.
void PreviewHandlersTest::textEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("text");
    // Holds characters beyond Latin-1, so each encoding row has to decode more than ASCII.
    const QString accented = QStringLiteral("Gr\u00FC\u00DFe \u20AC");
    QTest::newRow("utf-8") << accented.toUtf8() << int(TTextEncoding::Utf8) << accented;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + accented.toUtf8()
                               << int(TTextEncoding::Utf8Bom) << accented;
    QByteArray utf16le("\xFF\xFE", 2);
    // UTF-16 little-endian by hand: a byte order mark, then the low byte of each code unit first.
    // Every character here fits in one unit.
    for (QChar c : accented)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("utf-16 le") << utf16le << int(TTextEncoding::Utf16LE) << accented;
    QByteArray utf16be("\xFE\xFF", 2);
    // The same characters with the high byte first after a big-endian byte order mark.
    for (QChar c : accented)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    QTest::newRow("utf-16 be") << utf16be << int(TTextEncoding::Utf16BE) << accented;
    // Not UTF-8: the code page of the user's language (English here).
    QTest::newRow("windows-1252") << QByteArray("caf\xE9 \x93na\xEFve\x94 cr\xE8me")
                                  << int(TTextEncoding::AnsiCodePage)
                                  << QStringLiteral("caf\u00E9 \u201Cna\u00EFve\u201D cr\u00E8me");
}

void PreviewHandlersTest::textEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, text);
    // The default locale is restored before the comparisons, because a failing QCOMPARE returns
    // and would otherwise leave English set for the tests after it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TTextPreviewer handler;
    const pf::HResult result = InitializeOnWorker(handler, bytes);
    QLocale::setDefault(before);
    QCOMPARE(result, pf::S_OK);
    QCOMPARE(int(handler.Encoding()), encoding);
    QCOMPARE(handler.Text(), text);
}

void PreviewHandlersTest::textEncodingErrorFails()
{
    // A byte order mark promises UTF-16; a lone surrogate breaks that promise.
    TTextPreviewer handler;
    QCOMPARE(InitializeOnWorker(handler, QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6)), pf::E_FAIL);
    // On failure nothing decoded is kept.
    QVERIFY(handler.Text().isEmpty());
}

void PreviewHandlersTest::textFlowOnWorkerAndUiThread()
{
    QWidget host;
    host.resize(400, 300);
    auto handler = std::make_shared<TTextPreviewer>();
    QCOMPARE(InitializeOnWorker(*handler, "first line\r\nsecond line\r\n"), pf::S_OK);

    // Widgets belong to the user-interface thread: from a worker the window calls are refused
    // and make nothing.
    pf::HResult fromWorker = pf::S_OK;
    // Called from a thread other than the application's, SetWindow is answered RPC_E_WRONG_THREAD.
    std::thread([&] { fromWorker = handler->SetWindow(&host, QRect(0, 0, 400, 300)); }).join();
    QCOMPARE(fromWorker, RPC_E_WRONG_THREAD);
    QVERIFY(!host.findChild<THighlightableRichEdit*>());

    QCOMPARE(handler->SetWindow(&host, QRect(0, 0, 400, 300)), pf::S_OK);
    // The colour set through the visuals before DoPreview shows up as the editor's Base colour.
    QCOMPARE(handler->Visuals()->SetBackgroundColor(Qt::yellow), pf::S_OK);
    QCOMPARE(handler->DoPreview(), pf::S_OK);
    auto* editor = host.findChild<THighlightableRichEdit*>();
    QVERIFY(editor);
    // The content prepared on the handler's thread is the one shown: handed over, not rebuilt.
    QVERIFY(handler->Content());
    QCOMPARE(editor->Content(), handler->Content());
    // CRLF line ends come out as LF. The trailing newline leaves an empty third line, so LineCount
    // is 3.
    QCOMPARE(editor->Text(), QStringLiteral("first line\nsecond line\n"));
    QCOMPARE(editor->Content()->LineCount(), qsizetype(3));
    QCOMPARE(editor->palette().color(QPalette::Base), QColor(Qt::yellow));
    QCOMPARE(handler->SetRect(QRect(10, 10, 200, 100)), pf::S_OK);
    // SetRect moves the editor to exactly the rectangle it is given.
    QCOMPARE(editor->geometry(), QRect(10, 10, 200, 100));

    QCOMPARE(handler->Unload(), pf::S_OK);
    // Unload removes the editor from the host and drops the prepared content.
    QVERIFY(!host.findChild<THighlightableRichEdit*>());
    QVERIFY(!handler->Content());
    // Nothing to show any more.
    QCOMPARE(handler->DoPreview(), pf::E_UNEXPECTED);
}

void PreviewHandlersTest::textStopsAtFiveMebibytes()
{
    // ASCII up to the limit, then more: the text ends exactly at 5 MiB.
    QByteArray bytes(static_cast<qsizetype>(TTextPreviewer::kMaxBytes), 'a');
    bytes.append("TAIL");
    TTextPreviewer handler;
    QCOMPARE(handler.InitializeWithStream(StreamOf(bytes), pf::stgm::READ), pf::S_OK);
    // The result is exactly kMaxBytes characters because ASCII decodes one byte to one character.
    QCOMPARE(handler.Text().size(), qsizetype(TTextPreviewer::kMaxBytes));
    QVERIFY(!handler.Text().contains(QLatin1String("TAIL")));
    QCOMPARE(int(handler.Encoding()), int(TTextEncoding::Utf8));
}

void PreviewHandlersTest::svgIsRenderedWhenInitialized()
{
    const QByteArray svg = R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
  <rect x="0" y="0" width="40" height="20" fill="#ff0000"/>
</svg>)";
    QWidget host;
    host.resize(300, 300);
    TDocumentPreviewer handler;
    QCOMPARE(InitializeOnWorker(handler, svg), pf::S_OK);
    QCOMPARE(handler.Kind(), TDocumentPreviewer::TKind::Svg);
    QCOMPARE(handler.Pages().size(), std::size_t(1));
    const QImage& image = handler.Pages().front();
    // Rendered large, in the drawing's proportions, in its colour.
    QCOMPARE(image.width(), TDocumentPreviewer::kSvgPixels);
    // The drawing is 40 by 20, so the page is kSvgPixels wide and half of that high.
    QCOMPARE(image.height(), TDocumentPreviewer::kSvgPixels / 2);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0));

    QCOMPARE(handler.SetWindow(&host, QRect(0, 0, 300, 300)), pf::S_OK);
    QCOMPARE(handler.DoPreview(), pf::S_OK);
    auto* view = host.findChild<TPageView*>();
    QVERIFY(view);
    QCOMPARE(view->Pages().size(), std::size_t(1));
    QCOMPARE(view->Layout(), TPageView::TLayout::SinglePage);
    QCOMPARE(handler.Unload(), pf::S_OK);
    QVERIFY(!host.findChild<TPageView*>());

    TDocumentPreviewer broken;
    // Markup that is never closed fails in Initialize, not later in DoPreview.
    QCOMPARE(broken.InitializeWithStream(StreamOf("<svg xmlns=\"http://www.w3.org/2000/svg\"><g"),
                                         pf::stgm::READ),
             pf::E_FAIL);
}

void PreviewHandlersTest::htmlLoadsNothingRemote()
{
    // A local server that any remote fetch from the page would connect to. The stylesheet and one
    // image point at it, the other image at a local file.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    const QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                            "<link rel=\"stylesheet\" href=\"" +
                            base +
                            "/style.css\">"
                            "<script>document.write('SCRIPT RAN')</script></head>"
                            "<body><p>Hello \xC3\xA9t\xC3\xA9</p><img src=\"" +
                            base + "/pixel.png\"><img src=\"file:///etc/hostname\"></body></html>";
    QWidget host;
    host.resize(400, 300);
    // The host is shown so that the browser can be visible and laid out.
    host.show();
    TDocumentPreviewer handler;
    QCOMPARE(InitializeOnWorker(handler, html), pf::S_OK);
    QCOMPARE(handler.Kind(), TDocumentPreviewer::TKind::Html);
    QCOMPARE(handler.SetWindow(&host, QRect(0, 0, 400, 300)), pf::S_OK);
    QCOMPARE(handler.DoPreview(), pf::S_OK);
    auto* browser = host.findChild<QTextBrowser*>();
    QVERIFY(browser);
    QVERIFY(browser->isVisible());
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Hello \u00E9t\u00E9")));
    // The script did not run: its written text is absent.
    QVERIFY(!browser->toPlainText().contains(QLatin1String("SCRIPT RAN")));
    // Laid out and painted: any load it were to start would have begun by now.
    browser->grab();
    // Gives a fetch, had one started, 200 ms to reach the server.
    QTest::qWait(200);
    QVERIFY(!server.hasPendingConnections());
    // Waits 100 ms more; the call returns false when no connection comes.
    QVERIFY(!server.waitForNewConnection(100));
    QCOMPARE(handler.Unload(), pf::S_OK);
}

void PreviewHandlersTest::pdfPageIsRendered()
{
    if (!PdfRenderingAvailable())
        QSKIP("built without Poppler");
    const QByteArray pdf = OnePagePdf();
    QWidget host;
    host.resize(300, 400);
    TDocumentPreviewer handler;
    QCOMPARE(InitializeOnWorker(handler, pdf), pf::S_OK);
    QCOMPARE(handler.Kind(), TDocumentPreviewer::TKind::Pdf);
    QCOMPARE(handler.Pages().size(), std::size_t(1));
    const QImage& page = handler.Pages().front();
    QCOMPARE(page.width(), TDocumentPreviewer::kPdfPageWidth);
    // A4 proportions; dark above, light below.
    QVERIFY(qAbs(page.height() - qRound(page.width() * 297.0 / 210.0)) <= 2);
    // A quarter of the way down is inside the black upper half, and three quarters down is in the
    // white lower half.
    QVERIFY(qGray(page.pixel(page.width() / 2, page.height() / 4)) < 64);
    QVERIFY(qGray(page.pixel(page.width() / 2, page.height() * 3 / 4)) > 192);

    QCOMPARE(handler.SetWindow(&host, QRect(0, 0, 300, 400)), pf::S_OK);
    QCOMPARE(handler.DoPreview(), pf::S_OK);
    auto* view = host.findChild<TPageView*>();
    QVERIFY(view);
    // PDF pages are laid out FitWidth, where the SVG drawing was SinglePage.
    QCOMPARE(view->Layout(), TPageView::TLayout::FitWidth);
    QCOMPARE(handler.Unload(), pf::S_OK);

    // A damaged document fails in Initialize, so the host falls back at once.
    TDocumentPreviewer damaged;
    // The first half of the bytes is a damaged document.
    QCOMPARE(damaged.InitializeWithStream(StreamOf(pdf.left(pdf.size() / 2)), pf::stgm::READ),
             pf::E_FAIL);
}

void PreviewHandlersTest::pictureIsDecodedSmallAndFitted()
{
    QImage picture(4000, 1000, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));

    TPicturePreviewer handler;
    QCOMPARE(InitializeOnWorker(handler, png), pf::S_OK);
    // Without a window, kMaxPixels bounds the longer side: 4000 x 1000 scales to 2048 x 512,
    // keeping 4:1.
    QCOMPARE(handler.Image().size(), QSize(TPicturePreviewer::kMaxPixels, 512));
    QCOMPARE(handler.Image().pixelColor(10, 10), QColor(0, 0, 255));
    QWidget host;
    host.resize(200, 200);
    QCOMPARE(handler.SetWindow(&host, QRect(0, 0, 200, 200)), pf::S_OK);
    QCOMPARE(handler.DoPreview(), pf::S_OK);
    auto* view = host.findChild<TPageView*>();
    QVERIFY(view);
    QCOMPARE(view->Layout(), TPageView::TLayout::SinglePage);
    QCOMPARE(handler.Unload(), pf::S_OK);
    QVERIFY(!host.findChild<TPageView*>());

    TPicturePreviewer notAPicture;
    // Bytes that no image reader recognizes fail in Initialize.
    QCOMPARE(notAPicture.InitializeWithStream(StreamOf("plain words"), pf::stgm::READ), pf::E_FAIL);
    QVERIFY(TPicturePreviewer::MimeTypes().contains(QStringLiteral("image/png")));
    // SVG is left out of the picture types even where an image reader lists it.
    QVERIFY(!TPicturePreviewer::MimeTypes().contains(QStringLiteral("image/svg+xml")));
}

// A host that gives the window first has the picture decoded at the window's size; without it
// the picture is decoded at most kMaxPixels long. A header that promises gigabytes fails.
void PreviewHandlersTest::pictureIsDecodedAtTheWindowsSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QSize>("decoded");
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    const QByteArray jpeg = Encoded(photo, "jpeg");
    QImage icon(100, 50, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    // 3000 x 2000 fitted into 300 x 250 scales by a tenth, to 300 x 200, whose height fits under
    // 250.
    QTest::newRow("photo, window given") << jpeg << QSize(300, 250) << true << QSize(300, 200);
    // Without a window a JPEG decodes straight at the eighth of its size that fits the bound.
    QTest::newRow("photo, window not given") << jpeg << QSize() << true << QSize(1875, 1250);
    // The window is bounded to 2048 x 2048 first, so 3000 x 2000 scales to 2048 x 1365 (2000 *
    // 2048 / 3000 = 1365.3).
    QTest::newRow("photo, window larger than the limit")
        << jpeg << QSize(5000, 4000) << true << QSize(2048, 1365);
    // A 100 x 50 picture fits in the window and keeps its own size.
    QTest::newRow("small picture, never enlarged")
        << Encoded(icon, "png") << QSize(300, 250) << true << QSize(100, 50);
    // A refused decode leaves a null image, whose size is 0 x 0.
    QTest::newRow("bomb, window given") << PngBomb() << QSize(300, 250) << false << QSize(0, 0);
    QTest::newRow("bomb, window not given") << PngBomb() << QSize() << false << QSize(0, 0);
}

void PreviewHandlersTest::pictureIsDecodedAtTheWindowsSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, window);
    QFETCH(bool, shown);
    QFETCH(QSize, decoded);
    QWidget host;
    host.resize(600, 600);
    TPicturePreviewer handler;
    // When a window is given it comes before Initialize, so the decode can use its size.
    if (window.isValid())
        QCOMPARE(handler.SetWindow(&host, QRect(QPoint(), window)), pf::S_OK);
    QCOMPARE(InitializeOnWorker(handler, bytes), shown ? pf::S_OK : pf::E_FAIL);
    QCOMPARE(handler.Image().size(), decoded);
    if (!shown) {
        // The reader believed the header: the handler refused it, not the decoder a broken file.
        QBuffer buffer(&bytes);
        QCOMPARE(QImageReader(&buffer).size(), QSize(50000, 50000));
        return;
    }
    // The window used for showing; for the rows without a window this is the first one the handler
    // sees.
    QCOMPARE(handler.SetWindow(&host, QRect(0, 0, 300, 250)), pf::S_OK);
    QCOMPARE(handler.DoPreview(), pf::S_OK);
    auto* view = host.findChild<TPageView*>();
    QVERIFY(view);
    QCOMPARE(view->Pages().size(), std::size_t(1));
    // The view shows the decoded image at its own size, without rescaling it.
    QCOMPARE(view->Pages().front().size(), decoded);
    QCOMPARE(handler.Unload(), pf::S_OK);
}

void PreviewHandlersTest::webpPicturePreviews()
{
    if (!QImageWriter::supportedImageFormats().contains("webp"))
        QSKIP("no WebP plugin (Debian qt6-image-formats-plugins)");
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("green.webp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Encoded(picture, "webp"));
    file.close();
    QVERIFY(TPicturePreviewer::MimeTypes().contains(QStringLiteral("image/webp")));

    TPicturePreviewer handler;
    pf::HResult result = pf::E_FAIL;
    // InitializeWithFile on a worker, as the host's handler thread would call it.
    std::thread([&] { result = handler.InitializeWithFile(path, pf::stgm::READ); }).join();
    QCOMPARE(result, pf::S_OK);
    QCOMPARE(handler.Image().size(), QSize(64, 32));
    // WebP may encode lossily, so the colour is checked within bounds, not exactly.
    const QColor centre = handler.Image().pixelColor(32, 16);
    QVERIFY2(centre.green() > 120 && centre.red() < 60 && centre.blue() < 60,
             qPrintable(centre.name()));
    QWidget host;
    QCOMPARE(handler.SetWindow(&host, QRect(0, 0, 200, 100)), pf::S_OK);
    QCOMPARE(handler.DoPreview(), pf::S_OK);
    QVERIFY(host.findChild<TPageView*>());
    QCOMPARE(handler.Unload(), pf::S_OK);
}

// Every built-in handler takes the host's stop token and gives up at its next read: one 64 KiB
// read of a 1 MiB file, not sixteen. A PDF that was read whole stops before its pages.
void PreviewHandlersTest::initializeStopsWhenTheHostMovesOn_data()
{
    QTest::addColumn<QString>("clsid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("atEnd");
    // 1 MiB is sixteen 64 KiB reads, so a count of 1 shows that the handler stopped after its
    // first read.
    const QByteArray mebibyte(1 << 20, 'a');
    QTest::newRow("text, while reading")
        << pf::previewids::CLSID_TextPreviewer.ToString() << mebibyte << false;
    QTest::newRow("document, while reading")
        << pf::previewids::CLSID_DocumentPreviewer.ToString() << mebibyte << false;
    QTest::newRow("picture, while reading")
        << pf::previewids::CLSID_ImagePreviewer.ToString() << mebibyte << false;
    // The PDF row exists only in a build with Poppler.
    if (PdfRenderingAvailable())
        QTest::newRow("pdf, before its pages")
            << pf::previewids::CLSID_DocumentPreviewer.ToString() << OnePagePdf() << true;
}

void PreviewHandlersTest::initializeStopsWhenTheHostMovesOn()
{
    QFETCH(QString, clsid);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, atEnd);
    TBuiltInPreviewHandlers factory;
    pf::IPreviewHandlerPtr handler;
    QCOMPARE(factory.Create(*pf::Guid::FromString(clsid), handler), pf::S_OK);
    // Every built-in handler must take a stop token through IPreviewCancellation.
    auto* cancellation = dynamic_cast<pf::IPreviewCancellation*>(handler.get());
    QVERIFY(cancellation);
    std::stop_source stop;
    const auto stream = std::make_shared<TStoppingStream>(bytes, stop, atEnd);
    pf::HResult result = pf::S_OK;
    std::thread([&] {
        // The token is set on the same thread and before Initialize, as the host does.
        cancellation->SetStopToken(stop.get_token());
        result = handler->InitializeWithStream(stream, pf::stgm::READ);
    }).join();
    QCOMPARE(result, E_PREVIEW_CANCELLED);
    // The read count is checked only for the rows stopped while reading; the PDF row reads its
    // whole document.
    if (!atEnd)
        QCOMPARE(stream->Reads, 1);
    QWidget host;
    // Its result is ignored: what matters is that a stopped Initialize leaves nothing to show.
    handler->SetWindow(&host, QRect(0, 0, 100, 100));
    QCOMPARE(handler->DoPreview(), pf::E_UNEXPECTED);
}

// A second source while the first renders: the first is stopped and never shown, the second is
// rendered after it, never beside it.
void PreviewHandlersTest::pdfControlRendersOneSourceAtATime()
{
    const auto renders = std::make_shared<TGatedRenders>();
    QWidget host;
    // This renderer honours stops, so a newer source ends the older render's wait.
    TPdfControl control(&host, renders->Renderer(true));
    QCOMPARE(control.SetSource(QStringLiteral("/first.pdf#view=Fit")), pf::S_OK);
    QVERIFY(renders->WaitUntil(
        [](TGatedRenders& pRenders) { return pRenders.Started.contains(u"/first.pdf"); }));
    // The first render is still waiting. Its stop is requested, it ends without a release, and the
    // control drops its pages. Only then does the second start, which the next wait shows.
    QCOMPARE(control.SetSource(QStringLiteral("/second.pdf")), pf::S_OK);
    QVERIFY(renders->WaitUntil(
        [](TGatedRenders& pRenders) { return pRenders.Started.contains(u"/second.pdf"); }));
    // Only the second render still waits; releasing it lets its pages reach the view.
    renders->Release();
    // QTRY processes events, so the queued delivery from the render thread can run.
    QTRY_COMPARE(control.View()->Pages().size(), std::size_t(1));
    QCOMPARE(control.View()->Pages().front().text(QStringLiteral("path")),
             QStringLiteral("/second.pdf"));
    // The first was stopped, both finished, and at no time did two renders run together.
    QVERIFY(renders->WaitUntil([](TGatedRenders& pRenders) {
        return pRenders.Stopped == QStringList{QStringLiteral("/first.pdf")} &&
               pRenders.Finished.size() == 2 && pRenders.MostRunning == 1;
    }));
}

// Close and the destructor come back while a render that ignores stops hangs (were they to wait,
// this test would never get to release it); the render thread ends later and lets go of all it
// held.
void PreviewHandlersTest::pdfControlCloseLeavesAStuckRenderBehind()
{
    auto renders = std::make_shared<TGatedRenders>();
    {
        QWidget host;
        // This renderer ignores stops, so only Release ends its wait.
        auto control = std::make_unique<TPdfControl>(&host, renders->Renderer(false));
        QCOMPARE(control->SetSource(QStringLiteral("/stuck.pdf")), pf::S_OK);
        QVERIFY(renders->WaitUntil(
            [](TGatedRenders& pRenders) { return !pRenders.Started.isEmpty(); }));
        control->Close();
        // After Close the control has no view and refuses new sources.
        QCOMPARE(control->SetSource(QStringLiteral("/later.pdf")), pf::E_UNEXPECTED);
        // The destructor runs Close a second time while the render still hangs.
        control.reset();
        // The view goes through deleteLater, so it disappears only once events are processed.
        QTRY_VERIFY(!host.findChild<TPageView*>());
    }
    // Nothing has finished yet: the render outlived the control.
    QVERIFY(
        renders->WaitUntil([](TGatedRenders& pRenders) { return pRenders.Finished.isEmpty(); }));
    renders->Release();
    // Close had requested the stop, so the render records it as stopped. The later source was
    // never submitted, so only one render finished.
    QVERIFY(renders->WaitUntil([](TGatedRenders& pRenders) {
        return pRenders.Stopped == QStringList{QStringLiteral("/stuck.pdf")} &&
               pRenders.Finished.size() == 1;
    }));
    // The thread held the renderer, and through it this test's state, until it ended.
    QTRY_COMPARE(renders.use_count(), 1L);
}

void PreviewHandlersTest::factoryAndRegistrationNames()
{
    TBuiltInPreviewHandlers factory;
    pf::IPreviewHandlerPtr handler;
    QCOMPARE(factory.Create(pf::previewids::CLSID_TextPreviewer, handler), pf::S_OK);
    QVERIFY(dynamic_cast<TTextPreviewer*>(handler.get()));
    // The text handler asks to be driven from the user-interface thread.
    QVERIFY(handler->RequiresUiThread());
    QCOMPARE(factory.Create(pf::previewids::CLSID_DocumentPreviewer, handler), pf::S_OK);
    QVERIFY(dynamic_cast<TDocumentPreviewer*>(handler.get()));
    QCOMPARE(factory.Create(pf::previewids::CLSID_ImagePreviewer, handler), pf::S_OK);
    QVERIFY(dynamic_cast<TPicturePreviewer*>(handler.get()));
    // A class id that is not registered fails and leaves the handler empty.
    QCOMPARE(factory.Create(pf::previewids::CLSID_SvgPreviewerOld, handler),
             pf::REGDB_E_CLASSNOTREG);
    QVERIFY(!handler);
    QVERIFY(!factory.IsRegistered(pf::previewids::CLSID_MkvPreviewer));

    bool pdfListed = false;
    for (const pf::PreviewHandlerClass& entry : factory.Classes()) {
        QVERIFY(factory.IsRegistered(entry.Clsid));
        pdfListed = pdfListed || entry.MimeTypes.contains(QStringLiteral("application/pdf"));
    }
    // Every listed class is registered, and a class offers PDF only in a build with Poppler.
    QCOMPARE(pdfListed, PdfRenderingAvailable());

    pf::Guid clsid;
    const pf::HResult progId = factory.ClsidFromProgId(QStringLiteral("AcroPDF.PDF"), clsid);
    // The AcroPDF.PDF name maps to a registered class only when PDF rendering exists.
    QCOMPARE(progId, PdfRenderingAvailable() ? pf::S_OK : pf::CO_E_CLASSSTRING);
    QCOMPARE(factory.IsRegistered(clsid), PdfRenderingAvailable());
    pf::Guid unknown;
    QCOMPARE(factory.ClsidFromProgId(QStringLiteral("Nothing.Here"), unknown),
             pf::CO_E_CLASSSTRING);
    // An unknown name leaves the class id null.
    QVERIFY(unknown.IsNull());
    if (!PdfRenderingAvailable())
        return;

    // The fallback control loads in the background and shows the page when it is ready.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(OnePagePdf());
    file.close();
    QWidget host;
    pf::IPdfControlPtr control;
    QCOMPARE(factory.CreatePdfControl(&host, control), pf::S_OK);
    // Everything after '#' is dropped before the file is read.
    QCOMPARE(control->SetSource(path + QStringLiteral("#view=Fit&pagemode=none&toolbar=0")),
             pf::S_OK);
    QCOMPARE(control->SetLayoutMode(QStringLiteral("SinglePage")), pf::S_OK);
    control->SetVisible(true);
    auto* view = host.findChild<TPageView*>();
    QVERIFY(view);
    // The page comes from the control's render thread, so the test polls until it arrives.
    QTRY_COMPARE(view->Pages().size(), std::size_t(1));
    QCOMPARE(view->Layout(), TPageView::TLayout::SinglePage);
    control->Close();
    // Close hands the view to deleteLater; it goes once events are processed.
    QTRY_VERIFY(!host.findChild<TPageView*>());
}

void PreviewHandlersTest::registryPublishesTheInstalledHandlers()
{
    QTemporaryDir home;
    test::TScopedEnvironment env;
    // A temporary HOME and configuration directory, so the registry written below never touches
    // the user's own.
    env.Set("HOME", home.path().toUtf8());
    env.Set("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    const std::unique_ptr<pf::IPlatform> platform = pf::lnx::CreateLinuxPlatform();
    // A fresh platform has no preview handlers until they are installed.
    QVERIFY(!platform->Previews());
    QVERIFY(
        pf::lnx::InstallPreviewHandlers(*platform, std::make_unique<TBuiltInPreviewHandlers>()));
    QVERIFY(platform->Previews());

    // Each extension names its previewer under "\shellex\" followed by the preview handler
    // interface id.
    const QString key =
        QStringLiteral("\\shellex\\") + pf::previewids::IID_IPreviewHandler.ToString();
    const auto previewer = [&](const char* pExtension) {
        const pf::RegValue value = platform->Registry().GetValue(
            pf::RegistryRoot::ClassesRoot, QString::fromLatin1(pExtension) + key, QString());
        // A missing or non-string value gives an empty string.
        return std::holds_alternative<QString>(value) ? std::get<QString>(value) : QString();
    };
    QCOMPARE(previewer(".txt"), pf::previewids::CLSID_TextPreviewer.ToString());
    QCOMPARE(previewer(".json"), pf::previewids::CLSID_TextPreviewer.ToString());
    QCOMPARE(previewer(".html"), pf::previewids::CLSID_DocumentPreviewer.ToString());
    QCOMPARE(previewer(".svg"), pf::previewids::CLSID_DocumentPreviewer.ToString());
    QCOMPARE(previewer(".png"), pf::previewids::CLSID_ImagePreviewer.ToString());
    // PDF files are routed to the document previewer only in a build with Poppler.
    QCOMPARE(previewer(".pdf"), PdfRenderingAvailable()
                                    ? pf::previewids::CLSID_DocumentPreviewer.ToString()
                                    : QString());
    // An extension no handler claims has no previewer.
    QCOMPARE(previewer(".zzqqxx"), QString());
}

} // namespace
} // namespace kiv::ui

// Creates the application object, which the widgets and queued deliveries in these tests need, and
// runs every slot.
QTEST_MAIN(kiv::ui::PreviewHandlersTest)
#include "PreviewHandlersTest.moc"
