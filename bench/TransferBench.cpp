// The drop-area transfer, timed as the user waits for it: from the mode chosen to the progress
// dialog closed, through the drop area of the window (offscreen), the dialog showing each file.
// - "copy new" of 2,000 files of 4 KB in 100 folders into an empty folder, against `cp -r`, and
//   the longest stall of the user-interface thread meanwhile (a 1 ms timer probe);
// - a rerun that finds nothing newer, against `cp -ru`;
// - "copy new" of 20 files of 50 MB, against `cp -r`;
// - "move new" of the small and the large set from a tmpfs to the disk, against `mv`.
// The contenders take turns in the same run, each after a sync, each keeping its best round.

#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "app/transfer/DropArea.h"
#include "app/transfer/sinkou2.h"
#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/views/KivShellTree.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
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

using namespace std::chrono_literals;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 20;
constexpr int kSmallSize = 4096;
constexpr int kLargeFiles = 20;
constexpr int kLargeSize = 50 * 1024 * 1024;
constexpr int kRounds = 3;

void WriteFile(const std::string& pPath, const std::string& pContent)
{
    const int fd = ::open(pPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    (void)!::write(fd, pContent.data(), pContent.size());
    ::close(fd);
}

// 2,000 small files in 100 folders.
void MakeSmallTree(const std::string& pRoot)
{
    const std::string content(kSmallSize, 'x');
    ::mkdir(pRoot.c_str(), 0700);
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = pRoot + "/folder" + std::to_string(f);
        ::mkdir(folder.c_str(), 0700);
        for (int i = 0; i < kFilesPerFolder; ++i)
            WriteFile(folder + "/file" + std::to_string(i) + ".dat", content);
    }
}

// 20 large files in one folder.
void MakeLargeTree(const std::string& pRoot)
{
    const std::string content(kLargeSize, 'y');
    ::mkdir(pRoot.c_str(), 0700);
    for (int i = 0; i < kLargeFiles; ++i)
        WriteFile(pRoot + "/large" + std::to_string(i) + ".bin", content);
}

// The window's parts the drop area works with: a tree whose folder is the destination.
struct TWindow
{
    QWidget Window;
    QLabel* Panel = new QLabel(&Window);
    kiv::TKivShellTree* Tree = new kiv::TKivShellTree(&Window);
    std::unique_ptr<TDropArea> Area;

    explicit TWindow(const QString& pTop)
    {
        Tree->SetListingBudget(kiv::TWayfold::kNoListingBudget);
        Tree->SetRootedAtFileSystemFolder(pTop);
        Area = std::make_unique<TDropArea>(*Panel, *Tree, Window);
        Window.show();
    }
    bool Point(const QString& pFolder)
    {
        Tree->SetSelectedFolder(pFolder);
        return kiv::bench::WaitUntil([&] { return Area->DestinationRoot() == pFolder; }, 10s);
    }
};

struct TTimed
{
    double Seconds = 0;
    double StallMs = 0;
};

// Runs pMode on pDropped into pRoot from the mode chosen to the dialog closed.
TTimed RunOurs(TWindow& pWindow, TTransferMode pMode, const QStringList& pDropped,
               const QString& pRoot)
{
    TTimed timed;
    if (!pWindow.Point(pRoot))
        return {-1, -1};
    ::sync();
    kiv::bench::TStallMeter meter;
    meter.Start();
    const auto start = std::chrono::steady_clock::now();
    kiv::bench::RunInLoop([&] { pWindow.Area->Transfer(pMode, pDropped); });
    kiv::bench::WaitUntil([&] { return !pWindow.Area->Busy() && !sinkou2::Dialog(); }, 600s);
    timed.Seconds = kiv::bench::SecondsSince(start);
    timed.StallMs = meter.Stop();
    return timed;
}

