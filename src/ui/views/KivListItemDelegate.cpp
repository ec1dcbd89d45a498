/*
 * Draws each row of a shell list and runs its rename editor. paint starts from initStyleOption,
 * which fills a copy of the option from model roles: the drop highlight, the icon or thumbnail,
 * and the row's colour and font. It then draws the background across the whole row, the icon and
 * text to the right of the check box, the overlay, and last the check box from CheckBoxRect.
 * sizeHint and updateEditorGeometry use the same box extent and gaps, so the drawn box, the row
 * width and the editor line up. Each icon is converted into a pixmap once per image index and kept
 * in fIcons; SetImageList empties that cache.
 */
#include "ui/views/KivListItemDelegate.h"

#include "core/images/KivImageList.h"
#include "core/selection/KivSelectionList.h"
#include "core/views/KivListRename.h"
#include "core/views/KivShellListModel.h"
#include "ui/views/KivListThumbnails.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace kiv {
namespace {

// How a TKivSelectionState is drawn: no box, or a box checked or not, dimmed or not.
struct TCheckLook
{
    // Shown decides whether a box is drawn at all; LookOf leaves all four fields false for
    // ssUnused and for any integer that is no enumerator.
    bool Shown = false;
    bool Checked = false;
    bool Dimmed = false;
    // Not checked itself, but something below it is.
    bool Partly = false;
};

// ssDisabled is shown unchecked and dimmed, while ssGrayed is shown enabled with the partial mark.
TCheckLook LookOf(TKivSelectionState pState)
{
    switch (pState) {
    case TKivSelectionState::ssDisabled:
        return {true, false, true};
    case TKivSelectionState::ssChecked:
        return {true, true, false};
    case TKivSelectionState::ssUnChecked:
        return {true, false, false};
    case TKivSelectionState::ssGrayed:
        return {true, false, false, true};
    case TKivSelectionState::ssUnused:
        break;
    }
    return {};
}

// Icon mode is recognised by the decoration sitting above the text. Only there is the box put at
// the item's corner; every other layout puts it left of the text.
bool IconMode(const QStyleOptionViewItem& pOption)
{
    return pOption.decorationPosition == QStyleOptionViewItem::Top;
}

} // namespace

TKivListItemDelegate::TKivListItemDelegate(QObject* pParent)
    : QStyledItemDelegate(pParent)
{
}

// The cached pixmaps belong to the previous list's indices, so they are dropped with it.
void TKivListItemDelegate::SetImageList(const TKivImageList* pImages)
{
    fImages = pImages;
    fIcons.clear();
}

// Later calls for the same index are served from fIcons. Without an image list, or for a negative
// index, the result is a null pixmap, which callers treat as no icon.
QPixmap TKivListItemDelegate::Icon(int pIndex) const
{
    if (!fImages || pIndex < 0)
        return {};
    const auto found = fIcons.constFind(pIndex);
    if (found != fIcons.constEnd())
        return *found;
    const QPixmap pixmap = QPixmap::fromImage(fImages->GetImage(pIndex));
    // A list of a few thousand distinct icons at most; keep them all.
    fIcons.insert(pIndex, pixmap);
    return pixmap;
}

// The box is square, as wide as the style's indicator width; without a widget, the application
// style is asked.
int TKivListItemDelegate::CheckBoxExtent(const QStyleOptionViewItem& pOption) const
{
    const QStyle* style = pOption.widget ? pOption.widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_IndicatorWidth, &pOption, pOption.widget);
}

// Rows without a box get an empty rectangle, so callers only test isNull. In icon mode the box
// sits 2 px in from the item's top-left corner. Otherwise it sits 2 px from the left and is
// centred vertically: an item 24 high with an extent of 16 gives a top of item.top() + 4.
QRect TKivListItemDelegate::CheckBoxRect(const QStyleOptionViewItem& pOption,
                                         const QModelIndex& pIndex) const
{
    if (!fCheckBoxes || pIndex.column() != 0)
        return {};
    const auto state = static_cast<TKivSelectionState>(
        pIndex.data(TKivShellListModel::SelectionStateRole).toInt());
    if (!LookOf(state).Shown)
        return {};
    const int extent = CheckBoxExtent(pOption);
    const QRect item = pOption.rect;
    if (IconMode(pOption))
        return {item.left() + 2, item.top() + 2, extent, extent};
    return {item.left() + 2, item.top() + (item.height() - extent) / 2, extent, extent};
}

