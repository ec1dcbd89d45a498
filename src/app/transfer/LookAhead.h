#pragma once

#include "StartedThread.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Looks at numbered runs of work before they are done, on two threads: a helper looks ahead
// while the owner works through a run, and the owner, when the run it needs next is not looked
// at yet, looks at the next one free itself rather than wait. Runs are handed out in order and
// never more than pWindow ahead of the one being taken (what is looked at long before it is used
// is stale by then).
//
// Take is the owner's (one thread); the look runs on either thread, for different runs at once.
template <typename TResult> class TLookAhead
{
public:
    TLookAhead(int pRuns, int pWindow, std::function<TResult(int pRun)> pLook)
        : fRuns(pRuns)
        , fWindow(pWindow)
        , fLook(std::move(pLook))
        , fLooked(static_cast<std::size_t>(pRuns))
    {
        if (pRuns > 1)
            fHelper = StartedThread([this](std::stop_token) { Help(); });
    }
    ~TLookAhead()
    {
        {
            const std::scoped_lock lock(fLock);
            fClosing = true;
        }
        fChanged.notify_all();
    }
    TLookAhead(const TLookAhead&) = delete;
    TLookAhead& operator=(const TLookAhead&) = delete;

    // The look at pRun (taken in order, each once).
    TResult Take(int pRun)
    {
        std::unique_lock lock(fLock);
        fTaking = pRun;
        fChanged.notify_all();
        for (;;) {
            if (std::optional<TResult>& looked = fLooked[static_cast<std::size_t>(pRun)]) {
                TResult result = std::move(*looked);
                looked.reset();
                return result;
            }
            if (!LookAtNext(lock))
                fChanged.wait(lock);
        }
    }

private:
    void Help()
    {
        std::unique_lock lock(fLock);
        while (!fClosing && fNext < fRuns) {
            if (!LookAtNext(lock))
                fChanged.wait(lock);
        }
    }

    // Looks at the next run if it is within the window (the lock is let go meanwhile); false
    // when there is none to look at now.
    bool LookAtNext(std::unique_lock<std::mutex>& pLock)
    {
        if (fClosing || fNext >= fRuns || fNext > fTaking + fWindow)
            return false;
        const int run = fNext++;
        pLock.unlock();
        TResult result = fLook(run);
        pLock.lock();
        fLooked[static_cast<std::size_t>(run)] = std::move(result);
        fChanged.notify_all();
        return true;
    }

    const int fRuns;
    const int fWindow;
    const std::function<TResult(int)> fLook;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::optional<TResult>> fLooked; // guarded by fLock
    int fNext = 0;                               // guarded by fLock: the first run not begun
    int fTaking = 0;                             // guarded by fLock
    bool fClosing = false;                       // guarded by fLock
    // Last: joined (by its destructor) before the members it uses go.
    std::jthread fHelper;
};
