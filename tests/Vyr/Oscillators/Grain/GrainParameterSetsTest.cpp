// The spectral and grain-voice parameter sets registered without an element: their names, ranges, defaults,
// flags, mappers and texts, and no element reporting them.

#include "Vyr/Oscillators/Grain/GrainParameterSets.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vyr::ParameterRegistry;

// MapToValue overwrites its argument, so `position` goes in as the control's place from 0 to 1 and
// comes back as the parameter's value. The null stands where an element would be passed, as these
// sets have none.
float AtControl(const vyr::ParameterDescription<float>& description, float position)
{
    description.MapToValue(nullptr, position);
    return position;
}

TEST(GrainParameterSets, SpectralSetInItsOrderWithItsFlagsAndTexts)
{
    // Registration comes before the ids are used. Each test does it for itself, so a test can run
    // alone or in any order.
    vyr::RegisterOscillatorElementTypes();
    const auto& ids = vyr::GetSpectralOscillatorParameterIds();
    const auto& registry = ParameterRegistry::Instance();
    // The order matters: the checks below pick parameters by their index in this list, for example
    // 5 for FFTSizeLog2 and 17 for StereoLock. The loop runs over the ids, so a parameter added to
    // the set needs its name here too.
    const char* names[] = {"Position",      "Speed",       "Direction",       "MorphPosition", "MorphSamplePath",
                           "FFTSizeLog2",   "WindowType",  "FormantPreserve", "FormantShift",  "Purity",
                           "Inharmonicity", "BlurTime",    "BlurDepth",       "SpectralLoopMode", "LoopStart",
                           "LoopSize",      "LinkLoopStart", "StereoLock"};
    for (std::size_t k = 0; k < ids.size(); ++k)
    {
        const auto description = registry.GetDescription(ids[k]);
        EXPECT_EQ(description.name, names[k]);
        EXPECT_EQ(description.displayName, names[k]);
        // Ids must be consecutive, so nothing else may be registered in the middle of the set.
        if (k > 0)
            EXPECT_EQ(ids[k], ids[k - 1] + 1) << names[k];
    }
    const auto* fft = registry.Find<std::int32_t>(ids[5]);
    ASSERT_NE(fft, nullptr);
    // The value is an exponent of two: the default 11 means 2048 points, and the range 9 to 13
    // means 512 to 8192.
    EXPECT_EQ(fft->defaultValue, 11);
    EXPECT_EQ(fft->min, 9);
    EXPECT_EQ(fft->max, 13);
    EXPECT_FALSE(fft->IsModulatable());
    // Index 4 is the morph sample's path, which like the FFT size must stay closed to modulation.
    EXPECT_FALSE(registry.Find<vyr::String>(ids[4])->IsModulatable());
    const auto* window = registry.Find<std::int32_t>(ids[6]);
    EXPECT_EQ(window->widgetKind, vyr::ParameterWidget::Default);
    const auto text = [&](std::size_t k, std::int32_t value)
    { return registry.Find<std::int32_t>(ids[k])->ValueToText(nullptr, value).ToStdString(); };
    EXPECT_EQ(text(6, 1), "Blackman");
    // An index below the first choice still gives a text, that of Hann, and does not fail.
    EXPECT_EQ(text(6, -1), "Hann");
    EXPECT_EQ(text(6, 3), "Blackman-Harris");
    EXPECT_EQ(text(13, 2), "Ping-Pong");
    const auto* speed = registry.Find<float>(ids[1]);
    // The curve is not linear: the middle of the control gives 1, the ends 0 and 10, where a
    // straight line would give 5 in the middle.
    EXPECT_NEAR(AtControl(*speed, 0.5f), 1.0f, 1e-4f);
    EXPECT_NEAR(AtControl(*speed, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(AtControl(*speed, 1.0f), 10.0f, 1e-4f);
    // Purity reaches below zero, LoopSize starts at 1 and StereoLock starts switched on.
    EXPECT_EQ(registry.Find<float>(ids[9])->min, -1.0f);
    EXPECT_EQ(registry.Find<float>(ids[15])->defaultValue, 1.0f);
    EXPECT_TRUE(registry.Find<bool>(ids[17])->defaultValue);
    EXPECT_TRUE(registry.Find<bool>(ids[17])->IsModulatable());
}

TEST(GrainParameterSets, GrainVoiceSetWithItsLabelsAndCurves)
{
    vyr::RegisterOscillatorElementTypes();
    const auto& ids = vyr::GetGrainVoiceParameterIds();
    const auto& registry = ParameterRegistry::Instance();
    // Each pair is the registered name and the label shown. They differ for TimbreVariation,
    // UnvoicedJitter and UnvoicedPositionVariation, so the two must be checked apart.
    const char* names[][2] = {{"Direction", "Direction"},
                              {"Position", "Position"},
                              {"Speed", "Speed"},
                              {"Timbre", "Timbre"},
                              {"TimbreVariation", "TimbreVar"},
                              {"Pulse", "Pulse"},
                              {"UnvoicedJitter", "Jitter"},
                              {"UnvoicedPositionVariation", "Pos. Var."},
                              {"LoopMode", "LoopMode"}};
    for (std::size_t k = 0; k < ids.size(); ++k)
    {
        const auto description = registry.GetDescription(ids[k]);
        EXPECT_EQ(description.name, names[k][0]);
        EXPECT_EQ(description.displayName, names[k][1]);
        if (k > 0)
            EXPECT_EQ(ids[k], ids[k - 1] + 1);
    }
    // Index 7 is UnvoicedPositionVariation, whose range of 0 to 50 is in milliseconds.
    const auto* variation = registry.Find<float>(ids[7]);
    EXPECT_EQ(variation->min, 0.0f);
    EXPECT_EQ(variation->max, 50.0f);
    EXPECT_EQ(variation->defaultValue, 4.0f);
    EXPECT_EQ(variation->unit, vyr::ParameterUnit::MilliSeconds);
    EXPECT_EQ(registry.Find<std::int32_t>(ids[8])->ValueToText(nullptr, 2).ToStdString(), "Forward-BackWard");
    // Speed follows the same curve as in the spectral set, with 1 in the middle and 10 at the top.
    EXPECT_NEAR(AtControl(*registry.Find<float>(ids[2]), 0.5f), 1.0f, 1e-4f);
    EXPECT_NEAR(AtControl(*registry.Find<float>(ids[2]), 1.0f), 10.0f, 1e-4f);
    // TimbreVariation has a curve of its own, which reaches 100 at the middle of the control.
    EXPECT_NEAR(AtControl(*registry.Find<float>(ids[4]), 0.5f), 100.0f, 1e-2f);
    // After the spectral set.
    EXPECT_EQ(ids[0], vyr::GetSpectralOscillatorParameterIds().back() + 1);
}

TEST(GrainParameterSets, NoElementReportsThem)
{
    vyr::RegisterOscillatorElementTypes();
    // Begin and end come from separate calls, which is valid only because the getter hands out the
    // same container each time.
    std::vector<vyr::ParameterId> unbound(vyr::GetSpectralOscillatorParameterIds().begin(),
                                          vyr::GetSpectralOscillatorParameterIds().end());
    unbound.insert(unbound.end(), vyr::GetGrainVoiceParameterIds().begin(), vyr::GetGrainVoiceParameterIds().end());
    for (const char* type : {"GranularOscillator", "MultiGrainOscillator", "SamplePlayer", "NewGranularOscillator"})
    {
        // The factory finds a type by its name, so an unregistered or misspelled one is caught by
        // the null check before it is used.
        std::shared_ptr<vyr::Element> element = vyr::ElementFactory::Instance().Create(vyr::String(type));
        ASSERT_NE(element, nullptr) << type;
        // A null result means that the element does not list the id, although the registry knows
        // it.
        for (const vyr::ParameterId id : unbound)
            EXPECT_EQ(element->FindParameterInfo(id), nullptr) << type << " " << id;
    }
}
} // namespace
