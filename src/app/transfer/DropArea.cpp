/*
 * Connects a drop target on a panel to a menu of transfer modes and to the progress dialog of
 * sinkou2. A drop only records the pointer and the files, then schedules the menu. The chosen mode
 * either goes to the platform's file operation (WinCopy, WinMove) or starts a TDropTransfer into
 * the tree's selected folder. The transfer's OnListed, OnStep and OnFinished go through Apply:
 * they are held while the dialog is being set up and replayed in order afterwards. Step reports
 * are merged into one dialog update per event-loop pass. Shutdown, also called from the
 * destructor, aborts a running transfer and waits for it to stop.
 */
#include "app/transfer/DropArea.h"

#include "app/transfer/DropTransfer.h"
#include "app/transfer/sinkou2.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IPlatform.h"
#include "ui/controls/KivDropFiles.h"
#include "ui/views/KivShellTree.h"

#include <QPushButton>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QMenu>
#include <QTimer>

#include <utility>

namespace {

const QString kMessageTitle = QStringLiteral("Tovaline 情報");
// How many failures the closing message names.
constexpr int kProblemsShown = 5;

// The two flashes of the dialog around the menu.
void Flash(const QString& pTitle)
{
    // jokyou and syuryou are called only when settei returns true.
    if (sinkou2::settei(false, pTitle, 0, 1)) {
        sinkou2::jokyou(false, QStringLiteral("フォルダ・ファイル処理"), QString(), QString());
        sinkou2::syuryou();
    }
}

} // namespace

// Example: Remaining 12 and Size 1234567 give the remaining count 12 and the size written with the
// current locale's digit grouping, such as 1,234,567.
QString TransferStepText(const TTransferStep& pStep)
{
    return QStringLiteral("コピー/移動処理　　あと残り=") + QString::number(pStep.Remaining) +
           QStringLiteral("　　元Size=") + QLocale().toString(pStep.Size) + QStringLiteral("Byte");
}

TDropArea::TDropArea(QWidget& pPanel, kiv::TKivShellTree& pTree, QWidget& pWindow)
    : fPanel(pPanel)
    , fTree(pTree)
    , fWindow(pWindow)
    , fKivDropFiles1(std::make_unique<kiv::TKivDropFiles>())
{
    fKivDropFiles1->setObjectName(QStringLiteral("KivDropFiles1"));
    // Drag enter and drag over decide the same way, so the effect is worked out again while the
    // pointer moves.
    fKivDropFiles1->OnDragEnter = [this](kiv::TKivDropFiles&, std::uint32_t, QPoint,
                                         kiv::TKivDropEffect& pEffect) {
        AcceptOrRefuse(pEffect);
    };
    fKivDropFiles1->OnDragOver = [this](kiv::TKivDropFiles&, std::uint32_t, QPoint,
                                        kiv::TKivDropEffect& pEffect) { AcceptOrRefuse(pEffect); };
    fKivDropFiles1->SetControl(&fPanel);
    BuildMenu();
}

TDropArea::~TDropArea()
{
    Shutdown();
}

void TDropArea::BuildMenu()
{
    fMenu = std::make_unique<QMenu>();
    fMenu->setObjectName(QStringLiteral("pmenuCopy"));
    // An entry with a null Name becomes a separator. pmCancel records None, the same as closing
    // the menu without a choice.
    const struct
    {
        const char* Name;
        const char* Caption;
        TTransferMode Mode;
    } items[] = {
        {"pmCopyNew", "コピー new (&C)", TTransferMode::CopyNew},
        {"pmCopyUwa", "上書きコピー (&U)", TTransferMode::CopyUwa},
        {"pmMoveNew", "ファイルのみ移動 new (&I)", TTransferMode::MoveNew},
        {"pmMoveUwa", "ファイルのみ上書き移動 (&N)", TTransferMode::MoveUwa},
        {nullptr, nullptr, TTransferMode::None},
        {"pmWinCopy", "標準コピー (&H)", TTransferMode::WinCopy},
        {"pmWinMove", "標準移動 (&M)", TTransferMode::WinMove},
        {nullptr, nullptr, TTransferMode::None},
        {"pmCancel", "キャンセル (&X)", TTransferMode::None},
    };
    for (const auto& item : items) {
        if (!item.Name) {
            fMenu->addSeparator();
            continue;
        }
        QAction* action = fMenu->addAction(QString::fromUtf8(item.Caption));
        action->setObjectName(QString::fromLatin1(item.Name));
        // A click only records its mode.
        connect(action, &QAction::triggered, this, [this, mode = item.Mode] { fMode = mode; });
    }
}

