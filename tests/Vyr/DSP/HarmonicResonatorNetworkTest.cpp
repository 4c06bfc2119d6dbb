// The six-band resonator network against a per-sample reference of its loop, its coupling steps against the
// matrices they stand for, the random walk (its own seeded generator), and copies that own none of the lines.
#include "Vyr/DSP/HarmonicResonatorNetwork.h"

#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/RandomSource.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using FDN = vyr::HarmonicResonatorsFilter::FDN;
// The buffers and references are sized by the class's own band count. The per-band tables in the
// tests list six values, so a change of kBands has to be followed in them too.
constexpr std::size_t kNetworkBands = vyr::HarmonicResonatorsFilter::kBands;
constexpr double kNetworkRate = 48000.0;
// The block and the longest delay passed to init. No call in these tests takes more than 512
// frames, and the longest tuned delay is 1000.25 samples, within the 4096 reserved here.
constexpr std::uint32_t kNetworkBlock = 512;
constexpr std::uint32_t kNetworkMaxDelay = 4096;

// The generator is built anew from the seed on each call, so two calls with the same length and
// seed give the same samples. Tests that render twice and compare for equality lean on this.
std::vector<float> NetworkNoise(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x)
        v = uniform(generator);
    return x;
}

/** The network's buffers, of one block. */
struct NetworkBuffers
{
    // The pointers are taken once the band vectors have their final size. A band must not be
    // resized afterwards, and a copy of the struct would still point into the original's bands.
    explicit NetworkBuffers(std::size_t n) : bands(kNetworkBands, std::vector<float>(n)), scratch(n)
    {
        for (std::size_t j = 0; j < kNetworkBands; ++j)
            pointers[j] = bands[j].data();
    }
    std::vector<std::vector<float>> bands;
    std::array<float*, kNetworkBands> pointers{};
    std::vector<float> scratch;
};

/** Tunes band j to a fixed delay with a feedback g, a tone low-pass and an output gain. */
void TuneNetworkBand(FDN& network, std::size_t j, float delay, float g, float toneHz, float outputGain)
{
    // MadeNetwork switches every band off, so tuning a band is also what switches it on. A test
    // that wants a tuned band to stay off has to clear the flag after this call.
    network.enabled[j] = true;
    // Ramp and current delay are set to the same value, so the band starts at its length with no
    // glide pending; DelaysMove is expected to be false right after this.
    network.bands[j].lengthRamp.SetImmediate(delay);
    network.bands[j].delay = delay;
    network.feedback[j] = g;
    // Keeps g² + inputGain² = 1: for g = 0.9 the input gain is sqrt(0.19), about 0.436. A feedback
    // beyond ±1 would make the root NaN. The references compute the same expression.
    network.inputGain[j] = std::sqrt(1.0f - g * g);
    network.outputGain[j] = outputGain;
    // The design takes the frequency as a fraction of the sample rate: 5000 Hz at 48000 Hz is
    // about 0.104.
    network.toneFilters[j] = vyr::FirstOrderSection::DesignFromFrequency(toneHz / kNetworkRate);
}

// A null pool is passed, unlike in PoolLinesAndBlocksTakeNoHeap. The return has to hand over the
// network itself, by elision or move, because a copy comes out uninitialised, as
// ACopyOwnsNoneOfTheLines checks.
FDN MadeNetwork(std::uint64_t seed = 1)
{
    FDN network;
    network.init(kNetworkRate, kNetworkBlock, kNetworkMaxDelay, nullptr);
    network.SetSeed(seed);
    network.enabled.fill(false);
    // A quarter is a power of two, so the dry product is exact and tests can compare it with
    // ASSERT_EQ rather than within a tolerance.
    network.dryGain = 0.25f;
    return network;
}

// Works in place on its own copy of x and returns it. The network keeps its loops and walk between
// calls, so a second run on the same network carries on where the first ended; several tests rely
// on that.
std::vector<float> RunNetwork(FDN& network, std::vector<float> x, std::size_t block)
{
    NetworkBuffers buffers(block);
    for (std::size_t done = 0; done < x.size(); done += block)
    {
        // The last call may be short: 3000 samples in blocks of 512 are five full calls and one of
        // 440.
        const auto n = static_cast<std::uint32_t>(std::min(block, x.size() - done));
        network.Process(x.data() + done, buffers.pointers.data(), buffers.scratch.data(), n);
    }
    return x;
}

/** One band's loop sample by sample: read at the delay (linear), times g, plus the input times the input
   gain, the tone low-pass, the DC blocker; out = dry x + the band times its output gain. */
std::vector<float> NetworkReferenceBand(const std::vector<float>& x, float delay, float g, float toneHz,
                                        float dry, float outputGain)
{
    vyr::FirstOrderSection tone = vyr::FirstOrderSection::DesignFromFrequency(toneHz / kNetworkRate);
    vyr::FirstOrderSection blocker = vyr::FirstOrderSection::DesignFromFrequencyAlt(1.0 / kNetworkRate);
    const float inputGain = std::sqrt(1.0f - g * g);
    // Below one sample the interpolation would need written[n], which does not exist yet when
    // sample n is read. At 1.25 the later of the two samples read is n - 1, the newest one there
    // is.
    const double d = delay > 1.0f ? delay : 1.0;
    std::vector<float> written(x.size(), 0.0f);
    std::vector<float> y(x.size());
    // Positions before the start read as silence, as from a line that has just been cleared.
    auto at = [&](std::int64_t m) { return m >= 0 ? written[static_cast<std::size_t>(m)] : 0.0f; };
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double position = static_cast<double>(n) - d;
        // floor, not a cast, because positions start out negative. At n = 0 with a delay of 1.5
        // the position is -1.5, giving k = -2 and t = 0.5; truncation would give k = -1 and a
        // negative t.
        const auto k = static_cast<std::int64_t>(std::floor(position));
        const auto t = static_cast<float>(position - static_cast<double>(k));
        float v = (at(k) + (at(k + 1) - at(k)) * t) * g;
        v = v + x[n] * inputGain;
        tone.Process(&v, 1);
        blocker.Process(&v, 1);
        // The value goes into the line after both filters, so each trip round the loop is filtered
        // again. The output takes this same value.
        written[n] = v;
        y[n] = x[n] * dry + v * outputGain;
    }
    return y;
}

