#pragma once

// Whether a file is previewed as text, decided from its size and its first bytes before the
// rest is read. A pure function: any thread.

#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace kiv {

// 400 MiB: larger files are not loaded as text at all (exactly this size still is).
inline constexpr std::uint64_t kMaxTextFileSize = 419430400;
// How many of the first bytes are looked at for control characters.
inline constexpr qsizetype kTextCheckBytes = 1000;

// False when pKnownSize (nullopt: the source cannot tell) exceeds kMaxTextFileSize; true when
// pFirstBytes begin with a byte order mark (UTF-8, UTF-16 or UTF-32, either order); otherwise
// false when the first kTextCheckBytes hold a byte 255 or a control character other than NUL,
// tab, line feed and carriage return (a form feed, 12, is no text), else true.
bool CanLoadAsText(std::optional<std::uint64_t> pKnownSize, QByteArrayView pFirstBytes);

} // namespace kiv
