/*
 * Turns presses and moves on the watched viewports into drags. The event filter keeps a watch from
 * a press until a move that is both far and late enough, then BeginOleDrag asks OnBeginOleDrag for
 * items, builds a data object from them and runs the platform's loop. The loop asks TDropSource,
 * and through it QueryContinueDrag, whether to go on. fDragButton is non-zero only while that loop
 * runs and is the button QueryContinueDrag compares the key state against.
 */
#include "ui/controls/KivDragFiles.h"

#include "core/controls/ShellControlHelper.h"
#include "core/platform/IPlatform.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>

namespace kiv {

namespace {

// Only the left, right and middle buttons map to a key bit; a press of any other button gets 0 and
// never starts a watch.
std::uint32_t KeyOfButton(Qt::MouseButton pButton)
{
    switch (pButton) {
    case Qt::LeftButton:
        return pf::mk::LBUTTON;
    case Qt::RightButton:
        return pf::mk::RBUTTON;
    case Qt::MiddleButton:
        return pf::mk::MBUTTON;
    default:
        return 0;
    }
}

} // namespace

// The loop's questions go to the component while it lives.
class TKivDragFiles::TDropSource final : public pf::IDropSource
{
public:
    explicit TDropSource(const TKivDragFiles& pOwner)
        : fOwner(pOwner)
    {
    }
    pf::HResult QueryContinueDrag(bool pEscapePressed, std::uint32_t pKeyState) override
    {
        return fOwner.QueryContinueDrag(pEscapePressed, pKeyState);
    }
    // The cursor during the drag is left to the platform's default cursors.
    pf::HResult GiveFeedback(std::uint32_t) override { return pf::DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    const TKivDragFiles& fOwner;
};

// One collection is made here and reused for every drag; BeginOleDrag empties it before the
// handler and after the loop.
TKivDragFiles::TKivDragFiles(QObject* pParent)
    : QObject(pParent)
    , fFiles(TItemIdListCollection::Create())
{
}

TKivDragFiles::~TKivDragFiles()
{
    // The filters go before this object does, so widgets that outlive it no longer call into it.
    Watch(false);
}

bool TKivDragFiles::IsWatched(const QObject* pObject) const
{
    for (const QPointer<QWidget>& widget : fWatched)
        if (widget == pObject)
            return true;
    return false;
}

void TKivDragFiles::Watch(bool pOn)
{
    // A watched widget that was destroyed reads as null here and is skipped.
    for (const QPointer<QWidget>& widget : fWatched)
        if (widget)
            widget->removeEventFilter(this);
    fWatched.clear();
    if (!pOn || !fDragControl)
        return;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(fDragControl.data())) {
        fWatched.emplace_back(area->viewport());
    } else {
        // Headers are scroll areas too: their presses reorder columns, they start no drag.
        for (QAbstractItemView* view : fDragControl->findChildren<QAbstractItemView*>())
            if (!qobject_cast<QHeaderView*>(view))
                fWatched.emplace_back(view->viewport());
        // A widget that is neither a scroll area nor holds item views is watched itself.
        if (fWatched.empty())
            fWatched.emplace_back(fDragControl.data());
    }
    for (const QPointer<QWidget>& widget : fWatched)
        widget->installEventFilter(this);
}

void TKivDragFiles::SetDragControl(QWidget* pControl)
{
    // Setting the same control again keeps a watch that is under way.
    if (pControl == fDragControl)
        return;
    // The old widgets' filters go and a pending watch ends before the control changes, so nothing
    // of the old control can start a drag on the new one.
    Watch(false);
    EndDetection();
    fDragControl = pControl;
    Watch(true);
}

void TKivDragFiles::SetEnabled(bool pEnabled)
{
    fEnabled = pEnabled;
    if (!pEnabled)
        EndDetection();
}

bool TKivDragFiles::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (!fEnabled || !IsWatched(pWatched))
        return QObject::eventFilter(pWatched, pEvent);
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(pEvent);
        if (fDetecting) {
            // A second button: no drag.
            EndDetection();
        } else if (KeyOfButton(press->button()) != 0 && fDragButton == 0) {
            fDetecting = true;
            fPressButton = press->button();
            fPressPoint = press->globalPosition().toPoint();
            fSincePress.start();
        }
        // The press is the widget's as ever: a click selects.
        return false;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        EndDetection();
        return false;
    case QEvent::MouseMove: {
        if (!fDetecting)
            return false;
        const auto* move = static_cast<QMouseEvent*>(pEvent);
        pf::IDragDrop* service = pf::HasPlatform() ? pf::Platform().DragDrop() : nullptr;
        const pf::TDragMetrics metrics = service ? service->GetDragMetrics() : pf::TDragMetrics{};
        // Both axes are tested apart in global coordinates: a press at (50,50) and a move to
        // (70,50) give a delta of (20,0), which is outside when 20 exceeds Dx.
        const QPoint delta = move->globalPosition().toPoint() - fPressPoint;
        const bool outside = std::abs(delta.x()) > metrics.Dx || std::abs(delta.y()) > metrics.Dy;
        // A far but early move keeps the watch, so a later move can still start the drag.
        if (outside && fSincePress.elapsed() >= kDragDelayMs) {
            // The watch ends before the loop starts, so it is over whatever the loop returns.
            EndDetection();
            BeginOleDrag(fPressButton, TKivDropEffect::deDefault);
        }
        // Until the decision the moves are the watch's (no rubber band meanwhile).
        return true;
    }
    case QEvent::KeyPress:
        if (fDetecting && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Escape)
            EndDetection();
        return false;
    case QEvent::FocusOut:
    case QEvent::Hide:
        EndDetection();
        return false;
    default:
        return QObject::eventFilter(pWatched, pEvent);
    }
}

