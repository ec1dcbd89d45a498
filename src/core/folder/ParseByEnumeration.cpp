// The parser's last resort: finding a path's names among the children of a folder, listed with
// the folder component. It is defined here, beside that component, because the lists themselves
// sit below it; the rest of the parser is in idlist/KivItemIdListParse.cpp.

#include "core/base/DebugLog.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/ShellConstants.h"

namespace kiv {

IItemIdListPtr TItemIdListParser::ParseByEnumeration(const IItemIdListPtr& pFolder,
                                                     const QString& pRest, pf::WindowRef pWindow)
{
    if (!ValidList(pFolder))
        return nullptr;
    QString rest = pRest;
    while (!rest.isEmpty() && IsHostDelimiter(rest[0]))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return pFolder;
    const qsizetype split = FirstHostDelimiter(rest);
    const QString head = split < 0 ? rest : rest.left(split);
    const QString tail = split < 0 ? QString() : rest.mid(split + 1);
    try {
        // A short-lived folder component lists the children (prompts allowed when the caller
        // gave a window for them).
        TWayfold folder;
        folder.SetOwnerWindow(pWindow);
        folder.SetShowErrorMessages(pWindow != nullptr);
        folder.SetFolderIdList(pFolder);
        // A name that matches exactly wins; otherwise the first match ignoring case. Names here
        // are case-sensitive, so "a" must not be taken for "A" when both exist.
        IItemIdListPtr ignoringCase;
        while (folder.Next()) {
            QStringList names;
            for (const std::uint32_t flags : {pf::shgdn::INFOLDER | pf::shgdn::FORPARSING,
                                              pf::shgdn::INFOLDER, pf::shgdn::NORMAL}) {
                const QString name = folder.GetObjectDisplayName(flags);
                if (!name.isEmpty())
                    names << name;
            }
            IItemIdListPtr absolute;
            const auto lookAt = [&](const QStringList& pNames) {
                if (pNames.contains(head, Qt::CaseSensitive))
                    return 2;
                return pNames.contains(head, Qt::CaseInsensitive) ? 1 : 0;
            };
            int match = lookAt(names);
            if (match == 0) {
                absolute = folder.AbsoluteItemIdList();
                QStringList more;
                for (const auto format : {TItemIdListDisplayNameFormat::dnfRelativeForAddressBar,
                                          TItemIdListDisplayNameFormat::dnfRelativeParsing,
                                          TItemIdListDisplayNameFormat::dnfAbsoluteParsing})
                    more << absolute->DisplayName(format);
                match = lookAt(more);
            }
            if (match == 0)
                continue;
            if (!absolute)
                absolute = folder.AbsoluteItemIdList();
            if (match == 2) {
                TDebugLog::LogDebugVerboseMessage(QStringLiteral("ItemIdList.Parse. Found ") +
                                                  head);
                return tail.isEmpty() ? absolute : ParseByEnumeration(absolute, tail, pWindow);
            }
            if (!ignoringCase)
                ignoringCase = absolute;
        }
        if (!ignoringCase)
            return nullptr;
        TDebugLog::LogDebugVerboseMessage(QStringLiteral("ItemIdList.Parse. Found ") + head);
        return tail.isEmpty() ? ignoringCase : ParseByEnumeration(ignoringCase, tail, pWindow);
    } catch (const EWayfoldError&) {
        return nullptr;
    }
}

} // namespace kiv
