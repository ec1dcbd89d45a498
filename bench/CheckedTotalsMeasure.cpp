// A user has checked 1,000 folders of 100 files each: the window shows the live totals while the
// walks come back. Measured: the longest stall of the event loop meanwhile (bound 16 ms), and the
// time from the first check until the totals are complete against a plain walk of the same
// folders on one thread.
#include "SelectionCommandsMeasures.h"

#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "app/window/MainForm.h"
#include "core/link/KivShellLink.h"
#include "core/selection/KivSelectionList.h"
#include "ui/views/KivShellList.h"

#include <QStatusBar>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kiv::bench;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

bool MakeFolders(const std::string& pRoot)
{
    // One more that stays unchecked: with every child checked, the parent's one entry would
    // stand for them all and there would be one walk.
    for (int folder = 0; folder <= kFolders; ++folder) {
        const std::string path = pRoot + "/folder" + std::to_string(folder);
        if (::mkdir(path.c_str(), 0755) != 0)
            return false;
        for (int file = 0; file < kFilesPerFolder; ++file) {
            const std::string name = path + "/file" + std::to_string(file) + ".dat";
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            const char bytes[16] = "0123456789abcde";
            const bool written = ::write(fd, bytes, 1 + file % 16) == 1 + file % 16;
            ::close(fd);
            if (!written)
                return false;
        }
    }
    return true;
}

// What a user's own tool would do: one walk adding up sizes and counting files.
std::uint64_t WalkSizes(const std::string& pRoot, std::uint64_t& pFiles)
{
    std::uint64_t size = 0;
    pFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pRoot)) {
        struct stat info{};
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            size += std::uint64_t(info.st_size);
            ++pFiles;
        }
    }
    return size;
}

} // namespace

void MeasureCheckedTotals()
{
    QTemporaryDir root;
    QTemporaryDir settings;
    if (!root.isValid() || !settings.isValid() || !MakeFolders(root.path().toStdString())) {
        std::fprintf(stderr, "checked totals: could not make the folders\n");
        return;
    }
    TMainForm form(settei::TSettingsFolder(settings.path(), settings.filePath("config"), true),
                   root.path());
    form.show();
    kiv::TKivShellList& list = *form.ShellList();
    if (!WaitUntil([&] { return list.Model().Count() == kFolders + 1; },
                   std::chrono::seconds(60))) {
        std::fprintf(stderr, "checked totals: the folder was not listed\n");
        return;
    }
    Serve(std::chrono::milliseconds(500));
    kiv::TKivSelectionList& checked = form.KivShellLink().SelectionList();
    list.SetCheckMode(kiv::TKivCheckMode::SelectionList);

    // Every box at once, as fast as no user clicks: the walks all start together.
    const auto checkStart = std::chrono::steady_clock::now();
    for (int row = 0, count = 0; row < list.Model().Count() && count < kFolders; ++row)
        if (list.Model().CaptionOf(list.Model().Item(row)) != QLatin1String("folder0")) {
            list.SetChecked(row, true);
            ++count;
        }
    const double checking = SecondsSince(checkStart);
    TStallMeter stall;
    stall.Start();
    const bool complete = WaitUntil(
        [&] {
            return checked.PendingCalculations() == 0 &&
                   checked.FileCount() == std::uint64_t(kFolders) * kFilesPerFolder;
        },
        std::chrono::seconds(120));
    // From the first check: the walks start with it and run while the boxes are being checked.
    const double ours = SecondsSince(checkStart);
    const double longest = stall.Stop();
    const QString shown = form.StatusBar1()->currentMessage();

    std::uint64_t files = 0;
    const auto walkStart = std::chrono::steady_clock::now();
    std::uint64_t size = 0;
    for (int folder = 1; folder <= kFolders; ++folder) {
        std::uint64_t inFolder = 0;
        size += WalkSizes(root.path().toStdString() + "/folder" + std::to_string(folder), inFolder);
        files += inFolder;
    }
    const double baseline = SecondsSince(walkStart);

    if (!complete || files != checked.FileCount() || size != checked.Size())
        std::fprintf(stderr, "checked totals: incomplete (%llu of %llu files)\n",
                     static_cast<unsigned long long>(checked.FileCount()),
                     static_cast<unsigned long long>(files));
    std::printf("# status: %s (%d entries)\n", qPrintable(shown), int(checked.Paths().size()));
    Bench("checked_totals_check_1000", checking * 1e3, "ms");
    Bench("checked_totals_stall", longest, "ms");
    Ratio("checked_totals_stall", longest, 16.0);
    Bench("checked_totals_complete", ours * 1e3, "ms");
    Bench("checked_totals_plain_walk", baseline * 1e3, "ms");
    Ratio("checked_totals_complete", ours, baseline);
}
