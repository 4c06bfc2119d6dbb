// The whole road of a note through the product: host MIDI into the plug-in, the engine, the synth, a part,
// its program, a layer, a keygroup with a noise oscillator shaped by its "Amp. Env", and back out of the
// host bus the part plays into.
#include "Tessorin/Tessorin.h"
#include "Tessorin/TessorinTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tzr
{
namespace
{
using test::FirstPart;
using test::kBlock;
using test::kRate;
using test::SynthOf;

/** A program of one layer with one keygroup: white noise through the default amplitude envelope with a
    100 ms release. */
vyr::Program* MakeNoiseProgram()
{
    Tessorin::RegisterTypesOnce();
    auto* program = new vyr::Program();
    program->AddLayer(test::NoiseLayer("Layer 1", 0.1f));
    return program;
}

class TessorinFirstSoundTest : public ::testing::Test
{
  protected:
    TessorinFirstSoundTest() { FirstPart(product).SetProgram(MakeNoiseProgram()); }

    /** The peak of each host bus over one block, with a note-on (velocity 64) or note-off of key 60 at
        frame 100 when asked. */
    std::vector<float> Block(int note = 0)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        if (note > 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(64)), 100);
        else if (note < 0)
            midi.addEvent(juce::MidiMessage::noteOff(1, 60), 100);
        product.processBlock(buffer, midi);
        std::vector<float> peaks;
        for (int c = 0; c + 1 < buffer.getNumChannels(); c += 2)
            peaks.push_back(
                std::max(buffer.getMagnitude(c, 0, kBlock), buffer.getMagnitude(c + 1, 0, kBlock)));
        return peaks;
    }

    Tessorin product;
};

TEST_F(TessorinFirstSoundTest, ANoteSoundsDecaysAndFallsSilent)
{
    product.prepareToPlay(kRate, kBlock);
    EXPECT_EQ(Block()[0], 0.0f) << "silent before the note";
    const float onset = Block(+1)[0];
    EXPECT_GT(onset, 0.0f);
    float held = 0.0f;
    for (int b = 0; b < 8; ++b)
        held = std::max(held, Block()[0]);
    EXPECT_GT(held, 0.01f) << "sounds while the key is held";

    Block(-1);
    const float early = Block()[0];
    EXPECT_GT(early, 0.0f);
    for (int b = 0; b < 12; ++b)
        Block();
    EXPECT_LT(Block()[0], early) << "decays after the note-off";
    for (int b = 0; b < 4; ++b)
        Block();
    EXPECT_EQ(Block()[0], 0.0f) << "silent once the release has ended";
}

TEST_F(TessorinFirstSoundTest, AsManyNotesAsThePolyphonyStartRightAfterPreparingWithoutAllocating)
{
    constexpr std::int32_t kVoices = 48;
    FirstPart(product).GetProgram()->SetParameter(vyr::Program::GetPolyphonyId(), kVoices);
    // Idle contexts left by earlier tests would hide a pool that is not filled ahead.
    vyr::VoiceContextPool::Instance().Trim();
    product.prepareToPlay(kRate, kBlock);
    EXPECT_GE(vyr::VoiceContextPool::Instance().GetNumCreated(), static_cast<std::size_t>(kVoices));
    Block();

    juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
    juce::MidiBuffer midi;
    for (int k = 0; k < kVoices; ++k)
        midi.addEvent(juce::MidiMessage::noteOn(1, 30 + k, static_cast<juce::uint8>(100)), k);
    {
        vyr::test::ScopedAllocationCheck check;
        product.processBlock(buffer, midi);
    }
    const auto* layer = dynamic_cast<vyr::Layer*>(FirstPart(product).GetProgram()->GetLayers().front());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetVoiceCount(), static_cast<std::size_t>(kVoices));
}

TEST_F(TessorinFirstSoundTest, APartRoutedToOut3SoundsThereOnlyWhileTheBusIsEnabled)
{
    // As the user interface routes a part: the new output name, then the synth resolves its routes again.
    FirstPart(product).SetParameter(vyr::BasicSynthElement::GetOutputNameId(), vyr::String("$Engine/Out 3"));
    SynthOf(product).RefreshRoutes();
    ASSERT_TRUE(product.enableAllBuses());
    product.prepareToPlay(kRate, kBlock);
    Block(+1);
    const std::vector<float> peaks = Block();
    ASSERT_EQ(peaks.size(), 17u);
    EXPECT_EQ(peaks[0], 0.0f) << "nothing on the main output";
    EXPECT_GT(peaks[2], 0.0f) << "the part sounds on Out 3";
    for (std::size_t bus = 0; bus < peaks.size(); ++bus)
    {
        if (bus != 2)
        {
            EXPECT_EQ(peaks[bus], 0.0f) << bus;
        }
    }

    // Out 3 disabled: the part plays into a bus the host does not take, and no other bus gets it.
    auto layout = product.getBusesLayout();
    layout.outputBuses.getReference(2) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE(product.setBusesLayout(layout));
    product.prepareToPlay(kRate, kBlock);
    for (float peak : Block())
        EXPECT_EQ(peak, 0.0f);
}

/** The main output's left and right channels over a note of key 60 (velocity 127, so that the voice's range
    gain is 1) struck at frame 100 and released 48 blocks later (its envelope at sustain by then), then 16
    blocks of its release. The noise is seeded, so two products play the same samples. */
std::vector<float> PlayNoiseNote(bool gainBeforeInserts, float pan)
{
    Tessorin product;
    vyr::Program* program = MakeNoiseProgram();
    FirstPart(product).SetProgram(program);
    auto* layer = static_cast<vyr::Layer*>(program->GetLayers().front());
    auto* keygroup = static_cast<vyr::Keygroup*>(layer->GetKeygroups().front());
    static_cast<vyr::NoiseOscillator*>(keygroup->GetOscillators().front())->SetRandomSeed(7);
    keygroup->SetFXPostGain(gainBeforeInserts);
    keygroup->SetParameter(vyr::Keygroup::GetPanId(), pan);
    product.prepareToPlay(kRate, kBlock);

    std::vector<float> samples;
    for (int b = 0; b < 64; ++b)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(127)), 100);
        else if (b == 48)
            midi.addEvent(juce::MidiMessage::noteOff(1, 60), 100);
        product.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            samples.insert(samples.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + kBlock);
    }
    return samples;
}

TEST(TessorinVoiceGainTest, TheGainRidingOnTheMixSoundsAsTheGainAppliedToTheVoice)
{
    // With the gain after the inserts and a centred pan, the voice's envelope gain (moving, or constant at
    // the sustain) is applied while the voice is mixed into its layer; with FXPostGain it is applied to the
    // voice first, then mixed at unity. Both must give the same samples, before, while and after the note
    // sounds, whatever pan the voice has.
    for (const float pan : {0.0f, -0.5f})
    {
        const std::vector<float> fused = PlayNoiseNote(false, pan);
        const std::vector<float> separate = PlayNoiseNote(true, pan);
        ASSERT_EQ(fused.size(), separate.size());
        float peak = 0.0f;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < fused.size(); ++i)
        {
            peak = std::max(peak, std::fabs(fused[i]));
            if (fused[i] != separate[i])
                ++differing;
        }
        EXPECT_GT(peak, 0.01f) << "pan " << pan << ": the note sounds";
        EXPECT_EQ(differing, 0u) << "pan " << pan;
    }
}
} // namespace
} // namespace tzr
