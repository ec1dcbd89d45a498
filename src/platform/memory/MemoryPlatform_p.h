#pragma once

// What the pieces of the platform in memory share: the state behind the root object (nodes by
// id, knobs, the services), how a node is written as an item, and the makers of each service.
// Private to src/platform/memory.

#include "MemoryPlatform.h"
#include "core/platform/IDebug.h"
#include "core/platform/INamespace.h"
#include "core/platform/IStream.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kiv::pf::mem {

// Items of the memory namespace: [cb = 8][kind 0x70][flags: bit 0 folder][node id u32].
namespace detail {
constexpr std::uint8_t kNodeKind = 0x70;

inline std::vector<std::uint8_t> NodeItem(const TMemoryNode& pNode)
{
    const std::uint32_t id = pNode.Id();
    const std::uint8_t payload[] = {
        static_cast<std::uint8_t>(pNode.IsFolder() ? 1 : 0), static_cast<std::uint8_t>(id),
        static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16),
        static_cast<std::uint8_t>(id >> 24)};
    return idl::MakeItem(kNodeKind, payload);
}

inline bool NodeIdOf(IdItem pItem, std::uint32_t& pId)
{
    if (pItem.size() != 8 || pItem[2] != kNodeKind)
        return false;
    pId = static_cast<std::uint32_t>(pItem[4]) | (static_cast<std::uint32_t>(pItem[5]) << 8) |
          (static_cast<std::uint32_t>(pItem[6]) << 16) |
          (static_cast<std::uint32_t>(pItem[7]) << 24);
    return true;
}

// A search folder right below the root: [cb][kind 0x71][scope node id u32][query UTF-8]; the
// items below it are the node items of its matches (any node below the scope).
constexpr std::uint8_t kSearchKind = 0x71;

inline std::vector<std::uint8_t> SearchItem(std::uint32_t pScopeId, const QString& pQuery)
{
    const QByteArray query = pQuery.toUtf8();
    std::vector<std::uint8_t> payload = {
        static_cast<std::uint8_t>(pScopeId), static_cast<std::uint8_t>(pScopeId >> 8),
        static_cast<std::uint8_t>(pScopeId >> 16), static_cast<std::uint8_t>(pScopeId >> 24)};
    payload.insert(payload.end(), query.begin(), query.end());
    return idl::MakeItem(kSearchKind, payload);
}

inline bool SearchOf(IdItem pItem, std::uint32_t& pScopeId, QString& pQuery)
{
    if (pItem.size() < 8 || pItem[2] != kSearchKind)
        return false;
    pScopeId = static_cast<std::uint32_t>(pItem[3]) | (static_cast<std::uint32_t>(pItem[4]) << 8) |
               (static_cast<std::uint32_t>(pItem[5]) << 16) |
               (static_cast<std::uint32_t>(pItem[6]) << 24);
    pQuery = QString::fromUtf8(reinterpret_cast<const char*>(pItem.data() + 7),
                               static_cast<qsizetype>(pItem.size() - 7));
    return true;
}

inline bool IsSearchList(IdSpan pAbsolute)
{
    std::uint32_t scope = 0;
    QString query;
    return pAbsolute.Depth() == 1 && SearchOf(pAbsolute.First(), scope, query);
}

inline QStringList SplitPath(const QString& pPath)
{
    return pPath.split(u'/', Qt::SkipEmptyParts);
}

} // namespace detail

// The state behind a TMemoryPlatform that its services share: nodes by id, what the test set,
// what the services recorded. Lives as long as the platform; its fields are guarded by fLock.
class TMemoryState
{
public:
    explicit TMemoryState(TMemoryPlatform& pOwner)
        : fOwner(pOwner)
    {
    }

    TMemoryNode* Find(std::uint32_t pId) const
    {
        const auto it = fNodes.find(pId);
        return it == fNodes.end() ? nullptr : it->second;
    }

    // The node of an absolute list, checking that each item is a child of the one before. A
    // search's match stands for its node; the search folder itself has none.
    TMemoryNode* Resolve(IdSpan pAbsolute) const
    {
        TMemoryNode* node = fOwner.fRoot.get();
        const std::size_t depth = pAbsolute.Depth();
        std::size_t start = 0;
        std::uint32_t scopeId = 0;
        QString query;
        if (depth > 0 && detail::SearchOf(pAbsolute.First(), scopeId, query)) {
            std::uint32_t id = 0;
            if (depth < 2 || !detail::NodeIdOf(pAbsolute.Item(1), id))
                return nullptr;
            node = Find(id);
            const TMemoryNode* scope = scopeId == 0 ? fOwner.fRoot.get() : Find(scopeId);
            if (!node || !scope || !IsBelow(*node, *scope))
                return nullptr;
            start = 2;
        }
        for (std::size_t i = start; i < depth; ++i) {
            std::uint32_t id = 0;
            if (!detail::NodeIdOf(pAbsolute.Item(i), id))
                return nullptr;
            TMemoryNode* child = Find(id);
            if (!child || child->Parent() != node)
                return nullptr;
            node = child;
        }
        return node;
    }