bool Spawn(std::vector<std::string> pArguments)
{
    std::vector<char*> argv;
    for (std::string& argument : pArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
    QTemporaryDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/tovaline-bench-XXXXXX"));
    if (!dir.isValid() || !shm.isValid())
        return 1;
    const QString small = dir.filePath("photos");
    const QString large = dir.filePath("videos");
    MakeSmallTree(small.toStdString());
    MakeLargeTree(large.toStdString());
    const QString ours = dir.filePath("ours");
    const QString theirs = dir.filePath("theirs");
    QDir().mkpath(ours);
    QDir().mkpath(theirs);
    TWindow window(dir.path());

    constexpr double kNone = std::numeric_limits<double>::max();
    double copyOurs = kNone, copyCp = kNone, stall = kNone, rerunOurs = kNone, rerunCp = kNone;
    double largeOurs = kNone, largeCp = kNone;
    double moveOurs = kNone, moveMv = kNone, moveLargeOurs = kNone, moveLargeMv = kNone;
    const auto fresh = [&](const QString& pFolder) {
        QDir(pFolder).removeRecursively();
        QDir().mkpath(pFolder);
    };
    const auto keep = [](double& pBest, double pTime) {
        if (pTime >= 0)
            pBest = std::min(pBest, pTime);
    };
    for (int round = 0; round < kRounds; ++round) {
        fresh(ours);
        fresh(theirs);
        const TTimed copy = RunOurs(window, TTransferMode::CopyNew, {small}, ours);
        keep(copyOurs, copy.Seconds);
        keep(stall, copy.StallMs);
        keep(copyCp, Seconds([&] { Spawn({"cp", "-r", small.toStdString(), theirs.toStdString()}); }));
        keep(rerunOurs, RunOurs(window, TTransferMode::CopyNew, {small}, ours).Seconds);
        keep(rerunCp,
             Seconds([&] { Spawn({"cp", "-ru", small.toStdString(), theirs.toStdString()}); }));

        fresh(ours);
        fresh(theirs);
        keep(largeOurs, RunOurs(window, TTransferMode::CopyNew, {large}, ours).Seconds);
        keep(largeCp, Seconds([&] { Spawn({"cp", "-r", large.toStdString(), theirs.toStdString()}); }));

        // Moves from a tmpfs to the disk: each contender gets its own copy to move.
        for (const bool isLarge : {false, true}) {
            const QString set = isLarge ? large : small;
            const QString name = QFileInfo(set).fileName();
            const QString mine = shm.filePath("mine/") + name;
            const QString yours = shm.filePath("yours/") + name;
            QDir(shm.filePath("mine")).removeRecursively();
            QDir(shm.filePath("yours")).removeRecursively();
            QDir().mkpath(shm.filePath("mine"));
            QDir().mkpath(shm.filePath("yours"));
            Spawn({"cp", "-r", set.toStdString(), shm.filePath("mine").toStdString()});
            Spawn({"cp", "-r", set.toStdString(), shm.filePath("yours").toStdString()});
            fresh(ours);
            fresh(theirs);
            const double moved = RunOurs(window, TTransferMode::MoveNew, {mine}, ours).Seconds;
            const double mv =
                Seconds([&] { Spawn({"mv", yours.toStdString(), theirs.toStdString()}); });
            keep(isLarge ? moveLargeOurs : moveOurs, moved);
            keep(isLarge ? moveLargeMv : moveMv, mv);
        }
    }
    fresh(ours);
    fresh(theirs);

    using kiv::bench::Bench;
    using kiv::bench::Ratio;
    Bench("transfer_copynew_2000x4k", copyOurs * 1e3, "ms");
    Bench("transfer_cp_r_2000x4k", copyCp * 1e3, "ms");
    Bench("transfer_copynew_stall", stall, "ms");
    Bench("transfer_copynew_rerun_2000", rerunOurs * 1e3, "ms");
    Bench("transfer_cp_ru_rerun_2000", rerunCp * 1e3, "ms");
    Bench("transfer_copynew_20x50m", largeOurs * 1e3, "ms");
    Bench("transfer_cp_r_20x50m", largeCp * 1e3, "ms");
    Bench("transfer_movenew_tmpfs_2000x4k", moveOurs * 1e3, "ms");
    Bench("transfer_mv_tmpfs_2000x4k", moveMv * 1e3, "ms");
    Bench("transfer_movenew_tmpfs_20x50m", moveLargeOurs * 1e3, "ms");
    Bench("transfer_mv_tmpfs_20x50m", moveLargeMv * 1e3, "ms");
    Ratio("transfer_copynew", copyOurs, copyCp);
    Ratio("transfer_copynew_rerun", rerunOurs, rerunCp);
    Ratio("transfer_copynew_large", largeOurs, largeCp);
    Ratio("transfer_movenew", moveOurs, moveMv);
    Ratio("transfer_movenew_large", moveLargeOurs, moveLargeMv);
    return 0;
}
