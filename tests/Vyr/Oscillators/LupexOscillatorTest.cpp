// The loop-slicing oscillator through the real path (engine, synth, part, program, layer, keygroup): slices
// land on the host tempo's beats without a change of pitch, slice notes, "Playing", the saved form and the
// registration order.
#include "LupexTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <iterator>

namespace
{
using vyr::LupexOscillator;
using vyr::String;
using vyr::test::lupex::LupexOnsets;
using vyr::test::lupex::LupexRig;

// Most tests build a LupexRig, load a generated bar with a sine burst on every beat, render blocks
// and measure the samples gathered in rig.out, where LupexOnsets turns bursts into frame numbers.
// The rest check the parameter registry, the tempo arithmetic or the saved XML without rendering.
// A rig needs its sample loaded before a key goes down, and its tempo or song position set before
// the block that should use it. Parameter ids come from the one set the class hands out, so the
// tests name parameters through this helper rather than by number.
const LupexOscillator::ParameterIds& LupexIds()
{
    return LupexOscillator::GetParameterIds();
}

TEST(LupexOscillator, RegistrationPinsTheParameterOrderAndFillsTheFactory)
{
    // The factory and the registry are shared by the whole process, so the test registers the
    // types itself and does not depend on another test having run first.
    vyr::RegisterOscillatorElementTypes();
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(String("LupexOscillator"));
    // The cast gives null both for an empty result and for an element of another type, so the one
    // assertion below covers both.
    auto* oscillator = dynamic_cast<LupexOscillator*>(made.get());
    ASSERT_NE(oscillator, nullptr);
    EXPECT_EQ(String(oscillator->GetDisplayType()), "Slice");

    // Right after the sample player's; ids follow registration order and must never move.
    const vyr::ParameterId order[] = {
        LupexIds().syncMode,       LupexIds().sliceStart,        LupexIds().tempo,
        LupexIds().tempoMultiplicator, LupexIds().fineTempoMultiplicator, LupexIds().playing,
        LupexIds().autoPlay,       LupexIds().attack,            LupexIds().hold,
        LupexIds().decay,          LupexIds().sustain,           LupexIds().enableEnvelope,
        LupexIds().sliceExtension, LupexIds().extensionTime,     LupexIds().autoSliceExtension};
    // Runs parallel to the id array: entry k must name the parameter at order[k]. Index 6, for
    // example, is AutoPlay in both.
    const char* names[] = {"SyncMode",  "SliceStart", "Tempo",          "TempoMultiplicator",
                           "FineTempoMultiplicator", "Playing", "AutoPlay", "Attack", "Hold", "Decay",
                           "Sustain",   "EnableEnvelope", "SliceExtension", "ExtensionTime", "AutoSliceExtension"};
    // Ties the start of the run to its neighbour. A parameter registered between the two would
    // shift all the ids that follow and fails here first.
    EXPECT_EQ(order[0], vyr::SamplePlayer::GetReverseId() + 1);
    auto& registry = vyr::ParameterRegistry::Instance();
    for (std::size_t k = 0; k < std::size(order); ++k)
    {
        // Ids must be consecutive, so inserting or swapping a parameter shows up under the name of
        // the first one that moved.
        EXPECT_EQ(order[k], order[0] + k) << names[k];
        EXPECT_EQ(registry.FindEntry(order[k])->name, names[k]);
    }
    EXPECT_EQ(registry.FindInt(LupexIds().syncMode)->ValueToText(oscillator, 1), "tempo");
    const auto& generic = vyr::Element::GetGenericIds();
    // Generic indexes follow a numbering of their own, not the registration order: sliceStart is
    // one id after syncMode but has generic index 4, and autoPlay is six ids after it but has
    // index 13. Index 14 maps to no parameter and comes back unchanged.
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(0)), LupexIds().syncMode);
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(4)), LupexIds().sliceStart);
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(13)), LupexIds().autoPlay);
    EXPECT_EQ(oscillator->ResolveParameterId(generic.GetId(14)), generic.GetId(14));
}

