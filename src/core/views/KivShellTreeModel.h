#pragma once

// The folder tree's nodes as a Qt item model with one column. Children are listed lazily: a
// node with an expand button and no children yet can fetch more, and fetching asks the source
// (the tree) to list it, at once or in the background. Nodes answer the roles of the shell
// list's model (TKivShellListModel::TRole), so one delegate draws rows and nodes. Every change
// of the nodes goes through the model so that views and persistent indexes follow: children
// come a batch at a time with one insertion, a sort moves them with one layout change.
//
// User-interface thread only.

#include "core/views/KivShellTreeNode.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

namespace kiv {

// What the model asks of the tree.
class IKivShellTreeSource
{
public:
    virtual ~IKivShellTreeSource() = default;
    // Whether the node's children may be listed now (the link allows it, not while loading).
    virtual bool CanFill(const TKivShellTreeNode& pNode) = 0;
    // List the node's children, now or in the background.
    virtual void Fill(TKivShellTreeNode& pNode) = 0;
    // The first time a node is drawn: its icon and expand button.
    virtual void InitializeNode(TKivShellTreeNode& pNode) = 0;
};

class TKivShellTreeModel final : public QAbstractItemModel
{
public:
    using TLess = std::function<bool(const TKivShellTreeNode&, const TKivShellTreeNode&)>;

    explicit TKivShellTreeModel(IKivShellTreeSource& pSource, QObject* pParent = nullptr);
    ~TKivShellTreeModel() override;

    // The invisible node whose children are the roots.
    TKivShellTreeNode& Top() const { return *fTop; }
    TKivShellTreeNode* NodeOf(const QModelIndex& pIndex) const;
    QModelIndex IndexOf(const TKivShellTreeNode* pNode) const;

    // Children at the end (one insertion); the new nodes' parents are set here.
    void AddChildren(TKivShellTreeNode& pParent,
                     std::vector<std::unique_ptr<TKivShellTreeNode>> pChildren);
    TKivShellTreeNode& AddChild(TKivShellTreeNode& pParent,
                                std::unique_ptr<TKivShellTreeNode> pChild, int pRow = -1);
    void RemoveChild(TKivShellTreeNode& pNode);
    // Removes the children at pRows (any order), one removal per run of neighbours.
    void RemoveChildren(TKivShellTreeNode& pParent, std::vector<int> pRows);
    void ClearChildren(TKivShellTreeNode& pParent);
    // Orders the children by pLess (stable), in one layout change.
    void SortChildren(TKivShellTreeNode& pParent, const TLess& pLess);
    // Puts the children in a new order: element i is the row of the child that goes to place i.
    void ApplyOrder(TKivShellTreeNode& pParent, const std::vector<int>& pOrder);
    // Where pNode goes among pParent's ordered children (a binary search by pLess).
    static int InsertionRow(const TKivShellTreeNode& pParent, const TKivShellTreeNode& pNode,
                            const TLess& pLess);
    // Moves one child to its place by pLess among the otherwise ordered others.
    void PlaceChild(TKivShellTreeNode& pNode, const TLess& pLess);
    // The node's look or button changed.
    void NodeChanged(const TKivShellTreeNode& pNode);

    QModelIndex index(int pRow, int pColumn, const QModelIndex& pParent = {}) const override;
    QModelIndex parent(const QModelIndex& pIndex) const override;
    int rowCount(const QModelIndex& pParent = {}) const override;
    int columnCount(const QModelIndex& pParent = {}) const override;
    bool hasChildren(const QModelIndex& pParent = {}) const override;
    bool canFetchMore(const QModelIndex& pParent) const override;
    void fetchMore(const QModelIndex& pParent) override;
    QVariant data(const QModelIndex& pIndex, int pRole) const override;
    Qt::ItemFlags flags(const QModelIndex& pIndex) const override;

private:
    TKivShellTreeNode& NodeAt(const QModelIndex& pIndex) const;

    IKivShellTreeSource& fSource;
    std::unique_ptr<TKivShellTreeNode> fTop;
};

} // namespace kiv
