// The three sets registered with no element: their names, display names, ranges and defaults.
#include "Vyr/Effects/Filters/UnboundFilterParameters.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace unbound_filter_parameters_test
{
// Looks parameter descriptions up by id in the registry singleton and compares them with expected
// literals. The ids come from free functions instead of an element class, and registration has to
// run before the first lookup. Float parameters go through FloatOf, while the integer ones are
// fetched in the test itself, where a missing description ends the test.
const vyr::ParameterDescription<float>& FloatOf(vyr::ParameterId id)
{
    const auto* description = vyr::ParameterRegistry::Instance().FindFloat(id);
    EXPECT_NE(description, nullptr);
    return *description;
}

std::string Text(const vyr::String& text)
{
    return text.CStr();
}

TEST(UnboundFilterParametersTest, TheThreeSetsHoldTheirDescriptions)
{
    vyr::RegisterEffectElementTypes();
    const auto& drive = FloatOf(vyr::GetUnboundDriveId());
    EXPECT_EQ(Text(drive.name), "Drive");
    EXPECT_EQ(drive.min, -20.0f);
    EXPECT_EQ(drive.max, 20.0f);
    EXPECT_EQ(drive.unit, vyr::ParameterUnit::Decibels);

    const auto& three = vyr::GetThreeBandFilterParameterIds();
    // The first index is the band and the second the parameter. The name counts bands from 0,
    // while the display name says Low, Mid or High.
    EXPECT_EQ(Text(FloatOf(three.bands[0][0]).name), "Gain0");
    EXPECT_EQ(Text(FloatOf(three.bands[0][0]).displayName), "Gain Low");
    EXPECT_EQ(Text(FloatOf(three.bands[1][1]).displayName), "Freq Mid");
    EXPECT_EQ(FloatOf(three.bands[2][1]).defaultValue, 2000.0f);
    EXPECT_EQ(FloatOf(three.bands[1][2]).defaultValue, 0.5f);
    const auto* mode = vyr::ParameterRegistry::Instance().FindInt(three.bands[2][3]);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(Text(mode->name), "Mode2");
    EXPECT_EQ(Text(mode->displayName), "Mode High");
    EXPECT_EQ(mode->defaultValue, 1);
    EXPECT_EQ(mode->entries.size(), 4u);

    const auto& bank = vyr::GetResonatorBankParameterIds();
    // This set numbers its bands from 1, and its column 0 is the frequency, not the gain.
    EXPECT_EQ(Text(FloatOf(bank.bands[0][0]).name), "Freq1");
    EXPECT_NEAR(FloatOf(bank.bands[0][0]).defaultValue, 32.7032f, 1e-3f);
    // Seven octaves above the first band: 32.7032 * 128 = 4186.01.
    EXPECT_NEAR(FloatOf(bank.bands[7][0]).defaultValue, 4186.01f, 1e-2f);
    EXPECT_FLOAT_EQ(FloatOf(bank.bands[3][1]).defaultValue, 25.0f);
    EXPECT_EQ(FloatOf(bank.bands[5][2]).min, -40.0f);
    const auto* scaling = vyr::ParameterRegistry::Instance().FindInt(bank.gainScaling);
    ASSERT_NE(scaling, nullptr);
    EXPECT_EQ(Text(scaling->name), "GainScaling");
    EXPECT_EQ(scaling->defaultValue, 1);
    EXPECT_EQ(Text(scaling->entries[0].name), "No scaling");
}
} // namespace unbound_filter_parameters_test
