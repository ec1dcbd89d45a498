#pragma once

// A path looked up where a dead server cannot hold the window: parsed on a worker, the calling
// thread waiting only a moment for the answer. An answer within the wait is handed over at once;
// a later one when it comes, on the user-interface thread, unless the token was cancelled
// meanwhile (a newer look-up, the control gone).

#include "core/base/KivShellTypes.h"
#include "core/threading/ThreadingTypes.h"

#include <QString>

#include <chrono>
#include <functional>

namespace kiv {

// How long a control waits for a network place before it goes there later.
inline constexpr std::chrono::milliseconds kPathLookupWait{100};

// Whether parsing pPath may reach a network place, so that it belongs on a worker: a remote
// mount by the mount table, or a network form ("//server/share/...", "smb://server/share/...")
// that parses to the share's mount as surely as the mount's own path does.
bool ParsesOnWorker(const QString& pPath);

// Parses pPath on a worker and calls pThen with the list (invalid when the path names nothing):
// before returning when the answer came within pWait, else later. True when pThen ran already.
bool LookUpPath(const QString& pPath, const ICancellationTokenPtr& pToken,
                std::function<void(const IItemIdListPtr& pTarget)> pThen,
                std::chrono::milliseconds pWait = kPathLookupWait);

} // namespace kiv
