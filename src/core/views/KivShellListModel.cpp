/*
 * A Qt table model over a vector of owned rows, each row item knowing its own row number, which
 * every insert, removal, move and reorder renumbers. Column texts and images are fetched lazily:
 * data() marks a row pending and asks the row source once; the results come back through
 * SetSubItems and SetImage, which queue the row number, and one posted EmitChanged later sends a
 * dataChanged per run of neighbouring rows. Rows that were handed a work token are kept in
 * fWorking, so that cancelling visits only them. fRowGeneration is raised whenever rows are added,
 * removed, moved, reordered or replaced, fItemGeneration when rows are replaced or removed.
 */
#include "core/views/KivShellListModel.h"

#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"

#include <algorithm>

namespace kiv {
namespace {

// More rows than this are freed on a worker when the model gets new ones.
constexpr std::size_t kFreeOnWorkerRows = 10000;

} // namespace

// The source is held by reference and must outlive the model.
TKivShellListModel::TKivShellListModel(IKivListRowSource& pSource, QObject* pParent)
    : QAbstractTableModel(pParent)
    , fSource(pSource)
{
}

TKivShellListModel::~TKivShellListModel()
{
    // Posts made with this model as their context (from QueueChanged) are purged before the rest
    // of the model is torn down.
    pf::Ui().Purge(this);
    CancelAllWork();
}

ICancellationTokenPtr TKivShellListModel::WorkToken(TKivCheckableListItem& pItem)
{
    // A set: handing out a token twice keeps one entry.
    fWorking.insert(&pItem);
    return pItem.WorkToken();
}

void TKivShellListModel::CancelWork(TKivCheckableListItem& pItem)
{
    pItem.CancelWork();
    // Erased here so that fWorking only holds rows still alive; every path that frees a row goes
    // through this first.
    fWorking.erase(&pItem);
}

void TKivShellListModel::CancelAllWork()
{
    // Only rows that were handed a token have work to cancel: a million rows are not visited.
    for (TKivCheckableListItem* item : fWorking)
        item->CancelWork();
    fWorking.clear();
}

void TKivShellListModel::SetRows(std::vector<pf::IdListBytes> pItems)
{
    // Cancelled before the old rows move away, while fWorking's pointers still point at them.
    beginResetModel();
    CancelAllWork();
    // A large folder's rows take long to free (some 0.8 s for a million): a worker frees them,
    // their work cancelled above so that nothing reaches them meanwhile.
    if (fRows.size() > kFreeOnWorkerRows) {
        // With 10001 rows or more the vector moves to a worker; with 10000 or fewer they are freed
        // by clear() below.
        auto rows = std::make_shared<std::vector<std::unique_ptr<TKivCheckableListItem>>>(
            std::move(fRows));
        auto drop = [rows] { rows->clear(); };
        TWorkerPool::GlobalInstance()->AddWorkItem(TAsyncProcedure::Create(std::move(drop)),
                                                   TPriority::Normal);
    }
    // Empties fRows in either case; after the move its contents are not relied on.
    fRows.clear();
    fRows.reserve(pItems.size());
    for (pf::IdListBytes& item : pItems)
        fRows.push_back(std::make_unique<TKivCheckableListItem>(std::move(item)));
    Renumber(0);
    // Queued row numbers belonged to the old rows; the reset repaints all.
    fChanged.clear();
    ++fRowGeneration;
    ++fItemGeneration;
    endResetModel();
}

TKivCheckableListItem& TKivShellListModel::AddRow(TKivItemBytes pItem)
{
    const int row = Count();
    beginInsertRows({}, row, row);
    ++fRowGeneration;
    fRows.push_back(std::make_unique<TKivCheckableListItem>(std::move(pItem)));
    // The new row is last, so only it needs a number.
    fRows.back()->SetRow(static_cast<std::uint32_t>(row));
    endInsertRows();
    // The reference stays valid while the row exists: the item is on the heap, and growing the
    // vector moves only pointers.
    return *fRows.back();
}

void TKivShellListModel::AppendRows(std::vector<pf::IdListBytes> pItems)
{
    // Qt needs last >= first, so an empty batch returns before beginInsertRows.
    if (pItems.empty())
        return;
    const int first = Count();
    // One insertion for the batch: a view lays its rows out again at every insertion.
    beginInsertRows({}, first, first + static_cast<int>(pItems.size()) - 1);
    ++fRowGeneration;
    // Room grows by half again, not by the batch: a listing's many batches move the rows a
    // few times, not once each.
    if (const std::size_t needed = fRows.size() + pItems.size(); needed > fRows.capacity())
        fRows.reserve(std::max(needed, fRows.capacity() + fRows.capacity() / 2));
    for (pf::IdListBytes& item : pItems)
        fRows.push_back(std::make_unique<TKivCheckableListItem>(std::move(item)));
    Renumber(static_cast<std::size_t>(first));
    endInsertRows();
}

void TKivShellListModel::RemoveRows(int pFirst, int pCount)
{
    // A range not fully inside the rows is ignored.
    if (pCount <= 0 || pFirst < 0 || pFirst + pCount > Count())
        return;
    beginRemoveRows({}, pFirst, pFirst + pCount - 1);
    const auto first = fRows.begin() + pFirst;
    for (auto it = first; it != first + pCount; ++it)
        CancelWork(**it);
    fRows.erase(first, first + pCount);
    Renumber(static_cast<std::size_t>(pFirst));
    ++fRowGeneration;
    ++fItemGeneration;
    endRemoveRows();
}

void TKivShellListModel::MoveRow(int pFrom, int pTo)
{
    if (pFrom < 0 || pFrom >= Count() || pTo < 0 || pTo >= Count() || pFrom == pTo)
        return;
    // Qt names the place before which the row goes, counted before the move.
    beginMoveRows({}, pFrom, pFrom, {}, pTo > pFrom ? pTo + 1 : pTo);
    const auto from = fRows.begin() + pFrom;
    const auto to = fRows.begin() + pTo;
    if (pFrom < pTo)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    // Only rows between the two places changed number.
    for (int row = std::min(pFrom, pTo); row <= std::max(pFrom, pTo); ++row)
        fRows[static_cast<std::size_t>(row)]->SetRow(static_cast<std::uint32_t>(row));
    ++fRowGeneration;
    // The views lay the rows out again after a move: changes waiting to be told, by the old row
    // numbers, at worst repaint a row twice.
    endMoveRows();
}

void TKivShellListModel::ReplaceItem(TKivCheckableListItem& pItem, TKivItemBytes pRelative)
{
    pItem.SetRelative(std::move(pRelative));
    ++fRowGeneration;
    ++fItemGeneration;
    // Cached texts and images belonged to the old item; the reset makes data() fetch them again.
    ResetItem(pItem);
}

void TKivShellListModel::ResetColumns()
{
    beginResetModel();
    if (fColumns.NeedsRebuild()) {
        // Each row's sub-items are remapped by the same sources, so the texts follow their
        // columns.
        const std::vector<int> sources = fColumns.Rebuild(false);
        for (const auto& row : fRows)
            row->RemapSubItems(sources);
    }
    endResetModel();
}

void TKivShellListModel::SetImage(TKivCheckableListItem& pItem, int pImageIndex, int pOverlayIndex)
{
    pItem.SetImageIndex(pImageIndex);
    pItem.SetOverlayIndex(pOverlayIndex);
    // Initialized and no longer pending, so data() asks the source no more for this row.
    pItem.Set(sit::Initialized, true);
    pItem.Set(sit::InitializePending, false);
    QueueChanged(pItem.Row());
}

void TKivShellListModel::SetSubItems(TKivCheckableListItem& pItem, std::vector<QString> pTexts,
                                     std::vector<pf::PropVariant> pValues)
{
    pItem.SetSubItems(std::move(pTexts), std::move(pValues));
    // Filled and no longer pending, so data() will not call FillSubItems again.
    pItem.Set(sit::SubItemsFilled, true);
    pItem.Set(sit::FillPending, false);
    QueueChanged(pItem.Row());
}

void TKivShellListModel::ItemChanged(const TKivCheckableListItem& pItem)
{
    QueueChanged(pItem.Row());
}

void TKivShellListModel::ResetItem(TKivCheckableListItem& pItem)
{
    CancelWork(pItem);
    pItem.ClearSubItems();
    pItem.SetImageIndex(-1);
    pItem.SetOverlayIndex(-1);
    // All four flags false: the next data() asks the source for both text and image again.
    for (const std::uint32_t flag :
         {sit::Initialized, sit::SubItemsFilled, sit::InitializePending, sit::FillPending})
        pItem.Set(flag, false);
    QueueChanged(pItem.Row());
}

void TKivShellListModel::ForgetImage(TKivCheckableListItem& pItem)
{
    // Cancels the row's work and keeps its texts (SubItemsFilled stays), but FillPending is
    // cleared too. It queues nothing: ReloadImage queues one row, ReloadImages signals all.
    CancelWork(pItem);
    pItem.SetImageIndex(-1);
    pItem.SetOverlayIndex(-1);
    for (const std::uint32_t flag : {sit::Initialized, sit::InitializePending, sit::FillPending})
        pItem.Set(flag, false);
}

void TKivShellListModel::ReloadImage(TKivCheckableListItem& pItem)
{
    ForgetImage(pItem);
    QueueChanged(pItem.Row());
}

void TKivShellListModel::ReloadImages()
{
    for (const auto& row : fRows)
        ForgetImage(*row);
    if (!fRows.empty())
        emit dataChanged(index(0, 0), index(Count() - 1, columnCount() - 1));
}

// pOrder[i] is the old row that goes to place i, and must name every old row exactly once; a list
// of another size is ignored.
void TKivShellListModel::ApplyOrder(const std::vector<std::uint32_t>& pOrder)
{
    if (pOrder.size() != fRows.size())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (selection, current row) follow their rows: each one's row is known
    // before the move, and tells its new place after.
    const QModelIndexList before = persistentIndexList();
    std::vector<const TKivCheckableListItem*> held;
    held.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        held.push_back(fRows[static_cast<std::size_t>(index.row())].get());
    std::vector<std::unique_ptr<TKivCheckableListItem>> sorted(fRows.size());
    // After an earlier sort the rows lie all over memory: fetching ahead lets a million of them
    // move and be renumbered without waiting for each in turn.
    constexpr std::size_t kAhead = 32;
    const std::size_t count = pOrder.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Prefetches the pointer slot read some rows later; the second loop prefetches the item
        // for writing.
        if (i + kAhead < count)
            __builtin_prefetch(&fRows[pOrder[i + kAhead]]);
        sorted[i] = std::move(fRows[pOrder[i]]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(sorted[i + kAhead].get(), 1);
        sorted[i]->SetRow(static_cast<std::uint32_t>(i));
    }
    fRows = std::move(sorted);
    ++fRowGeneration;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(static_cast<int>(held[static_cast<std::size_t>(i)]->Row()),
                       before[i].column());
    changePersistentIndexList(before, after);
    // What was waiting to be told now sits elsewhere: told by the layout change.
    fChanged.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString TKivShellListModel::CaptionOf(const TKivCheckableListItem& pItem) const
{
    if (const QString* caption = pItem.Caption())
        return *caption;
    // The item's own caption when it has one, else the name the source gives.
    return fSource.NameOf(pItem);
}

int TKivShellListModel::FindCaption(int pStart, const QString& pValue, bool pPartial,
                                    bool pInclusive, bool pWrap) const
{
    const int count = Count();
    if (count == 0)
        return -1;
    const auto matches = [&](int pRow) {
        const QString caption = CaptionOf(Item(pRow));
        // Both ways ignore case; pPartial matches a prefix.
        return pPartial ? caption.startsWith(pValue, Qt::CaseInsensitive)
                        : caption.compare(pValue, Qt::CaseInsensitive) == 0;
    };
    // Example: 10 rows, pStart 5, not inclusive: the search starts at 6; the wrap then covers rows
    // 0 to 5, so the start row is checked last.
    const int from = std::clamp(pInclusive ? pStart : pStart + 1, 0, count);
    for (int row = from; row < count; ++row)
        if (matches(row))
            return row;
    if (pWrap)
        for (int row = 0; row < std::min(from, count); ++row)
            if (matches(row))
                return row;
    return -1;
}

int TKivShellListModel::rowCount(const QModelIndex& pParent) const
{
    // A flat table: no index has children.
    return pParent.isValid() ? 0 : Count();
}

int TKivShellListModel::columnCount(const QModelIndex& pParent) const
{
    // At least one column, so a list with no columns still shows captions.
    return pParent.isValid() ? 0 : std::max(1, fColumns.Count());
}

// A const method giving a mutable row: data() must set pending flags and start fills.
TKivCheckableListItem& TKivShellListModel::Mutable(const QModelIndex& pIndex) const
{
    return *fRows[static_cast<std::size_t>(pIndex.row())];
}

QVariant TKivShellListModel::data(const QModelIndex& pIndex, int pRole) const
{
    if (!checkIndex(pIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    TKivCheckableListItem& item = Mutable(pIndex);
    const int subItem =
        pIndex.column() < fColumns.Count() ? fColumns[pIndex.column()].SubItemIndex : -1;
    switch (pRole) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (subItem < 0)
            return CaptionOf(item);
        if (!item.Has(sit::SubItemsFilled) && !item.Has(sit::FillPending)) {
            // Marked pending before asking, so later calls for this row do not ask again until
            // SetSubItems or a reset.
            item.Set(sit::FillPending, true);
            fSource.FillSubItems(item);
        }
        const QString* text = item.SubItem(subItem);
        return text ? *text : QString();
    }
    case Qt::DecorationRole:
    case ImageIndexRole:
        if (!item.Has(sit::Initialized) && !item.Has(sit::InitializePending)) {
            item.Set(sit::InitializePending, true);
            fSource.InitializeItem(item);
        }
        // The image index, not an icon, and only for the caption column; asking for any column
        // starts the initialisation.
        return subItem < 0 ? QVariant(item.ImageIndex()) : QVariant();
    case OverlayIndexRole:
        return item.OverlayIndex();
    case SelectionStateRole:
        return static_cast<int>(item.CheckState());
    case CutRole:
        // Either flag counts as cut.
        return item.Has(sit::Cut) || item.Has(sit::CutMark);
    case TextColorRole:
        return item.TextColor();
    case TextStyleRole:
        return item.TextStyle();
    case Qt::TextAlignmentRole:
        if (pIndex.column() < fColumns.Count() &&
            fColumns[pIndex.column()].Alignment == TAlignment::taRightJustify)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TKivShellListModel::headerData(int pSection, Qt::Orientation pOrientation, int pRole) const
{
    // No header at all while there are no columns.
    if (pOrientation != Qt::Horizontal || pSection < 0 || pSection >= fColumns.Count())
        return {};
    const TKivShellListColumn& column = fColumns[pSection];
    if (pRole == Qt::DisplayRole)
        return column.Caption;
    if (pRole == Qt::TextAlignmentRole && column.Alignment == TAlignment::taRightJustify)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TKivShellListModel::flags(const QModelIndex& pIndex) const
{
    if (!pIndex.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The parent folder's row is no item of the folder: it cannot be renamed.
    if (pIndex.column() == 0 && !Item(pIndex.row()).Has(sit::ParentItem))
        result |= Qt::ItemIsEditable;
    return result;
}

void TKivShellListModel::Renumber(std::size_t pFrom)
{
    for (std::size_t i = pFrom; i < fRows.size(); ++i)
        fRows[i]->SetRow(static_cast<std::uint32_t>(i));
}

void TKivShellListModel::QueueChanged(std::uint32_t pRow)
{
    fChanged.push_back(pRow);
    // One post covers every row queued until it runs.
    if (fChangeQueued)
        return;
    fChangeQueued = true;
    pf::Ui().Post([this] { EmitChanged(); }, this);
}

void TKivShellListModel::EmitChanged()
{
    fChangeQueued = false;
    // Taken out and cleared, so rows queued during the signals start a new batch.
    std::vector<std::uint32_t> rows = std::move(fChanged);
    fChanged.clear();
    std::sort(rows.begin(), rows.end());
    // Example: 7, 3, 4, 5, 9, 4 becomes 3, 4, 5, 7, 9, told as 3 to 5, then 7, then 9.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int lastColumn = columnCount() - 1;
    // One signal per run of neighbouring rows.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        const int first = static_cast<int>(rows[i]);
        const int last = static_cast<int>(rows[end - 1]);
        // A run ending past the rows now there is skipped.
        if (last < Count())
            emit dataChanged(index(first, 0), index(last, lastColumn));
        i = end;
    }
}

} // namespace kiv
