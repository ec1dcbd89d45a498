#pragma once

// One row of a shell list. A folder of a million entries is a million of these, so a row holds
// only what every row needs: its item's bytes relative to the folder (name and snapshot; shared,
// so a sort on a worker can hold them without copying), one word of flags, its images and tag. The
// rest is made when it is set or first asked for: the caption (only when the application sets one;
// the name comes from the item), the column texts and typed values (when the row's columns are
// first read), the text colour and style, and the token of the work pending for the row.
//
// User-interface thread only, like the model that owns the rows.

#include "core/platform/PropVariant.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/ThreadingTypes.h"
#include "core/views/KivItemBytes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

// The flags of a row.
namespace sit {
// Icon and basic data loaded (the first image request did it).
inline constexpr std::uint32_t Initialized = 1u << 0;
// Column texts loaded (the first read of a column did it).
inline constexpr std::uint32_t SubItemsFilled = 1u << 1;
// Asked for, the answer not in yet: the request is never repeated meanwhile.
inline constexpr std::uint32_t InitializePending = 1u << 2;
inline constexpr std::uint32_t FillPending = 1u << 3;
// Shown dimmed: hidden or ghosted by the platform.
inline constexpr std::uint32_t Cut = 1u << 4;
// Shown dimmed too: cut to the clipboard (the marks a paste, Esc or a new copy removes).
inline constexpr std::uint32_t CutMark = 1u << 26;
// Its item is gone: the row goes with the others of this turn (no longer found by name).
inline constexpr std::uint32_t Going = 1u << 27;
// Set by the row source for the sort: a folder that is no archive (sorts before files), and the
// row of the parent folder (always first).
inline constexpr std::uint32_t FolderLike = 1u << 5;
inline constexpr std::uint32_t ParentItem = 1u << 6;
// FolderLike says what the row is; without it the sort asks the folder (on its worker).
inline constexpr std::uint32_t FolderLikeKnown = 1u << 7;
// The application gave the row a caption of its own when it was added (OnAddItem).
inline constexpr std::uint32_t CustomCaption = 1u << 11;
// The item is stored compressed or encrypted by its file system (coloured when the list asks).
inline constexpr std::uint32_t Compressed = 1u << 12;
inline constexpr std::uint32_t Encrypted = 1u << 13;
// Tree nodes only: the node stands for a folder, is a root, was added to show a navigation
// target (no refresh removes it and the show options do not apply), its children are arriving
// from a background listing, it is a gap between roots (never selected, skipped by walks), it
// shows an expand button, its children have been listed, it was seen by the running refresh.
inline constexpr std::uint32_t IsFolder = 1u << 14;
inline constexpr std::uint32_t IsRoot = 1u << 15;
inline constexpr std::uint32_t Sticky = 1u << 16;
inline constexpr std::uint32_t FilledAsync = 1u << 17;
inline constexpr std::uint32_t Dummy = 1u << 18;
inline constexpr std::uint32_t HasButton = 1u << 19;
inline constexpr std::uint32_t Filled = 1u << 20;
inline constexpr std::uint32_t Seen = 1u << 21;
// The node is the tree's selected one (it shows its open icon).
inline constexpr std::uint32_t Current = 1u << 22;
// Expanded with its descendants: each child expands as its parent's listing ends.
inline constexpr std::uint32_t ExpandRecursive = 1u << 23;
// A listing runs to reconcile the children: those it does not see go when it ends.
inline constexpr std::uint32_t Reconciling = 1u << 24;
// Its children's order is being worked out on a worker.
inline constexpr std::uint32_t SortPending = 1u << 25;
// The row's TKivSelectionState, three bits.
inline constexpr int kCheckStateShift = 8;
inline constexpr std::uint32_t CheckStateMask = 7u << kCheckStateShift;
} // namespace sit

class TKivCheckableListItem
{
public:
    explicit TKivCheckableListItem(TKivItemBytes pRelative)
        : fRelative(std::move(pRelative))
    {
    }

