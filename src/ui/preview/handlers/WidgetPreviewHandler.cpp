/*
 * Implements the shared bookkeeping of the widget-based preview handlers. Both Initialize paths
 * read at most fMaxBytes, stopping when the stop token is requested, and pass the result to Take,
 * which refuses a second file and hands the bytes to the subclass's Load. SetWindow makes the
 * widget lazily under the host's window, hidden and coloured, and DoPreview fills and shows it
 * once both widget and content exist. Window and colour calls are refused off the user-interface
 * thread, and Unload deletes the widget before Clear forgets the content.
 */
#include "WidgetPreviewHandler.h"

#include "PreviewContent.h"

#include <QPalette>

namespace kiv::ui {

TWidgetPreviewHandler::TWidgetPreviewHandler(std::uint64_t pMaxBytes)
    : fMaxBytes(pMaxBytes)
{
}

// Unload's delete nulls the QPointer, so this only fires when Unload never ran.
TWidgetPreviewHandler::~TWidgetPreviewHandler()
{
    // Unload removes the widget; a host that dropped the handler without it (a failure on the
    // way) leaves it to the widget's thread.
    if (fWidget)
        fWidget->deleteLater();
}

pf::HResult TWidgetPreviewHandler::InitializeWithStream(const pf::IStreamPtr& pStream,
                                                        std::uint32_t /*pMode*/)
{
    if (!pStream)
        return pf::E_INVALIDARG;
    QByteArray bytes;
    bool truncated = false;
    const pf::HResult read = ReadStreamHead(*pStream, fMaxBytes, bytes, truncated, fStop);
    return Take(read, std::move(bytes), truncated, QString());
}

pf::HResult TWidgetPreviewHandler::InitializeWithFile(const QString& pPath, std::uint32_t /*pMode*/)
{
    QByteArray bytes;
    bool truncated = false;
    const pf::HResult read = ReadFileHead(pPath, fMaxBytes, bytes, truncated, fStop);
    return Take(read, std::move(bytes), truncated, pPath);
}

pf::HResult TWidgetPreviewHandler::Take(pf::HResult pRead, QByteArray pBytes, bool pTruncated,
                                        const QString& pFileName)
{
    // Checked before the read's result, so a second Initialize is refused even when its own read
    // failed.
    if (Loaded())
        return pf::E_UNEXPECTED; // one file per handler
    if (pf::Failed(pRead))
        return pRead;
    return Load(std::move(pBytes), pTruncated, pFileName);
}

pf::HResult TWidgetPreviewHandler::SetWindow(pf::WindowRef pParent, const QRect& pRect)
{
    if (!OnUiThread())
        return RPC_E_WRONG_THREAD;
    // The host's window reference is taken to be a QWidget.
    auto* parent = const_cast<QWidget*>(static_cast<const QWidget*>(pParent));
    if (!parent)
        return pf::E_INVALIDARG;
    RememberWindowPixels(*parent, pRect);
    // The first call makes the widget; later calls only reparent and move it.
    if (!fWidget) {
        QWidget* widget = MakeWidget(*parent);
        if (!widget)
            return pf::E_UNEXPECTED;
        fWidget = widget;
        // Kept hidden until DoPreview has filled it, so an empty view never shows.
        widget->hide();
        ApplyColours(*widget);
    } else if (fWidget->parentWidget() != parent) {
        fWidget->setParent(parent);
    }
    fWidget->setGeometry(pRect);
    return pf::S_OK;
}

pf::HResult TWidgetPreviewHandler::SetRect(const QRect& pRect)
{
    // Unlike SetWindow, this never makes the widget: before SetWindow it answers E_UNEXPECTED and
    // the remembered size stays as it was.
    const pf::HResult result = SetWidgetRect(fWidget.data(), pRect);
    if (pf::Succeeded(result))
        RememberWindowPixels(*fWidget, pRect);
    return result;
}

void TWidgetPreviewHandler::RememberWindowPixels(const QWidget& pParent, const QRect& pRect)
{
    // Pictures are decoded for the screen the window is on: twice the pixels on a 2x screen.
    fWindowPixels = (QSizeF(pRect.size()) * pParent.devicePixelRatioF()).toSize();
}

pf::HResult TWidgetPreviewHandler::DoPreview()
{
    if (!OnUiThread())
        return RPC_E_WRONG_THREAD;
    if (!fWidget || !Loaded())
        return pf::E_UNEXPECTED;
    ShowContent(*fWidget);
    fWidget->show();
    return pf::S_OK;
}

pf::HResult TWidgetPreviewHandler::Unload()
{
    if (!OnUiThread())
        return RPC_E_WRONG_THREAD;
    // Deleting null is harmless when no widget was made; the QPointer then reads null, so the
    // destructor does not delete it again.
    delete fWidget.data();
    Clear();
    return pf::S_OK;
}

pf::HResult TWidgetPreviewHandler::SetBackgroundColor(const QColor& pColor)
{
    return SetColour(fBackground, pColor);
}

pf::HResult TWidgetPreviewHandler::SetTextColor(const QColor& pColor)
{
    return SetColour(fForeground, pColor);
}

pf::HResult TWidgetPreviewHandler::SetColour(QColor& pField, const QColor& pColor)
{
    if (!OnUiThread())
        return RPC_E_WRONG_THREAD;
    pField = pColor;
    if (fWidget)
        ApplyColours(*fWidget);
    return pf::S_OK;
}

void TWidgetPreviewHandler::ApplyPaletteColours(QWidget& pWidget) const
{
    QPalette palette = pWidget.palette();
    // A colour never set is invalid and leaves the widget's own palette entry in place.
    if (fBackground.isValid())
        palette.setColor(QPalette::Base, fBackground);
    if (fForeground.isValid())
        palette.setColor(QPalette::Text, fForeground);
    pWidget.setPalette(palette);
}

pf::HResult SetWidgetRect(QWidget* pWidget, const QRect& pRect)
{
    if (!OnUiThread())
        return RPC_E_WRONG_THREAD;
    if (!pWidget)
        return pf::E_UNEXPECTED;
    pWidget->setGeometry(pRect);
    return pf::S_OK;
}

} // namespace kiv::ui
