#pragma once

#include <QString>

#include <chrono>

namespace kiv {

// Whether pPath names a folder that answers, asked as a tab asks before it opens a folder: on
// the helper pool, a place on a network mount first given pTimeout to answer, then looked up.
// The caller's event loop runs meanwhile; an answer later than pTimeout counts as "no", and the
// late worker's answer is dropped. User-interface thread only, for callers that are modal
// anyway (a dialog about to open).
bool IsReachableFolder(const QString& pPath, std::chrono::milliseconds pTimeout);

} // namespace kiv
