#pragma once

// The thumbnails of one list's rows in thumbnail mode: one picture per number, made when a row is
// first drawn (a placeholder first, the thumbnail when its worker is done). A folder may hold a
// hundred thousand rows while a screen shows a few dozen, so the store keeps a bounded number of
// pictures and lets the least recently drawn one go; the row that showed it is told (OnEvicted)
// and makes its thumbnail again when it is drawn again. Numbers are never given twice, so an
// answer for a picture that went finds nothing to replace.
//
// Also the pictures themselves: a thumbnail fitted to the thumbnail size and the placeholder
// drawn from an icon.
//
// User-interface thread only (pixmaps).

#include "core/threading/ThreadingTypes.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

namespace kiv {

class TKivCheckableListItem;

class TKivListThumbnails
{
public:
    // Told of a row whose picture pNumber went to make room; the row is still in its list.
    std::function<void(TKivCheckableListItem& pRow, int pNumber)> OnEvicted;

    explicit TKivListThumbnails(QSize pSize = QSize(96, 96));

    QSize Size() const { return fSize; }
    // Pictures of another size from now on: the ones held go.
    void SetSize(QSize pSize);
    // How many pictures are held at most: what fits in kMemoryBudget at the current size.
    int Capacity() const;
    int Count() const { return static_cast<int>(fEntries.size()); }

    // Holds pPicture for pOwner and answers its new number. The row's work token (pOwnerWork,
    // from the model) tells later whether the row is still the one the picture was made for (a
    // row that went or loaded again has cancelled it). May let the least recently drawn picture
    // go (OnEvicted).
    int Add(const QPixmap& pPicture, TKivCheckableListItem& pOwner,
            ICancellationTokenPtr pOwnerWork);
    // False when pNumber went meanwhile.
    bool Replace(int pNumber, const QPixmap& pPicture);
    bool Contains(int pNumber) const { return fEntries.count(pNumber) != 0; }
    // The picture pNumber, counted as just drawn; null when it went.
    QPixmap Picture(int pNumber);
    // Without counting it as drawn.
    QPixmap Peek(int pNumber) const;
    void Clear();

    // 64 MiB of pixels: about 1800 thumbnails of 96 x 96, several screens full even on a large
    // monitor, while a folder of a hundred thousand pictures costs no more than that.
    static constexpr std::size_t kMemoryBudget = std::size_t{64} << 20;
    // Never fewer, however large the thumbnails: a screen full must fit, or drawing one row
    // would push out another row in view.
    static constexpr int kMinCapacity = 256;

private:
    struct TEntry
    {
        QPixmap Picture;
        TKivCheckableListItem* Owner = nullptr;
        std::weak_ptr<ICancellationToken> OwnerLoad;
        std::list<int>::iterator Age;
    };

    void Evict();

    QSize fSize;
    std::unordered_map<int, TEntry> fEntries;
    // Numbers from the most recently drawn to the least.
    std::list<int> fAge;
    int fNextNumber = 0;
};

// pBitmap as a pSize thumbnail: on pBackground, centred across and standing on the bottom edge, so
// that pictures of different shapes line up over their captions; scaled down only when larger
// than pSize. A valid pBorder frames the whole thumbnail.
QImage FitThumbnail(const QImage& pBitmap, QSize pSize, const QColor& pBackground,
                    const QColor& pBorder);

} // namespace kiv
