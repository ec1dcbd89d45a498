/*
 * Draws a row of crumbs held in fItems and turns mouse, keyboard and focus events into the caption
 * and button zone states of each crumb and of the combo button. Layout is lazy: setters and item
 * changes only call RequestLayout, and LayoutItems measures, collapses and places the crumbs when
 * painting, hit testing, tooltips or key handling next need them. Clicking the empty strip, the
 * combo button, F4 or SetEditMode switches to an IBreadCrumbEditor. EndEdit applies the typed text
 * through ApplyEditText, which may answer later, in which case FinishApply or FailApply completes
 * the edit. The plain text path builds one crumb per backslash-separated part after an empty root
 * crumb.
 */
#include "CustomBreadCrumbControl.h"

#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/ShellWin32.h"
#include "core/images/KivImageList.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "ui/controls/ShellControlLook.h"
#include "ui/navbar/BreadCrumbEditor.h"
#include "ui/navbar/BreadCrumbPainter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace kiv {

using Z = TBreadCrumbZoneState;

namespace {
// Pixels either side of the folder's icon.
constexpr int kGlyphMargin = 2;
} // namespace

TCustomBreadCrumbControl::TCustomBreadCrumbControl(QWidget* pParent)
    : QWidget(pParent)
    , fItems(*this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets the font while fChangingFont is true, so changeEvent does not take it for a font the
    // application set.
    SetUseSystemFont(true);
    // Creates fPainter, which MeasureItem and every paint call use.
    ApplyStyle();
}

TCustomBreadCrumbControl::~TCustomBreadCrumbControl()
{
    // Crumbs call back into the control while they go: empty the row while it still stands.
    fEditor = nullptr;
    fItems.Clear();
}

// Exceptions from event and timer handlers go to threading::HandleException instead of leaving a
// noexcept function, which would terminate.
void TCustomBreadCrumbControl::Guarded(const std::function<void()>& pHandler) noexcept
{
    try {
        pHandler();
    } catch (...) {
        threading::HandleException(std::current_exception());
    }
}

// ---- calls from the crumbs ----

void TCustomBreadCrumbControl::ItemRepaint(const TBreadCrumbItem& pItem)
{
    // Repaints only the crumb's own bounds.
    update(pItem.BoundsRect());
}

void TCustomBreadCrumbControl::ItemsChanged()
{
    // The row changed under the editor: editing ends without applying. The drop-down pointer is
    // dropped because its crumb may be gone.
    EndEdit(false);
    fNeedPath = true;
    fDropDownItem = nullptr;
    // Keeps the selection inside the new row: index 4 in a row that shrinks to 3 crumbs becomes 2,
    // and an empty row gives -1.
    fSelectedIndex = std::min(fSelectedIndex, fItems.Count() - 1);
    RequestLayout();
}

void TCustomBreadCrumbControl::RequestLayout()
{
    // Only flags the metrics as stale; LayoutItems does the work when next asked.
    fNeedMetrics = true;
    update();
}

void TCustomBreadCrumbControl::ItemClicked(TBreadCrumbItem& pItem, bool pButton, bool pClicked)
{
    // Set before the handlers run so a drop-down counts as open during DoItemClick; a caption
    // click clears it again there.
    fButtonDown = true;
    DoItemClick(pItem, pButton, pClicked);
}

void TCustomBreadCrumbControl::DoItemClick(TBreadCrumbItem& pItem, bool pButton, bool pClicked)
{
    // OnBreadCrumbClick is always told; OnItemClick can set handled to skip the default drop-down
    // or menu closing.
    if (OnBreadCrumbClick)
        OnBreadCrumbClick(*this, pItem, pButton, pClicked);
    bool handled = false;
    if (OnItemClick)
        OnItemClick(*this, pItem, pButton, pClicked, handled);
    if (handled)
        return;
    if (pButton) {
        // Remembered so MoveDropDown can start from the crumb whose list is open.
        fDropDownItem = &pItem;
        DoDropDown(pItem);
        return;
    }
    CloseMenu();
    // No drop-down stays open, so none may be reported down: hovering would open one.
    fButtonDown = false;
}

