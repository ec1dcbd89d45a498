#include "LinuxStream.h"

#include "Errno.h"
#include "Handles.h"
#include "OpenRegular.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv::pf::lnx {
namespace {

class TFileStream final : public IStream
{
public:
    explicit TFileStream(TFd pFd)
        : fFd(std::move(pFd))
    {
    }

    HResult Read(void* pBuffer, std::size_t pSize, std::size_t& pRead) override
    {
        pRead = 0;
        for (;;) {
            const ssize_t n = ::read(fFd.Get(), pBuffer, pSize);
            if (n >= 0) {
                pRead = static_cast<std::size_t>(n);
                return S_OK;
            }
            if (errno != EINTR)
                return HResultFromErrno(errno);
        }
    }

    HResult Seek(std::int64_t pOffset, SeekOrigin pOrigin, std::uint64_t* pPosition) override
    {
        const int whence = pOrigin == SeekOrigin::Begin     ? SEEK_SET
                           : pOrigin == SeekOrigin::Current ? SEEK_CUR
                                                            : SEEK_END;
        const off_t position = ::lseek(fFd.Get(), static_cast<off_t>(pOffset), whence);
        if (position < 0)
            return HResultFromErrno(errno);
        if (pPosition)
            *pPosition = static_cast<std::uint64_t>(position);
        return S_OK;
    }

    HResult Size(std::uint64_t& pSize, bool& pKnown) override
    {
        struct stat st
        {
        };
        if (::fstat(fFd.Get(), &st) != 0)
            return HResultFromErrno(errno);
        // Pipes and devices do not know their size.
        pKnown = S_ISREG(st.st_mode);
        pSize = pKnown ? static_cast<std::uint64_t>(st.st_size) : 0;
        return S_OK;
    }

private:
    TFd fFd;
};

// open() refuses a socket with ENXIO, which otherwise means a device without its device.
bool IsSocket(const std::string& pPath)
{
    struct stat status
    {
    };
    return ::stat(pPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

HResult OpenFileStream(const std::string& pPath, IStreamPtr& pStream)
{
    // Opened without waiting: a FIFO would block until a writer comes, a device until its
    // medium does. Pipes, sockets and devices have no content to preview or copy.
    TFd fd(OpenRegularFile(AT_FDCWD, pPath.c_str()));
    if (!fd.IsValid()) {
        const int error = errno;
        if (error == EISDIR)
            return E_NOINTERFACE;
        if (error == EINVAL || (error == ENXIO && IsSocket(pPath)))
            return HResultFromWin32(win32::ERROR_NOT_SUPPORTED);
        return HResultFromErrno(error);
    }
    pStream = std::make_shared<TFileStream>(std::move(fd));
    return S_OK;
}

} // namespace kiv::pf::lnx
