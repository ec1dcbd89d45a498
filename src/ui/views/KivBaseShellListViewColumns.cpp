// The list's columns and sorting: which columns show, their order and widths and the memory of
// them per kind of folder, the header's menu and sort marks, and the sort itself.

#include "core/base/KivExceptions.h"
#include "core/columns/ShellColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/PropertySystem.h"
#include "ui/views/KivBaseShellListView.h"
#include "ui/views/KivHeaderMenu.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace kiv {

// Keeps the header's columns in step with the model's column list and orders the rows. Showing,
// hiding or clearing a column edits the model's columns, then ColumnsChanged resets them and puts
// back the header's order, widths, hidden sections, selection, current row and scroll position.
// Widths are remembered per folder kind in 96-dpi units, keyed by shell index. fMovingSectionBack
// is held while the header is rearranged from code, so HeaderSectionMoved does not undo those
// moves and HeaderSectionResized records nothing. A sort runs SetSortColumn, Sort, Resort, then
// fSorter, and Resort first waits for any typed values it needs.
int TKivBaseShellListView::ToScreen(int pWidth96) const
{
    // Widths are kept in 96-dpi units: at 144 dpi a stored 100 becomes 100 * 144 / 96 = 150
    // pixels, and integer division truncates any remainder.
    return pWidth96 * logicalDpiX() / 96;
}

int TKivBaseShellListView::To96(int pScreenWidth) const
{
    // The inverse of ToScreen: 150 pixels at 144 dpi give 100. The std::max keeps a reported dpi
    // of 0 from dividing by zero.
    return pScreenWidth * 96 / std::max(1, logicalDpiX());
}

void TKivBaseShellListView::SetViewSettings(IKivViewSettingsPtr pSettings)
{
    // A null settings object is replaced by one that keeps nothing, so fViewSettings is never
    // null; Sort calls it without a check.
    fViewSettings = pSettings ? std::move(pSettings) : std::make_shared<TNoPersistViewSettings>();
}

void TKivBaseShellListView::SetColumnProvider(IKivShellColumnProviderPtr pProvider)
{
    // A null provider falls back to the folder column provider; ColumnInfo and the header menu
    // read fColumnProvider without a check, so it must never stay null.
    fColumnProvider = pProvider ? std::move(pProvider) : TKivFolderColumnProvider::Create();
    // The cached menu's entries came from the old provider; it is built again on its next show.
    fHeaderMenu.reset();
}

TColumnInfo TKivBaseShellListView::ColumnInfo(const TShellColumnId& pId)
{
    // Asks the provider about the column in the current folder, then lets the OnGetColumnInfo hook
    // change the info in place, so showing, sorting and the header menu all see the hook's
    // version.
    TColumnInfo info = fColumnProvider->GetColumnInfo(FolderIdList(), pId);
    if (OnGetColumnInfo)
        OnGetColumnInfo(*this, pId, info);
    return info;
}

// ---- order and widths ---------------------------------------------------------------------------

std::vector<TShellColumnId> TKivBaseShellListView::DisplayOrder() const
{
    const TKivShellListColumns& columns = fModel->Columns();
    std::vector<TShellColumnId> order;
    // Walks visual positions left to right and maps each to its logical section, leaving out
    // sections with no column behind them; ids in screen order survive a model reset where section
    // numbers do not.
    for (int visual = 0; visual < Header().count(); ++visual) {
        const int logical = Header().logicalIndex(visual);
        if (logical >= 0 && logical < columns.Count())
            order.push_back(columns[logical].ShColumnId);
    }
    return order;
}

void TKivBaseShellListView::RestoreDisplayOrder(const std::vector<TShellColumnId>& pOrder)
{
    const TKivShellListColumns& columns = fModel->Columns();
    int visual = 0;
    // Raised so HeaderSectionMoved neither pins Name nor reacts to these moves.
    fMovingSectionBack = true;
    for (const TShellColumnId& id : pOrder) {
        // Ids no longer in the list are skipped without using up a position, so the survivors pack
        // to the front in their old order and any new column ends up after them. Example: saved
        // {Name, Size, Type} with Size gone puts Name at 0 and Type at 1.
        const int logical = columns.IndexOf(id);
        if (logical < 0)
            continue;
        Header().moveSection(Header().visualIndex(logical), visual++);
    }
    fMovingSectionBack = false;
}

