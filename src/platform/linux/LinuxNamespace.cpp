/*
 * Maps absolute id lists of the namespace to Linux file system paths and back, and hands out shell
 * items and folders bound to those lists. A path is parsed by finding the visible mount that
 * contains it, then building a list of a This PC class item, a mount item and the components below
 * the mount. Resolve turns a list into a TLocation, whose place, path and library flag most
 * methods here check. Shell items keep only a copy of their list under a mutex and bind to the
 * parent folder again on every query, so Update can swap the list while other calls work on
 * snapshots.
 */
#include "LinuxNamespace.h"

#include "Errno.h"
#include "Handles.h"
#include "LinuxFolder_p.h"
#include "LinuxItems.h"
#include "LinuxLinks.h"
#include "LinuxSearch.h"
#include "LinuxSettings.h"
#include "LinuxTrash.h"
#include "MountTable.h"
#include "XdgDirs.h"
#include "core/platform/FileNames.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/ShellConstants.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_set>

namespace kiv::pf::lnx {
namespace {

// Gives false and an empty string unless the list resolves to a plain file system path; otherwise
// the byte path is decoded to a QString.
bool PathName(IdSpan pAbsolute, QString& pPath)
{
    std::string path;
    const bool found = PathOfIdList(pAbsolute, path);
    pPath = found ? DecodeFileName(path) : QString();
    return found;
}

// An item of the namespace; holds only its list, so it may outlive the platform object.
class TLinuxShellItem final : public IShellItem
{
public:
    explicit TLinuxShellItem(IdListBytes pAbsolute)
        : fAbsolute(std::move(pAbsolute))
    {
    }

    HResult GetIdList(IdListBytes& pList) override
    {
        std::lock_guard lock(fLock);
        pList = fAbsolute;
        return S_OK;
    }

    // A file system path form is answered directly from the path. The empty list is the desktop
    // root, and every other list is named by its parent folder from its last item.
    HResult GetDisplayName(std::uint32_t pForm, QString& pName) override
    {
        const IdListBytes absolute = Absolute();
        pName.clear();
        if (pForm == sigdn::FILESYSPATH)
            return PathName(IdSpan(absolute), pName) ? S_OK : E_INVALIDARG;
        if (IdSpan(absolute).IsEmpty()) {
            // Parsing forms other than address bar forms give the desktop directory's path; every
            // other form gives the fixed name.
            if (pForm & shgdn::FORPARSING && !(pForm & shgdn::FORADDRESSBAR))
                PathName(IdSpan(absolute), pName);
            else
                pName = QStringLiteral("Desktop");
            return S_OK;
        }
        IShellFolderPtr parent;
        IdListBytes last;
        if (HResult result = BindParent(IdSpan(absolute), parent, last); Failed(result))
            return result;
        // Only the low 16 bits of the form are passed on to the parent folder.
        return parent->GetDisplayNameOf(IdSpan(last), pForm & 0xFFFFu, pName);
    }

    HResult GetAttributes(std::uint32_t pMask, std::uint32_t& pAttributes) override
    {
        const IdListBytes absolute = Absolute();
        // The desktop root has no parent to ask, so it reports a fixed set of attributes masked by
        // the request.
        if (IdSpan(absolute).IsEmpty()) {
            using namespace sfgao;
            pAttributes =
                pMask & (FOLDER | FILESYSANCESTOR | STORAGEANCESTOR | HASSUBFOLDER | DROPTARGET);
        } else {
            IShellFolderPtr parent;
            IdListBytes last;
            if (HResult result = BindParent(IdSpan(absolute), parent, last); Failed(result))
                return result;
            pAttributes = pMask;
            const IdSpan items[] = {IdSpan(last)};
            if (HResult result = parent->GetAttributesOf(items, pAttributes); Failed(result))
                return result;
        }
        // S_FALSE means at least one requested attribute bit is not set.
        return pAttributes == pMask ? S_OK : S_FALSE;
    }

    HResult Compare(IShellItem& pOther, std::uint32_t pHint, int& pOrder) override
    {
        IdListBytes other;
        if (HResult result = pOther.GetIdList(other); Failed(result))
            return result;
        // A temporary root folder compares the two full absolute lists.
        const HResult result = TLinuxFolder(TLocation{}, idl::Empty())
                                   .CompareIDs(pHint, IdSpan(Absolute()), IdSpan(other));
        if (Failed(result))
            return result;
        // The code part of the result carries the order; the cast to int16_t restores its sign, so
        // a code of 0xFFFF gives -1.
        pOrder = static_cast<std::int16_t>(HResultCode(result));
        return pOrder == 0 ? S_OK : S_FALSE;
    }

