// The three-band compressor: neutral bands sum to an all-pass delayed by the look-ahead, GlobalMix 0 undoes
// the input gain, solos add up to the whole, ratio 1 and crossed splits leave the sum flat, zero times act at
// once, the older per-band names, the generic ids, and the split frequencies' text.
#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Parameters/FrequencyText.h"
#include "Vyr/Effects/Multiband/MultiBandComp.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using vyr::MultiBandComp;
using vyr::test::effects::EffectHarness;

// An input sample at index 0 first appears at this output index, so the tests add it when they
// look for an event in the output.
constexpr std::size_t kLookAhead = 47; // A millisecond at 48 kHz, less one sample.

// Created by name through the factory, so the types have to be registered first. The tests get a
// plain Element and reach the parameters through the ids of MultiBandComp.
std::shared_ptr<vyr::Element> MakeComp()
{
    vyr::RegisterEffectElementTypes();
    return vyr::ElementFactory::Instance().Create(vyr::String("ThreeBandComp"));
}

std::vector<float> Sine(double hertz, std::size_t n, float level = 0.5f)
{
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * i / 48000.0));
    return out;
}

// Skips the first samples so that the filters' settling does not count. A start at or past the end
// gives 0.
float PeakFrom(const std::vector<float>& x, std::size_t from)
{
    float peak = 0.0f;
    for (std::size_t n = from; n < x.size(); ++n)
        peak = std::max(peak, std::abs(x[n]));
    return peak;
}

// The sum is kept in double, as thousands of small squares would lose digits in float. The start
// has to lie before the end of the signal, or the divisor is no valid count.
float RmsFrom(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t n = from; n < x.size(); ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size() - from)));
}

/** The steady level of sines across the bands (a whole number of periods) against the input's. */
void ExpectFlat(const std::function<void(vyr::Element&)>& configure)
{
    // The frequencies lie around and between the splits, 400 and 800 Hz by default. The measured
    // half is 12000 samples or 0.25 s, which holds 15 periods at 60 Hz and 2250 at 9 kHz. Over
    // whole periods the RMS does not depend on phase, so neither the look-ahead nor the all-pass
    // shift disturbs the ratio.
    for (double hertz : {60.0, 300.0, 400.0, 560.0, 800.0, 1500.0, 9000.0})
    {
        auto comp = MakeComp();
        configure(*comp);
        EffectHarness harness(comp);
        const std::vector<float> in = Sine(hertz, 24000);
        const std::vector<float> out = harness.RunMono(in, 256);
        EXPECT_NEAR(RmsFrom(out, 12000) / RmsFrom(in, 12000), 1.0f, 0.001f) << hertz << " Hz";
    }
}

TEST(MultiBandCompTest, NeutralBandsSumToAnAllPassDelayedByTheLookAhead)
{
    // The empty function keeps the defaults. Their ratio is 10, so the flat sum rests on the
    // threshold of 0 dB, which a sine of 0.5 (-6 dB) stays below.
    ExpectFlat([](vyr::Element&) {});
    // The crossovers are all-passes: an impulse leaves no earlier than the look-ahead.
    EffectHarness harness(MakeComp());
    std::vector<float> impulse(512, 0.0f);
    impulse[0] = 0.5f;
    const std::vector<float> out = harness.RunMono(impulse, 64);
    // Exact zeros: nothing of the impulse may leak out ahead of the delay. The sample after them
    // has to carry a good part of it, which fixes the delay from both sides.
    for (std::size_t n = 0; n < kLookAhead; ++n)
        ASSERT_EQ(out[n], 0.0f) << n;
    EXPECT_GT(std::abs(out[kLookAhead]), 0.1f);
}

TEST(MultiBandCompTest, RatioOneAndCrossedSplitsKeepTheSumFlat)
{
    ExpectFlat(
        [](vyr::Element& e)
        {
            for (int band = 0; band < 3; ++band)
            {
                // The sines lie far above -60 dB, so the compressors do see a level over the
                // threshold. At ratio 1 that must still give no gain reduction.
                e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kThreshold), -60.0f);
                e.SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kRatio), 1.0f);
            }
        });
    ExpectFlat(
        [](vyr::Element& e)
        {
            // The low split now lies above the high one. The test sines at 560, 800 and 1500 Hz
            // fall between the two, where a gap or a doubled band would show.
            e.SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kLowMidFreq), 2000.0f);
            e.SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kMidHighFreq), 500.0f);
        });
}

