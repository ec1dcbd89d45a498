/*
 * Runs the background work the shell views queue for an item: a thumbnail, icon and overlay
 * indices, a resolved item identifier list, or a check-box state. Create builds each item and sets
 * its tag. DoWork computes the result on a worker into plain fields, and DoWorkDone hands it to
 * the viewer on the user-interface thread. Terminate can come at any time. Only the viewers' weak
 * pointers and the thumbnail bitmap are shared with it, under each item's own lock; every other
 * result is read only after the work has ended. With a list viewer, the icon item first hands over
 * an unqueued list item built from its own result, then its icons.
 */
#include "KivWorkItems.h"

#include "core/columns/ShellColumns.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/paths/PathUtils.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IIcons.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ThreadingHooks.h"
#include "core/selection/KivSelectionList.h"
#include "core/thumbnail/KivShellThumbnail.h"

namespace kiv {

namespace {

// The columns a resolved list reads once on the worker: what the views ask of an item first
// (type, size, free space of a drive, name), so that those questions are answered from the
// item's cache when they come on the user-interface thread.
const std::vector<TShellColumnId>& WarmColumns()
{
    // Built once on first use. A function-local static is initialized once even when several
    // workers call this together, and every caller then gets the same vector by reference.
    static const std::vector<TShellColumnId> columns = {
        TShellColumns::StorageType(),
        TShellColumns::Size(),
        TShellColumns::Volume_FreeSpace(),
        TShellColumns::Name(),
    };
    return columns;
}

// A path of the file system as text (a drive letter, a server path, or rooted on this host), as
// opposed to the names of virtual places, which have no existence to check.
bool IsFileSystemPathText(const QString& pPath)
{
    // Empty text and URLs are never paths. Examples: "C:\docs" and "\\server\share" give true on
    // any host; "/docs/a.txt" gives true only when the host path style is posix; a virtual place's
    // name gives false.
    if (pPath.isEmpty() || TPathUtils::IsURL(pPath))
        return false;
    if (TPathUtils::StartsWithDriveLetter(pPath) || pPath.startsWith(u"\\\\"))
        return true;
    return kHostPathStyle == TPathStyle::psPosix && pPath.startsWith(u'/');
}

// Writes one debug line, the label then the exception's message, for example "TIconWorkItem:
// <message>". Each DoWork that catches a failure calls it and then carries on with a fallback
// result.
void LogFailure(const char* pWhat, const std::exception& pError)
{
    threading::DebugLine(
        QStringLiteral("%1: %2").arg(QLatin1String(pWhat), QString::fromUtf8(pError.what())));
}

} // namespace

// ---- TThumbnailWorkItem -----------------------------------------------------------------------

std::shared_ptr<TThumbnailWorkItem>
TThumbnailWorkItem::Create(const IItemIdListPtr& pAbsoluteItemIdList, int pWidth, int pHeight,
                           int pIndex, std::intptr_t pTag,
                           const std::weak_ptr<IThumbnailViewer>& pViewer,
                           ICancellationIndicatorPtr pCancellationToken, bool pIconInstead,
                           const QColor& pBackgroundColor, bool pCachedOnly)
{
    // The constructor does not take the tag. It is set here, after construction, and goes back
    // with every delivery so the viewer can match the result to its row.
    auto item = std::make_shared<TThumbnailWorkItem>(pAbsoluteItemIdList, pWidth, pHeight, pIndex,
                                                     pViewer, std::move(pCancellationToken),
                                                     pIconInstead, pBackgroundColor, pCachedOnly);
    item->SetTag(pTag);
    return item;
}

// Everything except the bitmap and the viewer is const once constructed, so DoWork reads it on the
// worker without taking the lock.
TThumbnailWorkItem::TThumbnailWorkItem(const IItemIdListPtr& pAbsoluteItemIdList, int pWidth,
                                       int pHeight, int pIndex,
                                       const std::weak_ptr<IThumbnailViewer>& pViewer,
                                       ICancellationIndicatorPtr pCancellationToken,
                                       bool pIconInstead, const QColor& pBackgroundColor,
                                       bool pCachedOnly)
    : TBasicWorkItem(std::move(pCancellationToken))
    , fWidth(pWidth)
    , fHeight(pHeight)
    , fBackgroundColor(pBackgroundColor)
    , fAbsoluteItemIdList(pAbsoluteItemIdList)
    , fIndex(pIndex)
    , fIconInstead(pIconInstead)
    , fCachedOnly(pCachedOnly)
    , fThumbnailViewer(pViewer)
{
}

void TThumbnailWorkItem::DoWork()
{
    // When the pause wait returns true, the item does no work and stores nothing, so any later
    // look at the bitmap finds it null.
    if (WaitWhilePaused())
        return;
    TThumbnailOptions options;
    options.Size = QSize(fWidth, fHeight);
    options.IconInstead = fIconInstead;
    options.CachedOnly = fCachedOnly;
    options.BackgroundColor = fBackgroundColor;
    QImage bitmap;
    try {
        // The item is its own token: terminating it stops the extraction's waits too.
        bitmap = TKivThumbnailExtractor::GetThumbnailBitmap(fAbsoluteItemIdList, options,
                                                            shared_from_this());
    } catch (const std::exception& e) {
        // Out of memory for this one picture: the item shows without a thumbnail.
        LogFailure("TThumbnailWorkItem", e);
        return;
    }
    const std::scoped_lock lock(fLock);
    // Terminate sets the status before it takes the lock: either it sees this bitmap and frees
    // it, or the bitmap is never stored.
    if (!IsCancellationRequested())
        fBitmap = std::move(bitmap);
}

// The base Terminate runs first and sets the status that DoWork checks under the lock. The bitmap
// and the viewer's weak pointer are swapped into locals while locked. They are released when the
// function returns, after the lock is let go. From here on Bitmap() is null and DoWorkDone finds
// no viewer.
void TThumbnailWorkItem::Terminate() noexcept
{
    TBasicWorkItem::Terminate();
    QImage freed;
    std::weak_ptr<IThumbnailViewer> viewer;
    {
        const std::scoped_lock lock(fLock);
        freed.swap(fBitmap);
        viewer.swap(fThumbnailViewer);
    }
}

// Returns the stored image under the lock; once DoWorkDone or Terminate has swapped it out, the
// result is a null image.
QImage TThumbnailWorkItem::Bitmap() const
{
    const std::scoped_lock lock(fLock);
    return fBitmap;
}

// The bitmap is taken out under the lock before anything else, so the item never keeps it after
// this call. The viewer's weak pointer is locked in the same step; a null result means Terminate
// already ran or the viewer is gone.
void TThumbnailWorkItem::DoWorkDone()
{
    QImage bitmap;
    std::shared_ptr<IThumbnailViewer> viewer;
    {
        const std::scoped_lock lock(fLock);
        bitmap.swap(fBitmap);
        viewer = fThumbnailViewer.lock();
    }
    // Without a viewer, or cancelled meanwhile, the bitmap goes with the local.
    if (!viewer || IsCancellationRequested())
        return;
    // The bitmap is moved into the viewer's by-value parameter, so the item gives up its copy; the
    // index and tag are those given to Create.
    viewer->SetThumbnailBitmap(std::move(bitmap), fIndex, GetTag());
}

// ---- TIconWorkItem ----------------------------------------------------------------------------

std::shared_ptr<TIconWorkItem>
TIconWorkItem::Create(const IItemIdListPtr& pAbsoluteItemIdList, TIconTypes pIconType,
                      std::intptr_t pTag, const std::weak_ptr<IIconViewer>& pIconViewer,
                      ICancellationIndicatorPtr pCancellationToken,
                      const std::weak_ptr<IItemIDListViewer>& pItemIdListViewer)
{
    // The list is given and the path is left empty, so DoWork uses the list as it is and never
    // parses.
    auto item =
        std::make_shared<TIconWorkItem>(pAbsoluteItemIdList, QString(), pIconType, pIconViewer,
                                        std::move(pCancellationToken), pItemIdListViewer);
    item->SetTag(pTag);
    return item;
}

std::shared_ptr<TIconWorkItem>
TIconWorkItem::Create(const QString& pPath, TIconTypes pIconType, std::intptr_t pTag,
                      const std::weak_ptr<IIconViewer>& pIconViewer,
                      ICancellationIndicatorPtr pCancellationToken,
                      const std::weak_ptr<IItemIDListViewer>& pItemIdListViewer)
{
    // No list is given. DoWork parses the path on the worker, and DoWorkDone passes this path text
    // unchanged to the list viewer.
    auto item = std::make_shared<TIconWorkItem>(nullptr, pPath, pIconType, pIconViewer,
                                                std::move(pCancellationToken), pItemIdListViewer);
    item->SetTag(pTag);
    return item;
}

TIconWorkItem::TIconWorkItem(IItemIdListPtr pAbsoluteItemIdList, QString pPath,
                             TIconTypes pIconType, const std::weak_ptr<IIconViewer>& pIconViewer,
                             ICancellationIndicatorPtr pCancellationToken,
                             const std::weak_ptr<IItemIDListViewer>& pItemIdListViewer)
    : TBasicWorkItem(std::move(pCancellationToken))
    , fIconType(pIconType)
    , fAbsoluteItemIdList(std::move(pAbsoluteItemIdList))
    , fPath(std::move(pPath))
    , fIconViewer(pIconViewer)
    , fItemIdListViewer(pItemIdListViewer)
{
}

// Binds the list's platform bytes to the parent folder, which yields the parent and the item's
// last identifier, then asks the parent about that one item. Any exception, a null or invalid
// list, missing bytes, or a failed or empty bind gives -1. In the tests, a parent whose bind fails
// gives -1 here.
int TIconWorkItem::OverlayIndexOf(const IItemIdListPtr& pAbsoluteItemIdList)
{
    try {
        if (TItemIdListHelper::IsNullOrInvalid(pAbsoluteItemIdList))
            return -1;
        const TIdListBuffer bytes = pAbsoluteItemIdList->WindowsPointer();
        if (!bytes)
            return -1;
        pf::IShellFolderPtr parent;
        pf::IdListBytes last;
        if (pf::Failed(pf::Platform().Namespace().BindToParent(pf::IdSpan(*bytes), parent, last)) ||
            !parent)
            return -1;
        int overlay = 0;
        const pf::HResult result = parent->GetOverlayIndex(pf::IdSpan(last), overlay);
        // Any answer other than E_NOINTERFACE is final. A failure gives -1, and a success is
        // shifted down by one: 2 becomes 1 (link) and 1 becomes 0 (share).
        if (result != pf::E_NOINTERFACE)
            // A folder that draws its own overlays counts them from 1.
            return pf::Succeeded(result) ? overlay - 1 : -1;
        // Otherwise the two overlays every item may have: a link before a share.
        const pf::IdSpan items[] = {pf::IdSpan(last)};
        // Passed in holding the two bits being asked about and read back as the answer for the one
        // item in the span.
        std::uint32_t attributes = pf::sfgao::LINK | pf::sfgao::SHARE;
        if (pf::Failed(parent->GetAttributesOf(items, attributes)))
            return -1;
        // LINK is tested first, so an item that is both a link and a share gets 1.
        if (attributes & pf::sfgao::LINK)
            return 1;
        if (attributes & pf::sfgao::SHARE)
            return 0;
        return -1;
    } catch (...) {
        return -1;
    }
}

// Maps the numbers OverlayIndexOf returns onto the platform's overlay images. Every number other
// than 1 and 0, including -1, gives -1 without looking up an overlay.
int TIconWorkItem::OverlayImageOf(int pOverlayNumber)
{
    pf::IIcons& icons = pf::Platform().Icons();
    return pOverlayNumber == 1   ? icons.OverlayIndex(pf::TIconOverlay::ovLink)
           : pOverlayNumber == 0 ? icons.OverlayIndex(pf::TIconOverlay::ovShare)
                                 : -1;
}

void TIconWorkItem::DoWork()
{
    if (WaitWhilePaused())
        return;
    // Works on a local and stores it only at the end. A parse that throws leaves the local null,
    // and the look-ups below still run with that null list.
    IItemIdListPtr list = fAbsoluteItemIdList;
    try {
        if (!list)
            list = TKivItemIdList::Parse(fPath);
    } catch (const std::exception& e) {
        LogFailure("TIconWorkItem", e);
    }
    // Each index stays -1 when its question fails; the look-ups never raise.
    if (fIconType.Contains(TIconType::itSelected))
        fSelectedIconIndex =
            TKivSystemImageList::GetIndexFromItemIdList(list, TKivImageListSize::si_Small, true);
    if (fIconType.Contains(TIconType::itNormal))
        fNormalIconIndex =
            TKivSystemImageList::GetIndexFromItemIdList(list, TKivImageListSize::si_Small, false);
    if (fIconType.Contains(TIconType::itOverlay))
        fOverlayIconIndex = OverlayIndexOf(list);
    // Written on the worker and read by DoWorkDone and the accessors only after the work has
    // ended, so it is not under the lock.
    fAbsoluteItemIdList = std::move(list);
}

// The locals are declared before the lock, so they are destroyed after it is released and the weak
// pointers are dropped outside the lock. After this, DoWorkDone finds neither viewer.
void TIconWorkItem::Terminate() noexcept
{
    TBasicWorkItem::Terminate();
    std::weak_ptr<IIconViewer> iconViewer;
    std::weak_ptr<IItemIDListViewer> listViewer;
    const std::scoped_lock lock(fLock);
    iconViewer.swap(fIconViewer);
    listViewer.swap(fItemIdListViewer);
}

void TIconWorkItem::DoWorkDone()
{
    // Each viewer is looked up just before its call: one call may terminate the item (the
    // control dropped the row), and then nothing more is delivered.
    const auto iconViewer = [this] {
        const std::scoped_lock lock(fLock);
        return IsCancellationRequested() ? nullptr : fIconViewer.lock();
    };
    std::shared_ptr<IItemIDListViewer> listViewer;
    {
        const std::scoped_lock lock(fLock);
        listViewer = fItemIdListViewer.lock();
    }
    // Checked once before anything is delivered. A token cancelled after the work ended drops the
    // whole delivery, the list as well as the icons.
    if (IsCancellationRequested())
        return;
    // The list is handed over only when it resolved. If the parse failed, this step is skipped and
    // the icons are still delivered, each with its failed index.
    if (listViewer && fAbsoluteItemIdList && fAbsoluteItemIdList->IsResolved()) {
        const QString path = fPath.isEmpty() ? fAbsoluteItemIdList->Path() : fPath;
        // The list item made here is never queued, so its DoWork never runs. It carries the
        // already resolved list as it is, no viewer of its own, the same tag, and this item's
        // cancellation indicator, so it is dropped together with this item.
        listViewer->SetItemIdList(TKivItemIdListWorkItem::Create(
            path, fAbsoluteItemIdList, GetTag(), {}, CancellationIndicator()));
    }
    // The kinds go out in this fixed order (normal, selected, overlay), whatever the declaration
    // order of TIconType. Only the kinds the caller asked for are sent.
    const std::pair<TIconType, TIconKind> order[] = {
        {TIconType::itNormal, TIconKind::ikNormal},
        {TIconType::itSelected, TIconKind::ikSelected},
        {TIconType::itOverlay, TIconKind::ikOverlay},
    };
    for (const auto& [type, kind] : order) {
        if (!fIconType.Contains(type))
            continue;
        const std::shared_ptr<IIconViewer> viewer = iconViewer();
        // A null viewer means terminated, cancelled or gone. Returning here also stops the kinds
        // still to come, so a viewer may get the first kinds of this order but never one after a
        // skipped one.
        if (!viewer)
            return;
        const int index = type == TIconType::itNormal     ? fNormalIconIndex
                          : type == TIconType::itSelected ? fSelectedIconIndex
                                                          : fOverlayIconIndex;
        viewer->SetIconIndex(index, kind, GetTag());
    }
}

// ---- TKivItemIdListWorkItem -------------------------------------------------------------------

std::shared_ptr<TKivItemIdListWorkItem>
TKivItemIdListWorkItem::Create(const QString& pPath, const IItemIdListPtr& pItemIdList,
                               std::intptr_t pTag, const std::weak_ptr<IItemIDListViewer>& pViewer,
                               ICancellationIndicatorPtr pCancellationToken,
                               TItemIdListWorkItemFlags pFlags)
{
    // pFlags defaults to empty, so existence is checked only when the caller passes CheckIfExists.
    auto item = std::make_shared<TKivItemIdListWorkItem>(pPath, pItemIdList, pViewer,
                                                         std::move(pCancellationToken), pFlags);
    item->SetTag(pTag);
    return item;
}

TKivItemIdListWorkItem::TKivItemIdListWorkItem(QString pPath, IItemIdListPtr pItemIdList,
                                               const std::weak_ptr<IItemIDListViewer>& pViewer,
                                               ICancellationIndicatorPtr pCancellationToken,
                                               TItemIdListWorkItemFlags pFlags)
    : TBasicWorkItem(std::move(pCancellationToken))
    , fPath(std::move(pPath))
    , fItemIdList(std::move(pItemIdList))
    , fFlags(pFlags)
    , fItemIdListViewer(pViewer)
{
}

void TKivItemIdListWorkItem::DoWork()
{
    if (WaitWhilePaused())
        return;
    IItemIdListPtr list = fItemIdList;
    try {
        // There are three starting points. With no list, the path is parsed. With a simple list,
        // it is parsed again from its display path so the real item replaces it. Any other list is
        // kept and only warmed. An invalid result skips the warming and the existence check.
        if (!list)
            list = TKivItemIdList::Parse(fPath);
        else if (TItemIdListHelper::IsSimple(list))
            // Made without touching the disk: the real item may be something else entirely.
            list = TKivItemIdList::Parse(list->DisplayPath());
        if (!TItemIdListHelper::IsNullOrInvalid(list)) {
            (void)list->GetShellInformation(WarmColumns(),
                                            static_cast<int>(WarmColumns().size()) - 1, false);
            const QString path = list->Path();
            // All four conditions must hold: the flag, a non-empty resolved path, and the item's
            // own path text (fPath, not the list's path) looking like a file-system path. An item
            // made from a list with an empty fPath is therefore never checked. The resolved path
            // is asked of the file system itself, so a removed file gives the invalid list even
            // though its list still knows the path.
            if (fFlags.Contains(TItemIdListWorkItemFlag::CheckIfExists) && !path.isEmpty() &&
                IsFileSystemPathText(fPath) &&
                pf::Platform().FileSystem().GetFileAttributes(path) == pf::fileattr::INVALID)
                list = InvalidItemIdList();
        }
    } catch (const std::exception& e) {
        // A path that cannot be parsed names nothing the viewer can show.
        LogFailure("TKivItemIdListWorkItem", e);
        list = InvalidItemIdList();
    }
    // Every run that gets past the pause check stores a list here, the invalid one on failure. The
    // viewer reads it after delivery.
    fItemIdList = std::move(list);
}

// Same pattern as the other items: the local weak pointer is destroyed after the lock is released.
void TKivItemIdListWorkItem::Terminate() noexcept
{
    TBasicWorkItem::Terminate();
    std::weak_ptr<IItemIDListViewer> viewer;
    const std::scoped_lock lock(fLock);
    viewer.swap(fItemIdListViewer);
}

// The viewer receives the item itself, cast back from the base's shared pointer, and reads
// ItemIdList and Path from it. shared_from_this needs the item to be owned by a shared_ptr, which
// Create provides.
void TKivItemIdListWorkItem::DoWorkDone()
{
    std::shared_ptr<IItemIDListViewer> viewer;
    {
        const std::scoped_lock lock(fLock);
        viewer = fItemIdListViewer.lock();
    }
    if (!viewer || IsCancellationRequested())
        return;
    viewer->SetItemIdList(std::static_pointer_cast<TKivItemIdListWorkItem>(shared_from_this()));
}

// ---- TCheckBoxWorkItem ------------------------------------------------------------------------

std::shared_ptr<TCheckBoxWorkItem>
TCheckBoxWorkItem::Create(const IItemIdListPtr& pPIDL, const TKivSelectionList& pSelectionList,
                          std::intptr_t pTag, const std::weak_ptr<ICheckBoxViewer>& pViewer,
                          ICancellationIndicatorPtr pCancellationToken)
{
    auto item = std::make_shared<TCheckBoxWorkItem>(pPIDL, pSelectionList, pViewer,
                                                    std::move(pCancellationToken));
    item->SetTag(pTag);
    return item;
}

// fSelectionState starts at ssUnused so a reader can tell that the work never ran. The selection
// list is held by reference, not copied.
TCheckBoxWorkItem::TCheckBoxWorkItem(IItemIdListPtr pPIDL, const TKivSelectionList& pSelectionList,
                                     const std::weak_ptr<ICheckBoxViewer>& pViewer,
                                     ICancellationIndicatorPtr pCancellationToken)
    : TBasicWorkItem(std::move(pCancellationToken))
    , fPIDL(std::move(pPIDL))
    , fSelectionState(TKivSelectionState::ssUnused)
    , fSelectionList(pSelectionList)
    , fCheckBoxViewer(pViewer)
{
}

void TCheckBoxWorkItem::DoWork()
{
    if (WaitWhilePaused())
        return;
    try {
        bool isSubItemOf = false;
        // The sub-item answer goes through a local and reaches the field only after the call
        // returns. A call that throws leaves both fields to the catch below.
        fSelectionState = fSelectionList.IsPIDLSelected(fPIDL, isSubItemOf);
        fIsSubItemOf = isSubItemOf;
    } catch (const std::exception& e) {
        LogFailure("TCheckBoxWorkItem", e);
        // On any exception, the check box is shown disabled and not as part of a checked folder.
        fSelectionState = TKivSelectionState::ssDisabled;
        fIsSubItemOf = false;
    }
}

void TCheckBoxWorkItem::Terminate() noexcept
{
    TBasicWorkItem::Terminate();
    std::weak_ptr<ICheckBoxViewer> viewer;
    const std::scoped_lock lock(fLock);
    viewer.swap(fCheckBoxViewer);
}

void TCheckBoxWorkItem::DoWorkDone()
{
    std::shared_ptr<ICheckBoxViewer> viewer;
    {
        const std::scoped_lock lock(fLock);
        viewer = fCheckBoxViewer.lock();
    }
    if (!viewer || IsCancellationRequested())
        return;
    // Cast to the derived type for the viewer, which then reads SelectionState and IsSubItemOf
    // from the item.
    viewer->SetCheckBoxState(std::static_pointer_cast<TCheckBoxWorkItem>(shared_from_this()));
}

} // namespace kiv
