/*
 * Carries out the window's commands on the rows selected in the list and on the items checked
 * through the link's selection list. Selection changes arm a 500 ms timer, and changes to the
 * checked totals queue one status update per turn of the event loop, so a burst of changes reaches
 * the status bar only once. The copy, new-file and compress commands build a request for the file
 * engine from a chosen folder or a typed name. Copyselected1Click and Compressselected1Click catch
 * what the engine throws and show it in a message box under the owner window. The drag handlers
 * fill the engine's collection with the list's selected item lists or with the tree's selected
 * folder.
 */
#include "app/commands/SelectionCommands.h"

#include "app/commands/SelectedItems.h"
#include "core/base/KivExceptions.h"
#include "core/fileops/KivFileOperation.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/link/KivShellLink.h"
#include "core/platform/HResult.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IPlatform.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/UiDispatcher.h"
#include "core/selection/KivSelectionList.h"
#include "ui/actions/KivBrowseForFolder.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStatusBar>
#include <QWidget>

namespace {

const QString kMessageTitle = QStringLiteral("Tovaline 情報");
const QString kCrLf = QStringLiteral("\r\n");

// The new file and the copy of the selection run in the background; the engine still asks its
// questions in the window's dialogs.
const kiv::TOperationOptions kBackgroundOptions{kiv::TOperationOption::soAllowUndo,
                                                kiv::TOperationOption::soNoConfirmMkDir,
                                                kiv::TOperationOption::soAsync};

// True only for a name that can be a single folder entry: not empty, not "." or "..", with no "/"
// and no NUL character; "a/b" and "" give false.
bool IsOneName(const QString& pName)
{
    return !pName.isEmpty() && pName != u'.' && pName != QLatin1String("..") &&
           !pName.contains(u'/') && !pName.contains(QChar(0));
}

// Builds the error only to read its text for an invalid-name code; nothing is thrown.
QString InvalidNameMessage()
{
    return kiv::EWayfoldError(kiv::pf::HResultFromWin32(kiv::pf::win32::ERROR_INVALID_NAME))
        .Message();
}

} // namespace

TSelectionCommands::TSelectionCommands(const TParts& pParts)
    : fList(pParts.List)
    , fTree(pParts.Tree)
    , fLink(pParts.Link)
    , fFileOperation(pParts.FileOperation)
    , fFolderChooser(pParts.FolderChooser)
    , fStatusBar(pParts.StatusBar)
    , fOwner(pParts.Owner)
{
    fTimerSelected.setObjectName(QStringLiteral("TimerSelected"));
    // The timer repeats, so TimerSelectedTimer must stop it; the next selection change can then
    // start it again.
    fTimerSelected.setInterval(500);
    connect(&fTimerSelected, &QTimer::timeout, this, &TSelectionCommands::TimerSelectedTimer);
}

TSelectionCommands::~TSelectionCommands() = default;

void TSelectionCommands::ShowStatus(const QString& pText)
{
    fStatusBar.showMessage(pText);
}

void TSelectionCommands::ShowMessage(const QString& pText, bool pError)
{
    // Without a dialogs service, the message is dropped silently.
    if (kiv::pf::IDialogs* dialogs = kiv::pf::Platform().Dialogs())
        dialogs->MessageBox(&fOwner, kMessageTitle, pText,
                            pError ? kiv::pf::TMsgIcon::Error : kiv::pf::TMsgIcon::Information,
                            kiv::pf::TMsgButtons::Ok);
}

// ---- status texts -------------------------------------------------------------------------------

void TSelectionCommands::ShellListSelectItem()
{
    KIV_ASSERT_UI_THREAD();
    if (!fTimerSelected.isActive())
        fTimerSelected.start();
}

void TSelectionCommands::TimerSelectedTimer()
{
    KIV_ASSERT_UI_THREAD();
    // Stopping first gives one tick per burst, and the count is read now, after the burst has
    // ended.
    fTimerSelected.stop();
    ShowStatus(QString::number(fList.SelectedCount()) + QStringLiteral(" item(s) selected."));
}

void TSelectionCommands::SelectionCompleted(kiv::TKivSelectionList&)
{
    KIV_ASSERT_UI_THREAD();
    // While the check boxes are hidden, the totals are not shown; if an update is already queued,
    // it covers this change too.
    if (!fList.Checkboxes() || fCheckedTextPending)
        return;
    // Walks that come back together are told once, with the totals as they then stand: a
    // thousand checked folders would otherwise lay out the status bar a thousand times in one
    // turn of the event loop.
    fCheckedTextPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the totals are read, so a walk that finishes after this point queues
            // a fresh update.
            fCheckedTextPending = false;
            const kiv::TKivSelectionList& checked = fLink.SelectionList();
            // Checked again because the check boxes may have been hidden between the queueing and
            // this turn.
            if (fList.Checkboxes())
                ShowStatus(QString::number(checked.FileCount()) +
                           QStringLiteral(" file(s) selected, ") +
                           QString::number(checked.FolderCount()) +
                           QStringLiteral(" folder(s) selected."));
        },
        Qt::QueuedConnection);
}

