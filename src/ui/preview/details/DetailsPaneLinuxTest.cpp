// The details pane over the Linux platform with real files in a temporary folder: what this
// host adds to the rows (a picture's dimensions, the permissions), a pipe that is never opened,
// the drive rows of "/", and inotify telling the pane that the shown file grew.
#include "DetailsPane.h"

#include "TestDir.h"
#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <sys/stat.h>

using namespace kiv;

namespace {

// The row's value by its name; empty without such a row.
QString RowValue(const TDetailsPane& pPane, const QString& pName)
{
    // The first row whose name matches wins; every name widget is taken to be a QLabel, since the
    // cast is unchecked.
    for (const TDetailsPane::TShownRow& row : pPane.Rows()) {
        if (static_cast<QLabel*>(row.Name)->text() != pName)
            continue;
        // A value shown as a QLabel gives its text. Any other widget, such as the path label of a
        // folder row, gives the marker "(path)" so a test can still compare it.
        if (auto* label = dynamic_cast<QLabel*>(row.Value))
            return label->text();
        return QStringLiteral("(path)");
    }
    return {};
}

// The names of the shown rows, in the order the pane lays them out.
QStringList RowNames(const TDetailsPane& pPane)
{
    QStringList names;
    for (const TDetailsPane::TShownRow& row : pPane.Rows())
        names << static_cast<QLabel*>(row.Name)->text();
    return names;
}

} // namespace

class DetailsPaneLinuxTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<TDetailsPane> fPane;

    // Shows pPath and waits for its rows.
    bool ShowAndWait(const QString& pPath)
    {
        // The count is taken before SetPath, so only a table built for this path ends the wait.
        // The result is false if none comes within 5000 ms.
        const int built = fPane->BuildCount();
        fPane->SetPath(pPath);
        return QTest::qWaitFor([&] { return fPane->BuildCount() > built; }, 5000);
    }

private slots:
    void init()
    {
        // Each test runs over its own Linux platform, in place until cleanup resets it.
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fDir = std::make_unique<test::TestDir>();
        fPane = std::make_unique<TDetailsPane>();
        // The rows are under test here, not the preview.
        fPane->SetShowPreview(TShowPreview::None);
        // The pane must be shown and have a size, because a hidden pane gathers nothing.
        fPane->resize(300, 500);
        fPane->show();
    }
    void cleanup()
    {
        // The pane goes first, so that it stops using the files and the platform before they go.
        fPane.reset();
        fDir.reset();
        fPlatform.reset();
    }

    void aPictureShowsItsDimensionsATextFileNone()
    {
        const QString picture = fDir->Join(QStringLiteral("photo.jpg"));
        // A 40 by 30 picture, which the Dimensions row must show as "40 x 30".
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture, "JPG"));
        QVERIFY(ShowAndWait(picture));
        QCOMPARE(RowValue(*fPane, QStringLiteral("Dimensions")), QStringLiteral("40 x 30"));
        QCOMPARE(RowValue(*fPane, QStringLiteral("Item type")), QStringLiteral(".jpg"));

        // A second object replaces the rows of the first; a text file has a Size row but no
        // Dimensions row.
        const QString text = fDir->CreateFile(QStringLiteral("notes.txt"), "some words");
        QVERIFY(ShowAndWait(text));
        QVERIFY(!RowNames(*fPane).contains(QStringLiteral("Dimensions")));
        QVERIFY(RowNames(*fPane).contains(QStringLiteral("Size")));
    }

    void thePermissionsShowTheModeAndTheGroup()
    {
        const QString path = fDir->CreateFile(QStringLiteral("plain.txt"), "x");
        // Mode 0644 must read "rw-r--r--", followed by a space and the file's group.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QVERIFY(ShowAndWait(path));
        QCOMPARE(RowValue(*fPane, QStringLiteral("Permissions")),
                 QStringLiteral("rw-r--r-- ") + QFileInfo(path).group());
        QCOMPARE(RowValue(*fPane, QStringLiteral("Owner")), QFileInfo(path).owner());
        // The folder row's value is a path widget, not a QLabel, so RowValue gives its marker.
        QCOMPARE(RowValue(*fPane, QStringLiteral("Folder path")), QStringLiteral("(path)"));
    }

    void aPipeNamedLikeAPictureIsNeverOpened()
    {
        const QString fifo = fDir->Join(QStringLiteral("x.jpg"));
        // A named pipe with a picture's name. ShowAndWait returning true proves the gather
        // finished without waiting on it.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
        // Opening the pipe would hang the gather, and the rows would never come.
        QVERIFY(ShowAndWait(fifo));
        QVERIFY(!RowNames(*fPane).contains(QStringLiteral("Dimensions")));
        QVERIFY(RowNames(*fPane).contains(QStringLiteral("Permissions")));
    }

    void theRootShowsTheDriveRows()
    {
        // For "/" the rows are exactly these four, in this order.
        QVERIFY(ShowAndWait(QStringLiteral("/")));
        QCOMPARE(RowNames(*fPane), (QStringList{"Name", "Total size", "Free space", "File system"}));
    }

    void growingTheShownFileUpdatesItsSize()
    {
        // 10 KiB of data must show as "10 KB" in the locale's number format; appending 20 KiB more
        // must make it "30 KB".
        const QString path = fDir->CreateFile(QStringLiteral("log.txt"), QByteArray(10 * 1024, 'a'));
        QVERIFY(ShowAndWait(path));
        const QString before = RowValue(*fPane, QStringLiteral("Size"));
        QCOMPARE(before, QLocale().toString(10) + QStringLiteral(" KB"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(20 * 1024, 'b'));
        file.close();
        // The watcher's rebuild may be held back up to kReloadSpacing, so the wait allows that
        // plus ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(RowValue(*fPane, QStringLiteral("Size")),
                                  QLocale().toString(30) + QStringLiteral(" KB"),
                                  int(TDetailsPane::kReloadSpacing.count()) + 10000);
    }
};

QTEST_MAIN(DetailsPaneLinuxTest)
#include "DetailsPaneLinuxTest.moc"
