/*
 * Gives file operations their questions, delete confirmations and a delayed progress window.
 * TFileOperationDialogs forwards every engine call to one shared TFileOperationRunDialogs; that
 * object has an empty run info, and its window is kept for the next run. ForRun instead makes a
 * per-run object whose window carries the run's kind and places and is deleted when the run ends.
 * Questions go through Ask, which builds a message box on the user-interface thread and makes the
 * caller wait for the answer. Progress and start/end reports are posted to the user-interface
 * thread holding only a weak reference. The window's Pause and Cancel reach the operation through
 * Control under fRunLock, only between RunStarted and RunEnded.
 */
#include "FileOperationDialogs.h"

#include "core/platform/PropertySystem.h"
#include "core/platform/UiDispatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

namespace kiv {

// What the buttons of a progress window do to the run it shows.
struct TRunControls
{
    // Called when the user presses Cancel, closes the window or presses Escape during a run; may
    // be empty, and the window then only shows "Cancelling...".
    std::function<void()> Cancel;
    // Receives true to hold the run and false to resume it; may be empty.
    std::function<void(bool)> Pause;
};

// The window a run shows while it lasts. Hidden until the run has gone on for the delay, so
// quick runs never flash it; hidden again when the run ends. UI thread only.
class TProgressWindow final : public QDialog
{
public:
    // pDelayMs is measured from Begin, and the window may appear only once that much time has
    // passed.
    TProgressWindow(QWidget* pParent, TRunControls pControls, int pDelayMs)
        : QDialog(pParent)
        , fControls(std::move(pControls))
        , fDelayMs(pDelayMs)
    {
        setObjectName(QStringLiteral("FileOperationProgress"));
        setWindowTitle(QStringLiteral("Progress"));
        auto* layout = new QVBoxLayout(this);
        for (QLabel* label : {fPlaces, fCurrent, fItems, fBytes, fSpeed, fTimeLeft})
            layout->addWidget(label);
        fPlaces->setTextFormat(Qt::PlainText);
        fPlaces->hide();
        fCurrent->setTextFormat(Qt::PlainText);
        fCurrent->setMinimumWidth(360);
        fBar->setRange(0, kBarSteps);
        // Index 2 puts the bar between the current-item line and the items count, since the six
        // labels were added first.
        layout->insertWidget(2, fBar);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(fPause);
        buttons->addWidget(fCancel);
        layout->addLayout(buttons);
        fShowTimer.setSingleShot(true);
        connect(&fShowTimer, &QTimer::timeout, this, [this] {
            // The window appears only if the run is still going and has reported at least once, so
            // a run without reports stays hidden; Update shows it later if the timer fired too
            // early.
            if (fRunning && fHaveProgress)
                show();
        });
        connect(fPause, &QPushButton::clicked, this, [this] { SetPaused(!fPaused); });
        connect(fCancel, &QPushButton::clicked, this, [this] { Cancel(); });
        // Closing the window or pressing Escape cancels, as the button does.
        connect(this, &QDialog::rejected, this, [this] { Cancel(); });
    }

    // The run's kind as the title and its places (none: the line stays hidden).
    void Describe(const QString& pTitle, const QString& pPlaces)
    {
        setWindowTitle(pTitle);
        fPlaces->setText(pPlaces);
        fPlaces->setVisible(!pPlaces.isEmpty());
    }

    // Resets every per-run field, because the shared instance reuses one window for run after run.
    void Begin()
    {
        fRunning = true;
        fHaveProgress = false;
        fPaused = false;
        fPausedMs = 0;
        fClock.start();
        fPause->setText(QStringLiteral("Pause"));
        fPause->setEnabled(true);
        fCancel->setEnabled(true);
        fShowTimer.start(fDelayMs);
    }

