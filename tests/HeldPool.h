#pragma once

#include "core/threading/KivThreading.h"
#include "core/threading/ThreadingTypes.h"

#include <functional>
#include <utility>
#include <vector>

namespace kiv::test {

// Keeps the work queued instead of running it: the test runs it when it chooses, on the
// user-interface thread, the way a worker would and then its delivery.
class THeldPool final : public IWorkerThreadPool
{
public:
    void AddWorkItem(const IWorkItemPtr& pItem, TPriority) override { Items.push_back(pItem); }
    void AddWorkItems(const std::vector<IWorkItemPtr>& pItems, TPriority) override
    {
        Items.insert(Items.end(), pItems.begin(), pItems.end());
    }
    bool ContainsWorkItemIf(const std::function<bool(const IWorkItem&)>&) const override
    {
        return false;
    }
    void Dispose() override {}
    bool Paused() const override { return false; }
    void SetPaused(bool) override {}

    // Runs what is queued now; work it queues in turn waits for the next call.
    void RunAll()
    {
        for (const IWorkItemPtr& item : std::exchange(Items, {})) {
            if (item->GetStatus() != TTaskStatus::Canceled) {
                item->SetStatus(TTaskStatus::Running);
                item->DoWork();
                item->SetStatus(TTaskStatus::Completed);
            }
            item->Finished();
        }
    }

    std::vector<IWorkItemPtr> Items;
};

} // namespace kiv::test