TEST(MultiBandCompTest, GlobalMixZeroUndoesTheInputGainAndIgnoresTheOutputGain)
{
    const std::vector<float> in = vyr::test::effects::Noise(4000, 1, 0.3f);
    // The reference is a neutral compressor, not the input, because even the unprocessed path is
    // delayed and phase-shifted by the crossovers.
    EffectHarness neutral(MakeComp());
    const std::vector<float> expected = neutral.RunMono(in, 64);
    auto comp = MakeComp();
    comp->SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kGlobalMix), 0.0f);
    // An input gain of 12 dB is a factor of 3.98 that has to be divided out again, and an output
    // gain of -20 dB would leave a tenth if it were applied. The thresholds of -40 dB below make
    // the processed path differ clearly, so any share of it in the output would be noticed.
    comp->SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kGainIn), 12.0f);
    comp->SetParameter(MultiBandComp::GetGlobalId(MultiBandComp::kGainOut), -20.0f);
    for (int band = 0; band < 3; ++band)
        comp->SetParameter(MultiBandComp::GetBandId(band, MultiBandComp::kThreshold), -40.0f);
    EffectHarness harness(comp);
    const std::vector<float> out = harness.RunMono(in, 64);
    for (std::size_t n = 0; n < in.size(); ++n)
        ASSERT_NEAR(out[n], expected[n], 1e-5f) << n;
}

TEST(MultiBandCompTest, SolosAddUpToTheWhole)
{
    const std::vector<float> in = vyr::test::effects::Noise(4000, 2, 0.3f);
    // Builds a new compressor for each combination, so no filter or envelope memory passes from
    // one render to the next.
    auto render = [&](bool s0, bool s1, bool s2)
    {
        auto comp = MakeComp();
        comp->SetParameter(MultiBandComp::GetBandId(0, MultiBandComp::kSolo), s0);
        comp->SetParameter(MultiBandComp::GetBandId(1, MultiBandComp::kSolo), s1);
        comp->SetParameter(MultiBandComp::GetBandId(2, MultiBandComp::kSolo), s2);
        EffectHarness harness(comp);
        return harness.RunMono(in, 64);
    };
    const auto all = render(false, false, false);
    const auto mid = render(false, true, false);
    const auto outer = render(true, false, true);
    const auto everyBand = render(true, true, true);
    for (std::size_t n = 0; n < in.size(); ++n)
    {
        // The bands are neutral at these defaults, so they add up linearly; with compression at
        // work the comparison would still need the same gains in both renders.
        ASSERT_NEAR(mid[n] + outer[n], all[n], 1e-6f) << n;
        // Soloing all three bands has to equal soloing none, to the bit.
        ASSERT_EQ(everyBand[n], all[n]) << n;
    }
    // A low tone is the low band's: soloing the mid band takes most of it away.
    auto comp = MakeComp();
    // 40 Hz is more than three octaves below the 400 Hz split. Of the 0.5 sine less than a tenth
    // may remain in the mid band once the start has settled.
    comp->SetParameter(MultiBandComp::GetBandId(1, MultiBandComp::kSolo), true);
    EffectHarness harness(comp);
    EXPECT_LT(PeakFrom(harness.RunMono(Sine(40.0, 24000), 256), 12000), 0.05f);
}

TEST(MultiBandCompTest, ZeroTimesActAtOnce)
{
    // A step to a constant level belongs to the low band once it has settled, which is why setting
    // up band 0 is enough.
    std::vector<float> step(6000, 0.0f);
    std::fill(step.begin() + 1000, step.end(), 0.5f);
    auto render = [&](float attack, float release)
    {
        auto comp = MakeComp();
        comp->SetParameter(MultiBandComp::GetBandId(0, MultiBandComp::kThreshold), -20.0f);
        comp->SetParameter(MultiBandComp::GetBandId(0, MultiBandComp::kAttack), attack);
        comp->SetParameter(MultiBandComp::GetBandId(0, MultiBandComp::kRelease), release);
        EffectHarness harness(comp);
        return harness.RunMono(step, 64);
    };
    // The step reaches the output at 1000 + 47, and the probe at 1347 lies 300 samples or 6.25 ms
    // later. That is inside the 10 ms attack of the timed render, yet late enough for the
    // crossovers to have settled.
    const std::size_t probe = 1000 + kLookAhead + 300;
    const auto instant = render(0.0f, 0.0f);
    EXPECT_NEAR(instant[probe], instant.back(), 1e-3f);
    // A threshold of -20 dB and the default ratio of 10 turn 0.5 (-6 dB) into about -18.6 dB by
    // the plain compressor rule, or 0.12. Uncompressed, the step would stay near 0.5.
    EXPECT_LT(instant.back(), 0.2f) << "the step is compressed";
    const auto timed = render(10.0f, 100.0f);
    // The timed render is still on its way to its final level at the probe, so the match above
    // comes from the zero times and not from a probe placed too late.
    EXPECT_GT(std::abs(timed[probe] - timed.back()), 0.01f);
}

