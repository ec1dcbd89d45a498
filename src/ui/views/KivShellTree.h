#pragma once

// TKivShellTree: the folder tree of the explorer window. It shows root folders (in the automatic
// layout: Quick access, Home, pinned class objects, This PC, Libraries, Network, Trash) and
// below them the folders of the namespace, listed when a node is first expanded: at once when
// that takes a few milliseconds, else in the background, the children arriving a batch at a
// time. It stays current through its own change notifier (each expanded folder watched on its
// own), and drives and follows the window's other controls through the shell link: selecting a
// node makes the list show its folder, and a folder the list shows is found in the tree, the
// nodes on the way added and expanded as needed.
//
// User-interface thread only. The user-interface thread never waits on a folder: probes are
// short, icons and has-sub-folder questions run on the helper pool, listings and change
// notifications arrive from workers.

#include "core/controls/ShellControlHelper.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellLink.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/views/KivShellTreeModel.h"
#include "core/workitems/CheckMarkChanges.h"
#include "core/workitems/CheckStateQueue.h"
#include "ui/views/KivListViewTypes.h"
#include "ui/views/KivViewDragDrop.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeView>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace kiv {

class TKivListItemDelegate;
struct TClipboardTransfer;
struct TKivRenameResult;

enum class TMultipleRoots
{
    mrSingleRoot,
    mrMultipleRoots,
    mrAuto,
    mrFirstLevel,
};

enum class TKivSortStage
{
    ssBeforeSort,
    ssAfterSort,
};

// What GotoFolderIdList does with the node it finds.
enum class TLocateMode
{
    lmSelect = 0,
    lmRefreshNode = 1,
    lmRefreshRecursive = 2,
    lmRefreshParent = 3,
    lmDelete = 4,
    lmAdd = 5,
    lmAddSticky = 6,
    lmFind = 7,
};

