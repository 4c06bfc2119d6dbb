// Elements that leave a playing instrument while somebody else (an editor, an undo step) still holds them:
// their end will not find the voices, so the states they filed in them must go as they leave. A modulation
// source's state tells its source as it ends, which would then be gone.
#include "InstrumentTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Modulation/LFO.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;

struct LeavingCase
{
    const char* name;
    /** Where the source sits: the keygroup, or that many levels above it. */
    int levelsUp;
};

vyr::ProcessingElement& Owner(Instrument& rig, int levelsUp)
{
    vyr::Element* owner = rig.keygroup;
    for (int level = 0; level < levelsUp; ++level)
        owner = owner->GetParent();
    return static_cast<vyr::ProcessingElement&>(*owner);
}

// Sources above the keygroup run per voice too, when a keygroup's parameter follows them.
const LeavingCase kLeavingCases[] = {
    {"TheKeygroupsSource", 0},
    {"TheLayersSource", 1},
    {"TheProgramsSource", 2},
};

class HeldElementRemovalTest : public ::testing::TestWithParam<LeavingCase>
{
};

TEST_P(HeldElementRemovalTest, AModulationSourceLeavingAPlayingVoiceAliveTakesItsStateWithIt)
{
    const LeavingCase& which = GetParam();
    vyr::RegisterModulationElementTypes();
    Instrument rig;
    rig.AddSine();
    vyr::ProcessingElement& owner = Owner(rig, which.levelsUp);
    auto lfo = std::static_pointer_cast<vyr::ControlSignalSource>(
        vyr::ElementFactory::Instance().Create(vyr::String("LFO")));
    ASSERT_NE(lfo, nullptr);
    lfo->SetName(vyr::String("Swing"));
    owner.AddControlSignalSource(lfo.get());
    // The keygroup's gain follows it in every voice.
    std::string path = "Swing";
    for (int level = 0; level < which.levelsUp; ++level)
        path = "../" + path;
    vyr::ModulationRequest request;
    request.parameterId = vyr::Keygroup::GetGainId();
    request.source = vyr::String(path.c_str());
    rig.keygroup->AddConnection(request, true);
    rig.Block({KeyDown(69)});
    ASSERT_EQ(rig.layer->GetVoiceCount(), 1u);
    const vyr::VoiceContext& voice = *rig.layer->GetVoices().InOrder().front().voice;
    ASSERT_TRUE(lfo->IsPerVoice());
    ASSERT_NE(voice.FindElementState(*lfo), nullptr) << "the source runs in the voice";

    const std::vector<vyr::SignalConnection*> bound = lfo->GetConnections();
    ASSERT_EQ(bound.size(), 1u);
    owner.RemoveControlSignalSource(lfo.get());
    EXPECT_EQ(lfo->GetParent(), nullptr) << "it left the tree";
    EXPECT_EQ(voice.FindElementState(*lfo), nullptr) << "no state of it stays in the voice";
    // The connection's path no longer leads to it: unbound, as when the source goes, it cannot run it.
    for (const vyr::SignalConnection* connection : bound)
        EXPECT_EQ(connection->GetSource(), nullptr);
    EXPECT_FALSE(lfo->IsConnected());
    rig.Block();
    EXPECT_EQ(voice.FindElementState(*lfo), nullptr) << "nor comes back while it is out of the tree";
    // Its holder lets it go while the voice plays on; the voice then ends.
    lfo.reset();
    rig.Block({vyr::test::instrument::KeyUp(69)});
    rig.Run(0.2);
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Owners, HeldElementRemovalTest, ::testing::ValuesIn(kLeavingCases),
                         [](const ::testing::TestParamInfo<LeavingCase>& named) { return named.param.name; });
} // namespace
