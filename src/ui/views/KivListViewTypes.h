#pragma once

// The vocabulary of the list views: how rows are laid out, how check boxes behave, and what the
// views tell the application.

#include "core/base/KivShellTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kiv {

enum class TKivListViewStyle
{
    vsIcon,
    vsSmallIcon,
    vsList,
    vsReport,
};

enum class TKivCheckMode
{
    None,
    // The check boxes are the rows' own.
    Simple,
    // The marks live in the link's selection list and survive navigation and refresh.
    SelectionList,
    // A row's mark follows its selection.
    AutoCheckSelect,
};

enum class TKivIconSize
{
    Small,
    Large,
    ExtraLarge,
    Jumbo,
};

enum class TSortStage
{
    ssBeforeSort,
    ssAfterSort,
};

// What an operation on the list's files did (a set).
namespace sop {
inline constexpr std::uint32_t Copy = 1u << 0;
inline constexpr std::uint32_t Move = 1u << 1;
inline constexpr std::uint32_t Drag = 1u << 2;
inline constexpr std::uint32_t Drop = 1u << 3;
inline constexpr std::uint32_t Cut = 1u << 4;
inline constexpr std::uint32_t Paste = 1u << 5;
inline constexpr std::uint32_t Delete = 1u << 6;
inline constexpr std::uint32_t Remove = 1u << 7;
inline constexpr std::uint32_t Add = 1u << 8;
inline constexpr std::uint32_t Rename = 1u << 9;
} // namespace sop
using TKivShellOperations = std::uint32_t;

// Whether a column was added or removed (a set).
namespace sc {
inline constexpr std::uint32_t Added = 1u << 0;
inline constexpr std::uint32_t Removed = 1u << 1;
} // namespace sc
using TKivShellColumnChangedEvent = std::uint32_t;

} // namespace kiv
