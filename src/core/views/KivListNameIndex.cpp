/*
 * Builds and empties the index of rows by name: names become 64-bit keys, a worker fills a new
 * index from a snapshot by asking the folder each item's parsing name, and Clear hands the old
 * table to a worker to free.
 */
#include "core/views/KivListNameIndex.h"

#include "core/platform/HResult.h"
#include "core/platform/ShellConstants.h"
#include "core/threading/KivThreading.h"

#include <QHashFunctions>

namespace kiv {
namespace {

// Rows between two looks at pStop while indexing.
constexpr std::size_t kRowsPerLook = 4096;

} // namespace

std::uint64_t TKivListNameIndex::KeyOf(const QString& pName, bool pCaseSensitive)
{
    // Two seeds make the 64 bits of the key even where size_t hashes would be 32.
    const QString& name = pCaseSensitive ? pName : pName.toCaseFolded();
    // With pCaseSensitive false, "Readme" and "README" fold to one name and so share a key.
    return (std::uint64_t{qHash(name, 0x9e3779b9u)} << 32) ^ std::uint64_t{qHash(name, 0x85ebca6bu)};
}

void TKivListNameIndex::Clear()
{
    if (fRows.isEmpty())
        return;
    // The lambda takes the whole table; the worker frees its entries, not the user-interface
    // thread.
    auto drop = [old = std::move(fRows)]() mutable { old.clear(); };
    // Resets the moved-from table so the index is usable again at once.
    fRows = {};
    TWorkerPool::GlobalInstance()->AddWorkItem(TAsyncProcedure::Create(std::move(drop)),
                                               TPriority::Normal);
}

TKivListNameIndex MakeListNameIndex(const TListNameSnapshot& pSnapshot,
                                    const pf::IShellFolderPtr& pFolder, bool pCaseSensitive,
                                    std::stop_token pStop)
{
    TKivListNameIndex index;
    // Without a folder no names can be asked: the index stays empty.
    if (!pFolder)
        return index;
    index.Reserve(static_cast<qsizetype>(pSnapshot.Rows.size()));
    QString name;
    for (std::size_t i = 0; i < pSnapshot.Rows.size(); ++i) {
        // Looks at rows 0, 4096, 8192 and so on; a stop returns an empty index, never a partial
        // one.
        if (i % kRowsPerLook == 0 && pStop.stop_requested())
            return {};
        const auto& [item, row] = pSnapshot.Rows[i];
        const auto span = pf::IdSpan::FromUntrusted(item.Data(), item.Size());
        // Rows whose bytes are no well-formed list, or whose name the folder cannot give, are left
        // out and cannot be found by name.
        if (!span || pf::Failed(pFolder->GetDisplayNameOf(
                         *span, pf::shgdn::INFOLDER | pf::shgdn::FORPARSING, name)))
            continue;
        index.Insert(TKivListNameIndex::KeyOf(name, pCaseSensitive), row);
    }
    return index;
}

} // namespace kiv
