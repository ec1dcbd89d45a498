// Sources of moves to another file system: removed a batch at a time, once one sync of each
// target file system has put their copies on the disk.
#include "FileOpRun_p.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv::pf::lnx::fileops {
namespace {

// A batch is synced and removed once it holds this many sources, this many bytes, or has waited
// this long: few syncs, and sources that do not linger long after their copies are done.
constexpr std::size_t kBatchItems = 4096;
constexpr std::uint64_t kBatchBytes = std::uint64_t{512} << 20;
constexpr auto kBatchAge = std::chrono::seconds(2);

bool SameTime(const struct timespec& pA, const struct timespec& pB)
{
    return pA.tv_sec == pB.tv_sec && pA.tv_nsec == pB.tv_nsec;
}

} // namespace

void TRun::RemoveLater(TMovedSource pMoved, std::uint64_t pBytes)
{
    if (fMovedSources.empty())
        fMovedSince = std::chrono::steady_clock::now();
    fMovedSources.push_back(std::move(pMoved));
    fMovedBytes += pBytes;
    if (fMovedSources.size() >= kBatchItems || fMovedBytes >= kBatchBytes ||
        std::chrono::steady_clock::now() - fMovedSince >= kBatchAge)
        RemoveMovedSources();
}

HResult TRun::RemoveFolderLater(const std::string& pFolder)
{
    if (!fMovedSources.empty()) {
        RemoveLater({pFolder, {}, {}, {}, TMovedSource::TKind::Folder});
        return S_OK;
    }
    return RemoveMovedSource({pFolder, {}, {}, {}, TMovedSource::TKind::Folder});
}

bool TRun::RemoveMovedSources()
{
    if (fMovedSources.empty())
        return true;
    const std::vector<TMovedSource> batch = std::move(fMovedSources);
    fMovedSources.clear();
    fMovedBytes = 0;
    // One sync of each file system the copies went to: their data, their names, and the
    // folders made for them, all on the disk before any source goes. A batch's copies mostly
    // share their folders: each folder is looked at once.
    std::map<std::string, bool> folderSynced;
    std::map<dev_t, bool> deviceSynced;
    const auto isSynced = [&](const std::string& pFolder) {
        const auto known = folderSynced.find(pFolder);
        if (known != folderSynced.end())
            return known->second;
        bool synced = false;
        const TFd fd(::open(pFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status
        {
        };
        if (fd.IsValid() && ::fstat(fd.Get(), &status) == 0) {
            const auto device = deviceSynced.find(status.st_dev);
            if (device != deviceSynced.end()) {
                synced = device->second;
            } else {
                synced = ::syncfs(fd.Get()) == 0;
                const int error = errno;
                deviceSynced.emplace(status.st_dev, synced);
                if (!synced && !fCancelled)
                    Try([&] { return Errno(error, pFolder); });
            }
        }
        folderSynced.emplace(pFolder, synced);
        return synced;
    };
    for (const TMovedSource& moved : batch)
        if (moved.Kind != TMovedSource::TKind::Folder)
            isSynced(FolderOf(moved.Target));
    bool all = true;
    for (const TMovedSource& moved : batch) {
        if (moved.Kind != TMovedSource::TKind::Folder && !isSynced(FolderOf(moved.Target))) {
            all = false;
            continue;
        }
        all = Succeeded(RemoveMovedSource(moved)) && all;
    }
    return all;
}

HResult TRun::RemoveMovedSource(const TMovedSource& pMoved)
{
    const std::string& source = pMoved.Source;
    if (pMoved.Kind == TMovedSource::TKind::Folder) {
        // Emptied by the move, unless a source in it was kept: then the folder stays too.
        if (::rmdir(source.c_str()) == 0 || errno == ENOTEMPTY || errno == EEXIST)
            return S_OK;
        const int error = errno;
        return fCancelled ? S_OK : Try([&] { return Errno(error, source); });
    }
    // The source goes only when its copy is verifiably whole: the target holds as many bytes
    // as the source had and still the last-write time it kept when the copy set it (the
    // source's, rounded to what the target's file system can store), and the source is still
    // the file that was copied (an editor that saved it meanwhile made another).
    const auto check = [&]() -> TFailure {
        struct stat target
        {
        };
        struct stat now
        {
        };
        const struct stat& was = pMoved.Was;
        if (::lstat(pMoved.Target.c_str(), &target) != 0)
            return Errno(errno, pMoved.Target);
        if (::lstat(source.c_str(), &now) != 0)
            return Errno(errno, source);
        const bool link = pMoved.Kind == TMovedSource::TKind::Link;
        const bool copyWhole = link ? S_ISLNK(target.st_mode)
                                    : S_ISREG(target.st_mode) && target.st_size == was.st_size &&
                                          SameTime(target.st_mtim, pMoved.TargetTime);
        const bool sourceSame = now.st_ino == was.st_ino && now.st_dev == was.st_dev &&
                                now.st_size == was.st_size && SameTime(now.st_mtim, was.st_mtim);
        if (!copyWhole || !sourceSame)
            return Win32(win32::ERROR_SHARING_VIOLATION, source);
        return ::unlink(source.c_str()) == 0 ? TFailure{} : Errno(errno, source);
    };
    if (!fCancelled)
        return Try(check);
    // Nobody to ask after a cancel: a source that does not check out simply stays.
    return check().Ok() ? S_OK : E_FAIL;
}

} // namespace kiv::pf::lnx::fileops
