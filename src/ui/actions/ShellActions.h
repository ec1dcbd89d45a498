#pragma once

#include <QObject>

namespace kiv {

class TKivBrowseForFolder;
class TKivChooseFolder;
class TKivConnectNetworkDrive;
class TKivDisconnectNetworkDrive;
class TKivShellCommand;

// The shell actions and the folder chooser of the explorer window, made once with their texts,
// for the window to put on its tool bar and menus. Owned by its Qt parent (the window); the
// actions and the chooser are its children. User-interface thread only.
class TShellActions final : public QObject
{
public:
    explicit TShellActions(QObject* pParent);

    // Deletes the selection of the focused list or tree (to the trash).
    TKivShellCommand& KivShellDelete() const { return *fDelete; }
    // Shows the properties of the selection of the focused list or tree.
    TKivShellCommand& ShellPropertiesAction() const { return *fProperties; }
    TKivChooseFolder& ChooseFolderAction() const { return *fChooseFolder; }
    TKivConnectNetworkDrive& ConnectNetworkDriveAction() const { return *fConnect; }
    TKivDisconnectNetworkDrive& DisconnectNetworkDriveAction() const { return *fDisconnect; }
    // The window's folder dialog: file-system folders only, with an edit box.
    TKivBrowseForFolder& FolderChooser() const { return *fFolderChooser; }

private:
    TKivShellCommand* fDelete;
    TKivShellCommand* fProperties;
    TKivChooseFolder* fChooseFolder;
    TKivConnectNetworkDrive* fConnect;
    TKivDisconnectNetworkDrive* fDisconnect;
    TKivBrowseForFolder* fFolderChooser;
};

} // namespace kiv
