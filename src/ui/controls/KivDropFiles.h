#pragma once

// TKivDropFiles makes a widget a drop target for files: it collects the paths of what is dropped
// on it, in the order the drag lists them, and tells its handlers. Items without a path of their
// own (entries of a ZIP folder dragged from this program) are copied through the file operation
// engine into a private temporary folder when they are dropped, and arrive as the copies' paths;
// items with a path arrive as they are.
//
// The temporary folders live in one base folder made for this object alone (a random name, only
// the user may enter it), removed with everything in it when the object goes; links inside are
// removed, never followed.
//
// User-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/platform/IDragDrop.h"
#include "ui/controls/KivDropTargetRelay.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kiv {

class TKivDropFiles : public QObject
{
public:
    using TDragDropEvent = std::function<void(TKivDropFiles& pSender, std::uint32_t pKeyState,
                                              QPoint pMousePos, TKivDropEffect& pEffect)>;

    explicit TKivDropFiles(QObject* pParent = nullptr);
    ~TKivDropFiles() override;

    // The widget that takes drops (a scroll area's viewport takes them for it).
    QWidget* Control() const { return fControl; }
    void SetControl(QWidget* pControl);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool pEnabled);
    // Items without a path are copied into a temporary folder (else they are left out).
    bool UseTemporaryFiles() const { return fUseTemporaryFiles; }
    void SetUseTemporaryFiles(bool pUse) { fUseTemporaryFiles = pUse; }
    // The paths of the drag under way or just dropped, in the drag's order.
    const QStringList& DroppedFiles() const { return fDroppedFiles; }
    pf::IDataObjectPtr DataObject() const { return fDataObject; }
    // The base of the temporary folders; empty until a drop needed one.
    QString TemporaryBase() const { return fBase ? fBase->path() : QString(); }

    TDragDropEvent OnDrop;
    TDragDropEvent OnDragOver;
    TDragDropEvent OnDragEnter;
    std::function<void(TKivDropFiles& pSender)> OnDragLeave;

    // Registers the widget that takes drops again when it changed (a view replaced its
    // viewport); also every 5 seconds while enabled.
    void UpdateDragDropRegistration();

    // The drop target's side of a drag (the platform calls these).
    pf::HResult DragEnter(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                          std::uint32_t& pEffect);
    pf::HResult DragOver(std::uint32_t pKeyState, QPoint pPoint, std::uint32_t& pEffect);
    pf::HResult DragLeave();
    pf::HResult Drop(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                     std::uint32_t& pEffect);

private:
    using TTarget = TKivDropTargetRelay<TKivDropFiles>;
    struct TDropped
    {
        QString Path;    // a path of the file system, else empty
        QString Source;  // what the engine copies for an item without one (its parsing name)
        QString Name;    // the name its copy gets
    };

    QWidget* Receiver() const;
    void Register();
    void Unregister();
    // The drag's items in its order: paths, or items to copy.
    std::vector<TDropped> ReadItems(pf::IDataObject& pData) const;
    // Copies the items without a path into a new temporary folder; the copies' paths in order.
    void CopyVirtualItems();

    QPointer<QWidget> fControl;
    bool fEnabled = true;
    bool fUseTemporaryFiles = true;
    QStringList fDroppedFiles;
    pf::IDataObjectPtr fDataObject;
    std::vector<TDropped> fItems;
    bool fHasVirtualItems = false;
    pf::IDropTargetHelperPtr fHelper;
    std::shared_ptr<TTarget> fTarget;
    QPointer<QWidget> fRegistered;
    QTimer fTimer;
    std::unique_ptr<QTemporaryDir> fBase;
    QStringList fTempFiles;
};

} // namespace kiv
