/*
 * Maps class ids to the built-in handlers. The text, document and picture previewers are made
 * through Create, while the PDF class id serves only the program id lookup and CreatePdfControl,
 * and only while PDF rendering is available. Classes lists what gets published, with the document
 * previewer first.
 */
#include "BuiltInPreviewHandlers.h"

#include "DocumentPreviewer.h"
#include "PdfControl.h"
#include "PdfRender.h"
#include "PicturePreviewer.h"
#include "PreviewContent.h"
#include "TextPreviewer.h"

#include <QWidget>

namespace kiv::ui {

pf::HResult TBuiltInPreviewHandlers::Create(const pf::Guid& pClsid,
                                            pf::IPreviewHandlerPtr& pHandler)
{
    // The output is cleared first, so an unknown id, including the PDF control's, returns
    // REGDB_E_CLASSNOTREG with no handler.
    pHandler.reset();
    if (pClsid == pf::previewids::CLSID_TextPreviewer)
        pHandler = std::make_shared<TTextPreviewer>();
    else if (pClsid == pf::previewids::CLSID_DocumentPreviewer)
        pHandler = std::make_shared<TDocumentPreviewer>();
    else if (pClsid == pf::previewids::CLSID_ImagePreviewer)
        pHandler = std::make_shared<TPicturePreviewer>();
    return pHandler ? pf::S_OK : pf::REGDB_E_CLASSNOTREG;
}

bool TBuiltInPreviewHandlers::IsRegistered(const pf::Guid& pClsid) const
{
    return pClsid == pf::previewids::CLSID_TextPreviewer ||
           pClsid == pf::previewids::CLSID_DocumentPreviewer ||
           pClsid == pf::previewids::CLSID_ImagePreviewer ||
           (pClsid == kPdfControlClsid && PdfRenderingAvailable());
}

pf::HResult TBuiltInPreviewHandlers::ClsidFromProgId(const QString& pProgId, pf::Guid& pClsid) const
{
    pClsid = {};
    // The match ignores case, so "acropdf.pdf" also resolves. With PDF rendering off, every
    // program id gives CO_E_CLASSSTRING and an empty id.
    if (PdfRenderingAvailable() &&
        pProgId.compare(QLatin1String("AcroPDF.PDF"), Qt::CaseInsensitive) == 0) {
        pClsid = kPdfControlClsid;
        return pf::S_OK;
    }
    return pf::CO_E_CLASSSTRING;
}

pf::HResult TBuiltInPreviewHandlers::CreatePdfControl(pf::WindowRef pParent,
                                                      pf::IPdfControlPtr& pControl)
{
    pControl.reset();
    // The checks run in this order: rendering available, then the calling thread, then a parent.
    // Each failure leaves pControl empty.
    if (!PdfRenderingAvailable())
        return pf::REGDB_E_CLASSNOTREG;
    if (!OnUiThread())
        return RPC_E_WRONG_THREAD;
    // The window reference is taken as the QWidget the caller passed, and the control is
    // constructed with it.
    auto* parent = const_cast<QWidget*>(static_cast<const QWidget*>(pParent));
    if (!parent)
        return pf::E_INVALIDARG;
    pControl = std::make_shared<TPdfControl>(parent);
    return pf::S_OK;
}

std::vector<pf::PreviewHandlerClass> TBuiltInPreviewHandlers::Classes() const
{
    QStringList documents{QStringLiteral("image/svg+xml"),
                          QStringLiteral("image/svg+xml-compressed"), QStringLiteral("text/html"),
                          QStringLiteral("application/xhtml+xml")};
    // PDF is listed under the document previewer only when it can be rendered, matching
    // IsRegistered.
    if (PdfRenderingAvailable())
        documents << QStringLiteral("application/pdf");
    // The document view first: web pages are text too, but are shown laid out; drawings are
    // pictures too, but are drawn at the view's size.
    return {
        {pf::previewids::CLSID_DocumentPreviewer,
         QStringLiteral("Document Previewer"),
         documents,
         {}},
        {pf::previewids::CLSID_ImagePreviewer,
         QStringLiteral("Picture Previewer"),
         TPicturePreviewer::MimeTypes(),
         {}},
        {pf::previewids::CLSID_TextPreviewer,
         QStringLiteral("Text Previewer"),
         {},
         {QStringLiteral("text")}},
    };
}

} // namespace kiv::ui
