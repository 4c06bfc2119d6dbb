// The step the arpeggiator last started, as the step editor's highlight polls it from the message thread:
// it follows the clock step by step, stays on the head of a linked run, wraps at the step count and returns
// to 0 when the keys are released and the clock resets.
#include "Vyr/EventProcessors/ArpeggiatorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vyr::test::arp::ArpNote;
using vyr::test::arp::ArpRig;

// A sixteenth at 120 beats per minute and 48 kHz.
constexpr std::uint64_t kArpCurrentStepPeriod = 6000;

TEST(ArpeggiatorCurrentStepTest, FollowsTheStartedStepsAndStaysOnTheHeadOfALinkedRun)
{
    ArpRig rig;
    rig.arp->SetParameter(rig.Ids().numSteps, std::int32_t{4});
    rig.arp->SetParameter(rig.Ids().stepState[2], std::int32_t{2}); // step 2 continues step 1
    EXPECT_EQ(rig.arp->GetCurrentStep(), 0);
    // Rendering up to the middle of each step: steps 0, 1, 1 (linked), 3, then wrapped to 0 and 1.
    const std::int32_t expected[] = {0, 1, 1, 3, 0, 1};
    rig.Run(kArpCurrentStepPeriod / 2, {ArpNote(true, 60, 100, 0)});
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(rig.arp->GetCurrentStep(), expected[i]) << "step time " << i;
        rig.Run(kArpCurrentStepPeriod);
    }
}

TEST(ArpeggiatorCurrentStepTest, ReleasingTheKeysResetsItToTheFirstStep)
{
    ArpRig rig;
    rig.arp->SetParameter(rig.Ids().triggerMode, std::int32_t{vyr::Arpeggiator::kTriggerNote});
    rig.Run(kArpCurrentStepPeriod * 3 + kArpCurrentStepPeriod / 2, {ArpNote(true, 60, 100, 0)});
    EXPECT_EQ(rig.arp->GetCurrentStep(), 3);
    rig.Run(kArpCurrentStepPeriod, {ArpNote(false, 60, 0, 0)});
    rig.Run(kArpCurrentStepPeriod / 2, {ArpNote(true, 62, 100, 0)});
    EXPECT_EQ(rig.arp->GetCurrentStep(), 0) << "a new phrase starts from the first step";
}
} // namespace