void TKivBaseShellListView::ApplyColumnWidths()
{
    TKivShellListColumns& columns = fModel->Columns();
    fMovingSectionBack = true;
    // Logical section i is column i; its width and hidden flag are taken from the model, which is
    // what the header must match after a reset.
    for (int i = 0; i < columns.Count(); ++i) {
        Header().resizeSection(i, columns[i].Width);
        Header().setSectionHidden(i, !columns[i].Visible);
    }
    fMovingSectionBack = false;
}

void TKivBaseShellListView::ColumnsChanged()
{
    // Taken before the reset, which rebuilds the sections and loses how they were arranged.
    const std::vector<TShellColumnId> order = DisplayOrder();
    // A reset of the model forgets the selection: whole rows are kept and put back.
    std::vector<std::pair<int, int>> selected;
    // Ranges are kept as row spans only, because the column count may change across the reset.
    for (const QItemSelectionRange& range : fSelection->selection())
        selected.emplace_back(range.top(), range.bottom());
    const int current = fSelection->currentIndex().row();
    const int scrolled = fReportView->verticalScrollBar()->value();
    // Held through the reset and through putting back the selection, current row and scroll
    // position.
    fIgnoreChanges = true;
    fModel->ResetColumns();
    RestoreDisplayOrder(order);
    ApplyColumnWidths();
    QItemSelection selection;
    // Each saved span is selected again from column 0 to the new last column.
    const int lastColumn = fModel->columnCount() - 1;
    for (const auto& [top, bottom] : selected)
        selection.select(fModel->index(top, 0), fModel->index(bottom, lastColumn));
    fSelection->select(selection, QItemSelectionModel::Select);
    // NoUpdate puts the current row back without disturbing the selection just restored; -1, no
    // current row, is skipped.
    if (current >= 0)
        fSelection->setCurrentIndex(fModel->index(current, 0), QItemSelectionModel::NoUpdate);
    fReportView->verticalScrollBar()->setValue(scrolled);
    fIgnoreChanges = false;
    // The menu's checkmarks and the sort arrow's section both depend on the columns, so both are
    // refreshed last.
    fHeaderMenu.reset();
    RefreshSortArrows();
}

void TKivBaseShellListView::HeaderSectionMoved(int pLogical, int pOldVisual, int pNewVisual)
{
    // Moves made from code, including the move back below, would otherwise be undone or re-enter
    // here.
    if (fMovingSectionBack)
        return;
    const TKivShellListColumns& columns = fModel->Columns();
    // Name is recognised as logical column 0 with shell index 0; a list that does not start with
    // it is not pinned.
    const bool nameFirst = columns.Count() > 0 && columns[0].ShellIndex == 0;
    // The Name column stays first: it is not dragged away, and nothing is dropped before it.
    if (fNameColumnFixed && nameFirst && (pLogical == 0 || pNewVisual == 0)) {
        // The move is reversed from the new visual position to the old one. Example: dragging
        // section 2 to the front signals pNewVisual 0, and the section goes straight back to 2.
        fMovingSectionBack = true;
        Header().moveSection(pNewVisual, pOldVisual);
        fMovingSectionBack = false;
    }
}

void TKivBaseShellListView::HeaderSectionResized(int pLogical, int, int pNewSize)
{
    TKivShellListColumns& columns = fModel->Columns();
    // Sizes of 0 or less, as a hidden section reports, are ignored, so Width keeps the last real
    // width for ApplyColumnWidths to put back after a reset; resizes made from code are ignored
    // too.
    if (fMovingSectionBack || pLogical < 0 || pLogical >= columns.Count() || pNewSize <= 0)
        return;
    columns[pLogical].Width = pNewSize;
}

void TKivBaseShellListView::SaveColumnWidths()
{
    TKivShellListColumns& columns = fModel->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TKivShellListColumn& column = columns[i];
        // Custom columns keep their width in the column itself. The others are stored per folder
        // kind in 96-dpi units, and the loop ends at the first one whose shell index has no slot
        // in the memory.
        if (column.IsCustom())
            continue;
        if (column.ShellIndex >= TKivColumnWidthMemory::kSlots)
            break;
        fColumnWidth.SetWidth(FolderKind(), column.ShellIndex, To96(Header().sectionSize(i)));
    }
}

