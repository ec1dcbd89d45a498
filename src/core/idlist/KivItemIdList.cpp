/*
 * Implements TKivItemIdList, an item identifier list that can be built from bytes, a path, a
 * folder plus relative bytes, or a shell item, and that resolves lazily to a validated byte
 * buffer. The buffer, its resolution state, the stored path and whether it is final, and the
 * cached special folder and shell item all sit behind fLock. Slow work such as parsing a path or
 * creating a shell item runs outside the lock, and its result is stored only if no other result
 * was stored first. On top of the buffer sit list arithmetic, path and display-name derivation,
 * comparison that tries paths before asking the desktop folder, attribute checks, and operations
 * such as renaming, creating folders, deleting and invoking context-menu verbs. fPidlLock
 * serialises Reload and Rename, which replace the buffer.
 */
#include "core/idlist/KivItemIdList.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/ContextMenuCommand.h"
#include "core/idlist/ItemsDataObject.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/idlist/ShellWin32.h"
#include "core/paths/PathUtils.h"
#include "core/platform/IContextMenu.h"
#include "core/platform/IDebug.h"
#include "core/platform/IExec.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IInfo.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/ShellConstants.h"

#include <QDateTime>

#include <algorithm>
#include <functional>

namespace kiv {

using pf::Failed;
using pf::Succeeded;

namespace {

// How many numbered names CreateNewFolder tries before it gives up: far more than anyone makes
// by hand, few enough that a folder answering "exists" to everything cannot hang the caller.
constexpr int kMaxNewFolderNumber = 9999;

// The stored path of a list whose path has not been computed yet.
constexpr QLatin1String kNotComputed("-");

pf::IPlatform& Pf()
{
    return pf::Platform();
}

// A list's own object when it is one of ours, else null (foreign implementations are compared
// through their public operations only).
const TKivItemIdList* AsKiv(const IItemIdListPtr& pList)
{
    // dynamic_cast gives null both for a null pointer and for a list of another implementation, so
    // callers treat both as "not one of ours".
    return dynamic_cast<const TKivItemIdList*>(pList.get());
}

// Copies the QUuid fields one to one; the eight bytes of data4 keep their order.
pf::Guid ToGuid(const QUuid& pUuid)
{
    pf::Guid guid;
    guid.Data1 = pUuid.data1;
    guid.Data2 = pUuid.data2;
    guid.Data3 = pUuid.data3;
    std::copy(std::begin(pUuid.data4), std::end(pUuid.data4), guid.Data4.begin());
    return guid;
}

QVariant ToVariant(const pf::PropVariant& pValue)
{
    return pf::PropVariantToVariant(pValue);
}

// Accepts "::" followed by a GUID in braces. The 38 characters from index 2 must parse, and
// anything after them is not looked at, so "::{…}\sub" also passes.
bool IsFolderClassId(const QString& pName)
{
    return pName.startsWith(QLatin1String("::{")) &&
           pf::Guid::FromString(QStringView(pName).mid(2, 38)).has_value();
}

// A drive root: "X:" with an optional "\" in Windows style, the root "/" here.
bool IsDriveRoot(const QString& pPath)
{
    // Examples: "/", "C:" and "C:\" are roots. "C:\x", "C" and "1:" are not, since the first
    // character must be a letter.
    if (pPath == QLatin1String("/"))
        return true;
    const bool letterColon = pPath.size() >= 2 && pPath[0].isLetter() && pPath[1] == u':';
    return letterColon && (pPath.size() == 2 || (pPath.size() == 3 && pPath[2] == u'\\'));
}

// Everything after the last host delimiter. With "/" as the delimiter, "/docs/a.txt" gives
// "a.txt", a name without a delimiter comes back whole, and "/docs/" gives an empty text.
QString FileNamePart(const QString& pPath)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < pPath.size(); ++i) {
        if (IsHostDelimiter(pPath[i]))
            last = i;
    }
    return pPath.mid(last + 1);
}

// Everything before the last host delimiter, keeping a lone root. With "/" as the delimiter,
// "/docs/a.txt" gives "/docs", "/docs" gives "/", and a text without a delimiter gives an empty
// one.
QString DirectoryPart(const QString& pPath)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < pPath.size(); ++i) {
        if (IsHostDelimiter(pPath[i]))
            last = i;
    }
    if (last < 0)
        return {};
    return last == 0 ? pPath.left(1) : pPath.left(last);
}

// The platform's localized text of a number, or the given English text.
QString PlatformText(std::initializer_list<int> pIds, const QString& pFallback)
{
    // Tries each id in the order given and takes the first text that loads and is not empty.
    for (const int id : pIds) {
        QString text;
        if (Pf().Info().LoadString(pf::StringModule::Shell32, id, text) && !text.isEmpty())
            return text;
    }
    return pFallback;
}

// Whether pChild is pParent or below it, by identity (aliases count): true/false when pParent is
// an ancestor-or-self, nullopt when it is not.
std::optional<bool> IsBelow(const pf::IdListBytes& pParent, const pf::IdListBytes& pChild,
                            bool pAcceptsEquals)
{
    // FindChild reports whether pParent is an ancestor-or-self of pChild and, if so, what remains
    // of pChild below it.
    pf::INamespace& ns = Pf().Namespace();
    // rest starts as the empty list, so a rest that FindChild leaves untouched reads as "no rest".
    pf::IdListBytes rest = pf::idl::Empty();
    if (!ns.FindChild(pf::IdSpan(pParent), pf::IdSpan(pChild), &rest))
        return std::nullopt;
    if (pAcceptsEquals)
        return true;
    // A rest that is well-formed and not empty means pChild lies strictly below pParent.
    if (pf::idl::ValidLength(rest.data(), rest.size()) == rest.size() &&
        !pf::IdSpan(rest).IsEmpty())
        return true;
    // No rest: the same item, or an alias whose bytes do not show the rest.
    const pf::IShellFolderPtr desktop = ns.Desktop();
    // A canonical comparison that does not return S_OK means the two lists name different items,
    // so pChild is an alias below pParent. Equality gives false, and so does a missing desktop.
    return desktop && desktop->CompareIDs(pf::shcids::CANONICALONLY, pf::IdSpan(pParent),
                                          pf::IdSpan(pChild)) != pf::S_OK;
}

} // namespace

// Only the host style's one delimiter character counts.
bool IsHostDelimiter(QChar pChar)
{
    return pChar == TPathUtils::Delimiter(kHostPathStyle);
}

// Returns false both when TShellWin32 finds nothing and when it raises EWayfoldError, so callers
// see a single failure signal.
bool PathToItemIdList(const pf::IShellFolderPtr& pFolder, const QString& pPath,
                      pf::WindowRef pWindow, pf::IdListBytes& pList)
{
    // An empty name inside a folder is that folder's business, not This PC.
    if (pPath.isEmpty() && pFolder)
        return Succeeded(pFolder->ParseDisplayName(pWindow, nullptr, pPath, pList, nullptr));
    try {
        std::optional<pf::IdListBytes> list =
            TShellWin32::PathToItemIdList(pFolder, pPath, pWindow);
        if (!list)
            return false;
        pList = std::move(*list);
        return true;
    } catch (const EWayfoldError&) {
        // No desktop folder: nothing can be parsed.
        return false;
    }
}

// ---- construction ---------------------------------------------------------------------------

TKivItemIdList::TKivItemIdList(TPrivate) {}

TKivItemIdList::~TKivItemIdList() = default;

TKivSearchFolder::TKivSearchFolder(TPrivate pPrivate)
    : TKivItemIdList(pPrivate)
{
}