TEST(LupexOscillator, SlicesLandOnTheHostTempoWithTheirPitchUnchanged)
{
    // 120 is the loop's own tempo and needs no stretching. At 90 a beat lasts 60 / 90 * 48000 =
    // 32000 frames instead of 24000, so the slices have to move apart.
    for (const float tempo : {120.0f, 90.0f})
    {
        LupexRig s;
        s.LoadBeatBar();
        ASSERT_TRUE(s.oscillator->IsReady());
        EXPECT_FLOAT_EQ(s.oscillator->GetParameter<float>(LupexIds().tempo), 120.0f);
        s.HostTempo(tempo);
        s.rig.Block({vyr::test::instrument::KeyDown(60)});
        // At 90 the sixth onset comes at 5 * 32000 = 160000 frames, about 3.3 s, so 4.5 s is
        // enough for both tempos. The bar has four beats, so onsets 4 and 5 also prove that the
        // loop wraps around in time.
        s.rig.Run(4.5);
        const std::vector<std::size_t> onsets = LupexOnsets(s.rig.out);
        const double beat = 60.0 / tempo * vyr::test::lupex::kLupexRate;
        ASSERT_GE(onsets.size(), 6u) << tempo;
        for (std::size_t k = 0; k < 6; ++k)
        {
            // The key goes down in the first block, so beat k is expected at k * beat with no
            // offset. The tolerance of 48 frames is 1 ms.
            EXPECT_NEAR(static_cast<double>(onsets[k]), k * beat, 48.0) << tempo << " beat " << k;
            // The window starts 1 ms into the burst and spans 15 ms, which keeps it inside the 20
            // ms of sine. Slowing the sample down by plain resampling would give 750 Hz at tempo
            // 90, far outside the 15 Hz allowed.
            const std::optional<double> hertz =
                vyr::test::instrument::MeasureFrequency(s.rig.out, onsets[k] + 48, 720);
            ASSERT_TRUE(hertz.has_value());
            EXPECT_NEAR(*hertz, vyr::test::lupex::kLupexBurstHertz, 15.0) << tempo << " beat " << k;
        }
    }
}

TEST(LupexOscillator, TempoChangesEveryBlockAllocateNothing)
{
    LupexRig s;
    s.LoadBeatBar();
    s.rig.Block({vyr::test::instrument::KeyDown(60), vyr::test::instrument::KeyDown(67)});
    // Both notes are started and run for a while before counting begins, so only the steady state
    // under tempo changes is measured.
    s.rig.Run(0.5);
    // The rig appends its output to this vector. Without the reserve, its growth during the 200
    // blocks would be counted as allocations.
    s.rig.out.reserve(s.rig.out.size() + 200 * vyr::test::instrument::kBlockSize);
    vyr::test::AllocationCounter::Arm();
    for (int block = 0; block < 200; ++block)
    {
        // The tempo climbs from 80 to 119 in steps of one and then drops back to 80, so both small
        // changes and a large jump occur.
        s.rig.engine->SetTempo(80.0f + static_cast<float>(block % 40));
        s.rig.Block();
    }
    vyr::test::AllocationCounter::Disarm();
    // Read after disarming, so that whatever the test framework allocates is not counted.
    EXPECT_EQ(vyr::test::AllocationCounter::Count(), 0u);
    // Guards against passing by silence. The last 48000 frames lie within the 51200 rendered while
    // counting, and even at tempo 80 a beat is only 36000 frames, so a burst must start in them.
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, s.rig.out.size() - 48000), 0.2f);
}

TEST(LupexOscillator, OscillatorsPlayingOneSampleShareItsLoop)
{
    LupexRig s;
    s.LoadBeatBar();
    auto second = std::make_shared<LupexOscillator>(String("Second"));
    s.rig.keygroup->AddOscillator(second);
    // The same path that LoadBeatBar used by default, loaded by a second oscillator of the same
    // keygroup.
    second->LoadSample(vyr::Path(String(s.File("beats.wav").c_str())));
    ASSERT_TRUE(second->IsReady());
    // Compares the identity of the loop, not its contents: two equal copies would fail.
    EXPECT_EQ(second->GetLoop(), s.oscillator->GetLoop());
}

TEST(LupexOscillator, SliceNotesPlayOneSliceOrNothing)
{
    struct SliceNoteCase
    {
        std::int32_t index;
        bool sounds;
    };
    // Three markers cut the bar into four slices, so index 3 exists and index 40 is far past the
    // end.
    for (const SliceNoteCase c : {SliceNoteCase{3, true}, SliceNoteCase{40, false}})
    {
        LupexRig s;
        s.LoadBeatBar();
        vyr::Event note = vyr::test::instrument::KeyDown(60);
        note.note.noteKind = 3;
        note.note.slice = c.index;
        s.rig.Block({note});
        s.rig.Run(2.0);
        const std::vector<std::size_t> onsets = LupexOnsets(s.rig.out);
        EXPECT_EQ(onsets.size(), c.sounds ? 1u : 0u) << c.index;
        // No key up is ever sent. The voice has to end by itself after its slice, and an index
        // without a slice must not leave a silent voice behind.
        EXPECT_EQ(s.rig.layer->GetVoiceCount(), 0u) << c.index;
    }
}

