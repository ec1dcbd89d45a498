#include "ui/views/KivShellList.h"
#include "ui/views/KivBackgroundContextMenu.h"

#include "core/base/KivExceptions.h"
#include "core/columns/ShellColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/link/KivShellHistory.h"
#include "core/platform/IIcons.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"
#include "core/workitems/KivWorkItems.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

// Milliseconds between two batches of a background listing's rows.
constexpr qint64 kArrivalsPause = 50;

// The parent folder's row shows this.
const QString kParentCaption = QStringLiteral(" .. ");

// What the list's notifier listens for in the folder it shows.
TNotificationEvents ListEvents()
{
    using E = TNotificationEvent;
    return {E::neFileChange,   E::neFileCreate,   E::neFileDelete,    E::neFileRename,
            E::neDriveAdd,     E::neDriveRemove,  E::neShellDriveAdd, E::neMediaInsert,
            E::neMediaRemove,  E::neFolderCreate, E::neFolderDelete,  E::neFolderRename,
            E::neFolderUpdate, E::neNetShare};
}

} // namespace

// Hands icon answers of the work items to the list; the items hold it weakly, so answers after
// the list went find nobody.
class TKivShellList::TIconReceiver final : public IIconViewer
{
public:
    explicit TIconReceiver(TKivShellList& pList)
        : fList(pList)
    {
    }
    void SetIconIndex(int pIconIndex, TIconKind pKind, std::intptr_t pTag) override
    {
        fList.UpdateItemImage(pTag, pKind, pIconIndex);
    }

private:
    TKivShellList& fList;
};

TKivShellList::TKivShellList(QWidget* pParent)
    : TKivBaseShellListView(pParent)
    , fWayfold(std::make_unique<TWayfold>())
    , fNotifier(std::make_unique<TKivShellChangeNotifier>())
    , fIconReceiver(std::make_shared<TIconReceiver>(*this))
    , fHistory(TPidlHistory::Create())
    , fShowOptions({TKivShellShowOption::soShowNethood, TKivShellShowOption::soShowRecycleBin,
                    TKivShellShowOption::soShowFiles, TKivShellShowOption::soShowShellNames})
{
    fWayfold->SetOwner(this);
    fWayfold->SetOwnerWindow(static_cast<const QWidget*>(this));
    // Its messages follow the list's ShowErrorMessages, off until asked for.
    fWayfold->SetShowErrorMessages(false);
    // Ready to watch; it starts when a refresh enables it.
    fNotifier->SetUpForView(ListEvents(),
                            [this](TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                                   const IItemIdListPtr& pItem2) {
                                Notified(pEvent, pItem1, pItem2);
                            });
    // A background listing's objects come a slice at a time, added as rows together.
    fWayfold->OnAsyncSlice = [this](IWorkItem& pSender, const IItemIdListPtr&,
                                    std::vector<pf::IdListBytes>& pItems) {
        if (&pSender != fWayfold->ShellFolderEnumeratorWorkItem().get())
            return;
        for (pf::IdListBytes& item : pItems)
            if (PassesShowOptions(item))
                fArrivals.push_back(std::move(item));
        // Rows go in every so often, not with each slice: each insertion repaints the view.
        const qint64 since = fSinceArrivals.isValid() ? fSinceArrivals.elapsed() : kArrivalsPause;
        if (since >= kArrivalsPause)
            FlushArrivals();
        else if (!fArrivalsTimer.isActive())
            fArrivalsTimer.start(static_cast<int>(kArrivalsPause - since));
    };
    fArrivalsTimer.setSingleShot(true);
    connect(&fArrivalsTimer, &QTimer::timeout, this, [this] { FlushArrivals(); });
    fUpdateTimer.setSingleShot(true);
    fUpdateTimer.setInterval(1000);
    connect(&fUpdateTimer, &QTimer::timeout, this, [this] { SmartRefresh(); });
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(&ReportView()),
                                    static_cast<QAbstractItemView*>(&IconView())}) {
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex&) { InvokeDefaultOnSelected(); });
        view->viewport()->installEventFilter(this);
    }
    // Rows waiting to go are gone with the rest when the rows are set anew.
    connect(&Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { fGoing.clear(); });
    // Another program taking the clipboard ends what was cut here.
    if (QClipboard* clipboard = QApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { ClipboardChanged(); });
    fDragDrop = std::make_unique<TKivViewDragDrop>(static_cast<IKivDragDropView&>(*this));
    fDragDrop->SetOleDragDrop(true);
}

