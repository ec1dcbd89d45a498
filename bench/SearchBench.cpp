// The search behind the search box, over 50,000 files in 2,110 folders made once in a temporary
// folder (caches warm, best of 5):
//   search_walk        a query matching about 2 % of the files, walked to the end, against
//                      `find ROOT -iname '*q*'` with its output read (run from here, QProcess)
//   search_walk_many   a query matching half of them, against `find ... -printf '%s %T@\n'`
//                      (which reads each match's size and time, as our matches carry them)
//   search_first_result  from the folder component starting to list the search folder (as a
//                      list view does) to the first match on the user-interface thread
//   search_ui_stall    the longest stall of the user-interface thread's event loop (1 ms timer
//                      probe) while 25,000 matches stream to it
//   search_cancel      from a new query (the component lists another search folder, which
//                      cancels the old listing) to the old walk having stopped; the new query
//                      searches one small folder, so its own walk adds next to nothing

#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "core/folder/ShellFolderEnumeratorWorkItem.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kFiles = 50000;
constexpr int kRounds = 5;

double Millis(TClock::duration pDuration)
{
    return std::chrono::duration<double, std::milli>(pDuration).count();
}

// 10 folders, 10 in each, 20 in each of those: 2,110 folders; the files spread over all of
// them. Every 50th file has a "q" in its name, every other one an "h"; folders have neither.
void MakeTree(const std::string& pRoot)
{
    std::vector<std::string> folders;
    for (int a = 0; a < 10; ++a) {
        const std::string first = pRoot + "/d" + std::to_string(a);
        folders.push_back(first);
        for (int b = 0; b < 10; ++b) {
            const std::string second = first + "/d" + std::to_string(b);
            folders.push_back(second);
            for (int c = 0; c < 20; ++c)
                folders.push_back(second + "/d" + std::to_string(c));
        }
    }
    for (const std::string& folder : folders)
        ::mkdir(folder.c_str(), 0755);
    for (int i = 0; i < kFiles; ++i) {
        std::string name = "x";
        if (i % 50 == 0)
            name += "q";
        if (i % 2 == 1)
            name += "h";
        name += std::to_string(i) + ".dat";
        const std::string path = folders[static_cast<std::size_t>(i) % folders.size()] + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (::write(fd, "data", 4) != 4) {
                // A short file is as good for a search.
            }
            ::close(fd);
        }
    }
}

// Our walk: the search folder's listing read to the end on this thread, as the listing's worker
// reads it; the number of matches.
int OurWalk(const kiv::IItemIdListPtr& pSearch)
{
    kiv::pf::IShellFolderPtr folder;
    if (kiv::pf::Platform().Namespace().BindToFolder(*pSearch->WindowsPointer(), folder) !=
        kiv::pf::S_OK)
        return -1;
    kiv::pf::IEnumIDListPtr matches;
    if (folder->EnumObjects(nullptr, kiv::pf::shcontf::FOLDERS | kiv::pf::shcontf::NONFOLDERS,
                            matches, {}) != kiv::pf::S_OK)
        return -1;
    int count = 0;
    kiv::pf::IdListBytes item;
    while (matches->Next(item) == kiv::pf::S_OK)
        ++count;
    return count;
}

// find, its whole output read; the number of lines.
int FindWalk(const QStringList& pArguments)
{
    QProcess find;
    find.start(QStringLiteral("find"), pArguments);
    find.waitForFinished(-1);
    return static_cast<int>(find.readAllStandardOutput().count('\n'));
}

bool PoolIdle()
{
    return kiv::TWorkerThreadPool::Instance()->WorkItemsCount() == 0;
}

// A view's side of a search listing: what arrived, when the first match did, the end.
struct TView
{
    kiv::TKivShellChangeNotifier Notifier;
    std::vector<kiv::IItemIdListPtr> Rows;
    TClock::time_point First{};
    bool Populated = false;

    TView()
    {
        Notifier.OnChangePIDL =
            [this](kiv::TKivShellChangeNotifier&, kiv::TNotificationEvent pEvent,
                   const kiv::IItemIdListPtr& pItem, const kiv::IItemIdListPtr&) {
                if (pEvent == kiv::TNotificationEvent::nePopulated) {
                    Populated = true;
                    return;
                }
                if (Rows.empty())
                    First = TClock::now();
                Rows.push_back(pItem);
            };
    }
};

// Milliseconds from starting the listing to the first match on this (the user-interface) thread.
double FirstResult(const kiv::IItemIdListPtr& pSearch)
{
    TView view;
    kiv::TWayfold folder;
    const TClock::time_point start = TClock::now();
    folder.SetFolderIdList(pSearch);
    folder.Next(&view.Notifier);
    kiv::bench::WaitUntil([&] { return !view.Rows.empty(); }, 60s);
    const double ms = Millis(view.First - start);
    folder.SetFolderIdList(nullptr);
    kiv::bench::WaitUntil(PoolIdle, 60s);
    return ms;
}

