// The transistor-ladder filter: its measured low-pass slope, oversampling factors and their clamps, key
// tracking per solver through a layer's keygroup, self-oscillation, the voltage's text, per-voice states,
// and bad values.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/AnalogFilters/MoogLadder.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using vyr::FilterParameters;
using vyr::MoogLadder;
using vyr::MoogLadderState;
using vyr::test::effects::EffectHarness;

constexpr float kRate = 48000.0f;
// Half a second at kRate. Test tones are multiples of 2 Hz, so each fits a whole number of
// periods; 50 Hz gives 25.
constexpr std::size_t kWindow = 24000;

// Defaults describe the basic ladder, so each test names only what it varies. Designated
// initialisers must keep the order of declaration, so fields cannot be moved without touching
// those tests.
struct Settings
{
    std::int32_t algorithm = 2;
    std::int32_t oversampling = 2;
    std::int32_t type = 0;
    float freq = 1000.0f;
    float q = 0.0f;
    float trim = 0.0f;
    float tracking = 0.0f;
    float voltage = 0.1f;
};

// Applies each field through SetParameter, with out-of-range values passed on as they are; several
// tests depend on that to see how the ladder handles them. Gain compensation is not part of
// Settings and is set separately where needed.
std::shared_ptr<MoogLadder> MakeLadder(const Settings& s)
{
    vyr::RegisterEffectElementTypes();
    auto ladder = std::make_shared<MoogLadder>();
    ladder->SetParameter(MoogLadder::GetAlgorithmId(), s.algorithm);
    ladder->SetParameter(MoogLadder::GetOversamplingId(), s.oversampling);
    ladder->SetParameter(MoogLadder::GetOversamplingTypeId(), s.type);
    ladder->SetParameter(FilterParameters::FreqId(), s.freq);
    ladder->SetParameter(FilterParameters::QId(), s.q);
    ladder->SetParameter(MoogLadder::GetResonanceTrimId(), s.trim);
    ladder->SetParameter(FilterParameters::KeyTrackingId(), s.tracking);
    ladder->SetParameter(MoogLadder::GetVoltageRefId(), s.voltage);
    return ladder;
}

std::vector<float> Sine(float hertz, std::size_t length, float amplitude)
{
    std::vector<float> samples(length);
    // The phase is worked out from n in double precision for each sample, so no rounding error
    // builds up over the longest signals of 144000 samples.
    for (std::size_t n = 0; n < length; ++n)
        samples[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * n / kRate));
    return samples;
}

