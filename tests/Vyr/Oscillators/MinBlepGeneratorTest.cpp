// The "Analog" oscillator played through a real layer and keygroup: pitch, band limiting against a naive saw,
// unison detune, stereo spread, hard sync, live changes of the copy count, old documents and bad values.
#include "OscillatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterMapper.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/MinBlepGenerator.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using vyr::Keygroup;
using vyr::MinBlepGenerator;
using vyr::MinBlepGeneratorState;
using vyr::String;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOn;

const MinBlepGenerator::ParameterIds& Ids()
{
    return MinBlepGenerator::GetParameterIds();
}

/** A layer with one keygroup playing one Analog oscillator. */
struct AnalogRig
{
    // Registration runs on each construction, so a test may build several rigs in a row, as the
    // hard sync test does, without relying on another test having registered the types first.
    explicit AnalogRig(float sampleRate = 48000.0f) : rig(sampleRate)
    {
        vyr::RegisterOscillatorElementTypes();
        Keygroup::RegisterParameters();
        // The layer receives the raw pointer. The rig keeps a copy for later calls and never
        // deletes it.
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        analog = std::make_shared<MinBlepGenerator>(String("Analog"));
        // A fixed seed makes the random phase draws the same in each run, so the measured levels
        // do not change from run to run.
        analog->SetRandomSeed(11);
        keygroup->AddOscillator(analog);
    }

    /** Plays `note` for `total` frames; both output channels. */
    std::vector<std::vector<float>> Play(int note, std::size_t total)
    {
        // Blocks are rendered whole, so the result is longer than `total` when that is no multiple
        // of kBlockSize. The callers index by their own frame counts and out[c].size(), which
        // holds in both cases.
        std::vector<std::vector<float>> out(2);
        for (std::size_t done = 0; done < total; done += LayerRig::kBlockSize)
        {
            // The note-on goes into the first block alone. No note-off follows, so the voice keeps
            // sounding after the return and a second call would start another note on top of it.
            if (done == 0)
                rig.Render({NoteOn(0, note)});
            else
                rig.Render({});
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t n = 0; n < LayerRig::kBlockSize; ++n)
                    out[c].push_back(rig.output->IsSilent() ? 0.0f : rig.storage[c][n]);
        }
        return out;
    }

    // The result is null while no voice sounds. With several voices it is the first voice's state,
    // so callers play one note. The cast is unchecked and holds because `analog` is a
    // MinBlepGenerator. The state belongs to the voice: use the pointer only while that voice
    // lives.
    MinBlepGeneratorState* VoiceState()
    {
        const auto voices = rig.Voices();
        return voices.empty() ? nullptr
                              : static_cast<MinBlepGeneratorState*>(voices.front()->FindElementState(*analog));
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
    std::shared_ptr<MinBlepGenerator> analog;
};

