/*
 * Decides how the current item is shown and keeps that choice up to date. Items come through
 * SetPath (parsed on a worker), SetAbsoluteItemIdList or the link's SelectFile; LoadPreview lets
 * the application adjust the load's arguments, then uses its custom handler, no handler, or the
 * one ChoosePreviewHandler creates. Failures run down LoadFallbackPreview (PDF control, built-in
 * text view) to LoadMessageOrThumbnail, and later reports from handlers arrive in PreviewShown and
 * OnPreviewProgress, which can continue that chain. SetPreviewHandler is where a replaced handler
 * is unloaded. A notifier on the item's folder triggers spaced reloads, and fIsUpdating keeps
 * callbacks from re-entering a load.
 */
#include "KivFilePreview.h"

#include "CommonPreviewHandler.h"
#include "ImagePreviewHandler.h"
#include "PdfPreviewHandler.h"
#include "PreviewTempFiles.h"
#include "TextPreviewHandler.h"
#include "core/base/DebugLog.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellWin32.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IInfo.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IPreviewHandler.h"
#include "core/platform/IRegistry.h"
#include "core/platform/UiDispatcher.h"
#include "core/preview/PreviewHandlerLookup.h"
#include "core/preview/PreviewLoads.h"
#include "core/threading/ThreadPool.h"
#include "ui/controls/HighlightableRichEdit.h"
#include "ui/controls/KivThumbnailImage.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace kiv {

namespace {

// The platform's default messages, used wherever the configured message is empty.
const TShellTexts& Texts()
{
    return TShellWin32::Startup().Texts;
}

// ".txt" of "/data/notes.txt"; empty without one.
QString ExtensionOf(const QString& pPath)
{
    const QString name = pPath.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot <= 0 gives no extension: "readme" has no dot, ".profile" has it at 0; "a.tar.gz" gives
    // ".gz".
    return dot <= 0 ? QString() : name.mid(dot);
}

} // namespace

// ---- event arguments ------------------------------------------------------------------------

TKivFilePreviewLoadPreviewEventArgs::TKivFilePreviewLoadPreviewEventArgs(QString pPath,
                                                                         const pf::Guid& pClsid)
    : fPath(std::move(pPath))
    , fPreviewHandlerGuid(pClsid)
{
}

// Setting true goes through SetPreviewHandlerGuid with a null guid, which marks the override;
// LoadPreview reads an override with a null guid as "no handler at all".
void TKivFilePreviewLoadPreviewEventArgs::SetLoadThumbnail(bool pValue)
{
    fLoadThumbnail = pValue;
    // Asking for the thumbnail asks for nothing else.
    if (pValue)
        SetPreviewHandlerGuid(pf::Guid{});
}

void TKivFilePreviewLoadPreviewEventArgs::SetPreviewHandlerGuid(const pf::Guid& pValue)
{
    // Each call moves the current guid to the original, so after two calls the original is the
    // first override, not the lookup's guid.
    fOriginalPreviewHandlerGuid = fPreviewHandlerGuid;
    fPreviewHandlerGuid = pValue;
    fOverridePreviewHandler = true;
}

// ---- the control ----------------------------------------------------------------------------

TKivFilePreview::TKivFilePreview(QWidget* pParent)
    : QWidget(pParent)
    , fHostLink(std::make_shared<TPreviewHostLink>())
    , fLoads(TPreviewLoads::Create())
{
    KIV_ASSERT_UI_THREAD();
    // Handlers reach this control through the shared link; the destructor nulls it so late callers
    // find nobody.
    fHostLink->Host = this;
    fDisplayMessage = SelectFileMessage();
    fReloadTimer.setSingleShot(true);
    // The reload that FileChanged defers until kReloadSpacing has passed.
    QObject::connect(&fReloadTimer, &QTimer::timeout, this, [this] {
        Refresh(TRefreshLevel::rfFull, nullptr);
    });
    fShellChangeNotifier = std::make_unique<TKivShellChangeNotifier>();
    fShellChangeNotifier->SetUpForView(
        TNotificationEvents{TNotificationEvent::neFileChange, TNotificationEvent::neFileDelete},
        [this](TNotificationEvent pEvent, const IItemIdListPtr& pItem1, const IItemIdListPtr&) {
            // Deletions are subscribed to but only a change of the shown item reloads.
            if (pEvent == TNotificationEvent::neFileChange && IsCurrentItem(pItem1))
                FileChanged();
        });
    // Asks the registry on each load; SetClsidLookup replaces it.
    fClsidLookup = [](const QString& pPath) {
        return TPreviewHandlerLookup(pf::Platform().Registry()).DefaultPreviewHandlerClsid(pPath);
    };
}

