/*
 * Implements a shell folder list widget that shows one model through two views, a report view and
 * an icon/list view, stacked so only one is visible at a time. Both views share the model, a
 * single selection model and an item delegate, so rows, selection and current row carry over when
 * the style changes. The model asks this object for row data as its row source, and derived
 * classes supply the folder, the rows and the row initialisation. Selection changes feed the check
 * marks and, through fReporter, the OnSelectionChanged event and the linked shell controls.
 * fIgnoreChanges and fReordering mute that path while rows or selection change programmatically.
 * Posted calls and timers carry a cancellation token, so they do nothing once it is cancelled.
 */
#include "ui/views/KivBaseShellListView.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "core/views/KivDroppedFiles.h"
#include "core/views/KivListRename.h"
#include "ui/controls/ShellControlLook.h"
#include "ui/views/KivListItemDelegate.h"
#include "ui/views/KivListThumbnails.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>

namespace kiv {
namespace {

TKivImageListSize ImageListSizeOf(TKivIconSize pSize)
{
    // Large is the fallback for any size that is not named below.
    switch (pSize) {
    case TKivIconSize::Small:
        return TKivImageListSize::si_Small;
    case TKivIconSize::ExtraLarge:
        return TKivImageListSize::si_ExtraLarge;
    case TKivIconSize::Jumbo:
        return TKivImageListSize::si_Jumbo;
    case TKivIconSize::Large:
        break;
    }
    return TKivImageListSize::si_Large;
}

} // namespace

TKivBaseShellListView::TKivBaseShellListView(QWidget* pParent)
    : QWidget(pParent)
    , fModel(std::make_unique<TKivShellListModel>(static_cast<IKivListRowSource&>(*this)))
    , fThumbnailStore(std::make_unique<TKivListThumbnails>())
    , fViewSettings(std::make_shared<TNoPersistViewSettings>())
    , fColumnProvider(TKivFolderColumnProvider::Create())
    , fReporter([this] { ReportSelection(); })
{
    // A row whose thumbnail went to make room makes it again when it is drawn again.
    fThumbnailStore->OnEvicted = [this](TKivCheckableListItem& pRow, int pNumber) {
        // Only a row still showing the evicted image number reloads it. A row that has since taken
        // another image is left alone.
        if (pRow.ImageIndex() == pNumber)
            fModel->ReloadImage(pRow);
    };
    fSorter = std::make_unique<TKivListSorter>(*fModel);
    // The sorter's stages are translated into this class's own stage type for OnSort listeners.
    fSorter->OnSort = [this](TKivListSorter&, TListSortStage pStage) {
        if (OnSort)
            OnSort(*this, pStage == TListSortStage::ssBeforeSort ? TSortStage::ssBeforeSort
                                                                 : TSortStage::ssAfterSort);
        if (pStage == TListSortStage::ssAfterSort) {
            // The next sort by a slow column may wait for its values again.
            fSortWaits = 0;
            SortApplied();
        }
    };
    // A single selection model is shared by both views, so switching between report and icon
    // styles keeps the selection and the current row.
    fSelection = new QItemSelectionModel(fModel.get(), this);
    fDelegate = new TKivListItemDelegate(this);
    fDelegate->SetOnCommitRename(
        [this](const QModelIndex& pIndex, const QString& pText) { CommitRename(pIndex, pText); });

    fReportView = new TKivListReportView(*this, this);
    fIconView = new TKivListIconView(*this, this);
    // Both views get the same model, selection model and delegate. Only the layout and look differ
    // between them.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(fReportView),
                                    static_cast<QAbstractItemView*>(fIconView)}) {
        view->setModel(fModel.get());
        view->setSelectionModel(fSelection);
        view->setItemDelegate(fDelegate);
        TShellControlLook::ApplyExplorerStyle(view, false);
    }
    fStack = new QStackedLayout(this);
    fStack->setContentsMargins(0, 0, 0, 0);
    fStack->addWidget(fReportView);
    fStack->addWidget(fIconView);
    TShellControlLook::ApplyExplorerFont(this);

    // A new order moves the selected rows, not the selection: the selection model's report of
    // it (made in its own handler, connected before these) is no change of the user's.
    connect(fModel.get(), &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { fReordering = true; });
    connect(fModel.get(), &QAbstractItemModel::layoutChanged, this,
            [this] { fReordering = false; });
    connect(fModel.get(), &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this] { fReordering = true; });
    connect(fModel.get(), &QAbstractItemModel::rowsMoved, this, [this] { fReordering = false; });
    connect(fSelection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& pSelected, const QItemSelection& pDeselected) {
                SelectionChanged(pSelected, pDeselected);
            });
    QHeaderView& header = Header();
    // An exception must not leave a Qt slot, so one thrown by HeaderClicked goes to the
    // application's handler instead.
    connect(&header, &QHeaderView::sectionClicked, this, [this](int pSection) {
        try {
            HeaderClicked(pSection);
        } catch (...) {
            threading::HandleException(std::current_exception());
        }
    });
    connect(&header, &QHeaderView::sectionMoved, this,
            [this](int pLogical, int pOld, int pNew) { HeaderSectionMoved(pLogical, pOld, pNew); });
    connect(&header, &QHeaderView::sectionResized, this, [this](int pLogical, int pOld, int pNew) {
        HeaderSectionResized(pLogical, pOld, pNew);
    });
    // The header's context menu is placed using global coordinates mapped from the header widget.
    connect(&header, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pPos) { ShowHeaderMenu(Header().mapToGlobal(pPos)); });
    ApplyLook();
}

