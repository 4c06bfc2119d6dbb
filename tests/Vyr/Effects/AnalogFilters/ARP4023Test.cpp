// The 4023-type filter and its diode table: the table against an independent solve, the pass-band gain and
// slope, DC blocked, the op-amp rails, the resonance rows, insert and voice oversampling, the held cutoff,
// the alternative output, the texts and defaults, the tail, and bad values.
#include "CircuitFilterSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"

#include "Vyr/DSP/ARP4023DiodeTable.h"
#include "Vyr/Effects/AnalogFilters/ARP4023.h"
#include "Vyr/Effects/AnalogFilters/ARP4023Circuit.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace arp4023_test
{
using vyr::ARP4023;
using vyr::ARP4023Circuit;
using vyr::ARP4023State;
using vyr::FilterParameters;
using vyr::test::effects::EffectHarness;

// Gain measures tones over half a second at this rate, so a tone fills the window with whole
// periods when its frequency is an even number of hertz: 100 Hz gives 50 periods in 24000 samples.
// An odd frequency would leak into the phasor.
constexpr float kRate = 48000.0f;
constexpr std::size_t kWindow = 24000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The fields hold what a test leaves unnamed in its designated initializers, and MakeFilter writes
// every one of them. The OTA switch and "HP Freq" have no field, so an element built from this
// keeps its own defaults for both.
struct Settings
{
    float freq = 1000.0f;
    float q = 0.0f;
    float tracking = 0.0f;
    float voltage = 5.0f;
    std::int32_t oversampling = 1;
    bool opa = false;
    bool alt = false;
};

// The types are registered before the element is made, and many tests come through here in one
// process, so registration has to bear repeated calls. Values are stored as given, even outside
// their range, which the tests of held values depend on.
std::shared_ptr<ARP4023> MakeFilter(const Settings& s)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<ARP4023>();
    filter->SetParameter(FilterParameters::FreqId(), s.freq);
    filter->SetParameter(FilterParameters::QId(), s.q);
    filter->SetParameter(FilterParameters::KeyTrackingId(), s.tracking);
    filter->SetParameter(ARP4023::GetVoltageReferenceId(), s.voltage);
    filter->SetParameter(ARP4023::GetOversamplingId(), s.oversampling);
    filter->SetParameter(ARP4023::GetOpaSaturationId(), s.opa);
    filter->SetParameter(ARP4023::GetAltOutputId(), s.alt);
    return filter;
}

std::vector<float> Sine(float hertz, std::size_t length, float amplitude)
{
    return vyr::test::circuit::Sine(hertz, length, amplitude, kRate);
}

// Each call builds a new element and harness, so no filter state carries over from one rendering
// to the next. That is what lets tests compare two whole renderings for exact equality.
std::vector<float> RunInsert(const Settings& s, const std::vector<float>& in)
{
    EffectHarness harness(MakeFilter(s), vyr::ChannelLayout::Mono, kRate);
    return harness.RunMono(in, 256);
}

/** A small sine's gain through the filter as an insert. */
double Gain(const Settings& s, float hertz)
{
    // The tone lasts one second and only the second half is measured, after the start-up
    // transient. At the default 5 V reference an amplitude of 0.01 is 0.05 V in the circuit, small
    // enough for a linear reading.
    const std::vector<float> in = Sine(hertz, 2 * kWindow, 0.01f);
    const std::vector<float> out = RunInsert(s, in);
    using vyr::test::circuit::TonePhasor;
    // Input and output go through the same window, so the input's own amplitude cancels. Taking
    // the magnitude of the ratio drops the phase shift.
    return std::abs(TonePhasor(out, hertz, kWindow, kWindow, kRate) /
                    TonePhasor(in, hertz, kWindow, kWindow, kRate));
}