void TCustomBreadCrumbControl::DoComboClick()
{
    // Fires even when read-only; only the switch to editing is refused.
    if (OnComboClick)
        OnComboClick(*this);
    if (fReadOnly)
        return;
    // BeginEdit may stay out of edit mode (no editor), so the list is only scheduled when editing
    // started.
    BeginEdit();
    // After the mouse handling: the list opens over the editor, once it is shown.
    if (EditMode())
        QTimer::singleShot(0, this, [this] {
            // Edit mode may have ended before the timer fires, hence the check of fEditor.
            Guarded([this] {
                if (fEditor)
                    fEditor->DropDown();
            });
        });
}

// ---- properties ----

void TCustomBreadCrumbControl::SetEditMode(bool pValue)
{
    // Leaving edit mode this way applies the text.
    if (pValue)
        BeginEdit();
    else
        EndEdit(true);
}

void TCustomBreadCrumbControl::SetUseSystemFont(bool pValue)
{
    fUseSystemFont = pValue;
    // Turning the system font off keeps the current font as it is.
    if (!pValue)
        return;
    const QScopedValueRollback<bool> changing(fChangingFont, true);
    TShellControlLook::ApplyExplorerFont(this);
}

void TCustomBreadCrumbControl::SetReadOnly(bool pValue)
{
    if (fReadOnly == pValue)
        return;
    fReadOnly = pValue;
    // Entering read-only discards any edit without applying it.
    if (pValue)
        EndEdit(false);
    RequestLayout();
}

void TCustomBreadCrumbControl::SetHasComboButton(bool pValue)
{
    fHasComboButton = pValue;
    RequestLayout();
}

void TCustomBreadCrumbControl::SetTextMargin(int pValue)
{
    fTextMargin = pValue;
    RequestLayout();
}

void TCustomBreadCrumbControl::SetReservedSpace(int pValue)
{
    // Negative values are ignored and the old space stays.
    if (pValue < 0)
        return;
    fReservedSpace = pValue;
    RequestLayout();
}

void TCustomBreadCrumbControl::SetStyle(TBreadCrumbStyle pValue)
{
    fStyle = pValue;
    ApplyStyle();
}

void TCustomBreadCrumbControl::ApplyStyle()
{
    // The address-bar look has no theme of its own here: it draws the style's tool buttons.
    fActualStyle = fStyle;
    // A new painter can measure differently, so the size hint and layout are refreshed.
    fPainter = TBreadCrumbPainter::Create(fActualStyle);
    updateGeometry();
    RequestLayout();
}

void TCustomBreadCrumbControl::SetImages(TKivImageList* pImages)
{
    fImages = pImages;
    RequestLayout();
}

void TCustomBreadCrumbControl::SetDefaultImageIndex(int pValue)
{
    fDefaultImageIndex = pValue;
    RequestLayout();
}

int TCustomBreadCrumbControl::GlyphIndex() const
{
    // The icon comes from the last crumb's image index, else fDefaultImageIndex; with 10 images, a
    // last crumb at -1 and a default of 3 give 3, a default of 12 gives -1.
    if (!fImages)
        return -1;
    const TBreadCrumbItem* last = fItems.Last();
    const int index = last && last->ImageIndex() >= 0 ? last->ImageIndex() : fDefaultImageIndex;
    return index >= 0 && index < fImages->Count() ? index : -1;
}

TBreadCrumbItem* TCustomBreadCrumbControl::ItemFocused() const
{
    // The first crumb that reports focus, or null.
    for (int i = 0; i < fItems.Count(); ++i)
        if (fItems[i].Focused())
            return &fItems[i];
    return nullptr;
}

QRect TCustomBreadCrumbControl::ComboRect()
{
    // Lays out first so the rectangle matches the current size and items.
    LayoutItems();
    return fComboRect;
}

int TCustomBreadCrumbControl::CalcDefaultHeight() const
{
    // The height is the taller of the scroll bar extent and a sample with an accented capital and
    // a descender, plus 7: an extent of 16 and text of 15 give 23.
    const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int text = fontMetrics().boundingRect(QStringLiteral("\u00C4y")).height();
    // 7: the frame and the zones' panels around the text.
    return std::max(arrow, text) + 7;
}

