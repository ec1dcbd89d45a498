#pragma once

#include <QString>

#include <chrono>

namespace kiv {

// What a look at a folder found.
enum class TFolderReach
{
    Folder,
    // Nothing there, or something that is no folder.
    Missing,
    // Its network place did not answer in time (a server that is down).
    Unreachable,
};

// Any thread, on a worker (it may wait up to pReach): whether pPath names an existing folder. A
// place the mount table puts on the network must answer within pReach before anything looks at
// it, so a server that is down costs pReach and not the system's own minutes.
TFolderReach LookAtFolder(const QString& pPath, std::chrono::milliseconds pReach);

// Whether pPath names a folder that answers, asked as a tab asks before it opens a folder: on
// the helper pool, a place on a network mount first given pTimeout to answer, then looked up.
// The caller's event loop runs meanwhile; an answer later than pTimeout counts as "no", and the
// late worker's answer is dropped. User-interface thread only, for callers that are modal
// anyway (a dialog about to open).
bool IsReachableFolder(const QString& pPath, std::chrono::milliseconds pTimeout);

} // namespace kiv
