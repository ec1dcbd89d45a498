#pragma once

#include "core/platform/IPlatform.h"
#include "core/platform/WindowRef.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kiv::pf {
class IDragDrop;
class IDropTarget;
}

namespace kiv::pf::lnx {

// The platform the program runs on here.
std::unique_ptr<IPlatform> CreateLinuxPlatform();

// Gives a Linux platform its drag-and-drop service, which needs Qt Widgets and so comes from the
// application (CreateWidgetDragDrop in LinuxDragDrop.h); null takes it away again, before the
// application object goes. False when pPlatform is no Linux platform.
bool SetDragDrop(IPlatform& pPlatform, std::unique_ptr<IDragDrop> pService);

// Makes the drop target of the file-system folder pFolder, its transfers owned by pOwner.
using TFolderDropTargetFactory =
    std::function<std::shared_ptr<IDropTarget>(const QString& pFolder, WindowRef pOwner)>;
// Lets the folders of a Linux platform hand out drop targets. They ask with a menu after a
// right-button drag, which needs Qt Widgets, so the factory comes from the application
// (TLinuxFolderDropTarget::Create in LinuxFolderDropTarget.h) like the drag-and-drop service;
// without one folders take no drops. Set at start-up, before any folder is asked; empty takes it
// away. False when pPlatform is no Linux platform.
bool SetFolderDropTargets(IPlatform& pPlatform, TFolderDropTargetFactory pFactory);
// The drop target of the folder pFolder from the installed platform's factory; E_NOINTERFACE
// when it has none.
HResult MakeFolderDropTarget(const std::string& pFolder, WindowRef pOwner,
                             std::shared_ptr<IDropTarget>& pTarget);
// Installs the preview handlers (made by the user-interface library) into a platform made by
// CreateLinuxPlatform: IPlatform::Previews() answers them and the registry publishes their
// classes. Call at start-up, before other threads use the platform. False (and pFactory dropped)
// for another kind of platform.
bool InstallPreviewHandlers(IPlatform& pPlatform, std::unique_ptr<IPreviewHandlerFactory> pFactory);

// Announces a change this process made itself (shell level: renames, new folders, copies,
// deletions) to the watchers of the installed Linux platform, so it shows at once even where
// the file system reports nothing (network mounts). Does nothing while nobody watches.
void AnnounceChange(std::uint32_t pEvent, const std::string& pPath, bool pFolder,
                    const std::string& pNewPath = {});

} // namespace kiv::pf::lnx