// Only band 2 is on, so no coupling partner exists and the single-band reference applies. The
// block sizes cut the same signal differently, and the result must not depend on the cut.
TEST(HarmonicResonatorNetworkTest, OneBandFollowsItsLoopSampleBySample)
{
    // 200 samples: chunks of 128; 37: chunks of 36; 1.5 and 1.25: chunks of one sample.
    for (float delay : {200.0f, 37.0f, 1.5f, 1.25f})
        for (std::size_t block : {1, 32, 512})
        {
            SCOPED_TRACE(testing::Message() << "delay " << delay << " block " << block);
            // Each combination needs a new network, since the loop's content and filter states
            // would otherwise carry over from the one before.
            FDN network = MadeNetwork();
            TuneNetworkBand(network, 2, delay, 0.9f, 5000.0f, 0.8f);
            const std::vector<float> x = NetworkNoise(3000, 3);
            const std::vector<float> y = RunNetwork(network, x, block);
            const std::vector<float> expected = NetworkReferenceBand(x, delay, 0.9f, 5000.0f, 0.25f, 0.8f);
            for (std::size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR(y[n], expected[n], 1e-5f) << n;
        }
}

// A tuned band with a walk depth is switched off again, so any work done on it would show: a
// single walk step would move both its walk and its delay.
TEST(HarmonicResonatorNetworkTest, AllBandsOffLeaveTheDryInputAndStandStill)
{
    FDN network = MadeNetwork();
    TuneNetworkBand(network, 0, 100.0f, 0.9f, 5000.0f, 1.0f);
    network.bands[0].modDepth = 0.01f;
    // Has to come after TuneNetworkBand, which switches the band on.
    network.enabled.fill(false);
    const std::vector<float> x = NetworkNoise(1000, 4);
    const std::vector<float> y = RunNetwork(network, x, 64);
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(y[n], x[n] * 0.25f);
    EXPECT_EQ(network.bands[0].delay, 100.0f);
    EXPECT_EQ(network.bands[0].walk, 0.0f);
}

TEST(HarmonicResonatorNetworkTest, RotCircRotatesOnlyBetweenEnabledBands)
{
    const std::size_t n = 16;
    // Sample i of band j holds (j + 1) + 0.1 i, so at any one index the six bands hold different
    // values and a rotation between the wrong pair would show.
    auto filled = [&](NetworkBuffers& buffers)
    {
        for (std::size_t j = 0; j < kNetworkBands; ++j)
            for (std::size_t i = 0; i < n; ++i)
                buffers.bands[j][i] = static_cast<float>(j + 1) + 0.1f * static_cast<float>(i);
    };
    FDN network = MadeNetwork();
    network.couplingMode = FDN::RotCirc;
    network.coupling = {0.25f, 0.1f, 0.3f, 0.4f, 0.2f, 0.6f};

    // One band: nothing to rotate with.
    network.enabled = {false, false, false, true, false, false};
    NetworkBuffers one(n);
    filled(one);
    const auto before = one.bands;
    network.ApplyCoupling(one.pointers.data(), one.scratch.data(), 0, n);
    EXPECT_EQ(one.bands, before);

    // Two bands, 1 and 4: band 1 rotates (1, 4) by 0.1 pi, then band 4 rotates (4, 1) by 0.2 pi.
    network.enabled = {false, true, false, false, true, false};
    NetworkBuffers two(n);
    filled(two);
    // Offset 4 and length 8 touch indices 4 to 11 only. The loop below expects the samples on
    // either side, and the four disabled bands, to be left exactly as they were.
    network.ApplyCoupling(two.pointers.data(), two.scratch.data(), 4, 8);
    for (std::size_t i = 0; i < n; ++i)
    {
        float a = before[1][i];
        float b = before[4][i];
        if (i >= 4 && i < 12)
        {
            const auto t1 = static_cast<float>(0.1 * std::numbers::pi);
            const float a1 = a * std::cos(t1) - b * std::sin(t1);
            const float b1 = b * std::cos(t1) + a * std::sin(t1);
            const auto t4 = static_cast<float>(static_cast<double>(0.2f) * std::numbers::pi);
            // The second rotation works on the results of the first, with band 4 now in the
            // leading place. At i = 4 the pair starts as (2.4, 5.4), becomes about (0.614, 5.877)
            // after band 1's turn and (3.951, 4.394) after band 4's. Swapping the two turns would
            // give other values.
            b = b1 * std::cos(t4) - a1 * std::sin(t4);
            a = a1 * std::cos(t4) + b1 * std::sin(t4);
        }
        EXPECT_NEAR(two.bands[1][i], a, 1e-5f) << i;
        EXPECT_NEAR(two.bands[4][i], b, 1e-5f) << i;
        for (std::size_t j : {0, 2, 3, 5})
            EXPECT_EQ(two.bands[j][i], before[j][i]);
    }
}

// Compared with EXPECT_EQ, not a tolerance: the grouped computation must round exactly as the
// scalar loop below does.
TEST(HarmonicResonatorNetworkTest, RotCircRoundsAsOneSampleAtATime)
{
    // The ring of rotations over every band, at an offset and a length that leave a partial group of four.
    const std::size_t n = 20;
    FDN network = MadeNetwork();
    network.couplingMode = FDN::RotCirc;
    network.enabled = {true, true, true, true, true, true};
    network.coupling = {0.25f, 0.1f, 0.3f, 0.4f, 0.2f, 0.6f};
    NetworkBuffers buffers(n);
    for (std::size_t j = 0; j < kNetworkBands; ++j)
        for (std::size_t i = 0; i < n; ++i)
            buffers.bands[j][i] = std::sin(static_cast<float>(j * 5 + i));
    auto expected = buffers.bands;
    // From index 3, 15 samples make three groups of four and three left over. Indices 0 to 2 and
    // 18 to 19 must stay untouched.
    network.ApplyCoupling(buffers.pointers.data(), buffers.scratch.data(), 3, 15);
    for (std::size_t j = 0; j < kNetworkBands; ++j)
    {
        // The product is formed in double and rounded to float once, before sin and cos. Another
        // order of rounding could change the last bit and fail the exact comparison.
        const auto theta = static_cast<float>(static_cast<double>(network.coupling[j]) * std::numbers::pi);
        const float sine = std::sin(theta);
        const float cosine = std::cos(theta);
        auto& a = expected[j];
        // Band 5 pairs with band 0, which was already turned at j = 0. The rotations run one after
        // another in place, so the order of the bands is part of the result.
        auto& b = expected[(j + 1) % kNetworkBands];
        for (std::size_t i = 3; i < 18; ++i)
        {
            // Both samples are read before either is written; otherwise the second line would use
            // the already rotated a[i].
            const float first = a[i];
            const float second = b[i];
            a[i] = first * cosine - second * sine;
            b[i] = second * cosine + first * sine;
        }
    }
    EXPECT_EQ(buffers.bands, expected);
}

/** Six bands' loops coupled by the ring of rotations, sample by sample, each band as NetworkReferenceBand's. */
std::vector<float> NetworkReferenceRing(const std::vector<float>& x, const std::array<float, kNetworkBands>& delays,
                                        const std::array<float, kNetworkBands>& coupling, float g, float toneHz,
                                        float dry, float outputGain)
{
    // One filter of each kind per band, copied from one design, so the bands share coefficients
    // but each keeps its own state.
    std::vector<vyr::FirstOrderSection> tones(kNetworkBands,
                                              vyr::FirstOrderSection::DesignFromFrequency(toneHz / kNetworkRate));
    std::vector<vyr::FirstOrderSection> blockers(
        kNetworkBands, vyr::FirstOrderSection::DesignFromFrequencyAlt(1.0 / kNetworkRate));
    const float inputGain = std::sqrt(1.0f - g * g);
    std::vector<std::vector<float>> written(kNetworkBands, std::vector<float>(x.size(), 0.0f));
    std::vector<float> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        // Every band is read at sample n before any is rotated or written, since the rotations
        // need all six values of the same instant.
        std::array<float, kNetworkBands> v{};
        for (std::size_t j = 0; j < kNetworkBands; ++j)
        {
            // There is no floor at one sample here, unlike in NetworkReferenceBand, so the delays
            // passed in must be at least 1; the shortest used is 2.5. With that delay at n = 10
            // the position is 7.5, the mean of samples 7 and 8.
            const double position = static_cast<double>(n) - static_cast<double>(delays[j]);
            const auto k = static_cast<std::int64_t>(std::floor(position));
            const auto t = static_cast<float>(position - static_cast<double>(k));
            const auto at = [&](std::int64_t m) { return m >= 0 ? written[j][static_cast<std::size_t>(m)] : 0.0f; };
            v[j] = (at(k) + (at(k + 1) - at(k)) * t) * g;
        }
        // The ring is closed in place: band 5 turns with the value band 0 got from its own
        // rotation. The feedback gain is already in v, while the input is only added after the
        // ring.
        for (std::size_t j = 0; j < kNetworkBands; ++j)
        {
            const auto theta = static_cast<float>(static_cast<double>(coupling[j]) * std::numbers::pi);
            const float first = v[j];
            const float second = v[(j + 1) % kNetworkBands];
            v[j] = first * std::cos(theta) - second * std::sin(theta);
            v[(j + 1) % kNetworkBands] = second * std::cos(theta) + first * std::sin(theta);
        }
        y[n] = x[n] * dry;
        for (std::size_t j = 0; j < kNetworkBands; ++j)
        {
            float w = v[j] + x[n] * inputGain;
            tones[j].Process(&w, 1);
            blockers[j].Process(&w, 1);
            written[j][n] = w;
            y[n] = y[n] + w * outputGain;
        }
    }
    return y;
}