void TKivBaseShellListView::ApplyAutoSizeColumn()
{
    const int count = fModel->Columns().Count();
    // Only in the report view, and only when the chosen column exists.
    if (fAutoSizeColumn < 0 || fAutoSizeColumn >= count ||
        fViewStyle != TKivListViewStyle::vsReport)
        return;
    // Sums the widths of shown sections; the chosen column takes up the difference to the
    // viewport, never going below 80. Example: viewport 800, total 700, own 150 gives 250; a total
    // of 1000 would give -50 and so 80.
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += Header().isSectionHidden(i) ? 0 : Header().sectionSize(i);
    const int own = Header().sectionSize(fAutoSizeColumn);
    Header().resizeSection(fAutoSizeColumn,
                           std::max(80, own + fReportView->viewport()->width() - total));
}

void TKivBaseShellListView::AutoAdjustColumnWidths(int pMinWidth, int pMaxWidth)
{
    // An empty list has nothing to measure, and the icon styles have no columns to size.
    if (fModel->Count() == 0 || fViewStyle == TKivListViewStyle::vsIcon ||
        fViewStyle == TKivListViewStyle::vsSmallIcon)
        return;
    QAbstractItemView& view = ActiveView();
    // The top row is found by probing the viewport at (1, 1), 0 when nothing is there. Rows in
    // view are those fitting the viewport's height plus one shown in part, capped by the rows
    // left: 400 pixels of 20-pixel rows from row 0 of 50 gives 21.
    const int firstRow = std::max(0, view.indexAt(QPoint(1, 1)).row());
    const int rowHeight = std::max(1, view.sizeHintForRow(firstRow));
    const int inView =
        std::min(fModel->Count() - firstRow, view.viewport()->height() / rowHeight + 1);
    if (fViewStyle == TKivListViewStyle::vsReport) {
        // Rows in view still loading their texts: again when they are in.
        for (int row = firstRow; row < firstRow + inView; ++row) {
            const TKivCheckableListItem& item = fModel->Item(row);
            // The first row in view whose sub-item texts are not yet in stops the pass: unless a
            // fill is pending, its column-1 text is read, and the whole adjustment is tried again
            // after 100 ms. A cancelled token ends the retries.
            if (!IsParentRow(item) && !item.Has(sit::SubItemsFilled)) {
                if (!item.Has(sit::FillPending))
                    (void)fModel->data(fModel->index(row, 1), Qt::DisplayRole);
                const ICancellationTokenPtr token = Token();
                QTimer::singleShot(100, this, [this, token, pMinWidth, pMaxWidth] {
                    if (!token->IsCancellationRequested())
                        AutoAdjustColumnWidths(pMinWidth, pMaxWidth);
                });
                return;
            }
        }
        // Hidden sections keep their width.
        for (int column = 0; column < fModel->columnCount(); ++column)
            if (!Header().isSectionHidden(column))
                fReportView->resizeColumnToContents(column);
    } else {
        // The list view: the widest name in view, plus room for the icon.
        int widest = pMinWidth;
        // The width starts at pMinWidth; a widest name beyond pMaxWidth is capped at it, otherwise
        // 20 pixels are added. Example: min 100, max 300: a widest of 150 gives 170, of 320 gives
        // 300.
        for (int row = firstRow; row < firstRow + inView; ++row)
            widest = std::max(
                widest, view.fontMetrics().horizontalAdvance(fModel->CaptionOf(fModel->Item(row))));
        SetDefaultColumnWidth(widest > pMaxWidth ? pMaxWidth : widest + 20);
    }
    // In the report view the auto-size column then takes what the sized columns leave of the
    // viewport.
    ApplyAutoSizeColumn();
}

// ---- showing and hiding -------------------------------------------------------------------------

int TKivBaseShellListView::GetColumnPosition(const TShellColumnId& pId) const
{
    // -1 both for an absent column and for a custom one hidden in place, which stays in the list.
    const int index = fModel->Columns().IndexOf(pId);
    return index >= 0 && fModel->Columns()[index].Visible ? index : -1;
}

std::vector<TShellColumnId> TKivBaseShellListView::GetVisibleColumns() const
{
    std::vector<TShellColumnId> ids;
    const TKivShellListColumns& columns = fModel->Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i].Visible)
            ids.push_back(columns[i].ShColumnId);
    return ids;
}