TKivBaseShellListView::~TKivBaseShellListView()
{
    // Cancelling first makes any posted call, timer or pending report still queued do nothing once
    // it fires.
    fCancellationToken.Cancel();
    fReporter.Cancel();
    if (fShellLink)
        fShellLink->UnregisterShellControl(this);
    // The views go before the model they show, and no longer ask it for anything: what answers
    // its questions (the descendant) is gone already.
    fReportView->setModel(nullptr);
    fIconView->setModel(nullptr);
    delete fReportView;
    delete fIconView;
    fReportView = nullptr;
    fIconView = nullptr;
}

// Report style uses the report view. Every other style, including small icons, uses the icon view.
QAbstractItemView& TKivBaseShellListView::ActiveView() const
{
    if (fViewStyle == TKivListViewStyle::vsReport)
        return *fReportView;
    return *fIconView;
}

bool TKivBaseShellListView::IsEditing() const
{
    if (fViewStyle == TKivListViewStyle::vsReport)
        return fReportView->Editing();
    return fIconView->Editing();
}

QHeaderView& TKivBaseShellListView::Header() const
{
    // The header belongs to the report view even while the icon view is showing.
    return *fReportView->horizontalHeader();
}

// ---- link -----------------------------------------------------------------------------------

void TKivBaseShellListView::SetShellLink(TKivShellLink* pLink)
{
    RelinkShellControl(*this, fShellLink, pLink);
}

// The item ID list argument is not used. Every level refreshes the whole list.
void TKivBaseShellListView::Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr&)
{
    switch (pRefreshLevel) {
    case TRefreshLevel::rfFull:
        FullRefresh();
        break;
    case TRefreshLevel::rfSmart:
        SmartRefresh();
        break;
    case TRefreshLevel::rfCheckboxes:
        RefreshCheckBoxes();
        break;
    }
}

void TKivBaseShellListView::FullRefresh()
{
    // Whatever is still coming for the old rows is dropped, and their thumbnails with them.
    fCancellationToken.Cancel();
    // Thumbnails are tied to the old rows, so they are discarded together with the pending work.
    fThumbnailStore->Clear();
    RefreshSortArrows();
}

// ---- look -----------------------------------------------------------------------------------

