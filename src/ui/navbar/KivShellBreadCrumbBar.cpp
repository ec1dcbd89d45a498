/*
 * Shows the current shell location as a row of crumbs, one per ancestor folder from a root down to
 * the current folder, and keeps that row in step with navigation, folder change notifications and
 * typed text. Every navigation path (NavigateTo, ChangeFolder, crumb and drop-down clicks,
 * renames, deletions) sets fAbsoluteItemIdList and calls FullRefresh. FullRefresh rebuilds the
 * crumbs, queues a subfolder probe for the last crumb and restarts the timer that re-registers the
 * folder watches. Slow work runs on the worker pool under a cancellation token and hands its
 * result to a completion callback: probing subfolders, parsing paths outside the root and
 * resolving typed text. Optional panes are made or freed by SetVisiblePanes and laid out around
 * the crumb area by PlacePanes and ClientArea.
 */
#include "KivShellBreadCrumbBar.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "ui/navbar/BreadCrumbComboBox.h"
#include "ui/navbar/BreadCrumbEditText.h"
#include "ui/navbar/BreadCrumbSplitter.h"
#include "ui/navbar/BreadCrumbTarget.h"
#include "ui/navbar/KivShellBreadCrumbBarRefreshButton.h"
#include "ui/navbar/KivShellHistoryPane.h"
#include "ui/navbar/KivShellSearchEdit.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>

namespace kiv {

namespace {

// The platform's "path not found": typed text that names nothing.
constexpr pf::HResult kPathNotFound = 3;
// The drop-down opens this far left of the crumb's right edge, and this much further right
// under the first crumb and the chevron (whose lists start at the root).
constexpr int kDropDownOffset = 48;
constexpr int kRootDropDownShift = 9;
// How long a row stays before its folders are watched.
constexpr std::chrono::milliseconds kWatchDelay{200};
// Only creation, deletion and renaming of folders matter to the row; these are the events
// FolderNotified acts on, used both for the view setup and for each watched crumb.
constexpr TNotificationEvents kWatchedEvents{TNotificationEvent::neFolderCreate,
                                             TNotificationEvent::neFolderDelete,
                                             TNotificationEvent::neFolderRename};

// Makes pPane, shown, when it is wanted and missing (true: it is new), or frees the one no
// longer wanted.
template <typename TPane> bool MakeOrFreePane(TPane*& pPane, bool pWanted, QWidget& pBar)
{
    // Nothing to do when presence already matches the wish: wanted and present, or unwanted and
    // absent.
    if (pWanted == (pPane != nullptr))
        return false;
    if (!pWanted) {
        // Deleting a Qt child widget also takes it off the bar; the pointer is reset so later
        // calls see the pane as missing.
        delete pPane;
        pPane = nullptr;
        return false;
    }
    // Parented to the bar; the caller wires up a new pane only when true comes back.
    pPane = new TPane(&pBar);
    pPane->show();
    return true;
}

} // namespace

// ---- the crumb ----

TKivShellBreadCrumbItem::~TKivShellBreadCrumbItem()
{
    // The ProbeSubFolders completion holds a raw pointer to this crumb, so its token is cancelled
    // before the crumb is gone.
    fCancellationToken.Cancel();
}

void TKivShellBreadCrumbItem::SetAbsoluteItemIdList(IItemIdListPtr pValue)
{
    fAbsoluteItemIdList = std::move(pValue);
    // Dropping the cached relative list makes RelativeItemIdList derive it again from the new
    // absolute list.
    fRelativeItemIdList.reset();
}

// A depth-0 list has no last part, so its relative list stays null; FolderRenamed appends these
// for the crumbs after a renamed one.
const IItemIdListPtr& TKivShellBreadCrumbItem::RelativeItemIdList() const
{
    // Made when asked: most crumbs never need theirs.
    if (!fRelativeItemIdList && fAbsoluteItemIdList && fAbsoluteItemIdList->Depth() > 0)
        fRelativeItemIdList = fAbsoluteItemIdList->GetLastPart();
    return fRelativeItemIdList;
}

QString TKivShellBreadCrumbItem::Path() const
{
    // A crumb without an id list answers with its caption.
    return fAbsoluteItemIdList ? fAbsoluteItemIdList->Path() : Caption();
}

TKivShellFolder TKivShellBreadCrumbItem::SpecialFolder() const
{
    return fAbsoluteItemIdList ? fAbsoluteItemIdList->SpecialFolder() : TKivShellFolder::SF_INVALID;
}

// ---- the bar ----

TKivShellBreadCrumbBar::TKivShellBreadCrumbBar(QWidget* pParent)
    : TCustomBreadCrumbControl(pParent)
    , fThreadPool(TItemIdListHelperThreadPool::Instance())
{
    // Rooted at the Desktop and showing the root itself, so the first FullRefresh builds a single
    // captioned crumb.
    fRootedAtItemIdList = TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_DESKTOP);
    fAbsoluteItemIdList = fRootedAtItemIdList;
    fWatchTimer.setSingleShot(true);
    fWatchTimer.setInterval(kWatchDelay);
    // When the watch timer fires, the folder watches are registered again for the row as it then
    // stands.
    connect(&fWatchTimer, &QTimer::timeout, this, [this] { Guarded([this] { WatchCrumbs(); }); });
    SetImages(TKivSystemImageList::GetInstance(TKivImageListSize::si_Small));
    // The editor is made now so sizeHint counts its height from the start.
    GetEditor();
    // The notifier must exist before FullRefresh, whose timer later fills it through WatchCrumbs;
    // its reports go to FolderNotified.
    fShellChangeNotifier = std::make_unique<TKivShellChangeNotifier>();
    fShellChangeNotifier->SetUpForView(
        kWatchedEvents,
        [this](TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
               const IItemIdListPtr& pItem2) { FolderNotified(pEvent, pItem1, pItem2); });
    FullRefresh();
}