/** The amplitude at one frequency over [from, from + kWindow) (a whole number of its periods). */
double Amplitude(const std::vector<float>& signal, float hertz, std::size_t from)
{
    // Correlates the signal with a complex exponential at the wanted frequency. Over whole periods
    // other harmonics cancel out. The signal must hold from + kWindow samples, as the index is not
    // checked.
    std::complex<double> sum = 0.0;
    for (std::size_t n = from; n < from + kWindow; ++n)
        sum += static_cast<double>(signal[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hertz * n / kRate);
    // A real sine of amplitude A gives a sum of magnitude A * kWindow / 2, since half of it lies
    // at the negative frequency; the factor 2 restores A.
    return 2.0 * std::abs(sum) / kWindow;
}

/** A small sine's gain in dB through the ladder as an insert. */
double GainDb(const Settings& s, float hertz, float amplitude = 0.1f)
{
    // Two windows are rendered and only the second is measured, so the filter's start-up does not
    // colour the gain.
    EffectHarness harness(MakeLadder(s), vyr::ChannelLayout::Mono, kRate);
    const std::vector<float> out = harness.RunMono(Sine(hertz, 2 * kWindow, amplitude), 256);
    return 20.0 * std::log10(Amplitude(out, hertz, kWindow) / amplitude);
}

TEST(MoogLadderTest, PassesLowFrequenciesAndFallsFourPolesSteep)
{
    // The defaults: 1 kHz, no resonance, 0.1 V, 2x by sample and hold; then each solver and the precise
    // scheme.
    const Settings cases[] = {Settings{}, Settings{.algorithm = 0}, Settings{.algorithm = 1},
                              Settings{.oversampling = 4, .type = 1}};
    // The same limits apply to every row, so solvers and oversampling schemes may differ in detail
    // but not in the basic shape of the filter.
    for (const Settings& s : cases)
    {
        SCOPED_TRACE("algorithm " + std::to_string(s.algorithm) + ", type " + std::to_string(s.type));
        EXPECT_NEAR(GainDb(s, 50.0f, 0.01f), 0.0, 0.1)
            << "a small sine passes at unity well below the cutoff";
        // Both tones lie well above the 1 kHz cutoff. Four ideal poles give (17/65)^2 here, about
        // -23.3 dB, so the 1.5 dB tolerance leaves room for a slope that has not quite reached 24
        // dB.
        const double octave = GainDb(s, 8000.0f) - GainDb(s, 4000.0f);
        EXPECT_NEAR(octave, -24.0, 1.5) << "four poles";
        // An ideal four-pole filter gives (1/17)^2 at four times the cutoff, about -49 dB, so -40
        // dB is a loose bound.
        EXPECT_LT(GainDb(s, 4000.0f), -40.0);
    }
}

TEST(MoogLadderTest, OversamplingFactorsAndTheirClamps)
{
    // The first two fields are what is set, the last two what the state should make of it: the
    // total factor and the number of doublings in the precise scheme, which is 0 for the simple
    // one.
    struct Case
    {
        std::int32_t oversampling;
        std::int32_t type;
        std::int32_t factor;
        std::int32_t octaves;
    };
    // Type 0 uses the clamped factor as it is, so 9 becomes 4 and 0 becomes 2. Type 1 works in
    // doublings, so 3 becomes two octaves and a factor of 4. In the last row type 7 is clamped to
    // 1 first, then 3 is raised to 4.
    const Case cases[] = {{2, 0, 2, 0}, {3, 0, 3, 0}, {4, 0, 4, 0}, {2, 1, 2, 1},  {3, 1, 4, 2},
                          {4, 1, 4, 2}, {0, 0, 2, 0}, {9, 0, 4, 0}, {-5, 1, 2, 1}, {3, 7, 4, 2}};
    const std::vector<float> input = vyr::test::effects::Noise(2048, 4, 0.5f);
    for (const Case& c : cases)
    {
        Settings s{.oversampling = c.oversampling, .type = c.type, .freq = 3000.0f, .q = 0.5f};
        EffectHarness harness(MakeLadder(s), vyr::ChannelLayout::Stereo, kRate);
        const auto& state = harness.LiveState<MoogLadderState>();
        EXPECT_EQ(state.Factor(), c.factor) << c.oversampling << ", type " << c.type;
        EXPECT_EQ(state.PreciseOctaves(), c.octaves) << c.oversampling << ", type " << c.type;
        // A stored value outside the range runs as the clamped one.
        Settings clamped = s;
        // The reference ladder gets values already in range, so it shows what the clamped setting
        // should sound like.
        clamped.oversampling = std::clamp(c.oversampling, 2, 4);
        clamped.type = std::clamp(c.type, 0, 1);
        EffectHarness reference(MakeLadder(clamped), vyr::ChannelLayout::Stereo, kRate);
        // Compared for exact equality: both ladders should take the same path through the code, so
        // no tolerance is needed.
        EXPECT_EQ(harness.Run({input})[0], reference.Run({input})[0])
            << c.oversampling << ", type " << c.type;
    }
    // Precise 3x is 4x; simple 3x is its own.
    auto render = [&](std::int32_t oversampling, std::int32_t type)
    {
        // A new harness for each call, so no filter state carries over from one setting to the
        // next.
        EffectHarness harness(MakeLadder({.oversampling = oversampling, .type = type, .freq = 3000.0f}),
                              vyr::ChannelLayout::Mono, kRate);
        return harness.RunMono(input);
    };
    // The first line shows that precise 3x and 4x run identically. The next two show that simple
    // 3x is neither raised to 4x nor lowered to 2x.
    EXPECT_EQ(render(3, 1), render(4, 1));
    EXPECT_NE(render(3, 0), render(4, 0));
    EXPECT_NE(render(3, 0), render(2, 0));
}

// The one-pole coefficient of solver 0 depends on the oversampled rate, so a new factor must
// refresh it even though the cutoff stays the same.
TEST(MoogLadderTest, AnOversamplingChangeRecomputesTheZeroSolversCoefficient)
{
    auto ladder = MakeLadder({.algorithm = 0});
    EffectHarness harness(ladder, vyr::ChannelLayout::Stereo, kRate);
    // The input is silent because the run is only there to have the coefficient computed. At 2x
    // the rate is 96000 Hz, which gives 1 - exp(-0.0654), about 0.063.
    harness.Run({std::vector<float>(64, 0.0f)});
    const auto& state = harness.LiveState<MoogLadderState>();
    EXPECT_FLOAT_EQ(state.feCoefficient,
                    1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 1000.0f / 96000.0f));
    ladder->SetParameter(MoogLadder::GetOversamplingId(), std::int32_t{4});
    // Setting the parameter on the element reaches the live state at once but only marks it; the
    // coefficient is refreshed in the next run, which also clears the flag. At 4x, 192000 Hz, it
    // falls to about 0.032.
    EXPECT_TRUE(state.changed);
    harness.Run({std::vector<float>(64, 0.0f)});
    EXPECT_FALSE(state.changed);
    EXPECT_FLOAT_EQ(state.feCoefficient,
                    1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 1000.0f / 192000.0f));
}

