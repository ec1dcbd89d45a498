#include "ui/navbar/KivShellBreadCrumbPopupMenu.h"

#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellWin32.h"
#include "core/images/KivSystemImageList.h"
#include "core/platform/IInfo.h"
#include "core/views/KivShellListModel.h"
#include "ui/navbar/GuardedCall.h"
#include "ui/views/KivListInnerViews.h"
#include "ui/views/KivShellList.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace kiv {

namespace {

// The frame a list draws around its rows, top and bottom together.
constexpr int kListFrame = 4;
// How long Popup lists on the user-interface thread before a worker takes over: a local folder
// of a few dozen subfolders is done by then and opens filled; a large one opens with its first
// slice a moment later, well within the 50 ms a drop-down may take (the list's own frame-long
// budget would spend most of them before the window even shows).
constexpr std::chrono::milliseconds kListingBudget{2};
// The drop-down is as wide as this many average characters: names of folders, rarely longer.
constexpr int kWidthInCharacters = 32;

QString WorkingText()
{
    return TShellWin32::LoadResourceString(pf::StringModule::ExplorerFrame, 41480,
                                           QStringLiteral("Working on it..."));
}

} // namespace

TKivShellBreadCrumbPopupMenu::TKivShellBreadCrumbPopupMenu(QWidget* pParent)
    : QWidget(pParent, Qt::Popup | Qt::FramelessWindowHint)
    , fOverflowedItems(new QTreeView(this))
    , fOverflowModel(new QStandardItemModel(this))
    , fShellList(new TKivShellList(this))
{
    setObjectName(QStringLiteral("KivShellBreadCrumbPopupMenu"));
    // Moves without a button held, to pass those over the bar on.
    setMouseTracking(true);
    // A window of its own, yet it lists in the bar's font and colours.
    setAttribute(Qt::WA_WindowPropagation);
    fOverflowedItems->setModel(fOverflowModel);
    fOverflowedItems->setHeaderHidden(true);
    fOverflowedItems->setRootIsDecorated(false);
    fOverflowedItems->setUniformRowHeights(true);
    fOverflowedItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fOverflowedItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    fOverflowedItems->setFocusPolicy(Qt::StrongFocus);
    fOverflowedItems->hide();

    fShellList->Wayfold().SetListingBudget(kListingBudget);
    fShellList->SetShowFiles(false);
    // A folder gone since its crumb was made closes the drop-down; no message box over it.
    fShellList->SetShowErrorMessages(false);
    fShellList->SetShowParentFolder(false);
    fShellList->SetAutomaticRefresh(false);
    fShellList->SetReadOnly(true);
    fShellList->SetShellContextMenu(false);
    fShellList->SetShowHeaderContextMenu(false);
    fShellList->SetOleDragDrop(false);
    fShellList->SetViewStyle(TKivListViewStyle::vsReport);
    fShellList->SetAutoSizeColumn(0);
    fShellList->SetEmptyText(WorkingText());
    fShellList->Header().hide();
    fShellList->OnPopulated = [this](TKivShellList&) { GuardedCall([this] { Listed(); }); };
    // Rows of a background listing: the drop-down grows until DropDownCount rows show, then the
    // list scrolls and nothing needs placing again.
    connect(&fShellList->Model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (std::clamp(ItemCount(), 1, fDropDownCount) != fFittedRows)
            GuardedCall([this] { FitToRows(); });
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fOverflowedItems);
    layout->addWidget(fShellList, 1);

    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(fOverflowedItems), &SubfolderView()}) {
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::clicked, this,
                [this, view] { GuardedCall([&] { ChooseRow(*view); }); });
    }
}

TKivShellBreadCrumbPopupMenu::~TKivShellBreadCrumbPopupMenu() = default;

QAbstractItemView& TKivShellBreadCrumbPopupMenu::SubfolderView() const
{
    return fShellList->ReportView();
}

void TKivShellBreadCrumbPopupMenu::SetDropDownCount(int pCount)
{
    fDropDownCount = std::max(kMinDropDownCount, pCount);
    if (isVisible())
        FitToRows();
}

