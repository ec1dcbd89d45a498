/*
 * Implements the Linux shell folder: a TLinuxFolder holds one resolved location and answers
 * parsing, enumeration, naming, attributes, columns, sorting, renaming and drop targets for the
 * items below it. That location is a directory, an archive, or a virtual place such as the
 * desktop, This PC, trash, network, libraries, Quick access, Recent or a search. Children are
 * one-item lists decoded with DecodeItem; a request about a deeper item goes through SplitRelative
 * to the folder of that item's parent. TFsEnum streams directories, and TListEnum serves virtual
 * places as prepared lists.
 */
#include "Errno.h"
#include "Handles.h"
#include "LinuxFolder_p.h"
#include "LinuxIcons.h"
#include "LinuxItems.h"
#include "LinuxLinks.h"
#include "LinuxNamespace.h"
#include "LinuxPlatform.h"
#include "LinuxSearch.h"
#include "LinuxSettings.h"
#include "LinuxStream.h"
#include "LinuxTrash.h"
#include "LinuxZipFolder.h"
#include "MountTable.h"
#include "OpenRegular.h"
#include "XdgDirs.h"
#include "core/platform/FileNames.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/ShellConstants.h"

#include <QDateTime>
#include <QFile>
#include <QImageReader>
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
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_set>

namespace kiv::pf::lnx {
namespace {

// ---------------------------------------------------------------------------------------------
// Enumerators.

bool Wanted(std::uint32_t pFlags, bool pIsFolder, bool pHidden)
{
    // A hidden entry passes only with one of the two include-hidden flags; after that the kind
    // must match FOLDERS or NONFOLDERS. So a hidden folder under plain FOLDERS is refused, and
    // flags with neither kind bit refuse every entry.
    if (pHidden && !(pFlags & (shcontf::INCLUDEHIDDEN | shcontf::INCLUDESUPERHIDDEN)))
        return false;
    return pIsFolder ? (pFlags & shcontf::FOLDERS) != 0 : (pFlags & shcontf::NONFOLDERS) != 0;
}

// Streams a folder's entries: one readdir and one statx per entry, the snapshot in the item.
class TFsEnum final : public IEnumIDList
{
public:
    // Takes ownership of the open directory. The folder's hidden-name list is read once here
    // through the directory's descriptor, so names added to it later are not seen by this
    // enumerator, not even after Reset.
    TFsEnum(TDir pDir, std::uint32_t pFlags, bool pReadOnly, std::stop_token pCancel)
        : fDir(std::move(pDir))
        , fFlags(pFlags)
        , fReadOnly(pReadOnly)
        , fCancel(std::move(pCancel))
        , fHidden(ReadHiddenList(::dirfd(fDir.Get())))
    {
    }

    // Returns S_OK with one item, S_FALSE at the end of the listing, or a failure. The loop keeps
    // reading until an entry survives every filter, so one call may read many entries.
    HResult Next(IdListBytes& pItem) override
    {
        const int dirFd = ::dirfd(fDir.Get());
        for (;;) {
            // Cancellation is checked before each readdir, so a stop request also ends a long run
            // of skipped entries, with ERROR_CANCELLED.
            if (fCancel.stop_requested())
                return HResultFromWin32(win32::ERROR_CANCELLED);
            // readdir returns null both at the end and on error; clearing errno first tells the
            // two apart, and an errno still zero means S_FALSE.
            errno = 0;
            const dirent* entry = ::readdir(fDir.Get());
            if (!entry)
                return errno == 0 ? S_FALSE : HResultFromErrno(errno, TMissing::Path);
            const std::string_view name(entry->d_name);
            // The directory's own entry and its parent entry are never items.
            if (name == "." || name == "..")
                continue;
            const bool hidden = IsHiddenName(name, fHidden);
            if (hidden && !(fFlags & (shcontf::INCLUDEHIDDEN | shcontf::INCLUDESUPERHIDDEN)))
                continue;
            // When only one kind is wanted the entry type spares a statx for the other kind.
            const bool wantFolders = fFlags & shcontf::FOLDERS;
            const bool wantFiles = fFlags & shcontf::NONFOLDERS;
            // Example: with FOLDERS alone, an entry typed DT_REG is dropped here. Links and
            // DT_UNKNOWN go on to the statx below, because their kind is that of what they point
            // to.
            if (wantFolders != wantFiles && entry->d_type != DT_UNKNOWN &&
                entry->d_type != DT_LNK && (entry->d_type == DT_DIR) != wantFolders)
                continue;
            TSnapshot snapshot;
            bool isFolder = false;
            // An entry removed since readdir saw it is simply skipped.
            if (SnapshotEntry(dirFd, entry->d_name, hidden, fReadOnly, snapshot, isFolder) != 0)
                continue;
            // Checked again on the snapshot's kind, which settles the links and unknown types that
            // passed the cheap test above.
            if (!Wanted(fFlags, isFolder, hidden))
                continue;
            MakeFsList(pItem, isFolder, snapshot, name);
            return S_OK;
        }
    }

    // Rewinds the directory stream only; the hidden-name set and the cancellation token stay as
    // they were.
    HResult Reset() override
    {
        ::rewinddir(fDir.Get());
        return S_OK;
    }

private:
    // Owns the DIR stream, and with it the descriptor opened in OpenFolderEnum.
    TDir fDir;
    std::uint32_t fFlags;
    // Passed into each snapshot so entries of a read-only location are marked as such.
    bool fReadOnly;
    // Polled once per readdir in Next.
    std::stop_token fCancel;
    // Consulted by IsHiddenName for each entry's name.
    std::unordered_set<std::string> fHidden;
};

// A fixed list of items, then optionally the entries of a folder.
class TListEnum final : public IEnumIDList
{
public:
    // pThen may be null; the enumeration then ends after the fixed items.
    TListEnum(std::vector<IdListBytes> pItems, IEnumIDListPtr pThen)
        : fItems(std::move(pItems))
        , fThen(std::move(pThen))
    {
    }

    // Serves the fixed items in order, copying each out, then forwards to pThen. With three items,
    // Next answers S_OK three times and the fourth call is the first that reaches pThen.
    HResult Next(IdListBytes& pItem) override
    {
        if (fNext < fItems.size()) {
            pItem = fItems[fNext++];
            return S_OK;
        }
        return fThen ? fThen->Next(pItem) : S_FALSE;
    }

