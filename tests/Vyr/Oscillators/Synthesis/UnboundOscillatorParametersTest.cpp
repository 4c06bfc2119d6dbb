// The two parameter sets the oscillator family registers without an element: their descriptions with help
// and display texts, and no element reporting them.
#include "Vyr/Oscillators/UnboundOscillatorParameters.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using vyr::ParameterRegistry;

// Covers parameters that exist in the registry but belong to no element. The first two tests read
// the descriptions through the id lists of the two sets, where the position in a list decides
// which parameter is meant. Texts and mappings are asked for with a null element, so they have to
// work without one. The last test creates elements through the factory and checks that none of
// them reports any of these ids.
TEST(UnboundOscillatorParameters, ThreeOperatorFmSetWithHelpAndTexts)
{
    vyr::RegisterOscillatorElementTypes();
    const auto& ids = vyr::GetThreeOperatorFmParameterIds();
    const auto& registry = ParameterRegistry::Instance();
    // The loop runs to ids.size(), so this table needs a name for each id, in the same order.
    const char* names[] = {"Morph", "Ratio",  "Shift",  "Color",        "Feedback", "Balance",
                           "Drive", "Punch",  "Detune", "Oversampling", "Algorithm"};
    for (std::size_t k = 0; k < ids.size(); ++k)
    {
        const auto description = registry.GetDescription(ids[k]);
        EXPECT_EQ(description.name, names[k]);
        EXPECT_EQ(description.displayName, names[k]);
        EXPECT_FALSE(description.helpText.IsEmpty()) << names[k];
        if (k > 0)
            EXPECT_EQ(ids[k], ids[k - 1] + 1);
    }
    const auto* shift = registry.Find<float>(ids[2]);
    EXPECT_EQ(shift->min, -1.0f);
    EXPECT_EQ(registry.Find<float>(ids[3])->defaultValue, 0.5f);
    // Morph and Ratio differ in modulation resolution, 1 against 32, so the two cannot share one
    // common setting.
    EXPECT_EQ(registry.Find<float>(ids[0])->modulationResolution, 1);
    EXPECT_EQ(registry.Find<float>(ids[1])->modulationResolution, 32);
    EXPECT_EQ(registry.GetDescription(ids[10]).helpText,
              "Operator routing: Stack (C->B->A), Branch (B,C->A), Cascade (B->C->A), Ring (B*C->A)");
    const auto* algorithm = registry.Find<std::int32_t>(ids[10]);
    EXPECT_FALSE(algorithm->IsModulatable());
    const auto text = [&](std::size_t k, std::int32_t value)
    { return registry.Find<std::int32_t>(ids[k])->ValueToText(nullptr, value).ToStdString(); };
    // Option values outside the list are clamped to its ends: 9 reads as the last routing, Ring,
    // and -2 as the first, Stack.
    EXPECT_EQ(text(10, 3), "Ring");
    EXPECT_EQ(text(10, 9), "Ring");
    EXPECT_EQ(text(10, -2), "Stack");
    EXPECT_EQ(text(9, 0), "None");
    EXPECT_EQ(text(9, -5), "None");
    // The stored value is an exponent of two: 1 means 2x and 3 means 8x, while 0 leaves
    // oversampling off.
    EXPECT_EQ(text(9, 1), "2x");
    EXPECT_EQ(text(9, 3), "8x");
}

TEST(UnboundOscillatorParameters, SoundPathSet)
{
    vyr::RegisterOscillatorElementTypes();
    const auto& ids = vyr::GetSoundPathParameterIds();
    const auto& registry = ParameterRegistry::Instance();
    const auto* path = registry.Find<vyr::String>(ids[0]);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->defaultValue, "?????");
    EXPECT_EQ(path->widgetKind, vyr::ParameterWidget::NoWidget);
    EXPECT_FALSE(path->IsModulatable());
    const auto* speed = registry.Find<float>(ids[1]);
    ASSERT_NE(speed, nullptr);
    // Both variables start as knob positions, the two ends of the travel, and are overwritten with
    // the speeds found there.
    float low = 0.0f;
    float high = 1.0f;
    speed->MapToValue(nullptr, low);
    speed->MapToValue(nullptr, high);
    EXPECT_NEAR(low, 0.01f, 1e-6f);
    EXPECT_NEAR(high, 10.0f, 1e-4f);
    EXPECT_EQ(speed->defaultValue, 1.0f);
    // They come after the Three-operator set.
    EXPECT_EQ(ids[0], vyr::GetThreeOperatorFmParameterIds().back() + 1);
}

TEST(UnboundOscillatorParameters, NoElementReportsThem)
{
    vyr::RegisterOscillatorElementTypes();
    // Both sets are gathered into one list, so each element is checked against all the ids in a
    // single loop.
    std::vector<vyr::ParameterId> unbound(vyr::GetThreeOperatorFmParameterIds().begin(),
                                          vyr::GetThreeOperatorFmParameterIds().end());
    unbound.insert(unbound.end(), vyr::GetSoundPathParameterIds().begin(), vyr::GetSoundPathParameterIds().end());
    for (const char* type : {"Additive", "DrumOscillator", "BassDrumOscillator", "BowedStringOscillatorModal",
                             "FmOscillator", "WaveTableOscillator", "MinBlepGenerator"})
    {
        // The factory knows a type only once it is registered, hence the call at the top; an
        // unknown name would give no element to ask.
        std::shared_ptr<vyr::Element> element = vyr::ElementFactory::Instance().Create(vyr::String(type));
        ASSERT_NE(element, nullptr) << type;
        // Null means that the element does not have the parameter, although the registry does know
        // the id.
        for (const vyr::ParameterId id : unbound)
            EXPECT_EQ(element->FindParameterInfo(id), nullptr) << type << " " << id;
    }
}
} // namespace