TKivFilePreview::~TKivFilePreview()
{
    KIV_ASSERT_UI_THREAD();
    // Set first: ReadyToLoad then refuses loads, and ClearPreview leaves the notifier alone.
    fDestroying = true;
    // Both workers' completions call back into this control, so they are cancelled before it goes.
    fPathParse.Cancel();
    fStreamCopy.Cancel();
    fReloadTimer.stop();
    fShellChangeNotifier.reset();
    fLoads->Shutdown();
    // Unloads the active handler through the one place that does it.
    SetPreviewHandler(nullptr);
    SetShellLink(nullptr);
    DeleteTempFile();
    // Threads that outlive the control find nobody; what they queued here is dropped.
    fHostLink->Host = nullptr;
    pf::Ui().Purge(fHostLink.get());
    // The threads unloading their handlers end in a moment (their window calls are served
    // meanwhile), so none is still at work when the program goes on to end; a hung one is not
    // waited for longer.
    const auto ended = [this] {
        // A thread counts as done when it is gone, never started, or ended.
        return std::all_of(fThreads.begin(), fThreads.end(), [](const auto& pThread) {
            const auto thread = pThread.lock();
            return !thread || !thread->Started() || thread->Ended();
        });
    };
    // Every live thread is asked to terminate before the short wait.
    for (const auto& weak : fThreads)
        if (const auto thread = weak.lock())
            thread->Terminate();
    if (!ended())
        pf::Ui().WaitFor(ended, kThreadsEndWait);
}

QString TKivFilePreview::SelectFileMessage() const
{
    // An empty setting means the platform's text.
    return fSelectFileMessage.isEmpty() ? Texts().SelectFileToPreview : fSelectFileMessage;
}

QString TKivFilePreview::PreviewNotAvailableMessage() const
{
    return fPreviewNotAvailableMessage.isEmpty() ? Texts().NoPreviewAvailable
                                                 : fPreviewNotAvailableMessage;
}

QString TKivFilePreview::PreviewNotPossibleMessage() const
{
    return fPreviewNotPossibleMessage.isEmpty() ? Texts().PreviewNotPossible
                                                : fPreviewNotPossibleMessage;
}

QString TKivFilePreview::Path() const
{
    return fItemIdList ? fItemIdList->DisplayPath() : QString();
}

void TKivFilePreview::SetPath(const QString& pPath)
{
    KIV_ASSERT_UI_THREAD();
    // Only skipped when an item is set: the same path after a clear still loads.
    if (fItemIdList && TKivItemIdList::SamePath(pPath, Path(), true))
        return;
    // A parse still running for an earlier path is cancelled.
    fPathParse.Cancel();
    if (pPath.isEmpty()) {
        SetAbsoluteItemIdList(nullptr);
        return;
    }
    // Parsed on a worker: a path on a mount that does not answer never holds the window.
    const ICancellationIndicatorPtr cancel = fPathParse.Token();
    // Shared by the worker, which fills it, and the completion, which reads it; a failed parse
    // leaves null, and the completion then clears the preview.
    auto parsed = std::make_shared<IItemIdListPtr>();
    TAsyncProcedure::CreateAndQueue(
        [pPath, parsed] {
            IItemIdListPtr list = TKivItemIdList::Parse(pPath);
            // What the load asks first is known here, not on the window's thread.
            if (list && !list->IsInvalid())
                list->IsFolder();
            *parsed = std::move(list);
        },
        cancel, [this, parsed] { SetAbsoluteItemIdList(*parsed); });
}

