/*
 * Measures and paints breadcrumb crumbs with colours from the widget's palette. Create picks a
 * subclass, and each subclass supplies only DrawPanel, the lit background of a zone. The shared
 * code lays out a crumb as a caption rectangle followed by a button rectangle, using the widths
 * the layout stored from MeasureItem, and draws the triangles and chevron as font glyphs.
 */
#include "BreadCrumbPainter.h"

#include "ui/navbar/BreadCrumbItem.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace kiv {

namespace {

// Only hot, down and active zones get a panel; normal and hidden ones draw nothing.
bool IsLit(TBreadCrumbZoneState pState)
{
    return pState == TBreadCrumbZoneState::zsHot || pState == TBreadCrumbZoneState::zsDown ||
           pState == TBreadCrumbZoneState::zsActive;
}

// Flat: a frame in the palette's mid colour around a hot zone, a filled one when down.
class TBreadCrumbPaintClassic final : public TBreadCrumbPainter
{
protected:
    void DrawPanel(QPainter& pPainter, const QWidget& pWidget, const QRect& pRect,
                   TBreadCrumbZoneState pState) const override
    {
        if (!IsLit(pState))
            return;
        const QPalette& palette = pWidget.palette();
        if (pState == TBreadCrumbZoneState::zsDown)
            pPainter.fillRect(pRect, palette.color(QPalette::Midlight));
        pPainter.setPen(palette.color(QPalette::Mid));
        // Shrunk by one pixel so the one-pixel frame stays inside the zone.
        pPainter.drawRect(pRect.adjusted(0, 0, -1, -1));
    }
};

// The style's tool-button panel, raised when hot, sunken when down.
class TBreadCrumbPaintThemed final : public TBreadCrumbPainter
{
protected:
    void DrawPanel(QPainter& pPainter, const QWidget& pWidget, const QRect& pRect,
                   TBreadCrumbZoneState pState) const override
    {
        if (!IsLit(pState))
            return;
        QStyleOptionToolButton option;
        option.initFrom(&pWidget);
        option.rect = pRect;
        // A down zone is drawn sunken and on, any other lit zone as under the mouse.
        option.state |= QStyle::State_AutoRaise | QStyle::State_Raised;
        if (pState == TBreadCrumbZoneState::zsDown)
            option.state |= QStyle::State_Sunken | QStyle::State_On;
        else
            option.state |= QStyle::State_MouseOver;
        pWidget.style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &pPainter, &pWidget);
    }
};

} // namespace

std::unique_ptr<TBreadCrumbPainter> TBreadCrumbPainter::Create(TBreadCrumbStyle pStyle)
{
    // Any style other than bsClassic gets the themed painter.
    if (pStyle == TBreadCrumbStyle::bsClassic)
        return std::make_unique<TBreadCrumbPaintClassic>();
    return std::make_unique<TBreadCrumbPaintThemed>();
}

void TBreadCrumbPainter::MeasureItem(const QWidget& pWidget, const TBreadCrumbItem& pItem,
                                     int pTextMargin, int& pCaptionWidth, int& pButtonWidth) const
{
    const bool hasCaption = pItem.CaptionState() != TBreadCrumbZoneState::zsHidden;
    const bool hasButton = pItem.ButtonState() != TBreadCrumbZoneState::zsHidden;
    pCaptionWidth = 0;
    if (hasCaption)
        pCaptionWidth = pWidget.fontMetrics().horizontalAdvance(pItem.Caption()) + 2 * pTextMargin +
                        2 + (hasButton ? 0 : 2);
    pButtonWidth = hasButton ? kButtonWidth : 0;
}

int TBreadCrumbPainter::ComboButtonWidth(const QWidget& pWidget) const
{
    // One less than the style's scroll-bar width: an extent of 16 gives 15.
    return pWidget.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &pWidget) - 1;
}

void TBreadCrumbPainter::DrawBackground(QPainter& pPainter, const QWidget& pWidget,
                                        const QRect& pRect) const
{
    const QPalette& palette = pWidget.palette();
    pPainter.fillRect(pRect, palette.color(QPalette::Base));
    // The frame is drawn in the highlight colour while the widget has the focus.
    pPainter.setPen(palette.color(pWidget.hasFocus() ? QPalette::Highlight : QPalette::Mid));
    pPainter.drawRect(pRect.adjusted(0, 0, -1, -1));
}

void TBreadCrumbPainter::DrawItem(QPainter& pPainter, const QWidget& pWidget,
                                  const TBreadCrumbItem& pItem, bool pIsChevron) const
{
    const QRect bounds = pItem.BoundsRect();
    if (pIsChevron) {
        // A chevron crumb uses its whole bounds as a single button zone, painted with the overflow
        // glyph.
        DrawPanel(pPainter, pWidget, bounds, pItem.ButtonState());
        DrawGlyph(pPainter, pWidget, bounds, kGlyphOverflow, pItem.ButtonState());
        return;
    }
    const QRect caption(bounds.left(), bounds.top(), pItem.CaptionWidth(), bounds.height());
    // The button starts just right of the caption, so the two zones share the crumb's bounds.
    const QRect button(caption.right() + 1, bounds.top(), pItem.ButtonWidth(), bounds.height());
    if (pItem.CaptionWidth() > 0) {
        DrawPanel(pPainter, pWidget, caption, pItem.CaptionState());
        const QString text = pItem.CaptionTrimmed()
                                 ? pWidget.fontMetrics().elidedText(pItem.Caption(), Qt::ElideRight,
                                                                    caption.width() - 4)
                                 : pItem.Caption();
        pPainter.setPen(pWidget.palette().color(QPalette::Text));
        pPainter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    if (pItem.ButtonWidth() > 0) {
        DrawPanel(pPainter, pWidget, button, pItem.ButtonState());
        const bool down = pItem.ButtonState() == TBreadCrumbZoneState::zsDown;
        // The triangle points down while the drop-down is open and right otherwise.
        DrawGlyph(pPainter, pWidget, button, down ? kGlyphDown : kGlyphRight, pItem.ButtonState());
    }
}

void TBreadCrumbPainter::DrawComboButton(QPainter& pPainter, const QWidget& pWidget,
                                         const QRect& pRect, TBreadCrumbZoneState pState) const
{
    DrawPanel(pPainter, pWidget, pRect, pState);
    DrawGlyph(pPainter, pWidget, pRect, kGlyphDown, pState);
}

void TBreadCrumbPainter::DrawGlyph(QPainter& pPainter, const QWidget& pWidget, const QRect& pRect,
                                   QChar pGlyph, TBreadCrumbZoneState pState) const
{
    QFont font = pWidget.font();
    // Three points smaller than the captions: the triangles fill their cell.
    if (font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 3);
    // save and restore keep the caller's font and pen, which the glyph changes.
    pPainter.save();
    pPainter.setFont(font);
    const QPalette::ColorRole role =
        pState == TBreadCrumbZoneState::zsHot ? QPalette::Highlight : QPalette::Text;
    pPainter.setPen(
        pWidget.palette().color(pWidget.isEnabled() ? QPalette::Active : QPalette::Disabled, role));
    pPainter.drawText(pRect, Qt::AlignCenter | Qt::TextSingleLine, QString(pGlyph));
    pPainter.restore();
}

} // namespace kiv