    // Rebuilds the last item from the current state on disk, so stored details such as size or
    // time are refreshed. The desktop root, undecodable items and items that are neither trash
    // entries nor file system items stay unchanged.
    HResult Update() override
    {
        const IdListBytes absolute = Absolute();
        TLocation location;
        // Resolving first makes a list that no longer resolves fail with that error before
        // anything is replaced.
        if (HResult result = Resolve(IdSpan(absolute), location); Failed(result))
            return result;
        const IdSpan span(absolute);
        TItem last;
        if (span.IsEmpty() || !DecodeItem(span.Last(), last))
            return S_OK;
        if (last.Kind == kind::TrashEntry) {
            IdListBytes fresh;
            if (HResult result =
                    MakeTrashEntry(std::string(last.TrashDir), std::string(last.Text), fresh);
                Failed(result))
                return result;
            std::lock_guard lock(fLock);
            fAbsolute = idl::Combine(IdSpan(idl::RemoveLast(span)), IdSpan(fresh));
            return S_OK;
        }
        if (!last.IsFileSystem())
            return S_OK;
        TLocation parent;
        parent.Place = TPlace::FileSystem;
        // The parent path is the full path with the last item's text cut off; for example,
        // "/home/a/b.txt" with the text "b.txt" gives "/home/a/".
        parent.Path = location.Path.substr(0, location.Path.size() - last.Text.size());
        parent.ReadOnly = location.ReadOnly;
        IdListBytes fresh;
        if (HResult result = ParseRelative(parent, std::string(last.Text), false, false, fresh);
            Failed(result))
            return result;
        std::lock_guard lock(fLock);
        fAbsolute = idl::Combine(IdSpan(idl::RemoveLast(span)), IdSpan(fresh));
        return S_OK;
    }

    HResult GetProperty(const PropertyKey& pKey, PropVariant& pValue) override
    {
        pValue = std::monostate{};
        const IdListBytes absolute = Absolute();
        if (IdSpan(absolute).IsEmpty())
            return S_OK;
        IShellFolderPtr parent;
        IdListBytes last;
        if (HResult result = BindParent(IdSpan(absolute), parent, last); Failed(result))
            return result;
        // Property lookup needs the parent's IShellFolder2 interface; without it the call fails
        // with E_NOINTERFACE and the value stays empty.
        IShellFolder2* columns = parent->AsFolder2();
        return columns ? columns->GetDetailsEx(IdSpan(last), pKey, pValue) : E_NOINTERFACE;
    }

private:
    // Returns a copy so folder calls run without holding the lock and see one consistent list even
    // if Update runs meanwhile.
    IdListBytes Absolute()
    {
        std::lock_guard lock(fLock);
        return fAbsolute;
    }

