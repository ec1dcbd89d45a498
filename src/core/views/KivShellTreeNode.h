#pragma once

// One node of the folder tree: a folder (or, when the tree shows files, a file) of the shell
// namespace. A node owns its children; the tree of nodes belongs to the tree's model. It keeps
// only what drawing and finding it need: its item's bytes relative to its parent's folder (a
// root keeps its absolute list), its text, flags (sit::), images, and a key of its parsing name
// by which its parent finds it among many children. Its absolute list is made when first asked.
//
// User-interface thread only. Work for a node (icons, a listing) holds the node's token, which
// the node cancels when it goes, and finds the node again by that token, never by pointer.

#include "core/base/KivShellTypes.h"
#include "core/threading/KivThreading.h"
#include "core/views/KivCheckableListItem.h"
#include "core/views/KivItemBytes.h"

#include <QMultiHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

class TWayfold;

class TKivShellTreeNode
{
public:
    using TChildren = std::vector<std::unique_ptr<TKivShellTreeNode>>;

    // A child of pParent (null: a root) for the item pRelative (a root: its absolute list).
    TKivShellTreeNode(TKivShellTreeNode* pParent, TKivItemBytes pRelative);
    ~TKivShellTreeNode();
    TKivShellTreeNode(const TKivShellTreeNode&) = delete;
    TKivShellTreeNode& operator=(const TKivShellTreeNode&) = delete;

    // The parent node; null for a root (and the model's invisible top).
    TKivShellTreeNode* Parent() const { return fParent; }
    // The place among the parent's children.
    int Row() const { return fRow; }
    int ChildCount() const { return static_cast<int>(fChildren.size()); }
    TKivShellTreeNode* Child(int pRow) const { return fChildren[static_cast<std::size_t>(pRow)].get(); }
    const TChildren& Children() const { return fChildren; }
    // Levels below the roots (a root: 0).
    int Level() const;

    // The item relative to the parent's folder (a root: its absolute list).
    const TKivItemBytes& Relative() const { return fRelative; }
    // The item's absolute list, made from the parent's on first use.
    IItemIdListPtr AbsoluteItemIdList() const;
    // A new identity (a rename): the cached absolute lists of the node and its descendants go,
    // so each is made again from the new one.
    void SetItem(TKivItemBytes pRelative, std::uint64_t pNameKey);
    // The key of the item's parsing name in its parent's folder (a root: 0).
    std::uint64_t NameKey() const { return fNameKey; }
    void SetNameKey(std::uint64_t pKey) { fNameKey = pKey; }

    const QString& Text() const { return fText; }
    void SetText(QString pText) { fText = std::move(pText); }
    std::uint32_t Flags() const { return fFlags; }
    bool Has(std::uint32_t pFlag) const { return (fFlags & pFlag) != 0; }
    void Set(std::uint32_t pFlag, bool pOn) { fFlags = pOn ? (fFlags | pFlag) : (fFlags & ~pFlag); }
    bool IsFolder() const { return Has(sit::IsFolder); }
    bool IsGap() const { return Has(sit::Dummy); }
    // The check box's state (ssUnused: not known yet), in the flags as a list row keeps it.
    TKivSelectionState CheckState() const
    {
        return static_cast<TKivSelectionState>((fFlags & sit::CheckStateMask) >>
                                               sit::kCheckStateShift);
    }
    void SetCheckState(TKivSelectionState pState)
    {
        fFlags = (fFlags & ~sit::CheckStateMask) |
                 (static_cast<std::uint32_t>(pState) << sit::kCheckStateShift &
                  sit::CheckStateMask);
    }

    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int pIndex) { fImageIndex = pIndex; }
    int SelectedImageIndex() const { return fSelectedImageIndex; }
    void SetSelectedImageIndex(int pIndex) { fSelectedImageIndex = pIndex; }
    int OverlayIndex() const { return fOverlayIndex; }
    void SetOverlayIndex(int pIndex) { fOverlayIndex = pIndex; }
    // ARGB, 0: the view's colour. Bold 1, italic 2, underline 4, strike-out 8.
    std::uint32_t TextColor() const { return fTextColor; }
    void SetTextColor(std::uint32_t pColor) { fTextColor = pColor; }
    std::uint8_t TextStyle() const { return fTextStyle; }
    void SetTextStyle(std::uint8_t pStyle) { fTextStyle = pStyle; }

    // The token of the work under way for the node, made when first asked; cancelled when the
    // node goes or CancelWork is called.
    ICancellationIndicatorPtr WorkToken();
    void CancelWork() noexcept;

    // The folder component of a listing under way for the node (null when none).
    TWayfold* Listing() const { return fListing.get(); }
    void SetListing(std::unique_ptr<TWayfold> pListing);

    // The child whose item has the key and satisfies pSame; null when none.
    template <typename F> TKivShellTreeNode* FindChild(std::uint64_t pKey, F&& pSame) const
    {
        if (!fIndex) {
            for (const auto& child : fChildren)
                if (child->fNameKey == pKey && pSame(*child))
                    return child.get();
            return nullptr;
        }
        for (auto it = fIndex->find(pKey); it != fIndex->end() && it.key() == pKey; ++it)
            if (pSame(**it))
                return *it;
        return nullptr;
    }

private:
    friend class TKivShellTreeModel;
    // Up to this many children are searched one by one; beyond, an index by key is kept.
    static constexpr int kIndexFrom = 24;
    void Renumber(int pFrom);
    void IndexChildren(int pFrom);
    void Unindex(const TKivShellTreeNode& pChild);
    void DropCachedLists();

    TKivShellTreeNode* fParent;
    TChildren fChildren;
    TKivItemBytes fRelative;
    mutable IItemIdListPtr fAbsolute;
    QString fText;
    std::uint64_t fNameKey = 0;
    std::uint32_t fFlags = 0;
    std::int32_t fRow = 0;
    std::int32_t fImageIndex = -1;
    std::int32_t fSelectedImageIndex = -1;
    std::int32_t fOverlayIndex = -1;
    std::uint32_t fTextColor = 0;
    std::uint8_t fTextStyle = 0;
    std::shared_ptr<TCancellationToken> fWork;
    std::unique_ptr<TWayfold> fListing;
    std::unique_ptr<QMultiHash<std::uint64_t, TKivShellTreeNode*>> fIndex;
};

} // namespace kiv
