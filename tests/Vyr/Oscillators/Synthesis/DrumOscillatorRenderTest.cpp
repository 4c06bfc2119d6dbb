// Drum voices heard at the instrument's output (engine, part, program, layer, keygroup, oscillator): the
// one-shot that ends by itself while the note is held, note-offs that change nothing, values read live and
// at voice starts, both envelope kinds, the exponential pitch sweep, the equaliser, the soft clipper, the end
// test by Mix, velocity, and what must stay finite: downward sweeps to near 0 Hz and stored values outside
// their ranges. The noise is each element's own and repeats under a seed.
#include "Vyr/Oscillators/InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Oscillators/DrumOscillator.h"
#include "SynthesisTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using D = vyr::DrumOscillator;
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::instrument::kBlockSize;
using vyr::test::instrument::kSampleRate;

constexpr std::size_t Frames(double seconds)
{
    return static_cast<std::size_t>(seconds * kSampleRate);
}

/** An instrument whose keygroup plays one drum, seeded. */
struct DrumRig
{
    explicit DrumRig(std::uint64_t seed = 0xD12u)
    {
        vyr::test::instrument::RegisterInstrumentTypes();
        auto made = std::make_shared<D>();
        drum = made.get();
        drum->SetRandomSeed(seed);
        instrument.keygroup->AddOscillator(std::move(made));
    }

    template <class T>
    void Set(D::Parameter parameter, T value)
    {
        drum->SetParameter(D::GetParameterId(parameter), value);
    }
    /** As the user interface changes a value: sounding voices take what they read live. */
    template <class T>
    void Change(D::Parameter parameter, T value)
    {
        drum->SetParameterDeferred(D::GetParameterId(parameter), value, true);
    }
    /** A tone only: a sine at `hertz` with a decay of `decay` seconds. */
    void ToneOnly(float hertz, float decay)
    {
        Set(D::kMix, 0.0f);
        Set(D::kOscFreq, hertz);
        Set(D::kOscDecay, decay);
    }

    std::size_t Play(int key, double seconds, int velocity = 100)
    {
        const std::size_t start = instrument.Rendered();
        instrument.Block({KeyDown(key, 0, velocity)});
        instrument.Run(seconds);
        return start;
    }
    std::size_t Voices() const { return instrument.layer->GetVoiceCount(); }

    Instrument instrument;
    D* drum = nullptr;
};

/** The shaper of the distortion, as the drum applies it fully wet. */
float Shaped(float x, float drive)
{
    const float c = 1.3333334f * drive * x - 0.34657365f;
    if (c < -3.0f)
        return -0.5f;
    if (c > 3.0f)
        return 1.0f;
    return 0.75f * c * (c * c + 27.0f) / (9.0f * c * c + 27.0f) + 0.25f;
}

TEST(DrumRender, SineToneFallsSixtyDecibelsAndEndsWhileHeld)
{
    DrumRig rig;
    rig.ToneOnly(100.0f, 0.1f);
    const std::size_t start = rig.Play(60, 0.2);
    const auto& out = rig.instrument.out;
    // The sine starts at an eighth of its period, the envelope one step into its decay.
    EXPECT_NEAR(out[start], std::sin(0.25 * M_PI), 2e-3);
    const auto hertz = vyr::test::ZeroCrossingHertz(out, start, Frames(0.08), kSampleRate);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 100.0, 0.5);
    // Straight in dB down to -60 dB at 0.1 s, the floor mapped to 0: each period's peak against it.
    for (const double at : {0.01, 0.03, 0.05, 0.07})
    {
        const double envelope = std::pow(10.0, -3.0 * at / 0.1) * 1.001001 - 0.0010010011;
        // The sine is back at an eighth of its period at each whole period: its peak comes 60 samples on.
        const double atPeak = std::pow(10.0, -3.0 * (at + 60.0 / kSampleRate) / 0.1) * 1.001001 - 0.0010010011;
        const float peak = vyr::test::PeakBetween(out, start + Frames(at), start + Frames(at) + 480);
        EXPECT_NEAR(peak / atPeak, 1.0, 0.01) << at;
        EXPECT_GT(envelope, atPeak);
    }
    // The single-precision sum of the time reaches 0.1 s within a few samples of it.
    // What is left after it is the equaliser's rounding dying away.
    EXPECT_LT(vyr::test::PeakBetween(out, start + Frames(0.1) - 16, out.size()), 1e-4f);
    EXPECT_LT(vyr::test::PeakBetween(out, start + Frames(0.1) + 16, out.size()), 1e-9f);
    EXPECT_EQ(rig.Voices(), 0u) << "the voice ends by itself though the note is held";
}

