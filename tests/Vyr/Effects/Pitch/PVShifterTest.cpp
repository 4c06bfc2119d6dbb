// The phase vocoder: the grain overlapper's timing and speeds, the frame processor's windows, weights and
// phase modes, the shifter's exact dry path, grain placement, framing and pool; then PVShifterFX's values and
// mix.
#include "PitchSignals.h"
#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"
#include "support/SignalMeasures.h"

#include "Vyr/DSP/PhaseVocoder/PVShifter.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Pitch/PVShifterFX.h"
#include "Vyr/Engine/Elements/ElementTypeInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace pv_shifter_test
{
using vyr::PVShifterFX;
using vyr::PVShifterFXState;
using vyr::dsp::GrainOverlapper;
using vyr::dsp::PVFrameProcessor;
using vyr::dsp::PVPhaseMode;
using vyr::dsp::PVShifter;
using vyr::test::effects::EffectHarness;
using vyr::test::pitch::Sine;

// Holds a GrainOverlapper together with the memory its buffers are carved from. The memory is
// declared first, so it is allocated before the constructor body hands it out and destroyed after
// the overlapper.
struct Overlapper
{
    explicit Overlapper(std::size_t maxLength) : memory(GrainOverlapper::FloatsFor(1, maxLength) + 64)
    {
        vyr::dsp::FloatCarver carver(memory.data());
        grains.Init(1, maxLength, carver);
    }
    std::vector<float> Play(std::uint32_t n)
    {
        // The row starts at 7 so that a sample Process fails to write, or adds to instead of
        // overwriting, shows up in tests that expect zeros.
        std::vector<float> out(n, 7.0f);
        float* row = out.data();
        grains.Process(&row, 1, n);
        return out;
    }
    std::vector<float> memory;
    GrainOverlapper grains;
};

TEST(GrainOverlapperTest, DelaysAndSpeeds)
{
    const std::vector<float> grain = vyr::test::effects::Noise(1000, 3);
    const float* source = grain.data();
    {
        Overlapper o(1000);
        // At a step of 1 the grain is copied as it is: with a delay of 30 it fills outputs 30 to
        // 1029, and both sides of it stay zero.
        ASSERT_TRUE(o.grains.AddGrain(&source, 1000, 30, 1.0));
        const auto out = o.Play(1100);
        for (std::size_t i = 0; i < 1100; ++i)
            ASSERT_EQ(out[i], i >= 30 && i < 1030 ? grain[i - 30] : 0.0f) << i;
        EXPECT_EQ(o.grains.GetActiveCount(), 0u) << "recycled at the end of the block";
    }
    struct Case
    {
        double step;
        std::size_t produced;
    };
    // The step is the reading speed, so a grain of 1000 samples lasts 1000 / step outputs: 500 at
    // double speed and 2000 at half.
    for (const Case c : {Case{2.0, 500}, Case{0.5, 2000}})
    {
        Overlapper o(1000);
        o.grains.AddGrain(&source, 1000, 0, c.step);
        const auto out = o.Play(2100);
        EXPECT_NE(out[c.produced - 1], 0.0f) << c.step;
        EXPECT_EQ(out[c.produced], 0.0f) << c.step;
        // At half speed output 1999 reads position 999.5, midway between the last sample and the
        // zero after it, which gives half of grain[999]. At double speed output 250 falls exactly
        // on sample 500.
        if (c.step == 0.5)
            EXPECT_FLOAT_EQ(out[1999], 0.5f * grain[999]) << "the last sample fades towards zero";
        else
            EXPECT_FLOAT_EQ(out[250], grain[500]);
    }
    // A delay longer than the block: silent there, the delay counts on.
    Overlapper late(1000);
    late.grains.AddGrain(&source, 1000, 700, 1.0);
    // The block uses up 512 of the 700 samples of delay. The remaining 188 place the grain's start
    // at index 188 of the next block.
    const auto first = late.Play(512);
    EXPECT_EQ(*std::max_element(first.begin(), first.end()), 0.0f);
    EXPECT_EQ(late.grains.GetActiveVoice(0).delay, 188u);
    EXPECT_EQ(late.Play(512)[188], grain[0]);
}

TEST(GrainOverlapperTest, PoolIsLastInFirstOutAndBounded)
{
    std::vector<float> grain(100, 1.0f);
    const float* source = grain.data();
    Overlapper o(100);
    ASSERT_TRUE(o.grains.AddGrain(&source, 50, 0, 1.0));
    ASSERT_TRUE(o.grains.AddGrain(&source, 100, 0, 1.0));
    // The buffer's address identifies the voice, as a position in the active list can pass to
    // another voice once a grain ends.
    const float* firstSamples = o.grains.GetActiveVoice(0).samples;
    // 60 samples finish the grain of 50 and leave 40 of the grain of 100 to play, so exactly one
    // voice returns to the pool.
    o.Play(60);
    ASSERT_EQ(o.grains.GetActiveCount(), 1u) << "the short grain ended in the block";
    ASSERT_TRUE(o.grains.AddGrain(&source, 10, 0, 1.0));
    EXPECT_EQ(o.grains.GetActiveVoice(1).samples, firstSamples) << "the voice freed last is taken first";
    // Two voices are active at this point, so the count starts at 2 and stops when the pool is
    // full. Nothing is played in between, so no voice is freed.
    for (std::size_t k = 2; k < GrainOverlapper::kVoices; ++k)
        ASSERT_TRUE(o.grains.AddGrain(&source, 10, 0, 1.0));
    EXPECT_FALSE(o.grains.AddGrain(&source, 10, 0, 1.0)) << "a full pool drops the grain";
    // The source holds just 100 samples, so a grain of 101 has to be refused before anything is
    // read from it.
    EXPECT_FALSE(Overlapper(100).grains.AddGrain(&source, 101, 0, 1.0)) << "longer than prepared";
}

// Holds a frame processor together with its memory. The bypass flag is set before Prepare and also
// passed to FloatsFor, so that the memory is sized for the same mode. The plans are loaded before
// Prepare as well.
struct Processor
{
    Processor(std::size_t channels, std::size_t maxFrame, bool bypass)
    {
        processor.bypass = bypass;
        processor.LoadPlans();
        memory.resize(PVFrameProcessor::FloatsFor(channels, maxFrame, bypass) + 64);
        vyr::dsp::FloatCarver carver(memory.data());
        processor.Prepare(channels, maxFrame, carver);
    }
    std::vector<float> memory;
    PVFrameProcessor processor;
};

TEST(PVFrameProcessorTest, BypassedFramesOverlapAddToTheInput)
{
    const std::uint32_t n = 400, hop = 100;
    Processor p(1, n, true);
    // Windows follow a change of the frame and the ratio, and come back with them.
    p.processor.Configure(n / 2, hop / 2, PVPhaseMode::Accurate, 1.0f);
    p.processor.Configure(n, hop, PVPhaseMode::Accurate, 2.0f);
    p.processor.Configure(n, hop, PVPhaseMode::Accurate, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(6.283185307179586 * static_cast<double>(i) / n);
        // At a hop of a quarter frame four squared Hann windows overlap, and they add up to 4 x
        // 3/8 = 1.5. Windowing once before and once after with w / 1.5 therefore restores the
        // input at its own level.
        EXPECT_NEAR(p.processor.GetSynthesisWindow()[i], w / 1.5, 1e-6) << "w / 1.5 at 4 x overlap, " << i;
    }
    const std::vector<float> input = vyr::test::effects::Noise(4000, 8);
    std::vector<double> sum(4000, 0.0);
    for (std::size_t start = 0; start + n <= input.size(); start += hop)
    {
        const float* frame = input.data() + start;
        p.processor.ProcessFrame(&frame);
        for (std::size_t i = 0; i < n; ++i)
            sum[start + i] += p.processor.GetOutput(0)[i];
    }
    // The first and last n samples are left out, as fewer than four frames cover positions near
    // the ends and the sum falls short there.
    for (std::size_t i = n; i + n < input.size(); ++i)
        ASSERT_NEAR(sum[i], input[i], 1e-5) << i;
}

TEST(PVFrameProcessorTest, SynthesisWindowNormalisesTheOverlapAtTheSynthesisHop)
{
    const std::uint32_t n = 880, hop = 220;
    for (const float ratio : {0.5f, 0.7937f, 1.5f, 2.0f})
    {
        Processor p(1, n, false);
        p.processor.Configure(n, hop, PVPhaseMode::Accurate, ratio);
        // The synthesis hop is taken as a float and is not rounded to whole samples: 220 x 0.7937
        // is about 174.6.
        const double h = static_cast<double>(static_cast<float>(hop) * ratio);
        // This many hops reach across a whole frame, so the sum takes in every neighbour that can
        // overlap sample i. At a ratio of 0.5 it is 880 / 110 = 8.
        const auto reach = static_cast<int>(std::ceil(n / h));
        for (std::size_t i = 0; i < n; ++i)
        {
            const auto hann = [](double x) { return 0.5 - 0.5 * std::cos(6.283185307179586 * x); };
            double sum = 0.0;
            for (int k = -reach; k <= reach; ++k)
            {
                // Clamping puts a position outside the neighbour's frame on the window's edge,
                // where the Hann value is zero, so such a frame adds nothing.
                const double value = hann(std::clamp((static_cast<double>(i) - k * h) / n, 0.0, 1.0));
                sum += value * value;
            }
            // The divisor is worked out for each sample, not once for the window: at ratio 2 the
            // hop is half a frame and the squared windows no longer add up to a constant.
            ASSERT_NEAR(p.processor.GetSynthesisWindow()[i], hann(static_cast<double>(i) / n) / sum, 1e-6)
                << ratio << " at " << i;
        }
    }
}

TEST(PVFrameProcessorTest, FirstFrameOnlyAnalysesAndWeightsGuardNyquist)
{
    const std::uint32_t n = 512, hop = 128;
    Processor plain(1, n, true);
    // The first frame has no earlier phases to advance from. Its output must therefore match the
    // bypassed processor, which does no phase processing, even at a ratio of 2.
    Processor vocoder(1, n, false);
    plain.processor.Configure(n, hop, PVPhaseMode::Classic, 2.0f);
    vocoder.processor.Configure(n, hop, PVPhaseMode::Classic, 2.0f);
    const std::vector<float> input = vyr::test::effects::Noise(n, 2);
    const float* frame = input.data();
    plain.processor.ProcessFrame(&frame);
    vocoder.processor.ProcessFrame(&frame);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_NEAR(vocoder.processor.GetOutput(0)[i], plain.processor.GetOutput(0)[i], 1e-5f) << i;
    // r = 2: bin 0 keeps its value and bin (F/2)/2 = 128 is the half-power point.
    const float* weights = vocoder.processor.GetWeights();
    // The weights come in pairs, one for the real and one for the imaginary part of a bin, so bin
    // k starts at index 2k. At ratio 2, bin 128 moves up to bin 256, which is Nyquist for 512
    // points.
    EXPECT_EQ(weights[0], 1.0f);
    EXPECT_NEAR(weights[2 * 128], 1.0f / std::sqrt(2.0f), 1e-6f);
    EXPECT_EQ(weights[2 * 128], weights[2 * 128 + 1]);
    // The pointer taken above stays good over this call: Configure rewrites the weights in place.
    vocoder.processor.Configure(n, hop, PVPhaseMode::Classic, 0.5f);
    EXPECT_EQ(weights[2 * 256], 1.0f) << "no weighting at r <= 1";
}

TEST(PVFrameProcessorTest, PhaseModes)
{
    {
        PVFrameProcessor fresh;
        // A new processor draws from a fixed seed, so random phases are repeatable from run to
        // run. It needs no Prepare for this.
        EXPECT_FLOAT_EQ(fresh.DrawPhase(), -2.2903657f) << "the first draw of the generator seeded 5489";
    }
    // Classic: a sinusoid at the centre of bin 16 advances its synthesis phase by r hop w_k per frame.
    const std::uint32_t n = 512, hop = 128;
    const float ratio = 1.5f;
    Processor p(1, n, false);
    p.processor.Configure(n, hop, PVPhaseMode::Classic, ratio);
    // Bin 16 of 512 is 16 cycles per frame, or 0.19635 radians a sample.
    const double omega = 16.0 * 6.283185307179586 / 512.0;
    std::vector<float> tone(4 * n);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(std::cos(omega * static_cast<double>(i)));
    std::vector<float> phases;
    for (std::size_t start = 0; start < 4 * hop; start += hop)
    {
        const float* frame = tone.data() + start;
        p.processor.ProcessFrame(&frame);
        phases.push_back(p.processor.GetSynthesisPhases(0)[16]);
    }
    // The comparison starts at the second frame, as the first just analyses. The expected step is
    // 1.5 x 128 x 0.19635 = 37.7 radians, six full turns, so the synthesis phase has to accumulate
    // without being wrapped.
    for (std::size_t k = 1; k + 1 < phases.size(); ++k)
        EXPECT_NEAR(phases[k + 1] - phases[k], ratio * hop * omega, 1e-3) << k;

    // Accurate after a silent frame: every bin drawn at random, in order.
    Processor accurate(1, n, false);
    accurate.processor.Configure(n, hop, PVPhaseMode::Accurate, 1.0f);
    std::vector<float> silence(n, 0.0f);
    const float* quiet = silence.data();
    const float* loud = tone.data();
    accurate.processor.ProcessFrame(&quiet);
    accurate.processor.ProcessFrame(&loud);
    // The twin's generator starts from the same seed. The sequences agree only if the first
    // processor made no draw before the loud frame and then made one per bin, in rising order.
    PVFrameProcessor twin;
    // A real transform of 512 points has 512 / 2 + 1 = 257 bins.
    for (std::size_t k = 0; k < 257; ++k)
        ASSERT_EQ(accurate.processor.GetSynthesisPhases(0)[k], twin.DrawPhase()) << k;
}

// Holds a PVShifter together with the memory it is prepared in. The plans are loaded before
// Prepare, and a test must still call Setup before it runs a signal.
struct Shifter
{
    Shifter(std::size_t channels, std::size_t maxFrame) : memory(PVShifter::FloatsFor(channels, maxFrame))
    {
        shifter.LoadPlans();
        shifter.Prepare(channels, maxFrame, memory.data());
    }
    // Processes one channel in place, in blocks of the given length. The last block is shortened
    // to what is left of the signal.
    void Run(std::vector<float>& signal, std::size_t block)
    {
        for (std::size_t i = 0; i < signal.size(); i += block)
        {
            float* row = signal.data() + i;
            shifter.Process(&row, 1, std::min(block, signal.size() - i));
        }
    }
    std::vector<float> memory;
    PVShifter shifter;
};

TEST(PVShifterTest, DryPathIsTheInputOneFrameAndASampleLate)
{
    for (const float semitones : {0.0f, 7.0f, 12.0f})
    {
        Shifter s(1, 5292);
        // The frame is 1764 samples, a third of the prepared maximum. The delay follows the frame
        // in use and not the maximum: 1764 + 1 = 1765, whatever the transposition.
        s.shifter.Setup(PVPhaseMode::Accurate, 1764.0f, semitones);
        s.shifter.SetDryGain(1.0f);
        s.shifter.SetWetGain(0.0f);
        const std::vector<float> input = vyr::test::effects::Noise(20000, 6);
        std::vector<float> out = input;
        s.Run(out, 300);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], i >= 1765 ? input[i - 1765] : 0.0f, 2e-5f) << semitones << " at " << i;
    }
}

