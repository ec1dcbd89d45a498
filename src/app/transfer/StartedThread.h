#pragma once

#include <future>
#include <stop_token>
#include <thread>
#include <utility>

// Starts pWork(stop token) on a new thread and returns once it runs. A new thread begins on the
// processor of the thread that makes it and waits there while its maker stays busy: with two
// processors, for milliseconds, until the scheduler moves one of them to the idle one. A maker
// that waits for it to begin is then woken on the idle processor, and both run at once.
template <typename F> std::jthread StartedThread(F pWork)
{
    std::promise<void> started;
    std::future<void> running = started.get_future();
    std::jthread thread([started = std::move(started),
                         work = std::move(pWork)](std::stop_token pStop) mutable {
        started.set_value();
        work(std::move(pStop));
    });
    running.wait();
    return thread;
}
