// The two hardware-style equaliser vocabularies in the registry: types, defaults, labels (bounded for any
// value), the logarithmic frequency controls and the switches.
#include "Vyr/Effects/EQ/HardwareEqParameters.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace hardware_eq_parameters_test
{
// Registers on each call before handing out the registry, so a lookup finds the entries whichever
// test runs first; repeated registration has to be harmless.
const vyr::ParameterRegistry& Registry()
{
    vyr::RegisterEffectElementTypes();
    return vyr::ParameterRegistry::Instance();
}

// Passes a null element, so the label must come from the description and the value alone. The id
// has to name an int32 parameter, as the lookup is dereferenced at once.
std::string Text(vyr::ParameterId id, std::int32_t value)
{
    return Registry().Find<std::int32_t>(id)->ValueToText(nullptr, value).CStr();
}

TEST(HardwareEqParametersTest, ThePassiveSetsSwitchesShowTheirLabels)
{
    const auto& ids = vyr::Pultec::GetIds();
    const auto* bandwidth = Registry().Find<float>(ids[3]);
    ASSERT_NE(bandwidth, nullptr);
    EXPECT_EQ(bandwidth->name, vyr::String("HiBoostQ"));
    EXPECT_EQ(bandwidth->defaultValue, 1.0f);
    EXPECT_TRUE(bandwidth->IsModulatable());
    const auto* high = Registry().Find<std::int32_t>(ids[5]);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->name, vyr::String("HiBoostFreq"));
    EXPECT_EQ(Text(ids[5], high->defaultValue), "16k");
    EXPECT_EQ(Text(ids[1], Registry().Find<std::int32_t>(ids[1])->defaultValue), "60Hz");
    EXPECT_EQ(Text(ids[6], Registry().Find<std::int32_t>(ids[6])->defaultValue), "10k");
    EXPECT_EQ(Text(ids[5], 0), "3k");
    // Values beyond the lists (a script asks for any text) read as unknown, never past the list.
    for (const std::int32_t outside : {-1, 7, 1000})
        EXPECT_EQ(Text(ids[5], outside), "Unknown") << outside;
    // This list is shorter than the one above: 4 already lies outside it.
    EXPECT_EQ(Text(ids[1], 4), "Unknown");
    EXPECT_EQ(Text(ids[6], -5), "Unknown");
}

TEST(HardwareEqParametersTest, TheConsoleSetsFrequenciesAreLogarithmicAndItsSwitchesOff)
{
    const auto& ids = vyr::ConsoleEq::GetIds();
    float middle = 0.5f;
    // Maps in place from a 0..1 control position: halfway on a logarithmic scale gives 100 *
    // sqrt(1500 / 100) = 387.3, where a linear scale would give 800.
    Registry().Find<float>(ids[0])->MapToValue(nullptr, middle);
    EXPECT_NEAR(middle, 387.3f, 0.1f) << "the geometric mean of 100 and 1500";
    EXPECT_EQ(Registry().Find<float>(ids[0])->displayName, vyr::String("LMF"));
    EXPECT_EQ(Registry().Find<float>(ids[4])->min, -15.0f);
    for (std::size_t k = 6; k < 9; ++k)
    {
        const auto* description = Registry().Find<bool>(ids[k]);
        ASSERT_NE(description, nullptr) << k;
        EXPECT_FALSE(description->defaultValue) << k;
    }
    EXPECT_EQ(Registry().Find<bool>(ids[6])->name, vyr::String("LowFreq"));
    // The passive set's parameter is an int32 list and this one a bool, so one shared id could not
    // serve both typed lookups.
    EXPECT_NE(ids[6], vyr::Pultec::GetIds()[1]) << "the same name, a description of its own";
}
} // namespace hardware_eq_parameters_test
