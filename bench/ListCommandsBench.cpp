// The shell list's clipboard cut and delete on real folders, run by their keys as the user runs
// them, against Qt's file model or GLib's gio with the same files in the same run:
//   list_cut_100k     Ctrl+X on 100,000 selected empty files: the user-interface thread's time
//                     for the key and its longest stall, against QFileSystemModel::mimeData for
//                     the same rows.
//   list_delete_2000  Delete on 2,000 selected files of 4 KB: from the key until the folder is
//                     empty (every file in the Trash) and the longest stall meanwhile, against
//                     `gio trash` on a set of the same files.
//
// HOME and XDG_DATA_HOME point into a temporary folder: the Trash filled is a temporary one, on
// the same file system as the files, for both contenders.

#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivSortWatch.h"
#include "KivStallMeter.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxMenus.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/views/KivShellList.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using kiv::TKivShellList;
using kiv::bench::Millis;
using kiv::bench::RunInLoop;
using kiv::bench::Serve;
using kiv::bench::TSortWatch;
using kiv::bench::TStallMeter;
using kiv::bench::WaitUntil;

constexpr int kCutEntries = 100000;
constexpr int kDeleteEntries = 2000;
constexpr int kFileBytes = 4096;
// Each contender has this many rounds and keeps its best: other work on the machine then weighs
// on all of them alike.
constexpr int kRounds = 3;
// After the figure is in, the meter runs on this long: the repaint of the marked rows and what
// the command posted are the user's wait too.
constexpr auto kTrail = 100ms;
// A trash that has not taken 2,000 files by then is broken, not slow.
constexpr auto kDeleteTimeout = 120s;

// Until the helper pools have nothing queued or running (icons, sorts) and what they posted has
// run.
void DrainWorkers()
{
    WaitUntil(
        [] {
            return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
                   kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
        },
        30s);
    Serve(20ms);
}

std::string Native(const QString& pPath)
{
    return QFile::encodeName(pPath).toStdString();
}

// pCount files "file-NNNNNNN.dat" of pBytes each in pFolder (made); their paths.
QStringList MakeFiles(const QString& pFolder, int pCount, int pBytes)
{
    QDir().mkpath(pFolder);
    const std::string folder = Native(pFolder);
    const std::vector<char> content(static_cast<std::size_t>(pBytes), 'x');
    QStringList paths;
    paths.reserve(pCount);
    char name[64];
    for (int i = 0; i < pCount; ++i) {
        std::snprintf(name, sizeof name, "/file-%07d.dat", i);
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("open");
            continue;
        }
        if (pBytes > 0 && ::write(fd, content.data(), content.size()) != pBytes)
            std::perror("write");
        ::close(fd);
        paths.push_back(QFile::decodeName(path.c_str()));
    }
    return paths;
}

bool IsEmptyFolder(const std::string& pFolder)
{
    DIR* dir = ::opendir(pFolder.c_str());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' &&
            (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
            continue;
        empty = false;
        break;
    }
    ::closedir(dir);
    return empty;
}

// When a folder became empty, seen from a thread of its own: looking from the user-interface
// thread would add to the stall being measured.
class TEmptyWatch
{
public:
    explicit TEmptyWatch(std::string pFolder)
        : fThread([this, folder = std::move(pFolder)](std::stop_token pStop) {
            while (!pStop.stop_requested()) {
                if (IsEmptyFolder(folder)) {
                    fWhen = TClock::now();
                    fEmpty = true;
                    return;
                }
                std::this_thread::sleep_for(1ms);
            }
        })
    {
    }
    bool Empty() const { return fEmpty; }
    // Only once Empty().
    TClock::time_point When() const { return fWhen; }

private:
    TClock::time_point fWhen; // written before fEmpty is set
    std::atomic<bool> fEmpty{false};
    std::jthread fThread;
};

// A list shown as in a window, the default listing budget.
struct TShownList
{
    TKivShellList List;
    TSortWatch Sort{List};

    TShownList()
    {
        List.resize(1200, 800);
        List.show();
        WaitUntil([&] { return List.windowHandle() && List.windowHandle()->isExposed(); }, 5s);
    }

    // Goes to pFolder and serves the event loop until every row is in, in its final order, and
    // the workers are done with them; then every row is selected.
    bool ShowAllSelected(const QString& pFolder, int pEntries)
    {
        bool populated = false;
        List.OnPopulated = [&](TKivShellList&) { populated = true; };
        RunInLoop([&] { List.SetPath(pFolder); });
        const bool listed = WaitUntil([&] { return populated && !Sort.Sorting(); }, 300s);
        List.OnPopulated = nullptr;
        DrainWorkers();
        if (!listed || List.Model().Count() != pEntries)
            return false;
        List.SelectAll();
        Serve(50ms);
        return List.SelectedCount() == pEntries;
    }
};

