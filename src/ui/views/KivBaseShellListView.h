#pragma once

// TKivBaseShellListView: what every list of shell items has, however its items are found: the
// rows as one model shown in report, icon, small-icon or list view; columns with the memory of
// their widths per kind of folder and the header's menu; sorting in the family's order; check
// boxes whose marks may live in the window's selection list; in-place rename; type-ahead; the
// delayed report of the selected item to the linked controls; thumbnails in place of icons. The
// shell list derives from it and says where rows come from (CreateColumns, InitializeRow,
// FillRow, ChangeFolder...).
//
// The widget owns its model, views and delegate. Rows load lazily: a row is initialised when it
// is first drawn and its column texts are filled when first read, so a list of a million rows
// costs what one screen of them costs.
//
// User-interface thread only.

#include "core/link/KivShellLink.h"
#include "core/threading/KivThreading.h"
#include "core/views/KivListSort.h"
#include "core/views/KivListSorter.h"
#include "core/views/KivShellColumnProvider.h"
#include "core/views/KivShellListColumns.h"
#include "core/views/KivShellListModel.h"
#include "core/views/KivViewSettings.h"
#include "ui/views/KivListInnerViews.h"
#include "ui/views/KivListViewTypes.h"
#include "ui/views/KivSelectionChangeReporter.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QItemSelection>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHeaderView;
class QItemSelectionModel;
class QMenu;
class QStackedLayout;

