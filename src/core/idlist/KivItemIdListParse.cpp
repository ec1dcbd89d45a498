// Text to item identifier list: the forgiving parse behind the address bar, the tab files and
// the command line.

#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/paths/PathUtils.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"

#include <array>

namespace kiv {

using pf::Failed;
using pf::Succeeded;

namespace {

using F = TKivShellFolder;

qsizetype LastDelimiter(const QString& pText)
{
    for (qsizetype i = pText.size() - 1; i >= 0; --i) {
        if (IsHostDelimiter(pText[i]))
            return i;
    }
    return -1;
}

QString DirectoryOf(const QString& pPath)
{
    const qsizetype last = LastDelimiter(pPath);
    if (last < 0)
        return {};
    return last == 0 ? pPath.left(1) : pPath.left(last);
}

bool IsUncPath(const QString& pPath)
{
    return pPath.startsWith(QLatin1String("\\\\"));
}

// A list that names nothing but keeps the text, so that Path and DisplayPath still answer it.
class TRememberedText final : public TKivItemIdList
{
public:
    static IItemIdListPtr Create(const QString& pText)
    {
        auto list = std::make_shared<TRememberedText>(TPrivate{});
        list->SetFailed(pText);
        return list;
    }
    explicit TRememberedText(TPrivate pPrivate)
        : TKivItemIdList(pPrivate)
    {
    }
};

// The child of pFolder named pName, parsed by the folder itself.
IItemIdListPtr ParseInside(const IItemIdListPtr& pFolder, const QString& pName)
{
    const TIdListBuffer list = pFolder->WindowsPointer();
    if (!list)
        return nullptr;
    pf::IShellFolderPtr folder;
    if (Failed(pf::Platform().Namespace().BindToFolder(pf::IdSpan(*list), folder)) || !folder)
        return nullptr;
    pf::IdListBytes child;
    if (Failed(folder->ParseDisplayName(nullptr, nullptr, pName, child, nullptr)))
        return nullptr;
    return TKivItemIdList::Create(folder, pf::IdSpan(child));
}

} // namespace

qsizetype FirstHostDelimiter(const QString& pText)
{
    for (qsizetype i = 0; i < pText.size(); ++i) {
        if (IsHostDelimiter(pText[i]))
            return i;
    }
    return -1;
}

bool ValidList(const IItemIdListPtr& pList)
{
    return pList && !pList->IsInvalid();
}

IItemIdListPtr TItemIdListParser::Parse(const QString& pPath, pf::WindowRef pWindow,
                                        bool pCompleteScan)
{
    // 1. Nothing, quotes, the Network folder.
    if (pPath.isEmpty())
        return InvalidItemIdList();
    QString path = pPath;
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.mid(1, path.size() - 2);
    if (path.isEmpty())
        return InvalidItemIdList();
    if (path == QLatin1String("\\\\*"))
        return TKivItemIdList::Create(path);

    // 2. The plain conversion.
    if (path.size() > 3)
        path = TPathUtils::ExcludeTrailingPathDelimiter(path);
    IItemIdListPtr result = TKivItemIdList::Create(path, nullptr, pWindow);

    // 3. Rooted paths are what they are; other text may be searched for.
    const bool unc = IsUncPath(path);
    const QString blankDelimiter = QStringLiteral(" ") + TPathUtils::Delimiter(kHostPathStyle);
    bool scan = true;
    if (unc || (!path.endsWith(u' ') && !path.contains(blankDelimiter))) {
        if (unc || TPathUtils::IsRooted(path) ||
            TPathUtils::StartsWithDriveLetter(path, TPathStyle::psWindows))
            return result;
        scan = pCompleteScan;
    }

    // The folder parsed last belongs to the user-interface thread: other threads neither read
    // nor set it.
    const bool mainThread = pf::Ui().IsUiThread();
    // 4. Class ids, and names inside the folder parsed last.
    if (!ValidList(result) && path.startsWith(QLatin1String("::{")))
        result = TKivItemIdList::Create(QStringLiteral("shell:") + path, nullptr, pWindow);
    if (!ValidList(result) && mainThread) {
        if (const IItemIdListPtr last = TSpecialFolders::LastParsedFolder()) {
            const auto* kiv = dynamic_cast<const TKivItemIdList*>(last.get());
            const QString stored = kiv ? kiv->StoredPath() : QString();
            if (stored == path) {
                result = last;
            } else if (!stored.isEmpty() && stored == DirectoryOf(path)) {
                const IItemIdListPtr child = ParseInside(last, path.mid(LastDelimiter(path) + 1));
                if (ValidList(child) &&
                    !child->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder).isEmpty())
                    result = child;
            }
        }
    }

    // 5. A special folder's name with a path under it, or a search from This PC and the desktop.
    if (!ValidList(result)) {
        QString rest = path;
        if (rest.startsWith(QLatin1String("\\\\?\\")))
            rest = rest.mid(4);
        const qsizetype split = FirstHostDelimiter(rest);
        const QString head = split < 0 ? rest : rest.left(split);
        const QString tail = split < 0 ? QString() : rest.mid(split + 1);
        IItemIdListPtr found;
        if (const IItemIdListPtr special = TKivItemIdList::CreateForSpecialFolder(head)) {
            found = tail.isEmpty() ? special : ParseByEnumeration(special, tail, pWindow);
        } else if (scan) {
            for (const F root : {F::SF_DRIVES, F::SF_DESKTOP}) {
                found = ParseByEnumeration(TKivItemIdList::CreateForSpecialFolder(root, true), rest,
                                           pWindow);
                if (found)
                    break;
            }
        }
        if (found) {
            result = found;
            if (mainThread && ValidList(found) && found->Depth() > 1) {
                // The parent remembered under the text the user typed for it.
                const IItemIdListPtr parent = found->GetParent();
                if (auto* kiv = const_cast<TKivItemIdList*>(
                        dynamic_cast<const TKivItemIdList*>(parent.get())))
                    kiv->SetStoredPath(DirectoryOf(path));
                TSpecialFolders::SetLastParsedFolder(parent);
            }
        }
    }

    // 6. Nothing found: an invalid list that still answers the text.
    if (!ValidList(result))
        return TRememberedText::Create(path);
    return result;
}

} // namespace kiv
