// The folder tree: its options, its nodes (made from listed objects, initialised in the
// background when first drawn), the selection and what it tells the link.

#include "ui/views/KivShellTree.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/link/KivShellHistory.h"
#include "core/platform/IIcons.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"
#include "core/views/KivListNameIndex.h"
#include "core/workitems/ShellTreeNodeWorkItem.h"
#include "ui/controls/ShellControlLook.h"
#include "ui/views/KivListItemDelegate.h"

#include <QApplication>
#include <QHeaderView>

namespace kiv {

using E = TNotificationEvent;
using F = TKivShellFolder;

// Hands the answers of node work items to the tree; held weakly by the items, so answers after
// the tree went find nobody.
class TKivShellTree::TNodeViewer final : public ITreeNodeViewer
{
public:
    // Keeps a reference to the tree. The tree drops its shared_ptr to this viewer in its
    // destructor.
    explicit TNodeViewer(TKivShellTree& pTree)
        : fTree(pTree)
    {
    }
    void SetNodeInfo(const TShellTreeNodeWorkItem& pItem) override
    {
        // The tag is the node; its token dropped the answer if the node went.
        auto& node = *reinterpret_cast<TKivShellTreeNode*>(pItem.GetTag());
        // Forwards the icon indexes and the sub-folder answer to NodeInfo on the node that queued
        // the work.
        fTree.NodeInfo(node, pItem.NormalIconIndex(), pItem.SelectedIconIndex(),
                       pItem.OverlayIconIndex(), pItem.SubFoldersAsked(), pItem.HasSubFolders());
    }

private:
    // A plain reference. Its validity depends on the tree outliving every call that reaches this
    // viewer.
    TKivShellTree& fTree;
};

// Builds the model with the tree as its node source, and creates the navigation wayfold, the
// change notifier, the node viewer and the history. The default options show network places and
// the recycle bin, and use shell names.
TKivShellTree::TKivShellTree(QWidget* pParent)
    : QTreeView(pParent)
    , fModel(std::make_unique<TKivShellTreeModel>(static_cast<IKivShellTreeSource&>(*this)))
    , fWayfold(std::make_unique<TWayfold>())
    , fNotifier(std::make_unique<TKivShellChangeNotifier>())
    , fNodeViewer(std::make_shared<TNodeViewer>(*this))
    , fHistory(TPidlHistory::Create())
    , fShowOptions({TKivShellShowOption::soShowNethood, TKivShellShowOption::soShowRecycleBin,
                    TKivShellShowOption::soShowShellNames})
{
    // The tree's wayfold is set up for navigation, shows no error dialogs, and is not limited to
    // file-system objects.
    fWayfold->SetOwner(this);
    fWayfold->SetOwnerWindow(static_cast<const QWidget*>(this));
    fWayfold->SetShowErrorMessages(false);
    fWayfold->SetFileSystemOnly(false);
    fWayfold->SetForNavigation(true);
    // The desktop is the only root until the roots are changed. CreateRoots builds the top level
    // from this list on first show.
    fRoots.push_back(TKivItemIdList::CreateForSpecialFolder(F::SF_DESKTOP));

    // It starts once the window is shown.
    fNotifier->SetUpForView(TreeEvents(),
                            [this](TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                                   const IItemIdListPtr& pItem2) {
                                // Each notification the notifier passes through is handled by
                                // Notified.
                                Notified(pEvent, pItem1, pItem2);
                            });
    fWayfold->OnAsyncSlice = [this](IWorkItem& pSender, const IItemIdListPtr&,
                                    std::vector<pf::IdListBytes>& pItems) {
        // The slice's listing is found by its work item among the nodes' listings.
        for (const auto& [listing, node] : fListings) {
            // A slice is matched to its node's listing by comparing work item addresses. A slice
            // from no known listing is dropped.
            if (listing->ShellFolderEnumeratorWorkItem().get() == &pSender) {
                QueueArrival(listing, std::move(pItems), false);
                return;
            }
        }
    };

    // The view shows one column without a header, allows a single selection, and has no inline
    // editing.
    setModel(fModel.get());
    fDelegate = new TKivListItemDelegate(this);
    fDelegate->SetImageList(TKivSystemImageList::GetInstance(TKivImageListSize::si_Small));
    setItemDelegate(fDelegate);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setIndentation(19);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setAnimated(false);
    resize(200, 300);
    header()->setStretchLastSection(true);
    TShellControlLook::ApplyExplorerStyle(this, false);
    TShellControlLook::ApplyExplorerFont(this);

    // Four single-shot timers merge bursts into one call each: deferred fills, notifications,
    // arrivals, and the delayed selection report.
    fDeferredFillsTimer.setSingleShot(true);
    connect(&fDeferredFillsTimer, &QTimer::timeout, this, [this] { TakeDeferredFills(); });
    fNotificationsTimer.setSingleShot(true);
    connect(&fNotificationsTimer, &QTimer::timeout, this, [this] { TakeNotifications(); });
    fArrivalsTimer.setSingleShot(true);
    connect(&fArrivalsTimer, &QTimer::timeout, this, [this] { TakeArrivals(); });
    fChangeTimer.setSingleShot(true);
    connect(&fChangeTimer, &QTimer::timeout, this, [this] { SelectionChangeDone(); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& pIndex) {
        Collapsed(pIndex);
    });
    // Expanding a node starts watching it. Collapsing is handled by Collapsed.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& pIndex) {
        if (TKivShellTreeNode* node = NodeOf(pIndex))
            Watch(*node);
    });
    fDragDrop = std::make_unique<TKivViewDragDrop>(static_cast<IKivDragDropView&>(*this));
    fDragDrop->SetOleDragDrop(true);
    // The checkbox parts animate on the check-state queue's frame interval.
    MakeCheckBoxParts(TKivCheckStateQueue::kFrameMs);
}

