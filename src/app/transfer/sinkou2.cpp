/*
 * Implements the progress dialog's functions over three globals. settei opens a TDlgSinkou and
 * resets the count, the maximum and the cancel flag. Each jokyou advances the count and closes the
 * dialog once the count passes the maximum or the user cancels; syuryou closes it outright. Every
 * function finds the dialog through Dialog(), which keeps the open one and otherwise scans the
 * top-level widgets by object name, skipping any marked "closing" so that a closed dialog not yet
 * deleted is not found again.
 */
#include "app/transfer/sinkou2.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace sinkou2 {

namespace {

const QString kObjectName = QStringLiteral("TDlgSinkou");
constexpr int kWidth = 624;
constexpr int kHeight = 184;

// The module's state, as the dialog's operations share it.
int gCounter = 0;
int gMaximum = 0;
bool gCancelled = false;

} // namespace

TDlgSinkou::TDlgSinkou()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint)
{
    setObjectName(kObjectName);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    // The labels are stacked 22 pixels apart starting at 8 (tops 8, 30 and 52), which leaves top
    // at 74 for the bar and the animation below them.
    int top = 8;
    for (QLabel* label : {Label1, Label2, Label3}) {
        label->setGeometry(8, top, kWidth - 16, 20);
        label->setTextFormat(Qt::PlainText);
        top += 22;
    }
    pbSinkou = new QProgressBar(this);
    pbSinkou->setGeometry(8, top + 4, 609, 18);
    pbSinkou->setTextVisible(false);
    anmSinkou = new QLabel(this);
    anmSinkou->setGeometry(8, top + 30, 272, 60);
    fAnimation = new QMovie(QStringLiteral(":/cool"), QByteArray(), this);
    anmSinkou->setMovie(fAnimation);
    btnToriyame = new QPushButton(QStringLiteral("キャンセル"), this);
    btnToriyame->resize(btnToriyame->sizeHint().expandedTo(QSize(100, 28)));
    // Kept at least 100 by 28 and placed in the bottom-right corner with an 8-pixel margin.
    btnToriyame->move(kWidth - 8 - btnToriyame->width(), kHeight - 8 - btnToriyame->height());
    connect(btnToriyame, &QPushButton::clicked, this, [this] { btnToriyameClick(); });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TDlgSinkou::btnToriyameClick()
{
    gCancelled = true;
    // gCancelled stays true after the dialog closes, so Cancelled() keeps reporting it until the
    // next settei resets it.
    syuryou();
}

TDlgSinkou* Dialog()
{
    // The one that is open is remembered: a report per file must not walk every window.
    static QPointer<TDlgSinkou> open;
    if (open && open->objectName() == kObjectName && !open->property("closing").toBool())
        return open;
    open = nullptr;
    // If several widgets match, the last one listed is kept.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == kObjectName && !widget->property("closing").toBool())
            open = static_cast<TDlgSinkou*>(widget);
    return open;
}

bool settei(bool pBotanAri, const QString& pTaitol, int pMinKaisu, int pMaxKaisu)
{
    if (Dialog())
        return false;
    auto* dialog = new TDlgSinkou();
    dialog->show();
    dialog->Animation()->start();
    dialog->btnToriyame->setVisible(pBotanAri);
    gMaximum = pMaxKaisu;
    dialog->pbSinkou->setRange(pMinKaisu, pMaxKaisu);
    gCounter = pMinKaisu;
    dialog->pbSinkou->setValue(pMinKaisu);
    dialog->setWindowTitle(pTaitol);
    gCancelled = false;
    // It paints before the work it stands for begins.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

bool jokyou(bool pCountUpAri, const QString& pGenzai1, const QString& pGenzai2,
            const QString& pGenzai3)
{
    return jokyou(pCountUpAri ? 1 : 0, pGenzai1, pGenzai2, pGenzai3);
}

bool jokyou(int pSteps, const QString& pGenzai1, const QString& pGenzai2, const QString& pGenzai3)
{
    TDlgSinkou* dialog = Dialog();
    if (!dialog)
        return false;
    dialog->Label1->setText(pGenzai1);
    dialog->Label2->setText(pGenzai2);
    dialog->Label3->setText(pGenzai3);
    // Example: with gMaximum 10 and gCounter 10, one more step makes 11, so the dialog closes,
    // false is returned and the clamp below holds the bar at 10.
    gCounter += pSteps;
    bool result = true;
    if (gCounter > gMaximum || gCancelled) {
        dialog->Animation()->stop();
        dialog->setProperty("closing", true);
        dialog->close();
        result = false;
    }
    dialog->pbSinkou->setValue(std::min(gCounter, gMaximum));
    return result;
}

void SetRange(int pMinKaisu, int pMaxKaisu)
{
    gMaximum = pMaxKaisu;
    // The count is never lowered here, only raised to the new minimum. The globals change even
    // when no dialog is open.
    gCounter = std::max(gCounter, pMinKaisu);
    if (TDlgSinkou* dialog = Dialog())
        dialog->pbSinkou->setRange(pMinKaisu, pMaxKaisu);
}

void syuryou()
{
    if (TDlgSinkou* dialog = Dialog()) {
        dialog->setProperty("closing", true);
        dialog->Animation()->stop();
        dialog->close();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool Cancelled()
{
    return gCancelled;
}

} // namespace sinkou2
