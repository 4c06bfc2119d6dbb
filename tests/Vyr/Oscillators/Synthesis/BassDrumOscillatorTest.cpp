// The 8o8 bass drum through the instrument (engine, part, program, layer, keygroup, oscillator): Classic at
// BaseNote against the circuit played by hand, octave wrapping below and above, the Extended notes and their
// wrap, the Play switch restoring Decay and True Trigger, the ten-second end, independent and True-Trigger
// voices, the generic ids, and stored values outside their ranges.
#include "Vyr/Oscillators/InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Oscillators/BassDrumOscillator.h"
#include "SynthesisTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using B = vyr::BassDrumOscillator;
using vyr::String;
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::kBlockSize;
using vyr::test::instrument::kSampleRate;

// An instrument whose only added oscillator is a bass drum. The keygroup is handed the shared
// pointer while `drum` stays a raw view of the same object, so `drum` must not be used after the
// instrument is gone. Tests that compare two notes build two rigs, so that no voice or circuit
// state passes from one note to the other.
struct BassDrumRig
{
    BassDrumRig()
    {
        vyr::test::instrument::RegisterInstrumentTypes();
        auto made = std::make_shared<B>();
        // Taken before the move below, which may leave `made` empty.
        drum = made.get();
        instrument.keygroup->AddOscillator(std::move(made));
    }
    // T is deduced from the argument, so callers spell the stored type out, as in std::int32_t{1}
    // for Play or 0.3f for Decay.
    template <class T>
    void Set(B::Parameter parameter, T value)
    {
        drum->SetParameter(B::GetParameterId(parameter), value);
    }
    // T appears only in the return type, so the caller has to name it: Get<float>, Get<bool>.
    template <class T>
    T Get(B::Parameter parameter) const
    {
        return drum->GetParameter<T>(B::GetParameterId(parameter));
    }
    // Returns only what this note added to the output. The start index is read before the block
    // with the key-down, so sample 0 of the result is the first sample of that block. The result
    // is one block longer than `seconds`, and the key is never released.
    std::vector<float> Play(int key, double seconds)
    {
        const std::size_t start = instrument.Rendered();
        instrument.Block({KeyDown(key)});
        instrument.Run(seconds);
        return std::vector<float>(instrument.out.begin() + static_cast<std::ptrdiff_t>(start), instrument.out.end());
    }

    Instrument instrument;
    B* drum = nullptr;
};

/** The circuit and tone network stepped by hand at the instrument's rate, times `gain`; `octaves` is the pitch
    ratio before the reference pitch's factor (440 x 1/440 in single precision, a hair below 1). */
std::vector<float> HandVoice(float octaves, float d, float gain, std::size_t samples)
{
    vyr::BassDrumCircuit circuit;
    circuit.fs = kSampleRate;
    circuit.r = octaves * 440.0f * 0.0022727272f;
    circuit.d = d;
    circuit.A = 6.0f;
    // Comes after fs, r, d and A are set and before the first Step; from here on the loop changes
    // only t.
    circuit.UpdateMatrices();
    vyr::BassDrumToneStage stage;
    stage.fs = kSampleRate;
    stage.UpdateMatrices();
    std::vector<float> out;
    for (std::size_t n = 0; n < samples; ++n)
    {
        // Time is derived from the sample index instead of being summed up, so no rounding error
        // builds up over thousands of samples.
        circuit.t = static_cast<float>(n) / kSampleRate;
        circuit.Step();
        // Read after Step, so dx and w belong to the current sample. The bracket is computed in
        // float, scaled by 0.35 in double and rounded back to float; another order of these
        // conversions would change the last bits.
        const float u = static_cast<float>(
            0.35 * static_cast<double>(1000000.0f * circuit.fs * circuit.dx(1) / circuit.r + circuit.w(4)));
        // The gain is applied behind the tone stage, so it scales the result without touching the
        // stage's state.
        out.push_back(stage.Step(u) * gain);
    }
    return out;
}

