// The comb filter: the delay's whole and fractional parts, its floor and its bound to the line, the line's
// length, the note following, "Minus" and a feedback of 0, the loop gain below 1, the endless tail and its
// invalidation, the older tags both ways, bad values, channels beyond the prepared ones, and per-voice lines
// from the reserved voice arena.
#include "FilterTestSignals.h"

#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/CombFilter.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::CombFilter;
using vyr::CombFilterState;
using vyr::FilterParameters;
using vyr::test::effects::EffectHarness;

std::shared_ptr<CombFilter> MakeComb(std::int32_t mode, float freq, float q, float tracking = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto comb = std::make_shared<CombFilter>();
    comb->SetParameter(CombFilter::GetModeId(), mode);
    comb->SetParameter(FilterParameters::FreqId(), freq);
    comb->SetParameter(FilterParameters::QId(), q);
    comb->SetParameter(FilterParameters::KeyTrackingId(), tracking);
    return comb;
}

std::vector<float> Impulse(std::size_t length)
{
    std::vector<float> impulse(length, 0.0f);
    impulse[0] = 1.0f;
    return impulse;
}

TEST(CombFilterTest, TheDelayIsOnePeriodOfTheTrackedCutoffWithinTheLine)
{
    struct Case
    {
        float rate;
        float freq;
        float tracking;
        int note;
        std::int32_t whole;
        float fraction;
    };
    const Case cases[] = {
        {44100.0f, 441.0f, 0.0f, 60, 100, 0.0f}, {44100.0f, 1000.0f, 0.0f, 60, 44, 0.1f},
        {44100.0f, 20000.0f, 1.0f, 72, 2, 0.0f}, {48000.0f, 1000.0f, 1.0f, 72, 24, 0.0f},
        {48000.0f, 1000.0f, 1.0f, 48, 96, 0.0f}, {48000.0f, 261.63f, 0.5f, 60, 183, 0.4645f},
        {48000.0f, 20.0f, 1.0f, 0, 4094, 0.0f}, // 76,800 samples asked, the line's length less 2 given
    };
    for (const Case& c : cases)
    {
        auto comb = MakeComb(0, c.freq, 0.5f, c.tracking);
        EffectHarness harness(comb, vyr::ChannelLayout::Stereo, c.rate);
        if (c.note != 60)
            comb->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, c.note).event);
        harness.Run({std::vector<float>(8, 0.0f)});
        const auto& state = harness.LiveState<CombFilterState>();
        EXPECT_EQ(state.delayInt, c.whole) << c.freq << " Hz, note " << c.note;
        EXPECT_NEAR(state.delayFrac, c.fraction, 1e-3f) << c.freq << " Hz, note " << c.note;
    }
    EXPECT_EQ(CombFilter::LineLength(512, 48000.0f), 4096) << "2,400 + 512 + 1 rounded up";
    EXPECT_EQ(CombFilter::LineLength(32, 44100.0f), 4096);
    EXPECT_EQ(CombFilter::LineLength(512, 96000.0f), 8192);
    EffectHarness harness(MakeComb(0, 1000.0f, 0.5f), vyr::ChannelLayout::Stereo, 48000.0f);
    EXPECT_EQ(harness.LiveState<CombFilterState>().length, 4096);
}

