#include "core/views/KivItemBytes.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kiv {
namespace {

// A one-item list: count 5, kind 0x31, two bytes, terminator.
const pf::IdListBytes kList = {5, 0, 0x31, 'a', 'b', 0, 0};

TEST(KivItemBytesTest, CopiesShareOneBlobThatLivesAsLongAsAnyHolder)
{
    TKivItemBytes copy;
    {
        const TKivItemBytes bytes(kList);
        EXPECT_EQ(bytes.UseCount(), 1u);
        copy = bytes;
        EXPECT_EQ(copy.Data(), bytes.Data());
        EXPECT_EQ(bytes.UseCount(), 2u);
        EXPECT_EQ(sizeof(bytes), sizeof(void*));
    }
    EXPECT_EQ(copy.UseCount(), 1u);
    EXPECT_EQ(copy.ToBytes(), kList);
    EXPECT_EQ(copy.Span(), pf::IdSpan(kList));
    EXPECT_EQ(copy.Span().Depth(), 1u);

    TKivItemBytes moved(std::move(copy));
    EXPECT_TRUE(copy.Empty()); // NOLINT(bugprone-use-after-move): a moved-from holder is empty
    EXPECT_EQ(moved, TKivItemBytes(kList));
    EXPECT_FALSE(moved == TKivItemBytes());
}

TEST(KivItemBytesTest, BytesThatAreNoListAreKeptButGiveNoView)
{
    const TKivItemBytes name(std::vector<std::uint8_t>{'n', 'a', 'm', 'e'});
    EXPECT_EQ(name.Size(), 4u);
    EXPECT_THROW((void)name.Span(), std::invalid_argument);
    EXPECT_THROW((void)TKivItemBytes().Span(), std::invalid_argument);
    EXPECT_TRUE(TKivItemBytes(pf::IdListBytes{}).Empty());
}

// Holders made and dropped on several threads at once free the blob once (the sanitizers see
// a double free or a leak).
TEST(KivItemBytesTest, HoldersOnManyThreads)
{
    const TKivItemBytes bytes(kList);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = bytes] {
            for (int i = 0; i < 10000; ++i) {
                const TKivItemBytes again = copy;
                ASSERT_EQ(again.Size(), kList.size());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(bytes.UseCount(), 1u);
}

} // namespace
} // namespace kiv
