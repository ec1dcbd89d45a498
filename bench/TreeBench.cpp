// The folder tree on real folders, as the user meets it (the default listing budget), against
// QFileSystemModel under a QTreeView in the same run:
//   tree_expand_10k    expanding a folder of 10,000 sub-folders: how soon the first rows come
//                      and all of them, against a raw readdir + fstatat loop too; the longest
//                      the user-interface thread stalls meanwhile; heap bytes per node.
//   tree_open_deep     a folder 40 levels down (200 siblings a level) opened from a fresh tree:
//                      until it is selected and every level above it is listed.
//   tree_notify_burst  10,000 sub-folders made at once in an expanded folder: until each is a
//                      node.
//   tree_checks_10k, tree_uncheck_grayed_10k: the check boxes (TreeChecksMeasure.cpp).

#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "TreeMeasures.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/views/KivShellTree.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QPersistentModelIndex>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

void DrainWorkers()
{
    using namespace std::chrono_literals;
    kiv::bench::WaitUntil(
        [] {
            return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
                   kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
        },
        30s);
    kiv::bench::Serve(20ms);
}

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using kiv::TKivShellTree;
using kiv::TKivShellTreeNode;

constexpr int kWide = 10000;
// 40 levels of 200 folders: 8,000 in all, the target at the bottom.
constexpr int kLevels = 40;
constexpr int kSiblings = 200;
constexpr int kOnPath = 137;
constexpr int kBurst = 10000;
// Each contender has this many rounds and keeps its best: other work on the machine then weighs
// on all of them alike.
constexpr int kRounds = 3;
// After the figure is in, the meter runs on this long: the paint and the work the change posted
// are the user's wait too.
constexpr auto kTrail = 50ms;

using kiv::bench::Millis;
using kiv::bench::RunInLoop;
using kiv::bench::Serve;
using kiv::bench::TStallMeter;
using kiv::bench::WaitUntil;

// Bytes the process has allocated and not freed, in every arena and in mapped blocks: unlike the
// resident size, it does not move with what the allocator keeps for later.
long long HeapBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}


void Settle(TKivShellTree& pTree)
{
    WaitUntil([&] { return !pTree.Filling(); }, 30s);
    DrainWorkers();
}

std::string Native(const QString& pPath)
{
    return QFile::encodeName(pPath).toStdString();
}

// pCount folders "<pPrefix>NNNNN" in pFolder.
void MakeFolders(const std::string& pFolder, const char* pPrefix, int pCount)
{
    char name[64];
    for (int i = 0; i < pCount; ++i) {
        std::snprintf(name, sizeof name, "/%s%05d", pPrefix, i);
        if (::mkdir((pFolder + name).c_str(), 0755) != 0)
            std::perror("mkdir");
    }
}

