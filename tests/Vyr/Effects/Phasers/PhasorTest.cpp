// The phasor and its kernel: the dry/wet balance, the chain's length by order, the channel spread of the
// table and random shapes, tempo sync, the frequency texts, the tail, and an order out of range.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Phasers/NoteFrequencyText.h"
#include "Vyr/Effects/Phasers/Phasor.h"
#include "Vyr/Effects/Utility/EffectDocuments.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::Phasor;
using vyr::PhasorDsp;
using vyr::PhasorState;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Phasor> MakePhasor()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Phasor>();
}

/** The sweep position 0..1 that a section coefficient stands for (0 at MaxFreq). */
float PositionOf(const PhasorDsp& dsp, float coefficient, float sampleRate)
{
    // The mapping c = (1 - b) / (1 + b) is its own inverse, so the same formula gets b back from
    // the coefficient.
    const float b = (1.0f - coefficient) / (1.0f + coefficient);
    // This is the value of b at maxFreq. As b is inversely proportional to frequency, log2(b / g)
    // counts the octaves below maxFreq, and dividing by the octaves in the whole range gives the
    // position. With a range of 500 to 8000 Hz, a coefficient for 2000 Hz lies 2 of 4 octaves
    // down, at 0.5.
    const float g = sampleRate / (static_cast<float>(dsp.order) * dsp.maxFreq);
    return std::log2(b / g) / std::log2(dsp.maxFreq / dsp.minFreq);
}

TEST(PhasorTest, DepthSetsAConstantPowerBalance)
{
    auto phasor = MakePhasor();
    phasor->SetParameter(Phasor::GetDepthId(), 0.0f);
    EffectHarness harness(phasor);
    const std::vector<float> noise = vyr::test::effects::Noise(512, 4);
    EXPECT_EQ(harness.Run({noise})[0], noise) << "depth 0 is the input";

    // Depth 1 and no feedback: the first sample of an impulse is dry + wet x c^(2 order).
    auto wet = MakePhasor();
    wet->SetParameter(Phasor::GetFeedbackId(), 0.0f);
    // Order 1 makes a chain of two sections. The first output sample of each is its input times c,
    // so the impulse leaves the chain as c x c.
    wet->SetParameter(Phasor::GetOrderId(), 1);
    EffectHarness second(wet);
    const float first = second.Run({{1.0f}})[0][0];
    const PhasorDsp& dsp = second.LiveState<PhasorState>().dsp;
    const float c = dsp.GetChannel(0).sections[0].c;
    // At full depth dry and wet have equal weights of sqrt(0.5), whose squares add up to 1. That
    // is why the dry 1 and the wet c x c share the factor 0.7071.
    EXPECT_NEAR(first, 0.7071068f * (1.0f + c * c), 1e-6f);
    EXPECT_NEAR(PositionOf(dsp, c, 48000.0f), 0.5f, 1e-4f)
        << "the triangle starts at the middle of the sweep";
}

TEST(PhasorTest, OrderSetsTheChainLength)
{
    for (const std::int32_t order : {1, 3, 12})
    {
        auto phasor = MakePhasor();
        phasor->SetParameter(Phasor::GetOrderId(), order);
        EffectHarness harness(phasor);
        // Noise gives the running sections a non-zero state, so the state tells how far the chain
        // reaches: 2, 6 and 24 sections for the three orders.
        harness.Run({vyr::test::effects::Noise(64, 1)});
        const auto& sections = harness.LiveState<PhasorState>().dsp.GetChannel(0).sections;
        for (std::size_t k = 0; k < sections.size(); ++k)
            EXPECT_EQ(sections[k].s != 0.0f, k < static_cast<std::size_t>(2 * order))
                << order << ", section " << k;
    }
}

TEST(PhasorTest, AnOrderOutOfRangeLeavesTheSignal)
{
    auto phasor = MakePhasor();
    // The qualified call runs Element's own SetParameter and not an override in a derived class.
    // It puts in 13, one above the longest chain used in these tests.
    phasor->Element::SetParameter(Phasor::GetOrderId(), 13);
    EffectHarness harness(phasor);
    const std::vector<float> noise = vyr::test::effects::Noise(256, 2);
    // The harness feeds a single input row to both channels, so channel 1 must return the same
    // noise unchanged.
    EXPECT_EQ(harness.Run({noise})[1], noise);
}

