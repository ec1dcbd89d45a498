/*
 * Implements the tree node's bookkeeping: counting its level up the parent chain, building and
 * caching its absolute item list from its parent's, keeping the parent's key index in step when
 * its identity changes, and holding the cancellation token and listing of work for it. The
 * absolute list sits in a mutable cache that a rename drops down the whole subtree, because each
 * descendant's list is built from it. A parent keeps a key index only once it has at least
 * kIndexFrom children. IndexChildren builds or extends that index, and SetItem and Unindex keep it
 * matching each child's key.
 */
#include "core/views/KivShellTreeNode.h"

#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"

namespace kiv {

TKivShellTreeNode::TKivShellTreeNode(TKivShellTreeNode* pParent, TKivItemBytes pRelative)
    : fParent(pParent)
    , fRelative(std::move(pRelative))
{
}

TKivShellTreeNode::~TKivShellTreeNode()
{
    // Work that still holds this node's token sees it cancelled before the node's memory goes.
    CancelWork();
}

int TKivShellTreeNode::Level() const
{
    // Starting at -1 leaves the model's invisible top uncounted. A node whose parent is that top
    // gets 0, and one below it gets 1. A node with no parent would get -1, which the clamp turns
    // into 0.
    int level = -1;
    for (const TKivShellTreeNode* node = fParent; node; node = node->fParent)
        ++level;
    return std::max(level, 0);
}

IItemIdListPtr TKivShellTreeNode::AbsoluteItemIdList() const
{
    if (fAbsolute)
        return fAbsolute;
    // No bytes gives an empty result, and nothing is cached, so a call after SetItem builds the
    // list.
    if (fRelative.Empty())
        return {};
    const IItemIdListPtr own = TKivItemIdList::Create(pf::IdSpan(fRelative));
    // A node without a parent, or whose parent is the invisible top, is a root, and its bytes are
    // already absolute. Every other node appends its own bytes to its parent's list, which
    // recurses upward until a root is reached.
    if (!fParent || !fParent->fParent) {
        fAbsolute = own;
    } else if (const IItemIdListPtr parent = fParent->AbsoluteItemIdList()) {
        fAbsolute = parent->Concat(own);
    }
    return fAbsolute;
}

void TKivShellTreeNode::SetItem(TKivItemBytes pRelative, std::uint64_t pNameKey)
{
    // The index holds this node under its old key, so the entry must go before fNameKey changes.
    // Otherwise it would stay under a stale key, and FindChild would return this node for the old
    // name.
    if (fParent && fParent->fIndex)
        fParent->Unindex(*this);
    fRelative = std::move(pRelative);
    fNameKey = pNameKey;
    if (fParent && fParent->fIndex)
        fParent->fIndex->insert(fNameKey, this);
    // Every descendant's cached list contains this node's old bytes, so the whole subtree is
    // cleared.
    DropCachedLists();
}

void TKivShellTreeNode::DropCachedLists()
{
    fAbsolute = nullptr;
    for (const auto& child : fChildren)
        child->DropCachedLists();
}

ICancellationIndicatorPtr TKivShellTreeNode::WorkToken()
{
    // Made lazily. After CancelWork, the next call makes a fresh, uncancelled token.
    if (!fWork)
        fWork = TCancellationToken::Create();
    return fWork;
}

void TKivShellTreeNode::CancelWork() noexcept
{
    if (const auto work = std::move(fWork))
        work->Cancel();
    fWork = nullptr;
}

void TKivShellTreeNode::SetListing(std::unique_ptr<TWayfold> pListing)
{
    // The old listing's background part stops as its component goes.
    if (fListing)
        fListing->CancelBackgroundEnumeration();
    // Assigning destroys the previous listing after its background enumeration was asked to stop.
    fListing = std::move(pListing);
}

void TKivShellTreeNode::Renumber(int pFrom)
{
    // Sets each child's row to its index, from pFrom to the end, and a negative pFrom counts as 0.
    // For example, after row 3 of 10 is removed, Renumber(3) gives rows 3 to 8 their new numbers.
    for (std::size_t row = static_cast<std::size_t>(std::max(pFrom, 0)); row < fChildren.size();
         ++row)
        fChildren[row]->fRow = static_cast<std::int32_t>(row);
}

void TKivShellTreeNode::IndexChildren(int pFrom)
{
    // Below kIndexFrom (24) children, FindChild scans linearly, so no index is built. From 24 on,
    // the index is created and filled from row 0 whatever pFrom said, because the earlier children
    // were never indexed.
    if (!fIndex) {
        if (ChildCount() < kIndexFrom)
            return;
        fIndex = std::make_unique<QMultiHash<std::uint64_t, TKivShellTreeNode*>>();
        fIndex->reserve(ChildCount());
        pFrom = 0;
    }
    // With an existing index, only rows from pFrom on are inserted, so callers pass the first new
    // row. The multi-hash keeps repeated inserts of the same child as separate entries.
    for (std::size_t row = static_cast<std::size_t>(std::max(pFrom, 0)); row < fChildren.size();
         ++row)
        fIndex->insert(fChildren[row]->fNameKey, fChildren[row].get());
}

void TKivShellTreeNode::Unindex(const TKivShellTreeNode& pChild)
{
    // Several children may share a key, so the entries under it are scanned for this exact
    // pointer, and only that entry is erased. fIndex must exist, which SetItem checks before
    // calling.
    for (auto it = fIndex->find(pChild.fNameKey); it != fIndex->end() && it.key() == pChild.fNameKey;
         ++it) {
        if (*it == &pChild) {
            fIndex->erase(it);
            return;
        }
    }
}

} // namespace kiv
