#pragma once

// The drop area: the strip under the file list where files and folders from any program are
// dropped to be copied or moved into the folder the tree shows. A drop offers the transfer menu
// (pmenuCopy); the four modes of its own run on a transfer of their own with the progress dialog,
// the two standard ones hand the whole set to the file operation engine.
//
// It refuses drops while a transfer runs (each transfer owns its lists) and while the tree's
// folder has no path in the file system. User-interface thread only.

#include "app/transfer/TransferTypes.h"
#include "core/base/KivShellTypes.h"

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QWidget;
class TDropTransfer;

namespace kiv {
class TKivDropFiles;
class TKivShellTree;
} // namespace kiv

// The first line of the dialog for a step: what is left and the size of the file.
QString TransferStepText(const TTransferStep& pStep);

class TDropArea : public QObject
{
public:
    // The panel, the tree and the window outlive this object (the window owns all four).
    TDropArea(QWidget& pPanel, kiv::TKivShellTree& pTree, QWidget& pWindow);
    ~TDropArea() override;

    kiv::TKivDropFiles& KivDropFiles1() const { return *fKivDropFiles1; }
    QMenu& pmenuCopy() const { return *fMenu; }
    // The mode the menu's last choice recorded (None when it was dismissed).
    TTransferMode Mode() const { return fMode; }
    // A transfer of the own modes runs.
    bool Busy() const;
    // Where the items go: the tree's folder; empty when it has no file-system path.
    QString DestinationRoot() const;

    // The drop handler: the drop returns at once; the menu opens from the event loop.
    void KivDropFiles1Drop();
    // Runs pMode on pFiles into the destination root (what the menu's choice starts).
    void Transfer(TTransferMode pMode, const QStringList& pFiles);
    // The standard copy or move of pFiles into the destination root, with the engine's own
    // progress and questions, the window as owner.
    void copimuv(bool pMove, const QStringList& pFiles);
    // The window closes: a running transfer stops its current file without leaving part of it,
    // and is waited for while events are served.
    void Shutdown();

    // Where the menu opens relative to the pointer.
    static constexpr QPoint kMenuOffset{-200, -180};

private:
    void BuildMenu();
    void AcceptOrRefuse(kiv::TKivDropEffect& pEffect) const;
    void ShowMenuAndRun(QPoint pPointer, const QStringList& pFiles);
    // Runs what the transfer told now, or once the dialog stands.
    template <typename F> void Apply(F pEvent);
    void StepReported(const TTransferStep& pStep);
    void ShowSteps();
    void Finished(const TTransferSummary& pSummary);

    QWidget& fPanel;
    kiv::TKivShellTree& fTree;
    QWidget& fWindow;
    std::unique_ptr<kiv::TKivDropFiles> fKivDropFiles1;
    std::unique_ptr<QMenu> fMenu;
    TTransferMode fMode = TTransferMode::None;
    std::unique_ptr<TDropTransfer> fTransfer;
    // Its end was shown (OnFinished came).
    bool fTransferEnded = true;
    // While the dialog opens: what the transfer told meanwhile, for after.
    bool fHolding = false;
    std::vector<std::function<void()>> fHeld;
    // Steps reported since the dialog last showed one, and the last of them.
    int fStepsWaiting = 0;
    TTransferStep fLastStep;
};
