// Where the shell list is and how it goes elsewhere: a path (looked up on a worker when it lies
// on a network mount), a list, a special folder, its history or the link, and up.

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellHistory.h"
#include "core/link/PathLookup.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IPlatform.h"
#include "core/threading/KivThreading.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivBackgroundContextMenu.h"

#include <QDir>


namespace kiv {

// ---- where the list is --------------------------------------------------------------------------

QString TKivShellList::Path() const
{
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    return folder ? folder->Path() : QString();
}

IItemIdListPtr TKivShellList::FolderIdList() const
{
    return fWayfold->FolderIdList();
}

TKivShellFolder TKivShellList::SpecialFolder() const
{
    const TKivShellFolder special = fWayfold->SpecialFolder();
    if (special == TKivShellFolder::SF_DRIVES && !Path().isEmpty())
        return TKivShellFolder::SF_FILESYSTEMFOLDER;
    return special;
}

void TKivShellList::SetPath(const QString& pPath)
{
    const IItemIdListPtr current = fWayfold->FolderIdList();
    if (current && Model().Count() > 1 &&
        TKivItemIdList::SamePath(QDir::cleanPath(pPath), QDir::cleanPath(current->Path()),
                                 TKivItemIdList::HostIsCaseSensitive()))
        return;
    fPathLookup.Cancel();
    fPathPending = false;
    if (!ParsesOnWorker(pPath)) {
        // The link vets the folder the path names; a path that names none fails below instead.
        IItemIdListPtr target;
        if (GetShellLink())
            if (const IItemIdListPtr named = TKivItemIdList::Create(pPath); !named->IsInvalid())
                target = named;
        Navigate(target, [this, pPath] {
            try {
                fWayfold->SetFolder(pPath);
            } catch (const EWayfoldError& error) {
                ShowPathError(error);
            }
        });
        return;
    }
    // A dead server would hold the window as long as it likes: the name is looked up on a
    // worker, and the window waits for it only a moment.
    fPathPending = true;
    LookUpPath(pPath, fPathLookup.Token(), [this](const IItemIdListPtr& pTarget) {
        if (fPathPending)
            GoToParsedPath(pTarget);
    });
}

void TKivShellList::GoToParsedPath(const IItemIdListPtr& pTarget)
{
    fPathPending = false;
    fPathLookup.Cancel();
    if (!pTarget)
        return;
    // A place that is not there fails in the folder component, with its message.
    Navigate(pTarget->IsInvalid() ? nullptr : pTarget, [this, pTarget] {
        try {
            fWayfold->SetFolderIdList(pTarget);
        } catch (const EWayfoldError& error) {
            ShowPathError(error);
        }
    });
}

void TKivShellList::ShowPathError(const EWayfoldError& pError)
{
    if (ShowErrorMessages() && pf::Platform().Dialogs())
        pf::Platform().Dialogs()->MessageBox(static_cast<const QWidget*>(this), QString(),
                                             QString::fromUtf8(pError.what()),
                                             pf::TMsgIcon::Error, pf::TMsgButtons::Ok);
}

void TKivShellList::SetFolderIdList(const IItemIdListPtr& pFolder)
{
    Navigate(pFolder, [this, pFolder] {
        ClearColumns(false);
        try {
            fWayfold->SetFolderIdList(pFolder);
        } catch (const EWayfoldError&) {
            SetRows({});
        }
    });
}

void TKivShellList::SetSpecialFolder(TKivShellFolder pFolder)
{
    if (pFolder == TKivShellFolder::SF_FILESYSTEMFOLDER || pFolder == TKivShellFolder::SF_UNKNOWN ||
        pFolder == TKivShellFolder::SF_INVALID)
        return;
    Navigate(TKivItemIdList::CreateForSpecialFolder(pFolder),
             [this, pFolder] { fWayfold->SetSpecialFolder(pFolder); });
}

void TKivShellList::ChangeFolder(const IItemIdListPtr& pFolderList)
{
    // Another control catching up with the folder shown here (the tree selecting its node at
    // start-up) would list it again and drop the user's selection.
    const IItemIdListPtr shown = fWayfold->FolderIdList();
    if (shown && pFolderList && !fPathPending &&
        shown->Equals(pFolderList, TItemIdListComparison::ilcDisplay))
        return;
    SetFolderIdList(pFolderList);
}

void TKivShellList::Navigate(const IItemIdListPtr& pTarget, const std::function<void()>& pPoint)
{
    if (GetShellLink() && pTarget && !GetShellLink()->CanNavigate(this, pTarget))
        return;
    // A network place still being looked up is no longer where the user goes.
    fPathLookup.Cancel();
    fPathPending = false;
    SaveColumnWidths();
    const IItemIdListPtr previous = fWayfold->FolderIdList();
    fWayfold->CancelBackgroundEnumeration();
    pPoint();
    if (!GetShellLink() && !fIsMoving && previous)
        fHistory->Add(previous);
    fShellFolder = nullptr;
    // The background menu is made again for the next folder (its entries depend on it).
    fBackgroundMenu.reset();
    fEditWhenListed.clear();
    PathChanged();
    fNavigating = true;
    FullRefresh();
    fNavigating = false;
    if (!GetShellLink() && !fIsMoving && fWayfold->FolderIdList())
        fHistory->Add(fWayfold->FolderIdList());
}

void TKivShellList::PathChanged()
{
    SelectionModel().clearSelection();
    if (GetShellLink())
        GetShellLink()->PathChanged(this, fWayfold->FolderIdList());
    if (OnPathChanged)
        OnPathChanged(*this);
}

bool TKivShellList::IsMovePossible(int pDelta) const
{
    const IKivShellHistory& history = GetShellLink() ? *GetShellLink() : *fHistory;
    return history.IsMovePossible(pDelta);
}

void TKivShellList::MoveInHistory(int pDelta)
{
    if (!IsMovePossible(pDelta))
        return;
    fIsMoving = true;
    // The link's move takes every linked control there, this one too, once it is allowed:
    // going there again here would list the folder twice, or go where it was vetoed.
    const bool linked = GetShellLink() != nullptr;
    IKivShellHistory& history =
        linked ? static_cast<IKivShellHistory&>(*GetShellLink()) : *fHistory;
    kiv::MoveInHistory(history, pDelta);
    if (const IItemIdListPtr target = history.GetCurrentItemIDList(); target && !linked)
        SetFolderIdList(target);
    fIsMoving = false;
}

void TKivShellList::SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList)
{
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    if (!folder || !pFolderList || !pFileList ||
        !folder->Equals(pFolderList, TItemIdListComparison::ilcDisplay) || SelectedCount() > 1)
        return;
    const int row = FindRow(pFolderList->Concat(pFileList));
    if (row < 0)
        return;
    SelectionModel().clearSelection();
    SelectRow(row);
    ActiveView().scrollTo(Model().index(row, 0));
}

} // namespace kiv
