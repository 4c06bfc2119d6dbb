// The bit crusher: the quantiser's cases, the hold phase kept across calls (new samples every 24 frames
// however the calls are cut), a reduced rate at or above the host rate, the mix, the legacy attributes and
// their bounds, out-of-range values, a filter of each state's own, and the tail.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Colour/BitCrusher.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::BitCrusher;
using vyr::BitCrusherState;
using vyr::test::effects::EffectHarness;

// Drive and Cutoff keep their defaults of 0, which the expected values in the tests below rely on.
std::shared_ptr<BitCrusher> MakeCrusher(float bits, float rate, float mix = 1.0f)
{
    vyr::RegisterEffectElementTypes();
    auto crusher = std::make_shared<BitCrusher>();
    crusher->SetParameter(BitCrusher::GetBitSizeId(), bits);
    crusher->SetParameter(BitCrusher::GetEffectiveSampleRateId(), rate);
    crusher->SetParameter(BitCrusher::GetMixId(), mix);
    return crusher;
}

TEST(BitCrusherTest, QuantiserCases)
{
    struct Case
    {
        float bits;
        float input;
        float output;
    };
    // n = floor(s L), one more when s L is negative; q = 2 n / L; with Drive 0 the curve halves it.
    const float step24 = std::ldexp(1.0f, -24);
    // With 1 bit L is 2. Input 0.6 gives floor(1.2) = 1, so q = 1, halved to 0.5. Input -0.6 gives
    // floor(-1.2) = -2, one more is -1, hence -0.5. Input -0.5 gives floor(-1) = -1, one more is
    // 0, so a negative input lying exactly on a step moves one step towards zero. The bit count
    // may be fractional: for 2.5 bits L is about 5.66, and 0.7 gives 3 / 5.66, about 0.53.
    const Case cases[] = {{1.0f, 0.3f, 0.0f},
                          {1.0f, 0.6f, 0.5f},
                          {1.0f, -0.6f, -0.5f},
                          {1.0f, -0.5f, 0.0f},
                          {24.0f, 0.3f, std::floor(0.3f / step24) * step24},
                          {24.0f, -0.3f, (std::floor(-0.3f / step24) + 1.0f) * step24},
                          {2.5f, 0.7f, std::floor(0.7f * std::pow(2.0f, 2.5f)) / std::pow(2.0f, 2.5f)}};
    for (const Case& c : cases)
    {
        // The reduced rate equals the host rate, so no frame is held and only the quantiser shapes
        // the output.
        EffectHarness harness(MakeCrusher(c.bits, 48000.0f), vyr::ChannelLayout::Mono, 48000.0f);
        const std::vector<float> out = harness.RunMono(std::vector<float>(16, c.input), 16);
        EXPECT_FLOAT_EQ(out[5], c.output) << c.bits << " bits, " << c.input;
    }
    // Mix 0: the input exactly, whatever else.
    auto dry = MakeCrusher(3.0f, 2000.0f, 0.0f);
    // Drive, cutoff, bit size and rate are all set to values that would change the sound, so any
    // leak of the wet path shows. The comparison is exact, without a tolerance.
    dry->SetParameter(BitCrusher::GetDriveId(), 1.0f);
    dry->SetParameter(BitCrusher::GetCutoffId(), -0.7f);
    EffectHarness harness(dry, vyr::ChannelLayout::Mono, 48000.0f);
    const std::vector<float> input = vyr::test::effects::Noise(1000, 3);
    EXPECT_EQ(harness.RunMono(input, 64), input);
}

