#include "TextPreviewHandler.h"

#include <QPlainTextEdit>

namespace kiv::ui {

TTextPreviewHandler::TTextPreviewHandler()
    : TWidgetPreviewHandler(kMaxBytes)
{
}

QPlainTextEdit* TTextPreviewHandler::Editor() const
{
    return static_cast<QPlainTextEdit*>(Widget());
}

pf::HResult TTextPreviewHandler::Load(QByteArray pBytes, bool pTruncated,
                                      const QString& /*pFileName*/)
{
    // In the user's language: a file in neither Unicode form is read in its legacy code page.
    TDecodedText decoded = DecodeText(pBytes, pTruncated, QLocale());
    if (decoded.EncodingError)
        return pf::E_FAIL;
    fText = std::move(decoded.Text);
    fEncoding = decoded.Encoding.Encoding;
    fLoaded = true;
    return pf::S_OK;
}

QWidget* TTextPreviewHandler::MakeWidget(QWidget& pParent)
{
    // The editor may come before the text: it is filled by DoPreview.
    auto* editor = new QPlainTextEdit(&pParent);
    editor->setReadOnly(true);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return editor;
}

void TTextPreviewHandler::ShowContent(QWidget& pWidget)
{
    static_cast<QPlainTextEdit&>(pWidget).setPlainText(fText);
}

void TTextPreviewHandler::Clear()
{
    fText.clear();
    fLoaded = false;
}

} // namespace kiv::ui
