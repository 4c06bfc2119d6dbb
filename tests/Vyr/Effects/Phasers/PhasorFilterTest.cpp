// The phasor filter: the channel frequency and the coefficient in both cutoff modes, the spread across the
// channels, key tracking from the voice's note, the balance and the tail.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Phasers/PhasorFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using vyr::PhasorFilter;
using vyr::PhasorFilterState;
using vyr::test::effects::EffectHarness;

// Registration runs again for each filter a test makes, so it has to tolerate repeat calls.
std::shared_ptr<PhasorFilter> MakeFilter()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<PhasorFilter>();
}

TEST(PhasorFilterTest, CoefficientAtTheDefaultsInBothModes)
{
    auto filter = MakeFilter();
    const auto& state = *static_cast<PhasorFilterState*>(filter->GetPrototypeState());
    const float f = PhasorFilter::ChannelFrequency(state, 0, 2);
    EXPECT_FLOAT_EQ(f, 1000.0002f);
    // 16 is 48000 / (3 x 1000). The coefficient is (1 - b) / (1 + b), so b = 16 gives -15 / 17 =
    // -0.88235.
    const float b = PhasorFilter::CoefficientArgument(state, f, 48000.0f);
    EXPECT_FLOAT_EQ(b, 15.999997f);
    EXPECT_FLOAT_EQ(vyr::FirstOrderAllpass::CoefficientFromTan(b), -0.88235295f);

    // The reference taken above still refers to the prototype state, so the mode set here reaches
    // the next call without fetching the state again. The new argument is 48000 / (pi x 1000) =
    // 15.2789.
    filter->SetParameter(PhasorFilter::GetCutoffModeId(), 1);
    const float symmetric = PhasorFilter::CoefficientArgument(state, f, 48000.0f);
    EXPECT_FLOAT_EQ(symmetric, 15.278872f);
    EXPECT_FLOAT_EQ(vyr::FirstOrderAllpass::CoefficientFromTan(symmetric), -0.87714136f);

    // What the chain uses is that coefficient.
    EffectHarness harness(filter);
    // One sample is enough to bring the chain to its coefficient. Sections still on the first mode
    // would hold -0.88235 and miss the expected value.
    harness.Run({{1.0f}});
    EXPECT_FLOAT_EQ(harness.LiveState<PhasorFilterState>().chains[0].sections[5].c, -0.87714136f);
}

TEST(PhasorFilterTest, SpreadAndKeyTrackingMoveTheFrequency)
{
    auto filter = MakeFilter();
    auto& state = *static_cast<PhasorFilterState*>(filter->GetPrototypeState());
    // Twelve semitones of spread over two channels put channel 1 six above the centre: 1000 x
    // 2^(6/12) = 1414.2.
    filter->SetParameter(PhasorFilter::GetSpreadId(), 12.0f);
    EXPECT_NEAR(PhasorFilter::ChannelFrequency(state, 1, 2), 1414.2139f, 2e-3f) << "half the spread up";
    filter->SetParameter(PhasorFilter::GetSpreadId(), 0.0f);
    filter->SetParameter(vyr::FilterParameters::KeyTrackingId(), 1.0f);
    // The note is written straight into the prototype state, so no voice has to play. Note 60 is
    // the reference for tracking: 72 lies 12 semitones above it and doubles the frequency, 60
    // leaves it alone.
    state.note = 72.0f;
    EXPECT_NEAR(PhasorFilter::ChannelFrequency(state, 0, 2), 2000.0004f, 2e-3f) << "an octave up";
    state.note = 60.0f;
    EXPECT_NEAR(PhasorFilter::ChannelFrequency(state, 0, 2), 1000.0002f, 1e-3f);
}

