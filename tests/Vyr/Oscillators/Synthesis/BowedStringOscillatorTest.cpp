// The bowed string as an element and through the instrument: constructed values against the registered
// defaults, the string rows, the "Tension" texts, the frequency at BaseNote, velocity scaling, the constant
// and per-sample loops agreeing, both channels of a stereo bus, silence above the mode limit, the tempo-sync
// conversions and stroke lengths, a held note that does not rebuild its modes, a host tempo of 0, and stored
// values outside their ranges.
#include "Vyr/Oscillators/InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Oscillators/BowedStringOscillatorModal.h"
#include "SynthesisTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using Bowed = vyr::BowedStringOscillatorModal;
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::kSampleRate;

// Registers the types before asking for the id, so tests that construct a bare Bowed without a rig
// can use it too. It is called many times in one run, so registration has to tolerate repetition.
vyr::ParameterId BowedId(Bowed::Parameter parameter)
{
    vyr::RegisterOscillatorElementTypes();
    return Bowed::GetParameterId(parameter);
}

// An instrument whose only added oscillator is a bowed string. As the keygroup is handed the
// shared pointer, `bowed` is a plain view that must not be used after the instrument is gone.
struct BowedRig
{
    BowedRig()
    {
        vyr::test::instrument::RegisterInstrumentTypes();
        auto made = std::make_shared<Bowed>();
        bowed = made.get();
        // A fixed seed gives each rig the same random sequence, which tests comparing two rigs
        // sample for sample depend on.
        bowed->SetRandomSeed(5);
        instrument.keygroup->AddOscillator(std::move(made));
    }
    template <class T>
    void Set(Bowed::Parameter parameter, T value)
    {
        bowed->SetParameter(Bowed::GetParameterId(parameter), value);
    }
    // Returns the index in instrument.out at which the note's first block begins, not the samples
    // themselves. The key is not released, so the voice is still held when the caller looks at its
    // state.
    std::size_t Play(int key, double seconds, int velocity = 100)
    {
        const std::size_t start = instrument.Rendered();
        instrument.Block({KeyDown(key, 0, velocity)});
        instrument.Run(seconds);
        return start;
    }
    /** The first sounding voice's state. */
    vyr::BowedStringOscillatorModalState* VoiceState() const
    {
        // Takes the first voice that has a state for this element. The cast relies on that state
        // having been made for a Bowed. The result is null when no voice sounds, and it belongs to
        // the voice, so it must not be kept beyond the voice's life.
        for (const auto& node : instrument.layer->GetVoices().InOrder())
            if (vyr::ElementState* state = node.voice->FindElementState(*bowed))
                return static_cast<vyr::BowedStringOscillatorModalState*>(state);
        return nullptr;
    }

    Instrument instrument;
    Bowed* bowed = nullptr;
};

