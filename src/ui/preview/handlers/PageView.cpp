/*
 * Shows page images on a canvas inside a scroll area. TPageView owns the canvas and sizes it in
 * Relayout, and the canvas paints from the Pages, Layout and Current fields that the view sets. In
 * FitWidth the canvas is as wide as the viewport and as tall as the stacked pages, so the area
 * scrolls it. In SinglePage it matches the viewport, and Page Up/Down change Current. Each change
 * to pages, layout or size goes through Relayout, which also repaints.
 */
#include "PageView.h"

#include "core/platform/UiDispatcher.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kiv::ui {

namespace {
// Pixels between stacked pages and around a page shown whole.
constexpr int kGap = 8;
} // namespace

// The scrolled surface: paints the pages scaled to its width (or the one page fitted whole).
class TPageCanvas final : public QWidget
{
public:
    explicit TPageCanvas(QWidget* pParent)
        : QWidget(pParent)
    {
    }

    std::vector<QImage> Pages;
    TPageView::TLayout Layout = TPageView::TLayout::FitWidth;
    // Index of the page shown in SinglePage: SetPages resets it to 0, and keyPressEvent keeps it
    // within the pages.
    int Current = 0;

    // The canvas height for a width (stacked pages as wide as the canvas).
    int StackHeight(int pWidth) const
    {
        // Example: at width 516, two 1000x1414 pages scale to 500 wide and 707 high, giving 8 +
        // 715 + 715 = 1438. paintEvent stacks them with the same steps.
        int height = kGap;
        for (const QImage& page : Pages)
            height += ScaledHeight(page, pWidth - 2 * kGap) + kGap;
        return height;
    }

protected:
    void paintEvent(QPaintEvent* pEvent) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (Pages.empty())
            return;
        if (Layout == TPageView::TLayout::SinglePage) {
            const QImage& page = Pages[static_cast<std::size_t>(Current)];
            const QSize box = size().shrunkBy(QMargins(kGap, kGap, kGap, kGap));
            // Example: a 416x316 canvas gives a 400x300 box, so a 1000x1414 page fits as 212x300,
            // drawn at (102, 8).
            const QSize fitted =
                page.size().scaled(box.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
            const QRect target(
                QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            painter.drawImage(target, page);
            return;
        }
        const int pageWidth = std::max(1, width() - 2 * kGap);
        int top = kGap;
        for (const QImage& page : Pages) {
            const QRect target(kGap, top, pageWidth, ScaledHeight(page, pageWidth));
            // Pages outside the exposed area are not drawn, but they still advance top.
            if (target.intersects(pEvent->rect()))
                painter.drawImage(target, page);
            top = target.bottom() + 1 + kGap;
        }
    }

private:
    static int ScaledHeight(const QImage& pPage, int pWidth)
    {
        // An image with no width takes no height. Otherwise the 64-bit product keeps the
        // multiplication from overflowing, and the height is at least 1.
        if (pPage.width() <= 0)
            return 0;
        return std::max(1, static_cast<int>(static_cast<qint64>(pPage.height()) *
                                            std::max(1, pWidth) / pPage.width()));
    }
};

TPageView::TPageView(QWidget* pParent)
    : QScrollArea(pParent)
    , fCanvas(new TPageCanvas(this))
{
    KIV_ASSERT_UI_THREAD();
    setWidget(fCanvas);
    // Relayout sets the canvas size itself, so the scroll area must not resize it.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    Relayout();
}

void TPageView::SetPages(std::vector<QImage> pPages)
{
    KIV_ASSERT_UI_THREAD();
    fCanvas->Pages = std::move(pPages);
    fCanvas->Current = 0;
    Relayout();
}

const std::vector<QImage>& TPageView::Pages() const
{
    KIV_ASSERT_UI_THREAD();
    return fCanvas->Pages;
}

void TPageView::SetLayout(TLayout pLayout)
{
    KIV_ASSERT_UI_THREAD();
    fCanvas->Layout = pLayout;
    setVerticalScrollBarPolicy(pLayout == TLayout::SinglePage ? Qt::ScrollBarAlwaysOff
                                                              : Qt::ScrollBarAsNeeded);
    Relayout();
}

TPageView::TLayout TPageView::Layout() const
{
    KIV_ASSERT_UI_THREAD();
    return fCanvas->Layout;
}

int TPageView::CurrentPage() const
{
    KIV_ASSERT_UI_THREAD();
    return fCanvas->Current;
}

void TPageView::SetBackground(const QColor& pColor)
{
    KIV_ASSERT_UI_THREAD();
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, pColor);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
}

void TPageView::resizeEvent(QResizeEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    // The base class runs first so the viewport has its new size when Relayout reads it.
    QScrollArea::resizeEvent(pEvent);
    Relayout();
}

void TPageView::keyPressEvent(QKeyEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    if (fCanvas->Layout != TLayout::SinglePage || fCanvas->Pages.empty()) {
        QScrollArea::keyPressEvent(pEvent);
        return;
    }
    // Page turns are clamped to the first and last page, so a key pressed at either end leaves
    // Current unchanged.
    const int last = static_cast<int>(fCanvas->Pages.size()) - 1;
    if (pEvent->key() == Qt::Key_PageDown)
        fCanvas->Current = std::min(last, fCanvas->Current + 1);
    else if (pEvent->key() == Qt::Key_PageUp)
        fCanvas->Current = std::max(0, fCanvas->Current - 1);
    else {
        QScrollArea::keyPressEvent(pEvent);
        return;
    }
    fCanvas->update();
}

void TPageView::Relayout()
{
    KIV_ASSERT_UI_THREAD();
    const QSize area = viewport()->size();
    if (fCanvas->Layout == TLayout::SinglePage)
        fCanvas->resize(area);
    else
        fCanvas->resize(area.width(), std::max(area.height(), fCanvas->StackHeight(area.width())));
    fCanvas->update();
}

} // namespace kiv::ui