TEST(PVShifterTest, GrainPlacement)
{
    struct Case
    {
        float semitones;
        std::uint32_t dryDelay;
        std::uint32_t wetDelay;
        double step;
    };
    // 40 ms at 44.1 kHz: N = 1764, hop 441.
    const Case cases[] = {{0.0f, 0, 0, 1.0}, {12.0f, 0, 441, 2.0}, {-12.0f, 882, 0, 0.5}};
    // The wet grain lasts frame / step samples, and the shorter grain of the pair is delayed so
    // that their centres coincide. An octave up it lasts 882, and (1764 - 882) / 2 = 441 is the
    // wet delay. An octave down it lasts 3528, and the dry grain waits (3528 - 1764) / 2 = 882.
    for (const Case& c : cases)
    {
        Shifter s(1, 5292);
        s.shifter.Setup(PVPhaseMode::Accurate, 1764.0f, c.semitones);
        EXPECT_EQ(s.shifter.GetHop(), 441u);
        EXPECT_EQ(s.shifter.GetFrameLength(), 1764u);
        std::vector<float> one(1, 0.0f);
        s.Run(one, 1);
        const GrainOverlapper& grains = s.shifter.GetGrains();
        // A frame adds two grains, the dry one first and the wet one second. The first frame is
        // due at sample 0, so one sample is enough to start it.
        ASSERT_EQ(grains.GetActiveCount(), 2u) << c.semitones;
        // After a block of one sample a waiting grain has one sample less to wait; one without a delay has
        // played its first.
        const auto waited = [](const GrainOverlapper::Voice& voice, std::uint32_t delay)
        {
            EXPECT_EQ(voice.delay, delay > 0 ? delay - 1 : 0);
            EXPECT_EQ(voice.produced, delay > 0 ? 0u : 1u);
        };
        waited(grains.GetActiveVoice(0), c.dryDelay);
        waited(grains.GetActiveVoice(1), c.wetDelay);
        EXPECT_EQ(grains.GetActiveVoice(1).step, c.step) << c.semitones;
    }
    // GrainSize 20 ms at 44.1 kHz: 882 samples, a hop of 220, a frame of 880.
    Shifter small(1, 5292);
    small.shifter.Setup(PVPhaseMode::Accurate, 882.0f, 0.0f);
    // 882 / 4 = 220.5 is cut to 220, and the frame is then four hops, so 880 and not 882. The
    // transform takes the next power of two, 1024.
    EXPECT_EQ(small.shifter.GetHop(), 220u);
    EXPECT_EQ(small.shifter.GetFrameLength(), 880u);
    EXPECT_FLOAT_EQ(small.shifter.GetWetProcessor().GetFftSize(), 1024.0f);
}