TEST(BowedStringOscillator, ConstructedValuesAndRegisteredDefaults)
{
    vyr::RegisterOscillatorElementTypes();
    // Made by its registered name, so the cast below also proves that the name leads to this
    // class.
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(vyr::String("BowedStringOscillatorModal"));
    auto* bowed = dynamic_cast<Bowed*>(made.get());
    ASSERT_NE(bowed, nullptr);
    EXPECT_EQ(vyr::String(bowed->GetDisplayType()), "Bowed String");
    EXPECT_EQ(bowed->GetNumChannels(), 1);
    // One parameter with its value straight after construction and its value after loading a
    // document that does not mention it.
    struct Case
    {
        Bowed::Parameter parameter;
        float constructed;
        float loaded;
    };
    // The two sets of defaults differ and must be kept apart: VelToForce is 0.5 when constructed
    // but 0 when loaded. BowForce, with 0.7 in both, is the case where they agree.
    const Case cases[] = {{Bowed::kVelToForce, 0.5f, 0.0f},
                          {Bowed::kDynamicFriction, 0.375f, 0.35f},
                          {Bowed::kInharmonicity, 0.0f, 0.1f},
                          {Bowed::kStrokeDuration, 0.3f, 0.2f},
                          {Bowed::kBowForce, 0.7f, 0.7f}};
    tinyxml2::XMLDocument document;
    // Only a name is stored, so each parameter in the table falls back to its registered default.
    document.Parse("<BowedStringOscillatorModal Name=\"B\"/>");
    Bowed loaded;
    ASSERT_TRUE(loaded.LoadState(document.RootElement(), vyr::ElementLoadContext(), vyr::DocumentFormat::current));
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(bowed->GetParameter<float>(BowedId(c.parameter)), c.constructed) << c.parameter;
        EXPECT_FLOAT_EQ(loaded.GetParameter<float>(BowedId(c.parameter)), c.loaded) << c.parameter;
    }
    // Generic positions: Decay fourth, Instrument and StringNumber last.
    const auto& generic = vyr::Element::GetGenericIds();
    // Positions count from 0, so index 3 is the fourth parameter and 23 the last. Index 24 has
    // nothing behind it and comes back unchanged.
    EXPECT_EQ(bowed->ResolveParameterId(generic.GetId(3)), BowedId(Bowed::kDecay));
    EXPECT_EQ(bowed->ResolveParameterId(generic.GetId(22)), BowedId(Bowed::kInstrument));
    EXPECT_EQ(bowed->ResolveParameterId(generic.GetId(23)), BowedId(Bowed::kStringNumber));
    EXPECT_EQ(bowed->ResolveParameterId(generic.GetId(24)), generic.GetId(24));
    const auto& registry = vyr::ParameterRegistry::Instance();
    // The element is passed along with the value because a text may depend on its other
    // parameters, as the tension text does.
    EXPECT_EQ(registry.Find<float>(BowedId(Bowed::kBowForce))->ValueToText(bowed, 0.7f).ToStdString(), "0.70 N");
    EXPECT_EQ(registry.Find<float>(BowedId(Bowed::kBowVelocity))->ValueToText(bowed, 0.25f).ToStdString(), "0.25 m/s");
    EXPECT_EQ(registry.Find<std::int32_t>(BowedId(Bowed::kPlayingMode))->ValueToText(bowed, 4).ToStdString(), "Tremolo");
    EXPECT_EQ(registry.Find<std::int32_t>(BowedId(Bowed::kInstrument))->ValueToText(bowed, 1).ToStdString(), "Viola");
    EXPECT_EQ(registry.Find<std::int32_t>(BowedId(Bowed::kStringNumber))->ValueToText(bowed, 3).ToStdString(), "Lowest");
}

TEST(BowedStringOscillator, StringRowsAndTensionTexts)
{
    // The first index is the instrument and the second the string. Exact comparison works because
    // the table should hold these very literals.
    const vyr::BowedStringData& heaviest = vyr::BowedStringTable::Row(2, 0);
    EXPECT_EQ(heaviest.density, 0.0212);
    EXPECT_EQ(heaviest.radius, 0.00072);
    EXPECT_EQ(heaviest.tension, 172.74);
    EXPECT_EQ(heaviest.youngsModulus, 2.24e10);
    const vyr::BowedStringData& lightest = vyr::BowedStringTable::Row(2, 3);
    EXPECT_EQ(lightest.density, 0.00166);
    EXPECT_EQ(lightest.tension, 153.0);
    // Out of the table: held at its edges.
    EXPECT_EQ(&vyr::BowedStringTable::Row(7, -4), &vyr::BowedStringTable::Row(2, 0));
    // Comparing addresses shows that both calls reach the same entry, not just equal numbers: -1
    // is held at instrument 0 and 9 at string 3.
    EXPECT_EQ(&vyr::BowedStringTable::Row(-1, 9), &vyr::BowedStringTable::Row(0, 3));

    Bowed bowed;
    const auto* tension = vyr::ParameterRegistry::Instance().Find<float>(BowedId(Bowed::kTensionMult));
    // The newton figure is the multiplier times the tension of the selected string, so it changes
    // with Instrument although TensionMult itself does not.
    EXPECT_EQ(tension->ValueToText(&bowed, 1.0f).ToStdString(), "x 1.00 (102.6 N)");
    bowed.SetParameter(BowedId(Bowed::kInstrument), std::int32_t{0});
    // The base tension is now about 57.1 N: times 1.5 gives 85.7 and times 0.5 gives 28.6.
    EXPECT_EQ(tension->ValueToText(&bowed, 1.5f).ToStdString(), "x 1.50 (85.7 N)");
    EXPECT_EQ(tension->ValueToText(&bowed, 0.5f).ToStdString(), "x 0.50 (28.6 N)");
    bowed.SetParameter(BowedId(Bowed::kStringNumber), std::int32_t{2});
    EXPECT_EQ(tension->ValueToText(&bowed, 1.5f).ToStdString(), "x 1.50 (85.7 N)");
}

