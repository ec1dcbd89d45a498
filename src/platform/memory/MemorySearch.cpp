// Search folders in memory: [search item] right below the root; listing one walks the scope's
// nodes (breadth first) and yields the node items of the matches, matched by the core's
// rules (core/folder/SearchMatch.h). A match stands for its node: every question about it goes
// to the root folder with the node's own list.

#include "MemoryPlatform_p.h"
#include "core/folder/SearchMatch.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/ShellConstants.h"

#include <QUrl>

#include <array>
#include <deque>

namespace kiv::pf::mem::detail {
namespace {

// The walk over the scope's nodes, breadth first, a node at a time: each folder entered is
// reported to OnEnumerate (outside the lock, so a test can hold the walk there) and the token is
// polled per node.
class TSearchWalk final : public IEnumIDList
{
public:
    // Reset seeds the queue with the scope alone, so the walk starts there and yields only
    // descendants, never the scope itself.
    TSearchWalk(TMemoryState& pState, std::uint32_t pScopeId, const TSearchMatch& pMatch,
                std::uint32_t pFlags, std::stop_token pCancel)
        : fState(pState)
        , fScopeId(pScopeId)
        , fMatch(pMatch)
        , fFlags(pFlags)
        , fCancel(std::move(pCancel))
    {
        Reset();
    }

    // Loops until one child matches or nothing is left. Non-matching children are skipped
    // silently, so a single call may cross many nodes and folders.
    HResult Next(IdListBytes& pItem) override
    {
        for (;;) {
            // Checked once per child and before each folder is entered, so cancelling takes effect
            // within one step.
            if (fCancel.stop_requested())
                return HResultFromWin32(win32::ERROR_CANCELLED);
            // Entering a folder with no children still returns true, and the loop then comes back
            // here and moves to the next pending folder.
            if (fNext == fChildren.size() && !EnterNext())
                return S_FALSE;
            std::lock_guard lock(fState.fLock);
            // The child list holds ids, not pointers, so each child is looked up again under the
            // lock. A node removed after its folder was entered is found missing and skipped.
            const TMemoryNode* child = fState.Find(fChildren[fNext++]);
            // This check comes before the queueing below, so a hidden folder that is filtered out
            // is not searched either.
            if (!child || child->NonEnumerated ||
                ((child->ExtraAttributes & sfgao::HIDDEN) &&
                 !(fFlags & (shcontf::INCLUDEHIDDEN | shcontf::INCLUDESUPERHIDDEN))))
                continue;
            // Folders are queued before the match test, so the walk also descends into folders
            // whose names do not match or whose kind the flags leave out.
            if (child->IsFolder())
                fPending.push_back(child->Id());
            // Yields the node's own item, and the search folder's methods map it back through
            // Real.
            if ((fFlags & (child->IsFolder() ? shcontf::FOLDERS : shcontf::NONFOLDERS)) &&
                fMatch.Matches(child->Name())) {
                pItem = idl::FromItem(NodeItem(*child));
                return S_OK;
            }
        }
    }

    HResult Reset() override
    {
        // Restarting clears the current child list and index, so the next call of Next enters the
        // scope afresh.
        fPending.assign(1, fScopeId);
        fChildren.clear();
        fNext = 0;
        return S_OK;
    }

private:
    // Takes the children of the next folder; false when none is left.
    bool EnterNext()
    {
        // Pending ids whose node has gone are dropped, and the loop tries the next one.
        while (!fPending.empty()) {
            const std::uint32_t id = fPending.front();
            fPending.pop_front();
            QString path;
            {
                std::lock_guard lock(fState.fLock);
                // Id 0 stands for the root.
                const TMemoryNode* folder = id == 0 ? &fState.fOwner.Root() : fState.Find(id);
                if (!folder)
                    continue;
                path = fState.PathOf(*folder);
                // Child ids are copied while the lock is held, so no node pointer is kept across
                // the unlocked callback below.
                fChildren.clear();
                for (const auto& child : TMemoryState::Children(*folder))
                    fChildren.push_back(child->Id());
                fNext = 0;
            }
            // Called after the lock is released, once per folder entered, with that folder's path.
            if (fState.fOwner.OnEnumerate)
                fState.fOwner.OnEnumerate(path);
            return true;
        }
        return false;
    }