TEST(PVShifterTest, FramesFollowTheHopAcrossShortBlocks)
{
    Shifter s(1, 5292);
    s.shifter.Setup(PVPhaseMode::Classic, 1764.0f, 0.0f);
    std::vector<float> block(100, 0.25f);
    std::size_t frames = 0;
    std::size_t previous = 0;
    for (std::size_t k = 0; k < 9; ++k)
    {
        float* row = block.data();
        // Processing is in place and the block is not refilled, so later input is earlier output.
        // That does not matter here, as frames are started by the count of samples and not by
        // their content.
        s.shifter.Process(&row, 1, block.size());
        // A rise in the active count marks a new frame. This works because the grains last 1764
        // samples at 0 semitones, and the nine blocks are 900 samples in all, so none of them ends
        // meanwhile.
        const std::size_t active = s.shifter.GetGrains().GetActiveCount();
        // Frames at offsets 0, 441 and 882 lie in blocks 0, 4 and 8.
        if (active > previous)
        {
            EXPECT_TRUE(k == 0 || k == 4 || k == 8) << k;
            ++frames;
        }
        previous = active;
    }
    EXPECT_EQ(frames, 3u);
    float* row = block.data();
    s.shifter.Process(&row, 1, 0);
    EXPECT_EQ(block[0], 0.0f) << "an empty block writes nothing";
}