// The floor: every entry read and stat'ed, what a tree needs to tell folders.
double RawListingSeconds(const std::string& pFolder)
{
    const auto start = TClock::now();
    std::uint64_t folders = 0;
    if (DIR* dir = ::opendir(pFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' &&
                (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
                continue;
            struct stat st
            {
            };
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                folders += S_ISDIR(st.st_mode) ? 1 : 0;
        }
        ::closedir(dir);
    }
    volatile std::uint64_t sink = folders;
    (void)sink;
    return kiv::bench::SecondsSince(start);
}

std::unique_ptr<TKivShellTree> TreeAt(const QString& pFolder)
{
    auto tree = std::make_unique<TKivShellTree>();
    tree->SetRootedAtFileSystemFolder(pFolder);
    tree->resize(400, 800);
    tree->show();
    Settle(*tree);
    return tree;
}

TKivShellTreeNode* ChildNamed(const TKivShellTreeNode& pNode, const QString& pText)
{
    for (const auto& child : pNode.Children())
        if (child->Text() == pText)
            return child.get();
    return nullptr;
}

// A QFileSystemModel under a QTreeView, as a Qt program shows a folder tree, its root at pFolder
// and listed.
struct TQtTree
{
    QFileSystemModel Model;
    QTreeView View;
    QPersistentModelIndex Root;

    explicit TQtTree(const QString& pFolder)
    {
        View.setModel(&Model);
        View.resize(400, 800);
        View.show();
        Root = Model.setRootPath(pFolder);
        View.setRootIndex(Root);
        bool loaded = false;
        const QMetaObject::Connection done =
            QObject::connect(&Model, &QFileSystemModel::directoryLoaded,
                             [&](const QString& pPath) { loaded = loaded || pPath == pFolder; });
        WaitUntil(
            [&] {
                if (Model.canFetchMore(Root))
                    Model.fetchMore(Root);
                return loaded;
            },
            30s);
        QObject::disconnect(done);
        Serve(20ms);
    }
    ~TQtTree() { View.setModel(nullptr); }
    TQtTree(const TQtTree&) = delete;
    TQtTree& operator=(const TQtTree&) = delete;

    // The row of a child of pParent by name (the model's index(path) would make one).
    QModelIndex ChildNamed(const QModelIndex& pParent, const QString& pName) const
    {
        for (int row = 0; row < Model.rowCount(pParent); ++row)
            if (const QModelIndex child = Model.index(row, 0, pParent);
                Model.fileName(child) == pName)
                return child;
        return {};
    }
};

// ---- tree_expand_10k ----------------------------------------------------------------------------

struct TExpansion
{
    double FirstRows = 0; // ms to the first rows below the node
    double AllRows = 0;   // ms to every row, in order
    double Stall = 0;     // ms, the longest stall from the click to a while after all rows
    double BytesPerNode = 0;
    bool Complete = false;
};

template <typename Start, typename Done>
TExpansion Expansion(const QAbstractItemModel& pModel, const QModelIndex& pParent, Start&& pStart,
                     Done&& pDone)
{
    TExpansion result;
    TStallMeter stalls;
    TClock::time_point start;
    const QPersistentModelIndex parent(pParent);
    const QMetaObject::Connection inserted = QObject::connect(
        &pModel, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& pWhere, int, int) {
            if (result.FirstRows == 0 && pWhere == parent && pModel.rowCount(parent) > 0)
                result.FirstRows = Millis(TClock::now() - start);
        });
    const long long before = HeapBytes();
    RunInLoop([&] {
        stalls.Start();
        start = TClock::now();
        pStart();
    });
    result.Complete = WaitUntil(pDone, 60s);
    result.AllRows = Millis(TClock::now() - start);
    Serve(kTrail);
    result.Stall = stalls.Stop();
    QObject::disconnect(inserted);
    DrainWorkers();
    Serve(200ms);
    result.BytesPerNode = static_cast<double>(HeapBytes() - before) / kWide;
    return result;
}

TExpansion ExpandOurs(const QString& pFolder)
{
    const std::unique_ptr<TKivShellTree> tree = TreeAt(pFolder);
    TKivShellTreeNode* big = ChildNamed(*tree->Model().Top().Child(0), QStringLiteral("big"));
    if (!big)
        return {};
    return Expansion(
        tree->Model(), tree->IndexOf(big), [&] { tree->Expand(*big); },
        [&] { return big->ChildCount() >= kWide && !tree->Filling(); });
}

TExpansion ExpandQt(const QString& pFolder)
{
    TQtTree qt(pFolder);
    const QPersistentModelIndex big = qt.ChildNamed(qt.Root, QStringLiteral("big"));
    if (!big.isValid())
        return {};
    return Expansion(
        qt.Model, big,
        [&] {
            qt.View.expand(big);
            if (qt.Model.canFetchMore(big))
                qt.Model.fetchMore(big);
        },
        [&] {
            if (qt.Model.canFetchMore(big))
                qt.Model.fetchMore(big);
            return qt.Model.rowCount(big) >= kWide;
        });
}

