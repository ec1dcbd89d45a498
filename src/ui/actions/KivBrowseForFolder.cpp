/*
 * Holds the state the browse dialogs share and the rules that tie it together. A process-wide slot
 * keeps the last confirmed item, and each new dialog takes it as its starting ItemIdList. The
 * setters for position, OK state and captions store the value and, while the classic dialog's
 * control fDialog is set, pass it on at once; their getters read the open control first. DoExecute
 * picks the modern or the classic run by UsesModernDialog, so options and root must be set before
 * Execute.
 */
#include "KivBrowseForFolder.h"

#include "core/platform/IDialogs.h"
#include "core/platform/UiDispatcher.h"

namespace kiv {

namespace {

using F = TKivBrowseFlag;

// The item last confirmed in this process. User-interface thread only, as the dialogs are.
IItemIdListPtr& LastChosenSlot()
{
    // Empty until Remember first runs; LastChosenItem turns that empty state into the invalid
    // list.
    static IItemIdListPtr last;
    return last;
}

} // namespace

// The dialog starts at the last confirmed item, so it opens where the previous browse ended; the
// collection of several choices starts empty.
TKivBaseBrowseDialog::TKivBaseBrowseDialog(QObject* pOwner)
    : TKivBaseDialog(pOwner)
    , fItemIdList(LastChosenItem())
    , fItemIdLists(TItemIdListCollection::Create())
{
}

TKivBaseBrowseDialog::~TKivBaseBrowseDialog() = default;

IItemIdListPtr TKivBaseBrowseDialog::LastChosenItem()
{
    KIV_ASSERT_UI_THREAD();
    const IItemIdListPtr& last = LastChosenSlot();
    return last ? last : InvalidItemIdList();
}

void TKivBaseBrowseDialog::ForgetLastChosenItem()
{
    KIV_ASSERT_UI_THREAD();
    LastChosenSlot().reset();
}

void TKivBaseBrowseDialog::Remember(const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    LastChosenSlot() = pList;
}

void TKivBaseBrowseDialog::SetRootedAt(TKivShellFolder pFolder)
{
    fRootedAt = pFolder;
    // Leaving SF_FILESYSTEMFOLDER drops the stale path, while setting SF_FILESYSTEMFOLDER itself
    // keeps whatever path is already there.
    if (pFolder != TKivShellFolder::SF_FILESYSTEMFOLDER)
        fRootedAtFileSystemFolder.clear();
}

void TKivBaseBrowseDialog::SetRootedAtFileSystemFolder(const QString& pPath)
{
    fRootedAtFileSystemFolder = pPath;
    fRootedAt = TKivShellFolder::SF_FILESYSTEMFOLDER;
}

// Example: the options are {bfNewDialogStyle, bfEditBox} and {bfNewDialogStyle} is assigned;
// bfEditBox was set before, so the style is removed and nothing is left. From empty options the
// same assignment yields both flags.
void TKivBaseBrowseDialog::SetOptions(TKivBrowseFlags pOptions)
{
    // The new style comes with an edit box; taking the box away from it takes the style away.
    if (pOptions.Contains(F::bfNewDialogStyle) && !pOptions.Contains(F::bfEditBox)) {
        if (fOptions.Contains(F::bfEditBox))
            pOptions.Exclude(F::bfNewDialogStyle);
        else
            pOptions.Include(F::bfEditBox);
    }
    // This check runs after the edit-box rule, so {bfNewDialogStyle, bfBrowseForComputer} ends as
    // {bfEditBox, bfBrowseForComputer}.
    if (pOptions.Contains(F::bfBrowseForComputer))
        pOptions.Exclude(F::bfNewDialogStyle);
    fOptions = pOptions;
}

QString TKivBaseBrowseDialog::Path() const
{
    return fItemIdList ? fItemIdList->Path() : QString();
}

void TKivBaseBrowseDialog::SetPath(const QString& pPath)
{
    // A typed or remembered path may lie on a dead mount: the list is made without asking it.
    fItemIdList = pPath.isEmpty() ? InvalidItemIdList() : TKivItemIdList::CreateSimpleIdList(pPath);
}

TKivShellFolder TKivBaseBrowseDialog::SpecialFolder() const
{
    return fItemIdList ? fItemIdList->SpecialFolder() : TKivShellFolder::SF_INVALID;
}

void TKivBaseBrowseDialog::SetSpecialFolder(TKivShellFolder pFolder)
{
    fItemIdList = TKivItemIdList::CreateForSpecialFolder(pFolder);
}

void TKivBaseBrowseDialog::SetItemIdList(const IItemIdListPtr& pList)
{
    fItemIdList = pList ? pList : InvalidItemIdList();
}

int TKivBaseBrowseDialog::DialogLeft() const
{
    // Reads the live window while the classic dialog is open, else the stored value (−1 until
    // set).
    return fDialog ? fDialog->Position().x() : fDialogLeft;
}

void TKivBaseBrowseDialog::SetDialogLeft(int pLeft)
{
    fDialogLeft = pLeft;
    // The value is kept as well, so it is still there after the window closes.
    if (fDialog)
        fDialog->Move(QPoint(pLeft, fDialog->Position().y()));
}

int TKivBaseBrowseDialog::DialogTop() const
{
    return fDialog ? fDialog->Position().y() : fDialogTop;
}

void TKivBaseBrowseDialog::SetDialogTop(int pTop)
{
    fDialogTop = pTop;
    if (fDialog)
        fDialog->Move(QPoint(fDialog->Position().x(), pTop));
}

bool TKivBaseBrowseDialog::OKButtonEnabled() const
{
    return fDialog ? fDialog->OkEnabled() : fOKButtonEnabled;
}

void TKivBaseBrowseDialog::SetOKButtonEnabled(bool pEnabled)
{
    fOKButtonEnabled = pEnabled;
    if (fDialog)
        fDialog->EnableOk(pEnabled);
}

void TKivBaseBrowseDialog::SetWindowTitle(const QString& pTitle)
{
    fWindowTitle = pTitle;
    if (fDialog)
        fDialog->SetWindowTitle(pTitle);
}

void TKivBaseBrowseDialog::SetDialogButtonCaption(const QString& pCaption)
{
    fDialogButtonCaption = pCaption;
    if (fDialog)
        fDialog->SetOkText(pCaption);
}

bool TKivBaseBrowseDialog::UsesModernDialog() const
{
    return fRootedAt == TKivShellFolder::SF_DESKTOP && !fOptions.Contains(F::bfBrowseForComputer) &&
           !fOptions.Contains(F::bfBrowseIncludeFiles) && fOptions.Contains(F::bfNewDialogStyle);
}

bool TKivBaseBrowseDialog::DoExecute(QWidget* pOwner)
{
    return UsesModernDialog() ? ExecuteModern(pOwner) : ExecuteClassic(pOwner);
}

TKivBrowseForFolder::TKivBrowseForFolder(QObject* pOwner)
    : TKivBaseBrowseDialog(pOwner)
{
}

} // namespace kiv
