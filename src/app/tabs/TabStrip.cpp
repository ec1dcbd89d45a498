#include "TabStrip.h"

#include "core/platform/UiDispatcher.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

TTabStrip::TTabStrip(QWidget* pParent)
    : QWidget(pParent)
{
    KIV_ASSERT_UI_THREAD();
    // The window shows the path of the tab under the pointer as it moves.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TTabStrip::SetTabHeight(int pHeight)
{
    KIV_ASSERT_UI_THREAD();
    fTabHeight = std::max(pHeight, 1);
    updateGeometry();
    update();
}

void TTabStrip::SetTabWidth(int pWidth)
{
    KIV_ASSERT_UI_THREAD();
    fTabWidth = std::max(pWidth, 1);
    updateGeometry();
    update();
    CheckRowCount();
}

void TTabStrip::SetCaptions(const QStringList& pCaptions)
{
    KIV_ASSERT_UI_THREAD();
    fCaptions = pCaptions;
    if (fTabIndex >= Count())
        fTabIndex = -1;
    updateGeometry();
    update();
    CheckRowCount();
}

void TTabStrip::SetTabIndex(int pIndex)
{
    KIV_ASSERT_UI_THREAD();
    fTabIndex = pIndex >= 0 && pIndex < Count() ? pIndex : -1;
    update();
}

int TTabStrip::TabsPerRow() const
{
    return std::max(width() / fTabWidth, 1);
}

int TTabStrip::RowCount() const
{
    const int perRow = TabsPerRow();
    return (Count() + perRow - 1) / perRow;
}

int TTabStrip::RowsHeight() const
{
    return std::max(RowCount(), 1) * fTabHeight;
}

int TTabStrip::DisplayRow(int pRow) const
{
    const int rows = RowCount();
    if (fTabIndex < 0 || rows <= 1)
        return pRow;
    const int selectedRow = fTabIndex / TabsPerRow();
    return (pRow - selectedRow + rows) % rows;
}

QRect TTabStrip::TabRect(int pIndex) const
{
    if (pIndex < 0 || pIndex >= Count())
        return {};
    const int perRow = TabsPerRow();
    return QRect((pIndex % perRow) * fTabWidth, DisplayRow(pIndex / perRow) * fTabHeight, fTabWidth,
                 fTabHeight);
}

int TTabStrip::TabAt(QPoint pPoint) const
{
    const int perRow = TabsPerRow();
    const int rows = RowCount();
    if (pPoint.x() < 0 || pPoint.y() < 0 || pPoint.x() >= perRow * fTabWidth)
        return -1;
    const int displayRow = pPoint.y() / fTabHeight;
    if (displayRow >= rows)
        return -1;
    // The inverse of DisplayRow's rotation.
    const int selectedRow = fTabIndex < 0 || rows <= 1 ? 0 : fTabIndex / perRow;
    const int row = (displayRow + selectedRow) % rows;
    const int index = row * perRow + pPoint.x() / fTabWidth;
    return index < Count() ? index : -1;
}

QSize TTabStrip::sizeHint() const
{
    return QSize(std::max(Count(), 1) * fTabWidth, RowsHeight());
}

QSize TTabStrip::minimumSizeHint() const
{
    return QSize(fTabWidth, fTabHeight);
}

void TTabStrip::CheckRowCount()
{
    const int rows = RowCount();
    if (rows == fReportedRows)
        return;
    fReportedRows = rows;
    emit RowCountChanged(rows);
}

void TTabStrip::resizeEvent(QResizeEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    QWidget::resizeEvent(pEvent);
    CheckRowCount();
}

void TTabStrip::paintEvent(QPaintEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    QStylePainter painter(this);
    const int perRow = TabsPerRow();
    for (int i = 0; i < Count(); ++i) {
        const QRect rect = TabRect(i);
        if (!rect.intersects(pEvent->rect()))
            continue;
        QStyleOptionTab option;
        option.initFrom(this);
        // Drawn at the origin and moved into place: styles turn a bottom tab about its own
        // height, which draws any row but the first out of place.
        option.rect = QRect(QPoint(0, 0), rect.size());
        option.shape = QTabBar::RoundedSouth;
        const int column = i % perRow;
        const bool lastInRow = column == perRow - 1 || i == Count() - 1;
        option.position = column == 0 && lastInRow ? QStyleOptionTab::OnlyOneTab
                          : column == 0            ? QStyleOptionTab::Beginning
                          : lastInRow              ? QStyleOptionTab::End
                                                   : QStyleOptionTab::Middle;
        option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
        if (i == fTabIndex)
            option.state |= QStyle::State_Selected;
        // Captions loaded at start-up are whole: the tab shows what fits.
        option.text = option.fontMetrics.elidedText(fCaptions[i], Qt::ElideRight, fTabWidth - 8);
        painter.save();
        painter.translate(rect.topLeft());
        painter.drawControl(QStyle::CE_TabBarTab, option);
        painter.restore();
    }
}

void TTabStrip::mousePressEvent(QMouseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    if (pEvent->button() == Qt::LeftButton) {
        const int index = TabAt(pEvent->position().toPoint());
        if (index >= 0)
            SetTabIndex(index);
    }
    pEvent->accept();
}

void TTabStrip::mouseReleaseEvent(QMouseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    pEvent->accept();
    emit MouseReleased(pEvent->button(), pEvent->position().toPoint());
}

void TTabStrip::mouseMoveEvent(QMouseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    emit MouseMoved(pEvent->position().toPoint());
    QWidget::mouseMoveEvent(pEvent);
}
