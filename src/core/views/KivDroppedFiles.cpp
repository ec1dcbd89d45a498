/*
 * Turns dropped names into rows: each name goes into a set under the host's comparison key, and
 * each matching row takes its name out of the set, so a duplicate name or a second row of that
 * name selects nothing more.
 */
#include "core/views/KivDroppedFiles.h"

#include "core/idlist/KivItemIdList.h"

#include <QSet>

namespace kiv {

std::vector<int> RowsOfDroppedFiles(const QStringList& pDropped, int pRowCount,
                                    const std::function<QString(int)>& pNameOf)
{
    const bool caseSensitive = TKivItemIdList::HostIsCaseSensitive();
    const auto key = [caseSensitive](const QString& pName) {
        return caseSensitive ? pName : pName.toCaseFolded();
    };
    QSet<QString> waiting;
    waiting.reserve(pDropped.size());
    for (const QString& name : pDropped)
        waiting.insert(key(name));
    std::vector<int> rows;
    // The scan ends once every dropped name has found its row.
    for (int row = 0; row < pRowCount && !waiting.isEmpty(); ++row) {
        // Each dropped name selects one row.
        if (waiting.remove(key(pNameOf(row))))
            rows.push_back(row);
    }
    return rows;
}

} // namespace kiv