TEST(CombFilterTest, PlusAndMinusFeedBackOnePeriodLater)
{
    struct Case
    {
        std::int32_t mode;
        float q;
        float echo;
    };
    for (const Case c : {Case{0, 0.5f, 0.5f}, Case{1, 0.5f, -0.5f}, Case{1, 0.0f, 0.0f}})
    {
        EffectHarness harness(MakeComb(c.mode, 441.0f, c.q), vyr::ChannelLayout::Stereo, 44100.0f);
        const std::vector<float> out = harness.Run({Impulse(400)})[0];
        EXPECT_FLOAT_EQ(out[0], 1.0f);
        EXPECT_FLOAT_EQ(out[100], c.echo) << "mode " << c.mode << ", q " << c.q;
        EXPECT_FLOAT_EQ(out[200], c.echo * c.echo);
        for (const std::size_t n : {1u, 50u, 99u, 101u, 150u})
            EXPECT_EQ(out[n], 0.0f) << n;
    }
    const std::vector<float> noise = vyr::test::effects::Noise(1024, 2, 0.5f);
    EffectHarness passing(MakeComb(1, 700.0f, 0.0f), vyr::ChannelLayout::Stereo, 48000.0f);
    EXPECT_EQ(passing.Run({noise})[1], noise) << "with q 0 the input passes unchanged";

    // The loop gain is worked out with the delay: a prepared comb takes a new mode and Q at its next block.
    auto changed = MakeComb(0, 441.0f, 0.5f);
    EffectHarness running(changed, vyr::ChannelLayout::Stereo, 44100.0f);
    running.RunSilence(256);
    changed->SetParameter(CombFilter::GetModeId(), std::int32_t{1});
    changed->SetParameter(FilterParameters::QId(), 0.25f);
    const std::vector<float> echoes = running.Run({Impulse(400)})[0];
    EXPECT_FLOAT_EQ(echoes[100], -0.25f);
    EXPECT_FLOAT_EQ(echoes[200], 0.0625f);

    // Fractional delays interpolate between the two samples around them.
    EffectHarness fractional(MakeComb(0, 1000.0f, 0.5f), vyr::ChannelLayout::Mono, 44100.0f);
    const std::vector<float> out = fractional.RunMono(Impulse(100));
    EXPECT_NEAR(out[44], 0.5f * 0.9f, 1e-5f);
    EXPECT_NEAR(out[45], 0.5f * 0.1f, 1e-5f);
}

/** The comb run one sample at a time over one full line: what the blocks must give, bit for bit. */
class ReferenceLine
{
  public:
    explicit ReferenceLine(std::int32_t length)
        : samples(static_cast<std::size_t>(length), 0.0f), mask(length - 1)
    {
    }
    float Step(float x, std::int32_t d, float frac, float g)
    {
        const float a = samples[static_cast<std::size_t>((w - d) & mask)];
        const float b = samples[static_cast<std::size_t>((w - d - 1) & mask)];
        const float y = ((b - a) * frac + a) * g + x;
        samples[static_cast<std::size_t>(w)] = y;
        w = (w + 1) & mask;
        return y;
    }

  private:
    std::vector<float> samples;
    std::int32_t mask;
    std::int32_t w = 0;
};

TEST(CombFilterTest, BlocksRunAsOneSampleAtATimeBitForBit)
{
    // The line is run in stretches four samples at a time: delays shorter and longer than a block, at the
    // floor and at the line's end, blocks that leave the write position anywhere, the read wrapping.
    constexpr float kRate = 48000.0f;
    for (const float delay : {2.0f, 3.25f, 5.5f, 31.0f, 127.75f, 128.0f, 129.5f, 1000.3f, 4093.0f, 4094.0f})
        for (const std::uint32_t block : {1u, 7u, 32u, 128u, 509u})
        {
            auto comb = MakeComb(0, kRate / delay, 0.9f);
            EffectHarness harness(comb, vyr::ChannelLayout::Stereo, kRate);
            const auto& state = harness.LiveState<CombFilterState>();
            const std::int32_t d = state.delayInt;
            const float frac = state.delayFrac;
            const float g = CombFilter::LoopGain(0.9f, 0);
            const std::vector<float> left = vyr::test::effects::Noise(9000, 3, 0.5f);
            const std::vector<float> right = vyr::test::effects::Noise(9000, 4, 0.5f);
            const std::vector<std::vector<float>> out = harness.Run({left, right}, block);
            for (std::size_t c = 0; c < 2; ++c)
            {
                ReferenceLine line(state.length);
                const std::vector<float>& x = c == 0 ? left : right;
                std::size_t mismatches = 0;
                for (std::size_t n = 0; n < x.size(); ++n)
                    mismatches += out[c][n] != line.Step(x[n], d, frac, g) ? 1u : 0u;
                EXPECT_EQ(mismatches, 0u) << "delay " << delay << ", block " << block << ", channel " << c;
            }
        }
}

