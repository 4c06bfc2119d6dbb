// Analog Stack: its generic and legacy parameter names, older documents with "GenOscillator" children, and
// voices through a keygroup: the lone sine of a new element, bypass, sync without a master, pan, tuning and
// free-running starts.

#include "InstrumentTestSupport.h"
#include "support/OscillatorKit/OscillatorKit.h"
#include "support/SignalMeasures.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Oscillators/MinBlepGeneratorStack.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using Stack = MinBlepGeneratorStack;

// Checks parameter names and document loading on a bare Stack, and sound through StackRig, which
// puts one stack into a keygroup and records what a held key produces. Parameters are set before
// Hold, since it starts the note and returns the recording. Comparisons build a fresh rig for each
// variant, so no phase or earlier output carries over, and the fixed random state makes equal
// settings give equal samples. Ids are asked for through this helper, which registers the types
// first.
ParameterId StackId(std::size_t generator, Stack::Field field)
{
    RegisterOscillatorElementTypes();
    return Stack::GetParameterIdOf(generator, field);
}

struct StackRig
{
    StackRig()
    {
        RegisterOscillatorElementTypes();
        auto made = std::make_shared<Stack>();
        // Borrowed: the keygroup keeps the stack alive, so the pointer is valid as long as the rig
        // is.
        stack = made.get();
        // A fixed seed, so that two rigs with the same settings can be compared sample by sample.
        stack->SetRandomState(9);
        rig.keygroup->AddOscillator(made);
    }
    // Returns a copy of everything recorded since the rig was built, including the block with the
    // key down. No key up is sent, so the note is still sounding at the end.
    std::vector<float> Hold(int key, double seconds)
    {
        rig.Block({test::instrument::KeyDown(key)});
        rig.Run(seconds);
        return rig.out;
    }
    test::instrument::Instrument rig;
    Stack* stack = nullptr;
};

TEST(AnalogStackParameters, GenericAndLegacyNames)
{
    RegisterOscillatorElementTypes();
    Stack stack;
    const GenericParameterIds generic = Element::GetGenericIds();
    // Generic indexes go generator by generator in steps of 13: index 13 is the first field of
    // generator 1, and 103 = 7 * 13 + 12 is the last field of generator 7.
    const std::tuple<int, std::size_t, Stack::Field> cases[] = {
        {0, 0, Stack::Waveform}, {2, 0, Stack::Gain},   {12, 0, Stack::Bypass},
        {13, 1, Stack::Waveform}, {103, 7, Stack::Bypass}};
    for (const auto& [index, generator, field] : cases)
        EXPECT_EQ(stack.ResolveParameterId(generic.GetId(index)), StackId(generator, field)) << index;
    // 104 = 8 * 13 is one past the last generator and comes back unchanged.
    EXPECT_EQ(stack.ResolveParameterId(generic.GetId(104)), generic.GetId(104));
    // The registered ids span the same 104 places, but the order inside a generator differs: Pitch
    // is last here, while Bypass is last among the generic indexes.
    EXPECT_EQ(StackId(7, Stack::Pitch) - StackId(0, Stack::Waveform), 103u);
    // The older names count generators from 0, and some name the field differently, such as
    // GenPitchMod for Pitch.
    EXPECT_EQ(stack.GetParameterId("GenPwm0"), StackId(0, Stack::Pwm));
    EXPECT_EQ(stack.GetParameterId("GenPitchMod3"), StackId(3, Stack::Pitch));
    EXPECT_EQ(stack.GetParameterId("GenFine7"), StackId(7, Stack::FineTune));
    // A generator number out of range, a missing number and an unknown field all give id 0.
    EXPECT_EQ(stack.GetParameterId("GenPwm8"), 0u);
    EXPECT_EQ(stack.GetParameterId("GenPwm"), 0u);
    EXPECT_EQ(stack.GetParameterId("GenLoudness2"), 0u);
    // Current names count from 1, so Pwm3 means generator index 2, whereas GenPwm3 would mean
    // index 3.
    EXPECT_EQ(stack.GetParameterId("Pwm3"), StackId(2, Stack::Pwm));
    // A new element: generator 1 plays, the others are bypassed; the registered default bypasses all.
    EXPECT_FALSE(stack.GetParameterValue<bool>(StackId(0, Stack::Bypass)));
    EXPECT_TRUE(stack.GetParameterValue<bool>(StackId(1, Stack::Bypass)));
}

