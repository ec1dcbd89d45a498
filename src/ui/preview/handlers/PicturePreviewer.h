#pragma once

#include "WidgetPreviewHandler.h"

#include <QImage>
#include <QSize>
#include <QStringList>

namespace kiv::ui {

// The picture previewer: raster images the image readers decode, fitted whole into the window.
// Initialize decodes on the calling thread (the host's handler thread) at the size of the window
// when the host has given it already (SetWindow before Initialize), at most kMaxPixels on the
// longer side otherwise, so a camera picture never sits in memory at full size; the window calls
// make the view and need the user-interface thread.
//
// The decode stays in Initialize (rather than on a worker after SetWindow): a picture that
// cannot be decoded must fail there, where the host still falls back to the thumbnail.
class TPicturePreviewer final : public TWidgetPreviewHandler
{
public:
    // Longer side of the decoded picture while the window's size is unknown: more than a preview
    // pane shows on large screens.
    static constexpr int kMaxPixels = 2048;
    // Files above this size are not read.
    static constexpr std::uint64_t kMaxBytes = 256u << 20;
    // What one decode may allocate: 256 MiB, a 64-megapixel picture at 32 bits a pixel. A
    // header that promises more (a decompression bomb: a few bytes claiming 50000 x 50000) fails
    // Initialize before anything is allocated, and the preview falls back to the thumbnail.
    static constexpr qint64 kMaxDecodeBytes = qint64(256) << 20;

    // The MIME types the image readers decode (vector drawings left to the document view).
    static QStringList MimeTypes();
    // The size a picture of pImageSize is decoded at to show it in pWindowPixels (empty: not
    // known): fitted in, never enlarged, never more than kMaxPixels on the longer side.
    static QSize DecodeSize(const QSize& pImageSize, const QSize& pWindowPixels);

    TPicturePreviewer();

    // A picture has no text: accepted from any thread and ignored.
    pf::HResult SetTextColor(const QColor& /*pColor*/) override { return pf::S_OK; }

    const QImage& Image() const { return fImage; }

private:
    bool Loaded() const override { return !fImage.isNull(); }
    pf::HResult Load(QByteArray pBytes, bool pTruncated, const QString& pFileName) override;
    QWidget* MakeWidget(QWidget& pParent) override;
    void ShowContent(QWidget& pWidget) override;
    void ApplyColours(QWidget& pWidget) override;
    void Clear() override { fImage = QImage(); }

    QImage fImage;
};

} // namespace kiv::ui
