// A Texture voice's filter chain over ten seconds of moving filters in calls of odd lengths: against the
// exact chain it rounds (the sections' own single-precision coefficients, double-precision arithmetic),
// against its sections' own passes, and its two builds against each other.

#include "Vyr/Oscillators/TextureFilterChain.h"
#include "Vyr/DSP/Biquad.h"
#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/DSP/PeakingSection.h"
#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Oscillators/TextureOscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace vyr
{
namespace
{
constexpr double kRate = 48000.0;
constexpr std::uint32_t kSecond = 48000;
constexpr std::uint32_t kSeconds = 10;

struct ChainCase
{
    const char* name;
    bool bandPass, peak;
    /** Each centre moves between its two frequencies and back once a second, on a log scale. */
    double bandLow, bandHigh, bandQ;
    double peakLow, peakHigh, peakGain, peakQ;
    double highHz, lowHz;
    /** The two sources' level, and the frames they sound for before silence (0: all). */
    float level;
    std::uint32_t sounding = 0;
};

const ChainCase kCases[] = {
    {"band-pass Q 10 and peak +20 dB Q 10 sweeping 20 Hz to 8 kHz", true, true, 20.0, 8000.0, 10.0, 20.0,
     8000.0, 10.0, 10.0, 10.0, 22000.0, 0.05f},
    {"both near the highest centre", true, true, 12000.0, 0.45 * kRate, 4.0, 15000.0, 0.45 * kRate, 10.0, 2.0,
     10.0, 22000.0, 0.1f},
    {"peak -20 dB Q 4 around 60 Hz", false, true, 0.0, 0.0, 1.0, 40.0, 90.0, 0.1, 4.0, 30.0, 9000.0, 0.7f},
    {"one-poles alone", false, false, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 10.0, 22000.0, 0.7f},
    {"wide band-pass around 100 Hz", true, false, 50.0, 200.0, 0.5, 0.0, 0.0, 1.0, 1.0, 10.0, 22000.0, 0.7f},
    // The states decay through the denormal range.
    {"one-poles falling silent after a second", false, false, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 10.0,
     22000.0, 0.7f, 48000},
};

/** Call lengths, over and over: mid-block starts, odd lengths, single frames. */
const std::uint32_t kCalls[] = {512, 509, 13, 64, 300, 1, 7, 100, 32, 3, 256, 41};

double Centre(double low, double high, std::uint32_t at)
{
    const double phase = static_cast<double>(at % kSecond) / kSecond;
    const double up = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return low * std::pow(high / low, up) / kRate;
}

/** The sections of both channels for a call starting at frame `at`, and the responses designed. */
void Tune(TextureOscillatorState& chain, const ChainCase& c, std::uint32_t at)
{
    chain.bandPassOn = c.bandPass;
    chain.peakOn = c.peak;
    BiquadCoefficients band, peak;
    if (c.bandPass)
        band = MakeBandPassCoefficients(Centre(c.bandLow, c.bandHigh, at), c.bandQ);
    if (c.peak)
        DesignPeakingSection(peak, 0, c.peakGain, Centre(c.peakLow, c.peakHigh, at), c.peakQ);
    for (std::size_t k = 0; k < 2; ++k)
    {
        chain.bandPass[k].SetCoefficients(band);
        chain.peak[k].SetCoefficients(peak);
        chain.highPass[k].c = OnePoleFilter::CoefficientFromFrequency(static_cast<float>(c.highHz / kRate));
        chain.lowPass[k].c = OnePoleFilter::CoefficientFromFrequency(static_cast<float>(c.lowHz / kRate));
    }
    chain.kernels.Design(chain);
}

/** The chain a frame at a time in double precision, with the sections' own coefficients. */
class ExactChain
{
  public:
    double Frame(const TextureOscillatorState& chain, std::size_t k, double x) noexcept
    {
        if (chain.bandPassOn)
            x = Section(chain.bandPass[k].coefficients, band[k], x);
        const double highK = 1.0f - chain.highPass[k].c;
        const double lowK = 1.0f - chain.lowPass[k].c;
        high[k] += (x - high[k]) * highK;
        low[k] += ((x - high[k]) - low[k]) * lowK;
        x = low[k];
        return chain.peakOn ? Section(chain.peak[k].coefficients, peak[k], x) : x;
    }

  private:
    static double Section(const BiquadCoefficients& c, std::array<double, 2>& s, double x) noexcept
    {
        const double b0 = static_cast<float>(c.b0), b1 = static_cast<float>(c.b1),
                     b2 = static_cast<float>(c.b2), a1 = static_cast<float>(c.a1),
                     a2 = static_cast<float>(c.a2);
        const double y = b0 * x + s[0];
        s[0] = b1 * x + s[1] - a1 * y;
        s[1] = b2 * x - a2 * y;
        return y;
    }
    std::array<double, 2> band[2]{}, peak[2]{};
    double high[2]{}, low[2]{};
};

/** Ten seconds of the case through the chain (one build, or the best), the exact chain and the sections' own
    passes: even calls weigh the pair from two sources, odd ones filter it in place. */
struct ChainRun
{
    std::vector<float> chained[2], stages[2];
    std::vector<double> exact[2];

    explicit ChainRun(const ChainCase& c, const TextureChainBuild* build = nullptr)
    {
        const std::uint32_t total = kSeconds * kSecond;
        std::vector<float> sources[2][2];
        std::uint32_t noise = 12345;
        for (std::size_t k = 0; k < 2; ++k)
            for (std::uint32_t f = 0; f < total; ++f)
            {
                noise = noise * 1664525u + 1013904223u;
                const float white = static_cast<float>(noise >> 8) * 0x1p-23f - 1.0f;
                const float level = c.sounding == 0 || f < c.sounding ? c.level : 0.0f;
                sources[0][k].push_back(level * white);
                sources[1][k].push_back(level * static_cast<float>(std::sin(0.013 * f * (1.0 + 0.3 * k))));
            }
        const float primaryFactors[2] = {0.7f, 0.4f};
        const float secondaryFactors[2] = {0.3f, 0.9f};
        TextureOscillatorState chain(nullptr), alone(nullptr);
        ExactChain exactChain;
        for (std::size_t k = 0; k < 2; ++k)
        {
            chained[k].resize(total);
            stages[k].resize(total);
            exact[k].resize(total);
        }
        std::uint32_t at = 0;
        for (std::size_t call = 0; at < total; ++call)
        {
            const std::uint32_t n = std::min(kCalls[call % std::size(kCalls)], total - at);
            const bool mixed = call % 2 == 0;
            Tune(chain, c, at);
            Tune(alone, c, at);
            TexturePairMix mix{};
            for (std::size_t k = 0; k < 2; ++k)
            {
                mix.primary[k] = sources[0][k].data() + at;
                mix.secondary[k] = sources[1][k].data() + at;
                mix.primaryFactor[k] = primaryFactors[k];
                mix.secondaryFactor[k] = secondaryFactors[k];
                for (std::uint32_t f = at; f < at + n; ++f)
                {
                    const float weighed =
                        sources[0][k][f] * primaryFactors[k] + sources[1][k][f] * secondaryFactors[k];
                    chained[k][f] = mixed ? -1.0f : weighed;
                    stages[k][f] = weighed;
                    exact[k][f] = exactChain.Frame(alone, k, weighed);
                }
                float* x = stages[k].data() + at;
                if (c.bandPass)
                    alone.bandPass[k].Process(x, n);
                alone.highPass[k].ProcessHighPass(x, x, n);
                alone.lowPass[k].ProcessLowPass(x, x, n);
                if (c.peak)
                    alone.peak[k].Process(x, n);
            }
            float* const pair[2] = {chained[0].data() + at, chained[1].data() + at};
            const TexturePairMix* weigh = mixed ? &mix : nullptr;
            if (build == nullptr)
                FilterTexturePair(chain, 0, pair[0], pair[1], n, weigh);
            else if (!FilterTexturePairWith(*build, chain, 0, pair[0], pair[1], n, weigh))
                return;
            at += n;
        }
        complete = true;
    }

    /** The largest distance from the exact chain over frames from..to of either channel. */
    template <class Values>
    static double Distance(const Values (&values)[2], const std::vector<double> (&exact)[2],
                           std::uint32_t from, std::uint32_t to)
    {
        double largest = 0.0;
        for (std::size_t k = 0; k < 2; ++k)
            for (std::uint32_t f = from; f < to; ++f)
                largest = std::max(largest, std::abs(static_cast<double>(values[k][f]) - exact[k][f]));
        return largest;
    }

    bool complete = false;
};

TEST(TextureFilterChain, StaysWithinRoundingOfTheExactChainWithoutGrowing)
{
    // Rounded to 1e-5 of full scale (an output of 1), never further than the sections' own passes, and no
    // further in the last second than in the first.
    for (const ChainCase& c : kCases)
    {
        const ChainRun run(c);
        double peak = 0.0;
        for (const auto& channel : run.exact)
            for (double v : channel)
                peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.05) << c.name;
        EXPECT_LT(peak, 2.0) << c.name;
        const std::uint32_t total = kSeconds * kSecond;
        const double chained = ChainRun::Distance(run.chained, run.exact, 0, total);
        const double stages = ChainRun::Distance(run.stages, run.exact, 0, total);
        EXPECT_LT(chained, 1e-5) << c.name << "; the sections' own passes: " << stages;
        EXPECT_LE(chained, std::max(stages, 1e-6)) << c.name;
        const double first = ChainRun::Distance(run.chained, run.exact, 0, kSecond);
        const double last = ChainRun::Distance(run.chained, run.exact, total - kSecond, total);
        EXPECT_LE(last, 2.0 * first + 1e-7) << c.name << ": " << first << " in the first second";
    }
}

TEST(TextureFilterChain, BothBuildsGiveTheSameSamples)
{
    // Renders must not depend on the processor: the eight-lane build and the one every processor has, with
    // denormals and with them off as the plug-in renders.
    const TextureChainBuild eight = TextureChainBuild::kEightLanes;
    const TextureChainBuild four = TextureChainBuild::kFourLanes;
    for (std::size_t run = 0; run < 2 * std::size(kCases); ++run)
    {
        const ChainCase& c = kCases[run % std::size(kCases)];
        std::optional<ScopedFlushToZero> denormalsOff;
        if (run >= std::size(kCases))
            denormalsOff.emplace();
        const ChainRun wide(c, &eight);
        if (!wide.complete)
            GTEST_SKIP() << "this processor has no AVX2 and FMA";
        const ChainRun narrow(c, &four);
        ASSERT_TRUE(narrow.complete);
        for (std::size_t k = 0; k < 2; ++k)
        {
            const auto differs =
                std::mismatch(wide.chained[k].begin(), wide.chained[k].end(), narrow.chained[k].begin(),
                              [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
            EXPECT_EQ(differs.first, wide.chained[k].end())
                << c.name << (denormalsOff ? ", denormals off" : "") << ", channel " << k << ", frame "
                << (differs.first - wide.chained[k].begin());
        }
    }
}
} // namespace
} // namespace vyr