void TKivFilePreview::SetAbsoluteItemIdList(const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    // The written data goes with the next item.
    if (!fTempPath.isEmpty() && !(pList && pList->Path() == fTempPath))
        DeleteTempFile();
    // Only the desktop itself is no file: its direct children (files on the desktop) are.
    if (!pList || pList->IsInvalid() || pList->Depth() == 0) {
        fItemIdList.reset();
        ClearPreview();
        return;
    }
    fItemIdList = pList;
    LoadPreview();
}

TKivFilePreviewStatus TKivFilePreview::Status() const
{
    // Only the thumbnail handler counts as ThumbnailShown; any other handler, custom ones
    // included, is PreviewShown.
    if (!fPreviewHandler)
        return TKivFilePreviewStatus::previewStatus_Empty;
    return dynamic_cast<TImagePreviewHandler*>(fPreviewHandler.get())
               ? TKivFilePreviewStatus::previewStatus_ThumbnailShown
               : TKivFilePreviewStatus::previewStatus_PreviewShown;
}

bool TKivFilePreview::ReadyToLoad() const
{
    // A hidden or disabled control loads nothing; showEvent and changeEvent call LoadPreview
    // again.
    return isEnabled() && isVisible() && !fDestroying;
}

void TKivFilePreview::LoadPreview()
{
    KIV_ASSERT_UI_THREAD();
    if (!ReadyToLoad())
        return;
    if (!fItemIdList || fItemIdList->IsInvalid()) {
        ClearPreview();
        return;
    }
    // Folders get the "not available" message and no handler.
    if (fItemIdList->IsFolder()) {
        ClearPreview();
        ShowMessage(PreviewNotAvailableMessage());
        return;
    }
    // Raised while the load is decided, so Refresh, ChangeFolder and SelectFile called from the
    // event or from a handler's Load return at once.
    ++fIsUpdating;
    // The start that FileChanged measures kReloadSpacing from.
    fLastUpdate = std::chrono::steady_clock::now();
    fTextFallbackTried = false;
    fThumbnailErrorState = false;
    const QString path = fItemIdList->DisplayPath();
    TDebugLog::LogDebugVerboseMessage(QStringLiteral("--------------Open: ") + path);
    TKivFilePreviewLoadPreviewEventArgs args(path,
                                             fClsidLookup ? fClsidLookup(path) : pf::Guid{});
    // The application's wish about the thumbnail fallback is read back from the args, where it
    // defaults to true.
    fThumbnailFallback = true;
    if (OnLoadPreview)
        OnLoadPreview(*this, args);
    fThumbnailFallback = args.LoadThumbnail();

    if (args.CustomPreviewHandler()) {
        // An active adapter is unloaded before the new adapter loads; SetPreviewHandler would
        // unload it only after that Load.
        if (dynamic_cast<TCustomPreviewHandlerAdapter*>(fPreviewHandler.get()))
            SetPreviewHandler(nullptr);
        auto adapter =
            TCustomPreviewHandlerAdapter::CreateWith(fHostLink, args.CustomPreviewHandler());
        const bool loaded = adapter->Load(fItemIdList, args.PreviewHandlerGuid());
        SetPreviewHandler(adapter);
        DoLoadedPreview(loaded, QString());
    } else if (args.OverridePreviewHandler() && args.PreviewHandlerGuid().IsNull()) {
        SetPreviewHandler(nullptr);
        if (fThumbnailFallback)
            LoadMessageOrThumbnail(false);
    } else {
        // OnPreviewProgress sets it when the handler showed its item during its own Load; that
        // success is reported here, once the handler is the active one.
        fLoadingShown = false;
        IKivPreviewHandlerPtr handler = ChoosePreviewHandler(args);
        if (handler) {
            SetPreviewHandler(std::move(handler));
            if (fLoadingShown) {
                fDisplayMessage.clear();
                DoLoadedPreview(true, QString());
            }
        } else {
            // The error state is true when a load failed or the mount hangs, false when no handler
            // is registered.
            LoadFallbackPreview(args.ErrorState());
        }
    }
    // Rebuilt after each decision, so the watch follows the current item.
    WatchItem();
    --fIsUpdating;
    update();
}

