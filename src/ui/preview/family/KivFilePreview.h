#pragma once

// TKivFilePreview shows the file selected in the linked shell controls: through the preview
// handler registered for its type (hosted on a thread of its own), the built-in text view, the
// PDF control or the application's own handler, else as its thumbnail or a message. The
// application may change the choice before each load (OnLoadPreview) and hears the outcome
// (OnLoadedPreview).
//
// User-interface thread only. Loads of platform handlers run one at a time on their own threads
// and are never waited for: selecting, hiding or destroying the control returns at once even
// while a handler hangs on a mount that does not answer.

#include "CustomPreviewHandlerAdapter.h"
#include "KivPreviewHandler.h"
#include "core/link/KivShellLink.h"
#include "core/platform/Guid.h"
#include "core/platform/IStream.h"
#include "core/threading/KivThreading.h"

#include <QFont>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class TCommonPreviewHandler;
class TKivShellChangeNotifier;
class TPreviewLoads;

enum class TKivFilePreviewStatus
{
    previewStatus_Empty,
    previewStatus_ThumbnailShown,
    previewStatus_PreviewShown,
};

// What the application may decide before a load.
class TKivFilePreviewLoadPreviewEventArgs
{
public:
    // pClsid: the class id the registry gives the path's type (found by the caller).
    TKivFilePreviewLoadPreviewEventArgs(QString pPath, const pf::Guid& pClsid);

    const QString& Path() const { return fPath; }
    // True: the thumbnail is the fallback; setting it true also asks for the thumbnail only.
    bool LoadThumbnail() const { return fLoadThumbnail; }
    void SetLoadThumbnail(bool pValue);
    bool ForceGUIThread() const { return fForceGUIThread; }
    void SetForceGUIThread(bool pValue) { fForceGUIThread = pValue; }
    const pf::Guid& PreviewHandlerGuid() const { return fPreviewHandlerGuid; }
    void SetPreviewHandlerGuid(const pf::Guid& pValue);
    bool OverridePreviewHandler() const { return fOverridePreviewHandler; }
    const pf::Guid& OriginalPreviewHandlerGuid() const { return fOriginalPreviewHandlerGuid; }
    bool ErrorState() const { return fErrorState; }
    void SetErrorState(bool pValue) { fErrorState = pValue; }
    const ICustomPreviewHandlerPtr& CustomPreviewHandler() const { return fCustomPreviewHandler; }
    void SetCustomPreviewHandler(ICustomPreviewHandlerPtr pValue)
    {
        fCustomPreviewHandler = std::move(pValue);
    }

private:
    QString fPath;
    bool fLoadThumbnail = true;
    bool fForceGUIThread = false;
    bool fOverridePreviewHandler = false;
    pf::Guid fPreviewHandlerGuid;
    pf::Guid fOriginalPreviewHandlerGuid;
    bool fErrorState = false;
    ICustomPreviewHandlerPtr fCustomPreviewHandler;
};

struct TKivFilePreviewLoadedEventArgs
{
    QString Path;
    bool Success = false;
    QString ErrorMessage;
};

