// The Phase Shaper: its shaping function, texts and generic ids, the start on the rising zero crossing, swing,
// scale, shape, oversampling, and the factor a sounding voice renders at.

#include "InstrumentTestSupport.h"
#include "support/OscillatorKit/OscillatorKit.h"
#include "support/SignalMeasures.h"

#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/DSP/PolySinCos.h"
#include "Vyr/Oscillators/PdOscillator.h"
#include "Vyr/Oscillators/PdOscillatorShaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vyr
{
namespace
{
// Registers the element types before handing out the ids, so a test can call this first, without
// an instrument having been built.
const PdOscillator::ParameterIds& ShaperIds()
{
    RegisterOscillatorElementTypes();
    return PdOscillator::GetParameterIds();
}

struct ShaperRig
{
    // The keygroup shares ownership of the shaper, so the raw `shaper` pointer stays good for as
    // long as `rig` holds its keygroup. The fixed seed makes any random choice repeat from run to
    // run.
    ShaperRig()
    {
        RegisterOscillatorElementTypes();
        auto made = std::make_shared<PdOscillator>();
        shaper = made.get();
        shaper->SetRandomSeed(2);
        rig.keygroup->AddOscillator(made);
    }
    // Takes a float only. Oversampling is an integer parameter, so the tests set it through
    // `shaper->SetParameter` with a std::int32_t instead.
    void Set(ParameterId id, float value) { shaper->SetParameter(id, value); }
    // Presses the key in one block, renders on and never releases it. The result is a copy of all
    // the rig has kept in `out`, so frame 0 is the note's first frame only if nothing was rendered
    // before, or if `out` was cleared.
    std::vector<float> Hold(int key, double seconds)
    {
        rig.Block({test::instrument::KeyDown(key)});
        rig.Run(seconds);
        return rig.out;
    }
    test::instrument::Instrument rig;
    PdOscillator* shaper = nullptr;
};

TEST(PhaseShaper, ShapingFunctionTextsAndIds)
{
    const PdOscillator::ParameterIds& id = ShaperIds();
    // A state without an oscillator carries the default terms, and with those the shaping is the
    // identity to within 2e-5.
    PdOscillatorState state(nullptr);
    for (double x = 0.0; x < 1.0; x += 0.01)
        EXPECT_NEAR(state.Shape(x), x, 2e-5) << x;
    PdOscillator shaper;
    // The live state follows SetParameter at once: the checks below read it without rendering a
    // block in between.
    auto* live = static_cast<PdOscillatorState*>(shaper.GetLiveState());
    // Scale 0 keeps S within [0, 0.5].
    shaper.SetParameter(id.scale, 0.0f);
    for (double x = 0.0; x < 1.0; x += 0.05)
        EXPECT_LE(live->Shape(x), 0.5 + 1e-9);
    // Scale has to be back at 1 before the Shape checks, as a curve held to 0.5 could never reach
    // the 0.98 expected at x = 0.8.
    shaper.SetParameter(id.scale, 1.0f);
    // Shape 1: k about 98, most of the cycle near 0 or 1; Shape -1 holds S near 0.5.
    shaper.SetParameter(id.shape, 1.0f);
    EXPECT_NEAR(live->shapeStrength, 98.0f, 1.0f);
    EXPECT_LT(live->Shape(0.2), 0.02);
    EXPECT_GT(live->Shape(0.8), 0.98);
    shaper.SetParameter(id.shape, -1.0f);
    EXPECT_NEAR(live->Shape(0.3), 0.5, 0.02);
    EXPECT_NEAR(live->Shape(0.7), 0.5, 0.02);

    // The stored value is a power of two: 0 is no oversampling, 3 is 2^3 = 8x and 4 is 2^4 = 16x.
    // The rendering tests below set these same exponents, not the factors.
    const auto* factor = ParameterRegistry::Instance().Find<std::int32_t>(id.oversampling);
    for (const auto& [value, text] : {std::pair<std::int32_t, const char*>{0, "None"}, {1, "2x"}, {2, "4x"},
                                      {3, "8x"}, {4, "16x"}})
        EXPECT_EQ(std::string(factor->ValueToText(nullptr, value).CStr()), text) << value;
    const GenericParameterIds generic = Element::GetGenericIds();
    EXPECT_EQ(shaper.ResolveParameterId(generic.GetId(0)), id.symmetry);
    EXPECT_EQ(shaper.ResolveParameterId(generic.GetId(7)), id.oversampling);
    EXPECT_EQ(shaper.ResolveParameterId(generic.GetId(8)), id.scale);
    // Index 9 is past the last mapped parameter, and an id that maps to nothing comes back
    // unchanged.
    EXPECT_EQ(shaper.ResolveParameterId(generic.GetId(9)), generic.GetId(9));
    // The parameter ids lie in the order of the generic indices: scale is 8 past symmetry, just as
    // it is generic index 8. A parameter inserted between the two would break this.
    EXPECT_EQ(id.scale - id.symmetry, 8u);
}

// Two comparisons per case: the run functions must match their one-by-one forms bit for bit, and
// the result must match Shape() evaluated directly, to 1e-9. The first catches a difference
// between paths, the second an error they share.
TEST(PhaseShaper, ShapingRunsAreTheShapingFunctionOnEveryPath)
{
    const PdOscillator::ParameterIds& id = ShaperIds();
    struct Case
    {
        const char* name;
        std::vector<std::pair<ParameterId, float>> values;
    };
    const Case cases[] = {
        {"default", {}},
        {"curved S", {{id.symmetry, 0.4f}, {id.shape, 0.6f}}},
        {"inverse with inflexion", {{id.shape, -0.7f}, {id.inflexion, 0.8f}, {id.depth, 0.9f}}},
        {"fuzz and swing", {{id.fuzz, 0.6f}, {id.swing, 0.3f}, {id.scale, 0.4f}, {id.symmetry, 0.00001f}}},
    };
    // The seed is fixed, so a failure repeats. Phases up to 50 make the fold remove many whole
    // swing periods of 2.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> draw(0.0, 50.0);
    // Not a whole number of vectors: the tails go one at a time.
    std::vector<double> phases(67);
    for (double& q : phases)
        q = draw(random);
    // The two ends of the fold: 0 stays at 0, and exactly 2 must wrap to 0 rather than remain at
    // the top of the second cycle.
    phases[0] = 0.0;
    phases[1] = 2.0;
    for (const Case& c : cases)
    {
        PdOscillator shaper;
        for (const auto& [parameter, value] : c.values)
            shaper.SetParameter(parameter, value);
        const auto& state = *static_cast<PdOscillatorState*>(shaper.GetLiveState());
        const PdOscillatorState::ShapeTerms terms = state.GetShapeTerms();
        const double e = state.swingSplit;
        // A swing period is 2 long and holds two cycles, [0, e) and [e, 2). The reciprocals of
        // their lengths stretch each to 0..1, and are finite only while e lies strictly between 0
        // and 2.
        const pdshaping::Swing swing{e, 1.0 / e, 1.0 / (2.0 - e)};
        const std::size_t n = phases.size();
        std::vector<double> folded(n), foldedOne(n), wobble(n);
        pdshaping::FoldRun(terms, swing, phases.data(), folded.data(), static_cast<std::uint32_t>(n));
        pdshaping::FoldRunOneByOne(terms, swing, phases.data(), foldedOne.data(), static_cast<std::uint32_t>(n));
        // Compares bytes, so even a last-bit difference or a zero of the other sign fails.
        EXPECT_EQ(std::memcmp(folded.data(), foldedOne.data(), n * sizeof(double)), 0) << c.name;
        // The wobble comes from the folded phases, so it has to be worked out before shaping
        // overwrites them. Both shaping paths then get this one array, which leaves the shaping
        // itself as the only thing that can differ.
        PolySinScaled(wobble.data(), folded.data(), terms.wobbleRate, n);
        // ShapeRun works in place, hence the copy. The one-by-one path shapes `foldedOne` in place
        // too, so after that call it holds shaped values, no longer folded phases.
        std::vector<double> shaped = folded;
        pdshaping::ShapeRun(terms, shaped.data(), wobble.data(), static_cast<std::uint32_t>(n));
        pdshaping::ShapeRunOneByOne(terms, foldedOne.data(), wobble.data(), static_cast<std::uint32_t>(n));
        EXPECT_EQ(std::memcmp(shaped.data(), foldedOne.data(), n * sizeof(double)), 0) << c.name;
        for (std::size_t i = 0; i < n; ++i)
        {
            // The same fold written out plainly. A phase of 49.8 gives 49.8 - 2 * 24 = 1.8; with e
            // = 1.5 that is in the second cycle, at x = (1.8 - 1.5) / 0.5 = 0.6.
            const double f = phases[i] - 2.0 * std::floor(phases[i] * 0.5);
            const double x = f < e ? f * swing.first : (f - e) * swing.second;
            // The runs return the curve already multiplied by kTwoPi, while Shape() returns it in
            // units of a cycle.
            EXPECT_NEAR(shaped[i], pdshaping::kTwoPi * PdOscillatorState::Shape(terms, x), 1e-9) << c.name << " " << i;
        }
    }
}

TEST(PhaseShaper, PassesTheOscillatorKit)
{
    test::oscillators::OscillatorKitOptions options;
    options.prepare = [](Oscillator& oscillator)
    {
        // The cast is unchecked and relies on the type name passed to the kit below making a
        // PdOscillator.
        static_cast<PdOscillator&>(oscillator).SetRandomSeed(6);
        oscillator.SetParameter(PdOscillator::GetParameterIds().oversampling, std::int32_t{2});
    };
    test::oscillators::RunOscillatorKit("PdOscillator", options);
}

TEST(PhaseShaper, TheDefaultIsACosineStartingOnItsRisingZeroCrossing)
{
    ShaperRig s;
    const std::vector<float> out = s.Hold(69, 0.25);
    // At 440 Hz one frame moves the phase by about 0.058 radians, so 0.01 allows the start to miss
    // the crossing by less than a fifth of a frame. The value three frames on tells the rising
    // crossing from the falling one.
    EXPECT_NEAR(out[0], 0.0f, 0.01f);
    EXPECT_GT(out[3], out[0]);
    EXPECT_NEAR(test::PartialAmplitude(out, 2400, 9600, 440.0, 48000.0), 1.0, 0.01);
    EXPECT_LT(test::PartialAmplitude(out, 2400, 9600, 880.0, 48000.0), 0.01);
}

TEST(PhaseShaper, SwingScaleAndOversampling)
{
    const PdOscillator::ParameterIds& id = ShaperIds();
    {
        // Swing 1: one cycle per two note periods, an octave down.
        ShaperRig s;
        s.Set(id.swing, 1.0f);
        const std::vector<float> out = s.Hold(69, 0.25);
        // Note 69 is 440 Hz, so the octave down is 220 Hz. The check at 440 Hz shows that the
        // note's own pitch is gone, not merely joined by a lower one.
        EXPECT_NEAR(test::PartialAmplitude(out, 2400, 9600, 220.0, 48000.0), 1.0, 0.02);
        EXPECT_LT(test::PartialAmplitude(out, 2400, 9600, 440.0, 48000.0), 0.02);
    }
    {
        // Swing 0.5: cycles of 1.5 and 0.5 note periods: the period is two note periods.
        ShaperRig s;
        s.Set(id.swing, 0.5f);
        const std::vector<float> out = s.Hold(57, 0.25);
        // Note 57 is 220 Hz, and a pattern that repeats every two note periods has its fundamental
        // at 110 Hz, where equal cycles would leave nothing.
        EXPECT_GT(test::PartialAmplitude(out, 2400, 9600, 110.0, 48000.0), 0.1);
    }
    {
        // Scale 0: each cycle sweeps the cosine from 1 to -1 and jumps back; the start search ends near 1.
        ShaperRig s;
        s.Set(id.scale, 0.0f);
        const std::vector<float> out = s.Hold(57, 0.1);
        PdOscillatorState probe(nullptr);
        // Sets the state's own field and not the parameter. With the default terms Shape(0.999) is
        // about 0.999, so a result below 0.75 shows that the field scales the curve.
        probe.scale = 0.5f;
        EXPECT_LT(probe.Shape(0.999), 0.75);
        EXPECT_NEAR(test::instrument::Peak(out, 480), 1.0f, 0.01f);
    }
    {
        // Oversampling 4 keeps the pitch and level, and lowers what folds back from above half the rate.
        auto play = [&](std::int32_t octaves)
        {
            // A new rig for each call, so the factor is in place before the note starts and no
            // earlier output is mixed in.
            ShaperRig s;
            s.shaper->SetParameter(id.oversampling, octaves);
            s.Set(id.shape, 0.9f);
            return s.Hold(100, 0.2);
        };
        const std::vector<float> plain = play(0);
        const std::vector<float> over = play(4);
        const double note = 440.0 * std::exp2((100 - 69) / 12.0);
        EXPECT_NEAR(test::PartialAmplitude(over, 2400, 4800, note, 48000.0),
                    test::PartialAmplitude(plain, 2400, 4800, note, 48000.0), 0.1);
        // 2637 Hz x 10 = 26.4 kHz folds to 21.6 kHz without oversampling.
        const double folded = 48000.0 - 10.0 * note;
        // The folded partial sits at about 21630 Hz, between the note's 8th harmonic at 21096 Hz
        // and its 9th at 23733 Hz, so what is measured there is the fold and not a true harmonic.
        EXPECT_LT(test::PartialAmplitude(over, 2400, 4800, folded, 48000.0),
                  0.5 * test::PartialAmplitude(plain, 2400, 4800, folded, 48000.0));
    }
}

TEST(PhaseShaper, ASoundingVoiceKeepsItsFactorUntilItsPitchIsWorkedOut)
{
    const PdOscillator::ParameterIds& id = ShaperIds();
    ShaperRig s;
    // Only the sounding voice matters here, so the returned samples are dropped. Key 69 stays held
    // for the rest of the test.
    s.Hold(69, 0.05);
    // A second voice after the factor changed: the first keeps playing at its pitch.
    s.shaper->SetParameter(id.oversampling, std::int32_t{3});
    // Drops what the first voice played alone, so the measurements cover only the time after the
    // factor changed.
    s.rig.out.clear();
    s.rig.Block({test::instrument::KeyDown(81)});
    s.rig.Run(0.2);
    const std::vector<float> out = s.rig.out;
    // Both voices at their own pitch and the same level, and nothing three octaves up, where the first voice
    // would land at the wrong factor.
    const double first = test::PartialAmplitude(out, 2400, 9600, 440.0, 48000.0);
    // An absolute floor is needed because the next check is relative: two silent voices would
    // agree with each other as well.
    EXPECT_GT(first, 0.5);
    EXPECT_NEAR(test::PartialAmplitude(out, 2400, 9600, 880.0, 48000.0), first, 0.05 * first);
    // The new factor is 2^3 = 8. A voice still stepping at its unoversampled rate but rendered at
    // 8x would sound at 440 * 8 = 3520 Hz.
    EXPECT_LT(test::PartialAmplitude(out, 2400, 9600, 3520.0, 48000.0), 0.02);
}
} // namespace
} // namespace vyr
