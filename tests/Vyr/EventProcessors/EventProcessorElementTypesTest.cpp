// The event-processor library registers its element types once, and parameter ids follow the fixed
// registration order: the groove's three, then the arpeggiator's in the order of its table, the step
// parameters by kind and step number, then the MIDI player's, the MIDI output's and the song manager's.
#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/EventProcessors/Groove.h"
#include "Vyr/EventProcessors/MidiOut.h"
#include "Vyr/EventProcessors/MidiPlayer.h"
#include "Vyr/EventProcessors/SequenceableManager.h"
#include "Vyr/EventProcessors/SequencerBase.h"
#include "Vyr/EventProcessors/SequencerTrack.h"
#include "Vyr/EventProcessors/StepSequencer.h"
#include "Vyr/EventProcessors/TrackPlayer.h"

#include <gtest/gtest.h>

namespace
{
// Checks the outcome of registration from two sides: the ids handed out to parameters, and the
// elements the factory makes from type names. The first test lines up the ids in their expected
// order and requires each to be one above its predecessor, so a parameter added, removed or moved
// in between shows up as a gap or a changed count. The second creates elements by name and checks
// their class, kind, names and some initial values. Both call RegisterArpeggiatorUnits first; its
// static guard runs the registration once per process, so either test can run alone or after the
// other.
TEST(EventProcessorElementTypesTest, ParameterIdsFollowTheRegistrationOrder)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    const auto& arp = vyr::Arpeggiator::GetParameterIds();
    std::vector<vyr::ParameterId> sequence = {vyr::Groove::GetPositionDepthId(),
                                              vyr::Groove::GetVelocityDepthId(),
                                              vyr::Groove::GetGroovePathId(),
                                              arp.mode,
                                              arp.triggerMode,
                                              arp.octaveMode,
                                              arp.octave,
                                              arp.numStrike,
                                              arp.repeatBottomNote,
                                              arp.repeatTopNote,
                                              arp.resolution,
                                              arp.stepLength,
                                              arp.velocityBlend,
                                              arp.grooveAmount,
                                              arp.hold,
                                              arp.record,
                                              arp.recordIndex,
                                              arp.numSteps};
    // Each family goes in whole before the next: the state ids of all steps, then all sizes, and
    // so on. Ids handed out step by step across the families would break the run of consecutive
    // numbers.
    for (const auto* family : {&arp.stepState, &arp.stepSize, &arp.stepLevel, &arp.stepOffset, &arp.stepCC})
        sequence.insert(sequence.end(), family->begin(), family->end());
    sequence.push_back(arp.stepCCId);
    const auto& sequencer = vyr::SequencerBase::GetParameterIds();
    // The track player's two depths directly follow the sequencer's ten ids, so they belong to the
    // same unbroken run.
    sequence.insert(sequence.end(),
                    {sequencer.overdub, sequencer.record, sequencer.midiInput, sequencer.midiChannel,
                     sequencer.groovePath, sequencer.groovePositionDepth, sequencer.grooveVelocityDepth,
                     sequencer.sequenceableManagerPath, sequencer.resolution, sequencer.quantize,
                     vyr::stepseq::TrackPlayer::GetPositionDepthId(),
                     vyr::stepseq::TrackPlayer::GetVelocityDepthId()});
    const auto& player = vyr::MidiPlayer::GetParameterIds();
    sequence.insert(sequence.end(),
                    {player.sequenceName, player.baseNote, player.loop, player.transpose, player.autoPlay});
    sequence.insert(sequence.end(), player.channelBypass.begin(), player.channelBypass.end());
    sequence.push_back(vyr::MidiOut::GetMidiChannelId());
    const auto& manager = vyr::SequenceableManager::GetParameterIds();
    sequence.insert(sequence.end(), {manager.mode, manager.triggerMode, manager.latch, manager.syncMode});
    // The terms follow the blocks above; 640 is five families of 128 steps, and the total is 697.
    // The count is needed beside the neighbour check, because a family that grew would still have
    // consecutive ids.
    ASSERT_EQ(sequence.size(), 3u + 15u + 640u + 1u + 10u + 2u + 5u + 16u + 1u + 4u);
    // Only differences are compared, so the first id may have any value. A duplicate gives 0 and a
    // skipped id 2, and the message names the position before the break.
    for (std::size_t k = 0; k + 1 < sequence.size(); ++k)
        EXPECT_EQ(sequence[k + 1] - sequence[k], 1u) << "after position " << k;
}

TEST(EventProcessorElementTypesTest, FactoryMakesEveryType)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    vyr::ElementFactory& factory = vyr::ElementFactory::Instance();
    const auto arpeggiator = factory.Create(vyr::String("Arpeggiator"));
    // A fatal check, since the lines after it use the created element.
    ASSERT_NE(arpeggiator, nullptr);
    EXPECT_NE(dynamic_cast<vyr::Arpeggiator*>(arpeggiator.get()), nullptr);
    EXPECT_EQ(factory.FindType(vyr::String("Arpeggiator"))->GetKind(), vyr::ElementKind::EventProcessor);
    for (const char* type : {"MidiPlayer", "MicroTuner", "MidiOut"})
    {
        const auto made = factory.Create(vyr::String(type));
        // dynamic_cast of a null pointer yields null, so this one check covers both a failed
        // Create and an element of the wrong class.
        ASSERT_NE(dynamic_cast<vyr::EventProcessor*>(made.get()), nullptr) << type;
        EXPECT_EQ(factory.FindType(vyr::String(type))->GetKind(), vyr::ElementKind::EventProcessor) << type;
    }
    // The temporary that owns the element lives until the end of the full expression, so the
    // pointer is still valid when it is compared.
    EXPECT_NE(dynamic_cast<vyr::MidiOut*>(factory.Create(vyr::String("MidiOut")).get()), nullptr);
    const auto groove = factory.Create(vyr::String("Groove"));
    ASSERT_NE(groove, nullptr);
    EXPECT_EQ(groove->GetName().Get(), vyr::String("Groove"));
    const auto sequencer = factory.Create(vyr::String("StepSequencer"));
    ASSERT_NE(sequencer, nullptr);
    EXPECT_EQ(sequencer->GetTypeName().Get(), vyr::String("StepSequencer"));
    const auto track = factory.Create(vyr::String("SequencerTrack"));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetTypeName().Get(), vyr::String("SequencerTrack"));
    // A fresh track knows its type name but has a null name, unlike the groove above, which is
    // named after its type.
    EXPECT_TRUE(track->GetName().Get().IsNull());
    // The factory returns the base type, so the cast is needed to reach the track's own method.
    // The 16 sequenceables are there from creation; nothing has been added here.
    EXPECT_EQ(static_cast<vyr::SequencerTrack*>(track.get())->GetNumSequenceables(), 16u);
    const auto manager = factory.Create(vyr::String("SequenceableManager"));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetTypeName().Get(), vyr::String("SequenceableManager"));
    // No value has been set, so these are the defaults of a new manager: mode 0 and latch on.
    EXPECT_EQ(manager->GetIntParameter(vyr::SequenceableManager::GetParameterIds().mode, nullptr), 0);
    EXPECT_TRUE(manager->GetBoolParameter(vyr::SequenceableManager::GetParameterIds().latch, nullptr));
}
} // namespace
