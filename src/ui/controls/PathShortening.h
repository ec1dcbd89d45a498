#pragma once

// How a path too wide for its place is shortened: the leading elements that fit, "../" and the
// last element; a text that still does not fit is cut and ends in "...". Cuts fall between
// grapheme clusters only, so an emoji, a surrogate pair or a letter with its combining marks is
// kept whole or dropped whole.

#include <QString>

class QFont;

namespace kiv {

// pText as wide as pWidth pixels at most in pFont (on the screen), "/" being the delimiter. A
// text that fits comes back as it is.
QString ShortenPathToWidth(const QString& pText, int pWidth, const QFont& pFont);

} // namespace kiv