TKivShellBreadCrumbBar::~TKivShellBreadCrumbBar()
{
    // Both pending works capture this in their completions and are cancelled before anything else
    // is torn down.
    fApplyWork.Cancel();
    fOutsideRootWork.Cancel();
    // Disabled before it is destroyed so no notification reaches FolderNotified during teardown.
    fShellChangeNotifier->SetEnabled(false);
    fShellChangeNotifier.reset();
    // The drop-down's callbacks capture this; they are cleared so none reaches the bar while its
    // members go.
    if (fDropDownMenu) {
        fDropDownMenu->OnClosed = nullptr;
        fDropDownMenu->OnItemClicked = nullptr;
        fDropDownMenu->OnSideKey = nullptr;
    }
    // Unlinking also passes a null link to each pane that still exists.
    SetShellLink(nullptr);
}

void TKivShellBreadCrumbBar::SetThreadPool(IWorkerThreadPoolPtr pPool)
{
    // A null pool falls back to the shared id-list helper pool the constructor uses.
    fThreadPool = pPool ? std::move(pPool) : TItemIdListHelperThreadPool::Instance();
}

TKivShellBreadCrumbItem& TKivShellBreadCrumbBar::Item(int pIndex) const
{
    // The cast relies on items being made by CreateItem, which makes the shell crumb type.
    return static_cast<TKivShellBreadCrumbItem&>(Items()[pIndex]);
}

std::unique_ptr<TBreadCrumbItem> TKivShellBreadCrumbBar::CreateItem()
{
    return std::make_unique<TKivShellBreadCrumbItem>(Items());
}

void TKivShellBreadCrumbBar::SetFileSystemOnly(bool pValue)
{
    if (fFileSystemOnly == pValue)
        return;
    fFileSystemOnly = pValue;
    // Rebuilds so the last crumb is probed again with the new filter.
    FullRefresh();
}

// ---- crumbs ----

void TKivShellBreadCrumbBar::FullRefresh()
{
    KIV_ASSERT_UI_THREAD();
    // The row is cleared first, so an invalid current folder or root leaves it empty.
    Items().Clear();
    const IItemIdListPtr current = fAbsoluteItemIdList;
    if (TItemIdListHelper::IsNullOrInvalid(current) ||
        TItemIdListHelper::IsNullOrInvalid(fRootedAtItemIdList))
        return;
    // The current folder is the root: one captioned crumb and nothing more.
    if (current->Equals(fRootedAtItemIdList, TItemIdListComparison::ilcExact)) {
        AddItem(current, true);
    } else {
        const int rootDepth = fRootedAtItemIdList->Depth();
        const bool desktopRoot = rootDepth == 0;
        // The Desktop itself is no crumb: the row starts with a button that lists it.
        if (desktopRoot)
            AddItem(fRootedAtItemIdList, false);
        // The current folder lies below the root (navigation made sure of it): its ancestors
        // down to the root's depth are the crumbs, the root's own one only when it has a name.
        std::deque<IItemIdListPtr> ancestors;
        try {
            // Example: Desktop root (depth 0) and a current folder of depth 3 give parents at
            // depths 2 and 1, each pushed to the front, so the row is the Desktop button, depth 1,
            // depth 2, current. With a depth-2 root and the same current folder only the depth-2
            // parent is added, and that is the root itself.
            const int lowest = desktopRoot ? 1 : rootDepth;
            IItemIdListPtr list = current;
            for (int depth = current->Depth() - 1; depth >= lowest; --depth) {
                list = list->GetParent();
                ancestors.push_front(list);
            }
        } catch (const EWayfoldError&) {
            // The crumbs found so far and the current folder still show.
        }
        for (const IItemIdListPtr& ancestor : ancestors)
            AddItem(ancestor, true);
        AddItem(current, true);
    }
    // A freshly built row has no open drop-down, so no button is left down.
    SetButtonDown(false);
    // Once per turn of the event loop: a burst of navigations probes its last row only.
    if (!fProbePending) {
        fProbePending = true;
        // The zero-delay shot runs after the current event and probes whatever crumb is last by
        // then, not necessarily the one built here.
        QTimer::singleShot(0, this, [this] {
            fProbePending = false;
            Guarded([this] {
                if (Items().Count() > 0)
                    ProbeSubFolders(Item(Items().Count() - 1));
            });
        });
    }
    // Watches once the row has stayed a while: registering one costs some 35 microseconds, a
    // row 60 deep 2 ms, which a burst of navigations (a key held down) would pay each time.
    fWatchTimer.start();
}

