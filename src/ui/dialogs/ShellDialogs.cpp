/*
 * Implements shell dialog requests (message boxes, text input, network connect and disconnect,
 * folder browsing, file open) with Qt dialogs. Each method hands AskOnUi a factory that builds the
 * dialog and connects its finished signal to an answer callback. AskOnUi shows the dialog on the
 * user-interface thread, deletes it on close and blocks the caller until an answer arrives. A
 * dialog that closes without answering, or cannot be shown, gives the method's unanswered value.
 * Methods then turn Qt results into the platform's button, HResult or numeric codes.
 */
#include "ShellDialogs.h"

#include "FolderBrowserDialog.h"
#include "NetworkDialogs.h"
#include "core/platform/INetwork.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <chrono>
#include <future>
#include <optional>

namespace kiv {

namespace {

constexpr pf::HResult kCancelled = pf::HResultFromWin32(1223);
// Answered when there is no network service to connect with.
constexpr std::uint32_t kNotSupported = 50;

// Opens the dialog that pOpen makes on the user-interface thread and waits for the answer it
// hands to its argument. A dialog that closes without answering, or cannot be opened at all,
// answers pUnanswered. Any thread; on the user-interface thread the wait runs the event loop.
template <class T>
T AskOnUi(T pUnanswered, const std::function<QDialog*(std::function<void(T)>)>& pOpen)
{
    // Answered lets only the first answer through. For example, a message box answers from
    // finished, and its later destroyed signal, caused by delete-on-close, is ignored; a second
    // set_value on a promise would throw.
    struct TPending
    {
        std::promise<T> Promise;
        bool Answered = false; // user-interface thread only
    };
    auto pending = std::make_shared<TPending>();
    std::future<T> future = pending->Promise.get_future();
    auto answer = [pending](T pValue) {
        if (pending->Answered)
            return;
        pending->Answered = true;
        pending->Promise.set_value(std::move(pValue));
    };
    const bool sent = pf::Ui().Send([&pOpen, answer, pUnanswered] {
        // Without a QApplication no widget can be created, so the caller gets the unanswered value
        // at once.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            answer(pUnanswered);
            return;
        }
        QDialog* dialog = pOpen(answer);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Answers for a dialog that is destroyed without a finished answer, so the waiting future
        // never stays unset.
        QObject::connect(dialog, &QObject::destroyed,
                         [answer, pUnanswered] { answer(pUnanswered); });
        // open() shows the dialog window-modal and returns without running a nested event loop.
        dialog->open();
    });
    if (!sent)
        return pUnanswered;
    // On the user-interface thread, a blocking get() would prevent the dialog from ever answering,
    // so events are processed until the future is ready; any other thread just blocks in get().
    if (pf::Ui().IsUiThread()) {
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return future.get();
}

QMessageBox::Icon BoxIcon(pf::TMsgIcon pIcon)
{
    switch (pIcon) {
    case pf::TMsgIcon::Information:
        return QMessageBox::Information;
    case pf::TMsgIcon::Question:
        return QMessageBox::Question;
    case pf::TMsgIcon::Warning:
        return QMessageBox::Warning;
    case pf::TMsgIcon::Error:
        return QMessageBox::Critical;
    case pf::TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(pf::TMsgButtons pButtons)
{
    switch (pButtons) {
    case pf::TMsgButtons::Ok:
        return QMessageBox::Ok;
    case pf::TMsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case pf::TMsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case pf::TMsgButtons::YesCancel:
        return QMessageBox::Yes | QMessageBox::Cancel;
    case pf::TMsgButtons::YesNoCancel:
        break;
    }
    return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
}

pf::TMsgButton ButtonOf(int pStandard)
{
    switch (pStandard) {
    case QMessageBox::Ok:
        return pf::TMsgButton::Ok;
    case QMessageBox::Yes:
        return pf::TMsgButton::Yes;
    case QMessageBox::No:
        return pf::TMsgButton::No;
    default:
        // Any other value, including no standard button, counts as Cancel.
        return pf::TMsgButton::Cancel;
    }
}

QMessageBox* MakeBox(pf::WindowRef pOwner, const QString& pTitle, const QString& pText,
                     pf::TMsgIcon pIcon, pf::TMsgButtons pButtons)
{
    auto* box = new QMessageBox(BoxIcon(pIcon), pf::NormalizeDialogText(pTitle),
                                pf::NormalizeDialogText(pText), BoxButtons(pButtons),
                                TShellDialogs::OwnerWidget(pOwner));
    // Plain text, so caller text is never read as markup.
    box->setTextFormat(Qt::PlainText);
    // Escape and the window's close button answer Cancel wherever there is one.
    if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
        box->setEscapeButton(cancel);
    return box;
}

// Qt's own file dialog, whose OK can be refused by the caller's event.
class TFolderPicker final : public QFileDialog
{
public:
    TFolderPicker(QWidget* pParent, const pf::TFileDialogEvents& pEvents)
        : QFileDialog(pParent)
        , fEvents(pEvents)
    {
    }

    // Once answered the caller has gone on: its events must not be called any more.
    void Detach() { fDetached = true; }

    void accept() override
    {
        // Without a caller check, or after Detach, OK closes the dialog as usual.
        if (fDetached || !fEvents.OnFileOk)
            return QFileDialog::accept();
        bool canClose = true;
        // The caller may clear canClose to refuse the selection and keep the dialog open.
        fEvents.OnFileOk(selectedFiles(), canClose);
        if (canClose)
            QFileDialog::accept();
    }

    void SelectionChanged(const QString& pCurrent)
    {
        if (!fDetached && fEvents.OnSelectionChange)
            fEvents.OnSelectionChange(pCurrent);
    }

private:
    // A reference to the caller's events, valid only while the caller waits in AskOnUi; Detach
    // stops its use once the dialog answers.
    const pf::TFileDialogEvents& fEvents;
    bool fDetached = false;
};

void ConfigurePicker(TFolderPicker& pPicker, const pf::TFileDialogArgs& pArgs)
{
    // Not the desktop's dialog: that one reports neither the current item nor OK before closing.
    pPicker.setOption(QFileDialog::DontUseNativeDialog);
    if (pArgs.PickFolders) {
        pPicker.setFileMode(QFileDialog::Directory);
        pPicker.setOption(QFileDialog::ShowDirsOnly);
    } else {
        // MultiSelect takes precedence over FileMustExist; with neither set, any name, even one
        // that does not exist, may be chosen.
        pPicker.setFileMode(pArgs.MultiSelect     ? QFileDialog::ExistingFiles
                            : pArgs.FileMustExist ? QFileDialog::ExistingFile
                                                  : QFileDialog::AnyFile);
    }
    if (pArgs.ShowHidden)
        pPicker.setFilter(pPicker.filter() | QDir::Hidden);
    if (!pArgs.Title.isEmpty())
        pPicker.setWindowTitle(pArgs.Title);
    if (!pArgs.OkLabel.isEmpty())
        pPicker.setLabelText(QFileDialog::Accept, pArgs.OkLabel);
    if (!pArgs.DefaultFolder.isEmpty())
        pPicker.setDirectory(pArgs.DefaultFolder);
}

} // namespace

std::shared_ptr<TShellDialogs> TShellDialogs::Create(pf::INetwork* pNetwork)
{
    return std::shared_ptr<TShellDialogs>(new TShellDialogs(pNetwork));
}

TShellDialogs::TShellDialogs(pf::INetwork* pNetwork)
    : fNetwork(pNetwork)
{
}

pf::INetwork* TShellDialogs::Network() const
{
    // A service passed to Create comes first, then the platform's; with neither, the network
    // dialogs answer kNotSupported.
    if (fNetwork)
        return fNetwork;
    return pf::HasPlatform() ? pf::Platform().Network() : nullptr;
}

QWidget* TShellDialogs::OwnerWidget(pf::WindowRef pOwner)
{
    // On this host a window reference is the QWidget the user interface handed in.
    auto* owner = static_cast<QWidget*>(const_cast<void*>(pOwner));
    // A null owner falls back to the active window; otherwise the dialog is parented to the
    // owner's top-level window.
    return owner ? owner->window() : QApplication::activeWindow();
}

pf::TMsgButton TShellDialogs::MessageBox(pf::WindowRef pOwner, const QString& pTitle,
                                         const QString& pText, pf::TMsgIcon pIcon,
                                         pf::TMsgButtons pButtons)
{
    // Escape or an unanswered close gives Cancel.
    return AskOnUi<pf::TMsgButton>(
        pf::TMsgButton::Cancel, [&](std::function<void(pf::TMsgButton)> pAnswer) -> QDialog* {
            QMessageBox* box = MakeBox(pOwner, pTitle, pText, pIcon, pButtons);
            QObject::connect(box, &QMessageBox::finished, box, [box, pAnswer] {
                pAnswer(ButtonOf(box->standardButton(box->clickedButton())));
            });
            return box;
        });
}

void TShellDialogs::TaskDialog(pf::WindowRef pOwner, const QString& pTitle, const QString& pText,
                               pf::TMsgIcon pIcon)
{
    // An Ok-only box whose answer is ignored.
    MessageBox(pOwner, pTitle, pText, pIcon, pf::TMsgButtons::Ok);
}

bool TShellDialogs::InputQuery(pf::WindowRef pOwner, const QString& pTitle, const QString& pPrompt,
                               QString& pValue)
{
    using TText = std::optional<QString>;
    // std::optional separates a cancel (nullopt) from accepted empty text; pValue is written only
    // on accept.
    const TText text = AskOnUi<TText>(std::nullopt, [&](std::function<void(TText)> pAnswer) {
        auto* input = new QInputDialog(OwnerWidget(pOwner));
        input->setWindowTitle(pf::NormalizeDialogText(pTitle));
        input->setLabelText(pf::NormalizeDialogText(pPrompt));
        input->setTextValue(pValue);
        QObject::connect(input, &QDialog::finished, input, [input, pAnswer](int pResult) {
            pAnswer(pResult == QDialog::Accepted ? TText(input->textValue()) : std::nullopt);
        });
        return input;
    });
    if (!text)
        return false;
    pValue = *text;
    return true;
}

std::uint32_t TShellDialogs::ConnectDialog(pf::TConnectDialogArgs& pArgs)
{
    pf::INetwork* network = Network();
    if (!network)
        return kNotSupported;
    using TResult = std::pair<std::uint32_t, QString>;
    const TResult result =
        AskOnUi<TResult>({pf::kDialogCancelled, {}}, [&](std::function<void(TResult)> pAnswer) {
            auto* dialog = new TConnectDialog(*network, pArgs.RemoteName, pArgs.Flags,
                                              OwnerWidget(pArgs.Owner));
            QObject::connect(dialog, &QDialog::finished, dialog, [dialog, pAnswer](int pResult) {
                pAnswer(pResult == QDialog::Accepted ? TResult{0, dialog->MountPath()}
                                                     : TResult{pf::kDialogCancelled, {}});
            });
            return dialog;
        });
    // Only on success are DevNum and MountPath written; a cancel leaves pArgs as it was.
    if (result.first == 0) {
        pArgs.DevNum = 0;
        pArgs.MountPath = result.second;
    }
    return result.first;
}

std::uint32_t TShellDialogs::DisconnectDialog(pf::WindowRef pOwner, std::function<void()> pOnClosed)
{
    pf::INetwork* network = Network();
    if (!network)
        return kNotSupported;
    return AskOnUi<std::uint32_t>(
        pf::kDialogCancelled, [&](std::function<void(std::uint32_t)> pAnswer) {
            auto* dialog = new TDisconnectDialog(*network, OwnerWidget(pOwner));
            // pOnClosed runs before the answer on each finish; a dialog destroyed without
            // finishing never calls it.
            QObject::connect(dialog, &QDialog::finished, dialog, [pAnswer, pOnClosed](int pResult) {
                if (pOnClosed)
                    pOnClosed();
                pAnswer(pResult == QDialog::Accepted ? 0 : pf::kDialogCancelled);
            });
            return dialog;
        });
}

pf::HResult TShellDialogs::BrowseForFolder(pf::TBrowseArgs& pArgs,
                                           const pf::TBrowseCallbacks& pCallbacks,
                                           pf::IdListBytes& pChosen)
{
    // The answer: S_OK with a list, S_FALSE after a failed validation, else cancelled.
    using TAnswer = std::pair<pf::HResult, pf::IdListBytes>;
    TAnswer answer = AskOnUi<TAnswer>({kCancelled, {}}, [&](std::function<void(TAnswer)> pAnswer) {
        auto* dialog = new TFolderBrowserDialog(pArgs, pCallbacks, OwnerWidget(pArgs.Owner));
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, pAnswer](int pResult) {
            // Detached first, so the caller's callbacks are not run after the answer is given.
            dialog->Detach();
            if (pResult != QDialog::Accepted)
                return pAnswer({kCancelled, {}});
            if (dialog->ValidationFailed() || !dialog->Chosen())
                return pAnswer({pf::S_FALSE, {}});
            // A chosen item without an id list gives S_FALSE and an empty list.
            const TIdListBuffer bytes = dialog->Chosen()->WindowsPointer();
            pAnswer({bytes ? pf::S_OK : pf::S_FALSE, bytes ? *bytes : pf::IdListBytes()});
        });
        return dialog;
    });
    if (answer.first == pf::S_OK)
        pChosen = std::move(answer.second);
    return answer.first;
}

pf::HResult TShellDialogs::FileOpenDialog(pf::TFileDialogArgs& pArgs,
                                          const pf::TFileDialogEvents& pEvents)
{
    const QStringList chosen =
        AskOnUi<QStringList>({}, [&](std::function<void(QStringList)> pAnswer) {
            auto* picker = new TFolderPicker(OwnerWidget(pArgs.Owner), pEvents);
            ConfigurePicker(*picker, pArgs);
            QObject::connect(picker, &QFileDialog::currentChanged, picker,
                             [picker](const QString& pPath) { picker->SelectionChanged(pPath); });
            QObject::connect(picker, &QDialog::finished, picker, [picker, pAnswer](int pResult) {
                picker->Detach();
                pAnswer(pResult == QDialog::Accepted ? picker->selectedFiles() : QStringList());
            });
            return picker;
        });
    // An accepted dialog with no selected files is reported as cancelled, the same as pressing
    // Cancel.
    if (chosen.isEmpty())
        return kCancelled;
    pArgs.Chosen = chosen;
    return pf::S_OK;
}

bool TShellDialogs::Authenticate(const QString&, bool)
{
    // Always fails; both parameters are ignored.
    return false;
}

} // namespace kiv
