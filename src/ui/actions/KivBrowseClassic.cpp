// The classic browse dialog: a folder tree rooted at one place, steered through its callbacks.

#include "core/platform/IDialogs.h"
#include "core/platform/UiDispatcher.h"
#include "ui/actions/KivBrowseForFolder.h"
#include "ui/actions/ReachableFolder.h"

namespace kiv {

namespace {

using F = TKivBrowseFlag;
using namespace pf::bif;
// The result the dialog service returns on cancel; it is never stored as LastError.
constexpr pf::HResult kCancelled = pf::HResultFromWin32(1223);

} // namespace

IItemIdListPtr TKivBaseBrowseDialog::ClassicRoot() const
{
    // The folder is asked on a worker: a root on a dead mount gives way to the special folder.
    if (!fRootedAtFileSystemFolder.isEmpty() &&
        IsReachableFolder(fRootedAtFileSystemFolder, fReachTimeout))
        return TKivItemIdList::Create(fRootedAtFileSystemFolder);
    // SF_FILESYSTEMFOLDER falls back to the desktop; every other value is used as given.
    const TKivShellFolder special =
        fRootedAt == TKivShellFolder::SF_FILESYSTEMFOLDER ? TKivShellFolder::SF_DESKTOP : fRootedAt;
    return TKivItemIdList::CreateForSpecialFolder(special);
}

std::uint32_t TKivBaseBrowseDialog::ClassicFlags() const
{
    std::uint32_t flags = 0;
    const std::pair<F, std::uint32_t> map[] = {
        {F::bfBrowseIncludeFiles, BIF_BROWSEINCLUDEFILES},
        {F::bfFileSystemOnly, BIF_RETURNONLYFSDIRS},
        {F::bfEditBox, BIF_EDITBOX},
        {F::bfReturnInvalidPath, BIF_VALIDATE},
        {F::bfBrowseForComputer, BIF_BROWSEFORCOMPUTER},
        {F::bfNewDialogStyle, BIF_NEWDIALOGSTYLE},
    };
    // Each option that is set adds its flag; options outside the table add nothing.
    for (const auto& [option, flag] : map)
        if (fOptions.Contains(option))
            flags |= flag;
    return flags;
}

void TKivBaseBrowseDialog::FollowPath()
{
    // OK is enabled only while the selection has a file-system path.
    SetOKButtonEnabled(!Path().isEmpty());
}

void TKivBaseBrowseDialog::ClassicInitialized(pf::IBrowseDialogControl& pDialog)
{
    KIV_ASSERT_UI_THREAD();
    // Set here and cleared when BrowseForFolder returns; selection events arriving while it is
    // null are ignored.
    fDialog = &pDialog;
    // Both coordinates must be positive. Left 100 with top 0, for instance, centres the dialog.
    if (fDialogLeft > 0 && fDialogTop > 0)
        pDialog.Move(QPoint(fDialogLeft, fDialogTop));
    else
        pDialog.CenterOnScreen();
    // Preselects the current list only when it is valid and yields bytes.
    if (fItemIdList && !fItemIdList->IsInvalid())
        if (const TIdListBuffer bytes = fItemIdList->WindowsPointer())
            pDialog.Select(pf::IdSpan(*bytes));
    // With bfFileSystemOnly, OK follows the path; otherwise it is always enabled.
    if (fOptions.Contains(F::bfFileSystemOnly))
        FollowPath();
    else
        SetOKButtonEnabled(true);
    if (!fWindowTitle.isEmpty())
        pDialog.SetWindowTitle(fWindowTitle);
    if (!fDialogButtonCaption.isEmpty())
        pDialog.SetOkText(fDialogButtonCaption);
}

void TKivBaseBrowseDialog::ClassicSelectionChanged(pf::IdSpan pSelected)
{
    KIV_ASSERT_UI_THREAD();
    if (!fDialog)
        return;
    fItemIdList = TKivItemIdList::Create(pSelected);
    if (fOptions.Contains(F::bfFileSystemOnly))
        FollowPath();
    if (OnChange)
        OnChange(*this);
}

bool TKivBaseBrowseDialog::ExecuteClassic(QWidget* pOwner)
{
    KIV_ASSERT_UI_THREAD();
    // Reset on each run, so an earlier run's typed text does not count.
    fReturnInvalidPathEnteredInDialog = false;
    // The root is recomputed on each run, so a mount that has come back or gone away is checked
    // again.
    fRootedAtItemIdList = ClassicRoot();
    pf::TBrowseArgs args;
    args.Owner = pOwner;
    // With no bytes, args.Root keeps its default.
    if (const TIdListBuffer root = fRootedAtItemIdList->WindowsPointer())
        args.Root = *root;
    args.Title = fTitle;
    args.Flags = ClassicFlags();

    pf::TBrowseCallbacks callbacks;
    callbacks.OnInitialized = [this](pf::IBrowseDialogControl& pDialog) {
        ClassicInitialized(pDialog);
    };
    callbacks.OnSelectionChanged = [this](pf::IBrowseDialogControl&, pf::IdSpan pSelected) {
        ClassicSelectionChanged(pSelected);
    };
    callbacks.OnValidateFailed = [this](pf::IBrowseDialogControl&, const QString& pTyped) {
        fReturnInvalidPathEnteredInDialog = true;
        SetPath(pTyped);
    };
    // OnShow fires before LastError is cleared.
    DoShow();
    SetLastError(0);
    pf::IdListBytes chosen;
    const pf::HResult result = Dialogs().BrowseForFolder(args, callbacks, chosen);
    fDialog = nullptr;

    bool confirmed = false;
    // S_OK confirms only a valid list, and only a confirmed list is remembered.
    if (result == pf::S_OK) {
        fItemIdList = TKivItemIdList::Create(std::move(chosen));
        confirmed = !fItemIdList->IsInvalid();
        if (confirmed)
            Remember(fItemIdList);
    } else if (result == pf::S_FALSE && fReturnInvalidPathEnteredInDialog) {
        // The dialog hands back no list for a typed text that names nothing: Path keeps the
        // text the validation callback stored.
        confirmed = fOptions.Contains(F::bfReturnInvalidPath) && !Path().isEmpty();
    } else {
        // Cancel and a plain S_FALSE leave LastError at 0; any other failure stores its HRESULT.
        // Every case in this branch resets the list to invalid.
        fItemIdList = InvalidItemIdList();
        if (result != kCancelled && result != pf::S_FALSE)
            SetLastError(std::uint32_t(result));
    }
    // OnClose fires exactly once, whatever the outcome.
    DoClose();
    return confirmed;
}

} // namespace kiv