    const TKivItemBytes& Relative() const { return fRelative; }
    void SetRelative(TKivItemBytes pRelative) { fRelative = std::move(pRelative); }
    std::uint32_t Flags() const { return fFlags; }

    bool Has(std::uint32_t pFlag) const { return (fFlags & pFlag) != 0; }
    void Set(std::uint32_t pFlag, bool pOn) { fFlags = pOn ? (fFlags | pFlag) : (fFlags & ~pFlag); }

    TKivSelectionState CheckState() const
    {
        return static_cast<TKivSelectionState>((fFlags & sit::CheckStateMask) >>
                                               sit::kCheckStateShift);
    }
    void SetCheckState(TKivSelectionState pState)
    {
        fFlags =
            (fFlags & ~sit::CheckStateMask) |
            (static_cast<std::uint32_t>(pState) << sit::kCheckStateShift & sit::CheckStateMask);
    }
    // Checked and grayed rows count as checked.
    bool Checked() const
    {
        return CheckState() == TKivSelectionState::ssChecked ||
               CheckState() == TKivSelectionState::ssGrayed;
    }

    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int pIndex) { fImageIndex = pIndex; }
    int OverlayIndex() const { return fOverlayIndex; }
    void SetOverlayIndex(int pIndex) { fOverlayIndex = pIndex; }
    std::intptr_t Tag() const { return fTag; }
    void SetTag(std::intptr_t pTag) { fTag = pTag; }
    // The row's place in its list (kept by the list as rows move).
    std::uint32_t Row() const { return fRow; }
    void SetRow(std::uint32_t pRow) { fRow = pRow; }

    // A caption the application set; null when the item's own name is shown.
    const QString* Caption() const;
    bool IsCaptionSet() const { return Caption() != nullptr; }
    void SetCaption(QString pCaption);
    void ClearCaption();

    // The text and typed value of sub-item pIndex (column SubItemIndex); null when the row has
    // none there (not filled, or fewer sub-items).
    const QString* SubItem(int pIndex) const;
    const pf::PropVariant* SubItemValue(int pIndex) const;
    int SubItemCount() const;
    // The texts and values of all sub-items at once (filling a row).
    void SetSubItems(std::vector<QString> pTexts, std::vector<pf::PropVariant> pValues);
    // One sub-item; the row's sub-items grow to reach it.
    void SetSubItem(int pIndex, QString pText, pf::PropVariant pValue = {});
    // Sub-items in a new order: new sub-item i is old sub-item pSources[i + 1] (the first entry
    // stands for the first column, the caption, and is skipped; -1 elsewhere: an empty text).
    void RemapSubItems(const std::vector<int>& pSources);
    void ClearSubItems();

    // ARGB; 0: the view's own colour.
    std::uint32_t TextColor() const;
    void SetTextColor(std::uint32_t pColor);
    // Bold 1, italic 2, underline 4, strike-out 8.
    std::uint8_t TextStyle() const;
    void SetTextStyle(std::uint8_t pStyle);

private:
    // The work pending for the row, through the model that cancels it
    // (TKivShellListModel::WorkToken).
    friend class TKivShellListModel;
    ICancellationTokenPtr WorkToken();
    void CancelWork();

    // What a row holds only once it is set or filled.
    struct TDetails
    {
        QString Caption;
        bool HasCaption = false;
        std::vector<QString> SubItems;
        std::vector<pf::PropVariant> Values;
        std::uint32_t TextColor = 0;
        std::uint8_t TextStyle = 0;
        ICancellationTokenPtr Work;

        bool Empty() const
        {
            return !HasCaption && SubItems.empty() && TextColor == 0 && TextStyle == 0 && !Work;
        }
    };
    TDetails& Details();
    void DropDetailsIfEmpty();

    TKivItemBytes fRelative;
    std::uint32_t fFlags = 0;
    std::uint32_t fRow = 0;
    std::int32_t fImageIndex = -1;
    std::int32_t fOverlayIndex = -1;
    std::intptr_t fTag = 0;
    std::unique_ptr<TDetails> fDetails;
};

} // namespace kiv
