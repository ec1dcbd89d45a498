/*
 * Builds sort records in two phases: a cheap snapshot of each row's item and flags taken on the
 * user-interface thread, then records made from it by asking the folder for keys, folder-likeness
 * and names. ContinueListSortSnapshot fills the snapshot in slices and restarts it when the
 * model's RowGeneration changes. MakeListSortRecords expects CaptionKeys in ascending row order,
 * as the snapshot functions append them, because it walks them with one iterator beside the rows.
 */
#include "core/views/KivListSortSnapshot.h"

#include "core/platform/HResult.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"
#include "core/views/KivShellListModel.h"

#include <algorithm>

namespace kiv {
namespace {

// Rows between two looks at pStop while making records: some milliseconds of work.
constexpr std::size_t kRowsPerLook = 4096;

void FillFolderKey(TListSortRecord& pRecord, pf::IdSpan pItem, const TListSortSpec& pSpec)
{
    // The Trash's name column orders by captions alone (step 4): no key to make.
    if (!pSpec.Folder || pSpec.ShellIndex < 0 || (pSpec.ShellIndex == 0 && pSpec.Trash))
        return;
    pf::SortKey key;
    if (pf::Succeeded(
            pSpec.Folder->GetSortKey(static_cast<std::uint32_t>(pSpec.ShellIndex), pItem, key)))
        pRecord.FolderKey = std::move(key);
}

void FillCaption(TListSortRecord& pRecord, pf::IdSpan pItem, const TListSortSpec& pSpec)
{
    // The key's name stands for the caption.
    if (pRecord.FolderKey)
        return;
    QString name;
    if (pSpec.Folder &&
        pf::Succeeded(pSpec.Folder->GetDisplayNameOf(pItem, pf::shgdn::INFOLDER, name)))
        pRecord.Caption = pf::LogicalSortKey(name);
}

} // namespace

TListSortSnapshot TakeListSortSnapshot(const TKivShellListModel& pModel)
{
    TListSortSnapshot snapshot;
    ContinueListSortSnapshot(snapshot, pModel, static_cast<std::size_t>(pModel.Count()));
    return snapshot;
}

bool ContinueListSortSnapshot(TListSortSnapshot& pSnapshot, const TKivShellListModel& pModel,
                              std::size_t pRows)
{
    KIV_ASSERT_UI_THREAD();
    const auto count = static_cast<std::size_t>(pModel.Count());
    // A finished snapshot is never empty unless the model has no rows, so an empty one is a fresh
    // start; a changed generation throws away rows taken from the old set.
    if (pSnapshot.Rows.empty() || pSnapshot.Generation != pModel.RowGeneration()) {
        pSnapshot.Rows.clear();
        pSnapshot.CaptionKeys.clear();
        pSnapshot.Rows.reserve(count);
        pSnapshot.Generation = pModel.RowGeneration();
    }
    // Resumes at the rows already taken; for example, with 10000 rows and pRows 4096, calls end at
    // 4096, 8192 and then 10000, when it answers true.
    const std::size_t end = std::min(count, pSnapshot.Rows.size() + pRows);
    for (std::size_t row = pSnapshot.Rows.size(); row < end; ++row) {
        const TKivCheckableListItem& item = pModel.Item(static_cast<int>(row));
        pSnapshot.Rows.push_back({item.Relative(), item.Flags()});
        // Only rows with a caption of the application's own pay for it.
        if (const QString* caption = item.Caption())
            pSnapshot.CaptionKeys.emplace_back(static_cast<std::uint32_t>(row),
                                               pf::LogicalSortKey(*caption));
    }
    return pSnapshot.Rows.size() == count;
}

bool IsFolderLike(pf::IShellFolder& pFolder, pf::IdSpan pItem)
{
    // The attributes are both the question and the answer: only these two bits are asked for.
    std::uint32_t attributes = pf::sfgao::FOLDER | pf::sfgao::STREAM;
    if (pf::Failed(pFolder.GetAttributesOf({&pItem, 1}, attributes)))
        return false;
    // Archives are folders one can open, but they sort with the files.
    return (attributes & pf::sfgao::FOLDER) && !(attributes & pf::sfgao::STREAM);
}

std::vector<TListSortRecord> MakeListSortRecords(const TListSortSnapshot& pSnapshot,
                                                 const TListSortSpec& pSpec, std::stop_token pStop)
{
    std::vector<TListSortRecord> records(pSnapshot.Rows.size());
    auto caption = pSnapshot.CaptionKeys.begin();
    for (std::size_t row = 0; row < records.size(); ++row) {
        // Checked at row 0 too, so a stop requested before the call returns at once with no
        // records.
        if (row % kRowsPerLook == 0 && pStop.stop_requested())
            return {};
        const TListSortSnapshotRow& source = pSnapshot.Rows[row];
        TListSortRecord& record = records[row];
        record.Row = static_cast<std::uint32_t>(row);
        record.ParentItem = (source.Flags & sit::ParentItem) != 0;
        record.FolderLike = (source.Flags & sit::FolderLike) != 0;
        record.Item = source.Item;
        // The parent folder's row goes first whatever else it is, and its bytes are no item of
        // the folder.
        if (record.ParentItem)
            continue;
        const auto item = pf::IdSpan::FromUntrusted(source.Item.Data(), source.Item.Size());
        // The flags' FolderLike is used only when the model marked it known; otherwise the folder
        // is asked, and a failed call counts as not folder-like.
        if (!(source.Flags & sit::FolderLikeKnown) && item && pSpec.Folder)
            record.FolderLike = IsFolderLike(*pSpec.Folder, *item);
        if (item)
            FillFolderKey(record, *item, pSpec);
        // CaptionKeys is sorted by row, so one advancing iterator finds each row's caption in a
        // single pass.
        if (caption != pSnapshot.CaptionKeys.end() && caption->first == row) {
            record.Caption = (caption++)->second;
        } else if (item) {
            FillCaption(record, *item, pSpec);
        }
    }
    return records;
}

TListSortRecord MakeListSortRecordOf(const TKivShellListModel& pModel, int pRow,
                                     const TListSortSpec& pSpec)
{
    KIV_ASSERT_UI_THREAD();
    const TKivCheckableListItem& item = pModel.Item(pRow);
    TListSortSnapshot one;
    one.Rows.push_back({item.Relative(), item.Flags()});
    if (const QString* caption = item.Caption())
        one.CaptionKeys.emplace_back(0, pf::LogicalSortKey(*caption));
    // No stop token is passed, so the one-row result is never empty and front() is valid; Row is
    // then set from index 0 to the model row.
    TListSortRecord record = std::move(MakeListSortRecords(one, pSpec).front());
    record.Row = static_cast<std::uint32_t>(pRow);
    return record;
}

} // namespace kiv
