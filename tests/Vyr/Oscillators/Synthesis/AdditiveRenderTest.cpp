// Additive voices heard at the instrument's output (engine, part, program, layer, keygroup, oscillator):
// the partials of the default saw, silence at or above half the rate, stacked and single partials, the
// weightings at their ends, amplitude glides (at least 32 samples, fading in partials a bend brings below
// half the rate), the three unison levels, a unison count read at note starts only, and stored values
// outside every range.
#include "Vyr/Oscillators/InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Oscillators/Additive.h"
#include "SynthesisTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Additive;
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::kSampleRate;

constexpr std::size_t kSettle = 2400;
constexpr std::size_t kWindow = 9600;

/** An instrument whose keygroup plays one additive oscillator. */
struct AdditiveRig
{
    AdditiveRig()
    {
        vyr::test::instrument::RegisterInstrumentTypes();
        auto made = std::make_shared<Additive>();
        additive = made.get();
        instrument.keygroup->AddOscillator(std::move(made));
    }

    template <class T>
    void Set(Additive::Parameter parameter, T value)
    {
        additive->SetParameter(Additive::GetParameterId(parameter), value);
    }

    /** As the user interface changes a value: sounding voices take it at their next block. */
    template <class T>
    void Change(Additive::Parameter parameter, T value)
    {
        additive->SetParameterDeferred(Additive::GetParameterId(parameter), value, true);
    }

    /** Plays `key` for `seconds`; answers where its sound starts in `instrument.out`. */
    std::size_t Play(int key, double seconds)
    {
        const std::size_t start = instrument.Rendered();
        instrument.Block({KeyDown(key)});
        instrument.Run(seconds);
        return start;
    }

    double Amplitude(std::size_t start, double hertz, std::size_t window = kWindow) const
    {
        return vyr::test::ToneAmplitude(instrument.out, start + kSettle, window, hertz, kSampleRate);
    }

    Instrument instrument;
    Additive* additive = nullptr;
};

TEST(AdditiveRender, DefaultNoteSixtyNineIsASawOfPartialsOn440)
{
    AdditiveRig rig;
    const std::size_t start = rig.Play(69, 0.3);
    const auto hertz = vyr::test::instrument::MeasureFrequency(rig.instrument.out, start + kSettle, kWindow);
    // The saw's zero crossings sit at the period's ends.
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 440.0, 0.5);
    for (int n = 1; n <= 6; ++n)
    {
        const double expected = (1.0 / n) / std::sqrt(1.0 + std::pow(440.0 * n / 20000.0, 8.0));
        EXPECT_NEAR(rig.Amplitude(start, 440.0 * n), expected, 0.01) << n;
    }
}

TEST(AdditiveRender, FundamentalAtOrAboveHalfTheRateIsSilent)
{
    AdditiveRig rig;
    // Note 127 + 48 semitones: some 200 kHz.
    rig.additive->SetCoarseTune(48);
    const std::size_t start = rig.Play(127, 0.05);
    EXPECT_EQ(vyr::test::PeakBetween(rig.instrument.out, start, rig.instrument.out.size()), 0.0f);
}

TEST(AdditiveRender, SinglePartialAndStackedPartials)
{
    {
        AdditiveRig rig;
        rig.Set(Additive::kMaxHarmonics, std::int32_t{1});
        const std::size_t start = rig.Play(69, 0.3);
        EXPECT_NEAR(rig.Amplitude(start, 440.0), 1.0, 0.005);
        EXPECT_LT(rig.Amplitude(start, 880.0), 1e-3);
    }
    {
        // Dissonance 0 puts partials 1 to 4 (1, 1/2, 1/3, 1/4) on the fundamental, in phase.
        AdditiveRig rig;
        rig.Set(Additive::kDissonance, 0.0f);
        rig.Set(Additive::kMaxHarmonics, std::int32_t{4});
        const std::size_t start = rig.Play(57, 0.3);
        EXPECT_NEAR(rig.Amplitude(start, 220.0), 25.0 / 12.0, 0.01);
        EXPECT_LT(rig.Amplitude(start, 440.0), 1e-3);
    }
}

TEST(AdditiveRender, WeightingsAtTheirEnds)
{
    struct Case
    {
        const char* what;
        float evenOdd;
        bool keepBass;
        float harmShift;
        double fundamental;
        double second;
    };
    const Case cases[] = {{"EvenOdd +1", 1.0f, false, 0.0f, 1.0, 0.0},
                          {"EvenOdd -1", -1.0f, false, 0.0f, 0.0, 0.5},
                          {"EvenOdd -1, Keep Bass", -1.0f, true, 0.0f, 1.0, 0.5},
                          {"HarmShift 12", 0.0f, false, 12.0f, 0.0, 0.5},
                          {"HarmShift 12, Keep Bass", 0.0f, true, 12.0f, 1.0, 0.5}};
    for (const Case& c : cases)
    {
        AdditiveRig rig;
        rig.Set(Additive::kEvenOdd, c.evenOdd);
        rig.Set(Additive::kSafeBass, c.keepBass);
        rig.Set(Additive::kHarmShift, c.harmShift);
        const std::size_t start = rig.Play(57, 0.3);
        EXPECT_NEAR(rig.Amplitude(start, 220.0), c.fundamental, 0.01) << c.what;
        EXPECT_NEAR(rig.Amplitude(start, 440.0), c.second, 0.01) << c.what;
    }
}