TKivShellList::~TKivShellList()
{
    // Work posted for later finds the list going: it is dropped, even when the notifier below
    // serves the posted calls while it closes.
    CancelPendingWork();
    fPathLookup.Cancel();
    fNotifier->SetEnabled(false);
    fNotifier->OnChangePIDL = nullptr;
    fNotifier.reset();
    fWayfold->CancelBackgroundEnumeration();
    fIconReceiver.reset();
    fDragDrop.reset();
}

// ---- options ------------------------------------------------------------------------------------

void TKivShellList::SetFilter(const QString& pFilter)
{
    if (pFilter == fWayfold->Filter())
        return;
    fWayfold->SetFilter(pFilter);
    FullRefresh();
}

void TKivShellList::SetShowHidden(bool pShow)
{
    if (pShow == ShowHidden())
        return;
    pShow ? fShowOptions.Include(TKivShellShowOption::soShowHidden)
          : fShowOptions.Exclude(TKivShellShowOption::soShowHidden);
    FullRefresh();
}

void TKivShellList::SetShowErrorMessages(bool pShow)
{
    pShow ? fShowOptions.Include(TKivShellShowOption::soShowErrorMessages)
          : fShowOptions.Exclude(TKivShellShowOption::soShowErrorMessages);
    fWayfold->SetShowErrorMessages(pShow);
}

void TKivShellList::SetShowOption(TKivShellShowOption pOption, bool pOn)
{
    if (fShowOptions.Contains(pOption) == pOn)
        return;
    pOn ? fShowOptions.Include(pOption) : fShowOptions.Exclude(pOption);
    FullRefresh();
}

void TKivShellList::SetFileSystemOnly(bool pOnly)
{
    fWayfold->SetFileSystemOnly(pOnly);
    SetShowOption(TKivShellShowOption::soFileSystemOnly, pOnly);
}

void TKivShellList::SetShowContextMenuOnTop(bool pOnTop)
{
    // Read when a menu is shown: nothing to list again.
    pOnTop ? fShowOptions.Include(TKivShellShowOption::soShowContextMenuOnTop)
           : fShowOptions.Exclude(TKivShellShowOption::soShowContextMenuOnTop);
}

void TKivShellList::SetNoFillOnStartup(bool pOn)
{
    pOn ? fShowOptions.Include(TKivShellShowOption::soNoFillOnStartup)
        : fShowOptions.Exclude(TKivShellShowOption::soNoFillOnStartup);
}

void TKivShellList::SetShowOverlayIcons(bool pShow)
{
    if (pShow == fShowOverlayIcons)
        return;
    fShowOverlayIcons = pShow;
    FullRefresh();
}

void TKivShellList::SetIconsBasedOnFileExtension(bool pOn)
{
    if (pOn == fIconsBasedOnFileExtension)
        return;
    fIconsBasedOnFileExtension = pOn;
    FullRefresh();
}

void TKivShellList::SetBackgroundImage(const QPixmap& pImage)
{
    fBackgroundImage = pImage;
    ApplyBackground();
}

void TKivShellList::SetBackgroundImageStyle(TKivBackgroundImageStyle pStyle)
{
    fBackgroundImageStyle = pStyle;
    ApplyBackground();
}

void TKivShellList::ApplyBackground()
{
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(&ReportView()),
                                    static_cast<QAbstractItemView*>(&IconView())})
        view->viewport()->update();
}

