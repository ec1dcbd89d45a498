#pragma once

// TKivImageFromChar is a picture of one character of a symbol font in the colour of a button
// state: the glyphs of small tool buttons (the breadcrumb bar's history and refresh buttons) are
// made this way rather than shipped as pictures, so they follow the font size and the look.
//
// The picture is a QImage, not a QPixmap, so it may be made before any window exists or off the
// screen. Colours come from the palette of the styled control given at creation (asked at each
// Paint, so a dark look set later is followed); the fields below are what is used when no
// control is given or its styled elements leave them out.
//
// Ownership: a plain value-like object; the styled control is not owned (a QPointer).
// Threads: the user-interface thread (it reads a widget's palette).

#include "core/base/KivSet.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>

class QWidget;

namespace kiv {

// Which parts of the look are taken from the styled control rather than from the fields.
enum class TKivStyleElement
{
    // The glyph colours: the palette's text colours of each state.
    seFont,
    // The background: the palette's button colour.
    seClient,
    // Kept for the families' settings; nothing here has a border.
    seBorder,
};
using TKivStyleElements = TSet<TKivStyleElement>;

// The button states a glyph is painted in, by number.
enum class TKivButtonState
{
    bsNormal = 0,
    bsHot = 1,
    bsPressed = 2,
    bsDisabled = 3,
};

class TKivImageFromChar
{
public:
    // pStyledControl (may be null) gives the palette; the picture starts as pSize, cleared.
    explicit TKivImageFromChar(const QWidget* pStyledControl, QSize pSize = QSize(16, 16));

    const QImage& Image() const { return fImage; }
    int Width() const { return fImage.width(); }
    int Height() const { return fImage.height(); }
    // A new size empties the picture (it is cleared again).
    void SetSize(int pWidth, int pHeight);

    // The font the glyph is drawn with (the user-interface font unless set).
    const QFont& Font() const { return fFont; }
    void SetFont(const QFont& pFont) { fFont = pFont; }

    QColor ColorBackground() const { return fColorBackground; }
    void SetColorBackground(const QColor& pColor) { fColorBackground = pColor; }
    QColor ColorNormal() const { return fColorNormal; }
    void SetColorNormal(const QColor& pColor) { fColorNormal = pColor; }
    QColor ColorHot() const { return fColorHot; }
    void SetColorHot(const QColor& pColor) { fColorHot = pColor; }
    QColor ColorPressed() const { return fColorPressed; }
    void SetColorPressed(const QColor& pColor) { fColorPressed = pColor; }
    QColor ColorDisabled() const { return fColorDisabled; }
    void SetColorDisabled(const QColor& pColor) { fColorDisabled = pColor; }
    Qt::BrushStyle BrushStyle() const { return fBrushStyle; }
    void SetBrushStyle(Qt::BrushStyle pStyle) { fBrushStyle = pStyle; }
    TKivStyleElements StyleElements() const { return fStyleElements; }
    void SetStyleElements(TKivStyleElements pElements) { fStyleElements = pElements; }
    const QWidget* StyledControl() const { return fStyledControl; }

    // The background and the glyph colour of a state number (0..3) as Paint would use them; an
    // invalid colour for any other number.
    QColor BackgroundColor() const;
    QColor GlyphColor(int pState) const;

    // Fills the whole picture with the background brush.
    void Clear();
    // Clears, then draws pCharacter (one character, possibly a surrogate pair) in the colour of
    // state pState at (pLeft, pTop), or centred when both are 0. A state without a colour leaves
    // the picture cleared.
    void Paint(const QString& pCharacter, int pState, int pLeft = 0, int pTop = 0);

private:
    QImage fImage;
    QFont fFont;
    QPointer<const QWidget> fStyledControl;
    QColor fColorBackground;
    // Grey reads on light and dark backgrounds alike.
    QColor fColorNormal{0x80, 0x80, 0x80};
    QColor fColorHot;
    QColor fColorDisabled;
    QColor fColorPressed;
    Qt::BrushStyle fBrushStyle = Qt::SolidPattern;
    TKivStyleElements fStyleElements{TKivStyleElement::seFont, TKivStyleElement::seClient,
                                     TKivStyleElement::seBorder};
};

} // namespace kiv
