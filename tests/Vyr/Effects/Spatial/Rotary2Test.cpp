// The rotary speaker model: start values against registered defaults and labels, the speed law (spin-up,
// coast, brake, the drum's opposite turn, a frozen horn), the band routing and emphasis, the fade-in, mono
// buses and unsupported rates, and the reflection taps and directivity patterns on their own.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Spatial/Rotary2.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace rotary2_test
{
using vyr::ParameterId;
using vyr::Rotary2;
using vyr::Rotary2State;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Rotary2> MakeRotary()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Rotary2>();
}

std::vector<float> Noise(std::size_t n, float level = 0.3f)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> out(n);
    for (float& v : out)
        v = d(generator);
    return out;
}

std::vector<float> Sine(double frequency, std::size_t n, float rate = 48000.0f)
{
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(
            0.5 * std::sin(2.0 * 3.14159265358979 * frequency * static_cast<double>(i) / rate));
    return out;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from)
{
    double worst = 0.0;
    for (std::size_t i = from; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
    return worst;
}

ParameterId Id(std::size_t row)
{
    return Rotary2::GetParameterIdByIndex(row);
}

TEST(Rotary2Test, StartValuesDefaultsAndLabels)
{
    auto rotary = MakeRotary();
    auto& registry = vyr::ParameterRegistry::Instance();
    // Rows 3 and 25 are "DrumDecelerationTime" and "ReverbType": a new element differs from their defaults.
    ASSERT_EQ(registry.Find<float>(Id(3))->name, vyr::String("DrumDecelerationTime"));
    EXPECT_FLOAT_EQ(rotary->GetParameter<float>(Id(3)), 2.6f);
    EXPECT_FLOAT_EQ(registry.Find<float>(Id(3))->defaultValue, 3.08f);
    ASSERT_EQ(registry.Find<std::int32_t>(Id(25))->name, vyr::String("ReverbType"));
    EXPECT_EQ(rotary->GetParameter<std::int32_t>(Id(25)), 1);
    EXPECT_EQ(registry.Find<std::int32_t>(Id(25))->defaultValue, 0);
    // Every other parameter starts at its registered default.
    for (std::size_t k = 0; k < Rotary2::GetParameterCount(); ++k)
    {
        if (k == 3 || k == 25)
            continue;
        if (const auto* f = registry.Find<float>(Id(k)))
        {
            EXPECT_FLOAT_EQ(rotary->GetParameter<float>(Id(k)), f->defaultValue) << k;
        }
        else if (const auto* i = registry.Find<std::int32_t>(Id(k)))
        {
            EXPECT_EQ(rotary->GetParameter<std::int32_t>(Id(k)), i->defaultValue) << k;
        }
        else if (const auto* b = registry.Find<bool>(Id(k)))
        {
            EXPECT_TRUE(b->defaultValue && rotary->GetParameter<bool>(Id(k))) << k;
        }
    }
    struct Label
    {
        ParameterId id;
        std::int32_t value;
        const char* text;
    };
    const ParameterId directivity = Id(24);
    const Label labels[] = {
        {Rotary2::GetModelId(), 3, "722"},       {Rotary2::GetModelId(), 7, ""},
        {Rotary2::GetSpeedModeId(), 1, "Brake"}, {Rotary2::GetHornFilterId(), 2, "Horn B"},
        {directivity, 8, "DrumCardio3"},         {directivity, 9, ""},
        {Rotary2::GetDrumFilterId(), 2, ""}};
    for (const Label& l : labels)
        EXPECT_EQ(registry.Find<std::int32_t>(l.id)->ValueToText(nullptr, l.value), vyr::String(l.text))
            << l.text;
    EXPECT_EQ(registry.Find<std::int32_t>(Id(23))->max, 6); // "HornDirectivity" reaches 0..6 only
    EXPECT_EQ(registry.Find<std::int32_t>(directivity)->max, 8);
    EXPECT_EQ(registry.Find<float>(Rotary2::GetMicDistanceId())->ValueToText(nullptr, 1.0f),
              vyr::String("1.00 m"));

    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(rotary->ResolveParameterId(generic.GetId(0)), Rotary2::GetSpeedModeId());
    EXPECT_EQ(rotary->ResolveParameterId(generic.GetId(19)), Rotary2::GetModelId());
    EXPECT_EQ(rotary->ResolveParameterId(generic.GetId(33)), Rotary2::GetEnableSaturationId());
}

/** Renders `seconds` of quiet noise and returns the live state. */
Rotary2State& Spin(EffectHarness& harness, double seconds)
{
    harness.Run({Noise(static_cast<std::size_t>(seconds * 48000.0), 0.01f)}, 32);
    return harness.LiveState<Rotary2State>();
}

TEST(Rotary2Test, SpinUpCoastAndBrake)
{
    auto rotary = MakeRotary();
    EffectHarness harness(rotary);
    // Tremolo from standstill: the horn's slewed speed reaches 6.8 after its acceleration time (1 s), the
    // drum turns the other way and reaches -0.9 x 6.8 after 0.9 x 6.28 s.
    Rotary2State& state = Spin(harness, 0.95);
    EXPECT_GT(state.horn.slewed, 6.0f);
    EXPECT_LT(state.horn.slewed, 6.8f);
    EXPECT_LT(state.drum.slewed, 0.0f);
    Spin(harness, 0.1);
    EXPECT_FLOAT_EQ(state.horn.slewed, 6.8f);
    Spin(harness, 5.652 - 1.05 - 0.05);
    EXPECT_GT(state.drum.slewed, -6.12f);
    Spin(harness, 0.1);
    EXPECT_FLOAT_EQ(state.drum.slewed, -6.12f);
    EXPECT_NEAR(state.horn.smoothed, 6.8f, 1e-3f);

    // Brake: the horn stops after 6.8 / (6.8 / 0.5 s) = 0.5 s, the drum after 0.9 x 2.6 s with the new
    // state's deceleration time.
    rotary->SetParameter(Rotary2::GetSpeedModeId(), 1);
    Spin(harness, 0.45);
    EXPECT_GT(state.horn.slewed, 0.0f);
    Spin(harness, 0.1);
    EXPECT_EQ(state.horn.slewed, 0.0f);
    Spin(harness, 2.34 - 0.55 - 0.05);
    EXPECT_LT(state.drum.slewed, 0.0f);
    Spin(harness, 0.1);
    EXPECT_EQ(state.drum.slewed, 0.0f);

    // Reset stops both rotors and keeps their angles.
    rotary->SetParameter(Rotary2::GetSpeedModeId(), 2);
    Spin(harness, 0.3);
    const vyr::RotaryVector angle = state.horn.direction;
    rotary->ResetState();
    EXPECT_EQ(state.horn.slewed, 0.0f);
    EXPECT_EQ(state.drum.smoothed, 0.0f);
    EXPECT_EQ(state.horn.direction.x, angle.x);
}

TEST(Rotary2Test, SilentHornStandsStill)
{
    auto rotary = MakeRotary();
    rotary->SetParameter(Rotary2::GetHornVolumeId(), 0.0f);
    EffectHarness harness(rotary);
    Rotary2State& state = Spin(harness, 0.5);
    const vyr::RotaryVector horn = state.horn.direction;
    const vyr::RotaryVector drum = state.drum.direction;
    Spin(harness, 0.5);
    // Its speed still follows the mode; its angle waits.
    EXPECT_GT(state.horn.slewed, 5.0f);
    EXPECT_EQ(state.horn.direction.x, horn.x);
    EXPECT_EQ(state.horn.direction.z, horn.z);
    EXPECT_NE(state.drum.direction.x, drum.x);
    rotary->SetParameter(Rotary2::GetHornVolumeId(), 1.0f);
    Spin(harness, 0.1);
    EXPECT_NE(state.horn.direction.x, horn.x);
}

TEST(Rotary2Test, InputGainAndFadeIn)
{
    struct Case
    {
        bool saturation;
        float drive;
        float target;
    };
    const Case cases[] = {{true, 0.4f, std::pow(10.0f, 3.0f * 0.4f - 2.0f) / 2.0f}, {false, 0.4f, 0.5f}};
    for (const Case& c : cases)
    {
        auto rotary = MakeRotary();
        rotary->SetParameter(Rotary2::GetEnableSaturationId(), c.saturation);
        rotary->SetParameter(Rotary2::GetDriveId(), c.drive);
        EffectHarness harness(rotary);
        const auto out = harness.Run({Noise(9600)}, 32);
        EXPECT_FLOAT_EQ(harness.LiveState<Rotary2State>().inputGain.GetTarget(), c.target);
        // The output gain rises from 0 over the first 100 ms.
        EXPECT_LT(Rms(out[0], 0, 240), 0.2 * Rms(out[0], 4800, 9600));
    }
}

/** Channel 0 after a second of a sine, with the settings. */
std::vector<float> Render(const std::vector<std::pair<ParameterId, float>>& floats,
                          const std::vector<std::pair<ParameterId, int>>& ints,
                          const std::vector<std::pair<ParameterId, bool>>& bools, double frequency = 220.0)
{
    auto rotary = MakeRotary();
    for (const auto& [id, v] : floats)
        rotary->SetParameter(id, v);
    for (const auto& [id, v] : ints)
        rotary->SetParameter(id, static_cast<std::int32_t>(v));
    for (const auto& [id, v] : bools)
        rotary->SetParameter(id, v);
    EffectHarness harness(rotary);
    return harness.Run({Sine(frequency, 48000)}, 32)[0];
}

TEST(Rotary2Test, HornBTakesTheWholeSignalAndEmphasisPairs)
{
    const ParameterId crossover = Rotary2::GetEnableCrossoverId();
    const ParameterId hornFilter = Rotary2::GetHornFilterId();
    const ParameterId silentDrum = Rotary2::GetDrumVolumeId();
    // With the drum silent, "Horn B" sounds the same with the crossover on or off; "Horn C" does not.
    for (int filter : {2, 3})
    {
        const auto on = Render({{silentDrum, 0.0f}}, {{hornFilter, filter}}, {{crossover, true}});
        const auto off = Render({{silentDrum, 0.0f}}, {{hornFilter, filter}}, {{crossover, false}});
        if (filter == 2)
            EXPECT_LT(MaxDifference(on, off, 0), 1e-6) << filter;
        else
            EXPECT_GT(MaxDifference(on, off, 0), 1e-2) << filter;
    }
    // Without the rotor filters, de-emphasis undoes the pre-emphasis (the chain between them is linear with
    // saturation off); with a rotor filter the band keeps the emphasis.
    const ParameterId emphasis = Rotary2::GetEnablePreemphasisId();
    const ParameterId saturation = Rotary2::GetEnableSaturationId();
    for (int filter : {0, 3})
    {
        const auto on = Render({}, {{hornFilter, filter}, {Rotary2::GetDrumFilterId(), filter == 0 ? 0 : 1}},
                               {{emphasis, true}, {saturation, false}}, 5000.0);
        const auto off = Render({}, {{hornFilter, filter}, {Rotary2::GetDrumFilterId(), filter == 0 ? 0 : 1}},
                                {{emphasis, false}, {saturation, false}}, 5000.0);
        const double level = Rms(off, 24000, 48000);
        if (filter == 0)
            EXPECT_LT(MaxDifference(on, off, 24000), 1e-3 * std::max(level, 1e-3)) << filter;
        else
            EXPECT_GT(Rms(on, 24000, 48000), 1.5 * level) << filter;
    }
}

TEST(Rotary2Test, MonoBusAndUnsupportedRate)
{
    // One channel: microphone 0 alone, the reverb's two outputs on channel 0.
    auto mono = MakeRotary();
    EffectHarness single(mono, vyr::ChannelLayout::Mono);
    const auto out = single.RunMono(Noise(24000), 32);
    EXPECT_GT(Rms(out, 12000, 24000), 1e-3);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    // 32 kHz is none of the six table rates: the filters are resampled there, and the model sounds.
    auto other = MakeRotary();
    EffectHarness at32(other, vyr::ChannelLayout::Stereo, 32000.0f);
    const auto rendered = at32.Run({Noise(16000)}, 32);
    EXPECT_GT(Rms(rendered[0], 8000, 16000), 1e-3);
    EXPECT_GT(Rms(rendered[1], 8000, 16000), 1e-3);
}

// ---- The paths on their own
// --------------------------------------------------------------------------------

vyr::RotaryPathSettings Settings(const vyr::RotaryDirectivity& pattern, std::int32_t order)
{
    vyr::RotaryPathSettings s;
    s.sampleRate = 48000.0;
    s.order = order;
    s.directivity = &pattern;
    return s;
}

TEST(Rotary2Test, ReflectionTaps)
{
    vyr::RotaryDirectivity horn;
    const vyr::RotaryVector source{0.5, 1.0 / 3.0, 0.4};
    const vyr::RotaryVector centre{0.348, 1.0 / 3.0, 0.0};
    const vyr::RotaryVector mic{0.7, 0.0, -1.0};
    const vyr::RotaryVector box{0.655, 0.142, 0.465};
    std::array<vyr::RotaryTap, vyr::kRotaryMaxPaths> taps{};
    const std::int32_t counts[] = {1, 5, 19, 44};
    for (std::int32_t order = 0; order <= 3; ++order)
        EXPECT_EQ(vyr::ComputeReflectionTaps(source, mic, centre, box, taps.data(), Settings(horn, order)),
                  counts[order]);
    auto drumSettings = Settings(horn, 1);
    drumSettings.isDrum = true;
    EXPECT_EQ(vyr::ComputeReflectionTaps(source, mic, centre, box, taps.data(), drumSettings), 5);

    // Reflection 0: every reflected path is silent, the direct one keeps an order gain of 1.
    auto settings = Settings(horn, 3);
    settings.reflection = 0.0;
    vyr::ComputeReflectionTaps(source, mic, centre, box, taps.data(), settings);
    EXPECT_GT(taps[0].gain, 0.0f);
    for (std::size_t i = 1; i < taps.size(); ++i)
        EXPECT_EQ(taps[i].gain, 0.0f) << i;

    // Spherical damping 0 keeps the distance loss out; 1 scales each path by direct / length.
    settings.reflection = 0.9;
    std::array<vyr::RotaryTap, vyr::kRotaryMaxPaths> undamped{};
    settings.sphericalDamp = 0.0;
    vyr::ComputeReflectionTaps(source, mic, centre, box, undamped.data(), settings);
    settings.sphericalDamp = 1.0;
    vyr::ComputeReflectionTaps(source, mic, centre, box, taps.data(), settings);
    // gain x length / undamped gain is the direct distance on every path (delays are lengths here).
    const double direct = taps[0].gain * taps[0].delay / undamped[0].gain;
    EXPECT_LE(direct, taps[0].delay);
    for (std::size_t i = 1; i < taps.size(); ++i)
    {
        if (undamped[i].gain != 0.0f)
        {
            EXPECT_NEAR(taps[i].gain * taps[i].delay / undamped[i].gain, direct, 1e-3 * direct) << i;
        }
    }

    // A compensation beyond every delay clips them to 0.
    settings.delayCompensation = 1e6;
    vyr::ComputeReflectionTaps(source, mic, centre, box, taps.data(), settings);
    for (const vyr::RotaryTap& tap : taps)
        EXPECT_EQ(tap.delay, 0.0f);
}

TEST(Rotary2Test, BendFactorEndsAndLengthModulation)
{
    vyr::RotaryDirectivity omni;
    omni.Update(1, 1.0);
    const vyr::RotaryVector box{0.6, 0.2, 0.4};
    const vyr::RotaryVector centre{0.0, 0.0, 0.0};
    auto settings = Settings(omni, 0);
    settings.hornLengthMod = 0.0;
    // Reflection 0 keeps the direct path's order gain (+1 dB per unit of reflection) at 1.
    settings.reflection = 0.0;
    vyr::RotaryTap tap;
    // Straight through the exit point: the full level, and the delay of the straight distance.
    vyr::ComputeReflectionTaps({0.0, 0.0, 0.5}, {0.0, 0.0, -1.0}, centre, box, &tap, settings);
    EXPECT_FLOAT_EQ(tap.gain, 1.0f);
    EXPECT_NEAR(tap.delay, 1.1 * 48000.0 / 340.0, 1e-3);
    // Folding back on itself (the microphone inside, behind the source's line): 0.01 without spreading.
    settings.sphericalDamp = 0.0;
    vyr::ComputeReflectionTaps({0.0, 0.0, 0.5}, {0.0, 0.0, 0.02}, centre, box, &tap, settings);
    EXPECT_NEAR(tap.gain, 0.01f, 1e-6f);
    // Horn length modulation moves the source along its axis; at 0 it stands where the rotor puts it.
    settings.sphericalDamp = 1.0;
    vyr::RotaryTap moved;
    settings.hornLengthMod = 1.0;
    vyr::ComputeReflectionTaps({0.0, 0.0, 0.5}, {0.0, 0.0, -1.0}, centre, box, &moved, settings);
    EXPECT_GT(std::fabs(moved.delay - tap.delay), 0.01f);
}

TEST(Rotary2Test, DirectivityPatterns)
{
    vyr::RotaryDirectivity d;
    // The "Horn" rows sum to 1: full gain on the axis at the rows' distances and beyond them.
    for (double distance : {0.05, 0.1, 0.5, 1.0, 2.0, 3.0})
    {
        d.Update(0, distance);
        EXPECT_NEAR(d.Gain(1.0), 1.0, 1e-9) << distance;
    }
    d.Update(0, 0.3); // halfway between the rows of 0.1 and 0.5: their geometric mean
    EXPECT_NEAR(d.a[0], std::sqrt(0.372095871171 * 0.570181785749), 1e-9);
    struct Case
    {
        std::int32_t pattern;
        double x;
        double gain;
    };
    const Case cases[] = {{1, -1.0, 1.0}, {2, -1.0, 0.0},       {3, 1.0, 1.0}, {4, -0.5, -0.5},
                          {5, 1.0, 1.0},  {6, -1.0, 1.0 / 3.0}, {7, 1.0, 1.0}, {8, -1.0, -0.5}};
    for (const Case& c : cases)
    {
        d.Update(c.pattern, 1.0);
        EXPECT_NEAR(d.Gain(c.x), c.gain, 1e-6) << c.pattern;
    }
    // A pattern past 8 is computed as "Horn", with the coefficients it last had.
    d.Update(0, 1.0);
    const double horn = d.Gain(0.3);
    d.Update(9, 0.1);
    EXPECT_DOUBLE_EQ(d.Gain(0.3), horn);
}

TEST(Rotary2Test, RadiusZeroHoldsThePaths)
{
    auto rotary = MakeRotary();
    rotary->SetParameter(Rotary2::GetRadiusId(), 0.0f);
    EffectHarness harness(rotary);
    Rotary2State& state = Spin(harness, 0.2);
    std::array<vyr::RotaryTap, 2 * vyr::kRotaryMaxPaths> before{};
    std::array<vyr::RotaryTap, 2 * vyr::kRotaryMaxPaths> after{};
    state.ComputeHornTaps(before.data(), 0.0);
    Spin(harness, 0.05);
    state.ComputeHornTaps(after.data(), 0.0);
    for (std::size_t i = 0; i < 19; ++i)
    {
        EXPECT_FLOAT_EQ(before[i].delay, after[i].delay) << i;
        EXPECT_FLOAT_EQ(before[i].gain, after[i].gain) << i;
    }
}
} // namespace rotary2_test