// A key pressed and let go on the list's active view, from inside the event loop; milliseconds
// the press took.
double PressKey(TKivShellList& pList, int pKey, Qt::KeyboardModifiers pModifiers)
{
    double millis = 0;
    RunInLoop([&] {
        QAbstractItemView& view = pList.ActiveView();
        QKeyEvent press(QEvent::KeyPress, pKey, pModifiers);
        QKeyEvent release(QEvent::KeyRelease, pKey, pModifiers);
        const auto start = TClock::now();
        QApplication::sendEvent(&view, &press);
        millis = Millis(TClock::now() - start);
        QApplication::sendEvent(&view, &release);
    });
    return millis;
}

int ClipboardUrls()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data ? static_cast<int>(data->urls().size()) : 0;
}

struct TBest
{
    double Time = std::numeric_limits<double>::max();  // ms
    double Stall = std::numeric_limits<double>::max(); // ms

    void Keep(double pTime, double pStall)
    {
        Time = std::min(Time, pTime);
        Stall = std::min(Stall, pStall);
    }
};

// ---- cut --------------------------------------------------------------------------------------

std::optional<TBest> CutOurs(const QString& pFolder)
{
    TShownList shown;
    if (!shown.ShowAllSelected(pFolder, kCutEntries))
        return std::nullopt;
    TKivShellList& list = shown.List;
    TBest best;
    for (int round = 0; round < kRounds; ++round) {
        // Each round starts from an empty clipboard and no marks: the earlier round's data is
        // not freed inside the figure.
        QApplication::clipboard()->clear();
        Serve(20ms);
        TStallMeter stalls;
        stalls.Start();
        const double time = PressKey(list, Qt::Key_X, Qt::ControlModifier);
        Serve(kTrail);
        const double stall = stalls.Stop();
        if (!list.HasCutMarks() || ClipboardUrls() != kCutEntries) {
            std::fprintf(stderr, "list_cut_100k: the files did not reach the clipboard\n");
            return std::nullopt;
        }
        best.Keep(time, stall);
        PressKey(list, Qt::Key_Escape, Qt::NoModifier);
        DrainWorkers();
    }
    QApplication::clipboard()->clear();
    return best;
}

// Milliseconds QFileSystemModel takes to make the data of a drag or a copy of every row of
// pFolder, once it has listed them all (best of the rounds).
std::optional<double> CutQt(const QString& pFolder)
{
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(pFolder);
    const bool listed = WaitUntil(
        [&] {
            if (model.canFetchMore(root))
                model.fetchMore(root);
            return model.rowCount(root) >= kCutEntries;
        },
        300s);
    if (!listed)
        return std::nullopt;
    QModelIndexList indexes;
    indexes.reserve(kCutEntries);
    for (int row = 0; row < kCutEntries; ++row)
        indexes.push_back(model.index(row, 0, root));
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        const auto start = TClock::now();
        std::unique_ptr<QMimeData> data(model.mimeData(indexes));
        best = std::min(best, Millis(TClock::now() - start));
        if (!data || data->urls().size() != kCutEntries)
            return std::nullopt;
    }
    return best;
}

bool CutBench(const QString& pBase)
{
    const QString folder = pBase + QStringLiteral("/cut");
    MakeFiles(folder, kCutEntries, 0);
    const std::optional<TBest> ours = CutOurs(folder);
    DrainWorkers();
    const std::optional<double> qt = CutQt(folder);
    QDir(folder).removeRecursively();
    if (!ours || !qt)
        return false;
    using kiv::bench::Bench;
    Bench("list_cut_100k", ours->Time, "ms");
    Bench("list_cut_100k_max_stall", ours->Stall, "ms");
    Bench("list_cut_100k_qfilesystemmodel_mimedata", *qt, "ms");
    kiv::bench::Ratio("list_cut_100k", ours->Time, *qt);
    return true;
}

// ---- delete -----------------------------------------------------------------------------------

struct TDeleteRound
{
    double Gone = 0;     // ms from the key until the folder is empty
    double RowsGone = 0; // ms from the key until the list has no rows
    double Stall = 0;    // ms
};

