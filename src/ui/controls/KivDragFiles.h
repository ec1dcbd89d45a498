#pragma once

// TKivDragFiles makes a widget a drag source: it sees a drag begin under the mouse, asks its
// handler for the items to drag, and runs the platform's drag loop with them.
//
// The press reaches the widget at once, so a click selects as usual. While the button is held
// the moves are kept from the widget until it is decided whether a drag begins (no rubber band
// meanwhile): a drag begins at the first move outside the platform's drag distance that comes at
// least 200 ms after the press; another press or a release, the focus leaving or Escape end the
// watch without a drag. Escape and a second button during the drag are the drag loop's.
//
// User-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/platform/IDragDrop.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class TKivDragFiles : public QObject
{
public:
    // Fills pFiles with the items to drag (absolute lists); may change the effects allowed.
    using TBeginOleDragEvent = std::function<void(TKivDragFiles& pSender, Qt::MouseButton pButton,
                                                  IItemIdListCollection& pFiles,
                                                  TKivDropEffect& pEffect)>;

    // The least time from the press to the move that starts a drag.
    static constexpr qint64 kDragDelayMs = 200;

    explicit TKivDragFiles(QObject* pParent = nullptr);
    ~TKivDragFiles() override;

    // The widget whose mouse starts drags: a scroll area's viewport is watched for it, and for a
    // widget made of item views (a list that switches views) each view's viewport.
    QWidget* DragControl() const { return fDragControl; }
    void SetDragControl(QWidget* pControl);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool pEnabled);
    // The items of the drag under way; empty outside a drag.
    IItemIdListCollection& Files() { return *fFiles; }
    // The button of the drag under way (mk:: bits); 0 when none runs.
    std::uint32_t DragButton() const { return fDragButton; }

    TBeginOleDragEvent OnBeginOleDrag;
    // A drag ended: pEffect is what the target did (DROPEFFECT_NONE after a cancel); Files()
    // still holds the items.
    std::function<void(TKivDragFiles& pSender, std::uint32_t pEffect)> OnEndOleDrag;

    // The effects a drag may offer at most (DROPEFFECT_ALL unless a view narrows them).
    std::uint32_t AllowedEffects() const { return fAllowedEffects; }
    void SetAllowedEffects(std::uint32_t pEffects) { fAllowedEffects = pEffects; }

    // Asks OnBeginOleDrag for the items and runs the drag loop with them; nothing when there are
    // none or they cannot travel. The platform's answer (DRAGDROP_S_DROP, DRAGDROP_S_CANCEL), or
    // S_FALSE when no drag ran.
    pf::HResult BeginOleDrag(Qt::MouseButton pButton, TKivDropEffect pEffect);

    // The drop source's side of the loop: Escape or another button cancels, the drag's button
    // released drops.
    pf::HResult QueryContinueDrag(bool pEscapePressed, std::uint32_t pKeyState) const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    class TDropSource;

    bool IsWatched(const QObject* pObject) const;
    void Watch(bool pOn);
    void EndDetection() { fDetecting = false; }

    QPointer<QWidget> fDragControl;
    std::vector<QPointer<QWidget>> fWatched;
    bool fEnabled = true;
    std::shared_ptr<TItemIdListCollection> fFiles;
    std::uint32_t fDragButton = 0;
    std::uint32_t fAllowedEffects = pf::DROPEFFECT_ALL;
    // The watch between a press and the decision.
    bool fDetecting = false;
    Qt::MouseButton fPressButton = Qt::NoButton;
    QPoint fPressPoint;
    QElapsedTimer fSincePress;
};

} // namespace kiv
