#pragma once

// The item's thumbnail as its preview: a thumbnail control filling the host, made in the
// background at the host's size. The fallback when no handler can show the file.

#include "KivPreviewHandler.h"

#include <QPointer>

namespace kiv {

class TKivThumbnailImage;

class TImagePreviewHandler final : public TBasePreviewHandler
{
public:
    explicit TImagePreviewHandler(TPreviewHostLinkPtr pHost);
    ~TImagePreviewHandler() override;

    bool Load(const IItemIdListPtr& p_AbsolutePidl, const pf::Guid& p_PreviewHandlerGUID) override;
    void Unload() override;
    void Resize() override;

    TKivThumbnailImage* Thumbnail() const { return fThumbnail.data(); }

private:
    void ExtractionEnded();

    QPointer<TKivThumbnailImage> fThumbnail;
};

} // namespace kiv
