// The envelopes of their own kind on a keygroup's Gain, heard at the layer's output: an analog ADSR as the
// sound's amplitude envelope (silence before the note, the release after it, the voice ended with it), and
// a step envelope following the song position.
#include "OscillatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Modulation/AnalogADSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Modulation/StepEnvelope.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Keygroup;
using vyr::String;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

// Plays notes through a keygroup whose Gain is modulated by envelope sources and judges the result
// from the samples the layer puts out. The fixture places one keygroup with a single level
// oscillator in the rig's layer, and each test connects its sources before it strikes a note.
// Rendering then goes block by block, 480 frames at a time, with the voices, tempo and song
// position all held in the shared rig. State therefore carries over from one render to the next
// within a test, and the order of the renders is part of what is tested.
constexpr std::uint32_t kBlock = 480;

class KeygroupEnvelopeSourcesTest : public ::testing::Test
{
  protected:
    KeygroupEnvelopeSourcesTest()
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        // The fixture keeps only a plain pointer and never deletes the keygroup; it is reached
        // through the rig's layer from here on.
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::test::LevelOscillator>(1.0f));
    }

    void Connect(vyr::ControlSignalSource* source, const char* connection)
    {
        // The source is added before the request is made, since the request refers to it by name
        // alone and carries no pointer.
        keygroup->AddControlSignalSource(source);
        vyr::ModulationRequest request;
        request.name = connection;
        request.parameterId = Keygroup::GetGainId();
        request.source = source->GetName();
        keygroup->AddConnection(request, true);
    }

    /** The largest level of each block over `blocks` blocks, the first with the events. */
    std::vector<float> Peaks(int blocks, const std::vector<vyr::Event>& events = {})
    {
        std::vector<float> peaks;
        for (int b = 0; b < blocks; ++b)
        {
            // Events go in with block 0 only; repeating them would strike or release the note
            // again in every block.
            rig.Render(b == 0 ? events : std::vector<vyr::Event>{}, kBlock);
            float peak = 0.0f;
            for (std::uint32_t i = 0; i < kBlock; ++i)
                peak = std::max(peak, std::fabs(rig.Out(static_cast<int>(i))));
            peaks.push_back(peak);
        }
        return peaks;
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
};

TEST_F(KeygroupEnvelopeSourcesTest, AnAnalogADSRShapesTheVoiceAndEndsIt)
{
    auto envelope = std::make_unique<vyr::AnalogADSR>(String("Amp. Env"));
    const auto& ids = vyr::AnalogADSR::GetParameterIds();
    envelope->SetParameter(ids.attackTime, 0.005f);
    envelope->SetParameter(ids.decayTime, 0.02f);
    envelope->SetParameter(ids.sustainLevel, 0.5f);
    envelope->SetParameter(ids.releaseTime, 0.02f);
    Connect(envelope.release(), "AmpEnvMod");

    for (float peak : Peaks(4))
        EXPECT_EQ(peak, 0.0f) << "silence before the note";
    rig.Render({NoteOn(100, 60, 127)}, kBlock);
    // The note starts at frame 100, so frame 99 is the last that must still be silent.
    EXPECT_EQ(rig.Out(99), 0.0f);
    EXPECT_GT(rig.Out(479), rig.Out(200)) << "the attack rises";
    const std::vector<float> held = Peaks(20);
    // Two neighbouring blocks with the same peak show that the decay is over; only then does
    // held[19] serve as the sustain level the release is measured against.
    EXPECT_FLOAT_EQ(held[18], held[19]) << "held at the sustain";
    const float sustain = held[19];
    EXPECT_GT(sustain, 0.0f);

    const std::vector<float> released = Peaks(60, {NoteOff(0, 60)});
    EXPECT_LT(released[2], sustain) << "the release falls";
    EXPECT_TRUE(rig.Voices().empty()) << "the voice ends with the release";
    EXPECT_EQ(released.back(), 0.0f);
}

TEST_F(KeygroupEnvelopeSourcesTest, AStepEnvelopeIsLoudOnItsSixteenths)
{
    Connect(new vyr::StepEnvelope(String("Steps")), "GainMod");
    rig.context.tempo = 120.0f;
    // At 120 beats a minute there are 2 beats a second, so a block of 480 frames at 48,000 a
    // second advances 480 * 2 / 48000 = 0.02 beats.
    const double beatsPerBlock = kBlock * 2.0 / 48000.0;
    std::vector<float> levels;
    for (int b = 0; b < 260; ++b)
    {
        // The position is set by hand before each render and computed from the block number, so
        // rounding errors do not add up over the 260 blocks.
        rig.context.songPosition = b * beatsPerBlock;
        rig.Render(b == 0 ? std::vector<vyr::Event>{NoteOn(0, 60, 127)} : std::vector<vyr::Event>{}, kBlock);
        for (std::uint32_t i = 0; i < kBlock; i += 32)
            levels.push_back(std::fabs(rig.Out(static_cast<int>(i))));
    }
    // A sixteenth at 120 is 6,000 frames: 187.5 values of 32 frames. Look at each one's middle.
    const bool loud[16] = {true, false, false, false, true,  false, false, false,
                           true, false, true,  false, true,  false, false, false};
    // Nineteen sixteenths run past the pattern's 16 steps, so k = 16 to 18 check that it starts
    // over.
    for (int k = 0; k < 19; ++k)
    {
        // For k = 0 the index is 0.5 * 187.5 = 93.75, cut to 93, which is frame 2,976 of 6,000.
        // The last, k = 18, reads index 3,468 of the 3,900 values taken (260 blocks of 15).
        const float level = levels[static_cast<std::size_t>((k + 0.5) * 187.5)];
        if (loud[k % 16])
        {
            EXPECT_GT(level, 0.5f) << "sixteenth " << k;
        }
        else
        {
            EXPECT_LT(level, 0.01f) << "sixteenth " << k;
        }
    }
}

TEST_F(KeygroupEnvelopeSourcesTest, VoicesAllocateNothingOnceWarm)
{
    auto envelope = std::make_unique<vyr::AnalogADSR>(String("Amp. Env"));
    envelope->SetParameter(vyr::AnalogADSR::GetParameterIds().releaseTime, 0.005f);
    Connect(envelope.release(), "AmpEnvMod");
    Connect(new vyr::StepEnvelope(String("Steps")), "GainMod");
    // The event lists are made before the counter is armed.
    std::vector<std::vector<vyr::Event>> blocks;
    for (int k = 0; k < 8; ++k)
        blocks.push_back({NoteOn(0, 50 + k, 100)});
    for (int k = 0; k < 8; ++k)
        blocks.push_back({NoteOff(0, 50 + k)});
    // These empty blocks give the last releases time to finish, so that a pass leaves no voice
    // behind and the next one starts from the same state.
    for (int b = 0; b < 20; ++b)
        blocks.emplace_back();
    const auto play = [&]
    {
        for (const auto& events : blocks)
            rig.Render(events, kBlock);
    };
    play();
    ASSERT_TRUE(rig.Voices().empty());
    // Armed after the warming pass, the check covers only the second one. As the last local made
    // it is also the first destroyed, before the event lists are freed.
    vyr::test::ScopedAllocationCheck check;
    play();
}
} // namespace