void TKivShellList::PaintBackground(QWidget& pViewport)
{
    if (fBackgroundImage.isNull())
        return;
    QPainter painter(&pViewport);
    const QRect area = pViewport.rect();
    switch (fBackgroundImageStyle) {
    case TKivBackgroundImageStyle::bisLeftTop:
        painter.drawPixmap(area.topLeft(), fBackgroundImage);
        break;
    case TKivBackgroundImageStyle::bisRightBottom:
        painter.drawPixmap(area.bottomRight() - QPoint(fBackgroundImage.width() - 1,
                                                       fBackgroundImage.height() - 1),
                           fBackgroundImage);
        break;
    case TKivBackgroundImageStyle::bisTiled:
        painter.drawTiledPixmap(area, fBackgroundImage);
        break;
    }
}

void TKivShellList::SetColorCompressed(bool pOn)
{
    SetShowOption(TKivShellShowOption::soColorCompressed, pOn);
}

void TKivShellList::SetColorEncrypted(bool pOn)
{
    SetShowOption(TKivShellShowOption::soColorEncrypted, pOn);
}

void TKivShellList::SetShowFolders(bool pShow)
{
    if (pShow == fShowFolders)
        return;
    fShowFolders = pShow;
    FullRefresh();
}

void TKivShellList::SetShowParentFolder(bool pShow)
{
    if (pShow == fShowParentFolder)
        return;
    fShowParentFolder = pShow;
    FullRefresh();
}

void TKivShellList::SetFileNameFormat(TKivFileNameFormat pFormat)
{
    if (pFormat == fFileNameFormat)
        return;
    fFileNameFormat = pFormat;
    FullRefresh();
}

bool TKivShellList::IsSlowFolder() const
{
    return fWayfold->FolderIdList() && fWayfold->Columns().IsSlow();
}

// ---- filling ------------------------------------------------------------------------------------

bool TKivShellList::TakeCurrentObject(std::vector<pf::IdListBytes>& pRows)
{
    if (!fWayfold->ShowObjectAccordingShowOptions(fShowOptions))
        return false;
    const IItemIdListPtr item = fWayfold->ItemIdList();
    if (!item || item->IsInvalid() || (!fShowFolders && item->IsFolder()))
        return false;
    pRows.push_back(*item->WindowsPointer());
    return true;
}

bool TKivShellList::PassesShowOptions(const pf::IdListBytes& pItem) const
{
    if (!fShellFolder)
        return false;
    const pf::IdSpan item(pItem);
    std::uint32_t attributes = pf::sfgao::HIDDEN | pf::sfgao::FOLDER;
    if (pf::Failed(fShellFolder->GetAttributesOf({&item, 1}, attributes)))
        return false;
    if ((attributes & pf::sfgao::HIDDEN) && !ShowHidden())
        return false;
    if ((attributes & pf::sfgao::FOLDER) && !fShowFolders)
        return false;
    if (!(attributes & pf::sfgao::FOLDER) &&
        !fShowOptions.Contains(TKivShellShowOption::soShowFiles))
        return false;
    return true;
}

void TKivShellList::FullRefresh()
{
    if (fRefreshing > 0 || !isEnabled() || (NoFillOnStartup() && !fShown))
        return;
    TKivBaseShellListView::FullRefresh();
    fNotifier->SetEnabled(false);
    fWayfold->CancelBackgroundEnumeration();
    fUpdateTimer.stop();
    if (OnBeforeFullRefresh)
        OnBeforeFullRefresh(*this);
    ++fRefreshing;
    if (fNavigating)
        fRememberedSelection.clear();
    else
        RememberPlace();
    fArrivals.clear();
    fArrivalsTimer.stop();
    fSinceArrivals.invalidate();
    DropNameIndex();
    fEnumeratedAsync = false;
    fFilling = false;
    fPopulatePending = false;
    fShowsExtensions = TShellControlHelper::ControlShowsExtensions(fFileNameFormat);
    SetRows({});
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    if (folder && !folder->IsInvalid()) {
        try {
            fShellFolder = fWayfold->ShellFolder();
        } catch (const EWayfoldError&) {
            fShellFolder = nullptr;
        }
        fFolderColumns = std::make_shared<const TFolderColumns>(folder, fShellFolder);
        ViewSettings()->Open(folder, QString());
        if (ViewStyle() == TKivListViewStyle::vsReport || Model().Columns().Count() == 0)
            CreateColumns();
        std::vector<pf::IdListBytes> rows;
        try {
            for (;;) {
                const TEnumResult result = fWayfold->Next(fNotifier.get());
                if (result == TEnumResult::sbnOK) {
                    TakeCurrentObject(rows);
                    continue;
                }
                fEnumeratedAsync = result == TEnumResult::sbnAsync;
                break;
            }
        } catch (const EWayfoldError&) {
            // What was listed stays; the rest is not there to show.
        }
        TRowCaptions captions = OfferToApplication(rows);
        // The parent folder's row goes in with the others, before their sort.
        const bool withParent = fShowParentFolder && folder->Depth() > 0 &&
                                (!GetShellLink() || GetShellLink()->ShowParentFolderItem());
        if (withParent) {
            if (const IItemIdListPtr parent = folder->GetParent()) {
                rows.insert(rows.begin(), *parent->WindowsPointer());
                for (auto& caption : captions)
                    ++caption.first;
            }
        }
        SetRows(std::move(rows), captions, withParent, kParentCaption);
        RefreshSortArrows();
        fFilling = fEnumeratedAsync;
        if (!fEnumeratedAsync)
            Populated();
        if (fAutomaticRefresh)
            ArmNotifier();
    }
    --fRefreshing;
    if (fAutomaticRefresh)
        fNotifier->SetEnabled(true);
}