/** A sine's amplitude through the ladder per voice in a keygroup, playing `key`. */
double VoiceAmplitude(const Settings& s, int key, float hertz)
{
    using vyr::test::effects::EffectRig;
    // The ladder runs inside a voice, so it takes its note from the note-on. Signal and note-on
    // must use the same key.
    EffectRig rig(vyr::test::effects::Placement::PerVoice, kRate);
    rig.Insert(MakeLadder(s));
    rig.SetSignal(key, Sine(hertz, 3 * kWindow, 0.1f));
    // Three windows are rendered and the second is measured, after half a second for the voice and
    // filter to settle.
    return Amplitude(rig.Render(3 * kWindow, 128, {vyr::test::effects::NoteOnAt(0, key)})[0], hertz, kWindow);
}

TEST(MoogLadderTest, KeyTrackingDoublesTheCutoffExceptInTheZeroSolver)
{
    for (const std::int32_t algorithm : {0, 1, 2})
    {
        SCOPED_TRACE("algorithm " + std::to_string(algorithm));
        // Note 72 with full tracking against the cutoff doubled or kept, at note 60 without tracking.
        const double tracked = VoiceAmplitude({.algorithm = algorithm, .tracking = 1.0f}, 72, 2000.0f);
        // Both references play note 60 with tracking off, so their cutoffs are exactly the ones
        // set: 2000 Hz for doubled and 1000 Hz for kept.
        const double doubled = VoiceAmplitude({.algorithm = algorithm, .freq = 2000.0f}, 60, 2000.0f);
        const double kept = VoiceAmplitude({.algorithm = algorithm}, 60, 2000.0f);
        // Solver 0 ignores key tracking, so its tracked voice must match the unchanged cutoff; the
        // other two must match the doubled one.
        const double expected = algorithm == 0 ? kept : doubled;
        const double other = algorithm == 0 ? doubled : kept;
        EXPECT_NEAR(20.0 * std::log10(tracked / expected), 0.0, 0.05);
        // The close match above only means something if the references differ clearly. At 2 kHz
        // four ideal poles give about -12 dB with the cutoff at 2 kHz and -28 dB at 1 kHz, well
        // over the 6 dB asked for.
        EXPECT_GT(std::abs(20.0 * std::log10(tracked / other)), 6.0);
    }
}