void TKivFilePreview::WatchItem()
{
    fShellChangeNotifier->Clear();
    // The file's folder is watched (changes of its files name them): the platform watches
    // folders.
    if (fItemIdList && fItemIdList->Depth() > 0)
        fShellChangeNotifier->AddItemIdList(
            fItemIdList->GetParent(), false,
            TNotificationEvents{TNotificationEvent::neFileChange, TNotificationEvent::neFileDelete});
    // Reports only flow with automatic refresh on and an item shown.
    fShellChangeNotifier->SetEnabled(fAutomaticRefresh && fItemIdList != nullptr);
}

void TKivFilePreview::FileChanged()
{
    KIV_ASSERT_UI_THREAD();
    // A save right after a load is not lost: it is shown once the spacing has passed.
    const auto since = std::chrono::steady_clock::now() - fLastUpdate;
    // Example: a change 500 ms after a load starts the timer for 1501 ms; one at 2500 ms reloads
    // at once. Changes while the timer runs are absorbed by it.
    if (since >= kReloadSpacing) {
        Refresh(TRefreshLevel::rfFull, nullptr);
        return;
    }
    if (!fReloadTimer.isActive())
        fReloadTimer.start(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   kReloadSpacing - since)
                                   .count()) +
                           1);
}

IKivPreviewHandlerPtr
TKivFilePreview::ChoosePreviewHandler(TKivFilePreviewLoadPreviewEventArgs& pArgs)
{
    pf::Guid clsid = pArgs.PreviewHandlerGuid();
    if (clsid.IsNull()) {
        TDebugLog::LogDebugVerboseMessage(
            QStringLiteral("No registered Previewhandler found for file extension: %1")
                .arg(pArgs.Path()));
        return nullptr;
    }
    // The class created may differ from the registered one; the checks below use the one created.
    clsid = TPreviewHandlerLookup::ClsidToCreate(clsid);
    // The built-in view instead of the platform's text previewer, when asked for (a file that is
    // no text fails in it and falls back).
    if (!fUseSystemTextHandler && clsid == pf::previewids::CLSID_TextPreviewer) {
        auto text = TTextPreviewHandler::Create(fHostLink);
        text->Load(fItemIdList, clsid);
        return text;
    }
    // A mount where an earlier load hangs is not tried again until that load ends.
    const QString path = fItemIdList->Path();
    // Only items with a file path are checked against hanging mounts.
    if (!path.isEmpty() &&
        fLoads->IsMountStuck(pf::Platform().FileSystem().MountOf(path).MountPath)) {
        pArgs.SetErrorState(true);
        fDisplayMessage = PreviewNotPossibleMessage();
        return nullptr;
    }
    auto handler = TCommonPreviewHandler::Create(
        fHostLink, pArgs.ForceGUIThread() || TPreviewHandlerLookup::NeedsUiThread(clsid));
    handler->OnLoadingProgress = [this](TCommonPreviewHandler& pHandler, TPreviewState pState,
                                        bool pResult, const QString& pErrorMessage) {
        OnPreviewProgress(pHandler, pState, pResult, pErrorMessage);
    };
    bool loaded = false;
    // A handler loaded on this thread reports while it loads, before it is the active one.
    fLoadingHandler = handler.get();
    fLoadingShown = false;
    try {
        loaded = handler->Load(fItemIdList, clsid);
    } catch (const std::exception& error) {
        TDebugLog::LogException(QStringLiteral("Creation of preview handler failed"), error);
    }
    fLoadingHandler = nullptr;
    // A failed handler never became active, so SetPreviewHandler would never unload it; it is
    // unloaded here.
    if (!loaded) {
        handler->Unload();
        pArgs.SetErrorState(true);
        fDisplayMessage = PreviewNotPossibleMessage();
        return nullptr;
    }
    return handler;
}

