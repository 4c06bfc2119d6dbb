// The VOSIM oscillator: the pulses of a period, the pulse width and a formant below the note, a deep vibrato
// held below half the rate, the phoneme glide, the formant count and shift, the DC blocker, generic ids and
// labels, and notes far above the keyboard.
#include "Vyr/Oscillators/InstrumentTestSupport.h"

#include "Vyr/DSP/Vector/FlushToZero.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/VosimOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using vyr::VosimOscillator;
using vyr::VosimPulseTrain;

/** One period (and a little more) of a train without vibrato. */
std::vector<double> TrainSamples(double noteHertz, double formantHertz, double resonance, double width,
                                 std::size_t frames, double depth = 0.0, double rate = 48000.0)
{
    // A new train and a fixed seed on each call, so equal arguments give equal samples. Next takes
    // its frequencies in cycles per sample, hence the divisions by the rate: 100 Hz at 48000 is
    // 1/480.
    VosimPulseTrain train;
    vyr::RandomSource random(1);
    std::vector<double> out;
    for (std::size_t n = 0; n < frames; ++n)
        out.push_back(train.Next(1, noteHertz / rate, formantHertz / rate, resonance, width, 6.0 / rate, depth, 1.0,
                                 random));
    return out;
}

// Takes the largest magnitude in the half-open range from `from` to `to`. The end is held to the
// size of the data, and an empty range gives 0.
double PeakIn(const std::vector<double>& out, std::size_t from, std::size_t to)
{
    double peak = 0.0;
    for (std::size_t n = from; n < std::min(to, out.size()); ++n)
        peak = std::max(peak, std::abs(out[n]));
    return peak;
}

TEST(VosimOscillator, APeriodAtOneHundredHertzHoldsFourDecayingPulses)
{
    // 480 samples a period, 80 a pulse: q = 6 x 0.8 = 4.8 pulses of 1, 0.8, 0.64 and 0.512 x 0.8.
    const std::vector<double> out = TrainSamples(100.0, 600.0, 0.8, 0.8, 480);
    // Each pulse has 0.8 of the height of the one before. The fourth would reach 0.8 x 0.8 x 0.8 =
    // 0.512 and is scaled once more by the 0.8 left over from 4.8, which gives 0.4096. The last
    // two slots of 80 samples stay silent.
    const double expected[] = {1.0, 0.8, 0.64, 0.4096, 0.0, 0.0};
    for (std::size_t pulse = 0; pulse < 6; ++pulse)
        EXPECT_NEAR(PeakIn(out, pulse * 80, pulse * 80 + 80), expected[pulse], 1e-4) << pulse;
    // Holds for every finite value and fails for an infinity or a NaN, because infinity times 0 is
    // NaN and NaN equals nothing.
    EXPECT_EQ(out[0], out[0] * 0.0 + out[0]);
    EXPECT_NEAR(out[0], 0.0, 1e-5) << "each pulse rises from 0";
}

TEST(VosimOscillator, PulseWidthZeroKeepsOnlyTheFirstPulseAndALowFormantFillsThePeriod)
{
    // With a width of 0 the first pulse still has its full height, and only the 400 samples after
    // it fall silent.
    const std::vector<double> narrow = TrainSamples(100.0, 600.0, 0.8, 0.0, 480);
    EXPECT_NEAR(PeakIn(narrow, 0, 80), 1.0, 1e-4);
    EXPECT_LT(PeakIn(narrow, 80, 480), 1e-8);
    // A 20 Hz formant under a 100 Hz note: one sin² pulse over the whole period, its top in the middle.
    const std::vector<double> wide = TrainSamples(100.0, 20.0, 0.8, 0.8, 480);
    // At 20 Hz a pulse would last 2400 samples, so it is fitted to the period of 480. Sample 240
    // is then the top, sample 120 is sin² of 45 degrees = 0.5, and sample 470 is still just above
    // 0.
    EXPECT_NEAR(wide[240], 1.0, 1e-4);
    EXPECT_NEAR(wide[120], 0.5, 1e-3);
    EXPECT_GT(wide[470], 0.0);
}

