/*
 * QtTest suite for THighlightableText and the view. It checks how line breaks are turned into
 * "\n", scrolling to a hit in content prepared on another thread, highlight colours found in
 * grabbed pixels, mouse and keyboard selection with the clipboard, the wrapping and splitting of
 * long lines, and that 400,000 lines need only a few layouts. Each view is shown in its own window
 * (TShownView), so geometry and painting are real.
 */
#include "ui/controls/HighlightableRichEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QtTest>

#include <thread>

namespace kiv {

namespace {

// pLines lines "line <n>", each ended by pBreak.
QString NumberedLines(int pLines, const QString& pBreak)
{
    QString text;
    for (int i = 0; i < pLines; ++i)
        text += QStringLiteral("line %1").arg(i) + pBreak;
    return text;
}

// An exact colour match, so it finds a fill painted in that colour anywhere in the picture.
bool Shows(const QImage& pImage, const QColor& pColour)
{
    for (int y = 0; y < pImage.height(); ++y)
        for (int x = 0; x < pImage.width(); ++x)
            if (pImage.pixelColor(x, y) == pColour)
                return true;
    return false;
}

// The view as a user sees it, in a window of its own.
class TShownView
{
public:
    explicit TShownView(QSize pSize = QSize(400, 300))
    {
        View.resize(pSize);
        View.show();
        // Waits until the window is on screen, so the sizes and grab() used by the tests are real.
        QVERIFY(QTest::qWaitForWindowExposed(&View));
    }
    QImage Picture() { return View.viewport()->grab().toImage(); }
    int RowHeight() const { return View.fontMetrics().lineSpacing(); }

