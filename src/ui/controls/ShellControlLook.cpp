/*
 * Gives the shell controls a shared look through static helpers: the desktop's general font,
 * whole-row selection, tree row heights, and a dark-background test. It also derives dimmed text
 * colours, measures text in a control's font, and finds a window for dialogs to belong to. Tree
 * row heights are set as a style-sheet fragment that is remembered in a dynamic property of the
 * view, so a later height or a revoke replaces only that fragment and keeps the rest of the
 * caller's sheet. Every entry point except DimmedTextColor asserts that it runs on the
 * user-interface thread.
 */
#include "ui/controls/ShellControlLook.h"

#include "core/images/ScreenScale.h"
#include "core/platform/UiDispatcher.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// Rows stay at least this high at 96 dpi: a 16-pixel icon and its margins.
constexpr int kMinimumRowHeight = 20;
// Room around the text of a row.
constexpr int kRowPadding = 4;
// Marks what the explorer look changed, so that revoking takes back only that.
const char* const kHeightSheet = "kivNodeHeightSheet";

} // namespace

// Overwrites the whole font, so every earlier setting of pFont, such as its size or weight, is
// lost.
void TShellControlLook::ApplyExplorerFont(QFont& pFont)
{
    KIV_ASSERT_UI_THREAD();
    pFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

// Null controls are ignored.
void TShellControlLook::ApplyExplorerFont(QWidget* pControl)
{
    KIV_ASSERT_UI_THREAD();
    if (pControl)
        pControl->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

// Revoking sets the selection back to single items.
void TShellControlLook::ApplyExplorerStyle(QAbstractItemView* pListView, bool pRevoke)
{
    KIV_ASSERT_UI_THREAD();
    if (!pListView)
        return;
    if (pRevoke) {
        pListView->setSelectionBehavior(QAbstractItemView::SelectItems);
        return;
    }
    // Makes a click select the whole row instead of a single cell.
    pListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt paints through a back buffer already: there is nothing to switch on for flicker.
}

// Revoking clears only the row height fragment; root decoration and focus drawing stay as they
// were set.
void TShellControlLook::ApplyExplorerStyle(QTreeView* pTreeView, bool pRevoke)
{
    KIV_ASSERT_UI_THREAD();
    if (!pTreeView)
        return;
    if (pRevoke) {
        SetTreeNodeHeight(pTreeView, 0, false);
        return;
    }
    // All columns show the focus so that the focused row looks selected across its whole width.
    pTreeView->setRootIsDecorated(true);
    pTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTreeView->setAllColumnsShowFocus(true);
    // The height of "Mg" covers both a capital and a descender in the tree's current font.
    const int textHeight =
        QFontMetrics(pTreeView->font()).boundingRect(QStringLiteral("Mg")).height();
    // For example, at 192 dpi with text 30 pixels high: max(40, 30) + 4 gives 44-pixel rows. The
    // value is already scaled, so pScale is false.
    SetTreeNodeHeight(
        pTreeView,
        std::max(TScreenScale::ScaledPixels(kMinimumRowHeight), textHeight) + kRowPadding, false);
}

// Heights of zero or less add no fragment, which is how revoking works.
void TShellControlLook::SetTreeNodeHeight(QTreeView* pTreeView, int pNodeHeight, bool pScale)
{
    KIV_ASSERT_UI_THREAD();
    if (!pTreeView)
        return;
    // The fragment from the previous call is removed from the sheet as exact text, so whatever
    // else the caller put in the sheet survives.
    const QString old = pTreeView->property(kHeightSheet).toString();
    QString sheet = pTreeView->styleSheet();
    if (!old.isEmpty())
        sheet.remove(old);
    QString own;
    // With pScale, 30 at 192 dpi becomes a 60-pixel row.
    if (pNodeHeight > 0) {
        const int height = pScale ? TScreenScale::ScaledPixels(pNodeHeight) : pNodeHeight;
        own = QStringLiteral("QTreeView::item{height:%1px;}").arg(height);
        pTreeView->setUniformRowHeights(true);
    }
    // The new fragment, or an empty one, is remembered so the next call can remove it.
    pTreeView->setProperty(kHeightSheet, own);
    pTreeView->setStyleSheet(sheet + own);
}

// pRole is an int holding a QPalette::ColorRole value.
QColor TShellControlLook::DimmedTextColor(const QWidget& pControl, const QColor& pNormal,
                                         int pRole)
{
    const auto role = QPalette::ColorRole(pRole);
    // Any disabled colour that merely differs from pNormal is taken, whether or not it is dimmer.
    const QColor disabled = pControl.window()->palette().color(QPalette::Disabled, role);
    if (disabled != pNormal)
        return disabled;
    // The background comes from the control's own palette, so the blend follows the colours a
    // style sheet gave it.
    const QColor background = pControl.palette().color(QPalette::Window);
    // Each channel is averaged with the background using integer division: 0xf0 over 0x2b gives
    // (240 + 43) / 2 = 141.
    return QColor((pNormal.red() + background.red()) / 2, (pNormal.green() + background.green()) / 2,
                  (pNormal.blue() + background.blue()) / 2);
}

// The weights sum to 1, so a grey returns its own level: (128, 128, 128) is light and (127, 127,
// 127) is dark.
bool TShellControlLook::IsDark(const QColor& pBackground)
{
    KIV_ASSERT_UI_THREAD();
    const double r = pBackground.red();
    const double g = pBackground.green();
    const double b = pBackground.blue();
    // The rounding happens before the comparison, so 127.9 counts as 128 and the colour as light.
    return std::lround(std::sqrt(0.299 * r * r + 0.587 * g * g + 0.114 * b * b)) < 128;
}

// The width is the advance of the text and the height is the font's full line height, not the ink
// of this particular text.
QSize TShellControlLook::GetTextExtent(const QString& pText, const QWidget* pControl)
{
    KIV_ASSERT_UI_THREAD();
    if (!pControl)
        return {0, 0};
    const QFontMetrics metrics(pControl->font());
    // The width comes from horizontalAdvance, which includes trailing spacing.
    return {metrics.horizontalAdvance(pText), metrics.height()};
}

int TShellControlLook::GetTextWidth(const QString& pText, const QWidget* pControl)
{
    KIV_ASSERT_UI_THREAD();
    return GetTextExtent(pText, pControl).width();
}

// Used as the parent of dialogs that the controls open.
QWidget* TShellControlLook::GetOwningWindow()
{
    KIV_ASSERT_UI_THREAD();
    // The active window is preferred whenever there is one.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Otherwise the first visible window is used, in the order topLevelWidgets returns them.
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto visible = std::find_if(windows.begin(), windows.end(), [](QWidget* pWindow) {
        return pWindow->isVisible() && pWindow->isWindow();
    });
    return visible == windows.end() ? nullptr : *visible;
}

} // namespace kiv
