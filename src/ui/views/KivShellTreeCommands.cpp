// What the folder tree does with its selected node: commands (through the folder component's
// before-command check), the keys, new folders, and the marks of nodes cut to the clipboard.

#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "ui/views/KivShellTree.h"
#include "ui/views/KivViewCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace kiv {

// ---- commands on the selected node --------------------------------------------------------------

bool TKivShellTree::InvokeCommandOnSelected(const TShellCommand& pCommand)
{
    KIV_ASSERT_UI_THREAD();
    // The Call source tells the before-command hook that the command came from code rather than
    // from a key or a menu.
    return RunOnSelected(pCommand, TCommandSource::Call);
}

void TKivShellTree::BeforeCommand(TBeforeCommandEventArgs& pArgs)
{
    // The callback lets the view-command check clear this tree's cut marks; CheckViewCommand
    // decides when it calls it.
    CheckViewCommand(*fWayfold, pArgs, [this] { RemoveCutMarks(); });
}

bool TKivShellTree::AllowCommand(const TShellCommand& pCommand, TCommandSource pSource,
                                 const IItemIdListPtr& pItem)
{
    // BeforeCommand is wrapped for the helper, whose result says whether the command may go on. A
    // hook that sets Cancel makes RunOnSelected return false before anything runs.
    return TShellControlHelper::DoBeforeShellCommand(
        [this](TBeforeCommandEventArgs& pArgs) { BeforeCommand(pArgs); }, pCommand, pSource, pItem);
}

bool TKivShellTree::RunOnSelected(const TShellCommand& pCommand, TCommandSource pSource)
{
    TKivShellTreeNode* node = Selected();
    const IItemIdListPtr list = node ? node->AbsoluteItemIdList() : nullptr;
    // With no selected node, or a node without an id list, the hook is never asked and nothing
    // runs.
    if (!list || !AllowCommand(pCommand, pSource, list))
        return false;
    // The NewFolder verb never reaches the platform: an unnamed folder is made in the selected
    // node and its name editor is opened.
    if (IsVerb(pCommand.VerbOrEmpty(), "NewFolder")) {
        CreateDirIn(list, QString(), true);
        return true;
    }
    const TShellAction action = pCommand.Command();
    // A rename opens the tree's own editor instead of invoking a platform command.
    if (action == TShellAction::saRename)
        return EditNode(*node);
    // Read first: a paste of cut files moves them, and the clipboard lets them go.
    const TClipboardTransfer pasted =
        action == TShellAction::saPaste ? ReadClipboardTransfer() : TClipboardTransfer();
    // A dialog of the platform's (a confirmation) may let a notification remove the node.
    const QPersistentModelIndex index = IndexOf(node);
    // Only these two exception types are turned into false. Any other one goes on up; on a key
    // press it ends in keyPressEvent's catch-all.
    try {
        if (list->IsInvalid())
            return false;
        OneItem(list)->InvokeCommand(pCommand);
    } catch (const EWayfoldError&) {
        return false;
    } catch (const ENotSupportedException&) {
        return false;
    }
    // The persistent index turns invalid if the node was removed while the command ran;
    // CommandDone is then skipped, but the command still counts as done.
    if (TKivShellTreeNode* still = NodeOf(index))
        CommandDone(action, *still, pasted);
    return true;
}

void TKivShellTree::CommandDone(TShellAction pAction, TKivShellTreeNode& pNode,
                                const TClipboardTransfer& pPasted)
{
    const IItemIdListPtr list = pNode.AbsoluteItemIdList();
    const QString path = list ? list->Path() : QString();
    switch (pAction) {
    case TShellAction::saDelete:
    case TShellAction::saDeleteNoUndo: {
        // For a top-level node the destination is reported as an empty path, since the holder node
        // has no list of its own.
        const TKivShellTreeNode* parent = pNode.Parent();
        const IItemIdListPtr parentList =
            parent && parent != &fModel->Top() ? parent->AbsoluteItemIdList() : nullptr;
        // With notifications on, the deletion's own notification removes the node once the
        // engine has deleted it (a refused confirmation leaves it).
        if (!fAutomaticRefresh)
            DeleteNode(pNode);
        ReportOperation(OperationsOf(pAction), {path}, parentList ? parentList->Path() : QString());
        break;
    }
    case TShellAction::saCut:
        MarkCut(pNode);
        // Cut and copy report the node's own path as both the file and the destination.
        ReportOperation(OperationsOf(pAction), {path}, path);
        break;
    case TShellAction::saCopy:
        ReportOperation(OperationsOf(pAction), {path}, path);
        break;
    case TShellAction::saPaste:
        // No waiting for the platform's messages here: a notification handled inside this key
        // or menu handler could remove the node in use. The refresh and the notifications to
        // come show what the paste made.
        SmartRefresh();
        // The paste reports the files read from the clipboard before the command ran, with the
        // selected node as their destination.
        ReportOperation(PasteOperations(pPasted), pPasted.Files, path);
        break;
    default:
        break;
    }
}