    THighlightableRichEdit View;
};

} // namespace

class HighlightableRichEditTest : public QObject
{
    Q_OBJECT

private slots:
    void LineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("lines");
        // Each break (LF, CR LF, or a lone CR) becomes one "\n". A trailing break starts an empty
        // last line, so "a\r\nb\r\n" has 3 lines, and even the empty text has one line.
        QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("a\nb") << 2;
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\nb\n") << 3;
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\nb") << 2;
        QTest::newRow("CR before CR LF")
            << QStringLiteral("a\r\r\nb") << QStringLiteral("a\n\nb") << 3;
        QTest::newRow("empty") << QString() << QString() << 1;
    }
    void LineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(int, lines);
        const THighlightableTextPtr content = THighlightableText::Create(text);
        QCOMPARE(content->Text(), shown);
        QCOMPARE(content->LineCount(), qsizetype(lines));
    }

    void ContentMadeOnWorkerIsShownAndScrolledTo()
    {
        // A position after 1,000 CR LF lines: each break is one character of the view's text.
        const QString text = NumberedLines(1000, QStringLiteral("\r\n")) +
                             QStringLiteral("target\r\n") +
                             NumberedLines(1000, QStringLiteral("\r\n"));
        THighlightableTextPtr content;
        // Made on a thread of its own and joined before use, as a preview's worker would hand it
        // over.
        std::thread([&] { content = THighlightableText::Create(text); }).join();
        TShownView shown;
        THighlightableRichEdit& view = shown.View;
        view.SetContent(content);
        const qsizetype target = view.Text().indexOf(QLatin1String("target"));
        // Each CR LF counts as one character in the view, so the target sits where 1,000 LF lines
        // end.
        QCOMPARE(target, NumberedLines(1000, QStringLiteral("\n")).size());
        QCOMPARE(view.LineOfPosition(target), qsizetype(1000));
        QCOMPARE(view.FirstVisibleLine(), qsizetype(0));

        // Coming from above, the hit would sit at the bottom: 5 lines more show below it.
        view.ScrollTo(target);
        QVERIFY(view.FirstVisibleLine() <= 1000);
        QVERIFY(view.LastVisibleLine() >= 1005);
        // A line well inside the view is left where it is.
        const qsizetype first = view.FirstVisibleLine();
        view.ScrollTo(content->LineStart(first + 1));
        QCOMPARE(view.FirstVisibleLine(), first);
        // One above the view comes to the top.
        view.ScrollTo(content->LineStart(10));
        QCOMPARE(view.FirstVisibleLine(), qsizetype(10));
    }

    void HighlightsArePaintedInTheirColours()
    {
        TShownView shown;
        THighlightableRichEdit& view = shown.View;
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, QColor(30, 30, 30));
        palette.setColor(QPalette::Text, QColor(220, 220, 220));
        view.setPalette(palette);
        view.SetPlainText(QStringLiteral("hello world\nsecond line"));
        // Magenta appears nowhere else on the view, so seeing it means a highlight was painted.
        const QColor hit(255, 0, 255);
        // Pixel (1, 1) lies in the margin, so it shows the Base colour set above.
        QCOMPARE(shown.Picture().pixelColor(1, 1), QColor(30, 30, 30));
        QVERIFY(!Shows(shown.Picture(), hit));

        // Characters 6 to 10 are "world".
        view.SelectPos(6, 5, hit, Qt::black);
        QCOMPARE(view.HighlightCount(), qsizetype(1));
        QVERIFY(Shows(shown.Picture(), hit));
        view.UnselectAll();
        QCOMPARE(view.HighlightCount(), qsizetype(0));
        QVERIFY(!Shows(shown.Picture(), hit));

        // A range out of view is not painted until it is scrolled to.
        view.SetPlainText(NumberedLines(2000, QStringLiteral("\n")));
        const qsizetype far = view.Text().indexOf(QLatin1String("line 1500"));
        view.SelectPos(far, 9, hit, QColor());
        QVERIFY(!Shows(shown.Picture(), hit));
        view.ScrollTo(far);
        QVERIFY(Shows(shown.Picture(), hit));
    }

    void MouseSelectionIsCopied()
    {
        TShownView shown;
        THighlightableRichEdit& view = shown.View;
        view.SetPlainText(QStringLiteral("alpha beta\r\ngamma delta\r\nthird"));
        const int row = shown.RowHeight();
        QWidget* area = view.viewport();
        // The drag starts at the left edge of row 0 and ends at the right edge of row 1; the CR LF
        // between them comes out as "\n".
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(0, row / 2));
        QTest::mouseMove(area, QPoint(area->width() / 2, row + row / 2));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() - 1, row + row / 2));
        QCOMPARE(view.SelectedText(), QStringLiteral("alpha beta\ngamma delta"));
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta\ngamma delta"));

        // A double click takes the word under the pointer ("gamma", at the start of the row).
        QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(8, row + row / 2));
        QCOMPARE(view.SelectedText(), QStringLiteral("gamma"));

        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("alpha beta\ngamma delta\nthird"));
    }

    void LongLinesWrapAndAreLaidOutInPieces()
    {
        TShownView shown(QSize(200, 300));
        THighlightableRichEdit& view = shown.View;
        view.SetPlainText(QStringLiteral("word ").repeated(100) + QStringLiteral("\nnext"));
        // The third row is still the first line, some way into it.
        const qsizetype onThirdRow = view.PositionAt(QPoint(10, 4 + shown.RowHeight() * 5 / 2));
        QCOMPARE(view.LineOfPosition(onThirdRow), qsizetype(0));
        QVERIFY(onThirdRow > 20);

        // A line of a megabyte: only the pieces in view are laid out, and the pieces make up the
        // line again.
        const QString huge = QStringLiteral("0123456789abcde ").repeated(65536);
        const THighlightableTextPtr content = THighlightableText::Create(huge);
        QVERIFY(content->LineCount() >= huge.size() / THighlightableText::kMaxLineLength);
        QString joined;
        for (qsizetype line = 0; line < content->LineCount(); ++line) {
            QVERIFY(content->Line(line).size() <= THighlightableText::kMaxLineLength);
            joined += content->Line(line);
        }
        QCOMPARE(joined, huge);
        view.SetContent(content);
        // The grab forces a paint, so LaidOutLines counts what painting one screen needed.
        shown.Picture();
        QVERIFY(view.LaidOutLines() < 10);
    }

    void ManyLinesShowWithFewLayouts()
    {
        const THighlightableTextPtr content =
            THighlightableText::Create(NumberedLines(400000, QStringLiteral("\n")));
        // 400,000 lines each ended by "\n" give one more, empty, last line.
        QCOMPARE(content->LineCount(), qsizetype(400001));
        TShownView shown;
        THighlightableRichEdit& view = shown.View;
        view.SetContent(content);
        shown.Picture();
        QVERIFY(view.LaidOutLines() < 200);

        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Down);
        // The single step is one line.
        QCOMPARE(view.FirstVisibleLine(), qsizetype(1));
        QTest::keyClick(&view, Qt::Key_PageDown);
        QVERIFY(view.FirstVisibleLine() > 5);
        // End moves to the bar's maximum, the top that shows the last line at the bottom.
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.LastVisibleLine(), content->LineCount() - 1);
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view.FirstVisibleLine(), qsizetype(0));
        shown.Picture();
        // Even after jumping to the end and back, only the screens visited (and the lines walked
        // to find the end) were laid out.
        QVERIFY(view.LaidOutLines() < 300);
    }
};

} // namespace kiv

QTEST_MAIN(kiv::HighlightableRichEditTest)
#include "HighlightableRichEditTest.moc"
