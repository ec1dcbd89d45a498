/*
 * Lays out, paints and hit-tests a wrapping strip of tabs that all have the same size. TabsPerRow
 * and RowCount follow from the width and the number of captions. FrontRow rotates the rows so that
 * the selected tab's row is drawn at the top as display row 0, and DisplayRow and TabAt convert
 * between the two orders. Setters that change the size, width or captions call updateGeometry and
 * update, and CheckRowCount emits RowCountChanged only when the count moved. Tab backgrounds are
 * drawn by the style once per position and selection, and stay cached in fShapes until the size,
 * style, palette or enabled state changes.
 */
#include "TabStrip.h"

#include "core/platform/UiDispatcher.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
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
    // Kept at 1 or more because TabAt and paintEvent divide by the height; the cached shapes were
    // drawn at the old size.
    fTabHeight = std::max(pHeight, 1);
    fShapes.clear();
    updateGeometry();
    update();
}

void TTabStrip::SetTabWidth(int pWidth)
{
    KIV_ASSERT_UI_THREAD();
    // Kept at 1 or more because TabsPerRow divides by the width.
    fTabWidth = std::max(pWidth, 1);
    fShapes.clear();
    updateGeometry();
    update();
    // A new width changes how many tabs fit in a row; the height does not, so SetTabHeight skips
    // this check.
    CheckRowCount();
}

void TTabStrip::SetCaptions(const QStringList& pCaptions)
{
    KIV_ASSERT_UI_THREAD();
    fCaptions = pCaptions;
    // A selection past the new end is dropped; a lower index stays even if it now names another
    // caption.
    if (fTabIndex >= Count())
        fTabIndex = -1;
    updateGeometry();
    update();
    CheckRowCount();
}

void TTabStrip::SetTabIndex(int pIndex)
{
    KIV_ASSERT_UI_THREAD();
    // Selecting can change FrontRow and rotate every row, so the whole strip is repainted.
    fTabIndex = pIndex >= 0 && pIndex < Count() ? pIndex : -1;
    update();
}

int TTabStrip::TabsPerRow() const
{
    // E.g. a width of 250 with 100-pixel tabs gives 2; a strip narrower than one tab still counts
    // 1.
    return std::max(width() / fTabWidth, 1);
}

int TTabStrip::RowCount() const
{
    const int perRow = TabsPerRow();
    // Rounds up: 5 tabs at 2 per row give 3 rows, and no tabs give 0.
    return (Count() + perRow - 1) / perRow;
}

int TTabStrip::RowsHeight() const
{
    return std::max(RowCount(), 1) * fTabHeight;
}

int TTabStrip::FrontRow() const
{
    // E.g. with 2 tabs per row, selected tab 3 puts row 1 in front.
    return fTabIndex < 0 || RowCount() <= 1 ? 0 : fTabIndex / TabsPerRow();
}

int TTabStrip::DisplayRow(int pRow) const
{
    const int rows = RowCount();
    // With 3 rows and front row 1, rows 1, 2 and 0 show as display rows 0, 1 and 2.
    return rows <= 1 ? pRow : (pRow - FrontRow() + rows) % rows;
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
    return TabAt(pPoint, FrontRow());
}

int TTabStrip::TabAt(QPoint pPoint, int pFrontRow) const
{
    const int perRow = TabsPerRow();
    const int rows = RowCount();
    if (pPoint.x() < 0 || pPoint.y() < 0 || pPoint.x() >= perRow * fTabWidth)
        return -1;
    const int displayRow = pPoint.y() / fTabHeight;
    if (displayRow >= rows)
        return -1;
    // The inverse of DisplayRow's rotation.
    const int row = (displayRow + pFrontRow) % rows;
    const int index = row * perRow + pPoint.x() / fTabWidth;
    // Empty slots at the end of the last row give -1.
    return index < Count() ? index : -1;
}

QSize TTabStrip::sizeHint() const
{
    // The strip takes the width it is given and wraps: one tab's width is all it asks.
    return QSize(fTabWidth, RowsHeight());
}

QSize TTabStrip::minimumSizeHint() const
{
    return QSize(fTabWidth, fTabHeight);
}

void TTabStrip::CheckRowCount()
{
    const int rows = RowCount();
    // fReportedRows starts at 0, so an empty strip emits nothing until the first tab makes a row.
    if (rows == fReportedRows)
        return;
    fReportedRows = rows;
    emit RowCountChanged(rows);
}

void TTabStrip::resizeEvent(QResizeEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    QWidget::resizeEvent(pEvent);
    // A new width can change TabsPerRow and so the number of rows.
    CheckRowCount();
}