TEST(AdditiveRender, ChangesGlideOverTheRampTimeAndNeverUnder32Samples)
{
    for (const float rampTime : {0.0f, 5.0f})
    {
        SCOPED_TRACE(testing::Message() << "RampTime " << rampTime);
        AdditiveRig rig;
        AdditiveRig reference;
        for (AdditiveRig* r : {&rig, &reference})
        {
            r->Set(Additive::kMaxHarmonics, std::int32_t{1});
            r->Set(Additive::kRampTime, rampTime);
            r->Play(69, 0.1);
        }
        const std::size_t change = rig.instrument.Rendered();
        // EvenOdd -1 silences the odd partials, the fundamental among them: its level glides to 0.
        rig.Change(Additive::kEvenOdd, -1.0f);
        rig.instrument.Run(0.05);
        reference.instrument.Run(0.05);
        const auto& out = rig.instrument.out;
        const auto& steady = reference.instrument.out;
        const std::size_t ramp = rampTime == 0.0f ? 32 : 240;
        for (std::size_t i = 0; i < ramp; ++i)
        {
            const float level = 1.0f - static_cast<float>(i) / static_cast<float>(ramp);
            ASSERT_NEAR(out[change + i], steady[change + i] * level, 1e-4f) << i;
        }
        EXPECT_LT(vyr::test::PeakBetween(out, change + ramp, out.size()), 1e-4f);
    }
}

TEST(AdditiveRender, PartialsABendBringsBelowHalfTheRateFadeIn)
{
    AdditiveRig rig;
    // Key 108 (4186 Hz) holds five partials; an octave down there is room for eleven.
    rig.Play(108, 0.05);
    const std::size_t change = rig.instrument.Rendered();
    rig.additive->SetParameterDeferred(vyr::Oscillator::GetCoarseTuneId(), std::int32_t{-12}, true);
    rig.instrument.Run(0.05);
    const auto& out = rig.instrument.out;
    // The first difference weighs the high partials, which only the new ones are after the bend.
    auto highEnergy = [&](std::size_t from)
    {
        double sum = 0.0;
        for (std::size_t n = from; n < from + 48; ++n)
            sum += std::pow(out[n] - out[n - 1], 2.0);
        return sum;
    };
    const double steady = highEnergy(change + 1200);
    // Right after the bend only the five old partials, now an octave lower, weigh in; set at once, the new
    // ones would bring the steady level at once.
    EXPECT_LT(highEnergy(change + 1), 0.6 * steady);
    EXPECT_GT(highEnergy(change + 240), 0.8 * steady);
}

TEST(AdditiveRender, ThreeUnisonVoicesSoundAtHalfHalfAndFullLevel)
{
    AdditiveRig rig;
    rig.Set(Additive::kNumVoices, std::int32_t{3});
    rig.Set(Additive::kMaxHarmonics, std::int32_t{1});
    rig.Set(Additive::kBeating, 10.0f);
    const std::size_t start = rig.Play(69, 1.1);
    const double scale = 1.0 / std::sqrt(3.0);
    const std::size_t window = 48000;
    EXPECT_NEAR(rig.Amplitude(start, 430.0, window), 0.5 * scale, 0.01);
    EXPECT_NEAR(rig.Amplitude(start, 440.0, window), 0.5 * scale, 0.01);
    EXPECT_NEAR(rig.Amplitude(start, 450.0, window), 1.0 * scale, 0.01);
}

TEST(AdditiveRender, UnisonCountChangedMidNoteReachesTheNextNoteOnly)
{
    AdditiveRig rig;
    rig.Set(Additive::kMaxHarmonics, std::int32_t{1});
    rig.Set(Additive::kBeating, 10.0f);
    rig.instrument.Block({KeyDown(69)});
    rig.Change(Additive::kNumVoices, std::int32_t{3});
    const std::size_t held = rig.instrument.Rendered();
    rig.instrument.Run(1.1);
    const std::size_t window = 48000;
    EXPECT_NEAR(rig.Amplitude(held, 440.0, window), 1.0, 0.01);
    EXPECT_LT(rig.Amplitude(held, 450.0, window), 0.01);

    const std::size_t next = rig.Play(81, 1.1);
    EXPECT_NEAR(rig.Amplitude(next, 890.0, window), 1.0 / std::sqrt(3.0), 0.01);
}

TEST(AdditiveRender, StoredValuesOutsideTheirRangesRenderFinite)
{
    vyr::test::synthesis::ExpectDocumentsRenderFinite({
        "<Additive FilterType=\"99\" NumVoices=\"9\" MaxHarmonics=\"5000\" FilterOrder=\"50\" Cutoff=\"0\" Q=\"0\"/>",
        "<Additive FilterType=\"-4\" NumVoices=\"-2\" MaxHarmonics=\"-3\" EvenOdd=\"5\" Slope=\"-9\"/>",
        "<Additive FilterType=\"5\" Q=\"1000000\" FilterOrder=\"-3\" HarmShift=\"-100\" Dissonance=\"-1\"/>",
        "<Additive Stretch=\"1000\" Dissonance=\"500\" FreqShift=\"-5\" Beating=\"1e9\" Detune=\"1e6\" "
        "RampTime=\"-10\" StartPhase=\"1e9\" PhaseSpread=\"-1e9\" CombDepth=\"7\" CombFreq=\"1e5\"/>"},
        &AdditiveRig::additive, 0.05);
}
} // namespace
