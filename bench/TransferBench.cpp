// The drop-area transfer in "copy new" mode: 2,000 files of 4 KB in 100 folders copied into an
// empty folder, against `cp -r`; then a rerun that finds nothing newer, against `cp -ru`. The
// contenders take turns in the same run, each after a sync, each keeping its best round.

#include "KivBench.h"
#include "app/transfer/DropTransfer.h"
#include "platform/linux/LinuxFileOperation.h"
#include "platform/linux/LinuxFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 20;
constexpr int kFileSize = 4096;

void MakeTree(const std::string& pRoot)
{
    const std::string content(kFileSize, 'x');
    ::mkdir(pRoot.c_str(), 0700);
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = pRoot + "/folder" + std::to_string(f);
        ::mkdir(folder.c_str(), 0700);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const std::string path = folder + "/file" + std::to_string(i) + ".dat";
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            (void)!::write(fd, content.data(), content.size());
            ::close(fd);
        }
    }
}

// Runs the transfer to its end; the number of files it copied.
int Transfer(QCoreApplication& pApp, const QString& pSource, const QString& pRoot)
{
    kiv::pf::lnx::TLinuxFileSystem fileSystem;
    TDropTransfer transfer(TTransferMode::CopyNew, {pSource}, pRoot, &pApp);
    transfer.SetFileSystem(&fileSystem);
    transfer.SetOperationFactory([] { return kiv::pf::lnx::CreateLinuxFileOperation(); });
    int copied = -1;
    transfer.OnFinished = [&](const TTransferSummary& pSummary) {
        copied = pSummary.Transferred;
        pApp.quit();
    };
    transfer.Start();
    pApp.exec();
    return copied;
}

bool RunCp(const char* pFlags, const std::string& pSource, const std::string& pRoot)
{
    std::string program = "cp";
    std::string flags = pFlags;
    std::string source = pSource;
    std::string root = pRoot;
    char* argv[] = {program.data(), flags.data(), source.data(), root.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    return ::posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) == 0 &&
           ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename F> double Seconds(F&& pWork)
{
    ::sync();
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
    const QString source = dir.filePath("photos");
    MakeTree(source.toStdString());
    const QString ours = dir.filePath("ours");
    const QString theirs = dir.filePath("theirs");

    double copyOurs = std::numeric_limits<double>::max();
    double copyCp = copyOurs;
    double rerunOurs = copyOurs;
    double rerunCp = copyOurs;
    constexpr int kAll = kFolders * kFilesPerFolder;
    for (int round = 0; round < 5; ++round) {
        QDir(ours).removeRecursively();
        QDir(theirs).removeRecursively();
        QDir().mkpath(ours);
        QDir().mkpath(theirs);
        int copied = 0;
        copyOurs = std::min(copyOurs, Seconds([&] { copied = Transfer(app, source, ours); }));
        copyCp = std::min(copyCp, Seconds([&] {
                              if (!RunCp("-r", source.toStdString(), theirs.toStdString()))
                                  std::fprintf(stderr, "cp -r failed\n");
                          }));
        int recopied = 0;
        rerunOurs = std::min(rerunOurs, Seconds([&] { recopied = Transfer(app, source, ours); }));
        rerunCp = std::min(rerunCp, Seconds([&] {
                               if (!RunCp("-ru", source.toStdString(), theirs.toStdString()))
                                   std::fprintf(stderr, "cp -ru failed\n");
                           }));
        if (copied != kAll || recopied != 0) {
            std::fprintf(stderr, "copied %d, then %d\n", copied, recopied);
            return 1;
        }
    }

    kiv::bench::Bench("transfer_copynew_2000x4k", copyOurs * 1e3, "ms");
    kiv::bench::Bench("transfer_cp_r_2000x4k", copyCp * 1e3, "ms");
    kiv::bench::Bench("transfer_copynew_rerun_2000", rerunOurs * 1e3, "ms");
    kiv::bench::Bench("transfer_cp_ru_rerun_2000", rerunCp * 1e3, "ms");
    kiv::bench::Ratio("transfer_copynew", copyOurs, copyCp);
    kiv::bench::Ratio("transfer_copynew_rerun", rerunOurs, rerunCp);
    return 0;
}
