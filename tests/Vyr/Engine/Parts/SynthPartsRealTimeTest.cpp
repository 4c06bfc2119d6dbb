// The render path of a multi allocates nothing once warm: parts filtering, transposing and feeding their MIDI
// states, programs and layers rendering, and a part whose lock another thread holds parking its events and
// taking them back.
#include "Vyr/Engine/Parts/SynthPartsTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace vyr::test::parts
{
TEST(SynthPartsRealTime, WarmRenderOfPartsAndProgramsAllocatesNothing)
{
    SourceMakers makers(0.75f);
    auto synth = Make<Synth>();
    for (int i = 0; i < 2; ++i)
        synth->AddAuxEffect(new AuxEffect());
    std::vector<Part*> parts;
    for (int p = 0; p < 8; ++p)
    {
        auto* part = new Part(0, p % 2, true);
        part->SetProgram(MakeProgramWithLayer().get());
        part->GetProgram()->AddLayer(new TestLayer());
        part->SetParameter(BasicSynthElement::GetTransposeSemiTonesId(), std::int32_t{p % 3});
        part->SetParameter(Part::GetRestrictKeyRangeId(), p % 2 == 0);
        for (int s = 0; s < 2; ++s)
        {
            auto* send = new BusRouter();
            send->SetDestination(String("../../Aux%1").Arg(s));
            part->AddBusRouter(send);
        }
        synth->AddPart(part);
        parts.push_back(part);
    }
    PartsRig rig(synth);
    const std::vector<Event> notes{Note(true, 60), Controller(7, 90), Note(true, 64, 80, 0, 1),
                                   Note(false, 60), Note(false, 64, 0, 0, 1)};
    for (int warm = 0; warm < 4; ++warm)
        rig.Block(notes, 256);

    // The loader's own thread allocates; only the audio thread is counted.
    LockHolder loader(parts[3]->GetLock());
    rig.Block(notes, 256);
    loader.Release();
    rig.Block(notes, 256);
    {
        ScopedAllocationCheck check;
        for (int i = 0; i < 32; ++i)
            rig.Block(notes, 256);
    }
    // A loader holds one part while the others play; the parked events come in when it lets go.
    LockHolder again(parts[3]->GetLock());
    {
        ScopedAllocationCheck check;
        for (int i = 0; i < 8; ++i)
            rig.Block(notes, 256);
    }
    again.Release();
    {
        ScopedAllocationCheck check;
        rig.Block(notes, 256);
    }
    EXPECT_EQ(parts[3]->GetMidiState().notes[60].count, 0) << "every parked note ended";
}
} // namespace vyr::test::parts
