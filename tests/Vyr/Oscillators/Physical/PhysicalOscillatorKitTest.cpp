// The plucked string, the drawbar organ and the VOSIM oscillator through the oscillator kit. Long decays ring
// toward subnormal numbers: the kit renders under the plug-in's flush-to-zero guard.
#include "support/OscillatorKit/OscillatorKit.h"

#include "Vyr/DSP/Vector/FlushToZero.h"

#include <gtest/gtest.h>

namespace
{
class PhysicalOscillatorKit : public testing::TestWithParam<const char*>
{
};

TEST_P(PhysicalOscillatorKit, PassesTheKit)
{
    vyr::ScopedFlushToZero flush;
    vyr::test::oscillators::RunOscillatorKit(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Physical, PhysicalOscillatorKit, testing::Values("PluckOscillator", "Organ", "VosimOscillator"));
} // namespace
