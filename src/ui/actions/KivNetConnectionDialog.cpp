/*
 * Maps the dialog's options onto the platform connection dialog's flags, runs that dialog between
 * DoShow and DoClose, and keeps the drive letter and mount path of a successful connection.
 * SetRemotePath and SetOptions together keep cdReadOnlyPath only while the remote path is
 * non-empty and cdUseMRU is off, whichever of them is called last.
 */
#include "KivNetConnectionDialog.h"

#include "core/platform/IDialogs.h"

namespace kiv {

TKivNetConnectionDialog::TKivNetConnectionDialog(QObject* pOwner)
    : TKivBaseDialog(pOwner)
{
}

void TKivNetConnectionDialog::SetRemotePath(const QString& pPath)
{
    fRemotePath = pPath;
    if (fRemotePath.isEmpty())
        fOptions.Exclude(TKivConnectionFlag::cdReadOnlyPath);
}

void TKivNetConnectionDialog::SetOptions(TKivConnectionFlags pOptions)
{
    // A read-only path needs a remote path and leaves nothing for the recent list to offer.
    if (pOptions.Contains(TKivConnectionFlag::cdUseMRU) || fRemotePath.isEmpty())
        pOptions.Exclude(TKivConnectionFlag::cdReadOnlyPath);
    fOptions = pOptions;
}

QString TKivNetConnectionDialog::DriveLetterOf(std::int64_t pDevice)
{
    if (pDevice < 1 || pDevice > 26)
        return {};
    // Device 3 gives 'A' + 2, so "C:".
    return QString(QChar(u'A' + int(pDevice - 1))) + u':';
}

bool TKivNetConnectionDialog::DoExecute(QWidget* pOwner)
{
    DoShow();
    pf::TConnectDialogArgs args;
    args.Owner = pOwner;
    args.RemoteName = fRemotePath;
    if (fOptions.Contains(TKivConnectionFlag::cdPersist))
        args.Flags |= pf::conndlg::CONNDLG_PERSIST;
    if (fOptions.Contains(TKivConnectionFlag::cdReadOnlyPath))
        args.Flags |= pf::conndlg::CONNDLG_RO_PATH;
    if (fOptions.Contains(TKivConnectionFlag::cdUseMRU))
        args.Flags |= pf::conndlg::CONNDLG_USE_MRU;
    const std::uint32_t result = Dialogs().ConnectDialog(args);
    const bool connected = result == 0;
    // A failure or cancel clears both values, so nothing from an earlier run outlives this one.
    fConnectedDriveLetter = connected ? DriveLetterOf(args.DevNum) : QString();
    fMountPath = connected ? args.MountPath : QString();
    // A cancel is not an error: success and cancel leave the last error at 0, and any other code
    // is kept as it is.
    SetLastError(connected || result == pf::kDialogCancelled ? 0 : result);
    DoClose();
    return connected;
}

} // namespace kiv
