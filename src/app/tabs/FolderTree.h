#pragma once

#include <QString>

// What the tab set and the navigation history ask of the window's folder tree: the folder it
// shows, and to show another. The window hands them the tree behind this (TShellTreeFolders);
// tests hand them a fake. User-interface thread only.
class IFolderTree
{
public:
    virtual ~IFolderTree() = default;

    // The folder shown: a file-system path, or the parsing name ("::{GUID}\…") of a folder
    // without one; empty when none is shown.
    virtual QString SelectedFolder() const = 0;
    // Shows pPath. Never waits on the folder: a slow place is looked up in the background and
    // the change comes later. Selecting the folder already shown changes nothing.
    virtual void SelectFolder(const QString& pPath) = 0;
};
