/*
 * Implements the large-text view. TLineLayouts lays out one text line per QTextLayout on demand,
 * wrapped at the current width and cached by line number; the widget asks it for lines from the
 * scroll bar's value down until the viewport is full. Painting, hit testing and the scroll range
 * all go through that cache and fill it as a side effect; paintEvent then trims it to a window
 * around the lines shown. Highlights are a vector sorted by start and searched by binary search
 * for each painted line; the mouse selection is the pair fAnchor/fCursor, drawn after the
 * highlights. Font, width and style changes go through Relayout.
 */
#include "HighlightableRichEdit.h"

#include "HighlightableRichEdit_p.h"
#include "core/platform/UiDispatcher.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLine>

#include <cmath>

namespace kiv {

namespace {

// Space around the text, as a text edit's document margin.
constexpr int kMargin = 4;
// Lines ScrollTo adds below a hit that would sit at the bottom.
constexpr qsizetype kLinesBelowHit = 5;
// Layouts kept beyond the ones in view: a few screens, so scrolling back and forth reuses them.
constexpr qsizetype kKeptLayouts = 512;

// A static, so Text() can return a reference even without content; a temporary would dangle.
const QString& EmptyText()
{
    static const QString empty;
    return empty;
}

} // namespace

// operator[] inserts an empty entry for a new line, which is filled here once and then returned as
// it is. Each wrapped row gets the full width and is placed below the one before, so Height is the
// sum of row heights: a line wrapping into 3 rows of 17 px gets Height 51. fMade counts the
// layouts made, which is what LaidOutLines reports.
const TLineLayouts::TEntry& TLineLayouts::At(const THighlightableText& pText, qsizetype pLine)
{
    TEntry& entry = fEntries[pLine];
    if (entry.Layout)
        return entry;
    entry.Layout = std::make_unique<QTextLayout>(pText.Line(pLine).toString(), fFont, fDevice);
    QTextOption option;
    // Breaks at spaces where it can and inside a word otherwise, so a line with no spaces still
    // fits the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    entry.Layout->setTextOption(option);
    entry.Layout->setCacheEnabled(true);
    entry.Layout->beginLayout();
    qreal height = 0;
    for (QTextLine row = entry.Layout->createLine(); row.isValid();
         row = entry.Layout->createLine()) {
        row.setLineWidth(fWidth);
        row.setPosition(QPointF(0, height));
        height += row.height();
    }
    entry.Layout->endLayout();
    entry.Height = height;
    ++fMade;
    return entry;
}

void TLineLayouts::Keep(qsizetype pFirst, qsizetype pLast)
{
    if (static_cast<qsizetype>(fEntries.size()) <= kKeptLayouts)
        return;
    fEntries.erase(fEntries.begin(), fEntries.lower_bound(pFirst));
    fEntries.erase(fEntries.upper_bound(pLast), fEntries.end());
}

THighlightableRichEdit::THighlightableRichEdit(QWidget* pParent)
    : QAbstractScrollArea(pParent)
    , fLayouts(std::make_unique<TLineLayouts>(viewport()))
{
    // No horizontal bar: lines wrap at the view's width instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // The scroll value counts lines, not pixels, so one arrow step moves exactly one line.
    verticalScrollBar()->setSingleStep(1);
    Relayout();
}

THighlightableRichEdit::~THighlightableRichEdit() = default;

// ResetMade comes before Relayout so LaidOutLines counts only layouts for the new content; the
// value is set to 0 after the new range is in place.
void THighlightableRichEdit::SetContent(THighlightableTextPtr pContent)
{
    KIV_ASSERT_UI_THREAD();
    fContent = std::move(pContent);
    fHighlights.clear();
    fLongestHighlight = 0;
    fAnchor = fCursor = 0;
    fSelecting = false;
    fLayouts->ResetMade();
    Relayout();
    verticalScrollBar()->setValue(0);
}

void THighlightableRichEdit::SetPlainText(const QString& pText)
{
    SetContent(THighlightableText::Create(pText));
}

const QString& THighlightableRichEdit::Text() const
{
    return fContent ? fContent->Text() : EmptyText();
}

void THighlightableRichEdit::SelectPos(qsizetype pStart, qsizetype pCount, const QColor& pBackColor,
                                       const QColor& pFontColor)
{
    // Both ends are clamped to the text. With a text of 10 characters, SelectPos(8, 5) paints [8,
    // 10), and SelectPos(-3, 2) gives start 0 and end clamp(-1, 0, 10) = 0, so nothing is added.
    const qsizetype start = std::clamp<qsizetype>(pStart, 0, Text().size());
    const qsizetype end = std::clamp<qsizetype>(pStart + pCount, start, Text().size());
    if (start == end)
        return;
    THighlight highlight{start, end, pBackColor, pFontColor};
    // Searches add their hits in order: the insertion is at the end.
    const auto at = std::upper_bound(
        fHighlights.begin(), fHighlights.end(), start,
        [](qsizetype pPos, const THighlight& pRange) { return pPos < pRange.Start; });
    fHighlights.insert(at, std::move(highlight));
    // Only grows until UnselectAll; PaintLine uses it to bound its search backwards.
    fLongestHighlight = std::max(fLongestHighlight, end - start);
    viewport()->update();
}

void THighlightableRichEdit::UnselectAll()
{
    fHighlights.clear();
    fLongestHighlight = 0;
    viewport()->update();
}

void THighlightableRichEdit::ScrollTo(qsizetype pPos)
{
    if (!fContent)
        return;
    const qsizetype line = LineOfPosition(pPos);
    if (line < FirstVisibleLine())
        ScrollToLine(line);
    else if (line >= LastVisibleLine()) // below, or cut by the bottom edge: shown there in full
        ScrollToLine(std::max(FirstVisibleLine(), TopShowingAtBottom(line)));
    // Never past the hit itself: a view only a few lines high shows it at the top.
    if (line >= LastVisibleLine() - 1)
        ScrollToLine(std::min(FirstVisibleLine() + kLinesBelowHit, line));
}

qsizetype THighlightableRichEdit::FirstVisibleLine() const
{
    return verticalScrollBar()->value();
}

// Builds the visible lines, laying out any not cached yet, and takes the last one; 0 when nothing
// shows.
qsizetype THighlightableRichEdit::LastVisibleLine() const
{
    const std::vector<TVisibleLine> lines = VisibleLines();
    return lines.empty() ? 0 : lines.back().Line;
}

qsizetype THighlightableRichEdit::LineOfPosition(qsizetype pPos) const
{
    return fContent ? fContent->LineOfPosition(pPos) : 0;
}

void THighlightableRichEdit::SetSelection(qsizetype pStart, qsizetype pCount)
{
    fAnchor = std::clamp<qsizetype>(pStart, 0, Text().size());
    fCursor = std::clamp<qsizetype>(pStart + pCount, 0, Text().size());
    viewport()->update();
}

void THighlightableRichEdit::SelectAll()
{
    SetSelection(0, Text().size());
}

QString THighlightableRichEdit::SelectedText() const
{
    return Text().mid(SelectionStart(), SelectionLength());
}

void THighlightableRichEdit::Copy() const
{
    if (SelectionLength() > 0)
        QGuiApplication::clipboard()->setText(SelectedText());
}

// A point above the first line (in the top margin) gives the start of the first line shown; a
// point below every line gives the end of the last one. Otherwise the first wrapped row whose
// bottom lies below the point is taken. xToCursor gives an offset within the whole line's layout,
// not the row, so adding LineStart gives a position in Text().
qsizetype THighlightableRichEdit::PositionAt(const QPoint& pPoint) const
{
    if (!fContent)
        return 0;
    const std::vector<TVisibleLine> lines = VisibleLines();
    if (lines.empty() || pPoint.y() < lines.front().Top)
        return fContent->LineStart(FirstVisibleLine());
    const qreal x = pPoint.x() - kMargin;
    for (const TVisibleLine& line : lines) {
        const QTextLayout& layout = *line.Layout;
        for (int row = 0; row < layout.lineCount(); ++row) {
            const QTextLine textLine = layout.lineAt(row);
            if (pPoint.y() < line.Top + textLine.y() + textLine.height())
                return fContent->LineStart(line.Line) + textLine.xToCursor(x);
        }
    }
    return fContent->LineEnd(lines.back().Line);
}

qsizetype THighlightableRichEdit::LaidOutLines() const
{
    return fLayouts->Made();
}

// Starts kMargin below the viewport's top at the scroll value and adds lines while the next top is
// above the bottom, so the last line may be cut off.
std::vector<THighlightableRichEdit::TVisibleLine> THighlightableRichEdit::VisibleLines() const
{
    std::vector<TVisibleLine> lines;
    if (!fContent)
        return lines;
    const qreal bottom = viewport()->height();
    qreal top = kMargin;
    for (qsizetype line = FirstVisibleLine(); line < fContent->LineCount() && top < bottom;
         ++line) {
        const TLineLayouts::TEntry& entry = fLayouts->At(*fContent, line);
        lines.push_back({line, top, entry.Layout.get()});
        top += entry.Height;
    }
    return lines;
}

qreal THighlightableRichEdit::TextWidth() const
{
    // At least 1, so the layouts get a positive width even when the viewport is narrower than its
    // margins.
    return std::max(1, viewport()->width() - 2 * kMargin);
}

qreal THighlightableRichEdit::TextHeight() const
{
    return std::max(1, viewport()->height() - 2 * kMargin);
}

void THighlightableRichEdit::Relayout()
{
    fLayouts->Reset(font(), TextWidth());
    UpdateScrollRange();
    viewport()->update();
}

// The maximum is the top that shows the last line as the last one that fits, so End shows the last
// line at the bottom, not alone at the top.
void THighlightableRichEdit::UpdateScrollRange()
{
    // Showing or hiding the scroll bar resizes the viewport, which comes back here.
    if (fUpdatingRange)
        return;
    fUpdatingRange = true;
    const qsizetype last = fContent ? fContent->LineCount() - 1 : 0;
    QScrollBar& bar = *verticalScrollBar();
    // A scroll bar that comes or goes changes the width the lines wrap at: once more at the new
    // width, and no further, so that a text that fits only without the bar cannot flicker.
    for (int pass = 0; pass < 2; ++pass) {
        const qreal width = TextWidth();
        bar.setRange(0, static_cast<int>(fContent ? TopShowingAtBottom(last) : 0));
        if (TextWidth() == width)
            break;
    }
    // Page step: whole lines that fit, minus one line kept as overlap. Example: text height 292
    // and line spacing 17 give 292 / 17 - 1 = 16.
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    bar.setPageStep(std::max(1, static_cast<int>(TextHeight()) / lineHeight - 1));
    fUpdatingRange = false;
}

qsizetype THighlightableRichEdit::TopShowingAtBottom(qsizetype pLine) const
{
    // Lines above pLine are added while they fit in full; pLine itself always counts.
    qreal height = fLayouts->At(*fContent, pLine).Height;
    qsizetype top = pLine;
    while (top > 0) {
        height += fLayouts->At(*fContent, top - 1).Height;
        if (height > TextHeight())
            break;
        --top;
    }
    return top;
}

// QScrollBar clamps the value to its range, so asking past the end stops at the maximum; the value
// change repaints through scrollContentsBy.
void THighlightableRichEdit::ScrollToLine(qsizetype pTop)
{
    verticalScrollBar()->setValue(static_cast<int>(pTop));
}

void THighlightableRichEdit::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(viewport());
    const QRectF clip = pEvent->rect();
    painter.fillRect(clip, palette().base());
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const std::vector<TVisibleLine> lines = VisibleLines();
    for (const TVisibleLine& line : lines)
        PaintLine(painter, line, clip);
    if (!lines.empty())
        fLayouts->Keep(lines.front().Line - kKeptLayouts / 4, lines.back().Line + kKeptLayouts / 4);
}