// The longest stall while every match of pSearch streams in; the number of matches delivered.
double StreamStall(const kiv::IItemIdListPtr& pSearch, std::size_t& pRows)
{
    TView view;
    kiv::TWayfold folder;
    kiv::bench::TStallMeter meter;
    meter.Start();
    folder.SetFolderIdList(pSearch);
    folder.Next(&view.Notifier);
    kiv::bench::WaitUntil([&] { return view.Populated; }, 120s);
    const double stall = meter.Stop();
    pRows = view.Rows.size();
    kiv::bench::WaitUntil(PoolIdle, 60s);
    return stall;
}

// Milliseconds from a new query to the old walk having stopped (no listing left on the pool).
double Cancel(const kiv::IItemIdListPtr& pOld, const kiv::IItemIdListPtr& pNew)
{
    TView view;
    kiv::TWayfold folder;
    folder.SetFolderIdList(pOld);
    folder.Next(&view.Notifier);
    kiv::bench::WaitUntil([&] { return view.Rows.size() >= 100; }, 60s);
    const TClock::time_point start = TClock::now();
    folder.SetFolderIdList(pNew);
    folder.Next(&view.Notifier);
    while (!PoolIdle())
        std::this_thread::yield();
    const double ms = Millis(TClock::now() - start);
    kiv::bench::WaitUntil([&] { return view.Populated; }, 60s);
    return ms;
}

template <typename F> double BestMillis(F&& pWork)
{
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round)
        best = std::min(best, pWork());
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kiv::pf::TScopedPlatform platform(kiv::pf::lnx::CreateLinuxPlatform());
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The searched folder below the temporary one, so that only our names are in it.
    const QString root = dir.path() + QStringLiteral("/tree");
    const std::string rootBytes = QFile::encodeName(root).toStdString();
    ::mkdir(rootBytes.c_str(), 0755);
    MakeTree(rootBytes);
    const kiv::IItemIdListPtr scope = kiv::TKivItemIdList::Parse(root);
    const kiv::IItemIdListPtr small =
        kiv::TKivItemIdList::Parse(root + QStringLiteral("/d0/d0/d0"));
    const kiv::IItemIdListPtr few =
        kiv::TKivItemIdList::CreateSearchFolder(QStringLiteral("q"), scope);
    const kiv::IItemIdListPtr many =
        kiv::TKivItemIdList::CreateSearchFolder(QStringLiteral("h"), scope);
    const kiv::IItemIdListPtr other =
        kiv::TKivItemIdList::CreateSearchFolder(QStringLiteral("x1"), small);
    if (few->IsInvalid() || many->IsInvalid() || other->IsInvalid())
        return 1;

    // Warm: the tree's folders in the cache, for us and for find alike.
    const int fewCount = OurWalk(few);
    const int manyCount = OurWalk(many);
    if (FindWalk({root, QStringLiteral("-iname"), QStringLiteral("*q*")}) != fewCount ||
        fewCount != kFiles / 50 || manyCount != kFiles / 2) {
        std::fprintf(stderr, "search_bench: counts differ (%d, %d)\n", fewCount, manyCount);
        return 1;
    }

    // The contenders take turns round by round, each keeping its best round.
    double ours = std::numeric_limits<double>::max();
    double find = ours;
    double oursMany = ours;
    double findMany = ours;
    for (int round = 0; round < kRounds; ++round) {
        auto start = TClock::now();
        OurWalk(few);
        ours = std::min(ours, Millis(TClock::now() - start));
        start = TClock::now();
        FindWalk({root, QStringLiteral("-iname"), QStringLiteral("*q*")});
        find = std::min(find, Millis(TClock::now() - start));
        start = TClock::now();
        OurWalk(many);
        oursMany = std::min(oursMany, Millis(TClock::now() - start));
        start = TClock::now();
        FindWalk({root, QStringLiteral("-iname"), QStringLiteral("*h*"), QStringLiteral("-printf"),
                  QStringLiteral("%s %T@\n")});
        findMany = std::min(findMany, Millis(TClock::now() - start));
    }
    kiv::bench::Bench("search_walk", ours, "ms");
    kiv::bench::Bench("search_walk_find", find, "ms");
    kiv::bench::Ratio("search_walk", ours, find);
    kiv::bench::Bench("search_walk_many", oursMany, "ms");
    kiv::bench::Bench("search_walk_many_find", findMany, "ms");
    kiv::bench::Ratio("search_walk_many", oursMany, findMany);

    kiv::bench::Bench("search_first_result", BestMillis([&] { return FirstResult(few); }), "ms");
    std::size_t rows = 0;
    const double stall = BestMillis([&] { return StreamStall(many, rows); });
    if (rows != static_cast<std::size_t>(kFiles / 2))
        return 1;
    kiv::bench::Bench("search_ui_stall", stall, "ms");
    kiv::bench::Bench("search_cancel", BestMillis([&] { return Cancel(many, other); }), "ms");
    return 0;
}
