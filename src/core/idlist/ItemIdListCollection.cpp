/*
 * Keeps an ordered list of item id lists and turns them into what the platform needs for the whole
 * set: absolute lists, a shared ancestor, a context menu, a data object or shell items. Elements
 * enter through Add, which drops null lists. An element of depth 1 counts as relative while a base
 * folder is set, and Absolute joins it to that folder. UIRequest decides which folder answers for
 * the set, and ContextMenu and FolderDataObject build on its result. InvokeCommand sends each
 * action either to every element in turn or to the set as one, through the clipboard, a loop of
 * permanent deletes or a verb of the shared menu. TCollectionMenu is a one-entry menu that calls
 * back into the collection, and TShellItemArray builds the shell items once and walks them with a
 * cursor.
 */
#include "core/idlist/ItemIdListCollection.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/ContextMenuCommand.h"
#include "core/idlist/ItemsDataObject.h"
#include "core/idlist/KivDesktopFolder.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IInfo.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IRegistry.h"
#include "core/platform/ShellConstants.h"

#include <algorithm>

namespace kiv {

namespace {

// Prefix of the messages raised by GetItem, UIRequest and InvokeCommandOnEach.
const QString kClassName = QStringLiteral("TItemIdListCollection");
// The platform's default folder menu takes at most this many class keys.
constexpr qsizetype kMaxClassKeys = 16;

// A drive-letter or network path in the Windows style, an absolute path here.
bool IsFileSystemPath(const QString& pPath, TPathStyle pStyle)
{
    if (pStyle == TPathStyle::psPosix)
        return pPath.startsWith(u'/');
    // Windows style: "C:\x" passes the drive-letter test and "\\server\share" the double-backslash
    // test; a bare name such as "x" passes neither.
    return TPathUtils::StartsWithDriveLetter(pPath, pStyle) ||
           pPath.startsWith(QLatin1String("\\\\"));
}

// Whether the list names a place at all: invalid elements take no part in the ancestry.
bool HasPlace(const IItemIdListPtr& pList)
{
    return pList && !pList->IsInvalid();
}

} // namespace

std::shared_ptr<TItemIdListCollection> TItemIdListCollection::Create(pf::IShellFolderPtr pBase)
{
    return std::make_shared<TItemIdListCollection>(std::move(pBase));
}

std::shared_ptr<TItemIdListCollection>
TItemIdListCollection::Create(const std::vector<pf::IShellItemPtr>& pItems)
{
    // No base folder here, so none of these elements is ever treated as relative.
    auto collection = Create();
    for (const pf::IShellItemPtr& item : pItems) {
        if (!item)
            continue;
        // A null item is skipped before a list is made; a list that is null or invalid is dropped,
        // so the collection can hold fewer elements than pItems.
        if (IItemIdListPtr list = TKivItemIdList::Create(item); HasPlace(list))
            collection->Add(list);
    }
    return collection;
}

std::shared_ptr<TItemIdListCollection> TItemIdListCollection::Create(pf::IDataObject& pData)
{
    auto collection = Create();
    for (const IItemIdListPtr& list : ItemsFromDataObject(pData))
        collection->Add(list);
    return collection;
}

TItemIdListCollection::TItemIdListCollection(pf::IShellFolderPtr pBaseFolder)
    : fBaseFolder(std::move(pBaseFolder))
{
}

void TItemIdListCollection::Add(const IItemIdListPtr& pList)
{
    // Null lists are ignored without error, and duplicates are kept in order; every other way of
    // adding ends here.
    if (pList)
        fItemIdLists.push_back(pList);
}

void TItemIdListCollection::Add(const QString& pPath)
{
    QString path = pPath;
    // "folder\*" (and "folder/*" here) stand for the folder: what a wildcard listing was made of.
    if (path.endsWith(QLatin1String("\\*")) || path.endsWith(QLatin1String("/*")))
        path.chop(2);
    // For example, "C:\Docs\*" becomes "C:\Docs", an absolute list. Any other text is parsed
    // against fBaseFolder, and a null result is dropped by Add.
    IItemIdListPtr list = IsFileSystemPath(path, kHostPathStyle)
                              ? TKivItemIdList::Create(path)
                              : TKivItemIdList::Create(path, fBaseFolder);
    Add(list);
}

void TItemIdListCollection::Add(const IItemIdListCollection& pCollection)
{
    // Copied first: adding a collection to itself doubles it once.
    const std::vector<IItemIdListPtr> items = pCollection.Items();
    for (const IItemIdListPtr& list : items)
        Add(list);
}

void TItemIdListCollection::AddStrings(const QStringList& pPaths)
{
    for (const QString& path : pPaths)
        Add(path);
}

void TItemIdListCollection::Assign(const std::vector<IItemIdListPtr>& pLists)
{
    // The base folder is kept: only the elements are replaced.
    Clear();
    for (const IItemIdListPtr& list : pLists)
        Add(list);
}

void TItemIdListCollection::Assign(const QStringList& pPaths)
{
    Clear();
    AddStrings(pPaths);
}

IItemIdListPtr TItemIdListCollection::GetItem(int pIndex) const
{
    // With no elements the message reads "0..-1".
    if (pIndex < 0 || pIndex >= Count())
        throw EInvalidArgument(QStringLiteral("%1.GetItem: index %2 out of range (0..%3)")
                                   .arg(kClassName)
                                   .arg(pIndex)
                                   .arg(Count() - 1));
    return fItemIdLists[static_cast<std::size_t>(pIndex)];
}

QStringList TItemIdListCollection::CopyToStrings() const
{
    QStringList paths;
    paths.reserve(Count());
    for (const IItemIdListPtr& list : fItemIdLists)
        paths.append(list->DisplayPath());
    return paths;
}

QString TItemIdListCollection::ToString() const
{
    // Two elements give "a\r\nb"; an empty collection gives an empty string.
    return CopyToStrings().join(QStringLiteral("\r\n"));
}

bool TItemIdListCollection::IsRelative(const IItemIdListPtr& pList) const
{
    // Any depth-1 list counts while a base folder is set, including an absolute item directly
    // below the desktop.
    return fBaseFolder && pList->Depth() == 1;
}

IItemIdListPtr TItemIdListCollection::Absolute(const IItemIdListPtr& pList) const
{
    if (!IsRelative(pList))
        return pList;
    const TIdListBuffer bytes = pList->WindowsPointer();
    // Without bytes for the single id, the element stays as it is.
    if (!bytes)
        return pList;
    // Joins the base folder with the element's single id to give a full list.
    return TKivItemIdList::Create(fBaseFolder, pf::IdSpan(*bytes));
}

std::shared_ptr<TItemIdListCollection> TItemIdListCollection::WithAbsoluteItems() const
{
    // Made without a base folder. Elements are pushed directly instead of through Add, so every
    // position of the source keeps its element, including invalid ones.
    const std::shared_ptr<TItemIdListCollection> copy = Create();
    copy->fItemIdLists.reserve(fItemIdLists.size());
    for (const IItemIdListPtr& element : fItemIdLists)
        copy->fItemIdLists.push_back(Absolute(element));
    return copy;
}

bool TItemIdListCollection::HaveSameParent() const
{
    if (Count() <= 1)
        return true;
    const IItemIdListPtr& first = fItemIdLists.front();
    // A relative first element: depth 0 or 1 everywhere means every element sits in the base
    // folder.
    if (IsRelative(first)) {
        for (const IItemIdListPtr& list : fItemIdLists) {
            if (list->Depth() > 1)
                return false;
        }
        return true;
    }
    // The desktop and invalid lists have no parent: they share it with nobody.
    if (!HasPlace(first) || first->Depth() < 1)
        return false;
    const IItemIdListPtr parent = first->GetParent();
    for (const IItemIdListPtr& list : fItemIdLists) {
        if (!HasPlace(list) || list->Depth() < 1)
            return false;
        // Parents are compared by display form, so two lists naming the same folder in different
        // ways still match.
        if (!list->GetParent()->Equals(parent, TItemIdListComparison::ilcDisplay))
            return false;
    }
    return true;
}

IItemIdListPtr TItemIdListCollection::GetLongestCommonAncestor(bool* pAllOnFileSystem) const
{
    bool allOnFileSystem = true;
    // Stays null while no element has a place, which GetLongestCommonAncestor then returns.
    IItemIdListPtr ancestor;
    for (const IItemIdListPtr& element : fItemIdLists) {
        if (!HasPlace(element))
            continue;
        const IItemIdListPtr list = Absolute(element);
        const bool onFileSystem = list->HasAttributes(pf::sfgao::FILESYSTEM);
        if (!ancestor) {
            allOnFileSystem = onFileSystem;
            // The first element's parent starts the search, or the element itself when it is the
            // desktop (depth 0).
            ancestor = list->Depth() > 0 ? list->GetParent() : list;
            continue;
        }
        // An element already below the current ancestor leaves it unchanged.
        if (ancestor->IsParentOf(list, false, TItemIdListComparison::ilcExact))
            continue;
        allOnFileSystem = allOnFileSystem && onFileSystem;
        IItemIdListPtr p = list->Depth() > 0 ? list->GetParent() : list;
        // Both climb until they meet; the desktop (depth 0) holds everything.
        while (ancestor->Depth() >= 1 && !ancestor->Equals(p, TItemIdListComparison::ilcDisplay)) {
            // Example: with ancestor A\B and p A\C at equal depth, p climbs to A first; now
            // shallower, it lets ancestor climb to A, and the loop ends when the two are equal.
            if (p->Depth() >= ancestor->Depth())
                p = p->GetParent();
            if (p->Depth() < ancestor->Depth())
                ancestor = ancestor->GetParent();
        }
    }
    if (pAllOnFileSystem)
        *pAllOnFileSystem = ancestor && allOnFileSystem;
    return ancestor;
}

std::shared_ptr<void> TItemIdListCollection::GetUIObject(TUIObjectKind pKind) const
{
    // Every kind other than uoDataObject gives the context menu.
    if (pKind == TUIObjectKind::uoDataObject)
        return FolderDataObject();
    return ContextMenu();
}

TItemIdListCollection::TUIRequest TItemIdListCollection::UIRequest(bool pForMenu) const
{
    // Only an empty collection fails here; a collection of invalid, non-relative elements fails
    // below instead.
    if (fItemIdLists.empty())
        throw EInvalidOperation(QStringLiteral("There are no valid Shell ItemIdList in the ") +
                                kClassName);
    TUIRequest request;
    // Relative elements: the folder they belong to answers for them.
    if (IsRelative(fItemIdLists.front())) {
        // Items are each element's single id, with invalid elements left out.
        request.Folder = fBaseFolder;
        for (const IItemIdListPtr& element : fItemIdLists)
            if (const TIdListBuffer bytes = HasPlace(element) ? element->WindowsPointer() : nullptr)
                request.Items.push_back(*bytes);
        return request;
    }
    bool allOnFileSystem = false;
    const IItemIdListPtr ancestor = GetLongestCommonAncestor(&allOnFileSystem);
    const std::vector<IItemIdListPtr> items = AbsoluteItems();
    if (!ancestor || items.empty())
        throw EInvalidOperation(QStringLiteral("There are no valid Shell ItemIdList in the ") +
                                kClassName);
    // Items directly below the desktop or This PC have no folder to share: the default menu.
    if (pForMenu && ancestor->Depth() <= 1) {
        request.DefaultMenu = true;
        for (const IItemIdListPtr& element : items)
            if (const TIdListBuffer bytes = element->WindowsPointer())
                request.Items.push_back(*bytes);
        return request;
    }
    const TIdListBuffer ancestorBytes = ancestor->WindowsPointer();
    // Binding failure and a null folder both raise, so callers never see a half-filled request.
    if (!ancestorBytes ||
        pf::Failed(
            pf::Platform().Namespace().BindToFolder(pf::IdSpan(*ancestorBytes), request.Folder)) ||
        !request.Folder)
        throw EWayfoldError(pf::E_UNEXPECTED,
                            QStringLiteral("IShellFolder interface could not be retrieved."));
    const int depth = ancestor->Depth();
    // Older systems' folders answer only for their own children when some are virtual.
    if (!allOnFileSystem && !pf::Platform().Info().Profile().Win10OrLater) {
        for (const IItemIdListPtr& element : items) {
            if (element->Depth() != depth + 1) {
                request.Folder.reset();
                return request;
            }
        }
    }
    // Each item loses the ancestor's leading ids: with the ancestor at depth 3 and an item at
    // depth 5, the last 2 ids stay, relative to the bound folder.
    for (const IItemIdListPtr& element : items)
        if (const TIdListBuffer bytes = element->WindowsPointer())
            request.Items.push_back(
                pf::IdSpan(*bytes).Skip(static_cast<std::size_t>(depth)).ToBytes());
    return request;
}

pf::IContextMenuPtr TItemIdListCollection::ContextMenu(pf::WindowRef pOwner) const
{
    // Raises as UIRequest does, before any menu is made.
    const TUIRequest request = UIRequest(true);
    if (request.DefaultMenu)
        return DefaultFolderMenu(request.Items, pOwner);
    if (!request.Folder)
        return nullptr;
    // The spans point into request.Items, which outlives the call below.
    std::vector<pf::IdSpan> spans(request.Items.begin(), request.Items.end());
    pf::IContextMenuPtr menu;
    EWayfoldError::Check(request.Folder->GetContextMenu(pOwner, spans, menu));
    return menu;
}

pf::IDataObjectPtr TItemIdListCollection::FolderDataObject() const
{
    // With pForMenu false the request never asks for the default menu, so a folder or nothing
    // answers.
    const TUIRequest request = UIRequest(false);
    if (!request.Folder)
        return nullptr;
    std::vector<pf::IdSpan> spans(request.Items.begin(), request.Items.end());
    pf::IDataObjectPtr data;
    EWayfoldError::Check(request.Folder->GetDataObject(nullptr, spans, data));
    return data;
}

namespace {

// A menu of one entry that runs actions on the collection it holds.
class TCollectionMenu final : public pf::IContextMenu
{
public:
    explicit TCollectionMenu(std::shared_ptr<const TItemIdListCollection> pCollection)
        : fCollection(std::move(pCollection))
    {
    }