bool ExpandBench(const QString& pBase)
{
    const QString folder = pBase + QStringLiteral("/expand");
    QDir().mkpath(folder + QStringLiteral("/big"));
    const std::string big = Native(folder + QStringLiteral("/big"));
    MakeFolders(big, "d", kWide);
    (void)RawListingSeconds(big); // warms the caches for every contender

    // Each figure the best of its rounds; heap bytes too, as caches filled once (icons, the
    // style) are no node's.
    TExpansion ours;
    TExpansion qt;
    double raw = std::numeric_limits<double>::max();
    ours.FirstRows = ours.AllRows = ours.Stall = ours.BytesPerNode = raw;
    qt.FirstRows = qt.AllRows = qt.Stall = qt.BytesPerNode = raw;
    const auto keepBest = [](TExpansion& pBest, const TExpansion& pRound) {
        pBest.FirstRows = std::min(pBest.FirstRows, pRound.FirstRows);
        pBest.AllRows = std::min(pBest.AllRows, pRound.AllRows);
        pBest.Stall = std::min(pBest.Stall, pRound.Stall);
        pBest.BytesPerNode = std::min(pBest.BytesPerNode, pRound.BytesPerNode);
    };
    for (int round = 0; round < kRounds; ++round) {
        raw = std::min(raw, RawListingSeconds(big));
        const TExpansion oursRound = ExpandOurs(folder);
        const TExpansion qtRound = ExpandQt(folder);
        if (!oursRound.Complete || !qtRound.Complete) {
            std::fprintf(stderr, "tree_expand_10k: a tree did not list every folder\n");
            return false;
        }
        keepBest(ours, oursRound);
        keepBest(qt, qtRound);
    }

    using kiv::bench::Bench;
    Bench("tree_expand_10k_first_rows", ours.FirstRows, "ms");
    Bench("tree_expand_10k_all_rows", ours.AllRows, "ms");
    Bench("tree_expand_10k_qfilesystemmodel_first_rows", qt.FirstRows, "ms");
    Bench("tree_expand_10k_qfilesystemmodel_all_rows", qt.AllRows, "ms");
    Bench("tree_expand_10k_raw_readdir_fstatat", raw * 1e3, "ms");
    Bench("tree_expand_10k_vs_raw", ours.AllRows / (raw * 1e3), "x");
    Bench("tree_expand_10k_max_stall", ours.Stall, "ms");
    Bench("tree_expand_10k_qfilesystemmodel_max_stall", qt.Stall, "ms");
    Bench("tree_expand_10k_bytes_per_node", ours.BytesPerNode, "bytes");
    Bench("tree_expand_10k_qfilesystemmodel_bytes_per_node", qt.BytesPerNode, "bytes");
    kiv::bench::Ratio("tree_expand_10k", ours.AllRows, qt.AllRows);
    return true;
}

// ---- tree_open_deep -----------------------------------------------------------------------------

struct TOpening
{
    double Selected = 0; // ms to the target selected (ours)
    double Listed = 0;   // ms to the target selected and every level above it listed
    double Stall = 0;    // ms (ours)
    bool Complete = false;
};

QString SiblingName(int pIndex)
{
    return QStringLiteral("s%1").arg(pIndex, 3, 10, QLatin1Char('0'));
}

// kLevels levels below pRoot, each of kSiblings folders; the path goes through one a level.
// The folders on the path, from the first level to the target.
std::vector<QString> MakeDeepFolders(const QString& pRoot)
{
    std::vector<QString> path;
    QString level = pRoot;
    for (int depth = 0; depth < kLevels; ++depth) {
        const std::string native = Native(level);
        for (int i = 0; i < kSiblings; ++i)
            if (::mkdir((native + "/" + SiblingName(i).toStdString()).c_str(), 0755) != 0)
                std::perror("mkdir");
        level += QLatin1Char('/') + SiblingName(kOnPath);
        path.push_back(level);
    }
    return path;
}

TOpening OpenOurs(const QString& pRoot, const QString& pTarget)
{
    TOpening result;
    const std::unique_ptr<TKivShellTree> tree = TreeAt(pRoot);
    TStallMeter stalls;
    TClock::time_point start;
    RunInLoop([&] {
        stalls.Start();
        start = TClock::now();
        tree->GotoFolderIdList(kiv::TKivItemIdList::Create(pTarget), kiv::TLocateMode::lmSelect);
    });
    const auto selected = [&] {
        const TKivShellTreeNode* node = tree->Selected();
        return node && node->AbsoluteItemIdList() && node->AbsoluteItemIdList()->Path() == pTarget;
    };
    if (WaitUntil(selected, 30s))
        result.Selected = Millis(TClock::now() - start);
    result.Complete = WaitUntil(
        [&] {
            if (!selected() || tree->Filling())
                return false;
            for (const TKivShellTreeNode* up = tree->Selected()->Parent(); up && up->Parent();
                 up = up->Parent())
                if (up->ChildCount() < kSiblings)
                    return false;
            return true;
        },
        30s);
    result.Listed = Millis(TClock::now() - start);
    Serve(kTrail);
    result.Stall = stalls.Stop();
    DrainWorkers();
    return result;
}

