#include "ui/controls/KivImageFromChar.h"

#include <QWidget>
#include <QtTest>

namespace kiv {

class KivImageFromCharTest : public QObject
{
    Q_OBJECT

    // U+2588 FULL BLOCK: its glyph covers the middle of its cell, so the centre pixel takes the
    // glyph's colour without anti-aliasing.
    static QString Block() { return QString(QChar(0x2588)); }

    // A look of its own: every state colour distinct, the button text set as a dark look would.
    static QPalette Look(bool pWithButtonText)
    {
        QPalette palette;
        palette.setColor(QPalette::Button, QColor(0x20, 0x20, 0x20));
        palette.setColor(QPalette::Highlight, QColor(0xE0, 0x10, 0x10));
        palette.setColor(QPalette::Link, QColor(0x10, 0x10, 0xE0));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x10, 0xA0, 0x10));
        if (pWithButtonText)
            palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0xF0, 0xF0, 0x30));
        return palette;
    }

private slots:
    void AStateColourLandsInTheCentre_data()
    {
        QTest::addColumn<bool>("withButtonText");
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("normal, grey") << false << 0 << QColor(0x80, 0x80, 0x80);
        QTest::newRow("normal, the look's text") << true << 0 << QColor(0xF0, 0xF0, 0x30);
        QTest::newRow("hot") << true << 1 << QColor(0xE0, 0x10, 0x10);
        QTest::newRow("pressed") << true << 2 << QColor(0x10, 0x10, 0xE0);
        QTest::newRow("disabled") << true << 3 << QColor(0x10, 0xA0, 0x10);
    }
    void AStateColourLandsInTheCentre()
    {
        QFETCH(bool, withButtonText);
        QFETCH(int, state);
        QFETCH(QColor, expected);
        QWidget styled;
        styled.setPalette(Look(withButtonText));
        TKivImageFromChar image(&styled, QSize(32, 32));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        image.SetFont(font);
        image.Paint(Block(), state);
        QCOMPARE(image.Image().pixelColor(16, 16), expected);
        // The corners keep the look's button colour.
        QCOMPARE(image.Image().pixelColor(0, 0), QColor(0x20, 0x20, 0x20));
    }

    void AStateWithoutColourPaintsNoGlyph()
    {
        QWidget styled;
        styled.setPalette(Look(true));
        TKivImageFromChar image(&styled, QSize(32, 32));
        image.SetFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        image.Paint(Block(), 7);
        QImage blank(32, 32, QImage::Format_ARGB32_Premultiplied);
        blank.fill(QColor(0x20, 0x20, 0x20));
        QCOMPARE(image.Image(), blank);
    }

    // The look is asked at each painting: a palette changed later (a dark look switched on) is
    // followed without making the picture again.
    void ALaterLookIsFollowed()
    {
        QWidget styled;
        TKivImageFromChar image(&styled, QSize(32, 32));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        image.SetFont(font);
        styled.setPalette(Look(true));
        image.Paint(Block(), 1);
        QCOMPARE(image.Image().pixelColor(16, 16), QColor(0xE0, 0x10, 0x10));
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivImageFromCharTest)
#include "KivImageFromCharTest.moc"
