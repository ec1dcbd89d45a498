/*
 * Keeps a bounded set of thumbnail pixmaps by number, with fAge as a recency list and each entry
 * holding its own iterator into it. Picture moves an entry to the front in constant time, and
 * Evict takes from the back. Add evicts until there is room, then hands out the next number. A row
 * hears of an eviction only while its work token is alive and not cancelled. FitThumbnail composes
 * a single picture at the thumbnail size.
 */
#include "ui/views/KivListThumbnails.h"

#include "core/views/KivCheckableListItem.h"

#include <QPainter>

#include <algorithm>
#include <limits>

namespace kiv {

TKivListThumbnails::TKivListThumbnails(QSize pSize)
    : fSize(pSize)
{
}

// Clear raises no OnEvicted, so rows are not told of pictures dropped by a size change.
void TKivListThumbnails::SetSize(QSize pSize)
{
    if (pSize == fSize)
        return;
    fSize = pSize;
    Clear();
}

// Four bytes per pixel. 96 x 96 gives 36864 bytes, and 67108864 / 36864 = 1820 pictures. 2048 x
// 2048 falls below the floor and gets kMinCapacity. Dimensions under one count as one, so the
// divisor is never zero.
int TKivListThumbnails::Capacity() const
{
    const std::size_t bytes =
        static_cast<std::size_t>(std::max(1, fSize.width())) * std::max(1, fSize.height()) * 4;
    return static_cast<int>(
        std::clamp<std::size_t>(kMemoryBudget / bytes, kMinCapacity, std::size_t{1} << 20));
}

int TKivListThumbnails::Add(const QPixmap& pPicture, TKivCheckableListItem& pOwner,
                            ICancellationTokenPtr pOwnerWork)
{
    while (Count() >= Capacity())
        Evict();
    const int number = fNextNumber;
    // Wraps after two thousand million pictures; by then the first numbers are long gone.
    fNextNumber = fNextNumber == std::numeric_limits<int>::max() ? 0 : fNextNumber + 1;
    // The new number goes in front as just drawn; the entry keeps its list iterator, which stays
    // valid while splices move the node.
    fAge.push_front(number);
    fEntries[number] = TEntry{pPicture, &pOwner, std::move(pOwnerWork), fAge.begin()};
    return number;
}

bool TKivListThumbnails::Replace(int pNumber, const QPixmap& pPicture)
{
    const auto found = fEntries.find(pNumber);
    if (found == fEntries.end())
        return false;
    found->second.Picture = pPicture;
    return true;
}

QPixmap TKivListThumbnails::Picture(int pNumber)
{
    const auto found = fEntries.find(pNumber);
    if (found == fEntries.end())
        return {};
    fAge.splice(fAge.begin(), fAge, found->second.Age);
    return found->second.Picture;
}

// fAge is left as it is, so a picture read this way gets no protection from eviction.
QPixmap TKivListThumbnails::Peek(int pNumber) const
{
    const auto found = fEntries.find(pNumber);
    return found == fEntries.end() ? QPixmap() : found->second.Picture;
}

void TKivListThumbnails::Clear()
{
    fEntries.clear();
    fAge.clear();
}

void TKivListThumbnails::Evict()
{
    if (fAge.empty())
        return;
    // The back of fAge is the least recently drawn number.
    const int number = fAge.back();
    fAge.pop_back();
    const auto found = fEntries.find(number);
    TEntry entry = std::move(found->second);
    fEntries.erase(found);
    // A row that went, or loaded again since, has cancelled the token the picture was made
    // with: its pointer may no longer name a row.
    const ICancellationTokenPtr load = entry.OwnerLoad.lock();
    if (load && !load->IsCancellationRequested() && OnEvicted)
        OnEvicted(*entry.Owner, number);
}

QImage FitThumbnail(const QImage& pBitmap, QSize pSize, const QColor& pBackground,
                    const QColor& pBorder)
{
    QImage thumbnail(pSize, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(pBackground.isValid() ? pBackground : QColor(Qt::transparent));
    QPainter painter(&thumbnail);
    if (!pBitmap.isNull()) {
        // The extractor already asks for this size; only a provider's oversized picture shrinks.
        const QImage picture =
            pBitmap.width() > pSize.width() || pBitmap.height() > pSize.height()
                ? pBitmap.scaled(pSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : pBitmap;
        // The picture is centred across and stands on the bottom edge: 64 x 48 in 96 x 96 lands at
        // x 16, y 48.
        painter.drawImage((pSize.width() - picture.width()) / 2, pSize.height() - picture.height(),
                          picture);
    }
    if (pBorder.isValid()) {
        painter.setPen(pBorder);
        painter.setBrush(Qt::NoBrush);
        // The rectangle stops one pixel short, so the one-pixel pen stays inside the image.
        painter.drawRect(0, 0, pSize.width() - 1, pSize.height() - 1);
    }
    return thumbnail;
}

} // namespace kiv
