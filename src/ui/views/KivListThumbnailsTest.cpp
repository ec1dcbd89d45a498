#include "ui/views/KivListThumbnails.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "core/thumbnail/KivShellThumbnail.h"
#include "core/views/KivCheckableListItem.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/views/KivShellList.h"

#include <QFile>
#include <QtTest>

namespace kiv {

class KivListThumbnailsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivShellList> fList;

    // 64 x 48 of pure red: nothing else on screen has that colour.
    static constexpr QSize kPictureSize{64, 48};

    int RowOf(const QString& pName) const
    {
        for (int row = 0; row < fList->Model().Count(); ++row)
            if (fList->Model().CaptionOf(fList->Model().Item(row)) == pName)
                return row;
        return -1;
    }
    const TKivCheckableListItem& Item(const QString& pName) const
    {
        return fList->Model().Item(RowOf(pName));
    }

    // Pure red pixels in what the view draws.
    int RedPixelsOnScreen() const
    {
        const QImage screen = fList->ActiveView().viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                count += screen.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        return count;
    }

    // The folder "w", listed at once, on screen in thumbnail mode.
    void ShowThumbnails()
    {
        fList = std::make_unique<TKivShellList>();
        fList->Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        fList->resize(700, 400);
        fList->show();
        QVERIFY(QTest::qWaitForWindowExposed(fList.get()));
        fList->SetPath(fDir->Join(QStringLiteral("w")));
        fList->SetThumbnails(true);
    }

private slots:
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        // The thumbnail cache too lies in the test's folder.
        test::UseTestDesktopHome(*fEnv, *fDir);
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fDir->CreateFolder(QStringLiteral("w"));
        QImage red(kPictureSize, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(fDir->Join(QStringLiteral("w/red.png")), "PNG"));
        fDir->CreateFile(QStringLiteral("w/notes.txt"), "n");
    }
    void cleanup()
    {
        fList.reset();
        // A thumbnail being made when the list went still reads through the platform.
        const auto pool = std::dynamic_pointer_cast<TWorkerThreadPool>(TThumbnailThreadPool::Instance());
        QTRY_VERIFY_WITH_TIMEOUT(!pool || pool->WorkItemsCount() == 0, 20000);
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    void TheLeastRecentlyDrawnThumbnailMakesRoom()
    {
        // Large thumbnails: the store holds its fewest.
        TKivListThumbnails store(QSize(2048, 2048));
        const int capacity = store.Capacity();
        QCOMPARE(capacity, TKivListThumbnails::kMinCapacity);
        std::vector<std::unique_ptr<TKivCheckableListItem>> rows;
        std::vector<std::shared_ptr<TCancellationToken>> work;
        std::vector<int> numbers;
        for (int i = 0; i < capacity + 2; ++i) {
            rows.push_back(std::make_unique<TKivCheckableListItem>(TKivItemBytes()));
            work.push_back(TCancellationToken::Create());
        }
        const auto add = [&](int pRow) {
            const auto row = static_cast<std::size_t>(pRow);
            return store.Add(QPixmap(), *rows[row], work[row]);
        };
        std::vector<std::pair<const TKivCheckableListItem*, int>> told;
        store.OnEvicted = [&](TKivCheckableListItem& pRow, int pNumber) {
            told.emplace_back(&pRow, pNumber);
        };
        for (int i = 0; i < capacity; ++i)
            numbers.push_back(add(i));
        // The first is drawn again: the second is now the oldest; the third row loads again.
        (void)store.Picture(numbers[0]);
        work[2]->Cancel();

        add(capacity);
        add(capacity + 1);
        QCOMPARE(store.Count(), capacity);
        QVERIFY(store.Contains(numbers[0]));
        QVERIFY(!store.Contains(numbers[1]) && !store.Contains(numbers[2]));
        // Only the row still showing what it was made for hears of it.
        QCOMPARE(told.size(), std::size_t{1});
        QCOMPARE(told[0].first, rows[1].get());
        QCOMPARE(told[0].second, numbers[1]);
        // Numbers are not given twice: a late answer for a picture that went finds nothing.
        QVERIFY(!store.Replace(numbers[1], QPixmap(1, 1)));
    }

    void APictureShowsItsThumbnailUntilTheViewChanges_data()
    {
        QTest::addColumn<bool>("report");
        QTest::newRow("back to icons") << false;
        QTest::newRow("to the report view") << true;
    }
    void APictureShowsItsThumbnailUntilTheViewChanges()
    {
        QFETCH(bool, report);
        ShowThumbnails();
        QImage offered;
        fList->OnThumbnailUpdated = [&](TKivBaseShellListView& pSender, TKivCheckableListItem&,
                                        QImage& pThumbnail) {
            if (pSender.IsUpdatingThumbnails())
                offered = pThumbnail;
        };
        QCOMPARE(fList->ViewStyle(), TKivListViewStyle::vsIcon);
        QCOMPARE(&fList->ActiveView(), static_cast<QAbstractItemView*>(&fList->IconView()));

        // The picture's own pixels, at the thumbnail size: centred, standing on the bottom edge,
        // the list's background above.
        const int row = RowOf(QStringLiteral("red.png"));
        QVERIFY(row >= 0);
        const QPoint middle(fList->ThumbnailWidth() / 2, fList->ThumbnailHeight() - 10);
        const auto shown = [&] {
            const QImage picture = fList->ThumbnailOf(row);
            return picture.valid(middle) ? picture.pixel(middle) : 0u;
        };
        QTRY_COMPARE(shown(), qRgb(255, 0, 0));
        const QImage thumbnail = fList->ThumbnailOf(row);
        QCOMPARE(thumbnail.size(), QSize(96, 96));
        QCOMPARE(thumbnail.pixel(middle.x(), 96 - kPictureSize.height() - 1),
                 fList->IconView().palette().color(QPalette::Base).rgb());
        QCOMPARE(offered.pixel(middle), qRgb(255, 0, 0));
        // ...and on screen, unscaled.
        QTRY_COMPARE(RedPixelsOnScreen(), kPictureSize.width() * kPictureSize.height());
        // A file without a thumbnail keeps its placeholder.
        QVERIFY(!fList->ThumbnailOf(RowOf(QStringLiteral("notes.txt"))).isNull());

        if (report)
            fList->SetViewStyle(TKivListViewStyle::vsReport);
        else
            fList->SetThumbnails(false);
        QVERIFY(!fList->Thumbnails());
        QCOMPARE(fList->ViewStyle(),
                 report ? TKivListViewStyle::vsReport : TKivListViewStyle::vsIcon);
        QVERIFY(fList->ThumbnailOf(row).isNull());
        // The view is as a list's that never showed thumbnails: the rows' icons again, and no
        // thumbnail still on its way comes back.
        TKivShellList plain;
        plain.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        plain.resize(fList->size());
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        plain.SetPath(fDir->Join(QStringLiteral("w")));
        plain.SetViewStyle(fList->ViewStyle());
        const auto screen = [](const TKivShellList& pList) {
            return pList.ActiveView().viewport()->grab().toImage();
        };
        // Whichever window has the focus marks its current row.
        for (TKivShellList* list : {fList.get(), &plain})
            list->SelectionModel().clearCurrentIndex();
        QTRY_COMPARE(screen(*fList), screen(plain));
        QCOMPARE(RedPixelsOnScreen(), 0);
    }

    void ARefreshRemakesTheThumbnailsOfFreshFilesOnly_data()
    {
        QTest::addColumn<int>("writtenSecondsAgo");
        QTest::addColumn<bool>("remade");
        QTest::newRow("written moments ago") << 2 << true;
        QTest::newRow("written a minute ago") << 60 << false;
    }
    void ARefreshRemakesTheThumbnailsOfFreshFilesOnly()
    {
        QFETCH(int, writtenSecondsAgo);
        QFETCH(bool, remade);
        QFile picture(fDir->Join(QStringLiteral("w/red.png")));
        QVERIFY(picture.open(QIODevice::ReadWrite));
        QVERIFY(picture.setFileTime(QDateTime::currentDateTime().addSecs(-writtenSecondsAgo),
                                    QFileDevice::FileModificationTime));
        picture.close();
        ShowThumbnails();
        QTRY_VERIFY(Item(QStringLiteral("red.png")).Has(sit::Initialized));
        const int before = Item(QStringLiteral("red.png")).ImageIndex();

        fList->SmartRefresh();
        QCOMPARE(Item(QStringLiteral("red.png")).ImageIndex() != before, remade);
    }

    void TheThumbnailCacheFileChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("as the system writes it") << QStringLiteral("Thumbs.db");
        QTest::newRow("in capitals") << QStringLiteral("THUMBS.DB");
    }
    void TheThumbnailCacheFileChangesNothing()
    {
        QFETCH(QString, name);
        fDir->CreateFile(QStringLiteral("w/") + name, "cache");
        // Changed after the cache file: its notification comes last.
        fDir->CreateFile(QStringLiteral("w/other.db"), "other");
        ShowThumbnails();
        // A refresh reconciling the list would make every thumbnail again: the files are new.
        fList->SetUpdateDelay(0);
        int fullRefreshes = 0;
        fList->OnBeforeFullRefresh = [&](TKivShellList&) { ++fullRefreshes; };
        QTRY_VERIFY(Item(name).Has(sit::Initialized) &&
                    Item(QStringLiteral("other.db")).Has(sit::Initialized));
        const int cachePicture = Item(name).ImageIndex();
        const int otherPicture = Item(QStringLiteral("other.db")).ImageIndex();

        // Watching starts in the background: create until a creation is seen.
        const auto probed = [&] { return RowOf(QStringLiteral("probe.txt")) >= 0; };
        for (int attempt = 0; attempt < 50 && !probed(); ++attempt) {
            fDir->CreateFile(QStringLiteral("w/probe.txt"), QByteArray::number(attempt));
            QTest::qWait(100);
        }
        QVERIFY(probed());

        fDir->CreateFile(QStringLiteral("w/") + name, "cache, changed");
        fDir->CreateFile(QStringLiteral("w/other.db"), "other, changed");
        QTRY_VERIFY(Item(QStringLiteral("other.db")).ImageIndex() != otherPicture);
        QCOMPARE(Item(name).ImageIndex(), cachePicture);
        QVERIFY(Item(name).Has(sit::Initialized));
        QCOMPARE(fullRefreshes, 0);
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivListThumbnailsTest)
#include "KivListThumbnailsTest.moc"
