// The magnetic bass shaper: its texts and ranges, a quiet tone passing and a loud bass gaining odd harmonics,
// drive taken back at the output, the corner capped by the fixed resistance, the cutoff glide and the resets
// of model and inductor, a curve outside the table, the flux settling after loud input and the tail over it,
// a voice's clone, the Newton solve against its equation, and extreme values.
#include "CircuitFilterSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"

#include "Vyr/Effects/AnalogFilters/HighpassFilterRLProcessor.h"
#include "Vyr/Effects/AnalogFilters/InductorHighpass.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace rl_test
{
using vyr::HighpassFilterRLProcessor;
using vyr::HighpassFilterRLState;
using vyr::InductorHighpass;
using vyr::test::effects::EffectHarness;

// Amplitude measures over half a second at this rate, so tones need an even number of hertz to fit
// whole periods. The 40, 80 and 120 Hz readings then do not leak into each other, which the
// harmonic checks rely on.
constexpr float kRate = 48000.0f;
constexpr std::size_t kWindow = 24000;

// Drive and the two gains are in decibels and the high-pass in hertz. With these defaults the
// corner is close to 1 Hz, so a test that wants the inductor to shape a quiet tone has to raise
// highPass.
struct Settings
{
    float highPass = 1.0f;
    float drive = 0.0f;
    float inputGain = 0.0f;
    float outputGain = 0.0f;
    std::int32_t model = 1;
    std::int32_t inductor = 2;
};

// Values go in unclamped, so tests can pass models and inductors that the parameter ranges do not
// offer and see how the core takes them.
std::shared_ptr<HighpassFilterRLProcessor> MakeShaper(const Settings& s)
{
    vyr::RegisterEffectElementTypes();
    auto shaper = std::make_shared<HighpassFilterRLProcessor>();
    shaper->SetParameter(HighpassFilterRLProcessor::GetHighPassId(), s.highPass);
    shaper->SetParameter(HighpassFilterRLProcessor::GetDriveId(), s.drive);
    shaper->SetParameter(HighpassFilterRLProcessor::GetInputGainId(), s.inputGain);
    shaper->SetParameter(HighpassFilterRLProcessor::GetOutputGainId(), s.outputGain);
    shaper->SetParameter(HighpassFilterRLProcessor::GetModelId(), s.model);
    shaper->SetParameter(HighpassFilterRLProcessor::GetInductorId(), s.inductor);
    return shaper;
}

std::vector<float> Sine(float hertz, std::size_t length, float amplitude)
{
    return vyr::test::circuit::Sine(hertz, length, amplitude, kRate);
}

/** Amplitude of a tone over the second half of a rendering. */
double Amplitude(const std::vector<float>& signal, float hertz)
{
    // The signal must hold at least kWindow samples, or the unsigned subtraction wraps. The
    // renderings measured here are twice that long, which leaves the first half second for ramps
    // and transients to die away.
    return std::abs(vyr::test::circuit::TonePhasor(signal, hertz, signal.size() - kWindow, kWindow, kRate));
}

std::vector<float> Render(const Settings& s, const std::vector<float>& input)
{
    // A new element and harness for each rendering means that no flux is left over from an earlier
    // one, so two results can be compared sample by sample.
    EffectHarness harness(MakeShaper(s), vyr::ChannelLayout::Mono, kRate);
    return harness.RunMono(input, 256);
}

std::string Text(vyr::ParameterId id, std::int32_t value)
{
    // The lookup is dereferenced unchecked, so the id must name a registered integer parameter and
    // the types must be registered before the call. The text is copied into a std::string before
    // any temporary in this expression is gone.
    return vyr::ParameterRegistry::Instance().FindInt(id)->ValueToText(nullptr, value).CStr();
}

TEST(HighpassFilterRLTest, TextsRangesAndGenericSlots)
{
    vyr::RegisterEffectElementTypes();
    auto created = vyr::ElementFactory::Instance().Create(vyr::String("HighpassFilterRL"));
    ASSERT_NE(created, nullptr);
    auto& shaper = static_cast<HighpassFilterRLProcessor&>(*created);
    EXPECT_EQ(std::string(shaper.GetDisplayType().Get().CStr()), "Magnetic Bass Shaper");
    const vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    const auto* model = registry.FindInt(HighpassFilterRLProcessor::GetModelId());
    const auto* inductor = registry.FindInt(HighpassFilterRLProcessor::GetInductorId());
    EXPECT_EQ(model->min, 1);
    EXPECT_EQ(model->max, 2);
    EXPECT_EQ(model->defaultValue, 1);
    EXPECT_EQ(model->widgetKind, vyr::ParameterWidget::OptionList);
    EXPECT_EQ(inductor->min, 2);
    EXPECT_EQ(inductor->max, 3);
    EXPECT_EQ(inductor->defaultValue, 2);
    // Model 0 and inductor 1 lie below the offered minimums but still have names, and the core
    // still runs model 0 and inductor 0 in the tests below.
    EXPECT_EQ(Text(HighpassFilterRLProcessor::GetModelId(), 0), "Lin");
    EXPECT_EQ(Text(HighpassFilterRLProcessor::GetModelId(), 2), "Model I");
    EXPECT_EQ(Text(HighpassFilterRLProcessor::GetInductorId(), 1), "Custom 2");
    EXPECT_EQ(Text(HighpassFilterRLProcessor::GetInductorId(), 3), "Fasel Yellow");
    const auto* highPass = registry.FindFloat(HighpassFilterRLProcessor::GetHighPassId());
    EXPECT_EQ(highPass->min, 1.0f);
    EXPECT_EQ(highPass->max, 500.0f);
    EXPECT_EQ(highPass->unit, vyr::ParameterUnit::Hertz);
    float middle = 0.5f;
    // The call replaces the position by its value in place. Halfway on the logarithmic scale is
    // the geometric mean of 1 + 1 and 500 + 1, less the offset: sqrt(1002) - 1, about 30.7 Hz.
    highPass->MapToValue(nullptr, middle);
    EXPECT_NEAR(middle, std::sqrt(2.0f * 501.0f) - 1.0f, 0.01f) << "logarithmic with offset 1";
    EXPECT_EQ(registry.FindFloat(HighpassFilterRLProcessor::GetDriveId())->max, 30.0f);
    EXPECT_EQ(registry.FindFloat(HighpassFilterRLProcessor::GetInputGainId())->min, -30.0f);
    EXPECT_EQ(registry.FindFloat(HighpassFilterRLProcessor::GetOutputGainId())->unit,
              vyr::ParameterUnit::Decibels);

    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    // The order here is the expected order of the generic slots, from the input gain at Param0 to
    // the output gain at Param5.
    const vyr::ParameterId slots[] = {
        HighpassFilterRLProcessor::GetInputGainId(), HighpassFilterRLProcessor::GetDriveId(),
        HighpassFilterRLProcessor::GetHighPassId(),  HighpassFilterRLProcessor::GetModelId(),
        HighpassFilterRLProcessor::GetInductorId(),  HighpassFilterRLProcessor::GetOutputGainId()};
    for (std::uint32_t k = 0; k < std::size(slots); ++k)
        EXPECT_EQ(shaper.ResolveParameterId(generic.GetId(k)), slots[k]) << "Param" << k;
}

TEST(HighpassFilterRLTest, AQuietTonePassesAndALoudBassGainsOddHarmonics)
{
    const std::vector<float> quiet = Sine(1000.0f, 2 * kWindow, 0.01f);
    EXPECT_NEAR(Amplitude(Render({}, quiet), 1000.0f), 0.01, 0.0002);

    // Flux is the integral of the voltage, so at equal amplitude a 40 Hz tone builds 25 times the
    // flux of a 1 kHz one. Together with the hundredfold amplitude this pushes the core well into
    // the bend of its curve.
    const std::vector<float> loud = Sine(40.0f, 2 * kWindow, 1.0f);
    for (const std::int32_t model : {1, 2})
    {
        const std::vector<float> out = Render({.model = model}, loud);
        const double fundamental = Amplitude(out, 40.0f);
        EXPECT_GT(Amplitude(out, 120.0f), 0.01 * fundamental) << "third harmonic, model " << model;
        // A curve that is the same for both signs of the flux makes odd harmonics only. Anything
        // measurable at 80 Hz would mean that the curve or the flux had become lopsided.
        EXPECT_LT(Amplitude(out, 80.0f), 1e-4 * fundamental) << "no even harmonic, model " << model;
    }
}

TEST(HighpassFilterRLTest, DriveIsTakenBackAtTheOutput)
{
    auto shaper = MakeShaper({.drive = 30.0f});
    EffectHarness harness(shaper, vyr::ChannelLayout::Mono, kRate);
    const InductorHighpass& core = harness.LiveState<HighpassFilterRLState>().core;
    // 30 dB is 10^(30/20) = 31.6228 going in, and the output gets the inverse. The targets are
    // read rather than the gains in use, because those may still be gliding.
    EXPECT_NEAR(core.inputGainTarget, 31.6228f, 1e-3f);
    EXPECT_NEAR(core.outputGainTarget, 0.0316228f, 1e-6f);

    // Straight part of the curve: the same output driven or not.
    const std::vector<float> tiny = Sine(200.0f, 2 * kWindow, 1e-5f);
    // The corner is raised to 100 Hz so that the inductor has a real effect on the 200 Hz tone.
    // With the default corner the tone would pass nearly untouched and the comparison would say
    // little about the core.
    const double driven = Amplitude(Render({.highPass = 100.0f, .drive = 30.0f}, tiny), 200.0f);
    const double undriven = Amplitude(Render({.highPass = 100.0f}, tiny), 200.0f);
    EXPECT_NEAR(driven, undriven, 1e-3 * undriven);
    // Louder: the driven inductor bends sooner.
    const std::vector<float> level = Sine(40.0f, 2 * kWindow, 0.05f);
    // Dividing the third harmonic by the fundamental removes the output level, so only the bending
    // of the curve is compared.
    auto thirdRatio = [&](const Settings& s)
    {
        const std::vector<float> out = Render(s, level);
        return Amplitude(out, 120.0f) / Amplitude(out, 40.0f);
    };
    EXPECT_GT(thirdRatio({.drive = 30.0f}), 10.0 * thirdRatio({}));
}

// R_eff is the fixed resistance in parallel with the inductor's reactance X at the chosen cutoff.
// At 1 Hz X is 4.4 ohms and the corner stays at almost 1 Hz. As X grows, R_eff approaches 2200
// ohms but never passes it, which keeps the corner of this inductor below about 500 Hz.
TEST(HighpassFilterRLTest, TheCornerIsCappedByTheFixedResistance)
{
    // "Fasel Red" (2200 ohms, 0.7 H) at 500 Hz: X = 2199 ohms, R_eff = 1100 ohms, the corner near 250 Hz.
    for (const std::int32_t model : {0, 1})
    {
        auto shaper = MakeShaper({.highPass = 500.0f});
        EffectHarness harness(shaper, vyr::ChannelLayout::Mono, kRate);
        harness.LiveState<HighpassFilterRLState>().core.model = model;
        // At an amplitude of 0.001 the curve of model 1 is still practically straight, so both
        // models must meet the same half-power gain.
        const std::vector<float> in = Sine(250.0f, 2 * kWindow, 0.001f);
        const double gain = Amplitude(harness.RunMono(in, 256), 250.0f) / 0.001;
        EXPECT_NEAR(gain, std::sqrt(0.5), 0.01) << "model " << model;
    }
}

TEST(HighpassFilterRLTest, TheCutoffGlidesAndModelOrInductorClearTheFlux)
{
    auto shaper = MakeShaper({.highPass = 50.0f});
    EffectHarness harness(shaper, vyr::ChannelLayout::Stereo, kRate);
    // One input channel is given to a stereo harness, and the checks on index 1 below rely on it
    // reaching both channels.
    harness.Run({Sine(40.0f, 4096, 1.0f)});
    InductorHighpass& core = harness.LiveState<HighpassFilterRLState>().core;
    // These two make sure that there is something to clear, since the zeros expected afterwards
    // would otherwise prove nothing.
    ASSERT_NE(core.guess[1], 0.0);
    ASSERT_NE(core.flux[0], 0.0);
    shaper->SetParameter(HighpassFilterRLProcessor::GetHighPassId(), 200.0f);
    // No audio runs between the change and this check, so the parameter must reach the live core
    // at once. The guesses belong to the old cutoff and are dropped, while the flux is the
    // signal's own state: clearing it would make a cutoff move audible as a jump.
    EXPECT_EQ(core.guess[0], 0.0);
    EXPECT_EQ(core.guess[1], 0.0);
    EXPECT_NE(core.flux[0], 0.0) << "the flux stays";
    // The glide takes 4800 samples, a tenth of a second. Index 11 below is far beyond the two
    // channels in use, so the ramps of idle channels must follow too.
    EXPECT_EQ(core.cutoffRamps[0].GetLength(), 4800);
    EXPECT_EQ(core.cutoffRamps[11].GetTarget(), 200.0f);
    harness.Run({Sine(40.0f, 2400, 1.0f)});
    // 2400 of the 4800 samples have passed, so the glide from 50 to 200 Hz stands at 50 + 150 / 2
    // = 125 Hz.
    EXPECT_NEAR(core.cutoffRamps[0].GetValue(), 125.0f, 0.1f) << "half way";

    for (const vyr::ParameterId id :
         {HighpassFilterRLProcessor::GetModelId(), HighpassFilterRLProcessor::GetInductorId()})
    {
        // The flux is built up again in each round, because the previous round's change has just
        // cleared it.
        harness.Run({Sine(40.0f, 512, 1.0f)});
        ASSERT_NE(core.flux[1], 0.0);
        shaper->SetParameter(id, id == HighpassFilterRLProcessor::GetModelId() ? std::int32_t{2}
                                                                               : std::int32_t{3});
        EXPECT_EQ(core.flux[0], 0.0);
        EXPECT_EQ(core.flux[1], 0.0);
        EXPECT_EQ(core.guess[1], 0.0);
    }
}

TEST(HighpassFilterRLTest, ACurveOutsideTheTableLeavesTheAudio)
{
    auto shaper = MakeShaper({});
    EffectHarness harness(shaper, vyr::ChannelLayout::Mono, kRate);
    // The model is written straight into the core, past the parameter. For an unknown curve the
    // core must hand the samples back bit for bit, not merely close to the input.
    harness.LiveState<HighpassFilterRLState>().core.model = 3;
    const std::vector<float> in = vyr::test::effects::Noise(1024, 4, 0.8f);
    EXPECT_EQ(harness.RunMono(in), in);
}

TEST(HighpassFilterRLTest, AnInductorOutsideTheTableIsHeldAtItsEnds)
{
    const std::vector<float> loud = Sine(40.0f, 4800, 1.0f);
    // The table has rows 0 to 3 although the parameter offers only 2 and 3, so 7 is held at 3 and
    // -2 at 0.
    EXPECT_EQ(Render({.inductor = 7}, loud), Render({.inductor = 3}, loud));
    EXPECT_EQ(Render({.inductor = -2}, loud), Render({.inductor = 0}, loud));
    // If every inductor sounded alike, the two equalities above would hold without any clamping.
    EXPECT_NE(Render({.inductor = 0}, loud), Render({.inductor = 3}, loud));
}

TEST(HighpassFilterRLTest, TheFluxSettlesAfterLoudInputAndTheTailCoversIt)
{
    auto shaper = MakeShaper({});
    EffectHarness harness(shaper, vyr::ChannelLayout::Mono, kRate);
    // Silence after Reset keeps everything at 0.
    for (const float sample : harness.RunMono(std::vector<float>(512, 0.0f)))
        ASSERT_EQ(sample, 0.0f);
    // L / R_eff at 1 Hz: 0.7 / (2200 x 4.398 / 2204.4) = 0.1595 s; the tail is 120 dB of it.
    EXPECT_NEAR(harness.LiveState<HighpassFilterRLState>().core.SettlingTime(), 0.1595, 0.0005);
    const std::int32_t tail = shaper->GetTailLength(harness.Context());
    // 120 dB is a factor of a million, and ln(1e6) = 13.8155 time constants. With 0.1595 s each,
    // the tail is about 2.2 s, or some 105800 samples.
    EXPECT_NEAR(tail / kRate, 13.8155 * 0.1595, 0.01);

    std::vector<float> in(48000, 0.0f);
    const std::vector<float> bass = Sine(40.0f, 12000, 1.0f);
    std::copy(bass.begin(), bass.end(), in.begin());
    const std::vector<float> out = harness.RunMono(in, 256);
    // The comparison goes by magnitude but returns the signed sample, so the value still needs
    // std::abs below. The range is the first 100 samples after the bass stops, where the input is
    // already silent.
    const float afterward = *std::max_element(out.begin() + 12000, out.begin() + 12100,
                                              [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(afterward), 1e-4f) << "the stored flux drains through the resistance";
    // The 36000 silent samples are 0.75 s, between four and five time constants, so the output has
    // clearly fallen but need not have reached zero.
    EXPECT_LT(std::abs(out.back()), std::abs(afterward)) << "and settles";

    // The Model I inductor is larger at small flux, so it settles more slowly.
    auto tanh = MakeShaper({.model = 2});
    EffectHarness tanhHarness(tanh, vyr::ChannelLayout::Mono, kRate);
    // The time constant is L / R_eff, so a larger small-signal inductance lengthens the tail in
    // proportion wherever R_eff is the same.
    EXPECT_GT(tanh->GetTailLength(tanhHarness.Context()), 2 * tail);
    // A higher cutoff settles sooner.
    auto high = MakeShaper({.highPass = 200.0f});
    EffectHarness highHarness(high, vyr::ChannelLayout::Mono, kRate);
    // At 200 Hz X is about 880 ohms and R_eff about 628 ohms, which gives 1.11 ms against 159.5
    // ms, roughly 143 times shorter.
    EXPECT_LT(high->GetTailLength(highHarness.Context()), tail / 100);
}

/** The antiderivative of each curve's current in the flux, written out from the circuit's description. */
double CurrentIntegral(std::int32_t model, const vyr::InductorModel& m, double phi)
{
    switch (model)
    {
    case 0:
        return phi * phi / (2.0 * m.inductance);
    case 1:
    {
        // Differentiating this case gives the current phi / linear + w^n / turns. The flux takes
        // both signs, and std::pow of a negative w is a number only for a whole exponent. A
        // current that is odd in the flux also needs n + 1 to be even.
        const double linear = static_cast<double>(m.inductanceFactor) * m.turns * m.turns;
        const double w = m.a * phi / (m.turns * static_cast<double>(m.inductanceFactor));
        return phi * phi / (2.0 * linear) +
               m.inductanceFactor / ((m.n + 1) * static_cast<double>(m.a)) * std::pow(w, m.n + 1);
    }
    default:
    {
        // The derivative is the current p (phi / q^2 - tanh(phi / (s q)) / q). The tanh term takes
        // current away at small flux and levels off at large flux, so the inductance is highest
        // near zero.
        const double p = m.p, q = m.q, s = m.s;
        return p * (phi * phi / (2.0 * q * q) - s * std::log(std::cosh(phi / (s * q))));
    }
    }
}

TEST(HighpassFilterRLTest, EveryStepSolvesItsEquation)
{
    // Loud enough to bend the curves: each sample's flux step D meets
    //     v - fs D - R_eff (I(phi + D) - I(phi)) / D = 0
    // to within what the solve's tolerance leaves, I written out independently.
    for (const std::int32_t inductor : {2, 3})
        for (const std::int32_t model : {0, 1, 2})
        {
            InductorHighpass core;
            core.model = model;
            core.inductor = inductor;
            // The cutoff is set before Prepare, and the equation below uses one fixed R_eff from
            // the first sample on. The core must therefore start at 20 Hz and not glide towards
            // it.
            core.SetCutoff(20.0f);
            core.Prepare(kRate);
            const vyr::InductorModel& row = InductorHighpass::Inductors()[static_cast<std::size_t>(inductor)];
            const double x = 2.0 * 3.141592653589793 * 20.0 * static_cast<double>(row.inductance);
            const double rEff = 2200.0 * x / (2200.0 + x);
            const std::vector<float> input = Sine(40.0f, 4800, 0.5f);
            double worst = 0.0;
            for (const float sample : input)
            {
                // The flux is saved before the sample is processed, because the step is the
                // difference between the states on either side of the call.
                const double phi = core.flux[0];
                float out = sample;
                float* channel = &out;
                core.Process(&channel, 1, 1);
                const double step = core.flux[0] - phi;
                // The output is the voltage across the inductor, which is the rate of change of
                // its flux: the step times the sample rate. The small absolute term allows for
                // float rounding near zero.
                ASSERT_NEAR(out, step * kRate, 1e-6 * std::abs(step * kRate) + 1e-7);
                // For a tiny step the two integrals below are nearly equal, and dividing their
                // difference by the step would magnify rounding error rather than show the
                // solver's.
                if (std::abs(step) < 1e-6)
                    continue; // taken at the step's midpoint instead
                // The current is averaged over the whole step, as the difference of its integral
                // divided by the step, instead of being taken at one end.
                const double mean =
                    (CurrentIntegral(model, row, phi + step) - CurrentIntegral(model, row, phi)) / step;
                const double residual = sample - kRate * step - rEff * mean;
                // Dividing by the sample rate turns the residual from volts into flux, the unit of
                // the limit below.
                worst = std::max(worst, std::abs(residual) / kRate);
            }
            EXPECT_LT(worst, 1e-8) << "model " << model << ", inductor " << inductor << ": flux error";
        }
}

TEST(HighpassFilterRLTest, AVoicesCloneStartsFromTheWholeCore)
{
    auto shaper = MakeShaper({.highPass = 80.0f, .drive = 6.0f, .model = 2, .inductor = 3});
    EffectHarness harness(shaper, vyr::ChannelLayout::Stereo, kRate);
    harness.Run({Sine(40.0f, 1000, 0.9f)});
    // The gain is changed after the last run, so its ramp has not moved when the clone is taken.
    // The clone must carry the glide along with its target, which the IsRamping check confirms.
    shaper->SetParameter(HighpassFilterRLProcessor::GetOutputGainId(), -6.0f);
    const HighpassFilterRLState& live = harness.LiveState<HighpassFilterRLState>();
    vyr::MemoryPool pool(16 * 1024);
    auto* clone = static_cast<HighpassFilterRLState*>(live.Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->drive, 6.0f);
    EXPECT_EQ(clone->outputGain, -6.0f);
    EXPECT_EQ(clone->core.model, 2);
    EXPECT_EQ(clone->core.inductor, 3);
    // The flux is copied, not cleared, so the voice continues from the core's present
    // magnetisation. The solver's guess goes with it.
    EXPECT_EQ(clone->core.flux[1], live.core.flux[1]);
    EXPECT_EQ(clone->core.guess[0], live.core.guess[0]);
    EXPECT_EQ(clone->core.outputRamps[0].GetTarget(), live.core.outputRamps[0].GetTarget());
    EXPECT_TRUE(clone->core.outputRamps[0].IsRamping());
    // The clone was made in the pool, so it is given back through the pool's own Destroy and not
    // with delete.
    vyr::MemoryPool::Destroy(clone);
}

TEST(HighpassFilterRLTest, ExtremeAndBadValuesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows cover the top of every range, full gain at the lowest corner, NaN everywhere,
    // values far outside the ranges on both sides, and a negative drive. MakeShaper passes them on
    // as they are, so the element has to cope with them.
    const Settings cases[] = {{.highPass = 500.0f, .drive = 30.0f, .inputGain = 30.0f, .outputGain = 30.0f},
                              {.highPass = 1.0f, .drive = 30.0f, .inputGain = 30.0f},
                              {.highPass = nan, .drive = nan, .inputGain = nan, .outputGain = nan},
                              {.highPass = -40.0f, .drive = 400.0f, .inputGain = 1e9f, .outputGain = -1e9f},
                              {.highPass = 1e9f, .drive = -30.0f}};
    for (const Settings& base : cases)
        for (std::int32_t model = 0; model < 3; ++model)
            for (std::int32_t inductor = -1; inductor < 5; ++inductor)
            {
                Settings s = base;
                s.model = model;
                s.inductor = inductor;
                // A new harness per combination keeps a non-finite state from spreading into the
                // next one, so the message names the settings that caused it.
                EffectHarness harness(MakeShaper(s), vyr::ChannelLayout::Stereo, kRate);
                std::vector<float> loud = Sine(40.0f, 4800, 1.0f);
                const std::vector<float> noise = vyr::test::effects::Noise(4800, 5, 1.0f);
                for (std::size_t i = 0; i < loud.size(); ++i)
                    loud[i] += noise[i];
                for (const auto& channel : harness.Run({loud}, 512))
                    for (const float sample : channel)
                        ASSERT_TRUE(std::isfinite(sample))
                            << "model " << model << ", inductor " << inductor << ", drive " << base.drive;
            }
}
} // namespace rl_test
