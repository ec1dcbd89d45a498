#pragma once

// The rows of a list by the names of their items, so that a notification about one item finds
// its row without a pass over a million. Names are kept as 64-bit hashes (some 16 bytes a row,
// where the names themselves would cost a hundred); two names of one hash both stay, and the
// caller tells them apart by asking a candidate's name again.
//
// A large list's index is made on a worker from a snapshot of the rows (MakeListNameIndex): the
// names come from the folder, which may be asked from any thread. Owned by the list;
// user-interface thread only.

#include "core/platform/IShellFolder.h"
#include "core/views/KivCheckableListItem.h"

#include <QMultiHash>
#include <QString>

#include <cstdint>
#include <stop_token>
#include <vector>

namespace kiv {

class TKivListNameIndex
{
public:
    using TRow = const TKivCheckableListItem*;

    // The key of a name as the index keeps it (pCaseSensitive false: letter case ignored).
    static std::uint64_t KeyOf(const QString& pName, bool pCaseSensitive);

    void Insert(std::uint64_t pKey, TRow pRow) { fRows.insert(pKey, pRow); }
    void Remove(std::uint64_t pKey, TRow pRow) { fRows.remove(pKey, pRow); }
    // The rows whose names have the key: usually one, none when no name has it.
    QList<TRow> Find(std::uint64_t pKey) const { return fRows.values(pKey); }
    qsizetype Count() const { return fRows.size(); }
    void Reserve(qsizetype pRows) { fRows.reserve(pRows); }
    // Empties the index; the old table is freed on a worker (a million entries take a while).
    void Clear();

private:
    QMultiHash<std::uint64_t, TRow> fRows;
};

// What a worker needs to index rows: each row's item and the row it stands for (never read
// there, only stored).
struct TListNameSnapshot
{
    std::vector<std::pair<TKivItemBytes, TKivListNameIndex::TRow>> Rows;
};

// The index of the snapshot's rows by their parsing names in pFolder. Any thread; an empty
// index when pStop asked to stop.
TKivListNameIndex MakeListNameIndex(const TListNameSnapshot& pSnapshot,
                                    const pf::IShellFolderPtr& pFolder, bool pCaseSensitive,
                                    std::stop_token pStop = {});

} // namespace kiv
