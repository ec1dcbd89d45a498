/*
 * Checks the panel with Qt Test in two ways. TargetRect is tested as a pure function against a
 * table of picture and client sizes. The painting and state tests fill an image list with solid
 * 100 by 100 pictures, attach it to a panel and read pixels from an offscreen render. The state
 * tests also compare CurrentImageIndex after enabling, entering, pressing and leaving. Each test
 * builds its own list and panel on the stack, so no state carries from one test to the next.
 */
#include "ui/controls/KivImageFromImageList.h"

#include "core/images/KivImageList.h"

#include <QtTest>

namespace kiv {

class KivImageFromImageListTest : public QObject
{
    Q_OBJECT

    // Nothing the panel paints has this colour: where it shows, the panel painted nothing.
    static constexpr QRgb kUnpainted = 0xFF00FF00;

    static QImage Filled(QColor pColour)
    {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(pColour);
        return image;
    }

    // What the panel paints itself, without the window's background.
    static QImage Rendered(QWidget& pPanel)
    {
        QImage screen(pPanel.size(), QImage::Format_ARGB32_Premultiplied);
        screen.fill(kUnpainted);
        // The background is filled first so that any pixel still in that colour was left alone by
        // the panel. Passing only DrawChildren leaves out render's DrawWindowBackground flag, so
        // the window's own background is not drawn either.
        pPanel.render(&screen, QPoint(), QRegion(), QWidget::DrawChildren);
        return screen;
    }

private slots:
    void PicturesArePlacedByTheStretchRules_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<bool>("centerVertically");
        QTest::addColumn<QRect>("target");
        // 110 / 100 gives a factor of 1.1, inside [0.98, 1.2), so the picture keeps its size. It
        // is centred at (110 - 100) / 2 = 5.
        QTest::newRow("factor 1.1 stays as it is")
            << QSize(100, 100) << QSize(110, 110) << true << true << QRect(5, 5, 100, 100);
        QTest::newRow("factor 1.3 fills")
            << QSize(100, 100) << QSize(130, 130) << true << true << QRect(0, 0, 130, 130);
        // The ratios are 200 / 100 = 2 and 60 / 50 = 1.2. The smaller one, 1.2, is exactly at the
        // bound and still scales: 100×50 becomes 120×60, and left = (200 - 120) / 2 = 40.
        QTest::newRow("factor 1.2 is scaled")
            << QSize(100, 50) << QSize(200, 60) << true << true << QRect(40, 0, 120, 60);
        // A factor of 0.99 is at least 0.98, so the picture keeps its size. The margin (99 - 100)
        // / 2 would be negative and is held at 0.
        QTest::newRow("factor 0.99 stays, not at a negative offset")
            << QSize(100, 100) << QSize(99, 99) << true << true << QRect(0, 0, 100, 100);
        QTest::newRow("factor 0.9 shrinks")
            << QSize(100, 100) << QSize(90, 90) << true << true << QRect(0, 0, 90, 90);
        QTest::newRow("without stretch never scaled")
            << QSize(100, 100) << QSize(130, 130) << false << true << QRect(15, 15, 100, 100);
        // Without vertical centring the top is 0, while the horizontal margin is still (200 - 100)
        // / 2 = 50.
        QTest::newRow("at the top")
            << QSize(100, 50) << QSize(200, 100) << false << false << QRect(50, 0, 100, 50);
        // The margin (103 - 100) / 2 = 1.5 is expected as 2, so half a pixel rounds up rather than
        // being truncated.
        QTest::newRow("odd margins rounded")
            << QSize(100, 100) << QSize(103, 103) << false << true << QRect(2, 2, 100, 100);
    }
    void PicturesArePlacedByTheStretchRules()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, client);
        QFETCH(bool, stretch);
        QFETCH(bool, centerVertically);
        QFETCH(QRect, target);
        QCOMPARE(TCustomKivImageFromImageList::TargetRect(image, client, stretch, centerVertically),
                 target);
    }

    void AStretchedPictureIsDrawnWhereTheRulesPlaceIt()
    {
        TKivImageList list;
        list.SetSize(100, 100);
        list.Add(Filled(Qt::red));
        TKivImageFromImageList panel;
        panel.SetImageList(&list);
        panel.SetImageIndex(0);
        panel.SetStretch(true);

        panel.resize(110, 110);
        QImage screen = Rendered(panel);
        // This render follows the 1.1 row: the picture covers 5..104 on each axis, and the pixels
        // just outside it stay unpainted.
        QCOMPARE(screen.pixel(4, 4), kUnpainted);
        QCOMPARE(screen.pixel(5, 5), qRgb(255, 0, 0));
        QCOMPARE(screen.pixel(104, 104), qRgb(255, 0, 0));
        QCOMPARE(screen.pixel(105, 105), kUnpainted);

        // At 130 the factor is 1.3, so the picture is stretched over the whole panel.
        panel.resize(130, 130);
        screen = Rendered(panel);
        QCOMPARE(screen.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(screen.pixel(129, 129), qRgb(255, 0, 0));
    }

    void ADisabledPanelShowsItsDisabledPictureOrNothing_data()
    {
        QTest::addColumn<int>("disabledIndex");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QRgb>("centre");
        QTest::newRow("with a disabled picture") << 1 << 1 << qRgb(128, 128, 128);
        // A disabled panel without a disabled picture paints nothing, not its plain picture.
        QTest::newRow("without one") << -1 << -1 << kUnpainted;
    }
    void ADisabledPanelShowsItsDisabledPictureOrNothing()
    {
        QFETCH(int, disabledIndex);
        QFETCH(int, shown);
        QFETCH(QRgb, centre);
        TKivImageList list;
        list.SetSize(100, 100);
        list.Add(Filled(Qt::red));
        list.Add(Filled(QColor(128, 128, 128)));
        TKivImageFromImageList panel;
        panel.resize(100, 100);
        panel.SetImageList(&list);
        panel.SetImageIndex(0);
        panel.SetDisabledImageIndex(disabledIndex);
        QCOMPARE(panel.CurrentImageIndex(), 0);

        panel.setEnabled(false);
        QCOMPARE(panel.CurrentImageIndex(), shown);
        QCOMPARE(Rendered(panel).pixel(50, 50), centre);

        panel.setEnabled(true);
        QCOMPARE(panel.CurrentImageIndex(), 0);
        QCOMPARE(Rendered(panel).pixel(50, 50), qRgb(255, 0, 0));
    }

    void TheHotAndPressedPicturesFollowThePointer()
    {
        TKivImageList list;
        list.SetSize(100, 100);
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::black)})
            list.Add(Filled(colour));
        TKivImageFromImageList panel;
        panel.resize(100, 100);
        panel.SetImageList(&list);
        panel.SetImageIndex(0);
        panel.SetHotImageIndex(1);
        panel.SetPressedImageIndex(2);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // The pointer is not really moved, so an enter event is sent directly to make the panel
        // hot.
        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), panel.mapToGlobal(QPointF(50, 50)));
        QApplication::sendEvent(&panel, &enter);
        QCOMPARE(panel.CurrentImageIndex(), 1);
        QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(panel.CurrentImageIndex(), 2);
        // Releasing the button while the pointer is still inside returns to the hot picture, not
        // the plain one.
        QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(panel.CurrentImageIndex(), 1);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&panel, &leave);
        QCOMPARE(panel.CurrentImageIndex(), 0);
    }

    void TheOverlayIsDrawnOnTop()
    {
        TKivImageList list;
        list.SetSize(100, 100);
        list.Add(Filled(Qt::red));
        // The overlay is transparent except for pixel (0, 0). That pixel must show blue above the
        // base, and the centre must still show the red base through it.
        QImage corner(100, 100, QImage::Format_ARGB32_Premultiplied);
        corner.fill(Qt::transparent);
        corner.setPixel(0, 0, qRgb(0, 0, 255));
        list.Add(corner);
        TKivImageFromImageList panel;
        panel.resize(100, 100);
        panel.SetImageList(&list);
        panel.SetImageIndex(0);
        panel.SetOverlayIndex(1);
        const QImage screen = Rendered(panel);
        QCOMPARE(screen.pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(screen.pixel(50, 50), qRgb(255, 0, 0));
    }
};

} // namespace kiv

// QTEST_MAIN creates the application object the widgets need and runs each private slot. Each slot
// ending in _data supplies the rows for the slot of the same name.
QTEST_MAIN(kiv::KivImageFromImageListTest)
#include "KivImageFromImageListTest.moc"
