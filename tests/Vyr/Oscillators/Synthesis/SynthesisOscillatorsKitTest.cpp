// The synthesis oscillators through the oscillator kit, each made by the element factory.
#include "support/OscillatorKit/OscillatorKit.h"

#include "Vyr/Oscillators/BowedStringOscillatorModal.h"
#include "Vyr/Oscillators/DrumOscillator.h"

#include <gtest/gtest.h>

namespace
{
TEST(SynthesisOscillatorsKit, AdditivePassesTheKit)
{
    vyr::test::oscillators::RunOscillatorKit("Additive");
}
TEST(SynthesisOscillatorsKit, DrumPassesTheKit)
{
    vyr::test::oscillators::OscillatorKitOptions options;
    // Its noise: every drum the kit compares draws the same.
    options.prepare = [](vyr::Oscillator& oscillator)
    { static_cast<vyr::DrumOscillator&>(oscillator).SetRandomSeed(0x0D2u); };
    vyr::test::oscillators::RunOscillatorKit("DrumOscillator", options);
}
TEST(SynthesisOscillatorsKit, BassDrumPassesTheKit)
{
    vyr::test::oscillators::RunOscillatorKit("BassDrumOscillator");
}
TEST(SynthesisOscillatorsKit, BowedStringPassesTheKit)
{
    vyr::test::oscillators::OscillatorKitOptions options;
    // The detaché and accentué modes' bow noise: every string the kit compares draws the same.
    options.prepare = [](vyr::Oscillator& oscillator)
    { static_cast<vyr::BowedStringOscillatorModal&>(oscillator).SetRandomSeed(0xB0Du); };
    vyr::test::oscillators::RunOscillatorKit("BowedStringOscillatorModal", options);
}
} // namespace
