/*
 * Checks FileAttributesOfStatx against a table of cases. Each case sets only the mask and
 * attribute fields of a zeroed statx, and SCOPED_TRACE tags any failure with the case's label.
 */
#include "StatxAttributes.h"

#include <gtest/gtest.h>

namespace kiv::pf::lnx {
namespace {

TEST(StatxAttributesTest, OnlyAttributesTheFileSystemKnowsCount)
{
    constexpr std::uint64_t kCompressed = STATX_ATTR_COMPRESSED;
    constexpr std::uint64_t kEncrypted = STATX_ATTR_ENCRYPTED;
    constexpr std::uint64_t kBoth = kCompressed | kEncrypted;
    struct TCase
    {
        const char* Label;
        std::uint64_t Mask;
        std::uint64_t Attributes;
        std::uint32_t Expected;
    };
    // In "not in the mask" both bits are set but only encrypted is known, so compressed is
    // dropped; immutable and append have no fileattr bit, so even a full mask gives 0.
    const TCase cases[] = {
        {"plain", kBoth, 0, 0},
        {"compressed", kBoth, kCompressed, fileattr::COMPRESSED},
        {"encrypted", kBoth, kEncrypted, fileattr::ENCRYPTED},
        {"both", kBoth, kBoth, fileattr::COMPRESSED | fileattr::ENCRYPTED},
        {"not in the mask", kEncrypted, kBoth, fileattr::ENCRYPTED},
        {"no mask at all", 0, kBoth, 0},
        {"other attributes", ~std::uint64_t{0}, STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        struct statx st
        {
        };
        st.stx_attributes_mask = c.Mask;
        st.stx_attributes = c.Attributes;
        EXPECT_EQ(FileAttributesOfStatx(st), c.Expected);
    }
}

} // namespace
} // namespace kiv::pf::lnx
