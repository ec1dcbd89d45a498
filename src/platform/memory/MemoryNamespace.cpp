// The namespace in memory: folders over the node tree with their enumerations, columns and
// transfer objects, shell items, and streams over a node's content.

#include "MemoryPlatform_p.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/INamespace.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ShellIdListArray.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace kiv::pf::mem::detail {

namespace {

// Packs a signed order into the low 16 bits of an HResult, the way compare results carry it. For
// example, -1 becomes 0xFFFF, 1 becomes 1, and 0 stays 0, which is S_OK for equal items.
HResult OrderResult(int pOrder)
{
    return static_cast<HResult>(static_cast<std::uint16_t>(static_cast<std::int16_t>(pOrder)));
}

class TMemoryFolder;

// Walks a folder's children by position, one item per Next call. The folder is looked up again
// under the lock on every call, so a folder removed during the listing ends the walk with
// ERROR_PATH_NOT_FOUND.
class TMemoryEnum final : public IEnumIDList
{
public:
    // Keeps the folder's id rather than the node itself. The root is flagged separately and
    // re-read from the owner each time.
    TMemoryEnum(TMemoryState& pState, TMemoryNode& pFolder, std::uint32_t pFlags,
                std::stop_token pCancel)
        : fState(pState)
        , fFolderId(pFolder.Id())
        , fIsRoot(!pFolder.Parent())
        , fFlags(pFlags)
        , fCancel(std::move(pCancel))
        , fPath(pState.PathOf(pFolder))
    {
    }

    HResult Next(IdListBytes& pItem) override
    {
        // OnEnumerate fires on every Next call, outside the lock, including the final call that
        // returns S_FALSE.
        if (fState.fOwner.OnEnumerate)
            fState.fOwner.OnEnumerate(fPath);
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(fState.fLock);
            TMemoryNode* folder = fIsRoot ? &fState.fOwner.Root() : fState.Find(fFolderId);
            if (!folder)
                return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
            // Next calls are counted per folder across all of its enumerators. So FaultOnNext = 3
            // fails the third Next on that folder overall, and only once, because later calls go
            // past the count and succeed.
            ++TMemoryState::NextCalls(*folder);
            if (folder->FaultOnNext > 0 && TMemoryState::NextCalls(*folder) == folder->FaultOnNext)
                return folder->NextFailure;
            const auto& children = TMemoryState::Children(*folder);
            bool found = false;
            // fNext also moves past the children it skips, so a filtered child is never looked at
            // again. A hidden child needs INCLUDEHIDDEN or INCLUDESUPERHIDDEN, and every child
            // needs the FOLDERS or NONFOLDERS flag that matches its kind.
            while (fNext < children.size() && !found) {
                const TMemoryNode& child = *children[fNext++];
                const bool hidden = child.ExtraAttributes & sfgao::HIDDEN;
                if (child.NonEnumerated)
                    continue;
                if (hidden && !(fFlags & (shcontf::INCLUDEHIDDEN | shcontf::INCLUDESUPERHIDDEN)))
                    continue;
                if (!(fFlags & (child.IsFolder() ? shcontf::FOLDERS : shcontf::NONFOLDERS)))
                    continue;
                pItem = idl::FromItem(NodeItem(child));
                found = true;
            }
            // S_FALSE, with pItem left untouched, ends the listing.
            if (!found)
                return S_FALSE;
            // The per-item delay is read under the lock but slept outside it. A stop requested
            // before or during the sleep turns the item that was already filled into
            // ERROR_CANCELLED.
            delay = folder->DelayPerItem;
        }
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        if (fCancel.stop_requested())
            return HResultFromWin32(win32::ERROR_CANCELLED);
        return S_OK;
    }

    // Rewinds only this enumerator's position. The folder's shared Next counter keeps counting.
    HResult Reset() override
    {
        fNext = 0;
        return S_OK;
    }

private:
    TMemoryState& fState;
    std::uint32_t fFolderId;
    bool fIsRoot;
    std::uint32_t fFlags;
    std::stop_token fCancel;
    // The folder's path when the listing began, for OnEnumerate.
    QString fPath;
    std::size_t fNext = 0;
};

// True only for a folder with at least one child folder. It reads the children directly, so hidden
// and NonEnumerated subfolders count too.
bool HasSubFolder(const TMemoryNode& pNode)
{
    const auto& children = TMemoryState::Children(pNode);
    return pNode.IsFolder() && std::any_of(children.begin(), children.end(),
                                           [](const auto& pChild) { return pChild->IsFolder(); });
}