TKivShellTree::~TKivShellTree()
{
    // Set first, so that InitializeNode and currentChanged return early while the model and the
    // selection are being dismantled.
    fDestroying = true;
    // Timers are stopped and queues cleared before anything else goes, so no timer handler runs on
    // a half-destroyed tree.
    fDragDrop.reset();
    fPathLookup.Cancel();
    fChangeTimer.stop();
    fArrivalsTimer.stop();
    fArrivals.clear();
    fNotificationsTimer.stop();
    fNotifications.clear();
    fDeferredFillsTimer.stop();
    fDeferredFills.clear();
    // The notifier is disabled and its callback cleared, so no change reaches Notified during
    // teardown.
    fNotifier->SetEnabled(false);
    fNotifier->OnChangePIDL = nullptr;
    // Every node listing still running on a worker is cancelled before the listing map is cleared.
    for (const auto& [listing, node] : fListings)
        const_cast<TWayfold*>(listing)->CancelBackgroundEnumeration();
    fListings.clear();
    // Work items hold the viewer weakly, so once this reset runs, any late answers find nobody.
    fNodeViewer.reset();
    // The tree unregisters from the link so that the link keeps no pointer to it.
    if (fShellLink)
        fShellLink->UnregisterShellControl(this);
    // The nodes go with the model before the notifier whose listings report to them.
    setModel(nullptr);
    // After this, Selected() returns nullptr, because it checks fModel.
    fModel.reset();
    fNotifier.reset();
}

// ---- options ------------------------------------------------------------------------------------

TNotificationEvents TKivShellTree::TreeEvents() const
{
    // With files shown, file creation and rename and folder updates are also watched. Without
    // files, file deletion is the only file event kept.
    if (ShowFiles())
        return {E::neFileCreate,  E::neFileDelete,    E::neFileRename,   E::neDriveAdd,
                E::neDriveRemove, E::neShellDriveAdd, E::neMediaInsert,  E::neMediaRemove,
                E::neFolderCreate, E::neFolderDelete, E::neFolderRename, E::neFolderUpdate,
                E::neNetShare};
    return {E::neFileDelete,    E::neDriveAdd,    E::neDriveRemove,   E::neShellDriveAdd,
            E::neMediaInsert,   E::neMediaRemove, E::neFolderCreate,  E::neFolderDelete,
            E::neFolderRename,  E::neNetShare};
}

// Does nothing when the option already has the requested value. Before first show it only records
// the option, and CreateWindowOnce builds with it.
void TKivShellTree::SetOption(TKivShellShowOption pOption, bool pOn)
{
    if (Option(pOption) == pOn)
        return;
    pOn ? fShowOptions.Include(pOption) : fShowOptions.Exclude(pOption);
    if (fInitialized)
        FullRefresh();
}

// TreeEvents depends on ShowFiles, so the notifier is re-filtered after the option changes.
void TKivShellTree::SetShowFiles(bool pOn)
{
    SetOption(TKivShellShowOption::soShowFiles, pOn);
    fNotifier->SetEventFilter(TreeEvents());
}

// Only affects how later errors are reported, so no refresh is needed.
void TKivShellTree::SetShowErrorMessages(bool pOn)
{
    pOn ? fShowOptions.Include(TKivShellShowOption::soShowErrorMessages)
        : fShowOptions.Exclude(TKivShellShowOption::soShowErrorMessages);
}

// The wayfold is updated before SetOption, because SetOption may run a full refresh that lists
// through it.
void TKivShellTree::SetFileSystemOnly(bool pOn)
{
    fWayfold->SetFileSystemOnly(pOn);
    SetOption(TKivShellShowOption::soFileSystemOnly, pOn);
}