// iloCopyMemory gives the list its own copy of the bytes instead of sharing the caller's buffer. A
// null buffer, or one whose valid length is not its full size, yields a failed list with an empty
// path; this is how InvalidItemIdList is made.
IItemIdListPtr TKivItemIdList::Create(TIdListBuffer pList, TItemIdListOwnership pOwnership)
{
    auto list = std::make_shared<TKivItemIdList>(TPrivate{});
    if (pList && pOwnership == TItemIdListOwnership::iloCopyMemory)
        pList = std::make_shared<const pf::IdListBytes>(*pList);
    if (pList && pf::idl::ValidLength(pList->data(), pList->size()) == pList->size())
        list->SetBuffer(std::move(pList));
    else
        list->SetFailed(QString());
    return list;
}

IItemIdListPtr TKivItemIdList::Create(pf::IdListBytes pList)
{
    return Create(std::make_shared<const pf::IdListBytes>(std::move(pList)));
}

IItemIdListPtr TKivItemIdList::Create(pf::IdSpan pList)
{
    return Create(pList.ToBytes());
}

// Bytes from outside are checked by FromUntrusted before any span is built. If the check fails,
// the result is a failed list instead of an exception.
IItemIdListPtr TKivItemIdList::CreateFromUntrusted(const std::uint8_t* pData, std::size_t pSize)
{
    const std::optional<pf::IdSpan> span = pf::IdSpan::FromUntrusted(pData, pSize);
    if (!span) {
        auto list = std::make_shared<TKivItemIdList>(TPrivate{});
        list->SetFailed(QString());
        return list;
    }
    return Create(*span);
}

// Paths of up to three characters that start with a drive letter are kept as given, so "C:\" stays
// "C:\". Any other path loses its trailing delimiter, so "/docs/" becomes "/docs".
QString TKivItemIdList::StoredPathOf(const QString& pPath)
{
    if (pPath.size() <= 3 && TPathUtils::StartsWithDriveLetter(pPath, TPathStyle::psWindows))
        return pPath;
    return TPathUtils::ExcludeTrailingPathDelimiter(pPath);
}

// Without a folder or a window, the path is only stored and is parsed on first resolution. With a
// window it is parsed now; with a folder it is parsed relative to that folder and joined to the
// folder's own list. An empty path without a folder gives the SF_DRIVES special folder, and "\\*"
// gives SF_NETWORK.
IItemIdListPtr TKivItemIdList::Create(const QString& pPath, const pf::IShellFolderPtr& pFolder,
                                      pf::WindowRef pWindow)
{
    if (pPath.isEmpty() && !pFolder)
        return CreateForSpecialFolder(TKivShellFolder::SF_DRIVES, false);
    if (pPath == QLatin1String("\\\\*"))
        return CreateForSpecialFolder(TKivShellFolder::SF_NETWORK, false);
    auto list = std::make_shared<TKivItemIdList>(TPrivate{});
    // A path relative to a folder is no path of its own: it is computed from the list.
    list->fPath = pFolder ? QString(kNotComputed) : StoredPathOf(pPath);
    if (pFolder || pWindow) {
        pf::IdListBytes bytes;
        if (!PathToItemIdList(pFolder, pPath, pWindow, bytes)) {
            // fState is set directly, not through SetFailed, so the stored path survives and Path
            // can still answer with it. No lock is taken because no other thread can see the new
            // list yet.
            list->fState = TState::Failed;
        } else if (pFolder) {
            // The folder's list followed by the relative result.
            pf::IdListBytes own;
            if (Failed(pFolder->GetCurFolder(own)))
                list->fState = TState::Failed;
            else
                list->SetBuffer(std::make_shared<const pf::IdListBytes>(
                    pf::idl::Combine(pf::IdSpan(own), pf::IdSpan(bytes))));
        } else {
            list->SetBuffer(std::make_shared<const pf::IdListBytes>(std::move(bytes)));
        }
    }
    return list;
}

// A simple list is marked so that Path and DisplayName answer from the stored text instead of
// deriving a path from the bytes. When the platform gives no bytes, the list is failed but keeps
// that path.
IItemIdListPtr TKivItemIdList::CreateSimpleIdList(const QString& pPath)
{
    auto list = std::make_shared<TKivItemIdList>(TPrivate{});
    list->fIsSimple = true;
    list->fPath = StoredPathOf(pPath);
    pf::IdListBytes bytes;
    if (Succeeded(Pf().Namespace().SimpleIdListFromPath(pPath, bytes)))
        list->SetBuffer(std::make_shared<const pf::IdListBytes>(std::move(bytes)));
    else
        list->fState = TState::Failed;
    return list;
}

// The result is the folder's own list followed by pRelative. A null folder, or one that cannot
// report its list, gives a failed list.
IItemIdListPtr TKivItemIdList::Create(const pf::IShellFolderPtr& pFolder, pf::IdSpan pRelative)
{
    auto list = std::make_shared<TKivItemIdList>(TPrivate{});
    pf::IdListBytes own;
    if (!pFolder || Failed(pFolder->GetCurFolder(own)))
        list->SetFailed(QString());
    else
        list->SetBuffer(
            std::make_shared<const pf::IdListBytes>(pf::idl::Combine(pf::IdSpan(own), pRelative)));
    return list;
}

// Resolve runs at once, so the list's state is settled before it is handed out, and the item stays
// cached for ShellItem.
IItemIdListPtr TKivItemIdList::Create(const pf::IShellItemPtr& pItem)
{
    auto list = std::make_shared<TKivItemIdList>(TPrivate{});
    list->fShellItem = pItem;
    list->Resolve();
    return list;
}

// The scope is kept even when the query is blank or the scope has no bytes; in those cases the
// folder is failed. A platform refusal raises EWayfoldError naming the query.
IItemIdListPtr TKivItemIdList::CreateSearchFolder(const QString& pQuery,
                                                  const IItemIdListPtr& pScope)
{
    auto folder = std::make_shared<TKivSearchFolder>(TPrivate{});
    folder->fSearchScope = pScope;
    const TIdListBuffer scope = pScope ? pScope->WindowsPointer() : nullptr;
    if (pQuery.trimmed().isEmpty() || !scope) {
        folder->SetFailed(QString());
        return folder;
    }
    pf::IdListBytes bytes;
    EWayfoldError::Check(Pf().Namespace().CreateSearchFolder(pQuery, pf::IdSpan(*scope), bytes),
                         pQuery);
    folder->SetBuffer(std::make_shared<const pf::IdListBytes>(std::move(bytes)));
    return folder;
}

IItemIdListPtr TKivItemIdList::CreateForSpecialFolder(TKivShellFolder pFolder, bool pFromCache)
{
    return TSpecialFolders::Create(pFolder, pFromCache);
}

IItemIdListPtr TKivItemIdList::CreateForSpecialFolder(const QString& pName)
{
    return TSpecialFolders::CreateByName(pName);
}

IItemIdListPtr TKivItemIdList::Parse(const QString& pPath, pf::WindowRef pWindow,
                                     bool pCompleteScan)
{
    return TItemIdListParser::Parse(pPath, pWindow, pCompleteScan);
}

// A function-local static is initialised exactly once, even when several threads reach it for the
// first time together.
IItemIdListPtr InvalidItemIdList()
{
    // Built on first use and never freed before the process ends (lists held by other
    // process-wide caches may point at it while those are torn down).
    static const IItemIdListPtr* const invalid = [] {
        return new IItemIdListPtr(
            TKivItemIdList::Create(TIdListBuffer(), TItemIdListOwnership::iloForeignOwned));
    }();
    return *invalid;
}

