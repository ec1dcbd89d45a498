// The folder tree's menu of a node: the platform's entries with the application's, what the
// chosen verb leaves to do in the tree, and pinning to Quick access from within it.

#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"
#include "ui/controls/ShellContextMenu.h"
#include "ui/views/KivShellTree.h"
#include "ui/views/KivViewCommands.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace kiv {

void TKivShellTree::contextMenuEvent(QContextMenuEvent* pEvent)
{
    pEvent->accept();
    if (IsEditing())
        return;
    // From the keyboard the menu is the selected node's; from the mouse, the node's under it.
    TKivShellTreeNode* node = nullptr;
    QPoint at = pEvent->globalPos();
    if (pEvent->reason() == QContextMenuEvent::Keyboard) {
        node = Selected();
        if (node) {
            const QModelIndex index = IndexOf(node);
            scrollTo(index);
            at = viewport()->mapToGlobal(visualRect(index).bottomLeft());
        }
    } else {
        node = NodeOf(indexAt(viewport()->mapFromGlobal(pEvent->globalPos())));
    }
    if (node && !node->IsGap())
        ShowContextMenu(at, node);
}

QString TKivShellTree::ShowContextMenu(const QPoint& pScreenPoint, TKivShellTreeNode* pNode)
{
    KIV_ASSERT_UI_THREAD();
    TKivShellTreeNode* node = pNode ? pNode : Selected();
    const IItemIdListPtr list = node && !node->IsGap() ? node->AbsoluteItemIdList() : nullptr;
    if (!list || (!fShellContextMenu && !fPopupMenu))
        return {};
    if (OnContextPopup) {
        bool handled = false;
        OnContextPopup(*this, pScreenPoint, handled);
        if (handled)
            return {};
    }
    // A copy of the folder component serves the menu, with the tree's handler of the chosen
    // command in place of the application's (which it calls first).
    std::unique_ptr<TWayfold> folder =
        MenuFolderOf(*fWayfold, fReadOnly, fAutomaticRefresh, fShowContextMenuOnTop);
    folder->SetAbsoluteItemIdList(list);
    folder->OnContextMenuSelect = [this](TWayfold& pSender, const QString& pCommand,
                                         bool& pExecute) {
        ContextMenuSelect(pSender, pCommand, pExecute);
    };
    // The node may go while the menu shows (a notification): it is found again by its index.
    const QPersistentModelIndex index = IndexOf(node);
    if (!fReadOnly)
        folder->OnRename = [this, index](TWayfold&) {
            if (TKivShellTreeNode* renamed = NodeOf(index))
                EditNode(*renamed);
        };
    // Read only when a paste is about to run: reading another program's clipboard for every
    // menu would wait on that program.
    TClipboardTransfer pasted;
    const TBeforeCommandFunc before = [this, &pasted](TBeforeCommandEventArgs& pArgs) {
        BeforeCommand(pArgs);
        if (!pArgs.Cancel && pArgs.Command.Command() == TShellAction::saPaste)
            pasted = ReadClipboardTransfer();
    };
    QString verb;
    fMenuIndex = index;
    fSettingClipboard = true;
    try {
        TShellContextMenu menu(*folder, this);
        if (fShellContextMenu)
            verb = menu.Exec(pScreenPoint, fPopupMenu, nullptr, before);
        else
            fPopupMenu->exec(pScreenPoint);
    } catch (const EWayfoldError&) {
        verb = QLatin1String(TShellContextMenu::kErrorVerb);
    }
    fSettingClipboard = false;
    fMenuIndex = QPersistentModelIndex();
    node = NodeOf(index);
    if (verb == QLatin1String(TShellContextMenu::kErrorVerb)) {
        // What the menu stood for may have changed under it.
        TKivShellTreeNode* selected = Selected();
        TKivShellTreeNode* parent = selected ? selected->Parent() : nullptr;
        if (parent && parent != &fModel->Top())
            RefreshNode(*parent, false, true);
        return verb;
    }
    if (!node)
        return verb;
    if (IsVerb(verb, "delete")) {
        CommandDone(TShellAction::saDelete, *node, {});
    } else if (IsVerb(verb, "empty")) {
        RefreshNode(*node, false, true);
        if (fShellLink)
            fShellLink->Refresh(this, TRefreshLevel::rfFull, nullptr);
    } else if (IsVerb(verb, "cut")) {
        CommandDone(TShellAction::saCut, *node, {});
    } else if (IsVerb(verb, "copy")) {
        CommandDone(TShellAction::saCopy, *node, {});
    } else if (IsVerb(verb, "paste")) {
        CommandDone(TShellAction::saPaste, *node, pasted);
    }
    return verb;
}

void TKivShellTree::ContextMenuSelect(TWayfold& pSender, const QString& pCommand, bool& pExecute)
{
    if (OnContextMenuSelect)
        OnContextMenuSelect(pSender, pCommand, pExecute);
    if (!pExecute)
        return;
    if (IsVerb(pCommand, "unpinfromhome")) {
        RefreshQuickAccessLater();
        return;
    }
    const TKivShellTreeNode* menuNode = NodeOf(fMenuIndex);
    if (!IsVerb(pCommand, "pintohome") || !menuNode || !InQuickAccess(*menuNode))
        return;
    // The menu of a node within Quick access offers to pin what is already there; the folder
    // selected outside it is the one meant.
    TKivShellTreeNode* selected = Selected();
    if (!selected || InQuickAccess(*selected))
        return;
    const IItemIdListPtr list = selected->AbsoluteItemIdList();
    if (!list)
        return;
    pExecute = false;
    try {
        OneItem(list)->InvokeCommand(TShellCommand(TShellAction::saPinToHome));
    } catch (const EWayfoldError&) {
        return;
    } catch (const ENotSupportedException&) {
        return;
    }
    if (TKivShellTreeNode* quick = QuickAccessNode())
        RefreshNode(*quick, false, true);
}

void TKivShellTree::RefreshQuickAccessLater()
{
    // The platform writes the bookmarks Quick access reads after the command returns; a later
    // unpin starts the wait again.
    fUnpinRefresh.Cancel();
    const QPointer<TKivShellTree> self(this);
    TDelayedProcedure::CreateAndQueue(
        [self] {
            if (!self)
                return;
            if (TKivShellTreeNode* quick = self->QuickAccessNode())
                self->RefreshNode(*quick, false, true);
        },
        kUnpinRefreshDelayMs, false, fUnpinRefresh.Token());
}

} // namespace kiv