// Compares the length of `expected` only; further played samples are ignored. The largest absolute
// difference is checked once at the end, so a mismatch gives one failure instead of thousands.
void ExpectSameVoice(const std::vector<float>& played, const std::vector<float>& expected)
{
    // Leaves this helper on failure, before the loop could read past the end of `played`; the
    // calling test itself goes on.
    ASSERT_GE(played.size(), expected.size());
    float worst = 0.0f;
    for (std::size_t n = 0; n < expected.size(); ++n)
        worst = std::max(worst, std::abs(played[n] - expected[n]));

    EXPECT_LT(worst, 1e-4f);
}

TEST(BassDrumOscillator, ClassicAtBaseNoteIsTheCircuitAtItsNaturalPitchWithTheNormalGain)
{
    BassDrumRig rig;
    const std::vector<float> played = rig.Play(60, 0.3);
    // Key 60 is 0 semitones from BaseNote, so the pitch ratio is 1. The table gain of 6.48 dB is a
    // factor of 10^(6.48/20), about 2.11.
    ExpectSameVoice(played, HandVoice(1.0f, 0.0074f, std::pow(10.0f, 6.48f / 20.0f), 9600));
    // Shows that the note really sounds, which the comparison alone would not if both sides were
    // nearly silent.
    EXPECT_GT(vyr::test::PeakBetween(played, 0, played.size()), 0.5f);
}

TEST(BassDrumOscillator, ClassicWrapsByOctavesIntoMinusTwelveToTwentyFour)
{
    struct Case
    {
        int key;
        int sameAs;
    };
    // Seen from key 60 the range is keys 48 to 84, both ends included. Key 47 is at -13 and goes
    // up one octave to 59; 85 is at +25 and goes down to 73. Keys 0 and 127 need four octaves
    // each: 0 + 48 = 48 and 127 - 48 = 79. Keys 36 and 96 land exactly on the ends.
    for (const Case c : {Case{47, 59}, Case{85, 73}, Case{36, 48}, Case{96, 84}, Case{0, 48}, Case{127, 79}})
    {
        BassDrumRig rig;
        BassDrumRig other;
        // Exact equality is right here: after wrapping, both keys must give the same pitch and
        // gain, hence the same arithmetic.
        EXPECT_EQ(rig.Play(c.key, 0.1), other.Play(c.sameAs, 0.1)) << c.key;
    }
    // Wrapped to s = -1: a semitone down, with the table's entry 11.
    BassDrumRig rig;
    // Key 47 is -13 semitones, wrapped to -1, so the ratio is 2^(-1/12), about 0.944. The gain of
    // 6.74 dB is a factor of about 2.17.
    ExpectSameVoice(rig.Play(47, 0.2), HandVoice(std::exp2(-1.0f / 12.0f), 0.0074f, std::pow(10.0f, 6.74f / 20.0f), 4800));
}

TEST(BassDrumOscillator, ExtendedPlaysAbsoluteNotesAndWrapsByTwoOctaves)
{
    BassDrumRig rig;
    rig.Set(B::kPlay, std::int32_t{1});
    // Here the ratio is measured from note 31.085 and not from BaseNote: key 31 lies 0.085
    // semitones below it, which gives about 0.995. The decay is the fixed Extended one.
    ExpectSameVoice(rig.Play(31, 0.2), HandVoice(std::exp2((31.0f - 31.085f) / 12.0f), B::kExtendedDecay,
                                                 std::pow(10.0f, 6.21f / 20.0f), 4800));
    // Each key is a multiple of 24 semitones away from 31: 55 - 24, 7 + 24 and 79 - 48.
    for (const int key : {55, 7, 79})
    {
        BassDrumRig wrapped;
        BassDrumRig reference;
        // The loop goes over pointers so that Play is switched on the two rigs themselves and not
        // on copies.
        for (BassDrumRig* r : {&wrapped, &reference})
            r->Set(B::kPlay, std::int32_t{1});
        EXPECT_EQ(wrapped.Play(key, 0.1), reference.Play(31, 0.1)) << key;
    }
}