// Unchanged filters are ignored. Otherwise the tree refreshes, but only after first show.
void TKivShellTree::SetFilter(const QString& pFilter)
{
    if (pFilter == fWayfold->Filter())
        return;
    fWayfold->SetFilter(pFilter);
    if (fInitialized)
        FullRefresh();
}

// Notifications are enabled only after the first show. CreateWindowOnce calls this again so that a
// value set earlier takes effect.
void TKivShellTree::SetAutomaticRefresh(bool pOn)
{
    fAutomaticRefresh = pOn;
    fNotifier->SetEventFilter(TreeEvents());
    fNotifier->SetEnabled(pOn && fInitialized);
}

void TKivShellTree::SetRowSelect(bool pOn)
{
    fRowSelect = pOn;
    setAllColumnsShowFocus(pOn);
}

void TKivShellTree::SetShellLink(TKivShellLink* pLink)
{
    RelinkShellControl(*this, fShellLink, pLink);
    CheckBoxesRelinked();
}

// A press on a node's checkbox is consumed and does not change the current node.
void TKivShellTree::mousePressEvent(QMouseEvent* pEvent)
{
    if (CheckBoxClicked(*pEvent))
        return;
    QTreeView::mousePressEvent(pEvent);
}

void TKivShellTree::showEvent(QShowEvent* pEvent)
{
    QTreeView::showEvent(pEvent);
    // Runs the one-time setup on every show. It returns at once after the first.
    CreateWindowOnce();
}

void TKivShellTree::CreateWindowOnce()
{
    if (fInitialized)
        return;
    fInitialized = true;
    // The roots are built only when the top level has at most one child and startup filling was
    // not turned off.
    if (fModel->Top().ChildCount() <= 1 && !NoFillOnStartup())
        CreateRoots();
    SetAutomaticRefresh(fAutomaticRefresh);
    // Brings a selection made before the first show into view.
    if (TKivShellTreeNode* node = Selected())
        scrollTo(IndexOf(node));
}

// ---- nodes --------------------------------------------------------------------------------------

pf::IShellFolderPtr TKivShellTree::FolderOf(const TKivShellTreeNode& pNode) const
{
    // Nodes without an absolute list, and binds that fail, give a null folder. Callers treat that
    // as "no folder".
    const IItemIdListPtr list = pNode.AbsoluteItemIdList();
    if (!list)
        return {};
    // A burst of changes in one folder asks for it again and again. The list is held with it,
    // so another node's list cannot take its place at the same address.
    if (list == fFolderCache.first)
        return fFolderCache.second;
    // An empty byte buffer cannot be bound, so null is returned without touching the cache.
    const TIdListBuffer bytes = list->WindowsPointer();
    if (!bytes)
        return {};
    pf::IShellFolderPtr folder;
    // A failed bind is not cached, so the next call tries again.
    if (pf::Failed(pf::Platform().Namespace().BindToFolder(pf::IdSpan(*bytes), folder)))
        return {};
    // Only one folder is cached. A call for a different node's list replaces it.
    fFolderCache = {list, folder};
    return folder;
}

// Makes the index key of a child from its in-folder parsing name. With no folder the name stays
// empty, so the key is that of an empty name.
std::uint64_t TKivShellTree::NameKeyOf(const pf::IShellFolderPtr& pFolder,
                                       const TKivItemBytes& pItem) const
{
    QString name;
    if (pFolder)
        pFolder->GetDisplayNameOf(pf::IdSpan(pItem), pf::shgdn::INFOLDER | pf::shgdn::FORPARSING,
                                  name);
    // Matching follows the host's case sensitivity, so two names differing only in case share a
    // key where the host ignores case.
    return TKivListNameIndex::KeyOf(name, TKivItemIdList::HostIsCaseSensitive());
}

TKivShellTree::TChildContext TKivShellTree::ChildContext(const TKivShellTreeNode& pParent,
                                                        TWayfold& pSource,
                                                        pf::IShellFolderPtr pFolder) const
{
    // Collects what is constant for every child of one parent, so it is worked out once per
    // listing rather than once per object.
    TChildContext context;
    context.Folder = std::move(pFolder);
    // If the source cannot give its folder, the error is swallowed. The null folder then sends
    // IsShown and MakeChild to the source's slower per-object methods.
    try {
        if (!context.Folder)
            context.Folder = pSource.ShellFolder();
    } catch (const EWayfoldError&) {
    }
    context.Parent = pParent.AbsoluteItemIdList();
    // Depth 0 means the parent is the desktop itself.
    context.Desktop = context.Parent && context.Parent->Depth() == 0;
    const QStringList& patterns = fWayfold->FilterPatterns();
    // The filter matches everything when there are no patterns or a single match-all pattern. Any
    // other filter forces the source's own matching.
    context.AllMatch = patterns.isEmpty() ||
                       (patterns.size() == 1 && patterns.front() == QLatin1String(TWayfold::kMatchAll));
    return context;
}

