#include "KivThumbnailImage.h"

#include "core/base/DebugLog.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivImageList.h"
#include "core/platform/UiDispatcher.h"
#include "core/thumbnail/KivShellThumbnail.h"
#include "core/workitems/KivWorkItems.h"

#include <QEvent>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

namespace kiv {
namespace {

// The size a new control has before its owner lays it out.
constexpr int kInitialSide = 64;

// How long a request of a quick run waits for the selection to rest: half again the run's pace
// (its mean time between requests), so that a run at a steady pace, a held key's repeats, is
// waited out between two of its steps. The mean rather than the last gap: the event loop serves
// a late step and the one after it close together, and a wait taken from that short gap would
// let a request of the run go out.
std::chrono::milliseconds SettleDelay(std::chrono::steady_clock::duration pRunLength, int pRunSteps,
                                      std::chrono::milliseconds pMax)
{
    const auto pace =
        std::chrono::duration_cast<std::chrono::milliseconds>(pRunLength) / std::max(1, pRunSteps);
    return std::min(pMax, pace * 3 / 2);
}

} // namespace

class TKivThumbnailImage::TReceiver final : public IThumbnailViewer
{
public:
    explicit TReceiver(TKivThumbnailImage& pControl)
        : fControl(pControl)
    {
    }
    void SetThumbnailBitmap(QImage pBitmap, int, std::intptr_t pTag) override
    {
        fControl.ThumbnailArrived(std::move(pBitmap), pTag);
    }

private:
    TKivThumbnailImage& fControl;
};

TKivThumbnailImage::TKivThumbnailImage(QWidget* pParent)
    : TCustomKivImageFromImageList(pParent)
    , fThumbnails(new TKivImageList(this))
    , fThreadPool(TThumbnailThreadPool::Instance())
    , fReceiver(std::make_shared<TReceiver>(*this))
{
    fThumbnails->SetColorDepth(32);
    SetImageList(fThumbnails);
    SetImageIndex(0);
    resize(kInitialSide, kInitialSide);
    fSettleTimer.setSingleShot(true);
    // Precise: the wait is a few times the pace of a key's repeats, and a coarse timer's 5 %
    // could let a request of the run go out.
    fSettleTimer.setTimerType(Qt::PreciseTimer);
    connect(&fSettleTimer, &QTimer::timeout, this, [this] { Load(); });
}

TKivThumbnailImage::~TKivThumbnailImage()
{
    if (fShellLink)
        fShellLink->UnregisterShellControl(this);
    CancelRequest();
    // Work still out finds no viewer and frees its picture.
    fReceiver.reset();
}

QString TKivThumbnailImage::Path() const
{
    return fItemIdList ? fItemIdList->Path() : QString();
}

void TKivThumbnailImage::SetPath(const QString& pPath)
{
    if (TKivItemIdList::SamePath(pPath, Path(), TKivItemIdList::HostIsCaseSensitive()))
        return;
    SetAbsoluteItemIdList(pPath.isEmpty() ? IItemIdListPtr() : TKivItemIdList::Create(pPath));
}

void TKivThumbnailImage::SetAbsoluteItemIdList(const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    if (pList == fItemIdList ||
        (pList && fItemIdList && fItemIdList->Equals(pList, TItemIdListComparison::ilcDisplay)))
        return;
    if (!pList) {
        Clear();
        return;
    }
    fItemIdList = pList;
    RequestLoad();
}

void TKivThumbnailImage::Clear()
{
    KIV_ASSERT_UI_THREAD();
    CancelRequest();
    fItemIdList.reset();
    fThumbnails->Clear();
    fBitmap = QImage();
    update();
}

void TKivThumbnailImage::SetThreadPool(IWorkerThreadPoolPtr pPool)
{
    fThreadPool = pPool ? std::move(pPool) : TThumbnailThreadPool::Instance();
}

std::weak_ptr<IThumbnailViewer> TKivThumbnailImage::Viewer() const
{
    return fReceiver;
}

void TKivThumbnailImage::SetShellLink(TKivShellLink* pLink)
{
    RelinkShellControl(*this, fShellLink, pLink);
}

void TKivThumbnailImage::SelectFile(const IItemIdListPtr& pFolderList,
                                    const IItemIdListPtr& pFileList)
{
    if (!pFileList) {
        Clear();
        return;
    }
    SetAbsoluteItemIdList(pFolderList ? pFolderList->Concat(pFileList) : pFileList);
}

void TKivThumbnailImage::Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr&)
{
    // The check boxes are not ours to show.
    if (pRefreshLevel != TRefreshLevel::rfCheckboxes && isVisible())
        Load();
}

