/*
 * Shows an item's thumbnail as its preview. Load builds a thumbnail control that fills the host,
 * takes its options from the host, and hooks the control's progress so that the end of extraction
 * reaches ExtractionEnded, which tells the host whether an image came. Unload drops that hook
 * before clearing and deleting the control. The double-click filter is parented to the thumbnail,
 * so it goes with it.
 */
#include "ImagePreviewHandler.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/UiDispatcher.h"
#include "ui/controls/KivThumbnailImage.h"

#include <QEvent>
#include <QWidget>

namespace kiv {

namespace {

// A double click on the thumbnail opens the item with its application, as in the list.
class TOpenOnDoubleClick final : public QObject
{
public:
    TOpenOnDoubleClick(QObject* pParent, IItemIdListPtr pItem)
        : QObject(pParent)
        , fItem(std::move(pItem))
    {
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::MouseButtonDblClick && fItem) {
            try {
                fItem->InvokeCommand(TShellCommand());
            } catch (const std::exception&) {
                // The platform's own dialogs tell what went wrong.
            }
            // The double click is consumed whether or not the command threw, so the control never
            // sees it.
            return true;
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    const IItemIdListPtr fItem;
};

} // namespace

TImagePreviewHandler::TImagePreviewHandler(TPreviewHostLinkPtr pHost)
    : TBasePreviewHandler(std::move(pHost))
{
}

TImagePreviewHandler::~TImagePreviewHandler()
{
    // QPointer turns null once the control is deleted by Unload or by its parent, so this delete
    // then does nothing.
    delete fThumbnail.data();
}

bool TImagePreviewHandler::Load(const IItemIdListPtr& p_AbsolutePidl,
                                const pf::Guid& p_PreviewHandlerGUID)
{
    KIV_ASSERT_UI_THREAD();
    TBasePreviewHandler::Load(p_AbsolutePidl, p_PreviewHandlerGUID);
    auto* thumbnail = MakeFillingWidget<TKivThumbnailImage>(QStringLiteral("PreviewThumbnail"));
    if (!thumbnail)
        return false;
    thumbnail->SetIconInstead(Host()->ShowIcons());
    thumbnail->SetCenterVertically(Host()->CenterVertically());
    thumbnail->OnProgress = [this](TKivThumbnailImage&, TKivProgressStage pStage, int, bool,
                                   const QRect&, const QString&) {
        if (pStage == TKivProgressStage::psEnding)
            ExtractionEnded();
    };
    thumbnail->installEventFilter(new TOpenOnDoubleClick(thumbnail, p_AbsolutePidl));
    // Stored before extraction starts; ExtractionEnded returns early while fThumbnail is null.
    fThumbnail = thumbnail;
    thumbnail->show();
    thumbnail->SetAbsoluteItemIdList(p_AbsolutePidl);
    return true;
}

void TImagePreviewHandler::ExtractionEnded()
{
    KIV_ASSERT_UI_THREAD();
    IKivPreviewHost* host = Host();
    if (!fThumbnail || !host)
        return;
    // No image: the control is hidden and the host erases the area, so its message is painted
    // there instead.
    if (fThumbnail->IsEmpty()) {
        fThumbnail->hide();
        fThumbnail->setEnabled(false);
        host->ForceErase();
        host->PreviewShown(false, QStringLiteral("No image available"));
        return;
    }
    host->PreviewShown(true, QString());
}

void TImagePreviewHandler::Unload()
{
    KIV_ASSERT_UI_THREAD();
    if (!fThumbnail)
        return;
    // The callback goes first, so no report reaches ExtractionEnded while the control is cleared
    // and deleted.
    fThumbnail->OnProgress = nullptr;
    fThumbnail->Clear();
    fThumbnail->hide();
    delete fThumbnail.data();
}

void TImagePreviewHandler::Resize()
{
    KIV_ASSERT_UI_THREAD();
    FillHost(fThumbnail);
}

} // namespace kiv
