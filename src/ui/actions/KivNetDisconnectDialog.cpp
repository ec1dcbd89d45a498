#include "KivNetDisconnectDialog.h"

#include "core/platform/IDialogs.h"

#include <QPointer>

namespace kiv {

TKivNetDisconnectDialog::TKivNetDisconnectDialog(QObject* pOwner)
    : TKivBaseDialog(pOwner)
{
}

bool TKivNetDisconnectDialog::DoExecute(QWidget* pOwner)
{
    DoShow();
    bool closed = false;
    const QPointer<TKivNetDisconnectDialog> guard(this);
    const std::uint32_t result = Dialogs().DisconnectDialog(pOwner, [this, guard, &closed] {
        if (closed || !guard)
            return;
        closed = true;
        DoClose();
    });
    if (!guard)
        return result == 0;
    SetLastError(result == 0 || result == pf::kDialogCancelled ? 0 : result);
    // A service that could not show its window has nothing to call back: the pair of events
    // still closes.
    if (!closed) {
        closed = true;
        DoClose();
    }
    return result == 0;
}

} // namespace kiv
