/*
 * Checks the refresh button against an in-memory test link. A click refreshes the link only when
 * no OnClick handler is set, and the four image indexes take effect only while the application's
 * Images are set. The tool tip follows the folder the link shows.
 */
#include "ui/navbar/KivShellBreadCrumbBarRefreshButton.h"

#include "core/images/KivImageList.h"
#include "ui/navbar/KivGlyphButton.h"
#include "ui/navbar/NavBarTestLink.h"

#include <QtTest>

#include <memory>

using namespace kiv;

class ShellRefreshButtonTest : public QObject
{
    Q_OBJECT

private slots:
    void AClickRefreshesTheLinkUnlessTheApplicationHandlesIt_data()
    {
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<int>("linkRefreshes");
        QTest::addColumn<int>("handlerCalls");
        // Without a handler, one full refresh is recorded and the counter stays at 0; with a
        // handler, it is the other way round.
        QTest::newRow("no handler") << false << 1 << 0;
        QTest::newRow("handler") << true << 0 << 1;
    }
    void AClickRefreshesTheLinkUnlessTheApplicationHandlesIt()
    {
        QFETCH(bool, withHandler);
        QFETCH(int, linkRefreshes);
        QFETCH(int, handlerCalls);
        test::TMemoryLink space;
        // The link already shows a folder when the button attaches, so ShellLinkChanged has a
        // current folder to replay.
        space.Link.PathChanged(nullptr, space.Folder(QStringLiteral("a")));
        TKivShellBreadCrumbBarRefreshButton button;
        button.SetShellLink(&space.Link);
        int calls = 0;
        if (withHandler)
            button.OnClick = [&](TKivShellBreadCrumbBarRefreshButton&) { ++calls; };
        button.resize(24, 24);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // resize(24, 24) is square already; this checks that resizeEvent leaves it so once the
        // widget is shown.
        QCOMPARE(button.width(), button.height());

        QTest::mouseClick(&button.Button(), Qt::LeftButton);
        QCOMPARE(calls, handlerCalls);
        QCOMPARE(int(space.Recorder.Refreshes.size()), linkRefreshes);
        // The level recorded must be the full refresh that Click asks for.
        if (linkRefreshes > 0)
            QCOMPARE(space.Recorder.Refreshes.front(), TRefreshLevel::rfFull);
    }

    // The four state pictures are the application's to choose only with its own Images.
    void ImageIndexesNeedTheApplicationsImages()
    {
        using TButton = TKivShellBreadCrumbBarRefreshButton;
        // Each pair is a getter and its setter, so that one loop covers all four states.
        const std::vector<std::pair<int (TButton::*)() const, void (TButton::*)(int)>> indexes{
            {&TButton::ImageIndex, &TButton::SetImageIndex},
            {&TButton::HotImageIndex, &TButton::SetHotImageIndex},
            {&TButton::PressedImageIndex, &TButton::SetPressedImageIndex},
            {&TButton::DisabledImageIndex, &TButton::SetDisabledImageIndex}};
        test::TMemoryLink space;
        TButton button;
        for (const auto& [get, set] : indexes) {
            (button.*set)(1);
            QCOMPARE((button.*get)(), -1);
        }
        TKivImageList images;
        QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::green);
        images.Add(picture);
        // Two pictures, so that index 1 exists.
        images.Add(picture);
        button.SetImages(&images);
        for (const auto& [get, set] : indexes) {
            // Attaching Images selects no picture: each index still reads -1 until it is set.
            QCOMPARE((button.*get)(), -1);
            (button.*set)(1);
            QCOMPARE((button.*get)(), 1);
        }
        // In the normal state the button draws ImageIndex, set to 1 above.
        QCOMPARE(button.Button().CurrentImageIndex(), 1);
        // Back to the glyph: its own four pictures, none of the application's indexes.
        button.SetImages(nullptr);
        QCOMPARE(button.ImageIndex(), -1);
        // After the images are cleared, the glyph draws its own first picture while the
        // application's index reads -1.
        QCOMPARE(button.Button().CurrentImageIndex(), 0);
    }

    void TheHintNamesTheLinksFolder()
    {
        test::TMemoryLink space;
        TKivShellBreadCrumbBarRefreshButton button;
        // Attached before the folder changes, so the hint comes through ChangeFolder rather than
        // through ShellLinkChanged.
        button.SetShellLink(&space.Link);
        space.Link.PathChanged(nullptr, space.Folder(QStringLiteral("a")));
        // The format's %s is replaced by the folder's display name "a".
        QCOMPARE(button.Button().toolTip(), QStringLiteral("Refresh a"));
    }
};

QTEST_MAIN(ShellRefreshButtonTest)
#include "KivShellBreadCrumbBarRefreshButtonTest.moc"
