#pragma once

#include <fcntl.h>
#include <sys/stat.h>

namespace kiv::pf::lnx {

// Opens pName (in the folder pDirFd, or AT_FDCWD) for reading without waiting on what is not a
// regular file: opening a FIFO waits for a writer, and a device may wait for its medium, and
// neither wait can be cancelled. pFlags adds to O_RDONLY | O_CLOEXEC (O_NOFOLLOW, say).
// Returns the descriptor of a regular file, reading blocking again; otherwise -1 with errno set:
// EISDIR for a folder, EINVAL for pipes, devices and sockets, or the open's own error.
// pStatus (when given) receives the open file's status, which the check took anyway.
int OpenRegularFile(int pDirFd, const char* pName, int pFlags = 0, struct stat* pStatus = nullptr);

} // namespace kiv::pf::lnx
