/*
 * Shows a PDF through a document control from the platform's preview factory, placed on the host
 * widget and kept in fPdfDoc while loaded. Load builds and sets up the control, Unload and the
 * destructor close it, and Resize keeps it at the host's size.
 */
#include "PdfPreviewHandler.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"

#include <QWidget>

namespace kiv {

TPdfPreviewHandler::TPdfPreviewHandler(TPreviewHostLinkPtr pHost)
    : TBasePreviewHandler(std::move(pHost))
{
}

TPdfPreviewHandler::~TPdfPreviewHandler()
{
    if (fPdfDoc)
        fPdfDoc->Close();
}

bool TPdfPreviewHandler::Load(const IItemIdListPtr& p_AbsolutePidl,
                              const pf::Guid& p_PreviewHandlerGUID)
{
    KIV_ASSERT_UI_THREAD();
    TBasePreviewHandler::Load(p_AbsolutePidl, p_PreviewHandlerGUID);
    IKivPreviewHost* host = Host();
    pf::IPreviewHandlerFactory* factory = pf::Platform().Previews();
    pf::Guid clsid;
    const QString path = p_AbsolutePidl ? p_AbsolutePidl->Path() : QString();
    // Fails before any control is made if there is no host, no factory, no path, or no class id
    // for the program id.
    if (!host || !factory || path.isEmpty() ||
        pf::Failed(factory->ClsidFromProgId(QStringLiteral("AcroPDF.PDF"), clsid)))
        return false;
    QWidget& hostWidget = host->HostWidget();
    pf::IPdfControlPtr control;
    if (pf::Failed(factory->CreatePdfControl(static_cast<const QWidget*>(&hostWidget), control)) ||
        !control)
        return false;
    // Stays hidden while its source and layout are set, and is shown only once it has the file and
    // the host's size.
    control->SetVisible(false);
    if (pf::Failed(control->SetSource(path + kOpenParameters))) {
        // A control that refused the file is closed here, because it is never stored in fPdfDoc.
        control->Close();
        return false;
    }
    control->SetLayoutMode(QStringLiteral("SinglePage"));
    control->SetRect(hostWidget.rect());
    control->SetVisible(true);
    fPdfDoc = std::move(control);
    return true;
}

void TPdfPreviewHandler::Unload()
{
    KIV_ASSERT_UI_THREAD();
    if (fPdfDoc)
        fPdfDoc->Close();
    fPdfDoc.reset();
}

void TPdfPreviewHandler::Resize()
{
    KIV_ASSERT_UI_THREAD();
    // Does nothing before a successful Load or after Unload, when fPdfDoc is empty.
    if (IKivPreviewHost* host = Host(); host && fPdfDoc)
        fPdfDoc->SetRect(host->HostWidget().rect());
}

} // namespace kiv