// FullRefresh passes false for the Desktop at the row's start, which shows without text.
void TKivShellBreadCrumbBar::AddItem(const IItemIdListPtr& pList, bool pWithCaption)
{
    if (!pList)
        throw EInvalidArgument(QStringLiteral("pItemIdList must not be null."));
    // Made through CreateItem so the object is the shell crumb type the cast below assumes.
    auto owned = CreateItem();
    auto& item = static_cast<TKivShellBreadCrumbItem&>(*owned);
    if (pWithCaption)
        item.SetCaption(pList->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder));
    item.SetAbsoluteItemIdList(pList);
    // Only the owning pointer moves; the crumb object stays put, so item still refers to it for
    // OnAddItem.
    Items().Add(std::move(owned));
    if (OnAddItem)
        OnAddItem(*this, item);
}

void TKivShellBreadCrumbBar::ProbeSubFolders(TKivShellBreadCrumbItem& pItem)
{
    // The button shows at once; a folder without subfolders loses it when the answer comes,
    // together with the folder's icon.
    struct TAnswer
    {
        // Defaults keep the button and give index -1 until the worker writes its answer.
        bool HasSubFolders = true;
        int IconIndex = -1;
    };
    const IItemIdListPtr list = pItem.AbsoluteItemIdList();
    // Copied now: the worker uses the filter as it stood when the probe was queued.
    const bool fileSystemOnly = fFileSystemOnly;
    // Shared by worker and completion, each holding a copy of the pointer, so the answer outlives
    // this call.
    auto answer = std::make_shared<TAnswer>();
    TKivShellBreadCrumbItem* item = &pItem;
    fThreadPool->AddWorkItem(
        TAsyncProcedure::Create(
            [list, fileSystemOnly, answer] {
                answer->HasSubFolders = TItemIdListHelper::HasSubFolders(list, fileSystemOnly);
                answer->IconIndex = TKivSystemImageList::GetIndexFromItemIdList(
                    list, TKivImageListSize::si_Small, false);
            },
            pItem.Cancellation().Token(),
            // The crumb's token is cancelled when it goes, so it still stands here.
            [item, answer] {
                Guarded([&] {
                    item->SetHasButton(answer->HasSubFolders);
                    item->SetImageIndex(answer->IconIndex);
                });
            }),
        TPriority::Normal);
}

// ---- change notification ----

void TKivShellBreadCrumbBar::SetAutomaticRefresh(bool pValue)
{
    fAutomaticRefresh = pValue;
    // Takes effect at once instead of waiting for the watch timer: off empties the notifier, on
    // registers the current row.
    WatchCrumbs();
}

void TKivShellBreadCrumbBar::WatchCrumbs()
{
    // Each crumb's folder on its own: a folder's parent reports its renaming and deletion, the
    // current folder its new subfolders. (A recursive watch of the whole namespace would cost
    // one watch per folder of every disk here.)
    fShellChangeNotifier->SetEnabled(false);
    // Cleared before re-adding so folders of an older row stop being watched.
    fShellChangeNotifier->Clear();
    // With automatic refresh off the notifier stays empty and disabled.
    if (!fAutomaticRefresh)
        return;
    for (int i = 0; i < Items().Count(); ++i) {
        const IItemIdListPtr& list = Item(i).AbsoluteItemIdList();
        // Crumbs whose list has an empty path are not watched.
        if (list && !list->Path().isEmpty())
            fShellChangeNotifier->AddItemIdList(list, false, kWatchedEvents);
    }
    // Enabled only when at least one folder was added.
    fShellChangeNotifier->SetEnabled(fShellChangeNotifier->Count() > 0);
}