/** A circuit set up at the rate in volts, its switches as given. */
ARP4023Circuit Circuit(double cutoff, float q, bool ota, bool opa, double rate = kRate)
{
    // No element is created on this path, so the table is filled by hand before the circuit can
    // read it.
    vyr::FillARP4023DiodeTable();
    ARP4023Circuit circuit;
    circuit.otaSaturation = ota;
    circuit.opaSaturation = opa;
    circuit.SetCoefficients(cutoff, ARP4023Circuit::ResonanceRow(q), 0.0, rate);
    return circuit;
}

// For each cell the test solves v - r k + l sinh(E v) = 0 for the diode voltage v, then puts v
// into s sinh(E v) + r m and compares that with the stored value. Here r is the column's voltage
// and k, l, s and m belong to the row.
TEST(ARP4023Test, DiodeTableMatchesATightSolveOfItsEquation)
{
    vyr::FillARP4023DiodeTable();
    namespace diode = vyr::ARP4023Diode;
    double worst = 0.0;
    for (std::size_t i = 0; i < diode::kRows; ++i)
    {
        const diode::RowCoefficients c = diode::CoefficientsOfRow(i);
        const double* row = vyr::ARP4023DiodeRow(i);
        for (std::size_t j = 0; j < diode::kColumns; ++j)
        {
            // This has to come before the comparison: std::max(worst, NaN) returns worst, so a NaN
            // cell would otherwise pass unnoticed.
            ASSERT_TRUE(std::isfinite(row[j])) << "row " << i << " column " << j;
            // Bisection in long double to the last bits, independent of the table's stopping rule.
            const long double r = diode::ColumnVolts(j);
            // The linear term and the sinh both rise with v as long as l is not negative, so there
            // is a single root and the sign of f tells on which side of it a point lies.
            const auto f = [&](long double v)
            { return v - r * c.k + c.l * std::sinh(static_cast<long double>(diode::kExponent) * v); };
            long double lo = -0.7L, hi = 0.7L;
            // The conditional picks the variable to overwrite: a negative f at the midpoint raises
            // lo, anything else lowers hi. Eighty halvings shrink the 1.4 V bracket to about 1e-24
            // V, so the step count sets no limit on the precision.
            for (int step = 0; step < 80; ++step)
                (f(0.5L * (lo + hi)) < 0.0L ? lo : hi) = 0.5L * (lo + hi);
            const long double v = 0.5L * (lo + hi);
            const long double exact =
                c.s * std::sinh(static_cast<long double>(diode::kExponent) * v) + r * c.m;
            worst = std::max(worst, static_cast<double>(std::abs(exact - row[j])));
        }
    }
    EXPECT_LT(worst, 2e-6);
    // The middle column is 0 V, and both the first and the last row must give exactly 0 there, not
    // merely a value within the tolerance above.
    EXPECT_EQ(diode::ColumnVolts(50), 0.0);
    EXPECT_EQ(vyr::ARP4023DiodeRow(0)[50], 0.0);
    EXPECT_EQ(vyr::ARP4023DiodeRow(100)[50], 0.0);
    // At 0.017 a row, row 100 would land on 1.7, yet it sits at 1.0. From row 49 at 0.833 the
    // remaining 51 rows share 0.167, about 0.0033 each on average.
    EXPECT_DOUBLE_EQ(diode::CoefficientsOfRow(49).position, 0.017 * 49);
    EXPECT_DOUBLE_EQ(diode::CoefficientsOfRow(100).position, 1.0);

    // Reading: interpolated inside, the end segments extended beyond 20 V.
    const double* row = vyr::ARP4023DiodeRow(60);
    double slope = 0.0;
    // Columns lie 0.4 V apart from -20 V to 20 V, so 0.2 V falls halfway between columns 50 and
    // 51. The slope is per volt, hence the factor 2.5 = 1 / 0.4, and 24 V adds 4 V of the last
    // segment's slope to row[100].
    EXPECT_DOUBLE_EQ(vyr::ReadARP4023DiodeRow(row, 0.2, slope), 0.5 * (row[50] + row[51]));
    EXPECT_DOUBLE_EQ(slope, 2.5 * (row[51] - row[50]));
    EXPECT_DOUBLE_EQ(vyr::ReadARP4023DiodeRow(row, 24.0, slope), row[100] + 4.0 * 2.5 * (row[100] - row[99]));
    EXPECT_DOUBLE_EQ(vyr::ReadARP4023DiodeRow(row, -20.0, slope), row[0]);
}

