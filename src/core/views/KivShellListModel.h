#pragma once

// The rows and columns of a shell list as one Qt item model (Qt Core only), for the list's report
// and icon views alike. Rows load lazily: a row's first image request loads its icon, the first
// read of one of its columns fills all its column texts; data() only asks the row source and
// never emits. Answers come back through SetImage and SetSubItems, now or later (a worker), and
// the views hear of them as dataChanged, several rows together.
//
// User-interface thread only.

#include "core/views/KivCheckableListItem.h"
#include "core/views/KivShellListColumns.h"

#include <QAbstractTableModel>

#include <memory>
#include <unordered_set>
#include <vector>

namespace kiv {

// What the list supplies of its rows.
class IKivListRowSource
{
public:
    virtual ~IKivListRowSource() = default;
    // The row's name, shown when it has no caption of its own. Cheap: asked at every paint.
    virtual QString NameOf(const TKivCheckableListItem& pItem) = 0;
    // The row's first image request: load its icon and basic data (SetImage, now or later).
    virtual void InitializeItem(TKivCheckableListItem& pItem) = 0;
    // The first read of one of the row's columns: fill its column texts (SetSubItems, now or
    // later).
    virtual void FillSubItems(TKivCheckableListItem& pItem) = 0;
};

class TKivShellListModel final : public QAbstractTableModel
{
public:
    enum TRole
    {
        // The row's image in the system image list (DecorationRole gives the same); -1: none yet.
        ImageIndexRole = Qt::UserRole + 1,
        OverlayIndexRole,
        // The row's TKivSelectionState as an int.
        SelectionStateRole,
        CutRole,
        // ARGB, 0: the view's colour.
        TextColorRole,
        TextStyleRole,
        // The typed value of a column (a PropVariant's text form for views; the sort reads rows).
        SortValueRole,
    };

    explicit TKivShellListModel(IKivListRowSource& pSource, QObject* pParent = nullptr);
    ~TKivShellListModel() override;

    // Rows: all new at once, or one more at the end.
    void SetRows(std::vector<pf::IdListBytes> pItems);
    TKivCheckableListItem& AddRow(TKivItemBytes pItem);
    // Several more at the end, in one insertion.
    void AppendRows(std::vector<pf::IdListBytes> pItems);
    void RemoveRows(int pFirst, int pCount);
    // The row now stands for another item (renamed): it loads again.
    void ReplaceItem(TKivCheckableListItem& pItem, TKivItemBytes pRelative);
    // One row to another place (pTo counts the rows with pFrom still among them); the selection
    // and current row follow.
    void MoveRow(int pFrom, int pTo);
    // Counts changes of the rows as a whole: rows added, removed or replaced, a new order. A
    // sort that started from another generation is out of date.
    std::uint64_t RowGeneration() const { return fRowGeneration; }
    // Counts changes of which items the rows hold (rows set anew, removed or replaced), not of
    // their order nor rows added at the end: what an index of the items must start again from.
    std::uint64_t ItemGeneration() const { return fItemGeneration; }
    int Count() const { return static_cast<int>(fRows.size()); }
    TKivCheckableListItem& Item(int pRow) { return *fRows.at(static_cast<std::size_t>(pRow)); }
    const TKivCheckableListItem& Item(int pRow) const
    {
        return *fRows.at(static_cast<std::size_t>(pRow));
    }

    TKivShellListColumns& Columns() { return fColumns; }
    // The columns changed as a whole (made anew, shown, hidden): the views read them again.
    void ResetColumns();

    // Answers for a row, on the user-interface thread.
    void SetImage(TKivCheckableListItem& pItem, int pImageIndex, int pOverlayIndex = -1);
    void SetSubItems(TKivCheckableListItem& pItem, std::vector<QString> pTexts,
                     std::vector<pf::PropVariant> pValues);
    // Something else of the row changed (check state, colour, caption).
    void ItemChanged(const TKivCheckableListItem& pItem);
    // The token of the work pending for a row (its icon, its texts): cancelled when the row goes
    // or loads again, so that a late answer for it is dropped. Work for a row takes its token
    // here, which is how the model knows what to cancel.
    ICancellationTokenPtr WorkToken(TKivCheckableListItem& pItem);
    // Loads a row again: its icon and texts are asked for at their next read.
    void ResetItem(TKivCheckableListItem& pItem);
    // Only the row's image again, at its next drawing: the work pending for the row is dropped
    // (a column fill not in yet is asked again), texts already in stay.
    void ReloadImage(TKivCheckableListItem& pItem);
    // The same for every row (the views changed what an image is), told as one change.
    void ReloadImages();

    // Puts the rows in a new order: row i becomes the row that was at pOrder[i] (a permutation
    // of 0..Count()-1). One layout change; persistent indexes (selection, current row) follow.
    void ApplyOrder(const std::vector<std::uint32_t>& pOrder);

    // The first row from pStart (itself with pInclusive, else the one after) whose shown name
    // starts with pValue (pPartial) or equals it, ignoring case; with pWrap the search goes on
    // from the first row up to pStart. -1 when none. Loads no row.
    int FindCaption(int pStart, const QString& pValue, bool pPartial, bool pInclusive,
                    bool pWrap) const;
    // The row's shown name: its caption, else its item's name.
    QString CaptionOf(const TKivCheckableListItem& pItem) const;

    int rowCount(const QModelIndex& pParent = {}) const override;
    int columnCount(const QModelIndex& pParent = {}) const override;
    QVariant data(const QModelIndex& pIndex, int pRole) const override;
    QVariant headerData(int pSection, Qt::Orientation pOrientation, int pRole) const override;
    Qt::ItemFlags flags(const QModelIndex& pIndex) const override;

private:
    TKivCheckableListItem& Mutable(const QModelIndex& pIndex) const;
    void ForgetImage(TKivCheckableListItem& pItem);
    void CancelWork(TKivCheckableListItem& pItem);
    void CancelAllWork();
    void Renumber(std::size_t pFrom);
    void QueueChanged(std::uint32_t pRow);
    void EmitChanged();

    IKivListRowSource& fSource;
    std::vector<std::unique_ptr<TKivCheckableListItem>> fRows;
    // The rows that were handed a work token and may have work to cancel.
    std::unordered_set<TKivCheckableListItem*> fWorking;
    TKivShellListColumns fColumns;
    // Rows with answers the views have not heard of yet, told together after the current event.
    std::vector<std::uint32_t> fChanged;
    bool fChangeQueued = false;
    std::uint64_t fRowGeneration = 0;
    std::uint64_t fItemGeneration = 0;
};

} // namespace kiv