    void Update(const pf::TFileOpProgress& pProgress)
    {
        // A progress report that arrives before Begin starts the run itself, so the delay is
        // counted from the first report.
        if (!fRunning)
            Begin();
        fHaveProgress = true;
        const QLocale locale;
        // Only the last path component of Current is shown.
        fCurrent->setText(QFileInfo(pProgress.Current).fileName());
        fItems->setText(QStringLiteral("Items: %1 of %2")
                            .arg(locale.toString(qulonglong(pProgress.ItemsDone)),
                                 locale.toString(qulonglong(pProgress.ItemsTotal))));
        fBytes->setText(QStringLiteral("Size: %1 of %2")
                            .arg(pf::FormatByteSize(pProgress.BytesDone),
                                 pf::FormatByteSize(pProgress.BytesTotal)));
        // The bar follows bytes when a byte total is known, else items; e.g. 250 of 1000 bytes
        // gives 250/1000*1000 = 250 steps, and both totals 0 leave it at 0.
        const bool byBytes = pProgress.BytesTotal > 0;
        const double done = byBytes ? double(pProgress.BytesDone) : double(pProgress.ItemsDone);
        const double total = byBytes ? double(pProgress.BytesTotal) : double(pProgress.ItemsTotal);
        fBar->setValue(total > 0 ? int(done / total * kBarSteps) : 0);
        // Speed over the whole run, less the time it was held: steadier than the last interval.
        const double seconds = double(fClock.elapsed() - fPausedMs) / 1000.0;
        // Under 0.2 s there is no rate, so the first reports give no wild speed. E.g. 50 MB after
        // 10 s with 2 s held is 50/8 = 6.25 MB/s.
        const double perSecond = seconds > 0.2 ? done / seconds : 0;
        fSpeed->setText(byBytes && perSecond > 0
                            ? QStringLiteral("Speed: %1/s")
                                  .arg(pf::FormatByteSize(
                                      static_cast<std::uint64_t>(pProgress.BytesDone / seconds)))
                            : QString());
        // perSecond is in bar units (bytes or items). E.g. 400,000 of 1,000,000 bytes over 8 s
        // gives 50,000/s, so 600,000/50,000 = 12 s and "About 12 seconds"; no rate passes -1,
        // which yields empty text.
        const QString left =
            TFileOperationDialogs::TimeLeftText(perSecond > 0 ? (total - done) / perSecond : -1);
        fTimeLeft->setText(fPaused ? QStringLiteral("Paused")
                                   : QStringLiteral("Time left: %1").arg(left));
        // Covers the case where the show timer fired before the first report had arrived.
        if (!isVisible() && fClock.elapsed() >= fDelayMs)
            show();
    }

    // Stopping the timer keeps a run that ended early from popping the window up afterwards.
    void End()
    {
        fRunning = false;
        fShowTimer.stop();
        hide();
    }

private:
    // Steps of the bar: fine enough for a smooth bar, far inside int.
    static constexpr int kBarSteps = 1000;

