/*
 * Runs each slow network call (mount, share listing, unmount) on a std::jthread held in fWorker
 * and reports back by posting a lambda to the user-interface thread with pf::Ui().Post. Every
 * posted lambda holds a QPointer to the dialog and calls Finished or Listed only if the dialog
 * still exists, so a result that arrives after the dialog is destroyed is dropped. While a call
 * runs, the inputs and the accept-role button are disabled. On failure, Finished enables them
 * again and shows the message; on result 0 it accepts the dialog.
 */
#include "NetworkDialogs.h"

#include "core/platform/IDialogs.h"
#include "core/platform/UiDispatcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

TConnectDialog::TConnectDialog(pf::INetwork& pNetwork, const QString& pRemote, std::uint32_t pFlags,
                               QWidget* pParent)
    : QDialog(pParent)
    , fNetwork(pNetwork)
    , fFolder(new QComboBox(this))
    , fUser(new QLineEdit(this))
    , fDomain(new QLineEdit(this))
    , fPassword(new QLineEdit(this))
    , fReconnect(new QCheckBox(QStringLiteral("Reconnect at sign-in"), this))
    , fStatus(new QLabel(this))
    , fButtons(new QDialogButtonBox(QDialogButtonBox::Cancel, this))
{
    KIV_ASSERT_UI_THREAD();
    setWindowTitle(QStringLiteral("Connect Network Drive"));
    // A read-only path needs a path, and then the recent list has nothing to offer.
    fReadOnlyPath = (pFlags & pf::conndlg::CONNDLG_RO_PATH) && !pRemote.isEmpty();
    // The recent list is offered only when its flag is set and the path is not locked. For
    // example, CONNDLG_RO_PATH with an empty pRemote leaves the field editable, and
    // CONNDLG_USE_MRU can still fill it.
    const bool useRecent = (pFlags & pf::conndlg::CONNDLG_USE_MRU) && !fReadOnlyPath;

    fFolder->setEditable(true);
    // Typed text is not added to the drop-down; Connect reads it through currentText().
    fFolder->setInsertPolicy(QComboBox::NoInsert);
    fFolder->setMinimumWidth(360);
    if (useRecent)
        fFolder->addItems(fNetwork.RecentRemotes());
    // Set after addItems, because an editable combo box would otherwise show the first recent
    // entry instead of the caller's path.
    fFolder->setEditText(pRemote);
    fFolder->lineEdit()->setReadOnly(fReadOnlyPath);
    fPassword->setEchoMode(QLineEdit::Password);
    // Only the starting state; the box is read in Finished, and only after a successful mount.
    fReconnect->setChecked(pFlags & pf::conndlg::CONNDLG_PERSIST);
    fStatus->setWordWrap(true);
    // Plain text, so a message from the network service is shown as it is and never as markup.
    fStatus->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Specify the network folder to connect to:"), this));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Folder:"), fFolder);
    form->addRow(QString(), new QLabel(QStringLiteral("Example: \\\\server\\share, "
                                                      "smb://server/share, sftp://host/folder"),
                                       this));
    form->addRow(QStringLiteral("User name:"), fUser);
    form->addRow(QStringLiteral("Domain:"), fDomain);
    form->addRow(QStringLiteral("Password:"), fPassword);
    layout->addLayout(form);
    layout->addWidget(fReconnect);
    layout->addWidget(fStatus);
    layout->addWidget(fButtons);
    QPushButton* connect =
        fButtons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    connect->setDefault(true);
    // The accept role runs Connect() rather than accept(), so the dialog stays open while mounting
    // and after a failure; only Finished accepts it.
    QObject::connect(fButtons, &QDialogButtonBox::accepted, this, [this] { Connect(); });
    QObject::connect(fButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TConnectDialog::~TConnectDialog()
{
    KIV_ASSERT_UI_THREAD();
    // A mount still running is cancelled; the join waits only for the program to be killed.
    fWorker.request_stop();
}

// Cancel is never disabled, so the user can close the dialog while a mount is running.
void TConnectDialog::SetBusy(bool pBusy)
{
    KIV_ASSERT_UI_THREAD();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{fFolder, fUser, fDomain, fPassword, fReconnect})
        widget->setEnabled(!pBusy);
    for (QAbstractButton* button : fButtons->buttons())
        if (fButtons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            button->setEnabled(!pBusy);
}

void TConnectDialog::Connect()
{
    KIV_ASSERT_UI_THREAD();
    const QString remote = pf::RemotePathToUri(fFolder->currentText());
    // An empty conversion result is the only input this method rejects before mounting.
    if (remote.isEmpty()) {
        fStatus->setText(QStringLiteral("Enter a network location such as \\\\server\\share, "
                                        "smb://server/share or sftp://host/folder."));
        return;
    }
    SetBusy(true);
    fStatus->setText(QStringLiteral("Connecting to %1...").arg(remote));
    // The credentials are copied out of the widgets here, so the worker never touches a widget off
    // the user-interface thread.
    const pf::TNetworkCredentials credentials{fUser->text(), fDomain->text(), fPassword->text()};
    // Move-assigning a joinable jthread first requests stop on the old thread and joins it.
    // Connect is disabled until Finished runs, so an earlier worker has already posted its result
    // and the join is short.
    fWorker = std::jthread([network = &fNetwork, remote, credentials,
                            guard = QPointer<TConnectDialog>(this)](std::stop_token pStop) {
        QString mountPath;
        QString message;
        const std::uint32_t result = network->Mount(remote, credentials, pStop, mountPath, message);
        pf::Ui().Post([guard, result, mountPath, message, remote] {
            if (guard)
                guard->Finished(result, mountPath, message, remote);
        });
    });
}

void TConnectDialog::Finished(std::uint32_t pResult, const QString& pMountPath,
                              const QString& pMessage, const QString& pRemote)
{
    KIV_ASSERT_UI_THREAD();
    SetBusy(false);
    // Any nonzero result is a failure. The service's message is shown when it has one, otherwise
    // generic text.
    if (pResult != 0) {
        fStatus->setText(pMessage.isEmpty()
                             ? QStringLiteral("The network folder could not be connected.")
                             : pMessage);
        return;
    }
    fNetwork.RememberRemote(pRemote, fReconnect->isChecked());
    // Stored before accept(), so handlers of the finished signal can already read MountPath().
    fMountPath = pMountPath;
    accept();
}

TDisconnectDialog::TDisconnectDialog(pf::INetwork& pNetwork, QWidget* pParent)
    : QDialog(pParent)
    , fNetwork(pNetwork)
    , fList(new QListWidget(this))
    , fStatus(new QLabel(QStringLiteral("Looking for network shares..."), this))
    , fButtons(new QDialogButtonBox(QDialogButtonBox::Cancel, this))
{
    KIV_ASSERT_UI_THREAD();
    setWindowTitle(QStringLiteral("Disconnect Network Drives"));
    fStatus->setWordWrap(true);
    fStatus->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select the network share to disconnect:"), this));
    layout->addWidget(fList);
    layout->addWidget(fStatus);
    layout->addWidget(fButtons);
    QPushButton* disconnect =
        fButtons->addButton(QStringLiteral("Disconnect"), QDialogButtonBox::AcceptRole);
    // Disabled until the currentRowChanged handler sees a valid row, that is row >= 0.
    disconnect->setEnabled(false);
    QObject::connect(fButtons, &QDialogButtonBox::accepted, this, [this] { Disconnect(); });
    QObject::connect(fButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(fList, &QListWidget::currentRowChanged, disconnect,
                     [disconnect](int pRow) { disconnect->setEnabled(pRow >= 0); });
    // The list may need a hung network daemon's answer: read on the worker.
    fWorker = std::jthread([network = &fNetwork, guard = QPointer<TDisconnectDialog>(this)] {
        std::vector<pf::TNetworkMount> mounts = network->NetworkMounts();
        // The lambda is mutable so the captured vector can be moved again into Listed rather than
        // copied.
        pf::Ui().Post([guard, mounts = std::move(mounts)]() mutable {
            if (guard)
                guard->Listed(std::move(mounts));
        });
    });
}

TDisconnectDialog::~TDisconnectDialog()
{
    KIV_ASSERT_UI_THREAD();
    // An unmount still running is cancelled, so closing the dialog never waits for a share that
    // went away; the join waits only for the program to be killed.
    fWorker.request_stop();
}

void TDisconnectDialog::Listed(std::vector<pf::TNetworkMount> pMounts)
{
    KIV_ASSERT_UI_THREAD();
    // Items are added in the order of fMounts, so a list row is also an index into fMounts, which
    // Disconnect relies on.
    fMounts = std::move(pMounts);
    for (const pf::TNetworkMount& mount : fMounts)
        fList->addItem(mount.Remote.isEmpty()
                           ? mount.Path
                           : QStringLiteral("%1 (%2)").arg(mount.Remote, mount.Path));
    fStatus->setText(fMounts.empty() ? QStringLiteral("There are no network shares to disconnect.")
                                     : QString());
}

void TDisconnectDialog::Disconnect()
{
    KIV_ASSERT_UI_THREAD();
    const int row = fList->currentRow();
    // Stops when nothing is selected or the row has no matching mount.
    if (row < 0 || row >= int(fMounts.size()))
        return;
    // The list is frozen so the selection cannot change while the chosen mount is being unmounted.
    fList->setEnabled(false);
    for (QAbstractButton* button : fButtons->buttons())
        if (fButtons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            button->setEnabled(false);
    fStatus->setText(QStringLiteral("Disconnecting..."));
    // The init-capture copies the selected mount into the thread. Replacing fWorker joins the
    // listing thread, which has already posted, since Listed must have run for a row to exist.
    fWorker = std::jthread([network = &fNetwork, mount = fMounts[std::size_t(row)],
                            guard = QPointer<TDisconnectDialog>(this)](std::stop_token pStop) {
        QString message;
        const std::uint32_t result = network->Unmount(mount, pStop, message);
        pf::Ui().Post([guard, result, message] {
            if (guard)
                guard->Finished(result, message);
        });
    });
}

void TDisconnectDialog::Finished(std::uint32_t pResult, const QString& pMessage)
{
    KIV_ASSERT_UI_THREAD();
    if (pResult == 0) {
        accept();
        return;
    }
    fList->setEnabled(true);
    // Enables every button again, Disconnect included, so the same share can be tried again.
    for (QAbstractButton* button : fButtons->buttons())
        button->setEnabled(true);
    fStatus->setText(pMessage.isEmpty() ? QStringLiteral("The share could not be disconnected.")
                                        : pMessage);
}

} // namespace kiv
