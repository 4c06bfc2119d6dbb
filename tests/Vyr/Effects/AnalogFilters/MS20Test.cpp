// The 20-type filter: DC at both ends of the morph, its small-signal responses at no resonance, the cutoff
// limit, key tracking, the trim interpolation, the voltage and morph texts, fresh cores per voice, the
// Newton solve against its equations, and bad values.
#include "CircuitFilterSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/AnalogFilters/MS20.h"
#include "Vyr/Effects/AnalogFilters/MS20Core.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace ms20_test
{
using vyr::FilterParameters;
using vyr::MS20;
using vyr::MS20Core;
using vyr::MS20State;
using vyr::test::effects::EffectHarness;

constexpr float kRate = 48000.0f;
constexpr std::size_t kWindow = 24000;

// Defaults give a plain low-pass at 1 kHz with no resonance and no tracking. Tests name only the
// fields they change, and designated initialisers must follow the order of declaration, so moving
// a field breaks those that use it.
struct Settings
{
    float freq = 1000.0f;
    float q = 0.0f;
    float morph = 1.0f;
    float tracking = 0.0f;
    float trim = 0.5f;
    float voltage = 1.0f;
};

// Turns a Settings into a filter by setting six parameters on the element, after the effect types
// are registered.
std::shared_ptr<MS20> MakeFilter(const Settings& s)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<MS20>();
    filter->SetParameter(FilterParameters::FreqId(), s.freq);
    filter->SetParameter(FilterParameters::QId(), s.q);
    filter->SetParameter(MS20::GetMorphId(), s.morph);
    filter->SetParameter(FilterParameters::KeyTrackingId(), s.tracking);
    filter->SetParameter(MS20::GetResonanceTrimId(), s.trim);
    filter->SetParameter(MS20::GetReferenceVoltageId(), s.voltage);
    return filter;
}

std::vector<float> Sine(float hertz, std::size_t length, float amplitude)
{
    return vyr::test::circuit::Sine(hertz, length, amplitude, kRate);
}

std::complex<double> Phasor(const std::vector<float>& signal, float hertz, std::size_t from)
{
    return vyr::test::circuit::TonePhasor(signal, hertz, from, kWindow, kRate);
}

/** A small sine's complex gain through the filter as an insert. */
std::complex<double> Response(const Settings& s, float hertz)
{
    // The 0.01 amplitude keeps the nonlinear feedback close to linear, so the result can be held
    // against a linear filter's response. The second of the two windows is measured, after the
    // start-up transient.
    EffectHarness harness(MakeFilter(s), vyr::ChannelLayout::Mono, kRate);
    const std::vector<float> in = Sine(hertz, 2 * kWindow, 0.01f);
    const std::vector<float> out = harness.RunMono(in, 256);
    return Phasor(out, hertz, kWindow) / Phasor(in, hertz, kWindow);
}

// Both ends share one expectation, morph * 0.5: at 1 the low-pass passes the constant 0.5 in full,
// and at 0 the high-pass blocks it. The last of 9600 samples, 0.2 s in, is taken as the settled
// value.
TEST(MS20Test, DirectCurrentAtBothEndsOfTheMorph)
{
    for (const float morph : {1.0f, 0.0f})
    {
        EffectHarness harness(MakeFilter({.morph = morph}), vyr::ChannelLayout::Mono, kRate);
        const std::vector<float> out = harness.RunMono(std::vector<float>(9600, 0.5f));
        EXPECT_NEAR(out.back(), morph * 0.5f, 1e-4f) << "morph " << morph;
    }
}

TEST(MS20Test, SmallSignalResponsesWithoutResonance)
{
    // Low-pass: two coincident poles, 0.5 at the cutoff and 12 dB per octave above it.
    const Settings lp{.freq = 1000.0f};
    EXPECT_NEAR(std::abs(Response(lp, 1000.0f)), 0.5, 0.02);
    // The slope only approaches 12 dB. An ideal pair of poles at 1 kHz gives 17/65 between 4 and 8
    // kHz, about -11.7 dB, hence the tolerance of 1 dB.
    EXPECT_NEAR(20.0 * std::log10(std::abs(Response(lp, 8000.0f)) / std::abs(Response(lp, 4000.0f))), -12.0,
                1.0);
    // High-pass: first order, 0.707 at the cutoff, 6 dB per octave below, inverted far above.
    const Settings hp{.freq = 1000.0f, .morph = 0.0f};
    EXPECT_NEAR(std::abs(Response(hp, 1000.0f)), std::sqrt(0.5), 0.02);
    // Measured three and two octaves below the cutoff, where an ideal first-order high-pass gives
    // about -5.8 dB for the octave.
    EXPECT_NEAR(20.0 * std::log10(std::abs(Response(hp, 125.0f)) / std::abs(Response(hp, 250.0f))), -6.0,
                0.5);
    // At twelve times the cutoff the phase has almost settled, so the sign of the real part shows
    // the polarity.
    EXPECT_LT(Response(hp, 12000.0f).real(), -0.7) << "the high-pass point is driven with the inverted input";
}