TEST(CombFilterTest, ADelayThatMovesReadsEveryPastSampleBitForBit)
{
    // A delay that moves, shorter and longer, within a block and well beyond the line's latest blocks, reads
    // what one full line holds, sample for sample.
    constexpr float kRate = 48000.0f;
    constexpr std::uint32_t kBlock = 64;
    constexpr std::size_t kSegment = 1500; // samples at each delay
    const float delays[] = {100.0f, 3000.5f, 50.25f, 700.0f, 20.0f, 2500.0f, 300.75f, 4000.0f, 2.0f, 900.0f};
    auto comb = MakeComb(1, kRate / delays[0], 0.95f);
    EffectHarness harness(comb, vyr::ChannelLayout::Mono, kRate);
    const auto& state = harness.LiveState<CombFilterState>();
    const float g = CombFilter::LoopGain(0.95f, 1);
    const std::vector<float> x = vyr::test::effects::Noise(kSegment * std::size(delays), 5, 0.5f);
    ReferenceLine line(state.length);
    for (std::size_t s = 0; s < std::size(delays); ++s)
    {
        comb->SetParameter(FilterParameters::FreqId(), kRate / delays[s]);
        const std::vector<float> in(x.begin() + static_cast<std::ptrdiff_t>(s * kSegment),
                                    x.begin() + static_cast<std::ptrdiff_t>((s + 1) * kSegment));
        const std::vector<float> out = harness.Run({in}, kBlock)[0];
        const std::int32_t d = state.delayInt;
        const float frac = state.delayFrac;
        std::size_t mismatches = 0;
        for (std::size_t n = 0; n < in.size(); ++n)
            mismatches += out[n] != line.Step(in[n], d, frac, g) ? 1u : 0u;
        EXPECT_EQ(mismatches, 0u) << "delay " << delays[s] << " after " << (s > 0 ? delays[s - 1] : 0.0f);
    }
}

/** 1 / (1 - g ((1 - frac) z^-d + frac z^-(d+1))) in double precision, the delay from the rate and cutoff. */
double CombDb(std::int32_t mode, double fc, double q, double hertz)
{
    const double delay = vyr::test::filters::kRate / fc;
    const double whole = std::floor(delay);
    const double frac = delay - whole;
    const double g = mode == 0 ? q : -q;
    const std::complex<double> z1 = vyr::test::filters::UnitDelay(hertz);
    const std::complex<double> zd = std::pow(z1, whole);
    return vyr::test::filters::Db(1.0 / (1.0 - g * ((1.0 - frac) * zd + frac * zd * z1)));
}