void TKivShellList::ArmNotifier()
{
    fNotifier->Clear();
    if (const IItemIdListPtr folder = fWayfold->FolderIdList())
        fNotifier->AddItemIdList(folder, false, ListEvents());
}

void TKivShellList::Populated()
{
    // A large list is sorted on a worker: it counts as filled once its order is in.
    fPopulatePending = SortPending();
    if (fPopulatePending)
        return;
    // The user's place is found by name: in a large list once the index is made.
    if (!fRememberedSelection.isEmpty() || !fRememberedCurrent.isEmpty() ||
        !fRememberedTop.isEmpty())
        WhenIndexed([this] {
            RestorePlace();
            ReportPopulated();
        });
    else
        ReportPopulated();
    // Notifications that came while the listing ran apply now, in their order.
    if (!fHeld.empty())
        WhenIndexed([this] { ReplayHeld(); });
}

void TKivShellList::ReportPopulated()
{
    if (!fEditWhenListed.isEmpty()) {
        // A folder made while the listing ran: its name goes into the editor now.
        const QString name = std::exchange(fEditWhenListed, QString());
        EditRowNow(FindRow(name));
    }
    if (OnPopulated)
        OnPopulated(*this);
}

void TKivShellList::SortApplied()
{
    if (fPopulatePending)
        Populated();
}

void TKivShellList::CreateColumns()
{
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    ClearColumns(false);
    for (const TColumnInfo& info : ViewSettings()->ReadColumnInfo()) {
        if (info.fShellIndex == -1)
            continue;
        ShowColumn(info.fShellColumn);
        if (!Details())
            break;
    }
    ColumnWidthMemory().State(FolderKind()).ColumnsInitialised = true;
    if (OnCreateColumns)
        OnCreateColumns(*this);
    // The folder's stored order, else by name.
    TShellColumnId sortId = ViewSettings()->GetSortColumnId();
    if (sortId == TShellColumns::Invalid() || !IsColumnVisible(sortId))
        sortId = TShellColumns::Name();
    try {
        Sort(sortId, ViewSettings()->GetSortDirection());
    } catch (const EWayfoldError&) {
        Sort(TShellColumns::Name(), 1);
    }
    ApplyAutoSizeColumn();
    (void)folder;
}

QString TKivShellList::ParsingName(const TKivCheckableListItem& pItem) const
{
    QString name;
    if (fShellFolder && !IsParentRow(pItem))
        fShellFolder->GetDisplayNameOf(pf::IdSpan(pItem.Relative()),
                                       pf::shgdn::INFOLDER | pf::shgdn::FORPARSING, name);
    return name;
}

// ---- rows ---------------------------------------------------------------------------------------

