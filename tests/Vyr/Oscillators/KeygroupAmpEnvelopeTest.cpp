// A keygroup voice shaped by its "Amp. Env": the envelope's value reaches the keygroup's Gain through the
// "AmpEnvMod" connection, the voice holds at the sustain level, decays after the note-off and ends when the
// envelope's release has run out.
#include "Vyr/DSP/MonitoringHelper.h"
#include "support/AmpEnvelope.h"
#include "OscillatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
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

class KeygroupAmpEnvelopeTest : public ::testing::Test
{
  protected:
    KeygroupAmpEnvelopeTest()
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::test::LevelOscillator>(1.0f));
        vyr::test::AddAmpEnvelope(*keygroup, {.attack = 0.01f, .sustain = 0.5f, .release = 0.02f});
    }

    /** The largest level over the next `blocks` blocks of 512 frames. */
    float Peak(int blocks = 1)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            rig.Render({}, 512);
            for (int i = 0; i < 512; ++i)
                peak = std::max(peak, std::fabs(rig.Out(i)));
        }
        return peak;
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
};

TEST_F(KeygroupAmpEnvelopeTest, VoiceRisesHoldsAtSustainDecaysAndEnds)
{
    rig.Render({NoteOn(0, 60, 127)}, 512);
    EXPECT_EQ(rig.Out(0), 0.0f) << "the attack starts from silence";
    const float attackEnd = rig.Out(511);
    EXPECT_GT(attackEnd, 0.0f);

    // Held: the level settles at the sustain level (0.5 of full velocity gain, panned at centre).
    rig.Render({}, 512);
    const float sustain = Peak(8);
    ASSERT_GT(sustain, 0.0f);
    EXPECT_FLOAT_EQ(rig.Out(0), rig.Out(511)) << "holds still at sustain";
    ASSERT_EQ(rig.Voices().size(), 1u);

    // Released: 20 ms of decay, after which the voice ends and the output is silent.
    rig.Render({NoteOff(0, 60)}, 512);
    EXPECT_LT(rig.Out(511), rig.Out(0));
    Peak(4);
    EXPECT_TRUE(rig.Voices().empty()) << "the voice ends with its envelope";
    EXPECT_EQ(Peak(1), 0.0f);
}

TEST_F(KeygroupAmpEnvelopeTest, OnlyAnEnvelopeAtWorkEndsTheVoice)
{
    // A bypassed envelope leaves the Gain alone, so its end stage does not end the voice.
    vyr::ElementParamEnvelope* gain = keygroup->GetParameterModulation(Keygroup::GetGainId());
    ASSERT_NE(gain, nullptr);
    ASSERT_EQ(gain->GetConnectionList(0).size(), 1u);
    vyr::ControlSignalSource* envelope = gain->GetConnectionList(0).front()->GetSource();
    ASSERT_NE(envelope, nullptr);
    struct Case
    {
        const char* name;
        bool envelopeBypassed;
        bool voiceEnds;
    };
    const Case cases[] = {{"AtWork", false, true}, {"Bypassed", true, false}, {"AtWorkAgain", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        envelope->SetParameter(vyr::Element::GetBypassId(), c.envelopeBypassed);
        rig.Render({NoteOn(0, 60, 127)}, 512);
        Peak(2);
        rig.Render({NoteOff(0, 60)}, 512);
        Peak(4); // five times the release
        EXPECT_EQ(rig.Voices().empty(), c.voiceEnds);
        keygroup->KillVoices();
        Peak(1);
        ASSERT_TRUE(rig.Voices().empty());
    }
}

TEST_F(KeygroupAmpEnvelopeTest, EnvelopeCurveRunsPerSampleWithinTheBlock)
{
    rig.Render({NoteOn(0, 60, 127)}, 512);
    // The 10 ms attack rises within the block, never stepping by a whole 32-sample sub-block at once.
    for (int i = 1; i < 448; ++i)
        EXPECT_GE(rig.Out(i), rig.Out(i - 1)) << i;
    EXPECT_LT(rig.Out(33) - rig.Out(31), 0.05f);
}

TEST_F(KeygroupAmpEnvelopeTest, MeterFollowsTheVoicesAfterTheirGain)
{
    const std::shared_ptr<vyr::MonitoringHelper> meter = keygroup->GetMonitoringHelper();
    ASSERT_NE(meter, nullptr);
    meter->AcquireBus(0);
    std::array<float, 2> peaks{};
    rig.Render({NoteOn(0, 60, 127)}, 512);
    Peak(static_cast<int>(meter->GetCapacity() / 512) + 2); // the attack has left the meter's window
    meter->ReadPeak(peaks, 0);
    EXPECT_NEAR(peaks[0], rig.Out(0), 1.0e-6f) << "the meter reads the voice as mixed, at its sustain level";
    rig.Render({NoteOff(0, 60)}, 512);
    Peak(4);
    ASSERT_TRUE(rig.Voices().empty());
    meter->ReadPeak(peaks, 0);
    EXPECT_EQ(peaks[0], 0.0f) << "the ended voice left the meter silence to fall back on";
    meter->ReleaseBus(0);
}

TEST_F(KeygroupAmpEnvelopeTest, AMutedVoiceKeepsItsMeterFedWithSilence)
{
    const std::shared_ptr<vyr::MonitoringHelper> meter = keygroup->GetMonitoringHelper();
    meter->AcquireBus(0);
    rig.Render({NoteOn(0, 60, 127)}, 512);
    rig.layer->SetMute(true);
    rig.Render({}, 512); // faded out into the mix
    const std::uint32_t before = meter->GetWriteIndex(0);
    rig.Render({}, 512); // muted: nothing reaches the mix, the meter still moves on
    EXPECT_EQ((meter->GetWriteIndex(0) + meter->GetCapacity() - before) % meter->GetCapacity(), 512u);
    meter->ReleaseBus(0);
}

TEST_F(KeygroupAmpEnvelopeTest, VoicesAllocateNothingOnceWarm)
{
    std::vector<std::vector<vyr::Event>> blocks;
    for (int k = 0; k < 8; ++k)
        blocks.push_back({NoteOn(0, 50 + k, 100)});
    for (int k = 0; k < 8; ++k)
        blocks.push_back({NoteOff(0, 50 + k), NoteOn(100, 70 + k, 90)});
    for (int k = 0; k < 8; ++k)
        blocks.push_back({NoteOff(0, 70 + k)});
    const auto play = [&]
    {
        for (const auto& events : blocks)
            rig.Render(events, 512);
        for (int b = 0; b < 8; ++b)
            rig.Render(std::vector<vyr::Event>(), 512);
    };
    play(); // the voice pool grows to what the pattern needs
    ASSERT_TRUE(rig.Voices().empty());
    vyr::test::ScopedAllocationCheck check;
    play();
}
} // namespace
