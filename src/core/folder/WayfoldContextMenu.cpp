// The folder component's context menus: preparing the platform's part of a merged menu, running
// the entry the user chose, the folder's background menu, and commands by verb without a menu.
// Showing the menus is the user interface's part.

#include "core/base/KivExceptions.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/ItemsDataObject.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/ShellConstants.h"

#include <algorithm>

namespace kiv {

namespace {

using N = TItemIdListDisplayNameFormat;

// The platform's menus copy verbs into buffers of this many characters.
constexpr int kMaxVerbLength = 260;
// Longer paths cannot be a working directory for what the command starts.
constexpr int kMaxDirectoryPath = 260;
// Ids of the menus made only to look up or run one command: enough for any menu.
constexpr std::uint32_t kLookupIdLast = 10000;
constexpr std::uint32_t kInvokeIdLast = 0x7FFF;
// Background menu entries that have no verb but are known by their place.
constexpr std::uint32_t kRefreshId = 6;
constexpr std::uint32_t kThumbnailsId = 19;

// Compares without regard to case, so a caller's "DELETE" matches "delete" just as the lower-case
// verbs of the menus do.
bool Is(const QString& pVerb, const char* pWhat)
{
    return pVerb.compare(QLatin1String(pWhat), Qt::CaseInsensitive) == 0;
}

// Commands that change the folder: a read-only component never runs them from its menus.
bool ChangesFolder(const QString& pVerb)
{
    return Is(pVerb, "delete") || Is(pVerb, "cut") || Is(pVerb, "paste");
}

// The first command entry captioned pCaption, sub-menus searched in place.
const pf::MenuItem* FindByCaption(const std::vector<pf::MenuItem>& pItems, const QString& pCaption)
{
    // Searches depth first: each entry is tested before its children, then the next entry.
    // Separators and entries with id 0 never match, but their children are still searched.
    for (const pf::MenuItem& item : pItems) {
        if (!item.Separator && item.Id != 0 && item.Caption == pCaption)
            return &item;
        if (const pf::MenuItem* found = FindByCaption(item.Children, pCaption))
            return found;
    }
    return nullptr;
}

} // namespace

// Gives the index among the application's entries where the platform's entries go. With 5
// application entries, anchor 2 gives 3 (just after the anchor), anchor -1 or 7 gives 5 (the end),
// and fShowContextMenuOnTop gives 0 whatever the anchor.
int TWayfold::ShellMenuInsertPosition(int pAnchorIndex, int pAppItemCount) const
{
    if (fShowContextMenuOnTop)
        return 0;
    if (pAnchorIndex >= 0 && pAnchorIndex < pAppItemCount)
        return pAnchorIndex + 1;
    return pAppItemCount;
}

std::uint32_t TWayfold::ContextMenuQueryFlags(bool pShiftDown) const
{
    std::uint32_t flags = pf::cmf::EXPLORE;
    // The menu offers rename only when a caller takes it, since RunContextMenuEntry hands "rename"
    // to OnRename instead of the menu.
    if (OnRename)
        flags |= pf::cmf::CANRENAME;
    if (pShiftDown)
        flags |= pf::cmf::EXTENDEDVERBS;
    return flags;
}

// RunContextMenuEntry compares a menu with fActiveContextMenu to learn whether it was built from
// the first objects alone and must be rerun on the whole selection.
void TWayfold::SetActiveMenu(const pf::IContextMenuPtr& pMenu, const pf::MenuModel& pModel,
                             bool pFirstObjectsOnly)
{
    fActiveContextMenu = pMenu;
    fActiveMenuModel = pModel;
    fActiveMenuFromFirstObjects = pFirstObjectsOnly;
}

void TWayfold::EndContextMenu(bool pDropSelection)
{
    fActiveContextMenu.reset();
    fActiveMenuModel = {};
    fActiveMenuFromFirstObjects = false;
    // Emptying the selection makes the next menu or command work on the single named object.
    if (pDropSelection && fMultiObjects)
        fMultiObjects->Clear();
}

pf::IContextMenuPtr TWayfold::PrepareContextMenu(pf::MenuModel& pModel, int pIndex, bool pShiftDown)
{
    // Cleared first so a failed prepare never leaves the previous menu active.
    SetActiveMenu(nullptr, {}, false);
    pf::IContextMenuPtr menu;
    // A large selection gets a menu built from its first objects only; the tests expect 160
    // objects to get the full menu and 161 to get one for the first 16.
    const bool firstOnly = HasMultiObjects() && fMultiObjects->Count() > kMaxFullMenuObjects;
    try {
        if (firstOnly) {
            const auto first = TItemIdListCollection::Create(fMultiObjects->BaseFolder());
            for (int i = 0; i < kQuickMenuObjects; ++i)
                first->Add(fMultiObjects->GetItem(i));
            // Error messages get an owner window only when the component shows errors.
            menu = first->ContextMenu(fShowErrorMessages ? fOwnerWindow : nullptr);
        } else {
            menu = std::static_pointer_cast<pf::IContextMenu>(
                GetUIObject(TUIObjectKind::uoContextMenu));
        }
        if (!menu)
            return nullptr;
        // A negative index is clamped to 0. Entry ids start at kShellMenuIdFirst, so the run
        // methods subtract it to get the menu's own offset.
        const pf::HResult result = menu->QueryContextMenu(
            pModel, static_cast<std::uint32_t>(std::max(pIndex, 0)), kShellMenuIdFirst,
            kShellMenuIdLast, ContextMenuQueryFlags(pShiftDown));
        if (pf::Failed(result))
            return nullptr;
    } catch (const std::exception&) {
        // No object, a folder that refuses its menu, a menu that fails to fill: the caller
        // shows its own entries alone.
        return nullptr;
    }
    // Only a menu that filled becomes active.
    SetActiveMenu(menu, pModel, firstOnly);
    return menu;
}

pf::HResult TWayfold::InvokeMenuCommand(pf::IContextMenu& pMenu,
                                        std::optional<std::uint32_t> pIdOffset,
                                        const QString& pVerb, pf::WindowRef pOwner)
{
    pf::InvokeInfo info;
    info.IdOffset = pIdOffset;
    // The offset wins: a verb is passed only when no offset is given.
    if (!pIdOffset)
        info.Verb = pVerb;
    info.Mask = pf::cmic::UNICODE;
    // The tests switch this off, so calls made through a menu carry no ASYNCOK.
    if (fAsyncContextMenuOperations)
        info.Mask |= pf::cmic::ASYNCOK;
    info.Owner = pOwner;
    // What a file's command starts runs in the file's folder.
    if (!HasMultiObjects() && fHasItem && !IsFolder()) {
        const IItemIdListPtr absolute = AbsoluteItemIdList();
        const QString path = absolute ? absolute->DisplayName(N::dnfPreferPhysical) : QString();
        const qsizetype slash = path.lastIndexOf(u'/');
        if (path.size() < kMaxDirectoryPath && slash >= 0)
            info.Directory = slash == 0 ? QStringLiteral("/") : path.left(slash);
    }
    try {
        return pMenu.InvokeCommand(info);
    } catch (const std::exception&) {
        return pf::E_FAIL;
    }
}

pf::HResult TWayfold::InvokeOnAllObjects(std::uint32_t pId, pf::WindowRef pOwner)
{
    // The chosen id only has meaning in the active model, the one built from the first objects.
    const pf::MenuItem* chosen = fActiveMenuModel.FindById(pId);
    if (!chosen)
        return pf::E_INVALIDARG;
    pf::IContextMenuPtr all;
    pf::MenuModel model;
    try {
        all = std::static_pointer_cast<pf::IContextMenu>(GetUIObject(TUIObjectKind::uoContextMenu));
        if (!all)
            return pf::E_NOINTERFACE;
        // SYNCCASCADEMENU fills sub-menus now, so FindByCaption can search them. Ids start at 1,
        // which is why the offset below is Id - 1.
        const pf::HResult query = all->QueryContextMenu(
            model, 0, 1, kLookupIdLast, pf::cmf::EXPLORE | pf::cmf::SYNCCASCADEMENU);
        if (pf::Failed(query))
            return query;
    } catch (const std::exception&) {
        return pf::E_FAIL;
    }
    // An entry the menu of all objects does not have is not run on the first ones alone.
    const pf::MenuItem* same = FindByCaption(model.Items, chosen->Caption);
    if (!same)
        return pf::HResultFromWin32(pf::win32::ERROR_NOT_SUPPORTED);
    return InvokeMenuCommand(*all, same->Id - 1, {}, pOwner);
}

QString TWayfold::RunContextMenuEntry(pf::IContextMenu& pMenu, std::uint32_t pId,
                                      pf::WindowRef pOwner,
                                      const TBeforeCommandFunc& pBeforeCommand)
{
    // Ids outside the platform's range belong to the application's own entries, and an empty verb
    // tells the caller nothing ran.
    if (!IsShellMenuId(pId))
        return {};
    QString verb;
    // A menu that gives no verb leaves it empty, and the entry is still checked and run by its id.
    if (pf::Failed(pMenu.GetCommandString(pId - kShellMenuIdFirst, pf::CommandString::VerbW, verb)))
        verb.clear();
    verb.truncate(kMaxVerbLength);
    // The check goes first, so a cancelled command or a folder-changing verb on a read-only
    // component runs nothing and answers no verb.
    if (!AllowsCommand(verb, TShellCommand(verb), TCommandSource::ContextMenu, pBeforeCommand) ||
        (fReadOnly && ChangesFolder(verb)))
        return {};
    if (OnRename && Is(verb, "rename")) {
        OnRename(*this);
        return verb;
    }
    const bool several = HasMultiObjects() && fMultiObjects->Count() > 1;
    // Properties of a single object and "unlock-bde" go to the object's own command. Properties of
    // a selection goes on through the menu.
    if ((Is(verb, "properties") && !HasMultiObjects()) || Is(verb, "unlock-bde")) {
        CommandTarget()->InvokeCommand(TShellCommand(verb));
        return verb;
    }
    // Opening or copying many objects is one command for all of them (one clipboard content,
    // each object opened), whatever the menu would do with its own selection.
    if (several && (Is(verb, "open") || Is(verb, "copy"))) {
        fMultiObjects->InvokeCommand(verb);
        return verb;
    }
    // The share command goes to the selection when there is one, even a selection of one.
    if (Is(verb, "Windows.ModernShare")) {
        if (HasMultiObjects())
            fMultiObjects->InvokeCommand(verb);
        else
            CommandTarget()->InvokeCommand(TShellCommand(verb));
        return verb;
    }
    // A menu built from the first objects reruns the chosen entry on all selected objects. Any
    // other menu runs the entry by its offset. Either result goes to EWayfoldError::Check.
    const pf::HResult result = &pMenu == fActiveContextMenu.get() && fActiveMenuFromFirstObjects
                                   ? InvokeOnAllObjects(pId, pOwner)
                                   : InvokeMenuCommand(pMenu, pId - kShellMenuIdFirst, {}, pOwner);
    EWayfoldError::Check(result, QStringLiteral("InvokeCommand"));
    return verb;
}

pf::IContextMenuPtr TWayfold::PrepareBackgroundMenu(pf::MenuModel& pModel, int pIndex,
                                                    pf::WindowRef pOwner)
{
    SetActiveMenu(nullptr, {}, false);
    pf::IContextMenuPtr menu;
    try {
        const pf::IShellFolderPtr folder = ShellFolder();
        // A missing folder, a refused background menu or no menu returned all give null, and
        // nothing becomes active.
        if (!folder || pf::Failed(folder->CreateBackgroundMenu(pOwner, menu)) || !menu)
            return nullptr;
        if (pf::Failed(
                menu->QueryContextMenu(pModel, static_cast<std::uint32_t>(std::max(pIndex, 0)),
                                       kShellMenuIdFirst, kShellMenuIdLast, pf::cmf::EXPLORE)))
            return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    SetActiveMenu(menu, pModel, false);
    return menu;
}

QString TWayfold::RunBackgroundMenuEntry(pf::IContextMenu& pMenu, std::uint32_t pId,
                                         pf::WindowRef pOwner)
{
    if (!IsShellMenuId(pId))
        return {};
    QString verb;
    if (pf::Failed(
            pMenu.GetCommandString(pId - kShellMenuIdFirst, pf::CommandString::VerbW, verb)) ||
        verb.isEmpty()) {
        // Entries without a verb get a name: id kRefreshId gives "refresh", kThumbnailsId gives
        // "thumbnails", and any other id its number, so 42 gives "42". These compare the full id,
        // not the offset.
        verb = pId == kRefreshId      ? QStringLiteral("refresh")
               : pId == kThumbnailsId ? QStringLiteral("thumbnails")
                                      : QString::number(pId);
    }
    verb.truncate(kMaxVerbLength);
    // A read-only component's folder takes nothing in from its background either.
    if (fReadOnly && ChangesFolder(verb))
        return {};
    // No mask and no directory are set, so the tests see a mask of 0 for background commands.
    pf::InvokeInfo info;
    info.IdOffset = pId - kShellMenuIdFirst;
    info.Owner = pOwner;
    pf::HResult result = pf::E_FAIL;
    try {
        result = pMenu.InvokeCommand(info);
    } catch (const std::exception&) {
        result = pf::E_FAIL;
    }
    // A failed command answers an empty verb, the same as a refused one.
    return pf::Failed(result) ? QString() : verb;
}

// ---- commands by verb ---------------------------------------------------------------------

bool TWayfold::ExploreSelection()
{
    const TShellCommand explore(TShellAction::saExplore);
    // With no selection, the single object explores itself.
    if (!HasMultiObjects()) {
        CommandTarget()->InvokeCommand(explore);
        return true;
    }
    const std::shared_ptr<TItemIdListCollection> all = fMultiObjects->WithAbsoluteItems();
    // The test with x.txt and y.txt in /docs/sub (depth 3, one parent) opens "/docs/sub" once.
    // a.txt and b.doc in /docs are only depth 2, so each opens "/docs" separately.
    const IItemIdListPtr first = all->GetItem(0);
    // Objects of one folder open it once.
    if (all->Count() == 1 || (first->Depth() > 2 && all->HaveSameParent())) {
        first->InvokeCommand(explore);
        return true;
    }
    for (const IItemIdListPtr& element : *all)
        element->InvokeCommand(explore);
    return true;
}

bool TWayfold::OpenTerminal()
{
    // A selection uses its first object only.
    const IItemIdListPtr target =
        HasMultiObjects() ? fMultiObjects->WithAbsoluteItems()->GetItem(0) : CommandTarget();
    // A file opens the terminal in its parent. An object without a path, such as a virtual folder,
    // returns false and launches nothing.
    const IItemIdListPtr place = target->IsFolder() ? target : target->GetParent();
    if (!place || place->Path().isEmpty())
        return false;
    place->InvokeCommand(TShellCommand(TShellAction::saOpenCommandPrompt));
    return true;
}

bool TWayfold::InvokeContextMenuCommand(const TShellCommand& pCommand)
{
    // The selection serves one command.
    struct TClearSelection
    {
        TWayfold& Folder;
        ~TClearSelection()
        {
            if (Folder.fMultiObjects)
                Folder.fMultiObjects->Clear();
        }
    } clear{*this};

    QString verb = pCommand.VerbOrEmpty();
    if (verb.isEmpty())
        verb = QStringLiteral("default");
    // A single object lacking CANDELETE is refused before AllowsCommand, so no event is asked
    // about it.
    if (Is(verb, "delete") && !HasMultiObjects() &&
        (GetAttributes(pf::sfgao::CANDELETE) & pf::sfgao::CANDELETE) == 0)
        return false;
    // An empty verb becomes a "default" command; any other command is passed on whole, keeping its
    // action.
    const TShellCommand command = pCommand.VerbOrEmpty().isEmpty() ? TShellCommand(verb) : pCommand;
    if (!AllowsCommand(verb, command, TCommandSource::Call))
        return false;

    // A selection runs each object's own default command instead of one menu.
    if (Is(verb, "default") && HasMultiObjects()) {
        fMultiObjects->InvokeCommand(TShellCommand(TShellAction::saDefault));
        return true;
    }
    if (Is(verb, "copypath")) {
        // A selection gives its ToString text, which for a.txt and b.doc in /docs is
        // "/docs/a.txt\r\n/docs/b.doc".
        PutTextOnClipboard(HasMultiObjects() ? fMultiObjects->ToString()
                                             : CommandTarget()->DisplayPath());
        return true;
    }
    if (Is(verb, "explore"))
        return ExploreSelection();
    if (Is(verb, "cmd"))
        return OpenTerminal();
    if (Is(verb, "rename") && OnRename) {
        OnRename(*this);
        // Only this early return and the menu path below set fLastCommandResult; the others leave
        // it as it was.
        fLastCommandResult = pf::S_OK;
        return true;
    }

    const auto menu =
        std::static_pointer_cast<pf::IContextMenu>(GetUIObject(TUIObjectKind::uoContextMenu));
    pf::HResult result = pf::E_NOINTERFACE;
    if (menu) {
        pf::MenuModel model;
        const bool byDefault = Is(verb, "default");
        try {
            // "default" fills only the default entry and runs it by offset Id - 1, since ids start
            // at 1. Any other verb is run by its name in a full menu.
            result = menu->QueryContextMenu(model, 0, 1, kInvokeIdLast,
                                            byDefault ? pf::cmf::DEFAULTONLY
                                                      : pf::cmf::EXPLORE | pf::cmf::EXTENDEDVERBS |
                                                            pf::cmf::OPTIMIZEFORINVOKE);
        } catch (const std::exception&) {
            result = pf::E_FAIL;
        }
        if (pf::Succeeded(result) && byDefault) {
            const pf::MenuItem* item = model.FindDefault();
            result = item ? InvokeMenuCommand(*menu, item->Id - 1, {}, fOwnerWindow)
                          : pf::HResultFromWin32(pf::win32::ERROR_NOT_SUPPORTED);
        } else if (pf::Succeeded(result)) {
            result = InvokeMenuCommand(*menu, std::nullopt, verb, fOwnerWindow);
        }
    }
    // Recorded even when no menu exists, as E_NOINTERFACE.
    fLastCommandResult = result;
    return pf::Succeeded(result);
}

bool TWayfold::InvokeDefaultContextMenuCommand(const QStringList& pPaths)
{
    // One copy of the component is reused for each path in turn. Each path becomes its object
    // name, and every result is ignored, so the answer is always true.
    const std::unique_ptr<TWayfold> each = CreateCopy(*this);
    for (const QString& path : pPaths) {
        each->SetObjectName(path);
        each->InvokeContextMenuCommand(TShellCommand(TShellAction::saDefault));
    }
    return true;
}

} // namespace kiv