void TKivShellBreadCrumbBar::FolderNotified(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                                            const IItemIdListPtr& pItem2)
{
    // Local copy of the current folder, since NavigateTo below replaces the member.
    const IItemIdListPtr current = fAbsoluteItemIdList;
    if (!pItem1 || !current)
        return;
    switch (pEvent) {
    case TNotificationEvent::neFolderCreate:
        // A new folder directly inside the current one: the last crumb gets its drop-down button
        // back, which a probe or an empty drop-down may have removed.
        if (pItem1->Depth() > 0 &&
            pItem1->GetParent()->Equals(current, TItemIdListComparison::ilcDisplay) &&
            Items().Last())
            Items().Last()->SetHasButton(true);
        break;
    case TNotificationEvent::neFolderDelete:
        // When IsParentOf places the deleted folder above the current one, the bar moves to the
        // deleted folder's parent; NavigateTo ignores that parent if it lies outside the root.
        if (pItem1->Depth() > 0 &&
            pItem1->IsParentOf(current, true, TItemIdListComparison::ilcDisplay))
            NavigateTo(pItem1->GetParent());
        break;
    case TNotificationEvent::neFolderRename:
        FolderRenamed(pItem1, pItem2);
        break;
    default:
        break;
    }
}

// Follows the first crumb matching the old name, moving to the same position under the new name.
void TKivShellBreadCrumbBar::FolderRenamed(const IItemIdListPtr& pOldName,
                                           const IItemIdListPtr& pNewName)
{
    if (!pNewName)
        return;
    for (int i = 0; i < Items().Count(); ++i) {
        const IItemIdListPtr& list = Item(i).AbsoluteItemIdList();
        if (!list || !list->Equals(pOldName, TItemIdListComparison::ilcDisplay))
            continue;
        // The same place under its new name: the later crumbs' names are unchanged.
        IItemIdListPtr renamed = pNewName;
        // Example: row A, B, C, D with B renamed to B2: renamed starts as B2's absolute list, then
        // C's and D's last parts are appended, giving B2/C/D.
        for (int later = i + 1; later < Items().Count(); ++later)
            renamed = renamed->Concat(Item(later).RelativeItemIdList());
        NavigateTo(renamed);
        // Only the first match is followed; NavigateTo rebuilds the row.
        return;
    }
}

// ---- navigation ----

void TKivShellBreadCrumbBar::NavigateTo(const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    if (TItemIdListHelper::IsNullOrInvalid(pList) ||
        TItemIdListHelper::IsNullOrInvalid(fRootedAtItemIdList))
        return;
    // Targets outside the root are dropped without error; ChangeFolder instead retries such a
    // target by its path.
    if (!fRootedAtItemIdList->IsParentOf(pList, true, TItemIdListComparison::ilcDisplay))
        return;
    // A linked view may refuse the move; the bar then stays where it was.
    if (fShellLink && !fShellLink->CanNavigate(this, pList))
        return;
    // Set before the handler runs so OnPathChanged sees the new target.
    fAbsoluteItemIdList = pList;
    if (OnPathChanged)
        OnPathChanged(*this);
    setAccessibleDescription(pList->Path());
    const bool isFolder = pList->IsFolder();
    // A file target: the link hears its parent as the path and the file as the last part. A
    // depth-0 list has no parent and is handled as a folder.
    IItemIdListPtr parent = !isFolder && pList->Depth() > 0 ? pList->GetParent() : nullptr;
    if (fShellLink) {
        if (parent) {
            fShellLink->PathChanged(this, parent);
            fShellLink->FileChanged(this, parent, pList->GetLastPart());
        } else {
            fShellLink->PathChanged(this, pList);
        }
    }
    // Replaced only after OnPathChanged and the link have seen the file itself; the row then shows
    // the file's folder.
    if (parent)
        fAbsoluteItemIdList = parent;
    FullRefresh();
}

void TKivShellBreadCrumbBar::DoItemClick(TBreadCrumbItem& pItem, bool pButton, bool pClicked)
{
    // Only a click on the caption navigates; the button part goes to the base class alone.
    if (!pButton && pClicked) {
        // After the mouse handling: the row of crumbs is rebuilt by the navigation.
        const IItemIdListPtr list =
            static_cast<TKivShellBreadCrumbItem&>(pItem).AbsoluteItemIdList();
        // The list is copied into the lambda because the rebuild destroys the crumb it came from.
        QTimer::singleShot(0, this, [this, list] { Guarded([&] { NavigateTo(list); }); });
    }
    TCustomBreadCrumbControl::DoItemClick(pItem, pButton, pClicked);
}

