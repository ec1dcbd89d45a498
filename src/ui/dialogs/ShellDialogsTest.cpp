/*
 * Drives TShellDialogs as its callers do. Each call runs on a worker thread while this thread, the
 * user-interface one, runs the event loop. This thread finds the dialog the call opened among the
 * top-level widgets and answers it with keys or direct calls. AskFromWorker joins the two: it
 * starts the worker, plays the user, then waits for the worker's answer. The checks cover
 * message-box escape answers and line breaks, the input prompt's preset and cancel, and connection
 * failure and retry against an in-memory network. They also cover the file picker's OK veto, a
 * disconnect cancelled during a hanging unmount, and a cancelled connection.
 */
#include "ui/dialogs/ShellDialogs.h"

#include "core/platform/UiDispatcher.h"
#include "platform/memory/MemoryNetwork.h"
#include "ui/dialogs/NetworkDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kiv {

namespace {

// The first visible top-level widget of type TWidget, or null. The tests poll it until the
// dispatcher has opened the dialog a worker asked for.
template <class TWidget> TWidget* OpenDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TWidget*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The same search for the connection dialog, by dynamic_cast, which relies on C++ type information
// alone.
TConnectDialog* OpenConnectDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<TConnectDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// True when any label inside pWindow contains pText; used to find the reason a failed connection
// shows.
bool ShowsText(QWidget& pWindow, const QString& pText)
{
    for (const QLabel* label : pWindow.findChildren<QLabel*>())
        if (label->text().contains(pText))
            return true;
    return false;
}

// Runs pCall on a worker thread, as the family's workers ask, while this (the user-interface)
// thread runs its event loop and plays the user with pUser once the dialog is open.
template <class TResult>
TResult AskFromWorker(const std::function<TResult()>& pCall, const std::function<void()>& pUser)
{
    // result and done are shared with the worker by reference; done is atomic because this thread
    // polls it while the worker writes it.
    std::atomic<bool> done{false};
    TResult result{};
    std::thread worker([&] {
        result = pCall();
        done = true;
    });
    // Runs here while the worker is blocked in the dialog call, so the dialog opened through the
    // dispatcher can be found and answered.
    pUser();
    (void)QTest::qWaitFor([&] { return done.load(); }, 10000);
    // Joined only after the wait, so result has been written before it is returned; the wait of up
    // to 10 s keeps events flowing while the dialog closes.
    worker.join();
    return result;
}

} // namespace

class ShellDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    // The dispatcher belongs to the thread that first asks for it: this one, not a worker.
    void initTestCase() { pf::Ui(); }

    // Escape must give Cancel wherever Cancel is among the buttons; with a lone Ok it answers Ok.
    void EscapeAnswersCancel_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes cancel")
            << int(pf::TMsgButtons::YesCancel) << int(pf::TMsgButton::Cancel);
        QTest::newRow("ok cancel") << int(pf::TMsgButtons::OkCancel) << int(pf::TMsgButton::Cancel);
        QTest::newRow("yes no cancel")
            << int(pf::TMsgButtons::YesNoCancel) << int(pf::TMsgButton::Cancel);
        QTest::newRow("lone ok") << int(pf::TMsgButtons::Ok) << int(pf::TMsgButton::Ok);
    }
    void EscapeAnswersCancel()
    {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        const auto dialogs = TShellDialogs::Create();
        QString shown;
        const pf::TMsgButton result = AskFromWorker<pf::TMsgButton>(
            [&] {
                // The text mixes \r\n and \n\r; each must reach the box as a single \n, as
                // compared below.
                return dialogs->MessageBox(nullptr, QStringLiteral("Tovaline"),
                                           QStringLiteral("/data/x\r\nwill be removed\n\rok?"),
                                           pf::TMsgIcon::Question, pf::TMsgButtons(buttons));
            },
            [&] {
                QMessageBox* box = nullptr;
                QVERIFY(QTest::qWaitFor([&] { return (box = OpenDialog<QMessageBox>()); }, 5000));
                // Read before Escape closes the box.
                shown = box->text();
                QTest::keyClick(box, Qt::Key_Escape);
            });
        QCOMPARE(int(result), answer);
        QCOMPARE(shown, QStringLiteral("/data/x\nwill be removed\nok?"));
    }

    void InputQueryKeepsTheValueOnCancel_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void InputQueryKeepsTheValueOnCancel()
    {
        QFETCH(bool, accept);
        const auto dialogs = TShellDialogs::Create();
        // The preset must appear in the prompt and be replaced only when the prompt is accepted.
        QString value = QStringLiteral("preset");
        QString presetShown;
        const bool result = AskFromWorker<bool>(
            [&] {
                return dialogs->InputQuery(nullptr, QStringLiteral("Title"),
                                           QStringLiteral("Name:"), value);
            },
            [&] {
                QInputDialog* input = nullptr;
                QVERIFY(
                    QTest::qWaitFor([&] { return (input = OpenDialog<QInputDialog>()); }, 5000));
                presetShown = input->textValue();
                input->setTextValue(QStringLiteral("typed"));
                if (accept)
                    input->accept();
                else
                    QTest::keyClick(input, Qt::Key_Escape);
            });
        QCOMPARE(presetShown, QStringLiteral("preset"));
        QCOMPARE(result, accept);
        QCOMPARE(value, accept ? QStringLiteral("typed") : QStringLiteral("preset"));
    }

    // A failed connection stays in the dialog with its reason; the next try connects, remembers
    // the path and tells where it was mounted.
    void ConnectShowsFailureThenConnects()
    {
        pf::mem::TMemoryNetwork network;
        // The first mount fails with this reason; the dialog must show it and stay open instead of
        // returning.
        network.SetMountResult(1326, QStringLiteral("The password was refused."));
        const auto dialogs = TShellDialogs::Create(&network);
        pf::TConnectDialogArgs args;
        args.RemoteName = QStringLiteral(R"(\\server\share)");
        // With these flags, the success must be recorded in both the recent and the reconnect
        // lists, checked by the last two comparisons.
        args.Flags = pf::conndlg::CONNDLG_PERSIST | pf::conndlg::CONNDLG_USE_MRU;
        const std::uint32_t result = AskFromWorker<std::uint32_t>(
            [&] { return dialogs->ConnectDialog(args); },
            [&] {
                TConnectDialog* dialog = nullptr;
                QVERIFY(QTest::qWaitFor([&] { return (dialog = OpenConnectDialog()); }, 5000));
                dialog->Connect();
                QTRY_VERIFY(ShowsText(*dialog, QStringLiteral("The password was refused.")));
                QVERIFY(dialog->isVisible());
                // Success from here on: the second Connect must close the dialog and end the
                // worker's call with 0.
                network.SetMountResult(0);
                dialog->Connect();
            });
        QCOMPARE(result, 0u);
        QCOMPARE(args.DevNum, 0u);
        QCOMPARE(args.MountPath, QStringLiteral("/mnt/share"));
        QCOMPARE(network.MountCalls().size(), std::size_t(2));
        QCOMPARE(network.MountCalls().back().Remote, QStringLiteral("smb://server/share"));
        QCOMPARE(network.RecentRemotes(), QStringList{QStringLiteral("smb://server/share")});
        QCOMPARE(network.ReconnectRemotes(), QStringList{QStringLiteral("smb://server/share")});
    }

    // The caller's OK event can keep the folder picker open; the next OK closes it.
    void FileDialogOkVeto()
    {
        QTemporaryDir folder;
        const auto dialogs = TShellDialogs::Create();
        pf::TFileDialogArgs args;
        args.DefaultFolder = folder.path();
        args.Title = QStringLiteral("Please choose destination");
        int oks = 0;
        pf::TFileDialogEvents events;
        // pCanClose = ++oks > 1: the first OK (1 > 1) is vetoed, the second (2 > 1) lets the
        // picker close.
        events.OnFileOk = [&oks](const QStringList&, bool& pCanClose) { pCanClose = ++oks > 1; };
        bool stayedOpen = false;
        const pf::HResult result = AskFromWorker<pf::HResult>(
            [&] { return dialogs->FileOpenDialog(args, events); },
            [&] {
                QFileDialog* picker = nullptr;
                QVERIFY(
                    QTest::qWaitFor([&] { return (picker = OpenDialog<QFileDialog>()); }, 5000));
                QCOMPARE(picker->windowTitle(), args.Title);
                static_cast<QDialog*>(picker)->accept();
                // Read between the two accepts: the veto must leave the picker visible.
                stayedOpen = picker->isVisible();
                static_cast<QDialog*>(picker)->accept();
            });
        QVERIFY(stayedOpen);
        QCOMPARE(oks, 2);
        QCOMPARE(result, pf::S_OK);
        // Exactly one path is handed back after the accepted OK.
        QCOMPARE(args.Chosen.size(), 1);
    }

    // Cancel while "Disconnecting..." waits for a share that went away: the dialog goes at once,
    // its unmount is stopped and the share stays listed.
    void CancelDuringAHangingUnmountClosesAtOnce()
    {
        pf::mem::TMemoryNetwork network;
        const pf::TNetworkMount share{QStringLiteral("/mnt/gone"), QStringLiteral("smb://gone/x"),
                                      QStringLiteral("cifs")};
        network.SetMounts({share});
        std::atomic<bool> entered{false};
        // Stands for an unmount that hangs: it returns only when its stop token is asked to stop,
        // or after 30 s.
        network.OnUnmount = [&entered](const std::stop_token& pStop) {
            entered = true;
            std::mutex lock;
            std::condition_variable_any never;
            std::unique_lock held(lock);
            // 30 s: far beyond the test's own waits; a dialog that joins without stopping
            // shows as a failed bound below rather than a hung test.
            never.wait_for(held, pStop, std::chrono::seconds(30), [] { return false; });
        };
        // Built directly rather than through TShellDialogs, so the test can reach its list and
        // reject it itself.
        auto* dialog = new TDisconnectDialog(network, nullptr);
        dialog->show();
        QTRY_COMPARE(dialog->List()->count(), 1);
        dialog->List()->setCurrentRow(0);
        dialog->Disconnect();
        // The unmount has reached its hanging step before the dialog is cancelled.
        QTRY_VERIFY(entered.load());

        QElapsedTimer closing;
        closing.start();
        dialog->reject();
        delete dialog;
        // Reject plus delete must take under 100 ms, so the dialog has to stop the unmount rather
        // than wait for it; the elapsed time is printed on failure.
        QVERIFY2(closing.elapsed() < 100, qPrintable(QString::number(closing.elapsed())));
        // No unmount completed, so the share is still listed.
        QVERIFY(network.Unmounted().isEmpty());
        QCOMPARE(network.NetworkMounts().size(), std::size_t(1));
    }

    void ConnectCancelled()
    {
        pf::mem::TMemoryNetwork network;
        const auto dialogs = TShellDialogs::Create(&network);
        pf::TConnectDialogArgs args;
        const std::uint32_t result = AskFromWorker<std::uint32_t>(
            [&] { return dialogs->ConnectDialog(args); },
            [&] {
                TConnectDialog* dialog = nullptr;
                QVERIFY(QTest::qWaitFor([&] { return (dialog = OpenConnectDialog()); }, 5000));
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        // Escape answers kDialogCancelled, and no mount is tried.
        QCOMPARE(result, pf::kDialogCancelled);
        QVERIFY(network.MountCalls().empty());
    }
};

} // namespace kiv

QTEST_MAIN(kiv::ShellDialogsTest)
#include "ShellDialogsTest.moc"