bool TKivShellBreadCrumbPopupMenu::FileSystemOnly() const
{
    return fShellList->FileSystemOnly();
}

void TKivShellBreadCrumbPopupMenu::SetFileSystemOnly(bool pOnly)
{
    fShellList->SetFileSystemOnly(pOnly);
}

bool TKivShellBreadCrumbPopupMenu::ShowHidden() const
{
    return fShellList->ShowHidden();
}

void TKivShellBreadCrumbPopupMenu::SetShowHidden(bool pShow)
{
    fShellList->SetShowHidden(pShow);
}

int TKivShellBreadCrumbPopupMenu::ItemCount() const
{
    return fShellList->Model().Count();
}

void TKivShellBreadCrumbPopupMenu::ShellLinkChanged()
{
    fCurrentFolderIdList = fShellLink ? fShellLink->CurrentFolderItemIdList() : nullptr;
}

void TKivShellBreadCrumbPopupMenu::ChangeFolder(const IItemIdListPtr& pFolderList)
{
    fCurrentFolderIdList = pFolderList;
    if (isVisible())
        GuardedCall([this] { MarkCurrentPathRow(); });
}

void TKivShellBreadCrumbPopupMenu::Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr&)
{
    if (pRefreshLevel == TRefreshLevel::rfCheckboxes || !fSelectedFolder)
        return;
    GuardedCall([&] {
        if (pRefreshLevel == TRefreshLevel::rfFull)
            fShellList->FullRefresh();
        else
            fShellList->SmartRefresh();
    });
}

void TKivShellBreadCrumbPopupMenu::Popup(const QPoint& pGlobalTopLeft,
                                         const IItemIdListPtr& pFolder,
                                         const std::vector<IItemIdListPtr>& pOverflow)
{
    fTopLeft = pGlobalTopLeft;
    fSelectedFolder = pFolder;
    FillOverflow(pOverflow);
    fPopulated = false;
    bool failed = true;
    {
        // A listing that ends at once is looked at below, not from inside the navigation.
        const QScopedValueRollback<bool> opening(fOpening, true);
        GuardedCall([&] {
            const IItemIdListPtr shown = fShellList->FolderIdList();
            if (shown && pFolder && shown->Equals(pFolder, TItemIdListComparison::ilcExact))
                fShellList->FullRefresh();
            else
                fShellList->SetFolderIdList(pFolder);
            failed = false;
        });
    }
    // A folder that cannot be listed has nothing to offer, as an empty one.
    if (failed || (fPopulated && ItemCount() == 0)) {
        Close();
        if (OnClosed)
            OnClosed(true);
        return;
    }
    fOverflowedItems->clearSelection();
    fOverflowedItems->setCurrentIndex(QModelIndex());
    FitToRows();
    show();
    raise();
    if (fPopulated)
        MarkCurrentPathRow();
    QAbstractItemView& first =
        fOverflowedItems->isVisibleTo(this) ? *fOverflowedItems : SubfolderView();
    first.setFocus(Qt::PopupFocusReason);
}

void TKivShellBreadCrumbPopupMenu::Close()
{
    const QScopedValueRollback<bool> closing(fClosing, true);
    hide();
}

void TKivShellBreadCrumbPopupMenu::FillOverflow(const std::vector<IItemIdListPtr>& pOverflow)
{
    fOverflowModel->clear();
    fOverflowLists.clear();
    // The folder icon of the system's small list for every row: asking each folder for its own
    // icon may reach a slow mount, and these rows must show at once.
    const TKivSystemImageList* icons =
        TKivSystemImageList::GetInstance(TKivImageListSize::si_Small);
    const QIcon folderIcon(QPixmap::fromImage(
        icons ? icons->GetImage(TKivSystemImageList::GetFolderIconNumber(false)) : QImage()));
    // Nearest crumb first, the root last: the order the crumbs would stand in, read upwards.
    for (auto it = pOverflow.rbegin(); it != pOverflow.rend(); ++it) {
        if (!*it)
            continue;
        auto* row =
            new QStandardItem((*it)->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder));
        row->setData(static_cast<int>(fOverflowLists.size()), Qt::UserRole);
        row->setIcon(folderIcon);
        fOverflowModel->appendRow(row);
        fOverflowLists.push_back(*it);
    }
    fOverflowedItems->setVisible(!fOverflowLists.empty());
}

