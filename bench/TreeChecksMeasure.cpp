// The folder tree's check boxes over an expanded folder of 10,000 loaded sub-folders, each
// drawn once (so each has its icon and its own state):
//   tree_checks_10k          checking the folder: until every sub-folder reads checked (every
//                            answer of the workers shown), and the longest stall meanwhile.
//   tree_uncheck_grayed_10k  unchecking one sub-folder: from the selection list's change until
//                            the folder reads grayed and the others checked (every answer
//                            shown); the list's own split (its listing on a worker) apart.
// The baseline for both, in the same run: the same 10,000 IsPIDLSelected questions in a loop
// on one thread, the floor of any way to show the states.

#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "TreeMeasures.h"
#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellLink.h"
#include "core/selection/KivSelectionList.h"
#include "core/views/KivShellListModel.h"
#include "ui/views/KivShellTree.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
using kiv::TKivSelectionState;
using kiv::TKivShellTree;
using kiv::TKivShellTreeNode;
using kiv::bench::Millis;
using kiv::bench::RunInLoop;
using kiv::bench::Serve;
using kiv::bench::TStallMeter;
using kiv::bench::WaitUntil;

constexpr int kChildren = 10000;
constexpr int kRounds = 3;
// The paint and the work the change posted are the user's wait too.
constexpr auto kTrail = 50ms;

struct TFixture
{
    kiv::TKivShellLink Link;
    std::unique_ptr<TKivShellTree> Tree;
    TKivShellTreeNode* Big = nullptr;
    std::vector<kiv::IItemIdListPtr> Lists; // the children's, for the baseline

    bool Open(const QString& pTop)
    {
        Tree = std::make_unique<TKivShellTree>();
        Tree->SetRootedAtFileSystemFolder(pTop);
        Tree->SetShellLink(&Link);
        Tree->resize(400, 800);
        Tree->show();
        WaitUntil([&] { return !Tree->Filling(); }, 30s);
        TKivShellTreeNode& root = *Tree->Model().Top().Child(0);
        Big = root.ChildCount() > 0 ? root.Child(0) : nullptr;
        if (!Big)
            return false;
        Tree->Expand(*Big);
        WaitUntil([&] { return Big->ChildCount() >= kChildren && !Tree->Filling(); }, 60s);
        if (Big->ChildCount() < kChildren)
            return false;
        // Each node drawn once, as scrolling through the folder does: its icon is asked for.
        for (const auto& child : Big->Children()) {
            (void)Tree->IndexOf(child.get()).data(kiv::TKivShellListModel::ImageIndexRole);
            Lists.push_back(child->AbsoluteItemIdList());
        }
        DrainWorkers();
        Tree->SetCheckboxes(true);
        return WaitUntil([&] { return AllRead(TKivSelectionState::ssUnChecked, -1); }, 60s);
    }

    // Every child reads pState (pExcept: the one that reads otherwise), every answer shown.
    bool AllRead(TKivSelectionState pState, int pExcept) const
    {
        if (Tree->CheckStatesPending())
            return false;
        for (int i = 0; i < Big->ChildCount(); ++i)
            if (i != pExcept && Big->Child(i)->CheckState() != pState)
                return false;
        return true;
    }

    // The same questions in a loop on this thread.
    double BaselineMs() const
    {
        const kiv::TKivSelectionList& list = Link.SelectionList();
        const auto start = TClock::now();
        int checked = 0;
        for (const kiv::IItemIdListPtr& item : Lists) {
            bool isSubItemOf = false;
            checked += list.IsPIDLSelected(item, isSubItemOf) == TKivSelectionState::ssChecked;
        }
        const double ms = Millis(TClock::now() - start);
        return checked >= 0 ? ms : 0;
    }
};

struct TFigures
{
    double Ms = std::numeric_limits<double>::max();
    double Stall = std::numeric_limits<double>::max();
    double Baseline = std::numeric_limits<double>::max();
    double Split = std::numeric_limits<double>::max();
};