// The expected losses are worked out by a formula separate from the filter and divided out of the
// measured gain, which leaves the pass-band figure of about 0.983.
TEST(ARP4023Test, PassBandGainSlopeAndDirectCurrent)
{
    // A small low tone passes with 620 x 10^-2.8, less what the 7.2 Hz coupling and the output high-pass
    // (its prototype at "HP Freq" 0) take; at the default 1 kHz the two poles take a little more.
    const auto apart = [](double hertz)
    {
        const std::complex<double> s(0.0, 2.0 * std::numbers::pi * hertz);
        const double r = 1001800.0, c = 5.0165e-10 * r;
        // At 100 Hz this second-order high-pass passes about 0.948 and the coupling below about
        // 0.997, together 0.946. Without dividing by that, the measured gain would read near 0.93
        // and miss the tolerance.
        const double highPass = std::abs(c * s * s / (c * s * s + (6e-8 * r + 0.050165) * s + 1.0));
        return highPass * hertz / std::hypot(hertz, 7.227088506579572);
    };
    const double passBand = 620.0 * 0.001584893192461114;
    EXPECT_NEAR(Gain({}, 100.0f) / apart(100.0), passBand, 0.015);
    // The cutoff is now 40 times the tone instead of 10 times, so the two poles take less and the
    // tolerance can be a third as wide.
    EXPECT_NEAR(Gain({.freq = 8000.0f}, 200.0f) / apart(200.0), passBand, 0.005);
    // Two poles: 12 dB per octave far above the cutoff.
    EXPECT_NEAR(20.0 * std::log10(Gain({}, 12000.0f) / Gain({}, 6000.0f)), -12.0, 1.5);

    // A constant input settles to nothing at the output.
    const std::vector<float> out = RunInsert({}, std::vector<float>(96000, 0.5f));
    // The last sample comes two seconds after the step, long after both high-passes have let go of
    // it.
    EXPECT_LT(std::abs(out.back()), 1e-4f);
    // Without this check a filter that put out nothing at all would satisfy the one above.
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.1f) << "the step itself passes";
}

TEST(ARP4023Test, RailsHoldTheIntegratorsAtAnyVoltageAndResonance)
{
    const std::vector<float> tone = Sine(150.0f, 9600, 1.0f);
    for (const float volts : {1.0f, 5.0f, 15.0f})
        for (const float q : {0.0f, 0.5f, 1.0f})
            for (const bool ota : {true, false})
            {
                ARP4023Circuit circuit = Circuit(800.0, q, ota, true);
                double peak = 0.0;
                for (const float x : tone)
                {
                    // The circuit works in volts. Scaling by the reference is the element's job,
                    // so a test that drives the circuit directly does it itself.
                    float sample = volts * x;
                    circuit.Process(&sample, 1);
                    // Samples go in one at a time so that both integrators can be inspected after
                    // each. A block call would show only where they ended.
                    peak = std::max({peak, std::abs(circuit.s0), std::abs(circuit.s1)});
                }
                EXPECT_LE(peak, ARP4023Circuit::kRail)
                    << volts << " V, Q " << q << (ota ? ", OTA" : ", linear");
            }
    // At 15 V a full-scale pass-band tone already swings about 14.7 V in the circuit.
    ARP4023Circuit circuit = Circuit(1000.0, 0.0f, true, false);
    double peak = 0.0;
    for (const float x : Sine(100.0f, 19200, 1.0f))
    {
        float sample = 15.0f * x;
        circuit.Process(&sample, 1);
        peak = std::max(peak, std::abs(circuit.s1));
    }
    // 15 V x 0.983 x 0.997 is about 14.7 V. The second integrator is tapped before the output
    // high-pass, so that stage's 5 percent loss at 100 Hz does not enter. The op-amp switch is off
    // here, so the swing is the unclipped one.
    EXPECT_NEAR(peak, 14.7, 0.2);
}

