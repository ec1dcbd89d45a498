#pragma once

// The background listing of a folder. The work item owns its own copy of the folder component
// (error messages off) and hands what it finds to the user-interface thread in batches
// (EnumerationDelivery.h): there each object reaches the change notifier's OnChangePIDL in the
// folder's order, in slices that leave the event loop running between them, or the component's
// OnAsyncSlice takes the objects of each slice together. Each object comes as neAsyncResult
// (neFolderCreate / neFileCreate in the Network and network-shortcut folders) with its absolute
// list; nePopulated with the folder's list follows the last object.
//
// Two ways to start: a slow folder is listed from its start (Create); a listing that ran too
// long on the user-interface thread is taken over where it stands, enumerator and all, so no
// object comes twice or goes missing (CreateContinuation).
//
// Cancellation: the component that started the item terminates it when it starts another
// listing or goes away, and the notifier's token cancels it when the notifier goes. Both happen
// on the user-interface thread, where every hand-over checks the item again before it runs, so
// nothing is delivered after a cancellation. The item may be dropped at shutdown.
//
// A search folder's matches trickle in between long stretches of walking: each goes to the
// delivery as soon as it is found (the delivery still hands them on in batches), so none waits
// for the next one.
//
// Passes: one for ordinary folders. The Network and network-shortcut folders fill in slowly
// (hosts answer one by one), so they are listed again, up to 10 passes, 3000 ms apart, until a
// pass takes more than 1500 ms or, from the fourth pass on, finds no more objects than the one
// before. A listing that was taken over makes one pass.

#include "core/folder/EnumerationDelivery.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/threading/KivThreading.h"

#include <chrono>
#include <memory>
#include <stop_token>

namespace kiv {

class TWayfold;

class TShellFolderEnumeratorWorkItem final : public TBasicWorkItem
{
public:
    static constexpr int kMaxPasses = 10;
    static constexpr std::chrono::milliseconds kLongPass{1500};
    static constexpr std::chrono::milliseconds kPassPause{3000};
    // A batch goes to the user-interface thread when it holds this many objects, or when this
    // long has passed since the last one went (so a slow place shows each object as it comes).
    static constexpr std::size_t kBatchObjects = 1024;
    static constexpr std::chrono::milliseconds kBatchTime{20};

    // Made with the notifier's token and queued on the global pool (Normal).
    static IWorkItemPtr Create(TKivShellChangeNotifier& pNotifier, const TWayfold& pComponent);
    // Only made: tagged with the component's owner, no token.
    static std::shared_ptr<TShellFolderEnumeratorWorkItem>
    CreateNoAdd(TKivShellChangeNotifier& pNotifier, const TWayfold& pComponent);
    static IWorkItemPtr CreateAndQueue(TKivShellChangeNotifier& pNotifier,
                                       const TWayfold& pComponent);
    // Lists pFolder with a component of its own.
    static IWorkItemPtr CreateAndQueue(TKivShellChangeNotifier& pNotifier,
                                       const IItemIdListPtr& pFolder);
    // Goes on with the listing pListing runs (a copy of the caller's component holding its
    // enumerator), with the notifier's token, queued on the global pool (Normal). pListingStop
    // is what the enumerator polls; terminating the item stops it.
    static IWorkItemPtr CreateContinuation(TKivShellChangeNotifier& pNotifier,
                                           std::unique_ptr<TWayfold> pListing,
                                           std::stop_source pListingStop);

    TShellFolderEnumeratorWorkItem(TKivShellChangeNotifier& pNotifier, const TWayfold& pComponent,
                                   ICancellationIndicatorPtr pCancellationToken);
    // With pListing's listing under way (IsEnumerating), its first pass goes on with it.
    TShellFolderEnumeratorWorkItem(TKivShellChangeNotifier& pNotifier,
                                   std::unique_ptr<TWayfold> pListing, std::stop_source pStop,
                                   ICancellationIndicatorPtr pCancellationToken);
    ~TShellFolderEnumeratorWorkItem() override;

    void DoWork() override;
    // Reports through the handler during the work: nothing to deliver at the end.
    void Finished() override {}
    void Terminate() noexcept override;

    // The pause between passes (kPassPause); set before the item is queued.
    void SetPassPause(std::chrono::milliseconds pPause) { fPassPause = pPause; }

private:
    // One pass over the folder (from its start unless pGoOn); the number of objects found.
    int Pass(bool pNetwork, bool pGoOn);
    // Queues the objects found since the last batch for the user-interface thread.
    void Flush();
    void PostSlice();

    std::unique_ptr<TWayfold> fWayfold;
    std::stop_source fStop;
    // Taken over from the user-interface thread: the first pass goes on where it stands.
    const bool fContinuation;
    // Every object is queued at once (search folders).
    const bool fEachAtOnce;
    std::chrono::milliseconds fPassPause = kPassPause;
    TEnumerationDelivery fDelivery;
    // The worker's side: found and not yet queued.
    TListedBatch fBatch;
    std::uint64_t fLastFlush = 0;
};

} // namespace kiv
