// Finding a folder in the tree, the core of selecting and of keeping the tree current: from the
// root that holds it, down the folder's ancestors, expanding collapsed nodes on the way when the
// folder is to be selected and adding nodes where a listing has not brought them yet.

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/link/PathLookup.h"
#include "core/platform/IDebug.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IPlatform.h"
#include "core/platform/SystemErrorTexts.h"
#include "ui/views/KivShellTree.h"

#include <algorithm>

namespace kiv {

using F = TKivShellFolder;

namespace {

// Nested look-ups of ancestors never go deeper than the deepest list can be.
constexpr int kMaxLocateDepth = 256;

// The target and its ancestors: [0] the target, the last the desktop.
std::vector<IItemIdListPtr> AncestorsOf(const IItemIdListPtr& pList)
{
    std::vector<IItemIdListPtr> chain{pList};
    try {
        while (chain.back()->Depth() > 0)
            chain.push_back(chain.back()->GetParent());
    } catch (const EWayfoldError&) {
    }
    return chain;
}

bool Same(const IItemIdListPtr& pA, const IItemIdListPtr& pB)
{
    return pA && pB && pA->Equals(pB, TItemIdListComparison::ilcDisplay);
}

bool IsMaintenance(TLocateMode pMode)
{
    return pMode != TLocateMode::lmSelect;
}

} // namespace

TKivShellTreeNode* TKivShellTree::GotoFolderIdList(const IItemIdListPtr& pList, TLocateMode pMode)
{
    if (!pList || pList->IsInvalid() || dynamic_cast<const TKivSearchFolder*>(pList.get()))
        return nullptr;
    if (pMode == TLocateMode::lmSelect)
        if (TKivShellTreeNode* selected = Selected();
            selected && Same(selected->AbsoluteItemIdList(), pList)) {
            scrollTo(IndexOf(selected));
            return selected;
        }
    if (pMode != TLocateMode::lmSelect || fLocateClock.isValid())
        return Locate(pList, pMode, 0);
    // The way's clock runs for this selection only, however it ends.
    fLocateClock.start();
    const std::unique_ptr<QElapsedTimer, void (*)(QElapsedTimer*)> stop(
        &fLocateClock, [](QElapsedTimer* pClock) { pClock->invalidate(); });
    return Locate(pList, pMode, 0);
}

TKivShellTreeNode* TKivShellTree::ChildFor(const TKivShellTreeNode& pParent,
                                           const IItemIdListPtr& pList) const
{
    if (pParent.ChildCount() == 0)
        return nullptr;
    const IItemIdListPtr last = pList->GetLastPart();
    const TIdListBuffer bytes = last ? last->WindowsPointer() : nullptr;
    if (!bytes)
        return nullptr;
    const std::uint64_t key = NameKeyOf(FolderOf(pParent), TKivItemBytes(*bytes));
    return pParent.FindChild(key, [&](const TKivShellTreeNode& pChild) {
        return !pChild.IsGap() && Same(pChild.AbsoluteItemIdList(), pList);
    });
}

TKivShellTreeNode* TKivShellTree::Locate(const IItemIdListPtr& pList, TLocateMode pMode,
                                         int pDepth)
{
    if (pDepth > kMaxLocateDepth)
        return nullptr;
    const std::vector<IItemIdListPtr> chain = AncestorsOf(pList);
    const bool adds = (pMode == TLocateMode::lmSelect || pMode == TLocateMode::lmAddSticky ||
                       pMode == TLocateMode::lmAdd) &&
                      fIsRenaming == 0;
    // Where a node shows the folder in more than one place (Home and its folder under This
    // PC), a change applies in each; a selection takes the first.
    const bool everywhere = pMode != TLocateMode::lmSelect && pMode != TLocateMode::lmAddSticky &&
                            pMode != TLocateMode::lmFind;
    TKivShellTreeNode* found = nullptr;
    bool candidate = false;
    std::vector<TKivShellTreeNode*> roots;
    for (const auto& root : fModel->Top().Children())
        if (!root->IsGap())
            roots.push_back(root.get());
    for (TKivShellTreeNode* root : roots) {
        const IItemIdListPtr rootList = root->AbsoluteItemIdList();
        if (!rootList)
            continue;
        // Where the root stands among the target's ancestors (an alias root, Home, counts as
        // the folder it shows); not at all: the target is not below it.
        std::size_t level = chain.size();
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (Same(rootList, chain[i])) {
                level = i;
                break;
            }
        if (level == chain.size())
            continue;
        candidate = true;
        TKivShellTreeNode* node = root;
        while (level > 0) {
            const QModelIndex index = IndexOf(node);
            // A folder added for good goes below collapsed folders as they are.
            if (!isExpanded(index) && pMode != TLocateMode::lmAddSticky) {
                if (IsMaintenance(pMode) && !node->Has(sit::FilledAsync)) {
                    // A collapsed folder is not kept current: its children go, and its next
                    // expansion lists it afresh (unless the selection lies inside).
                    const bool holdsSelection = SelectionWithin(*node, true);
                    if (node->ChildCount() > 0 && !holdsSelection)
                        ForgetChildren(*node);
                    if (!holdsSelection)
                        break;
                } else {
                    SetButton(*node, true);
                    Expand(*node);
                }
            }
            TKivShellTreeNode* child = ChildFor(*node, chain[level - 1]);
            if (!child && adds) {
                // Not listed (yet): the way goes on with a node of its own, shown whatever the
                // options, which the listing, when it comes, does not add twice. A new folder
                // goes only into a parent already listed.
                if (pMode != TLocateMode::lmAdd)
                    child = AddChildFor(*node, chain[level - 1], true);
                else if (level == 1 && (node->Has(sit::Filled) || node->Has(sit::FilledAsync)))
                    child = AddChildFor(*node, chain[0], false);
            }
            if (!child) {
                // The parent is here and its child is not: a refresh of the parent is one of it.
                if (pMode == TLocateMode::lmRefreshParent && level == 1)
                    RefreshNode(*node, false, false);
                break;
            }
            node = child;
            --level;
        }
        if (level > 0)
            continue;
        ApplyMode(*node, pMode);
        if (pMode == TLocateMode::lmDelete)
            continue;
        if (!found)
            found = node;
        if (!everywhere)
            break;
    }
    if (found || pMode == TLocateMode::lmDelete)
        return found;
    // The desktop without a root of its own is This PC's.
    if (!candidate && pList->Depth() == 0)
        for (TKivShellTreeNode* root : roots)
            if (root->AbsoluteItemIdList() &&
                root->AbsoluteItemIdList()->IsSpecialFolder(F::SF_DRIVES)) {
                ApplyMode(*root, pMode);
                return root;
            }
    // No root holds the target: its top-level folder becomes one.
    if (!candidate && pMode == TLocateMode::lmSelect && pDepth == 0 &&
        (fMultipleRoots == TMultipleRoots::mrAuto ||
         fMultipleRoots == TMultipleRoots::mrMultipleRoots) &&
        chain.size() >= 2) {
        IItemIdListPtr top = chain[chain.size() - 2];
        if (fMultipleRoots == TMultipleRoots::mrMultipleRoots && top->IsSpecialFolder(F::SF_DRIVES))
            top = pList;
        if (!fShellLink || fShellLink->CanNavigate(this, top))
            if (AddRoot(top, true)) {
                AddGaps();
                return Locate(pList, pMode, pDepth + 1);
            }
    }
    return nullptr;
}

TKivShellTreeNode* TKivShellTree::AddChildFor(TKivShellTreeNode& pParent,
                                              const IItemIdListPtr& pList, bool pSticky)
{
    const IItemIdListPtr last = pList->GetLastPart();
    const TIdListBuffer bytes = last ? last->WindowsPointer() : nullptr;
    if (!bytes)
        return nullptr;
    std::unique_ptr<TWayfold> source = TWayfold::CreateCopy(*fWayfold);
    std::unique_ptr<TKivShellTreeNode> node;
    try {
        source->SetFolderIdList(pParent.AbsoluteItemIdList());
        source->SetItemBytes(*bytes);
        node = MakeChild(pParent, ChildContext(pParent, *source, FolderOf(pParent)), *source,
                         pSticky);
    } catch (const EWayfoldError&) {
        return nullptr;
    }
    if (!node)
        return nullptr;
    if (pf::HasPlatform())
        pf::Platform().Debug().Write(QStringLiteral("GotoFolderIdList() adds a node for ") +
                                     node->Text() + QStringLiteral(" to: ") + pParent.Text());
    if (fBatchingAdds && !pSticky) {
        // A new object of a notification: it goes in with the others of this turn.
        auto batch = std::find_if(fAddBatches.begin(), fAddBatches.end(),
                                  [&](const TAddBatch& pBatch) { return pBatch.Parent == &pParent; });
        if (batch == fAddBatches.end()) {
            fAddBatches.push_back({&pParent, {}, {}});
            batch = fAddBatches.end() - 1;
        }
        if (batch->Keys.contains(node->NameKey()))
            return nullptr;
        batch->Keys.insert(node->NameKey());
        batch->Nodes.push_back(std::move(node));
        return batch->Nodes.back().get();
    }
    // Straight into its place among the ordered children: one insertion, no move.
    const int row = pParent.Has(sit::FilledAsync)
                        ? pParent.ChildCount()
                        : TKivShellTreeModel::InsertionRow(pParent, *node, ChildOrder(pParent));
    return &fModel->AddChild(pParent, std::move(node), row);
}

void TKivShellTree::ApplyMode(TKivShellTreeNode& pNode, TLocateMode pMode)
{
    switch (pMode) {
    case TLocateMode::lmSelect:
        Select(&pNode);
        break;
    case TLocateMode::lmRefreshNode:
        RefreshNode(pNode, !fRootedAtFileSystemFolder.isEmpty() && !pNode.Has(sit::IsRoot),
                    false);
        break;
    case TLocateMode::lmRefreshRecursive:
        RefreshNode(pNode, true, false);
        break;
    case TLocateMode::lmRefreshParent:
        if (pNode.Parent() && pNode.Parent() != &fModel->Top())
            RefreshNode(*pNode.Parent(), false, false);
        break;
    case TLocateMode::lmDelete:
        DeleteNode(pNode);
        break;
    case TLocateMode::lmAdd:
    case TLocateMode::lmAddSticky:
    case TLocateMode::lmFind:
        break;
    }
}

// ---- the selected folder by path ----------------------------------------------------------------

void TKivShellTree::SetSelectedFolder(const QString& pPath)
{
    fPathLookup.Cancel();
    fPathPending = false;
    if (pPath.isEmpty()) {
        SetSpecialFolder(F::SF_DRIVES);
        return;
    }
    if (!ParsesOnWorker(pPath)) {
        GoToParsedPath(TKivItemIdList::Create(pPath));
        return;
    }
    // A dead server would hold the window as long as it likes: the path is parsed on a worker.
    fPathPending = true;
    LookUpPath(pPath, fPathLookup.Token(), [this](const IItemIdListPtr& pTarget) {
        if (!fPathPending)
            return;
        fPathPending = false;
        fPathLookup.Cancel();
        GoToParsedPath(pTarget);
    });
}

void TKivShellTree::GoToParsedPath(const IItemIdListPtr& pTarget)
{
    if (!pTarget || pTarget->IsInvalid()) {
        if (ShowErrorMessages() && pf::Platform().Dialogs())
            pf::Platform().Dialogs()->MessageBox(
                static_cast<const QWidget*>(this), QString(),
                pf::SystemErrorText(3) + QStringLiteral(": ") +
                    (pTarget ? pTarget->DisplayName(TItemIdListDisplayNameFormat::dnfPath)
                             : QString()),
                pf::TMsgIcon::Error, pf::TMsgButtons::Ok);
        return;
    }
    if (!fInitialized) {
        fInitialSelection = pTarget;
        return;
    }
    GotoFolderIdList(pTarget, TLocateMode::lmSelect);
}

} // namespace kiv
