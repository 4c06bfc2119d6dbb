// The noise oscillator in voices: its pitch, channels and stereo, parameter changes in playing voices,
// generic ids, registration, and rendering without heap allocations.
#include "OscillatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Oscillators/NoiseOscillator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using vyr::NoiseGenerator;
using vyr::NoiseOscillator;
using vyr::NoiseOscillatorState;
using vyr::NoiseType;
using vyr::Oscillator;
using vyr::test::OscillatorHarness;

// The seed MakeNoise gives each oscillator. The type change test seeds its hand-built generator
// with the same number to get the voice's own samples.
constexpr std::uint64_t kOscillatorSeed = 1234;

// Returns a raw pointer that nothing in these tests deletes: each caller hands it straight to an
// OscillatorHarness. The seed is set before any voice can start, so the noise of the first voice
// is the same in each run.
NoiseOscillator* MakeNoise(NoiseType type = NoiseType::White, float value = 0.0f)
{
    auto* noise = new NoiseOscillator();
    noise->SetRandomSeed(kOscillatorSeed);
    noise->SetParameter(NoiseOscillator::GetNoiseTypeId(), static_cast<std::int32_t>(type));
    noise->SetParameter(NoiseOscillator::GetValueId(), value);
    return noise;
}

// Returns 1 for signals that are equal up to a positive gain and a value near 0 for unrelated
// noise. The means are not subtracted, which suits noise centred on zero. A silent input gives 0 /
// 0, a NaN, and that fails the "less than" checks of the callers. y must be at least as long as x.
double Correlation(const std::vector<float>& x, const std::vector<float>& y)
{
    double xy = 0.0;
    double xx = 0.0;
    double yy = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        // Summed in double, so thousands of small float products add up without losing their low
        // digits.
        xy += static_cast<double>(x[n]) * y[n];
        xx += static_cast<double>(x[n]) * x[n];
        yy += static_cast<double>(y[n]) * y[n];
    }
    return xy / std::sqrt(xx * yy);
}

// ---- Pitch ------------------------------------------------------------------------------------------------

TEST(NoiseOscillatorPitch, Note69GivesTheReferencePitch)
{
    auto* noise = MakeNoise();
    OscillatorHarness harness(noise);
    vyr::VoiceContext& voice = harness.StartVoice(69);
    // The frequency is read after a block has rendered, so it is the one the voice really played
    // with.
    harness.RenderBlock(voice, 128);
    const auto* state = harness.VoiceState<NoiseOscillatorState>(voice);
    ASSERT_NE(state, nullptr);
    for (const NoiseGenerator& generator : state->generators)
    {
        const float hertz = generator.GetFrequency();
        // The allowed error is one float step at 440, which is 2^-15 or about 0.00003 Hz.
        EXPECT_LE(std::abs(hertz - 440.0f), std::nextafter(440.0f, 441.0f) - 440.0f) << hertz;
    }
}

