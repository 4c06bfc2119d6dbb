// The Doppler: minimum latency, the mix's equal-power law, the microphone axes, the attenuation rules, the
// motion of the speed mode with and without bounce, Position written in speed mode, the start value of the
// microphone angle against its default, and the line length.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Spatial/Doppler.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementTypeInfo.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace doppler_test
{
using vyr::Doppler;
using vyr::DopplerState;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Doppler> MakeDoppler()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Doppler>();
}

vyr::ParameterId Id(const char* name)
{
    return Doppler::GetIdByName(name);
}

std::vector<float> Noise(std::size_t n, std::uint32_t seed = 4)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> out(n);
    for (float& v : out)
        v = d(generator);
    return out;
}

/** A Doppler in the harness with its settings, after `frames` of noise. */
struct Rendered
{
    std::shared_ptr<Doppler> doppler;
    std::unique_ptr<EffectHarness> harness;
    std::vector<std::vector<float>> out;
    DopplerState& State() { return harness->LiveState<DopplerState>(); }
};

Rendered Render(const std::vector<std::pair<const char*, float>>& settings, std::size_t frames = 4800)
{
    Rendered r;
    r.doppler = MakeDoppler();
    for (const auto& [name, value] : settings)
        r.doppler->SetParameter(Id(name), value);
    r.harness = std::make_unique<EffectHarness>(r.doppler);
    r.out = r.harness->Run({Noise(frames), Noise(frames, 9)}, 32);
    return r;
}

TEST(DopplerTest, MinimumLatencyAndMix)
{
    Rendered r = Render({{"Position", 0.3f}});
    DopplerState& s = r.State();
    const float delays[] = {s.leftEar.leftDelay.GetTarget(), s.leftEar.rightDelay.GetTarget(),
                            s.rightEar.leftDelay.GetTarget(), s.rightEar.rightDelay.GetTarget()};
    EXPECT_EQ(*std::min_element(std::begin(delays), std::end(delays)), 0.0f);
    EXPECT_GT(*std::max_element(std::begin(delays), std::end(delays)), 1.0f);

    // Mix 0 is the input; Mix 0.5 is sqrt(0.5) of the input and of the wet signal of Mix 1.
    Rendered dry = Render({{"Position", 0.3f}, {"Mix", 0.0f}});
    EXPECT_EQ(dry.out[0], Noise(4800));
    Rendered half = Render({{"Position", 0.3f}, {"Mix", 0.5f}});
    const std::vector<float> input = Noise(4800);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(half.out[0][i], std::sqrt(0.5f) * (input[i] + r.out[0][i]), 1e-5f) << i;
}

TEST(DopplerTest, MicrophoneAxesAndAttenuation)
{
    // Straight ahead, no head or source width, a figure-8: at 180 degrees the axes point sideways (no
    // pickup); at 0 both point at the track's side away from the source, so every path is -c / d.
    Rendered side = Render({{"HeadMicAngle", 180.0f},
                            {"Directivity", 1.0f},
                            {"HeadWidth", 0.0f},
                            {"SourceWidth", 0.0f},
                            {"Attenuation", 0.0f}});
    EXPECT_NEAR(side.State().leftEar.leftGain.GetTarget(), 0.0f, 1e-6f);
    EXPECT_NEAR(side.State().rightEar.rightGain.GetTarget(), 0.0f, 1e-6f);
    Rendered front = Render({{"HeadMicAngle", 0.0f},
                             {"Directivity", 1.0f},
                             {"HeadWidth", 0.0f},
                             {"SourceWidth", 0.0f},
                             {"Attenuation", 0.0f}});
    EXPECT_NEAR(front.State().leftEar.leftGain.GetTarget(), -1.0f, 1e-6f);

    // Omni: Attenuation 0 keeps full level, 1 halves a path twice the reference distance, never boosts.
    const float twice = std::sqrt(3.0f) / 50.0f; // source at sqrt(3) m along a track of 50 m, c = 1 m
    struct Case
    {
        float attenuation;
        float position;
        float gain;
    };
    for (const Case& c : {Case{0.0f, twice, 1.0f}, Case{1.0f, twice, 0.5f}, Case{1.0f, 0.0f, 1.0f}})
    {
        Rendered omni = Render({{"Directivity", 0.0f},
                                {"HeadWidth", 0.0f},
                                {"SourceWidth", 0.0f},
                                {"Attenuation", c.attenuation},
                                {"Position", c.position}});
        EXPECT_NEAR(omni.State().leftEar.leftGain.GetTarget(), c.gain, 1e-4f) << c.attenuation;
    }
}

TEST(DopplerTest, SpeedModeBouncesOrStops)
{
    for (const bool bounce : {true, false})
    {
        // A short track at full speed: 1200 cents is 235.7 m/s, over 0.5 m of half track in a few ms.
        Rendered r = Render({{"ControlMode", 1.0f},
                             {"Direction", 1.0f},
                             {"MaxPitchShift", 1200.0f},
                             {"TrackLength", 1.0f},
                             {"BounceMode", bounce ? 1.0f : 0.0f}},
                            32);
        DopplerState& s = r.State();
        r.doppler->SetParameter(Id("ControlMode"), 1);
        r.doppler->SetParameter(Id("BounceMode"), bounce);
        bool reachedEnd = false;
        bool cameBack = false;
        for (int block = 0; block < 400; ++block)
        {
            r.harness->Run({Noise(32), Noise(32, 3)}, 32);
            reachedEnd = reachedEnd || s.currentPosition > 0.9f;
            cameBack = cameBack || (reachedEnd && s.currentPosition < 0.0f);
            ASSERT_LE(std::fabs(s.currentPosition), 1.0f);
        }
        EXPECT_TRUE(reachedEnd);
        EXPECT_EQ(cameBack, bounce);
        if (!bounce)
        {
            EXPECT_EQ(s.currentPosition, 1.0f);
        }
        // Position written in speed mode: the source goes there at the next sub-block.
        r.doppler->SetParameter(Id("Direction"), 0.0f);
        r.doppler->SetParameter(Id("Position"), -0.5f);
        r.harness->Run({Noise(32), Noise(32, 3)}, 32);
        EXPECT_FLOAT_EQ(s.currentPosition, -0.5f);
    }
}

TEST(DopplerTest, StartValuesAndLines)
{
    auto doppler = MakeDoppler();
    EXPECT_FLOAT_EQ(doppler->GetParameter<float>(Id("HeadMicAngle")), 90.0f);
    EXPECT_FLOAT_EQ(vyr::ParameterRegistry::Instance().Find<float>(Id("HeadMicAngle"))->defaultValue, 180.0f);
    EXPECT_EQ(DopplerState::LineDelay(44100.0f), 14189u);
    EXPECT_EQ(Doppler::GetTypeRecord().GetTypeName(), vyr::String("Doppler"));
    EXPECT_EQ(Doppler::GetTypeRecord().GetCategory(), 11);
    // A loaded element without the attribute takes the registered default.
    tinyxml2::XMLDocument document;
    document.Parse("<Doppler Name=\"D\"/>");
    auto loaded = MakeDoppler();
    loaded->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, 0);
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(Id("HeadMicAngle")), 180.0f);
    // Generic id 0 is Position.
    EXPECT_EQ(doppler->ResolveParameterId(vyr::Element::GetGenericIds().GetId(0)), Id("Position"));
}
} // namespace doppler_test
