// TKivBaseShellListView's thumbnail mode: the icon view with the rows' thumbnails in place of
// their icons, a placeholder while a thumbnail is made on the thumbnail pool.

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/platform/FindData.h"
#include "core/thumbnail/KivShellThumbnail.h"
#include "core/workitems/KivWorkItems.h"
#include "ui/views/KivBaseShellListView.h"
#include "ui/views/KivListItemDelegate.h"
#include "ui/views/KivListThumbnails.h"

#include <QScopedValueRollback>
#include <QStackedLayout>

#include <chrono>

namespace kiv {
namespace {

// 0.0002 days: a file written this close to now may still have been in its writer's hands when
// its thumbnail was made.
constexpr std::chrono::milliseconds kRecentWrite{17280};

bool WrittenRecently(pf::FileTime pWritten)
{
    if (pWritten.Ticks == 0)
        return false;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const pf::FileTime current = pf::FileTime::FromUnix(
        now.count() / 1000, static_cast<std::uint32_t>(now.count() % 1000) * 1000000u);
    const std::uint64_t apart = current.Ticks > pWritten.Ticks ? current.Ticks - pWritten.Ticks
                                                               : pWritten.Ticks - current.Ticks;
    // Ticks are 100 ns.
    return apart <= static_cast<std::uint64_t>(kRecentWrite.count()) * 10000u;
}

} // namespace

// Hands the thumbnail workers' pictures to the list on the user-interface thread. The tag is the
// row: a row that goes cancels its work token first, and the work item then delivers nothing.
class TKivBaseShellListView::TThumbnailReceiver final : public IThumbnailViewer
{
public:
    explicit TThumbnailReceiver(TKivBaseShellListView& pList)
        : fList(pList)
    {
    }
    void SetThumbnailBitmap(QImage pBitmap, int pIndex, std::intptr_t pTag) override
    {
        fList.SetThumbnailBitmap(pBitmap, pIndex, *reinterpret_cast<TKivCheckableListItem*>(pTag));
    }

private:
    TKivBaseShellListView& fList;
};

int TKivBaseShellListView::ThumbnailWidth() const
{
    return fThumbnailStore->Size().width();
}

int TKivBaseShellListView::ThumbnailHeight() const
{
    return fThumbnailStore->Size().height();
}

void TKivBaseShellListView::SetThumbnailWidth(int pWidth)
{
    if (pWidth < 1 || pWidth == ThumbnailWidth())
        return;
    fThumbnailStore->SetSize(QSize(pWidth, ThumbnailHeight()));
    if (fThumbnailsShown)
        RestartThumbnails();
}

void TKivBaseShellListView::SetThumbnailHeight(int pHeight)
{
    if (pHeight < 1 || pHeight == ThumbnailHeight())
        return;
    fThumbnailStore->SetSize(QSize(ThumbnailWidth(), pHeight));
    if (fThumbnailsShown)
        RestartThumbnails();
}

void TKivBaseShellListView::SetThumbnailBorderColor(const QColor& pColor)
{
    if (pColor == fThumbnailBorderColor)
        return;
    fThumbnailBorderColor = pColor;
    if (fThumbnailsShown)
        RestartThumbnails();
}

void TKivBaseShellListView::SetThumbnails(bool pOn)
{
    if (pOn == fThumbnailsShown)
        return;
    if (pOn && fViewStyle != TKivListViewStyle::vsIcon)
        SetViewStyle(TKivListViewStyle::vsIcon);
    fThumbnailsShown = pOn;
    RestartThumbnails();
}

void TKivBaseShellListView::RestartThumbnails()
{
    fThumbnailStore->Clear();
    fPlaceholders.clear();
    ApplyLook();
    // Pending icons or thumbnails of the other mode are dropped with the rows' work.
    fModel->ReloadImages();
}

void TKivBaseShellListView::ApplyThumbnailLook()
{
    fDelegate->SetImageList(nullptr);
    fDelegate->SetThumbnails(fThumbnailStore.get());
    const QSize size = fThumbnailStore->Size();
    fIconView->setIconSize(size);
    fIconView->setViewMode(QListView::IconMode);
    fIconView->setFlow(QListView::LeftToRight);
    // As the icon view's cells: a margin around the picture and two lines of caption under it.
    fIconView->setGridSize(
        QSize(size.width() + 24, size.height() + 2 * fIconView->fontMetrics().height() + 12));
    fIconView->setWrapping(true);
    fStack->setCurrentWidget(fIconView);
}

QImage TKivBaseShellListView::ThumbnailOf(int pRow) const
{
    if (!fThumbnailsShown || pRow < 0 || pRow >= fModel->Count())
        return {};
    return fThumbnailStore->Peek(fModel->Item(pRow).ImageIndex()).toImage();
}

QImage TKivBaseShellListView::Placeholder(int pIconIndex)
{
    const auto found = fPlaceholders.constFind(pIconIndex);
    if (found != fPlaceholders.constEnd())
        return *found;
    const QSize size = fThumbnailStore->Size();
    // The platform's icons come at any size: drawn as large as the thumbnail's shorter side.
    const TKivSystemImageList* icons =
        TKivSystemImageList::GetInstance(std::min(size.width(), size.height()));
    QImage picture =
        icons ? TKivSystemImageList::GetAsBitmap(*icons, pIconIndex, size.height(), size.width(),
                                                 QColor(), QColor(Qt::transparent), false)
              : QImage();
    picture = FitThumbnail(picture, size, fIconView->palette().color(QPalette::Base),
                           fThumbnailBorderColor);
    // One per kind of file: a folder of pictures has few.
    fPlaceholders.insert(pIconIndex, picture);
    return picture;
}

void TKivBaseShellListView::InitializeThumbnail(TKivCheckableListItem& pItem,
                                                const IItemIdListPtr& pItemIdList, int pIconIndex,
                                                bool pIsFolder)
{
    QImage placeholder = Placeholder(pIconIndex);
    const int number = fThumbnailStore->Add(QPixmap::fromImage(placeholder), pItem,
                                               fModel->WorkToken(pItem));
    fModel->SetImage(pItem, number, -1);
    const qint64 before = placeholder.cacheKey();
    DoThumbnailUpdated(pItem, placeholder);
    if (placeholder.cacheKey() != before)
        fThumbnailStore->Replace(
            number, QPixmap::fromImage(FitThumbnail(placeholder, fThumbnailStore->Size(),
                                                    fIconView->palette().color(QPalette::Base),
                                                    fThumbnailBorderColor)));
    // The handler gave the row a picture of its own: no thumbnail replaces it.
    if (pItem.ImageIndex() != number || !pItemIdList)
        return;
    if (!fThumbnailReceiver)
        fThumbnailReceiver = std::make_shared<TThumbnailReceiver>(*this);
    const QSize size = fThumbnailStore->Size();
    // Without a thumbnail the placeholder stays: no icon is asked for instead.
    TThumbnailThreadPool::Instance()->AddWorkItem(
        TThumbnailWorkItem::Create(
            pItemIdList, size.width(), size.height(), number,
            reinterpret_cast<std::intptr_t>(&pItem), fThumbnailReceiver, fModel->WorkToken(pItem), false,
            fIconView->palette().color(QPalette::Base), fFastFolderThumbnails && pIsFolder),
        TPriority::Highest);
}

void TKivBaseShellListView::SetThumbnailBitmap(const QImage& pBitmap, int pIndex,
                                               TKivCheckableListItem& pItem)
{
    if (!fThumbnailsShown || pBitmap.isNull() || pItem.ImageIndex() != pIndex ||
        !fThumbnailStore->Contains(pIndex))
        return;
    const QScopedValueRollback updating(fIsUpdatingThumbnails, true);
    const QColor background = fIconView->palette().color(QPalette::Base);
    QImage picture =
        FitThumbnail(pBitmap, fThumbnailStore->Size(), background, fThumbnailBorderColor);
    const qint64 before = picture.cacheKey();
    try {
        DoThumbnailUpdated(pItem, picture);
    } catch (const EInvalidOperation&) {
        // A handler that could not make its picture leaves the thumbnail as it was.
        picture = FitThumbnail(pBitmap, fThumbnailStore->Size(), background, fThumbnailBorderColor);
    }
    if (picture.cacheKey() != before)
        picture = FitThumbnail(picture, fThumbnailStore->Size(), background, fThumbnailBorderColor);
    fThumbnailStore->Replace(pIndex, QPixmap::fromImage(picture));
    fModel->ItemChanged(pItem);
}

void TKivBaseShellListView::DoThumbnailUpdated(TKivCheckableListItem& pItem, QImage& pThumbnail)
{
    if (OnThumbnailUpdated)
        OnThumbnailUpdated(*this, pItem, pThumbnail);
}

void TKivBaseShellListView::RefreshRecentThumbnail(TKivCheckableListItem& pItem)
{
    if (!fThumbnailsShown || !pItem.Has(sit::Initialized))
        return;
    const pf::IShellFolderPtr folder = ShellFolder();
    pf::FindData snapshot;
    if (!folder || pf::Failed(folder->GetFindData(pf::IdSpan(pItem.Relative()), snapshot)))
        return;
    if (WrittenRecently(snapshot.LastWriteTime))
        fModel->ReloadImage(pItem);
}

bool TKivBaseShellListView::IsThumbnailCacheFile(const IItemIdListPtr& pItem)
{
    return pItem && !pItem->IsInvalid() &&
           pItem->Name().compare(QLatin1String("Thumbs.db"), Qt::CaseInsensitive) == 0;
}

} // namespace kiv