QString TKivShellList::RowName(const TKivCheckableListItem& pItem)
{
    if (IsParentRow(pItem))
        return kParentCaption;
    QString name;
    if (!fShellFolder || pf::Failed(fShellFolder->GetDisplayNameOf(pf::IdSpan(pItem.Relative()),
                                                                   pf::shgdn::INFOLDER, name)))
        return name;
    // As TShellControlHelper::GetDisplayName names items, without making a list per row: the
    // extension setting is read once per refresh, known types are cached per extension.
    if (IsFolderLikeRow(pItem) || fFileNameFormat == TKivFileNameFormat::IncludeExtensions)
        return name;
    const QString extension = TShellControlHelper::ExtractExtension(name);
    if (extension.isEmpty())
        return name;
    if (fFileNameFormat == TKivFileNameFormat::Auto &&
        (fShowsExtensions || !TShellControlHelper::IsKnownFileType(extension)))
        return name;
    return name.left(name.size() - extension.size());
}

TKivBaseShellListView::TRowCaptions
TKivShellList::OfferToApplication(std::vector<pf::IdListBytes>& pRows, std::vector<QString>* pNames)
{
    if (!OnAddItem)
        return {};
    const bool named = pNames && pNames->size() == pRows.size();
    TRowCaptions captions;
    std::vector<pf::IdListBytes> kept;
    std::vector<QString> keptNames;
    kept.reserve(pRows.size());
    for (std::size_t i = 0; i < pRows.size(); ++i) {
        TKivCheckableListItem item{TKivItemBytes(pRows[i])};
        const QString shown = RowName(item);
        item.SetCaption(shown);
        bool canAdd = true;
        OnAddItem(*this, item, canAdd);
        if (!canAdd)
            continue;
        if (const QString* caption = item.Caption(); caption && *caption != shown)
            captions.emplace_back(kept.size(), *caption);
        kept.push_back(std::move(pRows[i]));
        if (named)
            keptNames.push_back(std::move((*pNames)[i]));
    }
    pRows = std::move(kept);
    if (named)
        *pNames = std::move(keptNames);
    return captions;
}

void TKivShellList::SelectRemembered(int pFirst)
{
    // Rows of a refill arriving in the background are selected as they come.
    if (fRememberedSelection.isEmpty())
        return;
    std::vector<int> rows;
    for (int row = pFirst; row < Model().Count(); ++row)
        if (fRememberedSelection.contains(ParsingName(Model().Item(row))))
            rows.push_back(row);
    // Told once the refill is done, if the selection then differs.
    SelectQuietly(rows);
}

bool TKivShellList::InCurrentFolder(const IItemIdListPtr& pItem) const
{
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    if (!folder || !pItem || pItem->IsInvalid() || pItem->Depth() != folder->Depth() + 1)
        return false;
    // Most items are files of a folder on disk: their paths say it without display names.
    if (const QString folderPath = folder->Path(); !folderPath.isEmpty()) {
        const QString path = pItem->Path();
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash >= 0 && QStringView(path).left(slash > 0 ? slash : 1) == folderPath)
            return true;
    }
    return folder->IsParentOf(pItem, false, TItemIdListComparison::ilcDisplay);
}

bool TKivShellList::IsFolderLikeRow(const TKivCheckableListItem& pItem) const
{
    return IsParentRow(pItem) || TKivBaseShellListView::IsFolderLikeRow(pItem);
}

IItemIdListPtr TKivShellList::AbsoluteItemIdList(const TKivCheckableListItem& pItem) const
{
    // The parent folder's row holds its absolute list.
    if (IsParentRow(pItem))
        return TKivItemIdList::Create(pf::IdSpan(pItem.Relative()));
    return TKivBaseShellListView::AbsoluteItemIdList(pItem);
}

QStringList TKivShellList::SelectedFiles() const
{
    QStringList names;
    for (int row = 0; row < Model().Count(); ++row) {
        if (!IsItemSelected(row) || IsParentRow(Model().Item(row)))
            continue;
        QString name = ParsingName(Model().Item(row));
        // A root (a mount's top) has no name in a folder: its whole path stands.
        if (name.isEmpty())
            if (const IItemIdListPtr item = ItemIdListOf(row))
                name = item->Path();
        names << name;
    }
    return names;
}

