// How the shell list stays current: the notifications of its folder, the reconciling refresh
// that follows a burst of them, and the user's place across a refresh of the folder shown.

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"
#include "ui/views/KivShellList.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

// Smart refreshes reconcile at most this many rows; larger lists are listed again.
constexpr int kSmartRefreshLimit = 500;
// Selected names times rows above which a refresh does not look for the selection again.
constexpr qint64 kRememberLimit = 3000000;

// Whether a folder's path is still there, asked of the platform (which may be another than the
// disk's).
bool PathExists(const QString& pPath)
{
    return pf::Platform().FileSystem().GetFileAttributes(pPath) != pf::fileattr::INVALID;
}

} // namespace

void TKivShellList::SmartRefresh()
{
    if (fRefreshing > 0 || !isEnabled())
        return;
    fUpdateTimer.stop();
    FlushGoing();
    FlushCreated();
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    // A slow folder (a remote mount) is not asked on this thread whether it is still there.
    if (folder && !folder->IsSlow() && !folder->Path().isEmpty() &&
        !PathExists(folder->Path()) && !GetShellLink()) {
        GoUpToExistingFolder();
        return;
    }
    if (Model().Count() == 0 || Model().Count() > kSmartRefreshLimit || fEnumeratedAsync) {
        FullRefresh();
        return;
    }
    // Each object listed again keeps its row; rows left unseen go, objects without a row come.
    std::unique_ptr<TWayfold> lister = TWayfold::CreateCopy(*fWayfold);
    std::vector<pf::IdListBytes> listed;
    try {
        while (lister->Next())
            if (lister->ShowObjectAccordingShowOptions(fShowOptions))
                if (const IItemIdListPtr item = lister->ItemIdList(); item && !item->IsInvalid())
                    listed.push_back(*item->WindowsPointer());
    } catch (const EWayfoldError&) {
        return;
    }
    if (static_cast<int>(listed.size()) > kSmartRefreshLimit) {
        FullRefresh();
        return;
    }
    std::vector<bool> seen(static_cast<std::size_t>(Model().Count()), false);
    for (int row = 0; row < Model().Count(); ++row)
        if (IsParentRow(Model().Item(row)))
            seen[static_cast<std::size_t>(row)] = true;
    std::vector<pf::IdListBytes> added;
    for (pf::IdListBytes& bytes : listed) {
        QString name;
        if (fShellFolder)
            fShellFolder->GetDisplayNameOf(pf::IdSpan(bytes),
                                           pf::shgdn::INFOLDER | pf::shgdn::FORPARSING, name);
        const int row = FindRow(name);
        if (row >= 0) {
            seen[static_cast<std::size_t>(row)] = true;
            ReplaceRowItem(row, std::move(bytes));
            RefreshRecentThumbnail(Model().Item(row));
        } else {
            added.push_back(std::move(bytes));
        }
    }
    QStringList cutGone;
    for (int row = Model().Count() - 1; row >= 0; --row) {
        if (seen[static_cast<std::size_t>(row)])
            continue;
        if (Model().Item(row).Has(sit::CutMark))
            cutGone << AbsoluteItemIdList(Model().Item(row))->Path();
        Model().RemoveRows(row, 1);
    }
    if (!added.empty()) {
        AppendRows(std::move(added));
        Sort();
    }
    if (!cutGone.isEmpty())
        OperationCompleted(sop::Cut | sop::Remove, cutGone, QString());
    SelectDroppedFiles();
}

