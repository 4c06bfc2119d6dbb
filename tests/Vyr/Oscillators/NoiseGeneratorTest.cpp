// The noise generators on their own: the bounds each type keeps, the shapes "Value" gives at its ends, the
// event rates of the impulse noises, and stability at extreme frequencies.
#include "Vyr/Oscillators/NoiseGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using vyr::NoiseGenerator;
using vyr::NoiseType;
using vyr::RandomSource;

// Default seed of MakeGenerator. Two generators built with equal arguments therefore start in the
// same state, which the tests comparing separately built generators rely on.
constexpr std::uint64_t kSeed = 0x5EEDu;

// Builds a generator that is ready to render. The sample rate goes in first and the frequency
// last, after Reset has drawn the starting state from a source local to this function. The
// generator goes on rendering once that source is gone, so its later noise has to come from its
// own state.
NoiseGenerator MakeGenerator(NoiseType type, float value, float sampleRate = 48000.0f, float hertz = 440.0f,
                             std::uint64_t seed = kSeed)
{
    NoiseGenerator generator;
    generator.Prepare(sampleRate);
    generator.SetType(static_cast<std::int32_t>(type));
    generator.SetValue(value);
    RandomSource source(seed);
    generator.Reset(source);
    generator.SetFrequency(hertz);
    return generator;
}

// Renders in calls of at most 32 frames, so 100 frames become calls of 32, 32, 32 and 4. The
// generator is taken by reference and keeps its position, so a second call continues the noise
// instead of repeating it.
std::vector<float> RenderFrames(NoiseGenerator& generator, std::size_t frames)
{
    std::vector<float> out(frames);
    for (std::size_t done = 0; done < frames; done += 32)
        generator.Render(out.data() + done,
                         static_cast<std::uint32_t>(std::min<std::size_t>(32, frames - done)));
    return out;
}

// Counts samples that differ from exactly zero. This equals the number of events only for noises
// that output a true 0.0 between impulses, which is what the density test counts on.
std::size_t CountNonZero(const std::vector<float>& samples)
{
    return static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](float x) { return x != 0.0f; }));
}

// Runs fifteen types at three values and three frequencies, 135 combinations in all, each for
// 96,000 frames, which is two seconds at 48 kHz.
TEST(NoiseGenerator, EveryTypeKeepsItsBounds)
{
    struct Case
    {
        NoiseType type;
        float low;
        float high;
        // Tells whether the upper bound itself may occur. The lower bound may occur for every
        // type, so a half-open range such as White's holds -0.5 but not 0.5.
        bool highIncluded;
    };
    // Violet's limit is twice White's and Blue's is twice Pink's (2 x 2.125 = 4.25), which is the
    // furthest a difference of two such values can reach. Changing the scale of a type means
    // changing its row here.
    const Case cases[] = {
        {NoiseType::White, -0.5f, 0.5f, false},   {NoiseType::Pink, -2.125f, 2.125f, false},
        {NoiseType::Brown, -1.0f, 1.0f, true},    {NoiseType::Violet, -1.0f, 1.0f, false},
        {NoiseType::Blue, -4.25f, 4.25f, false},  {NoiseType::SampleAndHold, -0.5f, 0.5f, false},
        {NoiseType::StaticI, -0.5f, 0.5f, false}, {NoiseType::StaticII, -0.5f, 0.5f, false},
        {NoiseType::Crackle, -0.5f, 2.0f, true},  {NoiseType::Logistic, 0.0f, 1.0f, true},
        {NoiseType::Dust, -1.0f, 1.0f, false},    {NoiseType::Velvet, -1.0f, 1.0f, true},
        {NoiseType::Lorenz, -1.5f, 1.5f, true},   {NoiseType::Rossler, -1.5f, 1.5f, true},
        {NoiseType::Band, -50.0f, 50.0f, true},
    };
    for (const Case& test : cases)
        for (const float value : {0.0f, 0.5f, 1.0f})
            for (const float hertz : {30.0f, 440.0f, 12000.0f})
            {
                // Names the combination in any failure below, as the assertions on single samples
                // would otherwise show only a number.
                SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(test.type) << ", value "
                                                << value << ", " << hertz << " Hz");
                NoiseGenerator generator = MakeGenerator(test.type, value, 48000.0f, hertz);
                const std::vector<float> out = RenderFrames(generator, 96000);
                for (const float x : out)
                {
                    // Checked before the bounds so that a NaN or infinity is reported as such and
                    // not as a range error. The assertions are fatal, so one bad sample ends the
                    // test instead of giving up to 96,000 failures.
                    ASSERT_TRUE(std::isfinite(x));
                    ASSERT_GE(x, test.low);
                    if (test.highIncluded)
                        ASSERT_LE(x, test.high);
                    else
                        ASSERT_LT(x, test.high);
                }
            }
}

