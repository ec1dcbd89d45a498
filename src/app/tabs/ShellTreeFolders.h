#pragma once

#include "FolderTree.h"

namespace kiv {
class TKivShellTree;
}

// The window's folder tree as the tab set and the history see it. Selecting goes through the
// tree's own path look-up, which parses a network place on a worker. User-interface thread only.
class TShellTreeFolders final : public IFolderTree
{
public:
    // pTree outlives this object.
    explicit TShellTreeFolders(kiv::TKivShellTree& pTree);

    QString SelectedFolder() const override;
    void SelectFolder(const QString& pPath) override;

private:
    kiv::TKivShellTree& fTree;
};