TEST(BassDrumOscillator, PlaySwitchedToExtendedAndBackRestoresDecayAndTrueTrigger)
{
    BassDrumRig rig;
    // Both values are set while Play is still Classic, because these are the ones that must come
    // back later.
    rig.Set(B::kDecay, 0.3f);
    rig.Set(B::kTrueTrigger, true);
    rig.Set(B::kPlay, std::int32_t{1});
    // Switching Play rewrites other parameters at once, without any rendering: Decay takes the
    // Extended value and True Trigger is cleared.
    EXPECT_NEAR(rig.Get<float>(B::kDecay), 1.0981f, 1e-4f);
    EXPECT_FALSE(rig.Get<bool>(B::kTrueTrigger));
    rig.Set(B::kPlay, std::int32_t{0});
    EXPECT_NEAR(rig.Get<float>(B::kDecay), 0.3f, 1e-5f);
    EXPECT_TRUE(rig.Get<bool>(B::kTrueTrigger));
}

TEST(BassDrumOscillator, AVoiceEndsAfterTenSecondsOfSound)
{
    BassDrumRig rig;
    rig.instrument.Block({KeyDown(60)});
    rig.instrument.Run(9.9);
    // The key stays down, so the voice can only go away because the oscillator ends it. After 9.9
    // s it must still be there; 0.2 s more takes it past ten seconds.
    EXPECT_EQ(rig.instrument.layer->GetVoiceCount(), 1u);
    rig.instrument.Run(0.2);
    EXPECT_EQ(rig.instrument.layer->GetVoiceCount(), 0u);
}

TEST(BassDrumOscillator, VoicesAreIndependentUnlessTrueTriggerCarriesTheCharges)
{
    // The first note alone, the second alone, and both overlapping: without True Trigger the sum.
    const auto overlapping = [](bool trueTrigger, bool first, bool second)
    {
        BassDrumRig rig;
        rig.Set(B::kTrueTrigger, trueTrigger);
        rig.instrument.Block(first ? std::vector<vyr::Event>{KeyDown(60)} : std::vector<vyr::Event>{});
        rig.instrument.Run(0.05);
        rig.instrument.Block(second ? std::vector<vyr::Event>{KeyDown(64)} : std::vector<vyr::Event>{});
        rig.instrument.Run(0.1);
        return rig.instrument.out;
    };
    const std::vector<float> first = overlapping(false, true, false);
    const std::vector<float> second = overlapping(false, false, true);
    const std::vector<float> both = overlapping(false, true, true);
    float worst = 0.0f;
    // Without True Trigger the voices share nothing and are simply summed, so only float rounding
    // may remain.
    for (std::size_t n = 0; n < both.size(); ++n)
        worst = std::max(worst, std::abs(both[n] - (first[n] + second[n])));
    EXPECT_LT(worst, 1e-5f);

    const std::vector<float> carried = overlapping(true, true, true);
    // The reference is the first note with True Trigger on plus the second note played alone from
    // rest. The required difference of 1e-3 is a hundred times the rounding allowed above, so it
    // cannot be mistaken for noise.
    const std::vector<float> carriedFirst = overlapping(true, true, false);
    float differs = 0.0f;
    for (std::size_t n = 0; n < carried.size(); ++n)
        differs = std::max(differs, std::abs(carried[n] - (carriedFirst[n] + second[n])));
    EXPECT_GT(differs, 1e-3f) << "the second voice starts from the first one's charges";
    // The first voice alone sounds the same either way: it starts from rest.
    EXPECT_EQ(carriedFirst, first);
}