    // Ignored outside a run or when the state is unchanged, so a held span is never added twice to
    // fPausedMs.
    void SetPaused(bool pPaused)
    {
        if (!fRunning || pPaused == fPaused)
            return;
        fPaused = pPaused;
        if (pPaused)
            fPausedSince.start();
        else
            fPausedMs += fPausedSince.elapsed();
        fPause->setText(pPaused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        // On resume the time-left line stays empty until the next Update fills it.
        fTimeLeft->setText(pPaused ? QStringLiteral("Paused") : QString());
        if (fControls.Pause)
            fControls.Pause(pPaused);
    }

    // Both buttons are disabled, so the buttons cannot cancel a second time; Begin enables them
    // again for the next run.
    void Cancel()
    {
        if (!fRunning)
            return;
        fPause->setEnabled(false);
        fCancel->setEnabled(false);
        fTimeLeft->setText(QStringLiteral("Cancelling..."));
        if (fControls.Cancel)
            fControls.Cancel();
    }

    const TRunControls fControls;
    const int fDelayMs;
    QLabel* fPlaces = new QLabel(this);
    QLabel* fCurrent = new QLabel(this);
    QProgressBar* fBar = new QProgressBar(this);
    QLabel* fItems = new QLabel(this);
    QLabel* fBytes = new QLabel(this);
    QLabel* fSpeed = new QLabel(this);
    QLabel* fTimeLeft = new QLabel(this);
    QPushButton* fPause = new QPushButton(QStringLiteral("Pause"), this);
    QPushButton* fCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Single-shot, armed by Begin with fDelayMs and stopped by End.
    QTimer fShowTimer;
    QElapsedTimer fClock;
    QElapsedTimer fPausedSince;
    // Sum in milliseconds of finished pauses; it is subtracted from fClock in the speed figure.
    qint64 fPausedMs = 0;
    bool fRunning = false;
    bool fHaveProgress = false;
    bool fPaused = false;
};

namespace {

// The answer of one message box as Ask returns it.
struct TReply
{
    // The text of the button pressed; "" when the question could not be shown or its window
    // went away unanswered (the callers then cancel).
    QString Button;
    // State of the box's check box; false when the box has none.
    bool Checked = false;
};

// The widget a window reference names, or null when it names none that is alive (a reference
// is compared, never followed, until it is known to be a widget). User-interface thread.
QWidget* LiveWidget(pf::WindowRef pWindow)
{
    if (!pWindow)
        return nullptr;
    // A linear search over every widget of the application, so the cost grows with the number of
    // widgets.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (static_cast<const void*>(widget) == pWindow)
            return widget;
    }
    return nullptr;
}

// The parent of a run's dialogs: its owner window, else the active window.
QWidget* DialogParent(pf::WindowRef pOwner)
{
    // The owner's top-level window, not the widget itself, parents the dialogs.
    if (QWidget* owner = LiveWidget(pOwner))
        return owner->window();
    return QApplication::activeWindow();
}

// Opens the box pMake builds on the user-interface thread and waits for the button. Any thread;
// on the user-interface thread itself the wait keeps the event loop running.
TReply Ask(const std::function<QMessageBox*()>& pMake)
{
    // Shared by the box's handlers and the caller; it outlives the box as long as either of them
    // holds it.
    struct TPending
    {
        std::promise<TReply> Promise;
        bool Answered = false; // user-interface thread only
    };
    auto pending = std::make_shared<TPending>();
    std::future<TReply> future = pending->Promise.get_future();
    const bool sent = pf::Ui().Send([&pMake, pending] {
        auto answer = [pending](TReply pReply) {
            // finished and destroyed both fire for a box that is answered and then deleted;
            // Answered sets the promise once, as a second set_value would throw.
            if (pending->Answered)
                return;
            pending->Answered = true;
            pending->Promise.set_value(std::move(pReply));
        };
        QMessageBox* box = pMake();
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [box, answer] {
            const QAbstractButton* clicked = box->clickedButton();
            answer({clicked ? clicked->text() : QString(),
                    box->checkBox() && box->checkBox()->isChecked()});
        });
        // A box destroyed without finishing (for example along with its parent) answers empty,
        // which the callers treat as Cancel.
        QObject::connect(box, &QObject::destroyed, [answer] { answer({}); });
        box->open();
    });
    // When the box could not be sent to the user-interface thread the empty reply means Cancel.
    if (!sent)
        return {};
    // On the user-interface thread a plain get would block the very loop the box needs, so events
    // are processed until the answer is set.
    if (pf::Ui().IsUiThread()) {
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Other threads block here until the user-interface thread answers.
    return future.get();
}

QMessageBox* MakeBox(pf::WindowRef pOwner, QMessageBox::Icon pIcon, const QString& pTitle,
                     const QString& pText)
{
    // No standard buttons: each caller adds its own and matches the reply by button text.
    auto* box = new QMessageBox(pIcon, pTitle, pText, QMessageBox::NoButton, DialogParent(pOwner));
    // Plain text keeps file names from being read as rich text.
    box->setTextFormat(Qt::PlainText);
    return box;
}

// For a folder the size part reads "Folder" instead of a byte size.
QString SideText(const QString& pWhich, std::uint64_t pSize, pf::FileTime pTime, bool pFolder)
{
    const QString size = pFolder ? QStringLiteral("Folder") : pf::FormatByteSize(pSize);
    return QStringLiteral("%1: %2, modified %3").arg(pWhich, size, pf::FormatDateTime(pTime));
}

pf::TConflictAnswer AskConflictOf(pf::WindowRef pOwner, const pf::TFileConflict& pConflict)
{
    const TReply reply = Ask([pOwner, &pConflict] {
        QMessageBox* box =
            MakeBox(pOwner, QMessageBox::Question, QStringLiteral("Replace or skip"),
                    QStringLiteral("The destination already has an item named \"%1\".")
                        .arg(QFileInfo(pConflict.Target).fileName()));
        box->setInformativeText(SideText(QStringLiteral("New"), pConflict.SourceSize,
                                         pConflict.SourceWriteTime, pConflict.SourceIsFolder) +
                                QLatin1Char('\n') +
                                SideText(QStringLiteral("Existing"), pConflict.TargetSize,
                                         pConflict.TargetWriteTime, pConflict.TargetIsFolder));
        box->addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
        // Skip is the default, so Enter alone never overwrites.
        box->setDefaultButton(box->addButton(QStringLiteral("Skip"), QMessageBox::RejectRole));
        box->addButton(QStringLiteral("Keep both"), QMessageBox::AcceptRole);
        box->setEscapeButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
        box->setCheckBox(new QCheckBox(QStringLiteral("Do this for all conflicts")));
        return box;
    });
    pf::TConflictAnswer answer;
    answer.ApplyToAll = reply.Checked;
    // Matched by button text; any other reply, including the empty one, becomes Cancel and drops
    // "for all".
    if (reply.Button == QLatin1String("Replace"))
        answer.Action = pf::TConflictAction::caReplace;
    else if (reply.Button == QLatin1String("Skip"))
        answer.Action = pf::TConflictAction::caSkip;
    else if (reply.Button == QLatin1String("Keep both"))
        answer.Action = pf::TConflictAction::caKeepBoth;
    else
        answer = {pf::TConflictAction::caCancel, false};
    return answer;
}

pf::TErrorAction AskErrorOf(pf::WindowRef pOwner, const pf::TFileOpError& pError)
{
    const TReply reply = Ask([pOwner, &pError] {
        QMessageBox* box =
            MakeBox(pOwner, QMessageBox::Warning, QStringLiteral("Error"), pError.Message());
        // Retry is the default; Escape, closing or a box that could not open all become Cancel.
        box->setDefaultButton(box->addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole));
        box->addButton(QStringLiteral("Skip"), QMessageBox::AcceptRole);
        box->setEscapeButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
        return box;
    });
    if (reply.Button == QLatin1String("Retry"))
        return pf::TErrorAction::eaRetry;
    if (reply.Button == QLatin1String("Skip"))
        return pf::TErrorAction::eaSkip;
    return pf::TErrorAction::eaCancel;
}

// The delete confirmation; pInformative under the question. "No" is the default unless the
// items go to the trash: Enter alone must not destroy data.
bool ConfirmDeleteOf(pf::WindowRef pOwner, const QString& pText, const QString& pInformative,
                     bool pToTrash)
{
    // The captured references stay valid because Ask waits for the answer before returning.
    const TReply reply = Ask([pOwner, &pText, &pInformative, pToTrash] {
        QMessageBox* box = MakeBox(pOwner, pToTrash ? QMessageBox::Question : QMessageBox::Warning,
                                   QStringLiteral("Delete"), pText);
        box->setInformativeText(pInformative);
        box->addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
        QAbstractButton* no = box->addButton(QStringLiteral("No"), QMessageBox::NoRole);
        box->setEscapeButton(no);
        if (!pToTrash)
            box->setDefaultButton(qobject_cast<QPushButton*>(no));
        return box;
    });
    return reply.Button == QLatin1String("Yes");
}

// E.g. (1, true) asks "Move this item to the trash?", (3, false) "Permanently delete these 3
// items?", (0, false) asks about the whole trash.
QString DeleteQuestion(int pCount, bool pToTrash)
{
    if (pToTrash)
        return pCount == 1 ? QStringLiteral("Move this item to the trash?")
                           : QStringLiteral("Move these %1 items to the trash?").arg(pCount);
    // Emptying the trash asks without counting it on the user-interface thread.
    if (pCount <= 0)
        return QStringLiteral("Permanently delete everything in the trash?");
    return pCount == 1 ? QStringLiteral("Permanently delete this item?")
                       : QStringLiteral("Permanently delete these %1 items?").arg(pCount);
}

// Built once and shared by every permanent-delete confirmation.
const QString& CannotBeUndone()
{
    static const QString text = QStringLiteral("This cannot be undone.");
    return text;
}

} // namespace

