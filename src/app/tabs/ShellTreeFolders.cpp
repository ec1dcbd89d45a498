#include "ShellTreeFolders.h"

#include "core/platform/UiDispatcher.h"
#include "ui/views/KivShellTree.h"

TShellTreeFolders::TShellTreeFolders(kiv::TKivShellTree& pTree)
    : fTree(pTree)
{
}

QString TShellTreeFolders::SelectedFolder() const
{
    KIV_ASSERT_UI_THREAD();
    const QString path = fTree.SelectedFolder();
    if (!path.isEmpty())
        return path;
    // A folder without a path (This PC, the network) is named by its parsing name.
    const kiv::IItemIdListPtr list = fTree.SelectedItemIdList();
    return list && !list->IsInvalid()
               ? list->DisplayName(kiv::TItemIdListDisplayNameFormat::dnfAbsoluteParsing)
               : QString();
}

void TShellTreeFolders::SelectFolder(const QString& pPath)
{
    KIV_ASSERT_UI_THREAD();
    fTree.SetSelectedFolder(pPath);
}
