/*
 * Tests TShellControlLook: the dark-background threshold around its rounding edge, and the tree
 * row fragment under scaling and revoking. It also checks that a plain list view gets whole-row
 * selection, that dimmed text is found under a style sheet that flattens the palette, and the text
 * measures. cleanup resets the screen to 96 dpi after each test, because TreeRowsAndRevoking
 * changes it.
 */
#include "ui/controls/ShellControlLook.h"

#include "core/images/ScreenScale.h"

#include <QListView>
#include <QTreeView>
#include <QtTest>

namespace kiv {

class ShellControlLookTest : public QObject
{
    Q_OBJECT

private slots:
    // Every test after a scaled one has to start from 96 dpi.
    void cleanup() { TScreenScale::SetScreenPpi(96); }

    void DarkBackgrounds_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("dark");
        QTest::newRow("white") << QColor(Qt::white) << false;
        QTest::newRow("black") << QColor(Qt::black) << true;
        // sqrt(0.587) * 166 = 127.2: just dark; 167 gives 127.9, rounded 128: light.
        QTest::newRow("green 166") << QColor(0, 166, 0) << true;
        // The other side of the rounding edge shown in the comment above.
        QTest::newRow("green 167") << QColor(0, 167, 0) << false;
        // For a grey the weights sum to 1, so the result is 45, well below 128.
        QTest::newRow("dark grey") << QColor(45, 45, 45) << true;
    }
    void DarkBackgrounds()
    {
        QFETCH(QColor, background);
        QFETCH(bool, dark);
        QCOMPARE(TShellControlLook::IsDark(background), dark);
    }

    // Runs at 192 dpi so that scaled values differ from unscaled ones.
    void TreeRowsAndRevoking()
    {
        TScreenScale::SetScreenPpi(192);
        QTreeView tree;
        tree.setStyleSheet(QStringLiteral("QTreeView{color:red;}"));
        TShellControlLook::ApplyExplorerStyle(&tree, false);
        QVERIFY(tree.rootIsDecorated());
        QCOMPARE(tree.selectionBehavior(), QAbstractItemView::SelectRows);
        // 20 pixels at 192 dpi are 40, and 4 more around the text.
        QVERIFY(tree.styleSheet().contains(QStringLiteral("height:44px")));
        // The new height is scaled (30 to 60), and the earlier fragment is replaced rather than
        // added to.
        TShellControlLook::SetTreeNodeHeight(&tree, 30, true);
        QVERIFY(tree.styleSheet().contains(QStringLiteral("height:60px")));
        QVERIFY(!tree.styleSheet().contains(QStringLiteral("height:44px")));
        // Revoking brings back the caller's sheet exactly, character for character.
        TShellControlLook::ApplyExplorerStyle(&tree, true);
        QCOMPARE(tree.styleSheet(), QStringLiteral("QTreeView{color:red;}"));

        QListView list;
        TShellControlLook::ApplyExplorerStyle(&list, false);
        QCOMPARE(list.selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // Dimmed text stays dimmer than live text under a look's style sheet, which gives every
    // palette below it the same text colour in every state.
    void DimmedTextUnderAStyleSheet_data()
    {
        QTest::addColumn<QColor>("lookDisabled"); // the window's disabled text
        QTest::addColumn<QColor>("expected");
        // Each row gives the window's disabled text colour and the colour DimmedTextColor should
        // answer.
        QTest::newRow("the look's disabled colour") << QColor(0x80, 0x80, 0x80)
                                                    << QColor(0x80, 0x80, 0x80);
        // 0x8d is (0xf0 + 0x2b) / 2, half way from the text to the style sheet's background.
        QTest::newRow("none dimmer: half way to the background") << QColor(0xf0, 0xf0, 0xf0)
                                                                 << QColor(0x8d, 0x8d, 0x8d);
    }
    void DimmedTextUnderAStyleSheet()
    {
        QFETCH(QColor, lookDisabled);
        QFETCH(QColor, expected);
        // Live text colour; it matches the sheet's color, so the label's palette gives no dimmer
        // colour of its own.
        const QColor text(0xf0, 0xf0, 0xf0);
        QWidget window;
        QPalette look;
        look.setColor(QPalette::WindowText, text);
        look.setColor(QPalette::Disabled, QPalette::WindowText, lookDisabled);
        window.setPalette(look);
        auto* inside = new QWidget(&window);
        inside->setStyleSheet(
            QStringLiteral("QWidget { background-color: #2b2b2b; color: #f0f0f0; }"));
        auto* label = new QWidget(inside);
        // Polishing applies the palette and the style sheet before the colours are read.
        window.ensurePolished();
        label->ensurePolished();
        // Checks the premise: under the sheet, the label's disabled colour equals the live one.
        QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText), text);
        // The answer can only come from the window's palette or from the blend.
        QCOMPARE(TShellControlLook::DimmedTextColor(*label, text, QPalette::WindowText), expected);
    }

    void TextMeasures()
    {
        QWidget widget;
        // A null control gives an empty size instead of failing.
        QCOMPARE(TShellControlLook::GetTextExtent(QStringLiteral("abc"), nullptr), QSize(0, 0));
        const QSize wide = TShellControlLook::GetTextExtent(QStringLiteral("MMMM"), &widget);
        // Four capitals must be wider than one; the height is checked to be positive.
        QVERIFY(wide.width() > TShellControlLook::GetTextWidth(QStringLiteral("M"), &widget));
        QVERIFY(wide.height() > 0);
    }
};

} // namespace kiv

QTEST_MAIN(kiv::ShellControlLookTest)
#include "ShellControlLookTest.moc"