TEST(PVShifterTest, LongHostBlocksLoseNoGrains)
{
    // An octave down with 40 ms frames needs 34 grains in flight over one 4,096-sample block; cut at frame
    // boundaries the pool of 32 keeps up, so one long block sounds as short ones do.
    const std::vector<float> input = Sine(330.0, 30000, 44100.0);
    std::vector<float> longBlocks = input;
    std::vector<float> shortBlocks = input;
    Shifter a(1, 5292);
    Shifter b(1, 5292);
    for (PVShifter* s : {&a.shifter, &b.shifter})
        s->Setup(PVPhaseMode::Accurate, 1764.0f, -12.0f);
    a.Run(longBlocks, 4096);
    b.Run(shortBlocks, 64);
    // The match is exact: the host's block length must affect neither where a frame starts nor the
    // order in which grains are added up.
    EXPECT_EQ(longBlocks, shortBlocks);
}

TEST(PVShifterTest, SetupAndProcessNeverAllocate)
{
    // Accurate's heap and every FFT size up to the prepared frame are reserved at Prepare.
    Shifter s(2, 5760);
    // The signals, like the shifter, are made before the check begins, so their own allocations
    // are not counted.
    std::vector<float> left = vyr::test::effects::Noise(4096, 1);
    std::vector<float> right = vyr::test::effects::Noise(4096, 2);
    float* rows[] = {left.data(), right.data()};
    vyr::test::ScopedAllocationCheck check;
    // The frame grows from 960 to 4800 and shrinks again to 1920, so changes in both directions
    // are covered. They all stay below the 5760 prepared for.
    for (const float size : {960.0f, 4800.0f, 1920.0f})
        for (const PVPhaseMode mode : {PVPhaseMode::Accurate, PVPhaseMode::Classic, PVPhaseMode::Random})
        {
            s.shifter.Setup(mode, size, 5.0f);
            s.shifter.Process(rows, 2, 4096);
        }
}

