// What the shell list does with its items and its folder: commands on the selection and on the
// folder, going up, new folders, the keys, the context menus, and the marks of cut items.

#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ThreadingHooks.h"
#include "ui/controls/ShellContextMenu.h"
#include "ui/views/KivBackgroundContextMenu.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivViewCommands.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include <optional>

namespace kiv {

namespace {

// Collects each item's Path() in the collection's order, one entry per item; an empty collection
// gives an empty list. These lists are what OperationCompleted reports as the files touched.
QStringList PathsOf(const IItemIdListCollection& pItems)
{
    QStringList paths;
    paths.reserve(pItems.Count());
    for (const IItemIdListPtr& item : pItems)
        paths << item->Path();
    return paths;
}

} // namespace

// ---- commands on the selection and on the folder -------------------------------------------------

void TKivShellList::InvokeDefaultOnSelected()
{
    // Goes through the same path as any call-sourced command, so a refusal or an empty selection
    // is silently dropped here.
    InvokeCommandOnSelected(TShellCommand(TShellAction::saDefault));
}

// Commands from outside always carry TCommandSource::Call, which BeforeCommand handlers see in
// their args; the key path uses TCommandSource::Keyboard instead.
bool TKivShellList::InvokeCommandOnSelected(const TShellCommand& pCommand)
{
    return RunOnSelected(pCommand, TCommandSource::Call);
}

bool TKivShellList::InvokeCommandOnFolder(const TShellCommand& pCommand)
{
    return RunOnFolder(pCommand, TCommandSource::Call);
}

// Flattens every selection range into row numbers, then sorts and drops duplicates. Overlapping
// ranges such as rows 2–4 and 3–5 give 2,3,4,5, each once and in ascending order.
std::vector<int> TKivShellList::SelectedRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : SelectionModel().selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The parent folder's row and rows without an item id list are skipped, so the result can be empty
// with rows selected, e.g. when only ".." is selected.
IItemIdListCollectionPtr TKivShellList::SelectedItems() const
{
    auto items = TItemIdListCollection::Create();
    for (const int row : SelectedRows()) {
        if (IsParentFolderRow(row))
            continue;
        if (const IItemIdListPtr item = ItemIdListOf(row))
            items->Add(item);
    }
    return items;
}

void TKivShellList::BeforeCommand(TBeforeCommandEventArgs& pArgs)
{
    // Passes fWayfold and the event args to CheckViewCommand along with a callback that clears
    // this list's cut marks; whether and when that callback runs is up to CheckViewCommand.
    CheckViewCommand(*fWayfold, pArgs, [this] { RemoveCutMarks(); });
}

bool TKivShellList::AllowCommand(const TShellCommand& pCommand, TCommandSource pSource,
                                 const IItemIdListCollectionPtr& pItems)
{
    // Lets the helper raise BeforeCommand with the command, source and items and returns its
    // verdict; RunOnSelected, RunOnFolder, OpenInPlace and GoUp each need true here before acting.
    return TShellControlHelper::DoBeforeShellCommand(
        [this](TBeforeCommandEventArgs& pArgs) { BeforeCommand(pArgs); }, pCommand, pSource,
        pItems);
}

bool TKivShellList::RunOnSelected(const TShellCommand& pCommand, TCommandSource pSource)
{
    const int count = SelectedCount();
    if (count == 0)
        return false;
    // With only the ".." row selected, the default action goes up and every other command is
    // consumed with true without reaching the shell, e.g. Del on ".." returns true and deletes
    // nothing.
    if (count == 1 && IsParentFolderRow(FirstSelectedRow())) {
        if (pCommand.Command() == TShellAction::saDefault)
            GoUp();
        return true;
    }
    const TShellAction action = pCommand.Command();
    // The fast clipboard path skips AllowCommand, so it is taken only for a plain copy or cut with
    // no destination and no before-command handler set; nullopt from it falls through to the
    // shell's own copy or cut.
    if ((action == TShellAction::saCopy || action == TShellAction::saCut) &&
        pCommand.Destination.isEmpty() && !fWayfold->OnBeforeCommand &&
        !fWayfold->OnBeforeShellCommand)
        if (const std::optional<bool> done = PutSelectionOnClipboard(action == TShellAction::saCut))
            return *done;
    const IItemIdListCollectionPtr items = SelectedItems();
    // A selection with no usable items, or a refused command, returns false before anything runs.
    if (items->Count() == 0 || !AllowCommand(pCommand, pSource, items))
        return false;
    // Only a single item gets these shortcuts: rename goes to the list's in-place editor, and
    // default/open on a browsable item or a folder link navigates inside the list instead of
    // launching.
    if (items->Count() == 1) {
        if (action == TShellAction::saRename) {
            RenameSelected();
            return true;
        }
        if ((action == TShellAction::saDefault || action == TShellAction::saOpen) &&
            OpenInPlace(items->GetItem(0), pCommand, pSource))
            return true;
    }
    // OperationsOf gives the operations reported to OnOperation for this action; an empty value
    // means the action is not reported.
    const TKivShellOperations operations = OperationsOf(action);
    // Read before the paste: a paste of cut files lets the clipboard go.
    const QStringList pasted = action == TShellAction::saPaste && operations && OnOperation
                                   ? ReadClipboardTransfer().Files
                                   : QStringList();
    // A wayfold or not-supported error ends the command with false before any cut mark or report;
    // other exceptions propagate to the caller, where HandleKey catches those started by keys.
    try {
        items->InvokeCommand(pCommand);
    } catch (const EWayfoldError&) {
        return false;
    } catch (const ENotSupportedException&) {
        return false;
    }
    // Marks are set only after the shell accepted the cut.
    if (action == TShellAction::saCut)
        MarkSelectedCut();
    // A paste reports the files read from the clipboard before it ran; other actions report the
    // selected items' paths. The destination is always the current folder.
    if (operations && OnOperation)
        OperationCompleted(operations, action == TShellAction::saPaste ? pasted : PathsOf(*items),
                           Path());
    return true;
}

// Returns nullopt when the fast path cannot serve this selection, true once the files are on the
// clipboard, and false when there is nothing to put or the clipboard refused the data.
std::optional<bool> TKivShellList::PutSelectionOnClipboard(bool pCut)
{
    // The files of a folder on disk: their paths come straight from the rows, with no list made
    // per item (a cut of a hundred thousand files is one key press).
    QString folder = Path();
    // Without a folder path or a shell folder the rows cannot be turned into paths, so the shell's
    // own command is left to do it.
    if (folder.isEmpty() || !fShellFolder)
        return std::nullopt;
    // The slash is added once, so "/docs/w" and "/docs/w/" both give "/docs/w/a.txt".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QStringList paths;
    const std::vector<int> rows = SelectedRows();
    paths.reserve(static_cast<qsizetype>(rows.size()));
    for (const int row : rows) {
        const TKivCheckableListItem& item = Model().Item(row);
        if (IsParentRow(item))
            continue;
        const QString name = ParsingName(item);
        // A name that is empty or holds a slash cannot be joined to the folder path; the whole
        // fast path is given up rather than putting a partial list on the clipboard.
        if (name.isEmpty() || name.contains(u'/'))
            return std::nullopt;
        paths << folder + name;
    }
    // Only the parent row was selected: false, with nothing placed and existing cut marks kept.
    if (paths.isEmpty())
        return false;
    // Earlier marks go first, so after a new copy or cut no previously cut item stays marked.
    RemoveCutMarks();
    // The drop-files block carries the paths and the preferred drop effect tells a later paste to
    // move (cut) or copy.
    auto files = std::make_shared<pf::TDataObject>();
    files->SetData(pf::ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(paths));
    files->SetData(pf::ClipFormat::PreferredDropEffect,
                   pf::DropEffectToBytes(pCut ? pf::DROPEFFECT_MOVE : pf::DROPEFFECT_COPY));
    if (pf::Failed(pf::Platform().Clipboard().SetDataObject(files)))
        return false;
    // Marks are set only once the clipboard accepted the data.
    if (pCut)
        MarkSelectedCut();
    if (OnOperation)
        OperationCompleted(pCut ? sop::Cut : sop::Copy, paths, Path());
    return true;
}

bool TKivShellList::OpenInPlace(const IItemIdListPtr& pItem, const TShellCommand& pCommand,
                                TCommandSource pSource)
{
    // False tells RunOnSelected to let the shell open the item itself.
    if (!pItem)
        return false;
    // Items in the trash only open as what they are; elsewhere a folder (or an archive) is
    // browsed in the list itself.
    const bool inTrash = fWayfold->SpecialFolder() == TKivShellFolder::SF_BITBUCKET;
    // No further AllowCommand is needed here, since RunOnSelected already asked for this very
    // item.
    if (!inTrash && pItem->HasAttributes(pf::sfgao::BROWSABLE)) {
        SetFolderIdList(pItem);
        return true;
    }
    if (!pItem->HasAttributes(pf::sfgao::LINK))
        return false;
    // The link's target is used only when it exists, is valid, is not the link itself and is a
    // folder; it gets its own AllowCommand because handlers approved the link, not the folder it
    // leads to.
    const IItemIdListPtr target = pItem->LinkTarget();
    if (!target || target->IsInvalid() || target.get() == pItem.get() || !target->IsFolder())
        return false;
    if (!AllowCommand(pCommand, pSource, OneItem(target)))
        return false;
    SetFolderIdList(target);
    return true;
}

bool TKivShellList::RunOnFolder(const TShellCommand& pCommand, TCommandSource pSource)
{
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    // Without a valid folder id list there is nothing to run the command on.
    if (!folder || folder->IsInvalid())
        return false;
    if (!AllowCommand(pCommand, pSource, OneItem(folder)))
        return false;
    // The "NewFolder" verb, in any letter case, is handled by CreateDir with an empty name and
    // rename mode on, not by the shell.
    if (pCommand.VerbOrEmpty().compare(QLatin1String("NewFolder"), Qt::CaseInsensitive) == 0) {
        CreateDir(QString(), true);
        return true;
    }
    const bool paste = pCommand.Command() == TShellAction::saPaste;
    // Read first: a paste of cut files moves them, and the clipboard lets them go.
    const TClipboardTransfer transfer = paste ? ReadClipboardTransfer() : TClipboardTransfer();
    // Only the two known error types turn into false; anything else propagates.
    bool done = true;
    try {
        folder->InvokeCommand(pCommand);
    } catch (const EWayfoldError&) {
        done = false;
    } catch (const ENotSupportedException&) {
        done = false;
    }
    if (done && paste)
        ReportPaste(transfer.Files, transfer.Move, Path());
    // The platform's own notifications may come late or not at all: a smart refresh follows.
    fUpdateTimer.start();
    return done;
}

void TKivShellList::ReportPaste(const QStringList& pFiles, bool pMoved, const QString& pDestination)
{
    // PasteOperations decides from the file list and the move flag what to report; nothing is
    // reported when that is empty or no handler is set.
    const TKivShellOperations operations = PasteOperations({pFiles, pMoved});
    if (!operations || !OnOperation)
        return;
    OperationCompleted(operations, pFiles, pDestination);
}

// ---- going up and new folders -------------------------------------------------------------------

bool TKivShellList::GoUp()
{
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    // Depth 0 is the root: there is no way up.
    if (!folder || folder->Depth() == 0)
        return false;
    const IItemIdListPtr parent = folder->GetParent();
    if (!parent || parent->IsInvalid())
        return false;
    if (!AllowCommand(TShellCommand(TShellAction::saGoUp), TCommandSource::Call,
                      OneItem(parent)))
        return false;
    // A shell link can veto the move to the parent.
    if (GetShellLink() && !GetShellLink()->CanNavigate(this, parent))
        return false;
    SetFolderIdList(parent);
    // The name of the folder just left picks its row in the parent: leaving /docs/w selects "w" in
    // /docs.
    const QString left = folder->Name();
    // An existing row is selected at once; while the parent is still listing, the name is
    // remembered as selection, current and top row; otherwise nothing is selected.
    if (const int row = FindRow(left); row >= 0) {
        SelectRow(row);
    } else if (fFilling) {
        // The parent is still being listed: the folder left is selected when its row comes.
        fRememberedSelection = {left};
        fRememberedCurrent = left;
        fRememberedTop = left;
    }
    return true;
}

void TKivShellList::CreateDir(const QString& pName, bool pEditMode)
{
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    if (!folder)
        return;
    // Errors from creating the folder are shown through ShowPathError and not thrown on.
    try {
        const IItemIdListPtr created = folder->CreateNewFolder(pName);
        // The selection is cleared so the rename that follows applies only to the new folder.
        SelectionModel().clearSelection();
        if (pEditMode)
            EditNewItem(created);
    } catch (const EWayfoldError& error) {
        ShowPathError(error);
    }
}

void TKivShellList::EditNewItem(const IItemIdListPtr& pItem)
{
    if (!pItem || pItem->IsInvalid())
        return;
    // The item made just now, found by its name as the folder spells it: never another item
    // whose name differs only in case.
    if (fFilling) {
        // While listing, only the name is stored in fEditWhenListed; this method returns without
        // renaming.
        fEditWhenListed = pItem->Name();
        return;
    }
    // Pending created rows are flushed first so FindRow sees them.
    FlushCreated();
    int row = FindRow(pItem);
    if (row < 0) {
        // Its notification is still on the way: the row comes now, and the notification finds it.
        ApplyChange(pItem);
        FlushCreated();
        row = FindRow(pItem);
    }
    // A row still not found is -1, which EditRowNow ignores.
    EditRowNow(row);
}

void TKivShellList::EditRowNow(int pRow)
{
    if (pRow < 0)
        return;
    // The order matters: RenameSelected acts on the selection, so it must hold just this row,
    // scrolled into view, first.
    SelectionModel().clearSelection();
    SelectRow(pRow);
    ActiveView().scrollTo(Model().index(pRow, 0));
    RenameSelected();
}

// ---- cut marks ------------------------------------------------------------------------------------

void TKivShellList::MarkSelectedCut()
{
    // The parent row and rows already marked are skipped, so fCutMarks counts each marked row
    // once.
    for (const int row : SelectedRows()) {
        if (IsParentFolderRow(row))
            continue;
        TKivCheckableListItem& item = Model().Item(row);
        if (item.Has(sit::CutMark))
            continue;
        item.Set(sit::CutMark, true);
        Model().ItemChanged(item);
        // The count also lets RemoveCutMarks skip its scan of every row when it is zero.
        ++fCutMarks;
    }
}

void TKivShellList::RemoveCutMarks()
{
    // Every row is scanned, since marked rows need not be selected any more.
    if (fCutMarks == 0)
        return;
    fCutMarks = 0;
    for (int row = 0; row < Model().Count(); ++row) {
        TKivCheckableListItem& item = Model().Item(row);
        if (!item.Has(sit::CutMark))
            continue;
        item.Set(sit::CutMark, false);
        Model().ItemChanged(item);
    }
}

// fSettingClipboard is true while this list itself sets the clipboard (Ctrl+C, Ctrl+X, the context
// menu), so its own change keeps the marks it is about to make.
void TKivShellList::ClipboardChanged()
{
    // Another program (or another control) took the clipboard: what was cut here stays.
    if (!fSettingClipboard)
        RemoveCutMarks();
}

// ---- keys -----------------------------------------------------------------------------------------

bool TKivShellList::HandleKey(QKeyEvent& pEvent)
{
    // While a rename editor is open, keys are left to the editor.
    if (IsEditing())
        return false;
    bool handled = false;
    try {
        // An exception from a key command is passed to threading::HandleException and the key
        // counts as handled, so the base view does not act on it too.
        handled = CommandKey(pEvent);
    } catch (...) {
        // What a key starts ends here: the application's handler hears of it.
        threading::HandleException(std::current_exception());
        return true;
    }
    // Chords not handled here go on to the base view.
    return handled || TKivBaseShellListView::HandleKey(pEvent);
}

bool TKivShellList::CommandKey(QKeyEvent& pEvent)
{
    // Returns whether the chord was consumed; false lets the base view handle the key.
    const TViewChord chord = ViewChordOf(pEvent);
    // onSelected always returns true whatever RunOnSelected reports, so a chord mapped to a
    // selection command is consumed even when refused or nothing is selected.
    const auto onSelected = [this, chord](TShellAction pAction) {
        RunOnSelected(ChordCommand(pAction, chord), TCommandSource::Keyboard);
        return true;
    };
    // The view's own change of the clipboard keeps the cut mark it makes.
    const auto settingClipboard = [this, &onSelected](TShellAction pAction) {
        // The rollback restores fSettingClipboard after the command, on an exception too.
        const QScopedValueRollback<bool> setting(fSettingClipboard, true);
        return onSelected(pAction);
    };
    using C = TViewChord;
    switch (chord) {
    case C::vcProperties:
        return onSelected(TShellAction::saProperties);
    case C::vcOpen:
        return onSelected(TShellAction::saDefault);
    case C::vcClearCutMarks:
        // Esc is consumed only when there are marks to clear; otherwise the base view gets it.
        if (!HasCutMarks())
            return false;
        RemoveCutMarks();
        return true;
    case C::vcBack:
        MoveInHistory(-1);
        return true;
    case C::vcForward:
        MoveInHistory(1);
        return true;
    case C::vcUp:
        GoUp();
        return true;
    case C::vcParent:
        // A link that hides the parent folder's row wants no way up by key either.
        if (!GetShellLink() || GetShellLink()->ShowParentFolderItem())
            GoUp();
        return true;
    case C::vcDelete:
    case C::vcDeleteForGood:
        // In a read-only list delete, cut and paste chords are still consumed but run nothing.
        if (!ReadOnly())
            onSelected(TShellAction::saDelete);
        return true;
    case C::vcSelectAll:
        SelectAll();
        return true;
    case C::vcCopy:
        return settingClipboard(TShellAction::saCopy);
    case C::vcCut:
        if (!ReadOnly())
            settingClipboard(TShellAction::saCut);
        return true;
    case C::vcPaste:
        if (!ReadOnly())
            RunOnFolder(TShellCommand(TShellAction::saPaste), TCommandSource::Keyboard);
        return true;
    case C::vcRename:
        if (SelectedCount() > 0)
            onSelected(TShellAction::saRename);
        return true;
    case C::vcRefresh:
        // A shell link, when set, does the refresh for the list.
        if (GetShellLink())
            GetShellLink()->Refresh(this, TRefreshLevel::rfFull, nullptr);
        else
            FullRefresh();
        return true;
    case C::vcMenu:
        if (fShellContextMenu)
            ShowMenuFromKeyboard();
        return true;
    default:
        return false;
    }
}

// ---- context menus --------------------------------------------------------------------------------

void TKivShellList::contextMenuEvent(QContextMenuEvent* pEvent)
{
    // The event is accepted first, so it goes no further even when nothing is shown.
    pEvent->accept();
    if (IsEditing())
        return;
    // The menu key shows the selection's menu, or the background menu when nothing is selected.
    if (pEvent->reason() == QContextMenuEvent::Keyboard) {
        if (fShellContextMenu)
            ShowMenuFromKeyboard();
        return;
    }
    QAbstractItemView& view = ActiveView();
    const QPoint inViewport = view.viewport()->mapFromGlobal(pEvent->globalPos());
    const QModelIndex index = view.indexAt(inViewport);
    // A click on a selected item shows the item menu; a click on empty space or on an unselected
    // item shows the background menu, without changing the selection.
    if (index.isValid() && IsItemSelected(index.row())) {
        if (fShellContextMenu || fPopupMenu)
            ShowContextMenu(pEvent->globalPos());
    } else {
        ShowBackgroundMenu(pEvent->globalPos());
    }
}

void TKivShellList::ShowMenuFromKeyboard()
{
    QAbstractItemView& view = ActiveView();
    // With no selection the background menu opens at the viewport's top-left corner.
    if (SelectedCount() == 0) {
        ShowBackgroundMenu(view.viewport()->mapToGlobal(QPoint(0, 0)));
        return;
    }
    // The menu is anchored at the bottom-right of the current row when it is selected, otherwise
    // at the first selected row, scrolled into view first.
    QModelIndex current = view.currentIndex();
    if (!current.isValid() || !IsItemSelected(current.row()))
        current = Model().index(FirstSelectedRow(), 0);
    view.scrollTo(current);
    const QRect rect = view.visualRect(current);
    ShowContextMenu(view.viewport()->mapToGlobal(rect.bottomRight()));
}

// Returns the verb the menu ran: empty when there are no items, when OnContextPopup handled it, or
// on a wayfold error.
QString TKivShellList::ShowContextMenu(const QPoint& pScreenPoint)
{
    const IItemIdListCollectionPtr items = SelectedItems();
    if (items->Count() == 0)
        return {};
    // OnContextPopup can set handled to replace the shell menu entirely.
    if (OnContextPopup) {
        bool handled = false;
        OnContextPopup(*this, pScreenPoint, handled);
        if (handled)
            return {};
    }
    // A copy of the folder component serves the menu: the list's own goes on listing meanwhile.
    std::unique_ptr<TWayfold> folder =
        MenuFolderOf(*fWayfold, ReadOnly(), fAutomaticRefresh, ShowContextMenuOnTop());
    // One item is set as the menu folder's absolute item; several go into its MultiObjects.
    if (items->Count() == 1)
        folder->SetAbsoluteItemIdList(items->GetItem(0));
    else
        folder->MultiObjects().Add(*items);
    if (!ReadOnly())
        folder->OnRename = [this](TWayfold&) { RenameSelected(); };
    const QStringList selectedPaths = PathsOf(*items);
    // The first selected row's caption names the paste target: with "sub" selected, a paste is
    // reported into "/docs/w/sub".
    const QString firstCaption = Model().index(FirstSelectedRow(), 0).data().toString();
    // Read only when a paste is about to run (the cut files are gone afterwards): reading
    // another program's clipboard for every menu would wait on that program.
    TClipboardTransfer transfer;
    QString verb;
    {
        TShellContextMenu menu(*folder, this);
        // Runs the list's own check, then reads the clipboard only for a paste that was not
        // cancelled, before the paste can consume cut files.
        const TBeforeCommandFunc before = [this, &transfer](TBeforeCommandEventArgs& pArgs) {
            BeforeCommand(pArgs);
            if (!pArgs.Cancel && pArgs.Command.Command() == TShellAction::saPaste)
                transfer = ReadClipboardTransfer();
        };
        // fSettingClipboard stays true for the whole menu so a cut chosen from it keeps the marks
        // made afterwards; it is reset on the error path as well.
        fSettingClipboard = true;
        try {
            // Without fShellContextMenu no menu runs and the verb stays empty.
            verb = fShellContextMenu
                       ? menu.Exec(pScreenPoint, fPopupMenu, nullptr, before)
                       : QString();
        } catch (const EWayfoldError&) {
            fSettingClipboard = false;
            SmartRefresh();
            return {};
        }
        fSettingClipboard = false;
    }
    // The menu's error verb triggers a refresh and is returned as is.
    if (verb == QLatin1String(TShellContextMenu::kErrorVerb)) {
        SmartRefresh();
        return verb;
    }
    // Verbs are compared in any letter case: delete reports the paths gathered before the menu
    // ran, undelete starts the refresh timer, paste reports the transfer read in before, cut marks
    // the selection.
    if (verb.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0) {
        OperationCompleted(sop::Delete | sop::Remove, selectedPaths, Path());
    } else if (verb.compare(QLatin1String("undelete"), Qt::CaseInsensitive) == 0) {
        fUpdateTimer.start();
    } else if (verb.compare(QLatin1String("paste"), Qt::CaseInsensitive) == 0) {
        ReportPaste(transfer.Files, transfer.Move,
                    QDir(Path()).filePath(firstCaption));
    } else if (verb.compare(QLatin1String("cut"), Qt::CaseInsensitive) == 0) {
        MarkSelectedCut();
    }
    return verb;
}

bool TKivShellList::ShowBackgroundMenu(const QPoint& pScreenPoint)
{
    // A custom background popup takes precedence; without a shell menu nothing is shown. The
    // background menu is built once and reused, and the result is always true.
    if (fBackgroundPopupMenu) {
        fBackgroundPopupMenu->exec(pScreenPoint);
        return true;
    }
    if (!fShellContextMenu)
        return true;
    if (!fBackgroundMenu)
        fBackgroundMenu = std::make_unique<TKivBackgroundContextMenu>(*this);
    fBackgroundMenu->Popup(pScreenPoint);
    return true;
}

} // namespace kiv
