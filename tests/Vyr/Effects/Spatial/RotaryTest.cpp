// The older rotary effect: rotor inertia both ways, the cabinet geometry (microphones, paths per order,
// reflection 0, a still horn at radius 0, mode frequencies), buses of one and of four channels, either band
// silenced, reset at rest, and a horn level that does not depend on the sample rate.
#include "support/EffectKit/EffectHarness.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Spatial/Rotary.h"
#include "Vyr/Engine/Elements/ElementFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace rotary_test
{
using vyr::Rotary;
using vyr::RotaryState;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Rotary> MakeRotary()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Rotary>();
}

vyr::ParameterId Id(const char* name)
{
    return Rotary::GetIdByName(name);
}

std::vector<float> Sine(double frequency, std::size_t n, double rate = 48000.0, double level = 0.5)
{
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(
            level * std::sin(2.0 * 3.14159265358979 * frequency * static_cast<double>(i) / rate));
    return out;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

RotaryState& Play(EffectHarness& harness, double seconds)
{
    harness.Run({Sine(300.0, static_cast<std::size_t>(seconds * 48000.0), 48000.0, 0.05)}, 32);
    return harness.LiveState<RotaryState>();
}

TEST(RotaryTest, InertiaBothWays)
{
    auto rotary = MakeRotary();
    rotary->SetParameter(Id("SpeedMode"), 1);
    EffectHarness harness(rotary);
    RotaryState& state = Play(harness, 8.0);
    EXPECT_NEAR(state.hornSpeed, 0.8f, 1e-3f);
    EXPECT_NEAR(state.drumSpeed, -0.72f, 0.01f);
    // Chorale to tremolo: two thirds of the change in 0.5 s (horn) and 15/11 s (drum).
    rotary->SetParameter(Id("SpeedMode"), 2);
    Play(harness, 0.5);
    EXPECT_NEAR(state.hornSpeed, 0.8f + 6.0f * 2.0f / 3.0f, 0.1f);
    Play(harness, 15.0 / 11.0 - 0.5);
    EXPECT_NEAR(state.drumSpeed, -0.72f - 5.4f * 2.0f / 3.0f, 0.1f);
    Play(harness, 8.0);
    EXPECT_NEAR(state.hornSpeed, 6.8f, 1e-3f);
    EXPECT_NEAR(state.drumSpeed, -6.12f, 0.01f);
    // Brake: the horn coasts two thirds of the way to rest in 15/11 s, the drum in 182/55 s, never stopping.
    rotary->SetParameter(Id("SpeedMode"), 0);
    Play(harness, 15.0 / 11.0);
    EXPECT_NEAR(state.hornSpeed, 6.8f / 3.0f, 0.1f);
    Play(harness, 182.0 / 55.0 - 15.0 / 11.0);
    EXPECT_NEAR(state.drumSpeed, -6.12f / 3.0f, 0.1f);
    EXPECT_LT(state.drumSpeed, 0.0f);
    // A reset leaves both at rest.
    rotary->ResetState();
    EXPECT_EQ(state.hornSpeed, 0.0f);
    EXPECT_EQ(state.drumSpeed, 0.0f);
    EXPECT_EQ(rotary->GetTailLength(harness.Context()), 48000);
}

TEST(RotaryTest, CabinetGeometry)
{
    auto rotary = MakeRotary();
    EffectHarness harness(rotary);
    RotaryState& state = Play(harness, 0.05);
    // Model "122", 1 m, 90 degrees: 45 degrees to each side at 1 m plus the footprint's half-diagonal, 2/3
    // up.
    const double a = 1.0 + std::hypot(0.7366 / 2.0, 0.5207 / 2.0);
    EXPECT_NEAR(state.microphones[0].x, -a * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(state.microphones[1].x, a * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(state.microphones[0].y, 2.0 * 1.0414 / 3.0, 1e-9);
    EXPECT_NEAR(state.microphones[1].z, -a * std::sqrt(0.5), 1e-9);
    // Its modes, one period of each.
    const double modes[] = {231.0, 163.0, 327.0, 283.0, 365.0, 400.0};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(48000.0 / state.ModeDelay(i), modes[i], 0.01 * modes[i]) << i;

    std::array<vyr::RotaryTap, 2 * vyr::kRotaryListPaths> table{};
    const std::int32_t counts[] = {1, 5, 16, 38};
    for (std::int32_t order = 0; order <= 3; ++order)
    {
        state.order = order;
        EXPECT_EQ(state.ComputeReflectionPaths(table.data()), counts[order]);
    }
    // Reflection 0: the direct path alone (its gain the directivity, at least 0.51).
    state.reflection = 0.0f;
    state.ComputeReflectionPaths(table.data());
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::int32_t j = 0; j < 38; ++j)
        {
            const float gain = table[ch * vyr::kRotaryListPaths + static_cast<std::size_t>(j)].gain;
            const auto& t = vyr::RotaryChannelList(static_cast<std::int32_t>(ch), 3)[j];
            if (t[0] == 0 && t[1] == 0 && t[2] == 0)
                EXPECT_GE(gain, 0.5f);
            else
                EXPECT_EQ(gain, 0.0f);
        }
    // "950" at 10 m: the direct delay of about 10.6 m.
    state.model = 5;
    state.micDistance = 10.0f;
    state.micAngle = 0.0f;
    state.order = 0;
    state.PlaceMicrophones();
    state.ComputeReflectionPaths(table.data());
    EXPECT_NEAR(table[0].delay / 48000.0, 10.6 / 340.0, 0.1 / 340.0);
}

TEST(RotaryTest, StillHornAtRadiusZero)
{
    auto rotary = MakeRotary();
    rotary->SetParameter(Id("Radius"), 0.0f);
    EffectHarness harness(rotary);
    RotaryState& state = Play(harness, 0.2);
    const auto before = state.paths;
    Play(harness, 0.1);
    for (std::size_t j = 0; j < 16; ++j)
        EXPECT_FLOAT_EQ(state.paths[j].delay, before[j].delay) << j;
}

TEST(RotaryTest, BusesAndBands)
{
    // A four-channel bus: the first two carry the microphones, the others keep their input.
    auto quad = MakeRotary();
    EffectHarness four(quad, vyr::ChannelLayout::Quad);
    const std::vector<float> input = Sine(440.0, 9600);
    const auto out = four.Run({input}, 32);
    EXPECT_EQ(out[2], input);
    EXPECT_EQ(out[3], input);
    EXPECT_GT(Rms(out[0], 4800, 9600), 1e-3);
    // Mono: the left microphone.
    auto mono = MakeRotary();
    EffectHarness single(mono, vyr::ChannelLayout::Mono);
    EXPECT_GT(Rms(single.RunMono(input, 32), 4800, 9600), 1e-3);

    // Horn silent: the drum's low band alone, nothing of a 5 kHz tone; drum silent: the horn still sounds.
    const std::vector<float> high = Sine(5000.0, 24000);
    auto noHorn = MakeRotary();
    noHorn->SetParameter(Id("HornVolume"), 0.0f);
    EffectHarness a(noHorn);
    const auto drumOnly = a.Run({high}, 32);
    auto noDrum = MakeRotary();
    noDrum->SetParameter(Id("DrumVolume"), 0.0f);
    EffectHarness b(noDrum);
    const auto hornOnly = b.Run({high}, 32);
    EXPECT_LT(Rms(drumOnly[0], 12000, 24000), 0.05 * Rms(hornOnly[0], 12000, 24000));
    EXPECT_GT(Rms(hornOnly[0], 12000, 24000), 0.01);
}

TEST(RotaryTest, HornLevelKeepsToTheRate)
{
    // The horn tables are scaled by 44,100 / rate: at 96 kHz the horn is as loud as at 48 kHz.
    double levels[2] = {};
    const double rates[2] = {48000.0, 96000.0};
    for (int r = 0; r < 2; ++r)
    {
        auto rotary = MakeRotary();
        rotary->SetParameter(Id("DrumVolume"), 0.0f);
        rotary->SetParameter(Id("BoxReverb"), false);
        EffectHarness harness(rotary, vyr::ChannelLayout::Stereo, static_cast<float>(rates[r]));
        const auto n = static_cast<std::size_t>(rates[r]);
        const auto out = harness.Run({Sine(2000.0, n, rates[r])}, 32);
        levels[r] = Rms(out[0], n / 2, n);
    }
    EXPECT_NEAR(20.0 * std::log10(levels[1] / levels[0]), 0.0, 1.0);
}

TEST(RotaryTest, SleepsAfterASecondOfSilence)
{
    auto rotary = MakeRotary();
    EffectHarness harness(rotary);
    RotaryState& state = Play(harness, 0.5);
    harness.RunSilence(48000 + 1024, 32);
    const vyr::RotaryVector horn = state.hornDirection;
    harness.RunSilence(4800, 32);
    EXPECT_EQ(state.hornDirection.x, horn.x) << "asleep, the rotors stand";
    Play(harness, 0.05);
    EXPECT_NE(state.hornDirection.x, horn.x) << "sound wakes them";
}

TEST(RotaryTest, LeslieLoadsTheRotary)
{
    vyr::RegisterEffectElementTypes();
    auto element = vyr::ElementFactory::Instance().Create(vyr::String("Leslie"));
    ASSERT_NE(element, nullptr);
    EXPECT_NE(dynamic_cast<Rotary*>(element.get()), nullptr);
}
} // namespace rotary_test