bool TDropArea::Busy() const
{
    // Until its end is shown: the thread may be done before the dialog knows.
    return fTransfer && (fTransfer->IsRunning() || !fTransferEnded);
}

QString TDropArea::DestinationRoot() const
{
    return fTree.SelectedFolder();
}

void TDropArea::AcceptOrRefuse(kiv::TKivDropEffect& pEffect) const
{
    // A second transfer would work beside the first, and a folder without a path would send
    // the files to the system's root.
    pEffect = Busy() || DestinationRoot().isEmpty() ? kiv::TKivDropEffect::deNone
                                                    : kiv::TKivDropEffect::deCopy;
}

void TDropArea::KivDropFiles1Drop()
{
    // The pointer is read now because the menu opens on a later event-loop pass, after the cursor
    // may have moved.
    const QPoint pointer = QCursor::pos();
    // Reset first, so a menu closed without a click leaves None and Transfer does nothing.
    fMode = TTransferMode::None;
    // The lambda keeps its own copy of the list, taken while the drop is being handled.
    const QStringList files = fKivDropFiles1->DroppedFiles();
    // The drop ends first: the program the files come from is not kept waiting for the menu.
    QTimer::singleShot(0, this, [this, pointer, files] { ShowMenuAndRun(pointer, files); });
}

void TDropArea::ShowMenuAndRun(QPoint pPointer, const QStringList& pFiles)
{
    Flash(QStringLiteral("Tovaline ファイル処理"));
    // exec runs a nested event loop until the menu closes, so an action's triggered slot has
    // already set fMode by the time it returns.
    fMenu->exec(pPointer + kMenuOffset);
    Flash(QStringLiteral("Tovalineフォルダ・ファイル処理"));
    Transfer(fMode, pFiles);
}

void TDropArea::Transfer(TTransferMode pMode, const QStringList& pFiles)
{
    switch (pMode) {
    case TTransferMode::None:
        return;
    case TTransferMode::WinCopy:
    case TTransferMode::WinMove:
        // These modes hand the files to copimuv and create no TDropTransfer, so Busy and
        // fTransferEnded are not involved.
        copimuv(pMode == TTransferMode::WinMove, pFiles);
        return;
    default:
        break;
    }
    const QString root = DestinationRoot();
    // Checked again because AcceptOrRefuse ran before the menu's event loop. A failed check drops
    // the request silently.
    if (root.isEmpty() || Busy())
        return;
    // Busy being false means any previous transfer has stopped and its end has been shown, so
    // replacing it here loses nothing.
    fTransfer = std::make_unique<TDropTransfer>(pMode, pFiles, root);
    // Keeps Busy true after the thread ends, until Finished has run.
    fTransferEnded = false;
    // What the transfer tells before the dialog stands (its first paint serves events) waits
    // for it, in order.
    fHolding = true;
    fTransfer->OnListed = [this](int pTotal) {
        Apply([pTotal] { sinkou2::SetRange(0, pTotal); });
    };
    // pStep is copied into the closure because a held event runs after this handler has returned.
    fTransfer->OnStep = [this](const TTransferStep& pStep) {
        Apply([this, pStep] { StepReported(pStep); });
    };
    fTransfer->OnFinished = [this](const TTransferSummary& pSummary) {
        Apply([this, pSummary] { Finished(pSummary); });
    };
    // The collection starts while the dialog opens, with a busy bar while the files are
    // collected.
    fTransfer->Start();
    sinkou2::settei(
        true,
        QStringLiteral("Tovaline ファイルコピー/移動処理 ★大容量のファイルではかなり時間がかかります★"), 0,
        0);
    sinkou2::jokyou(false, QStringLiteral("フォルダ・ファイル処理"), QString(), QString());
    // With no dialog there is no stop button, and the transfer can then only be stopped through
    // jokyou or Shutdown.
    if (sinkou2::TDlgSinkou* dialog = sinkou2::Dialog())
        connect(dialog->btnToriyame, &QAbstractButton::clicked, this, [this] {
            if (fTransfer)
                fTransfer->Cancel();
        });
    // fHolding is cleared before the replay so that events raised during it run directly.
    // std::exchange empties fHeld so each held event runs once, in the order it was held.
    fHolding = false;
    for (const std::function<void()>& event : std::exchange(fHeld, {}))
        event();
}

