/*
 * Paints and sizes the combo rows by hand. Both paint and sizeHint read the indent from
 * IndentRole, the icon from DecorationRole and the caption from DisplayRole, and both place the
 * text through TextOffset, so the width that is measured and the text that is drawn line up. The
 * painter's state is saved before each row and restored after it, so the font and pen set here do
 * not leak to the next row.
 */
#include "KivComboItemDelegate.h"

#include "KivComboModel.h"

#include <QIcon>
#include <QPainter>

#include <algorithm>

namespace kiv {

namespace {

// The size the row's icon is drawn at: the picture's own (image lists hold pictures of their
// size), none without an icon.
QSize IconSize(const QModelIndex& pIndex)
{
    // IconSize reads the decoration itself, so it stays in step with what data() gives for the
    // row.
    const QIcon icon = pIndex.data(Qt::DecorationRole).value<QIcon>();
    if (icon.isNull())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    // The first listed size is taken; an icon that lists no sizes gives an empty size and pushes
    // the text no further right.
    return sizes.isEmpty() ? QSize() : sizes.first();
}

} // namespace

TKivComboItemDelegate::TKivComboItemDelegate(QObject* pParent)
    : QStyledItemDelegate(pParent)
{
}

int TKivComboItemDelegate::TextOffset(int pIndent, int pIconWidth)
{
    // A negative indent counts as none. Example: indent 2 and a 16-pixel icon give 2 * 8 + 16 + 2
    // = 34 pixels; the same indent with no icon gives 16.
    return std::max(0, pIndent) * kIndentPixels + (pIconWidth > 0 ? pIconWidth + kTextGap : 0);
}

void TKivComboItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& pOption,
                                  const QModelIndex& pIndex) const
{
    const bool selected = (pOption.state & QStyle::State_Selected) != 0;
    const QPalette& palette = pOption.palette;
    pPainter->save();
    pPainter->fillRect(pOption.rect, selected ? palette.highlight() : palette.base());

    const int indent = pIndex.data(TKivComboModel::IndentRole).toInt();
    const QIcon icon = pIndex.data(Qt::DecorationRole).value<QIcon>();
    const QSize iconSize = IconSize(pIndex);
    // The icon starts at the indented left edge and is centred vertically in the row.
    const int left = pOption.rect.left() + std::max(0, indent) * kIndentPixels;
    if (!icon.isNull()) {
        const QRect iconRect(left,
                             pOption.rect.top() + (pOption.rect.height() - iconSize.height()) / 2,
                             iconSize.width(), iconSize.height());
        icon.paint(pPainter, iconRect);
    }

    // Centred on the height of "A": the capital's top and the baseline sit evenly in the row.
    const QFontMetrics metrics(pOption.font);
    const int capital = metrics.boundingRect(QLatin1Char('A')).height();
    // Example: a 20-pixel row whose "A" is 10 pixels high gets its baseline 15 pixels below the
    // top, which leaves 5 pixels above the capital and 5 below the baseline.
    const int baseline = pOption.rect.top() + (pOption.rect.height() + capital) / 2;
    const int textLeft = pOption.rect.left() + TextOffset(indent, iconSize.width());
    pPainter->setFont(pOption.font);
    pPainter->setPen(selected ? palette.color(QPalette::HighlightedText)
                              : palette.color(QPalette::Text));
    // The caption is elided at the right so that it fits between the start of the text and the
    // row's right edge.
    pPainter->drawText(textLeft, baseline,
                       metrics.elidedText(pIndex.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                          pOption.rect.right() - textLeft));
    pPainter->restore();
}

QSize TKivComboItemDelegate::sizeHint(const QStyleOptionViewItem& pOption,
                                      const QModelIndex& pIndex) const
{
    const QFontMetrics metrics(pOption.font);
    const QSize iconSize = IconSize(pIndex);
    const int indent = pIndex.data(TKivComboModel::IndentRole).toInt();
    // The width uses the full advance of the caption, not an elided one.
    const int width = TextOffset(indent, iconSize.width()) +
                      metrics.horizontalAdvance(pIndex.data(Qt::DisplayRole).toString());
    return {width, std::max(metrics.height(), iconSize.height()) + 2};
}

} // namespace kiv