class TKivFilePreview
    : public QWidget
    , public IKivShellControl
    , private IKivPreviewHost
{
public:
    using TLoadPreviewEvent =
        std::function<void(TKivFilePreview& pSender, TKivFilePreviewLoadPreviewEventArgs& pArgs)>;
    using TLoadedPreviewEvent =
        std::function<void(TKivFilePreview& pSender, const TKivFilePreviewLoadedEventArgs& pArgs)>;
    // The class id the registry gives a path's type (null: none). Replaceable for tests.
    using TClsidLookup = std::function<pf::Guid(const QString& pPath)>;

    TLoadPreviewEvent OnLoadPreview;
    TLoadedPreviewEvent OnLoadedPreview;

    explicit TKivFilePreview(QWidget* pParent = nullptr);
    ~TKivFilePreview() override;

    // ---- the item ----
    QString Path() const;
    // Shows the file at pPath once the path is parsed (on a worker); empty clears.
    void SetPath(const QString& pPath);
    const IItemIdListPtr& AbsoluteItemIdList() const { return fItemIdList; }
    void SetAbsoluteItemIdList(const IItemIdListPtr& pList);
    TKivFilePreviewStatus Status() const;
    // The text shown when no handler draws.
    const QString& Caption() const { return fDisplayMessage; }
    const IKivPreviewHandlerPtr& PreviewHandler() const { return fPreviewHandler; }

    // ---- settings ----
    bool ShowIcons() const override { return fShowIcons; }
    void SetShowIcons(bool pValue) { fShowIcons = pValue; }
    bool CenterVertically() const override { return fCenterVertically; }
    void SetCenterVertically(bool pValue) { fCenterVertically = pValue; }
    bool UseSystemTextPreviewHandler() const { return fUseSystemTextHandler; }
    void SetUseSystemTextPreviewHandler(bool pValue) { fUseSystemTextHandler = pValue; }
    bool FallbackPdfHandlerActive() const { return fFallbackPdfHandler; }
    void SetFallbackPdfHandlerActive(bool pValue) { fFallbackPdfHandler = pValue; }
    bool AutomaticRefresh() const { return fAutomaticRefresh; }
    void SetAutomaticRefresh(bool pValue) { fAutomaticRefresh = pValue; }
    // Empty: the platform's text.
    QString SelectFileMessage() const;
    void SetSelectFileMessage(const QString& pValue) { fSelectFileMessage = pValue; }
    QString PreviewNotAvailableMessage() const;
    void SetPreviewNotAvailableMessage(const QString& pValue) { fPreviewNotAvailableMessage = pValue; }
    QString PreviewNotPossibleMessage() const;
    void SetPreviewNotPossibleMessage(const QString& pValue) { fPreviewNotPossibleMessage = pValue; }
    void SetClsidLookup(TClsidLookup pLookup) { fClsidLookup = std::move(pLookup); }
    // The loads of the platform handlers (how many started, which mounts hang).
    TPreviewLoads& Loads() override { return *fLoads; }

    // Previews data that is no file: its whole content is written, on a worker, to a new file
    // with pExtension (".txt") in the preview's private temporary folder, which is then shown
    // like any file and removed with the next item. False, with nothing written, for an
    // extension that is no plain ".name".
    bool LoadFromStream(pf::IStreamPtr pStream, const QString& pExtension);
    // The file LoadFromStream wrote and shows (empty when none).
    const QString& TempPath() const { return fTempPath; }

    // True: shows an hourglass in a large font while something prepares (the font and caption
    // before it are kept); false: puts them back.
    void ShowAsLoading(bool pActivate);
    // Whether the class pPreviewHandlerGuid is registered on this system.
    static bool PreviewHandlerOnSystem(const pf::Guid& pPreviewHandlerGuid);
    // Writes the registered preview handlers to the diagnostic log.
    static void PrintPreviewHandler();

    // Search hits in a preview that can show them (the text view, or an application's handler
    // that offers it); -1 or nothing otherwise.
    int SelectString(const QString& pString, const TSelectionOptions& pOptions);
    void UnselectAll();
    void ScrollTo(int pCharPos);

    // Reloads the current item (only rfFull, and not while a load is being decided).
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;

    // ---- IKivShellControl ----
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    // At most one reload for changes of the file on disk in this time; one that comes sooner
    // is done when it ends.
    static constexpr std::chrono::milliseconds kReloadSpacing{2000};
    // How long the control, when it goes, lets its handlers' threads finish their unloading; one
    // that hangs (a read on a mount that does not answer) is left to end on its own.
    static constexpr std::chrono::milliseconds kThreadsEndWait{100};
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    void SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList) override;
    void SelectAll() override {}
    bool GoUp() override { return false; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    // ---- IKivPreviewHost ----
    QWidget& HostWidget() override { return *this; }
    bool IsCurrentItem(const IItemIdListPtr& pItem) const override;
    bool Destroying() const override { return fDestroying; }
    void ForceErase() override;
    void PreviewShown(bool pSuccess, const QString& pErrorMessage) override;
    void AdoptThread(std::weak_ptr<TKivThread> pThread) override;

    void LoadPreview();
    IPreviewHighlightable* Highlightable() const;
    // The previewed file changed on disk.
    void FileChanged();
    void WatchItem();
    void DeleteTempFile();
    IKivPreviewHandlerPtr ChoosePreviewHandler(TKivFilePreviewLoadPreviewEventArgs& pArgs);
    void LoadFallbackPreview(bool pErrorState);
    // The end of every fallback: the thumbnail (when allowed) under the message.
    void LoadMessageOrThumbnail(bool pErrorState);
    void SetPreviewHandler(IKivPreviewHandlerPtr pHandler);
    void ClearPreview();
    void DoLoadedPreview(bool pSuccess, const QString& pErrorMessage);
    void OnPreviewProgress(TCommonPreviewHandler& pHandler, TPreviewState pState, bool pResult,
                           const QString& pErrorMessage);
    void ShowMessage(const QString& pMessage);
    bool ReadyToLoad() const;

    IItemIdListPtr fItemIdList;
    TKivShellLink* fShellLink = nullptr;
    IKivPreviewHandlerPtr fPreviewHandler;
    const TPreviewHostLinkPtr fHostLink;
    const std::shared_ptr<TPreviewLoads> fLoads;
    // Keeps link reports and refreshes from re-entering the decision of a load.
    std::atomic<int> fIsUpdating{0};
    std::chrono::steady_clock::time_point fLastUpdate{};
    bool fAutomaticRefresh = true;
    bool fFallbackPdfHandler = false;
    bool fForceErase = false;
    bool fCenterVertically = true;
    bool fUseSystemTextHandler = true;
    bool fShowIcons = false;
    bool fDestroying = false;
    // The thumbnail is the fallback of the load being decided.
    bool fThumbnailFallback = true;
    // The thumbnail shows because the preview failed: its caption stays "not possible".
    bool fThumbnailErrorState = false;
    // The built-in text view was tried as this load's fallback, with this error state.
    bool fTextFallbackTried = false;
    bool fFallbackErrorState = false;
    QString fSelectFileMessage;
    QString fPreviewNotAvailableMessage;
    QString fPreviewNotPossibleMessage;
    // What is shown when no handler draws (the message of the last outcome).
    QString fDisplayMessage;
    TClsidLookup fClsidLookup;
    std::unique_ptr<TKivShellChangeNotifier> fShellChangeNotifier;
    // A reload held back until kReloadSpacing has passed since the last load.
    QTimer fReloadTimer;
    QString fTempPath;
    // The handlers' threads that may still run.
    std::vector<std::weak_ptr<TKivThread>> fThreads;
    // The handler being loaded on this thread, and whether it showed its item.
    TCommonPreviewHandler* fLoadingHandler = nullptr;
    bool fLoadingShown = false;
    // Kept by ShowAsLoading while the hourglass shows.
    QFont fOldFont;
    QString fOldCaption;
    // The copy of a stream under way (cancelled by the next one and by the control's end).
    CancellationToken fStreamCopy;
    // The parse of a path set by SetPath (cancelled likewise).
    CancellationToken fPathParse;
};

} // namespace kiv