void TKivShellBreadCrumbBar::SetRootedAtItemIdList(const IItemIdListPtr& pValue)
{
    // Null, invalid and non-folder roots are refused with an error naming the bar and the path.
    if (TItemIdListHelper::IsNullOrInvalid(pValue) || !pValue->IsFolder())
        throw EWayfoldError(
            objectName() +
                QStringLiteral(" cannot be rooted at a file or non existing folder. "
                               "Path: ") +
                (pValue ? pValue->Path() : QString()),
            nullptr);
    fRootedAtItemIdList = pValue;
    // A current folder still under the new root is kept and only the row rebuilt; otherwise the
    // bar moves to the root itself.
    if (TItemIdListHelper::IsNullOrInvalid(fAbsoluteItemIdList) ||
        !pValue->IsParentOf(fAbsoluteItemIdList, true, TItemIdListComparison::ilcDisplay))
        NavigateTo(pValue);
    else
        FullRefresh();
}

TKivShellFolder TKivShellBreadCrumbBar::SpecialFolder() const
{
    return fAbsoluteItemIdList ? fAbsoluteItemIdList->SpecialFolder() : TKivShellFolder::SF_INVALID;
}

void TKivShellBreadCrumbBar::SetSpecialFolder(TKivShellFolder pFolder)
{
    NavigateTo(TKivItemIdList::CreateForSpecialFolder(pFolder));
}

void TKivShellBreadCrumbBar::SetRootedAt(TKivShellFolder pFolder)
{
    // These three values are ignored without error, unlike a bad list given to
    // SetRootedAtItemIdList.
    if (pFolder == TKivShellFolder::SF_UNKNOWN || pFolder == TKivShellFolder::SF_INVALID ||
        pFolder == TKivShellFolder::SF_FILESYSTEMFOLDER)
        return;
    SetRootedAtItemIdList(TKivItemIdList::CreateForSpecialFolder(pFolder));
}

// ---- the link ----

void TKivShellBreadCrumbBar::SetShellLink(TKivShellLink* pLink)
{
    // Each existing pane gets the same link; panes made later take it in SetVisiblePanes.
    RelinkShellControl(*this, fShellLink, pLink);
    if (fHistoryPane)
        fHistoryPane->SetShellLink(pLink);
    if (fRefreshButton)
        fRefreshButton->SetShellLink(pLink);
    if (fSearchEdit)
        fSearchEdit->SetShellLink(pLink);
}

// ---- panes ----

void TKivShellBreadCrumbBar::SetVisiblePanes(TKivShellBreadCrumbBarPanes pValue)
{
    fVisiblePanes = pValue;
    // A newly made history pane gets the current link; a freed one needs nothing.
    if (MakeOrFreePane(fHistoryPane, pValue.Contains(TKivShellBreadCrumbBarPane::bpHistory), *this))
        fHistoryPane->SetShellLink(fShellLink);
    if (MakeOrFreePane(fRefreshButton, pValue.Contains(TKivShellBreadCrumbBarPane::bpRefreshButton),
                       *this)) {
        // A fresh button knows no handler, so the stored one is attached along with the link.
        fRefreshButton->OnClick = fOnRefreshClick;
        fRefreshButton->SetShellLink(fShellLink);
    }
    const bool search = pValue.Contains(TKivShellBreadCrumbBarPane::bpSearchEdit);
    if (search && !fSearchEdit) {
        fSearchEditSplitter = new TBreadCrumbSplitter(this);
        // The search edit sits right of the splitter, so its width changes against the drag: width
        // 200 and delta -30 give 230. The result is kept between 0 and the bar's width less the
        // splitter's.
        fSearchEditSplitter->OnMoved = [this](int pDelta) {
            fSearchEditWidth = std::clamp(fSearchEditWidth - pDelta, 0,
                                          std::max(0, width() - TBreadCrumbSplitter::kWidth));
            PlacePanes();
        };
        fSearchEdit = new TKivShellSearchEdit(this);
        fSearchEdit->SetQuickSearch(true);
        fSearchEdit->SetShellLink(fShellLink);
        fSearchEditSplitter->show();
        fSearchEdit->show();
    } else if (!search && fSearchEdit) {
        // Splitter and edit are made and freed together, so checking fSearchEdit covers both.
        delete fSearchEdit;
        delete fSearchEditSplitter;
        fSearchEdit = nullptr;
        fSearchEditSplitter = nullptr;
    }
    // The crumb area changes with any pane, so the layout is redone every time.
    PlacePanes();
}