std::optional<TDeleteRound> DeleteOurs(TShownList& pShown, const QString& pFolder)
{
    MakeFiles(pFolder, kDeleteEntries, kFileBytes);
    if (!pShown.ShowAllSelected(pFolder, kDeleteEntries))
        return std::nullopt;
    TKivShellList& list = pShown.List;
    TDeleteRound round;
    TStallMeter stalls;
    stalls.Start();
    const auto start = TClock::now();
    const TEmptyWatch watch(Native(pFolder));
    PressKey(list, Qt::Key_Delete, Qt::NoModifier);
    const bool gone = WaitUntil([&] { return watch.Empty(); }, kDeleteTimeout);
    if (gone)
        round.Gone = Millis(watch.When() - start);
    const bool rowsGone = WaitUntil([&] { return list.Model().Count() == 0; }, 30s);
    round.RowsGone = Millis(TClock::now() - start);
    Serve(kTrail);
    round.Stall = stalls.Stop();
    if (!gone || !rowsGone) {
        std::fprintf(stderr, "list_delete_2000: %s\n",
                     gone ? "rows stayed after the files went" : "the files did not go");
        return std::nullopt;
    }
    return round;
}

// Milliseconds `gio trash` takes for every file of pPaths, in one run; nothing when it failed.
std::optional<double> DeleteGio(const QStringList& pPaths, const std::string& pFolder)
{
    std::vector<std::string> args{"gio", "trash"};
    for (const QString& path : pPaths)
        args.push_back(Native(path));
    const auto start = TClock::now();
    const int status = kiv::bench::RunProgram(std::move(args));
    const double millis = Millis(TClock::now() - start);
    if (status != 0 || !IsEmptyFolder(pFolder)) {
        std::fprintf(stderr, "list_delete_2000: gio trash failed (%d)\n", status);
        return std::nullopt;
    }
    return millis;
}

bool GioInstalled()
{
    return kiv::bench::RunProgram({"sh", "-c", "command -v gio >/dev/null"}) == 0;
}

bool DeleteBench(const QString& pBase, const QString& pTrash)
{
    const bool gio = GioInstalled();
    if (!gio)
        std::printf("# gio is not installed (Debian: libglib2.0-bin): no baseline for "
                    "list_delete_2000\n");
    // Each contender starts from an empty Trash: names already taken there cost both.
    const auto emptyTrash = [&] { QDir(pTrash).removeRecursively(); };
    auto shown = std::make_unique<TShownList>();
    TBest ours;
    double rowsGone = std::numeric_limits<double>::max();
    double theirs = std::numeric_limits<double>::max();
    QStringList folders;
    const auto cleanUp = [&] {
        kiv::pf::lnx::WaitForMenuWork();
        shown.reset();
        DrainWorkers();
        for (const QString& folder : folders)
            QDir(folder).removeRecursively();
        emptyTrash();
    };
    for (int round = 0; round < kRounds; ++round) {
        const QString suffix = QString::number(round);
        emptyTrash();
        const QString folder = pBase + QStringLiteral("/delete-list-") + suffix;
        folders << folder;
        const std::optional<TDeleteRound> deleted = DeleteOurs(*shown, folder);
        if (!deleted) {
            cleanUp();
            return false;
        }
        ours.Keep(deleted->Gone, deleted->Stall);
        rowsGone = std::min(rowsGone, deleted->RowsGone);
        if (!gio)
            continue;
        emptyTrash();
        const QString gioFolder = pBase + QStringLiteral("/delete-gio-") + suffix;
        folders << gioFolder;
        const QStringList paths = MakeFiles(gioFolder, kDeleteEntries, kFileBytes);
        const std::optional<double> trashed = DeleteGio(paths, Native(gioFolder));
        if (!trashed) {
            cleanUp();
            return false;
        }
        theirs = std::min(theirs, *trashed);
    }
    cleanUp();
    using kiv::bench::Bench;
    Bench("list_delete_2000", ours.Time, "ms");
    Bench("list_delete_2000_rows_gone", rowsGone, "ms");
    Bench("list_delete_2000_max_stall", ours.Stall, "ms");
    if (gio) {
        Bench("list_delete_2000_gio_trash", theirs, "ms");
        kiv::bench::Ratio("list_delete_2000", ours.Time, theirs);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The list reads its settings under HOME and deletes into $XDG_DATA_HOME/Trash, as gio does:
    // the user's stay untouched. Set before the platform starts.
    QTemporaryDir home;
    QTemporaryDir dir;
    if (!home.isValid() || !dir.isValid())
        return 1;
    const QString dataHome = home.filePath(QStringLiteral(".local/share"));
    QDir().mkpath(dataHome);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    qunsetenv("XDG_CONFIG_HOME");
    int failed = 0;
    {
        const kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
        if (!CutBench(dir.path()) || !DeleteBench(dir.path(), dataHome + QStringLiteral("/Trash")))
            failed = 1;
        // Work still running for a list finds its platform.
        kiv::pf::lnx::WaitForMenuWork();
        DrainWorkers();
    }
    return failed;
}
