// Every effect of the catalog (tests/support/EffectKit/EffectCatalog.cpp) through the effect kit.
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectCatalog.h"

#include <gtest/gtest.h>

namespace
{
using vyr::test::effects::EffectCase;

class EffectKitTest : public ::testing::TestWithParam<EffectCase>
{
};

TEST_P(EffectKitTest, PassesTheKit)
{
    vyr::test::effects::RunEffectKit(GetParam().type, GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(Catalog, EffectKitTest, ::testing::ValuesIn(vyr::test::effects::EffectCatalog()),
                         [](const ::testing::TestParamInfo<EffectCase>& row) { return row.param.label; });
} // namespace
