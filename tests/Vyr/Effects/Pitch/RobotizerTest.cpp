// The robotizer's carrier and mix, both filter sides, the older attribute names, voices that filter with
// memories of their own, and the block kernel against the per-sample formula.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Pitch/Robotizer.h"
#include "Vyr/Effects/Utility/EffectDocuments.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace robotizer_test
{
using vyr::Robotizer;
using vyr::RobotizerState;
using vyr::test::effects::EffectHarness;

// Carrier frequency and modulation keep the element's defaults here. CarrierAndMix counts on that:
// its expected gain runs at 1000 Hz although no test line sets it. Tests that need other values
// set them on the returned element before building a harness.
std::shared_ptr<Robotizer> MakeRobotizer(float depth, float cutoff, float mix)
{
    vyr::RegisterEffectElementTypes();
    auto robotizer = std::make_shared<Robotizer>();
    robotizer->SetParameter(Robotizer::GetDepthId(), depth);
    robotizer->SetParameter(Robotizer::GetCutoffId(), cutoff);
    robotizer->SetParameter(Robotizer::GetMixId(), mix);
    return robotizer;
}

TEST(RobotizerTest, CarrierAndMix)
{
    // Depth 0, no filter: the input times 0.5 + 0.5 sin at the carrier's truncated increment.
    EXPECT_EQ(vyr::dsp::LFOHelper::IncrementFor(1000.0f, 48000.0f), 89478488u);
    const std::vector<float> input = vyr::test::effects::Noise(2000, 5);
    for (const float mix : {0.0f, 0.5f, 1.0f})
    {
        EffectHarness harness(MakeRobotizer(0.0f, 0.0f, mix), vyr::ChannelLayout::Mono);
        const auto out = harness.RunMono(input, 32);
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            // The formula runs at exactly 1000 Hz, whose increment would be about 89478485.33,
            // while the carrier steps by 89478488. After 2000 samples the two differ by only about
            // a millionth of a cycle, so the tolerance below is hardly touched by this drift.
            const double gain =
                0.5 + 0.5 * std::sin(6.283185307179586 * 1000.0 * static_cast<double>(i) / 48000.0);
            // The mix is a linear crossfade from x to x times gain. With mix 0.5 and a gain of 0,
            // half the input remains; with mix 1 nothing does.
            const double expected = input[i] + mix * (input[i] * gain - input[i]);
            ASSERT_NEAR(out[i], expected, 2e-3) << "mix " << mix << " at " << i;
        }
    }
    // Depth and cutoff are both nonzero, so a carrier or high-pass that leaked into the dry signal
    // would break the exact comparison.
    EffectHarness dry(MakeRobotizer(1.0f, 0.7f, 0.0f), vyr::ChannelLayout::Mono);
    EXPECT_EQ(dry.RunMono(input, 32), input) << "Mix 0 passes the input unchanged";
}

TEST(RobotizerTest, FilterSides)
{
    // A steady level through the carrier at depth 0: the low-pass keeps the average (0.5), the high-pass
    // removes it.
    struct Case
    {
        float cutoff;
        double mean;
    };
    // The sign of the cutoff picks the side: zero leaves the filter out, negative is the low-pass,
    // positive the high-pass.
    const Case cases[] = {{0.0f, 0.5}, {-0.5f, 0.5}, {0.5f, 0.0}};
    for (const Case& c : cases)
    {
        EffectHarness harness(MakeRobotizer(0.0f, c.cutoff, 1.0f), vyr::ChannelLayout::Mono);
        // With an input of constant 1 the unfiltered output is the carrier gain itself, 0.5 + 0.5
        // sin, so its average is the 0.5 offset.
        const auto out = harness.RunMono(std::vector<float>(48000, 1.0f), 32);
        double sum = 0.0;
        // The first half is skipped to let the filter settle. The remaining 24000 samples hold 500
        // whole cycles of a 1000 Hz carrier, so the sine part sums to nearly zero.
        for (std::size_t i = 24000; i < out.size(); ++i)
            sum += out[i];
        EXPECT_NEAR(sum / 24000.0, c.mean, 0.01) << "cutoff " << c.cutoff;
    }
}

