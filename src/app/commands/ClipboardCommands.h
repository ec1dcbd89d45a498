#pragma once

// The window's clipboard commands on files, behind the clipboard button (tbtnClipB): a left press
// pastes the files on the clipboard into the tree's folder, a right press copies the list's
// selected files there. Neither reports anything: the engine's own dialogs ask about conflicts
// and show the progress of a paste, and a command with nothing to do does nothing.
//
// User-interface thread only.

#include "core/platform/IDataObject.h"

#include <QStringList>

class QWidget;

namespace kiv {
class TKivShellList;
class TKivShellTree;
} // namespace kiv

class TClipboardCommands
{
public:
    // The list, the tree and the window outlive this object (the window owns all three). The
    // window owns the engine's dialogs of a paste.
    TClipboardCommands(kiv::TKivShellList& pList, kiv::TKivShellTree& pTree, QWidget& pWindow);

    // Copies the files on the clipboard into the tree's folder with the engine (allowing undo,
    // asking about conflicts). Files another program cut are copied too, never moved. Nothing
    // happens when the clipboard holds no files or the tree's folder has no file-system path.
    // Returns when the copy has ended; events are served meanwhile.
    void Paste();
    // Puts the full paths of the list's selected files on the clipboard, as copied. Nothing
    // happens when none is selected or none has a file-system path.
    void CopySelected();

    // The paths a paste copies: pData's dropped files, each whole (empty when it has none).
    static QStringList PastedFiles(kiv::pf::IDataObject& pData);
    // What CopySelected puts on the clipboard: only the dropped-files block, which receivers
    // read as copied (no drop effect says "cut").
    static kiv::pf::IDataObjectPtr CopiedFiles(const QStringList& pPaths);
    // The file-system paths of the list's selected items, in the list's order: the parent
    // folder's row and items without a path (ZIP entries, virtual items) are left out.
    static QStringList SelectedPaths(const kiv::TKivShellList& pList);

private:
    kiv::TKivShellList& fList;
    kiv::TKivShellTree& fTree;
    QWidget& fWindow;
};
