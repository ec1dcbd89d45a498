/*
 * Lists a folder on a worker thread and feeds what it finds to the user-interface thread. The
 * constructors give the item its own TWayfold, with a stop source wired into its enumerator, and
 * DoWork runs one or more passes over it. Each pass appends objects to fBatch, and Flush swaps the
 * batch out to fDelivery, posting a slice to the user-interface thread when Push returns true.
 * PostSlice posts itself again while RunSlice returns true. Terminate signals the enumerator's
 * stop source before the base cancellation, so a walk blocked inside the enumerator can end.
 */
#include "core/folder/ShellFolderEnumeratorWorkItem.h"

#include "core/base/KivExceptions.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/ThreadingHooks.h"
#include "core/platform/UiDispatcher.h"

namespace kiv {

using F = TKivShellFolder;

namespace {

// True for a TKivSearchFolder object or for any list whose display path starts with "search-ms:"
// in any letter case; a null list gives false.
bool IsSearchFolder(const IItemIdListPtr& pFolder)
{
    return pFolder &&
           (dynamic_cast<const TKivSearchFolder*>(pFolder.get()) ||
            pFolder->DisplayPath().startsWith(QLatin1String("search-ms:"), Qt::CaseInsensitive));
}

} // namespace

TShellFolderEnumeratorWorkItem::TShellFolderEnumeratorWorkItem(
    TKivShellChangeNotifier& pNotifier, const TWayfold& pComponent,
    ICancellationIndicatorPtr pCancellationToken)
    : TShellFolderEnumeratorWorkItem(pNotifier, TWayfold::CreateCopy(pComponent),
                                     std::stop_source(), std::move(pCancellationToken))
{
}

// Members are initialised in declaration order, so fWayfold is set before fContinuation,
// fEachAtOnce and fDelivery read it. A stop source without a state is replaced with a fresh one,
// so fStop can always be asked to stop. fDelivery takes the copy's OnAsyncSlice before the body
// clears it.
TShellFolderEnumeratorWorkItem::TShellFolderEnumeratorWorkItem(
    TKivShellChangeNotifier& pNotifier, std::unique_ptr<TWayfold> pListing, std::stop_source pStop,
    ICancellationIndicatorPtr pCancellationToken)
    : TBasicWorkItem(std::move(pCancellationToken))
    , fWayfold(std::move(pListing))
    , fStop(pStop.stop_possible() ? std::move(pStop) : std::stop_source())
    , fContinuation(fWayfold->IsEnumerating())
    , fEachAtOnce(IsSearchFolder(fWayfold->FolderIdList()))
    , fDelivery(&pNotifier, pNotifier.OnChangePIDL, fWayfold->OnAsyncSlice,
                fWayfold->FolderIdList() ? fWayfold->FolderIdList() : InvalidItemIdList(), *this)
{
    // With messages off, PromptWindow on this worker gives no window, so the enumerator never
    // prompts.
    fWayfold->SetShowErrorMessages(false);
    // StartEnumeration prefers this token to its own, so request_stop in Terminate reaches the
    // enumerator of every pass started here.
    fWayfold->SetEnumerationStopToken(fStop.get_token());
    // The delivery has its own: the worker's copy never calls it.
    fWayfold->OnAsyncSlice = nullptr;
}

TShellFolderEnumeratorWorkItem::~TShellFolderEnumeratorWorkItem() = default;

IWorkItemPtr TShellFolderEnumeratorWorkItem::Create(TKivShellChangeNotifier& pNotifier,
                                                    const TWayfold& pComponent)
{
    // A shared_ptr is required: PostSlice calls shared_from_this.
    auto item = std::make_shared<TShellFolderEnumeratorWorkItem>(pNotifier, pComponent,
                                                                 pNotifier.CancellationToken());
    TWorkerPool::GlobalInstance()->AddWorkItem(item, TPriority::Normal);
    return item;
}

std::shared_ptr<TShellFolderEnumeratorWorkItem>
TShellFolderEnumeratorWorkItem::CreateNoAdd(TKivShellChangeNotifier& pNotifier,
                                            const TWayfold& pComponent)
{
    // There is no token and the item is not queued: the caller may adjust it (SetPassPause) and
    // queue it itself. The tag is the owner's address.
    auto item = std::make_shared<TShellFolderEnumeratorWorkItem>(pNotifier, pComponent, nullptr);
    item->SetTag(reinterpret_cast<std::intptr_t>(pComponent.Owner()));
    return item;
}

IWorkItemPtr TShellFolderEnumeratorWorkItem::CreateAndQueue(TKivShellChangeNotifier& pNotifier,
                                                            const TWayfold& pComponent)
{
    return Create(pNotifier, pComponent);
}

IWorkItemPtr TShellFolderEnumeratorWorkItem::CreateAndQueue(TKivShellChangeNotifier& pNotifier,
                                                            const IItemIdListPtr& pFolder)
{
    // The constructor copies the local component (CreateCopy), so the component may go when this
    // returns.
    TWayfold component;
    component.SetFolderIdList(pFolder);
    return Create(pNotifier, component);
}

IWorkItemPtr TShellFolderEnumeratorWorkItem::CreateContinuation(TKivShellChangeNotifier& pNotifier,
                                                                std::unique_ptr<TWayfold> pListing,
                                                                std::stop_source pListingStop)
{
    auto item = std::make_shared<TShellFolderEnumeratorWorkItem>(
        pNotifier, std::move(pListing), std::move(pListingStop), pNotifier.CancellationToken());
    TWorkerPool::GlobalInstance()->AddWorkItem(item, TPriority::Normal);
    return item;
}

void TShellFolderEnumeratorWorkItem::Terminate() noexcept
{
    // The enumerator's stop is requested first and the base cancellation second; the delivery is
    // woken only after both are set.
    fStop.request_stop();
    TBasicWorkItem::Terminate();
    fDelivery.Wake();
}

void TShellFolderEnumeratorWorkItem::PostSlice()
{
    // The posted lambda holds a shared pointer, so the item lives until the slice has run. A slice
    // that returns true posts the next one, which leaves the event loop free between slices.
    auto self = std::static_pointer_cast<TShellFolderEnumeratorWorkItem>(shared_from_this());
    pf::Ui().Post(
        [self] {
            if (self->fDelivery.RunSlice(*self))
                self->PostSlice();
        },
        this);
}

void TShellFolderEnumeratorWorkItem::Flush()
{
    // The timer restarts even when nothing is pending, so kBatchTime counts from the last flush
    // attempt.
    fLastFlush = threading::TickCount();
    if (fBatch.empty())
        return;
    // The fresh vector is swapped into fBatch, so the worker goes on filling reserved storage.
    // Search items skip the reserve because each of their batches holds one object.
    TListedBatch batch;
    if (!fEachAtOnce)
        batch.reserve(kBatchObjects);
    std::swap(batch, fBatch);
    if (fDelivery.Push(std::move(batch)))
        PostSlice();
}

int TShellFolderEnumeratorWorkItem::Pass(bool pNetwork, bool pGoOn)
{
    // A pass that does not go on restarts the enumerator, so each network pass lists the folder
    // from its first object.
    if (!pGoOn)
        fWayfold->ResetEnumeration();
    // Outside the network folders, and with a slice handler, objects carry their bytes relative to
    // the folder; otherwise they carry the absolute list.
    const bool relative = !pNetwork && fDelivery.HasSliceHandler();
    int found = 0;
    while (!IsCancellationRequested() && fWayfold->Next()) {
        ++found;
        TListedObject& object = fBatch.emplace_back();
        if (pNetwork)
            object.Event = fWayfold->IsFolder() ? TNotificationEvent::neFolderCreate
                                                : TNotificationEvent::neFileCreate;
        if (relative)
            object.Relative = fWayfold->ItemBytes();
        else
            object.Absolute = fWayfold->AbsoluteItemIdList();
        // Example: 2500 objects arriving quickly are flushed at 1024 and 2048 objects, and the
        // Flush after the loop sends the last 452.
        if (fEachAtOnce || fBatch.size() >= kBatchObjects ||
            threading::TickCount() - fLastFlush >= static_cast<std::uint64_t>(kBatchTime.count()))
            Flush();
    }
    Flush();
    return found;
}

void TShellFolderEnumeratorWorkItem::DoWork()
{
    const IItemIdListPtr folder = fWayfold->FolderIdList();
    // Only these two special folders get repeated passes and create events.
    const bool network = folder && (folder->IsSpecialFolder(F::SF_NETHOOD) ||
                                    folder->IsSpecialFolder(F::SF_NETWORK));
    fBatch.reserve(kBatchObjects);
    fLastFlush = threading::TickCount();
    try {
        int previous = 0;
        for (int pass = 1; pass <= kMaxPasses; ++pass) {
            const std::uint64_t start = threading::TickCount();
            // Only a continuation's first pass keeps the enumerator it was handed.
            const int found = Pass(network, fContinuation && pass == 1);
            if (IsCancellationRequested() || !network || fContinuation)
                break;
            if (threading::TickCount() - start > static_cast<std::uint64_t>(kLongPass.count()))
                break;
            // Example: passes that find 2, 2, 2 and 2 objects end after the fourth, since 2 is no
            // more than the 2 before. A pass that finds 0 never ends the loop this way.
            if (pass >= 4 && found > 0 && found <= previous)
                break;
            previous = found;
            // The wait ends early on cancellation, and no wait follows the last pass.
            if (pass < kMaxPasses)
                WaitForState([this] { return IsCancellationRequested(); }, fPassPause);
        }
    } catch (const EWayfoldError&) {
        // The folder failed or went away: what was found stands, and the listing ends.
    } catch (...) {
        // After a cancellation, anything else that is thrown is taken as the walk being cut off
        // and ends quietly; before a cancellation it propagates.
        if (!IsCancellationRequested())
            throw;
        return;
    }
    if (IsCancellationRequested())
        return;
    // nePopulated is queued only when the item was not cancelled, after the last object, and Flush
    // sends it at once.
    fBatch.push_back({TNotificationEvent::nePopulated, folder ? folder : InvalidItemIdList(), {}});
    Flush();
}

} // namespace kiv