TEST(DrumRender, NoteOffChangesNothing)
{
    DrumRig held;
    DrumRig released;
    for (DrumRig* rig : {&held, &released})
        rig->Set(D::kNoiseDecay, 0.2f);
    held.instrument.Block({KeyDown(60)});
    released.instrument.Block({KeyDown(60)});
    held.instrument.Block();
    released.instrument.Block({KeyUp(60)});
    held.instrument.Run(0.3);
    released.instrument.Run(0.3);
    ASSERT_EQ(held.instrument.out.size(), released.instrument.out.size());
    EXPECT_EQ(held.instrument.out, released.instrument.out);
}

TEST(DrumRender, WaveformAndVolumeWaitForTheNextVoiceWhileOscFreqActsAtOnce)
{
    DrumRig rig;
    DrumRig reference;
    for (DrumRig* r : {&rig, &reference})
    {
        r->ToneOnly(200.0f, 5.0f);
        r->Play(60, 0.1);
    }
    rig.Change(D::kWaveform, std::int32_t{2});
    rig.Change(D::kVolume, -20.0f);
    const std::size_t changed = rig.instrument.Rendered();
    rig.instrument.Run(0.1);
    reference.instrument.Run(0.1);
    EXPECT_EQ(rig.instrument.out, reference.instrument.out);

    rig.Change(D::kOscFreq, 400.0f);
    const std::size_t moved = rig.instrument.Rendered();
    rig.instrument.Run(0.1);
    const auto hertz = vyr::test::ZeroCrossingHertz(rig.instrument.out, moved + 64, Frames(0.08), kSampleRate);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 400.0, 1.0);

    // The next voice (on another key: the same one would restart the sounding voice) is a saw 20 dB down.
    // Heard beside the first voice, which still sounds: a saw of amplitude a has its fundamental at 2a / pi
    // and its third harmonic at 2a / 3pi.
    rig.Set(D::kOscFreq, 200.0f);
    const std::size_t next = rig.Play(61, 0.1);
    const double hertz61 = 200.0 * std::exp2(1.0 / 12.0);
    const auto& out = rig.instrument.out;
    EXPECT_NEAR(vyr::test::ToneAmplitude(out, next + 10, Frames(0.05), hertz61, kSampleRate), 0.2 / M_PI, 0.003);
    EXPECT_NEAR(vyr::test::ToneAmplitude(out, next + 10, Frames(0.05), 3.0 * hertz61, kSampleRate),
                0.2 / (3.0 * M_PI), 0.003);
    EXPECT_GT(changed, 0u);
}

TEST(DrumRender, LinearNoiseEnvelopeRisesFallsAndEndsTheVoice)
{
    DrumRig rig;
    rig.Set(D::kMix, 1.0f);
    rig.Set(D::kNoiseEnvType, std::int32_t{1});
    rig.Set(D::kNoiseAttack, 0.2f);
    rig.Set(D::kNoiseDecay, 0.1f);
    rig.Set(D::kNoiseFilterFreq, 20000.0f);
    const std::size_t start = rig.instrument.Rendered();
    rig.instrument.Block({KeyDown(60)});
    std::size_t endedAt = 0;
    while (rig.instrument.Rendered() < start + Frames(0.4))
    {
        rig.instrument.Block();
        if (endedAt == 0 && rig.Voices() == 0)
            endedAt = rig.instrument.Rendered() - start;
    }
    const auto& out = rig.instrument.out;
    const auto rms = [&](double at)
    {
        double sum = 0.0;
        const std::size_t from = start + Frames(at) - 480;
        for (std::size_t n = from; n < from + 960; ++n)
            sum += out[n] * out[n];
        return std::sqrt(sum / 960.0);
    };
    EXPECT_NEAR(rms(0.1) / rms(0.2), 0.5, 0.06);
    EXPECT_NEAR(rms(0.25) / rms(0.2), 0.5, 0.06);
    EXPECT_LT(vyr::test::PeakBetween(out, start + Frames(0.3) + 16, out.size()), 1e-8f);
    // Ended on the first render after 0.3 s.
    EXPECT_GE(endedAt, Frames(0.3));
    EXPECT_LE(endedAt, Frames(0.3) + kBlockSize);
}

TEST(DrumRender, ExponentialAttackRisesFromMinusSixtyDecibels)
{
    DrumRig rig;
    rig.ToneOnly(1000.0f, 0.1f);
    rig.Set(D::kOscAttack, 0.05f);
    const std::size_t start = rig.Play(60, 0.2);
    const auto& out = rig.instrument.out;
    const auto dB = [&](double at)
    { return 20.0 * std::log10(vyr::test::PeakBetween(out, start + Frames(at) - 24, start + Frames(at) + 24)); };
    EXPECT_LT(vyr::test::PeakBetween(out, start, start + 24), 0.002f);
    EXPECT_NEAR(dB(0.025), -30.0, 1.0);
    EXPECT_NEAR(dB(0.05), 0.0, 0.3);
    EXPECT_NEAR(dB(0.1), -30.0, 1.0);
}