TEST(AnalogStackParameters, OlderDocumentsKeepTheirGenerators)
{
    RegisterOscillatorElementTypes();
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("MinBlepGeneratorStack");
    document.InsertEndChild(node);
    for (int g = 0; g < 3; ++g)
    {
        tinyxml2::XMLElement* child = node->InsertNewChildElement("GenOscillator");
        // The older value is a fraction of a semitone and the parameter counts hundredths: 0.126
        // becomes 12.6 and is rounded to 13. Cutting it off would give 12.
        child->SetAttribute("GenFine", g == 0 ? "0.126" : "0");
        child->SetAttribute("GenWaveForm", g + 1);
        child->SetAttribute("GenGain", "0.5");
        child->SetAttribute("GenSyncMode", g == 2 ? 1 : 0);
    }
    Stack stack;
    ElementLoadContext loading;
    ASSERT_TRUE(stack.LoadState(node, loading, DocumentFormat::legacy));
    EXPECT_EQ(stack.GetParameterValue<std::int32_t>(StackId(0, Stack::FineTune)), 13);
    EXPECT_EQ(stack.GetParameterValue<std::int32_t>(StackId(1, Stack::Waveform)), 2);
    EXPECT_FLOAT_EQ(stack.GetParameterValue<float>(StackId(2, Stack::Gain)), 0.5f);
    EXPECT_TRUE(stack.GetParameterValue<bool>(StackId(2, Stack::SyncMode)));
    // The children carry no bypass setting. Being present is what switches a generator on, so the
    // three loaded ones play and the rest stay bypassed.
    for (std::size_t g = 0; g < Stack::kGenerators; ++g)
        EXPECT_EQ(stack.GetParameterValue<bool>(StackId(g, Stack::Bypass)), g >= 3) << g;
}

TEST(AnalogStackVoices, PassesTheOscillatorKit)
{
    test::oscillators::OscillatorKitOptions options;
    options.prepare = [](Oscillator& oscillator)
    {
        // The cast holds because the kit is run below for this very element type.
        auto& stack = static_cast<Stack&>(oscillator);
        stack.SetRandomState(4);
        // Three generators, one synced, one free running.
        stack.SetParameter(Stack::GetParameterIdOf(1, Stack::Bypass), false);
        stack.SetParameter(Stack::GetParameterIdOf(1, Stack::Waveform), std::int32_t{1});
        stack.SetParameter(Stack::GetParameterIdOf(1, Stack::SyncMode), true);
        // An octave above generator 0, which a new element already plays, so the synced generator
        // does not simply run at its master's pitch.
        stack.SetParameter(Stack::GetParameterIdOf(1, Stack::Octave), std::int32_t{1});
        stack.SetParameter(Stack::GetParameterIdOf(2, Stack::Bypass), false);
        stack.SetParameter(Stack::GetParameterIdOf(2, Stack::FreeRunning), true);
    };
    test::oscillators::RunOscillatorKit("MinBlepGeneratorStack", options);
}

TEST(AnalogStackVoices, ANewElementPlaysOneCentredSine)
{
    StackRig s;
    // Key 69 is 440 Hz. A quarter second gives the 12000 frames that a skip of 2400 and a window
    // of 9600 need, and the window holds 88 whole periods.
    const std::vector<float> out = s.Hold(69, 0.25);
    // A sine of amplitude 0.5 at half level in each channel.
    EXPECT_NEAR(test::PartialAmplitude(out, 2400, 9600, 440.0, 48000.0), 0.25, 0.005);
    // A peak no higher than the amplitude of the 440 Hz partial means that nothing else is
    // sounding.
    EXPECT_NEAR(test::instrument::Peak(out, 2400), 0.25f, 0.01f);
}