    pf::HResult QueryContextMenu(pf::MenuModel& pMenu, std::uint32_t pIndex, std::uint32_t pIdFirst,
                                 std::uint32_t pIdLast, std::uint32_t) override
    {
        // An inverted id range is refused before anything is inserted.
        if (pIdLast < pIdFirst)
            return pf::E_INVALIDARG;
        pf::MenuItem item;
        item.Id = pIdFirst;
        item.Caption = ShellActionCaption(TShellAction::saDelete);
        item.Verb = ShellActionVerb(TShellAction::saDelete);
        // The entry goes at pIndex, or at the end when pIndex is past the last item.
        const auto at = std::min<std::size_t>(pIndex, pMenu.Items.size());
        pMenu.Items.insert(pMenu.Items.begin() + static_cast<std::ptrdiff_t>(at), item);
        // One entry was added, so one id is reported as used.
        return pf::MenuResult(1);
    }

    pf::HResult InvokeCommand(const pf::InvokeInfo& pInfo) override
    {
        TShellAction action = TShellAction::saUnknown;
        // An offset chooses only the single entry (0 is delete, any other offset fails); a verb
        // may name any action ShellActionFromVerb knows, not only delete.
        if (pInfo.IdOffset)
            action = *pInfo.IdOffset == 0 ? TShellAction::saDelete : TShellAction::saUnknown;
        else
            action = ShellActionFromVerb(pInfo.Verb);
        if (action == TShellAction::saUnknown)
            return pf::E_FAIL;
        try {
            fCollection->InvokeCommand(action);
        } catch (const EWayfoldError& error) {
            // A system error code, or a result that already says it failed.
            const pf::HResult code = error.ErrorCode();
            // A code that already reports failure passes through; any other value is taken as a
            // system error, so 5 becomes HResultFromWin32(5).
            return pf::Failed(code) ? code : pf::HResultFromWin32(static_cast<std::uint32_t>(code));
        } catch (const std::exception&) {
            // No exception leaves the menu: each becomes a failure code.
            return pf::E_FAIL;
        }
        return pf::S_OK;
    }