// The expected pitch is reference x 2^((60 + tracking x (note - baseNote) + coarse + pitch +
// keygroup tuning - 69) / 12). With half tracking, note 78 gives 60 + 0.5 x 18 = 69 and so 440 Hz.
// With base note 69, note 69 gives 60, which is middle C at about 261.63 Hz.
TEST(NoiseOscillatorPitch, TuningTrackingAndReferenceMoveTheFrequency)
{
    struct Case
    {
        const char* name;
        int note;
        std::int32_t coarse;
        float pitch;
        float tracking;
        std::int32_t baseNote;
        float keygroupTuning;
        float reference;
        double hertz;
    };
    const double middleC = 440.0 * std::pow(2.0, -9.0 / 12.0);
    const Case cases[] = {
        {"octave below", 57, 0, 0.0f, 1.0f, 60, 0.0f, 440.0f, 220.0},
        {"octave above", 81, 0, 0.0f, 1.0f, 60, 0.0f, 440.0f, 880.0},
        {"coarse tune", 57, 12, 0.0f, 1.0f, 60, 0.0f, 440.0f, 440.0},
        {"pitch parameter", 57, 0, 12.0f, 1.0f, 60, 0.0f, 440.0f, 440.0},
        {"keygroup tuning", 68, 0, 0.0f, 1.0f, 60, 1.0f, 440.0f, 440.0},
        {"no tracking", 90, 0, 0.0f, 0.0f, 60, 0.0f, 440.0f, middleC},
        {"half tracking", 78, 0, 0.0f, 0.5f, 60, 0.0f, 440.0f, 440.0},
        {"base note", 69, 0, 0.0f, 1.0f, 69, 0.0f, 440.0f, middleC},
        {"reference", 69, 0, 0.0f, 1.0f, 60, 0.0f, 442.0f, 442.0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto* noise = MakeNoise();
        OscillatorHarness harness(noise);
        // All the settings are in place before the voice starts, so a case tests the pitch of a
        // new voice and not a change in a sounding one.
        noise->SetParameter(Oscillator::GetCoarseTuneId(), test.coarse);
        noise->SetParameter(Oscillator::GetPitchId(), test.pitch);
        noise->SetParameter(Oscillator::GetNoteTrackingId(), test.tracking);
        noise->SetParameter(Oscillator::GetBaseNoteId(), test.baseNote);
        harness.keygroup.tuning = test.keygroupTuning;
        harness.context.SetReferencePitch(test.reference);
        vyr::VoiceContext& voice = harness.StartVoice(test.note);
        harness.RenderBlock(voice, 32);
        const float hertz = harness.VoiceState<NoiseOscillatorState>(voice)->generators[0].GetFrequency();
        // The tolerance is relative: at 440 Hz it is 0.00044 Hz, about fourteen float steps, which
        // leaves room for rounding in the power function.
        EXPECT_NEAR(hertz, test.hertz, test.hertz * 1e-6);
    }
}

// ---- Channels and stereo ----------------------------------------------------------------------------------

TEST(NoiseOscillatorChannels, StereoGivesTwoIndependentChannelsAtHalfAmplitude)
{
    // The mono run has its own scope, so its harness is gone before the stereo one is built. Both
    // oscillators start from the same seed.
    std::vector<std::vector<float>> mono;
    {
        auto* noise = MakeNoise();
        OscillatorHarness harness(noise);
        EXPECT_EQ(noise->GetNumChannels(), 1);
        mono = harness.Collect(harness.StartVoice(60), 4096);
    }
    auto* noise = MakeNoise();
    OscillatorHarness harness(noise);
    noise->SetParameter(NoiseOscillator::GetStereoId(), true);
    EXPECT_EQ(noise->GetNumChannels(), 2);
    const std::vector<std::vector<float>> stereo = harness.Collect(harness.StartVoice(60), 4096);

    // The left channel must be the mono noise at half level, sample for sample, so turning on
    // stereo must not change which random state the first channel gets. Halving is exact in
    // floats, hence the exact comparison.
    for (std::size_t n = 0; n < 4096; ++n)
        ASSERT_EQ(stereo[0][n], mono[0][n] * 0.5f) << n;
    // For 4096 independent samples the correlation scatters by about 1 / sqrt(4096) = 0.016, so
    // 0.1 is far outside chance.
    EXPECT_LT(std::abs(Correlation(stereo[0], stereo[1])), 0.1);
    const auto [low, high] = std::minmax_element(stereo[1].begin(), stereo[1].end());
    // White noise lies in [-0.5, 0.5), so half of it lies in [-0.25, 0.25). The spread of more
    // than 0.4 rules out a right channel that keeps these bounds only because it is too quiet.
    EXPECT_GE(*low, -0.25f);
    EXPECT_LT(*high, 0.25f);
    EXPECT_GT(*high - *low, 0.4f);
}

// A mono oscillator in a four-channel layout has to sound in the first two channels and leave
// exact zeros in the others.
TEST(NoiseOscillatorChannels, ChannelsPastTheSecondStaySilent)
{
    auto* noise = MakeNoise();
    OscillatorHarness harness(noise, vyr::ChannelLayout::Quad);
    const std::vector<std::vector<float>> out = harness.Collect(harness.StartVoice(60), 1024);
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t c = 0; c < 4; ++c)
    {
        // Sums the squares of the samples. White noise has a mean square of 1/12, so 1024 samples
        // at full level give about 85, well above the limit of 10.
        const float energy = std::inner_product(out[c].begin(), out[c].end(), out[c].begin(), 0.0f);
        if (c < 2)
            EXPECT_GT(energy, 10.0f) << c;
        else
            EXPECT_EQ(energy, 0.0f) << c;
    }
}