// Marks the list resolved without touching the stored path, so Path keeps any text set before.
void TKivItemIdList::SetBuffer(TIdListBuffer pList)
{
    std::lock_guard lock(fLock);
    fList = std::move(pList);
    fState = TState::Resolved;
}

// Unlike SetBuffer, this also replaces the stored path and clears fPathFinal, so the next Path
// call decides again.
void TKivItemIdList::SetFailed(const QString& pPath)
{
    std::lock_guard lock(fLock);
    fList.reset();
    fState = TState::Failed;
    fPath = pPath;
    fPathFinal = false;
}

void TKivItemIdList::SetStoredPath(const QString& pPath)
{
    std::lock_guard lock(fLock);
    fPath = pPath;
    fPathFinal = false;
}

void TKivItemIdList::SetSpecialFolderValue(TKivShellFolder pFolder) const
{
    std::lock_guard lock(fLock);
    fSpecialFolder = pFolder;
}

// Returns the raw text, which may be the "-" marker; Path is the call that interprets it.
QString TKivItemIdList::StoredPath() const
{
    std::lock_guard lock(fLock);
    return fPath;
}

// ---- resolution -----------------------------------------------------------------------------

TIdListBuffer TKivItemIdList::WindowsPointer() const
{
    return Resolve();
}

// The state is checked before the slow ResolveUncached and again after it. The found buffer is
// stored only if the list is still unresolved, so a result stored by another thread in between
// wins and this one is dropped. Once the state is Resolved or Failed, every call returns the
// stored buffer, which is null for Failed.
TIdListBuffer TKivItemIdList::Resolve() const
{
    {
        std::lock_guard lock(fLock);
        if (fState != TState::Unresolved)
            return fList;
    }
    // Asked outside the lock: parsing touches the disk.
    TIdListBuffer found = ResolveUncached();
    std::lock_guard lock(fLock);
    if (fState == TState::Unresolved) {
        fList = std::move(found);
        fState = fList ? TState::Resolved : TState::Failed;
    }
    return fList;
}

// Works from a snapshot of the path and item taken under the lock. A usable stored path decides
// alone: it is parsed as is, then in the form RevertUnicodeAPICallPath gives, and if both fail the
// result is null even when a shell item exists. Without such a path, the item supplies its own id
// list, or else its absolute parsing name is parsed.
TIdListBuffer TKivItemIdList::ResolveUncached() const
{
    QString path;
    pf::IShellItemPtr item;
    {
        std::lock_guard lock(fLock);
        path = fPath;
        item = fShellItem;
    }
    pf::IdListBytes bytes;
    if (!path.isEmpty() && path != kNotComputed) {
        if (PathToItemIdList(nullptr, path, nullptr, bytes))
            return std::make_shared<const pf::IdListBytes>(std::move(bytes));
        if (TPathUtils::IsUnicodeAPICallPath(path) &&
            PathToItemIdList(nullptr, TPathUtils::RevertUnicodeAPICallPath(path), nullptr, bytes))
            return std::make_shared<const pf::IdListBytes>(std::move(bytes));
        return nullptr;
    }
    if (!item)
        return nullptr;
    if (Succeeded(item->GetIdList(bytes)))
        return std::make_shared<const pf::IdListBytes>(std::move(bytes));
    QString parsing;
    if (Succeeded(item->GetDisplayName(pf::sigdn::DESKTOPABSOLUTEPARSING, parsing)) &&
        PathToItemIdList(nullptr, parsing, nullptr, bytes))
        return std::make_shared<const pf::IdListBytes>(std::move(bytes));
    return nullptr;
}

// A null buffer gives the empty span instead of being dereferenced.
pf::IdSpan TKivItemIdList::SpanOr(const TIdListBuffer& pList) const
{
    return pList ? pf::IdSpan(*pList) : pf::IdSpan();
}

// Resolves if needed; a list is invalid exactly when resolution gives no buffer.
bool TKivItemIdList::IsInvalid() const
{
    return !Resolve();
}

// Answers without resolving, so it does no disk work.
bool TKivItemIdList::IsResolved() const
{
    std::lock_guard lock(fLock);
    return fState != TState::Unresolved;
}

// An invalid list and the empty list both answer 0.
int TKivItemIdList::Depth() const
{
    const TIdListBuffer list = Resolve();
    return list ? static_cast<int>(pf::IdSpan(*list).Depth()) : 0;
}

// Any depth other than 1 counts as absolute, including the empty list and invalid lists. A single
// element is absolute only when it is recognised as a special folder other than a plain
// file-system folder.
bool TKivItemIdList::IsAbsolute() const
{
    if (Depth() != 1)
        return true;
    const TKivShellFolder folder = SpecialFolder();
    return folder != TKivShellFolder::SF_FILESYSTEMFOLDER && folder != TKivShellFolder::SF_UNKNOWN;
}

// ---- list arithmetic ------------------------------------------------------------------------

IItemIdListPtr TKivItemIdList::Concat(const IItemIdListPtr& pOther) const
{
    // A null other returns this same list. If either side does not resolve, the result is the
    // shared invalid list.
    if (!pOther)
        return shared_from_this();
    const TIdListBuffer mine = Resolve();
    const TIdListBuffer theirs = pOther->WindowsPointer();
    if (!mine || !theirs)
        return InvalidItemIdList();
    return Create(pf::idl::Combine(pf::IdSpan(*mine), pf::IdSpan(*theirs)));
}

// The skip is clamped to depth minus one, so the last element always remains. For example, with 3
// elements, skipping 5 skips 2 and leaves the last one; an empty list skips nothing.
pf::IdSpan TKivItemIdList::GetElementNo(pf::IdSpan pList, int pElementsToSkip)
{
    if (pElementsToSkip < 0)
        throw EInvalidArgument(QStringLiteral("TKivItemIdList.GetStartItemIdList: The paramter "
                                              "pFragments must be greater or equal 0."));
    const std::size_t depth = pList.Depth();
    const std::size_t skip = std::min<std::size_t>(static_cast<std::size_t>(pElementsToSkip),
                                                   depth == 0 ? 0 : depth - 1);
    return pList.Skip(skip);
}

// Keeps the first pFragments elements of the resolved list as a new list; an invalid list gives
// the shared invalid list instead.
IItemIdListPtr TKivItemIdList::GetStartItemIdList(int pFragments) const
{
    if (pFragments < 0)
        throw EInvalidArgument(QStringLiteral("TKivItemIdList.GetStartItemIdList: The paramter "
                                              "pFragments must be greater or equal 0."));
    const TIdListBuffer list = Resolve();
    if (!list)
        return InvalidItemIdList();
    return Create(pf::idl::Prefix(pf::IdSpan(*list), static_cast<std::size_t>(pFragments)));
}

// An invalid list and the empty list both raise EWayfoldError, since neither has a parent.
IItemIdListPtr TKivItemIdList::GetParent() const
{
    const TIdListBuffer list = Resolve();
    if (!list)
        throw EWayfoldError(
            QStringLiteral("Could not get the parent ItemIdList for invalid ItemIdList: "), this);
    const pf::IdSpan span(*list);
    if (span.IsEmpty())
        throw EWayfoldError(QStringLiteral("Could not get the parent ItemIdList for: "), this);
    return Create(pf::idl::RemoveLast(span));
}

IItemIdListPtr TKivItemIdList::GetLastPart() const
{
    const TIdListBuffer list = Resolve();
    if (!list)
        return InvalidItemIdList();
    return Create(pf::idl::LastAsList(pf::IdSpan(*list)));
}

// ---- paths and names ------------------------------------------------------------------------