TEST(MultiBandCompTest, OlderDocumentsUseThePerBandCompressorNames)
{
    vyr::RegisterEffectElementTypes();
    // The same text is loaded under both versions. The digit at the end of a name is the band,
    // counted from 0, while Band1_2 and Band2_3 count bands from 1.
    tinyxml2::XMLDocument document;
    document.Parse("<ThreeBandComp Band1_2=\"300\" Band2_3=\"3000\" CompThres1=\"-20\" CompRatio0=\"3\" "
                   "CompAttack2=\"5\" CompRelease1=\"250\" CompMakeUp2=\"6\" Mix1=\"0.5\"/>");
    for (const int version : {vyr::DocumentFormat::legacy, 1})
    {
        auto comp = MakeComp();
        comp->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, version);
        // The old names count for the legacy version alone. Under version 1 they are unknown and
        // the defaults stay, so the second value of each pair below is the default of that
        // parameter.
        const bool older = version == vyr::DocumentFormat::legacy;
        auto value = [&](int band, MultiBandComp::Band which)
        { return comp->GetParameter<float>(MultiBandComp::GetBandId(band, which)); };
        EXPECT_FLOAT_EQ(value(1, MultiBandComp::kThreshold), older ? -20.0f : 0.0f);
        EXPECT_FLOAT_EQ(value(0, MultiBandComp::kRatio), older ? 3.0f : 10.0f);
        EXPECT_FLOAT_EQ(value(2, MultiBandComp::kAttack), older ? 5.0f : 10.0f);
        EXPECT_FLOAT_EQ(value(1, MultiBandComp::kRelease), older ? 250.0f : 100.0f);
        EXPECT_FLOAT_EQ(value(2, MultiBandComp::kMakeup), older ? 6.0f : 0.0f);
        // Mix1 has the same name in both versions, so it is read either way.
        EXPECT_FLOAT_EQ(value(1, MultiBandComp::kMix), 0.5f);
        EXPECT_FLOAT_EQ(comp->GetParameter<float>(MultiBandComp::GetGlobalId(MultiBandComp::kLowMidFreq)),
                        older ? 300.0f : 400.0f);
        EXPECT_FLOAT_EQ(comp->GetParameter<float>(MultiBandComp::GetGlobalId(MultiBandComp::kMidHighFreq)),
                        older ? 3000.0f : 800.0f);
    }
}

TEST(MultiBandCompTest, GenericIdsFollowTheRegistrationAndEndAt28)
{
    auto comp = MakeComp();
    const auto generic = vyr::Element::GetGenericIds();
    // The five global parameters take the positions 0 to 4, followed by eight per band. The bands
    // therefore start at 5, 13 and 21, and the last parameter is at 5 + 3 * 8 - 1 = 28. Adding a
    // parameter anywhere but at the end shifts the ids behind it.
    EXPECT_EQ(comp->ResolveParameterId(generic.GetId(0)), MultiBandComp::GetGlobalId(MultiBandComp::kGainIn));
    EXPECT_EQ(comp->ResolveParameterId(generic.GetId(3)),
              MultiBandComp::GetGlobalId(MultiBandComp::kLowMidFreq));
    EXPECT_EQ(comp->ResolveParameterId(generic.GetId(5)), MultiBandComp::GetBandId(0, MultiBandComp::kSolo));
    EXPECT_EQ(comp->ResolveParameterId(generic.GetId(13)), MultiBandComp::GetBandId(1, MultiBandComp::kSolo));
    EXPECT_EQ(comp->ResolveParameterId(generic.GetId(28)),
              MultiBandComp::GetBandId(2, MultiBandComp::kAutoMakeup));
    EXPECT_EQ(comp->ResolveParameterId(generic.GetId(29)), generic.GetId(29));
    const auto* makeup =
        vyr::ParameterRegistry::Instance().Find<float>(MultiBandComp::GetBandId(2, MultiBandComp::kMakeup));
    ASSERT_NE(makeup, nullptr);
    // The stored name and the shown one differ, and both carry the band index counted from 0.
    EXPECT_EQ(makeup->name, vyr::String("Makeup2"));
    EXPECT_EQ(makeup->displayName, vyr::String("Gain 2"));
}

