/*
 * Adapts a custom preview handler to the base preview interface. Load records the item through the
 * base class, then, on the user-interface thread, passes the host's widget and the item's path to
 * the custom handler.
 */
#include "CustomPreviewHandlerAdapter.h"

#include "core/platform/UiDispatcher.h"

namespace kiv {

std::shared_ptr<TCustomPreviewHandlerAdapter>
TCustomPreviewHandlerAdapter::CreateWith(TPreviewHostLinkPtr p_parent,
                                         ICustomPreviewHandlerPtr pCustomPreviewHandler)
{
    return std::make_shared<TCustomPreviewHandlerAdapter>(std::move(p_parent),
                                                          std::move(pCustomPreviewHandler));
}

TCustomPreviewHandlerAdapter::TCustomPreviewHandlerAdapter(
    TPreviewHostLinkPtr p_parent, ICustomPreviewHandlerPtr pCustomPreviewHandler)
    : TBasePreviewHandler(std::move(p_parent))
    , fCustomPreviewHandler(std::move(pCustomPreviewHandler))
{
}

bool TCustomPreviewHandlerAdapter::Load(const IItemIdListPtr& p_AbsolutePidl,
                                        const pf::Guid& p_PreviewHandlerGUID)
{
    KIV_ASSERT_UI_THREAD();
    TBasePreviewHandler::Load(p_AbsolutePidl, p_PreviewHandlerGUID);
    IKivPreviewHost* host = Host();
    // With no host the custom handler is never called and the result is false; otherwise the
    // custom handler's own result is returned.
    return host && fCustomPreviewHandler->Load(host->HostWidget(), Path());
}

} // namespace kiv