TEST(VosimOscillator, ADeepVibratoStaysBelowHalfTheRate)
{
    // A period of the fastest rate is two samples; without the cap its increment would wrap to 0.
    VosimPulseTrain train;
    vyr::RandomSource random(3);
    // The phase is a 32-bit fraction of a cycle. At the top of the sine, 1200 cents double the
    // rate from 0.5 to 1 cycle per sample, which is 2^32 and would wrap to 0. The vibrato rate of
    // 0 passed to Next keeps the phase at this top for all the calls below.
    train.vibratoPhase = 1u << 30; // a quarter cycle: the vibrato at its top
    train.Next(1, 0.5, 0.5, 0.8, 0.8, 0.0, 1200.0, 1.0, random);
    // 2^31 is half a cycle per sample, the cap itself.
    EXPECT_EQ(train.periodIncrement, 1u << 31);
    EXPECT_LE(train.pulseIncrement, 1u << 31);
    int periods = 0;
    for (int n = 0; n < 100; ++n)
    {
        train.Next(1, 0.5, 0.5, 0.8, 0.8, 0.0, 1200.0, 1.0, random);
        periods += train.periodStart ? 1 : 0;
    }
    // Periods of two samples give about 50 starts in 100 calls; 40 leaves some room.
    EXPECT_GE(periods, 40) << "periods go on ending";
    // A sine vibrato of 1200 cents swings the period's rate between half and twice the note's.
    const std::vector<double> swung = TrainSamples(100.0, 600.0, 0.8, 0.8, 48000, 1200.0);
    // One second holds six cycles of the 6 Hz vibrato, so both ends of the swing are passed
    // several times.
    EXPECT_TRUE(std::all_of(swung.begin(), swung.end(), [](double x) { return std::isfinite(x); }));
}

/** A VOSIM oscillator prepared at `rate`, and a voice state of it. */
struct VosimVoice
{
    explicit VosimVoice(float rate) : vosim(std::make_shared<VosimOscillator>()), state(vosim.get())
    {
        // Only the oscillator is prepared here. A test first sets the fields of the state and then
        // calls Prepare, which takes the starting formants from them.
        vosim->Prepare(256, rate);
    }
    void Prepare() { state.Prepare(256, vosim->GetSampleRate()); }
    std::vector<float> Render(std::uint32_t frames)
    {
        std::vector<float> out(frames);
        // The voice is rendered in chunks of 64 frames, the last one shorter if need be. The size
        // matters to the glide test, where the formants move once per chunk.
        for (std::uint32_t offset = 0; offset < frames; offset += 64)
            state.RenderVoice(out.data() + offset, std::min<std::uint32_t>(64, frames - offset),
                              static_cast<double>(vosim->GetSampleRate()));
        return out;
    }
    // Must stay declared before the state: members are initialised in the order of declaration,
    // and the state is built from this pointer.
    std::shared_ptr<VosimOscillator> vosim;
    vyr::VosimOscillatorState state;
};

TEST(VosimOscillator, PhonemesGlideByTheChunkTowardTheirFormants)
{
    vyr::test::instrument::RegisterInstrumentTypes();
    VosimVoice v(44100.0f);
    v.state.mode = 1;
    v.state.phoneme = 0; // "AA"
    v.state.morphTime = 0.1;
    v.Prepare();
    // Formant frequencies are kept in cycles per sample, so multiplying by the rate gives hertz.
    // Prepare lands on the phoneme at once, without a glide.
    EXPECT_NEAR(v.state.formantFrequency[1] * 44100.0, 635.0, 1e-9);
    v.state.phoneme = 9; // "IY"
    v.Render(64);
    // One chunk covers 64 of the 4410 samples in 0.1 s, so a is about 0.0145 and the formant moves
    // from 635 to about 655.6 Hz.
    const double a = 64.0 / 4410.0;
    EXPECT_NEAR(v.state.formantFrequency[1] * 44100.0, 635.0 + (2056.0 - 635.0) * a, 1e-6);
    EXPECT_NEAR(v.state.formantAmplitude[0], 0.03 + (1.0 - 0.03) * a, 1e-9);
    v.Render(64);
    // Each chunk takes the fraction a of the distance still left, not of the whole way, so the
    // second one ends near 675.9 Hz.
    const double second = 635.0 + (2056.0 - 635.0) * (1.0 - (1.0 - a) * (1.0 - a));
    EXPECT_NEAR(v.state.formantFrequency[1] * 44100.0, second, 1e-6);
}

TEST(VosimOscillator, TheFormantCountAndShiftPickAndMoveThePhonemeFormants)
{
    VosimVoice two(48000.0f);
    two.state.mode = 1;
    two.state.phoneme = 6; // "EH"
    two.state.numFormants = 2;
    two.Prepare();
    EXPECT_NEAR(two.state.formantFrequency[0] * 48000.0, 517.0, 1e-9);
    EXPECT_NEAR(two.state.formantFrequency[1] * 48000.0, 1604.0, 1e-9);
    // Slots past the formant count stay at 0.
    EXPECT_EQ(two.state.formantFrequency[2], 0.0);
    const std::vector<float> out = two.Render(4800);
    EXPECT_EQ(two.state.trains[2].periodIncrement, 0u) << "the third train never ran";
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.1f);

    VosimVoice shifted(48000.0f);
    shifted.state.mode = 1;
    shifted.state.phoneme = 6;
    shifted.state.formantShift = 12.0;
    shifted.Prepare();
    // Twelve semitones are a factor of 2, which puts the first formant at 1034 Hz.
    EXPECT_NEAR(shifted.state.formantFrequency[0] * 48000.0, 2.0 * 517.0, 1e-9);
    // Out-of-range stored values are held to the table.
    VosimVoice wild(48000.0f);
    wild.state.mode = 1;
    wild.state.phoneme = 99;
    wild.state.numFormants = 40;
    wild.Prepare();
    // The last slot checks both limits at once: it is filled only if the count is held to five,
    // and with this value only if the phoneme is held to the last row.
    EXPECT_NEAR(wild.state.formantFrequency[4] * 48000.0, 2196.0, 1e-9) << "the last phoneme, five formants";
}

