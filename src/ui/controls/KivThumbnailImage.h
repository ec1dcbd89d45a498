#pragma once

// TKivThumbnailImage shows the thumbnail of one shell item — normally the item selected in the
// controls of its shell link (the main window shows it under the folder tree) — made in the
// background at the size of the control, in device pixels, and shown centred.
//
// Requests: each one carries its own cancellation token and a sequence number as its tag; a new
// request or Clear cancels the previous token, and a result whose tag is not the newest is
// dropped, so a late picture never replaces a newer one even when its cancellation came too late
// for the pool to drop it. Requests in a quick run (the selection walking down a folder with a
// held key) settle first: the first of a run goes out at once, the later ones wait until the
// selection has rested for half again the run's pace, so that the pictures passed over are
// never decoded at all.
//
// Ownership: a widget of Qt's parent tree; it owns its one-picture image list and the receiver
// its work items deliver to (held weakly by them, so results for a control that went are
// dropped). It registers with its shell link and unregisters when the link is cleared or it is
// destroyed. Threads: the user-interface thread only; the extraction runs on a worker pool.

#include "KivImageFromImageList.h"
#include "core/base/KivShellTypes.h"
#include "core/link/KivShellLink.h"
#include "core/threading/KivThreading.h"

#include <QImage>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kiv {

class IThumbnailViewer;
class TKivImageList;

// The stages of a long operation a control reports.
enum class TKivProgressStage
{
    psStarting,
    psRunning,
    psEnding,
};

class TKivThumbnailImage final
    : public TCustomKivImageFromImageList
    , public IKivShellControl
{
public:
    // pPercentDone 0..100; pRedrawNow: the handler should repaint at once; pRect: the part of the
    // control concerned; pMessage: text to show, if any.
    using TProgressEvent =
        std::function<void(TKivThumbnailImage& pSender, TKivProgressStage pStage, int pPercentDone,
                           bool pRedrawNow, const QRect& pRect, const QString& pMessage)>;

    TProgressEvent OnProgress;

    // How long a request in a quick run waits at most for the selection to rest.
    static constexpr std::chrono::milliseconds kMaxSettleDelay{100};

    explicit TKivThumbnailImage(QWidget* pParent = nullptr);
    ~TKivThumbnailImage() override;
    TKivThumbnailImage(const TKivThumbnailImage&) = delete;
    TKivThumbnailImage& operator=(const TKivThumbnailImage&) = delete;

    // The file-system path of the item shown; empty without one.
    QString Path() const;
    // Shows the item at pPath (empty: none); nothing when it names the item shown already.
    void SetPath(const QString& pPath);
    const IItemIdListPtr& AbsoluteItemIdList() const { return fItemIdList; }
    // Shows pList; nothing when it equals the item shown; null clears.
    void SetAbsoluteItemIdList(const IItemIdListPtr& pList);

    // Ask for the item's icon when it has no thumbnail.
    bool IconInstead() const { return fIconInstead; }
    void SetIconInstead(bool pValue) { fIconInstead = pValue; }
    bool ShowErrorMessages() const { return fShowErrorMessages; }
    void SetShowErrorMessages(bool pValue) { fShowErrorMessages = pValue; }

    // A copy of the thumbnail held (null when none); its device pixel ratio is the screen's.
    QImage Picture() const { return fBitmap; }
    // No thumbnail held.
    bool IsEmpty() const { return fBitmap.isNull(); }

    using TCustomKivImageFromImageList::CenterVertically;
    using TCustomKivImageFromImageList::SetCenterVertically;

    // Cancels pending work, forgets the item and empties the picture.
    void Clear();

    // The pool thumbnails are made on (the thumbnail pool unless set).
    void SetThreadPool(IWorkerThreadPoolPtr pPool);
    // The longest wait of a request in a quick run (kMaxSettleDelay unless set; 0: none, every
    // request goes out at once).
    void SetMaxSettleDelay(std::chrono::milliseconds pDelay) { fMaxSettleDelay = pDelay; }
    // What the work items deliver to, for code that hands over a thumbnail of its own.
    std::weak_ptr<IThumbnailViewer> Viewer() const;

    // ---- IKivShellControl ----
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    // The link reports the item to show through SelectFile.
    void ChangeFolder(const IItemIdListPtr&) override {}
    // Shows pFolderList's pFileList; no file clears.
    void SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList) override;
    void SelectAll() override {}
    // Makes the thumbnail again (the file may have changed).
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;
    bool GoUp() override { return false; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    class TReceiver;
    friend class TReceiver;

    // Asks for the thumbnail now or when the selection has rested.
    void RequestLoad();
    // Queues the extraction of the item at the control's size.
    void Load();
    // Stops the pending request: its token is cancelled and its result will not be taken.
    void CancelRequest() noexcept;
    // A result on the user-interface thread; pTag names its request.
    void ThumbnailArrived(QImage pBitmap, std::intptr_t pTag);
    void ReportProgress(TKivProgressStage pStage, int pPercentDone);

    TKivShellLink* fShellLink = nullptr;
    TKivImageList* fThumbnails; // child: holds at most the one thumbnail
    QImage fBitmap;             // the last thumbnail
    bool fIconInstead = true;
    bool fShowErrorMessages = false;
    IItemIdListPtr fItemIdList;
    CancellationToken fCancellationToken;
    // The tag of the newest request; results with any other are late.
    std::intptr_t fRequest = 0;
    bool fLoading = false;
    QTimer fSettleTimer;
    // The current run of requests: when it started, the requests since, the last one's time.
    std::chrono::steady_clock::time_point fRunStart{};
    int fRunSteps = 0;
    std::chrono::steady_clock::time_point fLastRequest{};
    std::chrono::milliseconds fMaxSettleDelay = kMaxSettleDelay;
    IWorkerThreadPoolPtr fThreadPool;
    std::shared_ptr<TReceiver> fReceiver;
};

} // namespace kiv
