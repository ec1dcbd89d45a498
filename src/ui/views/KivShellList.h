#pragma once

// TKivShellList: the items of one folder in the base list view, the explorer's file list. It
// goes where it is sent (a path, a list, the link, its history), lists the folder at once or in
// the background as the folder component decides, gives rows their icons (the type's at once,
// the item's own from a worker), their captions and column texts, and stays current through its
// change notifier: a created, changed or deleted item updates its row, anything else starts a
// timer whose tick reconciles the list with the folder.
//
// User-interface thread only; background work reports through work items whose answers are
// dropped with their rows.

#include "core/controls/ShellControlHelper.h"
#include "core/folder/Wayfold.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/views/KivListNameIndex.h"
#include "core/workitems/KivWorkItems.h"
#include "ui/views/KivBaseShellListView.h"
#include "ui/views/KivViewDragDrop.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace kiv {

class TKivBackgroundContextMenu;

enum class TKivBackgroundImageStyle
{
    bisLeftTop,
    bisRightBottom,
    bisTiled,
};

class TKivShellList
    : public TKivBaseShellListView
    , public IUICommandInvokable
    , private IKivDragDropView
{
public:
    std::function<void(TKivShellList& pSender)> OnPopulated;
    std::function<void(TKivShellList& pSender)> OnPathChanged;
    std::function<void(TKivShellList& pSender)> OnBeforeFullRefresh;
    // Each object before it becomes a row, with its caption: pCanAdd false leaves it out, a
    // caption changed stays the row's own (sit::CustomCaption).
    std::function<void(TKivShellList& pSender, TKivCheckableListItem& pItem, bool& pCanAdd)>
        OnAddItem;
    // Before a context menu shows (pScreenPoint where it would): pHandled true shows none.
    std::function<void(TKivShellList& pSender, const QPoint& pScreenPoint, bool& pHandled)>
        OnContextPopup;

    explicit TKivShellList(QWidget* pParent = nullptr);
    ~TKivShellList() override;

    // ---- where the list is ----
    // The current folder's parsing path; empty for a folder without one.
    QString Path() const;
    // Goes to pPath; nothing when it is the folder shown and the list has more than one row. An
    // invalid path keeps the folder shown (its message in a box with ShowErrorMessages). A place
    // on a network mount is looked up on a worker: the list waits for it a moment, then goes
    // there when the answer comes (PathPending meanwhile).
    void SetPath(const QString& pPath);
    bool PathPending() const { return fPathPending; }
    IItemIdListPtr FolderIdList() const override;
    void SetFolderIdList(const IItemIdListPtr& pFolder);
    TKivShellFolder SpecialFolder() const override;
    void SetSpecialFolder(TKivShellFolder pFolder);
    bool IsMovePossible(int pDelta) const;
    void MoveInHistory(int pDelta);
    TWayfold& Wayfold() { return *fWayfold; }

    // ---- IKivShellControl ----
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    void SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList) override;

    // ---- commands (KivShellListCommands.cpp) ----
    // Runs pCommand on the selected items once the before-command checks allow it: opening one
    // item that can be browsed in place, or a link to a folder, navigates the list; the parent
    // folder's row alone goes up; anything else goes to the platform. A command that failed in
    // the platform, or found nothing to run on, answers false.
    bool InvokeCommandOnSelected(const TShellCommand& pCommand) override;
    int SelectedCount() const override { return TKivBaseShellListView::SelectedCount(); }
    // Runs pCommand on the folder shown ("NewFolder" makes a folder and edits its name); a smart
    // refresh follows.
    bool InvokeCommandOnFolder(const TShellCommand& pCommand);
    // To the parent folder, the folder just left selected; false at the top.
    bool GoUp() override;
    // A new folder in the folder shown (pName empty: the platform's name for one); with
    // pEditMode its name goes into the rename editor.
    void CreateDir(const QString& pName, bool pEditMode);
    // An item made just now (absolute list) gets its row at once if it has none yet, and its
    // name goes into the editor; while the folder is still being listed, once its row comes.
    void EditNewItem(const IItemIdListPtr& pItem);
    // The platform's menu of the selection with PopupMenu's entries; answers the verb that ran.
    QString ShowContextMenu(const QPoint& pScreenPoint);
    // BackgroundPopupMenu, else (with ShellContextMenu) the list's own background menu.
    bool ShowBackgroundMenu(const QPoint& pScreenPoint);
    // Delete, cut and paste are refused.
    bool ReadOnly() const { return fWayfold->ReadOnly(); }
    void SetReadOnly(bool pOn) { fWayfold->SetReadOnly(pOn); }
    // Right clicks and the menu keys show the platform's menus.
    bool ShellContextMenu() const { return fShellContextMenu; }
    void SetShellContextMenu(bool pOn) { fShellContextMenu = pOn; }
    // The application's entries merged into the item menu (not owned; may be null).
    QMenu* PopupMenu() const { return fPopupMenu; }
    void SetPopupMenu(QMenu* pMenu) { fPopupMenu = pMenu; }
    // The application's own background menu, shown in place of the list's (not owned).
    QMenu* BackgroundPopupMenu() const { return fBackgroundPopupMenu; }
    void SetBackgroundPopupMenu(QMenu* pMenu) { fBackgroundPopupMenu = pMenu; }
    // The list's own background menu; null until first shown, dropped on every navigation.
    TKivBackgroundContextMenu* BackgroundContextMenu() const { return fBackgroundMenu.get(); }
    // Rows dimmed since their items were cut to the clipboard.
    bool HasCutMarks() const { return fCutMarks > 0; }
    void RemoveCutMarks();

    // ---- drag and drop (KivShellListDragDrop.cpp) ----
    // The list's own drag and drop: its hooks (OnShellDragOver, OnBeforeShellDrop,
    // OnBeforeShellDrag) and effects (AllowedDragEffects, AllowedDropEffects, CopyMode).
    TKivViewDragDrop& DragDrop() const { return *fDragDrop; }
    // Drops on the list go into the folder row under the pointer or the folder shown, and the
    // selection can be dragged out.
    bool OleDragDrop() const { return fDragDrop->OleDragDrop(); }
    void SetOleDragDrop(bool pOn) { fDragDrop->SetOleDragDrop(pOn); }

    // ---- what is shown ----
    QString Filter() const { return fWayfold->Filter(); }
    void SetFilter(const QString& pFilter);
    bool ShowHidden() const { return fShowOptions.Contains(TKivShellShowOption::soShowHidden); }
    void SetShowHidden(bool pShow);
    bool ShowErrorMessages() const
    {
        return fShowOptions.Contains(TKivShellShowOption::soShowErrorMessages);
    }
    void SetShowErrorMessages(bool pShow);
    bool ShowFolders() const { return fShowFolders; }
    void SetShowFolders(bool pShow);
    // A first row " .. " standing for the parent folder (not on the desktop, nor when the link
    // wants none).
    bool ShowParentFolder() const { return fShowParentFolder; }
    void SetShowParentFolder(bool pShow);
    // Items stored compressed are drawn in blue, encrypted ones in green.
    bool ColorCompressed() const
    {
        return fShowOptions.Contains(TKivShellShowOption::soColorCompressed);
    }
    void SetColorCompressed(bool pOn);
    bool ColorEncrypted() const
    {
        return fShowOptions.Contains(TKivShellShowOption::soColorEncrypted);
    }
    void SetColorEncrypted(bool pOn);
    bool ShowNethood() const { return fShowOptions.Contains(TKivShellShowOption::soShowNethood); }
    void SetShowNethood(bool pShow) { SetShowOption(TKivShellShowOption::soShowNethood, pShow); }
    bool ShowRecycleBin() const
    {
        return fShowOptions.Contains(TKivShellShowOption::soShowRecycleBin);
    }
    void SetShowRecycleBin(bool pShow)
    {
        SetShowOption(TKivShellShowOption::soShowRecycleBin, pShow);
    }
    bool ShowFiles() const { return fShowOptions.Contains(TKivShellShowOption::soShowFiles); }
    void SetShowFiles(bool pShow) { SetShowOption(TKivShellShowOption::soShowFiles, pShow); }
    bool FileSystemOnly() const
    {
        return fShowOptions.Contains(TKivShellShowOption::soFileSystemOnly);
    }
    void SetFileSystemOnly(bool pOnly);
    bool ShowContextMenuOnTop() const
    {
        return fShowOptions.Contains(TKivShellShowOption::soShowContextMenuOnTop);
    }
    void SetShowContextMenuOnTop(bool pOnTop);
    // Nothing is listed before the list is first shown.
    bool NoFillOnStartup() const
    {
        return fShowOptions.Contains(TKivShellShowOption::soNoFillOnStartup);
    }
    void SetNoFillOnStartup(bool pOn);
    // Rows get their links' and shares' marks.
    bool ShowOverlayIcons() const { return fShowOverlayIcons; }
    void SetShowOverlayIcons(bool pShow);
    // Files keep their type's icon (links still get their own): no icon is read per file.
    bool IconsBasedOnFileExtension() const { return fIconsBasedOnFileExtension; }
    void SetIconsBasedOnFileExtension(bool pOn);
    // A picture behind the rows, in a corner or tiled.
    const QPixmap& BackgroundImage() const { return fBackgroundImage; }
    void SetBackgroundImage(const QPixmap& pImage);
    TKivBackgroundImageStyle BackgroundImageStyle() const { return fBackgroundImageStyle; }
    void SetBackgroundImageStyle(TKivBackgroundImageStyle pStyle);
    TKivFileNameFormat FileNameFormat() const { return fFileNameFormat; }
    void SetFileNameFormat(TKivFileNameFormat pFormat);
    bool AutomaticRefresh() const { return fAutomaticRefresh; }
    void SetAutomaticRefresh(bool pOn) { fAutomaticRefresh = pOn; }
    // The listing of the last full refresh runs in the background.
    bool EnumeratedAsync() const { return fEnumeratedAsync; }
    // Lists of up to this many rows are indexed by name at once when a notification needs it
    // (some milliseconds); larger ones on a worker, the notifications waiting. Tests set 0.
    void SetIndexNowLimit(int pRows) { fIndexNowLimit = pRows; }
    // The row of the item pName (its parsing name in the folder); -1 when none.
    int FindRow(const QString& pName) const;
    // The absolute list of a row's item.
    IItemIdListPtr ItemIdListOf(int pRow) const { return AbsoluteItemIdList(Model().Item(pRow)); }
    bool IsParentFolderRow(int pRow) const { return IsParentRow(Model().Item(pRow)); }
    // The selected items' names in the folder (the parent folder's row left out), in row order.
    QStringList SelectedFiles() const;
    // Selects the items named (names in the folder, or paths whose file name is one): the last
    // found becomes current and is scrolled to; names of no item are dropped from pNames, the
    // others become the items' own names. No selection report meanwhile.
    void SetSelectedFiles(QStringList& pNames);
    // What a double click does: a browsable folder opens in the list; a file opens with its
    // application.
    void InvokeDefaultOnSelected();
    // Milliseconds from the last unapplied notification to the reconciling refresh.
    int UpdateDelay() const { return fUpdateTimer.interval(); }
    void SetUpdateDelay(int pMilliseconds) { fUpdateTimer.setInterval(pMilliseconds); }

    void FullRefresh() override;
    void SmartRefresh() override;

