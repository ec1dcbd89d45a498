#include "BreadCrumbTarget.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IExec.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/INetwork.h"
#include "core/platform/IPlatform.h"

#include <QUrl>

namespace kiv {

namespace {

// Whether pPath lies on a network mount that does not answer: 53, else 0. Only such paths are
// asked, so local folders cost no extra thread.
std::uint32_t UnansweredNetworkPath(const QString& pPath)
{
    pf::IPlatform& platform = pf::Platform();
    if (!pPath.startsWith(u'/') ||
        platform.FileSystem().GetDriveType(pPath) != pf::DriveType::Remote)
        return 0;
    pf::INetwork* network = platform.Network();
    return network ? network->AddTemporaryConnection(pPath, pf::INetwork::kReachTimeout) : 0;
}

// Where pMount serves pUri: its path and the rest of the URI below the share, decoded; empty
// when the mount is another share.
QString LocalPathOf(const pf::TNetworkMount& pMount, const QString& pUri)
{
    const QString& remote = pMount.Remote;
    if (remote.isEmpty() || !pUri.startsWith(remote))
        return {};
    const QString rest = pUri.mid(remote.size());
    if (!rest.isEmpty() && !rest.startsWith(u'/'))
        return {};
    return pMount.Path + QUrl::fromPercentEncoding(rest.toUtf8());
}

} // namespace

TBreadCrumbTarget TBreadCrumbTarget::Failure(pf::HResult pCode, const QString& pMessage)
{
    TBreadCrumbTarget target;
    target.ErrorCode = pCode;
    target.Message = pMessage;
    return target;
}

EWayfoldError TBreadCrumbTarget::Error() const
{
    return EWayfoldError(ErrorCode, Message);
}

TBreadCrumbTarget TBreadCrumbTarget::FindPath(const QStringList& pCandidates,
                                              const std::stop_token& pStop)
{
    TBreadCrumbTarget target;
    for (const QString& candidate : pCandidates) {
        if (pStop.stop_requested())
            break;
        if (const std::uint32_t unanswered = UnansweredNetworkPath(candidate)) {
            target.ErrorCode = static_cast<pf::HResult>(unanswered);
            continue;
        }
        IItemIdListPtr list = TKivItemIdList::Parse(candidate);
        if (TItemIdListHelper::IsNullOrInvalid(list))
            continue;
        target.IsFolder = list->IsFolder();
        target.List = std::move(list);
        return target;
    }
    return target;
}

TBreadCrumbTarget TBreadCrumbTarget::FindShare(const QString& pText, const QString& pUri,
                                               const std::stop_token& pStop)
{
    // The namespace knows the shares the system mounted ("//x" that is none is the path "/x").
    TBreadCrumbTarget target = FindPath({pText}, pStop);
    if (target.List || pStop.stop_requested())
        return target;
    pf::INetwork* network = pf::Platform().Network();
    if (!network)
        return Failure(pf::win32::ERROR_BAD_NETPATH);
    // The desktop's own mounts are known to the network only.
    for (const pf::TNetworkMount& mount : network->NetworkMounts()) {
        const QString local = LocalPathOf(mount, pUri);
        if (!local.isEmpty())
            return FindPath({local}, pStop);
    }
    QString mountPath;
    QString message;
    const std::uint32_t result = network->Mount(pUri, {}, pStop, mountPath, message);
    if (result != 0)
        return Failure(static_cast<pf::HResult>(result), message);
    return FindPath({mountPath}, pStop);
}

TBreadCrumbTarget TBreadCrumbTarget::OpenElsewhere(const QString& pUrl, const QString& pWorkingDir)
{
    pf::IExec* exec = pf::Platform().Exec();
    if (!exec)
        return Failure(pf::E_NOINTERFACE);
    const pf::HResult result = exec->StartDetached(QStringLiteral("xdg-open"), {pUrl}, pWorkingDir);
    if (pf::Failed(result))
        return Failure(EWayfoldError::CodeOfResult(result));
    TBreadCrumbTarget target;
    target.Opened = true;
    return target;
}

} // namespace kiv
