/*
 * Maps key events to view chords and chords to shell commands, and holds the stateless helpers
 * both file views use around a command: the before-command check, the per-menu copy of the folder
 * component, verb matching, and the bits the operation report gets for a command or a paste. The
 * clipboard transfer has to be read before the paste runs, because PasteOperations works only from
 * what was read.
 */
#include "ui/views/KivViewCommands.h"

#include "core/folder/Wayfold.h"

#include <QKeyEvent>

namespace kiv {

TViewChord ViewChordOf(const QKeyEvent& pEvent)
{
    using C = TViewChord;
    // Only Shift, Ctrl and Alt count, so a keypad flag never stops a match. Each branch below
    // needs exactly its own modifiers, so Ctrl+Shift+C, for example, gives vcNone.
    const Qt::KeyboardModifiers modifiers =
        pEvent.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = pEvent.key();
    // The asterisk is tested first and allows Shift, so a shifted key and the numpad key both
    // expand. Ctrl or Alt rule it out.
    if (key == Qt::Key_Asterisk && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return C::vcExpand;
    if (modifiers == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return C::vcOpen;
        case Qt::Key_Escape:
            return C::vcClearCutMarks;
        case Qt::Key_Space:
            return C::vcToggleCheck;
        case Qt::Key_Backspace:
            return C::vcParent;
        case Qt::Key_Delete:
            return C::vcDelete;
        case Qt::Key_F2:
            return C::vcRename;
        case Qt::Key_F5:
            return C::vcRefresh;
        case Qt::Key_Menu:
            return C::vcMenu;
        default:
            return C::vcNone;
        }
    }
    if (modifiers == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return C::vcProperties;
        case Qt::Key_Left:
            return C::vcBack;
        case Qt::Key_Right:
            return C::vcForward;
        case Qt::Key_Up:
            return C::vcUp;
        default:
            return C::vcNone;
        }
    }
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_A:
            return C::vcSelectAll;
        case Qt::Key_C:
            return C::vcCopy;
        case Qt::Key_X:
            return C::vcCut;
        case Qt::Key_V:
            return C::vcPaste;
        default:
            return C::vcNone;
        }
    }
    // Other Shift chords fall through to vcNone.
    if (modifiers == Qt::ShiftModifier) {
        if (key == Qt::Key_Delete)
            return C::vcDeleteForGood;
        if (key == Qt::Key_F10)
            return C::vcMenu;
    }
    return C::vcNone;
}

TShellCommand ChordCommand(TShellAction pAction, TViewChord pChord)
{
    TShellCommand command(pAction);
    // Only this chord changes the command. Any other chord keeps the options the command was built
    // with.
    if (pChord == TViewChord::vcDeleteForGood)
        command.OperationOptions.Exclude(TOperationOption::soAllowUndo);
    return command;
}

void CheckViewCommand(TWayfold& pFolder, TBeforeCommandEventArgs& pArgs,
                      const std::function<void()>& pRemoveCutMarks)
{
    // The cut marks go even when the folder component then cancels the command.
    if (IsClipboardCommand(pArgs.Command.Command()))
        pRemoveCutMarks();
    // A true answer leaves Cancel as it was, so a cancel set earlier by another handler stays.
    if (!pFolder.BeforeInvokeCommand(pArgs))
        pArgs.Cancel = true;
}

std::unique_ptr<TWayfold> MenuFolderOf(const TWayfold& pSource, bool pReadOnly,
                                       bool pAutomaticRefresh, bool pShowOnTop)
{
    // Only the copy is changed, so the view's own component keeps its options and rename handler
    // while the menu shows.
    std::unique_ptr<TWayfold> folder = TWayfold::CreateCopy(pSource);
    folder->SetReadOnly(pReadOnly);
    folder->SetAsyncContextMenuOperations(pAutomaticRefresh);
    folder->SetShowContextMenuOnTop(pShowOnTop);
    folder->OnRename = nullptr;
    return folder;
}

IItemIdListCollectionPtr OneItem(const IItemIdListPtr& pItem)
{
    auto items = TItemIdListCollection::Create();
    items->Add(pItem);
    return items;
}

bool IsVerb(const QString& pVerb, const char* pName)
{
    return pVerb.compare(QLatin1String(pName), Qt::CaseInsensitive) == 0;
}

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
        // The copy-or-move part of a paste comes from PasteOperations, which knows the clipboard's
        // drop effect.
        return sop::Paste | sop::Add;
    case TShellAction::saDelete:
    case TShellAction::saDeleteNoUndo:
        // Both delete actions report the same bits; whether undo was kept is not reported.
        return sop::Delete | sop::Remove;
    default:
        return 0;
    }
}

TKivShellOperations PasteOperations(const TClipboardTransfer& pTransfer)
{
    if (pTransfer.Files.isEmpty())
        return 0;
    // Cut files give Move|Paste|Add, copied files Copy|Paste|Add.
    return (pTransfer.Move ? sop::Move : sop::Copy) | sop::Paste | sop::Add;
}

} // namespace kiv