// ---- checked items ------------------------------------------------------------------------------

QString TSelectionCommands::CheckedReport(const QStringList& pPaths, std::uint64_t pSize,
                                          std::uint64_t pFileCount, bool pStillCounting)
{
    QString text;
    for (const QString& path : pPaths)
        text += path + kCrLf;
    // For example, paths "a" and "b", with 3 files, give "a", "b", a gap, the formatted size, a
    // gap, then "3 File(s)".
    text += kCrLf + kCrLf + kiv::pf::FormatByteSize(pSize) + kCrLf + kCrLf +
            QString::number(pFileCount) + QStringLiteral(" File(s)");
    // A folder whose walk has not come back counts nothing yet: the figures are not the total.
    if (pStillCounting)
        text += kCrLf + kStillCounting;
    return text;
}

void TSelectionCommands::Showselected1Click()
{
    KIV_ASSERT_UI_THREAD();
    const kiv::TKivSelectionList& checked = fLink.SelectionList();
    ShowMessage(CheckedReport(checked.Paths(), checked.Size(), checked.FileCount(),
                              checked.PendingCalculations() > 0),
                false);
}

void TSelectionCommands::CopySelectedClick()
{
    KIV_ASSERT_UI_THREAD();
    // Cleared before the chooser opens, so a cancelled choice leaves no earlier sources in the
    // shared operation object.
    fFileOperation.SourceFiles().Clear();
    fFolderChooser.SetTitle(kCopyDestinationTitle);
    if (!fFolderChooser.Execute(&fOwner))
        return;
    fFileOperation.SetOperation(kiv::TKivOperationType::otCopy);
    fFileOperation.SetDestination(fFolderChooser.Path());
    // A chosen folder with an empty path is given to the engine by its item id list instead.
    if (fFolderChooser.Path().isEmpty())
        fFileOperation.SetDestinationIdList(fFolderChooser.ItemIdList());
    // A checked folder's entry is "folder/*": the collection takes it for the folder itself.
    // Paths are parsed when the engine's run needs them, on its worker.
    for (const QString& path : fLink.SelectionList().Paths())
        fFileOperation.SourceFiles().Add(path);
    fFileOperation.Execute();
}

void TSelectionCommands::ClearSelected1Click()
{
    KIV_ASSERT_UI_THREAD();
    fLink.SelectionList().Clear();
}

// ---- selected items -----------------------------------------------------------------------------

void TSelectionCommands::Copyselected1Click()
{
    KIV_ASSERT_UI_THREAD();
    // With nothing selected, the folder chooser is not shown at all.
    if (fList.SelectedCount() == 0)
        return;
    if (!fFolderChooser.Execute(&fOwner))
        return;
    const auto items = kiv::TItemIdListCollection::Create();
    ForEachSelectedItem(fList, [&items](const kiv::IItemIdListPtr& pItem) { items->Add(pItem); });
    // If only the parent-folder row is selected, or the selected rows have no item list, the
    // collection is empty and nothing is copied.
    if (items->Count() == 0)
        return;
    try {
        kiv::TKivFileOperation::Copy(*items, fFolderChooser.ItemIdList(), kBackgroundOptions);
    } catch (const std::exception& error) {
        // Only a request that cannot be made fails here: the copy itself runs in the background.
        ShowMessage(QString::fromUtf8(error.what()), true);
    }
}

std::optional<QString> TSelectionCommands::ZipFileName(const QString& pAnswer)
{
    if (!IsOneName(pAnswer))
        return std::nullopt;
    const qsizetype dot = pAnswer.lastIndexOf(u'.');
    // "report.txt" gives "report.zip" and "a.b.c" gives "a.b.zip"; ".hidden" has its dot at 0, so
    // it gives ".hidden.zip".
    return (dot > 0 ? pAnswer.left(dot) : pAnswer) + QStringLiteral(".zip");
}

bool TSelectionCommands::CanCompress() const
{
    // The archive is written into the list's folder, so a list without a file-system path cannot
    // take one.
    return !fList.Path().isEmpty();
}