void TKivFilePreview::LoadFallbackPreview(bool pErrorState)
{
    KIV_ASSERT_UI_THREAD();
    // PDF files through the document control, when asked for.
    if (fFallbackPdfHandler && ExtensionOf(Path()).toLower() == QLatin1String(".pdf")) {
        auto pdf = std::make_shared<TPdfPreviewHandler>(fHostLink);
        bool loaded = false;
        try {
            loaded = pdf->Load(fItemIdList, pf::Guid{});
        } catch (const std::exception& error) {
            TDebugLog::LogException(QStringLiteral("Creation of pdf preview handler failed"),
                                    error);
        }
        // A failed PDF load goes on to the text and thumbnail fallbacks.
        if (loaded) {
            SetPreviewHandler(pdf);
            fDisplayMessage.clear();
            DoLoadedPreview(true, QString());
            return;
        }
    }
    // A type without thumbnails may be text: the built-in view tries it (its read checks the
    // bytes on a worker) and, when it is none, the fallback goes on from there.
    const QString extension = ExtensionOf(Path()).toLower();
    // The flag stops a second text attempt in the same load once the text view failed.
    if (!fTextFallbackTried &&
        !TPreviewHandlerLookup(pf::Platform().Registry()).HasThumbnailProvider(extension)) {
        fTextFallbackTried = true;
        // Kept for PreviewShown, which continues the fallback with it if the text view finds no
        // text.
        fFallbackErrorState = pErrorState;
        auto text = TTextPreviewHandler::Create(fHostLink);
        SetPreviewHandler(text);
        text->Load(fItemIdList, pf::Guid{});
        return;
    }
    LoadMessageOrThumbnail(pErrorState);
}

void TKivFilePreview::LoadMessageOrThumbnail(bool pErrorState)
{
    KIV_ASSERT_UI_THREAD();
    // An error picks "not possible", otherwise "not available".
    fDisplayMessage = pErrorState ? PreviewNotPossibleMessage() : PreviewNotAvailableMessage();
    // The thumbnail is refused: the message alone, reported as a failure.
    if (!fThumbnailFallback) {
        SetPreviewHandler(nullptr);
        DoLoadedPreview(false, fDisplayMessage);
        return;
    }
    TDebugLog::LogDebugVerboseMessage(QStringLiteral("PreviewAsImage: ") + Path());
    auto thumbnail = std::make_shared<TImagePreviewHandler>(fHostLink);
    SetPreviewHandler(thumbnail);
    // Not possible stays the caption under a thumbnail; a mere "no preview" goes once the
    // thumbnail shows.
    fThumbnailErrorState = pErrorState;
    thumbnail->Load(fItemIdList, pf::Guid{});
}

void TKivFilePreview::PreviewShown(bool pSuccess, const QString& pErrorMessage)
{
    KIV_ASSERT_UI_THREAD();
    // The built-in text view found no text to show: on with the fallback.
    if (!pSuccess && dynamic_cast<TTextPreviewHandler*>(fPreviewHandler.get())) {
        // Example: the text view as fallback after no registered handler keeps false ("not
        // available"); chosen directly in place of the system text previewer, the flag is unset
        // and a failure is an error.
        const bool errorState = fTextFallbackTried ? fFallbackErrorState : true;
        fTextFallbackTried = true;
        LoadMessageOrThumbnail(errorState);
        return;
    }
    const bool thumbnail = Status() == TKivFilePreviewStatus::previewStatus_ThumbnailShown;
    // A thumbnail after a failure keeps "not possible" as its caption; any other success clears
    // the message.
    if (pSuccess && !(thumbnail && fThumbnailErrorState))
        fDisplayMessage.clear();
    DoLoadedPreview(pSuccess, pErrorMessage);
    update();
}

