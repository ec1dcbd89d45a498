#pragma once

#include "core/platform/IStream.h"

#include <string>

namespace kiv::pf::lnx {

// Opens a regular file (raw path bytes) as a stream over its descriptor; the descriptor closes
// with the last reference. Never waits: a FIFO, socket or device fails at once with
// ERROR_NOT_SUPPORTED, a folder with E_NOINTERFACE; other failures with the mapped system
// error (2, 3, 5, ...).
HResult OpenFileStream(const std::string& pPath, IStreamPtr& pStream);

} // namespace kiv::pf::lnx