QSize TCustomBreadCrumbControl::sizeHint() const
{
    return {200, CalcDefaultHeight()};
}

QSize TCustomBreadCrumbControl::minimumSizeHint() const
{
    return {40, CalcDefaultHeight()};
}

// ---- state ----

void TCustomBreadCrumbControl::ResetState()
{
    // While editing, the editor covers the row and zone states are left alone.
    if (EditMode())
        return;
    fButtonDown = false;
    ResetZones();
}

void TCustomBreadCrumbControl::ResetZones()
{
    // Hidden zones stay hidden; every other zone, the selection and the combo return to normal.
    fHot = false;
    fSelectedIndex = -1;
    for (int i = 0; i < fItems.Count(); ++i) {
        TBreadCrumbItem& item = fItems[i];
        if (item.fCaptionState != Z::zsHidden)
            item.fCaptionState = Z::zsNormal;
        if (item.fButtonState != Z::zsHidden)
            item.fButtonState = Z::zsNormal;
        item.fDown = false;
    }
    SetComboState(Z::zsNormal);
    update();
}

void TCustomBreadCrumbControl::SetComboState(TBreadCrumbZoneState pState)
{
    // Repaints only the combo rectangle, and only on a change.
    if (fComboState == pState)
        return;
    fComboState = pState;
    update(fComboRect);
}

// ---- layout ----

QRect TCustomBreadCrumbControl::CrumbArea() const
{
    // Inside the frame, right of the folder's icon.
    QRect area = ClientArea().adjusted(1, 1, -1, -1);
    // The icon's width plus kGlyphMargin on both sides is kept free.
    if (GlyphIndex() >= 0)
        area.setLeft(area.left() + fImages->GetImage(GlyphIndex()).width() + 2 * kGlyphMargin);
    return area;
}

void TCustomBreadCrumbControl::MeasureItem(TBreadCrumbItem& pItem) const
{
    // The painter writes the caption and button widths into the crumb.
    fPainter->MeasureItem(*this, pItem, fTextMargin, pItem.fCaptionWidth, pItem.fButtonWidth);
}