bool TKivShellTree::IsShown(const TChildContext& pContext, TWayfold& pSource,
                            std::uint32_t pAttributes) const
{
    using namespace pf::sfgao;
    // The desktop's special objects and a filter take the folder component's own rules.
    if (pContext.Desktop || !pContext.AllMatch || !pContext.Folder) {
        if (!pSource.ShowObjectAccordingShowOptions(fShowOptions))
            return false;
        return pSource.FilterMatch();
    }
    // Elsewhere the object's attributes from the listing's snapshot decide, without making its
    // absolute list. An archive is a file here.
    const bool folder = (pAttributes & FOLDER) && !(pAttributes & STREAM);
    if (!ShowFiles() && !folder)
        return false;
    // Hidden objects are left out unless hidden items are shown. Inside a links folder they are
    // always left out.
    if ((pAttributes & HIDDEN) && (!ShowHidden() || pContext.InLinks()))
        return false;
    // In file-system-only mode, an object must be a file-system object or contain one.
    if (FileSystemOnly() && !(pAttributes & (FILESYSTEM | FILESYSANCESTOR)))
        return false;
    return true;
}

std::unique_ptr<TKivShellTreeNode> TKivShellTree::MakeChild(TKivShellTreeNode& pParent,
                                                            const TChildContext& pContext,
                                                            TWayfold& pSource, bool pSticky)
{
    // Returns null for an empty item, for an object the rules hide (unless it is sticky), and for
    // one that OnAddFolder refuses.
    pf::IdListBytes bytes = pSource.ItemBytes();
    if (bytes.empty())
        return nullptr;
    TKivItemBytes item(bytes);
    using namespace pf::sfgao;
    // All attributes the checks below need are asked for in one call. The folder narrows the mask,
    // and when there is no folder or the call fails, the source answers instead.
    std::uint32_t attributes =
        HIDDEN | GHOSTED | COMPRESSED | ENCRYPTED | FOLDER | STREAM | FILESYSTEM | FILESYSANCESTOR;
    const pf::IdSpan span(bytes);
    if (!pContext.Folder || pf::Failed(pContext.Folder->GetAttributesOf({&span, 1}, attributes)))
        attributes = pSource.GetAttributes(attributes);
    // Sticky nodes, such as those added by AddHiddenItem, skip the visibility rules.
    if (!pSticky && !IsShown(pContext, pSource, attributes))
        return nullptr;
    auto node = std::make_unique<TKivShellTreeNode>(&pParent, std::move(item));
    QString text;
    QString parsing;
    // The shown name and the parsing name come from the parent folder when there is one, and
    // otherwise from the source.
    if (pContext.Folder) {
        pContext.Folder->GetDisplayNameOf(span, pf::shgdn::INFOLDER, text);
        pContext.Folder->GetDisplayNameOf(span, pf::shgdn::INFOLDER | pf::shgdn::FORPARSING,
                                          parsing);
    } else {
        text = pSource.GetObjectDisplayName(pf::shgdn::INFOLDER);
        parsing = pSource.GetObjectDisplayName(pf::shgdn::INFOLDER | pf::shgdn::FORPARSING);
    }
    node->SetText(std::move(text));
    // Uses the same key scheme as NameKeyOf, so notifications can find this child by name.
    node->SetNameKey(TKivListNameIndex::KeyOf(parsing, TKivItemIdList::HostIsCaseSensitive()));
    // When files are not shown, every child counts as a folder and gets an expand button.
    const bool folder = !ShowFiles() || ((attributes & FOLDER) && !(attributes & STREAM));
    node->Set(sit::IsFolder, folder);
    node->Set(sit::HasButton, folder);
    node->Set(sit::Seen, true);
    node->Set(sit::Sticky, pSticky);
    // Hidden dot-folders are drawn dimmed, as cut ones are.
    node->Set(sit::Cut, (attributes & (HIDDEN | GHOSTED)) != 0);
    // An object that is both encrypted and compressed takes the encrypted colour.
    if (ColorEncrypted() && (attributes & ENCRYPTED))
        node->SetTextColor(0xFF008000);
    else if (ColorCompressed() && (attributes & COMPRESSED))
        node->SetTextColor(0xFF0000FF);
    if (OnAddFolder) {
        bool canAdd = true;
        const QString shown = node->Text();
        // The hook sees the object's full path. If it changes the text, the node is marked
        // CustomCaption, which also stops InitializeNode from renaming it later.
        OnAddFolder(*node, pSource.FullPath(), canAdd);
        if (!canAdd)
            return nullptr;
        if (node->Text() != shown)
            node->Set(sit::CustomCaption, true);
    }
    return node;
}

