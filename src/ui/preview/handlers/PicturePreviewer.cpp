#include "PicturePreviewer.h"

#include "PageView.h"
#include "PreviewContent.h"
#include "core/preview/PictureDecodeSize.h"

#include <QBuffer>
#include <QImageReader>

namespace kiv::ui {

namespace {

// Bytes a decode of pReader allocates to produce a picture of pDecodeSize. JPEG decodes straight
// at a reduced size (scaled while decompressing, the DCT's 1/2, 1/4, 1/8), so a 100-megapixel
// photo stays cheap; the other readers decode the whole picture and scale it afterwards.
qint64 DecodeBytes(QImageReader& pReader, const QSize& pFullSize, const QSize& pDecodeSize)
{
    const QSize allocated = pReader.format() == "jpeg" ? pDecodeSize : pFullSize;
    return qint64(allocated.width()) * allocated.height() * 4;
}

} // namespace

QStringList TPicturePreviewer::MimeTypes()
{
    QStringList types;
    for (const QByteArray& type : QImageReader::supportedMimeTypes()) {
        const QString name = QString::fromLatin1(type);
        if (!name.startsWith(QLatin1String("image/svg")))
            types << name;
    }
    return types;
}

QSize TPicturePreviewer::DecodeSize(const QSize& pImageSize, const QSize& pWindowPixels)
{
    QSize box(kMaxPixels, kMaxPixels);
    if (!pWindowPixels.isEmpty())
        box = pWindowPixels.boundedTo(box);
    if (pImageSize.width() <= box.width() && pImageSize.height() <= box.height())
        return pImageSize;
    return pImageSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

TPicturePreviewer::TPicturePreviewer()
    : TWidgetPreviewHandler(kMaxBytes)
{
}

pf::HResult TPicturePreviewer::Load(QByteArray pBytes, bool pTruncated,
                                    const QString& /*pFileName*/)
{
    if (pTruncated)
        return pf::E_FAIL;
    QBuffer buffer(&pBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return pf::E_FAIL;
    // The window is upright; a picture the camera stored on its side is turned after decoding.
    QSize window = WindowPixels();
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        window.transpose();
    QSize decoded = DecodeSize(size, window);
    // Without a window the bound decides: a JPEG then decodes straight at the eighth of its size
    // that fits, which saves the resampling of a size in between.
    if (!window.isValid() || window.isEmpty())
        decoded = PictureDecodeSize(size, kMaxPixels, reader.format() == "jpeg");
    if (DecodeBytes(reader, size, decoded) > kMaxDecodeBytes)
        return pf::E_FAIL;
    if (decoded != size)
        reader.setScaledSize(decoded);
    if (StopToken().stop_requested())
        return E_PREVIEW_CANCELLED;
    fImage = reader.read();
    return fImage.isNull() ? pf::E_FAIL : pf::S_OK;
}

QWidget* TPicturePreviewer::MakeWidget(QWidget& pParent)
{
    // The view may come before the picture (a host that gives the window first, so that the
    // picture is decoded at its size): it is filled by DoPreview.
    auto* view = new TPageView(&pParent);
    view->SetLayout(TPageView::TLayout::SinglePage);
    return view;
}

void TPicturePreviewer::ShowContent(QWidget& pWidget)
{
    static_cast<TPageView&>(pWidget).SetPages({fImage});
}

void TPicturePreviewer::ApplyColours(QWidget& pWidget)
{
    if (Background().isValid())
        static_cast<TPageView&>(pWidget).SetBackground(Background());
}

} // namespace kiv::ui
