// Inserts that leave a playing chain: destroyed there while another thread renders the layer (an element's
// end drops its per-voice states from the layer's voices, which the render thread starts, ends and reads),
// or kept alive elsewhere, when they leave no state in the voices.
#include "support/EffectKit/EffectKit.h"

#include "Vyr/Effects/Drive.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/EffectRack.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Engine/Synth/AuxEffect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{
using namespace vyr::test::effects;

struct RemovalCase
{
    const char* name;
    Placement placement;
    /** The edited chain is the first chain of a rack at the placement, not the placement's own. */
    bool inRack;
    const char* type;
};

// Per-voice placements give the removed effects states in every voice; the delay's carry lines from the
// voice's memory.
const RemovalCase kCases[] = {
    {"LayerChain", Placement::Insert, false, "Drive"},
    {"KeygroupChain", Placement::PerVoice, false, "Drive"},
    {"KeygroupChainWithVoiceLines", Placement::PerVoice, false, "SimpleDelay"},
    {"RackChainInTheLayer", Placement::Insert, true, "TwoBandEq"},
    {"RackChainInTheKeygroup", Placement::PerVoice, true, "Drive"},
};

std::shared_ptr<vyr::ProcessingElement> Made(const char* type)
{
    vyr::RegisterEffectElementTypes();
    auto effect = std::static_pointer_cast<vyr::ProcessingElement>(
        vyr::ElementFactory::Instance().Create(vyr::String(type)));
    if (std::string(type) == "Drive")
        effect->SetParameter(vyr::Drive::GetModeId(), std::int32_t{1});
    return effect;
}

class InsertRemovalTest : public ::testing::TestWithParam<RemovalCase>
{
};

TEST_P(InsertRemovalTest, EffectsDestroyedAsTheyLeaveAChainWhileItsLayerStartsVoices)
{
    const RemovalCase& which = GetParam();
    EffectRig rig(which.placement);
    for (int key = 60; key < 64; ++key)
        rig.SetSignal(key, Noise(512, static_cast<std::uint32_t>(key), 0.5f));
    rig.SetLooping(true);
    vyr::HasInsertEffectsInterface* chain =
        which.placement == Placement::Insert
            ? static_cast<vyr::HasInsertEffectsInterface*>(&rig.GetLayer())
            : static_cast<vyr::HasInsertEffectsInterface*>(&rig.GetKeygroup());
    if (which.inRack)
    {
        vyr::RegisterEffectElementTypes();
        auto rack = std::static_pointer_cast<vyr::EffectRack>(
            vyr::ElementFactory::Instance().Create(vyr::String("EffectRack")));
        rig.Insert(rack);
        chain = rack->GetChain(0);
    }
    // One effect stays at the end of the chain throughout; the edits come and go in front of it.
    chain->AddInsertEffect(Made(which.type).get());

    RigRenderThread audio(rig, std::chrono::microseconds(20));
    const auto kept = AlternateFrontInserts(
        *chain, audio.GetBlocks(), 200, [&](int) { return Made(which.type); }, false);
    audio.Stop();
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(chain->GetNumInsertEffects(), 1u);
    EXPECT_TRUE(audio.AllFinite());
}

TEST(InsertRemovalTest, AnEffectThatLeavesAPlayingChainAliveLeavesNoStateInItsVoices)
{
    // Somebody else (an editor, an undo step) still holds it, so its end will not find the voices: a state
    // left there would outlive its element (a modulator's state tells its owner as it goes).
    for (const bool inRack : {false, true})
    {
        SCOPED_TRACE(inRack ? "a rack holding the effect leaves" : "the effect leaves");
        EffectRig rig(Placement::PerVoice);
        rig.SetSignal(60, Noise(512, 1, 0.5f));
        rig.SetLooping(true);
        const auto drive = Made("Drive");
        std::shared_ptr<vyr::ProcessingElement> leaving = drive;
        if (inRack)
        {
            auto rack = std::static_pointer_cast<vyr::EffectRack>(
                vyr::ElementFactory::Instance().Create(vyr::String("EffectRack")));
            rack->GetChain(0)->AddInsertEffect(drive.get());
            leaving = rack;
        }
        vyr::Keygroup& keygroup = rig.GetKeygroup();
        keygroup.AddInsertEffect(leaving.get());
        rig.RenderBlock(64, {NoteOnAt(0, 60).event});
        const vyr::VoiceContext& voice = *rig.GetLayer().GetVoices().InOrder().front().voice;
        ASSERT_NE(voice.FindElementState(*drive), nullptr);

        keygroup.RemoveInsertEffect(leaving.get());
        EXPECT_EQ(voice.FindElementState(*drive), nullptr);
        EXPECT_EQ(voice.FindElementState(*leaving), nullptr);
        // Back in the chain, it starts on the playing voice at its first use.
        keygroup.AddInsertEffect(leaving.get());
        rig.RenderBlock(64, {});
        EXPECT_NE(voice.FindElementState(*drive), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, InsertRemovalTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RemovalCase>& named) { return named.param.name; });
} // namespace
