// The modern browse dialog: the file-open dialog in folder mode.

#include "core/platform/IDialogs.h"
#include "core/platform/UiDispatcher.h"
#include "ui/actions/KivBrowseForFolder.h"
#include "ui/actions/ReachableFolder.h"

#include <QDir>

namespace kiv {

namespace {

using F = TKivBrowseFlag;
constexpr pf::HResult kCancelled = pf::HResultFromWin32(1223);

} // namespace

pf::TFileDialogArgs TKivBaseBrowseDialog::ModernArgs(QWidget* pOwner) const
{
    pf::TFileDialogArgs args;
    args.Owner = pOwner;
    args.PickFolders = !fOptions.Contains(F::bfBrowseIncludeFiles);
    args.ForceFileSystem = fOptions.Contains(F::bfFileSystemOnly);
    args.PathMustExist = !fOptions.Contains(F::bfReturnInvalidPath);
    args.FileMustExist = !fOptions.Contains(F::bfReturnInvalidPath);
    args.ShowHidden = fOptions.Contains(F::bfForceHiddenFolders);
    args.MultiSelect = fOptions.Contains(F::bfAllowMultiSelect);
    args.Title = fWindowTitle;
    args.OkLabel = fDialogButtonCaption;
    return args;
}

void TKivBaseBrowseDialog::ModernSelectionChanged(const QString& pCurrent)
{
    KIV_ASSERT_UI_THREAD();
    // The dialog has just shown the item: a list for its path, without asking the disk again.
    fItemIdList =
        pCurrent.isEmpty() ? InvalidItemIdList() : TKivItemIdList::CreateSimpleIdList(pCurrent);
    if (fOptions.Contains(F::bfFileSystemOnly))
        fOKButtonEnabled = !fItemIdList->Path().isEmpty();
    else
        fOKButtonEnabled = fOptions.Contains(F::bfReturnInvalidPath) || !fItemIdList->IsInvalid();
    if (OnChange)
        OnChange(*this);
}

bool TKivBaseBrowseDialog::ExecuteModern(QWidget* pOwner)
{
    KIV_ASSERT_UI_THREAD();
    fReturnInvalidPathEnteredInDialog = false;
    pf::TFileDialogArgs args = ModernArgs(pOwner);
    // The file dialog reads its folder on this thread: one that does not answer (a dead mount)
    // would hang the window, so it is asked on a worker first and the home folder stands in.
    const QString path = Path();
    args.DefaultFolder = IsReachableFolder(path, fReachTimeout) ? path : QDir::homePath();
    fOKButtonEnabled = fOptions.Contains(F::bfReturnInvalidPath);
    DoShow();

    pf::TFileDialogEvents events;
    events.OnSelectionChange = [this](const QString& pCurrent) {
        ModernSelectionChanged(pCurrent);
    };
    events.OnFileOk = [this](const QStringList& pChosen, bool& pCanClose) {
        ModernSelectionChanged(pChosen.isEmpty() ? QString() : pChosen.first());
        bool canClose = true;
        if (OnOkButtonClicked)
            OnOkButtonClicked(*this, canClose);
        pCanClose = canClose && fOKButtonEnabled;
    };
    const pf::HResult result = Dialogs().FileOpenDialog(args, events);

    if (result != pf::S_OK || args.Chosen.isEmpty()) {
        fItemIdList = InvalidItemIdList();
        SetLastError(result == kCancelled || result == pf::S_OK ? 0 : std::uint32_t(result));
        DoClose();
        return false;
    }
    const QString first = args.Chosen.first();
    IItemIdListPtr chosen = TKivItemIdList::CreateSimpleIdList(first);
    if (!chosen || chosen->IsInvalid())
        chosen = TKivItemIdList::Parse(first);
    fItemIdList = chosen;
    fItemIdLists = TItemIdListCollection::Create();
    if (fOptions.Contains(F::bfAllowMultiSelect))
        for (const QString& each : args.Chosen)
            fItemIdLists->Add(TKivItemIdList::CreateSimpleIdList(each));
    Remember(fItemIdList);
    SetLastError(0);
    DoClose();
    return true;
}

} // namespace kiv