TEST(ARP4023Test, ResonanceRowsAreHeldInsideTheTable)
{
    // The first pair is spelled out because it fixes the element type that the bare braces after
    // it convert to. Q does not map evenly: 0.5 gives row 28, not the 46 or 47 of a straight line
    // to 93. NaN falls to row 0.
    for (const auto& [q, row] : {std::pair{0.0f, std::size_t{0}},
                                 {1.0f, 93},
                                 {0.5f, 28},
                                 {1.5f, 93},
                                 {-0.5f, 0},
                                 {kNaN, 0},
                                 {std::numeric_limits<float>::infinity(), 93}})
        EXPECT_EQ(ARP4023Circuit::ResonanceRow(q), row) << "Q " << q;
    // Modulation carrying Q past its ends renders as the ends.
    const std::vector<float> in = vyr::test::effects::Noise(4800, 3, 0.3f);
    // Exact equality is fair here, since both Q values must pick the same row and so the same
    // coefficients.
    EXPECT_EQ(RunInsert({.q = 1.5f}, in), RunInsert({.q = 1.0f}, in));
    EXPECT_EQ(RunInsert({.q = -0.5f}, in), RunInsert({.q = 0.0f}, in));
}

TEST(ARP4023Test, InsertOversamplesByHoldAndMeanAndVoicesDoNot)
{
    const std::vector<float> in = vyr::test::effects::Noise(2048, 4, 0.4f);
    const Settings four{.freq = 3000.0f, .q = 0.6f, .voltage = 3.0f, .oversampling = 4};
    const std::vector<float> out = RunInsert(four, in);

    // The same circuit at four times the rate, every sample held four times, every run of four averaged.
    ARP4023Circuit circuit;
    // The element keeps its default for this switch, which is on, so the reference circuit has to
    // turn it on as well. The op-amp switch below matches the off value in Settings.
    circuit.otaSaturation = true;
    circuit.opaSaturation = false;
    circuit.SetCoefficients(3000.0, ARP4023Circuit::ResonanceRow(0.6f), 0.0, 4.0 * kRate);
    float largest = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        float run[4];
        std::fill_n(run, 4, 3.0f * in[i]);
        circuit.Process(run, 4);
        // An input of 0.1 enters as four samples of 0.3 V. The mean of the four results is divided
        // by the 3 V reference again, so the reference changes how hard the circuit is driven but
        // not the small-signal level.
        const float expected = (run[0] + run[1] + run[2] + run[3]) * 0.25f / 3.0f;
        largest = std::max(largest, std::abs(out[i] - expected));
    }
    EXPECT_LT(largest, 1e-6f);

    // Stored values outside 1..4 run as the ends (0 would divide by zero, a large one ask for a huge buffer).
    EXPECT_EQ(RunInsert({.oversampling = 0}, in), RunInsert({.oversampling = 1}, in));
    EXPECT_EQ(RunInsert({.oversampling = 1000}, in), RunInsert({.oversampling = 4}, in));

    // A voice's copy runs at the rate, whatever the insert does, and starts from silence.
    EffectHarness harness(MakeFilter(four), vyr::ChannelLayout::Stereo, kRate);
    // Running audio first leaves the live integrators charged, so the zero expected in the copy
    // below is a real reset.
    harness.Run({in, in});
    vyr::MemoryPool pool(1 << 16);
    auto* clone = static_cast<ARP4023State*>(harness.LiveState<ARP4023State>().Clone(pool));
    EXPECT_EQ(clone->oversampling, 1);
    EXPECT_EQ(clone->Factor(), 1);
    EXPECT_FLOAT_EQ(clone->voltageReference, 3.0f);
    ASSERT_EQ(clone->channels.size(), 2u);
    EXPECT_EQ(clone->channels[0].s1, 0.0);
    // The live coefficients belong to four times the rate, so the copy, which runs at the plain
    // rate, must compute its own before use.
    EXPECT_TRUE(clone->dirty);
    // The clone lives in the pool's memory, so only its destructor is run and delete must not be
    // used on it.
    clone->~ARP4023State();
}

