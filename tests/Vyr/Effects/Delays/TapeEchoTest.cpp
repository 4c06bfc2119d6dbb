// The tape echo and its kernel: the default echo time, the modes (12 and out of range), the tape stop glide,
// the sync conversions and per-voice tempo, a delay change clearing the tape, the tails (the endless case
// near feedback 1 included), mono against N channels, a speed carried below 0, and the spring table.
#include "Vyr/Effects/Delays/TapeEcho.h"

#include "DelayTestSignals.h"
#include "Vyr/Effects/Delays/TapeEchoSpring.h"
#include "Vyr/Utils/MemoryPool.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
using vyr::TapeEcho;
using vyr::TapeEchoDsp;
using vyr::TapeEchoState;
using vyr::test::delays::Impulse;
using vyr::test::effects::EffectHarness;

// Resolves a parameter by its registered name. Tests call it only after MakeEcho has registered
// the element types, so every name used here must match a registered one exactly.
vyr::ParameterId Id(const char* name)
{
    return TapeEcho::GetIdByName(name);
}

// Builds an echo that plays nothing but its wet signal by default: no feedback, so each head
// repeats the input once, and Mix 1. Callers keep the returned pointer when they need to change
// parameters while a harness runs the same element.
std::shared_ptr<TapeEcho> MakeEcho(std::int32_t mode, float feedback = 0.0f, float mix = 1.0f)
{
    vyr::RegisterEffectElementTypes();
    auto echo = std::make_shared<TapeEcho>();
    echo->SetParameter(Id("Mode"), mode);
    echo->SetParameter(Id("Feedback"), feedback);
    echo->SetParameter(Id("Mix"), mix);
    // Several tests bound the output's energy by 1e-9 or 1e-12, or locate single peaks; any tape
    // noise would break those bounds, so it is switched off for all of them.
    echo->SetParameter(Id("NoiseLevel"), 0.0f);
    return echo;
}

/** Where the largest magnitude lies. */
std::size_t PeakAt(const std::vector<float>& x, std::size_t from = 0)
{
    // The comparison is by magnitude, so an inverted echo counts as much as an upright one, and
    // the earliest of equal peaks wins. The index returned counts from the start of x, not from
    // the offset, and the offset must not exceed the size.
    const auto it = std::max_element(x.begin() + static_cast<std::ptrdiff_t>(from), x.end(),
                                     [](float a, float b) { return std::abs(a) < std::abs(b); });
    return static_cast<std::size_t>(it - x.begin());
}

float Energy(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    float sum = 0.0f;
    // The end is capped at the vector's size, so a window reaching past the data is just shorter.
    // With begin at or after that end the sum is 0.
    for (std::size_t n = begin; n < std::min(end, x.size()); ++n)
        sum += x[n] * x[n];
    return sum;
}

TEST(TapeEchoTest, DefaultsEchoAtTheFirstHeadsTimeAndRepeatAtHalfGain)
{
    // Head 1 at 0.165 s and speed 2: 82.5 ms, 3960 samples, give or take the flutter.
    EffectHarness harness(MakeEcho(1, 0.5f), vyr::ChannelLayout::Mono);
    const std::vector<float> out = harness.RunMono(Impulse(12000), 512);
    // The search starts at 100 to pass over anything close to the impulse itself.
    const std::size_t first = PeakAt(out, 100);
    EXPECT_NEAR(static_cast<double>(first), 3960.0, 30.0);
    // Starting 1000 samples after the first echo leaves its flutter and filter ringing behind. A
    // third echo near 11880 still falls inside the 12000 samples, but it has lost another pass of
    // gain, so the largest peak is the second one.
    const std::size_t second = PeakAt(out, first + 1000);
    EXPECT_NEAR(static_cast<double>(second), 7920.0, 60.0);
    const float ratio = std::abs(out[second]) / std::abs(out[first]);
    EXPECT_GT(ratio, 0.25f);
    EXPECT_LT(ratio, 0.75f) << "about half per pass, before filters and saturation";
    // Heads 2 and 3 at their defaults: 162 ms and 243.5 ms at speed 2.
    const std::pair<std::int32_t, double> heads[] = {{2, 7776.0}, {3, 11688.0}};
    // These echoes run without feedback, so a single peak is expected. At 48 kHz, 162 ms is 7776
    // samples and 243.5 ms is 11688, which is why the input is lengthened to 14000.
    for (const auto& [mode, samples] : heads)
    {
        EffectHarness other(MakeEcho(mode), vyr::ChannelLayout::Mono);
        const std::vector<float> echo = other.RunMono(Impulse(14000), 512);
        EXPECT_NEAR(static_cast<double>(PeakAt(echo, 100)), samples, 60.0) << "mode " << mode;
    }
    EXPECT_EQ(TapeEchoDsp::GetModeName(1), std::string("Head 1"));
    EXPECT_EQ(TapeEchoDsp::GetModeName(11), std::string("Head 1, 2 & 3 with reverb"));
    EXPECT_EQ(TapeEchoDsp::GetModeName(13), std::string("Unknown"));
}

