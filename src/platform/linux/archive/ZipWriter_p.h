#pragma once

// Writing archives: an empty one made, items added through a hidden working copy that replaces
// the archive once complete. Private to this folder.

#include "core/platform/HResult.h"

#include <QString>
#include <QStringList>

namespace kiv::pf {
struct TArchiveProgress;
} // namespace kiv::pf

namespace kiv::pf::lnx::zip {

// IArchives::CreateEmpty.
HResult CreateEmptyArchive(const QString& pArchive);

// IArchives::Add.
HResult AddToArchive(const QString& pArchive, const QStringList& pItems, int pLevel,
                     const TArchiveProgress* pProgress);

} // namespace kiv::pf::lnx::zip
