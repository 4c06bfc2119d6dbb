// The smear network: its random tap delays and their shares, the mix and its wet gain, the feedback loop, buses
// it does not fill, its texts, and what a redesign and a voice's copy take, through the element's own entry.

#include "Vyr/Effects/Reverbs/Smear.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"
#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
namespace smearcases
{
using vyr::SmearFX;
using vyr::SmearState;
using vyr::String;
using vyr::test::effects::EffectHarness;

// Creates the element through its type record's creator and not by its constructor, so the tests
// see it as registered. The cast is valid because this record's creator makes this very type.
std::shared_ptr<SmearFX> SmearMade()
{
    vyr::RegisterEffectElementTypes();
    return std::static_pointer_cast<SmearFX>(SmearFX::GetTypeRecord().GetCreator()(String("Smear")));
}

vyr::ParameterId Id(const char* name)
{
    return SmearFX::GetIdByName(name);
}

// A repeatable noise-like signal: up to 300 samples of a sine whose phase jumps with n squared
// modulo 1013, then silence for the tail to ring out. At n = 32 the square 1024 wraps to 11,
// giving a phase of 1.21.
std::vector<float> Burst(std::size_t frames)
{
    std::vector<float> x(frames, 0.0f);
    for (std::size_t n = 0; n < std::min<std::size_t>(300, frames); ++n)
        x[n] = std::sin(0.11f * static_cast<float>(n * n % 1013));
    return x;
}

// Sums in double precision, so that many small squares are not lost beside a large total.
double Energy(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return sum;
}

TEST(Smear, RegistersTenParametersUnderItsTypeRecordOnly)
{
    auto smear = SmearMade();
    const auto& record = SmearFX::GetTypeRecord();
    EXPECT_EQ(record.GetTypeName(), String("Smear"));
    EXPECT_EQ(record.GetKind(), vyr::ElementKind::Effect);
    EXPECT_EQ(record.GetCategory(), static_cast<std::int32_t>(vyr::EffectCategory::Reverb));
    // Consecutive identifiers let a parameter's index be found by subtraction; a gap would break
    // that.
    for (std::size_t k = 0; k + 1 < SmearFX::kParameterCount; ++k)
        EXPECT_EQ(SmearFX::GetParameterIdAt(k + 1) - SmearFX::GetParameterIdAt(k), 1u);
    const auto& registry = vyr::ParameterRegistry::Instance();
    // The registered default and the value of a new element differ on purpose here: 4 in the
    // description, 0 in the element.
    EXPECT_EQ(registry.Find<float>(Id("ModDepth"))->defaultValue, 4.0f);
    EXPECT_EQ(smear->GetParameter<float>(Id("ModDepth")), 0.0f) << "a fresh element starts unmodulated";
    EXPECT_EQ(registry.Find<float>(Id("FeedForwardDepth"))->displayName, String("Allpass"));
    // Order is an exponent: 4 is shown as 16 lines, and the starting value 3 means eight.
    EXPECT_EQ(registry.Find<std::int32_t>(Id("Order"))->ValueToText(smear.get(), 4), String("16"));
    EXPECT_EQ(smear->GetParameter<std::int32_t>(Id("Order")), 3);
    const char* generic[] = {"Delay", "Spread", "Damping", "FeedForwardDepth", "NumStages", "Order", "Distribution",
                             "Feedback", "ModDepth", "Mix"};
    // The position in the list above is the generic slot, so reordering it changes which parameter
    // a generic identifier reaches.
    for (std::uint32_t k = 0; k < std::size(generic); ++k)
        EXPECT_EQ(smear->ResolveParameterId(vyr::Element::GetGenericIds().GetId(k)), Id(generic[k]));
}

TEST(Smear, DelayAndFeedbackTexts)
{
    auto smear = SmearMade();
    const auto& registry = vyr::ParameterRegistry::Instance();
    const auto text = [&](const char* name, float v)
    { return std::string(registry.Find<float>(Id(name))->ValueToText(smear.get(), v).CStr()); };
    // The bracket gives the distance sound covers in that time at 340 m/s: 0.05 s times 340 is 17
    // m.
    EXPECT_EQ(text("Delay", 0.05f), "50.0 ms (17.0m)");
    EXPECT_EQ(text("Delay", 0.1f), "100 ms (34.0m)");
    EXPECT_EQ(text("Delay", 1.0f), "1.00 s (340.0m)");
    EXPECT_EQ(text("Delay", 0.005f), "5.00 ms (1.7m)");
    // The bracket is the time the loop takes to die away: none without feedback, endless at 1,
    // where nothing is lost per round.
    EXPECT_EQ(text("Feedback", 0.0f), "0.0% (0s)");
    EXPECT_EQ(text("Feedback", 1.0f), "100.0% (oo)");
    EXPECT_EQ(text("Feedback", 0.5f), "50.0% (1.0s)");
}

TEST(Smear, StageDelaysAreStratifiedRepeatableAndShareTheRange)
{
    auto smear = SmearMade();
    EffectHarness harness(smear, vyr::ChannelLayout::Stereo, 44100.0f);
    // Refers to the live network itself, so later runs and redesigns show through the same
    // reference.
    auto& kernel = harness.LiveState<SmearState>().kernel;
    // The draw is random but must come out the same each time. Each value lies in its own eighth
    // of 2,205 samples (50 ms at 44.1 kHz): 151 in the first 276, 439 in the next, up to 2162 in
    // the last.
    const std::uint32_t stage0[8] = {151, 439, 748, 1059, 1268, 1614, 1803, 2162};
    for (std::uint32_t k = 0; k < 8; ++k)
    {
        EXPECT_EQ(kernel.GetTapDelay(0, k), stage0[k]) << k;
        EXPECT_EQ(kernel.GetTapCoefficient(0, k), 0.0f) << "damping 0 passes the signal";
    }
    std::vector<std::uint32_t> before;
    for (std::uint32_t s = 0; s < 4; ++s)
        for (std::uint32_t k = 0; k < 8; ++k)
            before.push_back(kernel.GetTapDelay(s, k) ^ kernel.GetTapPhase(s, k));
    kernel.Rebuild();
    for (std::uint32_t s = 0, i = 0; s < 4; ++s)
        for (std::uint32_t k = 0; k < 8; ++k, ++i)
            EXPECT_EQ(kernel.GetTapDelay(s, k) ^ kernel.GetTapPhase(s, k), before[i]) << "the same network again";

    smear->SetParameter(Id("Distribution"), 1);
    smear->SetParameter(Id("Spread"), 0.5f);
    // The new settings reach the live network when a block is processed, so one is run before the
    // delays are read.
    harness.Run({std::vector<float>(64, 0.0f)});
    // 0.05 .. 0.15 s, shared 1/15, 2/15, 4/15, 8/15 among the stages: slice k of stage s.
    const double lo = 0.05 * 44100.0, hi = 0.15 * 44100.0;
    for (std::uint32_t s = 0; s < 4; ++s)
    {
        // Stage s gets 2 to the power s fifteenths, and 1 + 2 + 4 + 8 makes 15, so the stages
        // together span the full range. For stage 0 that is 147 to 441 samples, cut into eight
        // slices of 36.75.
        const double share = std::ldexp(1.0, static_cast<int>(s)) / 15.0;
        const double width = share * (hi - lo);
        for (std::uint32_t k = 0; k < 8; ++k)
        {
            const double d = kernel.GetTapDelay(s, k);
            // The extra sample on either side allows for rounding to whole samples.
            EXPECT_GE(d, std::floor(share * lo + width * k / 8.0) - 1.0) << s << ", " << k;
            EXPECT_LE(d, share * lo + width * (k + 1) / 8.0 + 1.0) << s << ", " << k;
        }
    }
    smear->SetParameter(Id("Damping"), 0.5f);
    harness.Run({std::vector<float>(64, 0.0f)});
    EXPECT_GT(kernel.GetTapCoefficient(1, 3), 0.0f) << "damping loses highs";
}

TEST(Smear, ModulationSwingsAtATenthOfAHertzUnlessTheTapIsTooShort)
{
    auto smear = SmearMade();
    smear->SetParameter(Id("ModDepth"), 4.0f);
    EffectHarness harness(smear, vyr::ChannelLayout::Stereo, 44100.0f);
    // The comparison element keeps its starting depth of 0 and is otherwise set up alike, so a
    // difference in output comes from modulation.
    const auto plain = SmearMade();
    EffectHarness plainHarness(plain, vyr::ChannelLayout::Stereo, 44100.0f);
    const auto x = Burst(8192);
    const auto out = harness.Run({x}, 128);
    const auto& kernel = harness.LiveState<SmearState>().kernel;
    EXPECT_EQ(kernel.GetTapDelay(0, 0), 151u) << "the delays stay where they were drawn";
    EXPECT_NEAR(kernel.GetTapRate(0, 7), 0.1f, 1e-6f) << "2,162 samples: a 0.1 Hz swing is enough";
    // 151 samples would need more than half the delay at 0.1 Hz: half the delay, swung faster.
    const float T = 151.0f / 44100.0f;
    // The shorter the tap, the faster it must swing for the same depth. For 151 samples T is about
    // 3.42 ms and the formula gives about 0.215 Hz, roughly twice the 0.1 Hz the long tap uses.
    EXPECT_NEAR(kernel.GetTapRate(0, 0), 4.0f * 0.6931472f / (T * 600.0f) / 6.2831855f, 1e-4f);
    EXPECT_NE(out[0], plainHarness.Run({x}, 128)[0]) << "modulated against a fresh element's ModDepth 0";
}

TEST(Smear, MixEndsWetGainAndFeedbackZero)
{
    // Builds a new element and harness for each call, so no tail carries over and the outputs can
    // be compared sample by sample. The block of 100 frames is not a multiple of the 32-frame
    // chunk, so chunks also straddle blocks.
    const auto render = [](std::int32_t order, float mix, float feedback, float feedforward,
                           vyr::ChannelLayout layout = vyr::ChannelLayout::Stereo)
    {
        auto smear = SmearMade();
        smear->SetParameter(Id("Order"), order);
        smear->SetParameter(Id("Mix"), mix);
        smear->SetParameter(Id("Feedback"), feedback);
        smear->SetParameter(Id("FeedForwardDepth"), feedforward);
        EffectHarness harness(smear, layout);
        return harness.Run({Burst(24000)}, 100);
    };
    const auto x = Burst(24000);
    // The comparison is exact, so a dry path that merely rounds the samples would fail even with
    // feedback set.
    EXPECT_EQ(render(3, 0.0f, 0.5f, 1.0f)[0], x) << "Mix 0 passes the input";
    EXPECT_EQ(render(3, 1.0f, 0.5f, 1.0f, vyr::ChannelLayout::Mono)[0], x) << "a mono bus passes";
    const auto two = render(1, 1.0f, 0.0f, 1.0f);
    // Both channels receive the burst, hence twice its energy. The energy is summed over both
    // because the network may move it from one to the other, and the long silence after the burst
    // lets the lines empty.
    EXPECT_NEAR(Energy(two[0]) + Energy(two[1]), 2.0 * Energy(x), 1e-3 * Energy(x))
        << "two lines, Mix 1: wet gain 1 and an energy-keeping network";
    for (std::size_t n = 0; n < 32; ++n)
        ASSERT_EQ(two[0][n], 0.0f) << "the feedback loop's chunk delays the output, at " << n;
    EXPECT_EQ(render(3, 1.0f, 0.0f, 0.0f)[0], render(3, 1.0f, 0.0f, 1.0f)[0])
        << "without feedback the feed-forward depth does nothing";
    const auto full = render(3, 1.0f, 0.3f, 1.0f);
    const auto quarter = render(3, 0.25f, 0.3f, 1.0f);
    // The mix keeps equal power: the gains are the roots of 1 - Mix and Mix, so a quarter gives
    // 0.866 dry and 0.5 wet. At Mix 1 the dry gain is 0, which is why the full render can serve as
    // the wet signal.
    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(quarter[0][n], std::sqrt(0.75f) * x[n] + 0.5f * full[0][n], 1e-5f) << n;
}

TEST(Smear, ChannelsBeyondTheNetworkPassUnchanged)
{
    auto smear = SmearMade();
    // Order 1 has two lines, which serve the first two of the four channels. The other two must
    // come through bit for bit, even at Mix 1, where the dry signal is gone from the first two.
    smear->SetParameter(Id("Order"), 1);
    smear->SetParameter(Id("Mix"), 1.0f);
    EffectHarness harness(smear, vyr::ChannelLayout::Quad);
    const auto x = Burst(4096);
    const auto out = harness.Run({x}, 128);
    EXPECT_EQ(out[2], x);
    EXPECT_EQ(out[3], x);
    EXPECT_NE(out[0], x);
}

TEST(Smear, RedesignsAndAVoicesCopyAllocateNothing)
{
    auto smear = SmearMade();
    smear->SetParameter(Id("ModDepth"), 20.0f);
    smear->SetParameter(Id("Feedback"), 0.7f);
    EffectHarness harness(smear);
    auto& live = harness.LiveState<SmearState>();
    std::vector<float> left = Burst(256), right = Burst(256);
    float* channels[2] = {left.data(), right.data()};
    bool silent = false;
    // The buffers and the pool are created before the allocation check starts, so their own memory
    // is not counted. The check then covers the rest of the test.
    vyr::MemoryPool pool(1 << 24);
    vyr::test::ScopedAllocationCheck check;
    // Negative, very large and not-a-number delays stand among ordinary ones: a redesign must
    // survive each of them and still give finite output.
    const float delays[] = {1.0f, 0.05f, -3.0f, 40.0f, std::nanf(""), 0.3f};
    for (std::int32_t order = 0; order < 6; ++order)
        for (float d : delays)
        {
            // The qualified call goes straight to the base class's version, bypassing a
            // SetParameter of the smear's own.
            smear->Element::SetParameter(Id("Delay"), d);
            smear->Element::SetParameter(Id("Order"), order);
            smear->Element::SetParameter(Id("NumStages"), order * 2);
            smear->Element::SetParameter(Id("Distribution"), order % 2);
            live.delay = d; // as a modulated value reaches the live state
            // Works in place, so each pass takes the previous output as its input, and a value
            // that is not finite would be caught by the check right after it.
            smear->Process(harness.Context(), live, 256, channels, silent);
            for (float y : left)
                ASSERT_TRUE(std::isfinite(y)) << d;
        }
    // The copy is placed in the pool and takes the settings, but not the prepared lines.
    auto* voice = static_cast<SmearState*>(live.Clone(pool));
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->kernel.IsPrepared()) << "a copy owns none of its original's lines";
    voice->delay = 1.0f;
    voice->order = 4;
    voice->numStages = 8;
    // Prepare comes after the new delay, order and stage count and before the first Process, since
    // it is what gives the copy lines of its own.
    voice->Prepare(512, 48000.0f);
    EXPECT_TRUE(voice->kernel.IsPrepared()) << "its lines come from the voice's arena";
    smear->Process(harness.Context(), *voice, 256, channels, silent);
    for (float y : left)
        ASSERT_TRUE(std::isfinite(y));
    // The pool owns the memory, so the copy is only destroyed and never deleted, and this must
    // happen while the pool still exists.
    voice->~SmearState();
}
} // namespace smearcases
} // namespace