TEST(MS20Test, CutoffLimitKeyTrackingAndTrim)
{
    // Tracked an octave above 20 kHz, the cutoff holds at half the rate.
    EffectHarness harness(MakeFilter({.freq = 20000.0f, .tracking = 1.0f}), vyr::ChannelLayout::Stereo,
                          44100.0f);
    // Full tracking at note 72 asks for 20000 * 2 = 40000 Hz, which the limit brings down to 44100
    // / 2 = 22050 Hz.
    harness.LiveState<MS20State>().note = 72.0f;
    // Writing the note into the state does not mark it as changed, so the flag is set before the
    // run that updates the cores.
    harness.LiveState<MS20State>().dirty = true;
    harness.Run({vyr::test::effects::Noise(64, 1, 0.1f)});
    const MS20State& state = harness.LiveState<MS20State>();
    ASSERT_EQ(state.cores.size(), 2u);
    EXPECT_FLOAT_EQ(state.Cutoff(), 22050.0f);
    EXPECT_NEAR(state.cores[0].omega, std::numbers::pi / 2.0, 1e-9);

    // A copy is changed so that the live state stays as it was. Cutoff() answers from the current
    // fields without a run: note 72 gives 1000 * 2^(12/12) = 2000 Hz, and note 60 leaves the
    // cutoff alone.
    MS20State tracked = state;
    tracked.freq = 1000.0f;
    tracked.keyTracking = 1.0f;
    tracked.note = 72.0f;
    EXPECT_FLOAT_EQ(tracked.Cutoff(), 2000.0f);
    tracked.note = 60.0f;
    EXPECT_FLOAT_EQ(tracked.Cutoff(), 1000.0f);

    double a = 0.0, b = 0.0;
    // 0.55 falls halfway between two table rows, so linear interpolation gives the plain mean of
    // the neighbouring values for a and for b.
    MS20Core::TrimCoefficients(0.55, a, b);
    EXPECT_NEAR(a, 0.5 * (2.065561 + 2.068483), 1e-9);
    EXPECT_NEAR(b, 0.5 * (1.749079 + 1.868755), 1e-9);
    MS20Core::TrimCoefficients(1.0, a, b);
    // The top of the range must return the last row itself, without interpolating towards a row
    // beyond the table.
    EXPECT_DOUBLE_EQ(a, 2.087344);
    EXPECT_DOUBLE_EQ(b, 2.568901);
    // Outside the table's range the trim holds at its ends.
    for (const double trim : {-3.0, 7.0, std::numeric_limits<double>::quiet_NaN()})
    {
        MS20Core::TrimCoefficients(trim, a, b);
        // Either end is accepted, because for NaN the test only asks that the result is a table
        // end and not NaN.
        EXPECT_TRUE(a == 2.063635 || a == 2.087344) << trim;
    }
    MS20Core core;
    core.SetCoefficients(1.0, 1000.0, 48000.0, 1.0, 0.5);
    // This product is the slope at zero of the feedback v + a * Curve(b * v), with v scaled by k,
    // for a curve of unit slope there.
    EXPECT_NEAR(core.k * (1.0 + core.a * core.b), 2.53, 0.01) << "small-signal feedback gain at trim 0.5";
}