TEST(BowedStringOscillator, FrequencyAtBaseNoteAndVelocityScaling)
{
    BowedRig rig;
    // Full velocity scaling, so velocity 127 must leave the default force of 0.7 whole.
    rig.Set(Bowed::kVelToForce, 1.0f);
    rig.Play(60, 0.01, 127);
    const auto* state = rig.VoiceState();
    ASSERT_NE(state, nullptr);
    // Key 60 is middle C, 261.6256 Hz. The factor is the largest float below 1, and the tolerance
    // is far wider than its effect.
    EXPECT_NEAR(state->frequency, 261.6256f * 0.99999994f, 1e-3f);
    EXPECT_NEAR(state->ScaledForce(), 0.7, 1e-6);

    BowedRig silent;
    silent.Set(Bowed::kVelToForce, 1.0f);
    silent.Play(60, 0.01, 1);
    // Force follows velocity / 127, so velocity 1 leaves 0.7 / 127, about 0.0055.
    EXPECT_NEAR(silent.VoiceState()->ScaledForce(), 0.7 / 127.0, 1e-6);

    BowedRig ignoring;
    // With VelToForce at 0 the softest note must get the same full force as the loudest.
    ignoring.Set(Bowed::kVelToForce, 0.0f);
    ignoring.Play(60, 0.01, 1);
    EXPECT_NEAR(ignoring.VoiceState()->ScaledForce(), 0.7, 1e-6);
}

TEST(BowedStringOscillator, ConstantLoopAndPerSampleLoopAgree)
{
    // An unknown playing mode runs the per-sample loop with factors of 1: the constant loop's numbers.
    BowedRig constant;
    BowedRig perSample;
    perSample.Set(Bowed::kPlayingMode, std::int32_t{9});
    constant.Play(55, 0.2);
    perSample.Play(55, 0.2);
    // Equality to the last bit, which holds only while both loops do the same arithmetic in the
    // same order and both rigs share their seed.
    EXPECT_EQ(constant.instrument.out, perSample.instrument.out);
    // Rules out that the two outputs agree merely because both are silent.
    EXPECT_GT(vyr::test::PeakBetween(constant.instrument.out, 0, constant.instrument.out.size()), 1e-3f);
}

TEST(BowedStringOscillator, StereoBusGetsTheSameSignalOnBothChannels)
{
    BowedRig rig;
    // At 0 the pan treats both sides alike, so a difference between the channels would have to
    // come from the oscillator.
    rig.instrument.keygroup->SetParameter(vyr::Keygroup::GetPanId(), 0.0f);
    rig.Play(60, 0.1);
    float loudest = 0.0f;
    // LastBlock takes the channel first and then the sample; only the final block of the note is
    // compared.
    for (std::uint32_t n = 0; n < vyr::test::instrument::kBlockSize; ++n)
    {
        EXPECT_EQ(rig.instrument.LastBlock(0, n), rig.instrument.LastBlock(1, n)) << n;
        loudest = std::max(loudest, std::abs(rig.instrument.LastBlock(0, n)));
    }
    EXPECT_GT(loudest, 1e-4f);
}

TEST(BowedStringOscillator, NoteAtOrAboveTheModeLimitIsSilent)
{
    BowedRig rig;
    // Key 127 raised by 48 semitones is about 200 kHz, so not even the lowest mode fits.
    rig.bowed->SetCoarseTune(48);
    const std::size_t start = rig.Play(127, 0.05);
    EXPECT_EQ(vyr::test::PeakBetween(rig.instrument.out, start, rig.instrument.out.size()), 0.0f);
    // The voice still exists although it is silent: its bank is simply empty, and the peak above
    // is exactly 0.
    EXPECT_EQ(rig.VoiceState()->bank.modeCount, 0);
}

