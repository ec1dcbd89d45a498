#pragma once

#include "core/idlist/ItemIdListHelper.h"
#include "core/threading/ThreadPool.h"

namespace kiv::test {

// Whether both worker pools have nothing queued or running. The tree's nodes and the parsing of
// item lists run on the helper pool, and running work reads the platform: a test waits for this
// before it lets its platform go.
inline bool PoolsIdle()
{
    return TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
           TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
}

} // namespace kiv::test