namespace kiv {

class TKivListItemDelegate;
class TKivListThumbnails;
class TKivSystemImageList;

class TKivBaseShellListView
    : public QWidget
    , public IKivShellControl
    , protected IKivListRowSource
    , protected IKivListViewHost
{
public:
    // ---- events ----
    std::function<void(TKivBaseShellListView& pSender, int pItemIndex, const QString& pPath,
                       TKivSelectionState pCheckState)>
        OnCheckStateChanged;
    std::function<void(TKivBaseShellListView& pSender, const IItemIdListPtr& pItemIdList)>
        OnSelectionChanged;
    std::function<void(TKivBaseShellListView& pSender, TSortStage pStage)> OnSort;
    std::function<void(TKivBaseShellListView& pSender, TKivShellOperations pOperation,
                       const QStringList& pFiles, const QString& pDestination)>
        OnOperation;
    std::function<void(TKivBaseShellListView& pSender)> OnCreateColumns;
    std::function<void(TKivBaseShellListView& pSender, const TShellColumnId& pColumnId,
                       TKivShellColumnChangedEvent pEvent, bool& pAllowChange)>
        OnBeforeShellColumnChanged;
    std::function<void(TKivBaseShellListView& pSender, const TShellColumnId& pColumnId,
                       TKivShellColumnChangedEvent pEvent)>
        OnAfterShellColumnChanged;
    std::function<void(TKivBaseShellListView& pSender, const TShellColumnId& pColumnId,
                       TColumnInfo& pColumnInfo)>
        OnGetColumnInfo;
    // A row's thumbnail is about to show (its placeholder, then the thumbnail itself): the
    // handler may change the picture or hand back another, which is fitted to the thumbnail size.
    std::function<void(TKivBaseShellListView& pSender, TKivCheckableListItem& pItem,
                       QImage& pThumbnail)>
        OnThumbnailUpdated;

    explicit TKivBaseShellListView(QWidget* pParent = nullptr);
    ~TKivBaseShellListView() override;

    TKivShellListModel& Model() { return *fModel; }
    const TKivShellListModel& Model() const { return *fModel; }
    QItemSelectionModel& SelectionModel() { return *fSelection; }
    const QItemSelectionModel& SelectionModel() const { return *fSelection; }
    // The Qt view showing the rows in the current style.
    QAbstractItemView& ActiveView() const;
    TKivListReportView& ReportView() const { return *fReportView; }
    TKivListIconView& IconView() const { return *fIconView; }
    QHeaderView& Header() const;
    // A rename editor is open.
    bool IsEditing() const;

    // ---- IKivShellControl ----
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    void SelectAll() override;
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;
    bool GoUp() override { return false; }

    // ---- look ----
    TKivListViewStyle ViewStyle() const { return fViewStyle; }
    void SetViewStyle(TKivListViewStyle pStyle);
    TKivIconSize IconSize() const { return fIconSize; }
    void SetIconSize(TKivIconSize pSize);
    QString EmptyText() const override { return fEmptyText; }
    void SetEmptyText(const QString& pText);
    bool Details() const { return fDetails; }
    void SetDetails(bool pDetails) { fDetails = pDetails; }
    bool ShowHeaderContextMenu() const { return fShowHeaderContextMenu; }
    void SetShowHeaderContextMenu(bool pShow) { fShowHeaderContextMenu = pShow; }
    bool NameColumnFixed() const { return fNameColumnFixed; }
    void SetNameColumnFixed(bool pFixed) { fNameColumnFixed = pFixed; }
    // The column that takes up spare width (-1: none).
    int AutoSizeColumn() const { return fAutoSizeColumn; }
    void SetAutoSizeColumn(int pColumn);
    // Width of the columns of the list view (-1: as wide as the names need).
    int DefaultColumnWidth() const { return fDefaultColumnWidth; }
    void SetDefaultColumnWidth(int pWidth);

    // ---- thumbnails ----
    bool Thumbnails() const { return fThumbnailsShown; }
    // True: the icon view, each row showing the thumbnail of its item (made when the row is first
    // drawn); false: the icons again. Any other view style leaves thumbnail mode too.
    void SetThumbnails(bool pOn);
    int ThumbnailWidth() const;
    void SetThumbnailWidth(int pWidth);
    int ThumbnailHeight() const;
    void SetThumbnailHeight(int pHeight);
    // The frame around each thumbnail; invalid (the default): none.
    QColor ThumbnailBorderColor() const { return fThumbnailBorderColor; }
    void SetThumbnailBorderColor(const QColor& pColor);
    // Folders show only a thumbnail the platform has at hand, never one made for them now.
    bool FastFolderThumbnails() const { return fFastFolderThumbnails; }
    void SetFastFolderThumbnails(bool pFast) { fFastFolderThumbnails = pFast; }
    // A thumbnail is being placed (OnThumbnailUpdated runs inside).
    bool IsUpdatingThumbnails() const { return fIsUpdatingThumbnails; }
    // The thumbnail row pRow shows; null when it shows none.
    QImage ThumbnailOf(int pRow) const;
    // The thumbnail pBitmap for picture pIndex of pItem: fitted to the thumbnail size, offered to
    // OnThumbnailUpdated and shown. Dropped when the row no longer shows that picture.
    virtual void SetThumbnailBitmap(const QImage& pBitmap, int pIndex,
                                    TKivCheckableListItem& pItem);

    // ---- check boxes ----
    bool Checkboxes() const { return fCheckMode != TKivCheckMode::None; }
    // True on a list without a mode: SelectionList; false: None.
    void SetCheckboxes(bool pOn);
    TKivCheckMode CheckMode() const { return fCheckMode; }
    void SetCheckMode(TKivCheckMode pMode);
    TKivSelectionState CheckState(int pRow) const;
    void SetCheckState(int pRow, TKivSelectionState pState);
    bool Checked(int pRow) const;
    // Checks or unchecks the row by the mode's rules (a disabled row never changes).
    void SetChecked(int pRow, bool pChecked);
    // A click on a row's check box, or Space on the focused row: the selected rows together
    // when the row is one of several selected, else the row alone.
    void ToggleCheckBox(int pRow);

    // ---- selection ----
    // Milliseconds between a change of selection and its report (below 1: at once).
    int ChangeDelay() const { return fReporter.Delay(); }
    void SetChangeDelay(int pMilliseconds) { fReporter.SetDelay(pMilliseconds); }
    bool IsItemSelected(int pRow) const;
    // The topmost selected row, from the selection's ranges; -1 when none.
    int FirstSelectedRow() const;
    int SelectedCount() const;
    bool IsEmpty() const { return fModel->Count() == 0; }
    void SelectRow(int pRow, bool pMakeCurrent = true);
    // Names of files just dropped, selected as their rows show up (SelectDroppedFiles); those
    // still missing after kDroppedWaitMs are forgotten.
    void SetDroppedFiles(QStringList pNames);
    void SelectDroppedFiles();
    static constexpr int kDroppedWaitMs = 30000;
    int FindCaption(int pStartIndex, const QString& pValue, bool pPartial, bool pInclusive,
                    bool pWrap) const;

    // ---- sorting ----
    bool IsSorted() const { return fIsSorted; }
    // The index of the sort column among the columns; -1 when unsorted.
    int SortColumn() const;
    // -1: unsorted. The current sort column again flips the direction; a number or date column
    // starts descending, others ascending. Out of range: EInvalidArgument.
    void SetSortColumn(int pIndex);
    bool ReverseSortOrder() const { return fSortDirection < 0; }
    void SetReverseSortOrder(bool pReverse);
    // Sorts by the column pId (1 ascending, -1 descending).
    void Sort(const TShellColumnId& pId, int pDirection);
    // Sorts again by the current order.
    void Sort() { Resort(); }
    const IKivViewSettingsPtr& ViewSettings() const { return fViewSettings; }
    void SetViewSettings(IKivViewSettingsPtr pSettings);

    // ---- columns ----
    IKivShellColumnProviderPtr ColumnProvider() const { return fColumnProvider; }
    void SetColumnProvider(IKivShellColumnProviderPtr pProvider);
    // The column's info as this list shows it (the provider's, then OnGetColumnInfo).
    TColumnInfo ColumnInfo(const TShellColumnId& pId);
    // Shows the column and returns its index; -1 when the folder has no such column.
    int ShowColumn(const TShellColumnId& pId);
    // -1 hidden; -2 the Name column (never hidden); -3 no such visible column.
    int HideColumn(const TShellColumnId& pId);
    void SetColumnVisibility(const TShellColumnId& pId, bool pVisible);
    int GetColumnPosition(const TShellColumnId& pId) const;
    bool IsColumnVisible(const TShellColumnId& pId) const { return GetColumnPosition(pId) >= 0; }
    std::vector<TShellColumnId> GetVisibleColumns() const;
    void ClearColumns(bool pResetWidths);
    void ResetColumns();
    void SaveColumnWidths();
    TKivColumnWidthMemory& ColumnWidthMemory() { return fColumnWidth; }
    // Sizes the columns to the rows in view (report) or the names in view (list), between pMin
    // and pMax pixels; tries again shortly when rows in view are still loading.
    void AutoAdjustColumnWidths(int pMinWidth, int pMaxWidth);
    // The header's context menu, built when first needed; null while it is not.
    QMenu* HeaderMenu() const { return fHeaderMenu.get(); }
    void ShowHeaderMenu(const QPoint& pGlobalPos);

    // ---- rename ----
    void RenameSelected();

    // Captions the application gave rows as they came: (index among the rows given, caption).
    using TRowCaptions = std::vector<std::pair<std::size_t, QString>>;
    // Rows as the shell list makes them: all at once. With pFirstIsParent the first row stands
    // for the parent folder (pItems[0] its absolute list) and shows pParentCaption.
    void SetRows(std::vector<pf::IdListBytes> pItems, const TRowCaptions& pCaptions = {},
                 bool pFirstIsParent = false, const QString& pParentCaption = {});
    // Bulk changes of check marks: one update of the selection list.
    void BeginUpdateItems();
    void EndUpdateItems();

protected:
    // ---- what the descendant says ----
    // The folder shown (absolute); null when none.
    virtual IItemIdListPtr FolderIdList() const = 0;
    virtual pf::IShellFolderPtr ShellFolder() const = 0;
    virtual TKivShellFolder SpecialFolder() const { return TKivShellFolder::SF_FILESYSTEMFOLDER; }
    virtual void CreateColumns() = 0;
    // A row's icon and basic data (Model().SetImage, now or later).
    virtual void InitializeRow(TKivCheckableListItem& pItem) = 0;
    // A row's column texts (Model().SetSubItems, now or later).
    virtual void FillRow(TKivCheckableListItem& pItem) = 0;
    // The row's name.
    virtual QString RowName(const TKivCheckableListItem& pItem) = 0;
    // The row stands for the parent folder (its source also sets sit::ParentItem, which the sort
    // reads).
    virtual bool IsParentRow(const TKivCheckableListItem&) const { return false; }
    // The row is a folder and no archive (sorted before files).
    virtual bool IsFolderLikeRow(const TKivCheckableListItem& pItem) const;
    virtual IItemIdListPtr AbsoluteItemIdList(const TKivCheckableListItem& pItem) const;
    // The folder's platform calls may block (a remote mount): renames run on a worker.
    virtual bool IsSlowFolder() const { return false; }
    // Renames the row's item to pText (the rename editor's result).
    virtual void RenameRow(int pRow, const QString& pText);
    // The folder's contents again from the start: pending work of the old rows is dropped.
    virtual void FullRefresh();
    virtual void SmartRefresh() {}
    // The check marks asked again of the selection list.
    virtual void RefreshCheckBoxes();
    // Calls OnThumbnailUpdated.
    virtual void DoThumbnailUpdated(TKivCheckableListItem& pItem, QImage& pThumbnail);

    // A row's initialisation in thumbnail mode: a placeholder from the icon pIconIndex at once;
    // the thumbnail of pItemIdList from the thumbnail pool, dropped if the row goes first.
    void InitializeThumbnail(TKivCheckableListItem& pItem, const IItemIdListPtr& pItemIdList,
                             int pIconIndex, bool pIsFolder);
    // In thumbnail mode, a row whose item was written moments ago makes its thumbnail again: the
    // one it has may show a picture its writer had not finished.
    void RefreshRecentThumbnail(TKivCheckableListItem& pItem);
    // The file where the system keeps a folder's thumbnails ("Thumbs.db", any case): a thumbnail
    // view has nothing to show of its changes.
    static bool IsThumbnailCacheFile(const IItemIdListPtr& pItem);

    // Calls OnOperation (and tells the link's selection list of a rename).
    void OperationCompleted(TKivShellOperations pOperation, const QStringList& pFiles,
                            const QString& pDestination);
    // The sort again, by the current column and direction, when the list is sorted.
    void Resort();
    // The row pRow changed, the others stayed in order: it moves to its place by the current
    // order (a search, not a sort).
    void ResortRow(int pRow) { PlaceByOrder(pRow, false); }
    // Rows from pFirst on came at the end: each moves to its place among those before.
    void ResortTail(int pFirst) { PlaceByOrder(pFirst, true); }
    // A sort's order is still to come from a worker.
    bool SortPending() const;
    // A sort's order is in the rows (after OnSort's ssAfterSort).
    virtual void SortApplied() {}
    // The header's sort marks as the sort is.
    void RefreshSortArrows();
    void ApplyAutoSizeColumn();
    // The columns changed (added, removed, moved): the views read them again, keeping the
    // selection, the current row and the columns' order and widths.
    void ColumnsChanged();
    TKivListItemDelegate& Delegate() const { return *fDelegate; }
    ICancellationTokenPtr Token() { return fCancellationToken.Token(); }
    // Runs pCall after the current event, unless a full refresh (or the list's end) came first.
    void PostLater(std::function<void()> pCall);
    // Drops whatever was posted for later with Token() (a list being destroyed).
    void CancelPendingWork() { fCancellationToken.Cancel(); }
    // Selects pRows (the first of them current when pCurrent < 0) and brings pTop to the top of
    // the view, without a selection report when pQuiet.
    void RestoreSelection(const std::vector<int>& pRows, int pCurrent, int pTop, bool pQuiet);
    // Adds pRows to the selection without a selection report.
    void SelectQuietly(const std::vector<int>& pRows);
    int FolderKind() const { return static_cast<int>(SpecialFolder()) & 127; }
    // Widths at 96 dots per inch and on this screen.
    int ToScreen(int pWidth96) const;
    int To96(int pScreenWidth) const;

    // ---- IKivListRowSource ----
    QString NameOf(const TKivCheckableListItem& pItem) override { return RowName(pItem); }
    void InitializeItem(TKivCheckableListItem& pItem) override;
    void FillSubItems(TKivCheckableListItem& pItem) override { FillRow(pItem); }

    // ---- IKivListViewHost ----
    void KeyboardSearch(const QString& pText) override;
    bool HandleKey(QKeyEvent& pEvent) override;
    bool HandleMousePress(QAbstractItemView& pView, QMouseEvent& pEvent) override;

    void resizeEvent(QResizeEvent* pEvent) override;

private:
    class TThumbnailReceiver;

    void ApplyLook();
    // The rows pRows, every column of each, as one selection.
    QItemSelection WholeRows(const std::vector<int>& pRows) const;
    // What a sort by the current column and direction is by; none when the list is unsorted.
    std::optional<TListSortSpec> SortSpec();
    // ResortRow (pTail false) and ResortTail.
    void PlaceByOrder(int pRow, bool pTail);
    void ApplyThumbnailLook();
    // Every row makes its thumbnail again (the size or the frame changed) or its icon again (the
    // mode changed).
    void RestartThumbnails();
    // The placeholder of icon pIconIndex at the thumbnail size, made once per icon.
    QImage Placeholder(int pIconIndex);
    void SelectionChanged(const QItemSelection& pSelected, const QItemSelection& pDeselected);
    void ReportSelection();
    void HeaderClicked(int pSection);
    void HeaderSectionMoved(int pLogical, int pOldVisual, int pNewVisual);
    void HeaderSectionResized(int pLogical, int pOldSize, int pNewSize);
    std::vector<TShellColumnId> DisplayOrder() const;
    void RestoreDisplayOrder(const std::vector<TShellColumnId>& pOrder);
    void ApplyColumnWidths();
    void CommitRename(const QModelIndex& pIndex, const QString& pText);
    // Asks for the column texts of every row not filled; true when all are in.
    bool ValuesReady();
    TKivSelectionState StateFromSelectionList(const TKivCheckableListItem& pItem) const;
    void DelayAutoSize();
    void KeyChord(QKeyEvent& pEvent);

    std::unique_ptr<TKivShellListModel> fModel;
    // Goes before the model it sorts.
    std::unique_ptr<TKivListSorter> fSorter;
    QItemSelectionModel* fSelection = nullptr;
    QStackedLayout* fStack = nullptr;
    TKivListReportView* fReportView = nullptr;
    TKivListIconView* fIconView = nullptr;
    TKivListItemDelegate* fDelegate = nullptr;
    std::unique_ptr<QMenu> fHeaderMenu;
    std::unique_ptr<TKivListThumbnails> fThumbnailStore;
    // Hands thumbnails of the workers to the list; the work items hold it weakly.
    std::shared_ptr<TThumbnailReceiver> fThumbnailReceiver;
    QHash<int, QImage> fPlaceholders;

    TKivShellLink* fShellLink = nullptr;
    IKivViewSettingsPtr fViewSettings;
    IKivShellColumnProviderPtr fColumnProvider;
    TKivColumnWidthMemory fColumnWidth;
    // Cancels the delayed work of the rows shown; a full refresh starts a new one.
    CancellationToken fCancellationToken;
    TKivSelectionChangeReporter fReporter;

    TKivListViewStyle fViewStyle = TKivListViewStyle::vsReport;
    TKivIconSize fIconSize = TKivIconSize::Large;
    TKivCheckMode fCheckMode = TKivCheckMode::None;
    QString fEmptyText;
    bool fDetails = true;
    bool fShowHeaderContextMenu = true;
    bool fNameColumnFixed = true;
    int fAutoSizeColumn = -1;
    int fDefaultColumnWidth = -1;
    bool fThumbnailsShown = false;
    QColor fThumbnailBorderColor;
    bool fFastFolderThumbnails = true;
    bool fIsUpdatingThumbnails = false;

    bool fIsSorted = false;
    TColumnInfo fSortColInfo;
    int fSortDirection = 1;
    // Rounds a sort by typed values has waited for them.
    int fSortWaits = 0;

    QStringList fDroppedFiles;
    QDeadlineTimer fDroppedWait;
    // Rows of the current drop were selected already.
    bool fDroppedSelected = false;
    // The rows' generation and count when they were last matched against the names.
    std::pair<std::uint64_t, int> fDroppedScanned{~std::uint64_t(0), -1};
    int fIsUpdating = 0;
    bool fIgnoreChanges = false;
    // The model is putting its rows in a new order.
    bool fReordering = false;
    bool fMovingSectionBack = false;
    bool fKeyHandled = false;
    // Type-ahead: what was typed and when.
    QString fTypedText;
    qint64 fTypedAt = 0;
};

} // namespace kiv
