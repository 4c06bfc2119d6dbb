// The event-processor library registers its element types once, and parameter ids follow the fixed
// registration order: the groove's three, then the arpeggiator's in the order of its table, the step
// parameters by kind and step number, then the MIDI player's.
#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/EventProcessors/Groove.h"
#include "Vyr/EventProcessors/MidiPlayer.h"

#include <gtest/gtest.h>

namespace
{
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
    for (const auto* family : {&arp.stepState, &arp.stepSize, &arp.stepLevel, &arp.stepOffset, &arp.stepCC})
        sequence.insert(sequence.end(), family->begin(), family->end());
    sequence.push_back(arp.stepCCId);
    const auto& player = vyr::MidiPlayer::GetParameterIds();
    sequence.insert(sequence.end(),
                    {player.sequenceName, player.baseNote, player.loop, player.transpose, player.autoPlay});
    sequence.insert(sequence.end(), player.channelBypass.begin(), player.channelBypass.end());
    ASSERT_EQ(sequence.size(), 3u + 15u + 640u + 1u + 5u + 16u);
    for (std::size_t k = 0; k + 1 < sequence.size(); ++k)
        EXPECT_EQ(sequence[k + 1] - sequence[k], 1u) << "after position " << k;
}

TEST(EventProcessorElementTypesTest, FactoryMakesBothTypes)
{
    vyr::test::arp::RegisterArpeggiatorUnits();
    vyr::ElementFactory& factory = vyr::ElementFactory::Instance();
    const auto arpeggiator = factory.Create(vyr::String("Arpeggiator"));
    ASSERT_NE(arpeggiator, nullptr);
    EXPECT_NE(dynamic_cast<vyr::Arpeggiator*>(arpeggiator.get()), nullptr);
    EXPECT_EQ(factory.FindType(vyr::String("Arpeggiator"))->GetKind(), vyr::ElementKind::EventProcessor);
    const auto player = factory.Create(vyr::String("MidiPlayer"));
    ASSERT_NE(dynamic_cast<vyr::MidiPlayer*>(player.get()), nullptr);
    EXPECT_EQ(factory.FindType(vyr::String("MidiPlayer"))->GetKind(), vyr::ElementKind::EventProcessor);
    const auto groove = factory.Create(vyr::String("Groove"));
    ASSERT_NE(groove, nullptr);
    EXPECT_EQ(groove->GetName().Get(), vyr::String("Groove"));
}
} // namespace