TEST(DrumRender, ExponentialSweepFallsAnOctaveInOnePeriodOfTheRate)
{
    DrumRig rig;
    rig.ToneOnly(200.0f, 2.0f);
    rig.Set(D::kPitchModType, std::int32_t{0});
    rig.Set(D::kPitchModAmount, 12.0f);
    rig.Set(D::kPitchModRate, 10.0f);
    const std::size_t start = rig.Play(60, 0.2);
    const auto& out = rig.instrument.out;
    // Each rising zero crossing to the next gives the frequency in between, against 200 x 2^(1 - t / 0.1).
    std::vector<double> crossings;
    for (std::size_t n = start + 1; n < start + Frames(0.15); ++n)
        if (out[n - 1] < 0.0f && out[n] >= 0.0f)
            crossings.push_back(static_cast<double>(n - 1 - start) + out[n - 1] / (out[n - 1] - out[n]));
    ASSERT_GT(crossings.size(), 10u);
    for (std::size_t k = 0; k + 1 < crossings.size(); ++k)
    {
        const double t = 0.5 * (crossings[k] + crossings[k + 1]) / kSampleRate;
        const double measured = kSampleRate / (crossings[k + 1] - crossings[k]);
        const double expected = 200.0 * std::exp2(std::max(0.0, 1.0 - t / 0.1));
        EXPECT_NEAR(measured, expected, 0.02 * expected) << "at " << t << " s";
    }
}

TEST(DrumRender, EqualiserBoostGivesHalfBackAndCutsStay)
{
    const auto level = [](float gain)
    {
        DrumRig rig;
        rig.ToneOnly(1000.0f, 10.0f);
        rig.Set(D::kEqFreq, 1000.0f);
        rig.Set(D::kEqGain, gain);
        const std::size_t start = rig.Play(60, 0.1);
        return vyr::test::ToneAmplitude(rig.instrument.out, start + 960, 2400, 1000.0, kSampleRate);
    };
    const double flat = level(0.0f);
    EXPECT_NEAR(20.0 * std::log10(level(12.0f) / flat), 6.0, 0.3);
    EXPECT_NEAR(20.0 * std::log10(level(-12.0f) / flat), -12.0, 0.3);
}

TEST(DrumRender, DistortionZeroIsDryAndFromPointTwoFullyWet)
{
    const auto play = [](float distortion)
    {
        DrumRig rig;
        rig.Set(D::kNoiseDecay, 0.05f);
        rig.Set(D::kDistortion, distortion);
        rig.Play(60, 0.05);
        return rig.instrument.out;
    };
    const std::vector<float> dry = play(0.0f);
    for (const float distortion : {0.2f, 0.5f})
    {
        const std::vector<float> wet = play(distortion);
        ASSERT_EQ(wet.size(), dry.size());
        const float drive = std::pow(10.0f, 2.0f * distortion);
        // Silence (after the voice) is not shaped: only the voice's samples are.
        for (std::size_t n = 0; n < Frames(0.04); ++n)
            ASSERT_NEAR(wet[n], Shaped(dry[n], drive), 1e-5f) << distortion << " at " << n;
    }
}

TEST(DrumRender, VoiceEndsByTheEnvelopesOfItsAudiblePaths)
{
    struct Case
    {
        float mix;
        float oscDecay;
        float noiseDecay;
        double end;
    };
    const Case cases[] = {{0.0f, 0.05f, 0.2f, 0.05}, {1.0f, 0.05f, 0.2f, 0.2}, {0.5f, 0.05f, 0.2f, 0.2},
                          {0.0f, 0.2f, 0.05f, 0.2},  {1.0f, 0.2f, 0.05f, 0.05}, {0.5f, 0.2f, 0.05f, 0.2}};
    for (const Case& c : cases)
    {
        DrumRig rig;
        rig.Set(D::kMix, c.mix);
        rig.Set(D::kOscDecay, c.oscDecay);
        rig.Set(D::kNoiseDecay, c.noiseDecay);
        rig.instrument.Block({KeyDown(60)});
        std::size_t endedAt = 0;
        while (endedAt == 0 && rig.instrument.Rendered() < Frames(0.5))
        {
            rig.instrument.Block();
            if (rig.Voices() == 0)
                endedAt = rig.instrument.Rendered();
        }
        SCOPED_TRACE(testing::Message() << "Mix " << c.mix << ", decays " << c.oscDecay << " / " << c.noiseDecay);
        EXPECT_GE(endedAt, Frames(c.end));
        EXPECT_LE(endedAt, Frames(c.end) + kBlockSize + 1);
    }
}

