#pragma once

#include "TransferTypes.h"

#include <QStringList>

#include <stop_token>
#include <vector>

namespace kiv::pf {
class IFileSystem;
} // namespace kiv::pf

// The files of a drop and where each goes: every dropped file (a symbolic link counts as one)
// and every file inside a dropped folder, in the order dropped and, within a folder, in listing
// order. A destination is pRoot plus the path from the dropped item's parent, so it starts with
// the dropped item's own name. Folders are no entries (empty ones are not made); a root inside a
// dropped folder is not walked into (the transfer would copy its own copies); dropped paths
// that do not exist are passed over. A stop request ends the walk and the result is empty.
// Runs on the caller's thread (a worker: it touches the disk), through pFileSystem or the
// installed platform's when null.
std::vector<TTransferEntry> CollectTransfer(const QStringList& pDropped, const QString& pRoot,
                                            std::stop_token pStop,
                                            kiv::pf::IFileSystem* pFileSystem = nullptr);