void TKivShellTree::InitializeNode(TKivShellTreeNode& pNode)
{
    // The model's path into initialisation, without refreshing the display name.
    InitializeNode(pNode, false);
}

void TKivShellTree::InitializeNode(TKivShellTreeNode& pNode, bool pFull)
{
    // Gap nodes are not initialised, and neither is any node during destruction.
    if (pNode.IsGap() || fDestroying)
        return;
    const IItemIdListPtr list = pNode.AbsoluteItemIdList();
    if (!list)
        return;
    // The node gets an icon at once so it can be drawn. The work item queued below replaces it
    // through NodeInfo.
    if (pNode.ImageIndex() < 0) {
        // A stand-in at once: the folder icon, or the icon of the file's type.
        pNode.SetImageIndex(
            pNode.IsFolder()
                ? TKivSystemImageList::GetFolderIconNumber(false)
                : TKivSystemImageList::GetIndexFromExtension(
                      TShellControlHelper::ExtractExtension(pNode.Text()),
                      TKivImageListSize::si_Small, false));
    }
    // A full initialisation re-reads the name from the parent folder, except for roots and for
    // names set by OnAddFolder. An empty answer keeps the old text.
    if (pFull && !pNode.Has(sit::IsRoot) && !pNode.Has(sit::CustomCaption) && pNode.Parent()) {
        if (const pf::IShellFolderPtr folder = FolderOf(*pNode.Parent())) {
            QString name;
            if (pf::Succeeded(folder->GetDisplayNameOf(pf::IdSpan(pNode.Relative()),
                                                       pf::shgdn::INFOLDER, name)) &&
                !name.isEmpty())
                pNode.SetText(name);
        }
    }
    // Stays set until NodeInfo clears it when the work item answers.
    pNode.Set(sit::InitializePending, true);
    TIconTypes kinds{TIconType::itNormal};
    // The current node also asks for its open icon. Nodes selected before they are initialised get
    // it this way.
    if (pNode.Has(sit::Current))
        kinds.Include(TIconType::itSelected);
    // No overlays are asked for on the direct children of the links folder.
    const bool insideLinks = pNode.Parent() && pNode.Parent()->AbsoluteItemIdList() &&
                             pNode.Parent()->AbsoluteItemIdList()->IsSpecialFolder(F::SF_LINKS);
    if (fShowOverlayIcons && !insideLinks)
        kinds.Include(TIconType::itOverlay);
    // The links and quick access folders set the work item's always flag.
    const bool always =
        list->IsSpecialFolder(F::SF_LINKS) || list->IsSpecialFolder(F::SF_QUICKACCESS);
    // The node's address is the tag that SetNodeInfo casts back. The node's work token lets its
    // answer be dropped once the node is gone.
    TShellTreeNodeWorkItem::CreateAndQueue(list, kinds, pNode.IsFolder(), always,
                                           FileSystemOnly(),
                                           reinterpret_cast<std::intptr_t>(&pNode), fNodeViewer,
                                           pNode.WorkToken());
    CheckBoxNodeInitialized(pNode, pFull);
}

void TKivShellTree::NodeInfo(TKivShellTreeNode& pNode, int pNormal, int pSelected, int pOverlay,
                             bool pSubFoldersAsked, bool pHasSubFolders)
{
    // Negative indexes mean the work item had no answer of that kind, so the current icon is kept.
    pNode.Set(sit::InitializePending, false);
    pNode.Set(sit::Initialized, true);
    if (pNormal >= 0)
        pNode.SetImageIndex(pNormal);
    if (pSelected >= 0)
        pNode.SetSelectedImageIndex(pSelected);
    if (pOverlay >= 0)
        pNode.SetOverlayIndex(TIconWorkItem::OverlayImageOf(pOverlay));
    // A node that is listed, or being listed, knows its children better than the question.
    if (pSubFoldersAsked && pNode.ChildCount() == 0 && !pNode.Has(sit::FilledAsync) &&
        !pNode.Has(sit::Filled) && !pNode.Has(sit::IsRoot))
        SetButton(pNode, (pNode.IsFolder() && (ShowFiles() || ShowHidden())) || pHasSubFolders);
    // Every answer repaints the node and, when set, tells OnUpdatedFolder.
    fModel->NodeChanged(pNode);
    if (OnUpdatedFolder)
        OnUpdatedFolder(*this, pNode);
}

