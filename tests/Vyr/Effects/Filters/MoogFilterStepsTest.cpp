// The LowPass 24 through its eight-frame steps (frame by frame in the calls too short to repay a new
// design), over ten seconds of moving cutoffs and resonances in calls of odd lengths through the element:
// against the recursion run exactly (the element's own single-precision coefficients, double-precision
// arithmetic), against the recursion frame by frame in single precision as the filter ran it before the
// steps, and the steps' two builds against each other.

#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/MoogFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace vyr
{
namespace
{
constexpr float kRate = 48000.0f;
constexpr std::uint32_t kSecond = 48000;
constexpr std::uint32_t kSeconds = 10;

struct StepsCase
{
    const char* name;
    ChannelLayout layout;
    /** The cutoff moves between its two frequencies and back every 1.5 s on a log scale, the resonance
        between its two values every 4.5 s: the last second's moves are the first second's. */
    float freqLow, freqHigh, qLow, qHigh;
    /** The noise's level, and the frames it sounds for before silence (0: all). */
    float level;
    std::uint32_t sounding = 0;
};

const StepsCase kCases[] = {
    {"cutoff 30 Hz to 12 kHz, resonance 0 to the cap", ChannelLayout::Mono, 30.0f, 12000.0f, 0.0f, 1.0f,
     0.5f},
    {"resonance at the cap, cutoff 50 Hz to 2 kHz", ChannelLayout::Stereo, 50.0f, 2000.0f, 1.0f, 1.0f, 0.5f},
    // The slowest poles: the loop at its nearest to oscillating.
    {"held at 20 Hz, resonance at the cap", ChannelLayout::Mono, 20.0f, 20.0f, 1.0f, 1.0f, 0.7f},
    {"4 Hz to 60 Hz, resonance 0.8 to the cap", ChannelLayout::Stereo, 4.0f, 60.0f, 0.8f, 1.0f, 0.7f},
    {"near half the rate, 8 kHz to 23.5 kHz", ChannelLayout::Stereo, 8000.0f, 23500.0f, 0.5f, 0.9f, 0.5f},
    {"just under half the rate", ChannelLayout::Mono, 23990.0f, 23990.0f, 0.0f, 1.0f, 0.5f},
    // The stages pass their input through, and a ring at half the rate would never decay.
    {"at half the rate and above", ChannelLayout::Mono, 20000.0f, 40000.0f, 0.0f, 1.0f, 0.5f},
    // The memories decay through the denormal range.
    {"falling silent after a second", ChannelLayout::Stereo, 200.0f, 3000.0f, 0.9f, 0.9f, 0.5f, kSecond},
};

/** Whether the cutoff (doubled by the filter) stays below half the rate, where the steps run. */
bool BelowHalfTheRate(const StepsCase& c)
{
    return 2.0f * c.freqHigh < kRate;
}

/** Call lengths, over and over: steps starting mid-block, odd lengths, single frames. */
const std::uint32_t kCalls[] = {512, 509, 13, 64, 300, 1, 7, 100, 32, 3, 256, 41};

float Triangle(float low, float high, std::uint32_t at, double period, bool logarithmic)
{
    const double phase = std::fmod(at / (period * kSecond), 1.0);
    const double up = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return static_cast<float>(logarithmic ? low * std::pow(static_cast<double>(high) / low, up)
                                          : low + (high - low) * up);
}

/** The recursion as the stages are written, over the element's coefficients. */
template <class T> struct Recursion
{
    T Frame(const MoogFilterDesign& d, T x) noexcept
    {
        const T g = d.g, p = d.p, k = d.k;
        const T u = x - k * s[4];
        const T s1 = (s[0] + u) * g - s[1] * p;
        const T s2 = (s[1] + s1) * g - s[2] * p;
        const T s3 = (s[2] + s2) * g - s[3] * p;
        const T s4 = (s[3] + s3) * g - s[4] * p;
        s[0] = u;
        s[1] = s1;
        s[2] = s2;
        s[3] = s3;
        s[4] = s4;
        return s4;
    }
    T s[5] = {};
};

/** The recursion in single precision with the stages regrouped, frame by frame: what the filter gave before
    it ran in steps. */
struct FrameByFrame
{
    float Frame(const MoogFilterDesign& d, float x) noexcept
    {
        const float g = d.g, g2 = g * g, g3 = g * g * g, g4 = g * g * g * g, p = d.p;
        const float u = x - d.k * s4;
        const float a1 = g * s0 - p * s1;
        const float a2 = g * s1 - p * s2;
        const float a3 = g * s2 - p * s3;
        const float a4 = g * s3 - p * s4;
        s0 = u;
        s1 = g * u + a1;
        s2 = g2 * u + (g * a1 + a2);
        s3 = g3 * u + ((g2 * a1 + g * a2) + a3);
        s4 = g4 * u + ((g3 * a1 + g2 * a2) + (g * a3 + a4));
        return s4;
    }
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
};

/** Ten seconds of the case through the element, each call's input and design kept, and the two
    references over the same designs. */
struct StepsRun
{
    std::vector<float> input[2], filtered[2], frameByFrame[2];
    std::vector<double> exact[2];
    struct Call
    {
        std::uint32_t at, frames;
        MoogFilterDesign design;
    };
    std::vector<Call> calls;
    /** Calls whose design differs from the one before, and calls that ran through designed steps. */
    std::size_t designs = 0;
    std::size_t stepped = 0;
    std::size_t channels = 0;

    explicit StepsRun(const StepsCase& c)
    {
        RegisterEffectElementTypes();
        auto filter = std::make_shared<MoogFilter>();
        filter->SetParameter(FilterParameters::KeyTrackingId(), 0.0f);
        test::effects::EffectHarness harness(filter, c.layout, kRate);
        channels = static_cast<std::size_t>(harness.GetNumChannels());
        const std::uint32_t total = kSeconds * kSecond;
        for (std::size_t ch = 0; ch < channels; ++ch)
        {
            input[ch] = test::effects::Noise(total, static_cast<std::uint32_t>(17 + ch), c.level);
            if (c.sounding != 0)
                std::fill(input[ch].begin() + c.sounding, input[ch].end(), 0.0f);
            exact[ch].resize(total);
            frameByFrame[ch].resize(total);
        }
        Recursion<double> exactRecursion[2];
        FrameByFrame single[2];
        for (std::size_t call = 0, at = 0; at < total; ++call)
        {
            const auto n = static_cast<std::uint32_t>(
                std::min<std::size_t>(kCalls[call % std::size(kCalls)], total - at));
            const auto from = static_cast<std::uint32_t>(at);
            filter->SetParameter(FilterParameters::FreqId(),
                                 Triangle(c.freqLow, c.freqHigh, from, 1.5, true));
            filter->SetParameter(FilterParameters::QId(), Triangle(c.qLow, c.qHigh, from, 4.5, false));
            std::vector<std::vector<float>> block(channels);
            for (std::size_t ch = 0; ch < channels; ++ch)
                block[ch].assign(input[ch].begin() + from, input[ch].begin() + from + n);
            const auto out = harness.Run(block, n);
            const auto& state = harness.LiveState<MoogFilterState>();
            const MoogFilterDesign design{state.k, state.g, state.p};
            if (state.steps.designed)
                ++stepped;
            if (calls.empty() || design.g != calls.back().design.g || design.k != calls.back().design.k)
                ++designs;
            calls.push_back({from, n, design});
            for (std::size_t ch = 0; ch < channels; ++ch)
            {
                filtered[ch].insert(filtered[ch].end(), out[ch].begin(), out[ch].end());
                for (std::uint32_t f = from; f < from + n; ++f)
                {
                    exact[ch][f] = exactRecursion[ch].Frame(design, input[ch][f]);
                    frameByFrame[ch][f] = single[ch].Frame(design, input[ch][f]);
                }
            }
            at += n;
        }
    }

    /** The largest distance between two channel sets over frames from..to. */
    template <class A, class B>
    double Distance(const std::vector<A> (&a)[2], const std::vector<B> (&b)[2], std::uint32_t from,
                    std::uint32_t to) const
    {
        double largest = 0.0;
        for (std::size_t ch = 0; ch < channels; ++ch)
            for (std::uint32_t f = from; f < to; ++f)
                largest = std::max(largest,
                                   std::abs(static_cast<double>(a[ch][f]) - static_cast<double>(b[ch][f])));
        return largest;
    }
};

TEST(MoogFilterStepsTest, StayWithinRoundingOfTheExactRecursionWithoutGrowing)
{
    // Within 2e-5 of the output's peak (the recursion frame by frame in single precision comes to 1.5e-5
    // just under half the rate, where a ring at half the rate hardly decays), never twice as far as that,
    // within 3e-5 of the peak of what that gave, and no further in the last second than in the first.
    for (const StepsCase& c : kCases)
    {
        const StepsRun run(c);
        if (c.freqLow != c.freqHigh)
        {
            EXPECT_GT(run.designs, run.calls.size() / 2) << c.name << ": the design follows the sweep";
        }
        if (BelowHalfTheRate(c))
        {
            EXPECT_GT(run.stepped, run.calls.size() / 4) << c.name << ": the steps ran";
        }
        double peak = 0.0;
        for (std::size_t ch = 0; ch < run.channels; ++ch)
            for (const double v : run.exact[ch])
                peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.02) << c.name;
        const std::uint32_t total = kSeconds * kSecond;
        const double steps = run.Distance(run.filtered, run.exact, 0, total);
        const double frames = run.Distance(run.frameByFrame, run.exact, 0, total);
        EXPECT_LT(steps, 2e-5 * peak) << c.name << "; frame by frame: " << frames << ", peak " << peak;
        EXPECT_LE(steps, 2.0 * frames) << c.name;
        EXPECT_LT(run.Distance(run.filtered, run.frameByFrame, 0, total), 3e-5 * peak) << c.name;
        const double first = run.Distance(run.filtered, run.exact, 0, kSecond);
        const double last = run.Distance(run.filtered, run.exact, total - kSecond, total);
        EXPECT_LE(last, 2.0 * first + 1e-7 * peak) << c.name << ": " << first << " in the first second";
    }
}

TEST(MoogFilterStepsTest, BothBuildsGiveTheSameSamples)
{
    // Renders must not depend on the processor: the eight-lane builds of the responses and of the steps and
    // the ones every processor has, over each case's calls and designs, with denormals and with them off as
    // the plug-in renders (and as the element gave them).
    for (const StepsCase& c : kCases)
    {
        const StepsRun source(c);
        const auto channels = static_cast<std::uint32_t>(source.channels);
        for (const bool denormals : {true, false})
        {
            std::optional<ScopedFlushToZero> denormalsOff;
            if (!denormals)
                denormalsOff.emplace();
            struct Build
            {
                MoogFilterBuild build;
                std::vector<float> samples[2];
                MoogFilterMemory memory[2];
                MoogFilterSteps steps{};
            };
            Build builds[2] = {{MoogFilterBuild::kEightLanes}, {MoogFilterBuild::kFourLanes}};
            for (Build& b : builds)
                for (std::uint32_t ch = 0; ch < channels; ++ch)
                    b.samples[ch] = source.input[ch];
            bool sameResponses = true;
            bool stepped = false;
            const MoogFilterDesign* last = nullptr;
            for (const StepsRun::Call& call : source.calls)
            {
                // As the element does: a new design waits for a block that repays it.
                const bool moved = last == nullptr || call.design.k != last->k || call.design.g != last->g;
                last = &call.design;
                for (Build& b : builds)
                {
                    if (moved)
                        b.steps.Invalidate();
                    if (!b.steps.BeforeBlockWith(b.build, call.design, call.frames))
                        GTEST_SKIP() << "this processor has no AVX2";
                    float* const at[2] = {b.samples[0].data() + call.at,
                                          channels > 1 ? b.samples[1].data() + call.at : nullptr};
                    ASSERT_TRUE(FilterMoogChannelsWith(b.build, b.steps, call.design, b.memory, at, channels,
                                                       call.frames));
                }
                ASSERT_EQ(builds[0].steps.designed, builds[1].steps.designed);
                stepped = stepped || builds[0].steps.designed;
                sameResponses = sameResponses && std::memcmp(&builds[0].steps, &builds[1].steps,
                                                             offsetof(MoogFilterSteps, designed)) == 0;
            }
            EXPECT_TRUE(sameResponses) << c.name << (denormals ? "" : ", denormals off");
            EXPECT_TRUE(stepped || !BelowHalfTheRate(c)) << c.name << ": the builds' steps ran";
            for (std::uint32_t ch = 0; ch < channels; ++ch)
            {
                const std::vector<float>& wide = builds[0].samples[ch];
                const std::vector<float>& narrow = builds[1].samples[ch];
                const auto differs =
                    std::mismatch(wide.begin(), wide.end(), narrow.begin(),
                                  [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
                EXPECT_EQ(differs.first, wide.end())
                    << c.name << (denormals ? "" : ", denormals off") << ", channel " << ch << ", frame "
                    << (differs.first - wide.begin());
                if (!denormals)
                {
                    EXPECT_EQ(wide, source.filtered[ch]) << c.name << ": the element's own samples";
                }
            }
        }
    }
}
} // namespace
} // namespace vyr