QString TKivItemIdList::Path() const
{
    QString stored;
    {
        // Once fPathFinal is set, the stored text is the answer and nothing is computed again.
        std::lock_guard lock(fLock);
        if (fPathFinal)
            return fPath;
        stored = fPath;
    }
    // A stored path is the answer unless it is the "not computed" marker or a text that is no
    // file-system path (a parsing name of a virtual item, a URL). Decided once: later calls are
    // a plain read.
    QString result = stored;
    // Simple lists and empty stored texts are not recomputed: an empty stored path stays empty and
    // becomes final.
    if (!stored.isEmpty() && !fIsSimple) {
        const bool hasDelimiter = std::any_of(stored.begin(), stored.end(), IsHostDelimiter);
        const bool recompute = !hasDelimiter || stored.contains(QLatin1String("::")) ||
                               stored.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
        if (recompute)
            result = ComputePath();
    }
    std::lock_guard lock(fLock);
    // The result is stored only if the path did not change while it was computed. A path set in
    // the meantime by SetStoredPath, SetFailed or Rename stays and is not marked final.
    if (fPath == stored) {
        fPath = result;
        fPathFinal = true;
    }
    return result;
}

// An unresolvable list falls back to its stored text, with the "-" marker turned into an empty
// string; otherwise the answer is whatever path the namespace gives for the bytes.
QString TKivItemIdList::ComputePath() const
{
    const TIdListBuffer list = Resolve();
    if (!list) {
        const QString stored = StoredPath();
        return stored == kNotComputed ? QString() : stored;
    }
    QString path;
    Pf().Namespace().GetPathFromIdList(pf::IdSpan(*list), path);
    return path;
}

QString TKivItemIdList::DisplayName(TItemIdListDisplayNameFormat pFormat) const
{
    using F = TItemIdListDisplayNameFormat;
    // A simple list answers its path formats from the stored text without resolving. Other
    // formats, or an unusable stored text, take the normal route.
    if (fIsSimple && (pFormat == F::dnfPath || pFormat == F::dnfPreferPhysical)) {
        QString stored = StoredPath();
        if (!stored.isEmpty() && stored != kNotComputed)
            return stored;
    }
    // A physical path when there is one, else the dnfPath display name.
    if (pFormat == F::dnfPreferPhysical) {
        const QString path = Path();
        return path.isEmpty() ? DisplayName(F::dnfPath) : path;
    }
    const TIdListBuffer list = Resolve();
    // Builds the name from the list's prefixes one element at a time. A prefix whose relative
    // parsing name is a folder class id keeps that id, other prefixes show their in-folder name,
    // and the parts are joined with "\". Each prefix is a new list, so this costs one list and one
    // or two name lookups per element.
    if (pFormat == F::dnfForExplorer) {
        if (!list)
            return {};
        const pf::IdSpan span(*list);
        QStringList parts;
        for (std::size_t depth = 1; depth <= span.Depth(); ++depth) {
            const IItemIdListPtr prefix = Create(pf::idl::Prefix(span, depth));
            const QString parsing = prefix->DisplayName(F::dnfRelativeParsing);
            parts << (IsFolderClassId(parsing) ? parsing : prefix->DisplayName(F::dnfInFolder));
        }
        return parts.join(u'\\');
    }
    QString name;
    if (list) {
        if (const pf::IShellItemPtr item = ShellItem()) {
            // A failure of the item leaves the name empty, which the fallback below handles.
            if (Failed(item->GetDisplayName(*DisplayNameSigdn(pFormat), name)))
                name.clear();
        }
        // A URL-like name with a lone trailing "/" ("ftp://host/") loses it.
        if (name.endsWith(u'/') && name.count(u'/') == 3)
            name.chop(1);
    }
    // With no name from the item, dnfPath falls back to Path and every other format falls back to
    // Name.
    if (name.isEmpty())
        return pFormat == F::dnfPath ? Path() : Name();
    // A physical path that comes back beginning with "{" is replaced by the dnfPath form.
    if (pFormat == F::dnfPhysicalPath && name.startsWith(u'{'))
        return DisplayName(F::dnfPath);
    return name;
}

// Prefers the item's file-system path, then Path. A drive root is returned whole and anything else
// as its last part, so "/docs/sub" gives "sub" and "/" stays "/".
QString TKivItemIdList::Name() const
{
    QString name;
    if (const pf::IShellItemPtr item = ShellItem()) {
        if (Failed(item->GetDisplayName(pf::sigdn::FILESYSPATH, name)))
            name.clear();
    }
    if (name.isEmpty())
        name = Path();
    return IsDriveRoot(name) ? name : FileNamePart(name);
}

// Falls back to the stored text only when it is longer than one character, so the "-" marker is
// never returned.
QString TKivItemIdList::DisplayPath() const
{
    QString path = DisplayName(TItemIdListDisplayNameFormat::dnfPreferPhysical);
    if (!path.isEmpty())
        return path;
    const QString stored = StoredPath();
    return stored.size() > 1 ? stored : QString();
}

// Two threads can both create an item; the one stored first is returned to both callers.
pf::IShellItemPtr TKivItemIdList::ShellItem() const
{
    {
        std::lock_guard lock(fLock);
        if (fShellItem)
            return fShellItem;
    }
    const TIdListBuffer list = Resolve();
    if (!list)
        return nullptr;
    pf::IShellItemPtr item;
    if (Failed(Pf().Namespace().CreateShellItem(pf::IdSpan(*list), item)))
        return nullptr;
    // Items here are safe to share between threads, so the first one made is kept whatever the
    // thread; Quick Access entries are made afresh each time (their targets change under them).
    std::lock_guard lock(fLock);
    // fSpecialFolder is read as it stands, so Quick Access is left uncached only when the list is
    // already known to be Quick Access.
    if (fSpecialFolder != TKivShellFolder::SF_QUICKACCESS && !fShellItem)
        fShellItem = item;
    return fShellItem ? fShellItem : item;
}

// ---- comparison -----------------------------------------------------------------------------

bool TKivItemIdList::HostIsCaseSensitive()
{
    // Posix-style host paths are compared case-sensitively, and any other style
    // case-insensitively.
    return Pf().FileSystem().Style() == pf::PathStyle::Posix;
}

