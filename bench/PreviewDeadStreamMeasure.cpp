// A file whose read never answers (a mount that went away): over the in-memory platform, a
// scripted handler is held at its read until the measurement ends. The user selects it, then
// another file, then hides the preview and closes it; none of this may wait for the held read.
// Figure: the longest stall of the user-interface thread over the whole sequence (1 ms probe),
// the worst of a few rounds, against 100 ms (a pause the user notices).
#include "KivBench.h"
#include "KivEventLoop.h"
#include "KivStallMeter.h"
#include "LinkedPreview.h"
#include "PreviewMeasures.h"
#include "core/platform/IPlatform.h"
#include "platform/memory/MemoryPlatform.h"
#include "platform/memory/MemoryPreviews.h"

#include <cstdio>
#include <future>

namespace kiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 3;
constexpr double kNoticedMs = 100;

const pf::Guid kHeldClass =
    pf::MakeGuid(0x5EAD0001, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
const pf::Guid kAnsweringClass =
    pf::MakeGuid(0x5EAD0002, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

const QString kDeadFile = QStringLiteral("/share/dead.doc");
const QString kNextFile = QStringLiteral("/share/next.doc");

// One round on a platform of its own; the longest stall in milliseconds.
double DeadStreamStallMs()
{
    auto* memory = new pf::mem::TMemoryPlatform();
    const pf::TScopedPlatform platform{std::unique_ptr<pf::IPlatform>(memory)};
    pf::mem::TMemoryNode& share = memory->Root().AddFolder(QStringLiteral("share"));
    share.AddFile(QStringLiteral("dead.doc"), 4096);
    share.AddFile(QStringLiteral("next.doc"), 4096);
    std::promise<void> release;
    pf::mem::TPreviewScript held;
    held.InitializeGate = release.get_future().share();
    memory->MemoryPreviews().Register({kHeldClass, QStringLiteral("held"), {}, {}}, held);
    memory->MemoryPreviews().Register({kAnsweringClass, QStringLiteral("answering"), {}, {}});

    double stallMs = 0;
    {
        TLinkedPreview pane;
        pane.Preview()->SetClsidLookup(
            [](const QString& pPath) { return pPath == kDeadFile ? kHeldClass : kAnsweringClass; });
        Serve(50ms);
        TStallMeter stalls;
        stalls.Start();
        RunInLoop([&] { pane.Select(kDeadFile); });
        // The handler's thread is made and reads: from here on it hangs.
        WaitUntil([&] { return memory->MemoryPreviews().CreateCalls() == 1; }, 5s);
        Serve(20ms);
        RunInLoop([&] { pane.Select(kNextFile); });
        if (!WaitUntil([&] { return pane.Shown(kNextFile); }, 5s))
            std::printf("# preview_dead_stall: the next file was not shown\n");
        RunInLoop([&] { pane.Preview()->hide(); });
        Serve(20ms);
        RunInLoop([&] { pane.Destroy(); });
        Serve(50ms);
        stallMs = stalls.Stop();
    }
    // The read answers at last: the thread finds its host gone and ends.
    release.set_value();
    Serve(200ms);
    return stallMs;
}

} // namespace
} // namespace kiv::bench

void MeasurePreviewDeadStream()
{
    using namespace kiv::bench;
    double worst = 0;
    for (int round = 0; round < kRounds; ++round)
        worst = std::max(worst, DeadStreamStallMs());
    Bench("preview_dead_stall", worst, "ms");
    Ratio("preview_dead_stall", worst, kNoticedMs);
}
