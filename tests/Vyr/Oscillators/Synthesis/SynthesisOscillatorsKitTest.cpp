// The synthesis oscillators through the oscillator kit, each made by the element factory.
#include "support/OscillatorKit/OscillatorKit.h"

#include <gtest/gtest.h>

namespace
{
TEST(SynthesisOscillatorsKit, AdditivePassesTheKit)
{
    vyr::test::oscillators::RunOscillatorKit("Additive");
}
} // namespace
