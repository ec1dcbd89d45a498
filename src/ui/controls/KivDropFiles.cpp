/*
 * Registers a control's drop receiver with the platform's drag-drop service, and the shared
 * fTarget relays the platform's calls to DragEnter, DragOver, DragLeave and Drop. DragEnter reads
 * the data object into fItems and fDroppedFiles. Drop copies the pathless items when needed, then
 * calls OnDrop. DragLeave and Drop clear fItems, so a drop relies on the DragEnter before it. A
 * timer checks the receiver every kRegistrationCheckMs and registers again when it changed.
 */
#include "ui/controls/KivDropFiles.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/ItemsDataObject.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IInfo.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ThreadingHooks.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <map>
#include <set>

namespace kiv {

namespace {

constexpr int kRegistrationCheckMs = 5000;

// This is null when there is no platform or no drag-drop service; callers then do nothing or
// return E_UNEXPECTED.
pf::IDragDrop* Service()
{
    return pf::HasPlatform() ? pf::Platform().DragDrop() : nullptr;
}

// Remembers where the engine put each item it was asked to copy (what is inside a folder is
// told too, and left out).
class TCopySink final : public pf::IFileOperationProgressSink
{
public:
    explicit TCopySink(std::set<QString> pSources)
        : fSources(std::move(pSources))
    {
    }
    pf::HResult PostCopyItem(std::uint32_t, const QString& pItem, const QString&, const QString&,
                             pf::HResult pResult, const QString& pNewItem) override
    {
        // A failed copy leaves no entry, so CopyOf returns empty and that item is left out of the
        // dropped files.
        if (pf::Succeeded(pResult) && fSources.count(pItem))
            fCopies[pItem] = pNewItem;
        return pf::S_OK;
    }
    QString CopyOf(const QString& pSource) const
    {
        const auto found = fCopies.find(pSource);
        return found == fCopies.end() ? QString() : found->second;
    }

private:
    std::set<QString> fSources;
    std::map<QString, QString> fCopies;
};

} // namespace

TKivDropFiles::TKivDropFiles(QObject* pParent)
    : QObject(pParent)
    , fTarget(std::make_shared<TTarget>(*this))
{
    fTimer.setInterval(kRegistrationCheckMs);
    // The timer only runs between Register and Unregister.
    connect(&fTimer, &QTimer::timeout, this, [this] { UpdateDragDropRegistration(); });
}

TKivDropFiles::~TKivDropFiles()
{
    // The receiver is revoked before the shared relay is detached from this object.
    Unregister();
    fTarget->Detach();
    // fBase removes the temporary folders with everything in them; links are removed, not
    // followed.
}

QWidget* TKivDropFiles::Receiver() const
{
    // A scroll area takes drops on its viewport, which can be replaced; the timer check compares
    // this result with fRegistered.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(fControl.data()))
        return area->viewport();
    return fControl.data();
}

void TKivDropFiles::SetControl(QWidget* pControl)
{
    // Setting the same control again keeps its registration.
    if (pControl == fControl)
        return;
    Unregister();
    fControl = pControl;
    if (fEnabled)
        Register();
}

void TKivDropFiles::SetEnabled(bool pEnabled)
{
    if (pEnabled == fEnabled)
        return;
    fEnabled = pEnabled;
    if (pEnabled)
        Register();
    else
        Unregister();
}

void TKivDropFiles::Register()
{
    pf::IDragDrop* service = Service();
    QWidget* receiver = Receiver();
    // When disabled, or without a service or receiver, nothing is registered and the timer is not
    // started.
    if (!service || !receiver || !fEnabled)
        return;
    const pf::HResult result =
        service->Register(static_cast<const QWidget*>(receiver), fTarget);
    if (pf::Succeeded(result)) {
        // The exact widget is remembered so that Unregister revokes it even after the control's
        // viewport changed.
        fRegistered = receiver;
    } else if (result == pf::DRAGDROP_E_ALREADYREGISTERED &&
               pf::Platform().Info().IsDebuggerPresent()) {
        throw EWayfoldError(
            QStringLiteral("Registering control %1 for OleDragDrop failed, because control %2 "
                           "has already been registered")
                .arg(reinterpret_cast<quintptr>(receiver))
                .arg(reinterpret_cast<quintptr>(fRegistered.data())),
            nullptr);
    }
    // The timer also starts after a failed registration. The next check then sees Receiver()
    // differ from fRegistered and tries again.
    fTimer.start();
}

void TKivDropFiles::Unregister()
{
    fTimer.stop();
    // A registered widget that was destroyed reads as null and is not revoked.
    if (pf::IDragDrop* service = Service(); service && fRegistered)
        service->Revoke(static_cast<const QWidget*>(fRegistered.data()));
    fRegistered = nullptr;
}

void TKivDropFiles::UpdateDragDropRegistration()
{
    // During application shutdown the registration is left alone.
    if (!fEnabled || !fControl || QCoreApplication::closingDown())
        return;
    if (Receiver() == fRegistered)
        return;
    Unregister();
    Register();
}

std::vector<TKivDropFiles::TDropped> TKivDropFiles::ReadItems(pf::IDataObject& pData) const
{
    std::vector<TDropped> items;
    QByteArray bytes;
    // The item lists name every item, those without a path too, in the drag's order.
    if (pf::Succeeded(pData.GetData(pf::ClipFormat::ShellIdListArray, bytes))) {
        for (const IItemIdListPtr& item : ItemsFromDataObject(pData)) {
            if (!item || item->IsInvalid())
                continue;
            TDropped dropped;
            // An entry of a ZIP folder has a path-like parsing name, but is no file of the disk.
            if (item->HasAttributes(pf::sfgao::FILESYSTEM))
                dropped.Path = item->Path();
            if (dropped.Path.isEmpty()) {
                dropped.Source =
                    item->DisplayName(TItemIdListDisplayNameFormat::dnfAbsoluteParsing);
                dropped.Name = item->Name();
            }
            items.push_back(std::move(dropped));
        }
        if (!items.empty())
            return items;
    }
    if (pf::Succeeded(pData.GetData(pf::ClipFormat::HDrop, bytes)))
        for (const QString& path : TClipboardFiles::ParseDropFiles(bytes))
            items.push_back({path, {}, {}});
    return items;
}

pf::HResult TKivDropFiles::DragEnter(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState,
                                     QPoint pPoint, std::uint32_t& pEffect)
{
    // The effect is none until a handler chooses one, and every failure path below also reports
    // none.
    pEffect = pf::DROPEFFECT_NONE;
    TKivDropEffect effect = TKivDropEffect::deNone;
    try {
        pf::IDragDrop* service = Service();
        if (!service || !pData)
            return pf::E_UNEXPECTED;
        // The helper is made once per drag and released by DragLeave or Drop.
        if (!fHelper && pf::Failed(service->CreateDropTargetHelper(fHelper)))
            return pf::E_UNEXPECTED;
        fDataObject = pData;
        fDroppedFiles.clear();
        fHasVirtualItems = false;
        fItems = ReadItems(*pData);
        // Items with a path go straight into DroppedFiles. Pathless items only flag a copy at drop
        // time, and with UseTemporaryFiles off they are left out.
        for (const TDropped& item : fItems) {
            if (!item.Path.isEmpty()) {
                fDroppedFiles << item.Path;
            } else if (fUseTemporaryFiles && !item.Source.isEmpty()) {
                // Its copy's path comes when it is dropped.
                fHasVirtualItems = true;
            }
        }
        if (OnDragEnter)
            OnDragEnter(*this, pKeyState, pPoint, effect);
        // The default is deNone, so a drag is refused unless OnDragEnter picks an effect.
        pEffect = DropEffectBits(effect);
        if (fHelper && fControl)
            fHelper->DragEnter(static_cast<const QWidget*>(fControl.data()), pData, pPoint,
                               pEffect);
        return pf::S_OK;
    } catch (...) {
        threading::HandleException(std::current_exception());
        fDroppedFiles.clear();
        fItems.clear();
        pEffect = pf::DROPEFFECT_NONE;
        return pf::E_UNEXPECTED;
    }
}

pf::HResult TKivDropFiles::DragOver(std::uint32_t pKeyState, QPoint pPoint, std::uint32_t& pEffect)
{
    // Unlike DragEnter, the effect here defaults to copy when no handler changes it.
    TKivDropEffect effect = TKivDropEffect::deCopy;
    if (OnDragOver)
        OnDragOver(*this, pKeyState, pPoint, effect);
    pEffect = DropEffectBits(effect);
    if (fHelper)
        fHelper->DragOver(pPoint, pEffect);
    return pf::S_OK;
}

pf::HResult TKivDropFiles::DragLeave()
{
    if (fHelper)
        fHelper->DragLeave();
    // The helper is released so that the next DragEnter makes a new one.
    fHelper = nullptr;
    fDataObject = nullptr;
    fItems.clear();
    if (OnDragLeave)
        OnDragLeave(*this);
    return pf::S_OK;
}

pf::HResult TKivDropFiles::Drop(const pf::IDataObjectPtr& pData, std::uint32_t pKeyState,
                                QPoint pPoint, std::uint32_t& pEffect)
{
    TKivDropEffect effect = KivDropEffectOf(pEffect);
    pEffect = pf::DROPEFFECT_NONE;
    if (fHelper) {
        fHelper->Drop(pData, pPoint, pEffect);
        fHelper = nullptr;
    }
    // If the copy fails, the exception is reported and the method returns before OnDrop.
    if (fHasVirtualItems) {
        try {
            CopyVirtualItems();
        } catch (...) {
            threading::HandleException(std::current_exception());
            return pf::E_UNEXPECTED;
        }
        // Copies were made, so copy is the effect reported, whatever the platform proposed.
        effect = TKivDropEffect::deCopy;
    }
    if (OnDrop)
        OnDrop(*this, pKeyState, pPoint, effect);
    pEffect = DropEffectBits(effect);
    // DroppedFiles is kept for the handler to read after the drop; only the item records go.
    fItems.clear();
    return pf::S_OK;
}

void TKivDropFiles::CopyVirtualItems()
{
    // Only the items without a path are copied: the others are the user's own files, dropped as
    // they are (a move of them later moves them, not copies of them).
    pf::IFileOps* engine = pf::HasPlatform() ? pf::Platform().FileOps() : nullptr;
    if (!engine)
        throw EWayfoldError(QStringLiteral("No file operations to copy the dropped items"), nullptr);
    // The base folder is made once per object and reused by later drops.
    if (!fBase) {
        const QString temp = pf::Platform().FileSystem().GetTempPath();
        // QTemporaryDir replaces the trailing XXXXXX with random characters and, by default,
        // removes the folder when it is destroyed.
        fBase = std::make_unique<QTemporaryDir>(QDir(temp).filePath(QStringLiteral("tovaline-drop-XXXXXX")));
        if (!fBase->isValid()) {
            const QString path = fBase->path();
            // The invalid base is dropped so that a later drop tries to make it again.
            fBase.reset();
            throw EWayfoldError(QStringLiteral("TKivDropFiles: Could not create temp directory \"%1\"")
                                    .arg(path),
                                nullptr);
        }
    }
    // One folder per drop, named by the time it came.
    const QString folder = QDir(fBase->path()).filePath(QString::number(QDateTime::currentMSecsSinceEpoch()));
    // mkpath also succeeds for a folder that already exists, so two drops in the same millisecond
    // share a folder; the rename-on-collision flag keeps their copies apart.
    if (!QDir().mkpath(folder))
        throw EWayfoldError(
            QStringLiteral("TKivDropFiles: Could not create temp directory \"%1\"").arg(folder),
            nullptr);
    std::set<QString> sources;
    QStringList queue;
    // Each source is queued once; the set insert skips duplicates.
    for (const TDropped& item : fItems)
        if (item.Path.isEmpty() && !item.Source.isEmpty() && sources.insert(item.Source).second)
            queue << item.Source;
    const pf::IFileOperationPtr operation = engine->CreateFileOperation();
    auto sink = std::make_shared<TCopySink>(sources);
    std::uint32_t cookie = 0;
    // The sink is advised before the run and unadvised after it, so it sees every post-copy
    // report.
    operation->Advise(sink, cookie);
    operation->SetOperationFlags(pf::fof::FOF_RENAMEONCOLLISION);
    // The window the drop came to owns the run's progress and questions.
    operation->SetOwnerWindow(static_cast<const QWidget*>(fControl.data()));
    // The copy runs only when CopyItems accepted the queue; otherwise no copies exist and every
    // pathless item is left out.
    if (pf::Succeeded(operation->CopyItems(queue, folder)))
        operation->PerformOperations();
    operation->Unadvise(cookie);
    // The list is rebuilt in the drag's order. For items [/a, a ZIP entry X, /b], with X copied to
    // folder/X, the result is [/a, folder/X, /b].
    fDroppedFiles.clear();
    for (const TDropped& item : fItems) {
        if (!item.Path.isEmpty()) {
            fDroppedFiles << item.Path;
            continue;
        }
        const QString copy = sink->CopyOf(item.Source);
        if (copy.isEmpty())
            continue;
        fDroppedFiles << copy;
        // Each copy is also kept in fTempFiles, apart from the paths that were dropped as they
        // are.
        fTempFiles << copy;
    }
}

} // namespace kiv
