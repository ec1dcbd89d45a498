#pragma once

// The progress dialog of the drop-area transfer: three lines of text, a bar, the animation
// ":/cool" and a Cancel button; small, on top of everything, centred, without a close button.
// At most one exists at a time: settei opens it, jokyou reports a step, syuryou closes it.
//
// User-interface thread only. jokyou never lets events run inside it: the transfer posts a
// report per file, and the event loop paints them as they come.

#include <QWidget>

class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;

namespace sinkou2 {

class TDlgSinkou final : public QWidget
{
public:
    TDlgSinkou();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QProgressBar* pbSinkou = nullptr;
    QLabel* anmSinkou = nullptr;
    QPushButton* btnToriyame = nullptr;
    QMovie* Animation() const { return fAnimation; }

    // Cancel: the transfer stops before its next file, and the dialog closes.
    void btnToriyameClick();

private:
    QMovie* fAnimation = nullptr;
};

// The dialog that is open; null when none is.
TDlgSinkou* Dialog();

// Opens the dialog (with a Cancel button when pBotanAri) captioned pTaitol, its bar from
// pMinKaisu to pMaxKaisu; false, and nothing done, when one is open already.
bool settei(bool pBotanAri, const QString& pTaitol, int pMinKaisu, int pMaxKaisu);
// Shows the three lines (counting one step when pCountUpAri); false when the dialog is gone,
// the count passed the maximum or the user cancelled (the dialog then closes).
bool jokyou(bool pCountUpAri, const QString& pGenzai1, const QString& pGenzai2,
            const QString& pGenzai3);
// The bar's range once the count is known (0..0 shows it busy meanwhile).
void SetRange(int pMinKaisu, int pMaxKaisu);
// The same for pSteps steps at once, the lines those of the last: reports that came together
// are shown together.
bool jokyou(int pSteps, const QString& pGenzai1, const QString& pGenzai2, const QString& pGenzai3);
// Closes the dialog if one is open.
void syuryou();
// The user pressed Cancel since the dialog opened.
bool Cancelled();

} // namespace sinkou2