void TCustomBreadCrumbControl::LayoutItems()
{
    // Nothing to do until RequestLayout marked the metrics stale.
    if (!fNeedMetrics)
        return;
    const QRect area = CrumbArea();
    // Exclusive right edge, as the widths add up.
    int left = area.left();
    int right = area.right() + 1;
    fComboRect = QRect();
    if (HasComboButton()) {
        const int width = fPainter->ComboButtonWidth(*this);
        // The combo takes its width plus one pixel at the right end, and the crumbs end where it
        // begins.
        fComboRect = QRect(right - width - 1, area.top(), width + 1, area.height());
        right = fComboRect.left();
    }
    const int count = fItems.Count();
    int total = 0;
    // Resets each crumb's zones (an active caption and a hot button keep their look), measures it
    // and counts one separator pixel per crumb.
    for (int i = count - 1; i >= 0; --i) {
        TBreadCrumbItem& item = fItems[i];
        if (item.fCaption.isEmpty())
            item.fCaptionState = Z::zsHidden;
        else if (item.fCaptionState != Z::zsActive)
            item.fCaptionState = Z::zsNormal;
        if (!item.fHasButton)
            item.fButtonState = Z::zsHidden;
        else if (item.fButtonState != Z::zsHot)
            item.fButtonState = Z::zsNormal;
        MeasureItem(item);
        item.fCaptionTrimmed = false;
        total += item.fCaptionWidth + item.fButtonWidth + 1;
    }

    // Leading crumbs go behind the chevron (which is the last of them) while the row is too
    // wide; the last fOverflowMinItemCount crumbs always stay.
    const int available = right - left - fReservedSpace + 1;
    const int keep = static_cast<int>(fOverflowMinItemCount);
    int chevron = 0;
    int i = 0;
    fOverflowCount = 0;
    // Only the last collapsed crumb is drawn, as the chevron, so each new one removes its own
    // width and the previous chevron's and adds its re-measured width as the new chevron.
    while (i < count - keep && total + chevron > available) {
        TBreadCrumbItem& item = fItems[i];
        item.fState = TBreadCrumbItemState::isOverflow;
        total -= item.fCaptionWidth + item.fButtonWidth + 1 + chevron;
        item.fCaptionState = Z::zsHidden;
        if (item.fButtonState != Z::zsHot)
            item.fButtonState = Z::zsNormal;
        MeasureItem(item);
        chevron = item.fCaptionWidth + item.fButtonWidth + 1;
        total += chevron;
        // fOverflowCount counts the collapsed crumbs, chevron included.
        fOverflowCount = ++i;
    }
    // Still too wide: the remaining captions shrink, none below the minimum width.
    const int minWidth = static_cast<int>(fOverflowMinItemWidth);
    // Shrinks each caption to what the others leave: available 300, total 350 and a caption of 150
    // give max(minWidth, 100), and the total drops to 300. Captions already at or below minWidth
    // are skipped.
    for (; i < count && total > available; ++i) {
        TBreadCrumbItem& item = fItems[i];
        if (item.fCaptionWidth <= minWidth)
            continue;
        const int width = std::max(minWidth, available - (total - item.fCaptionWidth));
        total += width - item.fCaptionWidth;
        item.fCaptionWidth = width;
        item.fCaptionTrimmed = true;
    }

    const int top = area.top();
    const int height = area.height();
    if (fOverflowCount > 0) {
        // The chevron is placed first at the left edge; the crumbs behind it get no size, hidden
        // zones and an empty rectangle, so hit tests miss them.
        TBreadCrumbItem& item = fItems[fOverflowCount - 1];
        const int width = item.fCaptionWidth + item.fButtonWidth + 1;
        item.fBoundsRect = QRect(left, top, width, height);
        left += width;
        for (int hidden = 0; hidden < fOverflowCount - 1; ++hidden) {
            TBreadCrumbItem& each = fItems[hidden];
            each.fState = TBreadCrumbItemState::isHidden;
            each.fCaptionWidth = each.fButtonWidth = 0;
            each.fCaptionState = each.fButtonState = Z::zsHidden;
            each.fBoundsRect = QRect();
        }
    }
    // The crumbs still in the row follow left to right, each at its measured width plus the
    // separator pixel.
    for (int shown = fOverflowCount; shown < count; ++shown) {
        TBreadCrumbItem& item = fItems[shown];
        item.fState = TBreadCrumbItemState::isNormal;
        const int width = item.fCaptionWidth + item.fButtonWidth + 1;
        item.fBoundsRect = QRect(left, top, width, height);
        left += width;
    }
    fNeedMetrics = false;
}

void TCustomBreadCrumbControl::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // The editor always covers the client area.
    if (fEditor && fEditor->Control())
        fEditor->Control()->setGeometry(ClientArea());
    RequestLayout();
}

void TCustomBreadCrumbControl::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    // A font the application set is the control's own from now on.
    if (pEvent->type() == QEvent::FontChange && !fChangingFont && testAttribute(Qt::WA_SetFont))
        fUseSystemFont = false;
    // Size hint and widths depend on font and style.
    if (pEvent->type() == QEvent::FontChange || pEvent->type() == QEvent::StyleChange) {
        updateGeometry();
        RequestLayout();
    }
}

QString TCustomBreadCrumbControl::ToolTipAt(const QPoint& pPos)
{
    // Only a trimmed caption gets a tooltip, showing its full text.
    LayoutItems();
    const TBreadCrumbItem* item = fItems.GetItemAtPos(pPos.x(), pPos.y());
    return item && item->CaptionTrimmed() ? item->Caption() : QString();
}

bool TCustomBreadCrumbControl::event(QEvent* pEvent)
{
    if (pEvent->type() != QEvent::ToolTip)
        return QWidget::event(pEvent);
    Guarded([&] {
        const auto* help = static_cast<QHelpEvent*>(pEvent);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
    });
    return true;
}

// ---- painting ----