/** Frequency from the mean distance of rising zero crossings (interpolated), after `skip` frames. */
double ZeroCrossingFrequency(const std::vector<float>& x, double rate, std::size_t skip = 2048)
{
    // A negative value marks "no crossing seen yet". Real positions are never negative, because
    // the scan starts at `skip` and the interpolated part lies between 0 and 1.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    // Writing the bound as n + 1 < size keeps x[n + 1] in range, and an input shorter than `skip`
    // gives no iterations instead of an unsigned underflow.
    for (std::size_t n = skip; n + 1 < x.size(); ++n)
        if (x[n] < 0.0f && x[n + 1] >= 0.0f)
        {
            // Linear interpolation between the two samples: -0.1 followed by 0.3 gives -0.1 / -0.4
            // = 0.25, a quarter sample after n. The divisor cannot be 0, since x[n] is below 0 and
            // x[n + 1] is not.
            const double at = static_cast<double>(n) + x[n] / (x[n] - x[n + 1]);
            // The first crossing opens the measurement and is not counted, so `crossings` is the
            // number of whole periods between `first` and `last`. Crossings at 2100, 2200 and 2300
            // give two periods over 200 samples, 480 Hz at a rate of 48000.
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    // Fewer than two crossings give 0 instead of a division by 0, and 0 Hz fails the pitch checks
    // of the callers.
    return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

/** Peak magnitude (Blackman-Harris window) within +-2 bins of `hertz`. */
double Level(const std::vector<float>& x, std::size_t start, std::size_t length, double hertz, double rate)
{
    double best = 0.0;
    const double bin = rate / static_cast<double>(length);
    for (int offset = -2; offset <= 2; ++offset)
    {
        // Five probes half a bin apart, so a tone between two bins is not read too low. With 16384
        // frames at 48000 Hz a bin is about 2.93 Hz and the probes lie about 1.46 Hz apart.
        const double f = hertz + offset * bin * 0.5;
        std::complex<double> sum;
        for (std::size_t n = 0; n < length; ++n)
        {
            const double t = 2.0 * M_PI * static_cast<double>(n) / static_cast<double>(length - 1);
            // The window's very low side lobes keep a loud harmonic from leaking into the probe of
            // a weak alias, which would otherwise hide how weak the alias is.
            const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
            const double angle = -2.0 * M_PI * f * static_cast<double>(n) / rate;
            sum += static_cast<double>(x[start + n]) * w * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        best = std::max(best, std::abs(sum));
    }
    return best;
}

// Takes amplitude ratios, hence the factor 20. The floor of 1e-30 turns a ratio of 0 into -600 dB,
// so comparisons get a finite number instead of minus infinity.
double Db(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-30));
}

// `from` must lie below x.size(): an equal value would divide by 0. The callers use it to leave
// out the note's start.
double Rms(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t n = from; n < x.size(); ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

TEST(MinBlepGeneratorPitch, Note69PlaysTheReferencePitchForEveryPitchedWaveform)
{
    for (const std::int32_t waveform : {1, 2, 3, 4})
    {
        // A new rig for each waveform, so no voice or phase of the previous one is in the
        // measurement. After the 2048 skipped frames about 131 periods of 440 Hz remain, and the
        // mean over them makes the 0.2 Hz tolerance reachable.
        AnalogRig rig;
        rig.analog->SetParameter(Ids().waveform, waveform);
        const auto out = rig.Play(69, 16384);
        EXPECT_NEAR(ZeroCrossingFrequency(out[0], 48000.0), 440.0, 0.2) << waveform;
    }
}

TEST(MinBlepGeneratorBandLimit, SawHarmonicsAreIdealAndAliasesFarBelowANaiveSaw)
{
    // About 0.1 of the rate, off it by enough that every alias falls between the harmonics.
    AnalogRig rig;
    rig.analog->SetParameter(Ids().waveform, 1);
    // 41 semitones and 49 cents are the 4149 cents used for `f` below, which lands near 4.83 kHz.
    rig.analog->SetCoarseTune(41);
    rig.analog->SetFineTune(49);
    const auto out = rig.Play(69, 20480);
    const double rate = 48000.0;
    const double f = 440.0 * std::exp2(4149.0 / 1200.0);
    // The levels below are probed at multiples of `f`. If the pitch were wrong they would measure
    // empty places in the spectrum, so the test stops here.
    ASSERT_NEAR(ZeroCrossingFrequency(out[0], rate), f, 1.0);

    // The naive saw at the same pitch and level for the comparison.
    const std::size_t start = 4096;
    const std::size_t length = 16384;
    // Both saws are measured relative to their own fundamental, so their absolute levels do not
    // matter.
    const double fundamental = Level(out[0], start, length, f, rate);
    std::vector<float> naive(out[0].size());
    double phase = 0.0;
    for (float& value : naive)
    {
        value = static_cast<float>(phase - 0.5);
        // The phase counts cycles and is wrapped to 0..1. The jump falls on whole samples, which
        // is what gives this saw its strong aliases.
        phase += f / rate;
        phase -= std::floor(phase);
    }
    const double naiveFundamental = Level(naive, start, length, f, rate);

    // An ideal saw's harmonic k has 1/k of the fundamental's amplitude: -6.02 dB for 2 and -9.54
    // dB for 3. The limit of 0.35 times the rate, 16800 Hz, ends the loop there, because harmonic
    // 4 would be near 19.3 kHz.
    for (int k = 2; k * f <= 0.35 * rate; ++k)
        EXPECT_NEAR(Db(Level(out[0], start, length, k * f, rate) / fundamental), Db(1.0 / k), 0.5) << k;

    double worst = 0.0;
    double naiveWorst = 0.0;
    for (int k = 1; k < 200; ++k)
    {
        // Folds a harmonic above half the rate to where sampling puts it. For k = 5, about 24168
        // Hz is above 24000 and appears at 48000 - 24168 = 23832 Hz. For k = 10, about 48335 Hz
        // leaves a remainder of 335 Hz.
        const double folded = std::fmod(k * f, rate);
        const double alias = folded > rate / 2 ? rate - folded : folded;
        // Harmonics below half the rate are real partials and no aliases. The 50 Hz margins leave
        // out the places where a component lies so close to 0 or half the rate that it runs into
        // its own mirror image.
        if (k * f < rate / 2 || alias < 50.0 || alias > rate / 2 - 50.0)
            continue;
        worst = std::max(worst, Level(out[0], start, length, alias, rate) / fundamental);
        naiveWorst = std::max(naiveWorst, Level(naive, start, length, alias, rate) / naiveFundamental);
    }
    // The bound is relative to the naive saw, so it asks for at least 30 dB of improvement and not
    // for a fixed floor.
    EXPECT_LT(Db(worst), Db(naiveWorst) - 30.0) << Db(worst) << " vs naive " << Db(naiveWorst);
}

TEST(MinBlepGeneratorUnison, LargeDetuneSplitsTwoCopiesAWholeToneApart)
{
    AnalogRig rig;
    rig.analog->SetParameter(Ids().numOscillators, 2);
    // Mode 1 at full spread moves the first pair by 100 cents down and up, so the copies play at
    // about 415.3 and 466.2 Hz.
    rig.analog->SetParameter(Ids().detuneMode, 1);
    rig.analog->SetParameter(Ids().multiOscSpread, 1.0f);
    const auto out = rig.Play(69, 20480);
    const double rate = 48000.0;
    const double low = Level(out[0], 4096, 16384, 440.0 * std::exp2(-1.0 / 12.0), rate);
    const double high = Level(out[0], 4096, 16384, 440.0 * std::exp2(1.0 / 12.0), rate);
    const double centre = Level(out[0], 4096, 16384, 440.0, rate);
    EXPECT_NEAR(Db(low / high), 0.0, 0.5);
    // Two equal peaks alone would not show that the undetuned pitch is gone. The level at 440 Hz
    // must be at least 40 dB below them.
    EXPECT_LT(Db(centre / low), -40.0);
}

TEST(MinBlepGeneratorUnison, DetuneAndStartPhaseSpreads)
{
    struct Case
    {
        std::int32_t count;
        std::int32_t mode;
        float spread;
        std::vector<float> cents;
    };
    // In mode 0 the outermost pair stands at 50 cents times the spread, and the pairs inside
    // divide that evenly: eight copies at 0.1 give steps of 5 / 4 = 1.25 cents. In mode 1 each
    // pair stands 100 cents times the spread further out than the one before. Odd counts keep copy
    // 0 in the centre.
    const std::vector<Case> cases = {
        {2, 0, 0.1f, {-5, 5}},
        {3, 0, 0.1f, {0, -5, 5}},
        {8, 0, 0.1f, {-1.25f, 1.25f, -2.5f, 2.5f, -3.75f, 3.75f, -5, 5}},
        {8, 1, 1.0f, {-100, 100, -200, 200, -300, 300, -400, 400}},
    };
    MinBlepGenerator analog;
    for (const Case& c : cases)
    {
        MinBlepGeneratorState state(&analog);
        state.detuneMode = c.mode;
        state.detuneSpread = c.spread;
        state.SpreadDetune(c.count);
        for (std::int32_t k = 0; k < c.count; ++k)
        {
            EXPECT_NEAR(state.audible[static_cast<std::size_t>(k)].fine, c.cents[static_cast<std::size_t>(k)], 1e-4f);
            // The hard sync masters must carry the same detune as the copies they restart, or each
            // copy's sync ratio would drift with its place in the spread.
            EXPECT_EQ(state.masters[static_cast<std::size_t>(k)].fine, state.audible[static_cast<std::size_t>(k)].fine);
        }
    }
    MinBlepGeneratorState state(&analog);
    state.phaseSpreadMode = 0;
    state.SpreadStartPhases(4);
    // For four copies the uniform phases are k / 8, half a cycle divided by the count. The
    // exponential ones are 2^(k / 4) - 1, for example 2^0.5 - 1 = 0.4142 for k = 2.
    const float uniform[] = {0.0f, 0.125f, 0.25f, 0.375f};
    const float exponential[] = {0.0f, 0.1892f, 0.4142f, 0.6818f};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(state.audible[k].startPhase, uniform[k], 1e-6f);
    state.phaseSpreadMode = 1;
    // The same state is spread again, so this also shows that a second call replaces the phases of
    // the first.
    state.SpreadStartPhases(4);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(state.audible[k].startPhase, exponential[k], 1e-4f);
}

TEST(MinBlepGeneratorStereo, HardPanTable)
{
    // One row for each count from 2 to 8, at full width. Each row sums to 0, so the copies stay
    // balanced between the sides. Rows of odd length keep copy 0 in the centre.
    const std::vector<std::vector<float>> table = {
        {-1, 1},
        {0, -1, 1},
        {1, -1, -1, 1},
        {0, 1, -1, -1, 1},
        {1, -1, 1, -1, -1, 1},
        {0, 1, -1, 1, -1, -1, 1},
        {-1, 1, 1, -1, 1, -1, -1, 1},
    };
    for (const auto& row : table)
        for (std::size_t k = 0; k < row.size(); ++k)
            EXPECT_FLOAT_EQ(MinBlepGenerator::GetVoicePan(static_cast<std::int32_t>(k), static_cast<std::int32_t>(row.size()),
                                                          0.5f, 1),
                            0.5f * row[k])
                << row.size() << " " << k;
    // A lone copy stays in the centre even at full spread, as it has no partner to balance it.
    EXPECT_EQ(MinBlepGenerator::GetVoicePan(0, 1, 1.0f, 1), 0.0f);
}

TEST(MinBlepGeneratorStereo, OneStereoCopyPutsHalfTheMonoLevelInEachChannel)
{
    // Renders one copy with the same settings apart from `stereo`. The comparison below goes
    // sample by sample, so it depends on both renders starting at the same phase.
    auto render = [](bool stereo)
    {
        auto* analog = new MinBlepGenerator();
        analog->SetParameter(Ids().waveform, 1);
        analog->SetParameter(Ids().stereo, stereo);
        vyr::test::OscillatorHarness harness(analog, stereo ? vyr::ChannelLayout::Stereo : vyr::ChannelLayout::Mono);
        vyr::VoiceContext& voice = harness.StartVoice(69);
        return harness.Collect(voice, 4096);
    };
    const auto mono = render(false);
    const auto stereo = render(true);
    ASSERT_EQ(stereo.size(), 2u);
    for (std::size_t n = 0; n < 4096; ++n)
    {
        ASSERT_NEAR(stereo[0][n], 0.5f * mono[0][n], 1e-6f) << n;
        ASSERT_NEAR(stereo[1][n], 0.5f * mono[0][n], 1e-6f) << n;
    }
}

TEST(MinBlepGeneratorStereo, EightHardSpreadCopiesFillBothChannelsDifferently)
{
    AnalogRig rig;
    rig.analog->SetParameter(Ids().waveform, 1);
    rig.analog->SetParameter(Ids().stereo, true);
    rig.analog->SetParameter(Ids().numOscillators, 8);
    rig.analog->SetParameter(Ids().stereoSpread, 1.0f);
    const auto out = rig.Play(60, 8192);
    EXPECT_GT(Rms(out[0], 1024), 0.01);
    EXPECT_GT(Rms(out[1], 1024), 0.01);
    double difference = 0.0;
    for (std::size_t n = 1024; n < out[0].size(); ++n)
        difference = std::max(difference, static_cast<double>(std::abs(out[0][n] - out[1][n])));
    // Equal channels would pass both level checks above. The difference proves that the copies are
    // really panned apart.
    EXPECT_GT(difference, 0.05);
}

TEST(MinBlepGeneratorHardSync, OutputRepeatsAtTheMastersPeriod)
{
    // 440 Hz at 44 kHz: the master's period is exactly 100 samples.
    for (const float shift : {12.0f, 7.0f, 19.5f})
    {
        AnalogRig rig(44000.0f);
        rig.analog->SetParameter(Ids().waveform, 1);
        rig.analog->SetParameter(Ids().hardSync, true);
        rig.analog->SetParameter(Ids().hardSyncShift, shift);
        const auto out = rig.Play(69, 8192);
        double worst = 0.0;
        for (std::size_t n = 2048; n + 100 < out[0].size(); ++n)
            worst = std::max(worst, static_cast<double>(std::abs(out[0][n] - out[0][n + 100])));
        EXPECT_LT(worst, 0.02) << shift;
        // Silence repeats perfectly too, so the level is checked next to the repetition.
        EXPECT_GT(Rms(out[0], 2048), 0.05) << shift;
    }
    // Without sync a fifth above does not repeat at 100 samples.
    AnalogRig free(44000.0f);
    free.analog->SetParameter(Ids().waveform, 1);
    free.analog->SetCoarseTune(7);
    const auto out = free.Play(69, 8192);
    double worst = 0.0;
    for (std::size_t n = 2048; n + 100 < out[0].size(); ++n)
        worst = std::max(worst, static_cast<double>(std::abs(out[0][n] - out[0][n + 100])));
    EXPECT_GT(worst, 0.1);
}

TEST(MinBlepGeneratorUnison, ChangingTheCopyCountRespreadsWithoutRestarting)
{
    AnalogRig rig;
    rig.analog->SetParameter(Ids().waveform, 1);
    // With uniform phases the added copies start away from 0, which the last check of this test
    // needs.
    rig.analog->SetParameter(Ids().phaseSpread, 0);
    rig.Play(69, 1024);
    MinBlepGeneratorState* state = rig.VoiceState();
    ASSERT_NE(state, nullptr);
    // Copied before the count changes, as the state goes on moving while it renders.
    const float phase = state->audible[0].phase;
    rig.analog->SetParameter(Ids().numOscillators, 3);
    // A single frame, so copy 0 may move on by exactly one increment of 440 / 48000. A restart
    // would show up as a jump.
    rig.rig.Render({}, 1);
    const float increment = 440.0f / 48000.0f;
    // Adding 1 before the remainder undoes a wrap: from 0.995 the phase goes to about 0.0042, and
    // 0.0042 - 0.995 - 0.0092 + 1 is 0 again.
    EXPECT_NEAR(std::fmod(state->audible[0].phase - phase - increment + 1.0f, 1.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(state->audible[1].fine, -5.0f, 1e-4f);
    EXPECT_NEAR(state->audible[2].fine, 5.0f, 1e-4f);
    EXPECT_EQ(state->audible[1].waveform, 1);
    // The new copies started from their spread phases (Uniform over half a cycle) and are sounding.
    EXPECT_FALSE(state->audible[1].starting);
    EXPECT_GT(state->audible[1].phase, 0.0f);
}

TEST(MinBlepGeneratorDocument, MissingSpreadModesLoadAsZero)
{
    MinBlepGenerator analog;
    tinyxml2::XMLDocument document;
    document.Parse(R"(<MinBlepGenerator Name="Analog" Waveform="1" PhaseSpread="2"/>)");
    // The document gives PhaseSpread but neither of the other two modes. The given one must be
    // kept, while the absent ones must become 0 and not the value a new object has.
    ASSERT_TRUE(analog.LoadState(document.RootElement(), vyr::ElementLoadContext(), 1));
    EXPECT_EQ(analog.GetParameter<std::int32_t>(Ids().phaseSpread), 2);
    EXPECT_EQ(analog.GetParameter<std::int32_t>(Ids().detuneMode), 0);
    EXPECT_EQ(analog.GetParameter<std::int32_t>(Ids().stereoSpreadMode), 0);

    // A new oscillator starts with 1 for the stereo mode, so the 0 loaded above comes from the
    // loading and not from the construction.
    MinBlepGenerator fresh;
    EXPECT_EQ(fresh.GetParameter<std::int32_t>(Ids().phaseSpread), 1);
    EXPECT_EQ(fresh.GetParameter<std::int32_t>(Ids().stereoSpreadMode), 1);
}

TEST(MinBlepGeneratorSafety, BadValuesRenderFiniteSamples)
{
    struct Case
    {
        const char* what;
        std::int32_t waveform;
        float pwm;
        float shift;
        int note;
        std::int32_t coarse;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row has one unusual value, or one extreme combination of note and tuning, with ordinary
    // values elsewhere, so the name printed on failure points to the cause.
    const Case cases[] = {
        {"waveform 0", 0, 0.5f, 0.0f, 60, 0},   {"waveform 7", 7, 0.5f, 0.0f, 60, 0},
        {"waveform -3", -3, 0.5f, 0.0f, 60, 0}, {"pwm 0.01", 2, 0.01f, 0.0f, 60, 0},
        {"pwm 0.99", 3, 0.99f, 0.0f, 60, 0},    {"shift 72", 1, 0.5f, 72.0f, 60, 0},
        {"shift 1000", 1, 0.5f, 1000.0f, 60, 0}, {"shift NaN", 1, 0.5f, nan, 60, 0},
        {"note 127 tuned up", 1, 0.5f, 36.0f, 127, 48},
    };
    for (const Case& c : cases)
    {
        // Each case also runs with waveform 6, the pulse, so the pulse widths and shifts meet that
        // waveform as well as the row's own.
        for (const std::int32_t waveform : {c.waveform, 6})
        {
            auto* analog = new MinBlepGenerator();
            analog->SetCoarseTune(c.coarse);
            analog->SetParameter(Ids().numOscillators, 3);
            // Hard sync has to be on for the shift to take part in the rendering.
            analog->SetParameter(Ids().hardSync, true);
            vyr::test::OscillatorHarness harness(analog, vyr::ChannelLayout::Mono);
            vyr::VoiceContext& voice = harness.StartVoice(c.note);
            auto* state = harness.VoiceState<MinBlepGeneratorState>(voice);
            // Document and modulation values reach the state without the parameter's range.
            for (auto& core : state->audible)
            {
                core.waveform = waveform;
                core.pendingPulseWidth = c.pwm;
            }
            state->hardSyncShift = c.shift;
            const auto out = harness.Collect(voice, 2048, 32);
            // The bound of 10 also catches output that stays finite while it runs away.
            for (const float value : out[0])
                ASSERT_TRUE(std::isfinite(value) && std::abs(value) < 10.0f) << c.what << " " << waveform;
        }
    }
}

TEST(MinBlepGeneratorRealTime, RenderingAllocatesNothing)
{
    AnalogRig rig;
    rig.analog->SetParameter(Ids().waveform, 2);
    rig.analog->SetParameter(Ids().stereo, true);
    rig.analog->SetParameter(Ids().numOscillators, 8);
    rig.analog->SetParameter(Ids().hardSync, true);
    rig.analog->SetParameter(Ids().hardSyncShift, 12.0f);
    rig.analog->SetParameter(Ids().phaseSpread, 2);
    rig.rig.Render({NoteOn(0, 60), NoteOn(0, 64)});
    // The note starts and a further block are rendered before counting begins, so the work of
    // starting voices is not counted.
    rig.rig.Render({});
    vyr::test::AllocationCounter::Arm();
    for (int block = 0; block < 20; ++block)
        rig.rig.Render({});
    // Counting ends before the expectation, because the test framework may allocate memory itself.
    vyr::test::AllocationCounter::Disarm();
    EXPECT_EQ(vyr::test::AllocationCounter::Count(), 0u);
}

TEST(MinBlepGeneratorParameters, RegistrationFillsTheFactoryAndPinsTheParameterOrder)
{
    vyr::RegisterOscillatorElementTypes();
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(String("MinBlepGenerator"));
    auto* analog = dynamic_cast<MinBlepGenerator*>(made.get());
    // The pointer is used down to the end of the test, so a wrong type has to stop it here.
    ASSERT_NE(analog, nullptr);
    EXPECT_EQ(String(analog->GetDisplayType()), "Analog");

    // Registered right after the noise oscillator's; ids follow registration order and must never move.
    const vyr::ParameterId order[] = {Ids().waveform,       Ids().pwm,          Ids().startPhase,   Ids().polarity,
                                      Ids().hardSync,       Ids().hardSyncShift, Ids().numOscillators,
                                      Ids().multiOscSpread, Ids().stereo,       Ids().phaseSpread,  Ids().detuneMode,
                                      Ids().stereoSpread,   Ids().stereoSpreadMode};
    const char* names[] = {"Waveform",     "Pwm",         "StartPhase", "Polarity",     "HardSync",
                           "HardSyncShift", "NumOscillators", "MultiOscSpread", "Stereo", "PhaseSpread",
                           "DetuneMode",   "StereoSpread", "StereoSpreadMode"};
    // Fixes the start of the block of ids, and the loop below fixes the distance of each id from
    // it. An id inserted in between or before breaks one of the two.
    EXPECT_EQ(order[0], vyr::NoiseOscillator::GetStereoId() + 1);
    auto& registry = vyr::ParameterRegistry::Instance();
    for (std::size_t k = 0; k < std::size(order); ++k)
    {
        EXPECT_EQ(order[k], order[0] + k) << names[k];
        EXPECT_EQ(registry.FindEntry(order[k])->name, names[k]);
    }
    EXPECT_TRUE(registry.FindInt(Ids().numOscillators)->IsElementHeld());
    EXPECT_FALSE(registry.FindInt(Ids().numOscillators)->IsModulatable());
    EXPECT_TRUE(registry.FindBool(Ids().stereo)->HasFlag(vyr::ParameterFlag::immediate));
    EXPECT_TRUE(registry.FindFloat(Ids().hardSyncShift)->IsModulatable());
    // Modulation may drive the shift to 72 semitones, never below 0 and never to NaN.
    const auto& shiftMapper = *registry.FindFloat(Ids().hardSyncShift)->mapper;
    // A value inside the range passes unchanged, 90 is cut to 72 and -3 is raised to 0. NaN needs
    // its own handling in the mapper, since its comparisons with the limits are false; an exact 0
    // shows that it was replaced.
    for (const auto& [in, out] : {std::pair{50.0f, 50.0f}, std::pair{90.0f, 72.0f}, std::pair{-3.0f, 0.0f},
                                  std::pair{std::numeric_limits<float>::quiet_NaN(), 0.0f}})
    {
        float value = in;
        shiftMapper.Map(analog, value);
        EXPECT_EQ(value, out) << in;
    }
    EXPECT_EQ(registry.FindInt(Ids().waveform)->ValueToText(analog, 6), "Pulse");
    EXPECT_EQ(registry.FindInt(Ids().phaseSpread)->displayName, "Phase Spread");

    // Generic ids of older documents.
    const auto& generic = vyr::Element::GetGenericIds();
    // The place in this array is the generic number, and the order differs from the registration
    // order: polarity is generic 4 here but stands at 3 above. Sorting one list to match the other
    // would load old values into the wrong parameters.
    const vyr::ParameterId resolved[] = {Ids().waveform,       Ids().pwm,         Ids().hardSync,    Ids().hardSyncShift,
                                         Ids().polarity,       Ids().startPhase,  Ids().numOscillators,
                                         Ids().multiOscSpread, Ids().stereoSpread, Ids().phaseSpread,
                                         Ids().detuneMode,     Ids().stereo,      Ids().stereoSpreadMode};
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(analog->ResolveParameterId(generic.GetId(k)), resolved[k]) << k;
}

TEST(MinBlepGeneratorRandom, ConcurrentSpreadsNeverLoseAStep)
{
    MinBlepGenerator analog;
    analog.SetRandomSeed(5);
    constexpr int kSteps = 20000;
    auto spin = [&analog]
    {
        // The returned words are dropped: which thread draws which word is left open, only the
        // number of steps counts.
        for (int i = 0; i < kSteps; ++i)
            analog.NextRandomPhaseWord();
    };
    std::thread a(spin);
    std::thread b(spin);
    a.join();
    b.join();
    // Each step applies the same function to the previous word, so the order of the threads does
    // not change the result after 40000 steps. A lost update would leave the generator behind. The
    // unsigned 64-bit arithmetic wraps by definition.
    std::uint64_t expected = 5;
    for (int i = 0; i < 2 * kSteps; ++i)
        expected = expected * 1664525ULL + 1013904223ULL;
    // The generator's word is seen by drawing once more, so the expected value is one step further
    // too.
    EXPECT_EQ(analog.NextRandomPhaseWord(), expected * 1664525ULL + 1013904223ULL);
}
} // namespace
