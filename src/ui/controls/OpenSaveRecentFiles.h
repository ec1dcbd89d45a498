#pragma once

// The files the user last opened or saved, as the open/save path box lists them: the registry
// key "...\ComDlg32\OpenSavePidlMRU" holds one sub-key per file extension ("txt") and "*" for
// every file, each value one item identifier list (on Linux the registry derives them from the
// desktop's recently-used list, and the user's registry.ini may replace them). The values come
// from outside the program: each is read as untrusted bytes, and one that is not a valid list is
// skipped.
//
// Threads: any (the registry is thread-safe); the path box reads on a worker, since the host may
// have to read the recently-used file first.

#include "core/base/KivShellTypes.h"

#include <QString>

#include <vector>

namespace kiv::pf {
class IRegistry;
}

namespace kiv {

class TOpenSaveRecentFiles
{
public:
    TOpenSaveRecentFiles() = delete;

    static const QString& Key();
    // pAllFiles: the sub-key "*" alone; else every sub-key but "*". In the order the values are
    // kept; the lists' paths are worked out here, so that showing them later reads nothing.
    static std::vector<IItemIdListPtr> Read(pf::IRegistry& pRegistry, bool pAllFiles);
};

} // namespace kiv
