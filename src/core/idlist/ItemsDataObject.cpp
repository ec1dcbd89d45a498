/*
 * Converts between item lists and a platform data object for the clipboard and drag and drop.
 * CreateItemsDataObject writes the items' file paths as dropped files, their byte lists as a shell
 * id-list array, and the drop effect. ItemsFromDataObject reads the array first and falls back to
 * the dropped files. The two clipboard functions build on these and raise EWayfoldError when the
 * clipboard refuses.
 */
#include "core/idlist/ItemsDataObject.h"

#include "core/base/KivExceptions.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellIdListArray.h"

namespace kiv {

pf::IDataObjectPtr CreateItemsDataObject(const std::vector<IItemIdListPtr>& pItems,
                                         std::uint32_t pEffect)
{
    auto data = std::make_shared<pf::TDataObject>();
    QStringList paths;
    std::vector<pf::IdListBytes> lists;
    lists.reserve(pItems.size());
    // Null entries are skipped. An item without a path travels only in the id-list array, and one
    // that does not resolve travels only among the dropped files.
    for (const IItemIdListPtr& item : pItems) {
        if (!item)
            continue;
        if (const QString path = item->Path(); !path.isEmpty())
            paths.push_back(path);
        // WindowsPointer may resolve the item at this point.
        if (const TIdListBuffer list = item->WindowsPointer())
            lists.push_back(*list);
    }
    // Each format is written only when some item supplied it. The drop effect is always written,
    // so an empty item vector still gives a data object with one format.
    if (!paths.isEmpty())
        data->SetData(pf::ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(paths));
    // Absolute lists below the desktop: readers need no common parent of the items.
    if (!lists.empty())
        data->SetData(pf::ClipFormat::ShellIdListArray,
                      pf::BuildShellIdListArray(pf::IdSpan(), lists));
    data->SetData(pf::ClipFormat::PreferredDropEffect, pf::DropEffectToBytes(pEffect));
    return data;
}

std::vector<IItemIdListPtr> ItemsFromDataObject(pf::IDataObject& pData)
{
    std::vector<IItemIdListPtr> items;
    QByteArray bytes;
    // Once the array parses, its lists are the answer even when it holds none; the dropped files
    // are read only when the array is absent or unreadable.
    if (pf::Succeeded(pData.GetData(pf::ClipFormat::ShellIdListArray, bytes))) {
        if (auto lists = pf::ParseShellIdListArray(bytes)) {
            for (pf::IdListBytes& list : *lists)
                items.push_back(TKivItemIdList::Create(std::move(list)));
            return items;
        }
    }
    if (pf::Succeeded(pData.GetData(pf::ClipFormat::HDrop, bytes))) {
        // Create with only a path stores it and resolves later, so a dropped path is accepted here
        // without being checked.
        for (const QString& path : TClipboardFiles::ParseDropFiles(bytes))
            if (IItemIdListPtr item = TKivItemIdList::Create(path))
                items.push_back(std::move(item));
    }
    return items;
}

void PutItemsOnClipboard(const std::vector<IItemIdListPtr>& pItems, bool pCut)
{
    // Cut maps to DROPEFFECT_MOVE and copy to DROPEFFECT_COPY.
    const pf::IDataObjectPtr data =
        CreateItemsDataObject(pItems, pCut ? pf::DROPEFFECT_MOVE : pf::DROPEFFECT_COPY);
    EWayfoldError::Check(pf::Platform().Clipboard().SetDataObject(data));
}

void PutTextOnClipboard(const QString& pText)
{
    EWayfoldError::Check(pf::Platform().Clipboard().SetText(pText));
}

} // namespace kiv
