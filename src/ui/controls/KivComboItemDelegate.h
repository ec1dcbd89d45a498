#pragma once

// Draws the rows of the family's combo boxes: 8 pixels of indent per level, the row's icon at the
// left and its text 2 pixels after the icon, centred on the height of "A"; the background in the
// palette's base colour, or its highlight colours for the current row (so a dark palette gives a
// dark list). Rows are as high as the larger of the font and the icon, plus 2.
//
// Ownership: the combo box (Qt parent). Threads: the user-interface thread only.

#include <QStyledItemDelegate>

namespace kiv {

class TKivComboItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kIndentPixels = 8;
    static constexpr int kTextGap = 2;

    explicit TKivComboItemDelegate(QObject* pParent = nullptr);

    void paint(QPainter* pPainter, const QStyleOptionViewItem& pOption,
               const QModelIndex& pIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& pOption, const QModelIndex& pIndex) const override;

    // Where the text of a row starts, from the left edge of the row.
    static int TextOffset(int pIndent, int pIconWidth);
};

} // namespace kiv
