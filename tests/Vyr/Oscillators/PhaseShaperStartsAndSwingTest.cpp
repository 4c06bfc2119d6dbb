// Phase Shaper voices through a keygroup: random start phases that repeat with the element's seed and differ
// between unseeded instances, and Swing 0.5's alternating cycles of 1.5 and 0.5 note periods.

#include "InstrumentTestSupport.h"

#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/PdOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vyr
{
namespace
{
/** The first block of note 69 from a Phase Shaper, seeded when `seed` is given. */
std::vector<float> ShaperStartBlock(bool randomStart, std::optional<std::uint64_t> seed)
{
    RegisterOscillatorElementTypes();
    test::instrument::Instrument rig;
    auto shaper = std::make_shared<PdOscillator>();
    if (seed)
        shaper->SetRandomSeed(*seed);
    shaper->SetParameter(PdOscillator::GetParameterIds().random, randomStart);
    rig.keygroup->AddOscillator(shaper);
    rig.Block({test::instrument::KeyDown(69)});
    return rig.out;
}

TEST(PhaseShaperStarts, RandomStartsRepeatWithTheSeedAndDifferBetweenInstances)
{
    // Off: the seed changes nothing, and the voice starts on the cosine's rising zero crossing.
    const std::vector<float> plain = ShaperStartBlock(false, 5);
    EXPECT_EQ(plain, ShaperStartBlock(false, 6));
    EXPECT_NEAR(plain[0], 0.0f, 0.01f);
    // On: the same seed starts at the same phase, another seed elsewhere.
    const std::vector<float> seeded = ShaperStartBlock(true, 5);
    EXPECT_EQ(seeded, ShaperStartBlock(true, 5));
    EXPECT_NE(seeded, ShaperStartBlock(true, 6));
    EXPECT_NE(seeded, plain);
    // Unseeded, two instances made in a row start their voices apart.
    EXPECT_NE(ShaperStartBlock(true, std::nullopt), ShaperStartBlock(true, std::nullopt));
}

/** The frames, between samples, at which `out` crosses zero upwards within [from, to). */
std::vector<double> ShaperRisingCrossings(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    std::vector<double> crossings;
    for (std::size_t n = from + 1; n < to; ++n)
        if (out[n - 1] < 0.0f && out[n] >= 0.0f)
            crossings.push_back(static_cast<double>(n - 1) + out[n - 1] / (out[n - 1] - out[n]));
    return crossings;
}

TEST(PhaseShaperSwing, HalfSwingAlternatesCyclesOfOneAndAHalfAndHalfANotePeriod)
{
    RegisterOscillatorElementTypes();
    test::instrument::Instrument rig;
    auto shaper = std::make_shared<PdOscillator>();
    shaper->SetRandomSeed(2);
    shaper->SetParameter(PdOscillator::GetParameterIds().swing, 0.5f);
    rig.keygroup->AddOscillator(shaper);
    rig.Block({test::instrument::KeyDown(57)});
    rig.Run(0.2);
    // Note 57 at 220 Hz: a note period of 48000 / 220 frames. Each cycle starts at the cosine's peak and
    // crosses zero upwards three quarters through; cycles of a and b periods put successive crossings
    // (a + 3b) / 4 apart: 0.75 and 1.25 periods, alternating, for cycles of 1.5 and 0.5.
    const double period = 48000.0 / 220.0;
    const std::vector<double> crossings = ShaperRisingCrossings(rig.out, 2400, 9600);
    ASSERT_GE(crossings.size(), 12u);
    int shorter = 0;
    int longer = 0;
    for (std::size_t k = 1; k < crossings.size(); ++k)
    {
        const double gap = (crossings[k] - crossings[k - 1]) / period;
        const bool isShorter = std::abs(gap - 0.75) < 0.01;
        const bool isLonger = std::abs(gap - 1.25) < 0.01;
        EXPECT_TRUE(isShorter || isLonger) << k << ": " << gap;
        shorter += isShorter ? 1 : 0;
        longer += isLonger ? 1 : 0;
        if (k >= 2)
            EXPECT_NEAR(std::abs(gap - (crossings[k - 1] - crossings[k - 2]) / period), 0.5, 0.02) << k;
    }
    EXPECT_LE(std::abs(shorter - longer), 1);
}
} // namespace
} // namespace vyr