TEST(PhasorTest, SpreadOffsetsTheChannelSweeps)
{
    auto phasor = MakePhasor();
    EffectHarness harness(phasor);
    harness.Run({{0.5f}});
    const PhasorDsp& table = harness.LiveState<PhasorState>().dsp;
    // The phase is a 32-bit count in which 2^32 is a whole cycle, so 2^30 is a quarter of one.
    EXPECT_EQ(table.GetChannel(1).lfo.phaseOffset, 1u << 30) << "a quarter cycle ahead";
    EXPECT_EQ(table.GetChannel(0).lfo.phaseOffset, 0u);

    auto alike = MakePhasor();
    alike->SetParameter(Phasor::GetSpreadId(), 0.0f);
    EffectHarness unspread(alike);
    const auto same = unspread.Run({vyr::test::effects::Noise(300, 6)});
    EXPECT_EQ(same[0], same[1]) << "without spread both channels sweep alike";

    // Sample-and-hold: channel 1's position is channel 0's plus a quarter, wrapped.
    for (const std::int32_t shape : {PhasorDsp::kSampleAndHold, PhasorDsp::kRandom})
    {
        auto random = MakePhasor();
        random->SetParameter(Phasor::GetShapeId(), shape);
        random->SetParameter(Phasor::GetSpeedId(), 10.0f);
        EffectHarness held(random);
        for (int block = 0; block < 20; ++block)
        {
            held.Run({vyr::test::effects::Noise(97, static_cast<std::uint32_t>(block))}, 97);
            const PhasorDsp& dsp = held.LiveState<PhasorState>().dsp;
            // The positions are recovered from the coefficients in use at the end of the block, so
            // the check covers the path from the LFO to the filter sections and not just the LFO's
            // own value.
            const float p0 = PositionOf(dsp, dsp.GetChannel(0).sections[0].c, 48000.0f);
            const float p1 = PositionOf(dsp, dsp.GetChannel(1).sections[0].c, 48000.0f);
            // The wrap keeps the position in 0..1: 0.9 plus a quarter is 1.15 and becomes 0.15.
            const float expected = std::fmod(p0 + 0.25f, 1.0f);
            EXPECT_NEAR(p1, expected, 2e-3f) << "shape " << shape << ", block " << block;
        }
    }
}

TEST(PhasorTest, SyncedRateFollowsTheHostTempo)
{
    auto phasor = MakePhasor();
    phasor->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // Turning sync on converts the speed from hertz to beats per cycle. At 120 there are 2 beats a
    // second, and 2 / 0.3 = 6.67 ends up as 6, so the conversion does not keep the fraction.
    EXPECT_FLOAT_EQ(phasor->GetParameter<float>(Phasor::GetSpeedId()), 6.0f) << "0.3 Hz at 120 is 6.67 beats";
    // With sync on, this 1 means one beat per cycle and not 1 Hz.
    phasor->SetParameter(Phasor::GetSpeedId(), 1.0f);
    EffectHarness harness(phasor);
    // The tempo has to be in the context before the run, as the LFO takes its rate while
    // processing: 90 / 60 = 1.5 cycles a second at one beat per cycle.
    harness.Context().tempo = 90.0f;
    harness.Run({{0.5f}});
    EXPECT_FLOAT_EQ(harness.LiveState<PhasorState>().dsp.GetChannel(0).lfo.frequency, 1.5f);

    // The same for a voice's state: cloned from the prototype, the flag from the element.
    vyr::test::effects::EffectRig rig(vyr::test::effects::Placement::PerVoice, 48000.0f, 90.0f);
    auto voiced = MakePhasor();
    voiced->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    voiced->SetParameter(Phasor::GetSpeedId(), 1.0f);
    rig.Insert(voiced);
    rig.SetSignal(60, vyr::test::effects::Noise(4800, 1));
    rig.RenderBlock(256, {vyr::test::effects::NoteOnAt(0, 60).event});
    auto* prototype = static_cast<PhasorState*>(voiced->GetPrototypeState());
    EXPECT_TRUE(prototype->dsp.GetSync());
    // The pool supplies the clone's memory and has to outlive it.
    vyr::MemoryPool pool(4096);
    auto* clone = static_cast<PhasorState*>(prototype->Clone(pool));
    // The clone is given the tempo directly, as no block is processed on it here. A rate of 1.5
    // then shows that both the sync flag and the one-beat speed came along from the prototype.
    clone->dsp.SetTempo(90.0f);
    EXPECT_FLOAT_EQ(clone->dsp.CurrentRate(), 1.5f);
    // The clone lies in memory owned by the pool, so its destructor is called directly. Using
    // delete would try to free memory that new did not hand out.
    clone->~PhasorState();

    // Turning sync off converts back with the tempo of the last run. At 120 one beat would have
    // given 2 Hz.
    phasor->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_FLOAT_EQ(phasor->GetParameter<float>(Phasor::GetSpeedId()), 1.5f) << "one beat at 90 is 1.5 Hz";
}