pf::HResult TKivDragFiles::BeginOleDrag(Qt::MouseButton pButton, TKivDropEffect pEffect)
{
    pf::IDragDrop* service = pf::HasPlatform() ? pf::Platform().DragDrop() : nullptr;
    if (!fDragControl || !service)
        return pf::S_FALSE;
    // The handler always starts from an empty collection, also when BeginOleDrag is called
    // directly.
    fFiles->Clear();
    TKivDropEffect effect = pEffect;
    if (OnBeginOleDrag)
        OnBeginOleDrag(*this, pButton, *fFiles, effect);
    // The handler's effect becomes bits narrowed to fAllowedEffects; with no items or no effect
    // left, no drag runs.
    const std::uint32_t offered = DropEffectBits(effect) & fAllowedEffects;
    if (fFiles->Count() == 0 || offered == pf::DROPEFFECT_NONE) {
        fFiles->Clear();
        return pf::S_FALSE;
    }
    pf::IDataObjectPtr data;
    // A data object that cannot be built, by exception or as null, ends the same way as having no
    // items.
    try {
        data = fFiles->DataObject();
    } catch (const std::exception&) {
        data = nullptr;
    }
    if (!data) {
        fFiles->Clear();
        return pf::S_FALSE;
    }
    // This is set before the loop because QueryContinueDrag reads it during the loop.
    fDragButton = KeyOfButton(pButton);
    TShellControlHelper::CreateDragHelper(data);
    std::uint32_t done = pf::DROPEFFECT_NONE;
    const pf::HResult result = service->DoDragDrop(
        static_cast<const QWidget*>(fDragControl.data()), data,
        std::make_shared<TDropSource>(*this), offered, done);
    if (OnEndOleDrag)
        OnEndOleDrag(*this, result == pf::DRAGDROP_S_DROP ? done : pf::DROPEFFECT_NONE);
    fFiles->Clear();
    fDragButton = 0;
    return result;
}

pf::HResult TKivDragFiles::QueryContinueDrag(bool pEscapePressed, std::uint32_t pKeyState) const
{
    // For a left-button drag, a key state of LBUTTON goes on, 0 drops, and LBUTTON|RBUTTON cancels
    // because RBUTTON & ~LBUTTON is non-zero. When fDragButton is 0, any held button cancels.
    const std::uint32_t buttons = pKeyState & pf::mk::BUTTONS;
    if (pEscapePressed || (buttons & ~fDragButton) != 0)
        return pf::DRAGDROP_S_CANCEL;
    return (buttons & fDragButton) != 0 ? pf::S_OK : pf::DRAGDROP_S_DROP;
}

} // namespace kiv
