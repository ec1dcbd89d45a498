// The folder tree's roots: which folders stand at the top in each mode, adding one, and the gaps
// between them.

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/Guid.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/ShellConstants.h"
#include "ui/views/KivShellTree.h"

#include <QFileInfo>

namespace kiv {

using F = TKivShellFolder;

namespace {

// The class objects of the desktop that pass as pinnable although they are known folders.
bool IsPinnableClass(const QString& pGuid)
{
    // Only the Home and Trash class ids pass here; a string that does not parse gives an empty
    // optional and so false.
    const auto guid = pf::Guid::FromString(pGuid);
    return guid && (*guid == pf::clsid::Home || *guid == pf::clsid::Trash);
}

} // namespace

// Builds the roots for the automatic mode in display order. With default settings the tree shows
// Quick access, Home, This PC, Network and Trash: class objects pinned on the desktop come first,
// then the drives, Libraries if enabled, Network, and the Trash last. If all folders are shown and
// the tree is not limited to the file system, the result is only Quick access (when shown) and the
// Desktop.
std::vector<IItemIdListPtr> TKivShellTree::AutoRoots() const
{
    std::vector<IItemIdListPtr> roots;
    // Quick access always leads when it is shown, in both branches below.
    if (TShellControlHelper::ShellShowFavorites())
        roots.push_back(TKivItemIdList::CreateForSpecialFolder(F::SF_QUICKACCESS));
    // The Desktop contains everything else, so nothing more is added; the test's "all folders" row
    // expects Quick access then Desktop.
    if (!FileSystemOnly() && TShellControlHelper::ShellShowAllFolders()) {
        roots.push_back(TKivItemIdList::CreateForSpecialFolder(F::SF_DESKTOP));
        return roots;
    }
    // The class objects of the desktop pinned to the tree, in the desktop's order; the Trash
    // goes last.
    IItemIdListPtr trash;
    IItemIdListPtr libraries;
    // Walks the desktop's items one by one with Next; a failure while listing throws
    // EWayfoldError, which the catch below absorbs, keeping the roots found so far.
    TWayfold desktop;
    desktop.SetShowErrorMessages(false);
    try {
        desktop.SetFolderIdList(TKivItemIdList::CreateForSpecialFolder(F::SF_DESKTOP));
        while (desktop.Next()) {
            const QString name = desktop.GetObjectDisplayName(pf::shgdn::FORPARSING);
            // Only parsing names of the form "::{...}" are class objects; file-system items on the
            // desktop are skipped.
            if (!name.startsWith(QLatin1String("::{")))
                continue;
            // Drops the two leading colons and keeps the braced id: an opening brace, 36
            // characters and a closing brace make 38.
            const QString guid = name.mid(2, 38);
            const IItemIdListPtr list = desktop.AbsoluteItemIdList();
            // A missing list counts as SF_INVALID, which is not treated as a known folder, so this
            // check does not skip it.
            const F special = list ? list->SpecialFolder() : F::SF_INVALID;
            const bool known = special != F::SF_UNKNOWN && special != F::SF_INVALID &&
                               special != F::SF_FILESYSTEMFOLDER;
            // Known folders are dropped unless they are OneDrive, Home or Trash.
            if (known && special != F::SF_ONEDRIVE && !IsPinnableClass(guid))
                continue;
            // The fixed roots come in their own places below.
            const auto id = pf::Guid::FromString(guid);
            // The desktop's own Libraries list is kept so the fixed Libraries root below can reuse
            // it. It is recorded before the visibility check, so it is used even when its
            // namespace entry is hidden.
            if (id && *id == pf::clsid::Libraries)
                libraries = list;
            // These four are added in fixed positions after the loop, so they are skipped here
            // even if they are pinned.
            if (id && (*id == pf::clsid::ThisPC || *id == pf::clsid::Libraries ||
                       *id == pf::clsid::Network || *id == pf::clsid::QuickAccess))
                continue;
            // This per-class setting comes from the platform's settings; the test row that unpins
            // Home and Trash removes both.
            if (!TShellControlHelper::ShellShowNamespace(guid))
                continue;
            // The Trash is held back and pushed after Network. A second pinned Trash would
            // overwrite the first rather than add another.
            if (pf::Guid::FromString(guid) == pf::clsid::Trash)
                trash = list;
            else
                roots.push_back(list);
        }
    } catch (const EWayfoldError&) {
        // Without the desktop's objects the tree still has the fixed roots.
    }
    // The drives root is always present in this branch, after the desktop's class objects.
    roots.push_back(TKivItemIdList::CreateForSpecialFolder(F::SF_DRIVES));
    // Libraries appears only when its setting is on, reusing the desktop's list if one was found
    // and otherwise a fresh special-folder list.
    if (TShellControlHelper::ShellShowLibraries())
        roots.push_back(libraries ? libraries
                                  : TKivItemIdList::CreateForSpecialFolder(F::SF_LIBRARIES));
    roots.push_back(TKivItemIdList::CreateForSpecialFolder(F::SF_NETWORK));
    // The Trash is added only if the desktop listed it and its namespace setting allowed it.
    if (trash)
        roots.push_back(trash);
    return roots;
}

// Computes the roots for the current mode, stores them in fRoots, and adds a top-level node for
// each valid root not already shown. It then inserts gaps and selects a node. In the
// multiple-roots mode the caller adds roots itself through AddRoot, so this returns at once.
void TKivShellTree::CreateRoots()
{
    if (fMultipleRoots == TMultipleRoots::mrMultipleRoots)
        return;
    // The change delay is held at zero while the initial selection is made and restored at the
    // end.
    const int delay = std::exchange(fChangeDelay, 0);
    std::vector<IItemIdListPtr> roots;
    switch (fMultipleRoots) {
    case TMultipleRoots::mrAuto:
        roots = AutoRoots();
        break;
    case TMultipleRoots::mrSingleRoot:
    case TMultipleRoots::mrFirstLevel: {
        IItemIdListPtr root;
        // A path set through SetRootedAtFileSystemFolder takes precedence. Otherwise the root is
        // the first entry of fRoots, or the drives folder when fRoots is empty.
        if (!fRootedAtFileSystemFolder.isEmpty())
            root = TKivItemIdList::Create(fRootedAtFileSystemFolder);
        else
            root = fRoots.empty() ? TKivItemIdList::CreateForSpecialFolder(F::SF_DRIVES)
                                  : fRoots.front();
        if (fMultipleRoots == TMultipleRoots::mrSingleRoot) {
            roots.push_back(root);
            break;
        }
        // The single root's folders become the roots, and the root is watched for new ones.
        fFirstLevelRoot = root;
        TWayfold children;
        children.SetShowErrorMessages(false);
        try {
            children.SetFolderIdList(root);
            // Only folders become roots; files among the children are skipped. A listing error
            // keeps whatever was collected before it.
            while (children.Next())
                if (children.IsFolder())
                    roots.push_back(children.AbsoluteItemIdList());
        } catch (const EWayfoldError&) {
        }
        fNotifier->AddItemIdList(root, false, TreeEvents());
        break;
    }
    case TMultipleRoots::mrMultipleRoots:
        break;
    }
    // fRoots records every computed root, including the ones skipped below as invalid or hidden by
    // options.
    fRoots = roots;
    for (const IItemIdListPtr& root : roots) {
        if (!root || root->IsInvalid())
            continue;
        const F special = root->SpecialFolder();
        // The Network and Recycle Bin roots follow the tree's own visibility options.
        if ((special == F::SF_NETWORK && !ShowNethood()) ||
            (special == F::SF_BITBUCKET && !ShowRecycleBin()))
            continue;
        // An exact match against the existing top-level nodes prevents duplicates, so calling this
        // again adds only the roots that are missing.
        bool present = false;
        for (const auto& node : fModel->Top().Children())
            if (!node->IsGap() && node->AbsoluteItemIdList() &&
                node->AbsoluteItemIdList()->Equals(root, TItemIdListComparison::ilcExact))
                present = true;
        if (present)
            continue;
        // Roots are expanded only outside the first-level mode, and never for Network, Libraries,
        // Recycle Bin or Quick access.
        const bool expand = fMultipleRoots != TMultipleRoots::mrFirstLevel &&
                            special != F::SF_NETWORK && special != F::SF_LIBRARIES &&
                            special != F::SF_BITBUCKET && special != F::SF_QUICKACCESS;
        AddRoot(root, expand);
        // A selection carried over from SetRootedAt wins. Otherwise the first Desktop or drives
        // root becomes the one to select.
        if (!fInitialSelection && (special == F::SF_DESKTOP || special == F::SF_DRIVES))
            fInitialSelection = root;
    }
    // Gaps are placed only after every root has been added, so each pair of adjacent roots gets
    // exactly one.
    AddGaps();
    // std::exchange clears fInitialSelection, so a saved selection is used at most once.
    if (fInitialSelection)
        GotoFolderIdList(std::exchange(fInitialSelection, nullptr), TLocateMode::lmSelect);
    // Fallback: the first non-gap root is selected. In the first-level mode nothing is selected.
    if (!Selected() && fMultipleRoots != TMultipleRoots::mrFirstLevel)
        for (const auto& node : fModel->Top().Children())
            if (!node->IsGap()) {
                Select(node.get());
                break;
            }
    fChangeDelay = delay;
}

// Returns null without adding anything in these cases: the list is null or invalid, it has no
// bytes, the link vetoes navigation, the display name throws, or OnAddFolder refuses. Otherwise
// the node is appended under the top and watched.
TKivShellTreeNode* TKivShellTree::AddRoot(const IItemIdListPtr& pAbsoluteItemIdList, bool pExpand)
{
    if (!pAbsoluteItemIdList || pAbsoluteItemIdList->IsInvalid())
        return nullptr;
    const TIdListBuffer bytes = pAbsoluteItemIdList->WindowsPointer();
    if (!bytes)
        return nullptr;
    // The linked controls can veto a root the same way they veto a navigation.
    if (fShellLink && !fShellLink->CanNavigate(this, pAbsoluteItemIdList))
        return nullptr;
    auto node = std::make_unique<TKivShellTreeNode>(&fModel->Top(), TKivItemBytes(*bytes));
    node->Set(sit::IsFolder, true);
    node->Set(sit::IsRoot, true);
    node->Set(sit::Seen, true);
    // Roots show an expand button until their listing says otherwise: asking now could wait on
    // a slow place.
    node->Set(sit::HasButton, true);
    const F special = pAbsoluteItemIdList->SpecialFolder();
    // The Desktop's name and icon come from TWayfold rather than from a display-name lookup.
    if (special == F::SF_DESKTOP) {
        node->SetText(TWayfold::GetDesktopName());
        node->SetImageIndex(TWayfold::GetDesktopIconIndex());
    } else {
        try {
            node->SetText(TShellControlHelper::GetDisplayName(pAbsoluteItemIdList,
                                                              fFileNameFormat, true));
        } catch (const EWayfoldError&) {
            return nullptr;
        } catch (const EInvalidArgument&) {
            return nullptr;
        }
        // The SF_LINKS root is labelled with the display name of SF_FAVORITES.
        if (special == F::SF_LINKS)
            node->SetText(TShellControlHelper::GetDisplayName(
                TKivItemIdList::CreateForSpecialFolder(F::SF_FAVORITES), fFileNameFormat, true));
    }
    // The handler sees the node with its text before it is inserted. Clearing canAdd discards the
    // node.
    if (OnAddFolder) {
        bool canAdd = true;
        OnAddFolder(*node, pAbsoluteItemIdList->Path(), canAdd);
        if (!canAdd)
            return nullptr;
    }
    TKivShellTreeNode& added = fModel->AddChild(fModel->Top(), std::move(node));
    TNotificationEvents events = TreeEvents();
    // The links root is also watched for files created and deleted within it.
    if (special == F::SF_LINKS)
        events.Include(TNotificationEvent::neFileCreate).Include(TNotificationEvent::neFileDelete);
    // Virtual roots are watched for the namespace's own announcements (mounts, the trash).
    fNotifier->AddItemIdList(pAbsoluteItemIdList, false, events);
    // NoFillOnStartup suppresses the initial expansion, leaving only the top level;
    // RootsFollowTheSettings relies on this.
    if (pExpand && !NoFillOnStartup())
        Expand(added);
    return &added;
}

// Rebuilds the gap rows from scratch: existing gaps are removed first, so repeated calls never
// stack gaps.
void TKivShellTree::AddGaps()
{
    TKivShellTreeNode& top = fModel->Top();
    std::vector<int> gaps;
    for (const auto& node : top.Children())
        if (node->IsGap())
            gaps.push_back(node->Row());
    fModel->RemoveChildren(top, gaps);
    if (fSingleSpacedRoots)
        return;
    // A gap row between each two roots, as the system's navigation pane spaces them.
    for (int row = top.ChildCount() - 1; row > 0; --row) {
        auto gap = std::make_unique<TKivShellTreeNode>(&top, TKivItemBytes());
        gap->Set(sit::Dummy, true);
        fModel->AddChild(top, std::move(gap), row);
    }
}

// Order matters here. The change timer stops first so no delayed selection fires on removed nodes.
// Each subtree is unwatched before the notifier is cleared, history is cleared, and fLastSelected
// is nulled so no stale pointer survives. fRoots is emptied too, so callers that want to keep it
// must save it first.
void TKivShellTree::ClearRoots()
{
    fChangeTimer.stop();
    selectionModel()->clear();
    fRoots.clear();
    for (const auto& node : fModel->Top().Children())
        UnwatchBelow(*node);
    fNotifier->Clear();
    fModel->ClearChildren(fModel->Top());
    fHistory->Clear();
    fLastSelected = nullptr;
}

// Switching to multiple roots clears everything and leaves the roots to the caller. Any other
// mode, once the tree is initialized, is rebuilt while keeping fRoots, so the single-root and
// first-level modes can reuse its first entry.
void TKivShellTree::SetMultipleRoots(TMultipleRoots pMode)
{
    if (pMode == fMultipleRoots)
        return;
    fMultipleRoots = pMode;
    if (pMode == TMultipleRoots::mrMultipleRoots)
        ClearRoots();
    if (fInitialized) {
        if (pMode != TMultipleRoots::mrMultipleRoots) {
            const std::vector<IItemIdListPtr> keep = fRoots;
            ClearRoots();
            fRoots = keep;
        }
        CreateRoots();
    }
}

// The automatic mode counts as rooted at the Desktop. Otherwise the result is the special folder
// of the first stored root, or SF_INVALID when there are no roots.
TKivShellFolder TKivShellTree::RootedAt() const
{
    if (fMultipleRoots == TMultipleRoots::mrAuto)
        return F::SF_DESKTOP;
    if (fRoots.empty())
        return F::SF_INVALID;
    return fRoots.front()->SpecialFolder();
}

// Nothing changes when the tree already shows a single root of the requested kind.
void TKivShellTree::SetRootedAt(TKivShellFolder pFolder)
{
    if (fMultipleRoots == TMultipleRoots::mrSingleRoot && fModel->Top().ChildCount() > 0 &&
        RootedAt() == pFolder)
        return;
    // The current selection is saved so that CreateRoots selects it again once the new roots are
    // built.
    if (const IItemIdListPtr selected = SelectedItemIdList())
        fInitialSelection = selected;
    // The automatic mode becomes single-root; the first-level mode is kept as it is.
    if (fMultipleRoots == TMultipleRoots::mrAuto)
        fMultipleRoots = TMultipleRoots::mrSingleRoot;
    // The stored path is cleared for any other folder, because CreateRoots would otherwise prefer
    // it over fRoots.
    if (pFolder != F::SF_FILESYSTEMFOLDER)
        fRootedAtFileSystemFolder.clear();
    ClearRoots();
    // An SF_INVALID request falls back to the drives folder.
    if (pFolder == F::SF_FILESYSTEMFOLDER)
        fRoots.push_back(TKivItemIdList::Create(fRootedAtFileSystemFolder));
    else
        fRoots.push_back(TKivItemIdList::CreateForSpecialFolder(
            pFolder == F::SF_INVALID ? F::SF_DRIVES : pFolder));
    if (fInitialized)
        CreateRoots();
}

// Throws EWayfoldError if the path is not an existing directory; RootingAtAFileFails checks the
// exact message.
void TKivShellTree::SetRootedAtFileSystemFolder(const QString& pPath)
{
    const QFileInfo info(pPath);
    if (!info.isDir())
        throw EWayfoldError(
            QStringLiteral("TKivShellTree cannot be rooted at a file or non existing folder. Path: ") +
            pPath,
            static_cast<const IHasDebugInfo*>(nullptr));
    fRootedAtFileSystemFolder = pPath;
    SetRootedAt(F::SF_FILESYSTEMFOLDER);
}

// Only the gap rows change; the roots themselves stay as they are.
void TKivShellTree::SetSingleSpacedRoots(bool pOn)
{
    if (pOn == fSingleSpacedRoots)
        return;
    fSingleSpacedRoots = pOn;
    AddGaps();
}

} // namespace kiv
