#pragma once

// What the breadcrumb bar needs of the drop-down under a crumb's button: the bar owns one and
// opens it for a crumb; the drop-down lists the crumb folder's subfolders (and, under the first
// crumb or the overflow chevron, the crumbs the bar had to collapse) and tells the bar what the
// user picked. Threads: the user-interface thread only.

#include "core/base/KivShellTypes.h"

#include <QPoint>

#include <functional>
#include <vector>

namespace kiv {

class IBreadCrumbDropDown
{
public:
    virtual ~IBreadCrumbDropDown() = default;
    // Lists pFolder's subfolders; pOverflow (may be empty): the collapsed crumbs' lists, root
    // first.
    virtual void Popup(const QPoint& pGlobalTopLeft, const IItemIdListPtr& pFolder,
                       const std::vector<IItemIdListPtr>& pOverflow) = 0;
    virtual void Close() = 0;
    virtual bool IsVisible() const = 0;
    // What the subfolder list leaves out, as the bar says (set before each Popup).
    virtual void SetFileSystemOnly(bool pOnly) = 0;
    virtual void SetShowHidden(bool pShow) = 0;

    // Told when the user picks a folder (set by the bar).
    std::function<void(const IItemIdListPtr&)> OnItemClicked;
    // Told when the drop-down closes by itself (an empty folder, a click outside).
    std::function<void(bool pWasEmpty)> OnClosed;
    // Left or right (Qt::Key_Left, Qt::Key_Right) while no row is selected: the bar moves to
    // the neighbouring crumb's drop-down.
    std::function<void(int pKey)> OnSideKey;
};

} // namespace kiv
