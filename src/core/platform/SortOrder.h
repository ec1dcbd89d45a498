#pragma once

#include "core/platform/PropVariant.h"

#include <QStringView>

#include <string>

namespace kiv::pf {

// The order file lists sort names in: a run of digits compares as the number it writes ("x2"
// before "x10"; leading zeros do not count), every other character as its case-folded UTF-16
// unit; against another character a digit sorts where '0' does. -1, 0 or 1.
int CompareLogical(QStringView pA, QStringView pB);

// A key whose plain order (std::u16string's <) is CompareLogical's, made once per name so that a
// sort of many names compares keys instead of folding case again at every comparison.
std::u16string LogicalSortKey(QStringView pName);

// How two typed values of one column order: no value first; numbers by value whatever their
// width or sign; times by time; texts without regard to case; values of unrelated kinds by kind.
// -1, 0 or 1.
int ComparePropVariants(const PropVariant& pA, const PropVariant& pB);

// What a folder orders a child by for one column, made once per child so that a sort of many
// compares these instead of asking the folder at every comparison (IShellFolder::GetSortKey).
struct SortKey
{
    // Groups before anything else, lower first (a file folder's name column: folders first).
    int Group = 0;
    // The column's value (ComparePropVariants).
    PropVariant Value;
    // LogicalSortKey of the child's name: what breaks ties of the value.
    std::u16string Name;
    // The child's identity: equal keys for the same child; otherwise its bytes order the last
    // ties, so that two different children never compare equal.
    std::string Identity;
};

// The order of the two children whose keys these are, as the folder that made both would
// compare them for that column.
int CompareSortKeys(const SortKey& pA, const SortKey& pB);

} // namespace kiv::pf