TEST(TapeEchoTest, ModeTwelveIsReverbOnlyAndOutOfRangeModesAreSilent)
{
    // Mode 12 has a wet signal without any head, while 0, 13 and -4 lie outside the mode range on
    // both sides and must give no wet signal at all, not fall back to a neighbouring mode.
    for (const std::int32_t mode : {12, 0, 13, -4})
    {
        EffectHarness harness(MakeEcho(mode, 0.5f, 0.5f), vyr::ChannelLayout::Mono);
        const std::vector<float> input = Impulse(9000);
        const std::vector<float> out = harness.RunMono(input, 512);
        // At Mix 0.5 the dry signal passes at sqrt(0.5), about 0.707. Taking that share off the
        // output leaves the wet part alone, which the checks below measure.
        std::vector<float> wet(out.size());
        for (std::size_t n = 0; n < out.size(); ++n)
            wet[n] = out[n] - input[n] * std::sqrt(0.5f);
        if (mode == 12)
        {
            // The first window starts at 1 to leave out the impulse's own sample. The second
            // compares two spans of 120 samples: one around 3960, where head 1 would answer, and
            // one early in the reverb. A decaying reverb is weaker in the later span, an echo
            // would make it stronger.
            EXPECT_GT(Energy(wet, 1, 3000), 1e-4f) << "the reverb of the dry input";
            EXPECT_LT(Energy(wet, 3900, 4020), Energy(wet, 100, 220)) << "no echo at head 1";
        }
        else
            EXPECT_LT(Energy(wet, 0, wet.size()), 1e-12f) << "mode " << mode << ": no head, no reverb";
    }
}

TEST(TapeEchoTest, TapeStopGlidesTheSpeedDownAndBack)
{
    auto echo = MakeEcho(1, 0.5f);
    EffectHarness harness(echo, vyr::ChannelLayout::Mono);
    // The reference stays in use across the runs below, so each step continues from the speed and
    // tape position the last one left.
    auto& kernel = harness.LiveState<TapeEchoState>().kernel;
    harness.RunMono(std::vector<float>(4800, 0.0f), 480);
    EXPECT_NEAR(kernel.GetSpeedGlide(), 2.0f, 1e-3f);
    echo->SetParameter(Id("TapeStop"), true);
    harness.RunMono(std::vector<float>(24000, 0.0f), 480);
    const float half = kernel.GetSpeedGlide();
    // One-pole decay from speed 2: after 24000 samples, 0.5 s, the factor is exp(-2.094), about
    // 0.123, so the speed is near 0.246.
    EXPECT_NEAR(half, 2.0f * std::exp(-0.5f * 6.2831853f * 0.6666667f), 0.01f) << "0.5 s of a 0.67 Hz glide";
    EXPECT_GT(half, 0.0f);
    harness.RunMono(std::vector<float>(480000, 0.0f), 480);
    // After 10 more seconds a pure exponential would still be near 1.6e-19. Equality with 0
    // therefore requires the glide to finish at rest, which the unchanged write position below
    // depends on.
    EXPECT_EQ(kernel.GetSpeedGlide(), 0.0f) << "the tape comes to rest";
    const float write = kernel.GetWritePosition();
    harness.RunMono(std::vector<float>(480, 0.3f), 480);
    EXPECT_EQ(kernel.GetWritePosition(), write) << "a stopped tape records nothing";
    echo->SetParameter(Id("TapeStop"), false);
    harness.RunMono(std::vector<float>(24000, 0.0f), 480);
    // Rising from exactly 0, the gap to 2 shrinks by the same factor in the same 0.5 s, so the
    // speed reaches 2 - 0.246, about 1.754.
    EXPECT_NEAR(kernel.GetSpeedGlide(), 2.0f - half, 0.01f) << "back up with the same glide";
}