template <typename F> void TDropArea::Apply(F pEvent)
{
    if (fHolding)
        fHeld.emplace_back(std::move(pEvent));
    else
        pEvent();
}

void TDropArea::StepReported(const TTransferStep& pStep)
{
    // The reports queued together are shown together, after the last of them: lines replaced
    // before the next repaint would never be seen.
    fLastStep = pStep;
    // Only the first report of a batch schedules ShowSteps. For example, three reports in one pass
    // give one update showing the third, with steps equal to 3.
    if (fStepsWaiting++ == 0)
        QTimer::singleShot(0, this, [this] { ShowSteps(); });
}

void TDropArea::ShowSteps()
{
    // steps is 0 when Finished already flushed the batch and the scheduled call comes later, so
    // nothing is shown twice.
    const int steps = std::exchange(fStepsWaiting, 0);
    if (steps == 0)
        return;
    // A false return from jokyou cancels the transfer, the same as the stop button.
    if (!sinkou2::jokyou(steps, TransferStepText(fLastStep), fLastStep.Folder, fLastStep.Name) &&
        fTransfer)
        fTransfer->Cancel();
}

void TDropArea::Finished(const TTransferSummary& pSummary)
{
    fTransferEnded = true;
    // Pending reports are shown before syuryou so that the last state reaches the dialog before it
    // is closed.
    ShowSteps();
    sinkou2::syuryou();
    if (pSummary.Problems.empty())
        return;
    // Whatever did not arrive is said, once, at the end.
    QString text = QStringLiteral("%1 個中 %2 個のファイルを転送できませんでした。")
                       .arg(pSummary.Total)
                       .arg(pSummary.Problems.size());
    // The count stops at kProblemsShown. With 8 problems, five are named and the sixth turn adds
    // "…" instead; with exactly 5, no "…" is added.
    int shown = 0;
    for (const TTransferProblem& problem : pSummary.Problems) {
        if (shown++ == kProblemsShown) {
            text += QStringLiteral("\n…");
            break;
        }
        text += QStringLiteral("\n%1: %2").arg(QDir::toNativeSeparators(problem.Path), problem.Text);
    }
    // With no dialog service the problems are not shown at all.
    if (kiv::pf::IDialogs* dialogs = kiv::pf::Platform().Dialogs())
        dialogs->MessageBox(static_cast<const QWidget*>(&fWindow), kMessageTitle, text,
                            kiv::pf::TMsgIcon::Information, kiv::pf::TMsgButtons::Ok);
}

void TDropArea::copimuv(bool pMove, const QStringList& pFiles)
{
    if (pFiles.isEmpty())
        return;
    kiv::pf::IFileOps* engine = kiv::pf::Platform().FileOps();
    const QString root = DestinationRoot();
    // A missing engine or an empty destination ends the request without any message.
    if (!engine || root.isEmpty())
        return;
    const kiv::pf::IFileOperationPtr operation = engine->CreateFileOperation();
    operation->SetOperationFlags(kiv::pf::fof::FOF_ALLOWUNDO | kiv::pf::fof::FOF_NOCONFIRMATION |
                                 kiv::pf::fof::FOF_NOCONFIRMMKDIR);
    operation->SetOwnerWindow(static_cast<const QWidget*>(&fWindow));
    const kiv::pf::HResult queued =
        pMove ? operation->MoveItems(pFiles, root) : operation->CopyItems(pFiles, root);
    // The engine shows its own progress and asks its own questions.
    if (kiv::pf::Succeeded(queued))
        operation->PerformOperations();
}

void TDropArea::Shutdown()
{
    if (!fTransfer)
        return;
    // Abort comes first, then a 10 ms poll inside a local event loop waits until IsRunning is
    // false.
    fTransfer->Abort();
    QEventLoop loop;
    QTimer poll;
    poll.callOnTimeout([&] {
        if (!fTransfer->IsRunning())
            loop.quit();
    });
    poll.start(10);
    // Checked before exec so that a transfer that has already stopped does not wait for the first
    // poll tick.
    if (fTransfer->IsRunning())
        loop.exec();
    // The transfer object is destroyed only after its thread reports it is no longer running.
    fTransfer.reset();
    sinkou2::syuryou();
}