// Tells OnEnumerate about each of pFolders, outside the lock: a HASSUBFOLDER answer reads the
// folder's children.
void ReportSubFolderQuestions(TMemoryState& pState, const std::vector<QString>& pFolders)
{
    if (pState.fOwner.OnEnumerate)
        for (const QString& folder : pFolders)
            pState.fOwner.OnEnumerate(folder);
}

// Starts from the copy, move, link, rename, delete and property-sheet bits. It adds the
// file-system bits for non-virtual nodes, then folder or stream bits by kind. The node's
// MissingAttributes are removed and ExtraAttributes added last, so an extra bit wins over a
// missing one. pWanted does not narrow the answer; callers mask it themselves.
std::uint32_t NodeAttributes(const TMemoryNode& pNode, std::uint32_t pWanted)
{
    using namespace sfgao;
    std::uint32_t attributes = CANCOPY | CANMOVE | CANLINK | CANRENAME | CANDELETE | HASPROPSHEET;
    if (!pNode.Virtual)
        attributes |= FILESYSTEM;
    if (pNode.IsFolder()) {
        attributes |= FOLDER | FILESYSANCESTOR | STORAGEANCESTOR | DROPTARGET;
        if (!pNode.Virtual)
            attributes |= STORAGE;
    } else {
        attributes |= STREAM;
    }
    (void)pWanted;
    return (attributes & ~pNode.MissingAttributes) | pNode.ExtraAttributes;
}

// The items in transfer form: dropped files (the non-virtual ones), item lists, copied.
IDataObjectPtr MemoryDataObject(TMemoryState& pState, const std::vector<IdListBytes>& pLists)
{
    auto data = std::make_shared<TDataObject>();
    QStringList paths;
    {
        std::lock_guard lock(pState.fLock);
        // Lists that resolve to no node are skipped for the file names, but all lists still go
        // into the ID-list format below.
        for (const IdListBytes& list : pLists)
            if (const TMemoryNode* node = pState.Resolve(IdSpan(list)); node && !node->Virtual)
                paths.push_back(pState.PathOf(*node));
    }
    // HDrop is set only when at least one item is a real file, so a selection of only virtual
    // items offers item lists alone.
    if (!paths.isEmpty())
        data->SetData(ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(paths));
    data->SetData(ClipFormat::ShellIdListArray, BuildShellIdListArray(IdSpan(), pLists));
    data->SetData(ClipFormat::PreferredDropEffect, DropEffectToBytes(DROPEFFECT_COPY));
    return data;
}