void TCustomBreadCrumbControl::paintEvent(QPaintEvent*)
{
    Guarded([this] {
        QPainter painter(this);
        // A pane at the left end (the history buttons) stands outside the framed strip.
        QRect framed = rect();
        framed.setLeft(ClientArea().left());
        // The strip left of ClientArea is filled with the window colour before the framed
        // background is drawn.
        if (framed.left() > 0)
            painter.fillRect(QRect(0, 0, framed.left(), height()),
                             palette().color(QPalette::Window));
        fPainter->DrawBackground(painter, *this, framed);
        // In edit mode only the background is drawn; the editor covers the rest.
        if (EditMode())
            return;
        if (const int glyph = GlyphIndex(); glyph >= 0) {
            const QImage image = fImages->GetImage(glyph);
            painter.drawImage(
                QPoint(framed.left() + 1 + kGlyphMargin, (height() - image.height()) / 2), image);
        }
        LayoutItems();
        if (HasComboButton())
            fPainter->DrawComboButton(painter, *this, fComboRect, fComboState);
        // The chevron is drawn with the overflow flag, then the crumbs still in the row.
        if (fOverflowCount > 0)
            fPainter->DrawItem(painter, *this, fItems[fOverflowCount - 1], true);
        for (int i = fOverflowCount; i < fItems.Count(); ++i)
            fPainter->DrawItem(painter, *this, fItems[i], false);
    });
}

// ---- mouse ----

void TCustomBreadCrumbControl::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || EditMode())
        return;
    Guarded([&] {
        // Marks a pending press; UpdateMouseState clears it when a crumb or the combo takes it.
        fClicked = true;
        UpdateMouseState(pEvent->position().toPoint().x(), pEvent->position().toPoint().y());
    });
}

void TCustomBreadCrumbControl::mouseMoveEvent(QMouseEvent* pEvent)
{
    const QPoint pos = pEvent->position().toPoint();
    // Repeated moves to the same point are ignored; leaveEvent resets fLastMousePos so the first
    // move after re-entering counts.
    if (pos == fLastMousePos || EditMode())
        return;
    fLastMousePos = pos;
    fHot = true;
    Guarded([&] { UpdateMouseState(pos.x(), pos.y()); });
}

void TCustomBreadCrumbControl::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || EditMode())
        return;
    Guarded([&] {
        // Read before UpdateMouseState, which may clear it; still set means the press landed on
        // neither a crumb nor the combo.
        const bool clicked = fClicked;
        fClicked = false;
        const QPoint pos = pEvent->position().toPoint();
        UpdateMouseState(pos.x(), pos.y());
        // A press no zone took: a click on the empty strip starts editing.
        if (clicked && rect().contains(pos) && !fReadOnly)
            BeginEdit();
    });
}

void TCustomBreadCrumbControl::leaveEvent(QEvent* pEvent)
{
    QWidget::leaveEvent(pEvent);
    if (EditMode())
        return;
    // An impossible position, so the next move is always handled.
    fLastMousePos = QPoint(-1, -1);
    if (fButtonDown) {
        // The open drop-down keeps its crumb down; only the combo and the focus let go.
        SetComboState(Z::zsNormal);
        if (TBreadCrumbItem* focused = ItemFocused())
            focused->SetButtonState(Z::zsNormal, false);
        return;
    }
    ResetZones();
}

void TCustomBreadCrumbControl::UpdateMouseState(int pX, int pY)
{
    if (EditMode())
        return;
    LayoutItems();
    bool pressed = fClicked;
    const bool menuOpen = fButtonDown;
    TBreadCrumbItem* item = fItems.GetItemAtPos(pX, pY);
    // The selection follows the crumb under the mouse.
    if (item)
        fSelectedIndex = item->Index();
    bool comboClicked = false;
    if (HasComboButton()) {
        Z state = Z::zsNormal;
        // The combo shows down while pressed or while a drop-down is open, hot when merely
        // hovered.
        if (fComboRect.contains(pX, pY))
            state = pressed || menuOpen ? Z::zsDown : Z::zsHot;
        if (state != fComboState) {
            SetComboState(state);
            // The click fires only on the change to down, so holding or moving inside the combo
            // does not repeat it.
            comboClicked = pressed && state == Z::zsDown;
        }
    }
    // A press on a crumb or the combo is used up; a press anywhere else stays pending for
    // mouseReleaseEvent.
    if (item || comboClicked)
        fClicked = false;
    if (comboClicked) {
        DoComboClick();
        return;
    }
    // With a drop-down open, moving off the crumbs leaves their states as they are, so the open
    // crumb stays down.
    if (menuOpen && !item)
        return;
    // Crumbs before the chevron are hidden and not tested.
    const int first = std::max(0, fOverflowCount - 1);
    for (int index = fItems.Count() - 1; index >= first; --index) {
        // A click handler may have changed the row.
        if (index >= fItems.Count())
            continue;
        // The first crumb that takes the press uses it up, so no other crumb sees the click; the
        // rest fall back to normal.
        if (HitTest(fItems[index], pressed, pX, pY, menuOpen))
            pressed = false;
    }
}