void TKivShellTree::SetButton(TKivShellTreeNode& pNode, bool pOn)
{
    // Skips the model update when the button state is unchanged.
    if (pNode.Has(sit::HasButton) == pOn)
        return;
    pNode.Set(sit::HasButton, pOn);
    fModel->NodeChanged(pNode);
}

// Tells whether the selected node is pNode or lies under it. With pBelowOnly it must lie strictly
// under it: with pNode selected, the walk starts at pNode's parent and gives false.
bool TKivShellTree::SelectionWithin(const TKivShellTreeNode& pNode, bool pBelowOnly) const
{
    const TKivShellTreeNode* node = Selected();
    if (pBelowOnly && node)
        node = node->Parent();
    for (; node; node = node->Parent())
        if (node == &pNode)
            return true;
    return false;
}

void TKivShellTree::ForgetChildren(TKivShellTreeNode& pNode)
{
    // Children's watches and listings are stopped before the model drops them.
    for (const auto& child : pNode.Children())
        UnwatchBelow(*child);
    StopListing(pNode);
    pNode.Set(sit::Filled, false);
    fModel->ClearChildren(pNode);
    // The emptied node keeps its button, so it can be expanded and listed again.
    SetButton(pNode, true);
}

void TKivShellTree::DeleteNode(TKivShellTreeNode& pNode)
{
    TKivShellTreeNode* parent = pNode.Parent();
    // The selection is checked before the node leaves the model, because afterwards its ancestry
    // can no longer be walked from it.
    const bool wasSelected = SelectionWithin(pNode, false);
    UnwatchBelow(pNode);
    fModel->RemoveChild(pNode);
    // A parent left with no children loses its button, unless a background listing may still add
    // some. The top level is never given one.
    if (parent && parent != &fModel->Top() && parent->ChildCount() == 0 &&
        !parent->Has(sit::FilledAsync))
        SetButton(*parent, false);
    // The selected folder went: its parent is selected, and the link follows.
    if (wasSelected && parent && parent != &fModel->Top())
        Select(parent);
}

void TKivShellTree::UnwatchBelow(TKivShellTreeNode& pNode)
{
    // Stops watching and listing for the node and, recursively, for every node below it.
    Unwatch(pNode);
    StopListing(pNode);
    for (const auto& child : pNode.Children())
        UnwatchBelow(*child);
}

TKivShellTreeModel::TLess TKivShellTree::ChildOrder(const TKivShellTreeNode& pParent) const
{
    // Top-level nodes compare by their absolute lists in display order. The children of other
    // nodes use the parent folder's CompareIDs on their relative items.
    pf::IShellFolderPtr folder = &pParent == &fModel->Top() ? nullptr : FolderOf(pParent);
    return [folder](const TKivShellTreeNode& pA, const TKivShellTreeNode& pB) {
        if (!folder) {
            const IItemIdListPtr a = pA.AbsoluteItemIdList();
            return a && a->CompareTo(pB.AbsoluteItemIdList(), TItemIdListComparison::ilcDisplay) < 0;
        }
        const pf::HResult result =
            folder->CompareIDs(0, pf::IdSpan(pA.Relative()), pf::IdSpan(pB.Relative()));
        // A failed comparison with a zero code puts neither node first.
        if (pf::Failed(result) && pf::HResultCode(result) == 0)
            return false;
        // The result is the low 16 bits of the code, read as signed. For example, 0xFFFF reads as
        // -1, so A sorts before B.
        return static_cast<std::int16_t>(pf::HResultCode(result)) < 0;
    };
}

// ---- selection ----------------------------------------------------------------------------------

TKivShellTreeNode* TKivShellTree::Selected() const
{
    // Nothing while the tree is being taken down (its model goes first).
    return fModel ? NodeOf(currentIndex()) : nullptr;
}

void TKivShellTree::Select(TKivShellTreeNode* pNode)
{
    // Null and gap nodes cannot be selected.
    if (!pNode || pNode->IsGap())
        return;
    // Tells currentChanged that this change comes from the program, so the report timer starts at
    // 0 instead of the user's delay.
    fSelectingByProgram = true;
    const QModelIndex index = IndexOf(pNode);
    setCurrentIndex(index);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
    fSelectingByProgram = false;
}