// Keeps only its absolute ID list, not the node, and resolves that list under the lock on each
// call. After its node is removed, the folder object stays usable and answers ERROR_PATH_NOT_FOUND
// or E_INVALIDARG.
class TMemoryFolder final
    : public IShellFolder
    , public IShellFolder2
{
public:
    TMemoryFolder(TMemoryState& pState, TMemoryNode& pNode)
        : fState(pState)
        , fAbsolute(pState.fOwner.ListOf(pNode))
    {
    }

    // OnParse fires before the lock. Resolution steps only through folders, so a segment under a
    // file fails. The failing segment's position picks the error: the last one gives
    // ERROR_FILE_NOT_FOUND, an earlier one ERROR_PATH_NOT_FOUND. For example, "a/b/c" with no "b"
    // gives path not found.
    HResult ParseDisplayName(WindowRef, const BindContext*, const QString& pName, IdListBytes& pOut,
                             std::uint32_t* pAttributes) override
    {
        if (fState.fOwner.OnParse)
            fState.fOwner.OnParse(pName);
        std::lock_guard lock(fState.fLock);
        TMemoryNode* node = Self();
        if (!node)
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        if (pName.isEmpty())
            return E_INVALIDARG;
        const bool absolute = !node->Parent() && pName.startsWith(u'/');
        const QStringList parts = SplitPath(pName);
        // The list grows one item per resolved segment. On a missing segment, pOut holds the items
        // resolved before it.
        pOut = idl::Empty();
        if (parts.isEmpty())
            return absolute ? S_OK : E_INVALIDARG;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            TMemoryNode* child = node->IsFolder() ? node->Child(parts[i]) : nullptr;
            if (!child)
                return HResultFromWin32(i + 1 == parts.size() ? win32::ERROR_FILE_NOT_FOUND
                                                              : win32::ERROR_PATH_NOT_FOUND);
            pOut = idl::Append(IdSpan(pOut), NodeItem(*child));
            node = child;
        }
        // The caller's input chooses which bits it asks about, and they are narrowed to what the
        // final node has.
        if (pAttributes)
            *pAttributes &= NodeAttributes(*node, *pAttributes);
        return S_OK;
    }

    // The path is read under one lock and OnEnumerate runs outside it, before the enumerator
    // exists. The folder is then resolved again under a second lock, because it may have gone in
    // between. A scripted EnumFailure fails here, before any Next call.
    HResult EnumObjects(WindowRef, std::uint32_t pFlags, IEnumIDListPtr& pEnum,
                        std::stop_token pCancel) override
    {
        if (fState.fOwner.OnEnumerate) {
            QString path;
            {
                std::lock_guard lock(fState.fLock);
                if (const TMemoryNode* node = Self())
                    path = fState.PathOf(*node);
            }
            if (!path.isEmpty())
                fState.fOwner.OnEnumerate(path);
        }
        std::lock_guard lock(fState.fLock);
        TMemoryNode* node = Self();
        if (!node)
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        if (Failed(node->EnumFailure))
            return node->EnumFailure;
        pEnum = std::make_shared<TMemoryEnum>(fState, *node, pFlags, std::move(pCancel));
        return S_OK;
    }

    HResult BindToFolder(IdSpan pRelative, IShellFolderPtr& pFolder) override;

    // A scripted menu failure is returned before the items are checked. Any unresolved item, or an
    // empty selection, gives E_INVALIDARG.
    HResult GetContextMenu(WindowRef, std::span<const IdSpan> pItems,
                           std::shared_ptr<IContextMenu>& pMenu) override
    {
        std::lock_guard lock(fState.fLock);
        if (Failed(fState.fMenuFailure))
            return fState.fMenuFailure;
        QStringList paths;
        for (const IdSpan item : pItems) {
            const TMemoryNode* node = Node(item);
            if (!node)
                return E_INVALIDARG;
            paths.push_back(fState.PathOf(*node));
        }
        if (paths.isEmpty())
            return E_INVALIDARG;
        pMenu = CreateMemoryMenu(fState, paths, QStringLiteral("item"));
        return S_OK;
    }

    HResult GetDataObject(WindowRef, std::span<const IdSpan> pItems,
                          std::shared_ptr<IDataObject>& pData) override
    {
        // Items are checked and made absolute under the lock. The data object is built after the
        // lock is released, because MemoryDataObject takes the same lock itself.
        std::vector<IdListBytes> lists;
        {
            std::lock_guard lock(fState.fLock);
            for (const IdSpan item : pItems) {
                if (!Node(item))
                    return E_INVALIDARG;
                lists.push_back(idl::Combine(IdSpan(fAbsolute), item));
            }
        }
        if (lists.empty())
            return E_INVALIDARG;
        pData = MemoryDataObject(fState, lists);
        return S_OK;
    }

    // The background menu carries the folder's own path rather than any item's path.
    HResult CreateBackgroundMenu(WindowRef, std::shared_ptr<IContextMenu>& pMenu) override
    {
        std::lock_guard lock(fState.fLock);
        if (Failed(fState.fMenuFailure))
            return fState.fMenuFailure;
        const TMemoryNode* node = Self();
        if (!node)
            return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
        pMenu = CreateMemoryMenu(fState, QStringList{fState.PathOf(*node)},
                                 QStringLiteral("background"));
        return S_OK;
    }

    HResult BindToStream(IdSpan pRelative, IStreamPtr& pStream) override;

    HResult CompareIDs(std::uint32_t pParam, IdSpan pA, IdSpan pB) override
    {
        // When this folder's list is two bytes long and either item is a search list, the items
        // are compared as raw bytes.
        if (fAbsolute.size() == 2 && (IsSearchList(pA) || IsSearchList(pB))) {
            // Search folders are the same only when their query and scope are.
            const IdListBytes a = pA.ToBytes();
            const IdListBytes b = pB.ToBytes();
            return OrderResult(a == b ? 0 : (a < b ? -1 : 1));
        }
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* a = Node(pA);
        const TMemoryNode* b = Node(pB);
        if (!a || !b)
            return E_INVALIDARG;
        // Identity comes from node ids, and the same node is 0 whatever pParam holds. With
        // CANONICALONLY the id order is the answer. Otherwise folders come before files, then
        // names compare case-insensitively, and the id order breaks a tie. For example, folder
        // "zeta" against file "alpha" gives -1.
        const int identity = a->Id() == b->Id() ? 0 : (a->Id() < b->Id() ? -1 : 1);
        if (identity == 0 || (pParam & shcids::CANONICALONLY))
            return OrderResult(identity);
        if (a->IsFolder() != b->IsFolder())
            return OrderResult(a->IsFolder() ? -1 : 1);
        const int order = a->Name().compare(b->Name(), Qt::CaseInsensitive);
        return OrderResult(order != 0 ? (order < 0 ? -1 : 1) : identity);
    }

    // Starts from all bits and ANDs each item's attributes in, so the answer is what every item
    // shares. An empty selection leaves pInOut unchanged. HASSUBFOLDER is worked out only when
    // asked for, since it reads children.
    HResult GetAttributesOf(std::span<const IdSpan> pItems, std::uint32_t& pInOut) override
    {
        // Folder paths are collected under the lock and reported outside it, before any attributes
        // are computed.
        if (fState.fOwner.OnEnumerate && (pInOut & sfgao::HASSUBFOLDER)) {
            std::vector<QString> folders;
            {
                std::lock_guard lock(fState.fLock);
                for (const IdSpan item : pItems)
                    if (const TMemoryNode* node = Node(item); node && node->IsFolder())
                        folders.push_back(fState.PathOf(*node));
            }
            ReportSubFolderQuestions(fState, folders);
        }
        std::lock_guard lock(fState.fLock);
        std::uint32_t common = 0xFFFFFFFFu;
        for (const IdSpan item : pItems) {
            if (fAbsolute.size() == 2 && IsSearchList(item)) {
                // A search list contributes only FOLDER and ISSLOW.
                common &= sfgao::FOLDER | sfgao::ISSLOW;
                continue;
            }
            const TMemoryNode* node = Node(item);
            if (!node)
                return E_INVALIDARG;
            std::uint32_t attributes = NodeAttributes(*node, pInOut);
            if ((pInOut & sfgao::HASSUBFOLDER) && HasSubFolder(*node))
                attributes |= sfgao::HASSUBFOLDER;
            common &= attributes;
        }
        pInOut &= common;
        return S_OK;
    }

    HResult GetDisplayNameOf(IdSpan pItem, std::uint32_t pFlags, QString& pName) override
    {
        // A search item's name comes from its first item and the flags, without the node lock.
        if (fAbsolute.size() == 2 && IsSearchList(pItem)) {
            pName = MemorySearchName(pItem.First(), pFlags);
            return S_OK;
        }
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* node = Node(pItem);
        if (!node)
            return E_INVALIDARG;
        const bool parsing = pFlags & shgdn::FORPARSING;
        const bool inFolder = pFlags & shgdn::INFOLDER;
        // FORPARSING without INFOLDER gives the full path. Every other form gives the bare name.
        pName = parsing && !inFolder ? fState.PathOf(*node) : node->Name();
        return S_OK;
    }

    // OnSetName fires before any check. The root cannot be renamed. An empty name or one with a
    // slash is invalid. Taking a sibling's name fails, while renaming a node to its own current
    // name is allowed.
    HResult SetNameOf(WindowRef, IdSpan pItem, const QString& pName, std::uint32_t,
                      IdListBytes* pNewItem) override
    {
        if (fState.fOwner.OnSetName)
            fState.fOwner.OnSetName(pName);
        std::lock_guard lock(fState.fLock);
        TMemoryNode* node = Node(pItem);
        if (!node || !node->Parent())
            return E_INVALIDARG;
        if (pName.isEmpty() || pName.contains(u'/'))
            return HResultFromWin32(win32::ERROR_INVALID_NAME);
        if (TMemoryNode* other = node->Parent()->Child(pName); other && other != node)
            return HResultFromWin32(win32::ERROR_ALREADY_EXISTS);
        TMemoryState::Rename(*node, pName);
        // The new item is a one-item list relative to the parent.
        if (pNewItem)
            *pNewItem = idl::FromItem(NodeItem(*node));
        return S_OK;
    }

    HResult GetCurFolder(IdListBytes& pList) override
    {
        pList = fAbsolute;
        return S_OK;
    }

    // Virtual nodes have no find data. Folders report size 0. A node that is not a directory,
    // hidden or read-only gets NORMAL, so Attributes is never zero.
    HResult GetFindData(IdSpan pItem, FindData& pData) override
    {
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* node = Node(pItem);
        if (!node || node->Virtual)
            return E_INVALIDARG;
        pData = FindData{};
        pData.Name = node->Name();
        pData.Size = node->IsFolder() ? 0 : node->Size;
        pData.LastWriteTime = node->LastWrite;
        pData.Attributes = node->IsFolder() ? fileattr::DIRECTORY : 0;
        if (node->ExtraAttributes & sfgao::HIDDEN)
            pData.Attributes |= fileattr::HIDDEN;
        if (node->ExtraAttributes & sfgao::READONLY)
            pData.Attributes |= fileattr::READONLY;
        if (pData.Attributes == 0)
            pData.Attributes = fileattr::NORMAL;
        return S_OK;
    }

    // A node with NoColumns withholds the column interface, and so does a folder whose node was
    // removed.
    IShellFolder2* AsFolder2() override
    {
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* node = Self();
        return node && node->NoColumns ? nullptr : this;
    }

    // Name, Size, Date modified (shown by default) and Attributes (not): enough to tell the
    // column answers of the core apart, formatted by the property system as the real folders are.
    struct TMemoryColumn
    {
        PropertyKey Key;
        std::uint32_t State;
    };
    static const std::array<TMemoryColumn, 4>& Columns()
    {
        static const std::array<TMemoryColumn, 4> columns = {{
            {pkey::ItemNameDisplay, shcolstate::TYPE_STR | shcolstate::ONBYDEFAULT},
            {pkey::Size, shcolstate::TYPE_INT | shcolstate::ONBYDEFAULT},
            {pkey::DateModified, shcolstate::TYPE_DATE | shcolstate::ONBYDEFAULT},
            {pkey::FileAttributes, shcolstate::TYPE_STR},
        }};
        return columns;
    }

    // A null item asks for the column header. Column 0 is the in-folder display name. The other
    // columns need find data, so they fail for a virtual node; their value comes from GetDetailsEx
    // and is formatted by the property system, with size always shown in KB.
    HResult GetDetailsOf(const IdSpan* pItem, std::uint32_t pColumn,
                         ShellDetails& pDetails) override
    {
        if (pColumn >= Columns().size())
            return E_INVALIDARG;
        const PropertyKey& key = Columns()[pColumn].Key;
        const PropertyDescription* description = PropertySystem::Find(key);
        pDetails.Format = (description->ViewFlags & pdvf::RIGHTALIGN) ? 1 : 0;
        pDetails.CharWidth = description->DefaultColumnWidth;
        pDetails.Text.clear();
        if (!pItem) {
            pDetails.Text = description->DisplayName;
            return S_OK;
        }
        if (pColumn == 0)
            return GetDisplayNameOf(*pItem, shgdn::INFOLDER, pDetails.Text);
        PropVariant value;
        FindData data;
        if (Failed(GetFindData(*pItem, data)))
            return E_INVALIDARG;
        // Its status is not checked, since GetDetailsEx returns S_OK on every path.
        GetDetailsEx(*pItem, key, value);
        pDetails.Text = PropertySystem::FormatForDisplay(
            key, value, key == pkey::Size ? pdff::ALWAYSKB : pdff::DEFAULT);
        return S_OK;
    }

    // Properties set on the node win, matched by key in order, so the first match counts.
    // Otherwise the value comes from find data. A missing or virtual node, or an unknown key,
    // leaves the value empty and still returns S_OK. Size stays empty for folders.
    HResult GetDetailsEx(IdSpan pItem, const PropertyKey& pKey, PropVariant& pValue) override
    {
        pValue = std::monostate{};
        // OnDetailsQuery fires on every call, before the lock is taken.
        if (fState.fOwner.OnDetailsQuery)
            fState.fOwner.OnDetailsQuery();
        {
            std::lock_guard lock(fState.fLock);
            if (const TMemoryNode* node = Node(pItem)) {
                for (const auto& [key, value] : node->Properties) {
                    if (key == pKey) {
                        pValue = value;
                        return S_OK;
                    }
                }
            }
        }
        FindData data;
        // GetFindData takes the lock itself, so it runs only after the scoped lock above is
        // released.
        if (Failed(GetFindData(pItem, data)))
            return S_OK;
        if (pKey == pkey::ItemNameDisplay)
            pValue = data.Name;
        else if (pKey == pkey::Size && !(data.Attributes & fileattr::DIRECTORY))
            pValue = data.Size;
        else if (pKey == pkey::DateModified)
            pValue = data.LastWriteTime;
        else if (pKey == pkey::FileAttributes)
            pValue = data.Attributes;
        return S_OK;
    }

    // Indexes the same fixed table as GetDetailsOf and GetDefaultColumnState, so column numbers
    // agree across all three.
    HResult MapColumnToSCID(std::uint32_t pColumn, PropertyKey& pKey) override
    {
        if (pColumn >= Columns().size())
            return E_INVALIDARG;
        pKey = Columns()[pColumn].Key;
        return S_OK;
    }

    HResult GetDefaultColumnState(std::uint32_t pColumn, std::uint32_t& pState) override
    {
        if (pColumn >= Columns().size())
            return E_INVALIDARG;
        pState = Columns()[pColumn].State;
        return S_OK;
    }