void TKivBaseShellListView::ApplyLook()
{
    // Thumbnail mode has its own look, and none of the style settings below apply to it.
    if (fThumbnailsShown) {
        ApplyThumbnailLook();
        return;
    }
    fDelegate->SetThumbnails(nullptr);
    const bool report = fViewStyle == TKivListViewStyle::vsReport;
    const bool largeIcons = fViewStyle == TKivListViewStyle::vsIcon;
    // Only the large-icon style uses the chosen icon size. Every other style uses the small system
    // image list.
    const TKivImageListSize size =
        largeIcons ? ImageListSizeOf(fIconSize) : TKivImageListSize::si_Small;
    const TKivSystemImageList* images = TKivSystemImageList::GetInstance(size);
    fDelegate->SetImageList(images);
    // Without an image list, 16-pixel icons are assumed.
    const int iconPixels = images ? images->Height() : 16;
    if (report) {
        fReportView->setIconSize(QSize(iconPixels, iconPixels));
        // The row height is the taller of icon and text plus 6. For example, 16-pixel icons and a
        // 15-pixel font give 22.
        fReportView->SetRowHeight(std::max(iconPixels, fReportView->fontMetrics().height()) + 6);
        fStack->setCurrentWidget(fReportView);
        return;
    }
    fIconView->setIconSize(QSize(iconPixels, iconPixels));
    switch (fViewStyle) {
    case TKivListViewStyle::vsIcon: {
        fIconView->setViewMode(QListView::IconMode);
        fIconView->setFlow(QListView::LeftToRight);
        // Icon cells are the icon plus 48 pixels wide and have room for two caption lines. For
        // example, 48-pixel icons and a 15-pixel font give a 96 × 90 cell.
        const int cell = iconPixels + 48;
        fIconView->setGridSize(
            QSize(cell, iconPixels + 2 * fIconView->fontMetrics().height() + 12));
        break;
    }
    case TKivListViewStyle::vsSmallIcon:
        fIconView->setViewMode(QListView::ListMode);
        fIconView->setFlow(QListView::LeftToRight);
        // A default column width of 0 or less falls back to 180 pixels for small icons, or 220 for
        // the list style below.
        fIconView->setGridSize(QSize(fDefaultColumnWidth > 0 ? fDefaultColumnWidth : 180,
                                     std::max(iconPixels, fIconView->fontMetrics().height()) + 6));
        break;
    case TKivListViewStyle::vsList:
    case TKivListViewStyle::vsReport:
        fIconView->setViewMode(QListView::ListMode);
        fIconView->setFlow(QListView::TopToBottom);
        fIconView->setGridSize(QSize(fDefaultColumnWidth > 0 ? fDefaultColumnWidth : 220,
                                     std::max(iconPixels, fIconView->fontMetrics().height()) + 6));
        break;
    }
    // Wrapping lets a top-to-bottom list continue in further columns, and lets left-to-right icons
    // continue in further rows.
    fIconView->setWrapping(true);
    fStack->setCurrentWidget(fIconView);
}

void TKivBaseShellListView::SetViewStyle(TKivListViewStyle pStyle)
{
    // Setting the current style again changes nothing, and thumbnails stay on.
    if (pStyle == fViewStyle)
        return;
    // The current row is noted so it can be scrolled into view in the newly shown view.
    const QModelIndex current = ActiveView().currentIndex();
    if (fViewStyle == TKivListViewStyle::vsReport)
        SaveColumnWidths();
    // The rows stay as they are in every style (the small-icon view too): only the view that
    // shows them changes. The columns are kept for the way back to the report view.
    fViewStyle = pStyle;
    // Choosing any style turns thumbnails off, and their work restarts for the plain look.
    if (fThumbnailsShown) {
        fThumbnailsShown = false;
        RestartThumbnails();
    }
    ApplyLook();
    // Columns are created on the first switch to report style if the folder did not create them
    // already.
    if (pStyle == TKivListViewStyle::vsReport && fModel->Columns().Count() == 0)
        CreateColumns();
    if (current.isValid())
        ActiveView().scrollTo(current);
}

void TKivBaseShellListView::SetIconSize(TKivIconSize pSize)
{
    fIconSize = pSize;
    ApplyLook();
}

void TKivBaseShellListView::SetEmptyText(const QString& pText)
{
    fEmptyText = pText;
    ActiveView().viewport()->update();
}

void TKivBaseShellListView::SetDefaultColumnWidth(int pWidth)
{
    fDefaultColumnWidth = pWidth;
    ApplyLook();
}

void TKivBaseShellListView::SetAutoSizeColumn(int pColumn)
{
    fAutoSizeColumn = pColumn;
    ApplyAutoSizeColumn();
}

void TKivBaseShellListView::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    DelayAutoSize();
}

void TKivBaseShellListView::DelayAutoSize()
{
    // A negative column means no column auto-sizes, so resizes need no timer.
    if (fAutoSizeColumn < 0)
        return;
    const ICancellationTokenPtr token = Token();
    // The 100 ms delay lets a burst of resize events settle before the width is computed. A
    // refresh or destruction in between cancels the call.
    QTimer::singleShot(100, this, [this, token] {
        if (!token->IsCancellationRequested())
            ApplyAutoSizeColumn();
    });
}

// ---- rows -------------------------------------------------------------------------------------