TEST(ARP4023Test, TrackedCutoffIsHeldBelowHalfTheWorkingRate)
{
    // Key 84 is two octaves above 60, so 20 kHz asks for 80 kHz. Without oversampling it is held
    // at 23520 Hz. At factor 4 it would fit under half of 192 kHz, yet is still held at 24000 Hz,
    // half the plain rate.
    for (const auto& [oversampling, held] : {std::pair{1, 0.49f * kRate}, {4, 0.5f * kRate}})
    {
        EffectHarness harness(MakeFilter({.freq = 20000.0f, .tracking = 1.0f, .oversampling = oversampling}),
                              vyr::ChannelLayout::Mono, kRate);
        harness.LiveState<ARP4023State>().note = 84.0f;
        // The note is written straight into the state, past any setter, so the flag that asks for
        // new coefficients has to be raised by hand.
        harness.LiveState<ARP4023State>().dirty = true;
        const std::vector<float> out = harness.RunMono(vyr::test::effects::Noise(512, 9, 0.5f));
        const ARP4023State& state = harness.LiveState<ARP4023State>();
        EXPECT_FLOAT_EQ(state.Cutoff(), held) << "oversampling " << oversampling;
        ASSERT_EQ(state.channels.size(), 1u);
        EXPECT_GT(state.channels[0].otaGain, 0.0);
        EXPECT_TRUE(std::isfinite(state.channels[0].otaGain));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    }
    // One octave up for twelve keys, from "Freq" at key 60.
    EffectHarness harness(MakeFilter({.freq = 500.0f, .tracking = 1.0f}), vyr::ChannelLayout::Mono, kRate);
    ARP4023State& state = harness.LiveState<ARP4023State>();
    state.note = 72.0f;
    EXPECT_FLOAT_EQ(state.Cutoff(), 1000.0f);
    state.freq = kNaN;
    // A comparison with NaN is false, so this check also fails if the bad frequency comes through
    // as NaN.
    EXPECT_GT(state.Cutoff(), 0.0f);
}

TEST(ARP4023Test, AlternativeOutputTapsTheFirstIntegrator)
{
    for (const bool alt : {false, true})
    {
        ARP4023Circuit circuit = Circuit(2000.0, 0.5f, true, true);
        circuit.altOutput = alt;
        circuit.postHighPass.SetCoefficients(vyr::BiquadCoefficients{}); // the identity: the tap itself
        for (const float x : vyr::test::effects::Noise(500, 2, 3.0f))
        {
            float sample = x;
            circuit.Process(&sample, 1);
            // The states are wider than float, so the expected value is narrowed in the same way
            // before the exact comparison.
            EXPECT_EQ(sample, static_cast<float>(alt ? circuit.s0 : circuit.s1));
        }
    }
    const std::vector<float> in = Sine(3000.0f, 9600, 0.1f);
    // This checks that the switch reaches the circuit through the element. At 3 kHz, above the 1
    // kHz cutoff, the two taps differ clearly.
    EXPECT_NE(RunInsert({.alt = true}, in), RunInsert({}, in));
}