void TKivShellBreadCrumbBar::SetOnRefreshClick(TRefreshClickEvent pHandler)
{
    // Kept even without a button, so one made later picks it up.
    fOnRefreshClick = std::move(pHandler);
    if (fRefreshButton)
        fRefreshButton->OnClick = fOnRefreshClick;
}

void TKivShellBreadCrumbBar::PlacePanes()
{
    // As high as the bar; the pane makes itself as wide as its square buttons need.
    if (fHistoryPane)
        fHistoryPane->setGeometry(0, 0, fHistoryPane->width(), height());
    int right = width();
    if (fSearchEdit) {
        // The stored width is capped at half the bar only when shown: on a 600-wide bar a stored
        // 400 shows as 300 and stays 400 for a wider bar.
        const int width = std::min(fSearchEditWidth, std::max(0, this->width() / 2));
        fSearchEdit->setGeometry(this->width() - width, 0, width, height());
        fSearchEditSplitter->setGeometry(fSearchEdit->x() - TBreadCrumbSplitter::kWidth, 0,
                                         TBreadCrumbSplitter::kWidth, height());
        // The refresh button then ends at the splitter's left edge.
        right = fSearchEditSplitter->x();
    }
    // Square, at the right end of the crumbs.
    if (fRefreshButton)
        fRefreshButton->setGeometry(right - height(), 0, height(), height());
    // The editor covers the crumb area only while editing.
    if (fCachedEditor && EditMode())
        fCachedEditor->setGeometry(ClientArea());
    // The crumbs keep their place while the text is edited.
    if (!EditMode())
        LayoutItemsLater();
}

QRect TKivShellBreadCrumbBar::ClientArea() const
{
    // The crumb area lies between the history pane and the refresh button, or the splitter when
    // there is no button.
    QRect area = rect();
    if (fHistoryPane)
        area.setLeft(fHistoryPane->geometry().right() + 1);
    if (fRefreshButton)
        area.setRight(fRefreshButton->x() - 1);
    else if (fSearchEditSplitter)
        area.setRight(fSearchEditSplitter->x() - 1);
    return area;
}

void TKivShellBreadCrumbBar::resizeEvent(QResizeEvent* pEvent)
{
    TCustomBreadCrumbControl::resizeEvent(pEvent);
    // Panes follow the new size after the base class has handled it.
    PlacePanes();
}

void TKivShellBreadCrumbBar::ChangeFolder(const IItemIdListPtr& pFolderList)
{
    // An open edit closes without applying, and a pending outside-root parse is cancelled so an
    // older request cannot land after this one.
    EndEdit(false);
    fOutsideRootWork.Cancel();
    if (TItemIdListHelper::IsNullOrInvalid(pFolderList) ||
        TItemIdListHelper::IsNullOrInvalid(fRootedAtItemIdList))
        return;
    // A list outside the root may still name a place under it by path, which FollowOutsideRoot
    // tries on a worker.
    if (!fRootedAtItemIdList->IsParentOf(pFolderList, true, TItemIdListComparison::ilcDisplay)) {
        FollowOutsideRoot(pFolderList);
        return;
    }
    // Unlike NavigateTo, neither the link nor OnPathChanged is asked or told here.
    fAbsoluteItemIdList = pFolderList;
    FullRefresh();
}

void TKivShellBreadCrumbBar::FollowOutsideRoot(const IItemIdListPtr& pFolderList)
{
    const QString path = pFolderList->Path();
    // Only absolute paths are retried; anything else is dropped.
    if (!path.startsWith(u'/'))
        return;
    // Shared by worker and completion so the parsed list outlives this call.
    auto parsed = std::make_shared<IItemIdListPtr>();
    // A navigation meanwhile wins over the late answer.
    const IItemIdListPtr shown = fAbsoluteItemIdList;
    // Parsing asks the disk, which may be a mount that never answers.
    fThreadPool->AddWorkItem(
        TAsyncProcedure::Create(
            [path, parsed] { *parsed = TKivItemIdList::Parse(path); }, fOutsideRootWork.Token(),
            [this, parsed, shown] {
                Guarded([&] {
                    const IItemIdListPtr& list = *parsed;
                    // The answer is used only if the bar has not moved since, parsing gave a valid
                    // list and that list lies under the root.
                    if (fAbsoluteItemIdList != shown || TItemIdListHelper::IsNullOrInvalid(list) ||
                        !fRootedAtItemIdList->IsParentOf(list, true,
                                                         TItemIdListComparison::ilcDisplay))
                        return;
                    fAbsoluteItemIdList = list;
                    FullRefresh();
                });
            }),
        TPriority::Normal);
}

