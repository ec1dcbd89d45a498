#pragma once

// The enumerations of the breadcrumb bar. Their order matters: zone states index the coupling
// tables of TBreadCrumbItem and the painters' state lookups.

namespace kiv {

// The look of one zone (caption or drop-down button) of a crumb, or of the combo button.
enum class TBreadCrumbZoneState
{
    zsHidden, // not drawn, not hit
    zsNormal,
    zsActive, // the other zone of the crumb is hot
    zsHot,    // under the mouse; on a button zone also the keyboard focus
    zsDown,   // pressed, or its drop-down is open
};

enum class TBreadCrumbItemState
{
    isHidden,   // collapsed behind the overflow chevron
    isOverflow, // collapsed; the last of them is drawn as the chevron
    isNormal,   // laid out in the row
};

// The requested or effective look of the bar.
enum class TBreadCrumbStyle
{
    bsClassic,          // flat, palette colours only
    bsWindowsThemed,    // the application style's tool-button panels
    bsBreadCrumbThemed, // the same panels (this host has no separate address-bar theme)
};

enum class TButtonPosition
{
    bpLeft,
    bpMiddle,
    bpRight,
};

enum class TKivShellBreadCrumbBarPane
{
    bpHistory,
    bpSearchEdit,
    bpRefreshButton,
};

} // namespace kiv
