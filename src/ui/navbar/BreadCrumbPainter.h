#pragma once

// The painters of the breadcrumb strip: they measure a crumb's zones and draw the background,
// the crumbs and the combo button, colours from the widget's palette. TBreadCrumbPaintClassic
// draws flat; TBreadCrumbPaintThemed draws pressed and hot zones as the application style's
// tool-button panels. Glyphs are characters of the widget's font (► ▼ «).
//
// Ownership: the control owns its painter. Threads: the user-interface thread only.

#include "ui/navbar/BreadCrumbTypes.h"

#include <QChar>

#include <memory>

class QPainter;
class QRect;
class QString;
class QWidget;

namespace kiv {

class TBreadCrumbItem;

class TBreadCrumbPainter
{
public:
    static constexpr QChar kGlyphRight{0x25BA};    // ►
    static constexpr QChar kGlyphDown{0x25BC};     // ▼
    static constexpr QChar kGlyphOverflow{0x00AB}; // «
    // 10 + 2 pixels: the drop-down button zone of a crumb.
    static constexpr int kButtonWidth = 12;

    virtual ~TBreadCrumbPainter() = default;
    static std::unique_ptr<TBreadCrumbPainter> Create(TBreadCrumbStyle pStyle);

    // The widths of a crumb's zones for its caption and button as they are now.
    void MeasureItem(const QWidget& pWidget, const TBreadCrumbItem& pItem, int pTextMargin,
                     int& pCaptionWidth, int& pButtonWidth) const;
    int ComboButtonWidth(const QWidget& pWidget) const;
    void DrawBackground(QPainter& pPainter, const QWidget& pWidget, const QRect& pRect) const;
    // pIsChevron: the crumb stands for the collapsed ones.
    void DrawItem(QPainter& pPainter, const QWidget& pWidget, const TBreadCrumbItem& pItem,
                  bool pIsChevron) const;
    void DrawComboButton(QPainter& pPainter, const QWidget& pWidget, const QRect& pRect,
                         TBreadCrumbZoneState pState) const;

protected:
    // A zone's panel for its state; nothing for a normal or hidden zone.
    virtual void DrawPanel(QPainter& pPainter, const QWidget& pWidget, const QRect& pRect,
                           TBreadCrumbZoneState pState) const = 0;

private:
    void DrawGlyph(QPainter& pPainter, const QWidget& pWidget, const QRect& pRect, QChar pGlyph,
                   TBreadCrumbZoneState pState) const;
};

} // namespace kiv