TEST(RobotizerTest, VoicesFilterWithTheirOwnMemory)
{
    // The cutoff must be negative here, because the checks below read the low-pass memory.
    auto robotizer = MakeRobotizer(0.0f, -0.5f, 1.0f);
    EffectHarness harness(robotizer, vyr::ChannelLayout::Mono);
    // Running a steady level first leaves a nonzero value in the live filter's memory; without it,
    // cleared and copied memory would look the same in the clone.
    harness.RunMono(std::vector<float>(256, 1.0f), 32);
    auto& live = harness.LiveState<RobotizerState>();
    vyr::MemoryPool pool(1 << 16);
    auto* voice = static_cast<RobotizerState*>(live.Clone(pool));
    ASSERT_NE(voice, nullptr);
    EXPECT_NE(&voice->filter, &live.filter);
    EXPECT_EQ(voice->filter.GetLowPass().y1[0], 0.0f) << "a voice starts with cleared memory";
    EXPECT_NE(live.filter.GetLowPass().y1[0], 0.0f);
    // The clone was built in the pool's memory, so its destructor is called by hand instead of
    // through delete, and while the pool still exists.
    voice->~RobotizerState();
}

TEST(RobotizerTest, OlderAttributeNames)
{
    // Speed, depth, FM and cutoff keep their numbers under the new ids, but WetMix is a
    // percentage: 50 becomes a mix of 0.5.
    auto old = vyr::test::effects::LoadFromXml(
        "Robotizer",
        "<Robotizer RobotizerSpeed=\"200\" RobotizerDepth=\"0.25\" RobotizerFM=\"4\" "
        "RobotizerCutOff=\"-0.5\" WetMix=\"50\"/>",
        vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(old->GetParameter<float>(Robotizer::GetFreqId()), 200.0f);
    EXPECT_FLOAT_EQ(old->GetParameter<float>(Robotizer::GetDepthId()), 0.25f);
    EXPECT_FLOAT_EQ(old->GetParameter<float>(Robotizer::GetFmId()), 4.0f);
    EXPECT_FLOAT_EQ(old->GetParameter<float>(Robotizer::GetCutoffId()), -0.5f);
    EXPECT_FLOAT_EQ(old->GetParameter<float>(Robotizer::GetMixId()), 0.5f);
    auto noMix = vyr::test::effects::LoadFromXml("Robotizer", "<Robotizer/>", vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(noMix->GetParameter<float>(Robotizer::GetMixId()), 1.0f) << "no WetMix: all wet";
}

/** The robotizer one sample at a time through the public pieces: the carrier read at its phase and the
    previous sample's offset, the offset from the modulator, each channel through its own filter memory. */
std::vector<std::vector<float>> RobotizeSampleBySample(const std::vector<std::vector<float>>& input,
                                                       float frequency, float modulation, float depth,
                                                       float cutoff, float mix)
{
    vyr::dsp::LFOHelper carrier;
    vyr::dsp::LFOHelper modulator;
    carrier.SetSampleRate(48000.0f);
    carrier.SetFrequency(frequency);
    modulator.SetSampleRate(48000.0f);
    modulator.SetFrequency(modulation);
    vyr::VyrFilterHelper filter;
    filter.Init(vyr::VyrFilterHelper::kMaxChannels);
    filter.SetSampleRate(48000.0f);
    filter.SetPosition(cutoff);
    // Phases are 32-bit, with 2^32 as one cycle. The modulator plus one spans 0 to 2, so
    // multiplying by depth times 2^31 gives offsets from zero up to depth cycles. At depth 0.5 and
    // a modulator value of 0 the offset is 2^30, a quarter cycle.
    const double scale = static_cast<double>(depth) * 2147483648.0;
    std::vector<std::vector<float>> out = input;
    for (std::size_t i = 0; i < input[0].size(); ++i)
    {
        // The carrier is read before its offset is renewed, so each offset takes effect one sample
        // later. Swapping these steps would shift the modulation by a sample and break the exact
        // comparison.
        const float gain = 0.5f * carrier.Value() + 0.5f;
        const float wobble = modulator.Value();
        // At depth 1 and a modulator value of 1 the product is 2^32, which does not fit 32 bits.
        // Going through the 64-bit type first makes it wrap to 0, a whole cycle, where a direct
        // conversion from double would be undefined.
        carrier.phaseOffset = static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(static_cast<double>(wobble + 1.0f) * scale));
        // Unsigned overflow wraps the phase at the end of a cycle, so no explicit reset is needed.
        carrier.phase += carrier.increment;
        modulator.phase += modulator.increment;
        // One gain serves every channel of a sample; only the filter memory, chosen by the channel
        // index, is separate.
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            const float x = input[c][i];
            const float wet = filter.ProcessSample(static_cast<std::int32_t>(c), x * gain);
            out[c][i] = x + mix * (wet - x);
        }
    }
    return out;
}