    pf::HResult GetCommandString(std::uint32_t pIdOffset, pf::CommandString pKind,
                                 QString& pText) override
    {
        // Only the single entry's verb, in wide text, is known.
        if (pIdOffset != 0 || pKind != pf::CommandString::VerbW)
            return pf::E_FAIL;
        pText = ShellActionVerb(TShellAction::saDelete);
        return pf::S_OK;
    }

private:
    // Shared ownership keeps the collection alive for as long as the menu lives.
    std::shared_ptr<const TItemIdListCollection> fCollection;
};

} // namespace

pf::IContextMenuPtr TItemIdListCollection::OwnContextMenu() const
{
    // Needs a collection owned by a shared_ptr, as Create makes; otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return std::make_shared<TCollectionMenu>(shared_from_this());
}

QStringList TItemIdListCollection::ClassKeys() const
{
    QStringList extensions;
    for (const IItemIdListPtr& element : AbsoluteItems()) {
        const QString name = element->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
        // The last dot counts, so "a.tar.gz" gives ".gz". A name with no dot, or only a leading
        // one such as ".profile", gives an empty extension.
        const qsizetype dot = name.lastIndexOf(u'.');
        extensions.push_back(dot > 0 ? name.mid(dot).toLower() : QString());
    }
    QStringList keys{QStringLiteral("*"), QStringLiteral("AllFilesystemObjects")};
    const bool before8 = !pf::Platform().Info().Profile().Win8OrLater;
    // False on an empty list, and while one element lacks an extension that another has.
    const bool same = !extensions.isEmpty() &&
                      std::all_of(extensions.begin(), extensions.end(),
                                  [&](const QString& pExt) { return pExt == extensions.front(); });
    // Before Windows 8 every extension adds its verbs; later only one shared by all.
    for (const QString& extension : extensions)
        if (!extension.isEmpty() && (before8 || same))
            keys.push_back(extension);
    // For "a.TXT" and "b.txt", ".txt" is added once, and the sort by code units gives "*", ".txt",
    // "AllFilesystemObjects".
    keys.removeDuplicates();
    std::sort(keys.begin(), keys.end());
    // A key names its class, whose key holds the verbs when it exists.
    pf::IRegistry& registry = pf::Platform().Registry();
    QStringList used;
    for (const QString& key : keys) {
        // The cap counts only keys kept after the existence test.
        if (used.size() >= kMaxClassKeys)
            break;
        if (!registry.KeyExists(pf::RegistryRoot::ClassesRoot, key))
            continue;
        const pf::RegValue value = registry.GetValue(pf::RegistryRoot::ClassesRoot, key, {});
        // When the key's default value is a non-empty string naming an existing key, that class
        // replaces the key; otherwise the key itself stays.
        const QString* className = std::get_if<QString>(&value);
        if (className && !className->isEmpty() &&
            registry.KeyExists(pf::RegistryRoot::ClassesRoot, *className))
            used.push_back(*className);
        else
            used.push_back(key);
    }
    return used;
}

pf::IContextMenuPtr
TItemIdListCollection::DefaultFolderMenu(const std::vector<pf::IdListBytes>& pItems,
                                         pf::WindowRef pOwner) const
{
    pf::INamespace& ns = pf::Platform().Namespace();
    const pf::IShellFolderPtr desktop = ns.Desktop();
    // Without a desktop folder there is no menu and nothing raises.
    if (!desktop)
        return nullptr;
    std::vector<pf::IdSpan> spans(pItems.begin(), pItems.end());
    // The desktop's data object for every element, carrying their paths as dropped files.
    pf::IDataObjectPtr data;
    if (pf::Failed(desktop->GetDataObject(nullptr, spans, data)) || !data)
        data = std::make_shared<pf::TDataObject>();
    QStringList paths;
    for (const IItemIdListPtr& element : AbsoluteItems())
        if (const QString path = element->DisplayPath(); !path.isEmpty())
            paths.push_back(path);
    // Elements without a display path add nothing, and with none at all no dropped-file data is
    // set.
    if (!paths.isEmpty())
        data->SetData(pf::ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(paths));
    const auto folder = std::make_shared<TKivDesktopFolder>(desktop, data);
    pf::IContextMenuPtr menu;
    // Failure gives null, not an exception.
    if (pf::Failed(ns.CreateDefaultFolderMenu(pOwner, folder, spans, ClassKeys(), menu)))
        return nullptr;
    return menu;
}

pf::IDataObjectPtr TItemIdListCollection::DataObject(std::uint32_t pEffect) const
{
    // Built from the elements themselves, not through the folder that holds them.
    return CreateItemsDataObject(AbsoluteItems(), pEffect);
}

std::vector<IItemIdListPtr> TItemIdListCollection::AbsoluteItems() const
{
    std::vector<IItemIdListPtr> items;
    items.reserve(fItemIdLists.size());
    // Invalid elements are dropped, so the result can be shorter than Count().
    for (const IItemIdListPtr& element : fItemIdLists)
        if (HasPlace(element))
            items.push_back(Absolute(element));
    return items;
}

TShellItemArray::TShellItemArray(std::vector<IItemIdListPtr> pItemIdLists)
    : fItemIdLists(std::move(pItemIdLists))
{
}

const std::vector<pf::IShellItemPtr>& TShellItemArray::Items()
{
    // The lock makes a single build; afterwards the vector is only read.
    const std::scoped_lock lock(fItemsLock);
    if (!fItems) {
        // Emplaced before filling, so a set without items counts as built and is not rebuilt on
        // every call.
        fItems.emplace();
        for (const IItemIdListPtr& list : fItemIdLists) {
            if (!HasPlace(list))
                continue;
            // Lists without a shell item are skipped, so positions here can differ from those of
            // fItemIdLists.
            if (pf::IShellItemPtr item = list->ShellItem())
                fItems->push_back(std::move(item));
        }
    }
    return *fItems;
}

int TShellItemArray::Count()
{
    return static_cast<int>(Items().size());
}

pf::HResult TShellItemArray::GetItemAt(int pIndex, pf::IShellItemPtr& pItem)
{
    const auto& items = Items();
    if (pIndex < 0 || static_cast<std::size_t>(pIndex) >= items.size())
        return pf::E_INVALIDARG;
    pItem = items[static_cast<std::size_t>(pIndex)];
    return pf::S_OK;
}

pf::HResult TShellItemArray::GetAttributes(std::uint32_t pMask, bool pAllItems,
                                           std::uint32_t& pAttributes)
{
    const auto& items = Items();
    if (items.empty())
        return pf::E_FAIL;
    // AND starts from the full mask, OR from zero. With mask 0b11 and items 0b01 and 0b11,
    // all-items gives 0b01 (S_FALSE) and any-item gives 0b11 (S_OK).
    std::uint32_t combined = pAllItems ? pMask : 0;
    for (const pf::IShellItemPtr& item : items) {
        std::uint32_t attributes = 0;
        // An item whose attributes cannot be read counts as having none.
        if (pf::Failed(item->GetAttributes(pMask, attributes)))
            attributes = 0;
        combined = pAllItems ? (combined & attributes) : (combined | (attributes & pMask));
    }
    pAttributes = combined;
    return combined == pMask ? pf::S_OK : pf::S_FALSE;
}

pf::HResult TShellItemArray::Next(int pCount, std::vector<pf::IShellItemPtr>& pItems)
{
    pItems.clear();
    const auto& items = Items();
    // The cursor moves past each item handed out. A count of 0 gives S_OK, and a negative count
    // gives S_FALSE with nothing returned.
    while (pCount > 0 && fIndex < items.size()) {
        pItems.push_back(items[fIndex++]);
        --pCount;
    }
    return pCount == 0 ? pf::S_OK : pf::S_FALSE;
}

pf::HResult TShellItemArray::Skip(int pCount)
{
    const std::size_t size = Items().size();
    // Negative counts act as 0. With 5 items, cursor 3 and Skip(4), the wanted position is 7, the
    // cursor stops at 5 and the result is S_FALSE.
    const std::size_t wanted = fIndex + static_cast<std::size_t>(std::max(pCount, 0));
    fIndex = std::min(wanted, size);
    return wanted <= size ? pf::S_OK : pf::S_FALSE;
}

std::shared_ptr<TShellItemArray> TShellItemArray::Clone() const
{
    auto clone = std::make_shared<TShellItemArray>(fItemIdLists);
    {
        const std::scoped_lock lock(fItemsLock);
        // Items already built are copied under the source's lock, so the clone does not build them
        // again.
        clone->fItems = fItems;
    }
    clone->fIndex = fIndex;
    return clone;
}

std::shared_ptr<TShellItemArray> TItemIdListCollection::ShellItemArray() const
{
    // Only a collection with no elements raises; one with only invalid elements gives an empty
    // array.
    if (fItemIdLists.empty())
        throw EInvalidArgument(QStringLiteral("Missing source files: No file was added!"));
    return std::make_shared<TShellItemArray>(AbsoluteItems());
}

std::vector<pf::IShellItemPtr> TItemIdListCollection::ShellItems() const
{
    if (fItemIdLists.empty())
        throw EInvalidArgument(QStringLiteral("Missing source files: No file was added!"));
    std::vector<pf::IShellItemPtr> items;
    for (const IItemIdListPtr& element : fItemIdLists) {
        if (!HasPlace(element))
            continue;
        // Items follow element order; elements without an item leave no gap.
        if (pf::IShellItemPtr item = Absolute(element)->ShellItem())
            items.push_back(std::move(item));
    }
    return items;
}

QString TItemIdListCollection::ShareTitle() const
{
    if (fItemIdLists.empty())
        return {};
    // Three elements give "Name & 2 elements", a single one "Name & 0 elements".
    return QStringLiteral("%1 & %2 elements").arg(fItemIdLists.front()->Name()).arg(Count() - 1);
}

void TItemIdListCollection::InvokeCommand(const TShellCommand& pCommand) const
{
    // An empty collection ignores every command without raising.
    if (fItemIdLists.empty())
        return;
    switch (pCommand.Command()) {
    case TShellAction::saDefault:
    case TShellAction::saExplore:
    case TShellAction::saPinToHome:
    case TShellAction::saOpenCommandPrompt:
        InvokeCommandOnEach(pCommand);
        return;
    case TShellAction::saProperties:
        // Properties go to the element itself only when it is alone; for several elements they
        // open one shared sheet through the menu.
        if (Count() == 1) {
            InvokeCommandOnEach(pCommand);
            return;
        }
        break;
    default:
        break;
    }
    InvokeCommandOnAll(pCommand);
}

void TItemIdListCollection::InvokeCommand(const QString& pVerb) const
{
    InvokeCommand(TShellCommand(pVerb));
}

void TItemIdListCollection::InvokeCommand(TShellAction pAction) const
{
    InvokeCommand(TShellCommand(pAction));
}

void TItemIdListCollection::InvokeCommandOnEach(const TShellCommand& pCommand) const
{
    const TShellAction action = pCommand.Command();
    const IItemIdListPtr& first = fItemIdLists.front();
    // Several elements deeper than 2 levels that share a parent: only the first element receives
    // the command, instead of every element.
    if ((action == TShellAction::saExplore || action == TShellAction::saOpenCommandPrompt) &&
        Count() > 1 && first->Depth() > 2 && HaveSameParent()) {
        // One window for the folder they share, not one per element.
        if (!first->IsAbsolute())
            throw ENotSupportedException(kClassName + QStringLiteral(".InvokeCommandOnEach(") +
                                         ShellActionCaption(action, true));
        first->InvokeCommand(pCommand);
        return;
    }
    // Each element is made absolute first; an exception stops the loop, and later elements are not
    // run.
    for (const IItemIdListPtr& element : fItemIdLists)
        Absolute(element)->InvokeCommand(pCommand);
}

void TItemIdListCollection::InvokeCommandOnAll(const TShellCommand& pCommand) const
{
    RejectUnavailableVerb(pCommand);
    switch (pCommand.Command()) {
    case TShellAction::saCopyPath:
        // The CR LF-joined display paths, as ToString gives them.
        PutTextOnClipboard(ToString());
        return;
    case TShellAction::saCopy:
    case TShellAction::saCut:
        // Without a destination the items go to the clipboard; a paste elsewhere moves cut ones.
        if (pCommand.Destination.isEmpty()) {
            // The cut flag is set only for saCut.
            PutItemsOnClipboard(AbsoluteItems(), pCommand.Command() == TShellAction::saCut);
            return;
        }
        // A copy or cut with a destination goes on to the menu verb below.
        break;
    case TShellAction::saDeleteNoUndo: {
        // Each element is deleted for good; the first failure ends the run and is raised.
        TShellCommand command(TShellAction::saDeleteNoUndo);
        command.OperationOptions = pCommand.OperationOptions;
        command.OperationOptions.Exclude(TOperationOption::soAllowUndo);
        for (const IItemIdListPtr& element : fItemIdLists)
            Absolute(element)->InvokeCommand(command);
        return;
    }
    default:
        break;
    }
    // Everything else is a verb of the items' shared context menu.
    const pf::IContextMenuPtr menu = ContextMenu();
    // With no shared menu the failure carries the elements' paths as its text.
    if (!menu)
        throw EWayfoldError(pf::E_NOINTERFACE, ToString());
    // The lambda builds the text only when the invocation fails; the working directory is left
    // empty.
    InvokeMenuCommand(*menu, pCommand, QString(), [this] { return ToString(); });
}

} // namespace kiv