bool MeasureCheck(TFixture& pFixture, TFigures& pFigures)
{
    TStallMeter stalls;
    TClock::time_point start;
    RunInLoop([&] {
        stalls.Start();
        start = TClock::now();
        pFixture.Tree->SetChecked(*pFixture.Big, true);
    });
    if (!WaitUntil([&] { return pFixture.AllRead(TKivSelectionState::ssChecked, -1); }, 60s))
        return false;
    pFigures.Ms = std::min(pFigures.Ms, Millis(TClock::now() - start));
    Serve(kTrail);
    pFigures.Stall = std::min(pFigures.Stall, stalls.Stop());
    pFigures.Baseline = std::min(pFigures.Baseline, pFixture.BaselineMs());
    return true;
}

bool MeasureUncheck(TFixture& pFixture, TFigures& pFigures)
{
    TStallMeter stalls;
    TClock::time_point clicked;
    TClock::time_point changed;
    kiv::TKivSelectionList& list = pFixture.Link.SelectionList();
    list.OnChange = [&](kiv::TKivSelectionList&) { changed = TClock::now(); };
    TKivShellTreeNode* const first = pFixture.Big->Child(0);
    RunInLoop([&] {
        stalls.Start();
        clicked = TClock::now();
        pFixture.Tree->SetChecked(*first, false);
    });
    const bool done = WaitUntil(
        [&] {
            return pFixture.Big->CheckState() == TKivSelectionState::ssGrayed &&
                   first->CheckState() == TKivSelectionState::ssUnChecked &&
                   pFixture.AllRead(TKivSelectionState::ssChecked, 0);
        },
        60s);
    const auto end = TClock::now();
    list.OnChange = nullptr;
    if (!done)
        return false;
    pFigures.Ms = std::min(pFigures.Ms, Millis(end - changed));
    pFigures.Split = std::min(pFigures.Split, Millis(changed - clicked));
    Serve(kTrail);
    pFigures.Stall = std::min(pFigures.Stall, stalls.Stop());
    pFigures.Baseline = std::min(pFigures.Baseline, pFixture.BaselineMs());
    return true;
}

// Back to nothing checked, every child reading so.
bool Reset(TFixture& pFixture)
{
    pFixture.Link.SelectionList().Clear();
    DrainWorkers();
    return WaitUntil([&] { return pFixture.AllRead(TKivSelectionState::ssUnChecked, -1); }, 60s);
}

} // namespace

bool MeasureTreeChecks(const QString& pBase)
{
    const QString top = pBase + QStringLiteral("/checks");
    const QString big = top + QStringLiteral("/big");
    QDir().mkpath(big);
    const std::string native = QFile::encodeName(big).toStdString();
    char name[32];
    for (int i = 0; i < kChildren; ++i) {
        std::snprintf(name, sizeof name, "/c%05d", i);
        if (::mkdir((native + name).c_str(), 0755) != 0)
            std::perror("mkdir");
    }
    TFixture fixture;
    if (!fixture.Open(top)) {
        std::fprintf(stderr, "tree_checks_10k: the folder did not open\n");
        return false;
    }
    TFigures check;
    TFigures uncheck;
    for (int round = 0; round < kRounds; ++round) {
        if (!MeasureCheck(fixture, check) || !MeasureUncheck(fixture, uncheck) || !Reset(fixture)) {
            std::fprintf(stderr, "tree_checks_10k: the states did not all come\n");
            return false;
        }
    }
    using kiv::bench::Bench;
    using kiv::bench::Ratio;
    Bench("tree_checks_10k", check.Ms, "ms");
    Bench("tree_checks_10k_baseline_is_pidl_selected", check.Baseline, "ms");
    Bench("tree_checks_10k_max_stall", check.Stall, "ms");
    Ratio("tree_checks_10k", check.Ms, check.Baseline);
    Bench("tree_uncheck_grayed_10k", uncheck.Ms, "ms");
    Bench("tree_uncheck_grayed_10k_baseline_is_pidl_selected", uncheck.Baseline, "ms");
    Bench("tree_uncheck_grayed_10k_list_split", uncheck.Split, "ms");
    Bench("tree_uncheck_grayed_10k_max_stall", uncheck.Stall, "ms");
    Ratio("tree_uncheck_grayed_10k", uncheck.Ms, uncheck.Baseline);
    fixture.Tree.reset();
    DrainWorkers();
    return true;
}