TEST(NoiseGenerator, TypesOutsideTheRangeRenderAsBand)
{
    // One number below the range, the first one past the fifteen types (0 to 14), and one far
    // outside.
    for (const std::int32_t type : {-1, 15, 1000})
    {
        NoiseGenerator odd = MakeGenerator(NoiseType::Band, 0.3f);
        // The type is replaced after MakeGenerator has reset the generator, so both sides start
        // from the same seed and state and differ in the type number alone.
        odd.SetType(type);
        NoiseGenerator band = MakeGenerator(NoiseType::Band, 0.3f);
        EXPECT_EQ(RenderFrames(odd, 256), RenderFrames(band, 256)) << type;
    }
}

// Reads the three quantities derived from Value. At 0 the hold lasts 0.05 s, which is 0.05 x 44100
// = 2205 samples, and one event comes per second; at 1 the hold is 2 samples and about 20,000
// events come per second.
TEST(NoiseGenerator, ValueShapesAtBothEnds)
{
    NoiseGenerator generator = MakeGenerator(NoiseType::Band, 0.0f, 44100.0f);
    EXPECT_EQ(generator.GetHoldLength(), 2205.0f);
    // Density is counted per sample, so one event per second is 1 / 44100. The check at value 1
    // below multiplies by the rate to get back to events per second.
    EXPECT_FLOAT_EQ(generator.GetDensity(), 1.0f / 44100.0f);
    // One octave wide.
    EXPECT_NEAR(generator.GetQuality(), 1.4142135f, 1e-5f);

    generator.SetValue(1.0f);
    EXPECT_EQ(generator.GetHoldLength(), 2.0f);
    EXPECT_NEAR(generator.GetDensity() * 44100.0f, 20000.0f, 1.0f);
    // A 64th of an octave wide.
    EXPECT_NEAR(generator.GetQuality(), 0.5 / std::sinh(std::log(2.0) / 128.0), 1e-3);

    // Values beyond the range act as its ends.
    generator.SetValue(3.0f);
    EXPECT_EQ(generator.GetHoldLength(), 2.0f);
    generator.SetValue(std::numeric_limits<float>::quiet_NaN());
    // Value stood at its upper end before the NaN, so the return to 2205 shows that NaN acts as 0
    // and is not merely ignored.
    EXPECT_EQ(generator.GetHoldLength(), 2205.0f);
}

