#include "ui/controls/KivThumbnailImage.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ThreadingHooks.h"
#include "core/threading/ThreadPool.h"
#include "core/thumbnail/KivShellThumbnail.h"
#include "core/workitems/KivWorkItems.h"
#include "platform/linux/LinuxPlatform.h"

#include <QLoggingCategory>
#include <QtTest>

#include <mutex>

namespace kiv {
namespace {

// Keeps what is queued instead of running it: the test runs each item when it chooses, on the
// user-interface thread, the way a worker would.
class THeldPool final : public IWorkerThreadPool
{
public:
    void AddWorkItem(const IWorkItemPtr& pItem, TPriority) override { Items.push_back(pItem); }
    void AddWorkItems(const std::vector<IWorkItemPtr>& pItems, TPriority) override
    {
        Items.insert(Items.end(), pItems.begin(), pItems.end());
    }
    bool ContainsWorkItemIf(const std::function<bool(const IWorkItem&)>& pMatch) const override
    {
        return std::any_of(Items.begin(), Items.end(),
                           [&](const IWorkItemPtr& pItem) { return pMatch(*pItem); });
    }
    void Dispose() override {}
    bool Paused() const override { return false; }
    void SetPaused(bool) override {}

    std::vector<IWorkItemPtr> Items;
};

// What a worker does with an item it takes: a cancelled one is passed over.
void StartWork(IWorkItem& pItem)
{
    if (pItem.GetStatus() == TTaskStatus::Canceled)
        return;
    pItem.SetStatus(TTaskStatus::Running);
    pItem.DoWork();
}
void FinishWork(IWorkItem& pItem)
{
    if (pItem.GetStatus() != TTaskStatus::Canceled)
        pItem.SetStatus(TTaskStatus::Completed);
    pItem.Finished();
}

// The mean colour of a picture, to tell which file it shows.
QColor MeanColour(const QImage& pImage)
{
    const QImage small = pImage.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.pixelColor(0, 0);
}

bool Near(QColor pA, QColor pB)
{
    return std::abs(pA.red() - pB.red()) < 16 && std::abs(pA.green() - pB.green()) < 16 &&
           std::abs(pA.blue() - pB.blue()) < 16;
}

} // namespace

class KivThumbnailImageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivThumbnailImage> fImage;
    QString fRed;
    QString fBlue;

    // A picture of one colour, large enough that the thumbnail is made smaller than it.
    QString Picture(const QString& pName, QColor pColour, QSize pSize = QSize(400, 300))
    {
        QImage image(pSize, QImage::Format_RGB32);
        image.fill(pColour);
        const QString path = fDir->Join(QStringLiteral("w/") + pName);
        image.save(path);
        return path;
    }

    // The control on screen at 100 x 80 (logical pixels).
    void Show()
    {
        fImage = std::make_unique<TKivThumbnailImage>();
        fImage->resize(100, 80);
        fImage->show();
        QVERIFY(QTest::qWaitForWindowExposed(fImage.get()));
    }

    // The control on screen with its work held for the test to run; without pSettle every
    // request goes out at once.
    std::shared_ptr<THeldPool> ShowHoldingWork(bool pSettle)
    {
        Show();
        const auto pool = std::make_shared<THeldPool>();
        fImage->SetThreadPool(pool);
        if (!pSettle)
            fImage->SetMaxSettleDelay(std::chrono::milliseconds(0));
        return pool;
    }

