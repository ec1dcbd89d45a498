// The scripted context menus of the namespace in memory: the entries a test set or the
// defaults, every verb invoked recorded.

#include "MemoryPlatform_p.h"
#include "core/platform/ModelContextMenu.h"

#include <QStringList>

namespace kiv::pf::mem::detail {

namespace {

// A scripted context menu: the entries the test set (or the defaults), every invocation recorded.
class TMemoryMenu final : public TModelContextMenu
{
public:
    // pState is held by reference, so the state must outlive the menu. pKind picks the default
    // entry set, where "background" is one case and anything else is the other, and it is recorded
    // with each call.
    TMemoryMenu(TMemoryState& pState, QStringList pPaths, QString pKind,
                QStringList pClassKeys = {})
        : fState(pState)
        , fPaths(std::move(pPaths))
        , fKind(std::move(pKind))
        , fClassKeys(std::move(pClassKeys))
    {
    }

protected:
    // When a test scripted entries for this kind, they are returned as they are and pFlags is
    // ignored. Otherwise a fixed default list is built. The "background" kind uses the background
    // list, and every other kind shares the item list.
    std::vector<MenuItem> BuildItems(std::uint32_t pFlags) override
    {
        std::lock_guard lock(fState.fLock);
        const bool background = fKind == QLatin1String("background");
        const std::vector<MenuItem>& scripted =
            background ? fState.fBackgroundEntries : fState.fItemEntries;
        if (!scripted.empty())
            return scripted;
        auto entry = [](const char* pCaption, const char* pVerb) {
            MenuItem item;
            item.Caption = QString::fromUtf8(pCaption);
            item.Verb = QString::fromUtf8(pVerb);
            // The help text is the caption without its accelerator marker, e.g. "Cu&t" gives
            // "Cut".
            item.HelpText = QString(item.Caption).remove(u'&');
            return item;
        };
        if (background)
            return {entry("&Paste", "paste"), entry("New &Folder", "NewFolder"),
                    entry("R&efresh", "refresh"), entry("P&roperties", "properties")};
        MenuItem open = entry("&Open", "open");
        open.IsDefault = true;
        std::vector<MenuItem> items{open, entry("Cu&t", "cut"), entry("&Copy", "copy"),
                                    entry("&Delete", "delete")};
        // Rename appears only when the caller passes CANRENAME, and it goes between Delete and
        // Properties.
        if (pFlags & cmf::CANRENAME)
            items.push_back(entry("&Rename", "rename"));
        items.push_back(entry("P&roperties", "properties"));
        return items;
    }

    // Every verb is recorded under the lock, together with the paths, mask, directory, kind and
    // class keys, whatever the scripted result turns out to be. Only a successful "open", matched
    // in any case, goes on to launch anything, and the lock is released first.
    HResult RunVerb(const QString& pVerb, const InvokeInfo& pInfo) override
    {
        HResult result = S_OK;
        {
            std::lock_guard lock(fState.fLock);
            fState.fMenuCalls.push_back(
                {pVerb, fPaths, pInfo.Mask, pInfo.Directory, fKind, fClassKeys});
            result = fState.fInvokeResult;
        }
        if (Failed(result) || pVerb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
            return result;
        IExec* exec = fState.fOwner.Exec();
        for (const QString& path : fPaths) {
            HResult found = S_OK;
            const TMemoryNode* node = nullptr;
            {
                std::lock_guard lock(fState.fLock);
                // The status from FindPath is not checked here. A path with no node is handled
                // like a file.
                node = fState.FindPath(path, found);
            }
            // A file opens in its folder, a folder in itself, unless the caller says where.
            QString directory = pInfo.Directory;
            // For example, "/docs/a.txt" with no directory given opens in "/docs", and the folder
            // "/docs" opens in "/docs".
            if (directory.isEmpty())
                directory = node && node->IsFolder() ? path : path.section(u'/', 0, -2);
            // Each path is launched even after an earlier launch failed. The result is the last
            // failing launch's status, or the scripted result when every launch succeeds.
            if (HResult one = exec->StartDetached(QStringLiteral("xdg-open"), {path}, directory);
                Failed(one))
                result = one;
        }
        return result;
    }

private:
    TMemoryState& fState;
    QStringList fPaths;
    QString fKind;
    QStringList fClassKeys;
};

} // namespace

std::shared_ptr<IContextMenu> CreateMemoryMenu(TMemoryState& pState, QStringList pPaths,
                                               QString pKind, QStringList pClassKeys)
{
    return std::make_shared<TMemoryMenu>(pState, std::move(pPaths), std::move(pKind),
                                         std::move(pClassKeys));
}

} // namespace kiv::pf::mem::detail
