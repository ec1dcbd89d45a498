#pragma once

// TKivComboModel: the rows of the family's combo boxes, one TKivComboItem each. It shows each
// row's caption, its icon (from the image list the combo gives it) and its indent, and it is the
// only owner of the rows: removing a row cancels the icon work still pending for it.
//
// Ownership: the combo box owns the model (Qt parent); the model owns its rows.
// Threads: the user-interface thread only.

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

class TKivComboItem;
class TKivImageList;

class TKivComboModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum TRole
    {
        // Levels of indent (int).
        IndentRole = Qt::UserRole + 1,
        // The row's image list index (int; TKivComboItem::kNoImage for none).
        ImageIndexRole,
    };

    explicit TKivComboModel(QObject* pParent = nullptr);
    ~TKivComboModel() override;

    int rowCount(const QModelIndex& pParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& pIndex, int pRole = Qt::DisplayRole) const override;

    // The icons shown (null: none); not owned.
    void SetImageList(const TKivImageList* pImages);
    const TKivImageList* ImageList() const { return fImages; }
    // The picture of one icon of the image list (null when none), cached.
    QPixmap Icon(int pImageIndex) const;

    int Count() const { return static_cast<int>(fRows.size()); }
    // Null when out of range.
    TKivComboItem* Item(int pRow) const;
    // The row of the item at address pTag, -1 when none of the rows (any more) is there; the
    // address is only compared, never followed.
    int RowOf(std::intptr_t pTag) const;
    // pRow outside 0..Count(): appended. Returns the row.
    int Insert(int pRow, std::unique_ptr<TKivComboItem> pItem);
    void Remove(int pRow);
    void Clear();
    // The row's image changed.
    void ImageChanged(int pRow);

private:
    std::vector<std::unique_ptr<TKivComboItem>> fRows;
    const TKivImageList* fImages = nullptr;
    mutable QHash<int, QPixmap> fIcons;
};

} // namespace kiv