void TKivShellList::SetSelectedFiles(QStringList& pNames)
{
    std::vector<int> rows;
    int current = -1;
    for (qsizetype i = pNames.size() - 1; i >= 0; --i) {
        int row = FindRow(pNames[i]);
        if (row < 0)
            row = FindRow(QFileInfo(pNames[i]).fileName());
        if (row < 0) {
            pNames.removeAt(i);
            continue;
        }
        pNames[i] = ParsingName(Model().Item(row));
        rows.push_back(row);
        if (current < 0)
            current = row;
    }
    std::sort(rows.begin(), rows.end());
    RestoreSelection(rows, current, -1, true);
    if (current >= 0)
        ActiveView().scrollTo(Model().index(current, 0));
}

void TKivShellList::InitializeRow(TKivCheckableListItem& pItem)
{
    // The parent folder's row: a folder's placeholder, nothing to make a thumbnail of.
    if (IsParentRow(pItem) && Thumbnails()) {
        InitializeThumbnail(pItem, nullptr, TKivSystemImageList::GetFolderIconNumber(false), true);
        return;
    }
    if (IsParentRow(pItem)) {
        Model().SetImage(pItem, TKivSystemImageList::GetFolderIconNumber(false), -1);
        return;
    }
    const IItemIdListPtr item = AbsoluteItemIdList(pItem);
    if (!item) {
        Model().SetImage(pItem, -1);
        return;
    }
    // The type's icon at once; the item's own from a worker.
    int icon = -1;
    if (IsFolderLikeRow(pItem)) {
        icon = TKivSystemImageList::GetFolderIconNumber(false);
    } else {
        const QString name = item->Name();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        icon = TKivSystemImageList::GetIndexFromExtension(dot > 0 ? name.mid(dot) : QString(),
                                                          TKivImageListSize::si_Small, false);
    }
    std::uint32_t attributes = pf::sfgao::HIDDEN | pf::sfgao::GHOSTED | pf::sfgao::LINK;
    if (ColorCompressed())
        attributes |= pf::sfgao::COMPRESSED;
    if (ColorEncrypted())
        attributes |= pf::sfgao::ENCRYPTED;
    const pf::IdSpan relative(pItem.Relative());
    bool isLink = false;
    if (fShellFolder && pf::Succeeded(fShellFolder->GetAttributesOf({&relative, 1}, attributes))) {
        isLink = (attributes & pf::sfgao::LINK) != 0;
        pItem.Set(sit::Cut, (attributes & (pf::sfgao::HIDDEN | pf::sfgao::GHOSTED)) != 0);
        pItem.Set(sit::Compressed, ColorCompressed() && (attributes & pf::sfgao::COMPRESSED));
        pItem.Set(sit::Encrypted, ColorEncrypted() && (attributes & pf::sfgao::ENCRYPTED));
        // Blue for compressed, green for encrypted, as file views have long shown them.
        if (pItem.Has(sit::Encrypted))
            pItem.SetTextColor(0xFF008000);
        else if (pItem.Has(sit::Compressed))
            pItem.SetTextColor(0xFF0000FF);
    }
    if (Thumbnails()) {
        // The thumbnail takes the place of the icon and its overlay: no icon work.
        InitializeThumbnail(pItem, item, icon, IsFolderLikeRow(pItem));
        return;
    }
    Model().SetImage(pItem, icon, -1);
    // A file's own icon only where it may differ from its type's: always with the option off,
    // else for links alone.
    TIconTypes kinds;
    if (!fIconsBasedOnFileExtension || IsFolderLikeRow(pItem) || isLink)
        kinds.Include(TIconType::itNormal);
    if (fShowOverlayIcons)
        kinds.Include(TIconType::itOverlay);
    if (kinds.IsEmpty())
        return;
    TWorkerPool::GlobalInstance()->AddWorkItem(
        TIconWorkItem::Create(item, kinds, reinterpret_cast<std::intptr_t>(&pItem), fIconReceiver,
                              Model().WorkToken(pItem)),
        TPriority::Normal);
}