TEST(DrumRender, VelocitySensitivityScalesThePath)
{
    const auto peak = [](float sensitivity, int velocity)
    {
        DrumRig rig;
        rig.ToneOnly(200.0f, 1.0f);
        rig.Set(D::kOscVelSens, sensitivity);
        const std::size_t start = rig.Play(60, 0.02, velocity);
        return vyr::test::PeakBetween(rig.instrument.out, start, start + Frames(0.01));
    };
    EXPECT_NEAR(peak(1.0f, 127), peak(0.0f, 20), 1e-3f);
    EXPECT_NEAR(peak(1.0f, 64) / peak(1.0f, 127), 64.0f / 127.0f, 2e-3f);
    EXPECT_NEAR(peak(0.5f, 1) / peak(0.0f, 1), 0.5f + 0.5f / 127.0f, 2e-3f);
}

TEST(DrumRender, DownwardSweepsTowardZeroHertzStayBounded)
{
    for (const std::int32_t waveform : {0, 1, 2, 3})
    {
        DrumRig rig;
        rig.ToneOnly(20.0f, 1.0f);
        rig.Set(D::kWaveform, waveform);
        rig.Set(D::kPitchModType, std::int32_t{0});
        rig.Set(D::kPitchModAmount, -96.0f);
        rig.Set(D::kPitchModRate, 0.5f);
        rig.drum->SetParameter(vyr::Oscillator::GetPitchId(), -48.0f);
        rig.Play(0, 0.5);
        // From the third sample on: the first two carry the differentiators' start (rate / 8f at the floor).
        const auto& out = rig.instrument.out;
        const auto bad = std::find_if(out.begin() + 2, out.end(),
                                      [](float x) { return !std::isfinite(x) || std::abs(x) > 4.0f; });
        EXPECT_EQ(bad, out.end()) << "waveform " << waveform << ": " << *bad << " at " << (bad - out.begin());
    }
}

TEST(DrumRender, NoiseIsEachElementsOwnAndRepeatsUnderASeed)
{
    const auto play = [](std::uint64_t seed)
    {
        DrumRig rig(seed);
        rig.Set(D::kMix, 1.0f);
        rig.Play(60, 0.05);
        rig.Play(60, 0.05);
        return rig.instrument.out;
    };
    EXPECT_EQ(play(1), play(1));
    EXPECT_NE(play(1), play(2));
    // Two voices of one element draw different noise.
    const std::vector<float> twice = play(1);
    const std::size_t second = Frames(0.05) / kBlockSize * kBlockSize + kBlockSize;
    EXPECT_NE(std::vector<float>(twice.begin(), twice.begin() + 200),
              std::vector<float>(twice.begin() + second, twice.begin() + second + 200));
}

TEST(DrumRender, StoredValuesOutsideTheirRangesRenderFinite)
{
    vyr::test::synthesis::ExpectDocumentsRenderFinite({
        "<DrumOscillator Waveform=\"7\" PitchModType=\"-3\" NoiseFilterMode=\"9\" NoiseEnvType=\"5\"/>",
        "<DrumOscillator Waveform=\"-1\" PitchModType=\"9\" NoiseFilterMode=\"-2\" NoiseEnvType=\"-1\" Mix=\"7\"/>",
        "<DrumOscillator OscDecay=\"-1\" NoiseDecay=\"0\" OscAttack=\"-5\" NoiseAttack=\"1e9\" NoiseFilterQ=\"0\" "
        "NoiseFilterFreq=\"-100\" EqFreq=\"1e9\" EqGain=\"500\" Volume=\"500\" Distortion=\"9\"/>",
        "<DrumOscillator Waveform=\"2\" PitchModType=\"2\" PitchModRate=\"1e9\" PitchModAmount=\"1e6\" "
        "OscFreq=\"-5\" OscVelSens=\"-3\" ModVelSens=\"40\" Mix=\"-2\"/>",
        "<DrumOscillator Waveform=\"3\" PitchModType=\"1\" PitchModRate=\"-7\" PitchModAmount=\"-1e6\"/>"},
        &DrumRig::drum, 0.1);
    // A noise envelope of no known kind: a silent path that is done at once.
    DrumRig rig;
    rig.Set(D::kMix, 1.0f);
    rig.Set(D::kNoiseEnvType, std::int32_t{5});
    rig.Play(60, 0.01);
    EXPECT_EQ(rig.Voices(), 0u);
    EXPECT_EQ(vyr::test::PeakBetween(rig.instrument.out, 0, rig.instrument.out.size()), 0.0f);
}
} // namespace
