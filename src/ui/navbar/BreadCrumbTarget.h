#pragma once

// TBreadCrumbTarget: where text typed into the address bar leads, found on a worker. Every
// question here may wait for the namespace (a dead mount, a share being mounted, a program
// being started), so the bar never asks them on the user-interface thread: it runs one of the
// Find functions in its pool and acts on the answer when it is delivered.
//
// A value type; the Find functions run on any thread and stop early when pStop is requested
// (the bar's apply was abandoned).

#include "core/base/KivShellTypes.h"
#include "core/platform/HResult.h"

#include <QString>
#include <QStringList>

#include <stop_token>

namespace kiv {

class EWayfoldError;

struct TBreadCrumbTarget
{
    // The first of pCandidates that names a place. A path on a network mount is asked whether
    // it answers first (INetwork::AddTemporaryConnection, 2 s): a mount that does not gives 53
    // instead of holding the worker for as long as the server stays away.
    static TBreadCrumbTarget FindPath(const QStringList& pCandidates, const std::stop_token& pStop);
    // The place of a share (pText as typed, pUri its URI, TBreadCrumbEditText::ShareUri): a share
    // the namespace knows as mounted, a mount the network lists (GVfs shares at their FUSE
    // path), else the share mounted now (INetwork::Mount); a failed mount gives the mounting
    // program's message.
    static TBreadCrumbTarget FindShare(const QString& pText, const QString& pUri,
                                       const std::stop_token& pStop);
    // pUrl handed to its default application ("xdg-open" through the platform's IExec).
    static TBreadCrumbTarget OpenElsewhere(const QString& pUrl, const QString& pWorkingDir);

    // What went wrong, for the bar's error message (only when neither List nor Opened).
    EWayfoldError Error() const;

    // The place found; null when none.
    IItemIdListPtr List;
    bool IsFolder = false;
    // Handed to another program: nothing to go to.
    bool Opened = false;
    // Why nothing was found: a system error code or platform result (3: path not found), and
    // the text of the program that said so, if any.
    pf::HResult ErrorCode = 3;
    QString Message;

private:
    static TBreadCrumbTarget Failure(pf::HResult pCode, const QString& pMessage = {});
};

} // namespace kiv
