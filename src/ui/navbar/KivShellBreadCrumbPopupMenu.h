#pragma once

// TKivShellBreadCrumbPopupMenu is the drop-down under a crumb's button of the breadcrumb bar: a
// pop-up window that lists the crumb folder's subfolders and, under the first crumb or the
// overflow chevron, above them the crumbs the bar had to collapse and the root. Picking a row
// takes every control of the shell link there.
//
// It opens at once: the subfolders are listed as the shell list lists any folder, the first
// ones now and the rest in the background, "Working on it..." showing meanwhile, so a slow or
// dead mount never holds the user-interface thread; such a drop-down stays open until the user
// closes it. A folder without subfolders closes it (OnClosed(true)). Both lists are at most
// DropDownCount rows high and scroll beyond; Up and Down cross from one list to the other.
//
// Made a child of the bar (its parent widget), it behaves as part of it: being a pop-up it takes
// every move of the pointer while open, and hands those over the bar on to the bar, so that
// hovering another crumb switches drop-downs; closing (a click outside, Escape, a choice) gives
// the keys back to the bar.
//
// Ownership: owned by the bar (a widget of its parent tree, or held by it); it registers with
// its link and unregisters when the link is cleared or it is destroyed. Threads: the
// user-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/link/KivShellLink.h"
#include "ui/navbar/BreadCrumbDropDown.h"
#include "ui/navbar/NavBarShellControl.h"

#include <QWidget>

#include <functional>
#include <vector>

class QStandardItemModel;
class QTreeView;
class QAbstractItemView;

namespace kiv {

class TKivShellList;

class TKivShellBreadCrumbPopupMenu final
    : public QWidget
    , public IBreadCrumbDropDown
    , public TKivNavBarShellControl
{
public:
    static constexpr int kDefaultDropDownCount = 18;
    static constexpr int kMinDropDownCount = 2;

    explicit TKivShellBreadCrumbPopupMenu(QWidget* pParent = nullptr);
    ~TKivShellBreadCrumbPopupMenu() override;

    // Rows either list shows before it scrolls (at least kMinDropDownCount).
    int DropDownCount() const { return fDropDownCount; }
    void SetDropDownCount(int pCount);
    bool FileSystemOnly() const;
    void SetFileSystemOnly(bool pOnly) override;
    bool ShowHidden() const;
    void SetShowHidden(bool pShow) override;
    // The subfolder rows listed so far.
    int ItemCount() const;
    // The folder whose subfolders are listed.
    const IItemIdListPtr& SelectedFolderIdList() const { return fSelectedFolder; }

    QTreeView& OverflowList() const { return *fOverflowedItems; }
    TKivShellList& ShellList() const { return *fShellList; }

    // ---- IBreadCrumbDropDown ----
    void Popup(const QPoint& pGlobalTopLeft, const IItemIdListPtr& pFolder,
               const std::vector<IItemIdListPtr>& pOverflow) override;
    void Close() override;
    bool IsVisible() const override { return isVisible(); }

    // ---- IKivShellControl ----
    // The folder on the current path is drawn bold in the subfolders.
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;

protected:
    void ShellLinkChanged() override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    void FillOverflow(const std::vector<IItemIdListPtr>& pOverflow);
    // Heights for the rows there are now (and the waiting text), within the screen.
    void FitToRows();
    // The listing is done: an empty folder closes the drop-down; the row on the current path
    // turns bold.
    void Listed();
    void MarkCurrentPathRow();
    // Enter or a click on a row of pView: its folder is chosen.
    void ChooseRow(QAbstractItemView& pView);
    // Up / Down at the edge of pView: the other list's last / first row; true when it moved.
    bool CrossLists(QAbstractItemView& pView, bool pUp);
    bool HandleKey(QAbstractItemView& pView, int pKey);
    IItemIdListPtr RowFolder(QAbstractItemView& pView, int pRow) const;
    QAbstractItemView& SubfolderView() const;

    QTreeView* fOverflowedItems;
    QStandardItemModel* fOverflowModel;
    TKivShellList* fShellList;
    std::vector<IItemIdListPtr> fOverflowLists;
    IItemIdListPtr fSelectedFolder;
    IItemIdListPtr fCurrentFolderIdList;
    int fDropDownCount = kDefaultDropDownCount;
    QPoint fTopLeft;
    // The subfolder rows the window was last sized for.
    int fFittedRows = 0;
    // Set while Close or a choice hides the window: only a hide by itself is reported.
    bool fClosing = false;
    // Set while Popup points the list at the folder.
    bool fOpening = false;
    // The listing of the folder shown is complete.
    bool fPopulated = false;
};

} // namespace kiv
