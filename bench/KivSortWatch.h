#pragma once

// Whether a shell list's order is final: a large list sorts on a worker after it is populated.

#include "ui/views/KivShellList.h"

namespace kiv::bench {

class TSortWatch
{
public:
    explicit TSortWatch(TKivShellList& pList)
    {
        pList.OnSort = [this](TKivBaseShellListView&, TSortStage pStage) {
            fSorting = pStage == TSortStage::ssBeforeSort;
        };
    }
    bool Sorting() const { return fSorting; }

private:
    bool fSorting = false;
};

} // namespace kiv::bench