std::shared_ptr<PVShifterFX> MakePV(float detune, float mix)
{
    vyr::RegisterEffectElementTypes();
    // The effect is made by its type record's creator and not by its constructor, so every test
    // using this helper also exercises that path. The unchecked cast below relies on the creator
    // returning a PVShifterFX.
    auto made = PVShifterFX::GetTypeRecord().GetCreator()(vyr::String("PVShifterFX"));
    auto effect = std::static_pointer_cast<PVShifterFX>(made);
    effect->SetParameter(PVShifterFX::GetDetuneId(), detune);
    effect->SetParameter(PVShifterFX::GetMixId(), mix);
    return effect;
}

TEST(PVShifterFXTest, RecordAndValues)
{
    vyr::RegisterEffectElementTypes();
    const vyr::ElementTypeInfo& record = PVShifterFX::GetTypeRecord();
    EXPECT_EQ(record.GetTypeName(), vyr::String("PVShifterFX"));
    EXPECT_EQ(record.GetKind(), vyr::ElementKind::Effect);
    EXPECT_EQ(record.GetCategory(), static_cast<std::int32_t>(vyr::EffectCategory::Pitch));
    const auto effect = MakePV(0.0f, 1.0f);
    EXPECT_EQ(effect->GetDisplayType(), vyr::String("PVShifter"));

    struct Case
    {
        float detune;
        float fine;
        bool quantize;
        float semitones;
    };
    // Fine tune is in cents, and the sum is held within 12 semitones either way: -12 - 1 = -13
    // stays at -12. Quantizing rounds halves upwards, so 2.5 becomes 3 but -2.5 becomes -2.
    const Case cases[] = {{-12.0f, -100.0f, false, -12.0f},
                          {12.0f, 100.0f, false, 12.0f},
                          {2.5f, 0.0f, true, 3.0f},
                          {-2.5f, 0.0f, true, -2.0f},
                          {1.0f, 50.0f, false, 1.5f}};
    for (const Case& c : cases)
    {
        PVShifterFXState state(nullptr);
        state.detune = c.detune;
        state.fineTune = c.fine;
        state.quantize = c.quantize;
        EXPECT_FLOAT_EQ(state.GetSemitones(), c.semitones) << c.detune << " + " << c.fine;
    }

    // The threshold reaches the kernel at once; the pitch only when the element is prepared.
    auto early = MakePV(0.0f, 1.0f);
    // Before the element is prepared the live state is the prototype, so this reference sees the
    // parameter changes below.
    auto& prototype = *static_cast<PVShifterFXState*>(early->GetLiveState());
    EXPECT_FLOAT_EQ(prototype.shifter.GetMagnitudeThreshold(), 0.001f) << "-60 dB";
    early->SetParameter(PVShifterFX::GetMagnitudeThresholdId(), -20.0f);
    early->SetParameter(PVShifterFX::GetDetuneId(), 12.0f);
    EXPECT_FLOAT_EQ(prototype.shifter.GetMagnitudeThreshold(), 0.1f);
    // The detune of 12 is stored, but the ratio still belongs to 0 semitones. Building the harness
    // prepares the element, and the ratio then becomes 2^(12/12) = 2.
    EXPECT_EQ(prototype.shifter.GetRatio(), 1.0);
    EffectHarness harness(early, vyr::ChannelLayout::Mono, 44100.0f);
    auto& live = harness.LiveState<PVShifterFXState>();
    EXPECT_EQ(live.shifter.GetRatio(), 2.0);
    EXPECT_EQ(live.shifter.GetHop(), 441u) << "40 ms at 44.1 kHz";
    // The tail is one second at this rate.
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), 44100);

    // The position in this list is the generic index, so reordering the entries would change which
    // parameter an index reaches. Index 7 is the first one past the list and resolves to itself.
    const vyr::ParameterId order[] = {
        PVShifterFX::GetDetuneId(),    PVShifterFX::GetFineTuneId(),  PVShifterFX::GetQuantizeTuneId(),
        PVShifterFX::GetGrainSizeId(), PVShifterFX::GetPhaseModeId(), PVShifterFX::GetMagnitudeThresholdId(),
        PVShifterFX::GetMixId()};
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    for (std::size_t k = 0; k < std::size(order); ++k)
        EXPECT_EQ(effect->ResolveParameterId(generic.GetId(k)), order[k]) << k;
    EXPECT_EQ(effect->ResolveParameterId(generic.GetId(7)), generic.GetId(7));
}