    static bool IsBelow(const TMemoryNode& pNode, const TMemoryNode& pAncestor)
    {
        for (const TMemoryNode* node = pNode.Parent(); node; node = node->Parent())
            if (node == &pAncestor)
                return true;
        return false;
    }

    QString PathOf(const TMemoryNode& pNode) const
    {
        if (!pNode.Parent())
            return QStringLiteral("/");
        QStringList parts;
        for (const TMemoryNode* node = &pNode; node->Parent(); node = node->Parent())
            parts.prepend(node->Name());
        return u'/' + parts.join(u'/');
    }

    TMemoryNode* FindPath(const QString& pPath, HResult& pResult) const
    {
        TMemoryNode* node = fOwner.fRoot.get();
        const QStringList parts = detail::SplitPath(pPath);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            TMemoryNode* child = node->IsFolder() ? node->Child(parts[i]) : nullptr;
            if (!child) {
                pResult = HResultFromWin32(i + 1 == parts.size() ? win32::ERROR_FILE_NOT_FOUND
                                                                 : win32::ERROR_PATH_NOT_FOUND);
                return nullptr;
            }
            node = child;
        }
        pResult = S_OK;
        return node;
    }

    // Access for the services to the node's private parts; callers hold fLock.
    static std::vector<std::unique_ptr<TMemoryNode>>& Children(TMemoryNode& pNode)
    {
        return pNode.fChildren;
    }
    static const std::vector<std::unique_ptr<TMemoryNode>>& Children(const TMemoryNode& pNode)
    {
        return pNode.fChildren;
    }
    static int& NextCalls(TMemoryNode& pNode) { return pNode.fNextCalls; }
    static void Rename(TMemoryNode& pNode, const QString& pName) { pNode.fName = pName; }

    TMemoryPlatform& fOwner;
    mutable std::recursive_mutex fLock;
    std::unordered_map<std::uint32_t, TMemoryNode*> fNodes;      // guarded by fLock
    std::uint32_t fNextId = 1;                                   // guarded by fLock
    OsProfile fProfile;                                          // guarded by fLock
    std::map<std::pair<int, int>, QString> fStrings;             // guarded by fLock
    LocaleInfo fLocale;                                          // guarded by fLock
    std::vector<std::pair<KnownFolderKey, TMemoryNode*>> fKnown; // guarded by fLock
    bool fKnownAvailable = true;                                 // guarded by fLock
    std::vector<MountInfo> fMounts;                              // guarded by fLock
    std::map<QString, QString> fEnvironment;                     // guarded by fLock
    std::vector<QString> fDebugLines;                            // guarded by fLock
    std::vector<MenuItem> fItemEntries;                          // guarded by fLock
    std::vector<MenuItem> fBackgroundEntries;                    // guarded by fLock
    HResult fMenuFailure = S_OK;                                 // guarded by fLock
    HResult fInvokeResult = S_OK;                                // guarded by fLock
    std::vector<TMemoryPlatform::TMenuCall> fMenuCalls;          // guarded by fLock
    std::atomic<int> fDiskQueries{0};
    std::unique_ptr<INamespace> fNamespace;
    std::unique_ptr<IInfo> fInfo;
    std::unique_ptr<IKnownFolders> fKnownFolders;
    std::unique_ptr<IFileSystem> fFileSystem;
    std::unique_ptr<IDebug> fDebug;
};

namespace detail {

// The services over the state, each in its own file; they hold pState, which outlives them.
std::unique_ptr<INamespace> CreateMemoryNamespace(TMemoryState& pState);
std::unique_ptr<IInfo> CreateMemoryInfo(TMemoryState& pState);
std::unique_ptr<IKnownFolders> CreateMemoryKnownFolders(TMemoryState& pState);
std::unique_ptr<IFileSystem> CreateMemoryFileSystem(TMemoryState& pState);
std::unique_ptr<IDebug> CreateMemoryDebug(TMemoryState& pState);

// A scripted context menu over pPaths (MemoryMenus.cpp); pKind is "item", "background" or
// "default", as TMemoryPlatform::TMenuCall records it.
std::shared_ptr<IContextMenu> CreateMemoryMenu(TMemoryState& pState, QStringList pPaths,
                                               QString pKind, QStringList pClassKeys = {});
// A stream over a copy of pContent (MemoryNamespace.cpp).
IStreamPtr CreateMemoryStream(QByteArray pContent);
// Binds to the folder of an absolute list (a node's folder, or a search folder).
HResult BindMemoryFolder(TMemoryState& pState, IdSpan pAbsolute, IShellFolderPtr& pFolder);
// Search folders (MemorySearch.cpp): the list of one, and the folder of [search item].
HResult MakeMemorySearchFolder(TMemoryState& pState, const QString& pQuery, IdSpan pScope,
                               IdListBytes& pList);
HResult BindMemorySearchFolder(TMemoryState& pState, IdSpan pAbsolute, IShellFolderPtr& pFolder);
// The name and attributes of a search item, as the root folder shows it.
QString MemorySearchName(IdItem pItem, std::uint32_t pFlags);

} // namespace detail

} // namespace kiv::pf::mem