void THighlightableRichEdit::PaintLine(QPainter& pPainter, const TVisibleLine& pLine,
                                       const QRectF& pClip) const
{
    const qsizetype start = fContent->LineStart(pLine.Line);
    // A break is painted as part of its line, so a range ending in one shows to the line's end.
    const qsizetype end = fContent->LineEnd(pLine.Line) + 1;
    QList<QTextLayout::FormatRange> ranges;
    const auto add = [&](qsizetype pFrom, qsizetype pTo, const QTextCharFormat& pFormat) {
        const qsizetype from = std::max(pFrom, start);
        const qsizetype to = std::min(pTo, end);
        if (from < to)
            ranges.append({static_cast<int>(from - start), static_cast<int>(to - from), pFormat});
    };
    // Ranges that begin before the line and reach into it began at most fLongestHighlight before.
    auto highlight = std::lower_bound(
        fHighlights.begin(), fHighlights.end(), start - fLongestHighlight,
        [](const THighlight& pRange, qsizetype pPos) { return pRange.Start < pPos; });
    for (; highlight != fHighlights.end() && highlight->Start < end; ++highlight) {
        QTextCharFormat format;
        // An invalid colour leaves that part of the format unset, so the palette's colour shows
        // through.
        if (highlight->Back.isValid())
            format.setBackground(highlight->Back);
        if (highlight->Fore.isValid())
            format.setForeground(highlight->Fore);
        add(highlight->Start, highlight->End, format);
    }
    // The mouse selection last: it is painted over the highlights.
    if (SelectionLength() > 0) {
        QTextCharFormat selection;
        selection.setBackground(palette().brush(QPalette::Highlight));
        selection.setForeground(palette().brush(QPalette::HighlightedText));
        add(SelectionStart(), SelectionStart() + SelectionLength(), selection);
    }
    pLine.Layout->draw(&pPainter, QPointF(kMargin, pLine.Top), ranges, pClip);
}

