#include "TextPreviewer.h"

#include "ui/controls/HighlightableRichEdit.h"

#include <QLocale>

namespace kiv::ui {

TTextPreviewer::TTextPreviewer()
    : TWidgetPreviewHandler(kMaxBytes)
{
}

THighlightableRichEdit* TTextPreviewer::Editor() const
{
    return static_cast<THighlightableRichEdit*>(Widget());
}

pf::HResult TTextPreviewer::Load(QByteArray pBytes, bool pTruncated, const QString& /*pFileName*/)
{
    // In the user's language: a file in neither Unicode form is read in its legacy code page.
    TDecodedText decoded = DecodeText(pBytes, pTruncated, QLocale());
    if (decoded.EncodingError)
        return pf::E_FAIL;
    fText = std::move(decoded.Text);
    fEncoding = decoded.Encoding.Encoding;
    // Here, on the handler thread: what the window calls then do with the text is O(1).
    fContent = THighlightableText::Create(fText);
    fLoaded = true;
    return pf::S_OK;
}

QWidget* TTextPreviewer::MakeWidget(QWidget& pParent)
{
    // The view may come before the text: it is filled by DoPreview.
    auto* view = new THighlightableRichEdit(&pParent);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

void TTextPreviewer::ShowContent(QWidget& pWidget)
{
    static_cast<THighlightableRichEdit&>(pWidget).SetContent(fContent);
}

void TTextPreviewer::Clear()
{
    fText.clear();
    fContent.reset();
    fLoaded = false;
}

} // namespace kiv::ui
