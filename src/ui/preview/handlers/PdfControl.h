#pragma once

#include "PageView.h"
#include "core/platform/IPreviewHandler.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace kiv::ui {

// The PDF control of the preview's fallback path: a page view inside the host window. SetSource
// hands the document to the control's render thread; the pages appear when they are ready (a
// result that arrives after Close, or for an older source, is dropped). User-interface thread
// only.
//
// One render thread per control at a time: a new source stops the render under way (it gives up
// at its next page) and is rendered after it; Close and the destructor stop the render and never
// wait for it. The thread holds the state it shares with the control, so a render stuck on a dead
// mount outlives the control harmlessly and ends on its own.
class TPdfControl final : public pf::IPdfControl
{
public:
    // Renders the document at pPath into pages, giving up between pages once pStop is requested;
    // false when there is nothing to show. Runs on the render thread.
    using TRenderer = std::function<bool(const QString& pPath, const std::stop_token& pStop,
                                         std::vector<QImage>& pPages)>;

    // The first 10 pages, 1000 pixels wide, of a file up to 256 MiB (read 64 KiB at a time).
    static bool RenderPdfFile(const QString& pPath, const std::stop_token& pStop,
                              std::vector<QImage>& pPages);

    explicit TPdfControl(QWidget* pParent, TRenderer pRenderer = RenderPdfFile);
    ~TPdfControl() override;

    pf::HResult SetSource(const QString& pSource) override;
    pf::HResult SetLayoutMode(const QString& pMode) override;
    pf::HResult SetRect(const QRect& pRect) override;
    void SetVisible(bool pVisible) override;
    void Close() override;

    TPageView* View() const { return fView; }

private:
    class TRenderQueue;
    QPointer<TPageView> fView;
    // Shared with the render thread, which holds it while it runs.
    std::shared_ptr<TRenderQueue> fQueue;
};

} // namespace kiv::ui
