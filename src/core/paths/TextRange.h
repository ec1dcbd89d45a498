#pragma once

#include <QtGlobal>

namespace kiv {

// A run of UTF-16 code units in a text: where a match or a search hit lies, in the positions a
// QString counts.
struct TTextRange
{
    qsizetype Start = 0;
    qsizetype Length = 0;

    qsizetype End() const { return Start + Length; }
    friend bool operator==(const TTextRange&, const TTextRange&) = default;
};

} // namespace kiv
