#pragma once

#include "ui/actions/KivBaseDialog.h"

namespace kiv {

// Lets the user disconnect network shares through the platform's disconnection dialog. OnClose
// fires once, when the dialog window has closed (the service's closed callback).
//
// User-interface thread only (TKivBaseDialog).
class TKivNetDisconnectDialog : public TKivBaseDialog
{
public:
    explicit TKivNetDisconnectDialog(QObject* pOwner = nullptr);

protected:
    QString ClassName() const override { return QStringLiteral("TKivNetDisconnectDialog"); }
    bool DoExecute(QWidget* pOwner) override;
};

} // namespace kiv