TEST(AnalogStackVoices, BypassSyncPanAndTuning)
{
    {
        StackRig s;
        s.stack->SetParameter(StackId(0, Stack::Bypass), true);
        const std::vector<float> out = s.Hold(60, 0.05);
        EXPECT_EQ(test::instrument::Peak(out, 0), 0.0f);
    }
    {
        // Generator 1 bypassed: generator 2's sync has nothing to follow and it runs free.
        auto play = [](bool sync)
        {
            StackRig s;
            s.stack->SetParameter(StackId(0, Stack::Bypass), true);
            s.stack->SetParameter(StackId(1, Stack::Bypass), false);
            s.stack->SetParameter(StackId(1, Stack::Waveform), std::int32_t{1});
            s.stack->SetParameter(StackId(1, Stack::SyncMode), sync);
            return s.Hold(60, 0.05);
        };
        // Compares every sample for equality. With both rigs seeded alike, the sync switch must
        // not change a single one when there is no master.
        EXPECT_EQ(play(true), play(false));
    }
    for (const float pan : {-1.0f, 1.0f})
    {
        // The rig records the keygroup's left output, where its hard-left pan puts the stack's left channel.
        StackRig s;
        s.stack->SetParameter(StackId(0, Stack::Pan), pan);
        const std::vector<float> out = s.Hold(69, 0.1);
        // A hard pan sends the full 0.5 to one side and nothing to the other, against 0.25 on each
        // side when centred.
        EXPECT_NEAR(test::instrument::Peak(out, 2400), pan < 0.0f ? 0.5f : 0.0f, 0.01f) << pan;
        // Panned hard right, the keygroup passes the stack's right channel to its right output.
        StackRig r;
        r.rig.keygroup->SetParameter(Keygroup::GetPanId(), 1.0f);
        r.stack->SetParameter(StackId(0, Stack::Pan), pan);
        r.Hold(69, 0.1);
        float right = 0.0f;
        // Reads channel 1 of the last block only. A period of 440 Hz is about 109 frames, so 256
        // frames hold more than two and are sure to contain the peak.
        for (std::uint32_t n = 0; n < 256; ++n)
            right = std::max(right, std::abs(r.rig.LastBlock(1, n)));
        EXPECT_NEAR(right, pan > 0.0f ? 0.5f : 0.0f, 0.01f) << pan;
    }
    {
        StackRig fine;
        // 100 fine steps and one coarse step are both a semitone, so the two rigs should play the
        // same pitch.
        fine.stack->SetParameter(StackId(0, Stack::FineTune), std::int32_t{100});
        StackRig coarse;
        coarse.stack->SetParameter(StackId(0, Stack::CoarseTune), std::int32_t{1});
        const std::vector<float> a = fine.Hold(60, 0.05);
        const std::vector<float> b = coarse.Hold(60, 0.05);
        float worst = 0.0f;
        for (std::size_t n = 0; n < a.size(); ++n)
            worst = std::max(worst, std::abs(a[n] - b[n]));
        // A small difference is allowed, since the two settings may reach the pitch through
        // different rounding.
        EXPECT_LT(worst, 1e-4f);
    }
}

TEST(AnalogStackVoices, FreeRunningStartsRepeatWithTheSeed)
{
    auto play = [](std::uint64_t seed)
    {
        StackRig s;
        // Replaces the rig's own seed, and has to come before Hold because the start phase is
        // needed when the note begins.
        s.stack->SetRandomState(seed);
        s.stack->SetParameter(StackId(0, Stack::FreeRunning), true);
        return s.Hold(60, 0.02);
    };
    EXPECT_EQ(play(0x9E3779B97F4A7C15ull), play(0x9E3779B97F4A7C15ull));
    // Shows that the seed really matters: a start at a constant phase would pass the equality
    // above as well.
    EXPECT_NE(play(0x9E3779B97F4A7C15ull), play(0x2545F4914F6CDD1Dull));
}
} // namespace
} // namespace vyr