void TKivShellBreadCrumbPopupMenu::FitToRows()
{
    // Hidden columns: the drop-down shows names only.
    QHeaderView& header = fShellList->Header();
    for (int column = 1; column < header.count(); ++column)
        fShellList->ReportView().setColumnHidden(column, true);

    const int rowHeight = fShellList->ReportView().verticalHeader()->defaultSectionSize();
    const int listRows = std::clamp(ItemCount(), 1, fDropDownCount);
    fFittedRows = listRows;
    int height = rowHeight * listRows + kListFrame;
    fShellList->setFixedHeight(height);
    if (!fOverflowLists.empty()) {
        // At most DropDownCount rows here too: a deep path collapsed into many crumbs scrolls
        // rather than pushing the subfolders off the screen.
        const int overflowRows = std::min(static_cast<int>(fOverflowLists.size()), fDropDownCount);
        const int overflowRowHeight = std::max(1, fOverflowedItems->sizeHintForRow(0));
        const int overflowHeight = overflowRowHeight * overflowRows + kListFrame;
        fOverflowedItems->setFixedHeight(overflowHeight);
        height += overflowHeight;
    }
    const int width =
        std::max(minimumSizeHint().width(), fontMetrics().averageCharWidth() * kWidthInCharacters);

    QRect frame(fTopLeft, QSize(width, height));
    const QScreen* screen = QGuiApplication::screenAt(fTopLeft);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        frame.setHeight(std::min(frame.height(), available.height()));
        frame.setWidth(std::min(frame.width(), available.width()));
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        frame.moveTop(std::max(frame.top(), available.top()));
    }
    setGeometry(frame);
}

void TKivShellBreadCrumbPopupMenu::Listed()
{
    fPopulated = true;
    if (fOpening || !isVisible())
        return;
    if (ItemCount() == 0) {
        Close();
        if (OnClosed)
            OnClosed(true);
        return;
    }
    FitToRows();
    MarkCurrentPathRow();
}

void TKivShellBreadCrumbPopupMenu::MarkCurrentPathRow()
{
    if (!fCurrentFolderIdList || !fSelectedFolder ||
        !fSelectedFolder->IsParentOf(fCurrentFolderIdList, false, TItemIdListComparison::ilcExact))
        return;
    const IItemIdListPtr onPath =
        fCurrentFolderIdList->GetStartItemIdList(fSelectedFolder->Depth() + 1);
    int row = fShellList->FindRow(onPath->Name());
    for (int i = 0; row < 0 && i < ItemCount(); ++i) {
        const IItemIdListPtr listed = fShellList->ItemIdListOf(i);
        if (listed && listed->Equals(onPath, TItemIdListComparison::ilcExact))
            row = i;
    }
    if (row < 0)
        return;
    // Bold, as the delegate reads the row's text style.
    fShellList->Model().Item(row).SetTextStyle(1);
    SubfolderView().viewport()->update();
}