void THighlightableRichEdit::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    // A new size changes the width lines wrap at and how many lines fit.
    Relayout();
}

// The value is a line number, so nothing is moved by pixels; the viewport repaints from the new
// first line.
void THighlightableRichEdit::scrollContentsBy(int /*pDx*/, int /*pDy*/)
{
    viewport()->update();
}

void THighlightableRichEdit::changeEvent(QEvent* pEvent)
{
    QAbstractScrollArea::changeEvent(pEvent);
    // Font and style change row heights and widths, so the cached layouts and the range are
    // rebuilt; a palette change only needs a repaint.
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange)
        Relayout();
    else if (pEvent->type() == QEvent::PaletteChange)
        viewport()->update();
}

void THighlightableRichEdit::keyPressEvent(QKeyEvent* pEvent)
{
    // The keys move the view, not a text cursor. key() ignores modifiers, so Ctrl+Home and
    // Ctrl+End act like Home and End. Other keys go to the base class.
    QScrollBar& bar = *verticalScrollBar();
    if (pEvent == QKeySequence::Copy)
        Copy();
    else if (pEvent == QKeySequence::SelectAll)
        SelectAll();
    else if (pEvent->key() == Qt::Key_Home)
        bar.triggerAction(QAbstractSlider::SliderToMinimum);
    else if (pEvent->key() == Qt::Key_End)
        bar.triggerAction(QAbstractSlider::SliderToMaximum);
    else if (pEvent->key() == Qt::Key_Up)
        bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (pEvent->key() == Qt::Key_Down)
        bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (pEvent->key() == Qt::Key_PageUp)
        bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    else if (pEvent->key() == Qt::Key_PageDown)
        bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    else
        return QAbstractScrollArea::keyPressEvent(pEvent);
    pEvent->accept();
}

