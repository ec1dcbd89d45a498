#pragma once

// TKivShellBreadCrumbBar: the address bar of the explorer window. It shows the current folder as
// crumbs, one per ancestor below its root (the lists' parents: This PC › File System › home ›
// u; Network › host › share; a search folder as its query); a caption click goes there, a
// crumb's button opens the drop-down of its subfolders (IBreadCrumbDropDown), and typed text
// is parsed on the helper pool and gone to (a folder), opened (a file, a URL) or reported (an
// error, in a message box when ShowErrorMessages is set). It follows its component link.
//
// Ownership: a widget of Qt's parent tree; it owns its crumbs, its drop-down and its one editor
// (a child widget). It registers with its link and unregisters when the link is cleared or it is
// destroyed. Work it started (parsing typed text, the subfolder probe of the last crumb) is
// cancelled when the crumb or the bar goes.
// Threads: the user-interface thread only.

#include "core/base/KivSet.h"
#include "core/base/KivShellTypes.h"
#include "core/link/KivShellLink.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/threading/KivThreading.h"
#include "core/threading/ThreadingTypes.h"
#include "ui/navbar/BreadCrumbDropDown.h"
#include "ui/navbar/CustomBreadCrumbControl.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <stop_token>

namespace kiv {

class TBreadCrumbComboBox;
struct TBreadCrumbTarget;
class TBreadCrumbSplitter;
class TKivShellBreadCrumbBarRefreshButton;
class TKivShellHistoryPane;
class TKivShellSearchEdit;
class TKivShellBreadCrumbBar;

// A crumb that stands for a place of the namespace.
class TKivShellBreadCrumbItem final : public TBreadCrumbItem
{
public:
    using TBreadCrumbItem::TBreadCrumbItem;
    ~TKivShellBreadCrumbItem() override;

