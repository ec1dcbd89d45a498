#include "StaleTemporaries.h"

#include "FileCopy.h"
#include "Handles.h"
#include "core/platform/UiDispatcher.h"

#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace kiv::pf::lnx {

int RemoveStaleTemporaries(const std::string& pFolder, std::time_t pNow)
{
    constexpr std::time_t kStale = 24 * 60 * 60;
    TDir dir(::opendir(pFolder.c_str()));
    if (!dir.IsValid())
        return 0;
    const int folderFd = ::dirfd(dir.Get());
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.Get())) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(kTemporaryPrefix) ||
            (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        struct stat status
        {
        };
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
            pNow - status.st_ctim.tv_sec < kStale)
            continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}

void RemoveStaleTemporariesOnce(const std::string& pFolder)
{
    // A folder may be huge or on a slow share: never listed on the user-interface thread (a
    // settings file written there); the next write from a worker cleans up.
    if (pf::Ui().IsUiThread())
        return;
    // Known by name first (no system call for the next file of a folder), then by identity (two
    // names of one folder).
    static std::mutex lock;
    static std::set<std::string> names;            // guarded by lock
    static std::set<std::pair<dev_t, ino_t>> done; // guarded by lock
    {
        const std::scoped_lock held(lock);
        if (done.size() > 10000) { // a long life's worth: some folders are looked at again
            done.clear();
            names.clear();
        }
        if (!names.insert(pFolder).second)
            return;
    }
    struct stat status
    {
    };
    if (::stat(pFolder.c_str(), &status) != 0)
        return;
    {
        const std::scoped_lock held(lock);
        if (!done.emplace(status.st_dev, status.st_ino).second)
            return;
    }
    RemoveStaleTemporaries(pFolder, std::time(nullptr));
}

} // namespace kiv::pf::lnx
