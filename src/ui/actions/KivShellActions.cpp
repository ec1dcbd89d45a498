#include "KivShellActions.h"

#include "core/base/KivExceptions.h"
#include "core/platform/UiDispatcher.h"
#include "ui/actions/KivBrowseForFolder.h"
#include "ui/actions/KivNetConnectionDialog.h"
#include "ui/actions/KivNetDisconnectDialog.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QWidget>

namespace kiv {

TKivShellBaseAction::TKivShellBaseAction(QObject* pParent)
    : QAction(pParent)
{
    QObject::connect(this, &QAction::triggered, this, [this] {
        // A dialog runs the event loop until it closes: a second trigger meanwhile (a key held,
        // a double click) would open a second dialog inside the first.
        if (fRunning)
            return;
        fRunning = true;
        // A handler is the edge of the family's code: nothing may reach the event loop.
        try {
            Run();
        } catch (const std::exception& error) {
            qWarning("%s: %s", qPrintable(text()), error.what());
        }
        fRunning = false;
    });
}

TKivShellCommand::TKivShellCommand(TShellAction pAction, QObject* pParent)
    : TKivShellBaseAction(pParent)
    , fShellAction(pAction)
{
    SetShellAction(pAction);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QApplication::focusChanged, this,
                         [this](QWidget*, QWidget* pNow) { FocusChanged(pNow); });
        Retarget(TargetWidgetOf(QApplication::focusWidget()));
    } else {
        UpdateState();
    }
}

void TKivShellCommand::SetShellAction(TShellAction pAction)
{
    fShellAction = pAction;
    try {
        setText(ShellActionCaption(pAction));
    } catch (const EInvalidOperation&) {
        // An action without a caption of its own (saUnknown) keeps the text it had.
    }
}

QWidget* TKivShellCommand::TargetWidgetOf(QWidget* pWidget)
{
    for (QWidget* widget = pWidget; widget; widget = widget->parentWidget()) {
        if (dynamic_cast<IUICommandInvokable*>(widget))
            return widget;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

IUICommandInvokable* TKivShellCommand::Target() const
{
    return fTarget ? dynamic_cast<IUICommandInvokable*>(fTarget.data()) : nullptr;
}

void TKivShellCommand::FocusChanged(QWidget* pNow)
{
    // A menu or a tool bar's pop-up that opens to run this very action takes the focus for a
    // moment, and so does another application: the control keeps being the target.
    if (!pNow || (pNow->window()->windowType() == Qt::Popup))
        return;
    Retarget(TargetWidgetOf(pNow));
}

void TKivShellCommand::Retarget(QWidget* pTarget)
{
    KIV_ASSERT_UI_THREAD();
    if (pTarget != fTarget) {
        for (const QMetaObject::Connection& watch : fWatches)
            QObject::disconnect(watch);
        fWatches.clear();
        fTarget = pTarget;
        if (pTarget)
            // The views' selection models are their children; each change of any of them may
            // change the count.
            for (QItemSelectionModel* selection : pTarget->findChildren<QItemSelectionModel*>()) {
                fWatches.push_back(QObject::connect(selection,
                                                    &QItemSelectionModel::selectionChanged, this,
                                                    [this] { UpdateState(); }));
                // A view that loses its model is going: nothing more is asked of it.
                fWatches.push_back(QObject::connect(
                    selection, &QItemSelectionModel::modelChanged, this,
                    [this](QAbstractItemModel* pModel) {
                        if (pModel)
                            UpdateState();
                        else
                            setEnabled(false);
                    }));
            }
    }
    UpdateState();
}

void TKivShellCommand::UpdateState()
{
    const IUICommandInvokable* target = Target();
    setEnabled(target && target->SelectedCount() > 0);
}

void TKivShellCommand::Run()
{
    KIV_ASSERT_UI_THREAD();
    if (IUICommandInvokable* target = Target())
        target->InvokeCommandOnSelected(TShellCommand(fShellAction));
}

TKivConnectNetworkDrive::TKivConnectNetworkDrive(QObject* pParent)
    : TKivShellBaseAction(pParent)
{
}

void TKivConnectNetworkDrive::Run()
{
    KIV_ASSERT_UI_THREAD();
    TKivNetConnectionDialog dialog;
    dialog.SetDialogs(DialogsService());
    dialog.Execute();
}

TKivDisconnectNetworkDrive::TKivDisconnectNetworkDrive(QObject* pParent)
    : TKivShellBaseAction(pParent)
{
}

void TKivDisconnectNetworkDrive::Run()
{
    KIV_ASSERT_UI_THREAD();
    TKivNetDisconnectDialog dialog;
    dialog.SetDialogs(DialogsService());
    dialog.Execute();
}

TKivChooseFolder::TKivChooseFolder(QObject* pParent)
    : TKivShellBaseAction(pParent)
{
}

void TKivChooseFolder::Run()
{
    KIV_ASSERT_UI_THREAD();
    TKivBrowseForFolder dialog;
    dialog.SetDialogs(DialogsService());
    if (!fSelectedPath.isEmpty())
        dialog.SetPath(fSelectedPath);
    if (!dialog.Execute())
        return;
    fSelectedPath = dialog.ItemIdList()->DisplayPath();
    if (OnExecute)
        OnExecute(*this);
}

} // namespace kiv
