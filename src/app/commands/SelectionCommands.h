#pragma once

// The main window's commands on the items selected in its list and tree. For now: the items a
// drag from the list or the tree carries.
//
// User-interface thread only.

#include "core/base/KivShellTypes.h"

#include <Qt>

namespace kiv {
class IItemIdListCollection;
class TKivDragFiles;
class TKivShellList;
class TKivShellTree;
} // namespace kiv

class TSelectionCommands
{
public:
    // The list and the tree outlive this object (the window owns all three).
    TSelectionCommands(kiv::TKivShellList& pList, kiv::TKivShellTree& pTree);

    // A drag starts from the list: its selected items, in the list's order, by their absolute
    // lists (the same items, ZIP entries too, with no path parsed again).
    void KivDragFiles1BeginOleDrag(kiv::TKivDragFiles& pSender, Qt::MouseButton pMouseButton,
                                   kiv::IItemIdListCollection& pFiles,
                                   kiv::TKivDropEffect& pKivDragEffect);
    // A drag starts from the tree: its selected folder.
    void KivDragFiles2BeginOleDrag(kiv::TKivDragFiles& pSender, Qt::MouseButton pMouseButton,
                                   kiv::IItemIdListCollection& pFiles,
                                   kiv::TKivDropEffect& pKivDragEffect);

private:
    kiv::TKivShellList& fList;
    kiv::TKivShellTree& fTree;
};
