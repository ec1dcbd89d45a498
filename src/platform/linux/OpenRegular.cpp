#include "OpenRegular.h"

#include "Handles.h"

#include <cerrno>
#include <sys/stat.h>

namespace kiv::pf::lnx {

int OpenRegularFile(int pDirFd, const char* pName, int pFlags, struct stat* pStatus)
{
    TFd fd(::openat(pDirFd, pName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | pFlags));
    if (!fd.IsValid())
        return -1;
    struct stat status
    {
    };
    if (::fstat(fd.Get(), &status) != 0)
        return -1;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // Blocking again: the status flags are the ones asked for (F_SETFL changes only those, and
    // O_NONBLOCK is not among pFlags' own).
    if (::fcntl(fd.Get(), F_SETFL, pFlags & ~O_NONBLOCK) != 0)
        return -1;
    if (pStatus)
        *pStatus = status;
    return fd.Release();
}

} // namespace kiv::pf::lnx
