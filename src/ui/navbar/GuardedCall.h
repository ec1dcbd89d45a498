#pragma once

// Runs a call from a Qt event handler or a click and hands any exception to the application's
// exception handler: no exception may cross the event loop.

#include "core/platform/ThreadingHooks.h"

#include <exception>

namespace kiv {

template <typename F> void GuardedCall(F&& pCall) noexcept
{
    try {
        pCall();
    } catch (...) {
        threading::HandleException(std::current_exception());
    }
}

} // namespace kiv
