/*
 * Reads up to a limit from a file that must be regular, through OpenRegularFile; both entry points
 * pass the descriptor to one chunked reader, and any open failure yields an empty string.
 */
#include "SmallFile.h"

#include "Handles.h"
#include "OpenRegular.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace kiv::pf::lnx {

namespace {

std::string ReadAll(const TFd& pFd, std::size_t pLimit)
{
    std::string text;
    std::array<char, 8192> buffer{};
    // The limit is checked only before each read, so the text can pass it: with pLimit 10000, two
    // reads give 16384 bytes.
    while (pFd.IsValid() && text.size() < pLimit) {
        const ssize_t n = ::read(pFd.Get(), buffer.data(), buffer.size());
        // A read error ends the loop like end of file, keeping what was read so far.
        if (n <= 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

std::string ReadSmallFile(const std::string& pPath, std::size_t pLimit)
{
    return ReadAll(TFd(OpenRegularFile(AT_FDCWD, pPath.c_str())), pLimit);
}

std::string ReadSmallFileAt(int pDirFd, const std::string& pName, std::size_t pLimit,
                            bool pNoFollow)
{
    return ReadAll(TFd(OpenRegularFile(pDirFd, pName.c_str(), pNoFollow ? O_NOFOLLOW : 0)), pLimit);
}

} // namespace kiv::pf::lnx