void TKivFilePreview::OnPreviewProgress(TCommonPreviewHandler& pHandler, TPreviewState pState,
                                        bool pResult, const QString& pErrorMessage)
{
    KIV_ASSERT_UI_THREAD();
    // A handler loading on this thread: its failure is its Load's result, its success is told
    // once it is the active one.
    if (&pHandler == fLoadingHandler) {
        // During its own Load only a shown preview is remembered; failure comes back as Load's
        // result.
        if (pState == TPreviewState::psPreview && pResult)
            fLoadingShown = true;
        return;
    }
    // Reports of a handler that is no longer shown, or of its unload, change nothing.
    if (pState == TPreviewState::psUnload || fPreviewHandler.get() != &pHandler ||
        !IsCurrentItem(pHandler.ItemIdList()))
        return;
    if (pResult) {
        if (pState == TPreviewState::psPreview) {
            fDisplayMessage.clear();
            repaint();
            DoLoadedPreview(true, QString());
        }
        return;
    }
    // Every path of LoadFallbackPreview sets another handler, which unloads a failed one kept
    // here.
    if (pState != TPreviewState::psCreated)
        SetPreviewHandler(nullptr);
    TDebugLog::LogDebugMessage(pErrorMessage);
    LoadFallbackPreview(true);
}

void TKivFilePreview::SetPreviewHandler(IKivPreviewHandlerPtr pHandler)
{
    KIV_ASSERT_UI_THREAD();
    // Setting the active handler again must not unload it.
    if (pHandler == fPreviewHandler)
        return;
    // The new handler is in place before the old one unloads, so the old one's reports fail the
    // check in OnPreviewProgress.
    const IKivPreviewHandlerPtr previous = std::move(fPreviewHandler);
    fPreviewHandler = std::move(pHandler);
    if (previous)
        previous->Unload();
    update();
}

void TKivFilePreview::ClearPreview()
{
    KIV_ASSERT_UI_THREAD();
    TDebugLog::LogDebugVerboseMessage(QStringLiteral("------------Clear"));
    // Skipped while destroying and when the notifier is gone.
    if (!fDestroying && fShellChangeNotifier) {
        fShellChangeNotifier->SetEnabled(false);
        fShellChangeNotifier->Clear();
    }
    fReloadTimer.stop();
    SetPreviewHandler(nullptr);
    DeleteTempFile();
    ShowMessage(SelectFileMessage());
}

void TKivFilePreview::ShowMessage(const QString& pMessage)
{
    fDisplayMessage = pMessage;
    update();
}

void TKivFilePreview::DoLoadedPreview(bool pSuccess, const QString& pErrorMessage)
{
    if (OnLoadedPreview)
        OnLoadedPreview(*this, TKivFilePreviewLoadedEventArgs{Path(), pSuccess, pErrorMessage});
}

bool TKivFilePreview::IsCurrentItem(const IItemIdListPtr& pItem) const
{
    // The same list object, or one equal by display name.
    return fItemIdList && pItem &&
           (fItemIdList == pItem || fItemIdList->Equals(pItem, TItemIdListComparison::ilcDisplay));
}

void TKivFilePreview::AdoptThread(std::weak_ptr<TKivThread> pThread)
{
    // Expired entries are pruned on each adoption, so the list holds only threads that may run.
    std::erase_if(fThreads, [](const auto& pWeak) { return pWeak.expired(); });
    fThreads.push_back(std::move(pThread));
}

void TKivFilePreview::ForceErase()
{
    fForceErase = true;
    update();
}

void TKivFilePreview::Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr&)
{
    KIV_ASSERT_UI_THREAD();
    // Not during a decision, so the reload timer cannot restart a load that is being decided.
    if (pRefreshLevel != TRefreshLevel::rfFull || fIsUpdating > 0)
        return;
    // Dropped first, so LoadPreview always builds a new handler.
    SetPreviewHandler(nullptr);
    LoadPreview();
}

// ---- small services -------------------------------------------------------------------------