// The dialogs of one run: its questions belong to its owner window, and its progress window
// (made on the user-interface thread when the run starts) shows what the run does. Called by
// the engine like TFileOperationDialogs; shared with the tasks it posts, which hold it weakly.
class TFileOperationRunDialogs final
    : public pf::IFileOperationUi
    , public std::enable_shared_from_this<TFileOperationRunDialogs>
{
public:
    // pDisposable: the window goes when the run ends (a run's own); else it stays for the next.
    TFileOperationRunDialogs(pf::TFileOpRunInfo pRun, int pDelayMs, bool pDisposable)
        : fRun(std::move(pRun))
        , fDelayMs(pDelayMs)
        , fDisposable(pDisposable)
    {
    }

    // fProgress is a QPointer, so it is null once the owner window or a deleteLater has destroyed
    // the window.
    ~TFileOperationRunDialogs() override
    {
        // Widgets cannot be deleted once the application object is gone; the process is ending.
        if (!fProgress || !QCoreApplication::instance())
            return;
        // A worker that happened to drop the last reference leaves the window to the loop.
        if (pf::Ui().IsUiThread())
            delete fProgress;
        else
            fProgress->deleteLater();
    }

    TFileOperationRunDialogs(const TFileOperationRunDialogs&) = delete;
    TFileOperationRunDialogs& operator=(const TFileOperationRunDialogs&) = delete;

    pf::TConflictAnswer AskConflict(const pf::TFileConflict& pConflict) override
    {
        return AskConflictOf(fRun.Owner, pConflict);
    }
    pf::TErrorAction AskError(const pf::TFileOpError& pError) override
    {
        return AskErrorOf(fRun.Owner, pError);
    }
    bool ConfirmDelete(int pCount, bool pToTrash) override
    {
        // The "cannot be undone" line is added only for permanent deletion.
        return ConfirmDeleteOf(fRun.Owner, DeleteQuestion(pCount, pToTrash),
                               pToTrash ? QString() : CannotBeUndone(), pToTrash);
    }
    bool ConfirmPermanentDelete(const QString& pItem) override
    {
        const QString text = QStringLiteral("\"%1\" cannot be moved to the Trash. Do you want to "
                                            "permanently delete it?")
                                 .arg(QFileInfo(pItem).fileName());
        return ConfirmDeleteOf(fRun.Owner, text, CannotBeUndone(), false);
    }

    // Any thread: the report is copied into the task, and a task that runs after this object is
    // gone does nothing.
    void ShowProgress(const pf::TFileOpProgress& pProgress) override
    {
        pf::Ui().Post([weak = weak_from_this(), pProgress] {
            if (const auto self = weak.lock())
                self->Window().Update(pProgress);
        });
    }
    // fOperation is recorded before Begin is posted, so the buttons can reach the operation as
    // soon as they are enabled.
    void RunStarted(pf::IFileOperation& pOperation) override
    {
        {
            const std::scoped_lock lock(fRunLock);
            fOperation = &pOperation;
        }
        pf::Ui().Post([weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->Window().Begin();
        });
    }
    void RunEnded(pf::IFileOperation& pOperation) override
    {
        {
            const std::scoped_lock lock(fRunLock);
            // Only the operation recorded here is cleared, so on the shared instance the end of an
            // older run leaves a newer run's controls in place.
            if (fOperation == &pOperation)
                fOperation = nullptr;
        }
        pf::Ui().Post([weak = weak_from_this()] {
            const auto self = weak.lock();
            // Null when the owner window has already destroyed the progress window.
            if (!self || !self->fProgress)
                return;
            self->fProgress->End();
            // A run's own window goes with the run; the shared one is only hidden and waits for
            // the next.
            if (self->fDisposable)
                self->fProgress->deleteLater();
        });
    }

    // User-interface thread.
    QWidget* ProgressWindow() const { return fProgress; }

private:
    // The progress window, made on first use. User-interface thread.
    TProgressWindow& Window()
    {
        // Made on first use; if the owner window destroyed it, the QPointer is null and a new one
        // is made.
        if (fProgress)
            return *fProgress;
        TRunControls controls;
        // The controls hold this object weakly, since the window may outlive it.
        controls.Cancel = [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->Control([](pf::IFileOperation& pOperation) { pOperation.Cancel(); });
        };
        controls.Pause = [weak = weak_from_this()](bool pPaused) {
            if (const auto self = weak.lock())
                self->Control(
                    [pPaused](pf::IFileOperation& pOperation) { pOperation.SetPaused(pPaused); });
        };
        QWidget* owner = LiveWidget(fRun.Owner);
        fProgress =
            new TProgressWindow(owner ? owner->window() : nullptr, std::move(controls), fDelayMs);
        // The shared instance has an empty run info, so its window keeps the "Progress" title and
        // no places line.
        if (fDisposable)
            fProgress->Describe(TFileOperationDialogs::KindText(fRun.Kind), PlacesText());
        return *fProgress;
    }

    QString PlacesText() const
    {
        // FOFX_DONTDISPLAYLOCATIONS in the run flags hides the places line.
        if (fRun.Flags & pf::fof::FOFX_DONTDISPLAYLOCATIONS)
            return {};
        if (!fRun.Source.isEmpty() && !fRun.Destination.isEmpty())
            return QStringLiteral("From %1 to %2").arg(fRun.Source, fRun.Destination);
        if (!fRun.Source.isEmpty())
            return QStringLiteral("From %1").arg(fRun.Source);
        if (!fRun.Destination.isEmpty())
            return QStringLiteral("To %1").arg(fRun.Destination);
        return {};
    }

    // The buttons reach the running operation through this (user-interface thread).
    template <typename F> void Control(F pCall)
    {
        // The lock keeps RunEnded on a worker from clearing fOperation during the call; pCall runs
        // under it, so it must not lead back into RunStarted or RunEnded on this thread.
        const std::scoped_lock lock(fRunLock);
        if (fOperation)
            pCall(*fOperation);
    }

    const pf::TFileOpRunInfo fRun;
    const int fDelayMs;
    const bool fDisposable;
    // Made, used and deleted on the user-interface thread; its owner window may take it along.
    QPointer<TProgressWindow> fProgress;

    std::mutex fRunLock;
    // The run in progress; alive between RunStarted and RunEnded.
    pf::IFileOperation* fOperation = nullptr; // guarded by fRunLock
};

