#pragma once

// What the shell list and the folder tree share of their commands: which commands touch the
// clipboard, the clipboard's files read before a paste moves them, and what the operation report
// says a command or a paste did.
//
// User-interface thread only (the clipboard is the window system's).

#include "core/base/KivShellTypes.h"
#include "ui/views/KivListViewTypes.h"

#include <QStringList>

namespace kiv {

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
