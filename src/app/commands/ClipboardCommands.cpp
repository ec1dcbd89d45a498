#include "app/commands/ClipboardCommands.h"

#include "app/commands/SelectedItems.h"
#include "core/fileops/KivFileOperation.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include <QWidget>

namespace pf = kiv::pf;

TClipboardCommands::TClipboardCommands(kiv::TKivShellList& pList, kiv::TKivShellTree& pTree,
                                       QWidget& pWindow)
    : fList(pList)
    , fTree(pTree)
    , fWindow(pWindow)
{
}

void TClipboardCommands::Paste()
{
    KIV_ASSERT_UI_THREAD();
    // A folder without a path would send the files to the system's root.
    const QString folder = fTree.SelectedFolder();
    if (folder.isEmpty())
        return;
    pf::IClipboard& clipboard = pf::Platform().Clipboard();
    // Asked from the list of formats first: text alone is never fetched.
    if (!clipboard.HasFormat(pf::ClipFormat::HDrop))
        return;
    pf::IDataObjectPtr data;
    if (pf::Failed(clipboard.GetDataObject(data)) || !data)
        return;
    const QStringList files = PastedFiles(*data);
    if (files.isEmpty())
        return;
    kiv::TKivFileOperation operation;
    operation.SetOperation(kiv::TKivOperationType::otCopy);
    // A copy however the files were put there: a cut elsewhere is no reason to take them away.
    operation.SetOptions({kiv::TOperationOption::soAllowUndo});
    operation.SetDestination(folder);
    // Each path as a list of its own: the collection's string form would read a trailing "/*"
    // as a wildcard and copy the folder above instead of a file named "*".
    for (const QString& file : files)
        operation.SourceFiles().Add(kiv::TKivItemIdList::Create(file));
    // The outcome is the engine's to tell: its dialogs ask and report on the window.
    operation.Execute(static_cast<const QWidget*>(&fWindow));
}

void TClipboardCommands::CopySelected()
{
    KIV_ASSERT_UI_THREAD();
    const QStringList paths = SelectedPaths(fList);
    if (paths.isEmpty())
        return;
    pf::IClipboard& clipboard = pf::Platform().Clipboard();
    clipboard.Empty();
    clipboard.SetDataObject(CopiedFiles(paths));
}

QStringList TClipboardCommands::PastedFiles(pf::IDataObject& pData)
{
    QByteArray block;
    if (pf::Failed(pData.GetData(pf::ClipFormat::HDrop, block)))
        return {};
    return kiv::TClipboardFiles::ParseDropFiles(block);
}

pf::IDataObjectPtr TClipboardCommands::CopiedFiles(const QStringList& pPaths)
{
    auto data = std::make_shared<pf::TDataObject>();
    data->SetData(pf::ClipFormat::HDrop, kiv::TClipboardFiles::BuildDropFiles(pPaths));
    return data;
}

QStringList TClipboardCommands::SelectedPaths(const kiv::TKivShellList& pList)
{
    QStringList paths;
    paths.reserve(pList.SelectedCount());
    ForEachSelectedItem(pList, [&paths](const kiv::IItemIdListPtr& pItem) {
        // The parsing path, not the name shown: a hidden extension is still part of the file.
        if (QString path = pItem->Path(); !path.isEmpty())
            paths << std::move(path);
    });
    return paths;
}