void TKivShellList::RememberPlace()
{
    fRememberedSelection.clear();
    fRememberedFirst.clear();
    fRememberedCurrent.clear();
    fRememberedTop.clear();
    if (Model().Count() == 0)
        return;
    // A selection of very many in a very large list is let go rather than looked for again.
    if (static_cast<qint64>(SelectedCount()) * Model().Count() <= kRememberLimit)
        for (const QItemSelectionRange& range : SelectionModel().selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (!IsParentRow(Model().Item(row)))
                    fRememberedSelection.insert(ParsingName(Model().Item(row)));
    if (const int first = FirstSelectedRow(); first >= 0)
        fRememberedFirst = ParsingName(Model().Item(first));
    if (const QModelIndex current = SelectionModel().currentIndex(); current.isValid())
        fRememberedCurrent = ParsingName(Model().Item(current.row()));
    const QModelIndex top = ActiveView().indexAt(QPoint(1, 1));
    if (top.isValid())
        fRememberedTop = ParsingName(Model().Item(top.row()));
}

void TKivShellList::RestorePlace()
{
    if (fRememberedSelection.isEmpty() && fRememberedCurrent.isEmpty() && fRememberedTop.isEmpty())
        return;
    // Found by name through the index, not by a pass over every row.
    std::vector<int> rows;
    for (const QString& name : std::as_const(fRememberedSelection))
        if (const int row = FindRow(name); row >= 0)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    const int current = FindRow(fRememberedCurrent);
    const int top = FindRow(fRememberedTop);
    const bool sameFirst =
        !rows.empty() && ParsingName(Model().Item(rows.front())) == fRememberedFirst;
    RestoreSelection(rows, current, top, sameFirst);
    fRememberedSelection.clear();
    fRememberedCurrent.clear();
    fRememberedTop.clear();
}

void TKivShellList::GoUpToExistingFolder()
{
    IItemIdListPtr folder = fWayfold->FolderIdList();
    while (folder && folder->Depth() > 0 && !folder->IsSlow()) {
        folder = folder->GetParent();
        if (folder && (folder->Path().isEmpty() || PathExists(folder->Path())))
            break;
    }
    if (folder)
        SetFolderIdList(folder);
}

// ---- notifications ------------------------------------------------------------------------------

void TKivShellList::Notified(TNotificationEvent pEvent, const IItemIdListPtr& pItem1,
                             const IItemIdListPtr& pItem2)
{
    using E = TNotificationEvent;
    if (pEvent == E::neFileChange && Thumbnails() && IsThumbnailCacheFile(pItem1))
        return;
    // A burst (thousands of files deleted at once) takes turns with the user's events: past this
    // delivery's slice the rest wait, in their order, and are looked at when their turn comes.
    const bool holdable = pEvent == E::neFileDelete || pEvent == E::neFolderDelete ||
                          pEvent == E::neFileChange || pEvent == E::neFileCreate ||
                          pEvent == E::neFolderCreate || pEvent == E::neFolderUpdate;
    if (holdable && !fReplaying && !fFilling && NotificationTurnSpent()) {
        fHeld.push_back({pEvent, pItem1, pItem2});
        if (fHeld.size() == 1)
            PostLater([this] { ReplayHeld(); });
        return;
    }
    switch (pEvent) {
    case E::neAsyncResult:
        if (!InCurrentFolder(pItem1) ||
            !PassesShowOptions(*pItem1->GetLastPart()->WindowsPointer()))
            return;
        fArrivals.push_back(*pItem1->GetLastPart()->WindowsPointer());
        if (!fArrivalsQueued) {
            fArrivalsQueued = true;
            const ICancellationTokenPtr token = Token();
            pf::Ui().Post(
                [this, token] {
                    if (!token->IsCancellationRequested())
                        FlushArrivals();
                    else
                        fArrivalsQueued = false;
                },
                this);
        }
        return;
    case E::nePopulated:
        FlushArrivals();
        fFilling = false;
        Sort();
        Populated();
        return;
    case E::neFileDelete:
    case E::neFolderDelete: {
        const IItemIdListPtr folder = fWayfold->FolderIdList();
        if (folder && pItem1 &&
            pItem1->IsParentOf(folder, true, TItemIdListComparison::ilcDisplay)) {
            GoUpToExistingFolder();
            return;
        }
        if (!InCurrentFolder(pItem1))
            break;
        if (HoldForIndex(pEvent, pItem1, pItem2))
            return;
        // A row of this slice still to come goes in first, to go again now.
        FlushCreated();
        if (const int row = FindRow(pItem1); row >= 0)
            RemoveLater(row);
        return;
    }
    case E::neFolderRename: {
        const IItemIdListPtr folder = fWayfold->FolderIdList();
        if (folder && pItem1 && pItem2 && !pItem2->IsInvalid() &&
            pItem1->IsParentOf(folder, true, TItemIdListComparison::ilcDisplay)) {
            SetFolderIdList(pItem2);
            return;
        }
        break;
    }
    case E::neFileChange:
    case E::neFileCreate:
    case E::neFolderCreate:
    case E::neFolderUpdate:
        if (InCurrentFolder(pItem1)) {
            if (!HoldForIndex(pEvent, pItem1, pItem2))
                ApplyChange(pItem1);
            return;
        }
        break;
    case E::neDriveRemove:
    case E::neMediaRemove:
    case E::neNetShare:
        fUpdateTimer.stop();
        FullRefresh();
        return;
    default:
        break;
    }
    // Renames and the rest: one reconciling refresh after the burst.
    fUpdateTimer.start();
}

void TKivShellList::ApplyChange(const IItemIdListPtr& pItem)
{
    std::unique_ptr<TWayfold> check = TWayfold::CreateCopy(*fWayfold);
    bool qualifies = false;
    try {
        check->SetItemIdList(pItem->GetLastPart());
        qualifies = check->ShowObjectAccordingShowOptions(fShowOptions);
    } catch (const EWayfoldError&) {
        qualifies = false;
    }
    qualifies = qualifies && (fShowFolders || !pItem->IsFolder());
    const QString name = pItem->Name();
    // A new object whose row is still to come in this slice: the row comes as the object is now,
    // or not at all.
    if (const auto pending = fCreatedNames.constFind(name); pending != fCreatedNames.constEnd()) {
        pf::IdListBytes& waiting = fCreated[static_cast<std::size_t>(*pending)].first;
        if (qualifies) {
            waiting = *pItem->GetLastPart()->WindowsPointer();
        } else {
            waiting.clear();
            fCreatedNames.erase(pending);
        }
        return;
    }
    const int row = FindRow(name);
    if (row >= 0) {
        if (qualifies && OnAddItem) {
            // The application sees the changed item again, and may refuse it now.
            std::vector<pf::IdListBytes> offered{*pItem->GetLastPart()->WindowsPointer()};
            const TRowCaptions captions = OfferToApplication(offered);
            qualifies = !offered.empty();
            if (qualifies && !captions.empty()) {
                Model().Item(row).SetCaption(captions.front().second);
                Model().Item(row).Set(sit::CustomCaption, true);
            }
        }
        if (!qualifies) {
            RemoveRow(row);
            return;
        }
        if (ReplaceRowItem(row, *pItem->GetLastPart()->WindowsPointer()))
            ResortLater(name);
        return;
    }
    if (!qualifies)
        return;
    AddCreatedRow(*pItem->GetLastPart()->WindowsPointer(), name);
}

void TKivShellList::FlushArrivals()
{
    fArrivalsQueued = false;
    fArrivalsTimer.stop();
    fSinceArrivals.start();
    if (fArrivals.empty())
        return;
    // Notifications wait while the listing runs: no object of it can have a row already.
    AppendRows(std::exchange(fArrivals, {}));
}

} // namespace kiv
