// The details pane's facts: the permission text, and gathers on the global pool that a run of
// newer objects overtakes while the mount they read hangs (under ThreadSanitizer too).
#include "core/preview/DetailsFacts.h"

#include "core/columns/ShellColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/threading/KivThreading.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/ManualDispatcher.h"
#include "platform/memory/MemoryPlatform.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace kiv {
namespace {

struct TPermissionsCase
{
    std::uint32_t Mode;
    const char* Group;
    const char* Text;
};

class DetailsPermissionsTest : public ::testing::TestWithParam<TPermissionsCase>
{
};

TEST_P(DetailsPermissionsTest, ReadsAsTheModeAndTheGroup)
{
    pf::FileAccess access;
    access.Mode = GetParam().Mode;
    access.Group = QString::fromUtf8(GetParam().Group);
    EXPECT_EQ(TDetailsFacts::PermissionsText(access), QString::fromUtf8(GetParam().Text));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DetailsPermissionsTest,
    ::testing::Values(TPermissionsCase{0644, "staff", "rw-r--r-- staff"},
                      TPermissionsCase{0755, "", "rwxr-xr-x"},
                      // The set-id and sticky bits are not among the nine letters.
                      TPermissionsCase{04750, "wheel", "rwxr-x--- wheel"},
                      TPermissionsCase{0, "users", "--------- users"}));

TEST(DetailsFactsTest, OnlyTheLastOfARunOfGathersIsDelivered)
{
    pf::fake::ManualDispatcher ui;
    pf::TScopedUi scopedUi{ui};
    auto* memory = new pf::mem::TMemoryPlatform();
    pf::TScopedPlatform platform{std::unique_ptr<pf::IPlatform>(memory)};
    pf::mem::TMemoryNode& data = memory->Root().AddFolder(QStringLiteral("data"));
    std::vector<IItemIdListPtr> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(TKivItemIdList::Create(
            memory->ListOf(data.AddFile(QStringLiteral("f%1.txt").arg(i), 10))));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    memory->OnDetailsQuery = [released] { released.wait(); };

    // As the pane gathers: one token, cancelled by each newer object.
    CancellationToken token;
    std::vector<QString> delivered;
    for (const IItemIdListPtr& item : items) {
        token.Cancel();
        TDetailsFacts::TRequest request;
        request.Object = TDetailsObject::Of(item);
        request.MetaData = {TShellColumns::Size()};
        const ICancellationIndicatorPtr cancel = token.Token();
        auto facts = std::make_shared<TDetailsFacts>();
        TAsyncProcedure::CreateAndQueue(
            [request, cancel, facts] {
                *facts = TDetailsFacts::Gather(
                    request, [&cancel] { return cancel->IsCancellationRequested(); });
            },
            cancel, [facts, &delivered] { delivered.push_back(facts->HeaderPath); });
    }
    release.set_value();
    ASSERT_TRUE(ui.RunUntil([&] { return !delivered.empty(); }));
    ui.RunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(delivered, std::vector<QString>{QStringLiteral("/data/f99.txt")});
    // The gathers read the platform: they end before it goes.
    ui.RunUntil([] { return TWorkerThreadPool::Instance()->WorkItemsCount() == 0; });
    memory->OnDetailsQuery = nullptr;
}

} // namespace
} // namespace kiv
