/*
 * Gathers the items a data object carries and hands copies, moves and symbolic links of them to
 * the file operation engine and the file system. TransferSources turns dropped files, else item
 * lists, into TTransferSource values, whose paths SourcePaths flattens for EngineTransfer.
 * UniquePath, through Exists, picks free names for MakeLinks, and ParentOf lets a move skip items
 * already in the target folder. Nothing is kept between calls.
 */
#include "LinuxTransfers.h"

#include "LinuxNamespace.h"
#include "LinuxPlaces_p.h"
#include "LinuxPlatform.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/FileNames.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/IDataObject.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellIdListArray.h"

#include <sys/stat.h>

namespace kiv::pf::lnx {
namespace {

bool Exists(const std::string& pPath)
{
    struct stat st
    {
    };
    // lstat, so a dangling symbolic link still counts as taking its name.
    return ::lstat(pPath.c_str(), &st) == 0;
}

// The item a list names, when it has a path: a file-system item or an archive entry.
bool SourceOfIdList(IdSpan pAbsolute, TTransferSource& pSource)
{
    std::string path;
    // A list with a plain file-system path is tried before resolving it to a place; both paths
    // arrive as raw bytes and are decoded.
    if (PathOfIdList(pAbsolute, path)) {
        pSource = {DecodeFileName(path), true};
        return true;
    }
    TLocation location;
    // Any place other than an archive, such as a virtual folder, has no path to transfer and is
    // left out.
    if (Failed(Resolve(pAbsolute, location)) || location.Place != TPlace::Archive)
        return false;
    pSource = {DecodeFileName(location.Path), false};
    return true;
}

} // namespace

std::vector<TTransferSource> TransferSources(IDataObject& pData)
{
    std::vector<TTransferSource> sources;
    QByteArray bytes;
    if (Succeeded(pData.GetData(ClipFormat::HDrop, bytes))) {
        for (const QString& path : TClipboardFiles::ParseDropFiles(bytes))
            sources.push_back({path, true});
    }
    // Dropped files win: the item lists are read only when the drop list is missing or parses to
    // no paths, and bytes is reused for that second format.
    if (!sources.empty() || Failed(pData.GetData(ClipFormat::ShellIdListArray, bytes)))
        return sources;
    // An array that does not parse yields no items rather than a failure.
    if (const auto lists = ParseShellIdListArray(bytes)) {
        for (const IdListBytes& list : *lists) {
            TTransferSource source;
            if (SourceOfIdList(IdSpan(list), source))
                sources.push_back(std::move(source));
        }
    }
    return sources;
}

QStringList SourcePaths(const std::vector<TTransferSource>& pSources)
{
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(pSources.size()));
    for (const TTransferSource& source : pSources)
        paths.push_back(source.Path);
    return paths;
}

std::string ParentOf(const std::string& pPath)
{
    const std::size_t slash = pPath.rfind('/');
    // No slash, or a slash only at the front, gives the root: "/a" -> "/", "/a/b" -> "/a".
    return slash == 0 || slash == std::string::npos ? std::string("/") : pPath.substr(0, slash);
}

std::string UniquePath(const std::string& pFolder, const std::string& pName, bool pFolderName)
{
    std::string path = Join(pFolder, pName);
    // The dot > 0 test keeps a leading-dot name whole: ".bashrc" becomes ".bashrc (2)" while
    // "a.txt" becomes "a (2).txt".
    const std::size_t dot = pFolderName ? std::string::npos : pName.rfind('.');
    const bool split = dot != std::string::npos && dot > 0;
    const std::string stem = split ? pName.substr(0, dot) : pName;
    const std::string extension = split ? pName.substr(dot) : std::string();
    // Tries numbers 2 to 9999; when all are taken, the last candidate is returned although it
    // exists.
    for (int number = 2; Exists(path) && number < 10000; ++number)
        path = Join(pFolder, stem + " (" + std::to_string(number) + ")" + extension);
    return path;
}

HResult EngineTransfer(const QStringList& pSources, const QString& pTargetFolder, bool pMove,
                       WindowRef pOwner)
{
    IFileOps* engine = Platform().FileOps();
    if (!engine)
        return E_NOTIMPL;
    QStringList sources;
    for (const QString& source : pSources) {
        // Only moves drop items whose folder already is the target, compared as encoded bytes;
        // copies keep them, since renaming on collision turns them into duplicates.
        if (!pMove || ParentOf(EncodeFileName(source)) != EncodeFileName(pTargetFolder))
            sources.push_back(source);
    }
    if (sources.isEmpty())
        return S_OK;
    const IFileOperationPtr operation = engine->CreateFileOperation();
    operation->SetOperationFlags(pMove ? 0 : fof::FOF_RENAMEONCOLLISION);
    operation->SetOwnerWindow(pOwner);
    const HResult queued = pMove ? operation->MoveItems(sources, pTargetFolder)
                                 : operation->CopyItems(sources, pTargetFolder);
    // Nothing is performed when queuing failed; the queuing error is returned instead.
    return Failed(queued) ? queued : operation->PerformOperations();
}

HResult MakeLinks(const QStringList& pTargets, const std::string& pFolder)
{
    HResult first = S_OK;
    for (const QString& target : pTargets) {
        const std::string bytes = EncodeFileName(target);
        const std::string link =
            UniquePath(pFolder, std::string(BaseName(bytes)), IsExistingFolder(bytes));
        const HResult result =
            Platform().FileSystem().CreateSymbolicLink(target, DecodeFileName(link));
        // Keeps the first failure but goes on with the remaining targets; only links actually made
        // are announced.
        if (Failed(result) && Succeeded(first))
            first = result;
        if (Succeeded(result))
            AnnounceChange(shcne::CREATE, link, false);
    }
    return first;
}

} // namespace kiv::pf::lnx
