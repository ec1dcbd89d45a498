#pragma once

// A read-only text view for large texts (a preview's 5 MiB, hundreds of thousands of lines) that
// keeps the user-interface thread free: the text and its line index come prepared
// (THighlightableText, made on any thread) and are taken over in O(1); only the lines in view are
// laid out, wrapped at the view's width, one QTextLayout each, cached while they stay in view.
// Colours and font are the widget's (QPalette::Base, Text, Highlight, HighlightedText), so it
// follows the light and the dark look. The mouse selects (a double click a word), Ctrl+A selects
// all, Ctrl+C copies as plain text.
//
// Highlighting paints ranges of the text in colours of their own (search hits): SelectPos adds a
// range, UnselectAll removes them all, ScrollTo brings a position into view. The ranges are kept
// sorted and only those meeting the lines in view are drawn, so thousands cost nothing while
// they are out of sight.
//
// The view scrolls by its lines (THighlightableText: the text's lines, very long ones cut in
// pieces); the vertical scroll bar's value is the first line shown.
//
// Ownership: a widget in its parent's tree; the content is shared and immutable.
// Threads: the user-interface thread only.

#include "HighlightableText.h"

#include <QAbstractScrollArea>
#include <QColor>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

class QTextLayout;

namespace kiv {

class TLineLayouts;

class THighlightableRichEdit : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit THighlightableRichEdit(QWidget* pParent = nullptr);
    ~THighlightableRichEdit() override;

    // Shows pContent (null: nothing) from its first line; the highlights and the selection go.
    // O(1) apart from laying out a screenful of lines.
    void SetContent(THighlightableTextPtr pContent);
    const THighlightableTextPtr& Content() const { return fContent; }
    // Prepares pText here and shows it: for small texts; large ones are prepared on a worker with
    // THighlightableText::Create and handed to SetContent.
    void SetPlainText(const QString& pText);
    // The text shown, line breaks as "\n" (empty without content).
    const QString& Text() const;

    // How many hits a search paints at most (what composes the search over this view reads it;
    // SelectPos itself paints every range it is given).
    int MaxHitsToHighlight() const { return fMaxHitsToHighlight; }
    void SetMaxHitsToHighlight(int pValue) { fMaxHitsToHighlight = pValue; }
    // Paints pCount characters from pStart in pBackColor and pFontColor (either invalid: the
    // view's own). Positions are those of Text(); ranges reaching outside it are cut to it.
    void SelectPos(qsizetype pStart, qsizetype pCount, const QColor& pBackColor,
                   const QColor& pFontColor);
    // Removes every painted range (the mouse selection stays).
    void UnselectAll();
    qsizetype HighlightCount() const { return static_cast<qsizetype>(fHighlights.size()); }
    // Brings the line of pPos into view; when that line is then at or below LastVisibleLine() - 1,
    // scrolls 5 lines further (at most until it is the first line), so that a hit is not left at
    // the very bottom.
    void ScrollTo(qsizetype pPos);

    qsizetype FirstVisibleLine() const;
    // The last line that shows, even in part.
    qsizetype LastVisibleLine() const;
    qsizetype LineOfPosition(qsizetype pPos) const;

    // The mouse selection, as positions in Text() (empty: SelectionLength() is 0).
    qsizetype SelectionStart() const { return std::min(fAnchor, fCursor); }
    qsizetype SelectionLength() const { return std::abs(fCursor - fAnchor); }
    void SetSelection(qsizetype pStart, qsizetype pCount);
    void SelectAll();
    QString SelectedText() const;
    // Puts the selection on the clipboard as plain text (nothing when it is empty).
    void Copy() const;
    // The position under pPoint (viewport coordinates): the nearest character boundary.
    qsizetype PositionAt(const QPoint& pPoint) const;

    // Lines laid out since the content came: what stays small however long the text is.
    qsizetype LaidOutLines() const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void scrollContentsBy(int pDx, int pDy) override;
    void changeEvent(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    // A range painted in colours of its own, [Start, End) in Text().
    struct THighlight
    {
        qsizetype Start;
        qsizetype End;
        QColor Back;
        QColor Fore;
    };
    // A line in view: its layout (owned by the cache) and where its top is in the viewport.
    struct TVisibleLine
    {
        qsizetype Line;
        qreal Top;
        const QTextLayout* Layout;
    };

    std::vector<TVisibleLine> VisibleLines() const;
    qreal TextWidth() const;
    qreal TextHeight() const;
    void Relayout();
    void UpdateScrollRange();
    // The first line that shows pLine as the last one that fits.
    qsizetype TopShowingAtBottom(qsizetype pLine) const;
    void ScrollToLine(qsizetype pTop);
    void PaintLine(QPainter& pPainter, const TVisibleLine& pLine, const QRectF& pClip) const;

    THighlightableTextPtr fContent;
    // Filled as lines come into view, by the const queries too (LastVisibleLine, PositionAt).
    std::unique_ptr<TLineLayouts> fLayouts;
    std::vector<THighlight> fHighlights; // sorted by Start
    qsizetype fLongestHighlight = 0;     // finds the ranges that begin before a line and reach in
    int fMaxHitsToHighlight = 50;
    qsizetype fAnchor = 0;
    qsizetype fCursor = 0;
    bool fSelecting = false; // a left button drag is extending the selection
    bool fUpdatingRange = false;
};

} // namespace kiv