private:
    // The node of a relative list below this folder.
    TMemoryNode* Node(IdSpan pRelative) const
    {
        // An empty relative list names no item, rather than this folder.
        if (pRelative.IsEmpty())
            return nullptr;
        return fState.Resolve(IdSpan(idl::Combine(IdSpan(fAbsolute), pRelative)));
    }

    // The folder's own node; nullptr once it was removed. Callers hold fState.fLock.
    TMemoryNode* Self() const { return fState.Resolve(IdSpan(fAbsolute)); }

    TMemoryState& fState;
    IdListBytes fAbsolute;
};

// A stream over a copy of a node's content.
class TMemoryStream final : public IStream
{
public:
    explicit TMemoryStream(QByteArray pContent)
        : fContent(std::move(pContent))
    {
    }
    // Reads up to pSize bytes from the current position. At the end it still returns S_OK, with
    // pRead set to 0.
    HResult Read(void* pBuffer, std::size_t pSize, std::size_t& pRead) override
    {
        const auto available = static_cast<std::size_t>(fContent.size()) - fPosition;
        pRead = std::min(pSize, available);
        if (pRead > 0)
            std::memcpy(pBuffer, fContent.constData() + fPosition, pRead);
        fPosition += pRead;
        return S_OK;
    }
    // The offset is measured from the start, the position or the end. A target before 0 fails. A
    // target past the end is clamped to the end, e.g. size 10, Current at 4 and offset 20 lands at
    // 10.
    HResult Seek(std::int64_t pOffset, SeekOrigin pOrigin, std::uint64_t* pPosition) override
    {
        const std::int64_t base = pOrigin == SeekOrigin::Begin ? 0
                                  : pOrigin == SeekOrigin::Current
                                      ? static_cast<std::int64_t>(fPosition)
                                      : fContent.size();
        if (base + pOffset < 0)
            return HResultFromWin32(win32::ERROR_INVALID_PARAMETER);
        fPosition = std::min(static_cast<std::size_t>(base + pOffset),
                             static_cast<std::size_t>(fContent.size()));
        if (pPosition)
            *pPosition = fPosition;
        return S_OK;
    }
    HResult Size(std::uint64_t& pSize, bool& pKnown) override
    {
        pSize = static_cast<std::uint64_t>(fContent.size());
        pKnown = true;
        return S_OK;
    }

private:
    QByteArray fContent;
    std::size_t fPosition = 0;
};

