#include "PdfControl.h"

#include "PageView.h"
#include "PdfRender.h"
#include "PreviewContent.h"
#include "WidgetPreviewHandler.h"
#include "core/platform/UiDispatcher.h"

#include <QCoreApplication>

#include <mutex>
#include <optional>
#include <thread>

namespace kiv::ui {

namespace {
// Pages a fallback view renders: the first pages, as the preview handler does.
constexpr int kMaxPages = 10;
constexpr int kPageWidth = 1000;
// Larger files are not read: the whole document sits in memory while it is rendered.
constexpr std::uint64_t kMaxBytes = 256u << 20;
} // namespace

// The sources waiting for the control's render thread (at most one: the newest) and the stop of
// the render under way. Made and fed on the user-interface thread; the render thread takes from
// it. The view and the generation are the user-interface thread's only.
class TPdfControl::TRenderQueue final : public std::enable_shared_from_this<TRenderQueue>
{
public:
    explicit TRenderQueue(TRenderer pRenderer)
        : fRender(std::move(pRenderer))
    {
    }

    QPointer<TPageView> View;
    int Generation = 0; // counts sources

    // Stops the render under way and queues pPath in place of any source still waiting; starts
    // the render thread when none runs.
    void Submit(const QString& pPath, int pGeneration)
    {
        bool start = false;
        {
            const std::scoped_lock lock(fLock);
            fNext = TRequest{pPath, pGeneration};
            fCurrent.request_stop();
            start = !fRunning;
            fRunning = true;
        }
        // Detached: nobody ever waits for a render (Close returns at once). The thread holds the
        // queue, the queue holds no widget.
        if (start)
            std::thread([self = shared_from_this()] { self->Run(); }).detach();
    }

    // Drops the waiting source and stops the render under way. Never waits.
    void Stop() noexcept
    {
        const std::scoped_lock lock(fLock);
        fNext.reset();
        fCurrent.request_stop();
    }

private:
    struct TRequest
    {
        QString Path;
        int Generation = 0;
    };

    // The render thread: one source after the other until none waits.
    void Run()
    {
        for (;;) {
            TRequest request;
            std::stop_token stop;
            {
                const std::scoped_lock lock(fLock);
                if (!fNext) {
                    fRunning = false;
                    return;
                }
                request = std::move(*fNext);
                fNext.reset();
                fCurrent = std::stop_source();
                stop = fCurrent.get_token();
            }
            std::vector<QImage> pages;
            if (fRender(request.Path, stop, pages) && !stop.stop_requested())
                Deliver(request.Generation, std::move(pages));
        }
    }

    void Deliver(int pGeneration, std::vector<QImage> pPages)
    {
        // The application may have ended while the document was rendered.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self = shared_from_this(), pGeneration, pages = std::move(pPages)]() mutable {
                if (self->View && self->Generation == pGeneration)
                    self->View->SetPages(std::move(pages));
            },
            Qt::QueuedConnection);
    }

    const TRenderer fRender;
    std::mutex fLock;
    std::optional<TRequest> fNext; // guarded by fLock
    std::stop_source fCurrent;     // guarded by fLock: the stop of the render under way
    bool fRunning = false;         // guarded by fLock: whether the render thread runs
};

bool TPdfControl::RenderPdfFile(const QString& pPath, const std::stop_token& pStop,
                                std::vector<QImage>& pPages)
{
    QByteArray bytes;
    bool truncated = false;
    return pf::Succeeded(ReadFileHead(pPath, kMaxBytes, bytes, truncated, pStop)) && !truncated &&
           RenderPdfPages(bytes, kPageWidth, kMaxPages, pPages, pStop);
}

TPdfControl::TPdfControl(QWidget* pParent, TRenderer pRenderer)
    : fView(new TPageView(pParent))
    , fQueue(std::make_shared<TRenderQueue>(std::move(pRenderer)))
{
    KIV_ASSERT_UI_THREAD();
    fQueue->View = fView;
    fView->hide();
}

TPdfControl::~TPdfControl()
{
    KIV_ASSERT_UI_THREAD();
    Close();
}

pf::HResult TPdfControl::SetSource(const QString& pSource)
{
    KIV_ASSERT_UI_THREAD();
    if (!OnUiThread())
        return RPC_E_WRONG_THREAD;
    if (!fView)
        return pf::E_UNEXPECTED;
    // "path#view=Fit&pagemode=none&toolbar=0...": the page is always fitted and there are no bars
    // or page lists here, so the parameters after "#" ask for nothing this view does not do.
    const QString path = pSource.section(u'#', 0, 0);
    fView->SetPages({});
    fQueue->Submit(path, ++fQueue->Generation);
    return pf::S_OK;
}

pf::HResult TPdfControl::SetLayoutMode(const QString& pMode)
{
    KIV_ASSERT_UI_THREAD();
    if (!OnUiThread())
        return RPC_E_WRONG_THREAD;
    if (!fView)
        return pf::E_UNEXPECTED;
    fView->SetLayout(pMode.compare(QLatin1String("SinglePage"), Qt::CaseInsensitive) == 0
                         ? TPageView::TLayout::SinglePage
                         : TPageView::TLayout::FitWidth);
    return pf::S_OK;
}

pf::HResult TPdfControl::SetRect(const QRect& pRect)
{
    KIV_ASSERT_UI_THREAD();
    return SetWidgetRect(fView.data(), pRect);
}

void TPdfControl::SetVisible(bool pVisible)
{
    KIV_ASSERT_UI_THREAD();
    if (fView && OnUiThread())
        fView->setVisible(pVisible);
}

void TPdfControl::Close()
{
    KIV_ASSERT_UI_THREAD();
    fQueue->Stop();
    ++fQueue->Generation;
    if (fView)
        fView->deleteLater();
    fView = nullptr;
}

} // namespace kiv::ui