bool TCustomBreadCrumbControl::HitTest(TBreadCrumbItem& pItem, bool pPressed, int pX, int pY,
                                       bool pMenuOpen)
{
    // Outside the crumb (or not visible) both shown zones return to normal.
    if (!pItem.Visible() || !pItem.fBoundsRect.contains(pX, pY)) {
        if (pItem.fCaptionState != Z::zsHidden)
            pItem.SetCaptionState(Z::zsNormal, false);
        if (pItem.fButtonState != Z::zsHidden)
            pItem.SetButtonState(Z::zsNormal, false);
        return false;
    }
    // The caption zone is the first fCaptionWidth pixels of the crumb; the rest is the button
    // zone.
    if (pX < pItem.fBoundsRect.left() + pItem.fCaptionWidth) {
        if (pItem.fCaptionState == Z::zsHidden)
            return true;
        // A press pushes the caption; hovering makes it hot; with a drop-down open the button is
        // shown down instead, or the caption when there is no button.
        if (pPressed)
            pItem.SetCaptionState(Z::zsDown, true);
        else if (!pMenuOpen)
            pItem.SetCaptionState(Z::zsHot, false);
        else if (pItem.fButtonState != Z::zsHidden)
            pItem.SetButtonState(Z::zsDown, false);
        else
            pItem.SetCaptionState(Z::zsDown, false);
        return true;
    }
    if (pItem.fButtonState != Z::zsHidden)
        pItem.SetButtonState(pPressed == pMenuOpen ? Z::zsHot : Z::zsDown, pPressed);
    return true;
}

// ---- keyboard and focus ----

void TCustomBreadCrumbControl::keyPressEvent(QKeyEvent* pEvent)
{
    // F4 drops the list of typed paths, as the combo button does.
    if (pEvent->key() == Qt::Key_F4 && pEvent->modifiers() == Qt::NoModifier && !EditMode() &&
        !fReadOnly) {
        Guarded([this] { DoComboClick(); });
        pEvent->accept();
        return;
    }
    // In edit mode or on an empty row the keys go to the default handling.
    if (EditMode() || fItems.Count() == 0) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    Guarded([&] {
        LayoutItems();
        const bool valid = fSelectedIndex >= 0 && fSelectedIndex < fItems.Count();
        switch (pEvent->key()) {
        case Qt::Key_Left:
            if (!valid)
                return pEvent->ignore();
            MoveSelection(true);
            break;
        case Qt::Key_Right:
            // Right also works with nothing selected: from -1 it moves to the first crumb.
            if (fSelectedIndex > fItems.Count() - 1)
                return pEvent->ignore();
            MoveSelection(false);
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!valid)
                return pEvent->ignore();
            // Up or Down opens the selected crumb's drop-down, or moves right when it has no
            // button.
            if (fItems[fSelectedIndex].fButtonState != Z::zsHidden)
                fItems[fSelectedIndex].SetButtonState(Z::zsDown, true);
            else
                MoveSelection(false);
            break;
        default:
            // Unhandled keys are ignored so the parent sees them.
            return pEvent->ignore();
        }
        pEvent->accept();
    });
}

void TCustomBreadCrumbControl::MoveDropDown(bool pLeft)
{
    // Only moves while a drop-down is open.
    if (EditMode() || !fButtonDown || !fDropDownItem)
        return;
    LayoutItems();
    // The mouse may have selected another crumb since: the move starts from the open one.
    fSelectedIndex = fDropDownItem->Index();
    fDropDownItem->SetButtonState(Z::zsNormal, false);
    MoveSelection(pLeft);
}

