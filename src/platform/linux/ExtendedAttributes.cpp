#include "ExtendedAttributes.h"

#include <cerrno>
#include <string_view>
#include <sys/xattr.h>
#include <vector>

namespace kiv::pf::lnx {
namespace {

bool BelongsToContent(std::string_view pName)
{
    return pName.starts_with("user.") || pName == "system.posix_acl_access" ||
           pName == "system.posix_acl_default";
}

// The list, or the value, of an attribute: asked for its size first, and again when it grew
// meanwhile.
template <typename Ask> int ReadGrowing(std::vector<char>& pBuffer, Ask pAsk)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = pAsk(nullptr, 0);
        if (size < 0)
            return errno;
        pBuffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : pAsk(pBuffer.data(), pBuffer.size());
        if (got >= 0) {
            pBuffer.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

bool NotKeptHere(int pError)
{
    // EPERM: a "user." attribute on what the system allows none (a FIFO, a sticky folder of
    // another user's); EINVAL: an access list the target's file system rejects.
    return pError == ENOTSUP || pError == EOPNOTSUPP || pError == EPERM || pError == EINVAL;
}

} // namespace

int CopyExtendedAttributes(int pFrom, int pTo)
{
    std::vector<char> names;
    if (const int error = ReadGrowing(names,
                                      [pFrom](char* pBuffer, std::size_t pSize) {
                                          return ::flistxattr(pFrom, pBuffer, pSize);
                                      });
        error != 0)
        return NotKeptHere(error) ? 0 : error;
    std::vector<char> value;
    for (std::size_t pos = 0; pos < names.size();) {
        const std::string_view name(names.data() + pos);
        pos += name.size() + 1;
        if (!BelongsToContent(name))
            continue;
        const char* key = name.data();
        const int readError = ReadGrowing(value, [pFrom, key](char* pBuffer, std::size_t pSize) {
            return ::fgetxattr(pFrom, key, pBuffer, pSize);
        });
        if (readError == ENODATA) // removed meanwhile
            continue;
        if (readError != 0)
            return readError;
        if (::fsetxattr(pTo, key, value.data(), value.size(), 0) != 0 && !NotKeptHere(errno))
            return errno;
    }
    return 0;
}

} // namespace kiv::pf::lnx
