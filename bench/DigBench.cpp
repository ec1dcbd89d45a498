// Walking a tree with the directory digger: 50,000 files in 2,110 folders, the size of a large
// source tree or photo archive dropped on the transfer strip. The digger (mask "*" and "*.*")
// against an in-process openat/readdir walk that builds the same paths, and `find -type f` as a
// program, all in the same run on a warm cache.

#include "KivBench.h"
#include "app/transfer/DigDir.h"
#include "platform/linux/LinuxFileSystem.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 10 top folders, 14 below each, 14 below each of those: 10 + 140 + 1,960 = 2,110 folders.
constexpr int kTop = 10;
constexpr int kFanOut = 14;
constexpr int kFolders = kTop + kTop * kFanOut + kTop * kFanOut * kFanOut;
constexpr int kFiles = 50000;

void MakeFiles(const std::string& pFolder, int pCount, int& pNumber)
{
    for (int i = 0; i < pCount; ++i, ++pNumber) {
        // One file in 20 without a dot, as READMEs and Makefiles are.
        const std::string name =
            "file" + std::to_string(pNumber) + (pNumber % 20 == 0 ? "" : ".txt");
        const int fd = ::open((pFolder + '/' + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
}

// 23 or 24 files in every folder, 50,000 in all.
void MakeTree(const std::string& pRoot)
{
    int folder = 0;
    int number = 0;
    const auto filesFor = [&folder] {
        const int count = kFiles / kFolders + (folder < kFiles % kFolders ? 1 : 0);
        ++folder;
        return count;
    };
    for (int a = 0; a < kTop; ++a) {
        const std::string top = pRoot + "/top" + std::to_string(a);
        ::mkdir(top.c_str(), 0700);
        MakeFiles(top, filesFor(), number);
        for (int b = 0; b < kFanOut; ++b) {
            const std::string middle = top + "/mid" + std::to_string(b);
            ::mkdir(middle.c_str(), 0700);
            MakeFiles(middle, filesFor(), number);
            for (int c = 0; c < kFanOut; ++c) {
                const std::string leaf = middle + "/leaf" + std::to_string(c);
                ::mkdir(leaf.c_str(), 0700);
                MakeFiles(leaf, filesFor(), number);
            }
        }
    }
}

struct TSink
{
    std::uint64_t Entries = 0;
    std::uint64_t Bytes = 0;
};

// The floor: one descriptor per level opened relative to its parent, the entry type from the
// listing, a path string per reported entry. pDotOnly: files only when their name has a dot.
void RawWalk(int pFolder, const std::string& pPath, bool pDotOnly, TSink& pSink)
{
    DIR* stream = ::fdopendir(pFolder);
    if (!stream) {
        ::close(pFolder);
        return;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (entry->d_type == DT_DIR) {
            std::string path = pPath + '/' + name;
            ++pSink.Entries;
            pSink.Bytes += path.size();
            const int child = ::openat(::dirfd(stream), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0)
                RawWalk(child, path, pDotOnly, pSink);
            continue;
        }
        if (pDotOnly && !std::strchr(name, '.'))
            continue;
        const std::string path = pPath + '/' + name;
        ++pSink.Entries;
        pSink.Bytes += path.size();
    }
    ::closedir(stream);
}

TSink Raw(const std::string& pRoot, bool pDotOnly)
{
    TSink sink;
    const int root = ::open(pRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root >= 0)
        RawWalk(root, pRoot, pDotOnly, sink);
    return sink;
}

TSink Dig(TDigDirectory& pDigger)
{
    TSink sink;
    pDigger.OnFound = [&sink](TDigDirectory&, const QString& pPath, bool, int, bool&, bool&) {
        ++sink.Entries;
        sink.Bytes += static_cast<std::uint64_t>(pPath.size());
    };
    pDigger.Execute();
    return sink;
}

// `find pRoot -type f`, its output thrown away.
bool RunFind(const std::string& pRoot)
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "find";
    std::string root = pRoot;
    std::string type = "-type";
    std::string file = "f";
    char* argv[] = {program.data(), root.data(), type.data(), file.data(), nullptr};
    pid_t pid = 0;
    const bool started = ::posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

template <typename F> double Seconds(F&& pWork)
{
    const auto start = std::chrono::steady_clock::now();
    pWork();
    return kiv::bench::SecondsSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::string root = dir.path().toStdString();
    MakeTree(root);

    kiv::pf::lnx::TLinuxFileSystem fileSystem;
    TDigDirectory star(&fileSystem);
    star.SetRoot(dir.path());
    star.SetFileMask(QStringLiteral("*"));
    TDigDirectory dotMask(&fileSystem);
    dotMask.SetRoot(dir.path());

    // Warm cache: every folder read once before any figure is taken.
    const TSink expected = Raw(root, false);
    if (expected.Entries != kFiles + kFolders) {
        std::fprintf(stderr, "tree has %llu entries\n",
                     static_cast<unsigned long long>(expected.Entries));
        return 1;
    }
    if (Dig(star).Entries != expected.Entries || Dig(dotMask).Entries != Raw(root, true).Entries)
        return 1;

    // The contenders take turns round by round, each keeping its best round: other work on the
    // machine then weighs on all of them alike.
    double raw = std::numeric_limits<double>::max();
    double ours = raw;
    double rawDot = raw;
    double oursDot = raw;
    double find = raw;
    for (int round = 0; round < 9; ++round) {
        raw = std::min(raw, Seconds([&] { Raw(root, false); }));
        ours = std::min(ours, Seconds([&] { Dig(star); }));
        rawDot = std::min(rawDot, Seconds([&] { Raw(root, true); }));
        oursDot = std::min(oursDot, Seconds([&] { Dig(dotMask); }));
        find = std::min(find, Seconds([&] {
                            if (!RunFind(root))
                                std::fprintf(stderr, "find failed\n");
                        }));
    }

    kiv::bench::Bench("dig_star_50k", ours * 1e3, "ms");
    kiv::bench::Bench("dig_raw_readdir_50k", raw * 1e3, "ms");
    kiv::bench::Bench("dig_dotmask_50k", oursDot * 1e3, "ms");
    kiv::bench::Bench("dig_raw_readdir_dotmask_50k", rawDot * 1e3, "ms");
    kiv::bench::Bench("dig_find_type_f_50k", find * 1e3, "ms");
    kiv::bench::Ratio("dig", ours, raw);
    kiv::bench::Ratio("dig_dotmask", oursDot, rawDot);
    return 0;
}