void TCustomBreadCrumbControl::MoveSelection(bool pLeft)
{
    const int count = fItems.Count();
    // The previously focused crumb's button loses its highlight.
    if (fSelectedIndex >= 0 && fSelectedIndex < count && fItems[fSelectedIndex].Focused())
        fItems[fSelectedIndex].SetButtonState(Z::zsNormal, false);
    if (pLeft) {
        --fSelectedIndex;
        // Collapsed crumbs have no button zone: the selection wraps round to the last crumb.
        if (fSelectedIndex < 0 || fItems[fSelectedIndex].fButtonState != Z::zsNormal)
            fSelectedIndex = count - 1;
    } else {
        ++fSelectedIndex;
        if (fSelectedIndex > count - 1)
            fSelectedIndex = std::max(0, fOverflowCount - 1);
    }
    TBreadCrumbItem& item = fItems[fSelectedIndex];
    // A crumb without a button zone is selected but not highlighted.
    if (item.fButtonState == Z::zsHidden)
        return;
    // With a drop-down open the newly selected crumb's replaces it.
    item.SetButtonState(fButtonDown ? Z::zsDown : Z::zsHot, fButtonDown);
}

void TCustomBreadCrumbControl::focusInEvent(QFocusEvent* pEvent)
{
    QWidget::focusInEvent(pEvent);
    update();
    // Focus by mouse leaves the zone states to the mouse handlers; other focus highlights the
    // selected crumb.
    if (pEvent->reason() != Qt::MouseFocusReason)
        Guarded([this] { FocusSelected(); });
}

void TCustomBreadCrumbControl::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
    FocusSelected();
}

void TCustomBreadCrumbControl::FocusSelected()
{
    if (EditMode() || fItems.Count() == 0)
        return;
    LayoutItems();
    // An out-of-range selection starts at the chevron, or the first crumb without one.
    if (fSelectedIndex < 0 || fSelectedIndex >= fItems.Count())
        fSelectedIndex = std::max(0, fOverflowCount - 1);
    TBreadCrumbItem& item = fItems[fSelectedIndex];
    // With a drop-down open the crumb's state is left as it is.
    if (item.fButtonState != Z::zsHidden && !fButtonDown)
        item.SetButtonState(Z::zsHot, false);
}

void TCustomBreadCrumbControl::focusOutEvent(QFocusEvent* pEvent)
{
    QWidget::focusOutEvent(pEvent);
    update();
    // An open drop-down takes the focus; its crumb stays down.
    if (fButtonDown)
        return;
    Guarded([this] {
        if (TBreadCrumbItem* focused = ItemFocused())
            focused->SetButtonState(Z::zsNormal, false);
    });
}

// ---- edit mode ----

void TCustomBreadCrumbControl::BeginEdit()
{
    // Fires even when already editing.
    if (OnBeginEdit)
        OnBeginEdit(*this);
    if (EditMode())
        return;
    // Runs before fEditor is set, while ResetState still sees the row as browsed.
    ResetState();
    IBreadCrumbEditor* editor = GetEditor();
    // Without an editor the control stays in browse mode.
    if (!editor)
        return;
    editor->Attach(*this);
    editor->SetText(GetEditText());
    fEditor = editor;
    CloseMenu();
    editor->Show();
    update();
}

void TCustomBreadCrumbControl::EndEdit(bool pApply)
{
    IBreadCrumbEditor* editor = fEditor;
    if (!editor)
        return;
    // A second apply while one is pending is ignored; a cancel abandons the pending apply and
    // hides the editor.
    if (fApplyPending) {
        if (pApply)
            return; // the text is being applied already
        fApplyPending = false;
        CancelApply();
        HideEditor(*editor);
        return;
    }
    // Edit mode counts as ended while the text is applied (a new row of crumbs must not end it
    // a second time); a failure or a pending answer puts it back.
    fEditor = nullptr;
    const QString text = editor->Text();
    // The handler sees the translated text and may clear apply; ApplyEditText still gets the text
    // as typed.
    QString translated = TranslateEditText(text);
    bool apply = pApply;
    if (OnEndEdit)
        OnEndEdit(*this, translated, apply);
    if (apply) {
        try {
            // False means the answer comes later through FinishApply or FailApply, with the editor
            // kept open meanwhile.
            if (!ApplyEditText(text)) {
                fEditor = editor;
                fApplyPending = true;
                return;
            }
            fPath = text;
        } catch (const EWayfoldError& error) {
            // On an error the editor stays with its text and the error is reported.
            fEditor = editor;
            ReportEditError(error, text);
            return;
        }
    }
    HideEditor(*editor);
}

