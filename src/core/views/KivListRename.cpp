/*
 * Renames a list row's item: RenameItemIn asks the platform and packs what happened into a value,
 * Apply turns that value into a message box or an updated row, and TKivListRename::Rename runs
 * both at once in a fast folder, or the first on a worker under the row's work token in a slow
 * one, applying the answer back on the user-interface thread.
 */
#include "core/views/KivListRename.h"

#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"
#include "core/views/KivShellListModel.h"

#include <QPointer>

namespace kiv {

TKivRenameResult RenameItemIn(const IItemIdListPtr& pFolder, const pf::IdListBytes& pRelative,
                              const QString& pText, TKivFileNameFormat pFormat,
                              pf::WindowRef pOwner)
{
    TKivRenameResult result;
    try {
        // The item's absolute list is the folder's list followed by the row's relative bytes.
        const IItemIdListPtr item = pFolder->Concat(TKivItemIdList::Create(pf::IdSpan(pRelative)));
        const QString oldName = item->DisplayName(TItemIdListDisplayNameFormat::dnfRelativeParsing);
        const QString newName = TShellControlHelper::PrepareForRename(oldName, pText, pFormat);
        // PrepareForRename may put back a hidden extension; when the prepared name equals the old
        // parsing name the platform is not asked.
        if (newName == oldName) {
            result.Unchanged = true;
            return result;
        }
        // Read before the rename, while the item still names the old file.
        result.OldPath = item->DisplayPath();
        // The list made here is dropped: only the new item's bytes go to the row.
        const IItemIdListPtr renamed = item->Rename(newName, pOwner, false);
        const TIdListBuffer bytes = renamed->WindowsPointer();
        // A renamed item without bytes is made a failure, caught below like any other.
        if (!bytes)
            throw EWayfoldError(pf::E_UNEXPECTED, renamed);
        // Only the last entry of the new list is kept: the row holds bytes relative to the folder.
        result.NewRelative = pf::idl::LastAsList(pf::IdSpan(*bytes));
        result.NewPath = renamed->DisplayPath();
    } catch (const std::exception& error) {
        result.Error = QString::fromUtf8(error.what());
    }
    return result;
}

void ReportRenameError(const QObject& pContext, pf::WindowRef pOwner, const QString& pText)
{
    pf::Ui().Post(
        [pOwner, pText] {
            pf::IDialogs* dialogs = pf::Platform().Dialogs();
            // Without a dialog service the error goes to the debug log.
            if (!dialogs) {
                TDebugLog::LogMessage(QStringLiteral("Rename failed: ") + pText);
                return;
            }
            dialogs->MessageBox(pOwner, QStringLiteral("Rename"), pText, pf::TMsgIcon::Error,
                                pf::TMsgButtons::Ok);
        },
        &pContext);
}

namespace {

TKivRenameOutcome Apply(TKivShellListModel& pModel, TKivCheckableListItem& pItem,
                        TKivRenameResult pResult, const TKivRenamedFunc& pOnRenamed,
                        pf::WindowRef pOwner)
{
    // Unchanged comes first, then a failure, then success; only success touches the row.
    if (pResult.Unchanged)
        return TKivRenameOutcome::roNothing;
    if (!pResult.Error.isEmpty()) {
        ReportRenameError(pModel, pOwner, pResult.Error);
        return TKivRenameOutcome::roFailed;
    }
    // The shell's name of the new item shows, not a caption set for the old one.
    pItem.ClearCaption();
    pModel.ReplaceItem(pItem, std::move(pResult.NewRelative));
    // Runs after the row holds the new bytes, with the paths taken before and after.
    if (pOnRenamed)
        pOnRenamed(pResult.OldPath, pResult.NewPath);
    return TKivRenameOutcome::roRenamed;
}

} // namespace

int RenameSelectionLength(const QString& pText)
{
    // lastIndexOf gives -1 without a dot; a dot at 0 selects everything. Example: "a.tar.gz" has
    // its last dot at 5, so 5 characters, "a.tar".
    const qsizetype dot = pText.lastIndexOf(u'.');
    return dot > 0 ? static_cast<int>(dot) : static_cast<int>(pText.size());
}

TKivListRename::TKivListRename(TKivShellListModel& pModel, IItemIdListPtr pFolder, bool pSlow)
    : fModel(pModel)
    , fFolder(std::move(pFolder))
    , fSlow(pSlow)
{
}

TKivListRename::TKivListRename(TKivShellListModel& pModel, TWayfold& pFolder)
    : TKivListRename(pModel, pFolder.FolderIdList(), pFolder.Columns().IsSlow())
{
}

TKivRenameOutcome TKivListRename::Rename(TKivCheckableListItem& pItem, const QString& pText,
                                         TKivRenamedFunc pOnRenamed)
{
    KIV_ASSERT_UI_THREAD();
    // Text equal to the row's shown caption counts as unchanged.
    if (pText.isEmpty() || pText == fModel.CaptionOf(pItem))
        return TKivRenameOutcome::roNothing;
    if (!fFolder) {
        ReportRenameError(fModel, fOwner, QStringLiteral("The list shows no folder."));
        return TKivRenameOutcome::roFailed;
    }
    // A copy: the row's bytes may be replaced while a worker reads them.
    pf::IdListBytes relative = pf::IdSpan(pItem.Relative()).ToBytes();
    // A fast folder renames at once and the outcome is final.
    if (!fSlow)
        return Apply(fModel, pItem, RenameItemIn(fFolder, relative, pText, fFileNameFormat, fOwner),
                     pOnRenamed, fOwner);

    // The delivery runs only while the row's work token stands: the model cancels it when the
    // row goes, is replaced or loads again, and when the model itself goes, so the row pointer
    // is valid whenever the delivery runs.
    const ICancellationTokenPtr token = fModel.WorkToken(pItem);
    // Shared so that the worker's write and the delivery's read meet in one object that outlives
    // both lambdas.
    auto result = std::make_shared<TKivRenameResult>();
    TAsyncProcedure::CreateAndQueue(
        [result, folder = fFolder, relative = std::move(relative), text = pText,
         format = fFileNameFormat,
         owner = fOwner] { *result = RenameItemIn(folder, relative, text, format, owner); },
        token,
        [result, token, model = QPointer<TKivShellListModel>(&fModel), row = &pItem,
         onRenamed = std::move(pOnRenamed), owner = fOwner] {
            // The model gone or the token cancelled means the row pointer may be stale: the answer
            // is dropped.
            if (!model || token->IsCancellationRequested())
                return;
            Apply(*model, *row, std::move(*result), onRenamed, owner);
        });
    // The caller learns the outcome only through the row's update and pOnRenamed.
    return TKivRenameOutcome::roPending;
}

} // namespace kiv