// The base sizeHint calls this too, so the decoration size set here also sizes the rows, not only
// their drawing.
void TKivListItemDelegate::initStyleOption(QStyleOptionViewItem* pOption,
                                           const QModelIndex& pIndex) const
{
    QStyledItemDelegate::initStyleOption(pOption, pIndex);
    // The highlight is matched by row and parent, not column, so every cell of the target row in
    // the report view is drawn as selected.
    if (fDropHighlight.isValid() && pIndex.row() == fDropHighlight.row() &&
        pIndex.parent() == fDropHighlight.parent())
        pOption->state |= QStyle::State_Selected;
    // In thumbnail mode the image index role names a thumbnail number. A null picture (evicted, or
    // not made yet) gives an empty icon but still reserves the thumbnail size.
    if (pIndex.column() == 0 && fThumbnails) {
        // Drawing a thumbnail keeps it among those the list holds on to.
        const QPixmap picture =
            fThumbnails->Picture(pIndex.data(TKivShellListModel::ImageIndexRole).toInt());
        pOption->features |= QStyleOptionViewItem::HasDecoration;
        pOption->decorationSize = fThumbnails->Size();
        pOption->icon = picture.isNull() ? QIcon() : QIcon(picture);
    } else if (pIndex.column() == 0) {
        // The model gives the icon's index; the picture comes from the image list.
        const QPixmap icon = Icon(pIndex.data(TKivShellListModel::ImageIndexRole).toInt());
        if (!icon.isNull()) {
            pOption->features |= QStyleOptionViewItem::HasDecoration;
            pOption->icon = QIcon(icon);
            if (fImages)
                pOption->decorationSize = QSize(fImages->Width(), fImages->Height());
        } else if (fImages) {
            // Room for the icon that is still coming, so the text does not jump.
            pOption->features |= QStyleOptionViewItem::HasDecoration;
            pOption->decorationSize = QSize(fImages->Width(), fImages->Height());
        }
    }
    // Zero from TextColorRole keeps the palette's text colour; any other value is taken as ARGB,
    // alpha included.
    const auto color = pIndex.data(TKivShellListModel::TextColorRole).toUInt();
    if (color != 0)
        pOption->palette.setColor(QPalette::Text, QColor::fromRgba(color));
    // TextStyleRole is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out, so 5 gives bold
    // underlined text. Zero leaves the font as it is.
    const auto style = pIndex.data(TKivShellListModel::TextStyleRole).toUInt();
    if (style != 0) {
        pOption->font.setBold((style & 1) != 0);
        pOption->font.setItalic((style & 2) != 0);
        pOption->font.setUnderline((style & 4) != 0);
        pOption->font.setStrikeOut((style & 8) != 0);
    }
}

void TKivListItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& pOption,
                                 const QModelIndex& pIndex) const
{
    QStyleOptionViewItem option = pOption;
    initStyleOption(&option, pIndex);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The box is placed from the option as passed in, whose rect is the whole item.
    const QRect checkRect = CheckBoxRect(pOption, pIndex);
    const bool cut = pIndex.data(TKivShellListModel::CutRole).toBool();

    // The row's background first, across the check box too.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, pPainter, widget);
    QStyleOptionViewItem content = option;
    // Outside icon mode, icon and text start 3 px right of the box. A box at left + 2 with an
    // extent of 16 ends at left + 17, so the content starts at left + 20.
    if (!checkRect.isNull() && !IconMode(option))
        content.rect.setLeft(checkRect.right() + 3);
    if (cut && !content.icon.isNull()) {
        // A cut row's icon is drawn faded, as the system does.
        QPixmap faded(content.icon.pixmap(content.decorationSize).size());
        faded.fill(Qt::transparent);
        QPainter fader(&faded);
        fader.setOpacity(0.5);
        fader.drawPixmap(0, 0, content.icon.pixmap(content.decorationSize));
        fader.end();
        content.icon = QIcon(faded);
    }
    // The background is drawn: only the icon, text and focus remain.
    content.backgroundBrush = Qt::NoBrush;
    style->drawControl(QStyle::CE_ItemViewItem, &content, pPainter, widget);

    // A negative OverlayIndexRole means no overlay. The overlay comes from the same image list and
    // is stretched over the icon's rectangle, so it covers the icon whatever its size.
    if (const int overlay = pIndex.data(TKivShellListModel::OverlayIndexRole).toInt();
        pIndex.column() == 0 && overlay >= 0) {
        const QRect iconRect =
            style->subElementRect(QStyle::SE_ItemViewItemDecoration, &content, widget);
        const QPixmap picture = Icon(overlay);
        if (!picture.isNull())
            pPainter->drawPixmap(iconRect, picture);
    }

    // The box gets a state of its own, only Enabled plus one of NoChange, On or Off. The row's
    // selection and hover therefore do not restyle it.
    if (!checkRect.isNull()) {
        const TCheckLook look = LookOf(static_cast<TKivSelectionState>(
            pIndex.data(TKivShellListModel::SelectionStateRole).toInt()));
        QStyleOptionViewItem box = option;
        box.rect = checkRect;
        box.state = QStyle::State_None;
        if (!look.Dimmed)
            box.state |= QStyle::State_Enabled;
        box.state |= look.Partly    ? QStyle::State_NoChange
                     : look.Checked ? QStyle::State_On
                                    : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, pPainter, widget);
    }
}

// Only the first column is widened, and only outside icon mode, by the box and its margins; in
// icon mode the box sits over the icon's corner instead.
QSize TKivListItemDelegate::sizeHint(const QStyleOptionViewItem& pOption,
                                     const QModelIndex& pIndex) const
{
    QSize size = QStyledItemDelegate::sizeHint(pOption, pIndex);
    if (fCheckBoxes && pIndex.column() == 0 && !IconMode(pOption))
        size.rwidth() += CheckBoxExtent(pOption) + 5;
    return size;
}

QWidget* TKivListItemDelegate::createEditor(QWidget* pParent, const QStyleOptionViewItem&,
                                            const QModelIndex&) const
{
    auto* editor = new QLineEdit(pParent);
    editor->setFrame(true);
    return editor;
}

void TKivListItemDelegate::setEditorData(QWidget* pEditor, const QModelIndex& pIndex) const
{
    auto* editor = static_cast<QLineEdit*>(pEditor);
    // A change of the row while the user types (its icon arriving) keeps what was typed.
    if (editor->isModified())
        return;
    const QString name = pIndex.data(Qt::EditRole).toString();
    editor->setText(name);
    // After the view has done its own selecting: only the base name, so typing keeps the
    // extension.
    QPointer<QLineEdit> guarded(editor);
    // The zero-delay timer runs after the view's own selecting. The guard skips it when the editor
    // was destroyed meanwhile, and the text check skips it once the user has changed the text.
    QTimer::singleShot(0, editor, [guarded, name] {
        if (guarded && guarded->text() == name)
            guarded->setSelection(0, RenameSelectionLength(name));
    });
}

// The model is never written. The text goes to fCommitRename, and only when it differs from the
// current name, so confirming an unchanged name renames nothing.
void TKivListItemDelegate::setModelData(QWidget* pEditor, QAbstractItemModel*,
                                        const QModelIndex& pIndex) const
{
    const QString text = static_cast<QLineEdit*>(pEditor)->text();
    if (fCommitRename && text != pIndex.data(Qt::EditRole).toString())
        fCommitRename(pIndex, text);
}

// The editor covers the text's rectangle, moved right of the check box when the style put the text
// under it, and is at least 120 px wide so that short names leave room to type.
void TKivListItemDelegate::updateEditorGeometry(QWidget* pEditor,
                                                const QStyleOptionViewItem& pOption,
                                                const QModelIndex& pIndex) const
{
    QStyleOptionViewItem option = pOption;
    initStyleOption(&option, pIndex);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    const QRect check = CheckBoxRect(pOption, pIndex);
    if (!check.isNull() && !IconMode(option) && text.left() <= check.right())
        text.setLeft(check.right() + 3);
    text.setWidth(std::max(text.width(), 120));
    pEditor->setGeometry(text);
}

} // namespace kiv
