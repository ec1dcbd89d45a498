#pragma once

// The shell list's own menu for the empty space between its rows: the view styles, the sort
// columns, Refresh, Paste and Paste shortcut, New ▸ with a file of each type the user has a
// template for, Properties of the folder, and New folder where New ▸ is not offered.
//
// Made when first shown, by the list that owns it, and dropped whenever the list goes to
// another folder. User-interface thread only.

#include <QAction>
#include <QMenu>
#include <QString>

#include <array>
#include <vector>

namespace kiv {

class TKivShellList;

// An entry of New ▸: a file of one type, empty or copied from its template.
class TKivNewFileMenuItem : public QAction
{
public:
    // pName is the type's name, also the caption; pTemplate may be empty (an empty file).
    TKivNewFileMenuItem(const QString& pExtension, const QString& pTemplate, const QString& pName,
                        QObject* pParent);

    const QString& Extension() const { return fExtension; }
    const QString& Template() const { return fTemplate; }
    const QString& Name() const { return fName; }

private:
    QString fExtension;
    QString fTemplate;
    QString fName;
};

class TKivBackgroundContextMenu : public QMenu
{
public:
    // Entries names of the sort items start with this, followed by the column's index.
    static constexpr const char* kSortItemPrefix = "_SortColumnPopupMenuItem";
    // How many numbered names (" (1)" to " (4)") a new file tries after its plain name.
    static constexpr int kNumberedNames = 4;

    explicit TKivBackgroundContextMenu(TKivShellList& pListView);

    // The entries as the folder and the clipboard are now (what shows, what is enabled, which
    // view is checked, the sort columns), then the menu at pScreenPoint until it closes.
    void Popup(const QPoint& pScreenPoint);
    void Prepare();

    QMenu& NewFileDropDownItems() { return *fNewFileDropDownItems; }
    QAction* MenuItemNew() const { return fMenuItemNew; }
    QAction* MenuItemNewFolder() const { return fMenuItemNewFolder; }
    QAction* MenuItemFilePaste() const { return fMenuItemFilePaste; }
    QAction* MenuItemFilePasteShortcut() const { return fMenuItemFilePasteShortcut; }
    QAction* MenuItemSort() const { return fMenuItemSort; }
    QAction* MenuItemRefresh() const { return fMenuItemRefresh; }
    QAction* MenuItemProperties() const { return fMenuItemProperties; }
    // Thumbnails, Extra large icons, List, Details.
    const std::array<QAction*, 4>& MenuItemsView() const { return fMenuItemsView; }

    // Creates a file of pItem's type in the list's folder and puts its name into the editor.
    void CreateNewFile(const TKivNewFileMenuItem& pItem);
    // Links to the clipboard's files in the list's folder.
    void PasteShortcuts();

private:
    void BuildNewFileItems();
    void RebuildSortItems();
    void CheckViewItem();
    void ShowError(const QString& pText) const;

    TKivShellList& fListView;
    QMenu* fNewFileDropDownItems = nullptr;
    QMenu* fSortMenu = nullptr;
    QAction* fMenuItemNew = nullptr;
    QAction* fMenuItemNewFolder = nullptr;
    QAction* fMenuItemFilePaste = nullptr;
    QAction* fMenuItemFilePasteShortcut = nullptr;
    QAction* fMenuItemSort = nullptr;
    QAction* fMenuItemRefresh = nullptr;
    QAction* fMenuItemProperties = nullptr;
    std::array<QAction*, 4> fMenuItemsView{};
};

} // namespace kiv