TEST(HarmonicResonatorNetworkTest, CoupledBandsFollowTheirLoopsWhateverTheirChunks)
{
    // Loops of a few samples step one sample at a time; longer ones in chunks. Both as the reference.
    const std::array<float, kNetworkBands> coupling = {0.25f, 0.1f, 0.3f, 0.4f, 0.2f, 0.6f};
    // Three ranges of loop length, each listed from the shortest up, so delays[0] names the tuning
    // in the trace. A coupled chunk needs samples from all six lines, which lets the shortest loop
    // limit the others.
    const std::array<std::array<float, kNetworkBands>, 3> tunings = {
        {{2.5f, 3.25f, 4.75f, 5.5f, 6.25f, 7.5f}, {9.5f, 10.25f, 11.75f, 12.5f, 13.0f, 15.5f},
         {40.5f, 53.25f, 66.75f, 79.5f, 92.25f, 105.5f}}};
    for (const auto& delays : tunings)
        for (std::size_t block : {1, 7, 512})
        {
            SCOPED_TRACE(testing::Message() << "shortest delay " << delays[0] << " block " << block);
            FDN network = MadeNetwork();
            network.couplingMode = FDN::RotCirc;
            network.coupling = coupling;
            for (std::size_t j = 0; j < kNetworkBands; ++j)
                TuneNetworkBand(network, j, delays[j], 0.9f, 5000.0f, 0.3f);
            const std::vector<float> x = NetworkNoise(3000, 5);
            const std::vector<float> y = RunNetwork(network, x, block);
            const std::vector<float> expected = NetworkReferenceRing(x, delays, coupling, 0.9f, 5000.0f, 0.25f, 0.3f);
            for (std::size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR(y[n], expected[n], 1e-5f) << n;
        }
}

// The coupling amounts are changed between calls on a running network, so angles worked out for an
// earlier block must not linger into the next one.
TEST(HarmonicResonatorNetworkTest, RotCircTurnsByTheCouplingOfEachBlock)
{
    // Turned to coupling 0 between blocks, the ring rotates by nothing from the next block on: as Parallel.
    const auto made = []
    {
        FDN network = MadeNetwork();
        network.couplingMode = FDN::RotCirc;
        network.coupling = {0.25f, 0.1f, 0.3f, 0.4f, 0.2f, 0.6f};
        for (std::size_t j = 0; j < kNetworkBands; ++j)
            TuneNetworkBand(network, j, 40.0f + 13.0f * static_cast<float>(j), 0.9f, 3000.0f, 0.3f);
        return network;
    };
    const std::vector<float> x = NetworkNoise(256, 7);
    const std::vector<float> second(x.begin() + 128, x.end());
    FDN turned = made();
    FDN parallel = made();
    const std::vector<float> first = RunNetwork(turned, {x.begin(), x.begin() + 128}, 128);
    // Shows that both networks stand in the same state before the change, so a difference in the
    // second half can only come from the coupling.
    EXPECT_EQ(RunNetwork(parallel, {x.begin(), x.begin() + 128}, 128), first);
    // At angle 0 the cosine is 1 and the sine 0, so each rotation returns its inputs without
    // rounding and the result can be compared exactly with Parallel.
    turned.coupling.fill(0.0f);
    parallel.couplingMode = FDN::Parallel;
    EXPECT_EQ(RunNetwork(turned, second, 128), RunNetwork(parallel, second, 128));
}

TEST(HarmonicResonatorNetworkTest, ReflectIsAHouseholderStep)
{
    // Two turns of four samples and a tail of three.
    const std::size_t n = 11;
    FDN network = MadeNetwork();
    network.couplingMode = FDN::Reflect;
    network.enabled = {true, true, false, true, true, true};
    NetworkBuffers buffers(n);
    for (std::size_t j = 0; j < kNetworkBands; ++j)
        for (std::size_t i = 0; i < n; ++i)
            buffers.bands[j][i] = std::sin(static_cast<float>(j * 7 + i));
    const auto before = buffers.bands;

    // Zero coupling on the enabled bands: nothing changes (the disabled band's amount does not count).
    network.coupling = {0.0f, 0.0f, 0.9f, 0.0f, 0.0f, 0.0f};
    // With nothing but zeros the divisor c^T c is 0, so the formula itself has no value here; the
    // step is expected to leave the samples alone rather than turn them into NaN.
    network.ApplyCoupling(buffers.pointers.data(), buffers.scratch.data(), 0, n);
    EXPECT_EQ(buffers.bands, before);

    // y = (I - 2 c c^T / c^T c) y over the enabled bands.
    network.coupling = {0.5f, 0.2f, 0.9f, 0.7f, 0.1f, 0.3f};
    network.ApplyCoupling(buffers.pointers.data(), buffers.scratch.data(), 0, n);
    // The enabled amounts give 0.25 + 0.04 + 0.49 + 0.01 + 0.09 = 0.88. If all five enabled bands
    // held 1, cy would be 1.8 and band 0 would become 1 - 2 x 0.5 x 1.8 / 0.88, about -1.045.
    double cc = 0.0;
    for (std::size_t j = 0; j < kNetworkBands; ++j)
        if (network.enabled[j])
            cc += network.coupling[j] * network.coupling[j];
    for (std::size_t i = 0; i < n; ++i)
    {
        // The dot product is taken from the saved samples, because the step replaces every enabled
        // band with a value that depends on all the others. The first, zero coupling call left
        // them as saved, so they are still the right input.
        double cy = 0.0;
        for (std::size_t j = 0; j < kNetworkBands; ++j)
            if (network.enabled[j])
                cy += network.coupling[j] * before[j][i];
        for (std::size_t j = 0; j < kNetworkBands; ++j)
        {
            const double expected =
                network.enabled[j] ? before[j][i] - 2.0 * network.coupling[j] * cy / cc : before[j][i];
            EXPECT_NEAR(buffers.bands[j][i], expected, 1e-5) << j << ", " << i;
        }
    }
}

// The walk advances per call, not per sample. From 0, one step lands in [-0.1, 0.1), which is what
// the bounds check.
TEST(HarmonicResonatorNetworkTest, ZeroFramesStillTakeAWalkStep)
{
    FDN network = MadeNetwork(7);
    TuneNetworkBand(network, 0, 300.0f, 0.9f, 5000.0f, 1.0f);
    TuneNetworkBand(network, 5, 150.0f, 0.9f, 5000.0f, 1.0f);
    network.bands[0].modDepth = 0.05f;
    network.bands[5].modDepth = 0.05f;
    NetworkBuffers buffers(1);
    float sample = 0.5f;
    network.Process(&sample, buffers.pointers.data(), buffers.scratch.data(), 0);
    EXPECT_EQ(sample, 0.5f);
    for (std::size_t j : {0, 5})
    {
        const float walk = network.bands[j].walk;
        EXPECT_NE(walk, 0.0f);
        EXPECT_GE(walk, -0.1f);
        EXPECT_LT(walk, 0.1f);
        const float nominal = j == 0 ? 300.0f : 150.0f;
        // The delay follows the walk scaled by the depth: a walk of 0.08 at depth 0.05 is a factor
        // of 1.004, taking 300 samples to 301.2. With no frames to spread it over, the move must
        // be complete at once.
        EXPECT_FLOAT_EQ(network.bands[j].delay, (walk * 0.05f + 1.0f) * nominal);
    }
}

TEST(HarmonicResonatorNetworkTest, WalkStepsInOneCallLeaveTheWalkWhereSeparateCallsWould)
{
    // Bands that do not wander: one call of 256 samples walking eight steps against eight calls of 32, then
    // both wander on in calls of 32 from the walk they reached.
    auto make = []
    {
        FDN network = MadeNetwork(11);
        for (std::size_t j = 0; j < kNetworkBands; ++j)
            TuneNetworkBand(network, j, 70.0f + 31.5f * static_cast<float>(j), 0.95f, 9000.0f, 0.5f);
        // Band 4 has a depth but is off, so it must neither count as moving nor take draws from
        // the generator.
        network.enabled[4] = false;
        network.bands[4].modDepth = 0.01f;
        network.couplingMode = FDN::Reflect;
        network.coupling = {0.3f, 0.1f, 0.0f, 0.5f, 0.2f, 0.4f};
        return network;
    };
    FDN separate = make();
    FDN joined = make();
    EXPECT_FALSE(joined.DelaysMove()) << "a disabled band's depth does not count";
    const std::vector<float> x = NetworkNoise(1024, 9);
    const std::vector<float> bySubBlocks = RunNetwork(separate, x, 32);
    std::vector<float> whole = x;
    NetworkBuffers buffers(256);
    // Eight steps for 256 samples match one step per 32, the default single step of each call
    // RunNetwork makes.
    for (std::size_t done = 0; done < whole.size(); done += 256)
        joined.Process(whole.data() + done, buffers.pointers.data(), buffers.scratch.data(), 256, 8);
    EXPECT_EQ(whole, bySubBlocks);
    for (std::size_t j = 0; j < kNetworkBands; ++j)
    {
        EXPECT_EQ(joined.bands[j].walk, separate.bands[j].walk) << j;
        // The walks advanced although the depths were zero. Giving both networks the same depth
        // now makes those walks audible, so a generator that stood at a different draw would show
        // in the last comparison.
        separate.bands[j].modDepth = joined.bands[j].modDepth = 0.02f;
    }
    EXPECT_TRUE(joined.DelaysMove());
    EXPECT_EQ(RunNetwork(joined, x, 32), RunNetwork(separate, x, 32));
}

TEST(HarmonicResonatorNetworkTest, ADelayGlidingOrComingBackFromAStoppedWalkMovesWithinACall)
{
    // Such a move is spread over a whole call: a caller that takes long stretches in one call must know.
    FDN network = MadeNetwork(5);
    TuneNetworkBand(network, 0, 120.0f, 0.9f, 5000.0f, 0.5f);
    NetworkBuffers buffers(64);
    const auto call = [&]
    {
        std::vector<float> x = NetworkNoise(64, 1);
        network.Process(x.data(), buffers.pointers.data(), buffers.scratch.data(), 64);
    };
    EXPECT_FALSE(network.DelaysMove());
    // The glide is as long as one call, 64 samples, so it is over when the first call returns.
    network.bands[0].lengthRamp.SetTarget(64, 150.0f);
    EXPECT_TRUE(network.DelaysMove()) << "gliding to a new length";
    call();
    EXPECT_FALSE(network.DelaysMove()) << "the glide has ended";
    network.bands[0].modDepth = 0.02f;
    call();
    // The next step needs a walk off zero: only then does the delay stand away from its length
    // when the depth is taken away.
    ASSERT_NE(network.bands[0].walk, 0.0f);
    // Clearing the depth does not move the delay by itself. It still stands where the last call
    // left it, and the next call brings it back, so DelaysMove must report that one call as
    // moving.
    network.bands[0].modDepth = 0.0f;
    EXPECT_TRUE(network.DelaysMove()) << "off its length where the walk left it";
    call();
    EXPECT_FALSE(network.DelaysMove()) << "back at its length";
}

TEST(HarmonicResonatorNetworkTest, ABlockInPiecesIsOneCallOverIt)
{
    // Held delays: loops stepped sample by sample, chunks shorter than a piece, and a whole delay among them,
    // each coupling; pieces of a block one network at a time and two side by side, through the lines' wrap;
    // then a block that turns non-finite in a later piece, silenced whole.
    struct Case
    {
        std::int32_t coupling;
        std::array<float, kNetworkBands> delays;
    };
    const Case cases[] = {{FDN::Parallel, {150.5f, 183.25f, 201.0f, 260.75f, 311.5f, 370.25f}},
                          {FDN::Reflect, {40.5f, 53.25f, 64.0f, 79.5f, 92.25f, 105.5f}},
                          {FDN::RotCirc, {2.5f, 3.25f, 4.75f, 5.5f, 6.25f, 7.5f}},
                          {FDN::RotCirc, {120.5f, 97.25f, 300.0f, 79.5f, 1000.25f, 205.5f}},
                          {3, {130.5f, 131.25f, 140.0f, 150.5f, 160.25f, 170.5f}}};
    for (const Case& c : cases)
        for (const std::uint32_t piece : {32u, 128u, 100u})
        {
            SCOPED_TRACE(testing::Message() << "coupling " << c.coupling << ", shortest " << c.delays[0] << ", pieces of "
                                            << piece);
            const auto made = [&](std::uint64_t seed)
            {
                FDN network = MadeNetwork(seed);
                network.couplingMode = c.coupling;
                network.coupling = {0.25f, 0.1f, 0.3f, 0.4f, 0.2f, 0.6f};
                for (std::size_t j = 0; j < kNetworkBands; ++j)
                    TuneNetworkBand(network, j, c.delays[j], 0.93f, 4000.0f + 700.0f * static_cast<float>(j), 0.3f);
                // Leaves a gap among the bands, so the fourth delay of each case is never heard
                // and the ring goes from band 2 straight to band 4.
                network.enabled[3] = false;
                return network;
            };
            // Three left and right pairs with the same seeds: one takes whole blocks, one takes
            // pieces a network at a time, one takes pieces of both networks in one call.
            FDN wholeLeft = made(3), wholeRight = made(4), apartLeft = made(3), apartRight = made(4);
            FDN pairedLeft = made(3), pairedRight = made(4);
            // The comparison with whole calls is made for delays that hold still; a moving delay
            // is spread over the length of a call.
            ASSERT_FALSE(wholeLeft.DelaysMove());
            std::vector<float> left = NetworkNoise(10240, 1), right = NetworkNoise(10240, 2);
            // Sample 9000 is 296 into the block that starts at 17 x 512 = 8704, so for every piece
            // size earlier pieces of that block are already done when the NaN arrives. It is set
            // before the copies are made, so all three renderings get it.
            left[9000] = std::numeric_limits<float>::quiet_NaN();
            std::vector<float> apartL = left, apartR = right, pairedL = left, pairedR = right;
            NetworkBuffers whole(kNetworkBlock), leftBands(kNetworkBlock), rightBands(kNetworkBlock);
            for (std::uint32_t done = 0; done < left.size(); done += kNetworkBlock)
            {
                const std::uint32_t steps = kNetworkBlock / 32;
                wholeLeft.Process(left.data() + done, whole.pointers.data(), whole.scratch.data(), kNetworkBlock, steps);
                wholeRight.Process(right.data() + done, whole.pointers.data(), whole.scratch.data(), kNetworkBlock, steps);
                // The walk steps are taken once here for the whole block, before its first piece;
                // the pieces themselves are given no step count.
                for (FDN* network : {&apartLeft, &apartRight, &pairedLeft, &pairedRight})
                    network->BeginPieces(kNetworkBlock, steps);
                for (std::uint32_t at = 0; at < kNetworkBlock; at += piece)
                {
                    // 512 is not a multiple of 100, so that size ends each block with a piece of
                    // 12.
                    const std::uint32_t n = std::min(piece, kNetworkBlock - at);
                    apartLeft.ProcessPiece(apartL.data() + done + at, leftBands.pointers.data(), whole.scratch.data(), n);
                    apartRight.ProcessPiece(apartR.data() + done + at, rightBands.pointers.data(), whole.scratch.data(), n);
                    FDN::ProcessPieces(pairedLeft, pairedL.data() + done + at, leftBands.pointers.data(), pairedRight,
                                       pairedR.data() + done + at, rightBands.pointers.data(), whole.scratch.data(), n);
                }
                // Gets the start of the block and its full length, since pieces already written
                // have to be silenced too when a later one turns non-finite.
                apartLeft.EndPieces(apartL.data() + done, kNetworkBlock);
                apartRight.EndPieces(apartR.data() + done, kNetworkBlock);
                pairedLeft.EndPieces(pairedL.data() + done, kNetworkBlock);
                pairedRight.EndPieces(pairedR.data() + done, kNetworkBlock);
            }
            // NaN never equals itself, so these comparisons also fail if one is left in either
            // output.
            EXPECT_EQ(apartL, left);
            EXPECT_EQ(apartR, right);
            EXPECT_EQ(pairedL, left);
            EXPECT_EQ(pairedR, right);
            EXPECT_EQ(left[8704], 0.0f) << "the block that turned non-finite is silenced";
            EXPECT_NE(left[8703], 0.0f);
            for (std::size_t j = 0; j < kNetworkBands; ++j)
                EXPECT_EQ(pairedLeft.bands[j].walk, wholeLeft.bands[j].walk) << j;
        }
}

TEST(HarmonicResonatorNetworkTest, TheWalkStepsByItsFormulaFromTheNetworksDraws)
{
    // Each step through the enabled bands in turn: walk = clamp(walk - 0.1 + NextInt x 0.2 / 2^31, -1, 1),
    // rounded to float, against the generator drawn one value at a time. Calls of one step, of runs of draws
    // and across their turns, long enough for walks to reach their bounds; all six bands and a gap.
    struct WalkCase
    {
        std::uint32_t stepsPerCall;
        bool allBands;
    };
    const WalkCase walkCases[] = {{1, true}, {16, true}, {17, true}, {40, true}, {1, false}, {23, false}};
    for (const WalkCase& c : walkCases)
    {
        SCOPED_TRACE(testing::Message() << c.stepsPerCall << " steps a call, all bands " << c.allBands);
        // The network and the generator below start from the same seed, and their draws must stay
        // in step for the whole test.
        FDN network = MadeNetwork(0x5DEECE66Dull);
        for (std::size_t j = 0; j < kNetworkBands; ++j)
        {
            TuneNetworkBand(network, j, 60.0f + 9.0f * static_cast<float>(j), 0.9f, 6000.0f, 0.3f);
            network.bands[j].modDepth = 0.001f;
        }
        network.enabled[2] = c.allBands;
        vyr::RandomSource draws(0x5DEECE66Dull);
        std::array<float, kNetworkBands> walks{};
        bool reachedABound = false;
        NetworkBuffers buffers(32);
        std::vector<float> x = NetworkNoise(32, 3);
        // Runs until at least 1200 steps are taken, whatever the call size: 17 steps a call make
        // 71 calls and 1207 steps.
        for (std::uint32_t call = 0; call * c.stepsPerCall < 1200; ++call)
        {
            network.Process(x.data(), buffers.pointers.data(), buffers.scratch.data(), 32, c.stepsPerCall);
            // Steps on the outside, bands on the inside, is the order in which draws are handed
            // out. The other nesting would give each band different numbers, and a disabled band
            // takes none.
            for (std::uint32_t k = 0; k < c.stepsPerCall; ++k)
                for (std::size_t j = 0; j < kNetworkBands; ++j)
                    if (network.enabled[j])
                    {
                        // A draw of 0 moves the walk by -0.1, one of 2^30 leaves it about where it
                        // was, and the largest moves it by almost 0.1. The sum is kept in double
                        // until the clamp.
                        const double step =
                            static_cast<double>(walks[j]) - 0.1 + draws.NextInt() * 9.313225884932663e-11;
                        // Rounded to float at each step, as the next step starts from the stored
                        // float; carrying the double on would drift from the network's walk.
                        walks[j] = static_cast<float>(std::clamp(step, -1.0, 1.0));
                        reachedABound = reachedABound || std::abs(walks[j]) == 1.0f;
                    }
            for (std::size_t j = 0; j < kNetworkBands; ++j)
                ASSERT_EQ(network.bands[j].walk, walks[j]) << "band " << j << ", call " << call;
        }
        // Guards the test itself: without a walk at ±1 the clamp would have gone untested.
        EXPECT_TRUE(reachedABound);
    }
}

TEST(HarmonicResonatorNetworkTest, TwoNetworksBegunTogetherAreEachBegunAlone)
{
    // A voice's two channels set up in one call: the walks (drawn from each network's own seed), the delays
    // and the pieces' samples as two calls would leave them; all six bands, and a gap (set up one by one).
    for (const bool allBands : {true, false})
        for (const std::uint32_t steps : {1u, 16u, 17u})
        {
            SCOPED_TRACE(testing::Message() << "all bands " << allBands << ", " << steps << " steps");
            const auto made = [&](std::uint64_t seed)
            {
                FDN network = MadeNetwork(seed);
                for (std::size_t j = 0; j < kNetworkBands; ++j)
                    TuneNetworkBand(network, j, 130.5f + 17.0f * static_cast<float>(j), 0.93f, 5000.0f, 0.3f);
                network.enabled[4] = allBands;
                return network;
            };
            FDN togetherLeft = made(21), togetherRight = made(22), aloneLeft = made(21), aloneRight = made(22);
            std::vector<float> left = NetworkNoise(4 * kNetworkBlock, 1), right = NetworkNoise(4 * kNetworkBlock, 2);
            std::vector<float> aloneL = left, aloneR = right;
            NetworkBuffers leftBands(kNetworkBlock), rightBands(kNetworkBlock), scratch(kNetworkBlock);
            // A block of two channels in pieces after its set-up.
            const auto play = [&](FDN& l, FDN& r, std::vector<float>& lv, std::vector<float>& rv, std::uint32_t at)
            {
                FDN::ProcessPieces(l, lv.data() + at, leftBands.pointers.data(), r, rv.data() + at,
                                   rightBands.pointers.data(), scratch.scratch.data(), kNetworkBlock);
                l.EndPieces(lv.data() + at, kNetworkBlock);
                r.EndPieces(rv.data() + at, kNetworkBlock);
            };
            // Four blocks, so each set-up after the first starts from loops and generators that
            // have already run.
            for (std::uint32_t done = 0; done < left.size(); done += kNetworkBlock)
            {
                FDN::BeginPieces(togetherLeft, togetherRight, kNetworkBlock, steps);
                aloneLeft.BeginPieces(kNetworkBlock, steps);
                aloneRight.BeginPieces(kNetworkBlock, steps);
                // Checked between set-up and playing, so a mismatch is pinned on BeginPieces
                // rather than on the pieces.
                for (std::size_t j = 0; j < kNetworkBands; ++j)
                {
                    ASSERT_EQ(togetherLeft.bands[j].walk, aloneLeft.bands[j].walk) << j;
                    ASSERT_EQ(togetherRight.bands[j].walk, aloneRight.bands[j].walk) << j;
                    ASSERT_EQ(togetherLeft.bands[j].delay, aloneLeft.bands[j].delay) << j;
                    ASSERT_EQ(togetherRight.bands[j].delay, aloneRight.bands[j].delay) << j;
                }
                play(togetherLeft, togetherRight, left, right, done);
                play(aloneLeft, aloneRight, aloneL, aloneR, done);
            }
            EXPECT_EQ(left, aloneL);
            EXPECT_EQ(right, aloneR);
            // Had both channels drawn from one generator or one seed, the equalities above could
            // still hold for a pair treated alike; different walks rule that out.
            EXPECT_NE(togetherLeft.bands[0].walk, togetherRight.bands[0].walk) << "each from its own seed";
        }
}

TEST(HarmonicResonatorNetworkTest, TheWalkComesFromTheNetworksOwnSeed)
{
    auto render = [](std::uint64_t seed)
    {
        FDN network = MadeNetwork(seed);
        for (std::size_t j = 0; j < kNetworkBands; ++j)
            TuneNetworkBand(network, j, 90.0f + 20.0f * static_cast<float>(j), 0.95f, 8000.0f, 0.5f);
        // The depth comes to about 0.01155, so a walk at its bound moves the 90-sample delay by
        // about one sample. Without a depth the seed would have no effect on the sound.
        for (auto& band : network.bands)
            band.modDepth = 20.0f * 0.0005776226504666211f;
        network.couplingMode = FDN::RotCirc;
        network.coupling.fill(0.2f);
        return RunNetwork(network, NetworkNoise(4000, 5), 32);
    };
    const std::vector<float> first = render(42);
    EXPECT_EQ(render(42), first);
    EXPECT_NE(render(43), first);
    // The C library's generator plays no part.
    std::srand(1);
    const std::vector<float> afterSrand = render(42);
    // Two different srand seeds around otherwise equal renders: a walk that used rand() would
    // differ between them.
    std::srand(99);
    EXPECT_EQ(render(42), afterSrand);
    EXPECT_EQ(afterSrand, first);
}

TEST(HarmonicResonatorNetworkTest, ACopyOwnsNoneOfTheLines)
{
    FDN source = MadeNetwork();
    TuneNetworkBand(source, 1, 120.0f, 0.95f, 6000.0f, 1.0f);
    // The control: same seed and tuning as the source, but never copied. Any harm a copy does to
    // the source shows as a difference from the twin.
    FDN twin = MadeNetwork();
    TuneNetworkBand(twin, 1, 120.0f, 0.95f, 6000.0f, 1.0f);
    const std::vector<float> x = NetworkNoise(2000, 6);
    const std::vector<float> warm = RunNetwork(source, x, 64);
    EXPECT_EQ(RunNetwork(twin, x, 64), warm);
    {
        // A clone for one block: it keeps the settings, is silent in its bands, and its end frees nothing of
        // the source's.
        FDN copy(source);
        EXPECT_FALSE(copy.IsInitialised());
        EXPECT_EQ(copy.feedback[1], 0.95f);
        EXPECT_EQ(copy.bands[1].delay, 120.0f);
        // Band 1 is enabled in the copy and would sound if it had a line, yet only the dry part
        // may come out.
        const std::vector<float> dry = RunNetwork(copy, x, 64);
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ(dry[n], x[n] * 0.25f);
        // The target had lines of its own from MadeNetwork. Assignment must leave it uninitialised
        // all the same, not keep those lines nor share the source's.
        FDN assigned = MadeNetwork();
        assigned = source;
        EXPECT_FALSE(assigned.IsInitialised());
    }
    // Runs after the copies are destroyed and with the loops still ringing from the first run, so
    // a line freed or written to by a copy would be heard here.
    EXPECT_EQ(RunNetwork(source, x, 64), RunNetwork(twin, x, 64));
    // Initialised again, the copy has lines of its own.
    FDN copy(source);
    copy.init(kNetworkRate, kNetworkBlock, kNetworkMaxDelay, nullptr);
    EXPECT_TRUE(copy.IsInitialised());
    // The output is of no interest; the copy is run so that its writes would reach the source's
    // lines if they were shared.
    RunNetwork(copy, x, 64);
    EXPECT_EQ(RunNetwork(source, x, 64), RunNetwork(twin, x, 64));
}

TEST(HarmonicResonatorNetworkTest, PoolLinesAndBlocksTakeNoHeap)
{
    // Declared before the network, so it is destroyed after it and outlives the lines taken from
    // it.
    vyr::MemoryPool pool(1 << 20);
    FDN network;
    {
        // The check covers init alone. Its braces end it before the vectors and buffers below are
        // allocated.
        vyr::test::ScopedAllocationCheck check;
        network.init(kNetworkRate, kNetworkBlock, kNetworkMaxDelay, &pool);
    }
    ASSERT_TRUE(network.IsInitialised());
    network.SetSeed(3);
    network.enabled.fill(false);
    for (std::size_t j = 0; j < kNetworkBands; ++j)
    {
        TuneNetworkBand(network, j, 50.0f + 13.0f * static_cast<float>(j), 0.9f, 4000.0f, 0.3f);
        network.bands[j].modDepth = 0.01f;
        // The glide takes 10000 samples and the loop plays 50 x 512 = 25600, so the check sees
        // blocks with gliding delays and blocks after they have arrived, both with the walk on
        // top.
        network.bands[j].lengthRamp.SetTarget(10000, 80.0f);
    }
    network.couplingMode = FDN::Reflect;
    network.coupling.fill(0.3f);
    std::vector<float> x = NetworkNoise(512, 7);
    NetworkBuffers buffers(512);
    // Starts only once x and the buffers exist, and as the last local it ends before they are
    // freed.
    vyr::test::ScopedAllocationCheck check;
    for (int block = 0; block < 50; ++block)
        network.Process(x.data(), buffers.pointers.data(), buffers.scratch.data(), 512);
}

TEST(HarmonicResonatorNetworkTest, ANonFiniteInputResetsTheLoop)
{
    FDN network = MadeNetwork();
    TuneNetworkBand(network, 0, 64.0f, 0.99f, 9000.0f, 1.0f);
    std::vector<float> x = NetworkNoise(256, 8);
    // The whole run is a single call of 256, so the ten finite samples before the infinity are
    // expected to be silenced with the rest.
    x[10] = std::numeric_limits<float>::infinity();
    const std::vector<float> y = RunNetwork(network, x, 256);
    for (float v : y)
        EXPECT_EQ(v, 0.0f);
    // 1024 samples are 16 trips round a 64-sample loop, and at a feedback of 0.99 anything left in
    // the line or the filters would still come out.
    std::vector<float> silence(1024, 0.0f);
    for (float v : RunNetwork(network, silence, 256))
        ASSERT_EQ(v, 0.0f);
}
} // namespace