int TKivBaseShellListView::ShowColumn(const TShellColumnId& pId)
{
    TKivShellListColumns& columns = fModel->Columns();
    // A column still in the list is either shown already or a custom one hidden in place; it comes
    // back at FormerWidth, and MaxWidth 0 lifts the limit of 1 that HideColumn set.
    // OnAfterShellColumnChanged fires even when it was already visible.
    const int existing = columns.IndexOf(pId);
    if (existing >= 0) {
        TKivShellListColumn& column = columns[existing];
        if (!column.Visible) {
            column.Visible = true;
            column.MaxWidth = 0;
            column.Width = column.FormerWidth;
            Header().showSection(existing);
            Header().resizeSection(existing, column.Width);
        }
        if (OnAfterShellColumnChanged)
            OnAfterShellColumnChanged(*this, pId, sc::Added);
        return existing;
    }
    const TColumnInfo info = ColumnInfo(pId);
    // -1 when the provider does not know the column in this folder.
    if (info.fShellIndex < 0)
        return -1;
    const int kind = FolderKind();
    TKivColumnWidthMemory::TFolderState& state = fColumnWidth.State(kind);
    state.HighestShellIndex = std::max(state.HighestShellIndex, info.fShellIndex);

    const std::vector<TShellColumnId> order = DisplayOrder();
    TKivShellListColumn& column = columns.Add(pId);
    column.ShellIndex = info.fShellIndex;
    column.Caption = info.fTitle;
    column.Alignment = info.fAlignment;
    // A remembered width, in 96-dpi units, wins over the provider's, and 100 is used when neither
    // gives one; the slot is then set to 0.
    const std::optional<int> remembered = fColumnWidth.WidthToRestore(kind, info.fShellIndex);
    column.Width = ToScreen(remembered ? *remembered
                                       : (info.fWidth > 0 ? static_cast<int>(info.fWidth) : 100));
    column.FormerWidth = column.Width;
    fColumnWidth.SetWidth(kind, info.fShellIndex, 0);
    const int index = columns.Count() - 1;
    // Rows already filled fill again when next read, the new column with them.
    for (int row = 0; row < fModel->Count(); ++row) {
        TKivCheckableListItem& item = fModel->Item(row);
        if (item.Has(sit::SubItemsFilled))
            item.Set(sit::SubItemsFilled, false);
    }
    // ColumnsChanged appends the new column at the end of the header. order was taken before Add,
    // so others holds only the columns shown before, in screen order, for GetColumnInsertPosition
    // to place it among.
    ColumnsChanged();

    std::vector<const TKivShellListColumn*> others;
    for (const TShellColumnId& id : order)
        if (const int at = columns.IndexOf(id); at >= 0)
            others.push_back(&columns[at]);
    const int position = GetColumnInsertPosition(columns[index], others);
    fMovingSectionBack = true;
    // Guarded so the Name pin does not undo the move. The index returned is the column's logical
    // one, not its visual position.
    Header().moveSection(Header().visualIndex(index), position);
    fMovingSectionBack = false;
    ApplyAutoSizeColumn();
    if (OnAfterShellColumnChanged)
        OnAfterShellColumnChanged(*this, pId, sc::Added);
    return index;
}

int TKivBaseShellListView::HideColumn(const TShellColumnId& pId)
{
    TKivShellListColumns& columns = fModel->Columns();
    const int index = columns.IndexOf(pId);
    // Returns -3 for an absent or already hidden column, -2 for the shell-index-0 Name column, and
    // -1 on success.
    if (index < 0 || !columns[index].Visible)
        return -3;
    TKivShellListColumn& column = columns[index];
    if (column.ShellIndex == 0)
        return -2;
    if (column.IsCustom()) {
        // The application's columns are hidden in place and keep their width.
        column.FormerWidth = Header().sectionSize(index);
        column.Visible = false;
        column.MaxWidth = 1;
        Header().hideSection(index);
    } else {
        // A shell column's width is stored as a negative 96-dpi value; the column is flagged
        // Remove, and the reset in ColumnsChanged drops it from the list, so IndexOf no longer
        // finds it.
        if (column.ShellIndex < TKivColumnWidthMemory::kSlots)
            fColumnWidth.SetWidth(FolderKind(), column.ShellIndex,
                                  -To96(Header().sectionSize(index)));
        column.Remove = true;
        ColumnsChanged();
    }
    ApplyAutoSizeColumn();
    if (OnAfterShellColumnChanged)
        OnAfterShellColumnChanged(*this, pId, sc::Removed);
    return -1;
}

void TKivBaseShellListView::SetColumnVisibility(const TShellColumnId& pId, bool pVisible)
{
    // A full refresh comes first while this folder kind's columns are not yet initialised.
    if (!fColumnWidth.State(FolderKind()).ColumnsInitialised)
        FullRefresh();
    if (pVisible)
        ShowColumn(pId);
    else
        HideColumn(pId);
    // Checkmarks in the cached menu may now be stale.
    fHeaderMenu.reset();
}

