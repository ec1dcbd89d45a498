/*
 * Checks the version text: class name, one blank, then the family version, which must not be
 * empty.
 */
#include "KivVersion.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(KivVersion, ComponentVersionIsClassNameBlankFamilyVersion)
{
    EXPECT_EQ(ComponentVersion(u"TKivShellTree"),
              QStringLiteral("TKivShellTree ") + FamilyVersion());
    EXPECT_FALSE(FamilyVersion().isEmpty());
}

} // namespace
} // namespace kiv
