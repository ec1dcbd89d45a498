#pragma once

#include "core/base/KivSet.h"
#include "ui/actions/KivBaseDialog.h"

#include <cstdint>

namespace kiv {

enum class TKivConnectionFlag
{
    cdPersist,      // "Reconnect at sign-in" starts checked
    cdReadOnlyPath, // RemotePath is shown and cannot be edited (needs a RemotePath, no cdUseMRU)
    cdUseMRU,       // the recently connected remote paths are offered
};
using TKivConnectionFlags = TSet<TKivConnectionFlag>;

// Connects a network share through the platform's connection dialog. There are no drive letters
// on this host: a connection answers device 0, so ConnectedDriveLetter stays empty, and
// MountPath tells where the share went. Nothing navigates there afterwards.
//
// User-interface thread only (TKivBaseDialog).
class TKivNetConnectionDialog : public TKivBaseDialog
{
public:
    explicit TKivNetConnectionDialog(QObject* pOwner = nullptr);

    QString RemotePath() const { return fRemotePath; }
    // An empty path drops cdReadOnlyPath: a read-only path needs a path.
    void SetRemotePath(const QString& pPath);
    TKivConnectionFlags Options() const { return fOptions; }
    // cdReadOnlyPath is dropped with cdUseMRU, and without cdUseMRU while RemotePath is empty.
    void SetOptions(TKivConnectionFlags pOptions);

    // "A:" .. "Z:" for the device numbers 1 .. 26 of the last connection; empty for any other.
    QString ConnectedDriveLetter() const { return fConnectedDriveLetter; }
    // Where the last connection mounted the share; empty after a failure or a cancel.
    QString MountPath() const { return fMountPath; }

    // The drive letter of a device number: "A:" for 1 .. "Z:" for 26, empty outside.
    static QString DriveLetterOf(std::int64_t pDevice);

protected:
    QString ClassName() const override { return QStringLiteral("TKivNetConnectionDialog"); }
    bool DoExecute(QWidget* pOwner) override;

private:
    QString fRemotePath;
    TKivConnectionFlags fOptions{TKivConnectionFlag::cdPersist, TKivConnectionFlag::cdUseMRU};
    QString fConnectedDriveLetter;
    QString fMountPath;
};

} // namespace kiv
