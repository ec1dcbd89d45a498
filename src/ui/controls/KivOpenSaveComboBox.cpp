#include "KivOpenSaveComboBox.h"

#include "KivComboItem.h"
#include "KivComboModel.h"
#include "OpenSaveRecentFiles.h"
#include "OpenSaveText.h"
#include "core/base/DebugLog.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"

#include <QDir>
#include <QShowEvent>

namespace kiv {

// What a worker found out about submitted text.
struct TKivOpenSaveComboBox::TParsedText
{
    // Null when the text names nothing.
    IItemIdListPtr List;
    bool IsFolder = false;
    // For a file: its folder, and its name as the box shows names.
    IItemIdListPtr Parent;
    QString Name;
};

TKivOpenSaveComboBox::TKivOpenSaveComboBox(QWidget* pParent)
    : TKivCustomFolderCombo(pParent)
    , fFilter{TOpenSaveText::kAll}
{
    setMaxVisibleItems(kOpenSaveDropDownCount);
}

TKivOpenSaveComboBox::~TKivOpenSaveComboBox()
{
    fRecentWork.Cancel();
    fSubmitWork.Cancel();
    SetShellLink(nullptr);
}

QString TKivOpenSaveComboBox::Filter() const
{
    return fFilter.isEmpty() ? TOpenSaveText::kAll : fFilter.join(u';');
}

void TKivOpenSaveComboBox::SetFilter(const QString& pFilter)
{
    const QStringList masks = TOpenSaveText::FilterMasks(pFilter);
    // The recently used files are kept per kind: all files, or those of types.
    if (TOpenSaveText::IsAllFiles(masks) != TOpenSaveText::IsAllFiles(fFilter))
        fFilterChanged = true;
    fFilter = masks;
    FullRefresh();
}

void TKivOpenSaveComboBox::SetDisplayImages(bool pValue)
{
    if (fDisplayImages == pValue)
        return;
    fDisplayImages = pValue;
    if (fRefreshed && !fReading)
        ShowFiles();
}

void TKivOpenSaveComboBox::showEvent(QShowEvent* pEvent)
{
    TKivCustomFolderCombo::showEvent(pEvent);
    if (!fRefreshed)
        Guarded("open/save box shown", [this] { FullRefresh(); });
}

void TKivOpenSaveComboBox::FullRefresh()
{
    KIV_ASSERT_UI_THREAD();
    if (!isVisible() && !fRefreshed)
        return;
    fRefreshed = true;
    if (fFilterChanged) {
        fFilterChanged = false;
        ReadRecentFiles(TOpenSaveText::IsAllFiles(fFilter));
        return;
    }
    // A read under way shows the files of the then current filter when it is done.
    if (!fReading)
        ShowFiles();
}

void TKivOpenSaveComboBox::ReadRecentFiles(bool pAllFiles)
{
    fRecentWork.Cancel();
    fReading = true;
    auto files = std::make_shared<std::vector<IItemIdListPtr>>();
    // A worker: the host may read its recently-used file first, and the paths of the lists are
    // worked out there.
    TWorkerPool::GlobalInstance()->AddWorkItem(TAsyncProcedure::Create(
                                                   [files, pAllFiles] {
                                                       *files = TOpenSaveRecentFiles::Read(
                                                           pf::Platform().Registry(), pAllFiles);
                                                   },
                                                   fRecentWork.Token(),
                                                   [this, files] {
                                                       Guarded("recent files", [&] {
                                                           fReading = false;
                                                           fFiles = std::move(*files);
                                                           ShowFiles();
                                                       });
                                                   }),
                                               TPriority::Normal);
}

void TKivOpenSaveComboBox::ShowFiles()
{
    Clear();
    const bool all = TOpenSaveText::IsAllFiles(fFilter);
    const int icon = fDisplayImages ? -1 : TKivComboItem::kNoImage;
    for (const IItemIdListPtr& file : fFiles) {
        const int times = all ? 1 : TOpenSaveText::MatchingMasks(file->DisplayPath(), fFilter);
        for (int i = 0; i < times; ++i)
            InsertItem(-1, 0, QString(), icon, file);
    }
}

QString TKivOpenSaveComboBox::SelectedPath() const
{
    QString text = EditText();
    if (text.isEmpty())
        return text;
    if (TOpenSaveText::IsFileSystemPath(text))
        return TOpenSaveText::ExpandPath(text, QDir::homePath());
    const IItemIdListPtr folder = fShellLink ? fShellLink->CurrentFolderItemIdList() : nullptr;
    const QString folderPath = folder ? folder->Path() : QString();
    return folderPath.isEmpty() ? text : TOpenSaveText::Join(folderPath, text);
}

void TKivOpenSaveComboBox::SubmitText(const QString& pText)
{
    KIV_ASSERT_UI_THREAD();
    if (!fShellLink || pText.isEmpty())
        return;
    const bool isPath = TOpenSaveText::IsFileSystemPath(pText);
    QString candidate;
    if (isPath) {
        candidate = TOpenSaveText::ExpandPath(pText, QDir::homePath());
    } else {
        const IItemIdListPtr folder = fShellLink->CurrentFolderItemIdList();
        const QString folderPath = folder ? folder->Path() : QString();
        if (!folderPath.isEmpty())
            candidate = TOpenSaveText::Join(folderPath, pText);
    }
    if (candidate.isEmpty()) {
        // Nothing on disk to look at (a virtual folder): a mask or a name.
        Submitted(pText, false, {});
        return;
    }
    fSubmitWork.Cancel();
    auto parsed = std::make_shared<TParsedText>();
    const TKivFileNameFormat format = fFileNameFormat;
    // The helper pool: a path on a mount that does not answer holds only that pool's worker.
    TItemIdListHelperThreadPool::Instance()->AddWorkItem(
        TAsyncProcedure::Create(
            [candidate, parsed, format] {
                IItemIdListPtr list = TKivItemIdList::Parse(candidate);
                if (!list || list->IsInvalid())
                    return;
                // A ZIP file is browsable, but typed in this box it is a file.
                parsed->IsFolder = list->IsFolder() && !TItemIdListHelper::IsFileAndFolder(list);
                if (!parsed->IsFolder) {
                    if (list->Depth() == 0)
                        return;
                    parsed->Parent = list->GetParent();
                    parsed->Name = TShellControlHelper::GetDisplayName(list, format, true);
                }
                parsed->List = std::move(list);
            },
            fSubmitWork.Token(),
            [this, pText, isPath, parsed] {
                Guarded("open/save text", [&] { Submitted(pText, isPath, *parsed); });
            }),
        TPriority::Normal);
}

void TKivOpenSaveComboBox::Submitted(const QString& pText, bool pIsPath, const TParsedText& pParsed)
{
    if (!fShellLink)
        return;
    // Text naming an existing entry is that entry, even with "*" or "?" in its name.
    if (pParsed.List && pParsed.IsFolder) {
        fShellLink->PathChanged(this, pParsed.List);
        SetEditText(QString());
        return;
    }
    if (pParsed.List) {
        fShellLink->PathChanged(this, pParsed.Parent);
        fShellLink->FileChanged(this, pParsed.Parent, pParsed.List->GetLastPart());
        SetEditText(pParsed.Name);
        PathSelected();
        return;
    }
    if (TOpenSaveText::HasWildcards(pText)) {
        fShellLink->FilterChanged(this, pText);
        return;
    }
    // A path that names nothing changes nothing; a name is a file to be made in the folder.
    if (!pIsPath)
        PathSelected();
}

void TKivOpenSaveComboBox::PathSelected()
{
    if (OnPathSelected)
        OnPathSelected(*this);
}

void TKivOpenSaveComboBox::SetShellLink(TKivShellLink* pLink)
{
    RelinkShellControl(*this, fShellLink, pLink);
}

void TKivOpenSaveComboBox::ChangeFolder(const IItemIdListPtr&)
{
    // SelectedPath asks the link for the current folder when it is needed.
}

void TKivOpenSaveComboBox::SelectFile(const IItemIdListPtr& pFolderList,
                                      const IItemIdListPtr& pFileList)
{
    if (!pFolderList || !pFileList)
        return;
    try {
        SetEditText(TShellControlHelper::GetDisplayName(pFolderList->Concat(pFileList),
                                                        fFileNameFormat, true));
    } catch (const std::exception& error) {
        TDebugLog::LogException(QStringLiteral("open/save box selection"), error);
    }
}

void TKivOpenSaveComboBox::Refresh(TRefreshLevel, const IItemIdListPtr&)
{
    // The recently used files change only through the filter.
}

} // namespace kiv
