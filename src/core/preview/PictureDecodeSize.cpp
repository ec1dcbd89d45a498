/*
 * Picks the decode size of a preview picture: the full size when it fits, else the largest fitting
 * eighth, else an aspect-kept fit.
 */
#include "PictureDecodeSize.h"

#include <algorithm>

namespace kiv {

QSize PictureDecodeSize(QSize pFull, int pMaxPixels, bool pDecodesInEighths)
{
    if (!pFull.isValid() || (pFull.width() <= pMaxPixels && pFull.height() <= pMaxPixels))
        return pFull;
    if (pDecodesInEighths) {
        const auto eighth = [](int pSide, int pEighths) {
            // The 64-bit product keeps a side times seven from overflowing an int.
            return std::max(1, int(qint64(pSide) * pEighths / 8));
        };
        const int longer = std::max(pFull.width(), pFull.height());
        // 6720 x 4480 at a limit of 2048 fails 7/8 to 3/8 (3/8 gives 2520) and stops at 2/8: 1680
        // x 1120.
        for (int eighths = 7; eighths >= 1; --eighths)
            if (eighth(longer, eighths) <= pMaxPixels)
                return {eighth(pFull.width(), eighths), eighth(pFull.height(), eighths)};
    }
    // The 1 x 1 floor keeps 40000 x 1 at 2048 x 1 instead of a zero height.
    return pFull.scaled(pMaxPixels, pMaxPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace kiv
