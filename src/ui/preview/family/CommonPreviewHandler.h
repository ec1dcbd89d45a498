#pragma once

// A platform preview handler (made by the platform's factory for a class id) hosted in a panel
// of the file preview. The slow part — making the handler, reading the file into it — runs on a
// thread of its own (TPreviewThread), one load of the host at a time (TPreviewLoads). Window calls
// of handlers that need the user-interface thread are sent there and wait; every call sent there
// first asks whether the host is still there, so a thread that outlives its host (stuck on a dead
// mount) never touches it. The user-interface thread never waits for the thread.
//
// Made and used on the user-interface thread; the thread holds the handler until it ends.

#include "KivPreviewHandler.h"
#include "core/platform/IPreviewHandler.h"
#include "core/threading/ThreadPool.h"

#include <QPointer>

#include <condition_variable>
#include <functional>
#include <mutex>

class QWidget;

namespace kiv {

class TCommonPreviewHandler;

// pResult false: the step failed and pErrorMessage says which.
using TOnPreviewProgressEvent =
    std::function<void(TCommonPreviewHandler& pSender, TPreviewState pState, bool pResult,
                       const QString& pErrorMessage)>;

// The thread a platform handler lives on from its load to its unload: it loads, then applies
// the host's size whenever it changes, and unloads when told to end.
class TPreviewThread final : public TKivThread
{
public:
    static std::shared_ptr<TPreviewThread>
    Create(std::shared_ptr<TCommonPreviewHandler> pHandler);
    explicit TPreviewThread(std::shared_ptr<TCommonPreviewHandler> pHandler);

    // The host's size changed. Any thread.
    void SignalResize();
    // Inside the thread: waits up to 2000 ms for a resize; true when one came (and the thread
    // goes on).
    bool WaitForResize();
    QString ClassName() const override { return QStringLiteral("TPreviewThread"); }
    // Which load of the host this is; set before Start.
    void SetLoads(std::weak_ptr<TPreviewLoads> pLoads, std::uint64_t pTicket);
    // Inside the thread: its loading part is over.
    void LoadEnded();

protected:
    void Execute() override;

private:
    const std::shared_ptr<TCommonPreviewHandler> fKivPreviewHandler;
    std::mutex fLock;
    std::condition_variable_any fResizeEvent;
    bool fResized = false; // guarded by fLock
    std::weak_ptr<TPreviewLoads> fLoads;
    std::uint64_t fTicket = 0;
};

class TCommonPreviewHandler final
    : public TBasePreviewHandler
    , public std::enable_shared_from_this<TCommonPreviewHandler>
{
public:
    static constexpr std::chrono::milliseconds kCreateRetryDelay{100};

    static std::shared_ptr<TCommonPreviewHandler> Create(TPreviewHostLinkPtr pHost,
                                                         bool pForceGuiThread);
    ~TCommonPreviewHandler() override;

    bool Load(const IItemIdListPtr& p_AbsolutePidl, const pf::Guid& p_PreviewHandlerGUID) override;
    void Unload() override;
    void Resize() override;

    TOnPreviewProgressEvent OnLoadingProgress;
    // The panel the platform handler draws into (user-interface thread; null once unloaded).
    QWidget* Panel() const { return fPanel.data(); }
    bool ForceGuiThread() const { return fForceGuiThread; }

    // The thread's part (TPreviewThread calls it).
    void RunOnThread(TPreviewThread& pThread);

    TCommonPreviewHandler(TPreviewHostLinkPtr pHost, bool pForceGuiThread);

private:
    // Makes and fills the platform handler and shows it; false on failure. On the handler's
    // thread, or on the user-interface thread when forced there.
    bool DoLoadHandler(const std::function<bool()>& pStopped);
    pf::HResult InitializePreviewHandler();
    void ApplyPreviewRect();
    void DoUnloadHandler();
    // Runs pCall on the user-interface thread while the host lives; false when it did not run.
    bool OnHost(const std::function<void(IKivPreviewHost&)>& pCall,
                const std::function<bool()>& pStopped = {});
    // The platform handler's window calls: on the user-interface thread when it needs it.
    pf::HResult WindowCall(const std::function<pf::HResult(pf::IPreviewHandler&)>& pCall);
    void Report(TPreviewState pState, bool pResult, const QString& pErrorMessage,
                const std::function<bool()>& pStopped = {});
    void RemovePanel();

    const bool fForceGuiThread;
    // The platform handler: used by the handler's thread only once made (or by the
    // user-interface thread when forced there).
    pf::IPreviewHandlerPtr fPreviewHandler;
    pf::IStreamPtr fStream;
    // User-interface thread only.
    QPointer<QWidget> fPanel;
    // The thread holds this handler while it runs (and the loads hold it until it starts); a
    // weak hold here keeps the two from holding each other for ever.
    std::weak_ptr<TPreviewThread> fPreviewThread;
};

} // namespace kiv
