/*
 * Keeps the tab set: a list of folder paths with one caption each, loaded from and saved to a memo
 * file, with every change reported through OnChange. fPaths and fCaptions stay in step index for
 * index. Opening a tab asks IFolderCheck first, selects the folder in the tree only on faFolder,
 * and otherwise reports it as missing. A memo that exists but could not be read is remembered, so
 * that saving over it first moves it aside to a backup.
 */
#include "TabSet.h"

#include "FolderCheck.h"
#include "FolderTree.h"
#include "core/platform/FileNames.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"

namespace {

const QString kMessageTitle = QStringLiteral("Tovaline 情報");

// Returns Cancel when the platform offers no dialogs, so a removal asked about there never
// happens.
kiv::pf::TMsgButton Ask(kiv::pf::WindowRef pOwner, const QString& pText, kiv::pf::TMsgIcon pIcon,
                        kiv::pf::TMsgButtons pButtons)
{
    kiv::pf::IDialogs* dialogs = kiv::pf::Platform().Dialogs();
    // Where nothing may be asked, a question is as good as cancelled.
    if (!dialogs)
        return kiv::pf::TMsgButton::Cancel;
    return dialogs->MessageBox(pOwner, kMessageTitle, pText, pIcon, pButtons);
}

} // namespace

TTabSet::TTabSet(IFolderTree& pTree, IFolderCheck& pCheck, kiv::pf::WindowRef pOwner)
    : fTree(pTree)
    , fCheck(pCheck)
    , fOwner(pOwner)
{
}

QString TTabSet::LoadedCaption(const QString& pPath)
{
    return kiv::pf::FileNameForDisplay(settei::TabCaption(pPath));
}

// The caption is cut to kAddedCaptionLength UTF-16 units. If the cut leaves a high surrogate as
// the last unit, that unit is dropped, so the caption ends one unit shorter instead of with half a
// pair.
QString TTabSet::AddedCaption(const QString& pPath)
{
    QString caption = LoadedCaption(pPath).left(kAddedCaptionLength);
    if (!caption.isEmpty() && caption.back().isHighSurrogate())
        caption.chop(1);
    return caption;
}

QString TTabSet::RemoveQuestion(const QString& pPath)
{
    return kiv::pf::FileNameForDisplay(pPath) + QStringLiteral("\r\nを取り外します");
}

QString TTabSet::MissingFolderMessage(const QString& pPath)
{
    // Line feed before carriage return, as the message has always had it.
    return QStringLiteral("フォルダ　") + kiv::pf::FileNameForDisplay(pPath) +
           QStringLiteral("\n\rの表示に失敗しました\n\r"
                          "このフォルダは名前が変わったり削除されたかもしれません");
}

void TTabSet::Load(const QString& pMemoPath)
{
    KIV_ASSERT_UI_THREAD();
    settei::TTabSetRead result = settei::TTabSetRead::tsRead;
    fPaths = settei::ReadTabSet(pMemoPath, result);
    // Only a file that exists yet could not be read is remembered; a missing one leaves nothing to
    // protect.
    fUnreadFile = result == settei::TTabSetRead::tsUnreadable ? pMemoPath : QString();
    fCaptions.clear();
    fCaptions.reserve(fPaths.size());
    for (const QString& path : fPaths)
        fCaptions.append(LoadedCaption(path));
    Changed();
}

bool TTabSet::Save(const QString& pMemoPath)
{
    KIV_ASSERT_UI_THREAD();
    QString error;
    // Saving over that unread file first moves it to its backup. If the move fails, nothing is
    // written and the error is shown.
    const bool keptAside = fUnreadFile != pMemoPath || settei::KeepAsBackup(pMemoPath, error);
    if (keptAside && settei::WriteTabSet(pMemoPath, fPaths, &error)) {
        // The file now holds these tabs, so later saves write it directly.
        fUnreadFile.clear();
        return true;
    }
    Ask(fOwner,
        QStringLiteral("Cannot create file \"%1\". %2")
            .arg(kiv::pf::FileNameForDisplay(pMemoPath), error),
        kiv::pf::TMsgIcon::Error, kiv::pf::TMsgButtons::Ok);
    return false;
}

void TTabSet::Add()
{
    KIV_ASSERT_UI_THREAD();
    const QString path = fTree.SelectedFolder();
    fPaths.append(path);
    fCaptions.append(AddedCaption(path));
    Changed();
}

bool TTabSet::Remove(int pIndex)
{
    KIV_ASSERT_UI_THREAD();
    if (pIndex < 0 || pIndex >= Count())
        return false;
    // The path is copied because the modal question may let the list change and leave pIndex
    // pointing elsewhere.
    const QString path = fPaths[pIndex];
    if (Ask(fOwner, RemoveQuestion(path), kiv::pf::TMsgIcon::Question,
            kiv::pf::TMsgButtons::YesCancel) == kiv::pf::TMsgButton::Cancel)
        return false;
    // The list may have changed while the question was open: the tab goes by its path.
    const qsizetype index =
        pIndex < Count() && fPaths.at(pIndex) == path ? pIndex : fPaths.indexOf(path);
    if (index < 0)
        return false;
    fPaths.removeAt(index);
    fCaptions.removeAt(index);
    Changed();
    return true;
}

void TTabSet::Open(int pIndex)
{
    KIV_ASSERT_UI_THREAD();
    if (pIndex < 0 || pIndex >= Count())
        return;
    const QString path = fPaths[pIndex];
    // The path is captured by value because the answer comes later, possibly after the tab is
    // gone. faReplaced stays silent, since a newer check has taken over.
    fCheck.Check(path, [this, path](TFolderAnswer pAnswer) {
        switch (pAnswer) {
        case TFolderAnswer::faFolder:
            fTree.SelectFolder(path);
            break;
        case TFolderAnswer::faMissing:
        case TFolderAnswer::faUnreachable:
            Ask(fOwner, MissingFolderMessage(path), kiv::pf::TMsgIcon::Question,
                kiv::pf::TMsgButtons::Ok);
            break;
        case TFolderAnswer::faReplaced:
            break;
        }
    });
}

QString TTabSet::Hint(int pIndex) const
{
    KIV_ASSERT_UI_THREAD();
    if (pIndex < 0 || pIndex >= Count())
        return {};
    return kiv::pf::FileNameForDisplay(fPaths[pIndex]);
}

void TTabSet::Changed()
{
    if (OnChange)
        OnChange(*this);
}