void TKivBaseShellListView::ClearColumns(bool pResetWidths)
{
    fHeaderMenu.reset();
    // The header is brought in line with the empty list before the width memory is optionally
    // cleared.
    fModel->Columns().Clear();
    ColumnsChanged();
    if (pResetWidths)
        fColumnWidth.Reset(FolderKind());
}

void TKivBaseShellListView::ResetColumns()
{
    ClearColumns(true);
    // The subclass's columns come first, then the OnCreateColumns hook may add its own; every row
    // is then reset so it is set up again under the new columns.
    CreateColumns();
    if (OnCreateColumns)
        OnCreateColumns(*this);
    for (int row = 0; row < fModel->Count(); ++row)
        fModel->ResetItem(fModel->Item(row));
}

void TKivBaseShellListView::ShowHeaderMenu(const QPoint& pGlobalPos)
{
    // No menu unless it is enabled and fDetails is set.
    if (!fShowHeaderContextMenu || !fDetails)
        return;
    // The menu is cached, and built again only after a reset or when it came out empty.
    if (!fHeaderMenu || fHeaderMenu->isEmpty()) {
        fHeaderMenu = std::make_unique<QMenu>();
        const std::vector<THeaderMenuEntry> entries =
            HeaderMenuEntries(*fColumnProvider, FolderIdList(), fModel->Columns(),
                              [this](const TShellColumnId& pId) { return ColumnInfo(pId); });
        FillHeaderMenu(*fHeaderMenu, entries, [this](const TShellColumnId& pId, bool pChecked) {
            // OnBeforeShellColumnChanged may veto the change by clearing allow. The change runs
            // after the current event, and the menu is reset there even when vetoed, because
            // deleting it inside its own action's signal would destroy it while it still emits.
            bool allow = true;
            if (OnBeforeShellColumnChanged)
                OnBeforeShellColumnChanged(*this, pId, pChecked ? sc::Added : sc::Removed, allow);
            // Built again next time, with the marks as they are then.
            QTimer::singleShot(0, this, [this, pId, pChecked, allow] {
                if (allow)
                    SetColumnVisibility(pId, pChecked);
                fHeaderMenu.reset();
            });
        });
    }
    fHeaderMenu->popup(pGlobalPos);
}

// ---- sorting ------------------------------------------------------------------------------------

int TKivBaseShellListView::SortColumn() const
{
    // -1 when unsorted, or when the sort column has since left the list.
    if (!fIsSorted)
        return -1;
    return fModel->Columns().IndexOf(fSortColInfo.fShellColumn);
}

void TKivBaseShellListView::HeaderClicked(int pSection)
{
    // Clicks on sections that map to no column are ignored.
    const int index = fModel->Columns().IndexOfSection(pSection);
    if (index >= 0)
        SetSortColumn(index);
}

void TKivBaseShellListView::SetSortColumn(int pIndex)
{
    // -1 turns sorting off without reordering the rows or clearing the arrow.
    if (pIndex == -1) {
        fIsSorted = false;
        return;
    }
    const TKivShellListColumns& columns = fModel->Columns();
    if (pIndex < 0 || pIndex >= columns.Count())
        throw EInvalidArgument(
            QStringLiteral("The column index passed exceeds the range of existing columns."));
    const TShellColumnId id = columns[pIndex].ShColumnId;
    int direction = 1;
    // A second click on the sorted column flips the direction; any other column starts at 1 unless
    // its type below says otherwise.
    if (fIsSorted && SortColumn() == pIndex) {
        direction = -fSortDirection;
    } else {
        // Numbers and dates are most useful largest and newest first.
        const std::uint32_t type = ColumnInfo(id).fFlags & pf::shcolstate::TYPEMASK;
        if (type == pf::shcolstate::TYPE_INT || type == pf::shcolstate::TYPE_DATE)
            direction = -1;
    }
    Sort(id, direction);
}

void TKivBaseShellListView::SetReverseSortOrder(bool pReverse)
{
    const int direction = pReverse ? -1 : 1;
    // The same direction again needs no resort.
    if (direction == fSortDirection)
        return;
    fSortDirection = direction;
    Resort();
}

