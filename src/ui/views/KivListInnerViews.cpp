/*
 * Sets up the two inner views the list switches between: a table for the report style and a list
 * view for the icon styles. Both use fixed or uniform item sizes, so large folders lay out without
 * measuring each row. PaintEmptyText draws a message in a view whose model has no rows.
 */
#include "ui/views/KivListInnerViews.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace kiv {

void PaintEmptyText(QAbstractItemView& pView, const QString& pText)
{
    // Nothing is drawn for empty text, for a view without a model, or once any row exists.
    if (pText.isEmpty() || !pView.model() || pView.model()->rowCount() > 0)
        return;
    QPainter painter(pView.viewport());
    painter.setPen(pView.palette().color(QPalette::Text));
    // Ten pixels at 96 dpi, scaled to the screen: at 144 dpi the text starts 10*144/96 = 15 pixels
    // down.
    const int top = 10 * pView.logicalDpiY() / 96;
    const int scrolled = pView.horizontalScrollBar() ? pView.horizontalScrollBar()->value() : 0;
    // The line is shifted left by the horizontal scroll, so the centred text moves with the
    // columns rather than staying fixed in the viewport.
    const QRect line(-scrolled, top, pView.viewport()->width(), pView.fontMetrics().height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                     pText);
}

// ---- report view --------------------------------------------------------------------------------

TKivListReportView::TKivListReportView(IKivListViewHost& pHost, QWidget* pParent)
    : TKivHostedView<QTableView>(pHost, pParent)
{
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    // Editing starts from the edit key or a click on an already selected row; a double-click never
    // starts it.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // One height for every row: the view never measures a row, whatever the count.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSortIndicatorShown(true);
    // A section of -1 means no column shows the sort arrow until a sort is set.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TKivListReportView::SetRowHeight(int pHeight)
{
    // The minimum is lowered first so a row height smaller than the header's earlier minimum is
    // not raised to that minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(pHeight);
}

// ---- icon, small-icon and list views ------------------------------------------------------------

TKivListIconView::TKivListIconView(IKivListViewHost& pHost, QWidget* pParent)
    : TKivHostedView<QListView>(pHost, pParent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    // Items are laid out 2000 at a time, so the view stays responsive while a large folder fills.
    setBatchSize(2000);
    setResizeMode(QListView::Adjust);
    // Items keep their computed places; the user cannot drag them to new positions.
    setMovement(QListView::Static);
    setWrapping(true);
}

} // namespace kiv
