#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace kiv {

namespace pf {
class IDialogs;
}

// What every dialog component of the family shares: the version, the events around the dialog,
// running it with an owner window (given, or found from the component's owner), and the error
// of the last run.
//
// A component is a non-visual QObject owned by its Qt parent (the "owner"). User-interface
// thread only: Execute runs the dialog and returns when it has closed, the event loop running
// meanwhile.
class TKivBaseDialog : public QObject
{
public:
    // Before the dialog shows, and after it has closed; once each per Execute.
    std::function<void(TKivBaseDialog& pSender)> OnShow;
    std::function<void(TKivBaseDialog& pSender)> OnClose;

    explicit TKivBaseDialog(QObject* pOwner = nullptr);
    ~TKivBaseDialog() override;

    // "<class name> <family version>".
    QString Version() const;

    // Runs the dialog owned by OwnerWindow(); true when the user confirmed it. Without a dialogs
    // service: false, LastError 50, no events.
    bool Execute();
    // Runs the dialog owned by pParent's window (null: no owner).
    bool Execute(QWidget* pParent);

    // The window a dialog of this component belongs to: the nearest window among the owner and
    // its widget ancestors, else the application's active window.
    QWidget* OwnerWindow() const;

    // The system error of the last Execute: 0 after success or a cancel.
    std::uint32_t LastError() const { return fLastError; }

    // The dialogs service to run on (not owned; it outlives the component); null: the installed
    // platform's, asked at each run.
    void SetDialogs(pf::IDialogs* pDialogs) { fDialogs = pDialogs; }

protected:
    // The class name Version shows.
    virtual QString ClassName() const = 0;
    // Runs the dialog; fires OnShow and OnClose where its algorithm says.
    virtual bool DoExecute(QWidget* pOwner) = 0;

    void DoShow();
    void DoClose();
    void SetLastError(std::uint32_t pError) { fLastError = pError; }
    // The service DoExecute runs on (Execute made sure there is one).
    pf::IDialogs& Dialogs() const;

private:
    pf::IDialogs* Service() const;

    pf::IDialogs* fDialogs = nullptr;
    std::uint32_t fLastError = 0;
};

} // namespace kiv