TEST(LupexOscillator, PlayingSendsTheLoopNotes)
{
    LupexRig s;
    s.LoadBeatBar();
    // Following the tempo only: a restarted loop starts from its first slice, not at the song position.
    s.oscillator->SetParameter(LupexIds().syncMode, LupexOscillator::SyncTempo);
    s.oscillator->SetParameter(LupexIds().playing, true);
    EXPECT_TRUE(s.oscillator->IsPlaying());
    s.rig.Run(0.3);
    EXPECT_GT(vyr::test::instrument::Peak(s.rig.out, 0), 0.2f);
    // Twice: the running note stops and a new one starts the loop over.
    s.oscillator->SetParameter(LupexIds().playing, true);
    // Taken before the next block is rendered. The new note can start no earlier than this frame,
    // and the tolerance below is one block.
    const std::size_t restart = s.rig.Rendered();
    s.rig.Run(0.3);
    const std::vector<std::size_t> onsets = LupexOnsets(s.rig.out);
    ASSERT_FALSE(onsets.empty());
    // Uses the last onset because the first note left one at the start of the recording.
    EXPECT_NEAR(static_cast<double>(onsets.back()), static_cast<double>(restart), 256.0);
    s.oscillator->SetParameter(LupexIds().playing, false);
    EXPECT_FALSE(s.oscillator->IsPlaying());
    s.rig.Run(0.2);
    // The 0.2 s before this point lets the stopped note fade out. From here on the output must be
    // exactly zero, not just quiet.
    const std::size_t stopped = s.rig.Rendered();
    s.rig.Run(0.6);
    EXPECT_EQ(vyr::test::instrument::Peak(s.rig.out, stopped), 0.0f);
}

TEST(LupexOscillator, PlayingTempoAndLoopLengthInHostBeats)
{
    LupexOscillator oscillator;
    vyr::LupexOscillatorState state(&oscillator);
    state.tempoMultiplier = 0.5f;
    state.fineTempoMultiplier = 0.1f;
    vyr::RenderContext context;
    context.tempo = 120.0f;
    // The fine multiplier adds a share of the main one: 0.5 * (1 + 0.1) = 0.55, so 66 beats per
    // minute. Simple addition would give 0.6.
    EXPECT_NEAR(oscillator.PlayingTempo(context, state), 0.55f * 120.0f, 1e-4f);
    oscillator.SetParameter(LupexIds().syncMode, LupexOscillator::SyncOff);
    oscillator.SetParameter(LupexIds().tempo, 100.0f);
    // With sync off the oscillator's own tempo of 100 replaces the context's 120, while the
    // multipliers still apply.
    EXPECT_NEAR(oscillator.PlayingTempo(context, state), 55.0f, 1e-4f);

    using vyr::Scoopex::LoopTiming;
    // Lengths are in quarter notes: a bar of 6/8 is 6 * 4 / 8 = 3. In the next case two bars and
    // one beat of 4/4 make 9, and a tempo multiplier of 2 halves that to 4.5.
    EXPECT_DOUBLE_EQ(LupexOscillator::LoopLengthInHostBeats(LoopTiming{1, 0, 6, 8, 0.0f, false}, 1.0f, 0.0f), 3.0);
    EXPECT_DOUBLE_EQ(LupexOscillator::LoopLengthInHostBeats(LoopTiming{2, 1, 4, 4, 0.0f, false}, 2.0f, 0.0f), 4.5);
    // A beat unit of 0 counts as quarter notes instead of dividing by zero.
    EXPECT_DOUBLE_EQ(LupexOscillator::LoopLengthInHostBeats(LoopTiming{1, 0, 4, 0, 0.0f, false}, 1.0f, 0.0f), 4.0);
    EXPECT_EQ(LupexOscillator::LoopLengthInHostBeats(LoopTiming{0, 0, 4, 4, 0.0f, false}, 1.0f, 0.0f), 0.0);
}