TEST(MoogLadderTest, FullResonanceWithTrimSelfOscillatesBounded)
{
    for (const std::int32_t algorithm : {0, 1, 2})
    {
        SCOPED_TRACE("algorithm " + std::to_string(algorithm));
        // Two seconds of silence except for the 64 samples filled below, a burst of about 1.3 ms
        // that sets the ladder ringing.
        std::vector<float> input(2 * kRate, 0.0f);
        for (std::size_t n = 0; n < 64; ++n)
            input[n] = 0.5f;
        EffectHarness ringing(MakeLadder({.algorithm = algorithm, .q = 1.0f, .trim = 0.5f}),
                              vyr::ChannelLayout::Mono, kRate);
        const std::vector<float> out = ringing.RunMono(input);
        // Takes the peak of the last 4800 samples, 0.1 s, where only the ladder's own oscillation
        // can still be heard.
        const float late = vyr::test::effects::Peak(out, out.size() - 4800, out.size());
        EXPECT_GT(late, 0.05f) << "still sounding 2 s after a short burst";
        EXPECT_LT(vyr::test::effects::Peak(out, 0, out.size()), 4.0f) << "held by the saturating stages";

        // The counterpart with half resonance and no trim: after the same burst the output must
        // die away, so the lasting tone above comes from the resonance and not from the input.
        EffectHarness damped(MakeLadder({.algorithm = algorithm, .q = 0.5f}), vyr::ChannelLayout::Mono,
                             kRate);
        const std::vector<float> quiet = damped.RunMono(input);
        EXPECT_LT(vyr::test::effects::Peak(quiet, quiet.size() - 4800, quiet.size()), 1e-6f);
    }
}

TEST(MoogLadderTest, VoltageTextsAndLabels)
{
    struct Parse
    {
        const char* text;
        float volts;
    };
    // Units may be written in any of the cases shown, with or without a space. A bare number is
    // judged by its size: "200" means millivolts and gives 0.2, "3" means volts.
    for (const Parse p : {Parse{"1 V", 1.0f}, Parse{"250mv", 0.25f}, Parse{"200", 0.2f}, Parse{"3", 3.0f},
                          Parse{"0.5 V", 0.5f}, Parse{"12 mV", 0.012f}})
    {
        // Starts at -1, which no row expects, so a parse that succeeds without writing a value is
        // caught.
        float value = -1.0f;
        EXPECT_TRUE(MoogLadder::ParseVoltage(nullptr, vyr::String(p.text), value)) << p.text;
        EXPECT_FLOAT_EQ(value, p.volts) << p.text;
    }
    // A failed parse must leave the caller's value alone, both for a word and for a unit without a
    // number.
    float untouched = -1.0f;
    EXPECT_FALSE(MoogLadder::ParseVoltage(nullptr, vyr::String("loud"), untouched));
    EXPECT_FALSE(MoogLadder::ParseVoltage(nullptr, vyr::String("mV"), untouched));
    EXPECT_EQ(untouched, -1.0f);

    struct Format
    {
        float volts;
        const char* text;
    };
    // Below 1 V the text is in millivolts without decimals, so 0.0125 V shows as "12 mV"; from 1 V
    // it changes to volts with two decimals.
    for (const Format f :
         {Format{0.5f, "500 mV"}, Format{1.0f, "1.00 V"}, Format{0.1f, "100 mV"}, Format{0.0125f, "12 mV"}})
        EXPECT_EQ(std::string(MoogLadder::FormatVoltage(nullptr, f.volts).CStr()), f.text);

    vyr::RegisterEffectElementTypes();
    const vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    // Asks the registered description instead of the static function, to show that the parameter
    // is shown with the same formatter.
    EXPECT_EQ(
        std::string(registry.FindFloat(MoogLadder::GetVoltageRefId())->ValueToText(nullptr, 0.5f).CStr()),
        "500 mV");
    EXPECT_EQ(std::string(registry.FindInt(MoogLadder::GetAlgorithmId())->ValueToText(nullptr, 1).CStr()),
              "Exp-FE-Local");
    EXPECT_EQ(
        std::string(registry.FindInt(MoogLadder::GetOversamplingTypeId())->ValueToText(nullptr, 1).CStr()),
        "Precise");
    EXPECT_EQ(std::string(registry.GetDisplayName(MoogLadder::GetVoltageRefId()).CStr()),
              "Reference Voltage");
}