TEST(BowedStringOscillator, SyncToHostConvertsTheStrokeAtTheLastTempo)
{
    Bowed bowed;
    const vyr::ParameterId sync = vyr::ProcessingElement::GetSyncToHostId();
    // Both values are set while sync is off, as seconds and hertz, so that switching it on has
    // something to convert.
    bowed.SetParameter(BowedId(Bowed::kStrokeDuration), 0.2f);
    bowed.SetParameter(BowedId(Bowed::kStrokeFreq), 2.0f);
    bowed.SetParameter(sync, true);
    // The expected values follow from 120 beats per minute: 0.2 s x 120 / 60 = 0.4 beats, and 2 Hz
    // x 60 / 120 = 1 stroke per beat.
    EXPECT_NEAR(bowed.GetParameter<float>(BowedId(Bowed::kStrokeDuration)), 0.4f, 1e-6f);
    EXPECT_NEAR(bowed.GetParameter<float>(BowedId(Bowed::kStrokeFreq)), 1.0f, 1e-6f);
    // Switching off applies the inverse at the same tempo, so the values return to where they
    // began, apart from rounding.
    bowed.SetParameter(sync, false);
    EXPECT_NEAR(bowed.GetParameter<float>(BowedId(Bowed::kStrokeDuration)), 0.2f, 1e-6f);
    EXPECT_NEAR(bowed.GetParameter<float>(BowedId(Bowed::kStrokeFreq)), 2.0f, 1e-6f);

    // A stroke of 0.5 beats: 0.5 s at 60 bpm, 0.25 s at 120.
    for (const double tempo : {60.0, 120.0})
    {
        BowedRig rig;
        rig.Set(Bowed::kPlayingMode, std::int32_t{2});
        // Sync goes on before the duration is set, so the 0.5 is taken as beats. In the other
        // order it would be converted as seconds.
        rig.bowed->SetParameter(sync, true);
        rig.Set(Bowed::kStrokeDuration, 0.5f);
        rig.instrument.engine->SetTempo(static_cast<float>(tempo));
        rig.Play(60, 0.01);
        // Half a beat lasts 30 / tempo seconds; multiplied by the sample rate this is the stroke
        // length, allowed to be off by one sample.
        EXPECT_NEAR(rig.VoiceState()->generator.martele.strokeSamples, kSampleRate * 30.0 / tempo, 1.0) << tempo;
    }
}

TEST(BowedStringOscillator, HostTempoOfZeroKeepsTheLastValidTempo)
{
    {
        Bowed bowed;
        // TakeTempo returns the tempo to use and remembers valid ones. Before any valid tempo a 0
        // yields the start tempo; after 90 was taken, a negative value or NaN yields 90 again.
        EXPECT_EQ(bowed.TakeTempo(0.0), Bowed::kStartTempo);
        EXPECT_EQ(bowed.TakeTempo(90.0), 90.0);
        EXPECT_EQ(bowed.TakeTempo(-3.0), 90.0);
        EXPECT_EQ(bowed.TakeTempo(std::nan("")), 90.0);
    }
    // A render whose context carries a tempo of 0 (the engine and the host transport refuse one, but the
    // voice must not rely on it): modes 2 and 3 would take cos(0 x -inf) into the string.
    for (const std::int32_t mode : {2, 3, 1})
    {
        BowedRig rig;
        rig.Set(Bowed::kPlayingMode, mode);
        rig.bowed->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
        // A normal block starts the voice, so a state exists that Render can be called on directly
        // below.
        rig.instrument.Block({KeyDown(60)});
        auto* state = rig.VoiceState();
        ASSERT_NE(state, nullptr);
        // Written straight into the context, past the engine's own setter, so that the 0 really
        // reaches the oscillator.
        rig.instrument.context.tempo = 0.0f;
        std::vector<float> out(32, 0.0f);
        float* channels[] = {out.data()};
        // 300 blocks of 32 samples make 9600 samples, each of which must be finite.
        for (int block = 0; block < 300; ++block)
        {
            rig.bowed->Render(rig.instrument.context, *state, 32, channels);
            for (const float x : out)
                ASSERT_TRUE(std::isfinite(x)) << "mode " << mode << ", block " << block;
        }
        // The zero tempo must not have been stored as the last valid one, because the conversion
        // below uses it.
        EXPECT_EQ(rig.bowed->GetLastTempo(), Bowed::kStartTempo);
        // Switching back divides by the last valid tempo, never by 0.
        rig.bowed->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
        EXPECT_TRUE(std::isfinite(rig.bowed->GetParameter<float>(BowedId(Bowed::kStrokeDuration))));
    }
}

