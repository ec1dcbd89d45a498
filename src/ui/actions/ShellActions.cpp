/*
 * Builds the explorer window's shell actions and folder chooser once, all as Qt children of this
 * object so they are deleted with it. Each gets an object name and a text; delete and properties
 * also get a hint used both as tool tip and status tip.
 */
#include "ShellActions.h"

#include "ui/actions/KivBrowseForFolder.h"
#include "ui/actions/KivShellActions.h"

namespace kiv {

namespace {

// One string for both tips, so the hover text and the status bar line always agree.
void SetHint(QAction& pAction, const QString& pHint)
{
    pAction.setToolTip(pHint);
    pAction.setStatusTip(pHint);
}

} // namespace

TShellActions::TShellActions(QObject* pParent)
    : QObject(pParent)
    , fDelete(new TKivShellCommand(TShellAction::saDelete, this))
    , fProperties(new TKivShellCommand(TShellAction::saProperties, this))
    , fChooseFolder(new TKivChooseFolder(this))
    , fConnect(new TKivConnectNetworkDrive(this))
    , fDisconnect(new TKivDisconnectNetworkDrive(this))
    , fFolderChooser(new TKivBrowseForFolder(this))
{
    fDelete->setObjectName(QStringLiteral("KivShellDelete"));
    fDelete->setText(QStringLiteral("Remove"));
    SetHint(*fDelete, QStringLiteral("Delete selected element"));
    fProperties->setObjectName(QStringLiteral("ShellPropertiesAction"));
    fProperties->setText(QStringLiteral("Properties"));
    SetHint(*fProperties, QStringLiteral("Show properties of selected element"));
    fChooseFolder->setObjectName(QStringLiteral("ChooseFolderAction"));
    // The ampersand marks the menu's mnemonic letter (F here), as in the two network drive texts
    // below.
    fChooseFolder->setText(QStringLiteral("フォルダ選択(&F)"));
    fConnect->setObjectName(QStringLiteral("ConnectNetworkDriveAction"));
    fConnect->setText(QStringLiteral("ネットワークドライブの割り当て(&N)"));
    fDisconnect->setObjectName(QStringLiteral("DisconnectNetworkDriveAction"));
    fDisconnect->setText(QStringLiteral("ネットワークドライブの切断(&S)"));
    fFolderChooser->setObjectName(QStringLiteral("FolderChooser"));
    // The chooser offers file-system folders only, adds an edit box for typing a path, and uses
    // the new dialog style.
    fFolderChooser->SetOptions({TKivBrowseFlag::bfNewDialogStyle, TKivBrowseFlag::bfFileSystemOnly,
                                TKivBrowseFlag::bfEditBox});
}

} // namespace kiv