// Search lists are handed to the search code before the lock is taken. Other lists must name an
// existing folder, and a scripted BindFailure applies only after those checks pass.
HResult BindNode(TMemoryState& pState, IdSpan pAbsolute, IShellFolderPtr& pFolder)
{
    if (IsSearchList(pAbsolute))
        return BindMemorySearchFolder(pState, pAbsolute, pFolder);
    std::lock_guard lock(pState.fLock);
    TMemoryNode* node = pState.Resolve(pAbsolute);
    if (!node)
        return E_INVALIDARG;
    if (!node->IsFolder())
        return E_INVALIDARG;
    if (Failed(node->BindFailure))
        return node->BindFailure;
    pFolder = std::make_shared<TMemoryFolder>(pState, *node);
    return S_OK;
}

// Folders and virtual nodes have no stream and give E_NOINTERFACE, which is kept apart from
// E_INVALIDARG for an unknown item.
HResult TMemoryFolder::BindToStream(IdSpan pRelative, IStreamPtr& pStream)
{
    std::lock_guard lock(fState.fLock);
    const TMemoryNode* node = Node(pRelative);
    if (!node)
        return E_INVALIDARG;
    if (node->IsFolder() || node->Virtual)
        return E_NOINTERFACE;
    pStream = CreateMemoryStream(node->Content);
    return S_OK;
}