void TKivShellBreadCrumbBar::Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr&)
{
    // Only a full refresh rebuilds the row; other levels and the item list are ignored.
    if (pRefreshLevel == TRefreshLevel::rfFull)
        FullRefresh();
}

// ---- the drop-down ----

void TKivShellBreadCrumbBar::SetDropDown(std::unique_ptr<IBreadCrumbDropDown> pDropDown)
{
    // Any old menu is closed before it is replaced.
    if (fDropDownMenu)
        fDropDownMenu->Close();
    fDropDownMenu = std::move(pDropDown);
    if (!fDropDownMenu)
        return;
    // These callbacks capture this; the destructor clears them.
    fDropDownMenu->OnItemClicked = [this](const IItemIdListPtr& pFolder) {
        Guarded([&] { DropDownItemClicked(pFolder); });
    };
    fDropDownMenu->OnClosed = [this](bool pWasEmpty) {
        Guarded([&] { DropDownClosed(pWasEmpty); });
    };
    fDropDownMenu->OnSideKey = [this](int pKey) {
        Guarded([&] { MoveDropDown(pKey == Qt::Key_Left); });
    };
}

void TKivShellBreadCrumbBar::CloseMenu()
{
    if (fDropDownMenu && fDropDownMenu->IsVisible()) {
        fDropDownMenu->Close();
        // Repainted at once rather than on the next update.
        repaint();
    }
}

void TKivShellBreadCrumbBar::DoDropDown(TBreadCrumbItem& pItem)
{
    if (!fDropDownMenu) {
        // Nothing opens: no button may count as down.
        SetButtonDown(false);
        return;
    }
    const auto& item = static_cast<TKivShellBreadCrumbItem&>(pItem);
    const QRect bounds = item.BoundsRect();
    // Example: a crumb whose bounds end at x 199 and y 23 anchors the menu at (152, 24), or at
    // (161, 24) under the first crumb or the chevron.
    QPoint anchor(bounds.right() + 1 - kDropDownOffset, bounds.bottom() + 1);
    IItemIdListPtr folder = item.AbsoluteItemIdList();
    std::vector<IItemIdListPtr> overflow;
    // The first crumb and the overflow chevron both list the root, and the menu also gets the
    // crumbs hidden in the overflow, in row order.
    if (item.Index() == 0 || item.Overflow()) {
        folder = fRootedAtItemIdList;
        anchor.rx() += kRootDropDownShift;
        for (int i = 0; i < OverflowCount(); ++i)
            overflow.push_back(Item(i).AbsoluteItemIdList());
    }
    // Filters are passed at each opening, so changes since the last one apply.
    fDropDownMenu->SetFileSystemOnly(fFileSystemOnly);
    fDropDownMenu->SetShowHidden(fShowHidden);
    fDropDownMenu->Popup(mapToGlobal(anchor), folder, overflow);
    // When Popup shows nothing, the button is released here since no close will come.
    if (!fDropDownMenu->IsVisible())
        SetButtonDown(false);
}

void TKivShellBreadCrumbBar::DropDownClosed(bool pWasEmpty)
{
    TBreadCrumbItem* item = DropDownItem();
    // A menu that had nothing to list takes the drop-down button off its crumb.
    if (pWasEmpty && item)
        item->SetHasButton(false);
    // Closed: hovering must not open another drop-down without a click.
    ResetState();
}

void TKivShellBreadCrumbBar::DropDownItemClicked(const IItemIdListPtr& pFolder)
{
    // The handler gets the crumb whose menu was used, before ResetState.
    if (OnMenuItemClick)
        OnMenuItemClick(*this, DropDownItem());
    ResetState();
    // Linked, the drop-down took every control there already.
    if (!fShellLink)
        NavigateTo(pFolder);
}

// ---- edit mode ----

IBreadCrumbEditor* TKivShellBreadCrumbBar::GetEditor()
{
    // Made once and kept; updateGeometry lets the layout ask sizeHint again now that the editor's
    // height counts.
    if (!fCachedEditor) {
        fCachedEditor = new TBreadCrumbComboBox(this);
        updateGeometry();
    }
    return fCachedEditor;
}

QSize TKivShellBreadCrumbBar::sizeHint() const
{
    QSize size = TCustomBreadCrumbControl::sizeHint();
    // At least as tall as the editor, so the editor fits when edit mode shows it.
    if (fCachedEditor)
        size.setHeight(std::max(size.height(), fCachedEditor->sizeHint().height()));
    return size;
}

