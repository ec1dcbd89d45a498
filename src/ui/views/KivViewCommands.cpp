#include "ui/views/KivViewCommands.h"

#include "core/controls/ShellControlHelper.h"

namespace kiv {

bool IsClipboardCommand(TShellAction pAction)
{
    return pAction == TShellAction::saCopy || pAction == TShellAction::saCut ||
           pAction == TShellAction::saPaste;
}

TClipboardTransfer ReadClipboardTransfer()
{
    TClipboardTransfer transfer;
    transfer.Files = TShellControlHelper::GetFilenamesFromClipboard(&transfer.Move);
    return transfer;
}

TKivShellOperations OperationsOf(TShellAction pAction)
{
    switch (pAction) {
    case TShellAction::saCopy:
        return sop::Copy;
    case TShellAction::saCut:
        return sop::Cut;
    case TShellAction::saPaste:
        return sop::Paste | sop::Add;
    case TShellAction::saDelete:
    case TShellAction::saDeleteNoUndo:
        return sop::Delete | sop::Remove;
    default:
        return 0;
    }
}

TKivShellOperations PasteOperations(const TClipboardTransfer& pTransfer)
{
    if (pTransfer.Files.isEmpty())
        return 0;
    return (pTransfer.Move ? sop::Move : sop::Copy) | sop::Paste | sop::Add;
}

} // namespace kiv
