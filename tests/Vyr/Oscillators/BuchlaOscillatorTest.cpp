// The wavefolding complex oscillator: its normaliser, registration, and voices through a keygroup: the folded
// and unfolded paths, the saw and folded-sine shapes, the Easel sine, and the normaliser after a re-prepare.

#include "InstrumentTestSupport.h"
#include "support/OscillatorKit/OscillatorKit.h"
#include "support/SignalMeasures.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Oscillators/BuchlaOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vyr
{
namespace
{
using BuchlaIds = BuchlaOscillator::ParameterIds;

// Registration runs before the ids are read, and it runs again on every call, so each test can
// start here whatever ran before it.
const BuchlaIds& FolderIds()
{
    RegisterOscillatorElementTypes();
    return BuchlaOscillator::GetParameterIds();
}

// One oscillator in the rig's keygroup, with its four parameters set before it is added. Order 0,
// the default, plays the folded path and order 1 the unfolded mix.
struct FolderRig
{
    explicit FolderRig(float symmetry = 0.0f, float timbre = 0.0f, float order = 0.0f, bool easel = false)
    {
        const BuchlaIds& id = FolderIds();
        auto made = std::make_shared<BuchlaOscillator>();
        // A borrowed pointer: the local shared pointer is gone after the constructor, so this
        // stays valid only while the keygroup holds the oscillator.
        folder = made.get();
        folder->SetParameter(id.symmetry, symmetry);
        folder->SetParameter(id.timbre, timbre);
        folder->SetParameter(id.order, order);
        folder->SetParameter(id.sineType, easel);
        rig.keygroup->AddOscillator(made);
    }
    // The note-on goes out in a block of its own and the key is never released, so the voice
    // sounds to the end of the returned samples.
    std::vector<float> Hold(int key, double seconds)
    {
        rig.Block({test::instrument::KeyDown(key)});
        rig.Run(seconds);
        return rig.out;
    }
    test::instrument::Instrument rig;
    BuchlaOscillator* folder = nullptr;
};

// The window must lie inside the buffer, as nothing here checks it, and must not be empty, since a
// count of 0 gives 0 / 0.
double Mean(const std::vector<float>& out, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t n = from; n < from + count; ++n)
        sum += out[n];
    return sum / static_cast<double>(count);
}

TEST(BuchlaOscillator, NormaliserRegistrationAndGenericIds)
{
    const BuchlaIds& id = FolderIds();
    EXPECT_FLOAT_EQ(BuchlaOscillator::FoldNormaliser(0.0f, 0.0f), 2.4953067f);
    // The pieces meet at their break points.
    EXPECT_NEAR(4.9906135f * 0.60012f, 0.08290933f * 0.60012f + 2.9452114f, 1e-3f);
    // The expected values fit a drive of (1 + symmetry) * (0.5 + 9.5 * timbre): 0.5 with both at
    // 0, 20 here, and 1.5 * 3.35 = 5.025 on the next line, each on a different linear piece.
    EXPECT_NEAR(BuchlaOscillator::FoldNormaliser(1.0f, 1.0f), 1.6710188f * 20.0f - 12.522155f, 1e-4f);
    EXPECT_NEAR(BuchlaOscillator::FoldNormaliser(0.5f, 0.3f), 0.08290933f * 1.5f * 3.35f + 2.9452114f, 1e-5f);
    EXPECT_EQ(std::string(ParameterRegistry::Instance().Find<float>(id.symmetry)->ownerType.CStr()), "BuchlaOscillator");
    EXPECT_EQ(id.sineType - id.symmetry, 3u);
    // Not created by name.
    EXPECT_EQ(ElementFactory::Instance().Create(String("BuchlaOscillator")), nullptr);
    BuchlaOscillator folder;
    const GenericParameterIds generic = Element::GetGenericIds();
    // Generic indices 0 to 3 map onto the oscillator's own consecutive ids; index 4 is past the
    // last one and comes back unchanged.
    EXPECT_EQ(folder.ResolveParameterId(generic.GetId(0)), id.symmetry);
    EXPECT_EQ(folder.ResolveParameterId(generic.GetId(3)), id.sineType);
    EXPECT_EQ(folder.ResolveParameterId(generic.GetId(4)), generic.GetId(4));
    EXPECT_EQ(folder.GetNumChannels(), 1);
}

TEST(BuchlaOscillator, PassesTheOscillatorKit)
{
    test::oscillators::OscillatorKitOptions options;
    // The kit gets a callable that builds a fresh oscillator, as the element factory returns null
    // for this type's name.
    options.make = [] { return std::make_shared<BuchlaOscillator>(); };
    test::oscillators::RunOscillatorKit("BuchlaOscillator", options);
}

TEST(BuchlaOscillator, OrderOneIsTheUnfoldedMix)
{
    // Timbre 0: the plain sine, decimated (flat well below 20 kHz).
    {
        FolderRig s(0.0f, 0.0f, 1.0f);
        const std::vector<float> out = s.Hold(69, 0.25);
        // Skipping 2400 samples leaves out the first 50 ms, the note's onset.
        EXPECT_NEAR(test::PartialAmplitude(out, 2400, 9600, 440.0, 48000.0), 1.0, 0.01);
        EXPECT_LT(test::PartialAmplitude(out, 2400, 9600, 880.0, 48000.0), 1e-3);
    }
    // Timbre 1, Symmetry 0: a saw, its second harmonic half the first.
    {
        FolderRig s(0.0f, 1.0f, 1.0f);
        const std::vector<float> out = s.Hold(69, 0.25);
        const double first = test::PartialAmplitude(out, 2400, 9600, 440.0, 48000.0);
        // A saw between -1 and 1 has harmonics of 2 / (pi k), so about 0.637 for the first and
        // 0.318 for the second.
        EXPECT_NEAR(first, 2.0 / M_PI, 0.02);
        EXPECT_NEAR(test::PartialAmplitude(out, 2400, 9600, 880.0, 48000.0) / first, 0.5, 0.02);
    }
    // Timbre 1, Symmetry 1: the sine folded at +-0.5 never leaves that range by much.
    {
        FolderRig s(1.0f, 1.0f, 1.0f);
        const std::vector<float> out = s.Hold(57, 0.25);
        EXPECT_LT(test::instrument::Peak(out, 2400), 0.56f);
        // The lower bound keeps a silent or far too quiet voice from passing the peak test above.
        EXPECT_GT(test::instrument::Peak(out, 2400), 0.45f);
    }
    // The Easel sine, tanh(2 triangle - 0.4): softened and lower on average.
    {
        FolderRig s(0.0f, 0.0f, 1.0f, true);
        const std::vector<float> out = s.Hold(69, 0.25);
        // Over a cycle the formula averages (ln cosh 1.6 - ln cosh 2.4) / 4, about -0.19, so the
        // mean sits close to this bound's edge.
        EXPECT_NEAR(Mean(out, 2400, 9600), 0.0, 0.2);
        EXPECT_LT(Mean(out, 2400, 9600), -0.05);
        const auto [low, high] = std::minmax_element(out.begin() + 2400, out.end());
        // A triangle at 1 gives 2 - 0.4 = 1.6 and at -1 gives -2.4, hence the uneven extremes of
        // about 0.92 and -0.98.
        EXPECT_NEAR(*high, std::tanh(1.6), 0.03);
        EXPECT_NEAR(*low, std::tanh(-2.4), 0.03);
    }
}

TEST(BuchlaOscillator, OrderZeroFoldsAndANewPrepareRestoresTheNormaliser)
{
    // All controls at 0: the sine at drive 0.5 through the folder, divided by 2.4953067.
    FolderRig rest;
    const std::vector<float> out = rest.Hold(57, 0.25);
    const double fundamental = test::PartialAmplitude(out, 2400, 9600, 220.0, 48000.0);
    EXPECT_GT(fundamental, 0.1);
    EXPECT_LT(fundamental, 2.0);
    // Timbre 1 folds hard: strong upper partials.
    FolderRig folded(0.0f, 1.0f, 0.0f);
    const std::vector<float> hard = folded.Hold(57, 0.25);
    double upper = 0.0;
    for (int k = 2; k <= 9; ++k)
        upper += test::PartialAmplitude(hard, 2400, 9600, 220.0 * k, 48000.0);
    // Comparing against the same signal's fundamental cancels any constant gain, so this tests the
    // spectrum's shape and not the normaliser.
    EXPECT_GT(upper, test::PartialAmplitude(hard, 2400, 9600, 220.0, 48000.0) * 0.5);

    const BuchlaIds& id = FolderIds();
    BuchlaOscillator folder;
    folder.SetParameter(id.symmetry, 0.6f);
    folder.SetParameter(id.timbre, 0.8f);
    // Fetched once and read again after Prepare, so the checks below rely on the live state
    // staying at the same address.
    auto* live = static_cast<BuchlaOscillatorState*>(folder.GetLiveState());
    EXPECT_FLOAT_EQ(live->foldNormaliser, BuchlaOscillator::FoldNormaliser(0.6f, 0.8f));
    folder.Prepare(256, 48000.0f);
    // Prepare leaves the normaliser at rest although symmetry and timbre are still set.
    EXPECT_FLOAT_EQ(live->foldNormaliser, BuchlaOscillatorState::kRestNormaliser);
    folder.SetParameter(id.timbre, 0.7f);
    // Setting timbre alone recomputes from both controls: the 0.6 symmetry from before Prepare
    // still counts.
    EXPECT_FLOAT_EQ(live->foldNormaliser, BuchlaOscillator::FoldNormaliser(0.6f, 0.7f));
}
} // namespace
} // namespace vyr
