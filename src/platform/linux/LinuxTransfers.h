#pragma once

#include "core/platform/HResult.h"
#include "core/platform/WindowRef.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kiv::pf {
class IDataObject;
}

namespace kiv::pf::lnx {

// What pasting and dropping share: the items a data object carries, copies and moves through the
// file operation engine, and symbolic links made in place of copies. Stateless; callable on any
// thread (the engine and the file system are), though the engine's questions need the owner
// window's thread to serve its queue.

// One item a transfer takes. Entries of ZIP archives have a path too (the archive's path and the
// entry's, "/a/b.zip/dir/x.txt"), which the engine copies out; they cannot be moved or linked.
struct TTransferSource
{
    QString Path;
    bool OnFileSystem = true;
};

// The items of pData: its dropped files, else the file-system items and archive entries of its
// item lists (virtual items have no path and are left out). Empty when it carries neither.
std::vector<TTransferSource> TransferSources(IDataObject& pData);
QStringList SourcePaths(const std::vector<TTransferSource>& pSources);

// The folder holding pPath ("/" for the root's entries).
std::string ParentOf(const std::string& pPath);
// pName in pFolder, or "stem (2).ext", "stem (3).ext"... when taken. Folders and names that
// start with a dot keep the whole name as the stem.
std::string UniquePath(const std::string& pFolder, const std::string& pName, bool pFolderName);

// Copies or moves pSources into pTargetFolder through the file operation engine: a copy never
// overwrites (a name already taken gets "name (2).ext"), a move onto a taken name fails for that
// item, a moved source goes only after the whole of it arrived, and moving an item to where it
// already is does nothing. With pOwner the run shows its progress and asks what it cannot decide.
HResult EngineTransfer(const QStringList& pSources, const QString& pTargetFolder, bool pMove,
                       WindowRef pOwner);
// A symbolic link in pFolder to each of pTargets, named after it (numbered when taken), each
// announced; the first failure, the other links still made.
HResult MakeLinks(const QStringList& pTargets, const std::string& pFolder);

} // namespace kiv::pf::lnx