void TSelectionCommands::Compressselected1Click()
{
    KIV_ASSERT_UI_THREAD();
    if (fList.SelectedCount() == 0 || !CanCompress())
        return;
    kiv::pf::IDialogs* dialogs = kiv::pf::Platform().Dialogs();
    QString answer = QStringLiteral("new file.zip");
    // A missing dialogs service, a cancel or an empty answer ends the command without the
    // invalid-name message.
    if (!dialogs || !dialogs->InputQuery(&fOwner, kCompressCaption,
                                         QStringLiteral("Enter name for ZIP file:"), answer) ||
        answer.isEmpty())
        return;
    const std::optional<QString> name = ZipFileName(answer);
    if (!name) {
        ShowMessage(InvalidNameMessage(), true);
        return;
    }
    QStringList paths;
    ForEachSelectedItem(fList, [&paths](const kiv::IItemIdListPtr& pItem) {
        // Items without a file-system path are skipped; if none is left, nothing is zipped.
        if (const QString path = pItem->Path(); !path.isEmpty())
            paths << path;
    });
    if (paths.isEmpty())
        return;
    const QString folder = fList.Path();
    // Joins the parts without a doubled slash: folder "/" with "x.zip" gives "/x.zip", and
    // "/home/u" gives "/home/u/x.zip".
    const QString zipPath =
        folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + *name;
    // Nothing may leave a Qt handler: what the engine raises is told here.
    try {
        kiv::TKivFileOperation::Zip(paths, zipPath);
    } catch (const std::exception& error) {
        ShowMessage(QString::fromUtf8(error.what()), true);
    }
}

QString TSelectionCommands::CaptionWithoutHotKey(const QString& pCaption, const QLocale& pLocale)
{
    const QLocale::Language language = pLocale.language();
    // Only the locale's language decides this, not the script of the caption.
    const bool eastAsian = language == QLocale::Japanese || language == QLocale::Chinese ||
                           language == QLocale::Korean;
    QString title = pCaption;
    // "新規ファイル作成(&N)": an East Asian caption loses the hot key's whole group.
    if (eastAsian)
        title.remove(QRegularExpression(QStringLiteral("\\(&[^)]\\)")));
    // In other languages only the ampersands go, so "File(&N)" becomes "File(N)". The pattern
    // matches exactly one character between "(&" and ")".
    return title.remove(u'&');
}

void TSelectionCommands::Newfile1Click()
{
    KIV_ASSERT_UI_THREAD();
    kiv::pf::IDialogs* dialogs = kiv::pf::Platform().Dialogs();
    QString name = QStringLiteral("new file");
    // A missing dialogs service, a cancel or an empty name ends the command.
    if (!dialogs ||
        !dialogs->InputQuery(&fOwner, CaptionWithoutHotKey(kNewFileCaption, QLocale()),
                             QStringLiteral("Enter name:"), name) ||
        name.isEmpty())
        return;
    // The engine would take "a/b" for the file "b" in the folder "a".
    if (!IsOneName(name)) {
        ShowMessage(InvalidNameMessage(), true);
        return;
    }
    // A local operation object, so the shared one that CopySelectedClick fills keeps its own
    // sources and destination.
    kiv::TKivFileOperation operation;
    operation.SetOperation(kiv::TKivOperationType::otNewFile);
    operation.SetOptions(kBackgroundOptions);
    // The folder goes in by its item list, and the destination is the bare name, which IsOneName
    // has kept to one entry.
    operation.SetDestinationIdList(fList.FolderIdList());
    operation.SetDestination(name);
    operation.Execute();
}

void TSelectionCommands::NewFolderButtonClick()
{
    KIV_ASSERT_UI_THREAD();
    fList.CreateDir(QString(), true);
}

void TSelectionCommands::tbtnAllSelectClick()
{
    KIV_ASSERT_UI_THREAD();
    fList.SelectAll();
}

// ---- drags --------------------------------------------------------------------------------------

void TSelectionCommands::KivDragFiles1BeginOleDrag(kiv::TKivDragFiles&, Qt::MouseButton,
                                                   kiv::IItemIdListCollection& pFiles,
                                                   kiv::TKivDropEffect&)
{
    // Uses the same filter as the copy command: rows in order, without the parent-folder row and
    // without rows that lack an item list.
    ForEachSelectedItem(fList, [&pFiles](const kiv::IItemIdListPtr& pItem) { pFiles.Add(pItem); });
}

void TSelectionCommands::KivDragFiles2BeginOleDrag(kiv::TKivDragFiles&, Qt::MouseButton,
                                                   kiv::IItemIdListCollection& pFiles,
                                                   kiv::TKivDropEffect&)
{
    // If the tree has no selection, or its item list reports invalid, the drag starts with nothing
    // added.
    if (const kiv::IItemIdListPtr item = fTree.SelectedItemIdList(); item && !item->IsInvalid())
        pFiles.Add(item);
}
