#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kiv::pf {
class IUiTimer;
}

// What a look at a folder found.
enum class TFolderAnswer
{
    // An existing folder.
    faFolder,
    // Nothing there, or something that is no folder.
    faMissing,
    // Its network place did not answer in time (a server that is down).
    faUnreachable,
    // A newer request came before the answer; the answer is not wanted any more.
    faReplaced,
};

// Tells, without making the caller wait, whether a path names an existing folder: the place is
// looked at on a worker and the answer comes later on the user-interface thread. One request at
// a time: a newer one replaces a pending one. User-interface thread only.
class IFolderCheck
{
public:
    using TThen = std::function<void(TFolderAnswer pAnswer)>;

    virtual ~IFolderCheck() = default;
    // pThen runs later with the answer. A request still pending gets faReplaced first, from
    // inside this call.
    virtual void Check(const QString& pPath, TThen pThen) = 0;
};

// The check on the platform: a network place must answer within INetwork::kReachTimeout, then
// the path must parse to a folder. The worker runs on the item-list helper pool; a place that
// hangs past the time-out (a mount that dies under the look) is answered faUnreachable by a
// timer here, and the worker's late answer is dropped. Owned by the window; pending answers
// are dropped when it goes. User-interface thread only.
class TFolderCheck final : public IFolderCheck
{
public:
    explicit TFolderCheck(std::chrono::milliseconds pTimeout = DefaultTimeout());
    ~TFolderCheck() override;
    TFolderCheck(const TFolderCheck&) = delete;
    TFolderCheck& operator=(const TFolderCheck&) = delete;

    void Check(const QString& pPath, TThen pThen) override;
    // From the next request on (tests wait less for a place that never answers).
    void SetTimeout(std::chrono::milliseconds pTimeout);

    // The network's own time-out and a moment for the worker to hand its answer over.
    static std::chrono::milliseconds DefaultTimeout();
    // Any thread: what the worker finds, waiting at most pReach for a network place.
    static TFolderAnswer LookAt(const QString& pPath, std::chrono::milliseconds pReach);

private:
    struct TPending;
    void Answer(std::uint64_t pRequest, TFolderAnswer pAnswer);

    std::chrono::milliseconds fTimeout;
    std::uint64_t fLastRequest = 0;
    // The request waiting for its answer; shared with the worker's delivery, which holds it
    // weakly and finds it gone once this object is.
    std::shared_ptr<TPending> fPending;
    std::unique_ptr<kiv::pf::IUiTimer> fDeadline;
};
