/*
 * Answers network-share questions from values a test sets and records what the code under test
 * asked of it. Reachability answers come from a per-path map. Mounts follow the scripted result
 * and, on success, add a share to the mount list; unmounts drop that share and its remote's
 * reconnect entry. Remembered remotes keep a most-recent-first list and a separate reconnect list.
 * All state is read and written under fLock, while the OnProbe and OnUnmount hooks run before the
 * lock is taken, so a hook that blocks does not stall other calls.
 */
#include "MemoryNetwork.h"

#include <algorithm>

namespace kiv::pf::mem {

std::uint32_t TMemoryNetwork::AddTemporaryConnection(const QString& pPath,
                                                     std::chrono::milliseconds)
{
    // Runs before the lock, so a hook that sleeps delays only this probe.
    if (OnProbe)
        OnProbe(pPath);
    const std::lock_guard lock(fLock);
    const auto found = fReachable.find(pPath);
    // Paths never passed to SetReachable answer 0.
    return found == fReachable.end() ? 0 : found->second;
}

std::uint32_t TMemoryNetwork::Mount(const QString& pRemote, const TNetworkCredentials& pCredentials,
                                    std::stop_token pStop, QString& pMountPath, QString& pMessage)
{
    const std::lock_guard lock(fLock);
    // Recorded before the stop and result checks, so cancelled and failing mounts show up in
    // MountCalls too.
    fMountCalls.push_back({pRemote, pCredentials});
    pMountPath.clear();
    pMessage = fMountMessage;
    // pMountPath stays empty on this path and on a scripted failure; pMessage is set either way.
    if (pStop.stop_requested())
        return 1223;
    if (fMountResult != 0)
        return fMountResult;
    const QString uri = RemotePathToUri(pRemote);
    pMountPath = QStringLiteral("/mnt/") + uri.section(u'/', -1);
    fMounts.push_back({pMountPath, uri, QStringLiteral("gvfs")});
    return 0;
}

std::uint32_t TMemoryNetwork::Unmount(const TNetworkMount& pMount, std::stop_token pStop,
                                      QString& pMessage)
{
    // The stop token is checked only after the hook returns, so a stop requested while the hook
    // hangs makes this call answer 1223 and keeps the share.
    if (OnUnmount)
        OnUnmount(pStop);
    const std::lock_guard lock(fLock);
    pMessage.clear();
    if (pStop.stop_requested())
        return 1223;
    // Appended even when no mount has this path; the erase below then removes nothing.
    fUnmounted.append(pMount.Path);
    fMounts.erase(std::remove_if(fMounts.begin(), fMounts.end(),
                                 [&](const TNetworkMount& m) { return m.Path == pMount.Path; }),
                  fMounts.end());
    // The remote leaves the reconnect list but stays in the recent list.
    fReconnect.removeAll(pMount.Remote);
    return 0;
}

std::vector<TNetworkMount> TMemoryNetwork::NetworkMounts()
{
    const std::lock_guard lock(fLock);
    return fMounts;
}

QStringList TMemoryNetwork::RecentRemotes()
{
    const std::lock_guard lock(fLock);
    return fRecent;
}

void TMemoryNetwork::RememberRemote(const QString& pRemote, bool pReconnect)
{
    const std::lock_guard lock(fLock);
    // Moves an existing entry to the front instead of duplicating it, e.g. [a, b] with b gives [b,
    // a].
    fRecent.removeAll(pRemote);
    fRecent.prepend(pRemote);
    // The latest call decides the flag: remembering without reconnect clears an earlier reconnect.
    fReconnect.removeAll(pRemote);
    if (pReconnect)
        fReconnect.append(pRemote);
}

QStringList TMemoryNetwork::ReconnectRemotes()
{
    const std::lock_guard lock(fLock);
    return fReconnect;
}

void TMemoryNetwork::SetReachable(const QString& pPath, std::uint32_t pResult)
{
    const std::lock_guard lock(fLock);
    fReachable[pPath] = pResult;
}

void TMemoryNetwork::SetMountResult(std::uint32_t pResult, const QString& pMessage)
{
    const std::lock_guard lock(fLock);
    fMountResult = pResult;
    fMountMessage = pMessage;
}

void TMemoryNetwork::SetMounts(std::vector<TNetworkMount> pMounts)
{
    const std::lock_guard lock(fLock);
    fMounts = std::move(pMounts);
}

std::vector<TMemoryNetwork::TMountCall> TMemoryNetwork::MountCalls() const
{
    const std::lock_guard lock(fLock);
    return fMountCalls;
}

QStringList TMemoryNetwork::Unmounted() const
{
    const std::lock_guard lock(fLock);
    return fUnmounted;
}

} // namespace kiv::pf::mem
