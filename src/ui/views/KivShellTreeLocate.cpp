// Finding a folder in the tree, the core of selecting and of keeping the tree current: from the
// root that holds it, down the folder's ancestors, expanding collapsed nodes on the way when the
// folder is to be selected and adding nodes where a listing has not brought them yet.

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IDebug.h"
#include "core/platform/IDialogs.h"
#include "core/platform/SystemErrorTexts.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/selection/KivPathList.h"
#include "core/views/KivListNameIndex.h"
#include "ui/views/KivShellTree.h"

#include <condition_variable>
#include <mutex>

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
    TKivShellTreeNode* deepest = nullptr;
    std::size_t deepestLevel = 0;
    for (const auto& root : fModel->Top().Children()) {
        if (root->IsGap())
            continue;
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
        TKivShellTreeNode* node = root.get();
        while (level > 0) {
            const QModelIndex index = IndexOf(node);
            if (!isExpanded(index)) {
                if (IsMaintenance(pMode) && !node->Has(sit::FilledAsync)) {
                    // A collapsed folder is not kept current: its children go, and its next
                    // expansion lists it afresh (unless the selection lies inside).
                    bool holdsSelection = false;
                    for (const TKivShellTreeNode* up = Selected(); up; up = up->Parent())
                        holdsSelection = holdsSelection || up->Parent() == node;
                    if (node->ChildCount() > 0 && !holdsSelection) {
                        for (const auto& child : node->Children())
                            UnwatchBelow(*child);
                        node->Set(sit::Filled, false);
                        fModel->ClearChildren(*node);
                        SetButton(*node, true);
                    }
                    if (!holdsSelection)
                        break;
                } else {
                    SetButton(*node, true);
                    Expand(*node);
                }
            }
            TKivShellTreeNode* child = ChildFor(*node, chain[level - 1]);
            if (!child)
                break;
            node = child;
            --level;
        }
        if (level == 0) {
            ApplyMode(*node, pMode);
            return pMode == TLocateMode::lmDelete ? nullptr : node;
        }
        if (!deepest || level < deepestLevel) {
            deepest = node;
            deepestLevel = level;
        }
    }
    // The desktop without a root of its own is This PC's.
    if (!deepest && pList->Depth() == 0)
        for (const auto& root : fModel->Top().Children())
            if (!root->IsGap() && root->AbsoluteItemIdList() &&
                root->AbsoluteItemIdList()->IsSpecialFolder(F::SF_DRIVES)) {
                ApplyMode(*root, pMode);
                return pMode == TLocateMode::lmDelete ? nullptr : root.get();
            }
    if (deepest) {
        if (pMode == TLocateMode::lmRefreshParent) {
            if (deepestLevel == 1)
                RefreshNode(*deepest, false, false);
            return nullptr;
        }
        if (pMode != TLocateMode::lmSelect && pMode != TLocateMode::lmAdd &&
            pMode != TLocateMode::lmAddSticky)
            return nullptr;
        if (deepestLevel > 1) {
            // The parent first, then the target below it.
            Locate(chain[1],
                   pMode == TLocateMode::lmSelect ? TLocateMode::lmAddSticky : pMode,
                   pDepth + 1);
            if (pMode != TLocateMode::lmSelect && pMode != TLocateMode::lmAddSticky)
                return nullptr;
            return Locate(pList, pMode, pDepth + 1);
        }
        // The deepest node is the target's parent.
        if (pMode == TLocateMode::lmAdd && deepest->ChildCount() == 0 &&
            deepest->Has(sit::HasButton) && !deepest->Has(sit::FilledAsync))
            return nullptr;
        if (fIsRenaming > 0)
            return nullptr;
        TKivShellTreeNode* added = AddChildFor(*deepest, pList, pMode != TLocateMode::lmAdd);
        if (!added)
            return nullptr;
        if (deepest->Has(sit::FilledAsync))
            expand(IndexOf(deepest));
        ApplyMode(*added, pMode);
        return added;
    }
    // No root holds the target: its top-level folder becomes one.
    if (pMode == TLocateMode::lmSelect && pDepth == 0 &&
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
    if (TKivShellTreeNode* twin = ChildFor(pParent, pList))
        return twin;
    const IItemIdListPtr last = pList->GetLastPart();
    const TIdListBuffer bytes = last ? last->WindowsPointer() : nullptr;
    if (!bytes)
        return nullptr;
    std::unique_ptr<TWayfold> source = TWayfold::CreateCopy(*fWayfold);
    std::unique_ptr<TKivShellTreeNode> node;
    try {
        source->SetFolderIdList(pParent.AbsoluteItemIdList());
        source->SetItemBytes(*bytes);
        node = MakeChild(pParent, *source, pSticky);
    } catch (const EWayfoldError&) {
        return nullptr;
    }
    if (!node)
        return nullptr;
    if (pf::HasPlatform())
        pf::Platform().Debug().Write(QStringLiteral("GotoFolderIdList() adds a node for ") + node->Text() +
                         QStringLiteral(" to: ") + pParent.Text());
    TKivShellTreeNode& added = fModel->AddChild(pParent, std::move(node));
    fModel->PlaceChild(added, ChildOrder(pParent));
    return &added;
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

namespace {

struct TPathLookup
{
    std::mutex Lock;
    std::condition_variable Done;
    IItemIdListPtr Target; // guarded by Lock
    bool Finished = false; // guarded by Lock
};

// How long the window waits for a network place before the selection follows later.
constexpr auto kPathLookupWait = std::chrono::milliseconds(100);

} // namespace

void TKivShellTree::SetSelectedFolder(const QString& pPath)
{
    fPathLookup.Cancel();
    fPathPending = false;
    if (pPath.isEmpty()) {
        SetSpecialFolder(F::SF_DRIVES);
        return;
    }
    // A network path by the mount table or by its form: "//server/share/..." parses to the
    // share's mount as surely as the mount's own path does.
    if (!TKivPathList::IsNetworkPath(pPath)) {
        GoToParsedPath(TKivItemIdList::Create(pPath));
        return;
    }
    // A dead server would hold the window as long as it likes: the path is parsed on a worker.
    auto lookup = std::make_shared<TPathLookup>();
    const ICancellationTokenPtr token = fPathLookup.Token();
    fPathPending = true;
    TAsyncProcedure::CreateAndQueue(
        [lookup, pPath] {
            IItemIdListPtr target = TKivItemIdList::Create(pPath);
            (void)target->IsInvalid();
            const std::scoped_lock lock(lookup->Lock);
            lookup->Target = std::move(target);
            lookup->Finished = true;
            lookup->Done.notify_all();
        },
        token,
        [this, lookup, token] {
            if (token->IsCancellationRequested() || !fPathPending)
                return;
            IItemIdListPtr target;
            {
                const std::scoped_lock lock(lookup->Lock);
                target = lookup->Target;
            }
            fPathPending = false;
            GoToParsedPath(target);
        });
    IItemIdListPtr target;
    {
        std::unique_lock lock(lookup->Lock);
        if (!lookup->Done.wait_for(lock, kPathLookupWait, [&] { return lookup->Finished; }))
            return;
        target = lookup->Target;
    }
    fPathPending = false;
    fPathLookup.Cancel();
    GoToParsedPath(target);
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