void TCustomBreadCrumbControl::FinishApply()
{
    // Ignored when no apply is pending, as after a cancel.
    if (!fEditor || !fApplyPending)
        return;
    fApplyPending = false;
    fPath = fEditor->Text();
    HideEditor(*fEditor);
}

void TCustomBreadCrumbControl::FailApply(const EWayfoldError& pError, const QString& pText)
{
    if (!fEditor || !fApplyPending)
        return;
    fApplyPending = false;
    // The editor stays open with the text so it can be corrected.
    ReportEditError(pError, pText);
}

void TCustomBreadCrumbControl::HideEditor(IBreadCrumbEditor& pEditor)
{
    // Out of edit mode before the editor goes: hiding it moves the focus, which ends editing.
    fEditor = nullptr;
    pEditor.Hide();
    RequestLayout();
}

void TCustomBreadCrumbControl::ReportEditError(const EWayfoldError& pError, const QString& pText)
{
    const QString message = pError.Message() + QStringLiteral(": ") + pText;
    pf::IDialogs* dialogs = pf::HasPlatform() ? pf::Platform().Dialogs() : nullptr;
    // With messages off or no dialogs, the error is only logged with the class name.
    if (!fShowErrorMessages || !dialogs) {
        TDebugLog::LogMessage(QString::fromLatin1(metaObject()->className()) +
                              QStringLiteral(": ") + message);
        return;
    }
    // The title is a shell resource string, falling back to the literal given.
    const QString title = TShellWin32::LoadResourceString(pf::StringModule::Shell32, 51248,
                                                          QStringLiteral("Address bar"));
    dialogs->MessageBox(static_cast<pf::WindowRef>(window()), title, message, pf::TMsgIcon::Error,
                        pf::TMsgButtons::Ok);
}

// ---- the plain text path ----

std::unique_ptr<TBreadCrumbItem> TCustomBreadCrumbControl::CreateItem()
{
    return std::make_unique<TBreadCrumbItem>(fItems);
}

QString TCustomBreadCrumbControl::GetEditText()
{
    QString path;
    // Starts at 1 because the first crumb is the root; each caption is followed by a backslash, so
    // root, "a", "b" give "a\b\" and a root alone gives "".
    for (int i = 1; i < fItems.Count(); ++i)
        path += fItems[i].Caption() + u'\\';
    return path;
}

bool TCustomBreadCrumbControl::ApplyEditText(const QString& pText)
{
    // Rebuilds the row: an empty root crumb, then one crumb per non-empty part, so "a\\b\" gives
    // root, "a", "b". It always answers at once.
    fItems.Clear();
    fItems.Add(CreateItem());
    for (const QString& part : pText.split(u'\\', Qt::SkipEmptyParts))
        fItems.Add(CreateItem()).SetCaption(part);
    return true;
}

QString TCustomBreadCrumbControl::Path()
{
    // Cached until ItemsChanged marks it stale.
    if (fNeedPath) {
        fPath = GetEditText();
        fNeedPath = false;
    }
    return fPath;
}

void TCustomBreadCrumbControl::SetPath(const QString& pValue)
{
    // An unchanged path is skipped only when the row holds more than the root crumb.
    if (Path() == pValue && fItems.Count() > 1)
        return;
    try {
        ApplyEditText(pValue);
        fPath = pValue;
        fNeedPath = false;
    } catch (const EWayfoldError& error) {
        ReportEditError(error, pValue);
        return;
    }
    // Reported only after the row was rebuilt without an error.
    if (OnPathChanged)
        OnPathChanged(*this);
}

} // namespace kiv