    // The last part of the absolute list.
    const IItemIdListPtr& RelativeItemIdList() const;
    const IItemIdListPtr& AbsoluteItemIdList() const { return fAbsoluteItemIdList; }
    void SetAbsoluteItemIdList(IItemIdListPtr pValue);
    // The absolute list's path; the caption without a list.
    QString Path() const;
    TKivShellFolder SpecialFolder() const;
    // Cancelled when the crumb goes: work for it stops delivering.
    CancellationToken& Cancellation() { return fCancellationToken; }

private:
    mutable IItemIdListPtr fRelativeItemIdList;
    IItemIdListPtr fAbsoluteItemIdList;
    CancellationToken fCancellationToken;
};

using TKivShellBreadCrumbBarPanes = TSet<TKivShellBreadCrumbBarPane>;

class TKivShellBreadCrumbBar final
    : public TCustomBreadCrumbControl
    , public IKivShellControl
{
    Q_OBJECT

public:
    using TAddItemEvent =
        std::function<void(TKivShellBreadCrumbBar& pSender, TKivShellBreadCrumbItem& pItem)>;
    using TMenuItemClickEvent =
        std::function<void(TKivShellBreadCrumbBar& pSender, TBreadCrumbItem* pItem)>;

    explicit TKivShellBreadCrumbBar(QWidget* pParent = nullptr);
    ~TKivShellBreadCrumbBar() override;

    TAddItemEvent OnAddItem;
    // A folder was chosen in a crumb's drop-down.
    TMenuItemClickEvent OnMenuItemClick;

    // The current folder; setting it navigates.
    const IItemIdListPtr& AbsoluteItemIdList() const { return fAbsoluteItemIdList; }
    void SetAbsoluteItemIdList(const IItemIdListPtr& pValue) { NavigateTo(pValue); }
    void Select(const IItemIdListPtr& pItemIdList) { NavigateTo(pItemIdList); }
    // Builds the crumbs of the current folder anew.
    void FullRefresh();
    // Fills the editor's list: each text with its placeholders expanded and without surrounding
    // double quotes is a place; pClear removes the entries there were first.
    void SetCustomDropDownList(const QStringList& pFolders, bool pClear);

    // The current folder as a special folder (for an ordinary folder what its list says of it:
    // no special one); setting it navigates there.
    TKivShellFolder SpecialFolder() const;
    void SetSpecialFolder(TKivShellFolder pFolder);

    const IItemIdListPtr& RootedAtItemIdList() const { return fRootedAtItemIdList; }
    // Raises EWayfoldError for a missing, invalid or non-folder list.
    void SetRootedAtItemIdList(const IItemIdListPtr& pValue);
    // SF_UNKNOWN, SF_INVALID and SF_FILESYSTEMFOLDER are ignored.
    void SetRootedAt(TKivShellFolder pFolder);

    // The drop-down under the crumbs' buttons; none: the buttons do nothing.
    void SetDropDown(std::unique_ptr<IBreadCrumbDropDown> pDropDown);
    IBreadCrumbDropDown* DropDown() const { return fDropDownMenu.get(); }
    TBreadCrumbItem* DropDownItem() const { return TCustomBreadCrumbControl::DropDownItem(); }
    void CloseMenu() override;

    bool OpenFilesExternally() const { return fOpenFilesExternally; }
    void SetOpenFilesExternally(bool pValue) { fOpenFilesExternally = pValue; }
    bool FileSystemOnly() const { return fFileSystemOnly; }
    void SetFileSystemOnly(bool pValue);
    bool ShowHidden() const { return fShowHidden; }
    void SetShowHidden(bool pValue) { fShowHidden = pValue; }
    // Follows renamed and deleted folders of the row and new subfolders of the current one.
    bool AutomaticRefresh() const { return fAutomaticRefresh; }
    void SetAutomaticRefresh(bool pValue);
    TKivShellBreadCrumbBarPanes VisiblePanes() const { return fVisiblePanes; }
    // Makes and frees the panes at the bar's ends: the history pane at the left, the refresh
    // button and the search box at the right. They follow the bar's link.
    void SetVisiblePanes(TKivShellBreadCrumbBarPanes pValue);
    // Back, forward, recent locations and up at the left end; null without bpHistory.
    TKivShellHistoryPane* HistoryPane() const { return fHistoryPane; }
    // The square button right of the crumbs; null without bpRefreshButton.
    TKivShellBreadCrumbBarRefreshButton* RefreshButton() const { return fRefreshButton; }
    // What the refresh button's click does in place of refreshing the link.
    using TRefreshClickEvent = std::function<void(TKivShellBreadCrumbBarRefreshButton& pSender)>;
    void SetOnRefreshClick(TRefreshClickEvent pHandler);
    // The search box at the right end; null without bpSearchEdit.
    TKivShellSearchEdit* SearchEdit() const { return fSearchEdit; }
    QRect ClientArea() const override;
    // Where typed text is parsed and subfolders are looked for (default: the helper pool, where
    // a place that does not answer holds only that pool's worker).
    void SetThreadPool(IWorkerThreadPoolPtr pPool);
    // The item of the crumb at pIndex.
    TKivShellBreadCrumbItem& Item(int pIndex) const;

    // As high as its editor, so that edit mode does not move anything.
    QSize sizeHint() const override;

    // ---- IKivShellControl ----
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    // A folder of a place outside the root (Home › x with the root This PC) is also a folder of
    // the file system below it: parsed again by its path on a worker, it is shown under the root.
    void FollowOutsideRoot(const IItemIdListPtr& pFolderList);
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void SelectAll() override {}
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;
    bool GoUp() override { return false; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    std::unique_ptr<TBreadCrumbItem> CreateItem() override;
    IBreadCrumbEditor* GetEditor() override;
    QString GetEditText() override;
    QString TranslateEditText(const QString& pText) override;
    bool ApplyEditText(const QString& pText) override;
    void CancelApply() override;
    void DoDropDown(TBreadCrumbItem& pItem) override;
    void DoItemClick(TBreadCrumbItem& pItem, bool pButton, bool pClicked) override;

private:
    void NavigateTo(const IItemIdListPtr& pList);
    void AddItem(const IItemIdListPtr& pList, bool pWithCaption);
    void ProbeSubFolders(TKivShellBreadCrumbItem& pItem);
    // Runs pFind on a worker and acts on its answer, unless Escape abandoned the apply first.
    void FindTarget(const QString& pText,
                    std::function<TBreadCrumbTarget(const std::stop_token& pStop)> pFind);
    void TextParsed(const QString& pText, const TBreadCrumbTarget& pTarget);
    void DropDownClosed(bool pWasEmpty);
    void DropDownItemClicked(const IItemIdListPtr& pFolder);
    void WatchCrumbs();
    void FolderNotified(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                        const IItemIdListPtr& pItem2);
    void FolderRenamed(const IItemIdListPtr& pOldName, const IItemIdListPtr& pNewName);
    void PlacePanes();

    IItemIdListPtr fRootedAtItemIdList;
    std::unique_ptr<IBreadCrumbDropDown> fDropDownMenu;
    TKivShellBreadCrumbBarPanes fVisiblePanes;
    IItemIdListPtr fAbsoluteItemIdList;
    TKivShellLink* fShellLink = nullptr;
    std::unique_ptr<TKivShellChangeNotifier> fShellChangeNotifier;
    TBreadCrumbComboBox* fCachedEditor = nullptr;
    TKivShellHistoryPane* fHistoryPane = nullptr;
    TKivShellBreadCrumbBarRefreshButton* fRefreshButton = nullptr;
    TRefreshClickEvent fOnRefreshClick;
    TKivShellSearchEdit* fSearchEdit = nullptr;
    TBreadCrumbSplitter* fSearchEditSplitter = nullptr;
    // 200 pixels: a query of a few words shows whole.
    int fSearchEditWidth = 200;
    bool fShowHidden = false;
    bool fOpenFilesExternally = true;
    bool fFileSystemOnly = false;
    bool fAutomaticRefresh = true;
    bool fProbePending = false;
    QTimer fWatchTimer;
    CancellationToken fApplyWork;
    // Finding a folder outside the root under its path (FollowOutsideRoot).
    CancellationToken fOutsideRootWork;
    IWorkerThreadPoolPtr fThreadPool;
};

} // namespace kiv
