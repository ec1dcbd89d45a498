/*
 * Holds the combo rows as uniquely owned items in a vector and answers Qt's model queries from
 * them. Views are told of each insert, removal, reset and icon change through the model's
 * begin/end calls and dataChanged. Icons are turned from the image list's images into pixmaps the
 * first time they are asked for, then cached by image index until the image list is replaced.
 */
#include "KivComboModel.h"

#include "KivComboItem.h"
#include "core/images/KivImageList.h"

#include <QIcon>

namespace kiv {

TKivComboModel::TKivComboModel(QObject* pParent)
    : QAbstractListModel(pParent)
{
}

TKivComboModel::~TKivComboModel() = default;

int TKivComboModel::rowCount(const QModelIndex& pParent) const
{
    return pParent.isValid() ? 0 : Count();
}

QVariant TKivComboModel::data(const QModelIndex& pIndex, int pRole) const
{
    // An invalid index or a row out of range gives an empty variant for every role.
    const TKivComboItem* item = pIndex.isValid() ? Item(pIndex.row()) : nullptr;
    if (!item)
        return {};
    switch (pRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item->Caption();
    case Qt::DecorationRole: {
        const QPixmap icon = Icon(item->ImageIndex());
        // Without an image list, or for a negative index such as kNoImage, the result is an empty
        // variant, so the delegate leaves no room for an icon.
        return icon.isNull() ? QVariant() : QVariant(QIcon(icon));
    }
    case IndentRole:
        return item->Indent();
    case ImageIndexRole:
        return item->ImageIndex();
    default:
        return {};
    }
}

void TKivComboModel::SetImageList(const TKivImageList* pImages)
{
    fImages = pImages;
    // The cached pixmaps came from the old list, so they are dropped and every row's decoration is
    // reported as changed.
    fIcons.clear();
    if (!fRows.empty())
        emit dataChanged(index(0), index(Count() - 1), {Qt::DecorationRole});
}

QPixmap TKivComboModel::Icon(int pImageIndex) const
{
    if (!fImages || pImageIndex < 0)
        return {};
    const auto found = fIcons.constFind(pImageIndex);
    if (found != fIcons.constEnd())
        return *found;
    QPixmap pixmap = QPixmap::fromImage(fImages->GetImage(pImageIndex));
    // A combo shows a few dozen distinct icons at most; keep them all.
    fIcons.insert(pImageIndex, pixmap);
    return pixmap;
}

TKivComboItem* TKivComboModel::Item(int pRow) const
{
    if (pRow < 0 || pRow >= Count())
        return nullptr;
    return fRows[static_cast<std::size_t>(pRow)].get();
}

int TKivComboModel::RowOf(std::intptr_t pTag) const
{
    for (std::size_t i = 0; i < fRows.size(); ++i) {
        // A linear scan comparing each row's address with the tag; the first match wins.
        if (reinterpret_cast<std::intptr_t>(fRows[i].get()) == pTag)
            return static_cast<int>(i);
    }
    return -1;
}

int TKivComboModel::Insert(int pRow, std::unique_ptr<TKivComboItem> pItem)
{
    // Example: with 3 rows, pRow 7 or -1 becomes 3, which is an append.
    if (pRow < 0 || pRow > Count())
        pRow = Count();
    beginInsertRows(QModelIndex(), pRow, pRow);
    fRows.insert(fRows.begin() + pRow, std::move(pItem));
    endInsertRows();
    return pRow;
}

void TKivComboModel::Remove(int pRow)
{
    if (pRow < 0 || pRow >= Count())
        return;
    beginRemoveRows(QModelIndex(), pRow, pRow);
    // Erasing destroys the row's item; its destructor invalidates the row and cancels its pending
    // icon work.
    fRows.erase(fRows.begin() + pRow);
    endRemoveRows();
}

void TKivComboModel::Clear()
{
    if (fRows.empty())
        return;
    beginResetModel();
    fRows.clear();
    endResetModel();
}

void TKivComboModel::ImageChanged(int pRow)
{
    if (pRow < 0 || pRow >= Count())
        return;
    // The image index role is reported along with the decoration, since the decoration is derived
    // from the image index.
    emit dataChanged(index(pRow), index(pRow), {Qt::DecorationRole, ImageIndexRole});
}

} // namespace kiv
