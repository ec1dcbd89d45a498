#include "PicturePreviewer.h"

#include "PageView.h"
#include "core/preview/PictureDecodeSize.h"

#include <QBuffer>
#include <QImageReader>

namespace kiv::ui {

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
    // Decoding at the reduced size directly is what keeps a 50-megapixel picture cheap; a JPEG
    // decodes straight at eighths of its size.
    const QSize decoded = PictureDecodeSize(size, kMaxPixels, reader.format() == "jpeg");
    if (decoded != size)
        reader.setScaledSize(decoded);
    fImage = reader.read();
    return fImage.isNull() ? pf::E_FAIL : pf::S_OK;
}

QWidget* TPicturePreviewer::MakeWidget(QWidget& pParent)
{
    if (fImage.isNull())
        return nullptr;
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
