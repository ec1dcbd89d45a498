// The folder tree's check boxes: each node's TKivSelectionState in the link's selection list,
// asked on workers and shown once per frame, and checking a node without the window waiting on
// its folder.

#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IPlatform.h"
#include "core/platform/SystemErrorTexts.h"
#include "core/selection/KivSelectionList.h"
#include "core/workitems/CheckMarkChanges.h"
#include "ui/views/KivListItemDelegate.h"
#include "ui/views/KivShellTree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionViewItem>

#include <chrono>

namespace kiv {

namespace {

// How long one turn of the event loop walks the nodes after a change: a fraction of a frame.
constexpr std::chrono::milliseconds kCheckRefreshBudget{3};

// Checking changes only these: a disabled node, or one without a state, stays as it is.
bool CanChange(TKivSelectionState pState)
{
    return pState == TKivSelectionState::ssChecked || pState == TKivSelectionState::ssUnChecked ||
           pState == TKivSelectionState::ssGrayed;
}

} // namespace

void TKivShellTree::MakeCheckBoxParts(int pFrameMs)
{
    if (!fCheckStates) {
        fCheckRefreshTimer.setSingleShot(true);
        connect(&fCheckRefreshTimer, &QTimer::timeout, this, [this] { RefreshCheckStatesSlice(); });
    }
    fCheckStates = std::make_unique<TKivCheckStateQueue>(nullptr, pFrameMs);
    fCheckStates->OnAnswers = [this](const TKivCheckStateQueue::TAnswers& pAnswers) {
        CheckStatesArrived(pAnswers);
    };
    if (!fCheckMarks) {
        fCheckMarks = std::make_unique<TKivCheckMarkChanges>();
        fCheckMarks->OnUnreachable = [this](const QString& pPath) { CheckUnreachable(pPath); };
    }
    CheckBoxesRelinked();
}

void TKivShellTree::SetCheckStateFrame(int pMilliseconds)
{
    MakeCheckBoxParts(pMilliseconds);
}

void TKivShellTree::SetCheckboxes(bool pOn)
{
    const bool on = pOn && fShellLink;
    if (on == fCheckboxes)
        return;
    fCheckboxes = on;
    fDelegate->SetCheckBoxes(on);
    CheckBoxesRelinked();
    // Off: every node forgets its state, so no box is drawn; on: the nodes drawn ask again.
    std::vector<TKivShellTreeNode*> pending{&fModel->Top()};
    while (!pending.empty()) {
        TKivShellTreeNode* node = pending.back();
        pending.pop_back();
        node->SetCheckState(TKivSelectionState::ssUnused);
        for (const auto& child : node->Children())
            pending.push_back(child.get());
    }
    if (on)
        RefreshCheckStates();
    viewport()->update();
}

void TKivShellTree::CheckBoxesRelinked()
{
    if (fCheckboxes && !fShellLink) {
        SetCheckboxes(false);
        return;
    }
    TKivSelectionList* list = fCheckboxes && fShellLink ? &fShellLink->SelectionList() : nullptr;
    fCheckStates->SetSelectionList(list);
    fCheckMarks->SetSelectionList(list);
}

bool TKivShellTree::IsCheckRoot(const TKivShellTreeNode& pNode) const
{
    return (!pNode.Parent() || pNode.Parent() == &fModel->Top()) &&
           fRootedAtFileSystemFolder.isEmpty();
}

TKivSelectionState TKivShellTree::CheckState(TKivShellTreeNode& pNode)
{
    const TKivSelectionState state = pNode.CheckState();
    if (state != TKivSelectionState::ssUnused || !fCheckboxes || !fShellLink || pNode.IsGap())
        return state;
    if (IsCheckRoot(pNode)) {
        AskCheckState(pNode);
        return state;
    }
    bool isSubItemOf = false;
    SetCheckState(
        pNode, fShellLink->SelectionList().IsPIDLSelected(pNode.AbsoluteItemIdList(), isSubItemOf));
    return pNode.CheckState();
}

void TKivShellTree::SetCheckState(TKivShellTreeNode& pNode, TKivSelectionState pState)
{
    const TKivSelectionState old = pNode.CheckState();
    if (old == pState)
        return;
    pNode.SetCheckState(pState);
    if (old != TKivSelectionState::ssUnused && OnTreeNodeCheckStateChanged)
        OnTreeNodeCheckStateChanged(*this, pNode, pState);
}

void TKivShellTree::SetChecked(TKivShellTreeNode& pNode, bool pChecked)
{
    if (!fCheckboxes || !fShellLink || !CanChange(CheckState(pNode)))
        return;
    const IItemIdListPtr list = pNode.AbsoluteItemIdList();
    const QString path = list ? list->Path() : QString();
    if (path.isEmpty())
        return;
    SetCheckState(pNode, TKivSelectionList::BoolToSelectionState(pChecked));
    viewport()->update(visualRect(IndexOf(&pNode)));
    // The node's listing said what it is; a slow mount is asked on a worker, briefly.
    const bool slow = list->IsSlow();
    if (pChecked)
        fCheckMarks->Check(path, pNode.IsFolder(), slow);
    else
        fCheckMarks->Uncheck(path, slow);
}

bool TKivShellTree::HandleCheckBoxKey(const QKeyEvent& pEvent)
{
    if (pEvent.key() != Qt::Key_Space || !fCheckboxes || !fShellLink)
        return false;
    const Qt::KeyboardModifiers modifiers =
        pEvent.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (modifiers != Qt::NoModifier)
        return false;
    if (TKivShellTreeNode* node = Selected()) {
        // The change itself waits for no disk; the cursor tells of the moment it takes.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SetChecked(*node, !Checked(*node));
        QApplication::restoreOverrideCursor();
    }
    return true;
}

bool TKivShellTree::CheckBoxClicked(const QMouseEvent& pEvent)
{
    if (!fCheckboxes || pEvent.button() != Qt::LeftButton)
        return false;
    const QModelIndex index = indexAt(pEvent.position().toPoint());
    TKivShellTreeNode* node = NodeOf(index);
    if (!node)
        return false;
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    option.rect = visualRect(index);
    option.widget = this;
    option.decorationPosition = QStyleOptionViewItem::Left;
    if (!fDelegate->CheckBoxRect(option, index).contains(pEvent.position().toPoint()))
        return false;
    SetChecked(*node, !Checked(*node));
    return true;
}

void TKivShellTree::CheckBoxNodeInitialized(TKivShellTreeNode& pNode, bool pFull)
{
    if (!fCheckboxes || (pNode.CheckState() != TKivSelectionState::ssUnused && !pFull))
        return;
    AskCheckState(pNode);
}

void TKivShellTree::AskCheckState(TKivShellTreeNode& pNode)
{
    if (pNode.IsGap())
        return;
    fCheckStates->Ask(pNode.AbsoluteItemIdList(), reinterpret_cast<std::intptr_t>(&pNode),
                      pNode.WorkToken(),
                      IsCheckRoot(pNode) ? TKivCheckRule::crRoot : TKivCheckRule::crItem);
}

void TKivShellTree::RefreshCheckStates()
{
    fCheckRefresh.clear();
    if (!fCheckboxes)
        return;
    for (const auto& root : fModel->Top().Children())
        fCheckRefresh.emplace_back(root.get(), root->WorkToken());
    fCheckRefreshTimer.start(0);
}

void TKivShellTree::RefreshCheckStatesSlice()
{
    const auto end = std::chrono::steady_clock::now() + kCheckRefreshBudget;
    for (std::size_t walked = 0; !fCheckRefresh.empty(); ++walked) {
        if (walked % 64 == 0 && std::chrono::steady_clock::now() >= end) {
            fCheckRefreshTimer.start(0);
            return;
        }
        const auto [node, token] = fCheckRefresh.back();
        fCheckRefresh.pop_back();
        if (token->IsCancellationRequested())
            continue;
        for (const auto& child : node->Children())
            fCheckRefresh.emplace_back(child.get(), child->WorkToken());
        if (node->IsGap())
            continue;
        // A node never drawn asks when it is; until then it shows its parent's state.
        if (node->ImageIndex() < 0) {
            node->SetCheckState(TKivSelectionState::ssUnused);
            continue;
        }
        if (node->CheckState() != TKivSelectionState::ssDisabled || IsCheckRoot(*node))
            AskCheckState(*node);
    }
}

void TKivShellTree::CheckStatesArrived(const TKivCheckStateQueue::TAnswers& pAnswers)
{
    // The tag is the node; its token dropped the answer if the node went.
    for (const TKivCheckStateQueue::TAnswer& answer : pAnswers)
        SetCheckState(*reinterpret_cast<TKivShellTreeNode*>(answer.Tag), answer.State);
    // One repaint for the frame's answers.
    viewport()->update();
}

void TKivShellTree::CheckUnreachable(const QString& pPath)
{
    // The node showed the change at once; it shows the list's word again.
    RefreshCheckStates();
    if (!ShowErrorMessages() || !pf::Platform().Dialogs())
        return;
    pf::Platform().Dialogs()->MessageBox(static_cast<const QWidget*>(this), QString(),
                                         pf::SystemErrorText(pf::win32::ERROR_BAD_NETPATH) +
                                             QStringLiteral(": ") + pPath,
                                         pf::TMsgIcon::Error, pf::TMsgButtons::Ok);
}

} // namespace kiv
