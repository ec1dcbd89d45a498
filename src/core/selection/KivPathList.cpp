/*
 * Keeps an ordered list of distinct paths, backed by a hash from key to index whose keys are case
 * folded except on POSIX hosts. AddObject first normalizes a path (trailing slashes dropped,
 * optionally checked on disk), then either returns the index already held or appends the path.
 * Remove rebuilds the index, since every later position shifts. OnAdd and OnRemove fire only while
 * fSkipEvents is zero. The static helpers tell whether paths are UNC, network or USB, lie under
 * another path or share a mount, and resolve shortcuts.
 */
#include "KivPathList.h"

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellLinkHelper.h"
#include "core/paths/PathUtils.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"

namespace kiv {
namespace {

constexpr QChar kDelimiter = u'/';

} // namespace

TKivPathList::TKivPathList(bool pCheckIfExists)
    : fCheckIfExists(pCheckIfExists)
{
}

QString TKivPathList::PathKey(const QString& pPath)
{
    return kHostPathStyle == TPathStyle::psPosix ? pPath : pPath.toCaseFolded();
}

bool TKivPathList::NormalizePath(QString& pPath) const
{
    // A lone "/" is kept, so "/a//" becomes "/a" and "///" becomes "/".
    while (pPath.size() > 1 && pPath.endsWith(kDelimiter))
        pPath.chop(1);
    if (pPath.isEmpty())
        return false;
    // The disk is asked only when the list was made with pCheckIfExists. Invalid attributes reject
    // the path just as emptiness does.
    if (fCheckIfExists &&
        pf::Platform().FileSystem().GetFileAttributes(pPath) == pf::fileattr::INVALID)
        return false;
    return true;
}

qsizetype TKivPathList::AddObject(const QString& pPath)
{
    QString path = pPath;
    if (!NormalizePath(path))
        return -1;
    const QString key = PathKey(path);
    // A duplicate under its key returns the existing index without firing OnAdd, and the first
    // spelling added is the one kept.
    if (const auto found = fIndex.constFind(key); found != fIndex.cend())
        return found.value();
    fPaths.append(path);
    // fPaths and fIndex stay in step: the key maps to the position just appended.
    fIndex.insert(key, fPaths.size() - 1);
    // Once the flag is true, later adds skip the drive-type query.
    if (!fContainsNetworkPath && IsNetworkPath(path))
        fContainsNetworkPath = true;
    if (fSkipEvents == 0 && OnAdd)
        OnAdd(*this, path);
    return fPaths.size() - 1;
}

void TKivPathList::AddRange(const QStringList& pPaths)
{
    // Paths that are rejected (index -1) are skipped silently.
    for (const QString& path : pPaths)
        AddObject(path);
}

bool TKivPathList::Remove(const QString& pPath)
{
    const qsizetype index = IndexOfPath(pPath);
    if (index < 0)
        return false;
    Remove(index);
    return true;
}

void TKivPathList::Remove(qsizetype pIndex)
{
    if (pIndex < 0 || pIndex >= fPaths.size())
        return;
    // Every later path moves down one, so the whole index is rebuilt. Each removal costs a pass
    // over the list.
    const QString path = fPaths.takeAt(pIndex);
    Reindex();
    if (fSkipEvents == 0 && OnRemove)
        OnRemove(*this, path);
}

void TKivPathList::Clear()
{
    // Both containers are emptied before any OnRemove runs, so a handler already sees an empty
    // list.
    const QStringList removed = std::exchange(fPaths, {});
    fIndex.clear();
    if (fSkipEvents != 0 || !OnRemove)
        return;
    for (const QString& path : removed)
        OnRemove(*this, path);
}

void TKivPathList::Reindex()
{
    fIndex.clear();
    for (qsizetype i = 0; i < fPaths.size(); ++i)
        fIndex.insert(PathKey(fPaths[i]), i);
}

qsizetype TKivPathList::IndexOfPath(const QString& pPath) const
{
    QString path = pPath;
    // Looking up never asks the disk: a path that vanished is still found to be removed.
    while (path.size() > 1 && path.endsWith(kDelimiter))
        path.chop(1);
    return fIndex.value(PathKey(path), -1);
}

bool TKivPathList::ContainsPath(const QString& pPath) const
{
    return IndexOfPath(pPath) >= 0;
}

bool TKivPathList::AllItemsSubpathOf(const QString& pSuperior) const
{
    for (const QString& path : fPaths) {
        if (!IsSubPathOf(pSuperior, path))
            return false;
    }
    return true;
}

bool TKivPathList::IsSubPathOf(const QString& pSuperior, const QString& pPossibleSub)
{
    QString superior = pSuperior;
    if (!superior.endsWith(kDelimiter))
        superior += kDelimiter;
    // The superior plus a delimiter must be a strict prefix by key. "/a" covers "/a/b", but not
    // "/ab" and not "/a/" itself, which is no longer than "/a/".
    return pPossibleSub.size() > superior.size() &&
           PathKey(pPossibleSub).startsWith(PathKey(superior));
}

bool TKivPathList::ShareSameRoot(const QStringList& pPaths)
{
    // Fewer than two paths share a root trivially. Each other path's mount is compared with the
    // first's.
    if (pPaths.size() < 2)
        return true;
    pf::IFileSystem& fileSystem = pf::Platform().FileSystem();
    const QString first = fileSystem.MountOf(pPaths.first()).MountPath;
    for (qsizetype i = 1; i < pPaths.size(); ++i) {
        if (fileSystem.MountOf(pPaths[i]).MountPath != first)
            return false;
    }
    return true;
}

QStringList TKivPathList::SplitPath(const QString& pPath)
{
    QStringList parts = SplitPathByDelimiter(pPath, kDelimiter);
    // Splitting drops empty parts, and with them the leading "/", so it is put back as a part of
    // its own: "/a/b" gives "/", "a", "b".
    if (pPath.startsWith(kDelimiter))
        parts.prepend(QString(kDelimiter));
    return parts;
}

QStringList TKivPathList::SplitPathByDelimiter(const QString& pPath, QChar pDelimiter)
{
    return pPath.split(pDelimiter, Qt::SkipEmptyParts);
}

QString TKivPathList::GetShortcutTarget(const QString& pPath)
{
    const IItemIdListPtr target = TShellLinkHelper::Resolve(pPath);
    // A link that cannot be resolved, or that resolves to no path, gives back the path unchanged.
    if (!target || target->Path().isEmpty())
        return pPath;
    return target->Path();
}

bool TKivPathList::IsUNCPath(const QString& pPath)
{
    // Two backslashes or two slashes followed by some character other than that same delimiter
    // make a UNC path. Three delimiters, or only the two, do not.
    if (pPath.startsWith(u"\\\\"))
        return pPath.size() > 2 && pPath[2] != u'\\';
    return pPath.startsWith(u"//") && pPath.size() > 2 && pPath[2] != u'/';
}

bool TKivPathList::IsUncServer(const QString& pPath)
{
    if (!IsUNCPath(pPath))
        return false;
    // The search starts past the leading pair, using the path's own delimiter. "//srv" and
    // "//srv/" count as servers, "//srv/share" does not.
    const QChar delimiter = pPath[0];
    const qsizetype next = pPath.indexOf(delimiter, 2);
    return next < 0 || next == pPath.size() - 1;
}

bool TKivPathList::StartsWithDriveLetter(const QString& pPath)
{
    return TPathUtils::StartsWithDriveLetter(pPath, TPathStyle::psWindows);
}

bool TKivPathList::IsUSBDevicePath(const QString& pPath)
{
    return pPath.startsWith(u"\\\\?\\usb#vid", Qt::CaseInsensitive);
}

bool TKivPathList::IsNetworkPath(const QString& pPath)
{
    // A UNC path counts as network without asking the file system. Any other path counts only when
    // its drive type is Remote.
    if (IsUNCPath(pPath))
        return true;
    return pf::Platform().FileSystem().GetDriveType(pPath) == pf::DriveType::Remote;
}

} // namespace kiv
