// Modulation a script sends reaches the voices: a script event source in the layer scales the keygroup's
// gain, for every voice or for the voice of one note only, and the rendered level follows.
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ScriptEventModulation.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vyr::test::script
{
namespace
{
/** Notes get ids of the script's own; controller 20 sends its value to every voice, controller 21 to the
    voice of key 60 only, both to modulation id 5; other controllers go to id 6. */
const char* const kModulating = R"(
ids = {}
function _processUntil(t) end
function _processEvent(e)
  if e.type == 144 then
    ids[e.note] = __nextVoiceId()
    e.id = ids[e.note]
  elseif e.type == 128 then
    e.id = ids[e.note]
  end
  if e.type == 176 and e.controller == 20 then
    __LuaManager:sendScriptModulation(5, e.value / 127, 0, nil)
  elseif e.type == 176 and e.controller == 21 then
    __LuaManager:sendScriptModulation(5, e.value / 127, 0, ids[60])
  elseif e.type == 176 then
    __LuaManager:sendScriptModulation(6, 1, 0, nil)
  else
    __LuaManager:postEvent(e, 0)
  end
end
function _onTransport(p) end
function _onAsync(c) end
)";

/** A unipolar source of id 5 in the layer, multiplying the keygroup's gain; beside it the keygroup's own
    envelope, which ends each voice 10 ms after its release. */
void AddModulatedGain(ScriptRig& rig)
{
    std::unique_ptr<DAHDSR> envelope = DAHDSR::CreateDefault(String("Amp. Env"));
    envelope->SetParameter(DAHDSR::GetParameterIds().attackTime, 0.0f);
    envelope->SetParameter(DAHDSR::GetParameterIds().sustainLevel, 1.0f);
    envelope->SetParameter(DAHDSR::GetParameterIds().releaseTime, 0.01f);
    envelope->SetParameter(MultiPointEnvelope::GetParameterIds().velocityAmount, 0.0f);
    rig.keygroup->AddControlSignalSource(envelope.release());
    ModulationRequest amp;
    amp.name = "AmpEnvMod";
    amp.parameterId = Keygroup::GetGainId();
    amp.source = "Amp. Env";
    rig.keygroup->AddConnection(amp, true);

    auto* source = new ScriptEventModulation(String("Script Mod"));
    source->SetParameter(ScriptEventModulation::GetParameterIds().eventId, 5);
    source->SetParameter(ScriptEventModulation::GetParameterIds().bipolar, false);
    rig.layer->AddControlSignalSource(source);
    ModulationRequest request;
    request.name = "ScriptGain";
    request.parameterId = Keygroup::GetGainId();
    request.source = "../Script Mod";
    rig.keygroup->AddConnection(request, true);
}

struct ModulatedRig : ScriptRig
{
    ModulatedRig() : ScriptRig(-1, &AddModulatedGain) {}
};

class ScriptModulationTest : public ::testing::Test
{
  protected:
    LogFolder logs;
};

TEST_F(ScriptModulationTest, AModulationForEveryVoiceChangesWhatTheyPlay)
{
    ModulatedRig rig;
    ASSERT_TRUE(rig.LoadSource(kModulating));
    rig.Block({Note(true, 60)});
    rig.Block();
    EXPECT_EQ(rig.peak, 0.0f) << "the source starts at 0, which mutes the gain";
    rig.Block({Controller(22, 127)});
    rig.Block();
    EXPECT_EQ(rig.peak, 0.0f) << "another id leaves it";
    rig.Block({Controller(20, 127, 256)});
    EXPECT_GT(rig.peak, 0.01f) << "sounding from the event's frame";
    rig.Block();
    const float full = rig.peak;
    EXPECT_GT(full, 0.01f);
    rig.Block({Controller(20, 0)});
    rig.Block();
    EXPECT_EQ(rig.peak, 0.0f);
}

TEST_F(ScriptModulationTest, AModulationForOneNoteReachesOnlyItsVoice)
{
    ModulatedRig rig;
    ASSERT_TRUE(rig.LoadSource(kModulating));
    rig.Block({Note(true, 60), Note(true, 64)});
    rig.Block({Controller(21, 127)});
    rig.Block();
    EXPECT_GT(rig.peak, 0.01f) << "the voice of key 60 sounds";
    rig.Block({Note(false, 60)});
    rig.Block();
    rig.Block();
    EXPECT_EQ(rig.peak, 0.0f) << "the voice of key 64 was never reached";
}

TEST_F(ScriptModulationTest, TheRenderPathTakesNoHeapMemory)
{
    ModulatedRig rig;
    ASSERT_TRUE(rig.LoadSource(kModulating));
    const std::vector<Event> events{Note(true, 60, 100, 10), Controller(20, 100, 64), Controller(21, 50, 128),
                                    Note(false, 60, 0, 300)};
    for (int warm = 0; warm < 8; ++warm)
        rig.Block(events);
    vyr::test::ScopedAllocationCheck check;
    for (int block = 0; block < 32; ++block)
        rig.Block(events);
}
} // namespace
} // namespace vyr::test::script