std::shared_ptr<TFileOperationDialogs> TFileOperationDialogs::Create(int pProgressDelayMs)
{
    return std::shared_ptr<TFileOperationDialogs>(new TFileOperationDialogs(pProgressDelayMs));
}

// The shared run dialogs: empty run info and a window that is not disposable.
TFileOperationDialogs::TFileOperationDialogs(int pProgressDelayMs)
    : fProgressDelayMs(pProgressDelayMs)
    , fShared(
          std::make_shared<TFileOperationRunDialogs>(pf::TFileOpRunInfo{}, pProgressDelayMs, false))
{
}

TFileOperationDialogs::~TFileOperationDialogs() = default;

pf::TConflictAnswer TFileOperationDialogs::AskConflict(const pf::TFileConflict& pConflict)
{
    return fShared->AskConflict(pConflict);
}

pf::TErrorAction TFileOperationDialogs::AskError(const pf::TFileOpError& pError)
{
    return fShared->AskError(pError);
}

bool TFileOperationDialogs::ConfirmDelete(int pCount, bool pToTrash)
{
    return fShared->ConfirmDelete(pCount, pToTrash);
}

bool TFileOperationDialogs::ConfirmPermanentDelete(const QString& pItem)
{
    return fShared->ConfirmPermanentDelete(pItem);
}