void TKivBaseShellListView::SetRows(std::vector<pf::IdListBytes> pItems,
                                    const TRowCaptions& pCaptions, bool pFirstIsParent,
                                    const QString& pParentCaption)
{
    // The model is replaced with selection reports muted, so rows disappearing during the swap are
    // not reported as user changes.
    fIgnoreChanges = true;
    fModel->SetRows(std::move(pItems));
    fIgnoreChanges = false;
    // Marked before the sort, which puts it first.
    if (pFirstIsParent && fModel->Count() > 0) {
        TKivCheckableListItem& parent = fModel->Item(0);
        parent.Set(sit::ParentItem | sit::FolderLike | sit::FolderLikeKnown, true);
        parent.SetCaption(pParentCaption);
    }
    // Caption rows are positions in pItems, applied before any resort. For example, a pair (3,
    // "Desktop") renames the fourth item passed in.
    for (const auto& [row, caption] : pCaptions) {
        TKivCheckableListItem& item = fModel->Item(static_cast<int>(row));
        item.SetCaption(caption);
        item.Set(sit::CustomCaption, true);
    }
    if (fIsSorted)
        Resort();
}

void TKivBaseShellListView::InitializeItem(TKivCheckableListItem& pItem)
{
    // A mark is given only the first time a row is initialised, while it is still unused. The
    // parent row never gets a mark.
    if (fCheckMode != TKivCheckMode::None && pItem.CheckState() == TKivSelectionState::ssUnused &&
        !IsParentRow(pItem))
        pItem.SetCheckState(StateFromSelectionList(pItem));
    InitializeRow(pItem);
}

bool TKivBaseShellListView::IsFolderLikeRow(const TKivCheckableListItem& pItem) const
{
    const pf::IShellFolderPtr folder = ShellFolder();
    if (!folder)
        return false;
    const pf::IdSpan item(pItem.Relative());
    std::uint32_t attributes = pf::sfgao::FOLDER | pf::sfgao::STREAM;
    // Folder-like means FOLDER without STREAM. An item reporting both is not folder-like, and a
    // failed query or a missing folder also gives false.
    if (pf::Failed(folder->GetAttributesOf({&item, 1}, attributes)))
        return false;
    return (attributes & pf::sfgao::FOLDER) && !(attributes & pf::sfgao::STREAM);
}

IItemIdListPtr TKivBaseShellListView::AbsoluteItemIdList(const TKivCheckableListItem& pItem) const
{
    const IItemIdListPtr folder = FolderIdList();
    if (!folder)
        return {};
    // The absolute ID list is the folder's list with the row's relative part appended. With no
    // folder, null is returned.
    return folder->Concat(TKivItemIdList::Create(pf::IdSpan(pItem.Relative())));
}

int TKivBaseShellListView::FindCaption(int pStartIndex, const QString& pValue, bool pPartial,
                                       bool pInclusive, bool pWrap) const
{
    return fModel->FindCaption(pStartIndex, pValue, pPartial, pInclusive, pWrap);
}

// ---- selection ----------------------------------------------------------------------------------

bool TKivBaseShellListView::IsItemSelected(int pRow) const
{
    // Rows outside the model count as unselected rather than being an error.
    if (pRow < 0 || pRow >= fModel->Count())
        return false;
    return fSelection->isRowSelected(pRow, {});
}

