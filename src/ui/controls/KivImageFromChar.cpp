/*
 * Paints one glyph into a fixed-size picture: the background brush first, then the character in
 * the colour of a button state. State colours come from the styled control's current palette where
 * the style elements allow it, and otherwise from the fields filled in at construction.
 */
#include "KivImageFromChar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace kiv {

TKivImageFromChar::TKivImageFromChar(const QWidget* pStyledControl, QSize pSize)
    : fImage(pSize, QImage::Format_ARGB32_Premultiplied)
    , fFont(pStyledControl ? pStyledControl->font() : QApplication::font())
    , fStyledControl(pStyledControl)
{
    // The palette at creation fills the fallback colours; the normal colour keeps its grey
    // default.
    const QPalette palette = pStyledControl ? pStyledControl->palette() : QApplication::palette();
    fColorBackground = palette.color(QPalette::Button);
    fColorHot = palette.color(QPalette::Highlight);
    fColorDisabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
    fColorPressed = palette.color(QPalette::Link);
    Clear();
}

void TKivImageFromChar::SetSize(int pWidth, int pHeight)
{
    // A new QImage holds no defined pixels, so it is cleared at once.
    fImage = QImage(pWidth, pHeight, QImage::Format_ARGB32_Premultiplied);
    Clear();
}

QColor TKivImageFromChar::BackgroundColor() const
{
    // The live button colour is used only while the control is enabled and seClient is set;
    // otherwise the stored background is used.
    if (fStyledControl && fStyledControl->isEnabled() &&
        fStyleElements.Contains(TKivStyleElement::seClient))
        return fStyledControl->palette().color(QPalette::Button);
    return fColorBackground;
}

QColor TKivImageFromChar::GlyphColor(int pState) const
{
    const bool styled = fStyledControl && fStyleElements.Contains(TKivStyleElement::seFont);
    const QPalette palette = styled ? fStyledControl->palette() : QPalette();
    switch (static_cast<TKivButtonState>(pState)) {
    case TKivButtonState::bsNormal:
        // The grey unless the look names a button text colour of its own (a dark look does).
        if (styled && palette.isBrushSet(QPalette::Active, QPalette::ButtonText))
            return palette.color(QPalette::Active, QPalette::ButtonText);
        return fColorNormal;
    case TKivButtonState::bsHot:
        return styled ? palette.color(QPalette::Highlight) : fColorHot;
    case TKivButtonState::bsPressed:
        return styled ? palette.color(QPalette::Link) : fColorPressed;
    case TKivButtonState::bsDisabled:
        return styled ? palette.color(QPalette::Disabled, QPalette::ButtonText) : fColorDisabled;
    }
    // Any state number outside 0..3 gives an invalid colour, which Paint takes as no glyph to
    // draw.
    return {};
}

void TKivImageFromChar::Clear()
{
    // A zero-size picture has nothing to fill.
    if (fImage.isNull())
        return;
    // A patterned brush leaves gaps: they are transparent rather than left-over pixels.
    fImage.fill(Qt::transparent);
    QPainter painter(&fImage);
    painter.fillRect(fImage.rect(), QBrush(BackgroundColor(), fBrushStyle));
}

void TKivImageFromChar::Paint(const QString& pCharacter, int pState, int pLeft, int pTop)
{
    Clear();
    const QColor color = GlyphColor(pState);
    if (!color.isValid() || fImage.isNull() || pCharacter.isEmpty())
        return;
    QPainter painter(&fImage);
    painter.setFont(fFont);
    painter.setPen(color);
    // Measured on the picture itself: its resolution, not the screen's, turns points to pixels.
    const QFontMetrics metrics(fFont, &fImage);
    int left = pLeft;
    int top = pTop;
    // (0, 0) asks for centring, so that exact position cannot be given. Example: a 32-pixel-wide
    // picture and a glyph advancing 20 pixels give left = 6.
    if (pLeft == 0 && pTop == 0) {
        left = (fImage.width() - metrics.horizontalAdvance(pCharacter)) / 2;
        top = (fImage.height() - metrics.height()) / 2;
    }
    // drawText takes y as the baseline, so the ascent is added to the top of the cell.
    painter.drawText(left, top + metrics.ascent(), pCharacter);
}

} // namespace kiv
