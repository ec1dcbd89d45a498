// Deletions: to the trash of the item's file system where it has one, else (asked) for good.

#include "FileOpRun_p.h"
#include "core/platform/IChangeNotify.h"
#include "core/platform/ShellConstants.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxTrash.h"

#include <sys/stat.h>

namespace kiv::pf::lnx::fileops {

HResult TRun::DoDelete(const TQueued& pOp)
{
    const bool toTrash = (fFlags & fof::FOF_ALLOWUNDO) != 0;
    const std::uint32_t flags = toTrash ? tsf::TSF_DELETE_RECYCLE_IF_POSSIBLE : tsf::TSF_NORMAL;
    const QString item = Text(pOp.Item);
    if (!Notify(
            [&](IFileOperationProgressSink& pSink) { return pSink.PreDeleteItem(flags, item); }))
        return fSinkFailure;
    struct stat st
    {
    };
    const bool folder = ::lstat(pOp.Item.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // What is deleted from removable media (or a share) is gone from it before the run
    // reports back.
    (void)NeedsFlush(FolderOf(pOp.Item));
    std::string trashed;
    bool permanent = !toTrash;
    bool declined = false;
    HResult result = Try([&] {
        if (!permanent) {
            std::string trashDir;
            std::string name;
            bool noTrash = false;
            // Its info reaches the disk with the others of the run (Flush).
            const HResult moved = MoveToTrash(pOp.Item, &trashDir, &name, &noTrash, false);
            if (Succeeded(moved)) {
                fTrashDirs.insert(trashDir);
                trashed = trashDir + "/files/" + name;
                return TFailure{};
            }
            // The volume has no trash: the user may delete for good instead; with nobody to
            // ask the item stays and fails, it is never deleted for good unasked.
            if (!noTrash || !fUi)
                return Made(moved, pOp.Item);
            if (!fUi->ConfirmPermanentDelete(Text(pOp.Item))) {
                declined = true;
                return TFailure{};
            }
            permanent = true;
        }
        std::string failedAt;
        const HResult removed = RemoveTree(pOp.Item, &failedAt);
        return Succeeded(removed) ? TFailure{} : Made(removed, failedAt);
    });
    if (declined) {
        result = kItemSkipped;
        ItemDone();
    } else if (Succeeded(result)) {
        ItemDone();
        AnnounceChange(folder ? shcne::RMDIR : shcne::DELETE, pOp.Item, folder);
    }
    const QString newItem = Text(trashed);
    Notify([&](IFileOperationProgressSink& pSink) {
        return pSink.PostDeleteItem(flags, item, result, newItem);
    });
    return result;
}

} // namespace kiv::pf::lnx::fileops