TEST(BowedStringOscillator, AHeldNoteWithUnchangedInputsDoesNotRebuildItsModes)
{
    BowedRig rig;
    rig.Play(48, 0.05);
    // A count of how often the bank's modes were computed. It is read after the note has started,
    // so the initial design is already included.
    const std::uint32_t designs = rig.VoiceState()->bank.designs;
    rig.instrument.Run(0.2);
    EXPECT_EQ(rig.VoiceState()->bank.designs, designs);
    // The change is deferred, so rendering has to run before it shows. It must then cost exactly
    // one new design, not one for each block that follows.
    rig.bowed->SetParameterDeferred(BowedId(Bowed::kTensionMult), 1.2f, true);
    rig.instrument.Run(0.02);
    EXPECT_EQ(rig.VoiceState()->bank.designs, designs + 1);
}

TEST(BowedStringOscillator, HeapAndVoiceStatesKeepTheModeArraysOnCacheLines)
{
    BowedRig rig;
    rig.Play(48, 0.01);
    // A cache line is taken as 64 bytes, so the address of the array's first element must be a
    // multiple of 64.
    const auto onLine = [](const float* array) { return reinterpret_cast<std::uintptr_t>(array) % 64 == 0; };
    // The prototype is held by the element while the other state belongs to a voice. The two are
    // stored separately, so the alignment has to be proved for each of them.
    const auto* prototype = static_cast<const vyr::BowedStringOscillatorModalState*>(rig.bowed->GetPrototypeState());
    ASSERT_NE(rig.VoiceState(), nullptr);
    const vyr::ModalResonatorBank* voiceBank = &rig.VoiceState()->bank;
    for (const vyr::ModalResonatorBank* bank : {&prototype->bank, voiceBank})
    {
        EXPECT_TRUE(onLine(bank->r11));
        EXPECT_TRUE(onLine(bank->x1Free));
        EXPECT_TRUE(onLine(bank->bridgeWeight));
    }
}

TEST(BowedStringOscillator, StoredValuesOutsideTheirRangesRenderFinite)
{
    // The choices go beyond both ends of their lists, and zero stroke rate, length and pulse width
    // try the places where a division could yield infinity. Modes 1, 2, 7 and 8 each get extreme
    // values for settings such as slopes, damping and bow position. The helper reaches the
    // oscillator through the member pointer.
    vyr::test::synthesis::ExpectDocumentsRenderFinite({
        "<BowedStringOscillatorModal Instrument=\"7\" StringNumber=\"-3\" PlayingMode=\"12\"/>",
        "<BowedStringOscillatorModal Instrument=\"-1\" StringNumber=\"9\" PlayingMode=\"-4\" Decay=\"-5\" TensionMult=\"-1\"/>",
        "<BowedStringOscillatorModal PlayingMode=\"1\" StrokePulseWidth=\"0\" StrokeFreq=\"0\" StrokeDuration=\"0\"/>",
        "<BowedStringOscillatorModal PlayingMode=\"2\" StrokeAttackSlope=\"5\" StrokeReleaseSlope=\"-3\" BowPosition=\"3\"/>",
        "<BowedStringOscillatorModal PlayingMode=\"7\" BouncingDamp=\"-2\" Absorbtion=\"40\" AirAbsorbtion=\"-40\"/>",
        "<BowedStringOscillatorModal PlayingMode=\"8\" ManualBowPosition=\"1e9\" DynamicFriction=\"-3\" Inharmonicity=\"50\"/>"},
        &BowedRig::bowed, 0.1);
}
} // namespace
