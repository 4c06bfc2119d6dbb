/*
 * Checks that the engine's version string is not empty.
 */
#include "Vyr/Utils/Version.h"

#include <gtest/gtest.h>

TEST(Version, IsNotEmpty)
{
    EXPECT_STRNE(vyr::GetEngineVersion(), "");
}