/** One note through the filter as a keygroup insert. */
std::vector<std::vector<float>> PlayNote(float freq, float keyTracking, int key)
{
    vyr::test::effects::EffectRig rig(vyr::test::effects::Placement::PerVoice);
    auto filter = MakeFilter();
    filter->SetParameter(PhasorFilter::GetFreqId(), freq);
    filter->SetParameter(vyr::FilterParameters::KeyTrackingId(), keyTracking);
    rig.Insert(filter);
    // The noise is made with the same arguments on every call, so renders for one key differ by
    // the filter's settings alone and can be compared sample by sample.
    rig.SetSignal(key, vyr::test::effects::Noise(4096, 9));
    return rig.Render(4096, 256, {vyr::test::effects::NoteOnAt(0, key)});
}

TEST(PhasorFilterTest, AVoiceTracksItsNoteFromTheStart)
{
    // Full key tracking an octave above C3 sounds as the filter an octave higher without tracking.
    const auto tracked = PlayNote(1000.0f, 1.0f, 72);
    const auto shifted = PlayNote(2000.0f, 0.0f, 72);
    const auto plain = PlayNote(1000.0f, 0.0f, 72);
    // These hold the largest sample differences. The second one keeps the first honest: a filter
    // that changed nothing would make all three renders equal and pass the first check, but then
    // fail the second.
    float same = 0.0f;
    float apart = 0.0f;
    // The comparison begins at sample 0, so a voice that started at the untracked frequency and
    // moved to its note later would add to the first difference.
    for (std::size_t n = 0; n < tracked[0].size(); ++n)
    {
        same = std::max(same, std::abs(tracked[0][n] - shifted[0][n]));
        apart = std::max(apart, std::abs(tracked[0][n] - plain[0][n]));
    }
    EXPECT_LT(same, 1e-3f);
    EXPECT_GT(apart, 0.05f);
}

TEST(PhasorFilterTest, DepthZeroPassesAndOrderSetsTheChain)
{
    auto filter = MakeFilter();
    filter->SetParameter(PhasorFilter::GetDepthId(), 0.0f);
    EffectHarness harness(filter);
    const std::vector<float> noise = vyr::test::effects::Noise(256, 3);
    // The match is exact, without a tolerance: at depth 0 the dry signal must come through
    // unscaled and nothing of the wet one may be added.
    EXPECT_EQ(harness.Run({noise})[0], noise);
    for (const std::int32_t order : {1, 12})
    {
        auto ordered = MakeFilter();
        ordered->SetParameter(PhasorFilter::GetOrderId(), order);
        EffectHarness run(ordered);
        run.Run({noise});
        const auto& sections = run.LiveState<PhasorFilterState>().chains[0].sections;
        // A section that has run on noise holds a non-zero state, while one outside the chain
        // keeps its initial zero. Order 1 must therefore leave sections 0 and 1 non-zero, and
        // order 12 the first 24.
        for (std::size_t k = 0; k < sections.size(); ++k)
            EXPECT_EQ(sections[k].s != 0.0f, k < static_cast<std::size_t>(2 * order)) << order << ", " << k;
    }
}

TEST(PhasorFilterTest, TailForPositiveAndNegativeFeedback)
{
    auto filter = MakeFilter();
    EffectHarness harness(filter);
    filter->SetParameter(PhasorFilter::GetFeedbackId(), 0.9f);
    // The tail is worked out from the element's present parameters, so a change made after the
    // harness was built counts at once. A feedback of 0.9 gives -1 in place of a length in
    // samples.
    EXPECT_EQ(filter->GetTailLength(harness.Context()), -1);
    // A negative feedback rings as long as its positive twin.
    filter->SetParameter(PhasorFilter::GetFeedbackId(), -0.95f);
    EXPECT_EQ(filter->GetTailLength(harness.Context()), -1);
    filter->SetParameter(PhasorFilter::GetFeedbackId(), 0.0f);
    // Without feedback the tail is a tenth of a second: 4800 samples at 48 kHz.
    EXPECT_EQ(filter->GetTailLength(harness.Context()), 4800);
    // Between the two extremes the tail is finite but longer than that minimum, for a negative
    // feedback too.
    filter->SetParameter(PhasorFilter::GetFeedbackId(), -0.7f);
    EXPECT_GT(filter->GetTailLength(harness.Context()), 4800);
}
} // namespace
