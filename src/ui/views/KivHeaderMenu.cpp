/*
 * Builds the column header's context menu in two steps: HeaderMenuEntries picks the entries from
 * the provider's columns for the folder and then from the list's own custom columns, and
 * FillHeaderMenu turns those entries into checkable actions. Each action passes its column id and
 * new check state back to the caller's toggle function.
 */
#include "ui/views/KivHeaderMenu.h"

#include "core/columns/ShellColumns.h"
#include "core/idlist/ShellWin32.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/ThreadingHooks.h"
#include "core/views/KivShellColumnProvider.h"
#include "core/views/KivShellListColumns.h"

#include <QMenu>
#include <QSet>

namespace kiv {
namespace {

// The platform's text for the entry that opens the column chooser.
constexpr int kMoreColumnsString = 4249;

} // namespace

std::vector<THeaderMenuEntry>
HeaderMenuEntries(const IKivShellColumnProvider& pProvider, const IItemIdListPtr& pFolder,
                  const TKivShellListColumns& pColumns,
                  const std::function<TColumnInfo(const TShellColumnId&)>& pColumnInfo)
{
    std::vector<THeaderMenuEntry> entries;
    // Titles already offered: a later column with the same title is skipped, even when that column
    // is shown.
    QSet<QString> titles;
    for (const TShellColumnId& id : pProvider.GetColumns(pFolder, true)) {
        const TColumnInfo info = pColumnInfo(id);
        const int index = pColumns.IndexOf(id);
        const bool visible = index >= 0 && pColumns[index].Visible;
        // A column with no state flags at all counts as secondary, so it is listed only while it
        // is shown.
        const bool secondary = info.fFlags == 0 || (info.fFlags & pf::shcolstate::SECONDARYUI);
        if ((secondary && !visible) || titles.contains(info.fTitle))
            continue;
        titles.insert(info.fTitle);
        // A column whose shell index is 0 stays checked but disabled, so it cannot be toggled off
        // from the menu.
        entries.push_back({id, info.fTitle, visible, info.fShellIndex != 0});
    }
    // Custom columns are added whether shown or not, and without the title check applied above.
    for (int i = 0; i < pColumns.Count(); ++i) {
        const TKivShellListColumn& column = pColumns[i];
        if (column.IsCustom())
            entries.push_back({column.ShColumnId, column.Caption, column.Visible, true});
    }
    return entries;
}

QString MoreColumnsCaption()
{
    return TShellWin32::LoadResourceString(pf::StringModule::Shell32, kMoreColumnsString,
                                           QStringLiteral("Additional..."));
}

void FillHeaderMenu(QMenu& pMenu, const std::vector<THeaderMenuEntry>& pEntries,
                    const std::function<void(const TShellColumnId&, bool)>& pToggle)
{
    for (const THeaderMenuEntry& entry : pEntries) {
        QAction* action = pMenu.addAction(entry.Title);
        action->setCheckable(true);
        action->setChecked(entry.Checked);
        action->setEnabled(entry.Enabled);
        // The id and pToggle are captured by value because pEntries may be gone when the action
        // fires; with pMenu as context, the connection ends when the menu is destroyed.
        const TShellColumnId id = entry.Id;
        QObject::connect(action, &QAction::triggered, &pMenu,
                         [pToggle, id](bool pChecked) { pToggle(id, pChecked); });
    }
    pMenu.addSeparator();
    QAction* more = pMenu.addAction(MoreColumnsCaption());
    // The column chooser comes with the dialogs; until then the entry says so when asked.
    more->setEnabled(false);
    threading::DebugLine(QStringLiteral("Header menu: the column chooser is not available yet"));
}

} // namespace kiv
