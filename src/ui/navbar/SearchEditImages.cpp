/*
 * Builds the search box's button pictures. Each starts as a square filled with the background at
 * the device pixel ratio. On that square goes either a font glyph, a symbolic theme icon
 * recoloured to one colour, or a hand-drawn lens or cross when the theme lacks the icon.
 * SearchEditImageColor chooses the colour from the palette by button type.
 */
#include "ui/navbar/SearchEditImages.h"

#include "ui/navbar/KivSearchEdit.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

namespace kiv {

namespace {

// The theme's symbolic icon in pColor, or a null picture when the theme has none.
QImage TintedThemeIcon(const QString& pName, int pSize, qreal pRatio, const QColor& pColor)
{
    const QIcon icon = QIcon::fromTheme(pName);
    if (icon.isNull())
        return {};
    // Symbolic icons are drawn for 16 pixels; a box of 24 shows them at that size, centred.
    const int side = std::clamp(pSize - 8, 8, 16 * ((pSize + 8) / 24));
    QImage image = icon.pixmap(QSize(side, side), pRatio).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    QPainter painter(&image);
    // SourceIn keeps the icon's alpha and replaces every colour with pColor, giving a one-colour
    // silhouette.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), pColor);
    return image;
}

void DrawSymbol(QPainter& pPainter, TSearchEditSymbol pSymbol, qreal pSize, const QColor& pColor)
{
    // Example: pSize 24 gives glyph 14, left 5 and a pen width of max(1.5, 1.75) = 1.75.
    const qreal glyph = std::max<qreal>(6, pSize - 10);
    const qreal left = (pSize - glyph) / 2;
    QPen pen(pColor, std::max<qreal>(1.5, glyph / 8), Qt::SolidLine, Qt::RoundCap);
    pPainter.setPen(pen);
    pPainter.setBrush(Qt::NoBrush);
    if (pSymbol == TSearchEditSymbol::MagnifyingGlass) {
        // For glyph 14, the lens is 8.68 wide, and the handle runs from 12.378 to 19 along the
        // diagonal.
        const qreal lens = glyph * 0.62;
        pPainter.drawEllipse(QRectF(left, left, lens, lens));
        const qreal from = left + lens * 0.85;
        pPainter.drawLine(QPointF(from, from), QPointF(left + glyph, left + glyph));
    } else {
        // For glyph 14, the inset is 2.8, so both strokes span 7.8 to 16.2.
        const qreal inset = glyph * 0.2;
        pPainter.drawLine(QPointF(left + inset, left + inset),
                          QPointF(left + glyph - inset, left + glyph - inset));
        pPainter.drawLine(QPointF(left + glyph - inset, left + inset),
                          QPointF(left + inset, left + glyph - inset));
    }
}

} // namespace

QColor SearchEditImageColor(const QPalette& pPalette, TKivSearchEditButtonType pType)
{
    switch (pType) {
    case TKivSearchEditButtonType::CancelHot:
        return pPalette.color(QPalette::Highlight);
    case TKivSearchEditButtonType::CancelPressed:
        // darker(130) divides the highlight's brightness by 1.3.
        return pPalette.color(QPalette::Highlight).darker(130);
    case TKivSearchEditButtonType::Cancel:
        return pPalette.color(QPalette::Text);
    case TKivSearchEditButtonType::Search:
    case TKivSearchEditButtonType::LeftButton:
        break;
    }
    // Search, LeftButton and any value not listed fall through to the placeholder text colour.
    return pPalette.color(QPalette::PlaceholderText);
}

QImage EmptyButtonImage(int pSize, qreal pRatio, const QColor& pBackground)
{
    // The side in device pixels: 24 at ratio 1.5 gives 36, and never less than 1.
    const int side = std::max(1, qRound(pSize * pRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painters on this image work in logical pixels.
    image.setDevicePixelRatio(pRatio);
    image.fill(pBackground);
    return image;
}

QImage GlyphButtonImage(char32_t pGlyph, QFont pFont, int pSize, qreal pRatio,
                        const QColor& pColor, const QColor& pBackground)
{
    QImage image = EmptyButtonImage(pSize, pRatio, pBackground);
    // For example, pSize 24 gives a 16-pixel glyph.
    pFont.setPixelSize(std::max(6, pSize - 8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(pFont);
    painter.setPen(pColor);
    painter.drawText(QRectF(0, 0, pSize, pSize), Qt::AlignCenter,
                     QString::fromUcs4(&pGlyph, 1));
    return image;
}

QImage SymbolButtonImage(TSearchEditSymbol pSymbol, int pSize, qreal pRatio, const QColor& pColor,
                         const QColor& pBackground)
{
    QImage image = EmptyButtonImage(pSize, pRatio, pBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage themed = TintedThemeIcon(pSymbol == TSearchEditSymbol::MagnifyingGlass
                                              ? QStringLiteral("edit-find-symbolic")
                                              : QStringLiteral("edit-clear-symbolic"),
                                          pSize, pRatio, pColor);
    // Without a theme icon, the symbol is drawn by hand onto the same background.
    if (themed.isNull()) {
        DrawSymbol(painter, pSymbol, pSize, pColor);
        return image;
    }
    const QSizeF size = themed.deviceIndependentSize();
    painter.drawImage(QPointF((pSize - size.width()) / 2, (pSize - size.height()) / 2), themed);
    return image;
}

} // namespace kiv