void TKivShellBreadCrumbBar::SetCustomDropDownList(const QStringList& pFolders, bool pClear)
{
    // The editor must exist before the paths go to it.
    GetEditor();
    std::vector<IItemIdListPtr> places;
    for (const QString& folder : pFolders)
        places.push_back(TKivItemIdList::Create(TBreadCrumbEditText::Expand(folder)));
    fCachedEditor->AddCustomPaths(places, pClear);
}

QString TKivShellBreadCrumbBar::GetEditText()
{
    if (!fAbsoluteItemIdList)
        return {};
    const QString path = fAbsoluteItemIdList->Path();
    // A place without a path shows its absolute parsing name instead.
    return path.isEmpty()
               ? fAbsoluteItemIdList->DisplayName(TItemIdListDisplayNameFormat::dnfAbsoluteParsing)
               : path;
}

QString TKivShellBreadCrumbBar::TranslateEditText(const QString& pText)
{
    // Parsing waits for the namespace: the handlers see the text expanded only.
    return TBreadCrumbEditText::Expand(pText);
}

bool TKivShellBreadCrumbBar::ApplyEditText(const QString& pText)
{
    const QString expanded = TBreadCrumbEditText::Expand(pText);
    // Search locations are refused with the path-not-found error.
    if (TBreadCrumbEditText::IsSearchLocation(expanded))
        throw EWayfoldError(kPathNotFound);
    // Relative text is resolved against the current folder's path, or against an empty one when
    // there is no current folder.
    const QString folderPath = fAbsoluteItemIdList ? fAbsoluteItemIdList->Path() : QString();
    // Starting a program, mounting a share and parsing all may wait: each on a worker.
    if (TBreadCrumbEditText::OpensElsewhere(expanded)) {
        FindTarget(pText, [expanded, folderPath](const std::stop_token&) {
            return TBreadCrumbTarget::OpenElsewhere(expanded, folderPath);
        });
    } else if (const QString share = TBreadCrumbEditText::ShareUri(expanded); !share.isEmpty()) {
        FindTarget(pText, [expanded, share](const std::stop_token& pStop) {
            return TBreadCrumbTarget::FindShare(expanded, share, pStop);
        });
    } else {
        const QStringList candidates = TBreadCrumbEditText::Candidates(pText, folderPath);
        FindTarget(pText, [candidates](const std::stop_token& pStop) {
            return TBreadCrumbTarget::FindPath(candidates, pStop);
        });
    }
    // Always false here; the outcome arrives later in TextParsed, which finishes or fails the
    // edit.
    return false;
}

void TKivShellBreadCrumbBar::FindTarget(
    const QString& pText, std::function<TBreadCrumbTarget(const std::stop_token& pStop)> pFind)
{
    // A new apply cancels the previous one, so only the latest text reaches TextParsed.
    fApplyWork.Cancel();
    const ICancellationTokenPtr token = fApplyWork.Token();
    // Escape cancels the token: a mount in progress stops with it.
    const auto custom = std::dynamic_pointer_cast<TCustomCancellationToken>(token);
    // A token of another kind gives a default stop token, on which no stop is ever requested.
    const std::stop_token stop = custom ? custom->StopToken() : std::stop_token();
    auto target = std::make_shared<TBreadCrumbTarget>();
    fThreadPool->AddWorkItem(
        TAsyncProcedure::Create(
            [find = std::move(pFind), stop, target] { *target = find(stop); }, token,
            [this, pText, target] { Guarded([&] { TextParsed(pText, *target); }); }),
        TPriority::Normal);
}

void TKivShellBreadCrumbBar::CancelApply()
{
    // Cancels the pending lookup and, with a custom token, any mount it started.
    fApplyWork.Cancel();
}

void TKivShellBreadCrumbBar::TextParsed(const QString& pText, const TBreadCrumbTarget& pTarget)
{
    // Something was started or opened elsewhere: the edit ends with no navigation.
    if (pTarget.Opened) {
        FinishApply();
        return;
    }
    // Neither opened nor found: the edit fails with the target's error and the typed text.
    if (!pTarget.List) {
        FailApply(pTarget.Error(), pText);
        return;
    }
    FinishApply();
    // A found list is remembered by the editor.
    fCachedEditor->AddAppliedPath(pTarget.List);
    // Folders always navigate, and files do too unless files open externally; then the default
    // command runs and the bar stays where it is.
    if (pTarget.IsFolder || !fOpenFilesExternally) {
        NavigateTo(pTarget.List);
        return;
    }
    pTarget.List->InvokeCommand(TShellCommand(TShellAction::saDefault));
}

} // namespace kiv
