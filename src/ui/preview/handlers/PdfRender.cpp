/*
 * Turns PDF bytes into page images with Poppler when the build defines KIV_HAVE_POPPLER, and
 * reports failure otherwise. PdfRenderingAvailable tells callers at run time which build they
 * have, so they can skip PDF work. RenderPdfPages starts by emptying pPages and fills it one page
 * after another.
 */
#include "PdfRender.h"

#ifdef KIV_HAVE_POPPLER
#include <poppler-qt6.h>
#endif

#include <algorithm>
#include <memory>

namespace kiv::ui {

bool PdfRenderingAvailable()
{
#ifdef KIV_HAVE_POPPLER
    return true;
#else
    return false;
#endif
}

bool RenderPdfPages(const QByteArray& pDocument, int pPageWidth, int pMaxPages,
                    std::vector<QImage>& pPages, const std::stop_token& pStop)
{
    pPages.clear();
#ifdef KIV_HAVE_POPPLER
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pDocument);
    // A locked document cannot be rendered, so it fails like one Poppler cannot load.
    if (!document || document->isLocked())
        return false;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    // A 3-page document with pMaxPages 10 renders 3 pages; a 40-page one renders 10.
    const int count = std::min(document->numPages(), pMaxPages);
    for (int index = 0; index < count; ++index) {
        if (pStop.stop_requested()) {
            // A stopped render hands back no pages at all.
            pPages.clear();
            return false;
        }
        const std::unique_ptr<Poppler::Page> page = document->page(index);
        if (!page)
            return false;
        const QSizeF points = page->pageSizeF();
        if (points.width() <= 0)
            return false;
        // Points are 1/72 inch: this resolution makes the page pPageWidth pixels wide.
        const double dpi = 72.0 * pPageWidth / points.width();
        // For an A4 page 595 points wide and pPageWidth 1000, dpi is 72 * 1000 / 595, about 121,
        // so the image is about 1000 pixels wide and taller in proportion.
        QImage image = page->renderToImage(dpi, dpi);
        if (image.isNull())
            return false;
        pPages.push_back(std::move(image));
    }
    // A document with no pages renders nothing and reports false.
    return !pPages.empty();
#else
    (void)pDocument;
    (void)pPageWidth;
    (void)pMaxPages;
    (void)pStop;
    return false;
#endif
}

} // namespace kiv::ui
