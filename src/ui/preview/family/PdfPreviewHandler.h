#pragma once

// A PDF file through the platform's document control ("AcroPDF.PDF"), fitted to the host, one
// page at a time, without the control's own bars. The fallback for PDF files when the preview
// asks for it.

#include "KivPreviewHandler.h"
#include "core/platform/IPreviewHandler.h"

namespace kiv {

class TPdfPreviewHandler final : public TBasePreviewHandler
{
public:
    // What follows the path in the control's source.
    static inline const QString kOpenParameters =
        QStringLiteral("#view=Fit&pagemode=none&toolbar=0&statusbar=0&messages=0&navpanes=0");

    explicit TPdfPreviewHandler(TPreviewHostLinkPtr pHost);
    ~TPdfPreviewHandler() override;

    // False when the control is not there or does not take the file.
    bool Load(const IItemIdListPtr& p_AbsolutePidl, const pf::Guid& p_PreviewHandlerGUID) override;
    void Unload() override;
    void Resize() override;

private:
    pf::IPdfControlPtr fPdfDoc;
};

} // namespace kiv