    TMemoryState& fState;
    const std::uint32_t fScopeId;
    const TSearchMatch fMatch;
    const std::uint32_t fFlags;
    std::stop_token fCancel;
    std::deque<std::uint32_t> fPending;
    std::vector<std::uint32_t> fChildren;
    std::size_t fNext = 0;
};

// Key of the second column, whose value GetDetailsEx answers itself from the node's parent instead
// of asking the root.
const PropertyKey kParentFolder{
    MakeGuid(0xE3E0584C, 0xB788, 0x4A5A, 0xBB, 0x20, 0x7F, 0x5A, 0x44, 0xC9, 0xAC, 0xDD), 6};

class TMemorySearchFolder final
    : public IShellFolder
    , public IShellFolder2
{
public:
    // fRoot is the root folder bound by BindMemorySearchFolder. Every item question is forwarded
    // there after Real has rewritten the ids.
    TMemorySearchFolder(TMemoryState& pState, IdListBytes pAbsolute, std::uint32_t pScopeId,
                        const QString& pQuery, IShellFolderPtr pRoot)
        : fState(pState)
        , fAbsolute(std::move(pAbsolute))
        , fScopeId(pScopeId)
        , fMatch(pQuery)
        , fRoot(std::move(pRoot))
    {
    }

    HResult ParseDisplayName(WindowRef, const BindContext*, const QString& pName, IdListBytes& pOut,
                             std::uint32_t* pAttributes) override
    {
        // A match by its path.
        IdListBytes real;
        // Parsed by the root as a full path; only the last item is kept, because items of this
        // folder are single-level. For example, a path that parses to [A, B, C] yields [C].
        if (HResult result = fRoot->ParseDisplayName(nullptr, nullptr, pName, real, pAttributes);
            Failed(result))
            return result;
        pOut = idl::LastAsList(IdSpan(real));
        return S_OK;
    }

    HResult EnumObjects(WindowRef, std::uint32_t pFlags, IEnumIDListPtr& pEnum,
                        std::stop_token pCancel) override
    {
        {
            std::lock_guard lock(fState.fLock);
            // The scope is checked only when enumeration starts; a scope removed later simply
            // yields fewer matches.
            if (!Scope())
                return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        }
        // Each enumerator keeps its own queue and position, so several walks can run
        // independently.
        pEnum = std::make_shared<TSearchWalk>(fState, fScopeId, fMatch, pFlags, std::move(pCancel));
        return S_OK;
    }

    HResult BindToFolder(IdSpan pRelative, IShellFolderPtr& pFolder) override
    {
        return fRoot->BindToFolder(IdSpan(Real(pRelative)), pFolder);
    }

    HResult BindToStream(IdSpan pRelative, IStreamPtr& pStream) override
    {
        return fRoot->BindToStream(IdSpan(Real(pRelative)), pStream);
    }

    HResult CompareIDs(std::uint32_t pParam, IdSpan pA, IdSpan pB) override
    {
        // Both items are mapped to their node lists first, so the order is the root's order.
        return fRoot->CompareIDs(pParam, IdSpan(Real(pA)), IdSpan(Real(pB)));
    }

    HResult GetAttributesOf(std::span<const IdSpan> pItems, std::uint32_t& pInOut) override
    {
        // The byte buffers in real must stay alive while spans points into them.
        const std::vector<IdListBytes> real = RealAll(pItems);
        const std::vector<IdSpan> spans(real.begin(), real.end());
        return fRoot->GetAttributesOf(spans, pInOut);
    }

    HResult GetDisplayNameOf(IdSpan pItem, std::uint32_t pFlags, QString& pName) override
    {
        // The path is the match's name in the search folder too.
        if ((pFlags & shgdn::FORPARSING) && (pFlags & shgdn::INFOLDER))
            pFlags &= ~shgdn::INFOLDER;
        // Real turns the item into the node's list, so the root answers as it would for the node
        // itself.
        return fRoot->GetDisplayNameOf(IdSpan(Real(pItem)), pFlags, pName);
    }

    HResult SetNameOf(WindowRef pOwner, IdSpan pItem, const QString& pName, std::uint32_t pFlags,
                      IdListBytes* pNewItem) override
    {
        IdListBytes renamed;
        // The root hands back the renamed item's full list; only its last item is returned,
        // matching the single-level form of this folder.
        if (HResult result = fRoot->SetNameOf(pOwner, IdSpan(Real(pItem)), pName, pFlags, &renamed);
            Failed(result))
            return result;
        if (pNewItem)
            *pNewItem = idl::LastAsList(IdSpan(renamed));
        return S_OK;
    }

    HResult GetCurFolder(IdListBytes& pList) override
    {
        // The search item's own one-item list, as made by MakeMemorySearchFolder.
        pList = fAbsolute;
        return S_OK;
    }

    HResult GetFindData(IdSpan pItem, FindData& pData) override
    {
        return fRoot->GetFindData(IdSpan(Real(pItem)), pData);
    }

    IShellFolder2* AsFolder2() override { return this; }

    HResult GetContextMenu(WindowRef pOwner, std::span<const IdSpan> pItems,
                           std::shared_ptr<IContextMenu>& pMenu) override
    {
        const std::vector<IdListBytes> real = RealAll(pItems);
        const std::vector<IdSpan> spans(real.begin(), real.end());
        return fRoot->GetContextMenu(pOwner, spans, pMenu);
    }

    HResult GetDataObject(WindowRef pOwner, std::span<const IdSpan> pItems,
                          std::shared_ptr<IDataObject>& pData) override
    {
        const std::vector<IdListBytes> real = RealAll(pItems);
        const std::vector<IdSpan> spans(real.begin(), real.end());
        return fRoot->GetDataObject(pOwner, spans, pData);
    }

    // Name, In Folder, Size, Date modified.
    static const std::array<PropertyKey, 4>& Columns()
    {
        // A function-local static is initialised once, and that initialisation is thread-safe in
        // C++11 and later.
        static const std::array<PropertyKey, 4> columns = {pkey::ItemNameDisplay, kParentFolder,
                                                           pkey::Size, pkey::DateModified};
        return columns;
    }

    HResult GetDetailsOf(const IdSpan* pItem, std::uint32_t pColumn,
                         ShellDetails& pDetails) override
    {
        // Valid columns are 0 to 3; any other value gives E_INVALIDARG.
        if (pColumn >= Columns().size())
            return E_INVALIDARG;
        const PropertyKey& key = Columns()[pColumn];
        const PropertyDescription* description = PropertySystem::Find(key);
        // Unknown properties fall back to left alignment and a width of 20 characters.
        pDetails.Format = description && (description->ViewFlags & pdvf::RIGHTALIGN) ? 1 : 0;
        pDetails.CharWidth = description ? description->DefaultColumnWidth : 20;
        pDetails.Text.clear();
        // A null item asks for the header. The In Folder label is fixed, and the other headers
        // come from the property description or stay empty.
        if (!pItem) {
            pDetails.Text = key == kParentFolder
                                ? QStringLiteral("In Folder")
                                : (description ? description->DisplayName : QString());
            return S_OK;
        }
        PropVariant value;
        // Cells go through GetDetailsEx, so header and value use the same column keys; Size is
        // always formatted in KB.
        if (HResult result = GetDetailsEx(*pItem, key, value); Failed(result))
            return result;
        pDetails.Text = PropertySystem::FormatForDisplay(
            key, value, key == pkey::Size ? pdff::ALWAYSKB : pdff::DEFAULT);
        return S_OK;
    }

    HResult GetDetailsEx(IdSpan pItem, const PropertyKey& pKey, PropVariant& pValue) override
    {
        // Reset first, so a key nobody answers leaves an empty value.
        pValue = std::monostate{};
        if (pKey == pkey::ItemNameDisplay) {
            QString name;
            // Without FORPARSING the INFOLDER flag is kept, so this is the node's short name.
            const HResult result = GetDisplayNameOf(pItem, shgdn::INFOLDER, name);
            pValue = name;
            return result;
        }
        if (pKey == kParentFolder) {
            std::lock_guard lock(fState.fLock);
            const TMemoryNode* node = fState.Resolve(IdSpan(Real(pItem)));
            if (!node)
                return E_INVALIDARG;
            // The root has no parent, which leaves the value empty while still returning S_OK.
            if (node->Parent())
                pValue = fState.PathOf(*node->Parent());
            return S_OK;
        }
        IShellFolder2* columns = fRoot->AsFolder2();
        // Every other key goes to the root's column interface; a root without one gives S_OK with
        // an empty value.
        return columns ? columns->GetDetailsEx(IdSpan(Real(pItem)), pKey, pValue) : S_OK;
    }

    HResult MapColumnToSCID(std::uint32_t pColumn, PropertyKey& pKey) override
    {
        if (pColumn >= Columns().size())
            return E_INVALIDARG;
        pKey = Columns()[pColumn];
        return S_OK;
    }

    HResult GetDefaultColumnState(std::uint32_t pColumn, std::uint32_t& pState) override
    {
        if (pColumn >= Columns().size())
            return E_INVALIDARG;
        // Size is an integer column, Date modified a date column, and the first two are strings;
        // all four are on by default.
        pState = (pColumn == 2 ? shcolstate::TYPE_INT
                               : (pColumn == 3 ? shcolstate::TYPE_DATE : shcolstate::TYPE_STR)) |
                 shcolstate::ONBYDEFAULT;
        return S_OK;
    }

private:
    // Callers hold fState.fLock.
    const TMemoryNode* Scope() const
    {
        return fScopeId == 0 ? &fState.fOwner.Root() : fState.Find(fScopeId);
    }

    // The match's own list followed by what lies below it in pRelative.
    IdListBytes Real(IdSpan pRelative) const
    {
        std::lock_guard lock(fState.fLock);
        // For example, with fAbsolute [S] and pRelative [M, X], absolute is [S, M, X]. Its first
        // two items resolve to M's node, and the result is that node's list followed by [X].
        const IdListBytes absolute = idl::Combine(IdSpan(fAbsolute), pRelative);
        // An empty relative list stands for the search folder itself.
        if (pRelative.IsEmpty())
            return absolute;
        const TMemoryNode* match = fState.Resolve(IdSpan(idl::Prefix(IdSpan(absolute), 2)));
        // An item that resolves to no node is forwarded as a search-relative list.
        if (!match)
            return absolute;
        // Skip(1) drops the match item, which the node's list now replaces.
        return idl::Combine(IdSpan(fState.fOwner.ListOf(*match)), pRelative.Skip(1));
    }

    std::vector<IdListBytes> RealAll(std::span<const IdSpan> pItems) const
    {
        std::vector<IdListBytes> real;
        real.reserve(pItems.size());
        for (const IdSpan item : pItems)
            real.push_back(Real(item));
        return real;
    }

    TMemoryState& fState;
    const IdListBytes fAbsolute;
    const std::uint32_t fScopeId;
    const TSearchMatch fMatch;
    const IShellFolderPtr fRoot;
};

} // namespace

HResult MakeMemorySearchFolder(TMemoryState& pState, const QString& pQuery, IdSpan pScope,
                               IdListBytes& pList)
{
    // Blank or whitespace-only queries are rejected, and the trimmed query is what gets stored.
    if (pQuery.trimmed().isEmpty())
        return E_INVALIDARG;
    std::lock_guard lock(pState.fLock);
    // An empty scope means the root; the scope must be a folder.
    const TMemoryNode* scope = pScope.IsEmpty() ? &pState.fOwner.Root() : pState.Resolve(pScope);
    if (!scope || !scope->IsFolder())
        return E_INVALIDARG;
    // The item holds the scope's id and the query, so the scope is found by id and not by path.
    pList = idl::FromItem(SearchItem(scope->Id(), pQuery.trimmed()));
    return S_OK;
}

HResult BindMemorySearchFolder(TMemoryState& pState, IdSpan pAbsolute, IShellFolderPtr& pFolder)
{
    std::uint32_t scope = 0;
    QString query;
    // Only a one-item list that decodes as a search item binds.
    if (pAbsolute.Depth() != 1 || !SearchOf(pAbsolute.First(), scope, query))
        return E_INVALIDARG;
    IShellFolderPtr root;
    // The root is bound once here, and the search folder keeps it for its whole life.
    if (HResult result = BindMemoryFolder(pState, IdSpan(), root); Failed(result))
        return result;
    pFolder = std::make_shared<TMemorySearchFolder>(pState, pAbsolute.ToBytes(), scope, query,
                                                    std::move(root));
    return S_OK;
}

QString MemorySearchName(IdItem pItem, std::uint32_t pFlags)
{
    std::uint32_t scope = 0;
    QString query;
    if (!SearchOf(pItem, scope, query))
        return {};
    // The plain display name is the query text.
    if (!(pFlags & shgdn::FORPARSING))
        return query;
    // For example, query "a b" with scope 7 gives "search-ms:query=a%20b&crumb=location:node%3A7".
    return QStringLiteral("search-ms:query=") +
           QString::fromLatin1(QUrl::toPercentEncoding(query)) +
           QStringLiteral("&crumb=location:node%3A") + QString::number(scope);
}

} // namespace kiv::pf::mem::detail