    std::mutex fLock;
    IdListBytes fAbsolute; // guarded by fLock (Update replaces the snapshot)
};

} // namespace

// -------------------------------------------------------------------------------------------------

IdListBytes ThisPcList()
{
    return idl::FromItem(MakeClassItem(clsid::ThisPC, kOrderThisPC));
}

// Requires an absolute path. Components normalises it; the root alone gives "/". For "/mnt/usb/x"
// on a mount at "/mnt/usb", the list is This PC, the mount item, then "x". This works because skip
// is the mount path's two components.
HResult ParseAbsolutePath(const std::string& pPath, IdListBytes& pList, bool pSimple,
                          bool pLastIsFolder)
{
    if (pPath.empty() || pPath[0] != '/')
        return E_INVALIDARG;
    const auto parts = Components(pPath);
    std::string normal;
    for (const std::string& part : parts)
        normal += '/' + part;
    if (normal.empty())
        normal = "/";
    const auto mounts = SharedVisibleMounts();
    // A path on no visible mount fails with ERROR_PATH_NOT_FOUND.
    const TMount* mount = MountContaining(*mounts, normal, true);
    if (!mount)
        return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
    pList = idl::Append(IdSpan(ThisPcList()),
                        MakeMountItem(mount->Path, MountFlags(*mount), MountLabel(*mount)));
    const std::size_t skip = Components(mount->Path).size();
    const std::vector<std::string> below(parts.begin() + static_cast<std::ptrdiff_t>(skip),
                                         parts.end());
    return AppendComponents(mount->Path, below, mount->ReadOnly, pSimple, pLastIsFolder, pList);
}

bool PathOfIdList(IdSpan pAbsolute, std::string& pPath)
{
    pPath.clear();
    // The empty list is the desktop, which maps to the XDG desktop directory.
    if (pAbsolute.IsEmpty()) {
        pPath = TXdgDirs::Load().Desktop;
        return true;
    }
    TLocation location;
    // Libraries and places outside the file system have no single path, so they give false.
    if (Failed(Resolve(pAbsolute, location)) || location.Place != TPlace::FileSystem ||
        location.IsLibrary)
        return false;
    pPath = location.Path;
    return true;
}

IShellFolderPtr TLinuxNamespace::Desktop()
{
    // call_once creates the root folder at most once even with concurrent callers, so every call
    // returns the same shared folder.
    std::call_once(fDesktopOnce, [this] {
        fDesktop = std::make_shared<TLinuxFolder>(TLocation{}, idl::Empty());
    });
    return fDesktop;
}

HResult TLinuxNamespace::CreateShellItem(IdSpan pAbsolute, IShellItemPtr& pItem)
{
    TLocation location;
    // The list must resolve before an item is made; the item then holds its own copy of the bytes.
    if (HResult result = Resolve(pAbsolute, location); Failed(result))
        return result;
    pItem = std::make_shared<TLinuxShellItem>(pAbsolute.ToBytes());
    return S_OK;
}

bool TLinuxNamespace::GetPathFromIdList(IdSpan pAbsolute, QString& pPath)
{
    return PathName(pAbsolute, pPath);
}

HResult TLinuxNamespace::SimpleIdListFromPath(const QString& pPath, IdListBytes& pList)
{
    // Builds a simple list whose last component is not marked as a folder.
    return ParseAbsolutePath(EncodeFileName(pPath), pList, true, false);
}

HResult TLinuxNamespace::BindToParent(IdSpan pAbsolute, IShellFolderPtr& pParent,
                                      IdListBytes& pLast)
{
    return BindParent(pAbsolute, pParent, pLast);
}

HResult TLinuxNamespace::BindToFolder(IdSpan pAbsolute, IShellFolderPtr& pFolder)
{
    HResult result = S_OK;
    // MakeFolder reports its status through the out parameter.
    pFolder = MakeFolder(pAbsolute, result);
    return result;
}

HResult TLinuxNamespace::CreateSearchFolder(const QString& pQuery, IdSpan pScope,
                                            IdListBytes& pList)
{
    return MakeSearchFolderList(pQuery, pScope, pList);
}

bool TLinuxNamespace::GetLibraryDefaultSaveFolder(IdSpan pAbsolute, QString& pPath)
{
    pPath.clear();
    TLocation location;
    // For a library, the resolved location's path is its default save folder.
    if (Failed(Resolve(pAbsolute, location)) || !location.IsLibrary)
        return false;
    pPath = DecodeFileName(location.Path);
    return true;
}

bool TLinuxNamespace::FindChild(IdSpan pParent, IdSpan pChild, IdListBytes* pRest)
{
    IdSpan rest;
    // A plain prefix match of the lists answers without resolving either one.
    if (idl::StartsWith(pParent, pChild, &rest)) {
        if (pRest)
            *pRest = rest.ToBytes();
        return true;
    }
    TLocation parent;
    TLocation child;
    if (Failed(Resolve(pParent, parent)) || Failed(Resolve(pChild, child)))
        return false;
    // Entries of archives have paths too: the archive's path and theirs inside it.
    const auto hasPath = [](const TLocation& pLocation) {
        return pLocation.Place == TPlace::FileSystem || pLocation.Place == TPlace::Archive;
    };
    // When either side has no path, both must be the same pathless place at equal depth. Search
    // folders must also share their path.
    if (!hasPath(parent) || !hasPath(child))
        return parent.Place == child.Place && !hasPath(parent) &&
               pChild.Depth() == pParent.Depth() &&
               // Search folders are one place each (their query and scope).
               (parent.Place != TPlace::Search || parent.Path == child.Path);
    // Both have paths here, so containment is decided by the path prefix alone.
    if (!IsPathPrefix(parent.Path, child.Path))
        return false;
    if (pRest) {
        // The part of the child below the first of its prefixes that is the parent's path.
        pRest->clear();
        const std::size_t depth = pChild.Depth();
        // Scans prefixes of the child from the shortest; the first one whose path equals the
        // parent's decides the rest. If none matches, the rest stays empty while true is still
        // returned.
        for (std::size_t d = 1; d <= depth; ++d) {
            TLocation prefix;
            if (Succeeded(Resolve(IdSpan(idl::Prefix(pChild, d)), prefix)) && hasPath(prefix) &&
                !prefix.IsLibrary && prefix.Path == parent.Path) {
                *pRest = pChild.Skip(d).ToBytes();
                break;
            }
        }
    }
    return true;
}

} // namespace kiv::pf::lnx