TEST(RobotizerTest, BlocksEqualTheSampleBySampleFormula)
{
    // Every layout the kernel treats apart (one channel, a pair, a pair and one more), each filter side and
    // none, full depth (offsets up to a whole cycle) and a fast carrier, in blocks that leave remainders.
    struct Case
    {
        vyr::ChannelLayout layout;
        float frequency;
        float depth;
        float cutoff;
        std::uint32_t block;
    };
    const Case cases[] = {
        {vyr::ChannelLayout::Stereo, 120.0f, 0.4f, -0.4f, 512},
        {vyr::ChannelLayout::Stereo, 2000.0f, 1.0f, 0.6f, 37},
        {vyr::ChannelLayout::Stereo, 333.0f, 0.0f, 0.0f, 5},
        {vyr::ChannelLayout::Mono, 900.0f, 1.0f, -0.9f, 61},
        {vyr::ChannelLayout::Lrc, 50.0f, 0.7f, 0.3f, 512},
        {vyr::ChannelLayout::Lrc, 1500.0f, 0.9f, 0.0f, 3},
    };
    // The AVX2 choice is static and would carry over into later tests. A failed ASSERT_EQ returns
    // from the test at once, so the switch back on sits in a destructor, which runs on that path
    // too.
    struct Avx2Again
    {
        ~Avx2Again() { Robotizer::SetAvx2(true); }
    } avx2Again;
    // AVX2's encoding (where the processor has it) and the baseline.
    for (const bool avx2 : {true, false})
    {
        // Set before the element and its harness are built, so a whole case runs under one choice.
        Robotizer::SetAvx2(avx2);
        for (const Case& c : cases)
        {
            vyr::RegisterEffectElementTypes();
            auto robotizer = MakeRobotizer(c.depth, c.cutoff, 0.8f);
            robotizer->SetParameter(Robotizer::GetFreqId(), c.frequency);
            robotizer->SetParameter(Robotizer::GetFmId(), 3.0f);
            EffectHarness harness(robotizer, c.layout);
            std::vector<std::vector<float>> input;
            // Each channel gets its own noise seed, so swapped channels or shared filter memory
            // would show up as a difference.
            for (int ch = 0; ch < harness.GetNumChannels(); ++ch)
                input.push_back(vyr::test::effects::Noise(3000, static_cast<std::uint32_t>(11 + ch)));
            const auto out = harness.Run(input, c.block);
            // The modulation of 3 Hz and the mix of 0.8 repeat the values set on the element above
            // and must change together with them.
            const auto expected = RobotizeSampleBySample(input, c.frequency, 3.0f, c.depth, c.cutoff, 0.8f);
            // The comparison has no tolerance: the kernel has to round as the reference does, so
            // reordering the arithmetic on either side can fail it.
            for (std::size_t ch = 0; ch < input.size(); ++ch)
                for (std::size_t i = 0; i < input[ch].size(); ++i)
                    ASSERT_EQ(out[ch][i], expected[ch][i])
                        << "channel " << ch << " sample " << i << ", case of " << c.frequency
                        << " Hz, blocks of " << c.block << ", AVX2 " << avx2;
        }
    }
}
} // namespace robotizer_test