TEST(PhasorTest, FrequencyTextsShowAndReadNotes)
{
    struct Shown
    {
        float hertz;
        const char* text;
    };
    // Values from 1000 Hz up are shown in kHz with two decimals, lower ones in Hz with one, so
    // 999.9 and 1000 differ in unit though both are nearest to B4. A3 is 440 Hz, which makes note
    // 60 C3. 20 Hz is note 15.49, rounded to 15, or D#-1. At 20 kHz the note name is left out.
    for (const Shown& c :
         {Shown{440.0f, "440.0 Hz (A3)"}, Shown{3000.0f, "3.00 kHz (F#6)"}, Shown{20000.0f, "20.00 kHz"},
          Shown{200.0f, "200.0 Hz (G2)"}, Shown{999.9f, "999.9 Hz (B4)"}, Shown{1000.0f, "1.00 kHz (B4)"},
          Shown{20.0f, "20.0 Hz (D#-1)"}})
        EXPECT_STREQ(vyr::NoteFrequencyToText(nullptr, c.hertz).CStr(), c.text) << c.hertz;
    struct Read
    {
        const char* text;
        float hertz;
    };
    // A number takes precedence over a note in brackets: "1.00 kHz (B4)" reads as 1000 and not as
    // B4's 987.8 Hz. A bare note gives its equal-tempered frequency, so C3 is 440 x 2^(-9/12) =
    // 261.63.
    for (const Read& c : {Read{"2kHz", 2000.0f}, Read{"1.00 kHz (B4)", 1000.0f}, Read{"150 Hz", 150.0f},
                          Read{"A3", 440.0f}, Read{"C3", 261.6255f}, Read{"440.0 Hz (A3)", 440.0f}})
    {
        float value = 0.0f;
        EXPECT_TRUE(vyr::NoteFrequencyFromText(nullptr, vyr::String(c.text), value)) << c.text;
        EXPECT_NEAR(value, c.hertz, 1e-3f) << c.text;
    }
    float value = 0.0f;
    EXPECT_FALSE(vyr::NoteFrequencyFromText(nullptr, vyr::String("xyz"), value));
    // Through the registered description.
    auto phasor = MakePhasor();
    const auto* description = vyr::ParameterRegistry::Instance().Find<float>(Phasor::GetMaxFreqId());
    // The assertion ends the test here if the parameter was not registered, before the pointer is
    // used.
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description->ValueToText(phasor.get(), 3000.0f).CStr(), "3.00 kHz (F#6)");
}

TEST(PhasorTest, TailEndsFromFeedbackNinetyPercentAndCoversTheRing)
{
    auto phasor = MakePhasor();
    EffectHarness harness(phasor);
    // The size of the feedback decides and its sign does not. The limit of 0.9 itself already
    // counts as endless.
    for (const float feedback : {0.9f, -0.9f, 0.95f})
    {
        phasor->SetParameter(Phasor::GetFeedbackId(), feedback);
        EXPECT_EQ(phasor->GetTailLength(harness.Context()), -1) << feedback;
    }
    phasor->SetParameter(Phasor::GetFeedbackId(), 0.0f);
    EXPECT_EQ(phasor->GetTailLength(harness.Context()), 4800) << "a tenth of a second";
    // Just under the limit the ring is long but still has a length, which makes this a demanding
    // value for the silence check below.
    phasor->SetParameter(Phasor::GetFeedbackId(), 0.89f);
    const std::int32_t tail = phasor->GetTailLength(harness.Context());
    EXPECT_GT(tail, 4800) << "the ring round the loop lasts longer";

    // What rings after the input stops has fallen silent by the end of the tail.
    harness.Run({vyr::test::effects::Noise(4800, 3)});
    // The silence lasts exactly as long as the reported tail, so a tail reported too short would
    // leave the ring audible at the end.
    const auto ring = harness.RunSilence(static_cast<std::uint32_t>(tail), 512);
    float last = 0.0f;
    // Just the last quarter is examined, as the ring may still be heard earlier in the tail. The
    // bound of 0.001 is 60 dB below full scale.
    for (std::size_t n = ring[0].size() * 3 / 4; n < ring[0].size(); ++n)
        last = std::max(last, std::abs(ring[0][n]));
    EXPECT_LT(last, 1e-3f);
}

TEST(PhasorTest, AVoiceStartsItsRandomSweepFromItsNote)
{
    PhasorDsp a;
    PhasorDsp b;
    // Both kernels are seeded before the shape is chosen and before Prepare, so the first held
    // value can already depend on the note.
    a.SeedForVoice(60);
    b.SeedForVoice(60);
    a.SetLfoShape(PhasorDsp::kSampleAndHold);
    b.SetLfoShape(PhasorDsp::kSampleAndHold);
    a.Prepare(512, 1, 48000.0f);
    b.Prepare(512, 1, 48000.0f);
    // The input is constant, so differences between two outputs can come from nothing but the
    // sweeps.
    std::vector<float> x(2000, 0.25f);
    std::vector<float> y = x;
    // Process takes an array of channel pointers and works in place, so x and y hold the outputs
    // afterwards.
    float* px = x.data();
    float* py = y.data();
    a.Process(&px, 1, 2000);
    b.Process(&py, 1, 2000);
    EXPECT_EQ(x, y) << "the same note, the same sweep";
    PhasorDsp c;
    c.SeedForVoice(61);
    c.SetLfoShape(PhasorDsp::kSampleAndHold);
    c.Prepare(512, 1, 48000.0f);
    std::vector<float> z(2000, 0.25f);
    float* pz = z.data();
    c.Process(&pz, 1, 2000);
    EXPECT_NE(x, z) << "another note, another sweep";
}
} // namespace