// The relative list is made absolute, so search lists and scripted failures take the same path as
// a bind from the namespace.
HResult TMemoryFolder::BindToFolder(IdSpan pRelative, IShellFolderPtr& pFolder)
{
    return BindNode(fState, IdSpan(idl::Combine(IdSpan(fAbsolute), pRelative)), pFolder);
}

// Like the folder, it keeps only the absolute list and resolves it on each call, so it can outlive
// its node.
class TMemoryShellItem final : public IShellItem
{
public:
    TMemoryShellItem(TMemoryState& pState, IdListBytes pAbsolute)
        : fState(pState)
        , fAbsolute(std::move(pAbsolute))
    {
    }

    HResult GetIdList(IdListBytes& pList) override
    {
        pList = fAbsolute;
        return S_OK;
    }

    // Search lists and virtual nodes have no file-system path. Otherwise the parsing form without
    // INFOLDER gives the path, and the other forms give the name, with the root named "Desktop".
    HResult GetDisplayName(std::uint32_t pForm, QString& pName) override
    {
        if (IsSearchList(IdSpan(fAbsolute))) {
            if (pForm == sigdn::FILESYSPATH)
                return E_INVALIDARG;
            pName = MemorySearchName(IdSpan(fAbsolute).First(), pForm);
            return S_OK;
        }
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* node = fState.Resolve(IdSpan(fAbsolute));
        if (!node)
            return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
        if (pForm == sigdn::FILESYSPATH) {
            if (node->Virtual)
                return E_INVALIDARG;
            pName = fState.PathOf(*node);
            return S_OK;
        }
        const bool parsing = pForm & shgdn::FORPARSING;
        const bool inFolder = pForm & shgdn::INFOLDER;
        pName = parsing && !inFolder ? fState.PathOf(*node)
                                     : (node->Parent() ? node->Name() : QStringLiteral("Desktop"));
        return S_OK;
    }

