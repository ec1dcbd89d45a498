/*
 * Implements the folder tree's item model: every valid QModelIndex carries its node in
 * internalPointer, and an invisible top node stands for the invalid index, so NodeAt maps both to
 * a node. Each change to a node's children runs between Qt's begin/end insertion, removal, move or
 * layout calls, renumbers the children from the first row affected, and keeps the parent's name
 * index (fIndex) in step. Listing is lazy: hasChildren, canFetchMore and fetchMore lead to the
 * source's Fill, and the first image request asks the source to initialize a node.
 */
#include "core/views/KivShellTreeModel.h"

#include "core/views/KivShellListModel.h"

#include <QFont>

#include <algorithm>
#include <numeric>

namespace kiv {

// The top node has no parent and empty item bytes, and IndexOf never turns it into a valid index.
TKivShellTreeModel::TKivShellTreeModel(IKivShellTreeSource& pSource, QObject* pParent)
    : QAbstractItemModel(pParent)
    , fSource(pSource)
    , fTop(std::make_unique<TKivShellTreeNode>(nullptr, TKivItemBytes()))
{
}

TKivShellTreeModel::~TKivShellTreeModel() = default;

TKivShellTreeNode* TKivShellTreeModel::NodeOf(const QModelIndex& pIndex) const
{
    // A valid index holds the node pointer that createIndex was given; an invalid one gives null.
    return pIndex.isValid() ? static_cast<TKivShellTreeNode*>(pIndex.internalPointer()) : nullptr;
}

TKivShellTreeNode& TKivShellTreeModel::NodeAt(const QModelIndex& pIndex) const
{
    TKivShellTreeNode* node = NodeOf(pIndex);
    // Null falls back to the top node, so an invalid parent index means the roots.
    return node ? *node : *fTop;
}

QModelIndex TKivShellTreeModel::IndexOf(const TKivShellTreeNode* pNode) const
{
    // Both null and the top node map to Qt's invalid root index.
    if (!pNode || pNode == fTop.get())
        return {};
    // The index takes the node's stored row, which is why every change to the children renumbers
    // them.
    return createIndex(pNode->Row(), 0, const_cast<TKivShellTreeNode*>(pNode));
}

void TKivShellTreeModel::AddChildren(TKivShellTreeNode& pParent,
                                     std::vector<std::unique_ptr<TKivShellTreeNode>> pChildren)
{
    // An empty batch would make beginInsertRows get a last row before its first.
    if (pChildren.empty())
        return;
    const int first = pParent.ChildCount();
    // With 3 children and 2 new ones, rows 3..4 are announced.
    beginInsertRows(IndexOf(&pParent), first, first + static_cast<int>(pChildren.size()) - 1);
    pParent.fChildren.reserve(pParent.fChildren.size() + pChildren.size());
    for (auto& child : pChildren) {
        child->fParent = &pParent;
        pParent.fChildren.push_back(std::move(child));
    }
    // Row numbers and the name index are brought up to date from the first new child before
    // endInsertRows, so views see the nodes complete.
    pParent.Renumber(first);
    pParent.IndexChildren(first);
    endInsertRows();
}

TKivShellTreeNode& TKivShellTreeModel::AddChild(TKivShellTreeNode& pParent,
                                                std::unique_ptr<TKivShellTreeNode> pChild,
                                                int pRow)
{
    // A negative or past-the-end row appends: with 4 children, -1 gives row 4.
    const int row = pRow < 0 || pRow > pParent.ChildCount() ? pParent.ChildCount() : pRow;
    // The reference is taken now because pChild is empty after the move.
    TKivShellTreeNode& node = *pChild;
    beginInsertRows(IndexOf(&pParent), row, row);
    pChild->fParent = &pParent;
    pParent.fChildren.insert(pParent.fChildren.begin() + row, std::move(pChild));
    // The siblings after the new node move down one, so numbering starts at the inserted row.
    pParent.Renumber(row);
    // With an index, only the new node's name key is added; without one, IndexChildren runs from
    // row 0 over all children.
    if (pParent.fIndex)
        pParent.fIndex->insert(node.fNameKey, &node);
    else
        pParent.IndexChildren(0);
    endInsertRows();
    return node;
}

void TKivShellTreeModel::RemoveChild(TKivShellTreeNode& pNode)
{
    // A node without a parent, such as the top node, is left in place.
    if (pNode.fParent)
        RemoveChildren(*pNode.fParent, {pNode.Row()});
}

void TKivShellTreeModel::RemoveChildren(TKivShellTreeNode& pParent, std::vector<int> pRows)
{
    if (pRows.empty())
        return;
    // Sorting and dropping duplicates lets callers pass rows in any order: {5, 2, 3, 2} becomes
    // {2, 3, 5}.
    std::sort(pRows.begin(), pRows.end());
    pRows.erase(std::unique(pRows.begin(), pRows.end()), pRows.end());
    const QModelIndex parent = IndexOf(&pParent);
    // From the last run to the first, so that the rows before stay where they are.
    std::size_t end = pRows.size();
    while (end > 0) {
        // Steps back while the rows stay consecutive: {2, 3, 5} gives the run 5..5 first, then
        // 2..3.
        std::size_t begin = end - 1;
        while (begin > 0 && pRows[begin - 1] == pRows[begin] - 1)
            --begin;
        const int first = pRows[begin];
        const int last = pRows[end - 1];
        beginRemoveRows(parent, first, last);
        auto from = pParent.fChildren.begin() + first;
        auto to = pParent.fChildren.begin() + last + 1;
        // The nodes go after the model let go of them, their work cancelled with them.
        std::vector<std::unique_ptr<TKivShellTreeNode>> gone(std::make_move_iterator(from),
                                                             std::make_move_iterator(to));
        pParent.fChildren.erase(from, to);
        if (pParent.fIndex)
            for (const auto& node : gone)
                pParent.Unindex(*node);
        // The rows after the removed run move up, so numbering restarts at its first row.
        pParent.Renumber(first);
        endRemoveRows();
        end = begin;
    }
    // Once no children remain, the index is dropped altogether.
    if (pParent.fIndex && pParent.ChildCount() == 0)
        pParent.fIndex.reset();
}

void TKivShellTreeModel::ClearChildren(TKivShellTreeNode& pParent)
{
    if (pParent.ChildCount() == 0)
        return;
    // All children go in one removal; the moved-out nodes are destroyed only when the function
    // returns, after endRemoveRows.
    beginRemoveRows(IndexOf(&pParent), 0, pParent.ChildCount() - 1);
    // The moved-from vector is cleared so that it is certainly empty.
    TKivShellTreeNode::TChildren gone = std::move(pParent.fChildren);
    pParent.fChildren.clear();
    pParent.fIndex.reset();
    endRemoveRows();
}

void TKivShellTreeModel::SortChildren(TKivShellTreeNode& pParent, const TLess& pLess)
{
    const int count = pParent.ChildCount();
    // Zero or one child has no order to change.
    if (count < 2)
        return;
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Sorting row numbers stably keeps equal children in their present order; afterwards order[i]
    // is the old row of the child that goes to place i.
    std::stable_sort(order.begin(), order.end(), [&](int pA, int pB) {
        return pLess(*pParent.Child(pA), *pParent.Child(pB));
    });
    ApplyOrder(pParent, order);
}

void TKivShellTreeModel::ApplyOrder(TKivShellTreeNode& pParent, const std::vector<int>& pOrder)
{
    const std::vector<int>& order = pOrder;
    // An order of the wrong length, or one already ascending such as the identity, changes nothing
    // and emits nothing.
    if (static_cast<int>(order.size()) != pParent.ChildCount() ||
        std::is_sorted(order.begin(), order.end()))
        return;
    const QModelIndex parent = IndexOf(&pParent);
    emit layoutAboutToBeChanged({QPersistentModelIndex(parent)},
                                QAbstractItemModel::VerticalSortHint);
    TKivShellTreeNode::TChildren sorted;
    sorted.reserve(order.size());
    for (const int row : order)
        sorted.push_back(std::move(pParent.fChildren[static_cast<std::size_t>(row)]));
    pParent.fChildren = std::move(sorted);
    // Numbering must come before the new indexes are built, because createIndex below reads
    // node->Row().
    pParent.Renumber(0);
    // Persistent indexes (the view's expanded and selected nodes) follow their nodes.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList from;
    QModelIndexList to;
    for (const QModelIndex& index : before) {
        // Only indexes directly under this parent move; deeper nodes keep their rows within their
        // own parents.
        if (index.parent() != parent)
            continue;
        auto* node = static_cast<TKivShellTreeNode*>(index.internalPointer());
        from.push_back(index);
        // Same node pointer and column; only the row is new.
        to.push_back(createIndex(node->Row(), index.column(), node));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({QPersistentModelIndex(parent)}, QAbstractItemModel::VerticalSortHint);
}

int TKivShellTreeModel::InsertionRow(const TKivShellTreeNode& pParent,
                                     const TKivShellTreeNode& pNode, const TLess& pLess)
{
    // A lower bound: the first row whose child is not less than pNode, assuming the children are
    // ordered by pLess. With A, C, E and a node D this gives 2, and a node equal to C goes before
    // it.
    int low = 0;
    int high = pParent.ChildCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pLess(*pParent.Child(middle), pNode))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void TKivShellTreeModel::PlaceChild(TKivShellTreeNode& pNode, const TLess& pLess)
{
    TKivShellTreeNode* parentNode = pNode.fParent;
    if (!parentNode)
        return;
    auto& children = parentNode->fChildren;
    const int from = pNode.Row();
    // The others are in order: a binary search among them (the node itself skipped) finds the
    // node's place.
    int low = 0;
    // The search runs over places among the other children, so the count of others is the highest
    // place.
    int high = static_cast<int>(children.size()) - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // Maps a place among the others to a real row by skipping the node itself: with the node
        // at row 1 of four, places 0..2 read rows 0, 2 and 3.
        const int row = middle < from ? middle : middle + 1;
        if (pLess(*children[static_cast<std::size_t>(row)], pNode))
            low = middle + 1;
        else
            high = middle;
    }
    // A place among the others is also the node's row once it has been taken out and put back.
    const int to = low;
    if (to == from)
        return;
    const QModelIndex parent = IndexOf(parentNode);
    // beginMoveRows wants the destination counted before the move, so moving down needs one more:
    // from 1 to 3 gives destination 4.
    beginMoveRows(parent, from, from, parent, to > from ? to + 1 : to);
    std::unique_ptr<TKivShellTreeNode> moving = std::move(children[static_cast<std::size_t>(from)]);
    children.erase(children.begin() + from);
    children.insert(children.begin() + to, std::move(moving));
    // Only the rows between the old and new places shift, so numbering starts at the smaller of
    // the two.
    parentNode->Renumber(std::min(from, to));
    endMoveRows();
}

void TKivShellTreeModel::NodeChanged(const TKivShellTreeNode& pNode)
{
    const QModelIndex index = IndexOf(&pNode);
    // The top node has no valid index, so it signals nothing.
    if (index.isValid())
        emit dataChanged(index, index);
}

QModelIndex TKivShellTreeModel::index(int pRow, int pColumn, const QModelIndex& pParent) const
{
    const TKivShellTreeNode& parent = NodeAt(pParent);
    // One column only; any other column, or a row out of range, gives the invalid index.
    if (pColumn != 0 || pRow < 0 || pRow >= parent.ChildCount())
        return {};
    return createIndex(pRow, 0, parent.Child(pRow));
}

QModelIndex TKivShellTreeModel::parent(const QModelIndex& pIndex) const
{
    const TKivShellTreeNode* node = NodeOf(pIndex);
    // A node with no parent gives the invalid index, and so does a root, whose parent is the top
    // node.
    if (!node || !node->Parent())
        return {};
    return IndexOf(node->Parent());
}

int TKivShellTreeModel::rowCount(const QModelIndex& pParent) const
{
    return NodeAt(pParent).ChildCount();
}

int TKivShellTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TKivShellTreeModel::hasChildren(const QModelIndex& pParent) const
{
    const TKivShellTreeNode& node = NodeAt(pParent);
    // The top node counts only the children it already has.
    if (&node == fTop.get())
        return node.ChildCount() > 0;
    // A node with an expand button reports children before they are listed, so the view offers to
    // expand it and then calls canFetchMore; gap nodes never do.
    return node.ChildCount() > 0 || (node.Has(sit::HasButton) && !node.IsGap());
}

bool TKivShellTreeModel::canFetchMore(const QModelIndex& pParent) const
{
    TKivShellTreeNode* node = NodeOf(pParent);
    // Fill is asked for only when the node is neither filled nor filling and the source allows it
    // now.
    return node && !node->IsGap() && node->Has(sit::HasButton) && !node->Has(sit::Filled) &&
           !node->Has(sit::FilledAsync) && fSource.CanFill(*node);
}

void TKivShellTreeModel::fetchMore(const QModelIndex& pParent)
{
    // The checks run again because a view may call fetchMore without asking canFetchMore first.
    if (canFetchMore(pParent))
        fSource.Fill(*NodeOf(pParent));
}

QVariant TKivShellTreeModel::data(const QModelIndex& pIndex, int pRole) const
{
    TKivShellTreeNode* node = NodeOf(pIndex);
    if (!node)
        return {};
    switch (pRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->Text();
    case Qt::DecorationRole:
    case TKivShellListModel::ImageIndexRole: {
        // Although data() is const, it may ask the source to initialize the node; either the
        // Initialized or the InitializePending flag stops another request.
        if (!node->IsGap() && !node->Has(sit::Initialized | sit::InitializePending))
            fSource.InitializeNode(*node);
        // The current node shows its selected image when it has one, that is, when the index is 0
        // or more.
        if (node->Has(sit::Current) && node->SelectedImageIndex() >= 0)
            return node->SelectedImageIndex();
        return node->ImageIndex();
    }
    case TKivShellListModel::OverlayIndexRole:
        return node->OverlayIndex();
    case TKivShellListModel::SelectionStateRole: {
        // A node whose state is not known yet shows its parent's meanwhile.
        const TKivShellTreeNode* shown = node;
        // Climbs until a known state is found: an unknown child of a checked folder shows as
        // checked; if none is known, the result is ssUnused.
        while (shown && shown->CheckState() == TKivSelectionState::ssUnused)
            shown = shown->Parent();
        return static_cast<int>(shown ? shown->CheckState() : TKivSelectionState::ssUnused);
    }
    case TKivShellListModel::CutRole:
        // Either flag makes the node draw as cut.
        return node->Has(sit::Cut | sit::CutMark);
    case TKivShellListModel::TextColorRole:
        return node->TextColor();
    case TKivShellListModel::TextStyleRole:
        return static_cast<unsigned>(node->TextStyle());
    case Qt::ToolTipRole:
        return node->Text();
    default:
        return {};
    }
}

Qt::ItemFlags TKivShellTreeModel::flags(const QModelIndex& pIndex) const
{
    const TKivShellTreeNode* node = NodeOf(pIndex);
    // Gap nodes cannot be enabled or selected.
    if (!node || node->IsGap())
        return Qt::NoItemFlags;
    // Editable for the tree's own rename; the view starts no editor by itself.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace kiv
