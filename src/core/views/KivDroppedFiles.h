#pragma once

// After a drop the list selects the files that were dropped, once they show up as rows. Names
// are compared as the host compares file names (case-sensitively here), so a row is selected
// only when a dropped file has its very name: counts alone prove nothing (copies may have
// failed, others may have appeared).

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kiv {

// The rows (0..pRowCount-1) whose file name, as pNameOf gives it, is among pDropped. Linear in
// names and rows.
std::vector<int> RowsOfDroppedFiles(const QStringList& pDropped, int pRowCount,
                                    const std::function<QString(int)>& pNameOf);

} // namespace kiv