// The Qt program's way: the target's index (the model makes the nodes on the way), its
// ancestors expanded, the target made current; done when every ancestor is listed.
TOpening OpenQt(const QString& pRoot, const std::vector<QString>& pPath)
{
    TOpening result;
    TQtTree qt(pRoot);
    std::vector<QPersistentModelIndex> ancestors{qt.Root};
    QPersistentModelIndex target;
    const auto start = TClock::now();
    RunInLoop([&] {
        target = qt.Model.index(pPath.back());
        for (std::size_t level = 0; level + 1 < pPath.size(); ++level)
            ancestors.emplace_back(qt.Model.index(pPath[level]));
        for (const QPersistentModelIndex& ancestor : ancestors) {
            qt.View.expand(ancestor);
            if (qt.Model.canFetchMore(ancestor))
                qt.Model.fetchMore(ancestor);
        }
        qt.View.setCurrentIndex(target);
        qt.View.scrollTo(target);
    });
    result.Complete = WaitUntil(
        [&] {
            if (!target.isValid() || qt.View.currentIndex() != target)
                return false;
            for (const QPersistentModelIndex& ancestor : ancestors) {
                if (qt.Model.canFetchMore(ancestor))
                    qt.Model.fetchMore(ancestor);
                if (qt.Model.rowCount(ancestor) < kSiblings)
                    return false;
            }
            return true;
        },
        30s);
    result.Listed = Millis(TClock::now() - start);
    result.Selected = result.Listed;
    return result;
}

bool OpenDeepBench(const QString& pBase)
{
    const QString root = pBase + QStringLiteral("/deep");
    QDir().mkpath(root);
    const std::vector<QString> path = MakeDeepFolders(root);
    TOpening ours;
    TOpening qt;
    ours.Selected = ours.Listed = ours.Stall = qt.Listed = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        const TOpening oursRound = OpenOurs(root, path.back());
        const TOpening qtRound = OpenQt(root, path);
        if (!oursRound.Complete || !qtRound.Complete) {
            std::fprintf(stderr, "tree_open_deep: a tree did not open the folder\n");
            return false;
        }
        ours.Selected = std::min(ours.Selected, oursRound.Selected);
        ours.Listed = std::min(ours.Listed, oursRound.Listed);
        ours.Stall = std::min(ours.Stall, oursRound.Stall);
        qt.Listed = std::min(qt.Listed, qtRound.Listed);
    }
    using kiv::bench::Bench;
    Bench("tree_open_deep_selected", ours.Selected, "ms");
    Bench("tree_open_deep_all_levels", ours.Listed, "ms");
    Bench("tree_open_deep_qfilesystemmodel_all_levels", qt.Listed, "ms");
    Bench("tree_open_deep_max_stall", ours.Stall, "ms");
    kiv::bench::Ratio("tree_open_deep", ours.Listed, qt.Listed);
    return true;
}

// ---- tree_notify_burst --------------------------------------------------------------------------

struct TBurst
{
    double AllRows = 0; // ms from the first mkdir to every folder a node
    double Made = 0;    // ms the mkdir calls took: the floor
    double Stall = 0;   // ms
    int Missing = 0;    // folders without a node when the wait gave up
};

// A burst that could not be watched: every folder missing, no time to keep.
TBurst NoBurst()
{
    constexpr double kNever = std::numeric_limits<double>::max();
    return {kNever, kNever, kNever, kBurst};
}

// Makes probe folders in pFolder until one shows (pCount tells how many rows there are): the
// watch is set up in the background.
bool WaitForWatch(const std::string& pFolder, const std::function<int()>& pCount)
{
    for (int i = 0; i < 100; ++i) {
        const int before = pCount();
        if (::mkdir((pFolder + "/probe" + std::to_string(i)).c_str(), 0755) != 0)
            return false;
        if (WaitUntil([&] { return pCount() > before; }, 100ms))
            return true;
    }
    return false;
}