TEST(VosimOscillator, TheDcBlockerTakesTheMeanOutOfASteadyTone)
{
    VosimVoice v(48000.0f);
    v.state.fundamental = 200.0;
    v.state.modDepth = 0.0;
    v.Prepare();
    const std::vector<float> out = v.Render(48000);
    double mean = 0.0;
    // The first half second is left out so that the blocker can settle. The second half holds
    // exactly 100 periods of 240 samples, so the tone itself adds no remainder to the mean.
    for (std::size_t n = 24000; n < out.size(); ++n)
        mean += out[n];
    mean /= 24000.0;
    EXPECT_LT(std::abs(mean), 1e-3);
    // Without this a silent output would pass the check of the mean.
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.3f);
}

TEST(VosimOscillator, GenericIdsAndPhonemeLabels)
{
    vyr::test::instrument::RegisterInstrumentTypes();
    VosimOscillator vosim;
    EXPECT_EQ(vosim.GetDisplayType().Get().ToStdString(), "VOSIM");
    const auto generic = [](int index) { return vyr::Element::GetGenericIds().GetId(index); };
    EXPECT_EQ(vosim.ResolveParameterId(generic(0)), VosimOscillator::GetModeId());
    EXPECT_EQ(vosim.ResolveParameterId(generic(7)), VosimOscillator::GetPhonemId());
    EXPECT_EQ(vosim.ResolveParameterId(generic(10)), VosimOscillator::GetNumFormantsId());
    // An index with no parameter behind it comes back unchanged.
    EXPECT_EQ(vosim.ResolveParameterId(generic(11)), generic(11));
    const auto* phonem = vyr::ParameterRegistry::Instance().Find<std::int32_t>(VosimOscillator::GetPhonemId());
    ASSERT_NE(phonem, nullptr);
    EXPECT_EQ(phonem->ValueToText(nullptr, 6).ToStdString(), "EH");
    EXPECT_EQ(phonem->ValueToText(nullptr, 14).ToStdString(), "Y");
    EXPECT_EQ(phonem->ValueToText(nullptr, 15).ToStdString(), "");
}

TEST(VosimOscillator, TheNoiseVibratoRepeatsAndFollowsItsSeed)
{
    // Every call builds a new instrument, so equal results show that the noise repeats from one
    // instance to the next. Without a seed the oscillator keeps its default one.
    const auto render = [](std::optional<std::uint64_t> seed)
    {
        vyr::test::instrument::Instrument rig;
        auto vosim = std::make_shared<VosimOscillator>();
        rig.keygroup->AddOscillator(vosim);
        vosim->SetParameter(VosimOscillator::GetModTypeId(), 0);
        vosim->SetParameter(VosimOscillator::GetModDepthId(), 300.0f);
        if (seed)
            vosim->SetRandomSeed(*seed);
        rig.Block({vyr::test::instrument::KeyDown(60)});
        rig.Run(0.2);
        return rig.out;
    };
    EXPECT_EQ(render(std::nullopt), render(std::nullopt));
    EXPECT_NE(render(11), render(std::nullopt));
}

TEST(VosimOscillator, NoteOneTwentySevenWithTheDeepestVibratoRendersFiniteSamples)
{
    vyr::ScopedFlushToZero flush;
    for (const std::int32_t type : {0, 1})
        for (const std::int32_t mode : {0, 1})
        {
            vyr::test::instrument::Instrument rig;
            auto vosim = std::make_shared<VosimOscillator>();
            rig.keygroup->AddOscillator(vosim);
            vosim->SetParameter(VosimOscillator::GetModDepthId(), 1200.0f);
            vosim->SetParameter(VosimOscillator::GetModTypeId(), type);
            vosim->SetParameter(VosimOscillator::GetModeId(), mode);
            vosim->SetParameter(VosimOscillator::GetFormantId(), 4000.0f);
            // Four octaves above note 127 is about 12544 x 16 = 200.7 kHz, before the vibrato
            // doubles it at its top.
            vosim->SetParameter(vyr::Oscillator::GetPitchId(), 48.0f);
            rig.Block({vyr::test::instrument::KeyDown(127)});
            rig.Run(0.5);
            EXPECT_TRUE(std::all_of(rig.out.begin(), rig.out.end(), [](float x) { return std::isfinite(x); }))
                << type << " " << mode;
            // A loose bound that catches an output which grows without limit while its samples are
            // still finite.
            EXPECT_LT(vyr::test::instrument::Peak(rig.out, 0), 8.0f);
        }
}
} // namespace
