#pragma once

// The pictures of the search box's buttons, made at the box's size in device pixels: a glyph of
// the interface font, or the default magnifying glass and clear symbol (the icon theme's
// symbolic icons recoloured, drawn by hand where the theme has none). The colours come from the
// box's palette, so the dark look follows.

#include <QColor>
#include <QFont>
#include <QImage>

class QPalette;

namespace kiv {

enum class TKivSearchEditButtonType;

enum class TSearchEditSymbol
{
    MagnifyingGlass,
    Clear,
};

// The colour of the picture of pType in a box with pPalette.
QColor SearchEditImageColor(const QPalette& pPalette, TKivSearchEditButtonType pType);

// A square picture of pSize (device-independent) pixels at pRatio, filled with pBackground.
QImage EmptyButtonImage(int pSize, qreal pRatio, const QColor& pBackground);

// pGlyph in pFont at a pixel height of pSize - 8 (at least 6), centred on an empty picture.
QImage GlyphButtonImage(char32_t pGlyph, QFont pFont, int pSize, qreal pRatio,
                        const QColor& pColor, const QColor& pBackground);

// The default picture of pSymbol.
QImage SymbolButtonImage(TSearchEditSymbol pSymbol, int pSize, qreal pRatio, const QColor& pColor,
                         const QColor& pBackground);

} // namespace kiv