int TKivBaseShellListView::FirstSelectedRow() const
{
    int first = -1;
    // The result is the lowest selected row, not the first one the user clicked. It is -1 when
    // nothing is selected.
    for (const QItemSelectionRange& range : fSelection->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

int TKivBaseShellListView::SelectedCount() const
{
    // Ranges of whole rows; rows are counted once however many columns a range spans.
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : fSelection->selection())
        spans.emplace_back(range.top(), range.bottom());
    // Sorting by top lets each range count only the rows past the furthest bottom seen so far. For
    // example, (0,1), (2,5) and (4,7) count 2 + 4 + 2 = 8.
    std::sort(spans.begin(), spans.end());
    int count = 0;
    int reached = -1;
    for (const auto& [top, bottom] : spans) {
        const int from = std::max(top, reached + 1);
        if (bottom >= from)
            count += bottom - from + 1;
        reached = std::max(reached, bottom);
    }
    return count;
}

void TKivBaseShellListView::SelectRow(int pRow, bool pMakeCurrent)
{
    if (pRow < 0 || pRow >= fModel->Count())
        return;
    const QModelIndex index = fModel->index(pRow, 0);
    // Other selected rows stay selected. With pMakeCurrent the row also becomes the current one.
    const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (pMakeCurrent)
        fSelection->setCurrentIndex(index, flags);
    else
        fSelection->select(index, flags);
}

QItemSelection TKivBaseShellListView::WholeRows(const std::vector<int>& pRows) const
{
    QItemSelection selection;
    // Every row spans all columns, so report-view selection tests that look at any column agree.
    const int lastColumn = fModel->columnCount() - 1;
    for (const int row : pRows)
        selection.select(fModel->index(row, 0), fModel->index(row, lastColumn));
    return selection;
}

void TKivBaseShellListView::RestoreSelection(const std::vector<int>& pRows, int pCurrent, int pTop,
                                             bool pQuiet)
{
    // The previous muting is restored at the end, so a call made while already muted leaves it
    // muted.
    const bool ignoring = fIgnoreChanges;
    fIgnoreChanges = pQuiet;
    fSelection->select(WholeRows(pRows), QItemSelectionModel::ClearAndSelect);
    // Without an explicit current row, the first row listed becomes current. NoUpdate moves the
    // focus without changing the selection just made.
    const int current = pCurrent >= 0 ? pCurrent : (pRows.empty() ? -1 : pRows.front());
    if (current >= 0)
        fSelection->setCurrentIndex(fModel->index(current, 0), QItemSelectionModel::NoUpdate);
    if (pTop >= 0)
        ActiveView().scrollTo(fModel->index(pTop, 0), QAbstractItemView::PositionAtTop);
    fIgnoreChanges = ignoring;
}

void TKivBaseShellListView::PostLater(std::function<void()> pCall)
{
    const ICancellationTokenPtr token = Token();
    // The call runs later on the UI dispatcher, and only if the token has not been cancelled by
    // then.
    pf::Ui().Post(
        [token, call = std::move(pCall)] {
            if (!token->IsCancellationRequested())
                call();
        },
        this);
}

void TKivBaseShellListView::SelectQuietly(const std::vector<int>& pRows)
{
    if (pRows.empty())
        return;
    const bool ignoring = fIgnoreChanges;
    // Rows are added to the existing selection without a report and without clearing what was
    // selected before.
    fIgnoreChanges = true;
    fSelection->select(WholeRows(pRows), QItemSelectionModel::Select);
    fIgnoreChanges = ignoring;
}

void TKivBaseShellListView::SelectAll()
{
    const int count = fModel->Count();
    if (count > 0)
        fSelection->select(QItemSelection(fModel->index(0, 0),
                                          fModel->index(count - 1, fModel->columnCount() - 1)),
                           QItemSelectionModel::Select);
    // Focus moves to the active view even when there are no rows.
    ActiveView().setFocus();
}

void TKivBaseShellListView::SelectDroppedFiles()
{
    if (fDroppedFiles.isEmpty())
        return;
    // Once the wait has run out, names whose rows never appeared are forgotten.
    if (fDroppedWait.hasExpired()) {
        fDroppedFiles.clear();
        return;
    }
    // Rows are looked at again only when some came or went since.
    const std::pair<std::uint64_t, int> rowsNow{fModel->RowGeneration(), fModel->Count()};
    // The generation and count pair changes whenever rows come or go. An equal pair means the last
    // scan still holds.
    if (rowsNow == fDroppedScanned)
        return;
    fDroppedScanned = rowsNow;
    const std::vector<int> rows = RowsOfDroppedFiles(
        fDroppedFiles, fModel->Count(), [this](int pRow) { return RowName(fModel->Item(pRow)); });
    // The transfer runs after the drop: names whose rows are still to come wait for them a
    // while, those found are done with.
    for (const int row : rows)
        fDroppedFiles.removeAll(RowName(fModel->Item(row)));

    if (rows.empty())
        return;
    // The first rows of a drop replace the selection, later ones join them.
    fSelection->select(WholeRows(rows), fDroppedSelected ? QItemSelectionModel::Select
                                                         : QItemSelectionModel::ClearAndSelect);
    if (!fDroppedSelected)
        fSelection->setCurrentIndex(fModel->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    fDroppedSelected = true;
}

void TKivBaseShellListView::SetDroppedFiles(QStringList pNames)
{
    fDroppedFiles = std::move(pNames);
    fDroppedWait.setRemainingTime(kDroppedWaitMs);
    fDroppedSelected = false;
    // An impossible generation and count ensures the first scan always runs.
    fDroppedScanned = {~std::uint64_t(0), -1};
    SelectDroppedFiles();
}

void TKivBaseShellListView::SelectionChanged(const QItemSelection& pSelected,
                                             const QItemSelection& pDeselected)
{
    // Muted and reordering changes are neither mirrored into marks nor reported.
    if (fIgnoreChanges || fReordering)
        return;
    // Disabled rows keep their state. For example, selecting rows 2 to 4 checks each of them, and
    // deselecting row 3 unchecks it.
    if (fCheckMode == TKivCheckMode::AutoCheckSelect) {
        // A row's mark follows its selection.
        for (const auto& [selection, checked] :
             {std::pair{&pSelected, true}, std::pair{&pDeselected, false}})
            for (const QItemSelectionRange& range : *selection)
                for (int row = range.top(); row <= range.bottom(); ++row)
                    if (CheckState(row) != TKivSelectionState::ssDisabled)
                        SetCheckState(row, checked ? TKivSelectionState::ssChecked
                                                   : TKivSelectionState::ssUnChecked);
    }
    // Only fReporter is told here. It is fReporter that calls ReportSelection.
    fReporter.Changed();
}

void TKivBaseShellListView::ReportSelection()
{
    const int row = FirstSelectedRow();
    // With nothing selected, listeners and the shell link receive nulls.
    const IItemIdListPtr item = row >= 0 ? AbsoluteItemIdList(fModel->Item(row)) : nullptr;
    if (OnSelectionChanged)
        OnSelectionChanged(*this, item);
    if (!fShellLink)
        return;
    if (item)
        fShellLink->FileChanged(this, FolderIdList(), item->GetLastPart());
    else
        fShellLink->FileChanged(this, nullptr, nullptr);
}

// ---- check boxes --------------------------------------------------------------------------------

void TKivBaseShellListView::SetCheckboxes(bool pOn)
{
    // Turning check boxes on keeps any mode already set and otherwise uses the selection-list
    // mode.
    if (pOn)
        SetCheckMode(fCheckMode == TKivCheckMode::None ? TKivCheckMode::SelectionList : fCheckMode);
    else
        SetCheckMode(TKivCheckMode::None);
}

void TKivBaseShellListView::SetCheckMode(TKivCheckMode pMode)
{
    if (pMode == fCheckMode)
        return;
    fCheckMode = pMode;
    fDelegate->SetCheckBoxes(pMode != TKivCheckMode::None);
    // Rows take their marks again as they are drawn.
    for (int row = 0; row < fModel->Count(); ++row)
        fModel->Item(row).SetCheckState(TKivSelectionState::ssUnused);
    RefreshCheckBoxes();
    // The views lay out again, because rows gain or lose the check box.
    ActiveView().doItemsLayout();
    ActiveView().viewport()->update();
}

TKivSelectionState
TKivBaseShellListView::StateFromSelectionList(const TKivCheckableListItem& pItem) const
{
    // Outside selection-list mode, or without a shell link, the state is always unchecked.
    if (fCheckMode != TKivCheckMode::SelectionList || !fShellLink)
        return TKivSelectionState::ssUnChecked;
    bool isSubItemOf = false;
    // The selection list answers from memory: asking it here costs no disk access.
    return fShellLink->SelectionList().IsPIDLSelected(AbsoluteItemIdList(pItem), isSubItemOf);
}

void TKivBaseShellListView::RefreshCheckBoxes()
{
    if (fCheckMode == TKivCheckMode::None)
        return;
    // Only rows already drawn hold a mark; the others take theirs when they are.
    for (int row = 0; row < fModel->Count(); ++row) {
        TKivCheckableListItem& item = fModel->Item(row);
        // The parent row is skipped as well.
        if ((!item.Has(sit::Initialized) && !item.Has(sit::InitializePending)) ||
            IsParentRow(item))
            continue;
        // In selection-list mode marks are reread from the list. In other modes only unused rows
        // become unchecked, and existing marks are kept.
        if (fCheckMode == TKivCheckMode::SelectionList)
            SetCheckState(row, StateFromSelectionList(item));
        else if (item.CheckState() == TKivSelectionState::ssUnused)
            SetCheckState(row, TKivSelectionState::ssUnChecked);
    }
}

TKivSelectionState TKivBaseShellListView::CheckState(int pRow) const
{
    return fModel->Item(pRow).CheckState();
}

bool TKivBaseShellListView::Checked(int pRow) const
{
    return fModel->Item(pRow).Checked();
}

void TKivBaseShellListView::SetCheckState(int pRow, TKivSelectionState pState)
{
    TKivCheckableListItem& item = fModel->Item(pRow);
    const TKivSelectionState old = item.CheckState();
    // A state equal to the current one causes no redraw and no event.
    if (old == pState)
        return;
    item.SetCheckState(pState);
    fModel->ItemChanged(item);
    // The first mark given to an unused row is not reported, only later changes are. The path is
    // empty when no absolute ID list can be built.
    if (old != TKivSelectionState::ssUnused && OnCheckStateChanged) {
        const IItemIdListPtr absolute = AbsoluteItemIdList(item);
        OnCheckStateChanged(*this, pRow, absolute ? absolute->Path() : QString(), pState);
    }
}

void TKivBaseShellListView::SetChecked(int pRow, bool pChecked)
{
    TKivCheckableListItem& item = fModel->Item(pRow);
    if (item.CheckState() == TKivSelectionState::ssDisabled)
        return;
    // In selection-list mode the change goes into the shared list, and the row then shows whatever
    // state the list reports for it.
    if (fCheckMode == TKivCheckMode::SelectionList && fShellLink) {
        const IItemIdListPtr absolute = AbsoluteItemIdList(item);
        TKivSelectionList& list = fShellLink->SelectionList();
        list.BeginUpdate();
        if (pChecked)
            list.AddPIDLToSelection(absolute);
        else
            list.RemovePIDLFromSelection(absolute);
        list.EndUpdate();
        SetCheckState(pRow, StateFromSelectionList(item));
        return;
    }
    SetCheckState(pRow, pChecked ? TKivSelectionState::ssChecked : TKivSelectionState::ssUnChecked);
    if (fCheckMode == TKivCheckMode::AutoCheckSelect) {
        // The selection follows the mark here. Muting keeps SelectionChanged from setting the mark
        // again in return.
        fIgnoreChanges = true;
        fSelection->select(fModel->index(pRow, 0), (pChecked ? QItemSelectionModel::Select
                                                             : QItemSelectionModel::Deselect) |
                                                       QItemSelectionModel::Rows);
        fIgnoreChanges = false;
    }
}

void TKivBaseShellListView::ToggleCheckBox(int pRow)
{
    if (fCheckMode == TKivCheckMode::None || pRow < 0 || pRow >= fModel->Count())
        return;
    const TKivSelectionState state = CheckState(pRow);
    // Unused rows have not taken a mark yet, and disabled rows refuse changes.
    if (state == TKivSelectionState::ssUnused || state == TKivSelectionState::ssDisabled)
        return;
    const bool checked = !Checked(pRow);
    // Clicking a mark inside a multiple selection sets every selected row to the clicked row's new
    // value. For example, if rows 2, 3 and 5 are selected and row 3 is checked, all three become
    // unchecked.
    if (fCheckMode != TKivCheckMode::AutoCheckSelect && IsItemSelected(pRow) &&
        SelectedCount() > 1) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // This call and EndUpdateItems must pair. They batch the selection list's updates while
        // many rows change.
        BeginUpdateItems();
        for (const QItemSelectionRange& range : fSelection->selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                SetChecked(row, checked);
        EndUpdateItems();
        QApplication::restoreOverrideCursor();
        return;
    }
    SetChecked(pRow, checked);
}

void TKivBaseShellListView::BeginUpdateItems()
{
    ++fIsUpdating;
    if (fShellLink)
        fShellLink->SelectionList().BeginUpdate();
}

void TKivBaseShellListView::EndUpdateItems()
{
    if (fShellLink)
        fShellLink->SelectionList().EndUpdate();
    --fIsUpdating;
}

// ---- keys and clicks ----------------------------------------------------------------------------

bool TKivBaseShellListView::HandleMousePress(QAbstractItemView& pView, QMouseEvent& pEvent)
{
    // Clicks are taken only with check boxes on, with the left button, and on the first column.
    if (fCheckMode == TKivCheckMode::None || pEvent.button() != Qt::LeftButton)
        return false;
    const QModelIndex index = pView.indexAt(pEvent.position().toPoint());
    if (!index.isValid() || index.column() != 0)
        return false;
    // The option is built the same way as for drawing, so the hit test uses the same check box
    // rectangle. Icon style places the decoration on top.
    QStyleOptionViewItem option;
    option.initFrom(pView.viewport());
    option.rect = pView.visualRect(index);
    option.widget = &pView;
    option.decorationPosition = fViewStyle == TKivListViewStyle::vsIcon
                                    ? QStyleOptionViewItem::Top
                                    : QStyleOptionViewItem::Left;
    if (!fDelegate->CheckBoxRect(option, index).contains(pEvent.position().toPoint()))
        return false;
    ToggleCheckBox(index.row());
    return true;
}

bool TKivBaseShellListView::HandleKey(QKeyEvent& pEvent)
{
    fKeyHandled = false;
    // fKeyHandled starts false so that only the branches in KeyChord that handle the key can set
    // it.
    try {
        KeyChord(pEvent);
    } catch (...) {
        // What a key starts ends here: the application's handler hears of it.
        threading::HandleException(std::current_exception());
        // A key whose handling threw counts as handled, so it goes no further.
        return true;
    }
    return fKeyHandled;
}

void TKivBaseShellListView::KeyChord(QKeyEvent& pEvent)
{
    // Only Shift, Ctrl and Alt are compared. Other flags, such as the keypad flag, are ignored in
    // the tests below.
    const Qt::KeyboardModifiers modifiers =
        pEvent.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const auto handled = [this] { fKeyHandled = true; };
    // Ctrl+Shift+Alt+E throws on purpose, which exercises the exception path through HandleKey. It
    // is skipped while a name is being edited.
    if (pEvent.key() == Qt::Key_E &&
        modifiers == (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) && !IsEditing()) {
        handled();
        throw EWayfoldError(QStringLiteral("Test exception"), nullptr);
    }
    if (pEvent.key() == Qt::Key_Space && fCheckMode != TKivCheckMode::None) {
        // Space alone toggles the focused row's mark; with Ctrl or Shift it does nothing here.
        if (modifiers == Qt::NoModifier)
            ToggleCheckBox(ActiveView().currentIndex().row());
        handled();
        return;
    }
    if (pEvent.key() == Qt::Key_Plus && (pEvent.modifiers() & Qt::KeypadModifier) &&
        modifiers == Qt::ControlModifier && fViewStyle == TKivListViewStyle::vsReport) {
        // Every column as wide as the rows in view need.
        for (int column = 0; column < fModel->columnCount(); ++column)
            if (!Header().isSectionHidden(column))
                fReportView->resizeColumnToContents(column);
        ApplyAutoSizeColumn();
        handled();
        return;
    }
    // F2 renames the lowest selected row, so the key is marked handled even when there is nothing
    // to rename.
    if (pEvent.key() == Qt::Key_F2 && modifiers == Qt::NoModifier) {
        RenameSelected();
        handled();
    }
}

void TKivBaseShellListView::KeyboardSearch(const QString& pText)
{
    if (pText.isEmpty())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Text typed after a longer pause than the platform's input interval starts a new search.
    if (now - fTypedAt > QApplication::keyboardInputInterval())
        fTypedText.clear();
    fTypedAt = now;
    fTypedText += pText;
    const int current = ActiveView().currentIndex().row();
    // A first letter moves on to the next match; more letters refine the one found.
    const int found = FindCaption(std::max(current, fTypedText.size() > 1 ? 0 : -1), fTypedText,
                                  true, fTypedText.size() > 1, true);
    if (found < 0)
        return;
    const QModelIndex index = fModel->index(found, 0);
    fSelection->setCurrentIndex(index,
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ActiveView().scrollTo(index);
}

// ---- rename -------------------------------------------------------------------------------------

void TKivBaseShellListView::RenameSelected()
{
    const int row = FirstSelectedRow();
    // The parent row is never renamed.
    if (row < 0 || IsParentRow(fModel->Item(row)))
        return;
    const QModelIndex index = fModel->index(row, 0);
    // The row becomes current before the editor opens on its first column.
    ActiveView().setCurrentIndex(index);
    ActiveView().edit(index);
}

void TKivBaseShellListView::CommitRename(const QModelIndex& pIndex, const QString& pText)
{
    // An empty name cancels the rename.
    if (!pIndex.isValid() || pText.isEmpty())
        return;
    RenameRow(pIndex.row(), pText);
}

void TKivBaseShellListView::RenameRow(int pRow, const QString& pText)
{
    // The slow-folder flag is passed to the rename so it can treat such folders differently.
    TKivListRename rename(*fModel, FolderIdList(), IsSlowFolder());
    rename.SetOwner(static_cast<const QWidget*>(this));
    // The callback runs only when the rename succeeds. It receives the old and new names and
    // resorts the list so the renamed row moves into place.
    rename.Rename(fModel->Item(pRow), pText, [this](const QString& pOld, const QString& pNew) {
        OperationCompleted(sop::Rename, {pOld}, pNew);
        Resort();
    });
}

void TKivBaseShellListView::OperationCompleted(TKivShellOperations pOperation,
                                               const QStringList& pFiles,
                                               const QString& pDestination)
{
    if (!pFiles.isEmpty() && fShellLink) {
        // A rename updates the stored path in the shared selection list. A move, delete or remove
        // makes the linked controls refresh instead.
        if (pOperation & sop::Rename)
            fShellLink->SelectionList().PathWasRenamed(pFiles.value(0), pDestination);
        else if (pOperation & (sop::Move | sop::Delete | sop::Remove))
            fShellLink->Refresh(this, TRefreshLevel::rfSmart, nullptr);
    }
    // The event fires for every operation, including when there are no files or no shell link.
    if (OnOperation)
        OnOperation(*this, pOperation, pFiles, pDestination);
}

} // namespace kiv