int TTabStrip::PositionOf(int pIndex) const
{
    const int perRow = TabsPerRow();
    const int column = pIndex % perRow;
    // The last tab also ends its row, so a part-filled row still gets an End shape. E.g. with 3
    // per row and 7 tabs, tab 6 is in column 0 and last, which gives OnlyOneTab.
    const bool lastInRow = column == perRow - 1 || pIndex == Count() - 1;
    return column == 0 && lastInRow ? QStyleOptionTab::OnlyOneTab
           : column == 0            ? QStyleOptionTab::Beginning
           : lastInRow              ? QStyleOptionTab::End
                                    : QStyleOptionTab::Middle;
}

const QPixmap& TTabStrip::TabShape(int pPosition, bool pSelected)
{
    // One key per pair: position times 2, plus 1 when selected.
    const int key = pPosition * 2 + (pSelected ? 1 : 0);
    const auto found = fShapes.constFind(key);
    if (found != fShapes.constEnd())
        return *found;
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels so that the picture stays sharp on screens with more than one pixel
    // per point.
    QPixmap shape(QSize(fTabWidth, fTabHeight) * ratio);
    shape.setDevicePixelRatio(ratio);
    shape.fill(Qt::transparent);
    QStyleOptionTab option;
    option.initFrom(this);
    option.rect = QRect(0, 0, fTabWidth, fTabHeight);
    option.shape = QTabBar::RoundedSouth;
    option.position = QStyleOptionTab::TabPosition(pPosition);
    // initFrom copies the widget's present hover and focus state; clearing it makes the cached
    // picture depend only on the key.
    option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (pSelected)
        option.state |= QStyle::State_Selected;
    QPainter painter(&shape);
    style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, this);
    return *fShapes.insert(key, shape);
}

void TTabStrip::paintEvent(QPaintEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = fontMetrics();
    // Only the rows the event covers.
    const int firstRow = std::max(pEvent->rect().top() / fTabHeight, 0);
    // With no tabs lastRow is -1, so the loop never reaches the modulo by a row count of zero.
    const int lastRow = std::min(pEvent->rect().bottom() / fTabHeight, RowCount() - 1);
    const int perRow = TabsPerRow();
    const int rows = RowCount();
    for (int displayRow = firstRow; displayRow <= lastRow; ++displayRow) {
        const int row = (displayRow + FrontRow()) % rows;
        for (int i = row * perRow; i < std::min((row + 1) * perRow, Count()); ++i) {
            const QRect rect = TabRect(i);
            if (!rect.intersects(pEvent->rect()))
                continue;
            painter.drawPixmap(rect.topLeft(), TabShape(PositionOf(i), i == fTabIndex));
            // Captions loaded at start-up are whole: the tab shows what fits.
            painter.drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                             metrics.elidedText(fCaptions[i], Qt::ElideRight, fTabWidth - 8));
        }
    }
}

void TTabStrip::leaveEvent(QEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    QWidget::leaveEvent(pEvent);
    // TabAt gives -1 for (-1, -1), so the window sees no tab under the pointer.
    emit MouseMoved(QPoint(-1, -1));
}

void TTabStrip::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    // The look or the density changed: the shapes are drawn anew.
    if (pEvent->type() == QEvent::StyleChange || pEvent->type() == QEvent::PaletteChange ||
        pEvent->type() == QEvent::EnabledChange)
        fShapes.clear();
}

void TTabStrip::mousePressEvent(QMouseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    // Only the first button to go down records the front row; presses of other buttons while one
    // is held keep it.
    if (fFrontRowAtPress < 0)
        fFrontRowAtPress = FrontRow();
    if (pEvent->button() == Qt::LeftButton) {
        const int index = TabAt(pEvent->position().toPoint());
        // Selecting may rotate the rows at once, which is why the release uses the front row saved
        // above.
        if (index >= 0)
            SetTabIndex(index);
    }
    pEvent->accept();
}

void TTabStrip::mouseReleaseEvent(QMouseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    pEvent->accept();
    const QPoint position = pEvent->position().toPoint();
    const int frontRow =
        fFrontRowAtPress >= 0 ? std::min(fFrontRowAtPress, RowCount() - 1) : FrontRow();
    // Reset only once every button is up, so releasing one of several held buttons still uses the
    // rows as they were at the press.
    if (pEvent->buttons() == Qt::NoButton)
        fFrontRowAtPress = -1;
    emit MouseReleased(pEvent->button(), position, TabAt(position, std::max(frontRow, 0)));
}

void TTabStrip::mouseMoveEvent(QMouseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    emit MouseMoved(pEvent->position().toPoint());
    QWidget::mouseMoveEvent(pEvent);
}
