#pragma once

// Reading archives, beyond what LinuxArchive_p.h shares with the archive folders: the
// extraction the service runs. Private to this folder.

#include "core/platform/HResult.h"
#include "platform/linux/LinuxArchive_p.h"

#include <string>
#include <vector>
#include <zip.h>

namespace kiv::pf {
struct TArchiveProgress;
} // namespace kiv::pf

namespace kiv::pf::lnx::zip {

// The body of an extraction: every entry of pEntries below a new hidden folder in pFolder.
// pStaging: that folder; pTop: the names at its top, in the order of pEntries. A failure leaves
// no staging folder.
HResult ExtractEntries(zip_t* pArchive, const std::vector<TZipEntry>& pEntries,
                       const std::string& pFolder, std::string& pStaging,
                       std::vector<std::string>& pTop, const TArchiveProgress* pProgress = nullptr);

} // namespace kiv::pf::lnx::zip