void TKivThumbnailImage::resizeEvent(QResizeEvent* pEvent)
{
    TCustomKivImageFromImageList::resizeEvent(pEvent);
    // A splitter dragged resizes in a quick run too.
    if (isVisible() && fItemIdList)
        RequestLoad();
}

void TKivThumbnailImage::showEvent(QShowEvent* pEvent)
{
    TCustomKivImageFromImageList::showEvent(pEvent);
    // An item set while hidden is loaded now; one already shown is not asked for again.
    if (fItemIdList && fBitmap.isNull() && !fSettleTimer.isActive())
        Load();
}

void TKivThumbnailImage::changeEvent(QEvent* pEvent)
{
    TCustomKivImageFromImageList::changeEvent(pEvent);
    if (pEvent->type() == QEvent::EnabledChange && isEnabled() && isVisible() && fItemIdList)
        Load();
}

void TKivThumbnailImage::RequestLoad()
{
    // What was asked for before is not wanted any more, whether or not it has started.
    CancelRequest();
    const auto now = std::chrono::steady_clock::now();
    // After a pause as long as the longest wait the selection is at rest: a single click shows
    // at once and starts a new run.
    const bool rested = now - fLastRequest >= fMaxSettleDelay;
    fLastRequest = now;
    if (rested) {
        fRunStart = now;
        fRunSteps = 0;
        Load();
        return;
    }
    // Within a run even a wait of 0 goes through the event loop: requests made in one turn of it
    // (a selection set in several steps) make one.
    ++fRunSteps;
    fSettleTimer.start(SettleDelay(now - fRunStart, fRunSteps, fMaxSettleDelay));
}

void TKivThumbnailImage::CancelRequest() noexcept
{
    fSettleTimer.stop();
    fCancellationToken.Cancel();
    ++fRequest;
}

void TKivThumbnailImage::Load()
{
    KIV_ASSERT_UI_THREAD();
    if (!isEnabled() || fLoading || !isVisible() || !fItemIdList)
        return;
    const QScopedValueRollback loading(fLoading, true);
    if (TItemIdListHelper::IsNullOrInvalid(fItemIdList)) {
        Clear();
        ReportProgress(TKivProgressStage::psEnding, 100);
        return;
    }
    ReportProgress(TKivProgressStage::psStarting, 0);
    CancelRequest();
    // Device pixels: on a high-density screen the picture is made at the screen's density and
    // painted at the control's logical size.
    const QRect client = ClientRect();
    const double ratio = devicePixelRatioF();
    const int width = int(std::lround(client.width() * ratio));
    const int height = int(std::lround(client.height() * ratio));
    if (width < 1 || height < 1)
        return;
    const QColor background = palette().color(QPalette::Window);
    TDebugLog::LogDebugMessage(
        QStringLiteral("Query Thumbnail with size %1/%2: ").arg(width).arg(height));
    fThreadPool->AddWorkItem(TThumbnailWorkItem::Create(fItemIdList, width, height, 0, fRequest,
                                                        fReceiver, fCancellationToken.Token(),
                                                        fIconInstead, background),
                             TPriority::Highest);
}

void TKivThumbnailImage::ThumbnailArrived(QImage pBitmap, std::intptr_t pTag)
{
    KIV_ASSERT_UI_THREAD();
    // A request made since, or a Clear, decides what shows.
    if (pTag != fRequest)
        return;
    fThumbnails->Clear();
    fBitmap = QImage();
    if (!pBitmap.isNull()) {
        pBitmap.setDevicePixelRatio(devicePixelRatioF());
        fBitmap = std::move(pBitmap);
        fThumbnails->SetSize(fBitmap.width(), fBitmap.height());
        fThumbnails->Add(fBitmap);
    }
    update();
    ReportProgress(TKivProgressStage::psEnding, 100);
}

void TKivThumbnailImage::ReportProgress(TKivProgressStage pStage, int pPercentDone)
{
    if (OnProgress)
        OnProgress(*this, pStage, pPercentDone, false, rect(), QString());
}

} // namespace kiv