IItemIdListPtr TKivShellBreadCrumbPopupMenu::RowFolder(QAbstractItemView& pView, int pRow) const
{
    if (pRow < 0)
        return nullptr;
    if (&pView == fOverflowedItems) {
        const int index = fOverflowModel->index(pRow, 0).data(Qt::UserRole).toInt();
        return index >= 0 && index < static_cast<int>(fOverflowLists.size())
                   ? fOverflowLists[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    return pRow < ItemCount() ? fShellList->ItemIdListOf(pRow) : nullptr;
}

void TKivShellBreadCrumbPopupMenu::ChooseRow(QAbstractItemView& pView)
{
    QModelIndex index = pView.currentIndex();
    if (!index.isValid())
        index = pView.indexAt(pView.viewport()->mapFromGlobal(QCursor::pos()));
    const IItemIdListPtr chosen = RowFolder(pView, index.isValid() ? index.row() : -1);
    Close();
    if (!chosen || chosen->IsInvalid())
        return;
    fCurrentFolderIdList = chosen;
    // The handler may close the bar and this drop-down with it.
    const QPointer<TKivShellBreadCrumbPopupMenu> alive(this);
    if (OnItemClicked)
        OnItemClicked(chosen);
    if (alive && fShellLink)
        fShellLink->PathChanged(this, chosen);
}

bool TKivShellBreadCrumbPopupMenu::CrossLists(QAbstractItemView& pView, bool pUp)
{
    QAbstractItemView& other = &pView == &SubfolderView() && !fOverflowedItems->isHidden()
                                   ? static_cast<QAbstractItemView&>(*fOverflowedItems)
                                   : SubfolderView();
    const int rows = other.model()->rowCount();
    if (rows == 0)
        return false;
    pView.selectionModel()->clearSelection();
    pView.selectionModel()->clearCurrentIndex();
    const QModelIndex target = other.model()->index(pUp ? rows - 1 : 0, 0);
    other.setFocus(Qt::OtherFocusReason);
    other.selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    other.scrollTo(target);
    return true;
}

bool TKivShellBreadCrumbPopupMenu::HandleKey(QAbstractItemView& pView, int pKey)
{
    const int row = pView.currentIndex().isValid() ? pView.currentIndex().row() : -1;
    switch (pKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ChooseRow(pView);
        return true;
    case Qt::Key_Escape:
        // As a click outside: the bar hears of it.
        hide();
        return true;
    case Qt::Key_Up:
        return row <= 0 && CrossLists(pView, true);
    case Qt::Key_Down:
        return row == pView.model()->rowCount() - 1 && CrossLists(pView, false);
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (pView.selectionModel()->hasSelection() || !OnSideKey)
            return false;
        OnSideKey(pKey);
        return true;
    default:
        return false;
    }
}

bool TKivShellBreadCrumbPopupMenu::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() != QEvent::KeyPress)
        return QWidget::eventFilter(pWatched, pEvent);
    QAbstractItemView* view = pWatched == fOverflowedItems   ? fOverflowedItems
                              : pWatched == &SubfolderView() ? &SubfolderView()
                                                             : nullptr;
    if (!view)
        return QWidget::eventFilter(pWatched, pEvent);
    bool handled = false;
    const int key = static_cast<QKeyEvent*>(pEvent)->key();
    GuardedCall([&] { handled = HandleKey(*view, key); });
    return handled;
}

void TKivShellBreadCrumbPopupMenu::mouseMoveEvent(QMouseEvent* pEvent)
{
    QWidget::mouseMoveEvent(pEvent);
    QWidget* bar = parentWidget();
    if (!bar || rect().contains(pEvent->position().toPoint()))
        return;
    const QPointF global = pEvent->globalPosition();
    const QPointF local = bar->mapFromGlobal(global);
    if (!bar->rect().contains(local.toPoint()))
        return;
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, pEvent->buttons(),
                     pEvent->modifiers());
    QCoreApplication::sendEvent(bar, &move);
}

void TKivShellBreadCrumbPopupMenu::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    // The shell list sets the explorer font on itself: the bar's reaches it only from here.
    if (pEvent->type() == QEvent::FontChange)
        fShellList->setFont(font());
}

void TKivShellBreadCrumbPopupMenu::hideEvent(QHideEvent* pEvent)
{
    QWidget::hideEvent(pEvent);
    // The keys go back to the bar that opened the drop-down.
    if (QWidget* bar = parentWidget(); bar && bar->isVisible())
        bar->setFocus(Qt::PopupFocusReason);
    if (fClosing || !OnClosed)
        return;
    GuardedCall([this] { OnClosed(false); });
}

} // namespace kiv