    // Returns S_OK only when every bit in pMask holds, and S_FALSE otherwise. For example, asking
    // a folder for FOLDER|STREAM gives FOLDER and S_FALSE.
    HResult GetAttributes(std::uint32_t pMask, std::uint32_t& pAttributes) override
    {
        if (fState.fOwner.OnEnumerate && (pMask & sfgao::HASSUBFOLDER)) {
            std::vector<QString> folders;
            {
                std::lock_guard lock(fState.fLock);
                if (const TMemoryNode* node = fState.Resolve(IdSpan(fAbsolute));
                    node && node->IsFolder())
                    folders.push_back(fState.PathOf(*node));
            }
            ReportSubFolderQuestions(fState, folders);
        }
        if (IsSearchList(IdSpan(fAbsolute))) {
            pAttributes = pMask & (sfgao::FOLDER | sfgao::ISSLOW);
            return pAttributes == pMask ? S_OK : S_FALSE;
        }
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* node = fState.Resolve(IdSpan(fAbsolute));
        if (!node)
            return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
        std::uint32_t attributes = NodeAttributes(*node, pMask);
        // Answered as the folder's GetAttributesOf answers it.
        if ((pMask & sfgao::HASSUBFOLDER) && HasSubFolder(*node))
            attributes |= sfgao::HASSUBFOLDER;
        pAttributes = pMask & attributes;
        return pAttributes == pMask ? S_OK : S_FALSE;
    }

    // The other item's list is read before the lock. Two items are equal only when both resolve to
    // the same node. Otherwise the id order decides, or, without CANONICALONLY, the
    // case-insensitive name order. S_FALSE means the items differ.
    HResult Compare(IShellItem& pOther, std::uint32_t pHint, int& pOrder) override
    {
        IdListBytes other;
        if (HResult result = pOther.GetIdList(other); Failed(result))
            return result;
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* a = fState.Resolve(IdSpan(fAbsolute));
        const TMemoryNode* b = fState.Resolve(IdSpan(other));
        if (!a || !b)
            return E_INVALIDARG;
        pOrder = a == b ? 0 : (a->Id() < b->Id() ? -1 : 1);
        if (pOrder != 0 && !(pHint & shcids::CANONICALONLY))
            pOrder = a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0 ? -1 : 1;
        return pOrder == 0 ? S_OK : S_FALSE;
    }

    HResult Update() override
    {
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* node = fState.Resolve(IdSpan(fAbsolute));
        // A node that still resolves but is marked Vanished counts as gone.
        return node && !node->Vanished ? S_OK : HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    }

    // The root has no properties. Other items ask the parent folder's GetDetailsEx for their last
    // item, so node Properties and find-data values apply as they do in columns. A parent without
    // columns gives E_NOINTERFACE.
    HResult GetProperty(const PropertyKey& pKey, PropVariant& pValue) override
    {
        if (IdSpan(fAbsolute).IsEmpty()) {
            pValue = std::monostate{};
            return S_OK;
        }
        IShellFolderPtr parent;
        if (HResult result = BindNode(fState, IdSpan(idl::RemoveLast(IdSpan(fAbsolute))), parent);
            Failed(result))
            return result;
        IShellFolder2* columns = parent->AsFolder2();
        return columns
                   ? columns->GetDetailsEx(IdSpan(idl::LastAsList(IdSpan(fAbsolute))), pKey, pValue)
                   : E_NOINTERFACE;
    }

private:
    TMemoryState& fState;
    IdListBytes fAbsolute;
};

