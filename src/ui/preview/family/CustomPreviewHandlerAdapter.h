#pragma once

// A preview the application brings (the window's custom preview frame), behind the family's
// interface: the host calls it like any other handler.

#include "KivPreviewHandler.h"

namespace kiv {

class ICustomPreviewHandler
{
public:
    virtual ~ICustomPreviewHandler() = default;
    // True when pPath is shown in pHost.
    virtual bool Load(QWidget& pHost, const QString& pPath) = 0;
    virtual void Unload() = 0;
    virtual void Resize() = 0;
};

using ICustomPreviewHandlerPtr = std::shared_ptr<ICustomPreviewHandler>;

class TCustomPreviewHandlerAdapter final : public TBasePreviewHandler
{
public:
    static std::shared_ptr<TCustomPreviewHandlerAdapter>
    CreateWith(TPreviewHostLinkPtr p_parent, ICustomPreviewHandlerPtr pCustomPreviewHandler);
    TCustomPreviewHandlerAdapter(TPreviewHostLinkPtr p_parent,
                                 ICustomPreviewHandlerPtr pCustomPreviewHandler);

    bool Load(const IItemIdListPtr& p_AbsolutePidl, const pf::Guid& p_PreviewHandlerGUID) override;
    void Unload() override { fCustomPreviewHandler->Unload(); }
    void Resize() override { fCustomPreviewHandler->Resize(); }
    // The application's handler (for the highlighting it may offer).
    void* GetObject() override { return fCustomPreviewHandler.get(); }
    const ICustomPreviewHandlerPtr& CustomPreviewHandler() const { return fCustomPreviewHandler; }

private:
    const ICustomPreviewHandlerPtr fCustomPreviewHandler;
};

} // namespace kiv