void TKivShellTree::ReportOperation(TKivShellOperations pOperations, const QStringList& pFiles,
                                    const QString& pDestination)
{
    // No flags or no files: neither the selection list nor OnOperation hears anything.
    if (!pOperations || pFiles.isEmpty())
        return;
    // Only the first file is renamed in the selection list, so that checked paths follow the
    // renamed node.
    if ((pOperations & sop::Rename) && fShellLink)
        fShellLink->SelectionList().PathWasRenamed(pFiles.front(), pDestination);
    if (OnOperation)
        OnOperation(*this, pOperations, pFiles, pDestination);
}

// ---- new folders --------------------------------------------------------------------------------

void TKivShellTree::CreateDir(const QString& pPath, const QString& pFolderName, bool pEditMode)
{
    KIV_ASSERT_UI_THREAD();
    // CreateDir throws for an empty path and for a parent that cannot be made, is invalid or is
    // not a folder; CreateDirIn assumes that all of this has already been checked.
    if (pPath.isEmpty())
        throw EInvalidArgument(QStringLiteral("Parent folder must be specified."));
    const IItemIdListPtr parent = TKivItemIdList::Create(pPath);
    if (!parent || parent->IsInvalid() || !parent->IsFolder())
        throw EInvalidArgument(QStringLiteral("Parent folder of a new folder must be valid."));
    CreateDirIn(parent, pFolderName, pEditMode);
}

void TKivShellTree::CreateDirIn(const IItemIdListPtr& pParent, const QString& pFolderName,
                                bool pEditMode)
{
    IItemIdListPtr created;
    try {
        created = pParent->CreateNewFolder(pFolderName);
    } catch (const EWayfoldError& error) {
        ShowError(QString::fromUtf8(error.what()));
        return;
    }
    if (!created)
        return;
    // The make-directory notice carries the new folder's id list bytes. It is sent only when the
    // platform has a change notifier and the list yields bytes.
    if (pf::IChangeNotify* notify = pf::Platform().ChangeNotify())
        if (const TIdListBuffer bytes = created->WindowsPointer()) {
            const pf::IdSpan span(*bytes);
            notify->Notify(pf::shcne::MKDIR, pf::shcnf::IDLIST | pf::shcnf::FLUSH, &span, nullptr);
        }
    // When each child of fFirstLevelRoot is a root of its own, a folder made there means the roots
    // are rebuilt. Elsewhere the parent is expanded and refreshed, but only if selecting it put
    // the selection on it.
    const bool firstLevel = fMultipleRoots == TMultipleRoots::mrFirstLevel && fFirstLevelRoot &&
                            pParent->Equals(fFirstLevelRoot, TItemIdListComparison::ilcDisplay);
    if (firstLevel) {
        CreateRoots();
    } else if (TKivShellTreeNode* parent = GotoFolderIdList(pParent, TLocateMode::lmSelect);
               parent && Selected() == parent) {
        Expand(*parent);
        RefreshNode(*parent, false, true);
    }
    // The folder made just now, found by its list: never another whose name differs only in
    // case ("new folder" beside the new "New folder").
    TKivShellTreeNode* node = GotoFolderIdList(created, TLocateMode::lmSelect);
    // If the new folder cannot be located, no editor opens, even in edit mode.
    if (!node)
        return;
    if (pEditMode) {
        // Focus comes before the editor so that the editor's keys reach it.
        setFocus();
        EditNode(*node);
    }
}

void TKivShellTree::ShowError(const QString& pText)
{
    // Without error messages switched on, or without a dialog service, the text is dropped
    // silently.
    if (ShowErrorMessages() && pf::Platform().Dialogs())
        pf::Platform().Dialogs()->MessageBox(static_cast<const QWidget*>(this), QString(), pText,
                                             pf::TMsgIcon::Error, pf::TMsgButtons::Ok);
}

// ---- cut marks ----------------------------------------------------------------------------------

void TKivShellTree::MarkCut(TKivShellTreeNode& pNode)
{
    // A node already marked is skipped, so fCutMarks grows at most once for each node.
    if (pNode.Has(sit::CutMark))
        return;
    // The clipboard connection is made on the first mark and kept from then on.
    if (!fClipboardWatch)
        fClipboardWatch = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                  [this] { ClipboardChanged(); });
    pNode.Set(sit::CutMark, true);
    // NodeChanged makes the model signal the row, so the view redraws it with its cut look.
    fModel->NodeChanged(pNode);
    ++fCutMarks;
}

void TKivShellTree::RemoveCutMarks()
{
    // With no marks counted, the walk over the whole tree is skipped.
    if (fCutMarks == 0)
        return;
    fCutMarks = 0;
    // The walk uses an explicit stack over every loaded node, visible or not, starting at the
    // holder node.
    std::vector<TKivShellTreeNode*> pending{&fModel->Top()};
    while (!pending.empty()) {
        TKivShellTreeNode* node = pending.back();
        pending.pop_back();
        if (node->Has(sit::CutMark)) {
            node->Set(sit::CutMark, false);
            fModel->NodeChanged(*node);
        }
        for (const auto& child : node->Children())
            pending.push_back(child.get());
    }
}

