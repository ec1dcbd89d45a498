/*
 * An image list that either holds its own pictures, scaled to the list size when read, or defers
 * to a shared handle installed under a lock. While a handle is installed, size, count and pictures
 * come from it, and Add is refused. Add and Clear announce changes through OnChange.
 */
#include "KivImageList.h"

#include <utility>

namespace kiv {

TKivImageList::TKivImageList(QObject* pOwner)
    : QObject(pOwner)
{
}

TKivImageList::~TKivImageList() = default;

int TKivImageList::Width() const
{
    const TKivIconListHandlePtr handle = Handle();
    // An installed handle overrides fWidth and fHeight: both dimensions report its single square
    // size.
    return handle ? handle->IconSize() : fWidth;
}

int TKivImageList::Height() const
{
    const TKivIconListHandlePtr handle = Handle();
    return handle ? handle->IconSize() : fHeight;
}

void TKivImageList::SetSize(int pWidth, int pHeight)
{
    // Non-positive sizes are ignored, leaving the previous size in place.
    if (pWidth < 1 || pHeight < 1)
        return;
    fWidth = pWidth;
    fHeight = pHeight;
    const TKivIconListHandlePtr handle = Handle();
    // A handle is square, so only the height is passed on; for example, SetSize(20, 32) makes the
    // handle 32 pixels.
    if (handle && handle->IconSize() != pHeight)
        handle->Resize(pHeight);
}

void TKivImageList::SetShareImages(bool pShare)
{
    fShareImages = pShare;
}

bool TKivImageList::HandleAllocated() const
{
    return Handle() != nullptr;
}

TKivIconListHandlePtr TKivImageList::Handle() const
{
    std::lock_guard lock(fHandleLock);
    // A copy of the pointer is returned, so the caller keeps the handle alive even if another
    // thread installs a different one.
    return fHandle;
}

void TKivImageList::SetHandle(TKivIconListHandlePtr pHandle)
{
    std::lock_guard lock(fHandleLock);
    fHandle = std::move(pHandle);
}

int TKivImageList::Count() const
{
    const TKivIconListHandlePtr handle = Handle();
    return handle ? handle->Count() : static_cast<int>(fImages.size());
}

QImage TKivImageList::GetImage(int pIndex) const
{
    if (const TKivIconListHandlePtr handle = Handle())
        return handle->Image(pIndex);
    if (pIndex < 0 || pIndex >= static_cast<int>(fImages.size()))
        return {};
    const QImage& image = fImages[static_cast<std::size_t>(pIndex)];
    if (image.width() == fWidth && image.height() == fHeight)
        return image;
    // Own pictures keep their stored size and are rescaled on every read; a 32x32 picture in a
    // 16x16 list comes back as 16x16.
    return image.scaled(fWidth, fHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int TKivImageList::Add(const QImage& pImage)
{
    if (HandleAllocated() || pImage.isNull())
        return -1;
    fImages.push_back(pImage);
    Change();
    return static_cast<int>(fImages.size()) - 1;
}

void TKivImageList::Clear()
{
    // Clearing an empty list does not fire OnChange.
    if (fImages.empty())
        return;
    fImages.clear();
    Change();
}

void TKivImageList::Change()
{
    if (OnChange)
        OnChange(*this);
}

} // namespace kiv