void TKivBaseShellListView::Sort(const TShellColumnId& pId, int pDirection)
{
    // The invalid id is ignored. A column the provider does not know, and which is not custom,
    // throws with its caption, or the provider's title when it is not in the list, and the
    // folder's path.
    if (pId == TShellColumns::Invalid())
        return;
    const int index = fModel->Columns().IndexOf(pId);
    const bool custom = index >= 0 && fModel->Columns()[index].IsCustom();
    TColumnInfo info = ColumnInfo(pId);
    if (info.fShellIndex < 0 && !custom) {
        const IItemIdListPtr folder = FolderIdList();
        throw EWayfoldError(QStringLiteral("Column %1 is not supported in this view: %2")
                                .arg(index >= 0 ? fModel->Columns()[index].Caption : info.fTitle,
                                     folder ? folder->DisplayPath() : QString()),
                            nullptr);
    }
    // Custom columns sort with shell index -1 and their own id, whatever the provider reported.
    if (custom) {
        info.fShellIndex = -1;
        info.fShellColumn = pId;
    }
    fSortColInfo = info;
    fSortDirection = pDirection < 0 ? -1 : 1;
    fIsSorted = true;
    // The column and direction are saved before the arrow is redrawn and the rows reordered.
    fViewSettings->SetSortColumnId(pId);
    fViewSettings->SetSortDirection(fSortDirection);
    RefreshSortArrows();
    Resort();
}

void TKivBaseShellListView::RefreshSortArrows()
{
    const int column = SortColumn();
    if (column < 0) {
        Header().setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    // The arrow goes on section SubItemIndex + 1; descending for a negative direction.
    Header().setSortIndicator(fModel->Columns()[column].SubItemIndex + 1,
                              fSortDirection < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::optional<TListSortSpec> TKivBaseShellListView::SortSpec()
{
    // No spec when unsorted, empty, or when the sort column is gone; callers then do nothing.
    if (!fIsSorted || fModel->Count() == 0)
        return std::nullopt;
    const int column = SortColumn();
    if (column < 0)
        return std::nullopt;
    TListSortSpec spec;
    spec.ColumnIndex = column;
    spec.ShellIndex = fSortColInfo.fShellIndex;
    // Typed values only for columns with a sub-item index, and then as SortsByTypedValues decides
    // from the row count, whether this is the desktop and the column's SLOW flag.
    spec.TypedValues = fModel->Columns()[column].SubItemIndex >= 0 &&
                       SortsByTypedValues(static_cast<std::size_t>(fModel->Count()),
                                          SpecialFolder() == TKivShellFolder::SF_DESKTOP,
                                          (fSortColInfo.fFlags & pf::shcolstate::SLOW) != 0);
    spec.Trash = SpecialFolder() == TKivShellFolder::SF_BITBUCKET;
    spec.Direction = fSortDirection;
    spec.Folder = ShellFolder();
    return spec;
}

void TKivBaseShellListView::Resort()
{
    std::optional<TListSortSpec> spec = SortSpec();
    if (!spec)
        return;
    // The values of a slow column come from a worker: the sort waits for them, a few seconds at
    // most (a row whose values never come sorts by what it has).
    if (spec->TypedValues && !ValuesReady() && ++fSortWaits < 100) {
        const ICancellationTokenPtr token = Token();
        QTimer::singleShot(50, this, [this, token] {
            if (!token->IsCancellationRequested())
                Resort();
        });
        return;
    }
    // A small list sorts now; a large one on a worker, its order applied when it comes.
    fSorter->Sort(std::move(*spec));
}

bool TKivBaseShellListView::SortPending() const
{
    return fSorter->Sorting();
}

void TKivBaseShellListView::PlaceByOrder(int pRow, bool pTail)
{
    std::optional<TListSortSpec> spec = SortSpec();
    if (!spec)
        return;
    // Typed values are compared only by a whole sort, which waits for them.
    if (spec->TypedValues) {
        Resort();
        return;
    }
    // Both place the single row pRow; pTail picks the sorter's tail variant.
    if (pTail)
        fSorter->PlaceTail(std::move(*spec), pRow);
    else
        fSorter->Place(std::move(*spec), pRow);
}

bool TKivBaseShellListView::ValuesReady()
{
    // Starts a fill for each row still lacking its texts, parent rows aside; FillPending is set
    // before FillRow so repeated polls start each row once. A fill that ends at once counts in the
    // same pass, and the loop goes on past the first missing row so all fills start together.
    bool ready = true;
    for (int row = 0; row < fModel->Count(); ++row) {
        TKivCheckableListItem& item = fModel->Item(row);
        if (item.Has(sit::SubItemsFilled) || IsParentRow(item))
            continue;
        if (!item.Has(sit::FillPending)) {
            item.Set(sit::FillPending, true);
            FillRow(item);
        }
        ready = ready && item.Has(sit::SubItemsFilled);
    }
    return ready;
}

} // namespace kiv
