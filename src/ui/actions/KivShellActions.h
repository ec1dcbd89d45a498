#pragma once

#include "core/base/KivShellTypes.h"

#include <QAction>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace kiv {

namespace pf {
class IDialogs;
}

// An action a menu item or a tool button binds to. Owned by its Qt parent; user-interface thread
// only.
class TKivShellBaseAction : public QAction
{
public:
    explicit TKivShellBaseAction(QObject* pParent = nullptr);

    // Runs what the action does (what a trigger runs; a trigger while one runs is ignored).
    virtual void Run() = 0;

    // The dialogs service the dialogs of the action run on (not owned); null: the platform's.
    void SetDialogs(pf::IDialogs* pDialogs) { fDialogs = pDialogs; }

protected:
    pf::IDialogs* DialogsService() const { return fDialogs; }

private:
    pf::IDialogs* fDialogs = nullptr;
    // A trigger is being run.
    bool fRunning = false;
};

// Runs a shell command (delete, properties, ...) on the selection of the control that has the
// focus: the focused widget or its nearest ancestor that implements IUICommandInvokable (the
// shell list, the shell tree). Enabled exactly while that control has something selected; it
// follows focus changes and the control's selection.
class TKivShellCommand : public TKivShellBaseAction
{
public:
    explicit TKivShellCommand(TShellAction pAction = TShellAction::saDefault,
                              QObject* pParent = nullptr);

    TShellAction ShellAction() const { return fShellAction; }
    // Also sets the caption to the action's menu caption (its "&" kept).
    void SetShellAction(TShellAction pAction);

    // The control the command runs on (null when the focus is on none).
    IUICommandInvokable* Target() const;
    // Enables the action as the target's selection says.
    void UpdateState();

    void Run() override;

    // The control pWidget belongs to: pWidget or its nearest ancestor implementing
    // IUICommandInvokable; null for none.
    static QWidget* TargetWidgetOf(QWidget* pWidget);

private:
    void FocusChanged(QWidget* pNow);
    void Retarget(QWidget* pTarget);

    TShellAction fShellAction;
    QPointer<QWidget> fTarget;
    // The watches on the target's selection.
    std::vector<QMetaObject::Connection> fWatches;
};

// Shows the connection dialog for a network share.
class TKivConnectNetworkDrive : public TKivShellBaseAction
{
public:
    explicit TKivConnectNetworkDrive(QObject* pParent = nullptr);
    void Run() override;
};

// Shows the disconnection dialog for network shares.
class TKivDisconnectNetworkDrive : public TKivShellBaseAction
{
public:
    explicit TKivDisconnectNetworkDrive(QObject* pParent = nullptr);
    void Run() override;
};

// Lets the user choose a folder, starting at SelectedPath; a confirmed choice becomes
// SelectedPath and fires OnExecute.
class TKivChooseFolder : public TKivShellBaseAction
{
public:
    std::function<void(TKivChooseFolder& pSender)> OnExecute;

    explicit TKivChooseFolder(QObject* pParent = nullptr);

    QString SelectedPath() const { return fSelectedPath; }
    void SetSelectedPath(const QString& pPath) { fSelectedPath = pPath; }

    void Run() override;

private:
    QString fSelectedPath;
};

} // namespace kiv