class TKivShellTree
    : public QTreeView
    , public IKivShellControl
    , public IKivFileNameFormatControl
    , public IUICommandInvokable
    , private IKivShellTreeSource
    , private IKivDragDropView
{
public:
    // The node that became selected, once ChangeDelay has passed.
    std::function<void(TKivShellTree& pSender, TKivShellTreeNode* pNode)> OnChange;
    std::function<void(TKivShellTree& pSender, const IItemIdListPtr& pItemIdList)>
        OnSelectionChanged;
    // Each folder before it becomes a node: pCanAdd false leaves it out; a changed text stays.
    std::function<void(TKivShellTreeNode& pNode, const QString& pPath, bool& pCanAdd)>
        OnAddFolder;
    std::function<void(TKivShellTree& pSender, TKivShellTreeNode& pNode)> OnUpdatedFolder;
    std::function<void(TKivShellTree& pSender, TKivSortStage pStage)> OnSort;
    // Files went with a drag or a drop (sop:: bits).
    std::function<void(TKivShellTree& pSender, TKivShellOperations pOperation,
                       const QStringList& pFiles, const QString& pDestination)>
        OnOperation;

    explicit TKivShellTree(QWidget* pParent = nullptr);
    ~TKivShellTree() override;

    TKivShellTreeModel& Model() const { return *fModel; }
    TKivShellTreeNode* NodeOf(const QModelIndex& pIndex) const { return fModel->NodeOf(pIndex); }
    QModelIndex IndexOf(const TKivShellTreeNode* pNode) const { return fModel->IndexOf(pNode); }
    TKivShellChangeNotifier& Notifier() const { return *fNotifier; }
    TWayfold& Wayfold() const { return *fWayfold; }

    // ---- roots ----
    // A top-level node for the folder; null when the folder is invalid, cannot be reached or
    // OnAddFolder refused it.
    TKivShellTreeNode* AddRoot(const IItemIdListPtr& pAbsoluteItemIdList, bool pExpand);
    // No selection, no roots, no nodes, no history.
    void ClearRoots();
    // Builds the roots as MultipleRoots says (nothing in mrMultipleRoots).
    void CreateRoots();
    const std::vector<IItemIdListPtr>& Roots() const { return fRoots; }
    TMultipleRoots MultipleRoots() const { return fMultipleRoots; }
    void SetMultipleRoots(TMultipleRoots pMode);
    TKivShellFolder RootedAt() const;
    void SetRootedAt(TKivShellFolder pFolder);
    QString RootedAtFileSystemFolder() const { return fRootedAtFileSystemFolder; }
    // Raises EWayfoldError for a file or a folder that does not exist.
    void SetRootedAtFileSystemFolder(const QString& pPath);
    bool SingleSpacedRoots() const { return fSingleSpacedRoots; }
    void SetSingleSpacedRoots(bool pOn);

    // ---- selection ----
    TKivShellTreeNode* Selected() const;
    void Select(TKivShellTreeNode* pNode);
    QString SelectedFolder() const;
    void SetSelectedFolder(const QString& pPath);
    bool SelectedFolderPending() const { return fPathPending; }
    TKivShellFolder SpecialFolder() const;
    void SetSpecialFolder(TKivShellFolder pFolder);
    IItemIdListPtr SelectedItemIdList() const;
    void SetSelectedItemIdList(const IItemIdListPtr& pList);
    // The folder as a sticky node (shown whatever the options).
    TKivShellTreeNode* AddHiddenItem(const QString& pPath);
    // Finds the node of pList, adding and expanding nodes on the way as pMode asks, and does
    // with it what pMode says; the node found (null when none, or deleted).
    TKivShellTreeNode* GotoFolderIdList(const IItemIdListPtr& pList, TLocateMode pMode);
    bool IsMovePossible(int pDelta) const;
    void MoveInHistory(int pDelta);

    // ---- commands ----
    // Runs pCommand on the selected node's item once the folder's before-command check allows
    // it; false when nothing is selected, the check refused or the platform failed.
    bool InvokeCommandOnSelected(const TShellCommand& pCommand) override;
    // 1 while a node is selected, else 0.
    int SelectedCount() const override { return Selected() ? 1 : 0; }

    // ---- nodes ----
    // Gives the node an expand button and expands it; with pRecurse its descendants level by
    // level in the background of the listings (collapsing stops it).
    void Expand(TKivShellTreeNode& pNode, bool pRecurse = false);
    void Collapse(TKivShellTreeNode& pNode);
    void Resort(TKivShellTreeNode& pNode);
    void RefreshNode(TKivShellTreeNode& pNode, bool pRecursive, bool pFullRefresh);
    void FullRefresh();
    void SmartRefresh();

    // ---- options ----
    int ChangeDelay() const { return fChangeDelay; }
    void SetChangeDelay(int pMilliseconds) { fChangeDelay = pMilliseconds; }
    bool AutomaticRefresh() const { return fAutomaticRefresh; }
    void SetAutomaticRefresh(bool pOn);
    bool ShowHidden() const { return Option(TKivShellShowOption::soShowHidden); }
    void SetShowHidden(bool pOn) { SetOption(TKivShellShowOption::soShowHidden, pOn); }
    bool ShowFiles() const { return Option(TKivShellShowOption::soShowFiles); }
    void SetShowFiles(bool pOn);
    bool ShowNethood() const { return Option(TKivShellShowOption::soShowNethood); }
    void SetShowNethood(bool pOn) { SetOption(TKivShellShowOption::soShowNethood, pOn); }
    bool ShowRecycleBin() const { return Option(TKivShellShowOption::soShowRecycleBin); }
    void SetShowRecycleBin(bool pOn) { SetOption(TKivShellShowOption::soShowRecycleBin, pOn); }
    bool ShowErrorMessages() const { return Option(TKivShellShowOption::soShowErrorMessages); }
    void SetShowErrorMessages(bool pOn);
    bool FileSystemOnly() const { return Option(TKivShellShowOption::soFileSystemOnly); }
    void SetFileSystemOnly(bool pOn);
    bool NoFillOnStartup() const { return Option(TKivShellShowOption::soNoFillOnStartup); }
    void SetNoFillOnStartup(bool pOn)
    {
        pOn ? fShowOptions.Include(TKivShellShowOption::soNoFillOnStartup)
            : fShowOptions.Exclude(TKivShellShowOption::soNoFillOnStartup);
    }
    bool ColorCompressed() const { return Option(TKivShellShowOption::soColorCompressed); }
    void SetColorCompressed(bool pOn) { SetOption(TKivShellShowOption::soColorCompressed, pOn); }
    bool ColorEncrypted() const { return Option(TKivShellShowOption::soColorEncrypted); }
    void SetColorEncrypted(bool pOn) { SetOption(TKivShellShowOption::soColorEncrypted, pOn); }
    QString Filter() const { return fWayfold->Filter(); }
    void SetFilter(const QString& pFilter);
    bool ExpandOnSelected() const { return fExpandOnSelected; }
    void SetExpandOnSelected(bool pOn) { fExpandOnSelected = pOn; }
    bool ShowOverlayIcons() const { return fShowOverlayIcons; }
    void SetShowOverlayIcons(bool pOn) { fShowOverlayIcons = pOn; }
    bool CustomIcons() const { return fCustomIcons; }
    void SetCustomIcons(bool pOn) { fCustomIcons = pOn; }
    // Drops on a folder node go into it (a node the pointer rests on opens), and the selected
    // node can be dragged out. Hooks and effects: DragDrop().
    bool OleDragDrop() const { return fDragDrop->OleDragDrop(); }
    void SetOleDragDrop(bool pOn) { fDragDrop->SetOleDragDrop(pOn); }
    TKivViewDragDrop& DragDrop() const { return *fDragDrop; }
    bool RowSelect() const { return fRowSelect; }
    void SetRowSelect(bool pOn);
    TKivFileNameFormat FileNameFormat() const override { return fFileNameFormat; }
    void SetFileNameFormat(TKivFileNameFormat pFormat) { fFileNameFormat = pFormat; }

    // ---- IKivShellControl ----
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    void SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList) override;
    void SelectAll() override {}
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;
    bool GoUp() override;

    // How long a listing runs on the user-interface thread before the rest comes from a worker
    // (TWayfold::ListingBudget); tests list at once or always in the background.
    void SetListingBudget(std::chrono::milliseconds pBudget) { fListingBudget = pBudget; }

    // A node is being renamed: change notifications wait, and apply in their order once the
    // last rename ends.
    void BeginRename() { ++fIsRenaming; }
    void EndRename();

    // Whether a listing runs in the background for some node.
    bool Filling() const { return !fListings.empty(); }

    // ---- commands, the node's menu, new folders and renaming ----
    // (KivShellTreeCommands.cpp, KivShellTreeMenu.cpp, KivShellTreeRename.cpp)

    // No deleting, cutting, pasting or renaming, by key or from the menu.
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool pOn) { fReadOnly = pOn; }
    // The platform's entries of the node in its menu (off: only PopupMenu's, or none).
    bool ShellContextMenu() const { return fShellContextMenu; }
    void SetShellContextMenu(bool pOn) { fShellContextMenu = pOn; }
    bool ShowContextMenuOnTop() const { return fShowContextMenuOnTop; }
    void SetShowContextMenuOnTop(bool pOn) { fShowContextMenuOnTop = pOn; }
    // The application's entries of the node's menu; not owned.
    QMenu* PopupMenu() const { return fPopupMenu; }
    void SetPopupMenu(QMenu* pMenu) { fPopupMenu = pMenu; }
    // Before the node's menu shows: pHandled set keeps it from showing.
    std::function<void(TKivShellTree& pSender, const QPoint& pScreenPoint, bool& pHandled)>
        OnContextPopup;
    // A command of the node's menu is about to run: clear pExecute to stop it. Runs before the
    // tree's own handling of the command.
    TWayfold::TContextMenuSelectEvent OnContextMenuSelect;

    // Shows the menu of pNode (null: the selected node) at pScreenPoint and answers the verb
    // that ran ("" none, TShellContextMenu::kErrorVerb when the platform's menu failed).
    QString ShowContextMenu(const QPoint& pScreenPoint, TKivShellTreeNode* pNode = nullptr);
    // Makes a folder pFolderName (empty: the platform's "New folder", numbered while taken) in
    // the folder pPath names, selects it and, with pEditMode, opens its editor. Raises
    // EInvalidArgument for an empty pPath or one that names no folder; other failures show a
    // message box when ShowErrorMessages is on.
    void CreateDir(const QString& pPath, const QString& pFolderName, bool pEditMode);
    // Opens the rename editor on the selected node (false: read-only or nothing selected).
    bool EditSelected();
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // A rename runs on a worker (a slow folder) and its node shows the new name meanwhile.
    bool RenamePending() const { return fRenameOnWorker; }
    // Nodes cut to the clipboard are drawn dimmed until a paste, Esc or another clipboard.
    bool HasCutMarks() const { return fCutMarks > 0; }
    void RemoveCutMarks();
    // The refresh of Quick access after an unpin waits this long, so the platform has written
    // the bookmarks the folder is read from.
    static constexpr int kUnpinRefreshDelayMs = 300;

    // ---- check boxes (KivShellTreeCheckBoxes.cpp) ----
    // A node's box shows whether its folder is checked in the link's selection list, or holds
    // checked items (grayed). The states are worked out on workers (one TCheckBoxWorkItem per
    // node) and shown together once per frame; a node shows its parent's state until its own
    // comes.
    // A node that had a state and now has another.
    std::function<void(TKivShellTree& pSender, TKivShellTreeNode& pNode,
                       TKivSelectionState pState)>
        OnTreeNodeCheckStateChanged;
    bool Checkboxes() const { return fCheckboxes; }
    // Boxes need a link: without one they stay (or switch themselves) off.
    void SetCheckboxes(bool pOn);
    // The node's state; one not known yet is read from the selection list (a look-up, no disk)
    // and kept. A root's comes from a worker (the root rule asks the mounts): until then, none.
    TKivSelectionState CheckState(TKivShellTreeNode& pNode);
    void SetCheckState(TKivShellTreeNode& pNode, TKivSelectionState pState);
    bool Checked(TKivShellTreeNode& pNode)
    {
        return CheckState(pNode) == TKivSelectionState::ssChecked;
    }
    // Checks or unchecks the node's folder in the selection list (with a link, for a node that
    // is not disabled); the node shows it at once, its descendants once the workers answer.
    void SetChecked(TKivShellTreeNode& pNode, bool pChecked);
    // Space: toggles the selected node's mark; false when the key is not the boxes' own.
    bool HandleCheckBoxKey(const QKeyEvent& pEvent);
    // The questions asked of the workers (tests count them); how long answers gather (tests: 0).
    const TKivCheckStateQueue& CheckStateQueue() const { return *fCheckStates; }
    // Nodes are still being walked or their states asked after a change.
    bool CheckStatesPending() const
    {
        return !fCheckRefresh.empty() || !fCheckStates->AllAnswered();
    }
    void SetCheckStateFrame(int pMilliseconds);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void currentChanged(const QModelIndex& pCurrent, const QModelIndex& pPrevious) override;
    // Chords run their commands before the view's own keys (its Ctrl+C copies the text, its *
    // expands everything loaded).
    void keyPressEvent(QKeyEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    class TNodeViewer;
    struct TListingState;

    // ---- IKivDragDropView (KivShellTreeDragDrop.cpp) ----
    QWidget& DragDropWidget() override { return *this; }
    std::vector<QAbstractItemView*> DragDropViews() const override;
    QAbstractItemView& ActiveDragDropView() const override;
    TKivDropSpot DropSpotAt(QPoint pPoint) override;
    void AddDragItems(IItemIdListCollection& pFiles) override;
    void MarkDropSpot(const QModelIndex& pIndex) override;
    void DragHover(const QModelIndex& pIndex) override;
    void Dropped(const QStringList& pFiles, const QString& pDestination,
                 TKivDropEffect pEffect) override;
    void Dragged(const QStringList& pFiles, TKivDropEffect pEffect) override;

    // ---- IKivShellTreeSource ----
    bool CanFill(const TKivShellTreeNode& pNode) override;
    void Fill(TKivShellTreeNode& pNode) override;
    void InitializeNode(TKivShellTreeNode& pNode) override;

    bool Option(TKivShellShowOption pOption) const { return fShowOptions.Contains(pOption); }
    void SetOption(TKivShellShowOption pOption, bool pOn);
    TNotificationEvents TreeEvents() const;
    void CreateWindowOnce();

    // ---- nodes (KivShellTree.cpp) ----
    // What making the children of one folder needs to know once.
    struct TChildContext
    {
        pf::IShellFolderPtr Folder;
        bool Desktop = false;
        // The parent, asked whether it is the Links folder only for hidden objects (naming a
        // special folder resolves the whole path).
        IItemIdListPtr Parent;
        mutable std::optional<bool> Links;
        bool InLinks() const
        {
            if (!Links)
                Links = !Desktop && Parent && Parent->IsSpecialFolder(TKivShellFolder::SF_LINKS);
            return *Links;
        }
        // The filter lets everything through.
        bool AllMatch = true;
    };
    // pFolder: the parent's folder when the caller has it bound (else pSource's).
    TChildContext ChildContext(const TKivShellTreeNode& pParent, TWayfold& pSource,
                               pf::IShellFolderPtr pFolder = {}) const;
    // A node for the current object of pSource in pParent's folder, when it is shown; null
    // otherwise (not shown, OnAddFolder refused it).
    std::unique_ptr<TKivShellTreeNode> MakeChild(TKivShellTreeNode& pParent,
                                                 const TChildContext& pContext,
                                                 TWayfold& pSource, bool pSticky);
    bool IsShown(const TChildContext& pContext, TWayfold& pSource,
                 std::uint32_t pAttributes) const;
    std::uint64_t NameKeyOf(const pf::IShellFolderPtr& pFolder, const TKivItemBytes& pItem) const;
    // The parent's folder bound (null when it cannot be).
    pf::IShellFolderPtr FolderOf(const TKivShellTreeNode& pNode) const;
    void InitializeNode(TKivShellTreeNode& pNode, bool pFull);
    void NodeInfo(TKivShellTreeNode& pNode, int pNormal, int pSelected, int pOverlay,
                  bool pSubFoldersAsked, bool pHasSubFolders);
    void SetButton(TKivShellTreeNode& pNode, bool pOn);
    // The selected node is pNode (unless pBelowOnly) or lies below it.
    bool SelectionWithin(const TKivShellTreeNode& pNode, bool pBelowOnly) const;
    // A folder no longer shown open forgets its listing, its children and their watches; it
    // keeps its button and is listed afresh when next expanded.
    void ForgetChildren(TKivShellTreeNode& pNode);
    // Puts the children in pOrder (none: by asking the folder), with OnSort around it.
    void ApplySort(TKivShellTreeNode& pNode, const std::optional<std::vector<int>>& pOrder);
    void DeleteNode(TKivShellTreeNode& pNode);
    // The children in the folder's order.
    TKivShellTreeModel::TLess ChildOrder(const TKivShellTreeNode& pParent) const;
    void SelectionChangeDone();
    void ShowSelectedFolder();
    void UnwatchBelow(TKivShellTreeNode& pNode);

    // ---- listings (KivShellTreeFill.cpp) ----
    // Lists the node's children; pReconcile keeps the children there and drops those the
    // listing no longer brings.
    void StartFill(TKivShellTreeNode& pNode, bool pReconcile = false);
    // The child already there for a new node's object; null when none.
    TKivShellTreeNode* FindTwin(const TKivShellTreeNode& pParent, const TKivShellTreeNode& pNew) const;
    // What background listings brought is queued, and taken a few milliseconds' worth per
    // turn of the event loop, however many listings run at once.
    void QueueArrival(const TWayfold* pListing, std::vector<pf::IdListBytes> pItems, bool pDone);
    void TakeArrivals();
    void TakeDeferredFills();
    void DropArrivals(const TWayfold* pListing);
    void AsyncSlice(TWayfold* pListing, std::vector<pf::IdListBytes>& pItems);
    void ListingDone(TKivShellTreeNode& pNode);
    void StopListing(TKivShellTreeNode& pNode);
    TKivShellTreeNode* NodeOfListing(const TWayfold* pListing) const;
    // The children's order by the folder's keys (pItems relative to pFolder); none when the
    // folder has no keys for them. Any thread.
    static std::optional<std::vector<int>> OrderByKeys(const pf::IShellFolderPtr& pFolder,
                                                       const std::vector<TKivItemBytes>& pItems);
    void ResortOnWorker(TKivShellTreeNode& pNode);
    void Watch(TKivShellTreeNode& pNode);
    void Unwatch(TKivShellTreeNode& pNode);
    void Collapsed(const QModelIndex& pIndex);
    void ExpandNextLevel(TKivShellTreeNode& pNode);

    // ---- roots (KivShellTreeRoots.cpp) ----
    std::vector<IItemIdListPtr> AutoRoots() const;
    void AddGaps();

    // ---- locating (KivShellTreeLocate.cpp) ----
    TKivShellTreeNode* Locate(const IItemIdListPtr& pList, TLocateMode pMode, int pDepth);
    // Adds a child for pList below pParent (sticky when asked); null when it is not shown. The
    // caller looked for one first.
    TKivShellTreeNode* AddChildFor(TKivShellTreeNode& pParent, const IItemIdListPtr& pList,
                                   bool pSticky);
    TKivShellTreeNode* ChildFor(const TKivShellTreeNode& pParent, const IItemIdListPtr& pList) const;
    void ApplyMode(TKivShellTreeNode& pNode, TLocateMode pMode);
    void GoToParsedPath(const IItemIdListPtr& pTarget);

    // ---- changes (KivShellTreeChanges.cpp) ----
    void Notified(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                  const IItemIdListPtr& pItem2);
    void HandleNotification(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                            const IItemIdListPtr& pItem2);
    void Renamed(const IItemIdListPtr& pOld, const IItemIdListPtr& pNew);
    // The node was renamed in place to pNew: it and its loaded descendants take the new lists,
    // their watches follow, it goes to its place among its siblings.
    void TakeNewName(TKivShellTreeNode& pNode, const IItemIdListPtr& pNew);
    // Notifications are applied in their order a few milliseconds per turn of the event loop.
    void TakeNotifications();

    // ---- commands (KivShellTreeCommands.cpp) ----
    // The key's command; false for a key that is no chord here.
    bool CommandKey(QKeyEvent& pEvent);
    // The folder component's check, after the cut marks went for the clipboard's commands.
    void BeforeCommand(TBeforeCommandEventArgs& pArgs);
    bool AllowCommand(const TShellCommand& pCommand, TCommandSource pSource,
                      const IItemIdListPtr& pItem);
    bool RunOnSelected(const TShellCommand& pCommand, TCommandSource pSource);
    // What follows a command that ran on pNode: a delete removes the node when no
    // notification will, a cut marks it, a paste refreshes; each is reported.
    void CommandDone(TShellAction pAction, TKivShellTreeNode& pNode,
                     const TClipboardTransfer& pPasted);
    void MarkCut(TKivShellTreeNode& pNode);
    void ClipboardChanged();
    // CreateDir once its parent is a list.
    void CreateDirIn(const IItemIdListPtr& pParent, const QString& pFolderName, bool pEditMode);
    void ShowError(const QString& pText);
    // Opens the rename editor on pNode (false: read-only).
    bool EditNode(TKivShellTreeNode& pNode);
    // OnOperation, and the link's selection list hears of a rename.
    void ReportOperation(TKivShellOperations pOperations, const QStringList& pFiles,
                         const QString& pDestination);
    // The node of Quick access (a root), null when the tree shows none.
    TKivShellTreeNode* QuickAccessNode() const;
    bool InQuickAccess(const TKivShellTreeNode& pNode) const;

    // ---- the node's menu (KivShellTreeMenu.cpp) ----
    // The folder component's OnContextMenuSelect while a menu of the tree shows.
    void ContextMenuSelect(TWayfold& pSender, const QString& pCommand, bool& pExecute);
    void RefreshQuickAccessLater();

    // ---- renaming (KivShellTreeRename.cpp) ----
    // The editor closed with pText on pIndex's node.
    void RenameNode(const QModelIndex& pIndex, const QString& pText);
    // The platform's answer for the node at pIndex (gone: nothing to show): the node takes the
    // new item, or shows its old text again. Ends the rename.
    void RenameDone(const QPersistentModelIndex& pIndex, const QString& pOldText,
                    const IItemIdListPtr& pFolder, const TKivRenameResult& pResult);

    bool fReadOnly = false;
    bool fShellContextMenu = true;
    bool fShowContextMenuOnTop = false;
    QPointer<QMenu> fPopupMenu;
    // The node whose menu shows (under the pointer, or the selected one from the keyboard); the
    // menu runs its own event loop, in which a notification may remove the node.
    QPersistentModelIndex fMenuIndex;
    int fCutMarks = 0;
    QMetaObject::Connection fClipboardWatch;
    // The tree sets the clipboard itself: its own change keeps the mark it just made.
    bool fSettingClipboard = false;
    // The refresh after an unpin, cancelled by the next one (one due after the tree went finds
    // nobody).
    CancellationToken fUnpinRefresh;
    // The node a rename on a worker is under way for: found again by its index when the answer
    // comes (invalid when the node went meanwhile).
    QPersistentModelIndex fRenameIndex;
    bool fRenameOnWorker = false;
    // The new item of the tree's own rename: its notification changes nothing, and is dropped.
    IItemIdListPtr fOwnRenameEcho;

    // ---- check boxes (KivShellTreeCheckBoxes.cpp) ----
    void MakeCheckBoxParts(int pFrameMs);
    // The link changed: boxes follow its selection list, or go without one.
    void CheckBoxesRelinked();
    // A node drawn for the first time (pFull: made again) asks for its state.
    void CheckBoxNodeInitialized(TKivShellTreeNode& pNode, bool pFull);
    void AskCheckState(TKivShellTreeNode& pNode);
    // The selection list changed: every loaded node with an image asks again; the others
    // forget their state and show their parent's until drawn. The nodes are walked a few
    // milliseconds per turn of the event loop (a folder may hold 10k loaded nodes).
    void RefreshCheckStates();
    void RefreshCheckStatesSlice();
    void CheckStatesArrived(const TKivCheckStateQueue::TAnswers& pAnswers);
    bool IsCheckRoot(const TKivShellTreeNode& pNode) const;
    bool CheckBoxClicked(const QMouseEvent& pEvent);
    void CheckUnreachable(const QString& pPath);

    std::unique_ptr<TKivShellTreeModel> fModel;
    // The folder FolderOf bound last, with the list it was bound for.
    mutable std::pair<IItemIdListPtr, pf::IShellFolderPtr> fFolderCache;
    TKivListItemDelegate* fDelegate = nullptr;
    std::unique_ptr<TWayfold> fWayfold;
    std::unique_ptr<TKivViewDragDrop> fDragDrop;
    std::unique_ptr<TKivShellChangeNotifier> fNotifier;
    std::shared_ptr<TNodeViewer> fNodeViewer;
    IKivShellHistoryPtr fHistory;
    TKivShellLink* fShellLink = nullptr;
    CancellationToken fPathLookup;
    bool fPathPending = false;

    std::vector<IItemIdListPtr> fRoots;
    IItemIdListPtr fFirstLevelRoot;
    IItemIdListPtr fInitialSelection;
    TMultipleRoots fMultipleRoots = TMultipleRoots::mrAuto;
    QString fRootedAtFileSystemFolder;
    bool fSingleSpacedRoots = false;
    TKivShellShowOptions fShowOptions;
    TKivFileNameFormat fFileNameFormat = TKivFileNameFormat::Auto;
    bool fInitialized = false;
    bool fAutomaticRefresh = true;
    bool fExpandOnSelected = false;
    bool fShowOverlayIcons = true;
    bool fCustomIcons = true;
    bool fRowSelect = false;
    bool fIsMoving = false;
    int fIsRenaming = 0;
    bool fDestroying = false;
    int fChangeDelay = 200;
    std::chrono::milliseconds fListingBudget = TWayfold::kDefaultListingBudget;
    // A folder being located for selection: the listings on its way share one budget, and
    // those that do not fit go on in the background while the way goes on with sticky nodes.
    QElapsedTimer fLocateClock;
    // The delay of the selection change under way: 0 while the program selects.
    bool fSelectingByProgram = false;
    QTimer fChangeTimer;
    IItemIdListPtr fLastSelected;
    struct TArrival
    {
        const TWayfold* Listing = nullptr;
        std::vector<pf::IdListBytes> Items;
        std::size_t Next = 0;
        // The listing's end: its node sorts its children.
        bool Done = false;
    };
    std::deque<TArrival> fArrivals;
    // Listings of folders on the way to a selected one that did not fit its budget.
    std::deque<std::pair<ICancellationIndicatorPtr, TKivShellTreeNode*>> fDeferredFills;
    QTimer fDeferredFillsTimer;
    QTimer fArrivalsTimer;
    // Background listings by their folder component.
    std::unordered_map<const TWayfold*, TKivShellTreeNode*> fListings;
    // Notifications to apply, in their order (held while a rename is under way).
    struct THeld
    {
        TNotificationEvent Event;
        IItemIdListPtr Item1;
        IItemIdListPtr Item2;
    };
    std::deque<THeld> fNotifications;
    // The new nodes of one turn's notifications, by parent: added at its end together, then
    // put in order once.
    struct TAddBatch
    {
        TKivShellTreeNode* Parent = nullptr;
        std::vector<std::unique_ptr<TKivShellTreeNode>> Nodes;
        QSet<std::uint64_t> Keys;
    };
    std::vector<TAddBatch> fAddBatches;
    bool fBatchingAdds = false;
    void FlushAdds();
    QTimer fNotificationsTimer;

    // ---- check boxes ----
    bool fCheckboxes = false;
    std::unique_ptr<TKivCheckStateQueue> fCheckStates;
    std::unique_ptr<TKivCheckMarkChanges> fCheckMarks;
    // Nodes still to walk after a change, each with its token: one that went is skipped.
    std::vector<std::pair<TKivShellTreeNode*, ICancellationIndicatorPtr>> fCheckRefresh;
    QTimer fCheckRefreshTimer;
};

} // namespace kiv
