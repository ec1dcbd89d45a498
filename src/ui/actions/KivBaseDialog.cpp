#include "KivBaseDialog.h"

#include "core/base/KivVersion.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"

#include <QApplication>
#include <QWidget>

namespace kiv {

namespace {
// ERROR_NOT_SUPPORTED: there is no dialog service to run on.
constexpr std::uint32_t kNotSupported = 50;
} // namespace

TKivBaseDialog::TKivBaseDialog(QObject* pOwner)
    : QObject(pOwner)
{
}

TKivBaseDialog::~TKivBaseDialog() = default;

QString TKivBaseDialog::Version() const
{
    return ComponentVersion(ClassName());
}

bool TKivBaseDialog::Execute()
{
    return Execute(OwnerWindow());
}

bool TKivBaseDialog::Execute(QWidget* pParent)
{
    KIV_ASSERT_UI_THREAD();
    if (!Service()) {
        SetLastError(kNotSupported);
        return false;
    }
    return DoExecute(pParent ? pParent->window() : nullptr);
}

QWidget* TKivBaseDialog::OwnerWindow() const
{
    // A form owns the dialog; a control hands the question to its parent; anything that is no
    // widget leaves it to the application.
    for (QObject* owner = parent(); owner; owner = owner->parent()) {
        auto* widget = qobject_cast<QWidget*>(owner);
        if (!widget)
            break;
        if (widget->isWindow())
            return widget;
    }
    return QApplication::activeWindow();
}

void TKivBaseDialog::DoShow()
{
    if (OnShow)
        OnShow(*this);
}

void TKivBaseDialog::DoClose()
{
    if (OnClose)
        OnClose(*this);
}

pf::IDialogs* TKivBaseDialog::Service() const
{
    if (fDialogs)
        return fDialogs;
    return pf::HasPlatform() ? pf::Platform().Dialogs() : nullptr;
}

pf::IDialogs& TKivBaseDialog::Dialogs() const
{
    return *Service();
}

} // namespace kiv