protected:
    pf::IShellFolderPtr ShellFolder() const override { return fShellFolder; }
    bool IsSlowFolder() const override;
    void CreateColumns() override;
    void InitializeRow(TKivCheckableListItem& pItem) override;
    void FillRow(TKivCheckableListItem& pItem) override;
    QString RowName(const TKivCheckableListItem& pItem) override;
    bool IsFolderLikeRow(const TKivCheckableListItem& pItem) const override;
    bool IsParentRow(const TKivCheckableListItem& pItem) const override
    {
        return pItem.Has(sit::ParentItem);
    }
    IItemIdListPtr AbsoluteItemIdList(const TKivCheckableListItem& pItem) const override;
    void SortApplied() override;

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    bool HandleKey(QKeyEvent& pEvent) override;

private:
    class TIconReceiver;

    // ---- IKivDragDropView (KivShellListDragDrop.cpp) ----
    QWidget& DragDropWidget() override { return *this; }
    std::vector<QAbstractItemView*> DragDropViews() const override;
    QAbstractItemView& ActiveDragDropView() const override { return ActiveView(); }
    TKivDropSpot DropSpotAt(QPoint pPoint) override;
    void AddDragItems(IItemIdListCollection& pFiles) override;
    void MarkDropSpot(const QModelIndex& pIndex) override;
    void Dropped(const QStringList& pFiles, const QString& pDestination,
                 TKivDropEffect pEffect) override;
    void Dragged(const QStringList& pFiles, TKivDropEffect pEffect) override;

    // ---- commands (KivShellListCommands.cpp) ----
    // The key table; true when the key was one of its chords.
    bool CommandKey(QKeyEvent& pEvent);
    bool RunOnSelected(const TShellCommand& pCommand, TCommandSource pSource);
    // Copy or cut of files of a folder on disk, straight from the rows; nullopt when the rows
    // are not plain files of one (the platform's items then go).
    std::optional<bool> PutSelectionOnClipboard(bool pCut);
    bool RunOnFolder(const TShellCommand& pCommand, TCommandSource pSource);
    // The list's before-command check: cut marks go before a clipboard command, then the folder
    // component's hooks decide (pArgs.Cancel).
    void BeforeCommand(TBeforeCommandEventArgs& pArgs);
    bool AllowCommand(const TShellCommand& pCommand, TCommandSource pSource,
                      const IItemIdListCollectionPtr& pItems);
    IItemIdListCollectionPtr SelectedItems() const;
    // The selected rows in order.
    std::vector<int> SelectedRows() const;
    // Opens the one selected item in the list when it can be; true when it did.
    bool OpenInPlace(const IItemIdListPtr& pItem, const TShellCommand& pCommand,
                     TCommandSource pSource);
    // The rows of the selection (not the parent folder's) get the cut mark.
    void MarkSelectedCut();
    // The menu a key asks for: the selection's at its current item, else the background's.
    void ShowMenuFromKeyboard();
    void EditRowNow(int pRow);
    // Reports a paste of pFiles (read before it ran) into pDestination.
    void ReportPaste(const QStringList& pFiles, bool pMoved, const QString& pDestination);
    void ClipboardChanged();

    // Steps every navigation shares; pPoint points the folder component at the new folder and
    // returns false when it could not.
    void Navigate(const IItemIdListPtr& pTarget, const std::function<void()>& pPoint);
    void PathChanged();
    // Goes to a place looked up on a worker (SetPath on a network mount).
    void GoToParsedPath(const IItemIdListPtr& pTarget);
    void ShowPathError(const EWayfoldError& pError);
    void SetShowOption(TKivShellShowOption pOption, bool pOn);
    // Paints the background picture under a view's rows.
    void PaintBackground(QWidget& pViewport);
    void ApplyBackground();
    // The folder component's current object, when it passes the options, as a row to be.
    bool TakeCurrentObject(std::vector<pf::IdListBytes>& pRows);
    // An object of a background listing: shown with the list's options (hidden, files)?
    bool PassesShowOptions(const pf::IdListBytes& pItem) const;
    // Rows at the end, kept in the name index; pNames, when given, are their parsing names.
    void AppendRows(std::vector<pf::IdListBytes> pRows, std::vector<QString> pNames = {});
    // The parent folder's row, first, when the list shows one.
    void AddParentRow();
    // Offers new objects to OnAddItem: drops those it refused (and their names, when given),
    // returns the captions it gave.
    TRowCaptions OfferToApplication(std::vector<pf::IdListBytes>& pRows,
                                    std::vector<QString>* pNames = nullptr);
    // One row removed, or standing for a changed item of the same name (false: the item is as
    // it was), the name index kept.
    void RemoveRow(int pRow);
    // A row whose item went: it goes with the others of this turn, in runs of neighbours.
    void RemoveLater(int pRow);
    void FlushGoing();
    bool ReplaceRowItem(int pRow, pf::IdListBytes pItem);
    // A new object of a notification: its row comes with the others of this slice.
    void AddCreatedRow(pf::IdListBytes pItem, const QString& pName);
    void FlushCreated();
    // A row changed (pName), or rows came at the end: they move to their places once the
    // notifications of this slice are in (one sort for many rows).
    void ResortLater(const QString& pName);
    void ResortChanged();
    // Selects the rows among pFirst.. whose names are remembered from before a refresh.
    void SelectRemembered(int pFirst);
    // ---- the name index (KivShellListIndex.cpp) ----
    struct TIndexJob
    {
        std::uint64_t Generation = 0;
        TListNameSnapshot Snapshot;
        std::vector<TKivListNameIndex::TRow> Parents;
        int Rows = 0;
        TKivListNameIndex Index;
    };
    struct THeldNotification
    {
        TNotificationEvent Event;
        IItemIdListPtr Item1;
        IItemIdListPtr Item2;
    };
    static std::uint64_t NameKey(const QString& pName);
    std::uint64_t IndexKey(const TKivCheckableListItem& pItem) const;
    bool NameIndexCurrent() const;
    void IndexNow() const;
    // Runs pThen with the index current: at once for a small list, else once a worker made it.
    void WhenIndexed(std::function<void()> pThen);
    void ContinueIndexing(const std::shared_ptr<TIndexJob>& pJob);
    void IndexMade(const std::shared_ptr<TIndexJob>& pJob);
    void DropNameIndex();
    // Keeps a notification that needs the index until the listing is done and the index made;
    // false when it may be applied now.
    bool HoldForIndex(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                      const IItemIdListPtr& pItem2);
    void ReplayHeld();
    // This delivery of notifications has used its slice of the user-interface thread.
    bool NotificationTurnSpent();
    // The index is current, or quick to make now.
    bool IndexReady() const;
    // The populated step's report, after the user's place is back.
    void ReportPopulated();
    void Notified(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                  const IItemIdListPtr& pItem2);
    void FlushArrivals();
    void Populated();
    void ArmNotifier();
    void UpdateItemImage(std::intptr_t pTag, TIconKind pKind, int pIndex);
    int FindRow(const IItemIdListPtr& pItem) const;
    bool InCurrentFolder(const IItemIdListPtr& pItem) const;
    void ApplyChange(const IItemIdListPtr& pItem);
    void GoUpToExistingFolder();
    // The parsing name of a row's item in the folder.
    QString ParsingName(const TKivCheckableListItem& pItem) const;
    // Before a refresh of the folder shown: the selected, current and top rows by name.
    void RememberPlace();
    // After it: those of them still there selected, current and on top again.
    void RestorePlace();

    std::unique_ptr<TWayfold> fWayfold;
    pf::IShellFolderPtr fShellFolder;
    std::unique_ptr<TKivViewDragDrop> fDragDrop;
    bool fShellContextMenu = true;
    QMenu* fPopupMenu = nullptr;
    QMenu* fBackgroundPopupMenu = nullptr;
    std::unique_ptr<TKivBackgroundContextMenu> fBackgroundMenu;
    // Rows marked cut, and whether the clipboard change under way is the list's own.
    int fCutMarks = 0;
    bool fSettingClipboard = false;
    // A new item to be edited once the running listing delivers its row.
    QString fEditWhenListed;
    // The folder's columns as workers read them in a slow folder (shared: a worker may outlive
    // the folder shown).
    std::shared_ptr<const TFolderColumns> fFolderColumns;
    std::unique_ptr<TKivShellChangeNotifier> fNotifier;
    std::shared_ptr<TIconReceiver> fIconReceiver;
    IKivShellHistoryPtr fHistory;
    QTimer fUpdateTimer;
    TKivShellShowOptions fShowOptions;
    TKivFileNameFormat fFileNameFormat = TKivFileNameFormat::Auto;
    // Read once per refresh: whether names show their extensions.
    bool fShowsExtensions = true;
    bool fAutomaticRefresh = true;
    bool fShowFolders = true;
    bool fShowOverlayIcons = true;
    bool fIconsBasedOnFileExtension = false;
    // The list has been shown once (NoFillOnStartup waits for it).
    bool fShown = false;
    QPixmap fBackgroundImage;
    TKivBackgroundImageStyle fBackgroundImageStyle = TKivBackgroundImageStyle::bisTiled;
    bool fShowParentFolder = false;
    bool fEnumeratedAsync = false;
    // The list is filled but its order is still to come from a worker: OnPopulated waits.
    bool fPopulatePending = false;
    bool fIsMoving = false;
    // A network place being looked up; a newer SetPath cancels the older lookup.
    bool fPathPending = false;
    CancellationToken fPathLookup;
    int fRefreshing = 0;
    // Objects of a background listing not yet in the model, added together.
    std::vector<pf::IdListBytes> fArrivals;
    bool fArrivalsQueued = false;
    // When they last went in, and what brings the next ones.
    QElapsedTimer fSinceArrivals;
    QTimer fArrivalsTimer;
    // Names of rows changed in this slice of notifications, to be put in their places.
    QStringList fResortNames;
    bool fResortQueued = false;
    // Set while a navigation refreshes: a new folder starts with nothing selected.
    bool fNavigating = false;
    // The user's place in the folder across a refresh.
    QSet<QString> fRememberedSelection;
    QString fRememberedFirst;
    QString fRememberedCurrent;
    QString fRememberedTop;
    // The rows by their items' parsing names; current while fIndexGeneration is the model's item
    // generation and fIndexedRows its row count.
    mutable TKivListNameIndex fNameIndex;
    mutable std::uint64_t fIndexGeneration = ~std::uint64_t{0};
    mutable int fIndexedRows = -1;
    int fIndexNowLimit = 5000;
    bool fIndexing = false;
    std::vector<std::function<void()>> fWaitingForIndex;
    // A background listing is under way (its notifications wait for it).
    bool fFilling = false;
    std::deque<THeldNotification> fHeld;
    // Rows whose items went in this turn (sit::Going).
    std::vector<TKivCheckableListItem*> fGoing;
    QElapsedTimer fNotificationTurn;
    bool fReplaying = false;
    // Rows of this slice's notifications to come, and where their names are among them.
    std::vector<std::pair<pf::IdListBytes, QString>> fCreated;
    QHash<QString, int> fCreatedNames;
    // The first of the rows added at the end since the last sort, and the rows' generation then.
    int fResortTail = -1;
    std::uint64_t fResortTailGeneration = 0;
};

} // namespace kiv