void TKivFilePreview::ShowAsLoading(bool pActivate)
{
    KIV_ASSERT_UI_THREAD();
    if (pActivate) {
        // Only the first activation saves, so repeated calls keep the font and caption from
        // before.
        if (fOldCaption.isEmpty()) {
            fOldFont = font();
            // "-" stands for an empty caption, so an empty fOldCaption can mean "not active"; it
            // is restored as empty.
            fOldCaption = fDisplayMessage.isEmpty() ? QStringLiteral("-") : fDisplayMessage;
        }
        QFont large = font();
        large.setPointSize(40);
        setFont(large);
        ShowMessage(QStringLiteral("⌛"));
        return;
    }
    if (fOldCaption.isEmpty())
        return;
    setFont(fOldFont);
    ShowMessage(fOldCaption == QLatin1String("-") ? QString() : fOldCaption);
    fOldCaption.clear();
}

bool TKivFilePreview::PreviewHandlerOnSystem(const pf::Guid& pPreviewHandlerGuid)
{
    return TPreviewHandlerLookup(pf::Platform().Registry()).PreviewHandlerOnSystem(pPreviewHandlerGuid);
}

void TKivFilePreview::PrintPreviewHandler()
{
    static const QString key =
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers");
    pf::IRegistry& registry = pf::Platform().Registry();
    const QStringList names = registry.ValueNames(pf::RegistryRoot::LocalMachine, key);
    if (names.isEmpty())
        TDebugLog::LogDebugVerboseMessage(QStringLiteral("No previewHandler registered"));
    for (const QString& name : names) {
        const pf::RegValue value = registry.GetValue(pf::RegistryRoot::LocalMachine, key, name);
        // Values that are no string are logged with empty text.
        const QString* text = std::get_if<QString>(&value);
        TDebugLog::LogDebugVerboseMessage(
            QStringLiteral("%1 : %2").arg(name, text ? *text : QString()));
    }
}

// ---- data that is no file --------------------------------------------------------------------

bool TKivFilePreview::LoadFromStream(pf::IStreamPtr pStream, const QString& pExtension)
{
    KIV_ASSERT_UI_THREAD();
    // False for no stream or a refused extension; nothing is started.
    if (!pStream || !TPreviewTempFiles::IsSafeExtension(pExtension))
        return false;
    // A copy under way is cancelled, so only the newest stream is shown.
    fStreamCopy.Cancel();
    const ICancellationIndicatorPtr cancel = fStreamCopy.Token();
    auto written = std::make_shared<QString>();
    TAsyncProcedure::CreateAndQueue(
        [pStream, pExtension, cancel, written] {
            const QString path = TPreviewTempFiles::CreateFile(pExtension);
            QFile file(path);
            if (path.isEmpty() || !file.open(QIODevice::WriteOnly))
                return;
            // From the start, so a stream read earlier is still written whole.
            bool complete = pf::Succeeded(pStream->Seek(0, pf::SeekOrigin::Begin, nullptr));
            std::vector<char> block(1024 * 1024);
            while (complete && !cancel->IsCancellationRequested()) {
                std::size_t read = 0;
                // A failed read or a short write marks the copy incomplete; a read of 0 bytes ends
                // it.
                if (pf::Failed(pStream->Read(block.data(), block.size(), read))) {
                    complete = false;
                    break;
                }
                if (read == 0)
                    break;
                complete = file.write(block.data(), qint64(read)) == qint64(read);
            }
            file.close();
            // An incomplete or cancelled copy is removed and leaves written empty, so the
            // completion does nothing.
            if (complete && !cancel->IsCancellationRequested())
                *written = path;
            else
                QFile::remove(path);
        },
        cancel,
        [this, written] {
            if (written->isEmpty())
                return;
            // The previous temp file goes before the new one is adopted and shown.
            DeleteTempFile();
            fTempPath = *written;
            SetPath(fTempPath);
        });
    return true;
}

void TKivFilePreview::DeleteTempFile()
{
    if (fTempPath.isEmpty())
        return;
    QFile::remove(fTempPath);
    fTempPath.clear();
}

