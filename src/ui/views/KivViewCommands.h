#pragma once

// What the shell list and the folder tree share of their commands: the chords of their keys,
// the before-command check, the folder component that serves one showing of a menu, which
// commands touch the clipboard, the clipboard's files read before a paste moves them, and what
// the operation report says a command or a paste did.
//
// User-interface thread only (the clipboard is the window system's).

#include "core/base/KivShellTypes.h"
#include "core/controls/ShellControlHelper.h"
#include "core/idlist/ItemIdListCollection.h"
#include "ui/views/KivListViewTypes.h"

#include <QStringList>

#include <functional>
#include <memory>

class QKeyEvent;

namespace kiv {

class TWayfold;

// What a key means to a file view; each view does what it has of them.
enum class TViewChord
{
    vcNone,
    vcProperties,    // Alt+Enter
    vcOpen,          // Enter
    vcClearCutMarks, // Esc
    vcToggleCheck,   // Space
    vcBack,          // Alt+Left
    vcForward,       // Alt+Right
    vcUp,            // Alt+Up
    vcParent,        // Backspace
    vcDelete,        // Del
    vcDeleteForGood, // Shift+Del
    vcSelectAll,     // Ctrl+A
    vcCopy,          // Ctrl+C
    vcCut,           // Ctrl+X
    vcPaste,         // Ctrl+V
    vcRename,        // F2
    vcRefresh,       // F5
    vcMenu,          // Shift+F10, the menu key
    vcExpand,        // * (numpad or not): one level, never the view's recursive expansion
};
TViewChord ViewChordOf(const QKeyEvent& pEvent);
// The command a chord runs: Shift+Del's delete keeps no undo.
TShellCommand ChordCommand(TShellAction pAction, TViewChord pChord);

// The before-command check of a view's command: the cut marks go before a clipboard command
// (pRemoveCutMarks), then the folder component decides.
void CheckViewCommand(TWayfold& pFolder, TBeforeCommandEventArgs& pArgs,
                      const std::function<void()>& pRemoveCutMarks);

// The copy of a view's folder component that serves one showing of a menu of its items: the
// view's options, asynchronous operations only while notifications show their results, no
// rename handler (the view sets its own).
std::unique_ptr<TWayfold> MenuFolderOf(const TWayfold& pSource, bool pReadOnly,
                                       bool pAutomaticRefresh, bool pShowOnTop);

// A collection of one item, for the commands that run on collections.
IItemIdListCollectionPtr OneItem(const IItemIdListPtr& pItem);

// Whether pVerb is pName; verbs compare without case ("NewFolder", "newfolder").
bool IsVerb(const QString& pVerb, const char* pName);

// Copy, cut and paste: the cut marks of the control go before them.
bool IsClipboardCommand(TShellAction pAction);

// The files on the clipboard and whether they were cut. Read before a paste: a paste of cut
// files lets the clipboard go, and the files are gone from their place afterwards.
struct TClipboardTransfer
{
    QStringList Files;
    bool Move = false;
};
TClipboardTransfer ReadClipboardTransfer();

// What the operation report says a command did (0: nothing to report).
TKivShellOperations OperationsOf(TShellAction pAction);

// What a paste of pTransfer did: a move when the files were cut (the drop effect the clipboard
// carried), else a copy; 0 when there were no files to report.
TKivShellOperations PasteOperations(const TClipboardTransfer& pTransfer);

} // namespace kiv