TEST(TapeEchoTest, SyncConvertsTheDistancesAndEachVoiceFollowsTheTempo)
{
    auto echo = MakeEcho(1);
    echo->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // The default 0.165 s is 0.33 beats at 120, and the conversion snaps it to a note length of
    // 0.25 beats. Going back gives 0.25 x 0.5 s = 0.125 s, not the 0.165 s it began with.
    EXPECT_FLOAT_EQ(echo->GetParameter<float>(Id("Delay1")), 0.25f) << "0.33 beats: 1/16";
    echo->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_NEAR(echo->GetParameter<float>(Id("Delay1")), 0.125f, 1e-6f);

    echo->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // Set while synced, the value counts in beats and not in seconds.
    echo->SetParameter(Id("Delay1"), 0.5f);
    EffectHarness harness(echo, vyr::ChannelLayout::Mono);
    harness.RunMono(std::vector<float>(64, 0.0f));
    auto& live = harness.LiveState<TapeEchoState>();
    EXPECT_NEAR(live.kernel.EffectiveDistance(0), 0.25f, 1e-6f) << "half a beat at 120";
    // A second state (a voice's) renders after the tempo changed: it follows too, not only the first.
    vyr::MemoryPool pool(1 << 22);
    // The clone lives in the pool's memory, so it is never deleted: its destructor is called by
    // hand at the end, while the pool still exists.
    auto* voice = static_cast<TapeEchoState*>(echo->GetPrototypeState()->Clone(pool));
    voice->Prepare(512, 48000.0f);
    harness.Context().tempo = 60.0f;
    // The live state renders first, so the element has already met the new tempo when the voice is
    // processed. A tempo check kept once per element would then see no change and leave the
    // voice's heads at the old spacing.
    harness.RunMono(std::vector<float>(64, 0.0f));
    std::vector<float> samples(64, 0.0f);
    float* channels[1] = {samples.data()};
    bool silent = false;
    echo->Process(harness.Context(), *voice, 64, channels, silent);
    EXPECT_NEAR(live.kernel.EffectiveDistance(0), 0.5f, 1e-6f);
    EXPECT_NEAR(voice->kernel.EffectiveDistance(0), 0.5f, 1e-6f);
    const float cells = static_cast<float>(TapeEchoDsp::TapeLength(48000.0f));
    // The tape is a ring, so the head can have a higher index than the write position. Adding the
    // tape length before fmod keeps the result positive: write at 100 and head 23900 cells before
    // the end give 24000, half a second at 48 kHz.
    const float spacing =
        std::fmod(voice->kernel.GetWritePosition() - voice->kernel.GetHeadPosition(0) + cells, cells);
    EXPECT_NEAR(spacing, 0.5f * 48000.0f, 2.0f) << "the voice's heads moved for the new tempo";
    voice->~TapeEchoState();
}

TEST(TapeEchoTest, ADelayChangeClearsTheTape)
{
    auto echo = MakeEcho(1, 0.9f);
    EffectHarness harness(echo, vyr::ChannelLayout::Mono);
    harness.RunMono(vyr::test::effects::Noise(4000, 3), 500);
    // Proves that the tape really rings before the change; otherwise the silence checked
    // afterwards would mean nothing.
    const std::vector<float> ringing = harness.RunMono(std::vector<float>(2000, 0.0f), 500);
    EXPECT_GT(Energy(ringing, 0, ringing.size()), 1e-3f);
    echo->SetParameter(Id("Delay1"), 0.3f);
    // At 0.3 s and speed 2 the head lies 7200 samples back, and 6000 have been run. Noise left on
    // the tape would reach the head about 1200 samples into this run, well inside the measured
    // window.
    const std::vector<float> cleared = harness.RunMono(std::vector<float>(4000, 0.0f), 500);
    // Only the playback filters' last few samples ring out; the tape holds nothing.
    EXPECT_LT(Energy(cleared, 200, cleared.size()), 1e-9f) << "the echoes stop at once";
}

