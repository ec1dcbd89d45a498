#pragma once

// TKivViewDragDrop: a shell view's own drag and drop. As a drop target it finds what is under
// the pointer: a folder row or node takes the drop into that folder, anywhere else in a list the
// folder shown takes it. The drag is handed to that folder's drop target, which decides the
// effect from the keys and where the items come from, asks after a drag with the right button,
// and runs the transfer. The spot is marked, the view scrolls while the pointer rests near an
// edge, and a spot the pointer rests on for a second is offered to the view (a tree expands
// it). As a drag source it drags the view's selection.
//
// The view says what is where through IKivDragDropView; its handlers see and may change every
// step. User-interface thread only.

#include "core/base/KivSet.h"
#include "core/base/KivShellTypes.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/platform/IDragDrop.h"
#include "ui/controls/KivDropTargetRelay.h"
#include "core/platform/IShellFolder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace kiv {

class TKivDragFiles;

using TKivDropEffects = TSet<TKivDropEffect>;

// The platform's effect bits a set of effects allows; deDefault allows all three.
std::uint32_t DropEffectsBits(TKivDropEffects pEffects);

// Where a drop at a point would go.
struct TKivDropSpot
{
    // The row or node under the pointer; invalid for the background.
    QPersistentModelIndex Index;
    // The folder asked for the drop target: the one holding Child, or the target itself when
    // Child is empty. Null: nothing here takes drops.
    pf::IShellFolderPtr Folder;
    pf::IdListBytes Child;
    // The folder the items would go into, as a path.
    QString Destination;
};

// What a view tells its drag and drop.
class IKivDragDropView
{
public:
    virtual ~IKivDragDropView() = default;
    // The view itself: the sender of the events and the owner of the transfers' dialogs.
    virtual QWidget& DragDropWidget() = 0;
    // The Qt views whose viewports take drops and start drags, and the one showing now.
    virtual std::vector<QAbstractItemView*> DragDropViews() const = 0;
    virtual QAbstractItemView& ActiveDragDropView() const = 0;
    // Where a drop at pPoint (the active view's viewport) would go.
    virtual TKivDropSpot DropSpotAt(QPoint pPoint) = 0;
    // The items a drag from the view carries (the selection).
    virtual void AddDragItems(IItemIdListCollection& pFiles) = 0;
    // The drop mark is on pIndex now (invalid: nowhere).
    virtual void MarkDropSpot(const QModelIndex& pIndex) = 0;
    // The pointer rested on pIndex during a drag.
    virtual void DragHover(const QModelIndex&) {}
    // pFiles were dropped into pDestination; the transfer runs after this.
    virtual void Dropped(const QStringList& pFiles, const QString& pDestination,
                         TKivDropEffect pEffect) = 0;
    // A drag of pFiles from the view ended with pEffect (deNone: nothing happened).
    virtual void Dragged(const QStringList& pFiles, TKivDropEffect pEffect) = 0;
};

class TKivViewDragDrop : public QObject
{
public:
    // The effect the spot's target offers; the handler may change it (deNone refuses).
    using TShellDragOverEvent = std::function<void(QWidget& pSender, std::uint32_t pKeyState,
                                                   QPoint pPoint, TKivDropEffect& pEffect)>;
    // Before pFiles go into pDestination: pAllow false drops nothing.
    using TBeforeShellDropEvent =
        std::function<void(QWidget& pSender, const QStringList& pFiles,
                           const QString& pDestination, bool& pAllow)>;
    // The selection is in pFiles: the handler may change the items and the effects offered.
    using TBeforeShellDragEvent =
        std::function<void(QWidget& pSender, Qt::MouseButton pButton,
                           IItemIdListCollection& pFiles, TKivDropEffect& pEffect)>;

    // How long the pointer rests near an edge between two scroll steps, and on a spot before
    // the view hears of it.
    static constexpr int kAutoScrollMs = 100;
    static constexpr int kHoverMs = 1000;

    explicit TKivViewDragDrop(IKivDragDropView& pView);
    ~TKivViewDragDrop() override;

    // Drops are taken and drags started (the application keeps its own components instead).
    bool OleDragDrop() const { return fOleDragDrop; }
    void SetOleDragDrop(bool pOn);
    TKivDropEffects AllowedDragEffects() const { return fAllowedDragEffects; }
    void SetAllowedDragEffects(TKivDropEffects pEffects);
    TKivDropEffects AllowedDropEffects() const { return fAllowedDropEffects; }
    void SetAllowedDropEffects(TKivDropEffects pEffects) { fAllowedDropEffects = pEffects; }
    // An effect every drop takes (deDefault: the target decides).
    TKivDropEffect CopyMode() const { return fCopyMode; }
    void SetCopyMode(TKivDropEffect pMode) { fCopyMode = pMode; }
    // The button of the drag from the view under way (mk:: bits); 0 when none runs.
    std::uint32_t DragButton() const;
    // Registers the viewports again (the view made new ones).
    void UpdateRegistration();

    TShellDragOverEvent OnShellDragOver;
    TBeforeShellDropEvent OnBeforeShellDrop;
    TBeforeShellDragEvent OnBeforeShellDrag;

    // The drop target's side (the platform calls these; points are screen points).
    pf::HResult DragEnter(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                          std::uint32_t& pEffect);
    pf::HResult DragOver(std::uint32_t pKeyState, QPoint pPoint, std::uint32_t& pEffect);
    pf::HResult DragLeave();
    pf::HResult Drop(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                     std::uint32_t& pEffect);

private:
    using TTarget = TKivDropTargetRelay<TKivViewDragDrop>;

    void Register();
    void Unregister();
    // The spot under pPoint becomes the current one: the old target is left, the new one
    // entered. The effect its target offers, as the handlers leave it.
    std::uint32_t Track(std::uint32_t pKeyState, QPoint pPoint);
    void LeaveSpot();
    // What the source allows, as this view lets it be dropped.
    std::uint32_t DropEffectsAllowed() const;
    void EdgeTick();
    void EndDrag();

    IKivDragDropView& fView;
    bool fOleDragDrop = true;
    TKivDropEffects fAllowedDragEffects{TKivDropEffect::deDefault};
    TKivDropEffects fAllowedDropEffects{TKivDropEffect::deDefault};
    TKivDropEffect fCopyMode = TKivDropEffect::deDefault;
    std::shared_ptr<TTarget> fTarget;
    std::vector<QPointer<QWidget>> fRegistered;
    std::unique_ptr<TKivDragFiles> fSource;

    // The drag over the view.
    pf::IDataObjectPtr fData;
    std::uint32_t fSourceEffects = pf::DROPEFFECT_NONE;
    std::uint32_t fKeyState = 0;
    QPoint fPoint;
    TKivDropSpot fSpot;
    // The row under the pointer when the spot was last asked for.
    QPersistentModelIndex fHovered;
    bool fHasSpot = false;
    pf::IDropTargetPtr fSpotTarget;
    QTimer fEdgeTimer;
    QElapsedTimer fOnSpotSince;
    bool fHoverTold = false;
    // The drag-over handler changed the target's effect: the drop does that one.
    bool fHandlerChose = false;
};

} // namespace kiv