// 3 x 2205 + 100 = 6715 frames hold three changes. A hold length is no multiple of the 32-frame
// calls (2205 = 68 x 32 + 29), so the first change falls inside a call and the hold counter has to
// carry over from one call to the next.
TEST(NoiseGenerator, SampleAndHoldChangesExactlyAtItsHoldLength)
{
    NoiseGenerator generator = MakeGenerator(NoiseType::SampleAndHold, 0.0f, 44100.0f);
    const std::vector<float> out = RenderFrames(generator, 3 * 2205 + 100);
    std::vector<std::size_t> changes;
    // A change shows only if the new held value differs from the old one. Two equal draws in a row
    // would hide it, but the fixed seed makes the outcome the same on every run.
    for (std::size_t n = 1; n < out.size(); ++n)
        if (out[n] != out[n - 1])
            changes.push_back(n);
    EXPECT_EQ(changes, (std::vector<std::size_t>{2205, 4410, 6615}));

    NoiseGenerator fast = MakeGenerator(NoiseType::SampleAndHold, 1.0f, 44100.0f);
    const std::vector<float> pairs = RenderFrames(fast, 64);
    // At a hold length of 2 the samples come in equal pairs that start at even positions, so the
    // first value too must be held for its full length.
    for (std::size_t n = 0; n < pairs.size(); n += 2)
        EXPECT_EQ(pairs[n], pairs[n + 1]) << n;
}