TEST(ARP4023Test, TextsDefaultsAndCreation)
{
    vyr::RegisterEffectElementTypes();
    auto filter = vyr::ElementFactory::Instance().Create(vyr::String("ARP4023"));
    ASSERT_NE(filter, nullptr);
    auto& element = static_cast<ARP4023&>(*filter);
    EXPECT_EQ(std::string(element.GetDisplayType().Get().CStr()), "VCF-4023");
    EXPECT_FALSE(filter->GetParameter<bool>(ARP4023::GetOpaSaturationId())) << "a new element starts without";
    EXPECT_TRUE(filter->GetParameter<bool>(ARP4023::GetOtaSaturationId()));
    EXPECT_FLOAT_EQ(filter->GetParameter<float>(ARP4023::GetVoltageReferenceId()), 5.0f);
    EXPECT_EQ(filter->GetParameterId("Q"), FilterParameters::QId());

    // A document without the switch loads its registered default, on.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<ARP4023 Freq=\"500\"/>"), tinyxml2::XML_SUCCESS);
    filter->LoadAttributes(document.RootElement(), 0);
    // The switch has two starting values: off in an element just created, on after loading a
    // document that does not mention it. Changing either one alters what a user gets.
    EXPECT_TRUE(filter->GetParameter<bool>(ARP4023::GetOpaSaturationId()));
    EXPECT_FLOAT_EQ(filter->GetParameter<float>(FilterParameters::FreqId()), 500.0f);

    const auto& registry = vyr::ParameterRegistry::Instance();
    const auto* volts = registry.FindFloat(ARP4023::GetVoltageReferenceId());
    ASSERT_NE(volts, nullptr);
    EXPECT_EQ(std::string(volts->displayName.CStr()), "Voltage Reference");
    float position = 8.0f;
    // The call replaces the value by its position in place. For 8 V in a range of 1 to 15 V that
    // is ln(4.5) / ln(8), about 0.723.
    volts->MapFromValue(nullptr, position);
    EXPECT_NEAR(position, std::log(9.0 / 2.0) / std::log(16.0 / 2.0), 1e-6) << "logarithmic with offset 1";
    const auto* highPass = registry.FindFloat(ARP4023::GetHighPassCutoffId());
    ASSERT_NE(highPass, nullptr);
    EXPECT_EQ(std::string(highPass->displayName.CStr()), "HP Freq");

    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The order of this array is the expected order of the generic slots: Param0 is the frequency,
    // Param8 the alternative output. Reordering the slots in the element breaks this test.
    const vyr::ParameterId slots[] = {
        FilterParameters::FreqId(),       FilterParameters::QId(),       FilterParameters::KeyTrackingId(),
        ARP4023::GetVoltageReferenceId(), ARP4023::GetOversamplingId(),  ARP4023::GetHighPassCutoffId(),
        ARP4023::GetOpaSaturationId(),    ARP4023::GetOtaSaturationId(), ARP4023::GetAltOutputId()};
    for (std::uint32_t k = 0; k < std::size(slots); ++k)
        EXPECT_EQ(filter->ResolveParameterId(generic.GetId(k)), slots[k]) << "Param" << k;
}

TEST(ARP4023Test, TailCoversTheRingAndTheSettling)
{
    // Below the oscillation the tail outlasts the sound; from row 44 up the circuit rings by itself.
    for (const auto& [q, freq] :
         {std::pair{0.0f, 1000.0f}, {0.7f, 100.0f}, {0.75f, 100.0f}, {0.75f, 3000.0f}})
    {
        EffectHarness harness(MakeFilter({.freq = freq, .q = q}), vyr::ChannelLayout::Mono, kRate);
        const std::int32_t tail = harness.Effect().GetTailLength(harness.Context());
        std::vector<float> in(480, 0.5f);
        // The silence runs 9600 samples past the reported tail, so there is something left to
        // inspect after it. The std::max keeps a tail of -1 from shrinking the buffer.
        in.resize(480 + static_cast<std::size_t>(std::max(tail, 0)) + 9600, 0.0f);
        const std::vector<float> out = harness.RunMono(in, 256);
        float after = 0.0f;
        for (std::size_t i = 480 + static_cast<std::size_t>(tail); i < out.size(); ++i)
            after = std::max(after, std::abs(out[i]));
        EXPECT_GT(tail, 4800) << "Q " << q << " at " << freq << " Hz";
        EXPECT_LT(after, 1e-4f) << "Q " << q << " at " << freq << " Hz, tail " << tail;
    }
    for (const float q : {0.8f, 1.0f})
    {
        EffectHarness harness(MakeFilter({.q = q}), vyr::ChannelLayout::Mono, kRate);
        // A circuit that rings by itself never falls silent, so the length is reported as -1
        // rather than as a number of samples.
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), -1) << "Q " << q;
    }
}
} // namespace arp4023_test