class TMemoryNamespace final : public INamespace
{
public:
    explicit TMemoryNamespace(TMemoryState& pState)
        : fState(pState)
    {
    }

    // A failed bind leaves the pointer null, for example when the root has a BindFailure.
    IShellFolderPtr Desktop() override
    {
        IShellFolderPtr desktop;
        BindNode(fState, IdSpan(), desktop);
        return desktop;
    }

    // The list must either resolve now or be a search list. The item keeps its own bytes, so it
    // may later find its node gone.
    HResult CreateShellItem(IdSpan pAbsolute, IShellItemPtr& pItem) override
    {
        std::lock_guard lock(fState.fLock);
        if (!fState.Resolve(pAbsolute) && !IsSearchList(pAbsolute))
            return E_INVALIDARG;
        pItem = std::make_shared<TMemoryShellItem>(fState, pAbsolute.ToBytes());
        return S_OK;
    }

    // Virtual nodes and unresolved lists give an empty path and false.
    bool GetPathFromIdList(IdSpan pAbsolute, QString& pPath) override
    {
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* node = fState.Resolve(pAbsolute);
        pPath = node && !node->Virtual ? fState.PathOf(*node) : QString();
        return !pPath.isEmpty();
    }

    HResult SimpleIdListFromPath(const QString& pPath, IdListBytes& pList) override
    {
        // Nodes exist or not: a path that names none has no list here.
        return Desktop()->ParseDisplayName(nullptr, nullptr, pPath, pList, nullptr);
    }

    HResult BindToParent(IdSpan pAbsolute, IShellFolderPtr& pParent, IdListBytes& pLast) override
    {
        if (pAbsolute.IsEmpty())
            return E_INVALIDARG;
        // pLast is set even when binding the parent then fails.
        pLast = idl::LastAsList(pAbsolute);
        return BindNode(fState, IdSpan(idl::RemoveLast(pAbsolute)), pParent);
    }

    HResult BindToFolder(IdSpan pAbsolute, IShellFolderPtr& pFolder) override
    {
        return BindNode(fState, pAbsolute, pFolder);
    }

    bool GetLibraryDefaultSaveFolder(IdSpan, QString& pPath) override
    {
        pPath.clear();
        return false;
    }

    // Decided by idl::StartsWith on the two lists alone, without resolving any node. The remaining
    // part goes to pRest only when it is asked for.
    bool FindChild(IdSpan pParent, IdSpan pChild, IdListBytes* pRest) override
    {
        IdSpan rest;
        if (!idl::StartsWith(pParent, pChild, &rest))
            return false;
        if (pRest)
            *pRest = rest.ToBytes();
        return true;
    }

    QString SystemRoot() override { return QStringLiteral("/"); }

    HResult CreateSearchFolder(const QString& pQuery, IdSpan pScope, IdListBytes& pList) override
    {
        return MakeMemorySearchFolder(fState, pQuery, pScope, pList);
    }

    // A scripted menu failure is checked first, in its own lock scope, because GetDataObject takes
    // the lock. The menu's paths are read back from the folder's HDrop data, which holds only
    // non-virtual items.
    HResult CreateDefaultFolderMenu(WindowRef pOwner, const IShellFolderPtr& pFolder,
                                    std::span<const IdSpan> pItems, const QStringList& pClassKeys,
                                    std::shared_ptr<IContextMenu>& pMenu) override
    {
        {
            std::lock_guard lock(fState.fLock);
            if (Failed(fState.fMenuFailure))
                return fState.fMenuFailure;
        }
        IDataObjectPtr data;
        if (!pFolder || Failed(pFolder->GetDataObject(pOwner, pItems, data)) || !data)
            return E_FAIL;
        QByteArray bytes;
        if (Failed(data->GetData(ClipFormat::HDrop, bytes)))
            return E_FAIL;
        pMenu = CreateMemoryMenu(fState, TClipboardFiles::ParseDropFiles(bytes),
                                 QStringLiteral("default"), pClassKeys);
        return S_OK;
    }

private:
    TMemoryState& fState;
};

} // namespace

std::unique_ptr<INamespace> CreateMemoryNamespace(TMemoryState& pState)
{
    return std::make_unique<TMemoryNamespace>(pState);
}

// Lets code outside this file bind a folder or search list through BindNode.
HResult BindMemoryFolder(TMemoryState& pState, IdSpan pAbsolute, IShellFolderPtr& pFolder)
{
    return BindNode(pState, pAbsolute, pFolder);
}

IStreamPtr CreateMemoryStream(QByteArray pContent)
{
    return std::make_shared<TMemoryStream>(std::move(pContent));
}

} // namespace kiv::pf::mem::detail