TEST(BassDrumOscillator, GenericIdsAndTexts)
{
    B drum;
    const auto& generic = vyr::Element::GetGenericIds();
    // The k-th generic id must lead to the k-th enumerator, so the order of B::Parameter matters
    // and must not be changed freely.
    for (std::uint32_t k = 0; k < B::kParameterCount; ++k)
        EXPECT_EQ(drum.ResolveParameterId(generic.GetId(k)), B::GetParameterId(static_cast<B::Parameter>(k)));
    // Pins one position by name, since the loop above would still pass if the enumerators were
    // reordered.
    EXPECT_EQ(drum.ResolveParameterId(generic.GetId(2)), B::GetParameterId(B::kPulse));
    // An id with no parameter of this oscillator behind it comes back unchanged.
    EXPECT_EQ(drum.ResolveParameterId(generic.GetId(5)), generic.GetId(5));
    EXPECT_EQ(String(drum.GetDisplayType()), "8o8 Bass Drum");
    EXPECT_EQ(drum.GetNumChannels(), 1);
    const auto& registry = vyr::ParameterRegistry::Instance();
    // The names cross over: the parameter registered as "Mode" is shown as "Pulse", while Play is
    // shown as "Mode". A Mode attribute in a stored document therefore sets Pulse.
    const auto* pulse = registry.Find<std::int32_t>(B::GetParameterId(B::kPulse));
    EXPECT_EQ(registry.GetDescription(pulse->id).name, "Mode");
    EXPECT_EQ(pulse->displayName, "Pulse");
    EXPECT_EQ(pulse->ValueToText(&drum, 2).ToStdString(), "Punchy");
    const auto* play = registry.Find<std::int32_t>(B::GetParameterId(B::kPlay));
    EXPECT_EQ(play->displayName, "Mode");
    EXPECT_EQ(play->ValueToText(&drum, 1).ToStdString(), "Extended");
    EXPECT_EQ(registry.GetDescription(B::GetParameterId(B::kTrueTrigger)).displayName, "True Trigger");
    float half = 0.5f;
    // MapToValue works in place: the normalized 0.5 goes in and the Decay value 0.8 comes out of
    // the same variable.
    registry.Find<float>(B::GetParameterId(B::kDecay))->MapToValue(&drum, half);
    EXPECT_NEAR(half, 0.8f, 1e-5f);
    // Position 1.5 lies halfway between the entries 3 and 7, so linear interpolation gives 5.
    // Positions before the first or after the last entry are held at the end values, 1 and 7.
    EXPECT_NEAR(B::ReadTable(std::array<float, 3>{1.0f, 3.0f, 7.0f}.data(), 3, 1.5f), 5.0f, 1e-6f);
    EXPECT_EQ(B::ReadTable(std::array<float, 3>{1.0f, 3.0f, 7.0f}.data(), 3, -4.0f), 1.0f);
    EXPECT_EQ(B::ReadTable(std::array<float, 3>{1.0f, 3.0f, 7.0f}.data(), 3, 9.0f), 7.0f);
}

TEST(BassDrumOscillator, StoredValuesOutsideTheirRangesRenderFiniteWithoutHanging)
{
    // At 1e30 subtracting 12 no longer changes a float, so an octave wrap done by repeated steps
    // would never finish. The large tunings and note trackings cover that, the other attributes
    // cover out-of-range choices and amounts. The member pointer tells the helper which element of
    // the rig to use.
    vyr::test::synthesis::ExpectDocumentsRenderFinite({"<BassDrumOscillator Mode=\"7\" Play=\"5\" Decay=\"-3\" Tone=\"9\"/>",
                               "<BassDrumOscillator Mode=\"-2\" Play=\"-1\" Decay=\"40\" Tone=\"-4\" Legato=\"1\"/>",
                               "<BassDrumOscillator Play=\"1\" Mode=\"2\" NoteTracking=\"1e30\" CoarseTune=\"2000000\"/>",
                               "<BassDrumOscillator NoteTracking=\"-1e30\" Pitch=\"1e9\"/>"},
        &BassDrumRig::drum, 0.1);
}
} // namespace