TEST(NoiseOscillatorChannels, SwitchingStereoInsideAPreparedKeygroupRebuildsItsVoices)
{
    auto* noise = MakeNoise();
    OscillatorHarness harness(noise);
    // The harness has already prepared the keygroup, so a change of the channel count has to end
    // its voices and refresh it, once each.
    noise->SetParameter(NoiseOscillator::GetStereoId(), true);
    EXPECT_EQ(harness.keygroup.kills, 1);
    EXPECT_EQ(harness.keygroup.refreshes, 1);

    // Outside a keygroup, or before preparation, only the flag changes.
    NoiseOscillator loose;
    loose.SetParameter(NoiseOscillator::GetStereoId(), true);
    EXPECT_TRUE(loose.IsStereo());
    vyr::test::TestKeygroup keygroup;
    auto* unprepared = new NoiseOscillator();
    keygroup.AdoptChild(unprepared);
    // Linked to a keygroup but not prepared: the flag may change, yet no voices may be killed.
    unprepared->SetKeygroup(&keygroup);
    unprepared->SetParameter(NoiseOscillator::GetStereoId(), true);
    EXPECT_EQ(keygroup.kills, 0);
    // Unlinks the oscillator before the local keygroup is destroyed at the end of the test.
    unprepared->SetKeygroup(nullptr);
}

// ---- Voices -----------------------------------------------------------------------------------------------

TEST(NoiseOscillatorVoices, EachVoiceHasItsOwnStateAndItsOwnNoise)
{
    auto* noise = MakeNoise();
    OscillatorHarness harness(noise);
    // Both voices play the same note, so a difference between them can come only from their own
    // random states.
    vyr::VoiceContext& first = harness.StartVoice(60);
    vyr::VoiceContext& second = harness.StartVoice(60);
    ASSERT_NE(harness.VoiceState(first), nullptr);
    ASSERT_NE(harness.VoiceState(second), nullptr);
    EXPECT_NE(harness.VoiceState(first), harness.VoiceState(second));

    const std::vector<float> a = harness.Collect(first, 4096)[0];
    const std::vector<float> b = harness.Collect(second, 4096)[0];
    EXPECT_LT(std::abs(Correlation(a, b)), 0.1);
}