// Checks the solver by its residual and not by stored output: after each Solve, y0 and y1 are put
// back into the two implicit step equations and have to satisfy them within 1e-5. A different
// iteration scheme still passes if it converges.
TEST(MS20Test, NewtonSolutionMeetsTheStepEquations)
{
    MS20Core core;
    core.SetCoefficients(1.0, 3000.0, 48000.0, 5.0, 1.0);
    const std::vector<float> input = vyr::test::effects::Noise(500, 8, 1.0f);
    for (const float x : input)
    {
        // The two inputs differ in size and sign, so a solver that mixed them up would leave a
        // large residual. The factor 5 drives the curve well away from its linear part.
        const double uA = 5.0 * x, uB = -2.0 * x;
        core.Solve(uA, uB);
        // The equations hold at the middle of the step, so each state is taken as its old value
        // plus half of its increment.
        const double w0 = core.s0 + 0.5 * core.y0, w1 = core.s1 + 0.5 * core.y1;
        const double v = core.k * (w1 + uB);
        const double f = v + core.a * MS20Core::Curve(core.b * v);
        // The old inputs pA and pB are averaged with the new ones, so this check must come before
        // the updates at the end of the loop.
        EXPECT_NEAR(core.y0, core.omega * (0.5 * (uA + core.pA) - w0 - f), 1e-5);
        EXPECT_NEAR(core.y1, core.omega * (f + w0 - w1 - 0.5 * (uB + core.pB)), 1e-5);
        // Solve only finds the increments; the caller adds them to s0 and s1 and stores the inputs
        // as the previous ones. Without this, each pass would solve from the same starting point.
        core.s0 += core.y0;
        core.s1 += core.y1;
        core.pA = uA;
        core.pB = uB;
    }
}

TEST(MS20Test, VoltageAndMorphTexts)
{
    vyr::RegisterEffectElementTypes();
    const auto& registry = vyr::ParameterRegistry::Instance();
    const auto* voltage = registry.FindFloat(MS20::GetReferenceVoltageId());
    const auto* morph = registry.FindFloat(MS20::GetMorphId());
    auto show = [](const auto* d, float v) { return std::string(d->ValueToText(nullptr, v).CStr()); };
    EXPECT_EQ(show(voltage, 0.5f), "500 mV");
    EXPECT_EQ(show(voltage, 1.0f), "1.00 V");
    EXPECT_EQ(show(voltage, 4.75f), "4.75 V");
    // A bare number is read by its size: "750" is taken as millivolts and gives 0.75, while "3"
    // and "5" are taken as volts.
    for (const auto& [text, expected] :
         {std::pair{"750 mV", 0.75f}, {"750", 0.75f}, {"3", 3.0f}, {"5", 5.0f}})
    {
        // Starts at 0, which is none of the expected values, so a parse that returned true without
        // writing would be caught.
        float value = 0.0f;
        EXPECT_TRUE(voltage->TextToValue(nullptr, vyr::String(text), value)) << text;
        EXPECT_FLOAT_EQ(value, expected) << text;
    }
    EXPECT_EQ(show(morph, 0.0f), "0% (HP)");
    // The end labels follow the rounded percentage, not the exact value: 0.4 rounds to 0 and 99.6
    // to 100, so both carry a label.
    EXPECT_EQ(show(morph, 0.004f), "0% (HP)");
    EXPECT_EQ(show(morph, 0.37f), "37%");
    EXPECT_EQ(show(morph, 0.5f), "50%");
    EXPECT_EQ(show(morph, 0.996f), "100% (LP)");
    EXPECT_EQ(std::string(morph->displayName.CStr()), "HP/LP");

    auto filter = vyr::ElementFactory::Instance().Create(vyr::String("MS20"));
    ASSERT_NE(filter, nullptr);
    // The name shown to the user differs from "MS20", the type name the factory creates it by.
    EXPECT_EQ(std::string(static_cast<MS20&>(*filter).GetDisplayType().Get().CStr()), "VCF-20");
    EXPECT_EQ(filter->GetParameter<float>(MS20::GetMorphId()), 1.0f) << "a new element starts as a low-pass";
    EXPECT_EQ(filter->GetParameterId("Q"), FilterParameters::QId());
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The array index is the generic parameter number, so inserting an entry would shift what each
    // later number controls.
    const vyr::ParameterId slots[] = {FilterParameters::FreqId(),        FilterParameters::QId(),
                                      MS20::GetReferenceVoltageId(),     MS20::GetMorphId(),
                                      FilterParameters::KeyTrackingId(), MS20::GetResonanceTrimId()};
    for (std::uint32_t k = 0; k < std::size(slots); ++k)
        EXPECT_EQ(filter->ResolveParameterId(generic.GetId(k)), slots[k]) << "Param" << k;
}