// kBurst folders made as fast as one thread can in pFolder, watched by the tree whose row count
// pCount tells.
TBurst Burst(const std::string& pFolder, const std::function<int()>& pCount)
{
    TBurst burst;
    Serve(50ms);
    const int expected = pCount() + kBurst;
    TStallMeter stalls;
    stalls.Start();
    const auto start = TClock::now();
    TClock::time_point made;
    std::thread writer([&] {
        MakeFolders(pFolder, "n", kBurst);
        made = TClock::now();
    });
    const bool complete = WaitUntil([&] { return pCount() >= expected; }, 30s);
    burst.AllRows = Millis(TClock::now() - start);
    Serve(kTrail);
    burst.Stall = stalls.Stop();
    writer.join();
    burst.Made = Millis(made - start);
    burst.Missing = complete ? 0 : expected - pCount();
    return burst;
}

TBurst BurstOurs(const QString& pFolder)
{
    QDir().mkpath(pFolder + QStringLiteral("/burst"));
    const std::unique_ptr<TKivShellTree> tree = TreeAt(pFolder);
    TKivShellTreeNode* node = ChildNamed(*tree->Model().Top().Child(0), QStringLiteral("burst"));
    if (!node)
        return NoBurst();
    tree->Expand(*node);
    Settle(*tree);
    const std::string folder = Native(pFolder + QStringLiteral("/burst"));
    const auto count = [&] { return node->ChildCount(); };
    if (!WaitForWatch(folder, count))
        return NoBurst();
    const TBurst burst = Burst(folder, count);
    DrainWorkers();
    return burst;
}

TBurst BurstQt(const QString& pFolder)
{
    QDir().mkpath(pFolder + QStringLiteral("/burst"));
    TQtTree qt(pFolder);
    const QPersistentModelIndex node = qt.ChildNamed(qt.Root, QStringLiteral("burst"));
    if (!node.isValid())
        return NoBurst();
    qt.View.expand(node);
    if (qt.Model.canFetchMore(node))
        qt.Model.fetchMore(node);
    Serve(100ms);
    const std::string folder = Native(pFolder + QStringLiteral("/burst"));
    const auto count = [&] { return qt.Model.rowCount(node); };
    if (!WaitForWatch(folder, count))
        return NoBurst();
    return Burst(folder, count);
}

bool NotifyBurstBench(const QString& pBase)
{
    // Each round in folders of its own: a burst needs an empty folder.
    TBurst ours = NoBurst();
    ours.Missing = 0;
    TBurst qt = ours;
    const auto keepBest = [](TBurst& pBest, const TBurst& pRound) {
        pBest.AllRows = std::min(pBest.AllRows, pRound.AllRows);
        pBest.Made = std::min(pBest.Made, pRound.Made);
        pBest.Stall = std::min(pBest.Stall, pRound.Stall);
        pBest.Missing = std::max(pBest.Missing, pRound.Missing);
    };
    for (int round = 0; round < kRounds; ++round) {
        const QString suffix = QString::number(round);
        keepBest(ours, BurstOurs(pBase + QStringLiteral("/notify-tree-") + suffix));
        keepBest(qt, BurstQt(pBase + QStringLiteral("/notify-qt-") + suffix));
    }
    using kiv::bench::Bench;
    Bench("tree_notify_burst_all_rows", ours.AllRows, "ms");
    Bench("tree_notify_burst_qfilesystemmodel_all_rows", qt.AllRows, "ms");
    Bench("tree_notify_burst_mkdir", std::min(ours.Made, qt.Made), "ms");
    Bench("tree_notify_burst_max_stall", ours.Stall, "ms");
    Bench("tree_notify_burst_missing", ours.Missing, "folders");
    Bench("tree_notify_burst_qfilesystemmodel_missing", qt.Missing, "folders");
    kiv::bench::Ratio("tree_notify_burst", ours.AllRows, qt.AllRows);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tree reads its settings under HOME: the user's stay untouched.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    QTemporaryDir dir;
    if (!home.isValid() || !dir.isValid())
        return 1;
    int failed = 0;
    {
        const kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
        if (!ExpandBench(dir.path()) || !OpenDeepBench(dir.path()) ||
            !NotifyBurstBench(dir.path()) || !MeasureTreeChecks(dir.path()))
            failed = 1;
        // Work still running for a tree finds its platform.
        DrainWorkers();
    }
    return failed;
}