void TKivShellList::UpdateItemImage(std::intptr_t pTag, TIconKind pKind, int pIndex)
{
    // The tag is the row; its work token dropped the answer if the row went.
    auto& item = *reinterpret_cast<TKivCheckableListItem*>(pTag);
    SelectDroppedFiles();
    if (pKind == TIconKind::ikNormal && pIndex >= 0) {
        Model().SetImage(item, pIndex, item.OverlayIndex());
    } else if (pKind == TIconKind::ikOverlay) {
        Model().SetImage(item, item.ImageIndex(), TIconWorkItem::OverlayImageOf(pIndex));
    }
}

namespace {

// What a row's column texts are made from: each column's folder index and id.
using TColumnKeys = std::vector<std::pair<int, TShellColumnId>>;

struct TRowTexts
{
    std::vector<QString> Texts;
    std::vector<pf::PropVariant> Values;
};

pf::PropVariant ToPropVariant(const QVariant& pValue)
{
    switch (pValue.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return pValue.toLongLong();
    case QMetaType::QDateTime:
        return pValue.toDateTime().toMSecsSinceEpoch();
    default:
        return pValue.toString();
    }
}

// May block in a slow folder: called on a worker there.
TRowTexts MakeRowTexts(const TFolderColumns& pColumns, const TColumnKeys& pKeys,
                       const IItemIdListPtr& pItem)
{
    TRowTexts row;
    for (const auto& [shellIndex, id] : pKeys) {
        if (shellIndex <= 0 || !pItem) {
            row.Texts.emplace_back();
            row.Values.emplace_back();
            continue;
        }
        row.Texts.push_back(pColumns.GetColumnText(shellIndex, false, pItem));
        row.Values.push_back(ToPropVariant(pColumns.GetColumnValue(id, pItem)));
    }
    return row;
}

} // namespace

void TKivShellList::FillRow(TKivCheckableListItem& pItem)
{
    const IItemIdListPtr item = AbsoluteItemIdList(pItem);
    const TKivShellListColumns& columns = Model().Columns();
    TColumnKeys keys;
    for (int i = 1; i < columns.Count(); ++i)
        keys.emplace_back(IsParentRow(pItem) ? -1 : columns[i].ShellIndex, columns[i].ShColumnId);
    if (!IsSlowFolder() || !item || !fFolderColumns || IsParentRow(pItem)) {
        TRowTexts row = MakeRowTexts(fWayfold->Columns(), keys, item);
        Model().SetSubItems(pItem, std::move(row.Texts), std::move(row.Values));
        return;
    }
    // A slow folder may block: the texts come from a worker, dropped if the row goes first.
    const ICancellationTokenPtr token = Model().WorkToken(pItem);
    auto result = std::make_shared<TRowTexts>();
    TAsyncProcedure::CreateAndQueue([result, columns = fFolderColumns, keys = std::move(keys),
                                     item] { *result = MakeRowTexts(*columns, keys, item); },
                                    token,
                                    [this, result, token, row = &pItem] {
                                        if (token->IsCancellationRequested())
                                            return;
                                        Model().SetSubItems(*row, std::move(result->Texts),
                                                            std::move(result->Values));
                                    });
}

void TKivShellList::showEvent(QShowEvent* pEvent)
{
    TKivBaseShellListView::showEvent(pEvent);
    if (fShown)
        return;
    fShown = true;
    // Held back until now: the folder is listed when the list is first seen.
    if (NoFillOnStartup() && fWayfold->FolderIdList())
        FullRefresh();
}

bool TKivShellList::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The picture goes under the rows: painted before the view paints them.
    if (pEvent->type() == QEvent::Paint && !fBackgroundImage.isNull())
        if (auto* viewport = qobject_cast<QWidget*>(pWatched))
            PaintBackground(*viewport);
    // The mouse's back and forward buttons move in the history.
    if (pEvent->type() == QEvent::MouseButtonPress) {
        const auto button = static_cast<QMouseEvent*>(pEvent)->button();
        if (button == Qt::BackButton || button == Qt::ForwardButton) {
            MoveInHistory(button == Qt::BackButton ? -1 : 1);
            return true;
        }
    }
    return TKivBaseShellListView::eventFilter(pWatched, pEvent);
}

} // namespace kiv