void THighlightableRichEdit::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(pEvent);
    fCursor = PositionAt(pEvent->position().toPoint());
    // With Shift the old anchor stays, so the click extends the selection; otherwise it collapses
    // to the click.
    if (!(pEvent->modifiers() & Qt::ShiftModifier))
        fAnchor = fCursor;
    fSelecting = true;
    viewport()->update();
}

void THighlightableRichEdit::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !fContent)
        return QAbstractScrollArea::mouseDoubleClickEvent(pEvent);
    // The word under the pointer: letters, digits and underscores, within its line.
    const qsizetype at = PositionAt(pEvent->position().toPoint());
    const qsizetype line = fContent->LineOfPosition(at);
    const QString& text = fContent->Text();
    const auto inWord = [&](qsizetype pPos) {
        return text[pPos].isLetterOrNumber() || text[pPos] == u'_';
    };
    qsizetype start = at;
    while (start > fContent->LineStart(line) && inWord(start - 1))
        --start;
    qsizetype end = at;
    while (end < fContent->LineEnd(line) && inWord(end))
        ++end;
    fAnchor = start;
    fCursor = end;
    fSelecting = false; // the release that follows keeps the word
    viewport()->update();
}

void THighlightableRichEdit::mouseMoveEvent(QMouseEvent* pEvent)
{
    // Moves change the selection only while a left-button drag is in progress.
    if (!fSelecting)
        return QAbstractScrollArea::mouseMoveEvent(pEvent);
    // Dragging past the top or bottom edge scrolls a line per move.
    const QPoint point = pEvent->position().toPoint();
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    fCursor = PositionAt(point);
    viewport()->update();
}

void THighlightableRichEdit::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !fSelecting)
        return QAbstractScrollArea::mouseReleaseEvent(pEvent);
    // The release point ends the selection, whatever the last move reported.
    fCursor = PositionAt(pEvent->position().toPoint());
    fSelecting = false;
    viewport()->update();
}

void THighlightableRichEdit::contextMenuEvent(QContextMenuEvent* pEvent)
{
    // The menu deletes itself when closed and popup does not block; each entry is enabled only
    // when it has something to act on.
    QMenu* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(tr("&Copy"));
    connect(copy, &QAction::triggered, this, [this] { Copy(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(SelectionLength() > 0);
    QAction* all = menu->addAction(tr("Select &All"));
    connect(all, &QAction::triggered, this, [this] { SelectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!Text().isEmpty());
    menu->popup(pEvent->globalPos());
}

void THighlightableRichEdit::focusInEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusInEvent(pEvent);
    // The widget, not just the viewport, is repainted because the frame around it shows the focus.
    update(); // the frame shows the focus
}

void THighlightableRichEdit::focusOutEvent(QFocusEvent* pEvent)
{
    QAbstractScrollArea::focusOutEvent(pEvent);
    update();
}

} // namespace kiv
