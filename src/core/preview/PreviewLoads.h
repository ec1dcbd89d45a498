#pragma once

// The loads of one preview control's platform handlers: one loads at a time and only the newest
// request waits, so arrowing through a folder never piles up handler threads. A request that
// comes while another loads supersedes it (its thread is told to end; whatever it still makes is
// not shown) and replaces any request that was waiting, which then never starts.
//
// A superseded load that does not end within kStuckAfter stops counting: it is stuck, usually on
// a mount that does not answer. The next load starts beside it, and until it ends, items on the
// same mount are not tried at all (IsMountStuck), as the network's own probes do.
//
// User-interface thread only, except LoadEnded (any thread). Threads are never waited for: a
// stuck one keeps what it uses alive and ends on its own, or never.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

namespace kiv {

namespace pf {
class IUiTimer;
}

class TPreviewLoads : public std::enable_shared_from_this<TPreviewLoads>
{
public:
    static constexpr std::chrono::milliseconds kStuckAfter{100};

    // One load: Start runs it on a thread of its own (which calls LoadEnded with the load's
    // ticket when its loading part is over); Stop asks it to end (any time, even before Start).
    struct TLoad
    {
        std::function<void(std::uint64_t pTicket)> Start;
        std::function<void()> Stop;
        // The mount the item lies on (empty: none known).
        QString Mount;
    };

    static std::shared_ptr<TPreviewLoads> Create();
    ~TPreviewLoads();
    TPreviewLoads(const TPreviewLoads&) = delete;
    TPreviewLoads& operator=(const TPreviewLoads&) = delete;

    // Starts pLoad now when nothing loads, else lets it wait in place of any waiting one.
    void Request(TLoad pLoad);
    // The load of pTicket has ended its loading part. Any thread.
    void LoadEnded(std::uint64_t pTicket);
    // Whether a stuck load still holds pMount.
    bool IsMountStuck(const QString& pMount) const;
    // How many loads were started so far (for tests and benchmarks).
    int Started() const { return fStarted; }
    // Drops the waiting load and stops the loading one; nothing starts afterwards.
    void Shutdown();

private:
    TPreviewLoads();
    void StartNow(TLoad pLoad);
    void Ended(std::uint64_t pTicket);
    void GiveUpOnSuperseded();

    struct TRunning
    {
        std::uint64_t Ticket = 0;
        QString Mount;
        std::function<void()> Stop;
        bool Superseded = false;
    };

    std::uint64_t fNextTicket = 1;
    bool fShutDown = false;
    int fStarted = 0;
    // The load whose loading part runs, if any.
    std::unique_ptr<TRunning> fRunning;
    std::unique_ptr<TLoad> fWaiting;
    // Stuck loads still running: ticket and mount.
    std::set<std::pair<std::uint64_t, QString>> fStuck;
    std::unique_ptr<pf::IUiTimer> fStuckTimer;
};

} // namespace kiv