TEST(MoogLadderTest, ANewVoicesStateCarriesTheCurrentValues)
{
    // Values away from the Settings defaults, so that a field missing from the copy would be
    // noticed.
    auto ladder = MakeLadder({.algorithm = 1,
                              .oversampling = 3,
                              .type = 1,
                              .freq = 2500.0f,
                              .q = 0.7f,
                              .trim = 0.25f,
                              .tracking = 0.5f,
                              .voltage = 0.4f});
    ladder->SetParameter(MoogLadder::GetGainCompensationId(), 0.3f);
    // Must outlive the clone, which takes its memory from this pool and is handed back to it at
    // the end of the test.
    vyr::MemoryPool pool(16 * 1024);
    // Clones the element's prototype state with no harness involved, so nothing has been prepared
    // yet. That is why the stages are expected to be empty further down.
    auto* clone = static_cast<MoogLadderState*>(ladder->GetPrototypeState()->Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->algorithm, 1);
    EXPECT_EQ(clone->oversampling, 3);
    EXPECT_EQ(clone->oversamplingType, 1);
    EXPECT_EQ(clone->freq, 2500.0f);
    EXPECT_EQ(clone->q, 0.7f);
    EXPECT_EQ(clone->resonanceTrim, 0.25f);
    EXPECT_EQ(clone->keyTracking, 0.5f);
    EXPECT_EQ(clone->voltageRef, 0.4f);
    EXPECT_EQ(clone->gainCompensation, 0.3f);
    // A new state starts at note 60, the neutral note, where key tracking leaves the cutoff as it
    // is until the voice's own note is set.
    EXPECT_EQ(clone->note, 60);
    // Starts marked as changed, so the coefficients are worked out on the voice's first run.
    EXPECT_TRUE(clone->changed);
    EXPECT_TRUE(clone->stages.empty());
    EXPECT_EQ(clone->stages.get_allocator().GetPool(), &pool) << "per-voice vectors draw on the voice's pool";
    vyr::MemoryPool::Destroy(clone);
}

TEST(MoogLadderTest, TailNamesAndGenericSlots)
{
    auto ladder = MakeLadder({});
    EffectHarness harness(ladder, vyr::ChannelLayout::Stereo, 44100.0f);
    // The tail is one second expressed in samples at the harness's rate, here 44100.
    EXPECT_EQ(ladder->GetTailLength(harness.Context()), 44100);
    EXPECT_EQ(ladder->GetParameterId("Q"), FilterParameters::QId());
    EXPECT_EQ(ladder->GetParameterId("Freq"), FilterParameters::FreqId());
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The array index is the generic parameter number. Eight entries take numbers 0 to 7, so a new
    // one belongs at the end if the existing numbers are to keep their targets.
    const vyr::ParameterId slots[] = {FilterParameters::FreqId(),        FilterParameters::QId(),
                                      FilterParameters::KeyTrackingId(), MoogLadder::GetVoltageRefId(),
                                      MoogLadder::GetResonanceTrimId(),  MoogLadder::GetGainCompensationId(),
                                      MoogLadder::GetOversamplingId(),   MoogLadder::GetOversamplingTypeId()};
    for (std::uint32_t k = 0; k < std::size(slots); ++k)
        EXPECT_EQ(ladder->ResolveParameterId(generic.GetId(k)), slots[k]) << "Param" << k;
    // A generic id without a target comes back unchanged, so a caller can tell it apart by
    // comparing it with what was passed in.
    EXPECT_EQ(ladder->ResolveParameterId(generic.GetId(8)), generic.GetId(8)) << "the solver has no slot";
    EXPECT_EQ(std::string(ladder->GetDisplayType().Get().CStr()), "Ladder");
}