TEST(CombFilterTest, MeasuredResponsesFollowTheComb)
{
    struct Case
    {
        std::int32_t mode;
        float freq;
        float q;
        float probe;
    };
    // Peaks at multiples of the cutoff for Plus, at its odd half multiples for Minus; an octave away and
    // between the peaks.
    const Case cases[] = {{0, 500.0f, 0.5f, 500.0f},  {0, 500.0f, 0.5f, 1000.0f}, {0, 500.0f, 0.5f, 750.0f},
                          {1, 500.0f, 0.5f, 750.0f},  {1, 500.0f, 0.5f, 500.0f},  {0, 700.0f, 0.4f, 700.0f},
                          {0, 700.0f, 0.4f, 1400.0f}, {1, 700.0f, 0.4f, 350.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(vyr::test::filters::MeasureDb(MakeComb(c.mode, c.freq, c.q), c.probe),
                    CombDb(c.mode, c.freq, c.q, c.probe), 0.1)
            << "mode " << c.mode << ", " << c.freq << " Hz, q " << c.q << ", probe " << c.probe;
    EXPECT_NEAR(CombDb(0, 500.0, 0.5, 500.0), 20.0 * std::log10(2.0), 1e-9) << "the peak of a whole delay";
}

TEST(CombFilterTest, TheLoopGainStaysBelowOne)
{
    // Q 1 with Plus would add an offset up once per period for ever; a minute of it stays bounded.
    EffectHarness harness(MakeComb(0, 1000.0f, 1.0f), vyr::ChannelLayout::Mono, 48000.0f);
    const std::vector<float> out = harness.RunMono(std::vector<float>(60 * 48000, 0.01f), 512);
    float peak = 0.0f;
    for (const float x : out)
    {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::abs(x));
    }
    EXPECT_LT(peak, 10.01f) << "0.01 / (1 - 0.999)";
    EXPECT_GT(peak, 9.0f) << "the feedback is still nearly whole";
    EXPECT_FLOAT_EQ(CombFilter::LoopGain(1.0f, 0), 0.999f);
    EXPECT_FLOAT_EQ(CombFilter::LoopGain(5.0f, 1), -0.999f);
    EXPECT_FLOAT_EQ(CombFilter::LoopGain(-0.5f, 0), 0.0f);
}

TEST(CombFilterTest, TheTailIsEndlessFromQ06AndFollowsAChangeOfQ)
{
    for (const float q : {0.0f, 0.59f, 0.6f, 0.9f, 1.0f})
    {
        auto comb = MakeComb(0, 500.0f, q);
        EffectHarness harness(comb, vyr::ChannelLayout::Stereo, 44100.0f);
        EXPECT_EQ(comb->GetTailLength(harness.Context()), q >= 0.6f ? -1 : 44100) << "q " << q;
    }
    auto comb = MakeComb(0, 500.0f, 0.3f);
    EffectHarness harness(comb, vyr::ChannelLayout::Stereo, 48000.0f);
    harness.Run({Impulse(64)});
    harness.RunSilence(3 * 48000);
    auto& state = harness.LiveState<CombFilterState>();
    const std::int32_t asleepAt = state.writeIndex;
    harness.RunSilence(512);
    EXPECT_EQ(state.writeIndex, asleepAt) << "asleep after its one-second tail";
    comb->SetParameter(FilterParameters::QId(), 0.8f);
    harness.RunSilence(512);
    EXPECT_NE(state.writeIndex, asleepAt) << "a change of Q asks for the tail again: now endless";
}

TEST(CombFilterTest, OlderTagsLoadAndSave)
{
    using vyr::test::filters::LoadFilter;
    using vyr::test::filters::SavedTag;
    constexpr int legacy = vyr::DocumentFormat::legacy;
    constexpr int current = vyr::DocumentFormat::current;
    struct Case
    {
        const char* xml;
        int format;
        std::int32_t mode;
        float freq;
        const char* legacyTag;
    };
    const Case cases[] = {
        {"<MinusCombFilter Name=\"a\" Freq=\"300\"/>", legacy, 1, 300.0f, "MinusCombFilter"},
        {"<PlusCombFilter Name=\"b\" Mode=\"1\"/>", legacy, 0, 20.0f, "PlusCombFilter"},
        {"<CombFilter Name=\"c\" Mode=\"1\" Freq=\"x\"/>", legacy, 1, 20.0f, "MinusCombFilter"},
        {"<CombFilter Name=\"d\" Mode=\"1\"/>", current, 1, 1000.0f, "MinusCombFilter"},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<vyr::Element> loaded = LoadFilter(c.xml, c.format);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetTypeName().Get(), vyr::String("CombFilter"));
        EXPECT_EQ(loaded->GetParameter<std::int32_t>(CombFilter::GetModeId()), c.mode) << c.xml;
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FilterParameters::FreqId()), c.freq) << c.xml;
        EXPECT_EQ(SavedTag(*loaded, true), c.legacyTag) << c.xml;
        EXPECT_EQ(SavedTag(*loaded, false), "CombFilter") << c.xml;
    }
}