TEST(MS20Test, ANewVoiceStartsFromSilentCores)
{
    // No value equals its default in Settings, so a field that Clone failed to copy would show up
    // below.
    auto filter = MakeFilter(
        {.freq = 800.0f, .q = 1.0f, .morph = 0.3f, .tracking = 0.5f, .trim = 1.0f, .voltage = 3.0f});
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
    harness.Run({vyr::test::effects::Noise(512, 2, 0.8f)});
    ASSERT_NE(harness.LiveState<MS20State>().cores[0].s1, 0.0) << "the live state rings";
    // Declared ahead of the clone, whose core vector keeps pointing at this pool until Destroy is
    // called at the end.
    vyr::MemoryPool pool(16 * 1024);
    auto* clone = static_cast<MS20State*>(harness.LiveState<MS20State>().Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->freq, 800.0f);
    EXPECT_EQ(clone->q, 1.0f);
    EXPECT_EQ(clone->morph, 0.3f);
    EXPECT_EQ(clone->keyTracking, 0.5f);
    EXPECT_EQ(clone->resonanceTrim, 1.0f);
    EXPECT_EQ(clone->referenceVoltage, 3.0f);
    EXPECT_TRUE(clone->dirty);
    ASSERT_EQ(clone->cores.size(), 2u);
    EXPECT_EQ(clone->cores.get_allocator().GetPool(), &pool);
    for (const MS20Core& core : clone->cores)
    {
        EXPECT_EQ(core.s0, 0.0);
        EXPECT_EQ(core.s1, 0.0);
        EXPECT_EQ(core.y1, 0.0);
        // The reference voltage is 3 but a fresh core still holds 1: clone cores keep their
        // initial values until the set dirty flag has the coefficients worked out.
        EXPECT_EQ(core.volts, 1.0);
    }
    vyr::MemoryPool::Destroy(clone);
}

/** Energy of white noise through the filter per voice, playing `key`. */
double VoiceEnergy(const Settings& s, int key)
{
    using vyr::test::effects::EffectRig;
    // The filter sits in a voice, so the note comes from the note-on and not from a field written
    // by the test. The signal is tied to the same key as that note-on.
    EffectRig rig(vyr::test::effects::Placement::PerVoice, kRate);
    rig.Insert(MakeFilter(s));
    rig.SetSignal(key, vyr::test::effects::Noise(48000, 3, 0.3f));
    const auto out = rig.Render(48000, 128, {vyr::test::effects::NoteOnAt(0, key)})[0];
    double energy = 0.0;
    // The first 4800 samples, 0.1 s, are skipped so that the onset does not count.
    for (std::size_t n = 4800; n < out.size(); ++n)
        energy += static_cast<double>(out[n]) * out[n];
    return energy;
}

TEST(MS20Test, KeyTrackingDoublesTheLowPassBandwidthAnOctaveUp)
{
    const Settings s{.freq = 1000.0f, .morph = 1.0f, .tracking = 1.0f};
    // White noise carries equal power per hertz, so the energy behind a low-pass grows with its
    // bandwidth. Note 72 moves the cutoff from 1000 to 2000 Hz, hence a ratio near 2, with room
    // for the noise's randomness and the filter's slope.
    EXPECT_NEAR(VoiceEnergy(s, 72) / VoiceEnergy(s, 60), 2.0, 0.3);
}

TEST(MS20Test, ExtremeAndBadValuesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Four groups: high settings, all NaN, and two mixes of values far below or above the normal
    // ranges, including a zero and a huge voltage.
    const Settings cases[] = {
        {.freq = 20000.0f, .q = 1.0f, .morph = 0.5f, .trim = 1.0f, .voltage = 5.0f},
        {.freq = nan, .q = nan, .morph = nan, .tracking = nan, .trim = nan, .voltage = nan},
        {.freq = -10.0f, .q = 9.0f, .morph = -2.0f, .tracking = 30.0f, .trim = 4.0f, .voltage = 0.0f},
        {.freq = 1e9f, .q = -1.0f, .morph = 3.0f, .tracking = -30.0f, .trim = -4.0f, .voltage = 1e6f}};
    for (const Settings& s : cases)
    {
        auto filter = MakeFilter({});
        // Past the registered ranges, as modulation may carry them.
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, kRate);
        MS20State& state = harness.LiveState<MS20State>();
        state.freq = s.freq;
        state.q = s.q;
        state.morph = s.morph;
        state.keyTracking = s.tracking;
        state.resonanceTrim = s.trim;
        state.referenceVoltage = s.voltage;
        state.dirty = true;
        // One non-finite sample in the feedback would stay in the state, so a long noise run is
        // checked sample by sample. The first bad one ends the test and skips the cases after it.
        for (const auto& channel : harness.Run({vyr::test::effects::Noise(4096, 4, 1.0f)}))
            for (const float sample : channel)
                ASSERT_TRUE(std::isfinite(sample)) << s.freq << ", " << s.q;
    }
}
} // namespace ms20_test
