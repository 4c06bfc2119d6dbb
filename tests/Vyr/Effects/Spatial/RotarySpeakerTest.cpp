// The two simple rotary speakers: non-stereo buses untouched (the angle kept), speed 0, identical channels,
// reset keeping the angle, the delay swing at the defaults, the older attribute names and "WetMix", and a
// legacy distance far beyond the lines.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Spatial/OneWayRotarySpeaker.h"
#include "Vyr/Effects/Spatial/TwoWayRotarySpeaker.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace rotary_speaker_test
{
using vyr::OneWayRotarySpeaker;
using vyr::OneWayRotarySpeakerState;
using vyr::TwoWayRotarySpeaker;
using vyr::TwoWayRotarySpeakerState;
using vyr::test::effects::EffectHarness;

// The same seed gives the same samples on each call, so a run can be repeated and its output
// compared exactly with its input.
std::vector<float> Noise(std::size_t n, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> out(n);
    for (float& v : out)
        v = d(generator);
    return out;
}

// Registers the types before asking the factory, so each test can run alone or in any order. The
// result is a base pointer; callers choose the parameter ids and the state type from the type
// string themselves.
std::shared_ptr<vyr::Element> Make(const char* type)
{
    vyr::RegisterEffectElementTypes();
    return vyr::ElementFactory::Instance().Create(vyr::String(type));
}

// Runs both types on one and on four channels and expects the single input back on each output,
// sample for sample with no tolerance.
TEST(RotarySpeakerTest, OtherBusesPassAndKeepTheAngle)
{
    for (const char* type : {"TwoWayRotarySpeaker", "OneWayRotarySpeaker"})
        for (const vyr::ChannelLayout layout : {vyr::ChannelLayout::Mono, vyr::ChannelLayout::Quad})
        {
            auto speaker = Make(type);
            EffectHarness harness(speaker, layout);
            const std::vector<float> input = Noise(4800, 3);
            const auto out = harness.Run({input}, 32);
            for (const auto& channel : out)
                EXPECT_EQ(channel, input) << type;
            // LiveState has to be asked for the state type that belongs to the element. The
            // conditional evaluates just the matching branch, so the other cast never runs.
            const std::uint32_t phase = std::string(type) == "OneWayRotarySpeaker"
                                            ? harness.LiveState<OneWayRotarySpeakerState>().rotor.lfo.phase
                                            : harness.LiveState<TwoWayRotarySpeakerState>().low.lfo.phase;
            // 4800 samples are 150 blocks of 32; a rotor that advanced during them would have left
            // phase 0.
            EXPECT_EQ(phase, 0u) << type;
        }
}

// The order matters: a run at the default speed turns the rotor away from 0, then the speed goes
// to 0, then the reset follows. Each stage is judged against the phase the one before it left.
TEST(RotarySpeakerTest, IdenticalChannelsSpeedZeroAndReset)
{
    for (const char* type : {"TwoWayRotarySpeaker", "OneWayRotarySpeaker"})
    {
        auto speaker = Make(type);
        EffectHarness harness(speaker);
        const std::vector<float> input = Noise(9600, 5);
        const auto out = harness.Run({input}, 32);
        EXPECT_EQ(out[0], out[1]) << type;
        // Speed 0: the rotor stands, two fixed delays; the angle stays through a reset.
        const bool one = std::string(type) == "OneWayRotarySpeaker";
        // The one-way type has a single speed, at index 0; the two-way type has one for each
        // rotor, at 0 and 1, and both are stopped.
        for (std::size_t k = 0; k < (one ? 1u : 2u); ++k)
            speaker->SetParameter(one ? OneWayRotarySpeaker::GetParameterIdByIndex(0)
                                      : TwoWayRotarySpeaker::GetParameterIdByIndex(k),
                                  0.0f);
        // The phase is first read after a full run at speed 0, so movement while the new speed
        // takes hold would not count.
        harness.Run({input}, 32);
        const std::uint32_t before = one ? harness.LiveState<OneWayRotarySpeakerState>().rotor.lfo.phase
                                         : harness.LiveState<TwoWayRotarySpeakerState>().low.lfo.phase;
        // Without this, a rotor that never left 0 would pass both equality checks below.
        EXPECT_NE(before, 0u);
        harness.Run({input}, 32);
        const std::uint32_t after = one ? harness.LiveState<OneWayRotarySpeakerState>().rotor.lfo.phase
                                        : harness.LiveState<TwoWayRotarySpeakerState>().low.lfo.phase;
        EXPECT_EQ(before, after) << type;
        speaker->ResetState();
        const std::uint32_t reset = one ? harness.LiveState<OneWayRotarySpeakerState>().rotor.lfo.phase
                                        : harness.LiveState<TwoWayRotarySpeakerState>().low.lfo.phase;
        EXPECT_EQ(reset, after) << type;
        // After the reset the lines are silent: silence in gives silence out at once.
        const auto quiet = harness.Run({std::vector<float>(256, 0.0f)}, 32);
        // The runs before the reset ended in noise, so a sample left in a line would show up here
        // as a nonzero value.
        for (float v : quiet[0])
            ASSERT_EQ(v, 0.0f) << type;
    }
}

TEST(RotarySpeakerTest, MixAndDelaySwing)
{
    // Mix 0 passes the input; Mix 1 at the defaults (44.1 kHz) delays an impulse by 17 to 87 samples over a
    // turn.
    auto dry = Make("OneWayRotarySpeaker");
    dry->SetParameter(OneWayRotarySpeaker::GetParameterIdByIndex(3), 0.0f);
    EffectHarness passing(dry);
    const std::vector<float> input = Noise(4800, 9);
    EXPECT_EQ(passing.Run({input}, 32)[0], input);

    auto wet = Make("OneWayRotarySpeaker");
    EffectHarness harness(wet, vyr::ChannelLayout::Stereo, 44100.0f);
    // Left input only: the left output hears it over dL, whose swing spans the two distances.
    std::size_t earliest = 100000;
    std::size_t latest = 0;
    // Samples in one turn at 1.57 turns a second: 44100 / 1.57 gives 28089, and a sixteenth of
    // that is 1755.
    const std::size_t turn = static_cast<std::size_t>(44100.0 / 1.57);
    // Each pass renders 1555 silent samples and then 200 with the impulse, 1755 in all, so the
    // impulses meet the rotor a sixteenth of a turn apart. The silence also lets the previous
    // impulse die out.
    for (std::size_t start = 0; start < turn; start += turn / 16)
    {
        std::vector<float> left(200, 0.0f);
        left[0] = 1.0f;
        harness.Run({std::vector<float>(turn / 16 - 200, 0.0f), std::vector<float>(turn / 16 - 200, 0.0f)},
                    32);
        // The impulse is the first sample of this run, so the index of the output's peak is the
        // delay itself. The 200 samples leave room for the longest one expected, 87.
        const auto out = harness.Run({left, std::vector<float>(200, 0.0f)}, 32);
        std::size_t peak = 0;
        for (std::size_t i = 1; i < out[0].size(); ++i)
            if (std::fabs(out[0][i]) > std::fabs(out[0][peak]))
                peak = i;
        earliest = std::min(earliest, peak);
        latest = std::max(latest, peak);
    }
    // Sixteenth-turn steps can miss the exact ends of the swing; the tolerance of 3 samples allows
    // for that.
    EXPECT_NEAR(static_cast<double>(earliest), 17.0, 3.0);
    EXPECT_NEAR(static_cast<double>(latest), 87.0, 3.0);
}

// Loads each row's attributes in the legacy format into an element created under its older type
// name, then reads one parameter back through the current class's ids.
TEST(RotarySpeakerTest, LegacyNames)
{
    struct Case
    {
        const char* type;
        const char* attributes;
        std::size_t parameter;
        float value;
        bool two;
    };
    // The first row carries two cutoffs and expects 800, not 2000. "WetMix" is taken as a
    // percentage at 50, giving 0.5, but as a fraction at 0.3. A plain "Mix" of 0.2 is not read for
    // this type, so the parameter stays at 1.
    const Case cases[] = {
        {"RotarySpeaker", "CrossFrequency=\"2000\" TwoWayRotarySpeakerCutoff=\"800\"", 4, 800.0f, true},
        {"RotarySpeaker", "TwoWayRotarySpeakerLowSpeed=\"3\"", 0, 3.0f, true},
        {"RotarySimple", "WetMix=\"50\"", 3, 0.5f, false},
        {"RotarySimple", "WetMix=\"0.3\"", 3, 0.3f, false},
        {"RotarySimple", "Mix=\"0.2\"", 3, 1.0f, false},
        {"RotarySimple", "OneWayRotarySpeakerDistance=\"4\"", 2, 4.0f, false},
    };
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument document;
        document.Parse((std::string("<X ") + c.attributes + "/>").c_str());
        auto made = Make(c.type);
        ASSERT_NE(made, nullptr) << c.type;
        // The element passed in belongs to the document, which therefore has to live until the
        // load is done. Its tag name X plays no part in choosing the type, which Make has already
        // done.
        made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
        const vyr::ParameterId id = c.two ? TwoWayRotarySpeaker::GetParameterIdByIndex(c.parameter)
                                          : OneWayRotarySpeaker::GetParameterIdByIndex(c.parameter);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(id), c.value) << c.attributes;
    }
}

TEST(RotarySpeakerTest, DistanceBeyondTheLinesStaysInside)
{
    // A legacy distance of 1,000 (set unclamped) would ask for a delay of several seconds.
    for (const char* type : {"TwoWayRotarySpeaker", "OneWayRotarySpeaker"})
    {
        auto speaker = Make(type);
        const vyr::ParameterId distance = std::string(type) == "OneWayRotarySpeaker"
                                              ? OneWayRotarySpeaker::GetParameterIdByIndex(2)
                                              : TwoWayRotarySpeaker::GetParameterIdByIndex(3);
        // The distance is parameter 2 in the one-way type and 3 in the two-way type. It is set
        // before the harness is built, so the first block already runs with it.
        speaker->SetParameter(distance, 1000.0f);
        EffectHarness harness(speaker);
        const auto out = harness.Run({Noise(48000, 2)}, 32);
        for (float v : out[0])
            ASSERT_TRUE(std::isfinite(v)) << type;
    }
}
} // namespace rotary_speaker_test