TEST(CombFilterTest, BadValuesAndChannelsBeyondThePreparedOnes)
{
    for (const float bad : vyr::test::filters::BadValues())
        for (const std::int32_t mode : {0, 1})
        {
            EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeComb(mode, bad, 0.9f))) << "freq " << bad;
            EXPECT_TRUE(vyr::test::filters::RendersFinite(MakeComb(mode, 300.0f, bad))) << "q " << bad;
            auto comb = MakeComb(mode, 300.0f, 0.9f, bad);
            EXPECT_TRUE(vyr::test::filters::RendersFinite(comb)) << "tracking " << bad;
            EffectHarness harness(comb, vyr::ChannelLayout::Stereo, 48000.0f);
            const auto& state = harness.LiveState<CombFilterState>();
            EXPECT_GE(state.delayInt, 2);
            EXPECT_LE(state.delayInt, state.length - 2);
        }
    EffectHarness harness(MakeComb(0, 500.0f, 0.5f), vyr::ChannelLayout::Stereo, 48000.0f);
    harness.LiveState<CombFilterState>().lineCount = 1; // as if prepared for a mono bus
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    const auto out = harness.Run({input, input});
    EXPECT_NE(out[0], input);
    EXPECT_EQ(out[1], input);
    EXPECT_EQ(std::string(CombFilter::ModeToText(nullptr, 1).CStr()), "Minus");
    EXPECT_EQ(std::string(CombFilter::ModeToText(nullptr, 2).CStr()), "");
}

TEST(CombFilterTest, PerVoiceLinesComeFromTheReservedVoiceArena)
{
    using namespace vyr::test::effects;
    vyr::RegisterEffectElementTypes();
    vyr::VoiceContextPool::Instance().Reserve(4);
    EffectRig rig(Placement::PerVoice);
    rig.Insert(MakeComb(0, 261.63f, 0.5f, 1.0f));
    EXPECT_GE(vyr::VoiceContextPool::Instance().GetArenaBlockReserve(), 2 * 4096 * sizeof(float));
    for (int key = 60; key < 64; ++key)
        rig.SetSignal(key, Impulse(10));
    Rendering out(2);
    for (auto& channel : out)
        channel.reserve(4 * 512);
    const std::vector<vyr::Event> first = {NoteOnAt(0, 60).event};
    const std::vector<vyr::Event> more = {NoteOnAt(0, 61).event, NoteOnAt(100, 62).event,
                                          NoteOnAt(200, 63).event};
    {
        // From the very first note on: every voice's lines were reserved when the comb was prepared.
        vyr::test::ScopedAllocationCheck check;
        rig.RenderBlock(512, first, &out);
        rig.RenderBlock(512, more, &out);
    }
    EXPECT_EQ(rig.GetNumVoices(), 4u);
    EXPECT_GT(Peak(out[0], 180, 190), 0.1f) << "key 60's echo one period (183.5 samples) later";
}

TEST(CombFilterTest, AKeygroupChainEditedUnderItsLockWhileVoicesStartAndRender)
{
    // Combs enter and leave a playing keygroup's chain under its lock (each asking the voice pool for its
    // lines) while the audio thread starts voices that clone and prepare the chain's states and render them.
    using namespace vyr::test::effects;
    EffectRig rig(Placement::PerVoice);
    rig.SetLooping(true);
    for (int key = 60; key < 64; ++key)
        rig.SetSignal(key, Impulse(64));
    rig.Insert(MakeComb(0, 261.63f, 0.5f, 1.0f));
    vyr::Keygroup& keygroup = rig.GetKeygroup();
    RigRenderThread audio(rig, std::chrono::microseconds(0));
    // Each edit waits for a block after the last, so that blocks and edits interleave.
    const auto added = AlternateFrontInserts(keygroup, audio.GetBlocks(), 100,
                                             [](int round) -> std::shared_ptr<vyr::ProcessingElement>
                                             { return MakeComb(round % 4 == 0 ? 0 : 1, 440.0f, 0.3f); });
    audio.Stop();
    EXPECT_EQ(keygroup.GetNumInsertEffects(), 1u);
    EXPECT_TRUE(audio.AllFinite());
}
} // namespace