// Examples: "/a/" equals "/a", and without case sensitivity "C:\Dir\" equals "c:\dir". Only one
// trailing delimiter goes, so "/a//" differs from "/a". "\" counts as a delimiter only in the
// case-insensitive mode.
bool TKivItemIdList::SamePath(const QString& pA, const QString& pB, bool pCaseSensitive)
{
    // One trailing delimiter off each side ("/" alone stays), compared without copies: this
    // runs for every display comparison of two lists.
    const auto isDelimiter = [pCaseSensitive](QChar pChar) {
        return pChar == u'/' || (!pCaseSensitive && pChar == u'\\');
    };
    const auto trimmed = [&](const QString& pPath) {
        QStringView view(pPath);
        if (view.size() > 1 && isDelimiter(view.back()))
            view.chop(1);
        return view;
    };
    const QStringView a = trimmed(pA);
    const QStringView b = trimmed(pB);
    if (a.size() != b.size())
        return false;
    if (pCaseSensitive)
        return a == b;
    // Only ASCII letters fold, as the platform's path comparison does.
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Lower-case ASCII letters are shifted to upper case by 32 before comparing; every other
        // character, accented letters included, must match exactly.
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

int TKivItemIdList::CompareTo(const IItemIdListPtr& pOther, TItemIdListComparison pMode) const
{
    // A null other gives -1.
    if (!pOther)
        return -1;
    // The path shortcut can only prove equality: equal paths give 0 at once, while different paths
    // fall through to the platform. Lists where either side is the desktop skip the shortcut.
    if (pMode == TItemIdListComparison::ilcDisplay &&
        !IsSpecialFolder(TKivShellFolder::SF_DESKTOP) &&
        !pOther->IsSpecialFolder(TKivShellFolder::SF_DESKTOP)) {
        const QString mine = Path();
        const QString theirs = pOther->Path();
        if (!mine.isEmpty() && !theirs.isEmpty() && SamePath(mine, theirs, HostIsCaseSensitive()))
            return 0;
    }
    const TKivItemIdList* other = AsKiv(pOther);
    // Reaching this point, a list of another implementation cannot be compared by bytes and gives
    // -1.
    if (!other)
        return -1;
    return CompareByPlatform(*other, pMode);
}

int TKivItemIdList::CompareByPlatform(const TKivItemIdList& pOther,
                                      TItemIdListComparison pMode) const
{
    const TIdListBuffer mine = Resolve();
    const TIdListBuffer theirs = pOther.Resolve();
    std::uint32_t hint = ShellCompareHint(pMode);
    // The Quick Access check applies only in display mode and only to two lists of exactly two
    // elements. When it switches the hint to canonical, the identity retry at the end is skipped.
    if (pMode == TItemIdListComparison::ilcDisplay && mine && theirs &&
        pf::IdSpan(*mine).Depth() == 2 && pf::IdSpan(*theirs).Depth() == 2) {
        // Pins of Quick Access name their targets: two pins are the same only when identical.
        if (const TIdListBuffer quick = TSpecialFolders::QuickAccessList()) {
            pf::INamespace& ns = Pf().Namespace();
            if (ns.FindChild(pf::IdSpan(*quick), pf::IdSpan(*mine)) &&
                ns.FindChild(pf::IdSpan(*quick), pf::IdSpan(*theirs)))
                hint = SICHINT_CANONICAL;
        }
    }
    // Null buffers order as follows: both null gives 0, only this one resolved gives 1, only the
    // other resolved gives -1.
    if (!mine || !theirs)
        return mine == theirs ? 0 : (mine ? 1 : -1);
    // The same bytes are the same item; only different bytes need the folders' judgement.
    if (*mine == *theirs)
        return 0;
    // Without a desktop folder nothing can compare the bytes, and the answer is -1.
    const pf::IShellFolderPtr desktop = Pf().Namespace().Desktop();
    if (!desktop)
        return -1;
    const auto order = [&](std::uint32_t pHint) {
        const pf::HResult result =
            desktop->CompareIDs(pHint, pf::IdSpan(*mine), pf::IdSpan(*theirs));
        // A failed call whose code reads 0 would look like "equal", so it is reported as -1
        // instead.
        if (Failed(result) && (pf::HResultCode(result) == 0))
            return -1;
        // The order is the low 16 bits of the code read as signed: a code of 0xFFFF gives -1, and
        // 1 gives 1.
        return static_cast<int>(static_cast<std::int16_t>(pf::HResultCode(result)));
    };
    const int byName = order(hint);
    // With a canonical hint, byName has already judged identity.
    if (byName != 0 || hint == SICHINT_CANONICAL)
        return byName;
    // Names that sort equal (by the column's rules, which may ignore case) are not yet the same
    // item: on a case-sensitive file system "a" and "A" are two files. Identity decides.
    return order(SICHINT_CANONICAL);
}

bool TKivItemIdList::Equals(const IItemIdListPtr& pOther, TItemIdListComparison pMode) const
{
    if (!pOther)
        return false;
    // The same object is equal to itself without any resolution.
    if (pOther.get() == this)
        return true;
    // Unlike in CompareTo, the path comparison here decides both ways: when both paths exist,
    // different paths give false without asking the platform.
    if (pMode == TItemIdListComparison::ilcDisplay &&
        !IsSpecialFolder(TKivShellFolder::SF_DESKTOP) &&
        !pOther->IsSpecialFolder(TKivShellFolder::SF_DESKTOP)) {
        const QString mine = Path();
        const QString theirs = pOther->Path();
        if (!mine.isEmpty() && !theirs.isEmpty())
            return SamePath(mine, theirs, HostIsCaseSensitive());
    }
    // In exact mode, different depths rule out equality before any platform comparison.
    if (pMode == TItemIdListComparison::ilcExact && Depth() != pOther->Depth())
        return false;
    return CompareTo(pOther, pMode) == 0;
}

bool TKivItemIdList::IsParentOf(const IItemIdListPtr& pChild, bool pAcceptsEquals,
                                TItemIdListComparison pMode) const
{
    if (!pChild)
        return false;
    const TIdListBuffer mine = Resolve();
    const TIdListBuffer theirs = pChild->WindowsPointer();
    // Identity comes first. When this list is an ancestor-or-self of the child, IsBelow's answer
    // stands, even a false one, and no path comparison follows.
    if (mine && theirs) {
        if (const std::optional<bool> below = IsBelow(*mine, *theirs, pAcceptsEquals))
            return *below;
    }
    // Exact mode accepts only the identity answer; other modes go on to compare paths.
    if (pMode == TItemIdListComparison::ilcExact)
        return false;
    const QString mine_ = Path();
    const QString theirs_ = pChild->Path();
    if (mine_.isEmpty() || theirs_.isEmpty())
        return false;
    const bool caseSensitive = HostIsCaseSensitive();
    // Equal paths answer pAcceptsEquals.
    if (SamePath(mine_, theirs_, caseSensitive))
        return pAcceptsEquals;
    // The parent path plus one delimiter must begin the child's path. With "/" as the delimiter,
    // "/docs" gives "/docs/", which matches "/docs/sub" but not "/docsx". For the root, where the
    // joined text would be "//", "/" is used.
    const QString parent =
        TPathUtils::ExcludeTrailingPathDelimiter(mine_) + TPathUtils::Delimiter(kHostPathStyle);
    const QString prefix = parent == QLatin1String("//") ? QStringLiteral("/") : parent;
    return theirs_.startsWith(prefix, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool TKivItemIdList::IsParentOf(TKivShellFolder pFolder, const IItemIdListPtr& pChild,
                                bool pAcceptsEquals)
{
    // Unknown and invalid folders are parents of nothing.
    if (pFolder == TKivShellFolder::SF_UNKNOWN || pFolder == TKivShellFolder::SF_INVALID || !pChild)
        return false;
    if (pFolder == TKivShellFolder::SF_QUICKACCESS) {
        // Not in the cache of lists (its content changes); its place is.
        const TIdListBuffer quick = TSpecialFolders::QuickAccessList();
        const TIdListBuffer child = pChild->WindowsPointer();
        if (!quick || !child)
            return false;
        return IsBelow(*quick, *child, pAcceptsEquals).value_or(false);
    }
    // Other special folders use their cached list and exact comparison only, so the path fallback
    // never applies to them.
    const IItemIdListPtr special = CreateForSpecialFolder(pFolder, true);
    if (!special || special->IsInvalid())
        return false;
    return special->IsParentOf(pChild, pAcceptsEquals, TItemIdListComparison::ilcExact);
}

bool TKivItemIdList::IsNetworkPidl(const IItemIdListPtr& pList)
{
    // Equality is accepted, so SF_NETWORK itself counts as a network list.
    return IsParentOf(TKivShellFolder::SF_NETWORK, pList, true);
}

// ---- special folders ------------------------------------------------------------------------

TKivShellFolder TKivItemIdList::SpecialFolder() const
{
    {
        std::lock_guard lock(fLock);
        // SF_INVALID means "not looked up yet". Any other value, SF_UNKNOWN included, is the
        // remembered answer, so Identify runs once per list unless two threads race, in which case
        // the later store wins.
        if (fSpecialFolder != TKivShellFolder::SF_INVALID)
            return fSpecialFolder;
    }
    const TKivShellFolder found = TSpecialFolders::Identify(*this);
    SetSpecialFolderValue(found);
    return found;
}

bool TKivItemIdList::IsSpecialFolder(TKivShellFolder pFolder) const
{
    // The desktop is recognised only from bytes already in hand, namely a buffer that begins with
    // two zero bytes; an unresolved list answers false.
    if (pFolder == TKivShellFolder::SF_DESKTOP) {
        // Without resolving: only a list already known to be the empty one is the desktop.
        std::lock_guard lock(fLock);
        return fList && fList->size() >= 2 && (*fList)[0] == 0 && (*fList)[1] == 0;
    }
    TKivShellFolder known;
    {
        std::lock_guard lock(fLock);
        known = fSpecialFolder;
    }
    // A remembered special folder answers for every other kind without further work.
    if (known != TKivShellFolder::SF_INVALID)
        return known == pFolder;
    // Otherwise this list is compared in display mode with the cached list of that folder. Only a
    // match is remembered; a mismatch leaves the special folder unknown for the next question.
    const IItemIdListPtr special = CreateForSpecialFolder(pFolder, true);
    if (!special || special->IsInvalid())
        return false;
    if (CompareTo(special, TItemIdListComparison::ilcDisplay) != 0)
        return false;
    SetSpecialFolderValue(pFolder);
    return true;
}

// ---- attributes -----------------------------------------------------------------------------

bool TKivItemIdList::ComputedBrowsable() const
{
    // Only valid folders can be browsable.
    if (IsInvalid() || !IsFolder())
        return false;
    const IItemIdListPtr self = shared_from_this();
    // Equality is not accepted, so SF_BITBUCKET itself stays browsable, and so does any list under
    // SF_CONTROLS except at depth 3.
    if (IsParentOf(TKivShellFolder::SF_BITBUCKET, self, false))
        return false;
    // The applets of Control Panel's categories open windows of their own.
    return !(Depth() == 3 && IsParentOf(TKivShellFolder::SF_CONTROLS, self, false));
}

bool TKivItemIdList::QuickFileSystemCheck() const
{
    // Uses only the stored text, so no resolution is needed. A text of one character or less, or
    // the "-" marker, gives false.
    const QString stored = StoredPath();
    if (stored.size() <= 1 || stored == kNotComputed)
        return false;
    pf::IFileSystem& fs = Pf().FileSystem();
    // A path on a network mount is never touched here: the mount may hang. The item's own
    // attributes (from its snapshot) answer instead.
    if (fs.GetDriveType(stored) == pf::DriveType::Remote)
        return false;
    // A local path answers true when its attributes can be read.
    return fs.GetFileAttributes(stored) != pf::fileattr::INVALID;
}

// True when any requested bit holds, not all of them. For example, FOLDER|FILESYSTEM on an
// existing local path is true from the quick check alone. BROWSABLE is computed here and never
// asked of the item, and a mask of BROWSABLE alone that is not computed gives false.
bool TKivItemIdList::HasAttributes(std::uint32_t pMask) const
{
    std::uint32_t mask = pMask;
    if (mask & pf::sfgao::BROWSABLE) {
        if (ComputedBrowsable())
            return true;
        mask &= ~pf::sfgao::BROWSABLE;
        if (mask == 0)
            return false;
    }
    if ((mask & pf::sfgao::FILESYSTEM) && QuickFileSystemCheck())
        return true;
    const pf::IShellItemPtr item = ShellItem();
    if (!item)
        return false;
    std::uint32_t attributes = 0;
    // Only the remaining bits are asked of the item.
    return Succeeded(item->GetAttributes(mask, attributes)) && (attributes & mask) != 0;
}

bool TKivItemIdList::IsFolder() const
{
    return HasAttributes(pf::sfgao::FOLDER);
}

bool TKivItemIdList::IsSlow() const
{
    if (IsInvalid())
        return false;
    const IItemIdListPtr self = shared_from_this();
    // Lists strictly below SF_NETWORK count as slow only down to depth 2; deeper lists depend on
    // the checks that follow.
    if (Depth() <= 2 && IsParentOf(TKivShellFolder::SF_NETWORK, self, false))
        return true;
    // Anything at any depth below SF_NETHOOD is slow.
    if (IsParentOf(TKivShellFolder::SF_NETHOOD, self, false))
        return true;
    // Every place on a network mount is slow here, not only its root: mounts are folders of
    // the one tree, so a listing anywhere below one may block on the network. Read from the
    // mount table, without touching the mount.
    const QString path = Path();
    return !path.isEmpty() && Pf().FileSystem().GetDriveType(path) == pf::DriveType::Remote;
}

IItemIdListPtr TKivItemIdList::LinkTarget() const
{
    IItemIdListPtr self = shared_from_this();
    // For Quick Access entries on that profile, the target is parsed from the display path instead
    // of being read as a link.
    if (Pf().Info().Profile().Win10OrLater && Depth() > 0 &&
        IsParentOf(TKivShellFolder::SF_QUICKACCESS, self, false))
        return Parse(DisplayPath());
    // Non-links, and links that cannot be read or have an empty target, return this same list.
    if (!HasAttributes(pf::sfgao::LINK))
        return self;
    // Links here are symbolic links: a relative target is relative to the link's folder.
    const QString path = Path();
    QString target;
    if (path.isEmpty() || Failed(Pf().FileSystem().ReadLink(path, target)) || target.isEmpty())
        return self;
    // A relative target is joined to the link's directory: a link "/docs/l" with target "../x"
    // gives "/docs/../x", which RemoveRelativeParts turns into "/x".
    if (!TPathUtils::IsRooted(target))
        target = TPathUtils::Combine(DirectoryPart(path), target);
    const IItemIdListPtr resolved = Parse(TPathUtils::RemoveRelativeParts(target));
    // A target that does not resolve gives the link itself rather than an invalid list.
    return resolved && !resolved->IsInvalid() ? resolved : self;
}

bool TKivItemIdList::Reload() const
{
    // fPidlLock keeps Reload and Rename from replacing the buffer at the same time.
    std::lock_guard reloadLock(fPidlLock);
    if (IsInvalid())
        return false;
    const pf::IShellItemPtr item = ShellItem();
    if (!item)
        return false;
    const pf::HResult result = item->Update();
    // An item that cannot update counts as success and leaves the buffer as it is.
    if (result == pf::E_NOINTERFACE)
        return true;
    if (Failed(result))
        return false;
    pf::IdListBytes bytes;
    if (Failed(item->GetIdList(bytes)))
        return false;
    // Only the buffer is replaced; the stored path, special folder and shell item stay as they
    // were.
    std::lock_guard lock(fLock);
    fList = std::make_shared<const pf::IdListBytes>(std::move(bytes));
    fState = TState::Resolved;
    return true;
}

// ---- properties -----------------------------------------------------------------------------

TShellPropertyValue TKivItemIdList::GetPropertyValue(const TShellColumnId& pColumn) const
{
    TShellPropertyValue value;
    const pf::IShellItemPtr item = ShellItem();
    // Without a shell item or a readable property, the value stays default.
    if (!item)
        return value;
    pf::PropVariant variant;
    const pf::PropertyKey key{ToGuid(pColumn.Column.FormatId), pColumn.Column.PropertyId};
    if (Succeeded(item->GetProperty(key, variant)))
        value.FPropertyVariant = ToVariant(variant);
    return value;
}

QString TKivItemIdList::GetShellInformation(const std::vector<TShellColumnId>& pColumns,
                                            int pLastIndex, bool pFirstOnly) const
{
    QStringList texts;
    // The last index is clamped to the vector: with 3 columns and pLastIndex 5, indexes 0 to 2 are
    // read. With no columns, last is -1 and no shell item is made.
    const int last = std::min<int>(pLastIndex, static_cast<int>(pColumns.size()) - 1);
    const pf::IShellItemPtr item = last >= 0 ? ShellItem() : nullptr;
    for (int i = 0; item && i <= last; ++i) {
        const TShellColumnId& column = pColumns[static_cast<std::size_t>(i)];
        const pf::PropertyKey key{ToGuid(column.Column.FormatId), column.Column.PropertyId};
        pf::PropVariant value;
        // Columns that cannot be read, or that format to an empty text, are skipped. With
        // pFirstOnly the answer is the first non-empty text; otherwise the texts are joined by
        // CRLF.
        if (Failed(item->GetProperty(key, value)))
            continue;
        // As a details view shows it: sizes in whole kilobytes.
        const QString text = pf::PropertySystem::FormatForDisplay(
            key, value,
            pf::pdff::NOAUTOREADINGORDER | (key == pf::pkey::Size ? pf::pdff::ALWAYSKB : 0u));
        if (text.isEmpty())
            continue;
        if (pFirstOnly)
            return text;
        texts << text;
    }
    return texts.join(QStringLiteral("\r\n"));
}

// Every call raises EWayfoldError with E_NOINTERFACE.
void TKivItemIdList::SetPropertyValue(const TShellColumnId&, const TShellPropertyValue&) const
{
    // No property store for writing is offered by the platform here.
    throw EWayfoldError(pf::E_NOINTERFACE, this);
}

// ---- operations on the item -----------------------------------------------------------------

IItemIdListPtr TKivItemIdList::CreateNewFolder(const QString& pName) const
{
    // An empty name takes the platform's localized default, or "New Folder" when none loads.
    const QString name =
        pName.isEmpty() ? PlatformText({30320, 30396}, QStringLiteral("New Folder")) : pName;
    const QString parentPath = Path();
    // Each attribute is asked separately because HasAttributes answers true when any bit of its
    // mask holds.
    const bool writable = !parentPath.isEmpty() && HasAttributes(pf::sfgao::FOLDER) &&
                          HasAttributes(pf::sfgao::FILESYSTEM) && HasAttributes(pf::sfgao::STORAGE);
    if (!writable)
        throw EWayfoldError(
            PlatformText({6437}, QStringLiteral("The folder could not be created here.")), this);
    pf::IFileSystem& fs = Pf().FileSystem();
    QString candidate = name;
    pf::HResult result = pf::E_FAIL;
    // Tries the plain name, then "name (1)", "name (2)" and so on: if "New Folder" and "New Folder
    // (1)" exist, "New Folder (2)" is made. Only an "already exists" error moves on, and any other
    // error ends the loop at once. The last name tried is "name (9998)".
    for (int number = 1; number <= kMaxNewFolderNumber; ++number) {
        result = fs.CreateDirectory(TPathUtils::Combine(parentPath, candidate));
        const auto code = pf::HResultCode(result);
        if (!Failed(result) ||
            (code != pf::win32::ERROR_ALREADY_EXISTS && code != pf::win32::ERROR_FILE_EXISTS))
            break;
        candidate = name + QStringLiteral(" (%1)").arg(number);
    }
    // If every attempt failed, or another error ended the loop, the answer is the invalid list.
    if (Failed(result))
        return InvalidItemIdList();
    const TIdListBuffer list = Resolve();
    pf::IShellFolderPtr folder;
    // The new folder's list is built by parsing its name inside this folder.
    if (!list || Failed(Pf().Namespace().BindToFolder(pf::IdSpan(*list), folder)) || !folder)
        return InvalidItemIdList();
    pf::IdListBytes child;
    if (Failed(folder->ParseDisplayName(nullptr, nullptr, candidate, child, nullptr)))
        return InvalidItemIdList();
    return Create(folder, pf::IdSpan(child));
}

IItemIdListPtr TKivItemIdList::Rename(const QString& pNewName, pf::WindowRef pWindow,
                                      bool pUpdatePidl) const
{
    // The attribute check comes before the lock and before resolution, so an item that cannot be
    // renamed raises at once.
    if (!HasAttributes(pf::sfgao::CANRENAME))
        throw EWayfoldError(QStringLiteral("Element cannot be renamed"), this);
    std::lock_guard reloadLock(fPidlLock);
    const TIdListBuffer list = Resolve();
    if (!list)
        throw EWayfoldError(QStringLiteral("Element cannot be renamed"), this);
    pf::IShellFolderPtr parent;
    pf::IdListBytes last;
    // BindToParent yields the parent folder and the last element, which is what SetNameOf works
    // on.
    EWayfoldError::Check(Pf().Namespace().BindToParent(pf::IdSpan(*list), parent, last));
    pf::IdListBytes newItem;
    // File names have no hidden extensions here, so the new name is always the parsing name.
    EWayfoldError::Check(parent->SetNameOf(pWindow, pf::IdSpan(last), pNewName,
                                           pf::shgdn::INFOLDER | pf::shgdn::FORPARSING, &newItem));
    // The renamed list is this list's parent part followed by the element SetNameOf returned.
    auto renamed = std::make_shared<const pf::IdListBytes>(
        pf::idl::Combine(pf::IdSpan(pf::idl::RemoveLast(pf::IdSpan(*list))), pf::IdSpan(newItem)));
    // With pUpdatePidl, this list follows the rename: its derived state is cleared, and the "-"
    // marker makes Path compute the new path from the bytes.
    if (pUpdatePidl) {
        std::lock_guard lock(fLock);
        fList = renamed;
        fState = TState::Resolved;
        fSpecialFolder = TKivShellFolder::SF_INVALID;
        fPath = kNotComputed;
        fPathFinal = false;
        fShellItem.reset();
    }
    // iloForeignOwned skips the copy made for iloCopyMemory, so with pUpdatePidl the returned list
    // shares its buffer with this one.
    return Create(renamed, TItemIdListOwnership::iloForeignOwned);
}

void TKivItemIdList::OpenCommandPrompt() const
{
    QString directory;
    // A folder opens in itself and a file in its parent; a non-folder of depth 0 ends with no
    // directory and raises.
    if (IsFolder()) {
        directory = Path();
    } else if (Depth() > 0) {
        directory = GetParent()->Path();
    }
    if (directory.isEmpty())
        throw EWayfoldError(
            QStringLiteral("Only for file system objects a command promnpt can be opened."), this);
    pf::IExec* exec = Pf().Exec();
    if (!exec)
        throw EWayfoldError(pf::E_NOINTERFACE, this);
    // The user's terminal ($TERMINAL, which may carry arguments of its own), else the system's
    // choice. Started directly with an argument list: the folder's name never reaches a shell.
    QStringList candidates;
    const QString variable = QStringLiteral("%TERMINAL%");
    const QString fromEnvironment = Pf().FileSystem().ExpandEnvironmentStrings(variable).trimmed();
    // An unset variable comes back unexpanded and equal to the pattern, so it adds no candidate.
    if (!fromEnvironment.isEmpty() && fromEnvironment != variable)
        candidates << fromEnvironment;
    candidates << QStringLiteral("x-terminal-emulator");
    pf::HResult result = pf::E_FAIL;
    for (const QString& candidate : candidates) {
        // The text is split on spaces, so "term -e" starts "term" with the argument "-e". The text
        // is trimmed and non-empty, so there is always a first word.
        QStringList words = candidate.split(u' ', Qt::SkipEmptyParts);
        const QString program = words.takeFirst();
        result = exec->StartDetached(program, words, directory);
        if (Succeeded(result))
            return;
    }
    // After the last candidate fails, its error is raised with the directory.
    EWayfoldError::Check(result, directory);
}

void TKivItemIdList::DeleteNoUndo() const
{
    // GetParent raises for an invalid or empty list before anything is deleted.
    const IItemIdListPtr parent = GetParent();
    const QString parentPath = parent->Path();
    const QString path = Path();
    if (parentPath.isEmpty() || path.isEmpty())
        throw EWayfoldError(static_cast<pf::HResult>(pf::win32::ERROR_NOT_SUPPORTED), this);
    // remove is a std::function so that the lambda can call itself for each entry of a folder.
    pf::IFileSystem& fs = Pf().FileSystem();
    // Removes the entry and, for a real folder, everything in it; a symbolic link is removed
    // itself, never followed.
    std::function<pf::HResult(const QString&)> remove = [&](const QString& pPath) {
        pf::FindData data;
        pf::HResult result = fs.GetFindData(pPath, data);
        if (Failed(result))
            return result;
        // A directory that is also a reparse point is handled as a single entry and not descended
        // into.
        const bool folder = (data.Attributes & pf::fileattr::DIRECTORY) &&
                            !(data.Attributes & pf::fileattr::REPARSE_POINT);
        if (!folder)
            return fs.DeleteFile(pPath);
        std::unique_ptr<pf::IFindHandle> handle;
        result = fs.FindFirst(pPath, handle);
        if (Failed(result))
            return result;
        pf::FindData entry;
        // Entries are removed while Next answers S_OK; any other success ends the listing, and a
        // failure is returned.
        while ((result = handle->Next(entry)) == pf::S_OK) {
            // The first failing entry stops the whole removal, and entries already removed stay
            // removed.
            const pf::HResult inner = remove(TPathUtils::Combine(pPath, entry.Name));
            if (Failed(inner))
                return inner;
        }
        // The listing is closed before the folder itself is removed.
        handle.reset();
        return Failed(result) ? result : fs.RemoveDirectory(pPath);
    };
    EWayfoldError::Check(remove(path), path);
}

void TKivItemIdList::InvokeCommand(const TShellCommand& pCommand) const
{
    // An item that does not resolve raises "file not found" with its stored text.
    if (IsInvalid())
        throw EWayfoldError(static_cast<pf::HResult>(pf::win32::ERROR_FILE_NOT_FOUND),
                            StoredPath());
    // Unavailable verbs are turned away before any of the cases below run.
    RejectUnavailableVerb(pCommand);
    switch (pCommand.Command()) {
    case TShellAction::saRename:
        throw ENotSupportedException(QStringLiteral("saRename not supported. Use Rename instead."));
    case TShellAction::saBdeUnlock:
        throw ENotSupportedException(
            QStringLiteral("Unlocking an encrypted drive is not available here."));
    case TShellAction::saCopyPath:
        PutTextOnClipboard(DisplayPath());
        return;
    case TShellAction::saCopy:
    case TShellAction::saCut:
        // Copy and cut with a destination are not clipboard actions; they fall through to the
        // context-menu verb.
        if (pCommand.Destination.isEmpty()) {
            // shared_from_this gives a pointer to const here, so it is cast to the vector's
            // element type.
            PutItemsOnClipboard({std::const_pointer_cast<TKivItemIdList>(shared_from_this())},
                                pCommand.Command() == TShellAction::saCut);
            return;
        }
        break;
    case TShellAction::saCreateNewFolder:
        CreateNewFolder(pCommand.Destination);
        return;
    case TShellAction::saOpenCommandPrompt:
        OpenCommandPrompt();
        return;
    case TShellAction::saDeleteNoUndo:
        DeleteNoUndo();
        return;
    // Lists of depth 1 and drive roots open themselves.
    case TShellAction::saExplore:
        // Opens the folder holding the item (the item's own folder for a root).
        if (Depth() > 1 && !IsDriveRoot(Path()))
            GetParent()->InvokeCommand(TShellCommand(TShellAction::saOpen));
        else
            InvokeCommand(TShellCommand(TShellAction::saOpen));
        return;
    default:
        break;
    }
    // Everything else is a verb of the item's context menu, which its parent folder makes.
    const TIdListBuffer list = Resolve();
    if (!list)
        throw EWayfoldError(static_cast<pf::HResult>(pf::win32::ERROR_FILE_NOT_FOUND),
                            StoredPath());
    pf::IShellFolderPtr parent;
    pf::IdListBytes last;
    // The menu is asked of the parent folder for the one last element; a failure to bind raises
    // with the display path.
    EWayfoldError::Check(Pf().Namespace().BindToParent(pf::IdSpan(*list), parent, last),
                         DisplayPath());
    pf::IContextMenuPtr menu;
    const pf::IdSpan items[] = {pf::IdSpan(last)};
    EWayfoldError::Check(parent->GetContextMenu(nullptr, items, menu), DisplayPath());
    // A folder that reports success but gives no menu raises E_NOINTERFACE.
    if (!menu)
        throw EWayfoldError(pf::E_NOINTERFACE, DisplayPath());
    // What starts runs where the command says; a file in its own folder.
    QString directory;
    const TShellAction action = pCommand.Command();
    // Only open and default set a directory: a file runs in its own folder, and a folder or an
    // item without a path takes pCommand.Destination. Other verbs get an empty directory.
    if (action == TShellAction::saDefault || action == TShellAction::saOpen) {
        const QString path = Path();
        directory = !path.isEmpty() && !IsFolder() ? DirectoryPart(path) : pCommand.Destination;
    }
    // The display path is passed as a function, so it is computed only when InvokeMenuCommand
    // needs it.
    InvokeMenuCommand(*menu, pCommand, directory, [this] { return DisplayPath(); });
}

// ---- debug ----------------------------------------------------------------------------------

QString TKivItemIdList::GetInfo(TItemIdListInfoLevel pLevel) const
{
    // Reads a snapshot under the lock and never resolves, so the report shows the state as it is,
    // including "Not Resolved yet".
    QString path;
    TKivShellFolder folder;
    TState state;
    TIdListBuffer list;
    {
        std::lock_guard lock(fLock);
        path = fPath;
        folder = fSpecialFolder;
        state = fState;
        list = fList;
    }
    QString info = QStringLiteral("FPath: ") + path + QStringLiteral(", fSpecialFolder: ") +
                   KivShellFolderName(folder) + QStringLiteral(", ");
    info += state == TState::Unresolved ? QStringLiteral("Not Resolved yet")
            : list                      ? QStringLiteral("Valid")
                                        : QStringLiteral("Invalid");
    // Only a verbose report on a list with bytes adds the depth and names.
    if (pLevel != TItemIdListInfoLevel::Verbose || !list)
        return info;
    try {
        const pf::IdSpan span(*list);
        info += QStringLiteral(", Depth: ") + QString::number(span.Depth()) + QStringLiteral(", ");
        QStringList names;
        // Names run from depth 0, the empty prefix, to the full list, so a list of 2 elements
        // gives three names joined by "\".
        for (std::size_t depth = 0; depth <= span.Depth(); ++depth)
            names << Create(pf::idl::Prefix(span, depth))
                         ->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
        info += names.join(u'\\');
    } catch (const std::exception& error) {
        // An exception while collecting names is appended to the report instead of escaping.
        info += QStringLiteral("Collecting information caused an error: ") +
                QString::fromUtf8(error.what());
    }
    return info;
}

} // namespace kiv
