// Auditioning a program in a part while a key is held: the program set aside and the one auditioned never
// sound on after the key's note-off, whichever program the note-off reaches.
#include "InstrumentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vyr::test::instrument;
using vyr::Keygroup;
using vyr::Layer;

TEST(PartAuditionTest, NoVoiceOutlivesItsKeyAcrossAnAudition)
{
    for (const int playMode : {0, 3})
    {
        SCOPED_TRACE(playMode);
        Instrument rig;
        rig.AddSine();
        rig.layer->SetParameter(Layer::GetPlayModeId(), playMode);
        Layer* auditionLayer = nullptr;
        Keygroup* auditionKeygroup = nullptr;
        const auto audition = Instrument::MakeProgram(&auditionLayer, &auditionKeygroup);
        Instrument::AddSine(*auditionKeygroup);

        rig.Block({KeyDown(60)});
        rig.Run(0.05);
        ASSERT_GT(Peak(rig.out, rig.Rendered() - 512), 0.0f);

        rig.part->SetTemporaryProgram(audition.get());
        rig.Block({KeyUp(60)});
        rig.Block({KeyDown(64)});
        rig.Run(0.05);
        EXPECT_GT(Peak(rig.out, rig.Rendered() - 512), 0.0f) << "the audition sounds";

        rig.part->RestoreSavedProgram();
        rig.Run(0.05);
        EXPECT_EQ(Peak(rig.out, rig.Rendered() - 1024), 0.0f)
            << "neither program sounds on after the restore";
        EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
        EXPECT_EQ(auditionLayer->GetVoiceCount(), 0u);

        // The restored program holds no stale key: a new note ends with its own note-off.
        rig.Block({KeyUp(64), KeyDown(62)});
        rig.Run(0.05);
        EXPECT_GT(Peak(rig.out, rig.Rendered() - 512), 0.0f);
        rig.Block({KeyUp(62)});
        rig.Run(0.1);
        EXPECT_EQ(Peak(rig.out, rig.Rendered() - 1024), 0.0f) << "no return to the key released meanwhile";
        EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
    }
}
} // namespace