TEST(NoiseOscillatorVoices, EqualSeedsGiveEqualVoices)
{
    std::vector<float> runs[2];
    // Each pass builds a new oscillator and harness, so nothing but the seed and the settings
    // carries over to the second run.
    for (std::vector<float>& run : runs)
    {
        auto* noise = MakeNoise(NoiseType::Pink, 0.4f);
        OscillatorHarness harness(noise);
        run = harness.Collect(harness.StartVoice(64), 2048)[0];
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// Plays 128 frames of White, switches the sounding voice to Brown and plays 128 more. A reset at
// the switch would start Brown from a new state, and the second half would no longer match the
// reference.
TEST(NoiseOscillatorVoices, NoiseTypeChangesInAPlayingVoiceWithoutAReset)
{
    auto* noise = MakeNoise(NoiseType::White);
    OscillatorHarness harness(noise, vyr::ChannelLayout::Mono);
    vyr::VoiceContext& voice = harness.StartVoice(60);
    std::vector<float> played = harness.Collect(voice, 128)[0];
    noise->SetParameterDeferred(NoiseOscillator::GetNoiseTypeId(),
                                static_cast<std::int32_t>(NoiseType::Brown), true);
    const std::vector<float> after = harness.Collect(voice, 128)[0];

    // The same generator rendered by hand: white from the voice's start, then brown from where white left
    // off.
    NoiseGenerator reference;
    reference.Prepare(48000.0f);
    reference.SetType(static_cast<std::int32_t>(NoiseType::White));
    reference.SetValue(0.0f);
    // The reference resets from a source with the oscillator's seed, so the match requires the
    // first voice's first generator to be the first to draw from that seed. The reference is given
    // no frequency, so White and Brown must not depend on it either.
    vyr::RandomSource source(kOscillatorSeed);
    reference.Reset(source);
    std::vector<float> expected(256);
    reference.Render(expected.data(), 128);
    reference.SetType(static_cast<std::int32_t>(NoiseType::Brown));
    reference.Render(expected.data() + 128, 128);

    // Joins both halves so that one comparison covers the samples on each side of the switch too.
    played.insert(played.end(), after.begin(), after.end());
    EXPECT_EQ(played, expected);
    EXPECT_EQ(harness.VoiceState<NoiseOscillatorState>(voice)->noiseType,
              static_cast<std::int32_t>(NoiseType::Brown));
}

TEST(NoiseOscillatorVoices, ValueReachesThePlayingVoicesGenerators)
{
    auto* noise = MakeNoise(NoiseType::SampleAndHold, 0.0f);
    OscillatorHarness harness(noise);
    vyr::VoiceContext& voice = harness.StartVoice(60);
    harness.RenderBlock(voice, 64);
    // Value 0 holds for 0.05 s, which is 0.05 x 48000 = 2400 samples.
    EXPECT_EQ(harness.VoiceState<NoiseOscillatorState>(voice)->generators[0].GetHoldLength(), 2400.0f);
    noise->SetParameterDeferred(NoiseOscillator::GetValueId(), 1.0f, true);
    // The deferred change is read back only after another block, which gives the voice the chance
    // to take it over.
    harness.RenderBlock(voice, 64);
    // Checks all the generators of the voice, although a mono oscillator needs only one, so none
    // is left with the old value.
    for (const NoiseGenerator& generator : harness.VoiceState<NoiseOscillatorState>(voice)->generators)
        EXPECT_EQ(generator.GetHoldLength(), 2.0f);
}

TEST(NoiseOscillatorVoices, AVoiceSoundsTheSameAtEveryBlockSize)
{
    // Blocks of 32 are one sub-block each; in longer ones a voice whose parameters hold renders in one call,
    // and one whose gain comes from a connection's values (which the voice takes as moving, though they hold
    // at one level here) a sub-block at a time. Both must give the samples of the short blocks.
    for (const NoiseType type : {NoiseType::Band, NoiseType::SampleAndHold, NoiseType::Lorenz, NoiseType::Dust})
        for (const bool connectedGain : {false, true})
        {
            std::vector<std::vector<float>> runs;
            // The first size is the baseline for the others. 100 splits into 32 + 32 + 32 + 4, and
            // 1024 is no multiple of it, so short sub-blocks and a short last block occur as well.
            for (const std::uint32_t block : {32u, 128u, 100u, 512u})
            {
                auto* noise = MakeNoise(type, 0.6f);
                OscillatorHarness harness(noise);
                if (connectedGain)
                {
                    // A table with the single level 0.7: the gain stays constant in sound while
                    // the voice still has to treat it as connected.
                    auto* source = new vyr::test::TableSource({0.7f});
                    harness.keygroup.AddControlSignalSource(source);
                    source->Prepare(OscillatorHarness::kMaxBlock, 48000.0f);
                    vyr::test::Connect(harness, Oscillator::GetGainId(), "Envelope");
                }
                const std::vector<std::vector<float>> out = harness.Collect(harness.StartVoice(57), 1024, block);
                runs.push_back(out[0]);
                // Appends the second channel to the first, so the comparison below covers both
                // channels.
                runs.back().insert(runs.back().end(), out[1].begin(), out[1].end());
            }
            for (std::size_t k = 1; k < runs.size(); ++k)
                EXPECT_EQ(runs[k], runs[0]) << static_cast<int>(type) << " " << connectedGain << " " << k;
        }
}

// ---- Parameters and registration --------------------------------------------------------------------------

TEST(NoiseOscillatorParameters, FirstGenericIdsAreTypeValueAndStereo)
{
    NoiseOscillator noise;
    const vyr::GenericParameterIds generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(noise.ResolveParameterId(generic.GetId(0)), NoiseOscillator::GetNoiseTypeId());
    EXPECT_EQ(noise.ResolveParameterId(generic.GetId(1)), NoiseOscillator::GetValueId());
    EXPECT_EQ(noise.ResolveParameterId(generic.GetId(2)), NoiseOscillator::GetStereoId());
    // The fourth generic id has no counterpart in this oscillator and comes back unchanged, as
    // does an id that is not generic at all.
    EXPECT_EQ(noise.ResolveParameterId(generic.GetId(3)), generic.GetId(3));
    EXPECT_EQ(noise.ResolveParameterId(Oscillator::GetPitchId()), Oscillator::GetPitchId());

    // Writing through the generic id has to reach the real parameter, not just resolve to its id.
    noise.SetParameter(generic.GetId(0), std::int32_t{9});
    EXPECT_EQ(noise.GetParameter<std::int32_t>(NoiseOscillator::GetNoiseTypeId()), 9);
}

TEST(NoiseOscillatorParameters, TypeLabelsAndDescriptions)
{
    NoiseOscillator noise;
    const vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    const auto* type = registry.FindInt(NoiseOscillator::GetNoiseTypeId());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->displayName, "Noise Type");
    EXPECT_EQ(type->ValueToText(&noise, 0), "Band");
    EXPECT_EQ(type->ValueToText(&noise, 3), "Static II");
    EXPECT_EQ(type->ValueToText(&noise, 10), "Rossler");
    EXPECT_EQ(type->ValueToText(&noise, 14), "Velvet");
    EXPECT_TRUE(type->IsModulatable());

    const auto* stereo = registry.FindBool(NoiseOscillator::GetStereoId());
    ASSERT_NE(stereo, nullptr);
    EXPECT_TRUE(stereo->IsElementHeld());
    // Stereo takes effect at once and cannot be modulated, in line with a switch that kills and
    // rebuilds the voices of its keygroup.
    EXPECT_TRUE(stereo->HasFlag(vyr::ParameterFlag::immediate));
    EXPECT_FALSE(stereo->IsModulatable());
    EXPECT_EQ(vyr::String(noise.GetDisplayType()), "Noise");
}

// Checks that the factory can make the type by name and that the ten parameters have consecutive
// ids in a fixed order, those of the Oscillator base first.
TEST(NoiseOscillatorParameters, RegistrationFillsTheFactoryAndPinsTheParameterOrder)
{
    vyr::RegisterOscillatorElementTypes();
    std::shared_ptr<vyr::Element> made =
        vyr::ElementFactory::Instance().Create(vyr::String("NoiseOscillator"));
    ASSERT_NE(dynamic_cast<NoiseOscillator*>(made.get()), nullptr);

    // Ids follow registration order: documents and scripts rely on none moving.
    const vyr::ParameterId order[] = {Oscillator::GetCoarseTuneId(),     Oscillator::GetFineTuneId(),
                                      Oscillator::GetGainId(),           Oscillator::GetPitchId(),
                                      Oscillator::GetNoteTrackingId(),   Oscillator::GetBaseNoteId(),
                                      Oscillator::GetDisplayNameId(),    NoiseOscillator::GetValueId(),
                                      NoiseOscillator::GetNoiseTypeId(), NoiseOscillator::GetStereoId()};
    // Runs parallel to the array of ids: a name and an id at the same index belong together.
    const char* names[] = {"CoarseTune", "FineTune",    "Gain",  "Pitch",     "NoteTracking",
                           "BaseNote",   "DisplayName", "Value", "NoiseType", "Stereo"};
    for (std::size_t k = 0; k < std::size(order); ++k)
    {
        // Each id must be the first one plus its index, so a parameter registered in between
        // shifts the rest and fails from that place on.
        EXPECT_EQ(order[k], order[0] + k) << names[k];
        EXPECT_EQ(vyr::ParameterRegistry::Instance().FindEntry(order[k])->name, names[k]);
    }
}

// ---- Real time --------------------------------------------------------------------------------------------

TEST(NoiseOscillatorRealTime, RenderingWarmVoicesAllocatesNothing)
{
    auto* noise = MakeNoise(NoiseType::Band, 0.5f);
    OscillatorHarness harness(noise);
    auto* source = new vyr::test::TableSource({0.2f, 0.9f, 0.4f, 1.0f, 0.1f});
    harness.keygroup.AddControlSignalSource(source);
    source->Prepare(OscillatorHarness::kMaxBlock, 48000.0f);
    // A moving per-sample gain and a moving value: every path of the sub-block loop runs.
    vyr::test::Connect(harness, Oscillator::GetGainId(), "Envelope");
    vyr::test::Connect(harness, NoiseOscillator::GetValueId(), "Shape", 0.5f);
    // Sixteen voices, keys 40 to 55, sound together.
    for (int key = 40; key < 56; ++key)
        harness.StartVoice(key);
    std::vector<float> mix(128, 0.0f);
    // Eight blocks run before counting starts, so allocations made on first use are over by then.
    for (int block = 0; block < 8; ++block)
        harness.RenderAll(128, mix.data());
    {
        // The check covers only this inner scope, so the setup above and the assertions below may
        // allocate.
        vyr::test::ScopedAllocationCheck check;
        for (int block = 0; block < 200; ++block)
            harness.RenderAll(128, mix.data());
    }
    float energy = 0.0f;
    for (const float x : mix)
        energy += x * x;
    // Makes sure the voices were sounding, as a render that did nothing would also allocate
    // nothing.
    EXPECT_GT(energy, 0.0f);
    EXPECT_TRUE(std::isfinite(energy));
}
} // namespace