void TFileOperationDialogs::ShowProgress(const pf::TFileOpProgress& pProgress)
{
    fShared->ShowProgress(pProgress);
}

void TFileOperationDialogs::RunStarted(pf::IFileOperation& pOperation)
{
    fShared->RunStarted(pOperation);
}

void TFileOperationDialogs::RunEnded(pf::IFileOperation& pOperation)
{
    fShared->RunEnded(pOperation);
}

// Each call makes a new object with its own window, titled by run kind and deleted when the run
// ends.
std::shared_ptr<pf::IFileOperationUi> TFileOperationDialogs::ForRun(const pf::TFileOpRunInfo& pRun)
{
    return std::make_shared<TFileOperationRunDialogs>(pRun, fProgressDelayMs, true);
}

QWidget* TFileOperationDialogs::ProgressWindow() const
{
    KIV_ASSERT_UI_THREAD();
    // Null until a start or progress report of the shared instance has reached the user-interface
    // thread.
    return fShared->ProgressWindow();
}

QString TFileOperationDialogs::KindText(pf::TFileOpKind pKind)
{
    switch (pKind) {
    case pf::TFileOpKind::fkCopy:
        return QStringLiteral("Copying");
    case pf::TFileOpKind::fkMove:
        return QStringLiteral("Moving");
    case pf::TFileOpKind::fkDelete:
        return QStringLiteral("Deleting");
    case pf::TFileOpKind::fkRename:
        return QStringLiteral("Renaming");
    case pf::TFileOpKind::fkNew:
        return QStringLiteral("Creating");
    case pf::TFileOpKind::fkProperties:
        return QStringLiteral("Applying properties");
    case pf::TFileOpKind::fkZip:
        return QStringLiteral("Compressing");
    case pf::TFileOpKind::fkUnzip:
        return QStringLiteral("Extracting");
    }
    // A kind not listed above gets the generic title.
    return QStringLiteral("Progress");
}

QString TFileOperationDialogs::TimeLeftText(double pSeconds)
{
    if (pSeconds < 0)
        return {};
    // Rounds to whole seconds: 0.4 gives "About 0 seconds", 1.2 gives "About 1 second".
    const auto seconds = static_cast<qint64>(pSeconds + 0.5);
    if (seconds < 60)
        return seconds == 1 ? QStringLiteral("About 1 second")
                            : QStringLiteral("About %1 seconds").arg(seconds);
    // Rounds to the nearest minute: 59.6 s rounds to 60, then (60 + 30) / 60 = 1 gives "About 1
    // minute"; 90 s gives 2.
    const qint64 minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return minutes == 1 ? QStringLiteral("About 1 minute")
                            : QStringLiteral("About %1 minutes").arg(minutes);
    // 3570 s gives 60 minutes, then (60 + 30) / 60 = 1 hour; there is no unit above hours.
    const qint64 hours = (minutes + 30) / 60;
    return hours == 1 ? QStringLiteral("About 1 hour")
                      : QStringLiteral("About %1 hours").arg(hours);
}

} // namespace kiv