    // Restarts both halves, so a second pass again sees the fixed items before the folder's
    // entries.
    HResult Reset() override
    {
        fNext = 0;
        return fThen ? fThen->Reset() : S_OK;
    }

private:
    std::vector<IdListBytes> fItems;
    // Index of the next fixed item; it equals fItems.size() once the list part is used up.
    std::size_t fNext = 0;
    IEnumIDListPtr fThen;
};

// O_DIRECTORY makes a path to a file fail with ENOTDIR, and O_CLOEXEC keeps the descriptor out of
// started programs. Once fdopendir succeeds, the DIR owns the descriptor.
HResult OpenFolderEnum(const TLocation& pLocation, std::uint32_t pFlags, std::stop_token pCancel,
                       IEnumIDListPtr& pEnum)
{
    const int fd = ::open(pLocation.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return HResultFromErrno(errno, TMissing::Path);
    DIR* dir = ::fdopendir(fd);
    // fdopendir takes the descriptor only when it succeeds, so on failure it is closed here. errno
    // is saved first because close may change it.
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return HResultFromErrno(error, TMissing::Path);
    }
    // pEnum is set only on success; on failure it keeps whatever the caller passed in.
    pEnum = std::make_shared<TFsEnum>(TDir(dir), pFlags, pLocation.ReadOnly, std::move(pCancel));
    return S_OK;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Folders.

std::shared_ptr<TLinuxFolder> MakeFolder(IdSpan pAbsolute, HResult& pResult)
{
    // Resolves an absolute list to a location. A file IsZipName accepts becomes the folder of its
    // archive's entries, and anything else that is not a folder is refused with E_INVALIDARG.
    // Whenever null is returned, pResult carries the reason.
    TLocation location;
    pResult = Resolve(pAbsolute, location);
    if (Failed(pResult))
        return nullptr;
    // Only a file of the file system qualifies; an archive-named entry inside an archive stays a
    // plain entry.
    if (!location.IsFolder && location.Place == TPlace::FileSystem && IsZipName(location.Path)) {
        // The archive's top: the folder of its entries.
        location.Place = TPlace::Archive;
        location.ArchivePath = location.Path;
        // An empty entry stands for the archive's root.
        location.Entry.clear();
        location.IsFolder = true;
    }
    if (!location.IsFolder) {
        pResult = E_INVALIDARG;
        return nullptr;
    }
    // The folder keeps its own absolute list, which SplitRelative, BindToFolder and
    // ParseDisplayName combine with relative lists.
    return std::make_shared<TLinuxFolder>(std::move(location), pAbsolute.ToBytes());
}

// Splits an absolute list into the folder of all but its last item and that last item as a
// one-item list. On failure pParent may be null while pLast is still set.
HResult BindParent(IdSpan pAbsolute, IShellFolderPtr& pParent, IdListBytes& pLast)
{
    if (pAbsolute.IsEmpty())
        return E_INVALIDARG;
    HResult result = S_OK;
    pParent = MakeFolder(IdSpan(idl::RemoveLast(pAbsolute)), result);
    pLast = idl::LastAsList(pAbsolute);
    return result;
}

// Depth 1 answers with this folder itself, without resolving anything. A deeper list binds the
// folder of the item's parent: for a/b/c that is the folder of this folder's list plus a/b, with c
// as the last item. Depth 0 is refused.
HResult TLinuxFolder::SplitRelative(IdSpan pItem, std::shared_ptr<TLinuxFolder>& pFolder,
                                    IdListBytes& pLast)
{
    const std::size_t depth = pItem.Depth();
    if (depth == 0)
        return E_INVALIDARG;
    if (depth == 1) {
        // shared_from_this needs this folder to be owned by a shared_ptr, as MakeFolder makes it.
        pFolder = std::static_pointer_cast<TLinuxFolder>(shared_from_this());
        pLast = pItem.ToBytes();
        return S_OK;
    }
    HResult result = S_OK;
    const IdListBytes parent = idl::Combine(IdSpan(fAbsolute), IdSpan(idl::RemoveLast(pItem)));
    pFolder = MakeFolder(IdSpan(parent), result);
    pLast = idl::LastAsList(pItem);
    return result;
}

// Dispatches by the kind of place this folder is; each parser returns a list relative to this
// folder. When pAttributes is given, its value is the mask asked for, and the attributes come from
// the parsed item's own parent folder. If that bind fails, *pAttributes keeps its value and the
// result is unchanged.
HResult TLinuxFolder::ParseDisplayName(WindowRef, const BindContext* pBind, const QString& pName,
                                       IdListBytes& pOut, std::uint32_t* pAttributes)
{
    HResult result = E_INVALIDARG;
    // An empty name is never parsed, in any place.
    if (pName.isEmpty())
        return E_INVALIDARG;
    if (fLocation.Place == TPlace::Desktop) {
        result = ParseOnDesktop(pBind, pName, pOut);
    } else if (fLocation.Place == TPlace::ThisPC) {
        result = ParseOnThisPc(pName, pOut);
    } else if (fLocation.Place == TPlace::Trash) {
        result = ParseOnTrash(pName, pOut);
    } else if (fLocation.Place == TPlace::Libraries || fLocation.Place == TPlace::Network ||
               fLocation.Place == TPlace::NetHost || fLocation.Place == TPlace::ControlPanel) {
        result = ParseByChildNames(pName, pOut);
    } else if (fLocation.Place == TPlace::QuickAccess || fLocation.Place == TPlace::Recent) {
        result = ParseOnLinks(pName, pOut);
    } else if (fLocation.Place == TPlace::Search) {
        // A match is named by its path (its relative parsing name).
        result = MakeSearchResult(EncodeFileName(pName), pOut);
    } else {
        // Two facts go to ParseRelative unchanged: whether the bind data holds file-system
        // details, and whether those details mark a directory.
        const bool simple = pBind && pBind->FileSystemBindData.has_value();
        const bool folder =
            simple && (pBind->FileSystemBindData->Attributes & fileattr::DIRECTORY) != 0;
        result = ParseRelative(fLocation, EncodeFileName(pName), simple, folder, pOut);
    }
    if (Succeeded(result) && pAttributes) {
        IShellFolderPtr parent;
        // The parsed list is relative to this folder, so it is made absolute before its parent is
        // bound.
        const IdListBytes absolute = idl::Combine(IdSpan(fAbsolute), IdSpan(pOut));
        IdListBytes last;
        if (Succeeded(BindParent(IdSpan(absolute), parent, last))) {
            const IdSpan items[] = {IdSpan(last)};
            parent->GetAttributesOf(items, *pAttributes);
        }
    }
    return result;
}

// Tries the forms a desktop name can take, in a fixed order: double-slash network names, absolute
// paths, search names, file URLs, drive-letter paths, other network schemes, shell class paths,
// and last a name relative to the desktop directory. The order matters because several forms share
// a leading slash.
HResult TLinuxFolder::ParseOnDesktop(const BindContext* pBind, const QString& pName,
                                     IdListBytes& pOut)
{
    const bool simple = pBind && pBind->FileSystemBindData.has_value();
    const bool folder =
        simple && (pBind->FileSystemBindData->Attributes & fileattr::DIRECTORY) != 0;
    // "//host/share" names a mounted share when there is one; otherwise it is the path it also
    // is here ("//x" is "/x").
    if (pName.startsWith(QLatin1String("//")) && !pName.startsWith(QLatin1String("///")) &&
        Succeeded(ParseNetworkPath(pName, pBind, pOut)))
        return S_OK;
    // "///x", and any other name starting with a slash that was not taken above, is a path of the
    // file system parsed from the root.
    if (pName.startsWith(u'/'))
        return ParseAbsolutePath(EncodeFileName(pName), pOut, simple, folder);
    if (pName.startsWith(QLatin1String("search-ms:"), Qt::CaseInsensitive))
        return ParseSearchName(pName, pOut);
    if (pName.startsWith(QLatin1String("file://"))) {
        const std::string path = PercentDecode(EncodeFileName(QStringView(pName).mid(7)));
        if (path.empty() || path[0] != '/')
            return E_INVALIDARG;
        return ParseAbsolutePath(path, pOut, simple, folder);
    }
    // A drive-letter path has no meaning here and is reported as a missing path, not as a bad
    // name.
    if (IsWindowsDrivePath(pName))
        return HResultFromWin32(win32::ERROR_PATH_NOT_FOUND);
    if (pName.startsWith(QLatin1String("\\\\")) || pName.startsWith(QLatin1String("//")) ||
        pName.startsWith(QLatin1String("smb://")) || pName.startsWith(QLatin1String("nfs://")) ||
        pName.startsWith(QLatin1String("sftp://")) || pName.startsWith(QLatin1String("dav://")))
        return ParseNetworkPath(pName, pBind, pOut);

    // Once the six-character prefix is gone, "shell:::{…}" and "::{…}" are the same name.
    QString rest = pName;
    if (rest.startsWith(QLatin1String("shell:")))
        rest = rest.mid(6);
    if (rest.startsWith(QLatin1String("::"))) {
        // "::{GUID}[\::{GUID}...][\relative]"
        pOut = idl::Empty();
        // place tracks which virtual folder the chain has reached; each GUID is accepted only as a
        // child of that place.
        TPlace place = TPlace::Desktop;
        while (rest.startsWith(QLatin1String("::"))) {
            // A braced GUID is 38 characters; with the two colons an element takes 40, which is
            // why rest moves on by 40 below.
            const auto id = Guid::FromString(QStringView(rest).mid(2, 38));
            if (!id)
                return E_INVALIDARG;
            if (place == TPlace::Desktop && *id == clsid::Trash) {
                pOut = idl::Append(IdSpan(pOut), MakeClassItem(*id, kOrderTrash));
                place = TPlace::Trash;
            } else if (place == TPlace::Desktop && *id == clsid::Libraries) {
                pOut = idl::Append(IdSpan(pOut), MakeClassItem(*id, kOrderLibraries));
                place = TPlace::Libraries;
            } else if (place == TPlace::Desktop && *id == clsid::Network) {
                pOut = idl::Append(IdSpan(pOut), MakeClassItem(*id, kOrderNetwork));
                place = TPlace::Network;
            } else if (place == TPlace::Desktop && *id == clsid::ControlPanel) {
                pOut = idl::Append(IdSpan(pOut), MakeClassItem(*id, kOrderControlPanel));
                place = TPlace::ControlPanel;
            } else if (place == TPlace::Desktop && *id == clsid::QuickAccess) {
                pOut = idl::Append(IdSpan(pOut), MakeClassItem(*id, kOrderQuickAccess));
                place = TPlace::QuickAccess;
            } else if (place == TPlace::Desktop && *id == clsid::Recent) {
                pOut = idl::Append(IdSpan(pOut), MakeClassItem(*id, kOrderRecent));
                place = TPlace::Recent;
            } else if (place == TPlace::Desktop && (*id == clsid::Home || *id == clsid::ThisPC)) {
                pOut =
                    idl::Append(IdSpan(pOut),
                                MakeClassItem(*id, *id == clsid::Home ? kOrderHome : kOrderThisPC));
                place = *id == clsid::ThisPC ? TPlace::ThisPC : TPlace::FileSystem;
            } else if (place == TPlace::ThisPC && FindDelegate(*id)) {
                pOut = idl::Append(IdSpan(pOut), MakeClassItem(*id, kOrderDelegate));
                place = TPlace::FileSystem;
            } else {
                return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
            }
            // After each GUID, either a backslash introduces the next element or the name must
            // end; "::{GUID}x" is refused.
            rest = rest.mid(40);
            if (rest.startsWith(u'\\'))
                rest = rest.mid(1);
            else if (!rest.isEmpty())
                return E_INVALIDARG;
        }
        if (rest.isEmpty())
            return S_OK;
        // The text after the last GUID, such as "docs\a.txt", is parsed by the folder the chain
        // names (recursively, without attributes) and appended to the class items.
        HResult result = S_OK;
        const auto base = MakeFolder(IdSpan(pOut), result);
        if (!base)
            return result;
        IdListBytes relative;
        result = base->ParseDisplayName(nullptr, pBind, rest, relative, nullptr);
        if (Succeeded(result))
            pOut = idl::Combine(IdSpan(pOut), IdSpan(relative));
        return result;
    }

    // A name relative to the desktop: an entry of the desktop folder.
    const TXdgDirs dirs = TXdgDirs::Load();
    // When DesktopHasFolder says no, a relative name fails as not found rather than parsing
    // against some other directory.
    if (!DesktopHasFolder(dirs))
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    TLocation desktopFolder;
    desktopFolder.Place = TPlace::FileSystem;
    desktopFolder.Path = dirs.Desktop;
    return ParseRelative(desktopFolder, EncodeFileName(pName), simple, folder, pOut);
}

// Accepts, in order: a delegate's "::{GUID}" name of exactly 40 characters, a visible mount's path
// matched byte for byte, and then the in-folder display name of any enumerated child.
HResult TLinuxFolder::ParseOnThisPc(const QString& pName, IdListBytes& pOut)
{
    if (pName.startsWith(QLatin1String("::"))) {
        const auto id = Guid::FromString(QStringView(pName).mid(2, 38));
        // The size test rejects trailing text, so "::{GUID}\x" is not a delegate name here.
        if (!id || !FindDelegate(*id) || pName.size() != 40)
            return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
        pOut = idl::FromItem(MakeClassItem(*id, kOrderDelegate));
        return S_OK;
    }
    const std::string bytes = EncodeFileName(pName);
    for (const TMount& mount : VisibleMounts()) {
        if (mount.Path == bytes) {
            pOut = idl::FromItem(MakeMountItem(mount.Path, MountFlags(mount), MountLabel(mount)));
            return S_OK;
        }
    }
    // In-folder names: exact case first, then without regard to case.
    IEnumIDListPtr list;
    // The enumeration is this folder's own, so the names compared are the ones the This PC listing
    // shows.
    if (Failed(EnumObjects(nullptr, shcontf::FOLDERS | shcontf::NONFOLDERS, list, {})) || !list)
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    std::optional<IdListBytes> caseless;
    IdListBytes item;
    while (list->Next(item) == S_OK) {
        QString name;
        if (Failed(GetDisplayNameOf(IdSpan(item), shgdn::INFOLDER, name)))
            continue;
        if (name == pName) {
            pOut = item;
            return S_OK;
        }
        // Only the first caseless match is kept; a later exact match still wins, because exact
        // matches return at once.
        if (!caseless && name.compare(pName, Qt::CaseInsensitive) == 0)
            caseless = item;
    }
    if (caseless) {
        pOut = *caseless;
        return S_OK;
    }
    return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
}

HResult TLinuxFolder::ParseOnTrash(const QString& pName, IdListBytes& pOut)
{
    // "<trash folder>/<entry>" as the absolute parsing name has it, or "<entry>" of any trash.
    const std::string name = EncodeFileName(pName);
    // Trash directories are tried in the order TrashDirs gives. A name under one of them goes to
    // MakeTrashEntry for that directory alone, whether that succeeds or not. A bare entry name is
    // offered to each directory in turn until one accepts it. Example: with trash directory "/t",
    // the name "/t/a" gives entry "a" of "/t".
    for (const std::string& dir : TrashDirs()) {
        // The size test keeps the entry part non-empty, so "/t/" does not match the prefix form.
        if (name.size() > dir.size() + 1 && name.compare(0, dir.size(), dir) == 0 &&
            name[dir.size()] == '/')
            return MakeTrashEntry(dir, name.substr(dir.size() + 1), pOut);
        if (IsValidEntryName(name) && Succeeded(MakeTrashEntry(dir, name, pOut)))
            return S_OK;
    }
    return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
}

// Maps a network name onto what is already mounted. A host alone becomes the Network class item
// followed by that host's item. A host with a share becomes the share's mount path with the
// remaining parts appended, which is then parsed as an absolute path.
HResult TLinuxFolder::ParseNetworkPath(const QString& pName, const BindContext* pBind,
                                       IdListBytes& pOut)
{
    // "\\host\share\rest", "//host/share/rest", "smb://host/share/rest": host, share, rest.
    QString text = pName;
    // With a scheme, everything up to and including "://" goes; without one, the first two
    // characters go. The scheme is not compared with the share's protocol.
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    text = scheme >= 0 ? text.mid(scheme + 3) : text.mid(2);
    // Backslashes become separators only in names that begin with one; in "//h/a\b" the backslash
    // stays part of a name.
    if (pName.startsWith(u'\\'))
        text.replace(u'\\', u'/');
    // Empty parts are skipped, so "//h//s" splits like "//h/s".
    const QStringList parts = text.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return HResultFromWin32(win32::ERROR_BAD_NETPATH);
    const std::string host = parts[0].toUtf8().toStdString();
    const auto shares = MountedShares();
    if (parts.size() == 1) {
        for (const TShare& share : shares) {
            if (share.Host == host) {
                // The first mounted share of that host supplies the protocol stored in the host
                // item.
                pOut = idl::FromItem(MakeClassItem(clsid::Network, kOrderNetwork));
                pOut = idl::Append(IdSpan(pOut), MakeHostItem(share.Protocol, share.Host));
                return S_OK;
            }
        }
        return HResultFromWin32(win32::ERROR_BAD_NETPATH);
    }
    const std::string shareName = parts[1].toUtf8().toStdString();
    for (const TShare& share : shares) {
        if (share.Host != host || share.Name != shareName)
            continue;
        // A mounted share is its mount: the canonical form of the mount path and the rest.
        std::string path = share.MountPath;
        // Each remaining part is encoded and appended after a slash, so the parts "a" and "b"
        // follow the mount path as "/a/b".
        for (qsizetype i = 2; i < parts.size(); ++i)
            path += "/" + EncodeFileName(parts[i]);
        const bool simple = pBind && pBind->FileSystemBindData.has_value();
        const bool folder =
            simple && (pBind->FileSystemBindData->Attributes & fileattr::DIRECTORY) != 0;
        return ParseAbsolutePath(path, pOut, simple, folder);
    }
    // No SMB client of our own: a share that is not mounted cannot be reached.
    return HResultFromWin32(win32::ERROR_BAD_NETPATH);
}

// Each child is tried under two forms, the parsing name first. An exact match in either form
// returns at once; otherwise the first child that matches either form without regard to case is
// used.
HResult TLinuxFolder::ParseByChildNames(const QString& pName, IdListBytes& pOut)
{
    // A child's relative parsing name, then its shown name: exact case first, then any case.
    IEnumIDListPtr list;
    if (Failed(EnumObjects(nullptr, shcontf::FOLDERS | shcontf::NONFOLDERS, list, {})) || !list)
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    IdListBytes item;
    std::optional<IdListBytes> caseless;
    while (list->Next(item) == S_OK) {
        for (const std::uint32_t form : {shgdn::INFOLDER | shgdn::FORPARSING, shgdn::INFOLDER}) {
            QString name;
            if (Failed(GetDisplayNameOf(IdSpan(item), form, name)))
                continue;
            if (name == pName) {
                pOut = item;
                return S_OK;
            }
            if (!caseless && name.compare(pName, Qt::CaseInsensitive) == 0)
                caseless = item;
        }
    }
    if (!caseless)
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    pOut = *caseless;
    return S_OK;
}

// Matching is exact in both forms. A target-path match returns at once; a label match is kept only
// if it is the first one, and is used only when no target matches.
HResult TLinuxFolder::ParseOnLinks(const QString& pName, IdListBytes& pOut)
{
    // An entry's relative parsing name is its target path; its shown name is accepted too.
    IEnumIDListPtr list;
    if (Failed(EnumObjects(nullptr, shcontf::FOLDERS | shcontf::NONFOLDERS, list, {})) || !list)
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    IdListBytes item;
    std::optional<IdListBytes> byName;
    while (list->Next(item) == S_OK) {
        QString name;
        if (Succeeded(GetDisplayNameOf(IdSpan(item), shgdn::INFOLDER | shgdn::FORPARSING, name)) &&
            name == pName) {
            pOut = item;
            return S_OK;
        }
        if (!byName && Succeeded(GetDisplayNameOf(IdSpan(item), shgdn::INFOLDER, name)) &&
            name == pName)
            byName = item;
    }
    if (!byName)
        return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
    pOut = *byName;
    return S_OK;
}

// Whether a target of a link exists and is a folder; targets on network mounts are not looked
// at (they could block) and count as existing, with pAssumeFolder as their kind.
bool ProbeTarget(const std::vector<TMount>& pMounts, const std::string& pTarget, bool pAssumeFolder,
                 bool& pIsFolder)
{
    // The mount table is passed in, read once per listing, so probing a target does not read the
    // table again.
    const TMount* mount = MountContaining(pMounts, pTarget, false);
    if (mount && mount->Drive == DriveType::Remote) {
        pIsFolder = pAssumeFolder;
        return true;
    }
    struct stat st
    {
    };
    // stat follows links, so a link to a folder counts as a folder and a dangling link counts as
    // missing.
    if (::stat(pTarget.c_str(), &st) != 0)
        return false;
    pIsFolder = S_ISDIR(st.st_mode);
    return true;
}

// The children of each virtual folder, as one-item lists.
using TItems = std::vector<IdListBytes>;

// Only folders live here, so a listing without FOLDERS gets none. The order value given with each
// class item is stored in that item.
TItems DesktopClassItems(std::uint32_t pFlags)
{
    TItems items;
    if (!(pFlags & shcontf::FOLDERS))
        return items;
    // Quick access and Recent are reached by parsing only (not enumerated).
    const std::pair<Guid, std::uint8_t> listed[] = {{clsid::Home, kOrderHome},
                                                    {clsid::ThisPC, kOrderThisPC},
                                                    {clsid::Libraries, kOrderLibraries},
                                                    {clsid::Network, kOrderNetwork},
                                                    {clsid::ControlPanel, kOrderControlPanel},
                                                    {clsid::Trash, kOrderTrash}};
    for (const auto& [id, order] : listed)
        items.push_back(idl::FromItem(MakeClassItem(id, order)));
    return items;
}

// A delegate folder appears only when its XDG directory exists and differs from home; that
// existence test is the listing's one disk access.
TItems ThisPcItems(std::uint32_t pFlags)
{
    TItems items;
    if (!(pFlags & shcontf::FOLDERS))
        return items;
    const TXdgDirs dirs = TXdgDirs::Load();
    for (const TDelegate& delegate : Delegates()) {
        // Delegate.Dir is a pointer to a member of TXdgDirs and selects which directory that
        // delegate stands for.
        const std::string& dir = dirs.*(delegate.Dir);
        if (dir != dirs.Home && IsExistingFolder(dir))
            items.push_back(idl::FromItem(MakeClassItem(delegate.ClassId, kOrderDelegate)));
    }
    // From the mount table alone: a mount is never touched to be listed.
    for (const TMount& mount : VisibleMounts())
        items.push_back(
            idl::FromItem(MakeMountItem(mount.Path, MountFlags(mount), MountLabel(mount))));
    return items;
}

// Same rule as the delegates of This PC: a library appears only when its XDG directory exists and
// is not home.
TItems LibraryItems(std::uint32_t pFlags)
{
    TItems items;
    if (!(pFlags & shcontf::FOLDERS))
        return items;
    const TXdgDirs dirs = TXdgDirs::Load();
    for (const TLibrary& library : Libraries()) {
        const std::string& dir = dirs.*(library.Dir);
        if (dir != dirs.Home && IsExistingFolder(dir))
            items.push_back(idl::FromItem(MakeLibraryItem(library.Id)));
    }
    return items;
}

// The hosts of the mounted shares, or the shares of one host (pHost not null).
TItems NetworkItems(std::uint32_t pFlags, const std::string* pHost)
{
    TItems items;
    if (!(pFlags & shcontf::FOLDERS))
        return items;
    // Hosts are deduplicated with a set, so a host with two shares is listed once, with the
    // protocol of its first share. A host's own shares are listed in the order MountedShares
    // gives.
    std::set<std::string> hosts;
    for (const TShare& share : MountedShares()) {
        if (!pHost && hosts.insert(share.Host).second)
            items.push_back(idl::FromItem(MakeHostItem(share.Protocol, share.Host)));
        else if (pHost && share.Host == *pHost)
            items.push_back(
                idl::FromItem(MakeShareItem(share.Protocol, share.Name, share.MountPath)));
    }
    return items;
}

// Settings entries are not folders, so they are listed only when NONFOLDERS is asked.
TItems SettingsItems(std::uint32_t pFlags)
{
    TItems items;
    if (!(pFlags & shcontf::NONFOLDERS))
        return items;
    for (const TSettingsEntry& entry : ReadSettingsEntries())
        items.push_back(idl::FromItem(MakeSettingsItem(entry.Id, entry.Name)));
    return items;
}

// Entries of every trash directory are merged. Each is decoded to apply the hidden and kind
// filters of pFlags, and an entry that does not decode is left out.
TItems TrashItems(std::uint32_t pFlags)
{
    TItems items;
    for (const std::string& dir : TrashDirs()) {
        for (IdListBytes& item : ReadTrashEntries(dir)) {
            TItem entry;
            if (DecodeItem(IdSpan(item).First(), entry) &&
                Wanted(pFlags, entry.Snapshot.Attributes & fileattr::DIRECTORY,
                       entry.Snapshot.Flags & itemflag::Hidden))
                items.push_back(std::move(item));
        }
    }
    return items;
}

// Pinned folders, then the newest recent files that still exist.
TItems QuickAccessItems(std::uint32_t pFlags)
{
    TItems items;
    // Read once and shared by every probe of this listing.
    const auto mounts = ReadMountTable();
    bool isFolder = false;
    // A bookmark whose target cannot be found is left out; one on a network mount is kept without
    // a probe and listed as a folder.
    for (const TLink& link : ReadBookmarks()) {
        if (ProbeTarget(mounts, link.Target, true, isFolder) && Wanted(pFlags, isFolder, false))
            items.push_back(
                idl::FromItem(MakeQuickAccessItem(1, isFolder, link.Target, link.Label)));
    }
    // Existing non-folder recent files are counted before the flag filter, so which files are
    // chosen does not depend on pFlags. At most kQuickAccessRecentFiles are taken, in the order
    // ReadRecentlyUsed gives.
    std::size_t files = 0;
    for (const TLink& link : ReadRecentlyUsed()) {
        if (files == kQuickAccessRecentFiles)
            break;
        // A target on a network mount counts as an existing file here, since pAssumeFolder is
        // false.
        if (!ProbeTarget(mounts, link.Target, false, isFolder) || isFolder)
            continue;
        ++files;
        if (Wanted(pFlags, false, false))
            items.push_back(idl::FromItem(MakeQuickAccessItem(3, false, link.Target, {})));
    }
    return items;
}

// Takes up to kRecentEntries links in the order ReadRecentlyUsed returns them, without checking
// that the targets still exist.
TItems RecentItems(std::uint32_t pFlags)
{
    TItems items;
    if (!(pFlags & shcontf::NONFOLDERS))
        return items;
    for (const TLink& link : ReadRecentlyUsed()) {
        if (items.size() == kRecentEntries)
            break;
        items.push_back(idl::FromItem(MakeRecentItem(link.Target, link.Time)));
    }
    return items;
}

// pEnum is cleared first, so every failure leaves it null. Directories and searches stream their
// entries, and an archive is listed in full before returning. Virtual places build their item
// lists now and hand them to a TListEnum, which for the desktop goes on to the desktop directory's
// entries.
HResult TLinuxFolder::EnumObjects(WindowRef, std::uint32_t pFlags, IEnumIDListPtr& pEnum,
                                  std::stop_token pCancel)
{
    pEnum.reset();
    TItems items;
    IEnumIDListPtr entries;
    switch (fLocation.Place) {
    case TPlace::FileSystem:
        return OpenFolderEnum(fLocation, pFlags, std::move(pCancel), pEnum);
    case TPlace::Archive:
        // The archive's directory is read here, so a damaged archive fails the enumeration.
        if (HResult result = ListZipFolder(fLocation.ArchivePath, fLocation.Entry, pFlags,
                                           std::move(pCancel), items);
            Failed(result))
            return result;
        break;
    case TPlace::Link:
        // A Link location has no children to list and is refused.
        return E_INVALIDARG;
    case TPlace::Search: {
        TItem search;
        // A search folder's query is kept in the first item of its own absolute list, so that item
        // is decoded to start the search.
        if (!DecodeItem(IdSpan(fAbsolute).First(), search))
            return E_INVALIDARG;
        return OpenSearchEnum(search, pFlags, std::move(pCancel), pEnum);
    }
    case TPlace::Desktop: {
        items = DesktopClassItems(pFlags);
        const TXdgDirs dirs = TXdgDirs::Load();
        if (DesktopHasFolder(dirs)) {
            TLocation desktop;
            desktop.Place = TPlace::FileSystem;
            desktop.Path = dirs.Desktop;
            // A missing desktop folder leaves the class items alone.
            OpenFolderEnum(desktop, pFlags, std::move(pCancel), entries);
        }
        break;
    }
    case TPlace::ThisPC:
        items = ThisPcItems(pFlags);
        break;
    case TPlace::Libraries:
        items = LibraryItems(pFlags);
        break;
    case TPlace::Network:
        items = NetworkItems(pFlags, nullptr);
        break;
    case TPlace::NetHost:
        items = NetworkItems(pFlags, &fLocation.Path);
        break;
    case TPlace::ControlPanel:
        items = SettingsItems(pFlags);
        break;
    case TPlace::Trash:
        items = TrashItems(pFlags);
        break;
    case TPlace::QuickAccess:
        items = QuickAccessItems(pFlags);
        break;
    case TPlace::Recent:
        items = RecentItems(pFlags);
        break;
    }
    pEnum = std::make_shared<TListEnum>(std::move(items), std::move(entries));
    return S_OK;
}

// Binds any depth in one step by making the folder of the combined absolute list; pFolder is null
// when MakeFolder fails.
HResult TLinuxFolder::BindToFolder(IdSpan pRelative, IShellFolderPtr& pFolder)
{
    HResult result = S_OK;
    pFolder = MakeFolder(IdSpan(idl::Combine(IdSpan(fAbsolute), pRelative)), result);
    return result;
}

// Resolves the relative list from a copy of this folder's location. Content is opened only for
// archive entries that are files and for files of the file system. An empty list, meaning this
// folder itself, gets E_NOINTERFACE.
HResult TLinuxFolder::BindToStream(IdSpan pRelative, IStreamPtr& pStream)
{
    TLocation target = fLocation;
    if (HResult result = ResolveFrom(pRelative, target); Failed(result))
        return result;
    if (target.Place == TPlace::Archive && !target.IsFolder)
        return OpenZipEntryStream(target.ArchivePath, target.Entry, pStream);
    // Files of the file system, in the trash or pinned: their content. Nothing else has one.
    if (target.Place != TPlace::FileSystem || target.IsFolder || pRelative.IsEmpty())
        return E_NOINTERFACE;
    return OpenFileStream(target.Path, pStream);
}

namespace {

// Identity: the same place, and for file-system items the same path (snapshots never count);
// its bytes order places, then plain folders before libraries, then paths.
std::string IdentityOf(const TLocation& pLocation)
{
    std::string identity;
    // The place's value comes first as one byte, so identities of different places never tie on
    // their paths.
    identity += static_cast<char>(pLocation.Place);
    identity += pLocation.IsLibrary ? '\1' : '\0';
    identity += pLocation.Path;
    return identity;
}

// How the file system stores the entry, from the attribute word of its snapshot.
std::uint32_t StorageAttributesOf(const TSnapshot& pSnapshot)
{
    std::uint32_t attributes = 0;
    if (pSnapshot.Attributes & fileattr::COMPRESSED)
        attributes |= sfgao::COMPRESSED;
    if (pSnapshot.Attributes & fileattr::ENCRYPTED)
        attributes |= sfgao::ENCRYPTED;
    return attributes;
}

// Returns everything before the last slash: "/a/b" gives "/a", "/a" gives "/", and a name with no
// slash gives an empty view, which callers treat as having no parent.
std::string_view ParentOf(std::string_view pPath)
{
    const std::size_t slash = pPath.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? std::string_view("/") : pPath.substr(0, slash);
}

// Entries a has-sub-folders probe reads before it stops looking: a folder of many files would
// otherwise be read whole for every tree node that shows it.
constexpr int kSubFolderProbeEntries = 4096;

// Whether the folder at pPath may hold a sub-folder: no only when its listing ends (or cannot be
// read) without one; a probe that stops early answers yes, since a sub-folder may come later and
// an expand button that finds nothing costs less than a missing one.
bool MayHoldSubFolder(const std::string& pPath)
{
    // An unreadable folder answers no, since its listing cannot show a sub-folder.
    TDir dir(::opendir(pPath.c_str()));
    if (!dir.IsValid())
        return false;
    // n counts every entry read, "." and ".." included. The end of the listing is tested before
    // the limit, so a folder of exactly 4096 entries is still read to the end and can answer no. A
    // 4097th entry answers yes without being looked at.
    for (int n = 0;; ++n) {
        const dirent* entry = ::readdir(dir.Get());
        if (!entry)
            return false;
        if (n == kSubFolderProbeEntries)
            return true;
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (entry->d_type == DT_DIR)
            return true;
        // Types the directory does not record, and links, which count by what they point to.
        if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
            continue;
        struct statx st
        {
        };
        // AT_NO_AUTOMOUNT keeps the probe from triggering an automount, and STATX_TYPE asks only
        // for the kind. Without AT_SYMLINK_NOFOLLOW, statx follows links, so a link to a folder
        // counts.
        if (::statx(::dirfd(dir.Get()), entry->d_name, AT_NO_AUTOMOUNT, STATX_TYPE, &st) == 0 &&
            S_ISDIR(st.stx_mode))
            return true;
    }
}

} // namespace

// CANONICALONLY compares identities only, ignoring the column and every snapshot value, so two
// lists for the same path compare equal even with different sizes or times. Otherwise both items
// get the column's sort key and CompareSortKeys decides. A failing key fails the comparison rather
// than guessing an order.
HResult TLinuxFolder::CompareIDs(std::uint32_t pParam, IdSpan pA, IdSpan pB)
{
    // Through the keys, so that a list sorting by keys gets exactly this order.
    SortKey a;
    SortKey b;
    const std::uint32_t column = pParam & shcids::COLUMNMASK;
    if (pParam & shcids::CANONICALONLY) {
        TLocation locationA = fLocation;
        TLocation locationB = fLocation;
        if (Failed(ResolveFrom(pA, locationA)) || Failed(ResolveFrom(pB, locationB)))
            return E_INVALIDARG;
        const int order = IdentityOf(locationA).compare(IdentityOf(locationB));
        // Maps the string comparison to -1, 0 or 1 before OrderResult; compare may return any
        // negative or positive number.
        return OrderResult((order > 0) - (order < 0));
    }
    if (const HResult result = GetSortKey(column, pA, a); Failed(result))
        return result;
    if (const HResult result = GetSortKey(column, pB, b); Failed(result))
        return result;
    return OrderResult(CompareSortKeys(a, b));
}

// Class, mount, link, library, network, settings and search items are answered from their kind and
// stored flags, without touching the disk. Only plain file-system items depend on this folder,
// through pParentWritable and the location's read-only and slow marks. When HASSUBFOLDER is wanted
// for one of their folders, that folder's listing is probed once.
std::uint32_t TLinuxFolder::AttributesOf(const TItem& pItem, std::uint32_t pWanted,
                                         bool pParentWritable)
{
    using namespace sfgao;
    std::uint32_t attributes = 0;
    if (pItem.Kind == kind::Class) {
        if (pItem.ClassId == clsid::ThisPC)
            return FOLDER | FILESYSANCESTOR | STORAGEANCESTOR | HASSUBFOLDER;
        if (pItem.ClassId == clsid::Trash)
            return FOLDER | HASSUBFOLDER | DROPTARGET;
        if (pItem.ClassId == clsid::Libraries)
            return FOLDER | FILESYSANCESTOR | STORAGEANCESTOR | HASSUBFOLDER | DROPTARGET;
        if (pItem.ClassId == clsid::Network || pItem.ClassId == clsid::ControlPanel)
            return FOLDER | HASSUBFOLDER;
        if (pItem.ClassId == clsid::QuickAccess || pItem.ClassId == clsid::Recent)
            return FOLDER | FILESYSANCESTOR | HASSUBFOLDER | NONENUMERATED;
        // Any class item not matched above gets the attributes of a file-system folder.
        return FOLDER | FILESYSTEM | FILESYSANCESTOR | STORAGE | STORAGEANCESTOR | HASSUBFOLDER |
               DROPTARGET | CANCOPY | CANLINK | HASPROPSHEET;
    }
    if (pItem.Kind == kind::Mount) {
        attributes = FOLDER | FILESYSTEM | FILESYSANCESTOR | STORAGE | STORAGEANCESTOR |
                     HASSUBFOLDER | DROPTARGET | CANLINK | HASPROPSHEET;
        // Removable and optical mounts both report REMOVABLE.
        if (pItem.MountFlags & (mountflag::Removable | mountflag::Optical))
            attributes |= REMOVABLE;
        if (pItem.MountFlags & mountflag::ReadOnly)
            attributes |= READONLY;
        if (pItem.MountFlags & mountflag::Remote)
            attributes |= ISSLOW;
        return attributes;
    }
    if (pItem.Kind == kind::QuickAccessEntry) {
        // The target's attributes, less renaming and deleting (those act on the pin).
        if (pItem.TargetIsFolder)
            return FOLDER | FILESYSTEM | FILESYSANCESTOR | STORAGE | STORAGEANCESTOR |
                   HASSUBFOLDER | DROPTARGET | CANCOPY | CANLINK | HASPROPSHEET;
        return FILESYSTEM | STREAM | CANCOPY | CANLINK | HASPROPSHEET;
    }
    // A recent entry is a link to its target that can be removed from the list; it is never a
    // folder.
    if (pItem.Kind == kind::RecentEntry)
        return LINK | STREAM | CANDELETE;
    if (pItem.Kind == kind::Library)
        return FOLDER | FILESYSANCESTOR | STORAGE | STORAGEANCESTOR | HASSUBFOLDER | DROPTARGET;
    if (pItem.Kind == kind::NetHost)
        return FOLDER | HASSUBFOLDER;
    if (pItem.Kind == kind::NetShare)
        return FOLDER | HASSUBFOLDER | FILESYSTEM | FILESYSANCESTOR | STORAGE | STORAGEANCESTOR |
               DROPTARGET | ISSLOW;
    if (pItem.Kind == kind::SettingsEntry)
        return 0;
    if (pItem.Kind == kind::SearchFolder)
        return FOLDER | ISSLOW;
    if (pItem.Kind == kind::SearchResult)
        return SearchResultAttributes(pItem, pWanted);
    const TSnapshot& snapshot = pItem.Snapshot;
    if (pItem.Kind == kind::ZipEntry) {
        // Entries are copied out, never renamed, deleted or written in place.
        attributes = CANCOPY;
        attributes |= (snapshot.Attributes & fileattr::DIRECTORY) ? FOLDER | HASSUBFOLDER : STREAM;
        // An entry whose name starts with a dot counts as hidden.
        if (pItem.Text[0] == '.')
            attributes |= HIDDEN;
        if (fLocation.Slow)
            attributes |= ISSLOW;
        return attributes;
    }
    if (pItem.Kind == kind::TrashEntry) {
        // Deleted entries can be deleted for good or restored, not renamed or moved.
        attributes = FILESYSTEM | CANDELETE | HASPROPSHEET;
        attributes |= (snapshot.Attributes & fileattr::DIRECTORY) ? FOLDER | HASSUBFOLDER : STREAM;
        if (snapshot.Flags & itemflag::Hidden)
            attributes |= HIDDEN;
        return attributes | StorageAttributesOf(snapshot);
    }
    // Renaming and deleting change the parent directory, so they need it writable; copying, moving
    // and linking are offered either way.
    attributes = FILESYSTEM | CANCOPY | CANMOVE | CANLINK | HASPROPSHEET;
    if (pParentWritable)
        attributes |= CANRENAME | CANDELETE;
    if (pItem.Kind == kind::FsFolder) {
        attributes |= FOLDER | FILESYSANCESTOR | STORAGE | STORAGEANCESTOR | DROPTARGET;
    } else {
        attributes |= STREAM;
        // An archive is a file and also a folder to browse (assumed to hold something: looking
        // would mean reading its directory for every list that shows it).
        if (IsZipName(pItem.Text))
            attributes |= FOLDER | HASSUBFOLDER;
    }
    if (snapshot.Flags & itemflag::Hidden)
        attributes |= HIDDEN;
    if (snapshot.Flags & itemflag::Symlink)
        attributes |= LINK;
    // Read-only comes from the entry's own attribute or from a location that is read-only as a
    // whole.
    if ((snapshot.Attributes & fileattr::READONLY) || fLocation.ReadOnly)
        attributes |= READONLY;
    attributes |= StorageAttributesOf(snapshot);
    if (fLocation.Slow)
        attributes |= ISSLOW;
    // The probe runs only when HASSUBFOLDER is asked for, because it reads the folder's listing.
    if (pItem.Kind == kind::FsFolder && (pWanted & HASSUBFOLDER)) {
        // On a network mount the answer would cost a round trip per folder: assume yes.
        if (fLocation.Slow || MayHoldSubFolder(Join(fLocation.Path, pItem.Text)))
            attributes |= HASSUBFOLDER;
    }
    return attributes;
}

// Follows the rules of AttributesOf, but a result's path is absolute and its folder is not this
// one. Archive entries get only the copy and kind bits. Results on disk check their own parent
// and, when asked, probe their own listing. No location-wide READONLY or ISSLOW applies.
std::uint32_t TLinuxFolder::SearchResultAttributes(const TItem& pItem, std::uint32_t pWanted)
{
    using namespace sfgao;
    const TSnapshot& snapshot = pItem.Snapshot;
    const bool folder = (snapshot.Attributes & fileattr::DIRECTORY) != 0;
    std::uint32_t attributes = 0;
    if (!pItem.ArchiveEntry.empty()) {
        // An archive's entry: copied out, never renamed or deleted in place.
        attributes = CANCOPY | (folder ? FOLDER | HASSUBFOLDER : STREAM);
    } else {
        attributes = FILESYSTEM | CANCOPY | CANMOVE | CANLINK | HASPROPSHEET;
        const std::string path(pItem.Text);
        // Results come from many folders: each asks its own.
        if ((pWanted & (CANRENAME | CANDELETE)) &&
            ::faccessat(AT_FDCWD, std::string(ParentOf(path)).c_str(), W_OK, AT_EACCESS) == 0)
            attributes |= CANRENAME | CANDELETE;
        if (folder)
            attributes |= FOLDER | FILESYSANCESTOR | STORAGE | STORAGEANCESTOR | DROPTARGET;
        else
            attributes |= STREAM | (IsZipName(path) ? FOLDER | HASSUBFOLDER : 0);
        if (folder && (pWanted & HASSUBFOLDER) && MayHoldSubFolder(path))
            attributes |= HASSUBFOLDER;
        if (snapshot.Flags & itemflag::Symlink)
            attributes |= LINK;
        if (snapshot.Attributes & fileattr::READONLY)
            attributes |= READONLY;
        attributes |= StorageAttributesOf(snapshot);
    }
    if (snapshot.Flags & itemflag::Hidden)
        attributes |= HIDDEN;
    return attributes;
}

// On entry pInOut holds the attributes asked for; on return it holds those every item has. Each
// item's bits are ANDed into common, which starts with all bits set, and the result is masked by
// the request, so an empty span returns the request unchanged. Example: asking FOLDER | CANRENAME
// of a writable folder's sub-folder and file gives CANRENAME, since only one has FOLDER.
HResult TLinuxFolder::GetAttributesOf(std::span<const IdSpan> pItems, std::uint32_t& pInOut)
{
    const std::uint32_t wanted = pInOut;
    std::uint32_t common = 0xFFFFFFFFu;
    // Asked at most once per call, and only for a file-system item when renaming or deleting is
    // wanted. When it was never asked, value_or(false) leaves those bits off, and the final mask
    // would drop them anyway.
    std::optional<bool> parentWritable;
    for (const IdSpan item : pItems) {
        // Items of a deeper level are answered by their own folder.
        if (item.Depth() != 1) {
            std::shared_ptr<TLinuxFolder> folder;
            IdListBytes last;
            // A deeper item gets its own folder built for it, and a failure there fails the whole
            // call.
            if (HResult result = SplitRelative(item, folder, last); Failed(result))
                return result;
            std::uint32_t one = wanted;
            const IdSpan lastSpan[] = {IdSpan(last)};
            if (HResult result = folder->GetAttributesOf(lastSpan, one); Failed(result))
                return result;
            common &= one;
            continue;
        }
        TItem decoded;
        if (!DecodeItem(item.First(), decoded))
            return E_INVALIDARG;
        if (decoded.IsFileSystem() && !parentWritable &&
            (wanted & (sfgao::CANRENAME | sfgao::CANDELETE)))
            parentWritable = IsWritable();
        common &= AttributesOf(decoded, wanted, parentWritable.value_or(false));
    }
    pInOut = wanted & common;
    return S_OK;
}

// The four forms of a name: what users see, the name that parses in the item's folder, the one
// that parses on the desktop, and the one an address bar edits.
enum class TNameForm
{
    Display,
    Relative,
    Absolute,
    Editing,
};

// Without FORPARSING every request gets the display form, whatever else is set. With it, INFOLDER
// is checked before FORADDRESSBAR, so FORPARSING | INFOLDER | FORADDRESSBAR gives Relative.
TNameForm FormOf(std::uint32_t pFlags)
{
    if (!(pFlags & shgdn::FORPARSING))
        return TNameForm::Display;
    if (pFlags & shgdn::INFOLDER)
        return TNameForm::Relative;
    return (pFlags & shgdn::FORADDRESSBAR) ? TNameForm::Editing : TNameForm::Absolute;
}

// The name's bytes decoded to text by DecodeFileName, with no display changes; this is the form
// the parsers take back.
QString Escaped(std::string_view pBytes)
{
    return DecodeFileName(pBytes);
}

// The same text passed through FileNameForDisplay; used only for names shown to users.
QString Shown(std::string_view pBytes)
{
    return FileNameForDisplay(DecodeFileName(pBytes));
}

// "::{GUID}\rest": the parsing name of an entry of a virtual folder.
QString InClass(const Guid& pClassId, const QString& pRest)
{
    return QStringLiteral("::") + pClassId.ToString() + u'\\' + pRest;
}

// The relative form is "::{GUID}". The absolute form adds the This PC prefix only for items listed
// under This PC, matching the chains ParseOnDesktop accepts: a delegate there is "::{ThisPC
// GUID}\::{GUID}".
QString ClassItemName(const TItem& pItem, const TLocation& pFolder, TNameForm pForm)
{
    const QString own = QStringLiteral("::") + pItem.ClassId.ToString();
    const TDelegate* delegate = FindDelegate(pItem.ClassId);
    switch (pForm) {
    case TNameForm::Display:
        return ClassDisplayName(pItem.ClassId);
    case TNameForm::Relative:
        return own;
    case TNameForm::Editing:
        // Folders with a path edit as that path, the others as their name.
        if (delegate || pItem.ClassId == clsid::Home) {
            const TXdgDirs dirs = TXdgDirs::Load();
            return Escaped(delegate ? dirs.*(delegate->Dir) : dirs.Home);
        }
        return ClassDisplayName(pItem.ClassId);
    case TNameForm::Absolute:
        return pFolder.Place == TPlace::ThisPC ? InClass(clsid::ThisPC, own) : own;
    }
    return own;
}

// The relative name adds ".library-ms", and the absolute name puts that under the Libraries class;
// the editing form is the plain "Libraries\name". Example: Music gives "Music.library-ms". The
// name is stored as UTF-16.
QString LibraryName(const TLibrary& pLibrary, TNameForm pForm)
{
    const QString name = QString::fromUtf16(pLibrary.Name);
    switch (pForm) {
    case TNameForm::Display:
        return name;
    case TNameForm::Relative:
        return name + QStringLiteral(".library-ms");
    case TNameForm::Editing:
        return QStringLiteral("Libraries\\") + name;
    case TNameForm::Absolute:
        return InClass(clsid::Libraries, name + QStringLiteral(".library-ms"));
    }
    return name;
}

// An entry is shown under the base name of the path it had before deletion, or of its own name
// when no original path was recorded. Parsing uses its name within the trash, and the absolute
// form "::{GUID}\<trash dir>/<entry>" is the prefix form ParseOnTrash accepts.
QString TrashEntryName(const TItem& pItem, TNameForm pForm)
{
    const std::string_view original = pItem.OriginalPath.empty() ? pItem.Text : pItem.OriginalPath;
    switch (pForm) {
    case TNameForm::Display:
        return Shown(BaseName(original));
    case TNameForm::Relative:
        return Escaped(pItem.Text);
    case TNameForm::Editing:
        return Escaped(original);
    case TNameForm::Absolute:
        return InClass(clsid::Trash,
                       Escaped(std::string(pItem.TrashDir) + "/" + std::string(pItem.Text)));
    }
    return Escaped(pItem.Text);
}

// Entries of Quick access and Recent: named by their target.
QString LinkEntryName(const TItem& pItem, TNameForm pForm)
{
    // A label wins for the display form; otherwise the target's base name is shown. Parsing and
    // editing both use the target path, which is what ParseOnLinks matches first.
    switch (pForm) {
    case TNameForm::Display:
        return pItem.Label.empty() ? Shown(BaseName(pItem.Text)) : Utf8(pItem.Label);
    case TNameForm::Relative:
    case TNameForm::Editing:
        return Escaped(pItem.Text);
    case TNameForm::Absolute:
        return InClass(pItem.Kind == kind::RecentEntry ? clsid::Recent : clsid::QuickAccess,
                       Escaped(pItem.Text));
    }
    return Escaped(pItem.Text);
}

// A host is "\\host" in every form except display. A share edits as its mount path and otherwise
// parses as "\\host\share", taking the host from pFolder.Path, which EnumObjects also uses as the
// host of a host folder: share "docs" under host "srv" is "\\srv\docs".
QString NetworkItemName(const TItem& pItem, const TLocation& pFolder, TNameForm pForm)
{
    if (pForm == TNameForm::Display)
        return Utf8(pItem.Text);
    if (pItem.Kind == kind::NetHost)
        return QStringLiteral("\\\\") + Utf8(pItem.Text);
    if (pForm == TNameForm::Editing)
        return Escaped(pItem.MountPath);
    return QStringLiteral("\\\\") + Utf8(pFolder.Path) + u'\\' + Utf8(pItem.Text);
}

// Display and editing use the item's label; both parsing forms are built from its Text.
QString SettingsEntryName(const TItem& pItem, TNameForm pForm)
{
    switch (pForm) {
    case TNameForm::Display:
    case TNameForm::Editing:
        return Utf8(pItem.Label);
    case TNameForm::Relative:
        return Utf8(pItem.Text);
    case TNameForm::Absolute:
        return InClass(clsid::ControlPanel, Utf8(pItem.Text));
    }
    return Utf8(pItem.Label);
}

// A search folder shows its query; its parsing name tells query and scope.
QString SearchFolderName(const TItem& pItem, TNameForm pForm)
{
    return pForm == TNameForm::Display ? Utf8(pItem.Text) : SearchParsingName(pItem);
}

// A match is named as the entry it stands for; its path is its name in the search folder too.
QString SearchResultName(const TItem& pItem, TNameForm pForm)
{
    // For an archive entry, the archive's path and the entry's path are joined, and display shows
    // only the last part of the joined path.
    const std::string path = pItem.ArchiveEntry.empty()
                                 ? std::string(pItem.Text)
                                 : Join(std::string(pItem.Text), pItem.ArchiveEntry);
    return pForm == TNameForm::Display ? Shown(BaseName(path)) : Escaped(path);
}

// Relative is the bare name; editing and absolute are the same full path, built from this folder's
// path.
QString FileItemName(const TItem& pItem, const TLocation& pFolder, TNameForm pForm)
{
    switch (pForm) {
    case TNameForm::Display:
        return Shown(pItem.Text);
    case TNameForm::Relative:
        return Escaped(pItem.Text);
    case TNameForm::Editing:
    case TNameForm::Absolute:
        return Escaped(Join(pFolder.Path, pItem.Text));
    }
    return Escaped(pItem.Text);
}

// Items deeper than one level are named by the folder directly above them. The decoded kind of the
// last item then selects the builder, and plain file and folder items fall through to
// FileItemName.
HResult TLinuxFolder::GetDisplayNameOf(IdSpan pItem, std::uint32_t pFlags, QString& pName)
{
    std::shared_ptr<TLinuxFolder> folder;
    IdListBytes last;
    if (HResult result = SplitRelative(pItem, folder, last); Failed(result))
        return result;
    if (folder.get() != this)
        return folder->GetDisplayNameOf(IdSpan(last), pFlags, pName);
    TItem item;
    if (!DecodeItem(IdSpan(last).First(), item))
        return E_INVALIDARG;
    const TNameForm form = FormOf(pFlags);
    switch (item.Kind) {
    case kind::Class:
        pName = ClassItemName(item, fLocation, form);
        return S_OK;
    case kind::Mount:
        // A mount parses by its path, which is what ParseOnThisPc compares against the mount
        // table.
        pName = form == TNameForm::Display ? MountDisplayName(item) : Escaped(item.Text);
        return S_OK;
    case kind::Library:
        if (const TLibrary* library = FindLibrary(item.ClassId)) {
            pName = LibraryName(*library, form);
            return S_OK;
        }
        // A library id that FindLibrary does not know has no name.
        return E_INVALIDARG;
    case kind::NetHost:
    case kind::NetShare:
        pName = NetworkItemName(item, fLocation, form);
        return S_OK;
    case kind::SettingsEntry:
        pName = SettingsEntryName(item, form);
        return S_OK;
    case kind::QuickAccessEntry:
    case kind::RecentEntry:
        pName = LinkEntryName(item, form);
        return S_OK;
    case kind::TrashEntry:
        pName = TrashEntryName(item, form);
        return S_OK;
    case kind::SearchFolder:
        pName = SearchFolderName(item, form);
        return S_OK;
    case kind::SearchResult:
        pName = SearchResultName(item, form);
        return S_OK;
    default:
        pName = FileItemName(item, fLocation, form);
        return S_OK;
    }
}

// Renames on disk without replacing anything: with RENAME_NOREPLACE, an existing target makes the
// call fail with its errno instead of being overwritten. Only file-system items and search results
// outside archives can be renamed; other items get ERROR_ACCESS_DENIED. Renaming to the same name
// touches nothing on disk and announces nothing, but pNewItem is still built.
HResult TLinuxFolder::SetNameOf(WindowRef, IdSpan pItem, const QString& pName, std::uint32_t,
                                IdListBytes* pNewItem)
{
    std::shared_ptr<TLinuxFolder> folder;
    IdListBytes last;
    if (HResult result = SplitRelative(pItem, folder, last); Failed(result))
        return result;
    if (folder.get() != this)
        return folder->SetNameOf(nullptr, IdSpan(last), pName, 0, pNewItem);
    TItem item;
    if (!DecodeItem(IdSpan(last).First(), item))
        return E_INVALIDARG;
    if (item.Kind == kind::SearchResult && item.ArchiveEntry.empty())
        return RenameSearchResult(item, pName, pNewItem);
    if (!item.IsFileSystem())
        return HResultFromWin32(win32::ERROR_ACCESS_DENIED);
    const std::string newName = EncodeFileName(pName);
    // Validated before any path is joined, so a refused name never reaches renameat2.
    if (!IsValidEntryName(newName))
        return HResultFromWin32(win32::ERROR_INVALID_NAME);
    const std::string from = Join(fLocation.Path, item.Text);
    const std::string to = Join(fLocation.Path, newName);
    if (from != to &&
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return HResultFromErrno(errno);
    if (from != to) {
        const bool isFolder = item.Kind == kind::FsFolder;
        // Announced only after the rename succeeded, with the old and new full paths.
        AnnounceChange(isFolder ? shcne::RENAMEFOLDER : shcne::RENAMEITEM, from, isFolder, to);
    }
    if (pNewItem)
        return ParseRelative(fLocation, newName, false, false, *pNewItem);
    return S_OK;
}

// A result carries its full path, so the new name is joined to the result's own parent directory
// and the rename happens there; the new item is a fresh search result for the new path.
HResult TLinuxFolder::RenameSearchResult(const TItem& pItem, const QString& pName,
                                         IdListBytes* pNewItem)
{
    const std::string newName = EncodeFileName(pName);
    if (!IsValidEntryName(newName))
        return HResultFromWin32(win32::ERROR_INVALID_NAME);
    const std::string from(pItem.Text);
    const std::string to = Join(std::string(ParentOf(from)), newName);
    if (from != to) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
            return HResultFromErrno(errno);
        const bool isFolder = (pItem.Snapshot.Attributes & fileattr::DIRECTORY) != 0;
        AnnounceChange(isFolder ? shcne::RENAMEFOLDER : shcne::RENAMEITEM, from, isFolder, to);
    }
    return pNewItem ? MakeSearchResult(to, *pNewItem) : S_OK;
}

// Answers only for items directly in this folder, and only for kinds that carry a snapshot.
// Creation and access times are set to zero; only the last write time comes from the snapshot.
HResult TLinuxFolder::GetFindData(IdSpan pItem, FindData& pData)
{
    if (pItem.Depth() != 1)
        return E_INVALIDARG;
    TItem item;
    if (!DecodeItem(pItem.First(), item) ||
        (!item.IsFileSystem() && item.Kind != kind::TrashEntry && item.Kind != kind::ZipEntry &&
         item.Kind != kind::SearchResult))
        return E_INVALIDARG;
    // Field by field: a list calls this for every item, and the name's memory can be reused.
    pData.Attributes = item.Snapshot.Attributes;
    pData.CreationTime = FileTime{};
    pData.LastAccessTime = FileTime{};
    pData.LastWriteTime = FileTime{item.Snapshot.LastWrite};
    pData.Size = item.Snapshot.Size;
    // A search result is named by a base name: that of its archive entry when it has one, else
    // that of its path.
    pData.Name =
        DecodeFileName(item.Kind == kind::SearchResult
                           ? BaseName(item.ArchiveEntry.empty() ? item.Text : item.ArchiveEntry)
                           : item.Text);
    return S_OK;
}

// Columns, per kind of folder (shcolstate:: bits; SLOW columns ask the disk or read content and
// are computed off the user-interface thread). Titles, widths and alignment come from the
// property system so that a column looks the same in every folder that offers it.
namespace {

// A column's position in its table is its column number; GetDetailsOf, GetSortKey, MapColumnToSCID
// and GetDefaultColumnState all index by it.
struct TColumn
{
    PropertyKey Key;
    std::uint32_t State;
    // Empty: the property's own title.
    const char* Title = nullptr;
};

namespace colkey {
const PropertyKey ItemTypeText{pkey::ItemNameDisplay.FormatId, 4};
const Guid kVolume =
    MakeGuid(0x9B174B35, 0x40FF, 0x11D2, 0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71);
const PropertyKey FreeSpace{kVolume, 2};
const PropertyKey Capacity{kVolume, 3};
const PropertyKey FileSystem{kVolume, 4};
const Guid kRecycle =
    MakeGuid(0x9B174B33, 0x40FF, 0x11D2, 0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71);
const PropertyKey DeletedFrom{kRecycle, 2};
const PropertyKey DateDeleted{kRecycle, 3};
const PropertyKey Owner{kRecycle, 4};
const PropertyKey FileExtension{
    MakeGuid(0xE4F10A3C, 0x49E6, 0x405D, 0x82, 0x88, 0xA2, 0x3B, 0xD4, 0xEE, 0xAA, 0x6C), 100};
// System.ItemType: published as the file's extension (".jpg").
const PropertyKey ElementType{
    MakeGuid(0x28636AA6, 0x953D, 0x11D2, 0xB5, 0xD6, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0), 11};
const PropertyKey ParentFolder{
    MakeGuid(0xE3E0584C, 0xB788, 0x4A5A, 0xBB, 0x20, 0x7F, 0x5A, 0x44, 0xC9, 0xAC, 0xDD), 6};
const PropertyKey ImageDimensions{
    MakeGuid(0x6444048F, 0x4C8B, 0x11D1, 0x8B, 0x70, 0x08, 0x00, 0x36, 0xB1, 0x1A, 0x03), 13};
} // namespace colkey

using namespace shcolstate;

// Each table is built on first use and returned by reference. Every table starts with the display
// name, which GetSortKey relies on when it treats column 0 as the name column that puts folders
// first. A place the switch does not match falls back to the file table.
const std::vector<TColumn>& ColumnsOf(TPlace pPlace)
{
    static const std::vector<TColumn> files = {
        {pkey::ItemNameDisplay, TYPE_STR | ONBYDEFAULT},
        {pkey::DateModified, TYPE_DATE | ONBYDEFAULT},
        {colkey::ItemTypeText, TYPE_STR | ONBYDEFAULT},
        {pkey::Size, TYPE_INT | ONBYDEFAULT},
        {pkey::DateCreated, TYPE_DATE},
        {pkey::DateAccessed, TYPE_DATE | SECONDARYUI},
        {pkey::FileAttributes, TYPE_STR | SECONDARYUI},
        {colkey::Owner, TYPE_STR | SLOW},
        {colkey::FileExtension, TYPE_STR | SECONDARYUI},
        {colkey::ParentFolder, TYPE_STR},
        {colkey::ImageDimensions, TYPE_STR | SLOW},
    };
    static const std::vector<TColumn> drives = {
        {pkey::ItemNameDisplay, TYPE_STR | ONBYDEFAULT},
        {colkey::ItemTypeText, TYPE_STR | ONBYDEFAULT},
        {colkey::Capacity, TYPE_INT | ONBYDEFAULT | SLOW},
        {colkey::FreeSpace, TYPE_INT | ONBYDEFAULT | SLOW},
        {colkey::FileSystem, TYPE_STR},
    };
    static const std::vector<TColumn> trash = {
        {pkey::ItemNameDisplay, TYPE_STR | ONBYDEFAULT},
        {colkey::DeletedFrom, TYPE_STR | ONBYDEFAULT},
        {colkey::DateDeleted, TYPE_DATE | ONBYDEFAULT},
        {pkey::Size, TYPE_INT | ONBYDEFAULT},
        {colkey::ItemTypeText, TYPE_STR | ONBYDEFAULT},
        {pkey::DateModified, TYPE_DATE},
    };
    static const std::vector<TColumn> quickAccess = {
        {pkey::ItemNameDisplay, TYPE_STR | ONBYDEFAULT},
        {colkey::ParentFolder, TYPE_STR | ONBYDEFAULT, "Folder"},
        {pkey::DateModified, TYPE_DATE | ONBYDEFAULT},
    };
    static const std::vector<TColumn> recent = {
        {pkey::ItemNameDisplay, TYPE_STR | ONBYDEFAULT},
        {colkey::ParentFolder, TYPE_STR | ONBYDEFAULT, "Folder"},
        {pkey::DateAccessed, TYPE_DATE | ONBYDEFAULT},
    };
    // The core titles the folder column with its own text (8977) where it has one.
    static const std::vector<TColumn> search = {
        {pkey::ItemNameDisplay, TYPE_STR | ONBYDEFAULT},
        {colkey::ParentFolder, TYPE_STR | ONBYDEFAULT, "In Folder"},
        {pkey::Size, TYPE_INT | ONBYDEFAULT},
        {pkey::DateModified, TYPE_DATE | ONBYDEFAULT},
        {colkey::ItemTypeText, TYPE_STR | ONBYDEFAULT},
    };
    static const std::vector<TColumn> names = {
        {pkey::ItemNameDisplay, TYPE_STR | ONBYDEFAULT},
        {colkey::ItemTypeText, TYPE_STR | ONBYDEFAULT},
    };
    switch (pPlace) {
    case TPlace::ThisPC:
        return drives;
    case TPlace::Trash:
        return trash;
    case TPlace::QuickAccess:
        return quickAccess;
    case TPlace::Recent:
        return recent;
    case TPlace::Search:
        return search;
    case TPlace::Desktop:
    case TPlace::FileSystem:
    case TPlace::Archive:
    case TPlace::Libraries:
    case TPlace::Link:
        return files;
    case TPlace::Network:
    case TPlace::NetHost:
    case TPlace::ControlPanel:
        return names;
    }
    return files;
}

// Type names as the icon service gives them (the MIME type's description), so that the Type
// column and the type a dialog shows agree. One instance for the process: it caches by extension.
TLinuxIcons& TypeNames()
{
    // A function-local static: built on the first call, with thread-safe initialisation, and kept
    // for the life of the process.
    static TLinuxIcons icons;
    return icons;
}

// Items with no file type get fixed words by kind, and mounts are tested as remote first, then
// optical, then removable, so a remote optical mount reads "Network Drive". Everything else asks
// the icon service, falling back to Folder or File from the snapshot when it gives no name.
QString TypeText(IdSpan pItem, const TItem& pDecoded)
{
    switch (pDecoded.Kind) {
    case kind::Class:
        return QStringLiteral("System Folder");
    case kind::Mount:
        if (pDecoded.MountFlags & mountflag::Remote)
            return QStringLiteral("Network Drive");
        if (pDecoded.MountFlags & mountflag::Optical)
            return QStringLiteral("CD Drive");
        if (pDecoded.MountFlags & mountflag::Removable)
            return QStringLiteral("Removable Disk");
        return QStringLiteral("Local Disk");
    case kind::NetHost:
        return QStringLiteral("Computer");
    case kind::NetShare:
        return QStringLiteral("Network Share");
    case kind::SettingsEntry:
        return QStringLiteral("Settings");
    default:
        break;
    }
    QString name;
    if (TypeNames().TypeNameOfIdList(pItem, name) && !name.isEmpty())
        return name;
    return (pDecoded.Snapshot.Attributes & fileattr::DIRECTORY) ? QStringLiteral("Folder")
                                                                : QStringLiteral("File");
}

// The path an entry stands for: the entry itself for file-system items, the target for recent
// and quick-access entries, the file inside the trash for trash entries; empty for the rest.
std::string EntryPath(const TLocation& pFolder, const TItem& pItem)
{
    switch (pItem.Kind) {
    case kind::FsFolder:
    case kind::FsFile:
        // In a folder with no path, children have no path either.
        return pFolder.Path.empty() ? std::string() : Join(pFolder.Path, pItem.Text);
    case kind::RecentEntry:
    case kind::QuickAccessEntry:
        return std::string(pItem.Text);
    case kind::TrashEntry:
        // A trashed entry's content lives in the files subdirectory of its trash directory.
        return Join(Join(std::string(pItem.TrashDir), "files"), pItem.Text);
    case kind::SearchResult:
        // An archive's entry has no path of the disk.
        return pItem.ArchiveEntry.empty() ? std::string(pItem.Text) : std::string();
    default:
        return {};
    }
}

// Values that need the entry itself (times the snapshot does not carry, the owner): one statx.
PropVariant StatValue(const std::string& pPath, const PropertyKey& pKey)
{
    struct statx st
    {
    };
    // One call fetches every field the keys below may need. AT_SYMLINK_NOFOLLOW reports on a link
    // itself, not on its target.
    const unsigned mask = STATX_BTIME | STATX_ATIME | STATX_MTIME | STATX_UID;
    if (pPath.empty() || ::statx(AT_FDCWD, pPath.c_str(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0)
        return {};
    const auto time = [](const struct statx_timestamp& pT) {
        return FileTime::FromUnix(pT.tv_sec, pT.tv_nsec);
    };
    // Birth time is returned only when the file system filled it in, as stx_mask shows; otherwise
    // the value stays empty.
    if (pKey == pkey::DateCreated)
        return (st.stx_mask & STATX_BTIME) ? PropVariant{time(st.stx_btime)} : PropVariant{};
    if (pKey == pkey::DateAccessed)
        return PropVariant{time(st.stx_atime)};
    if (pKey == pkey::DateModified)
        return PropVariant{time(st.stx_mtime)};
    if (pKey == colkey::Owner) {
        // getpwuid_r: the reentrant form, workers ask for owners side by side.
        struct passwd pw
        {
        };
        struct passwd* found = nullptr;
        std::array<char, 4096> buffer{};
        if (::getpwuid_r(st.stx_uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found)
            return PropVariant{QString::fromLocal8Bit(found->pw_name)};
        // A uid with no account name is shown as its number.
        return PropVariant{QString::number(st.stx_uid)};
    }
    return {};
}

// The mount point a drive item stands for: a mount under This PC, a share's root, or a folder
// the mount table lists as a mount point; empty for every other item.
std::string VolumePath(const TLocation& pFolder, const TItem& pItem)
{
    if (pItem.Kind == kind::Mount)
        return std::string(pItem.Text);
    if (pItem.Kind == kind::NetShare)
        return std::string(pItem.MountPath);
    if (pItem.Kind != kind::FsFolder || pFolder.Path.empty())
        return {};
    // A plain folder counts as a volume only when its full path equals a mount point in the table,
    // and the table is read again on each call.
    const std::string path = Join(pFolder.Path, pItem.Text);
    for (const TMount& mount : ReadMountTable()) {
        if (mount.Path == path)
            return path;
    }
    return {};
}

// Whether the image readers decode files of this name's type (".JPG" as ".jpg").
bool DecodableImageName(const std::string& pPath)
{
    // The supported formats are queried once and kept for the process.
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    const std::string_view name = BaseName(pPath);
    const std::size_t dot = name.rfind('.');
    // A name with no dot, or whose last dot is its first character such as ".jpg", has no type;
    // "A.JPG" is looked up as "jpg".
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const QByteArray suffix = QByteArray(name.data() + dot + 1, qsizetype(name.size() - dot - 1)).toLower();
    return formats.contains(suffix);
}

} // namespace

// With pItem null it fills the column header: the table's title or the property's display name.
// With an item it formats the value from GetDetailsEx. Format 1 marks right alignment taken from
// the property's view flags, and CharWidth falls back to 20 for a key the property system does not
// describe.
HResult TLinuxFolder::GetDetailsOf(const IdSpan* pItem, std::uint32_t pColumn,
                                   ShellDetails& pDetails)
{
    const auto& columns = ColumnsOf(fLocation.Place);
    if (pColumn >= columns.size())
        return E_INVALIDARG;
    const TColumn& column = columns[pColumn];
    const PropertyDescription* description = PropertySystem::Find(column.Key);
    pDetails.Format = 0;
    if (description && (description->ViewFlags & pdvf::RIGHTALIGN))
        pDetails.Format = 1;
    pDetails.CharWidth = description ? description->DefaultColumnWidth : 20;
    pDetails.Text.clear();
    if (!pItem) {
        pDetails.Text = column.Title ? QString::fromLatin1(column.Title)
                                     : (description ? description->DisplayName : QString());
        return S_OK;
    }
    PropVariant value;
    // A failure of GetDetailsEx is returned as is, with Text left empty.
    if (HResult result = GetDetailsEx(*pItem, column.Key, value); Failed(result))
        return result;
    // File sizes in whole kilobytes, rounded up, as file lists show them; drives in their unit.
    pDetails.Text = PropertySystem::FormatForDisplay(
        column.Key, value, column.Key == pkey::Size ? pdff::ALWAYSKB : pdff::DEFAULT);
    return S_OK;
}

// Keys are tried in a fixed order: the name (at any depth), then deeper items go to their parent's
// folder, then type, drive columns, trash columns, parent folder, recent access time, values
// needing statx, extension, image size, and last the snapshot's size, time and attributes. A
// missing value is an empty variant with S_OK; only undecodable or unsplittable items fail.
HResult TLinuxFolder::GetDetailsEx(IdSpan pItem, const PropertyKey& pKey, PropVariant& pValue)
{
    pValue = std::monostate{};
    // Handled before the depth test, because GetDisplayNameOf already passes deeper items to their
    // own folder.
    if (pKey == pkey::ItemNameDisplay) {
        QString name;
        const HResult result = GetDisplayNameOf(pItem, shgdn::INFOLDER, name);
        pValue = name;
        return result;
    }
    if (pItem.Depth() != 1) {
        std::shared_ptr<TLinuxFolder> folder;
        IdListBytes last;
        if (HResult result = SplitRelative(pItem, folder, last); Failed(result))
            return result;
        return folder->GetDetailsEx(IdSpan(last), pKey, pValue);
    }
    TItem item;
    if (!DecodeItem(pItem.First(), item))
        return E_INVALIDARG;
    if (pKey == colkey::ItemTypeText) {
        pValue = TypeText(pItem, item);
        return S_OK;
    }
    const bool volumeKey =
        pKey == colkey::Capacity || pKey == colkey::FreeSpace || pKey == colkey::FileSystem;
    // A plain folder is asked about the mount table only for the drive columns: sorting asks
    // every item of a folder.
    const bool volume =
        item.Kind == kind::Mount || item.Kind == kind::NetShare || (volumeKey && item.Kind == kind::FsFolder);
    // A drive item with a mount path answers every key here, including keys that are not drive
    // columns, and returns S_OK whether a value was found or not: a mount asked for DateModified
    // gets an empty value.
    if (const std::string path = volume ? VolumePath(fLocation, item) : std::string();
        !path.empty()) {
        if (pKey == colkey::Capacity || pKey == colkey::FreeSpace) {
            // Asks the file system: a slow column, computed off the user-interface thread.
            struct statvfs st
            {
            };
            if (::statvfs(path.c_str(), &st) != 0)
                return S_OK;
            // f_blocks is the whole size and f_bavail the blocks free to unprivileged callers,
            // both counted in units of f_frsize: 1000 blocks of 4096 bytes give 4,096,000 bytes.
            pValue =
                static_cast<std::uint64_t>(pKey == colkey::Capacity ? st.f_blocks : st.f_bavail) *
                st.f_frsize;
        } else if (pKey == colkey::FileSystem) {
            // Every matching row is taken, so with a path mounted more than once the last row's
            // type wins.
            for (const TMount& mount : ReadMountTable()) {
                if (mount.Path == path)
                    pValue = QString::fromUtf8(mount.Type.data(),
                                               static_cast<qsizetype>(mount.Type.size()));
            }
        }
        return S_OK;
    }
    if (item.Kind == kind::TrashEntry) {
        // With no recorded original path, DeletedFrom falls through to the later branches and ends
        // up with no value.
        if (pKey == colkey::DeletedFrom && !item.OriginalPath.empty()) {
            pValue = DecodeFileName(ParentOf(item.OriginalPath));
            return S_OK;
        }
        if (pKey == colkey::DateDeleted) {
            if (item.DeletionTime != 0)
                pValue = FileTime{item.DeletionTime};
            return S_OK;
        }
    }
    const std::string path = EntryPath(fLocation, item);
    if (pKey == colkey::ParentFolder && item.Kind == kind::SearchResult &&
        !item.ArchiveEntry.empty()) {
        // Inside an archive: the folder within it.
        pValue = DecodeFileName(ParentOf(item.ArchiveEntry));
        return S_OK;
    }
    // Trash entries show the folder they were deleted from; other items show the parent of their
    // path, and an item with no path shows nothing.
    if (pKey == colkey::ParentFolder) {
        const std::string_view parent =
            item.Kind == kind::TrashEntry ? ParentOf(item.OriginalPath) : ParentOf(path);
        if (!parent.empty())
            pValue = DecodeFileName(parent);
        return S_OK;
    }
    if (pKey == pkey::DateAccessed && item.Kind == kind::RecentEntry) {
        // The time the desktop recorded the visit, not the file's access time.
        if (item.Time != 0)
            pValue = FileTime{item.Time};
        return S_OK;
    }
    // Quick access entries read their modification time from the target through statx; other items
    // get it from GetFindData below.
    if (pKey == pkey::DateCreated || pKey == pkey::DateAccessed || pKey == colkey::Owner ||
        (pKey == pkey::DateModified && item.Kind == kind::QuickAccessEntry)) {
        pValue = StatValue(path, pKey);
        return S_OK;
    }
    // A Quick access entry counts by its target's kind, which is kept in the item.
    const bool isFolder = (item.Snapshot.Attributes & fileattr::DIRECTORY) != 0 ||
                          item.Kind == kind::FsFolder ||
                          (item.Kind == kind::QuickAccessEntry && item.TargetIsFolder);
    if (pKey == colkey::FileExtension || pKey == colkey::ElementType) {
        // The extension keeps its dot: "a.tar.gz" gives ".gz". A name whose only dot leads it,
        // such as ".bashrc", gets none, and so does any folder.
        const std::string_view name = BaseName(path.empty() ? std::string_view(item.Text) : path);
        const std::size_t dot = name.rfind('.');
        if (!isFolder && dot != std::string_view::npos && dot > 0)
            pValue = DecodeFileName(name.substr(dot));
        return S_OK;
    }
    if (pKey == colkey::ImageDimensions) {
        // Only types the image readers decode, known by name: any other file is never opened.
        // The listing's mode tells a pipe or a device named "x.jpg" without asking the disk.
        if (isFolder || path.empty() || !DecodableImageName(path) ||
            (item.Snapshot.Mode != 0 && !S_ISREG(item.Snapshot.Mode)))
            return S_OK;
        // Reads the file's header: a slow column. Opened here, so that a FIFO is never waited on.
        const TFd fd(OpenRegularFile(AT_FDCWD, path.c_str()));
        QFile file;
        if (!fd.IsValid() ||
            !file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return S_OK;
        // The TFd closes the descriptor when this scope ends, because QFile was told not to.
        const QSize size = QImageReader(&file).size();
        if (size.isValid())
            pValue = QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
        return S_OK;
    }
    // Size, modification time and attributes come from the snapshot through GetFindData; a kind it
    // refuses leaves the value empty with S_OK. Folders get no size.
    FindData data;
    if (Failed(GetFindData(pItem, data)))
        return S_OK;
    if (pKey == pkey::Size && !(data.Attributes & fileattr::DIRECTORY))
        pValue = data.Size;
    else if (pKey == pkey::DateModified)
        pValue = data.LastWriteTime;
    else if (pKey == pkey::FileAttributes)
        pValue = data.Attributes;
    return S_OK;
}

// Every key carries the item's identity and its logical-sort name. Column 0 then puts folders
// before files through Group, and any other column stores that column's value. Failures of naming
// and of GetDetailsEx are ignored, leaving an empty name or value that still sorts, so one
// unreadable item does not stop a sort.
HResult TLinuxFolder::GetSortKey(std::uint32_t pColumn, IdSpan pItem, SortKey& pKey)
{
    // From this folder's own place: sorting a folder asks this of every item.
    TLocation location = fLocation;
    // ResolveFrom starts from a copy of this folder's location and walks the relative list.
    if (Failed(ResolveFrom(pItem, location)))
        return E_INVALIDARG;
    const auto& columns = ColumnsOf(fLocation.Place);
    if (pColumn >= columns.size())
        return E_INVALIDARG;
    pKey = SortKey();
    pKey.Identity = IdentityOf(location);
    QString name;
    GetDisplayNameOf(pItem, shgdn::INFOLDER, name);
    pKey.Name = LogicalSortKey(name);
    // The name column puts folders first; every other column orders by its own value, then by
    // name.
    if (pColumn == 0)
        pKey.Group = location.IsFolder ? 0 : 1;
    else
        GetDetailsEx(pItem, columns[pColumn].Key, pKey.Value);
    return S_OK;
}

// Column numbers index the same table as GetDetailsOf, so a number outside it gets E_INVALIDARG.
HResult TLinuxFolder::MapColumnToSCID(std::uint32_t pColumn, PropertyKey& pKey)
{
    const auto& columns = ColumnsOf(fLocation.Place);
    if (pColumn >= columns.size())
        return E_INVALIDARG;
    pKey = columns[pColumn].Key;
    return S_OK;
}

// The state bits are the table's own, so SLOW and ONBYDEFAULT reach the caller unchanged.
HResult TLinuxFolder::GetDefaultColumnState(std::uint32_t pColumn, std::uint32_t& pState)
{
    const auto& columns = ColumnsOf(fLocation.Place);
    if (pColumn >= columns.size())
        return E_INVALIDARG;
    pState = columns[pColumn].State;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Drop targets.

HResult TLinuxFolder::GetDropTarget(WindowRef pOwner, std::span<const IdSpan> pItems,
                                    std::shared_ptr<IDropTarget>& pTarget)
{
    // The target stays empty on every refusal.
    pTarget.reset();
    // The child's kind comes from the listing (a link to a folder is listed as a folder), so
    // asking as the pointer moves over rows touches no disk.
    TItem item;
    // Only a single direct child can be a drop target; several items or a deeper one get
    // E_NOINTERFACE.
    if (pItems.size() != 1 || pItems.front().Depth() != 1 ||
        !DecodeItem(pItems.front().First(), item))
        return E_NOINTERFACE;
    // A search result that is a folder takes drops at its own full path; one inside an archive
    // does not.
    if (item.Kind == kind::SearchResult && item.ArchiveEntry.empty() &&
        (item.Snapshot.Attributes & fileattr::DIRECTORY))
        return MakeFolderDropTarget(std::string(item.Text), pOwner, pTarget);
    // Plain folder items need this folder to be a real directory, because the target path is built
    // from fLocation.Path.
    if (!IsFileSystemFolder() || item.Kind != kind::FsFolder)
        return E_NOINTERFACE;
    return MakeFolderDropTarget(Join(fLocation.Path, item.Text), pOwner, pTarget);
}

// Dropping onto the folder itself needs the same real-directory test as dropping onto its
// children.
HResult TLinuxFolder::CreateDropTarget(WindowRef pOwner, std::shared_ptr<IDropTarget>& pTarget)
{
    pTarget.reset();
    if (!IsFileSystemFolder())
        return E_NOINTERFACE;
    return MakeFolderDropTarget(fLocation.Path, pOwner, pTarget);
}

// Libraries and archive places are excluded even though they show folder items, and an empty path
// rules out any location with no directory behind it.
bool TLinuxFolder::IsFileSystemFolder() const
{
    return fLocation.Place == TPlace::FileSystem && fLocation.IsFolder && !fLocation.IsLibrary &&
           !fLocation.Path.empty();
}

// ---------------------------------------------------------------------------------------------
// Shell items.

bool TLinuxFolder::IsWritable() const
{
    // Checked once per folder object, with the effective ids. call_once makes concurrent first
    // calls wait for a single check, and later calls return the stored answer, so permission
    // changes after that are not seen by this object.
    std::call_once(fWritableOnce, [this] {
        fWritable = ::faccessat(AT_FDCWD, fLocation.Path.c_str(), W_OK, AT_EACCESS) == 0;
    });
    return fWritable;
}

} // namespace kiv::pf::lnx
