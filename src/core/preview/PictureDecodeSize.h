#pragma once

// The size the picture preview decodes a picture at. A pure function: any thread (it runs on the
// preview's handler thread).

#include <QSize>

namespace kiv {

// pFull itself when it is invalid or fits into pMaxPixels on both sides. Otherwise, for a reader
// that decodes straight at n/8 of the full size (JPEG: n = 1..8, the eighth rounded down), the
// largest such eighth that fits: it comes out of the decoder as it is, where any other size costs
// a decode at the next larger eighth and a resampling pass after it (a fifth of a 30-megapixel
// photograph's time). The picture keeps at least half of pMaxPixels on its longer side that way.
// Else, and for other readers, pFull fitted into pMaxPixels, aspect kept, at least 1 x 1.
QSize PictureDecodeSize(QSize pFull, int pMaxPixels, bool pDecodesInEighths);

} // namespace kiv