TEST(MultiBandCompTest, SplitFrequenciesShowAndReadHertzAndNotes)
{
    struct Shown
    {
        float hertz;
        const char* text;
    };
    // From 1000 Hz on the text changes to kHz with two decimals. Octaves are numbered so that A3
    // is 440 Hz, and the nearest note is shown: 1000 Hz is closest to B4 at 987.8 Hz. At 22 kHz
    // the note is left out.
    for (const Shown& c : {Shown{440.0f, "440.0 Hz (A3)"}, Shown{1000.0f, "1.00 kHz (B4)"},
                           Shown{22000.0f, "22.00 kHz"}, Shown{12.5f, "12.5 Hz (G-2)"}})
        EXPECT_EQ(vyr::FormatFrequencyWithNote(nullptr, c.hertz), vyr::String(c.text)) << c.hertz;
    struct Typed
    {
        const char* text;
        bool ok;
        float hertz;
    };
    // A bare number is read as hertz and a trailing k as kilohertz. C4 lies three semitones above
    // A3: 440 * 2^(3/12) = 523.2511. The formatter's own output, note included, has to read back
    // as the same frequency.
    for (const Typed& c :
         {Typed{"1.5 kHz", true, 1500.0f}, Typed{"250 Hz", true, 250.0f}, Typed{"2k", true, 2000.0f},
          Typed{"300", true, 300.0f}, Typed{"A3", true, 440.0f}, Typed{"C4", true, 523.2511f},
          Typed{"440.0 Hz (A3)", true, 440.0f}, Typed{"warm", false, 0.0f}})
    {
        float hertz = 0.0f;
        // A failed parse reports false, and the frequency is then not compared.
        EXPECT_EQ(vyr::ParseFrequencyWithNote(nullptr, vyr::String(c.text), hertz), c.ok) << c.text;
        if (c.ok)
            EXPECT_NEAR(hertz, c.hertz, 1e-3f) << c.text;
    }
    const auto* split = vyr::ParameterRegistry::Instance().Find<float>(
        MultiBandComp::GetGlobalId(MultiBandComp::kLowMidFreq));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->displayName, vyr::String("Split Freq 0"));
    // Goes through the registered description, which shows that the parameter really uses this
    // text format. The note nearest to 400 Hz is G3 at 392 Hz.
    EXPECT_EQ(split->ValueToText(nullptr, 400.0f), vyr::String("400.0 Hz (G3)"));
}
} // namespace

namespace
{
TEST(MultiBandCompTest, SplitChangesAndBlocksAllocateNothing)
{
    auto comp = MakeComp();
    EffectHarness harness(comp);
    // A first run gets any one-time set-up done before allocations are counted.
    harness.RunMono(vyr::test::effects::Noise(512, 7, 0.3f), 64);
    auto& state = *static_cast<vyr::MultiBandCompState*>(comp->GetLiveState());
    std::vector<float> left = vyr::test::effects::Noise(32, 8, 0.3f),
                       right = vyr::test::effects::Noise(32, 9, 0.3f);
    float* channels[2] = {left.data(), right.data()};
    bool silent = false;
    // Counting starts here and lasts to the end of the test, so the vectors and the channel array
    // have to be ready by now. For the same reason the loop calls Process directly, since RunMono
    // returns a new vector.
    vyr::test::ScopedAllocationCheck check;
    for (int i = 0; i < 64; ++i)
    {
        state.split[0] = 400.0f + 3.0f * static_cast<float>(i);
        // The split is written straight into the state, so the flag has to be set by hand to have
        // the crossover designed again. That happens in each of the 64 blocks, with the split
        // going from 400 to 589 Hz, below the upper one at 800.
        state.crossoverDirty = true;
        harness.Effect().Process(harness.Context(), state, 32, channels, silent);
    }
}
} // namespace