// fSettingClipboard is true only while this view's own cut or copy runs from CommandKey, so only
// changes made by anything else clear the marks.
void TKivShellTree::ClipboardChanged()
{
    // Another program (or another control) took the clipboard: what was cut here stays.
    if (!fSettingClipboard)
        RemoveCutMarks();
}

// ---- Quick access -------------------------------------------------------------------------------

TKivShellTreeNode* TKivShellTree::QuickAccessNode() const
{
    // Only top-level roots are searched, gaps skipped; the first one whose list is the Quick
    // access special folder is returned.
    for (const auto& root : fModel->Top().Children()) {
        if (root->IsGap())
            continue;
        const IItemIdListPtr list = root->AbsoluteItemIdList();
        if (list && list->IsSpecialFolder(TKivShellFolder::SF_QUICKACCESS))
            return root.get();
    }
    return nullptr;
}

bool TKivShellTree::InQuickAccess(const TKivShellTreeNode& pNode) const
{
    const TKivShellTreeNode* quick = QuickAccessNode();
    // Walks from the node up through its parents; without a Quick access root the answer is false.
    for (const TKivShellTreeNode* node = &pNode; quick && node; node = node->Parent())
        if (node == quick)
            return true;
    return false;
}

// ---- keys ---------------------------------------------------------------------------------------

void TKivShellTree::keyPressEvent(QKeyEvent* pEvent)
{
    // While a name is being edited, every key goes to QTreeView, so typed letters and Del never
    // run commands.
    if (IsEditing()) {
        QTreeView::keyPressEvent(pEvent);
        return;
    }
    bool handled = false;
    try {
        handled = CommandKey(*pEvent);
    } catch (...) {
        // What a key starts ends here: the application's handler hears of it.
        threading::HandleException(std::current_exception());
        // A key that threw counts as handled, so QTreeView does not act on it a second time.
        handled = true;
    }
    if (handled)
        pEvent->accept();
    else
        QTreeView::keyPressEvent(pEvent);
}

bool TKivShellTree::CommandKey(QKeyEvent& pEvent)
{
    const TViewChord chord = ViewChordOf(pEvent);
    // Returns true even when RunOnSelected refused, so the key is used up either way; ChordCommand
    // carries the chord, such as Shift for a delete for good.
    const auto onSelected = [this, chord](TShellAction pAction) {
        RunOnSelected(ChordCommand(pAction, chord), TCommandSource::Keyboard);
        return true;
    };
    // The view's own change of the clipboard keeps the cut mark it makes.
    const auto settingClipboard = [this, &onSelected](TShellAction pAction) {
        // The rollback puts the flag back when the command returns or throws.
        const QScopedValueRollback<bool> setting(fSettingClipboard, true);
        return onSelected(pAction);
    };
    using C = TViewChord;
    switch (chord) {
    case C::vcExpand:
        // The view's own * expands every loaded descendant: here it opens one level.
        if (TKivShellTreeNode* node = Selected())
            Expand(*node);
        return true;
    case C::vcProperties:
        return onSelected(TShellAction::saProperties);
    case C::vcClearCutMarks:
        // Esc is only taken when there are marks; otherwise QTreeView gets it.
        if (!HasCutMarks())
            return false;
        RemoveCutMarks();
        return true;
    case C::vcToggleCheck:
        // Space without boxes or a link returns false and goes on to QTreeView.
        return HandleCheckBoxKey(pEvent);
    case C::vcBack:
    case C::vcForward:
        MoveInHistory(chord == C::vcBack ? -1 : 1);
        return true;
    case C::vcUp:
        GoUp();
        return true;
    case C::vcDelete:
    case C::vcDeleteForGood:
        // A read-only tree still takes Del, so the key does nothing at all rather than reaching
        // QTreeView.
        if (!fReadOnly)
            onSelected(TShellAction::saDelete);
        return true;
    case C::vcSelectAll:
        if (fShellLink)
            fShellLink->SelectAll(this);
        return true;
    case C::vcCopy:
        // Copy runs even in a read-only tree; cut and paste do not.
        return settingClipboard(TShellAction::saCopy);
    case C::vcCut:
        if (!fReadOnly)
            settingClipboard(TShellAction::saCut);
        return true;
    case C::vcPaste:
        if (!fReadOnly)
            onSelected(TShellAction::saPaste);
        return true;
    case C::vcRename:
        return onSelected(TShellAction::saRename);
    case C::vcRefresh:
        FullRefresh();
        // After the tree's own full refresh, the link is told to refresh too, with the tree as the
        // sender.
        if (fShellLink)
            fShellLink->Refresh(this, TRefreshLevel::rfFull, nullptr);
        return true;
    case C::vcMenu:
        // The menu opens at the bottom-left of the selected node's row, scrolled into view first,
        // and only when a context menu is set.
        if (TKivShellTreeNode* node = Selected(); node && fShellContextMenu) {
            const QModelIndex index = IndexOf(node);
            scrollTo(index);
            ShowContextMenu(viewport()->mapToGlobal(visualRect(index).bottomLeft()), node);
        }
        return true;
    default:
        // Chords not listed here fall through to QTreeView's own handling.
        return false;
    }
}

} // namespace kiv