TEST(PVShifterFXTest, MixAndOctave)
{
    const std::vector<float> input = Sine(220.0, 30000);
    // Mix 0: the framed input, one window (1,920 samples at 48 kHz) and a sample late.
    EffectHarness dry(MakePV(12.0f, 0.0f), vyr::ChannelLayout::Mono);
    const auto delayed = dry.RunMono(input, 32);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(delayed[i], i >= 1921 ? input[i - 1921] : 0.0f, 1e-4f) << i;
    for (const float detune : {12.0f, -12.0f})
    {
        EffectHarness octave(MakePV(detune, 1.0f), vyr::ChannelLayout::Mono);
        const auto out = octave.RunMono(input, 512);
        const auto hertz = vyr::test::ZeroCrossingHertz(out, 8000, 20000, 48000.0);
        // The value may be missing, so the test ends here before reading it.
        ASSERT_TRUE(hertz.has_value());
        // The expected pitch is 440 Hz up and 110 Hz down, each within one percent.
        EXPECT_NEAR(*hertz, 220.0 * std::exp2(detune / 12.0), 220.0 * std::exp2(detune / 12.0) * 0.01)
            << detune;
    }
    // Random phases at 0 semitones leave the dry path alone: at Mix 0 the output is the framed input.
    auto random = MakePV(0.0f, 0.0f);
    random->SetParameter(PVShifterFX::GetPhaseModeId(), std::int32_t{2});
    EffectHarness randomDry(random, vyr::ChannelLayout::Mono);
    // The reference was rendered at 12 semitones and this at 0, so exact equality also shows that
    // the transposition does not touch the dry path.
    EXPECT_EQ(randomDry.RunMono(input, 32), delayed);
}
} // namespace pv_shifter_test