TEST(LupexOscillator, PositionLockWithABeatUnitOfZeroOrNoBeatsPlays)
{
    for (const vyr::Scoopex::LoopTiming timing : {vyr::Scoopex::LoopTiming{1, 0, 4, 0, 120.0f, false},
                                                  vyr::Scoopex::LoopTiming{0, 0, 4, 4, 120.0f, false}})
    {
        LupexRig s;
        vyr::Scoopex::SliceSettings settings;
        settings.useSampleSlices = true;
        settings.regionEnd = vyr::test::lupex::kLupexBarFrames;
        std::vector<std::uint8_t> block;
        vyr::Scoopex::Loop::WriteLoopData(settings, timing, {}, block);
        vyr::test::lupex::WriteLupexBeatWav(s.File("odd.wav"), block);
        s.oscillator->LoadSample(vyr::Path(String(s.File("odd.wav").c_str())));
        ASSERT_TRUE(s.oscillator->IsReady());
        // Beyond a bar of four beats, so the song position has to be wrapped into the loop, which
        // is where a length or beat unit of zero could end in a division by zero.
        s.rig.context.beatPosition = 6.5;
        s.rig.Block({vyr::test::instrument::KeyDown(60)});
        s.rig.Run(0.5);
        // Only finite output is required; what such a loop should sound like is left open.
        for (const float value : s.rig.out)
            ASSERT_TRUE(std::isfinite(value));
    }
}

TEST(LupexOscillator, SavedFormKeepsTheHeuristicAndWritesLoopDataOnlyWhenItDiffers)
{
    LupexRig s;
    EXPECT_TRUE(s.oscillator->GetUseSimpleTempoHeuristic());
    s.LoadBeatBar();
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext context;
    s.oscillator->SaveState(&document, context);
    const tinyxml2::XMLElement* saved = document.FirstChildElement();
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->Attribute("UseSimpleTempoHeuristic"), "1");
    for (const char* persistent : {"SyncMode", "Tempo", "AutoPlay", "Attack", "ExtensionTime", "SliceStart"})
        EXPECT_NE(saved->Attribute(persistent), nullptr) << persistent;
    // Playing is a momentary state: saving it would make a loaded program start by itself.
    EXPECT_EQ(saved->Attribute("Playing"), nullptr);
    EXPECT_EQ(saved->FirstChildElement("LoopData"), nullptr) << "the file carries this loop already";

    // Changes the loop away from what the file carries, which is what makes the next save write a
    // LoopData child.
    s.oscillator->SetParameter(LupexIds().attack, 5.0f);
    tinyxml2::XMLDocument changed;
    s.oscillator->SaveState(&changed, context);
    const tinyxml2::XMLElement* node = changed.FirstChildElement();
    ASSERT_NE(node->FirstChildElement("LoopData"), nullptr);

    // Another oscillator loads the program: its own loop takes the attack; without the attribute the
    // heuristic is off.
    tinyxml2::XMLElement* editable = changed.FirstChildElement();
    editable->DeleteAttribute("UseSimpleTempoHeuristic");
    LupexRig other;
    vyr::ElementLoadContext load;
    ASSERT_TRUE(other.oscillator->LoadState(editable, load, vyr::DocumentFormat::current));
    EXPECT_FALSE(other.oscillator->GetUseSimpleTempoHeuristic());
    ASSERT_TRUE(other.oscillator->IsReady());
    // The parameter counts in milliseconds and the loop in seconds, so 5 becomes 0.005.
    EXPECT_FLOAT_EQ(other.oscillator->GetLoop()->playback.attack, 0.005f);
    EXPECT_FLOAT_EQ(other.oscillator->GetParameter<float>(LupexIds().attack), 5.0f);
    // Once the loop has taken the saved data, its text is no longer kept.
    EXPECT_TRUE(other.oscillator->GetLoopDataText().IsEmpty());
}

TEST(LupexOscillator, BadLoopDataIsIgnoredAndAMissingSampleIsReported)
{
    LupexRig s;
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("LupexOscillator");
    document.InsertEndChild(node);
    tinyxml2::XMLElement* data = document.NewElement("LoopData");
    data->InsertEndChild(document.NewText("WUNsAQIAAAD/////"));
    node->InsertEndChild(data);
    // The file is written without a loop chunk, so the unusable text in the document is the only
    // loop data on offer. Loading must still succeed and leave the oscillator ready to play.
    vyr::test::lupex::WriteLupexBeatWav(s.File("plain.wav"), {});
    node->SetAttribute("SamplePath", s.File("plain.wav").c_str());
    vyr::ElementLoadContext load;
    EXPECT_TRUE(s.oscillator->LoadState(node, load, vyr::DocumentFormat::current));
    EXPECT_TRUE(s.oscillator->IsReady());

    // Stands outside any program. A failed load shows as not ready plus a kept error, not as an
    // exception.
    LupexOscillator lonely;
    lonely.LoadSample(vyr::Path(String(s.File("missing.wav").c_str())));
    EXPECT_FALSE(lonely.IsReady());
    EXPECT_GT(lonely.GetKeptErrorCount(), 0u);
}
} // namespace
