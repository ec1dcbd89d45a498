/*
 * Hosts a platform preview handler in a panel widget. Load makes the panel, then either loads at
 * once on the user-interface thread or queues a TPreviewThread with the host's loads, keyed by the
 * file's mount. That thread creates the handler, initialises it and shows it into the panel,
 * reporting each step through OnLoadingProgress. It then applies resizes until terminated, and
 * unloads. From the thread, the host and panel are reached only through OnHost, a blocking send
 * that skips the call once the host is gone or destroying; Unload and Resize only terminate or
 * signal the thread.
 */
#include "CommonPreviewHandler.h"

#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/HResult.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/Threads.h"
#include "core/platform/UiDispatcher.h"
#include "core/preview/PreviewLoads.h"
#include "core/threading/ThreadingTypes.h"

#include <QPalette>
#include <QWidget>

namespace kiv {

namespace {

// A stop check as the dispatcher's cancellation: a call for a thread told to end is not run.
class TStopCheck final : public ICancellationIndicator
{
public:
    explicit TStopCheck(const std::function<bool()>& pStopped)
        : fStopped(pStopped)
    {
    }
    // An empty function counts as never stopped.
    bool IsCancellationRequested() const override { return fStopped && fStopped(); }

private:
    // Only a reference to the caller's function is held, so a TStopCheck must not outlive it;
    // OnHost keeps both on its own stack for the length of the send.
    const std::function<bool()>& fStopped;
};

} // namespace

// ---- the thread -----------------------------------------------------------------------------

std::shared_ptr<TPreviewThread> TPreviewThread::Create(std::shared_ptr<TCommonPreviewHandler> pHandler)
{
    return std::make_shared<TPreviewThread>(std::move(pHandler));
}

TPreviewThread::TPreviewThread(std::shared_ptr<TCommonPreviewHandler> pHandler)
    : fKivPreviewHandler(std::move(pHandler))
{
}

void TPreviewThread::SignalResize()
{
    {
        // The flag is set under the lock before notifying, so a waiter cannot miss the signal
        // between its predicate check and its wait.
        const std::scoped_lock lock(fLock);
        fResized = true;
    }
    fResizeEvent.notify_all();
}

bool TPreviewThread::WaitForResize()
{
    std::unique_lock lock(fLock);
    const std::stop_token stop = StopToken();
    // Wakes on a resize, on a stop request of the thread, or after 2000 ms, so the caller's loop
    // re-checks Terminated at least every two seconds.
    fResizeEvent.wait_for(lock, stop, std::chrono::milliseconds(2000), [this] { return fResized; });
    // A resize that comes together with a stop reads as false, so no SetRect is applied on a
    // thread about to unload; the flag is cleared either way, so one resize gives one apply.
    const bool resized = fResized && !stop.stop_requested();
    fResized = false;
    return resized;
}

void TPreviewThread::SetLoads(std::weak_ptr<TPreviewLoads> pLoads, std::uint64_t pTicket)
{
    fLoads = std::move(pLoads);
    fTicket = pTicket;
}

void TPreviewThread::LoadEnded()
{
    // If the host's loads are gone there is no one to tell, and nothing happens.
    if (const auto loads = fLoads.lock())
        loads->LoadEnded(fTicket);
}

void TPreviewThread::Execute()
{
    fKivPreviewHandler->RunOnThread(*this);
}

// ---- the handler ----------------------------------------------------------------------------

std::shared_ptr<TCommonPreviewHandler> TCommonPreviewHandler::Create(TPreviewHostLinkPtr pHost,
                                                                     bool pForceGuiThread)
{
    return std::make_shared<TCommonPreviewHandler>(std::move(pHost), pForceGuiThread);
}

TCommonPreviewHandler::TCommonPreviewHandler(TPreviewHostLinkPtr pHost, bool pForceGuiThread)
    : TBasePreviewHandler(std::move(pHost))
    , fForceGuiThread(pForceGuiThread)
{
}

TCommonPreviewHandler::~TCommonPreviewHandler() = default;

bool TCommonPreviewHandler::Load(const IItemIdListPtr& p_AbsolutePidl,
                                 const pf::Guid& p_PreviewHandlerGUID)
{
    KIV_ASSERT_UI_THREAD();
    TBasePreviewHandler::Load(p_AbsolutePidl, p_PreviewHandlerGUID);
    auto* panel = MakeFillingWidget<QWidget>(QStringLiteral("PreviewHandlerPanel"));
    // Without a panel there is nothing to draw into: false, and no thread is made.
    if (!panel)
        return false;
    IKivPreviewHost* host = Host();
    panel->show();
    fPanel = panel;
    // Forced: the whole load runs here and now with no stop check, and its result is Load's
    // result.
    if (fForceGuiThread)
        return DoLoadHandler({});

    // shared_from_this needs the handler to be owned by a shared_ptr, as Create makes it.
    const std::shared_ptr<TPreviewThread> thread = TPreviewThread::Create(shared_from_this());
    fPreviewThread = thread;
    host->AdoptThread(thread);
    TPreviewLoads::TLoad load;
    // The file's mount groups the load; an item without a path gives an empty mount.
    load.Mount = p_AbsolutePidl && !p_AbsolutePidl->Path().isEmpty()
                     ? pf::Platform().FileSystem().MountOf(p_AbsolutePidl->Path()).MountPath
                     : QString();
    const std::weak_ptr<TPreviewLoads> loads = host->Loads().weak_from_this();
    // Run by the loads with this load's ticket when its turn comes; SetLoads precedes both the
    // early exit and Start so that LoadEnded always has the ticket.
    load.Start = [thread, loads](std::uint64_t pTicket) {
        thread->SetLoads(loads, pTicket);
        // Unloaded while it waited: it never runs.
        if (thread->Terminated()) {
            // The loads still hear that this ticket is finished, even though nothing ran.
            thread->LoadEnded();
            return;
        }
        thread->Start();
    };
    // The thread is held weakly, so a pending stop does not keep a finished thread alive.
    load.Stop = [weak = fPreviewThread] {
        if (const auto running = weak.lock())
            running->Terminate();
    };
    host->Loads().Request(std::move(load));
    return true;
}

void TCommonPreviewHandler::RunOnThread(TPreviewThread& pThread)
{
    // Reads Terminated each time it is asked, so every later send in the load sees an Unload that
    // came meanwhile.
    const std::function<bool()> stopped = [&pThread] { return pThread.Terminated(); };
    try {
        // A throwing load is logged and then treated like a finished one: the thread still ends
        // its load, waits and unloads.
        DoLoadHandler(stopped);
    } catch (const std::exception& error) {
        TDebugLog::LogException(QStringLiteral("Loading the preview failed"), error);
    }
    // The loading part ends before the resize wait, so the host's next load can start while this
    // preview stays shown.
    pThread.LoadEnded();
    // Each wake, whether a resize or a timeout, re-checks termination; only a real resize applies
    // a new rectangle.
    while (!pThread.Terminated())
        if (pThread.WaitForResize())
            ApplyPreviewRect();
    // Unloading happens here on the thread, because Unload on the user-interface thread only
    // terminates it.
    DoUnloadHandler();
}

bool TCommonPreviewHandler::OnHost(const std::function<void(IKivPreviewHost&)>& pCall,
                                   const std::function<bool()>& pStopped)
{
    const TPreviewHostLinkPtr link = HostLink();
    const TStopCheck stop(pStopped);
    bool ran = false;
    // The captures are by reference, which holds only because Send waits; with a stop check a
    // terminated thread's call is skipped and ran stays false.
    pf::Ui().Send(
        [&] {
            if (link->Host && !link->Host->Destroying()) {
                pCall(*link->Host);
                ran = true;
            }
        },
        pStopped ? &stop : nullptr, link.get());
    return ran;
}

pf::HResult
TCommonPreviewHandler::WindowCall(const std::function<pf::HResult(pf::IPreviewHandler&)>& pCall)
{
    // Read once into a local, so the rest of the call works on one handler.
    const pf::IPreviewHandlerPtr handler = fPreviewHandler;
    if (!handler)
        return pf::E_UNEXPECTED;
    // Handlers that don't need the user-interface thread are called directly on the calling
    // thread.
    if (!handler->RequiresUiThread())
        return pCall(*handler);
    // Stays E_UNEXPECTED if the sent call does not run.
    pf::HResult result = pf::E_UNEXPECTED;
    pf::Ui().Send([&] { result = pCall(*handler); }, nullptr, HostLink().get());
    return result;
}

void TCommonPreviewHandler::Report(TPreviewState pState, bool pResult,
                                   const QString& pErrorMessage,
                                   const std::function<bool()>& pStopped)
{
    // Progress is delivered on the user-interface thread only while the host lives; with pStopped
    // set it is dropped once the thread is terminated, so a stopped load may report nothing.
    OnHost(
        [&](IKivPreviewHost&) {
            if (OnLoadingProgress)
                OnLoadingProgress(*this, pState, pResult, pErrorMessage);
        },
        pStopped);
}

bool TCommonPreviewHandler::DoLoadHandler(const std::function<bool()>& pStopped)
{
    const QString path = Path();
    const pf::Guid clsid = PreviewHandlerGUID();
    TDebugLog::LogDebugVerboseMessage(QStringLiteral("Loading ") + path +
                                      QStringLiteral(" using PreviewHandler: ") + clsid.ToString());
    pf::IPreviewHandlerFactory* factory = pf::Platform().Previews();
    pf::IPreviewHandlerPtr handler;
    // No factory counts as an unregistered class, and no retry is made.
    pf::HResult created = factory ? factory->Create(clsid, handler) : pf::REGDB_E_CLASSNOTREG;
    if (pf::Failed(created) && factory) {
        // A handler's server may not be ready at the first call.
        std::this_thread::sleep_for(kCreateRetryDelay);
        created = factory->Create(clsid, handler);
        if (pf::Failed(created))
            TDebugLog::LogDebugVerboseMessage(
                QStringLiteral("CoCreateInstance for PreviewHandler %1 failed. %2")
                    .arg(clsid.ToString(), EWayfoldError(created).Message()));
    }
    // A success code with no handler still counts as failure.
    const bool made = pf::Succeeded(created) && handler;
    Report(TPreviewState::psCreated, made, QStringLiteral("Creation of PreviewHandler failed"),
           pStopped);
    if (!made)
        return false;
    fPreviewHandler = handler;

    const bool initialised = pf::Succeeded(InitializePreviewHandler());
    Report(TPreviewState::psLoaded, initialised,
           QStringLiteral("Initialization of PreviewHandler failed"), pStopped);
    if (!initialised)
        return false;

    bool actual = false;
    // If the call does not run (host gone, or stopped), actual stays false.
    OnHost([&](IKivPreviewHost& pHost) { actual = pHost.IsCurrentItem(ItemIdList()); }, pStopped);
    if (!actual || (pStopped && pStopped())) {
        TDebugLog::LogDebugVerboseMessage(QStringLiteral("File not actual:  ") + path);
        // A load that was overtaken returns true without showing anything: it is no error, and no
        // preview step is reported.
        return true;
    }

    // The window, its rectangle and colours, and the preview itself, in one step on the
    // user-interface thread for handlers that make widgets (the panel is looked at there).
    pf::HResult shown = pf::E_UNEXPECTED;
    // Colours are set only after SetWindow succeeds, and DoPreview runs only when SetWindow
    // returned exactly S_OK; another success code stays in shown and skips the preview.
    const auto show = [this, &shown](QWidget& pPanel) {
        pf::IPreviewHandler& platformHandler = *fPreviewHandler;
        shown = platformHandler.SetWindow(static_cast<const QWidget*>(&pPanel), pPanel.rect());
        if (pf::Succeeded(shown))
            if (pf::IPreviewHandlerVisuals* visuals = platformHandler.Visuals()) {
                visuals->SetBackgroundColor(pPanel.palette().color(QPalette::Window));
                visuals->SetTextColor(pPanel.palette().color(QPalette::WindowText));
            }
        if (shown == pf::S_OK)
            shown = platformHandler.DoPreview();
    };
    // Both branches read fPanel on the user-interface thread; they differ only in where the
    // handler's window calls run.
    if (fPreviewHandler->RequiresUiThread()) {
        OnHost(
            [&](IKivPreviewHost&) {
                if (fPanel)
                    show(*fPanel);
            },
            pStopped);
    } else {
        // Only the pointer is fetched on the user-interface thread; a panel already removed gives
        // null, and shown stays E_UNEXPECTED.
        QWidget* panel = nullptr;
        OnHost([&](IKivPreviewHost&) { panel = fPanel.data(); }, pStopped);
        if (panel)
            show(*panel);
    }
    const bool ok = pf::Succeeded(shown);
    if (!ok)
        TDebugLog::LogDebugVerboseMessage(
            QStringLiteral("ERROR: There was an error in IPreviewHandler.SetWindow/DoPreview. "
                           "HResult: %1")
                .arg(shown));
    Report(TPreviewState::psPreview, ok, QStringLiteral("Preview of PreviewHandler failed."),
           pStopped);
    TDebugLog::LogDebugVerboseMessage(QStringLiteral("Preview finished:  ") + path);
    return ok;
}

pf::HResult TCommonPreviewHandler::InitializePreviewHandler()
{
    pf::IPreviewHandler& handler = *fPreviewHandler;
    const QString thread = QString::number(pf::Threads().CurrentThreadId());
    const IItemIdListPtr item = ItemIdList();
    const QString path = item ? item->Path() : QString();
    // Tracks only whether opening the file failed. Example: the open fails but InitializeWithItem
    // succeeds, and the result is still E_FAIL, which DoLoadHandler reports as failed
    // initialisation.
    bool result = true;
    // A handler that can stop learns when the preview has moved on: its thread is terminated.
    if (auto* cancellation = dynamic_cast<pf::IPreviewCancellation*>(&handler))
        if (const TKivThread* handlerThread = TKivThread::Current())
            cancellation->SetStopToken(handlerThread->StopToken());

    pf::IStreamPtr stream;
    const pf::HResult opened =
        path.isEmpty() ? pf::E_FAIL : pf::Platform().FileSystem().OpenRead(path, stream);
    if (pf::Succeeded(opened) && stream) {
        const pf::HResult hr = handler.InitializeWithStream(stream, pf::stgm::READ);
        if (pf::Succeeded(hr)) {
            // The stream is kept for as long as the handler is loaded; DoUnloadHandler releases
            // it.
            fStream = stream;
            return pf::S_OK;
        }
        TDebugLog::LogHResult(thread + QStringLiteral(" IInitializeWithStream.Initialize failed"),
                              hr);
    } else if (!path.isEmpty()) {
        TDebugLog::LogHResult(QStringLiteral("Initialize failed"), opened);
        result = false;
    }

    // Reached when the stream way failed or did not apply: first the shell item is tried, then the
    // file path.
    if (const pf::IShellItemPtr shellItem = item ? item->ShellItem() : nullptr) {
        const pf::HResult hr = handler.InitializeWithItem(shellItem, pf::stgm::READ);
        if (pf::Succeeded(hr))
            return result ? pf::S_OK : pf::E_FAIL;
        TDebugLog::LogHResult(thread + QStringLiteral(" IInitializeWithItem.Initialize failed"),
                              hr);
    } else {
        TDebugLog::LogMessage(QStringLiteral("SHCreateItemFromIDList failed"));
    }

    if (!path.isEmpty()) {
        const pf::HResult hr = handler.InitializeWithFile(path, pf::stgm::READ);
        if (pf::Succeeded(hr))
            return result ? pf::S_OK : pf::E_FAIL;
        TDebugLog::LogHResult(thread + QStringLiteral(" IInitializeWithFile.Initialize failed"),
                              hr);
    }
    TDebugLog::LogDebugVerboseMessage(
        QStringLiteral("The current PreviewHandler does not support any of the required "
                       "interfaces (IID_IInitializeWithFile/Stream/Item)"));
    // Reached when every way tried has failed, whatever each failure was.
    return pf::E_NOINTERFACE;
}

void TCommonPreviewHandler::ApplyPreviewRect()
{
    QRect rect;
    // The rectangle is read on the user-interface thread; nothing is applied when the host is gone
    // or the panel is missing, which gives a null rectangle.
    if (!OnHost([&](IKivPreviewHost&) { rect = fPanel ? fPanel->rect() : QRect(); }) ||
        rect.isNull())
        return;
    const pf::HResult hr =
        WindowCall([&rect](pf::IPreviewHandler& pHandler) { return pHandler.SetRect(rect); });
    if (pf::Failed(hr))
        TDebugLog::LogDebugVerboseMessage(
            QStringLiteral("PreviewHandler.SetRect failed. HResult: %1").arg(hr));
}

void TCommonPreviewHandler::DoUnloadHandler()
{
    TDebugLog::LogDebugVerboseMessage(QStringLiteral("Unloading ") + Path());
    if (fPreviewHandler) {
        try {
            // Unload's HResult is ignored; only exceptions are logged.
            WindowCall([](pf::IPreviewHandler& pHandler) { return pHandler.Unload(); });
        } catch (const std::exception& error) {
            TDebugLog::LogException(QStringLiteral("Unloading failed"), error);
        }
    }
    // Reported as success without a stop check, so it is sent even from a terminated thread.
    Report(TPreviewState::psUnload, true, QString());
    fPreviewHandler.reset();
    fStream.reset();
    // The panel is deleted on the user-interface thread; if the host is gone, the call is skipped.
    OnHost([this](IKivPreviewHost&) { RemovePanel(); });
}

void TCommonPreviewHandler::RemovePanel()
{
    KIV_ASSERT_UI_THREAD();
    // Deleting through the QPointer nulls fPanel, which the later fPanel checks rely on; an
    // already deleted panel gives null, and delete does nothing.
    delete fPanel.data();
}

void TCommonPreviewHandler::Unload()
{
    KIV_ASSERT_UI_THREAD();
    // Forced: unloaded at once here, where the load also ran.
    if (fForceGuiThread) {
        DoUnloadHandler();
        return;
    }
    // Hidden now, even though a running thread may unload it much later.
    if (fPanel)
        fPanel->hide();
    if (IKivPreviewHost* host = Host())
        host->ForceErase();
    // A thread that never ran (or is gone) has nothing to unload; a running one unloads on its
    // own once told to end.
    const std::shared_ptr<TPreviewThread> thread = fPreviewThread.lock();
    // A thread never started will see Terminated in its queued start and skip, so the panel is
    // removed here because no thread will do it.
    if (!thread || !thread->Started())
        RemovePanel();
    if (thread)
        thread->Terminate();
}

void TCommonPreviewHandler::Resize()
{
    KIV_ASSERT_UI_THREAD();
    // The panel is refit to the host first; the new rectangle then reaches the handler directly
    // when forced, or otherwise through the thread's resize signal, which its wait loop picks up.
    FillHost(fPanel);
    if (fForceGuiThread)
        ApplyPreviewRect();
    else if (const std::shared_ptr<TPreviewThread> thread = fPreviewThread.lock())
        thread->SignalResize();
}

} // namespace kiv
