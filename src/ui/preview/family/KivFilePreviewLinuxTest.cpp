// The file preview over the Linux platform and its built-in previewers, with real files in a
// temporary folder and inotify: saving the previewed file shows the new content, and places
// that are no files are never opened.
#include "KivFilePreview.h"

#include "BytesStream.h"
#include "TestDir.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IStream.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/controls/HighlightableRichEdit.h"
#include "ui/preview/handlers/BuiltInPreviewHandlers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <unistd.h>
#include <QTest>

#include <sys/stat.h>

using namespace kiv;

using test::TBytesStream;

// Each test gets a fresh Linux platform, a temporary folder holding log.txt with "first", and a
// shown 300 by 200 preview from init, and cleanup drops them again.
class KivFilePreviewLinuxTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<TKivFilePreview> fPreview;
    // Counts only successful loads, because the handler adds the bool Success as 0 or 1. A failed
    // load never raises it, and tests wait for it to reach a given number.
    int fShown = 0;

    // Opens with Truncate and writes in place, so the watched file itself changes. A failed
    // QVERIFY or QCOMPARE returns from this helper only, not from the calling test.
    void Write(const QString& pName, const QByteArray& pBytes)
    {
        QFile file(fDir->Join(pName));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(pBytes), pBytes.size());
    }

private slots:
    void init()
    {
        // Cleanup tears these down in reverse order: preview, then folder, then platform.
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        pf::lnx::InstallPreviewHandlers(pf::Platform(),
                                        std::make_unique<ui::TBuiltInPreviewHandlers>());
        fDir = std::make_unique<test::TestDir>();
        fDir->CreateFile(QStringLiteral("log.txt"), "first");
        fPreview = std::make_unique<TKivFilePreview>();
        fPreview->resize(300, 200);
        fShown = 0;
        // The handler is set before show() and SetPath, so no load event can come before it.
        fPreview->OnLoadedPreview = [this](TKivFilePreview&,
                                           const TKivFilePreviewLoadedEventArgs& pArgs) {
            fShown += pArgs.Success;
        };
        fPreview->show();
    }
    void cleanup()
    {
        // The preview goes first because it may still watch a file in fDir and use the platform.
        fPreview.reset();
        fDir.reset();
        fPlatform.reset();
    }

    void savingThePreviewedFileShowsItAgain()
    {
        fPreview->SetPath(fDir->Join("log.txt"));
        QTRY_COMPARE(fShown, 1);
        // Waits out kReloadSpacing plus 100 ms, so the save lands after the spacing that began
        // with the first load.
        QTest::qWait(int(TKivFilePreview::kReloadSpacing.count()) + 100);
        Write(QStringLiteral("log.txt"), "second");
        // The 5 s timeout covers the inotify event plus the reload through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(fShown, 2, 5000);
    }

    void savesRightAfterALoadAreShownOnceTheSpacingEnds()
    {
        fPreview->SetPath(fDir->Join("log.txt"));
        QTRY_COMPARE(fShown, 1);
        // Two saves within the spacing: neither is lost, and they make one reload.
        Write(QStringLiteral("log.txt"), "second");
        // The two saves are 200 ms apart, both inside the spacing that began with the load.
        QTest::qWait(200);
        Write(QStringLiteral("log.txt"), "third");
        QTRY_COMPARE_WITH_TIMEOUT(fShown, 2, 5000);
        // Waits past the spacing plus 500 ms to prove that the two saves did not cause a third
        // load.
        QTest::qWait(int(TKivFilePreview::kReloadSpacing.count()) + 500);
        QCOMPARE(fShown, 2);
    }

    // LoadFromStream writes the stream to a temporary file with the given extension. These four
    // are rejected with false, and only ".txt" is accepted.
    void dataThatIsNoFileIsShownFromAPrivateFileThatGoesWithTheNextItem()
    {
        // An extension that would place the file elsewhere is refused before anything is made.
        for (const QString& bad : {QStringLiteral("/../x.txt"), QStringLiteral("."),
                                   QStringLiteral(".a/b"), QStringLiteral("txt")})
            QVERIFY(!fPreview->LoadFromStream(std::make_shared<TBytesStream>("x"), bad));
        QVERIFY(fPreview->LoadFromStream(std::make_shared<TBytesStream>("from memory"),
                                         QStringLiteral(".txt")));
        QTRY_COMPARE(fShown, 1);
        const QString written = fPreview->TempPath();
        QVERIFY(written.endsWith(QLatin1String(".txt")));
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("from memory"));
        // The file sits in a folder under the system temp path whose name ends in this process's
        // id.
        QCOMPARE(QFileInfo(written).absolutePath(), QDir(QDir::tempPath()).filePath(
                                                       QStringLiteral("tovaline-preview-%1").arg(::getpid())));
        // Showing another item must delete the temporary file of the previous one.
        fPreview->SetPath(fDir->Join("log.txt"));
        QTRY_VERIFY(!QFile::exists(written));
    }

    void theBuiltInTextViewShowsSearchHits()
    {
        // The view counts CR LF as one position, so "xx" starts at 5, which is the 4 characters of
        // "abab" plus 1.
        fDir->CreateFile(QStringLiteral("hits.txt"), "abab\r\nxx ab\r\n");
        // Forces the built-in text view, the child named "PreviewText", instead of a platform
        // handler.
        fPreview->SetUseSystemTextPreviewHandler(false);
        fPreview->SetPath(fDir->Join("hits.txt"));
        QTRY_COMPARE(fShown, 1);
        auto* view = fPreview->findChild<THighlightableRichEdit*>(QStringLiteral("PreviewText"));
        QVERIFY(view);
        TSelectionOptions options;
        options.BackColor = Qt::yellow;
        options.FontColor = Qt::black;
        // "abab" is one range; the positions are the view's (the CR LF counts once).
        QCOMPARE(fPreview->SelectString(QStringLiteral("ab"), options), 0);
        // Two hits: the adjacent "ab" pair in "abab" forms one range, and the "ab" on the second
        // line forms the other.
        QCOMPARE(view->HighlightCount(), 2);
        fPreview->UnselectAll();
        QCOMPARE(view->HighlightCount(), 0);
        options.RegEx = true;
        QCOMPARE(fPreview->SelectString(QStringLiteral("^XX"), options), 5);
        // A pattern that does not compile returns -1.
        QCOMPARE(fPreview->SelectString(QStringLiteral("(unclosed"), options), -1);
    }

    void aFifoNamedLikeTextIsNeverOpened()
    {
        const QString fifo = fDir->Join("x.txt");
        // Opening a FIFO for reading blocks until a writer arrives, and this test never writes.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        fPreview->SetPath(fifo);
        // Whatever it shows, it never waits for a writer to come: the next file shows.
        fPreview->SetPath(fDir->Join("log.txt"));
        QTRY_VERIFY(fShown >= 1);
        // The preview is destroyed inside the test body while the FIFO path may still be in
        // progress.
        fPreview.reset();
    }
};

// The moc include is needed because Q_OBJECT sits in a .cpp file.
QTEST_MAIN(KivFilePreviewLinuxTest)
#include "KivFilePreviewLinuxTest.moc"