void TKivShellTree::currentChanged(const QModelIndex& pCurrent, const QModelIndex& pPrevious)
{
    QTreeView::currentChanged(pCurrent, pPrevious);
    // The node that was current loses its Current flag and is repainted.
    if (TKivShellTreeNode* old = NodeOf(pPrevious)) {
        old->Set(sit::Current, false);
        fModel->NodeChanged(*old);
    }
    TKivShellTreeNode* node = NodeOf(pCurrent);
    // No report is scheduled during destruction or while a rename is in progress.
    if (!node || fDestroying || fIsRenaming > 0)
        return;
    // The open icon: the normal one until the work item brings the real one.
    node->Set(sit::Current, true);
    if (node->SelectedImageIndex() < 0 && node->ImageIndex() >= 0)
        node->SetSelectedImageIndex(node->ImageIndex());
    // Only initialised nodes queue a request for their open icon here. Nodes still pending get it
    // from InitializeNode, since they are now Current.
    if (node->Has(sit::Initialized) && node->AbsoluteItemIdList())
        TShellTreeNodeWorkItem::CreateAndQueue(node->AbsoluteItemIdList(),
                                               TIconTypes{TIconType::itSelected}, false, false,
                                               FileSystemOnly(),
                                               reinterpret_cast<std::intptr_t>(node),
                                               fNodeViewer, node->WorkToken());
    fModel->NodeChanged(*node);
    // The program's own selection reports at once; the user's after ChangeDelay, so that
    // walking the tree with the keys does not list every folder on the way.
    fChangeTimer.start(fSelectingByProgram ? 0 : fChangeDelay);
}

void TKivShellTree::SelectionChangeDone()
{
    // The selection is read again here, because it may have moved since the timer started.
    TKivShellTreeNode* node = Selected();
    if (!node || fDestroying || fIsRenaming > 0)
        return;
    const IItemIdListPtr list = node->AbsoluteItemIdList();
    if (!list)
        return;
    const TKivShellTreeNode* parent = node->Parent();
    const IItemIdListPtr parentList =
        parent && parent != &fModel->Top() ? parent->AbsoluteItemIdList() : nullptr;
    // The children of the recent, links and quick access folders are treated as links.
    const bool inLinkFolder = parentList && (parentList->IsSpecialFolder(F::SF_RECENT) ||
                                             parentList->IsSpecialFolder(F::SF_LINKS) ||
                                             parentList->IsSpecialFolder(F::SF_QUICKACCESS));
    // A link is followed once: its target is read from the disk.
    const IItemIdListPtr target = inLinkFolder || !node->IsFolder() ? list->LinkTarget() : list;
    // When the tree follows link targets and the target lies elsewhere, the tree moves to the
    // target. If that selected a different node, that node's own report takes over and this one
    // stops.
    if (inLinkFolder && TShellControlHelper::ShellExpandToCurrentFolder()) {
        if (target && !target->Equals(list, TItemIdListComparison::ilcExact)) {
            TKivShellTreeNode* found = GotoFolderIdList(target, TLocateMode::lmSelect);
            if (found && found != node)
                return;
        }
    }
    // A folder the application refuses is not shown; the node stays selected.
    const IItemIdListPtr shown = inLinkFolder ? target : list;
    if (fShellLink && !fShellLink->CanNavigate(this, shown))
        return;
    // Without a link, the tree keeps its own history. The previous folder is recorded except while
    // moving through history.
    if (!fShellLink && !fIsMoving && fLastSelected)
        fHistory->Add(fLastSelected);
    fLastSelected = list;
    if (fShellLink)
        fShellLink->SetShowParentFolderItem(!node->Has(sit::IsRoot));
    // A folder node is browsable as it was listed; only a file node asks (a link to a folder
    // is one to browse).
    const bool browsable = node->IsFolder() || (target && target->IsFolder());
    // A file node reports its parent folder as the path, plus its own last part as the file.
    if (!browsable && parentList) {
        if (OnSelectionChanged)
            OnSelectionChanged(*this, list);
        if (fShellLink) {
            fShellLink->PathChanged(this, parentList);
            fShellLink->FileChanged(this, parentList, list->GetLastPart());
        }
    } else if (inLinkFolder) {
        if (fShellLink)
            fShellLink->PathChanged(this, target);
    } else {
        if (OnSelectionChanged)
            OnSelectionChanged(*this, list);
        if (fShellLink)
            fShellLink->PathChanged(this, list);
    }
    // Expanding on selection collapses the siblings and expands the node, but not while the left
    // button is held.
    if (fExpandOnSelected && !(QApplication::mouseButtons() & Qt::LeftButton)) {
        if (TKivShellTreeNode* up = node->Parent())
            for (const auto& sibling : up->Children())
                if (sibling.get() != node)
                    collapse(IndexOf(sibling.get()));
        Expand(*node);
    }
    if (OnChange)
        OnChange(*this, node);
}

QString TKivShellTree::SelectedFolder() const
{
    const TKivShellTreeNode* node = Selected();
    const IItemIdListPtr list = node ? node->AbsoluteItemIdList() : nullptr;
    if (!list)
        return {};
    // Gives the file-system path when there is one, and otherwise the path of the special folder.
    const QString path = list->Path();
    if (!path.isEmpty())
        return path;
    return TWayfold::GetSpecialFolderPath(list->SpecialFolder());
}

