#pragma once

// Draws the rows of a shell list in every view style: the check box in one of its five states
// (drawn dimmed for disabled and grayed marks), the row's icon with its overlay from the system
// image list, or its thumbnail in thumbnail mode (half transparent when the row is cut), its text
// in its own colour and style. Also
// the in-place rename editor, which starts with the name's base selected and hands the new text
// to the list instead of writing it into the model.
//
// User-interface thread only.

#include <QHash>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

namespace kiv {

class TKivImageList;
class TKivListThumbnails;

class TKivListItemDelegate final : public QStyledItemDelegate
{
public:
    using TCommitRename = std::function<void(const QModelIndex& pIndex, const QString& pText)>;

    explicit TKivListItemDelegate(QObject* pParent = nullptr);

    // The icons of the rows; not owned (the shared system lists live for the process).
    void SetImageList(const TKivImageList* pImages);
    const TKivImageList* ImageList() const { return fImages; }
    // Thumbnail mode: the rows' image numbers name pictures of pThumbnails, not icons (null:
    // icons again). Not owned: the list owns both.
    void SetThumbnails(TKivListThumbnails* pThumbnails) { fThumbnails = pThumbnails; }
    void SetCheckBoxes(bool pOn) { fCheckBoxes = pOn; }
    bool CheckBoxes() const { return fCheckBoxes; }
    void SetOnCommitRename(TCommitRename pCommit) { fCommitRename = std::move(pCommit); }
    // The row a drag would drop on is drawn as selected (invalid: none).
    void SetDropHighlight(const QModelIndex& pIndex) { fDropHighlight = pIndex; }
    QModelIndex DropHighlight() const { return fDropHighlight; }

    // Where the check box of the row at pItemRect is drawn (empty without check boxes, or in a
    // column other than the first).
    QRect CheckBoxRect(const QStyleOptionViewItem& pOption, const QModelIndex& pIndex) const;

    void paint(QPainter* pPainter, const QStyleOptionViewItem& pOption,
               const QModelIndex& pIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& pOption, const QModelIndex& pIndex) const override;
    QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& pOption,
                          const QModelIndex& pIndex) const override;
    void setEditorData(QWidget* pEditor, const QModelIndex& pIndex) const override;
    void setModelData(QWidget* pEditor, QAbstractItemModel* pModel,
                      const QModelIndex& pIndex) const override;
    void updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& pOption,
                              const QModelIndex& pIndex) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* pOption, const QModelIndex& pIndex) const override;

private:
    QPixmap Icon(int pIndex) const;
    int CheckBoxExtent(const QStyleOptionViewItem& pOption) const;

    const TKivImageList* fImages = nullptr;
    TKivListThumbnails* fThumbnails = nullptr;
    bool fCheckBoxes = false;
    TCommitRename fCommitRename;
    QPersistentModelIndex fDropHighlight;
    // Icons already made into pixmaps, by index in the list.
    mutable QHash<int, QPixmap> fIcons;
};

} // namespace kiv
