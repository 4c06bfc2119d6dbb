// The speed and range descriptions that no element binds: the registry answers for them as for any other.
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Modulation/SpeedRangeParameters.h"

#include <gtest/gtest.h>

// No element has to be constructed for these lookups: registering the element types is enough to
// make the descriptions known by id.
TEST(SpeedRangeParametersTest, TheRegistryKnowsThemByIdAfterStartUp)
{
    vyr::RegisterModulationElementTypes();
    const vyr::SpeedRangeParameterIds& ids = vyr::GetSpeedRangeParameterIds();
    const vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    const auto* smooth = registry.FindFloat(ids.smoothTime);
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(smooth->name, "SmoothTime");
    EXPECT_EQ(registry.GetDisplayName(ids.smoothTime), "Smooth");
    // MapToValue works in place: the variable goes in as a control position from 0 to 1 and comes
    // back as the parameter's value, here 0.5 to 0.1.
    float middle = 0.5f;
    smooth->MapToValue(nullptr, middle);
    EXPECT_NEAR(middle, 0.1f, 1e-5f);

    const auto* speed = registry.FindFloat(ids.speed);
    ASSERT_NE(speed, nullptr);
    float position = 0.5f;
    speed->MapToValue(nullptr, position);
    EXPECT_NEAR(position, 1.0f, 1e-5f) << "Speed 1 at the middle of its control";
    EXPECT_FALSE(registry.FindFloat(ids.range)->IsModulatable());
    EXPECT_EQ(registry.FindFloat(ids.depth)->multiplicative, 1);
    EXPECT_EQ(registry.FindBool(ids.loop)->name, "Loop");
    // The owner type stays empty because the description belongs to no element type.
    EXPECT_TRUE(registry.FindFloat(ids.speed)->ownerType.IsEmpty());
}