TKivShellFolder TKivShellTree::SpecialFolder() const
{
    const TKivShellTreeNode* node = Selected();
    const IItemIdListPtr list = node ? node->AbsoluteItemIdList() : nullptr;
    // Gives SF_INVALID when nothing is selected or the selected list is invalid.
    return list && !list->IsInvalid() ? list->SpecialFolder() : F::SF_INVALID;
}

void TKivShellTree::SetSpecialFolder(TKivShellFolder pFolder)
{
    // Only named special folders can be selected this way. Ordinary file-system folders, unknown
    // kinds and invalid ones are ignored.
    if (pFolder == F::SF_FILESYSTEMFOLDER || pFolder == F::SF_UNKNOWN || pFolder == F::SF_INVALID)
        return;
    SetSelectedItemIdList(TKivItemIdList::CreateForSpecialFolder(pFolder));
}

IItemIdListPtr TKivShellTree::SelectedItemIdList() const
{
    const TKivShellTreeNode* node = Selected();
    return node ? node->AbsoluteItemIdList() : nullptr;
}

void TKivShellTree::SetSelectedItemIdList(const IItemIdListPtr& pList)
{
    // Before the first show, the target is only stored.
    if (!fInitialized) {
        fInitialSelection = pList;
        return;
    }
    GotoFolderIdList(pList, TLocateMode::lmSelect);
}

TKivShellTreeNode* TKivShellTree::AddHiddenItem(const QString& pPath)
{
    const IItemIdListPtr list = TKivItemIdList::Create(pPath);
    if (!list || list->IsInvalid())
        return nullptr;
    // The folder is added as a sticky node, which bypasses the hidden and filter rules in
    // MakeChild.
    return GotoFolderIdList(list, TLocateMode::lmAddSticky);
}

bool TKivShellTree::GoUp()
{
    TKivShellTreeNode* node = Selected();
    // Roots, and nodes directly under the top level, have no parent to go to.
    if (!node || node->Has(sit::IsRoot) || !node->Parent() || node->Parent() == &fModel->Top())
        return false;
    TBeforeCommandEventArgs args;
    args.Command = TShellCommand(TShellAction::saGoUp);
    // The wayfold's before-command step can veto the move.
    if (!fWayfold->BeforeInvokeCommand(args))
        return false;
    Select(node->Parent());
    return true;
}

bool TKivShellTree::IsMovePossible(int pDelta) const
{
    // A linked tree uses the link's history, and an unlinked tree uses its own.
    const IKivShellHistory& history = fShellLink ? *fShellLink : *fHistory;
    return history.IsMovePossible(pDelta);
}

void TKivShellTree::MoveInHistory(int pDelta)
{
    if (!IsMovePossible(pDelta))
        return;
    fIsMoving = true;
    IKivShellHistory& history =
        fShellLink ? static_cast<IKivShellHistory&>(*fShellLink) : *fHistory;
    kiv::MoveInHistory(history, pDelta);
    // With a link, moving the link's history is enough. Without one, the tree selects the new
    // current entry itself.
    if (const IItemIdListPtr target = history.GetCurrentItemIDList(); target && !fShellLink)
        GotoFolderIdList(target, TLocateMode::lmSelect);
    fIsMoving = false;
}

void TKivShellTree::ChangeFolder(const IItemIdListPtr& pFolderList)
{
    if (!pFolderList)
        return;
    if (!fInitialized) {
        fInitialSelection = pFolderList;
        return;
    }
    // The link's own change: nothing is told back to it.
    TKivShellLink* link = std::exchange(fShellLink, nullptr);
    GotoFolderIdList(pFolderList, TLocateMode::lmSelect);
    // Stopping the timer drops the report that the selection scheduled. fLastSelected is updated
    // by hand, since SelectionChangeDone will not run for this change.
    fChangeTimer.stop();
    if (TKivShellTreeNode* node = Selected())
        fLastSelected = node->AbsoluteItemIdList();
    fShellLink = link;
}

void TKivShellTree::SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList)
{
    // Only has effect when files are shown as nodes. The file is reached as a child of its folder.
    if (!ShowFiles() || !pFolderList || !pFileList)
        return;
    ChangeFolder(pFolderList->Concat(pFileList));
}

void TKivShellTree::Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr&)
{
    // The item list argument is ignored, and every level works on the whole tree.
    switch (pRefreshLevel) {
    case TRefreshLevel::rfFull:
        FullRefresh();
        break;
    case TRefreshLevel::rfSmart:
        SmartRefresh();
        break;
    case TRefreshLevel::rfCheckboxes:
        RefreshCheckStates();
        break;
    }
}

} // namespace kiv