// ---- search hits ----------------------------------------------------------------------------

IPreviewHighlightable* TKivFilePreview::Highlightable() const
{
    if (!fPreviewHandler)
        return nullptr;
    // For the adapter the application's handler is asked for highlighting.
    if (auto* adapter = dynamic_cast<TCustomPreviewHandlerAdapter*>(fPreviewHandler.get()))
        return dynamic_cast<IPreviewHighlightable*>(adapter->CustomPreviewHandler().get());
    return dynamic_cast<IPreviewHighlightable*>(fPreviewHandler.get());
}

int TKivFilePreview::SelectString(const QString& pString, const TSelectionOptions& pOptions)
{
    KIV_ASSERT_UI_THREAD();
    IPreviewHighlightable* highlightable = Highlightable();
    // -1 when the shown preview cannot highlight.
    return highlightable ? highlightable->SelectString(pString, pOptions) : -1;
}

void TKivFilePreview::UnselectAll()
{
    KIV_ASSERT_UI_THREAD();
    if (IPreviewHighlightable* highlightable = Highlightable())
        highlightable->UnselectAll();
}

void TKivFilePreview::ScrollTo(int pCharPos)
{
    KIV_ASSERT_UI_THREAD();
    if (IPreviewHighlightable* highlightable = Highlightable())
        highlightable->ScrollTo(pCharPos);
}

// ---- the link -------------------------------------------------------------------------------

void TKivFilePreview::SetShellLink(TKivShellLink* pLink)
{
    RelinkShellControl(*this, fShellLink, pLink);
}

void TKivFilePreview::ChangeFolder(const IItemIdListPtr&)
{
    KIV_ASSERT_UI_THREAD();
    // Ignored while a load is decided.
    if (fIsUpdating > 0)
        return;
    // A folder alone is no file.
    fItemIdList.reset();
    ClearPreview();
}

void TKivFilePreview::SelectFile(const IItemIdListPtr& pFolderList,
                                 const IItemIdListPtr& pFileList)
{
    KIV_ASSERT_UI_THREAD();
    if (fIsUpdating > 0)
        return;
    const IItemIdListPtr item =
        pFolderList && pFileList ? pFolderList->Concat(pFileList) : IItemIdListPtr();
    // Selecting the shown item again does not reload it.
    if (item && IsCurrentItem(item))
        return;
    SetAbsoluteItemIdList(item);
}

// ---- widget ---------------------------------------------------------------------------------

void TKivFilePreview::paintEvent(QPaintEvent* pEvent)
{
    // The control draws only its message, and only when no handler (but the thumbnail) draws.
    const bool drawn = !fPreviewHandler || Status() == TKivFilePreviewStatus::previewStatus_ThumbnailShown;
    // ForceErase makes one paint fill the background even under a drawing handler; the message
    // itself stays off then.
    if (!drawn && !fForceErase)
        return;
    QPainter painter(this);
    painter.fillRect(pEvent->rect(), palette().color(QPalette::Base));
    fForceErase = false;
    if (drawn && !fDisplayMessage.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         fDisplayMessage);
    }
}

void TKivFilePreview::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // Handlers size their content to the control.
    if (fPreviewHandler)
        fPreviewHandler->Resize();
}

void TKivFilePreview::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    // Only when nothing is shown, so a handler kept while shown is not loaded twice.
    if (!fPreviewHandler)
        LoadPreview();
}

void TKivFilePreview::hideEvent(QHideEvent* pEvent)
{
    QWidget::hideEvent(pEvent);
    // Hidden, it shows nothing: what it showed goes, and comes back when shown.
    SetPreviewHandler(nullptr);
}

void TKivFilePreview::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    if (pEvent->type() != QEvent::EnabledChange)
        return;
    // Enabling loads the item again; disabling drops the handler, as hiding does.
    if (isEnabled())
        LoadPreview();
    else
        SetPreviewHandler(nullptr);
}

} // namespace kiv