TEST(BitCrusherTest, TheHoldPhaseRunsOnAcrossCalls)
{
    // 2000 Hz at 48 kHz: a new sample every 24 frames, also in calls of 32, 7 or 1 frames.
    std::vector<float> ramp(480);
    // The ramp rises at each frame, so a held output value tells which input frame it was taken
    // from.
    for (std::size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = 0.001f * static_cast<float>(n + 1);
    for (std::uint32_t block : {480u, 32u, 7u, 1u})
    {
        // A new harness for each block size, so every run starts with the hold phase at its
        // beginning.
        EffectHarness harness(MakeCrusher(24.0f, 2000.0f), vyr::ChannelLayout::Mono, 48000.0f);
        const std::vector<float> out = harness.RunMono(ramp, block);
        for (std::size_t n = 0; n < out.size(); ++n)
        {
            // Integer division finds the frame where the current hold began: n = 50 gives 48. With
            // calls of 32, the second call starts at frame 32, 8 frames into the hold begun at 24.
            // A phase restarted at each call would sample there instead.
            const std::size_t taken = n / 24 * 24;
            const float step = std::ldexp(1.0f, -24);
            ASSERT_FLOAT_EQ(out[n], std::floor(ramp[taken] / step) * step)
                << "blocks of " << block << ", " << n;
        }
    }
    // At or above the host rate every frame is a new sample.
    EffectHarness fast(MakeCrusher(24.0f, 48000.0f), vyr::ChannelLayout::Mono, 48000.0f);
    const std::vector<float> out = fast.RunMono(ramp, 7);
    // Strictly rising output means no frame was held: a single repeated value fails.
    for (std::size_t n = 1; n < out.size(); ++n)
        ASSERT_GT(out[n], out[n - 1]) << n;
}

TEST(BitCrusherTest, LegacyAttributesAndTheirBounds)
{
    struct Case
    {
        const char* attributes;
        int format;
        float mix;
        float cutoff;
        float rate;
    };
    // WetMix is a percentage: 50 becomes 0.5, and 500 would be 5, held at 1. A rate of 0 is raised
    // to the lowest allowed, 2000. An attribute that is absent leaves the default. The current
    // format reads Mix as a plain fraction and ignores all three older names, which is why the
    // last case expects the default cutoff and rate.
    const Case cases[] = {
        {"WetMix=\"50\"", vyr::DocumentFormat::legacy, 0.5f, 0.0f, 22050.0f},
        {"", vyr::DocumentFormat::legacy, 1.0f, 0.0f, 22050.0f},
        {"CutOff=\"-0.25\" EffectSampleRate=\"8000\"", vyr::DocumentFormat::legacy, 1.0f, -0.25f, 8000.0f},
        // Outside -1..1 a cutoff would index past the cutoff table: it is held at the end.
        {"CutOff=\"7\"", vyr::DocumentFormat::legacy, 1.0f, 1.0f, 22050.0f},
        {"EffectSampleRate=\"0\" WetMix=\"500\"", vyr::DocumentFormat::legacy, 1.0f, 0.0f, 2000.0f},
        {"Mix=\"0.2\" WetMix=\"50\" CutOff=\"0.5\" EffectSampleRate=\"8000\"", vyr::DocumentFormat::current,
         0.2f, 0.0f, 22050.0f}};
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument document;
        document.Parse((std::string("<BitCrusher ") + c.attributes + "/>").c_str());
        std::shared_ptr<vyr::Element> made =
            vyr::ElementFactory::Instance().Create(vyr::String("BitCrusher"));
        ASSERT_NE(made, nullptr);
        // The element is loaded through its base type with the format passed in, so the choice
        // between older and current names is made by LoadState alone.
        made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, c.format);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(BitCrusher::GetMixId()), c.mix) << c.attributes;
        EXPECT_FLOAT_EQ(made->GetParameter<float>(BitCrusher::GetCutoffId()), c.cutoff) << c.attributes;
        EXPECT_FLOAT_EQ(made->GetParameter<float>(BitCrusher::GetEffectiveSampleRateId()), c.rate)
            << c.attributes;
    }
}

TEST(BitCrusherTest, OutOfRangeValuesStayFinite)
{
    // Each case disturbs one parameter of an otherwise ordinary crusher, so a failure points at a
    // single value. The message prints that parameter's id and value.
    const std::pair<vyr::ParameterId, float> cases[] = {
        {BitCrusher::GetEffectiveSampleRateId(), 0.0f},
        {BitCrusher::GetEffectiveSampleRateId(), -10.0f},
        {BitCrusher::GetBitSizeId(), 100.0f},
        {BitCrusher::GetBitSizeId(), -5.0f},
        {BitCrusher::GetDriveId(), 1.0f / 0.95f},
        {BitCrusher::GetDriveId(), 3.0f},
        {BitCrusher::GetMixId(), std::numeric_limits<float>::quiet_NaN()}};
    for (const auto& [id, value] : cases)
    {
        auto crusher = MakeCrusher(8.0f, 8000.0f);
        crusher->SetParameter(id, value);
        EffectHarness harness(crusher, vyr::ChannelLayout::Stereo, 48000.0f);
        // Blocks of 64 over 2000 samples give a state that grows without bound time to show
        // itself.
        for (const auto& channel : harness.Run({vyr::test::effects::Noise(2000, 4)}, 64))
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x)) << id << " = " << value;
    }
}

TEST(BitCrusherTest, EveryStateHasAFilterOfItsOwnAndTheTailIsTenMilliseconds)
{
    auto crusher = MakeCrusher(12.0f, 48000.0f);
    crusher->SetParameter(BitCrusher::GetCutoffId(), -0.5f);
    EffectHarness harness(crusher, vyr::ChannelLayout::Mono, 44100.0f);
    // Ten milliseconds at the harness's 44100 Hz are 441 samples.
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), 441);
    // Declared before the clones because it holds their memory, and so must outlive them.
    vyr::MemoryPool pool(1 << 16);
    auto* a = static_cast<BitCrusherState*>(crusher->GetPrototypeState()->Clone(pool));
    auto* b = static_cast<BitCrusherState*>(crusher->GetPrototypeState()->Clone(pool));
    // Both clones are prepared alike, so the only difference between them is the sample that `a`
    // receives below.
    a->Prepare(512, 44100.0f);
    b->Prepare(512, 44100.0f);
    // One voice's loud history leaves the other's untouched.
    a->filter.ProcessSample(0, 1.0f);
    EXPECT_EQ(b->filter.GetLowPass().y1[0], 0.0f);
    // Shows that the sample did reach the low-pass memory of `a`; otherwise the check on `b` would
    // pass without proving anything.
    EXPECT_NE(a->filter.GetLowPass().y1[0], 0.0f);
    // The clones live in the pool's memory, so they are ended through the pool's own Destroy and
    // not with delete.
    vyr::MemoryPool::Destroy(a);
    vyr::MemoryPool::Destroy(b);
}
} // namespace