// Here the bad values go in through SetParameter, and each one is run with all three solvers, as a
// value harmless in one may upset another.
TEST(MoogLadderTest, BadValuesNeverBreakTheLadder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row spoils one setting or a pair. The algorithm named in the last three is replaced in
    // the loop, so it has no effect on what is run.
    const Settings cases[] = {{.voltage = 0.0f},
                              {.voltage = -1.0f},
                              {.freq = nan},
                              {.freq = -500.0f},
                              {.freq = 0.0f},
                              {.q = -2.0f},
                              {.q = 40.0f, .trim = 9.0f},
                              {.tracking = 200.0f},
                              {.algorithm = 1, .tracking = nan},
                              {.algorithm = 0, .freq = nan},
                              {.algorithm = 2, .voltage = nan}};
    const std::vector<float> input = vyr::test::effects::Noise(4096, 9, 0.8f);
    for (const Settings& s : cases)
        for (const std::int32_t algorithm : {0, 1, 2})
        {
            // A copy, because the rows are const and each is used three times with a different
            // solver.
            Settings run = s;
            run.algorithm = algorithm;
            EffectHarness harness(MakeLadder(run), vyr::ChannelLayout::Stereo, kRate);
            for (const auto& channel : harness.Run({input}))
                for (const float x : channel)
                    ASSERT_TRUE(std::isfinite(x)) << "algorithm " << algorithm << ", freq " << s.freq
                                                  << ", q " << s.q << ", voltage " << s.voltage;
        }
    // An unknown solver only passes the way up and down: by sample and hold, the signal itself.
    EffectHarness unknown(MakeLadder({.algorithm = 5}), vyr::ChannelLayout::Mono, kRate);
    // Sample and hold repeats each input sample on the way up and takes one back on the way down,
    // so with no solver between them the signal returns unchanged.
    const std::vector<float> out = unknown.RunMono(input);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR(out[n], input[n], 1e-6f);
}

TEST(MoogLadderTest, PreciseAtLowRatesAndChannelsBeyondThePreparedOnes)
{
    // At 4x these rates run the solver at 128000 and 88200 Hz, below the 192000 Hz of the other 4x
    // tests.
    for (const float rate : {32000.0f, 22050.0f})
    {
        EffectHarness harness(MakeLadder({.oversampling = 4, .type = 1, .freq = 500.0f}),
                              vyr::ChannelLayout::Stereo, rate);
        const auto out = harness.Run({vyr::test::effects::Noise(4096, 2, 0.5f)});
        for (const float x : out[0])
            ASSERT_TRUE(std::isfinite(x)) << rate;
        // Finite output could still be silence, so the second half must also carry an audible
        // level.
        EXPECT_GT(vyr::test::effects::Peak(out[0], 2048, 4096), 0.01f) << rate;
    }
    EffectHarness harness(MakeLadder({.oversampling = 4, .type = 1}), vyr::ChannelLayout::Stereo, kRate);
    auto& state = harness.LiveState<MoogLadderState>();
    // The three vectors hold one entry per channel and are shortened together, to keep them
    // consistent with each other.
    state.stages.resize(1); // as if prepared for a mono bus
    state.upsamplers.resize(1);
    state.downsamplers.resize(1);
    const std::vector<float> input = vyr::test::effects::Noise(512, 3, 0.5f);
    const auto out = harness.Run({input, input});
    EXPECT_NE(out[0], input);
    // A channel with no prepared stages is passed through bit for bit, while the first one is
    // still filtered.
    EXPECT_EQ(out[1], input);
}

// Values outside a parameter's range are pulled to its nearest end on loading: Oversampling 0 to
// 2, type 7 to 1, Algorithm -2 to 0, VoltageRef 0 to 0.01, Freq 5 to 20 and ResonanceTrim 3 to
// 0.5.
TEST(MoogLadderTest, OutOfRangeStoredValuesLoadClamped)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    document.Parse("<MoogLadder Name=\"L\" Oversampling=\"0\" OversamplingType=\"7\" Algorithm=\"-2\" "
                   "VoltageRef=\"0\" Freq=\"5\" ResonanceTrim=\"3\"/>");
    auto loaded = vyr::ElementFactory::Instance().Create(vyr::String("MoogLadder"));
    // Out-of-range values do not make the load fail; it reports success and corrects them.
    ASSERT_TRUE(loaded->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{},
                                  vyr::DocumentFormat::current));
    EXPECT_EQ(loaded->GetParameter<std::int32_t>(MoogLadder::GetOversamplingId()), 2);
    EXPECT_EQ(loaded->GetParameter<std::int32_t>(MoogLadder::GetOversamplingTypeId()), 1);
    EXPECT_EQ(loaded->GetParameter<std::int32_t>(MoogLadder::GetAlgorithmId()), 0);
    // The lower end is above zero, so a loaded reference voltage cannot be 0.
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(MoogLadder::GetVoltageRefId()), 0.01f);
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(FilterParameters::FreqId()), 20.0f);
    EXPECT_FLOAT_EQ(loaded->GetParameter<float>(MoogLadder::GetResonanceTrimId()), 0.5f);
}
} // namespace
