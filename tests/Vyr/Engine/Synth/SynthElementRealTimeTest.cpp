// The render path of a tree of synth elements allocates nothing once warm: parts with inserts and sends into
// the synth's aux effects, watched by meters, with notes arriving.
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"

#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/DSP/MonitoringHelper.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace vyr::test::synth
{
TEST(SynthElementRealTime, WarmRenderOfAPartTreeAllocatesNothing)
{
    auto synth = Make<TestSynthElement>("vyr");
    for (int i = 0; i < 2; ++i)
    {
        auto* aux = new AuxEffect();
        // An aux effect returns nothing without an active insert, so each gets one that leaves the
        // level as it is.
        aux->AddInsertEffect(new ScaleInsert(1.0f));
        synth->AddAuxEffect(aux);
    }
    std::vector<std::shared_ptr<MonitoringHelper>> meters;
    for (int p = 0; p < 16; ++p)
    {
        auto part = Make<TestSynthElement>(String("Part %1").Arg(p));
        // The transpositions 0, 1 and 2 take turns, so notes are handed down both unchanged and
        // shifted.
        part->SetParameter(BasicSynthElement::GetTransposeSemiTonesId(), std::int32_t{p % 3});
        part->AddChild(Make<DcSource>(0.01f * static_cast<float>(p + 1)));
        part->AddInsertEffect(new ScaleInsert(1.0f));
        for (int s = 0; s < 2; ++s)
        {
            auto* send = new BusRouter();
            // The path starts at the send: one step up is the part, two are the synth, whose aux
            // effects are the targets.
            send->SetDestination(String("../../Aux%1").Arg(s));
            send->SetParameter(BusRouter::GetGainId(), 0.5f);
            // The first send of each part taps before the fader and the second after it, so both
            // paths are measured.
            send->SetParameter(BusRouter::GetPreFaderId(), s == 0);
            part->AddBusRouter(send);
        }
        synth->AddChild(part);
        meters.push_back(part->GetMonitoringHelper());
    }
    for (Element* aux : synth->GetAuxEffects())
        meters.push_back(static_cast<AuxEffect*>(aux)->GetMonitoringHelper());
    meters.push_back(synth->GetMonitoringHelper());
    SynthRig rig(synth);
    // A meter takes in only a bus that is being watched. Without this the metering would not be
    // part of the measurement.
    for (const auto& meter : meters)
        meter->AcquireBus(0);

    const std::array<Event, 3> notes{NoteOn(0, 60), NoteOn(5, 64), NoteOff(20, 60)};
    const auto block = [&]
    {
        rig.context.BeginBlock();
        synth->ReceiveEvents(rig.context, notes.data(), notes.size(), 256);
        rig.main.Begin(256);
        synth->Process(rig.context, 256);
        rig.context.EndBlock(256);
    };
    // Early blocks may still allocate as buffers grow to size, so eight run uncounted.
    for (int warm = 0; warm < 8; ++warm)
        block();
    {
        // The inner scope ends the check before the expectations, which may allocate themselves.
        ScopedAllocationCheck check;
        for (int i = 0; i < 64; ++i)
            block();
    }
    // Proves that sound went through; a tree that skipped its work would allocate nothing either.
    EXPECT_FALSE(rig.main.bus->IsSilent());
    for (const auto& meter : meters)
        EXPECT_FALSE(meter->IsBusSilent(0));
    for (const auto& meter : meters)
        meter->ReleaseBus(0);
}
} // namespace vyr::test::synth