TEST(TapeEchoTest, Tails)
{
    // This is head 3's default distance in seconds. The tail is reckoned from it even though mode
    // 1 plays only head 1.
    const float longest = 0.487f;
    struct Case
    {
        float feedback;
        std::int32_t samples;
    };
    // Without feedback the tail is a flat second. At 0.5 the decay adds about 388000 samples; at
    // 0.9999 it would be about 2.7 billion, more than a 32-bit count holds, so the answer is -1,
    // as for feedback of 1 and above.
    const Case cases[] = {
        {0.0f, 48000}, {0.5f, 48000 + static_cast<std::int32_t>(-5.0 * 48000.0 * longest / std::log10(0.5))},
        {0.9999f, -1}, // a decay past what a sample count holds
        {1.0f, -1},    {1.5f, -1},
    };
    for (const Case& c : cases)
    {
        EffectHarness harness(MakeEcho(1, c.feedback), vyr::ChannelLayout::Mono);
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), c.samples) << c.feedback;
    }
    TapeEchoDsp unprepared;
    EXPECT_EQ(unprepared.GetTailLength(), -1);
}

TEST(TapeEchoTest, NChannelsHearTheirSumScaledAndAllGetTheSameEcho)
{
    const std::vector<float> input = vyr::test::effects::Noise(6000, 21, 0.3f);
    std::vector<float> scaled(input.size());
    // Two equal channels summed and scaled by 1/sqrt(2) give sqrt(2) times one channel. Feeding
    // mono that signal puts the same input on both tapes, and Mix 1 keeps the differing dry
    // signals out of the comparison.
    for (std::size_t n = 0; n < input.size(); ++n)
        scaled[n] = input[n] * std::sqrt(2.0f);
    EffectHarness mono(MakeEcho(1, 0.4f), vyr::ChannelLayout::Mono);
    const std::vector<float> single = mono.RunMono(scaled, 500);
    EffectHarness stereo(MakeEcho(1, 0.4f), vyr::ChannelLayout::Stereo);
    const auto both = stereo.Run({input, input}, 500);
    EXPECT_EQ(both[0], both[1]);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR(both[0][n], single[n], 1e-5f) << n;
}

TEST(TapeEchoTest, ASpeedCarriedBelowZeroKeepsTheHeadsOnTheTape)
{
    EffectHarness harness(MakeEcho(11, 0.5f, 0.5f), vyr::ChannelLayout::Mono);
    auto& kernel = harness.LiveState<TapeEchoState>().kernel;
    const float cells = static_cast<float>(TapeEchoDsp::TapeLength(48000.0f));
    for (const float speed : {-3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        // Written straight into the kernel's settings, so no parameter range applies. The same
        // kernel runs through all three speeds, each starting from the head positions the one
        // before left.
        kernel.settings.speed = speed;
        const std::vector<float> out = harness.RunMono(vyr::test::effects::Noise(4800, 2), 480);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x)) << speed;
        for (std::size_t h = 0; h < 3; ++h)
        {
            // Positions must stay in the half-open range from 0 to the tape length. A NaN position
            // fails too, since every ordered comparison with NaN is false.
            EXPECT_GE(kernel.GetHeadPosition(h), 0.0f);
            EXPECT_LT(kernel.GetHeadPosition(h), cells);
        }
    }
}

TEST(TapeEchoTest, TheSpringIsADenseDecayOfTheStatedLength)
{
    const std::vector<float>& spring = vyr::TapeEchoSpringImpulse();
    ASSERT_EQ(spring.size(), 147093u);
    const float energy = Energy(spring, 0, spring.size());
    EXPECT_NEAR(energy, 0.25f, 0.01f);
    const std::size_t tenth = spring.size() / 10;
    // The last tenth must hold less than a ten-thousandth of the first tenth's energy, that is,
    // lie at least 40 dB below it.
    EXPECT_LT(Energy(spring, spring.size() - tenth, spring.size()), 1e-4f * Energy(spring, 0, tenth));
    const auto zeros = std::count(spring.begin(), spring.begin() + static_cast<std::ptrdiff_t>(tenth), 0.0f);
    EXPECT_LT(zeros, static_cast<std::ptrdiff_t>(tenth / 100)) << "dense from the start";

    auto echo = MakeEcho(5);
    EffectHarness harness(echo, vyr::ChannelLayout::Stereo, 96000.0f);
    // Twice the length at 96 kHz means the table is stated for 48 kHz. The address comparison
    // below then shows that a second request returns the stored result instead of resampling
    // again, which matters for a table this long.
    EXPECT_EQ(echo->PreparedSpring(96000.0f).size(), 2 * 147093u) << "brought to the running rate";
    EXPECT_EQ(&echo->PreparedSpring(96000.0f), &echo->PreparedSpring(96000.0f)) << "prepared once per rate";
}
} // namespace