TEST(NoiseGenerator, ImpulseNoisesFireAtTheirDensity)
{
    // Value 0.5: exp(0.5 ln 20000) = 141.4 events per second, whether the gaps are uniform or exponential.
    constexpr float kRate = 48000.0f;
    // Ten seconds at 48,000 frames give 480,000 frames and an expected 1414.2 events.
    constexpr std::size_t kSeconds = 10;
    for (const NoiseType type : {NoiseType::StaticI, NoiseType::StaticII})
    {
        NoiseGenerator generator = MakeGenerator(type, 0.5f, kRate);
        const std::size_t events = CountNonZero(RenderFrames(generator, kSeconds * 48000));
        // The tolerance is a tenth of the expected count. With exponential gaps the count varies
        // by about sqrt(1414) = 38, so 141 lies well outside ordinary scatter.
        EXPECT_NEAR(static_cast<double>(events), 1414.2, 141.0) << static_cast<int>(type);
    }

    // Dust at value 0 keeps a floor of one event per 10,000 samples; velvet at value 0 is silent.
    NoiseGenerator dust = MakeGenerator(NoiseType::Dust, 0.0f);
    // 2,000,000 / 10,000 = 200 events are expected with a spread of about 14, so the margin of 60
    // is a little over four times that spread.
    EXPECT_NEAR(static_cast<double>(CountNonZero(RenderFrames(dust, 2'000'000))), 200.0, 60.0);
    NoiseGenerator quiet = MakeGenerator(NoiseType::Velvet, 0.0f);
    EXPECT_EQ(CountNonZero(RenderFrames(quiet, 100'000)), 0u);
    NoiseGenerator dense = MakeGenerator(NoiseType::Velvet, 1.0f);
    // At value 1 every sample is an impulse, so the count equals the number of frames.
    EXPECT_EQ(CountNonZero(RenderFrames(dense, 100'000)), 100'000u);
}

// Nyquist is 24,000 Hz here, so the frequencies lie just below it, on it, and far beyond it. Value
// 1 gives Band its narrowest width and thus its highest quality.
TEST(NoiseGenerator, StaysFiniteAtFrequenciesFarAboveNyquist)
{
    for (const NoiseType type : {NoiseType::Band, NoiseType::Lorenz, NoiseType::Rossler, NoiseType::Logistic})
        for (const float hertz : {23999.0f, 24000.0f, 100000.0f, 1.0e7f})
        {
            SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(type) << ", " << hertz << " Hz");
            NoiseGenerator generator = MakeGenerator(type, 1.0f, 48000.0f, hertz);
            // The Lorenz frequency may be at most 0.3 x 48000 = 14,400 Hz, and the Rossler one
            // sits exactly on its ceiling of 0.184375 x 48000 = 8,850 Hz, as all four inputs lie
            // above it. Both are read whatever the type, so SetFrequency has to keep them current
            // for Band and Logistic as well.
            EXPECT_LE(generator.GetLorenzFrequency(), 0.3f * 48000.0f);
            EXPECT_EQ(generator.GetRosslerFrequency(), 0.184375f * 48000.0f);
            // Ten seconds of sound, long enough for a state that grows slowly to show up in the
            // peak.
            const std::vector<float> out = RenderFrames(generator, 480'000);
            float peak = 0.0f;
            for (const float x : out)
            {
                ASSERT_TRUE(std::isfinite(x));
                peak = std::max(peak, std::abs(x));
            }
            // A loose limit on growth. The tight range of each type belongs to
            // EveryTypeKeepsItsBounds.
            EXPECT_LT(peak, 100.0f);
        }
}

TEST(NoiseGenerator, ResetsFromOneSourceDifferAndEqualSeedsRepeat)
{
    RandomSource source(kSeed);
    NoiseGenerator first = MakeGenerator(NoiseType::White, 0.0f);
    NoiseGenerator second = MakeGenerator(NoiseType::White, 0.0f);
    // Both generators left MakeGenerator with the same seed and would sound alike. Resetting them
    // from one shared source must give them different states, so each Reset has to advance the
    // source it draws from.
    first.Reset(source);
    second.Reset(source);
    EXPECT_NE(RenderFrames(first, 64), RenderFrames(second, 64));

    // The other half of the rule: separate sources with the same seed give the same samples, here
    // for types that keep more state than White.
    for (const NoiseType type : {NoiseType::Pink, NoiseType::StaticII, NoiseType::Lorenz, NoiseType::Velvet})
    {
        NoiseGenerator one = MakeGenerator(type, 0.7f);
        NoiseGenerator other = MakeGenerator(type, 0.7f);
        EXPECT_EQ(RenderFrames(one, 4096), RenderFrames(other, 4096)) << static_cast<int>(type);
    }
}

/** Two generators for a pair render, and the first 1,000 samples each renders alone. */
struct NoisePairRig
{
    // NoisePairRig is unpacked by structured bindings in the tests, which need exactly these four
    // public members in this order. Adding or moving a member breaks or silently changes those
    // bindings.
    NoiseGenerator first;
    NoiseGenerator second;
    std::vector<float> expectedFirst;
    std::vector<float> expectedSecond;

    // The two sides differ in value, frequency and seed (seed and seed + 1), so even a pair of the
    // same type gives different samples and a mix-up of the two states or outputs would show.
    NoisePairRig(NoiseType firstType, NoiseType secondType, std::uint64_t seed)
        : first(MakeGenerator(firstType, 0.3f, 48000.0f, 440.0f, seed)),
          second(MakeGenerator(secondType, 0.8f, 48000.0f, 2000.0f, seed + 1))
    {
        // The expected samples come from copies, so first and second stay at their first sample
        // for the pair render.
        NoiseGenerator firstAlone = first;
        NoiseGenerator secondAlone = second;
        expectedFirst = RenderFrames(firstAlone, 1000);
        expectedSecond = RenderFrames(secondAlone, 1000);
    }
};

TEST(NoiseGenerator, APairRendersTheSamplesOfEachAlone)
{
    // Band pairs step side by side; any other pair falls back to one after the other. Either way each
    // generator's samples are those it renders alone, at any length of call.
    struct Case
    {
        NoiseType first;
        NoiseType second;
    };
    // The last row's 99 is no valid type. It renders as Band when alone, and the pair render has
    // to give those same samples.
    const Case cases[] = {{NoiseType::Band, NoiseType::Band},
                          {NoiseType::Band, NoiseType::Pink},
                          {NoiseType::Brown, NoiseType::Band},
                          {static_cast<NoiseType>(99), NoiseType::Band}};
    for (const Case& c : cases)
    {
        NoisePairRig rig(c.first, c.second, 11);
        auto& [first, second, expectedFirst, expectedSecond] = rig;

        std::vector<float> pairFirst(1000);
        std::vector<float> pairSecond(1000);
        // The lengths run 1, 4, 13, 40, 121, 107, 65, 196 and so on, at most 257, and the added 1
        // keeps them from reaching 0, which would loop forever. The order in the increment
        // matters: done moves by the length just rendered before the next one is computed.
        for (std::uint32_t done = 0, length = 1; done < 1000; done += length, length = length * 3 % 257 + 1)
        {
            // Trims the last call to the space left: at done = 848 the next length of 165 becomes
            // 152. As done is below 1000 here, the unsigned subtraction cannot wrap.
            length = std::min(length, 1000 - done);
            NoiseGenerator::RenderPair(first, pairFirst.data() + done, second, pairSecond.data() + done,
                                       length);
        }
        // Compares floats exactly, so a pair loop that rounds differently from the single render
        // fails even if it sounds the same.
        EXPECT_EQ(pairFirst, expectedFirst) << static_cast<int>(c.first) << " " << static_cast<int>(c.second);
        EXPECT_EQ(pairSecond, expectedSecond)
            << static_cast<int>(c.first) << " " << static_cast<int>(c.second);
    }
}
TEST(NoiseGenerator, EveryTypeGivesTheSameSamplesHoweverItsCallsCutThem)
{
    // A voice whose parameters hold renders a whole block in one call, a moving one a sub-block at a time:
    // the samples must not depend on the cut.
    for (std::int32_t type = 0; type < NoiseGenerator::kNumTypes; ++type)
        for (const float value : {0.0f, 0.37f, 1.0f})
        {
            NoiseGenerator inSubBlocks = MakeGenerator(static_cast<NoiseType>(type), value);
            // Both copies are taken before anything renders, so all three generators start from
            // one state and differ only in how their calls are cut.
            NoiseGenerator whole = inSubBlocks;
            NoiseGenerator uneven = inSubBlocks;
            const std::vector<float> expected = RenderFrames(inSubBlocks, 1000);

            std::vector<float> once(1000);
            whole.Render(once.data(), 1000);
            std::vector<float> cut(1000);
            // The lengths run 1, 6, 31, 25, 126, 107, 12 and so on, both shorter and longer than
            // the 32 frames that RenderFrames uses.
            for (std::uint32_t done = 0, length = 1; done < 1000; done += length, length = length * 5 % 131 + 1)
            {
                length = std::min(length, 1000 - done);
                uneven.Render(cut.data() + done, length);
            }
            EXPECT_EQ(once, expected) << type << " " << value;
            EXPECT_EQ(cut, expected) << type << " " << value;
        }
}

TEST(NoiseGenerator, APairsGainScalesTheWrittenSamplesOnly)
{
    // The gain multiplies what a pair writes, band pairs inside their loop and the fallback after it; the
    // generators keep running as if unscaled, so a later call without gain goes on with their own samples.
    const std::pair<NoiseType, NoiseType> cases[] = {{NoiseType::Band, NoiseType::Band},
                                                     {NoiseType::Brown, NoiseType::Band}};
    for (const auto& [firstType, secondType] : cases)
    {
        NoisePairRig rig(firstType, secondType, 21);
        auto& [first, second, expectedFirst, expectedSecond] = rig;

        std::vector<float> pairFirst(1000);
        std::vector<float> pairSecond(1000);
        // A gain of 0.5 only lowers the exponent of a float, so the scaled samples can be compared
        // exactly below. 700 is no multiple of 32, so the gain ends between sub-block boundaries.
        NoiseGenerator::RenderPair(first, pairFirst.data(), second, pairSecond.data(), 700, 0.5f);
        // Without a gain argument the samples come out unscaled. They match only if the first call
        // left the gain out of the generators' own state, where it would affect what follows.
        NoiseGenerator::RenderPair(first, pairFirst.data() + 700, second, pairSecond.data() + 700, 300);
        for (std::size_t n = 0; n < 1000; ++n)
        {
            const float gain = n < 700 ? 0.5f : 1.0f;
            ASSERT_EQ(pairFirst[n], expectedFirst[n] * gain) << static_cast<int>(firstType) << " " << n;
            ASSERT_EQ(pairSecond[n], expectedSecond[n] * gain) << static_cast<int>(secondType) << " " << n;
        }
    }
}
} // namespace
