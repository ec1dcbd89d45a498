/*
 * Assembles the Linux IPlatform from one member per service area and provides the free functions
 * through which the application installs services that need Qt Widgets or the preview library.
 * Accessors hand out references or pointers to members that live as long as the platform. Drag and
 * drop, folder drop targets and previews start empty, and only the free functions below set them;
 * each first checks with dynamic_cast that the IPlatform is a TLinuxPlatform. The
 * change-notification service is built on its first request, and AnnounceChange feeds it only once
 * it exists.
 */
#include "LinuxPlatform.h"

#include "GvfsUris.h"
#include "LinuxArchive.h"
#include "LinuxChangeNotify.h"
#include "LinuxClipboard.h"
#include "LinuxExec.h"
#include "LinuxFileOperation.h"
#include "LinuxFileSystem.h"
#include "LinuxIcons.h"
#include "LinuxImageFactory.h"
#include "LinuxInfo.h"
#include "LinuxKnownFolders.h"
#include "LinuxNamespace.h"
#include "LinuxNetwork.h"
#include "LinuxRegistry.h"
#include "LinuxViewState.h"
#include "core/platform/FileNames.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IDragDrop.h"
#include "core/platform/IPreviewHandler.h"

#include <atomic>
#include <mutex>

namespace kiv::pf::lnx {
namespace {

// Members are built in declaration order, so fRegistry, fViewState and fImageFactory come after
// the fDebug, fNamespace and fIcons they are given; moving one of them earlier would hand a
// constructor an unbuilt member. fNetwork is last, so it is destroyed first.
class TLinuxPlatform final : public IPlatform
{
public:
    HResult Startup() override
    {
        // The only start-up work is setting network reconnection going, and the result is S_OK in
        // every case.
        fNetwork.StartReconnecting();
        return S_OK;
    }
    IInfo& Info() override { return fInfo; }
    INamespace& Namespace() override { return fNamespace; }
    IKnownFolders& KnownFolders() override { return fKnownFolders; }
    IFileSystem& FileSystem() override { return fFileSystem; }
    IDebug& Debug() override { return fDebug; }
    IExec* Exec() override { return &fExec; }
    IFileOps* FileOps() override { return fFileOps.get(); }
    IArchives* Archives() override { return fArchives.get(); }
    // Null until SetDragDrop installs a service, and null again after a null service is passed.
    IDragDrop* DragDrop() override { return fDragDrop.get(); }
    void SetDragDrop(std::unique_ptr<IDragDrop> pService) { fDragDrop = std::move(pService); }
    const TFolderDropTargetFactory& FolderDropTargets() const { return fFolderDropTargets; }
    void SetFolderDropTargets(TFolderDropTargetFactory pFactory)
    {
        fFolderDropTargets = std::move(pFactory);
    }
    INetwork* Network() override { return &fNetwork; }
    // Installed by the user interface at start-up and removed before it goes.
    IDialogs* Dialogs() override
    {
        // The lock covers only reading the pointer; the raw pointer returned stays usable only
        // while that shared_ptr is still held in fDialogs.
        const std::lock_guard lock(fDialogsLock);
        return fDialogs.get();
    }
    void SetDialogs(std::shared_ptr<IDialogs> pDialogs) override
    {
        const std::lock_guard lock(fDialogsLock);
        fDialogs = std::move(pDialogs);
    }
    IIcons& Icons() override { return fIcons; }
    IClipboard& Clipboard() override { return fClipboard; }
    IRegistry& Registry() override { return fRegistry; }
    IViewState& ViewState() override { return fViewState; }
    IImageFactory* ImageFactory() override { return &fImageFactory; }
    IPreviewHandlerFactory* Previews() override { return fPreviews.get(); }
    void SetPreviews(std::unique_ptr<IPreviewHandlerFactory> pFactory)
    {
        // Classes() is read before the move empties pFactory; a null factory publishes an empty
        // class list, so the registry names no previewers.
        fRegistry.SetPreviewHandlerClasses(pFactory ? pFactory->Classes()
                                                    : std::vector<PreviewHandlerClass>{});
        fPreviews = std::move(pFactory);
    }
    // Made on first use: it runs a reader thread of its own.
    IChangeNotify* ChangeNotify() override
    {
        // call_once builds the service once even when threads race here; storing the pointer into
        // fChangeNotifyMade lets ExistingChangeNotify read it without touching the once_flag.
        std::call_once(fChangeNotifyOnce, [this] {
            fChangeNotify = std::make_unique<TLinuxChangeNotify>(fNamespace, fDebug);
            fChangeNotifyMade.store(fChangeNotify.get());
        });
        return fChangeNotify.get();
    }
    // The service when someone has asked for it, without making it.
    IChangeNotify* ExistingChangeNotify() const { return fChangeNotifyMade.load(); }

private:
    std::unique_ptr<IDragDrop> fDragDrop;
    TFolderDropTargetFactory fFolderDropTargets; // set at start-up only
    TLinuxInfo fInfo;
    TLinuxNamespace fNamespace;
    TLinuxKnownFolders fKnownFolders;
    TLinuxFileSystem fFileSystem;
    std::unique_ptr<IFileOps> fFileOps = CreateLinuxFileOps();
    std::unique_ptr<IArchives> fArchives = CreateLinuxArchives();
    TLinuxDebug fDebug;
    TLinuxExec fExec;
    TLinuxIcons fIcons;
    // Remote files on the clipboard are pasted from their GVfs paths, as drops are.
    TLinuxClipboard fClipboard{&GvfsUriMapper};
    TLinuxRegistry fRegistry{&fDebug};
    TLinuxViewState fViewState{fNamespace};
    TLinuxImageFactory fImageFactory{fNamespace, fIcons};
    std::unique_ptr<IPreviewHandlerFactory> fPreviews; // set at start-up only
    std::once_flag fChangeNotifyOnce;
    std::unique_ptr<TLinuxChangeNotify> fChangeNotify; // set once under fChangeNotifyOnce
    // Null until ChangeNotify() first runs, then the same object as fChangeNotify; atomic so const
    // readers on other threads may check it without creating the service.
    std::atomic<IChangeNotify*> fChangeNotifyMade{nullptr};
    std::mutex fDialogsLock;
    std::shared_ptr<IDialogs> fDialogs; // guarded by fDialogsLock
    TLinuxNetwork fNetwork;
};

} // namespace

bool InstallPreviewHandlers(IPlatform& pPlatform, std::unique_ptr<IPreviewHandlerFactory> pFactory)
{
    auto* platform = dynamic_cast<TLinuxPlatform*>(&pPlatform);
    if (!platform)
        return false;
    platform->SetPreviews(std::move(pFactory));
    return true;
}

void AnnounceChange(std::uint32_t pEvent, const std::string& pPath, bool pFolder,
                    const std::string& pNewPath)
{
    if (!HasPlatform())
        return;
    const auto* platform = dynamic_cast<const TLinuxPlatform*>(&Platform());
    // With no watcher service yet the announcement is dropped, so announcing never starts the
    // reader thread.
    IChangeNotify* service = platform ? platform->ExistingChangeNotify() : nullptr;
    if (!service)
        return;
    IdListBytes list1;
    if (ParseAbsolutePath(pPath, list1, true, pFolder) != S_OK)
        return;
    IdListBytes list2;
    // A path that fails to parse drops the whole announcement, for the old path and for the new
    // one alike.
    if (!pNewPath.empty() && ParseAbsolutePath(pNewPath, list2, true, pFolder) != S_OK)
        return;
    const IdSpan span1(list1);
    // span2 falls back to list1 only so that it can be built; it is passed only for a two-path
    // change such as a rename, and a deletion with an empty pNewPath passes null.
    const IdSpan span2(list2.empty() ? list1 : list2);
    service->Notify(pEvent, shcnf::IDLIST | shcnf::FLUSH, &span1, list2.empty() ? nullptr : &span2);
}

bool SetDragDrop(IPlatform& pPlatform, std::unique_ptr<IDragDrop> pService)
{
    auto* platform = dynamic_cast<TLinuxPlatform*>(&pPlatform);
    if (!platform)
        return false;
    platform->SetDragDrop(std::move(pService));
    return true;
}

bool SetFolderDropTargets(IPlatform& pPlatform, TFolderDropTargetFactory pFactory)
{
    auto* platform = dynamic_cast<TLinuxPlatform*>(&pPlatform);
    if (!platform)
        return false;
    platform->SetFolderDropTargets(std::move(pFactory));
    return true;
}

HResult MakeFolderDropTarget(const std::string& pFolder, WindowRef pOwner,
                             std::shared_ptr<IDropTarget>& pTarget)
{
    // Cleared first, so every failure return leaves pTarget empty.
    pTarget.reset();
    const auto* platform =
        HasPlatform() ? dynamic_cast<const TLinuxPlatform*>(&Platform()) : nullptr;
    if (!platform || !platform->FolderDropTargets())
        return E_NOINTERFACE;
    pTarget = platform->FolderDropTargets()(DecodeFileName(pFolder), pOwner);
    // E_NOINTERFACE also covers a factory that returned no target for this folder.
    return pTarget ? S_OK : E_NOINTERFACE;
}

// Nothing is started here; Startup() must be called to begin network reconnection.
std::unique_ptr<IPlatform> CreateLinuxPlatform()
{
    return std::make_unique<TLinuxPlatform>();
}

} // namespace kiv::pf::lnx