    static IItemIdListPtr FileOf(const QString& pPath)
    {
        return TKivItemIdList::Create(pPath)->GetLastPart();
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
        fRed = Picture(QStringLiteral("red.png"), Qt::red);
        fBlue = Picture(QStringLiteral("blue.png"), Qt::blue);
    }
    void cleanup()
    {
        fImage.reset();
        // A thumbnail being made when the control went reads through the platform.
        const auto pool =
            std::dynamic_pointer_cast<TWorkerThreadPool>(TThumbnailThreadPool::Instance());
        QTRY_VERIFY_WITH_TIMEOUT(!pool || pool->WorkItemsCount() == 0, 20000);
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    void TheLinkedSelectionIsShownAndNothingSelectedClearsIt()
    {
        Show();
        TKivShellLink link;
        fImage->SetShellLink(&link);
        const IItemIdListPtr folder = TKivItemIdList::Create(fDir->Join(QStringLiteral("w")));
        int endings = 0;
        fImage->OnProgress = [&](TKivThumbnailImage&, TKivProgressStage pStage, int pPercent, bool,
                                 const QRect&, const QString&) {
            endings += pStage == TKivProgressStage::psEnding && pPercent == 100 ? 1 : 0;
        };

        link.FileChanged(nullptr, folder, FileOf(fRed));
        QTRY_VERIFY(!fImage->IsEmpty());
        QVERIFY(Near(MeanColour(fImage->Picture()), Qt::red));
        QCOMPARE(fImage->Path(), fRed);

        link.FileChanged(nullptr, folder, FileOf(fBlue));
        QTRY_VERIFY(Near(MeanColour(fImage->Picture()), Qt::blue));
        QCOMPARE(endings, 2);

        link.FileChanged(nullptr, folder, nullptr);
        QVERIFY(fImage->IsEmpty());
        QVERIFY(fImage->Path().isEmpty());
        QCOMPARE(fImage->CurrentImageIndex(), 0);
        QCOMPARE(fImage->grab().toImage().pixelColor(50, 40),
                 fImage->palette().color(QPalette::Window));

        fImage->SetShellLink(nullptr);
        QVERIFY(link.ShellControls().empty());
    }

    void TheSamePathTwiceQueuesOneRequest()
    {
        const auto pool = ShowHoldingWork(false);

        fImage->SetPath(fRed);
        fImage->SetPath(fRed);
        fImage->SetPath(fRed + QLatin1Char('/'));
        QCOMPARE(pool->Items.size(), std::size_t{1});
        fImage->SetPath(fBlue);
        QCOMPARE(pool->Items.size(), std::size_t{2});
    }

    void AQuickRunOfSelectionsAsksOnlyForTheFirstAndTheLast()
    {
        const std::vector<QString> paths = {fRed, fBlue,
                                            Picture(QStringLiteral("green.png"), Qt::green)};
        const auto pool = ShowHoldingWork(true);

        // The first of a run goes out at once: a single click does not wait.
        for (const QString& path : paths)
            fImage->SetPath(path);
        QCOMPARE(pool->Items.size(), std::size_t{1});
        QTRY_COMPARE(pool->Items.size(), std::size_t{2});
        const auto last = std::dynamic_pointer_cast<TThumbnailWorkItem>(pool->Items[1]);
        QVERIFY(last);
        QCOMPARE(last->AbsoluteItemIdList()->Path(), paths.back());
        // The first is not wanted any more: a worker passes it over.
        QCOMPARE(pool->Items[0]->GetStatus(), TTaskStatus::Canceled);
        QTest::qWait(2 * TKivThumbnailImage::kMaxSettleDelay.count());
        QCOMPARE(pool->Items.size(), std::size_t{2});
    }

    void ALateResultOfAnOlderRequestIsDropped()
    {
        const auto pool = ShowHoldingWork(false);

        // The older request is under way when the newer one comes.
        fImage->SetPath(fRed);
        QCOMPARE(pool->Items.size(), std::size_t{1});
        const IWorkItemPtr older = pool->Items[0];
        StartWork(*older);
        fImage->SetPath(fBlue);
        QCOMPARE(pool->Items.size(), std::size_t{2});
        StartWork(*pool->Items[1]);
        FinishWork(*pool->Items[1]);
        QVERIFY(Near(MeanColour(fImage->Picture()), Qt::blue));

        FinishWork(*older);
        QVERIFY(Near(MeanColour(fImage->Picture()), Qt::blue));

        // Even handed over after all, the older picture names its request and is not taken;
        // one naming the newest is.
        const std::shared_ptr<IThumbnailViewer> viewer = fImage->Viewer().lock();
        QVERIFY(viewer);
        QImage green(40, 30, QImage::Format_RGB32);
        green.fill(Qt::green);
        viewer->SetThumbnailBitmap(green, 0, older->GetTag());
        QVERIFY(Near(MeanColour(fImage->Picture()), Qt::blue));
        viewer->SetThumbnailBitmap(green, 0, pool->Items[1]->GetTag());
        QVERIFY(Near(MeanColour(fImage->Picture()), Qt::green));

        // Clear also makes the newest request old.
        fImage->Clear();
        viewer->SetThumbnailBitmap(green, 0, pool->Items[1]->GetTag());
        QVERIFY(fImage->IsEmpty());
    }

    void OnADenseScreenItAsksForDevicePixels()
    {
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        const QString big = Picture(QStringLiteral("big.png"), Qt::red, QSize(400, 400));
        QLoggingCategory::setFilterRules(QStringLiteral("tovaline.debug.debug=true"));
        std::mutex lock;
        QStringList lines;
        const threading::TDebugSink previous = threading::SetDebugSink([&](const QString& pLine) {
            const std::scoped_lock guard(lock);
            lines << pLine;
        });
        Show();
        fImage->SetPath(big);
        QTRY_VERIFY(!fImage->IsEmpty());
        threading::SetDebugSink(previous);
        QLoggingCategory::setFilterRules(QString());

        // 100 x 80 logical pixels are 200 x 160 device pixels; the square picture fits 160.
        QVERIFY(lines.filter(QStringLiteral("Query Thumbnail with size 200/160: ")).size() == 1);
        QCOMPARE(fImage->Picture().size(), QSize(160, 160));
        QCOMPARE(fImage->Picture().devicePixelRatio(), 2.0);
        // Painted at its logical size, centred: 80 x 80 from x = 10.
        const QImage screen = fImage->grab().toImage();
        QCOMPARE(screen.devicePixelRatio(), 2.0);
        QCOMPARE(screen.pixelColor(2 * 12, 2 * 40), QColor(Qt::red));
        QVERIFY(screen.pixelColor(2 * 8, 2 * 40) != QColor(Qt::red));
    }
};

} // namespace kiv

// The whole run on a screen of twice the density, as a high-density laptop shows the window.
int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    kiv::KivThumbnailImageTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "KivThumbnailImageTest.moc"
