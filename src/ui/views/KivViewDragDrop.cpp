/*
 * Connects a file view to the platform drag-and-drop service, both as a drop target for its
 * viewports and, through a drag-files source, as a drag source. DragEnter, DragOver and Drop all
 * go through Track, which finds the drop spot under the pointer, keeps one folder drop target for
 * that spot and passes enter, over and leave on to it. Track also narrows the effect by what the
 * source, the view and the copy mode allow. Drop hands the real drop to the spot's target and
 * reports the names to the view. An edge timer scrolls the view while the pointer rests near an
 * edge, and tells the view once when the pointer stays on one spot.
 */
#include "ui/views/KivViewDragDrop.h"

#include "core/idlist/ItemsDataObject.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ThreadingHooks.h"
#include "ui/controls/KivDragFiles.h"

#include <QAbstractItemView>
#include <QScrollBar>

namespace kiv {

namespace {

// How near an edge of the view the pointer rests for the view to scroll.
constexpr int kEdgeMargin = 16;

// Null when no platform is installed. Register then returns at once, and Unregister only forgets
// its viewports.
pf::IDragDrop* Service()
{
    return pf::HasPlatform() ? pf::Platform().DragDrop() : nullptr;
}

// What an item is called in reports: its path, or the parsing name of an item without one.
QString ReportNameOf(const IItemIdListPtr& pItem)
{
    const QString path = pItem->Path();
    return path.isEmpty() ? pItem->DisplayName(TItemIdListDisplayNameFormat::dnfAbsoluteParsing)
                          : path;
}

QStringList NamesOf(pf::IDataObject& pData)
{
    QStringList names;
    // Unreadable or invalid items are left out, so the list can be shorter than the dragged data.
    for (const IItemIdListPtr& item : ItemsFromDataObject(pData))
        if (item && !item->IsInvalid())
            names << ReportNameOf(item);
    return names;
}

QStringList NamesOf(const IItemIdListCollection& pFiles)
{
    QStringList names;
    for (int i = 0; i < pFiles.Count(); ++i)
        if (const IItemIdListPtr item = pFiles.GetItem(i))
            names << ReportNameOf(item);
    return names;
}

bool SameSpot(const TKivDropSpot& pA, const TKivDropSpot& pB)
{
    // Destination is not compared: index, folder and child decide whether two spots are one drop
    // place.
    return pA.Index == pB.Index && pA.Folder == pB.Folder && pA.Child == pB.Child;
}

} // namespace

std::uint32_t DropEffectsBits(TKivDropEffects pEffects)
{
    std::uint32_t bits = pf::DROPEFFECT_NONE;
    for (const TKivDropEffect effect : {TKivDropEffect::deDefault, TKivDropEffect::deCopy,
                                        TKivDropEffect::deMove, TKivDropEffect::deLink})
        if (pEffects.Contains(effect))
            bits |= DropEffectBits(effect);
    return bits;
}

TKivViewDragDrop::TKivViewDragDrop(IKivDragDropView& pView)
    : fView(pView)
    , fTarget(std::make_shared<TTarget>(*this))
    , fSource(std::make_unique<TKivDragFiles>())
{
    fEdgeTimer.setInterval(kAutoScrollMs);
    connect(&fEdgeTimer, &QTimer::timeout, this, [this] { EdgeTick(); });
    // The view adds its dragged items first, then the handler may still change the files or the
    // effect.
    fSource->OnBeginOleDrag = [this](TKivDragFiles&, Qt::MouseButton pButton,
                                     IItemIdListCollection& pFiles, TKivDropEffect& pEffect) {
        fView.AddDragItems(pFiles);
        if (OnBeforeShellDrag)
            OnBeforeShellDrag(fView.DragDropWidget(), pButton, pFiles, pEffect);
    };
    fSource->OnEndOleDrag = [this](TKivDragFiles& pSender, std::uint32_t pEffect) {
        fView.Dragged(NamesOf(pSender.Files()), KivDropEffectOf(pEffect));
    };
    fSource->SetAllowedEffects(DropEffectsBits(fAllowedDragEffects));
}

TKivViewDragDrop::~TKivViewDragDrop()
{
    // Registrations are revoked before the shared target is detached, because the service may
    // still hold that target.
    Unregister();
    fTarget->Detach();
}

void TKivViewDragDrop::SetOleDragDrop(bool pOn)
{
    fOleDragDrop = pOn;
    // Turning off also ends a drag in progress, so the spot's target hears a leave.
    if (pOn) {
        fSource->SetDragControl(&fView.DragDropWidget());
        Register();
    } else {
        fSource->SetDragControl(nullptr);
        Unregister();
        EndDrag();
    }
}

void TKivViewDragDrop::SetAllowedDragEffects(TKivDropEffects pEffects)
{
    fAllowedDragEffects = pEffects;
    fSource->SetAllowedEffects(DropEffectsBits(pEffects));
}

std::uint32_t TKivViewDragDrop::DragButton() const
{
    return fSource->DragButton();
}

void TKivViewDragDrop::Register()
{
    pf::IDragDrop* service = Service();
    if (!service || !fOleDragDrop)
        return;
    for (QAbstractItemView* view : fView.DragDropViews()) {
        QWidget* viewport = view->viewport();
        // A viewport that is already registered is skipped, so calling Register again adds only
        // new viewports.
        const bool known = std::any_of(fRegistered.begin(), fRegistered.end(),
                                       [&](const QPointer<QWidget>& p) { return p == viewport; });
        if (known)
            continue;
        // Only a successful registration is remembered, so Unregister never revokes what the
        // service refused.
        if (pf::Succeeded(service->Register(static_cast<const QWidget*>(viewport), fTarget)))
            fRegistered.emplace_back(viewport);
    }
}

void TKivViewDragDrop::Unregister()
{
    pf::IDragDrop* service = Service();
    for (const QPointer<QWidget>& viewport : fRegistered)
        if (service && viewport)
            service->Revoke(static_cast<const QWidget*>(viewport.data()));
    fRegistered.clear();
}

void TKivViewDragDrop::UpdateRegistration()
{
    Unregister();
    Register();
    if (fOleDragDrop) {
        // The drag source watches the new viewports too.
        fSource->SetDragControl(nullptr);
        fSource->SetDragControl(&fView.DragDropWidget());
    }
}

std::uint32_t TKivViewDragDrop::DropEffectsAllowed() const
{
    // Example: a source offering copy and move, with copy mode deCopy, leaves copy only.
    std::uint32_t allowed = fSourceEffects & DropEffectsBits(fAllowedDropEffects);
    if (fCopyMode != TKivDropEffect::deDefault)
        allowed &= DropEffectBits(fCopyMode);
    return allowed;
}

void TKivViewDragDrop::LeaveSpot()
{
    if (fSpotTarget)
        fSpotTarget->DragLeave();
    fSpotTarget = nullptr;
    fSpot = {};
    fHasSpot = false;
    fHovered = QPersistentModelIndex();
    fView.MarkDropSpot({});
}

std::uint32_t TKivViewDragDrop::Track(std::uint32_t pKeyState, QPoint pPoint)
{
    // Kept for EdgeTick, which tracks again after scrolling without an event of its own.
    fKeyState = pKeyState;
    fPoint = pPoint;
    QAbstractItemView& view = fView.ActiveDragDropView();
    const QPoint local = view.viewport()->mapFromGlobal(pPoint);
    const std::uint32_t allowed = DropEffectsAllowed();
    std::uint32_t effect = allowed;
    // The view is asked where a drop would go only when the pointer reached another row:
    // finding a row's folder may bind to it, and moves come by the hundred.
    const QModelIndex hovered = view.indexAt(local).siblingAtColumn(0);
    const bool sameRow = fHasSpot && fHovered == hovered;
    TKivDropSpot spot = sameRow ? TKivDropSpot{} : fView.DropSpotAt(local);
    // A new row that yields the same spot keeps the current target, which then gets DragOver like
    // the same row does.
    if (!sameRow && (!fHasSpot || !SameSpot(spot, fSpot))) {
        LeaveSpot();
        fSpot = std::move(spot);
        fHasSpot = true;
        // The hover clock restarts with each new spot.
        fOnSpotSince.start();
        fHoverTold = false;
        // With no folder or nothing allowed, no target is sought. The spot is still kept, so the
        // row is not asked again.
        if (fSpot.Folder && allowed != pf::DROPEFFECT_NONE) {
            pf::IDropTargetPtr target;
            const auto owner = static_cast<const QWidget*>(&fView.DragDropWidget());
            // A spot without a child drops into the folder itself; otherwise the drop goes to that
            // child.
            const pf::HResult found =
                fSpot.Child.empty()
                    ? fSpot.Folder->CreateDropTarget(owner, target)
                    : fSpot.Folder->GetDropTarget(
                          owner, std::span<const pf::IdSpan>(std::array{pf::IdSpan(fSpot.Child)}),
                          target);
            // A target whose enter fails takes nothing of this drag.
            if (pf::Succeeded(found) && target &&
                pf::Succeeded(target->DragEnter(fData, pKeyState, pPoint, effect)))
                fSpotTarget = target;
        }
        if (fSpotTarget)
            fView.MarkDropSpot(fSpot.Index);
    } else if (fSpotTarget) {
        fSpotTarget->DragOver(pKeyState, pPoint, effect);
    }
    fHovered = hovered;
    // Without a target nothing can drop. The target's answer is masked again, so it never widens
    // what is allowed.
    if (!fSpotTarget)
        effect = pf::DROPEFFECT_NONE;
    effect &= allowed;
    fHandlerChose = false;
    if (OnShellDragOver) {
        const TKivDropEffect offered = KivDropEffectOf(effect);
        TKivDropEffect chosen = offered;
        OnShellDragOver(fView.DragDropWidget(), pKeyState, pPoint, chosen);
        // Drop reads this flag to keep the handler's choice rather than offering the target every
        // allowed effect.
        fHandlerChose = chosen != offered;
        effect = DropEffectBits(chosen) & allowed;
    }
    return effect;
}

pf::HResult TKivViewDragDrop::DragEnter(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState,
                                        QPoint pPoint, std::uint32_t& pEffect)
{
    try {
        fData = pData;
        // The source's effects bound DropEffectsAllowed for the whole drag.
        fSourceEffects = pEffect;
        fHasSpot = false;
        pEffect = Track(pKeyState, pPoint);
        fEdgeTimer.start();
        return pf::S_OK;
    } catch (...) {
        threading::HandleException(std::current_exception());
        EndDrag();
        pEffect = pf::DROPEFFECT_NONE;
        return pf::E_UNEXPECTED;
    }
}

pf::HResult TKivViewDragDrop::DragOver(std::uint32_t pKeyState, QPoint pPoint,
                                       std::uint32_t& pEffect)
{
    // With no data (no enter took place, or the drag has ended), the move is refused without
    // tracking.
    if (!fData) {
        pEffect = pf::DROPEFFECT_NONE;
        return pf::S_OK;
    }
    try {
        pEffect = Track(pKeyState, pPoint);
        return pf::S_OK;
    } catch (...) {
        // A throw here refuses only this move; unlike enter and drop, it does not end the drag.
        threading::HandleException(std::current_exception());
        pEffect = pf::DROPEFFECT_NONE;
        return pf::S_OK;
    }
}

pf::HResult TKivViewDragDrop::DragLeave()
{
    EndDrag();
    return pf::S_OK;
}

void TKivViewDragDrop::EndDrag()
{
    fEdgeTimer.stop();
    if (fHasSpot)
        LeaveSpot();
    fData = nullptr;
    fSourceEffects = pf::DROPEFFECT_NONE;
}

pf::HResult TKivViewDragDrop::Drop(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState,
                                   QPoint pPoint, std::uint32_t& pEffect)
{
    try {
        // A drop without a prior enter takes the data and the source effects from the drop call
        // itself.
        if (!fData)
            fData = pData;
        if (!fHasSpot)
            fSourceEffects = pEffect;
        const std::uint32_t shown = Track(pKeyState, pPoint);
        // Without a handler choice, the target gets every allowed effect rather than the one
        // shown, so it can choose or ask for itself.
        std::uint32_t effect = fHandlerChose ? shown : DropEffectsAllowed();
        pf::IDropTargetPtr target = fSpotTarget;
        const TKivDropSpot spot = fSpot;
        // The target is the drop's now: it must not hear a leave as well.
        fSpotTarget = nullptr;
        EndDrag();
        pEffect = pf::DROPEFFECT_NONE;
        // Nothing to drop: the target, if there is one, hears a leave instead, and pEffect stays
        // none.
        if (!target || shown == pf::DROPEFFECT_NONE) {
            if (target)
                target->DragLeave();
            return pf::S_OK;
        }
        const QStringList files = NamesOf(*pData);
        bool allow = true;
        if (OnBeforeShellDrop)
            OnBeforeShellDrop(fView.DragDropWidget(), files, spot.Destination, allow);
        if (!allow) {
            target->DragLeave();
            return pf::S_OK;
        }
        // The target decides again from what the view allows (it may ask, after a drag with
        // the right button), unless the handler chose.
        const pf::HResult result = target->Drop(pData, pKeyState, pPoint, effect);
        // A failed drop is returned as it is, with pEffect still none.
        if (pf::Failed(result))
            return result;
        pEffect = effect;
        // The view hears only of drops that did something.
        if (effect != pf::DROPEFFECT_NONE)
            fView.Dropped(files, spot.Destination, KivDropEffectOf(effect));
        return pf::S_OK;
    } catch (...) {
        threading::HandleException(std::current_exception());
        EndDrag();
        pEffect = pf::DROPEFFECT_NONE;
        return pf::E_UNEXPECTED;
    }
}

void TKivViewDragDrop::EdgeTick()
{
    if (!fData)
        return;
    QAbstractItemView& view = fView.ActiveDragDropView();
    const QPoint local = view.viewport()->mapFromGlobal(fPoint);
    const QRect area = view.viewport()->rect();
    bool scrolled = false;
    // A hidden or missing bar is not stepped. scrolled is set only when the value moved, so a bar
    // already at its end causes no tracking.
    auto step = [&](QScrollBar* pBar, bool pBack) {
        if (!pBar || !pBar->isVisible())
            return;
        const int before = pBar->value();
        pBar->triggerAction(pBack ? QAbstractSlider::SliderSingleStepSub
                                  : QAbstractSlider::SliderSingleStepAdd);
        scrolled |= pBar->value() != before;
    };
    // The pointer must be inside the viewport. Within 16 pixels of an edge it steps one line
    // toward that edge; for example, in a 300-pixel-high viewport, y 290 scrolls down and y 10
    // scrolls up.
    if (area.contains(local)) {
        if (local.y() < kEdgeMargin)
            step(view.verticalScrollBar(), true);
        else if (local.y() >= area.height() - kEdgeMargin)
            step(view.verticalScrollBar(), false);
        if (local.x() < kEdgeMargin)
            step(view.horizontalScrollBar(), true);
        else if (local.x() >= area.width() - kEdgeMargin)
            step(view.horizontalScrollBar(), false);
    }
    if (scrolled) {
        // Another row is under the pointer now.
        Track(fKeyState, fPoint);
        return;
    }
    // DragHover is told once per spot, after kHoverMs on it, only for a valid index, and never on
    // a tick that scrolled.
    if (!fHoverTold && fHasSpot && fSpot.Index.isValid() && fOnSpotSince.elapsed() >= kHoverMs) {
        fHoverTold = true;
        fView.DragHover(fSpot.Index);
    }
}

} // namespace kiv
