// References a script's block let go of on the audio thread, parked there, when the program goes right after:
// they are released while the program is whole, before its teardown starts, and keep nothing of it alive
// past it. A save leaves the park alone, and a processor built on a loading thread hands on what its blocks
// queue once its script starts on the message thread, or, loaded there too, without its script ever
// starting there (and releases what they park).
#include "ScriptTestSupport.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "support/TestMessageManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vyr::test::script
{
namespace
{
/** Where a parked probe was destroyed: whether it was, and whether its program was still whole then. */
struct TeardownProbeRecord
{
    bool destroyed = false;
    bool programWhole = false;
};

/** A detached keygroup that notes, as it goes, whether the program it was used beside still stands. */
class TeardownProbe : public Keygroup
{
  public:
    TeardownProbe(std::weak_ptr<Element> watchedProgram, TeardownProbeRecord& into)
        : Keygroup(String("Probe")), program(std::move(watchedProgram)), record(into)
    {
    }
    ~TeardownProbe() override
    {
        record.destroyed = true;
        // Expired also while the program's destructors run.
        record.programWhole = !program.expired();
    }

  private:
    std::weak_ptr<Element> program;
    TeardownProbeRecord& record;
};

std::shared_ptr<Element> teardownProbeOwner;

void DropTheTeardownProbesOwner(Element* element)
{
    ASSERT_NE(element, nullptr);
    teardownProbeOwner.reset();
}

/** The part lets the rig's program go, then the script's block takes a reference to it ("ownProgram") on the
    audio thread, which parks it: the returned reference and the parked one are the program's last. The
    script is left in real time. */
std::shared_ptr<Element> LetTheProgramGoWhileItsScriptTakesIt(ScriptRig& rig)
{
    ScriptProcessor& script = *rig.script;
    std::shared_ptr<Element> kept = rig.program->shared_from_this();
    rig.part->SetProgram(new Program());
    lua_State* state = script.GetLuaManager()->GetState();
    lua::PushWeak(state, std::weak_ptr<Element>(kept));
    lua_setglobal(state, "ownProgram");
    script.GetLuaManager()->SetRealtime(true);
    EXPECT_EQ(RunInScript(script, "local n = #ownProgram.name"), "");
    return kept;
}

/** A way the part lets its program go. */
struct ProgramDeparture
{
    const char* name;
    std::function<void(Part&)> leave;
};

TEST(ParkedReferenceTeardownTest, WhatABlockParkedGoesBeforeItsProgramIsTornDown)
{
    const ProgramDeparture departures[] = {
        {"replaced", [](Part& part) { part.SetProgram(new Program()); }},
        {"saved for a temporary one, then discarded",
         [](Part& part)
         {
             part.SetTemporaryProgram(new Program());
             part.DiscardSavedProgram();
         }},
    };
    for (const ProgramDeparture& departure : departures)
    {
        SCOPED_TRACE(departure.name);
        LogFolder logs;
        ScriptRig rig;
        // Each note drops the only other owner of `probe` during the call (its last reference is then the
        // call's own) and reads the layer's name through its handle.
        ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough) +
                                   "function _processEvent(e)\n"
                                   "  if probe then _drop(probe) end\n"
                                   "  if layerHandle then local n = #layerHandle.name end\n"
                                   "end"));
        lua_State* state = rig.script->GetLuaManager()->GetState();
        rig.Block();
        TeardownProbeRecord record;
        teardownProbeOwner = std::make_shared<TeardownProbe>(rig.program->weak_from_this(), record);
        lua::PushWeak(state, std::weak_ptr<Element>(teardownProbeOwner));
        lua_setglobal(state, "probe");
        lua::PushWeak(state, rig.layer->weak_from_this());
        lua_setglobal(state, "layerHandle");
        lua::RegisterGlobal<&DropTheTeardownProbesOwner>(state, "_drop");
        const std::weak_ptr<Element> program = rig.program->weak_from_this();
        const std::weak_ptr<Element> layer = rig.layer->weak_from_this();

        rig.Block({Note(true, 60)});
        ASSERT_FALSE(record.destroyed) << "not on the audio thread";
        departure.leave(*rig.part);

        EXPECT_TRUE(record.destroyed);
        EXPECT_TRUE(record.programWhole) << "destroyed inside its program's teardown, or after it";
        EXPECT_TRUE(program.expired());
        EXPECT_TRUE(layer.expired()) << "the park kept the program's layer alive past its program";
        // The part plays on with its new program; the rig's recorder went with the old one.
        rig.recorder = new Recorder();
        rig.part->GetProgram()->AddEventProcessor(rig.recorder);
        rig.Block({Note(true, 62)});
    }
}
TEST(ParkedReferenceTeardownTest, ASaveLeavesAParkedLastReferenceOfItsOwnProgramAlone)
{
    // The part let the program go while a block used it: the script's reference to its own program, taken
    // on the audio thread, is parked and is the program's last. Saving the processor then must not release
    // the park: that would destroy the program, and the processor with it, in the middle of the save.
    LogFolder logs;
    ScriptRig rig;
    ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough)));
    ScriptProcessor& script = *rig.script;
    std::shared_ptr<Element> kept = LetTheProgramGoWhileItsScriptTakesIt(rig);
    const std::weak_ptr<Element> program = kept;
    script.GetLuaManager()->SetRealtime(false);
    kept.reset();
    ASSERT_FALSE(program.expired()) << "the audio thread's reference was parked";

    const std::string saved = rig.Save();
    EXPECT_FALSE(program.expired()) << "the save released the park under its own processor";
    EXPECT_NE(saved.find("<script>"), std::string::npos) << saved;
    lua::ReleaseParkedReferences();
    EXPECT_TRUE(program.expired());
}
/** A probe that `keep` keeps off the park (the script's hold, or the release queue) while the park keeps its
    program's last reference: the release drops the probe while the program stands, not inside the program's
    teardown (where the script's hold goes with its processor). */
void ExpectAKeptProbeGoesBeforeItsProgram(const std::function<bool(ScriptProcessor&, std::shared_ptr<void>&)>& keep,
                                          const char* keeper)
{
    SCOPED_TRACE(keeper);
    LogFolder logs;
    ScriptRig rig;
    ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough)));
    ScriptProcessor& script = *rig.script;
    std::shared_ptr<Element> kept = LetTheProgramGoWhileItsScriptTakesIt(rig);
    const std::weak_ptr<Element> program = kept;
    TeardownProbeRecord record;
    {
        std::shared_ptr<void> probe = std::make_shared<TeardownProbe>(program, record);
        ASSERT_TRUE(keep(script, probe));
    }
    script.GetLuaManager()->SetRealtime(false);
    kept.reset();
    ASSERT_FALSE(program.expired()) << "the audio thread's reference was parked";
    ASSERT_FALSE(record.destroyed) << "the probe is kept";

    lua::ReleaseParkedReferences();
    EXPECT_TRUE(program.expired());
    EXPECT_TRUE(record.destroyed);
    EXPECT_TRUE(record.programWhole) << "what was kept went inside its program's teardown";
}
TEST(ParkedReferenceTeardownTest, WhatAScriptHeldGoesBeforeAParkedLastReferenceTearsItsProgramDown)
{
    // The script's own hold keeps a reference the full park refused.
    ExpectAKeptProbeGoesBeforeItsProgram([](ScriptProcessor& script, std::shared_ptr<void>& probe)
                                         { return script.GetLuaManager()->HoldReference(probe); },
                                         "the script's hold");
}
TEST(ParkedReferenceTeardownTest, WhatTheReleaseQueueKeptGoesBeforeAParkedLastReferenceTearsItsProgramDown)
{
    // A reference that neither the park nor the script's hold had room for.
    ExpectAKeptProbeGoesBeforeItsProgram([](ScriptProcessor&, std::shared_ptr<void>& probe)
                                         { return QueueReference(probe); },
                                         "the release queue");
}
TEST(ParkedReferenceTeardownTest, AProcessorBuiltOnALoadingThreadDeliversOnceItsScriptStarts)
{
    // A program the browser loads is built on the loader's thread and placed, its scripts started, on the
    // message thread: from then on what its audio-thread blocks queue (log lines here) is handed on.
    const TestMessageManager messageManager;
    {
        LogFolder logs;
        ScriptRig rig;
        ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough)));
        ScriptProcessor* loaded = nullptr;
        std::thread loader([&loaded] { loaded = new ScriptProcessor(); });
        loader.join();
        rig.program->AddEventProcessor(loaded);
        ASSERT_TRUE(ScriptRig::LoadInto(
            *loaded, ScriptRig::StateXml(std::string(kPassThrough) +
                                         "function _processEvent(e) print('heard'); __LuaManager:postEvent(e, 0) end")));
        ASSERT_FALSE(loaded->HasError());
        rig.Block({Note(true, 60)});
        ASSERT_TRUE(loaded->HasUndeliveredTexts()) << "the block queued its line";
        TestMessageManager::RunUntil([&] { return !loaded->HasUndeliveredTexts(); });
        EXPECT_FALSE(loaded->HasUndeliveredTexts()) << "nothing handed on what the block queued";
        rig.Block({Note(false, 60)});
    }
}
TEST(ParkedReferenceTeardownTest, AProcessorMadeAndLoadedOnALoadingThreadDeliversAndReleasesWithoutMore)
{
    // Made, placed in the program and loaded on a loading thread, its script never touched on the message
    // thread: its blocks' lines are still handed on, and a last reference a block parked goes.
    const TestMessageManager messageManager;
    {
        LogFolder logs;
        ScriptRig rig;
        ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough)));
        ScriptProcessor* loaded = nullptr;
        bool loadedWell = false;
        std::thread loader(
            [&rig, &loaded, &loadedWell]
            {
                loaded = new ScriptProcessor();
                rig.program->AddEventProcessor(loaded);
                loadedWell = ScriptRig::LoadInto(
                    *loaded, ScriptRig::StateXml(std::string(kPassThrough) +
                                                 "function _processEvent(e)\n"
                                                 "  print('heard')\n"
                                                 "  if probe then _drop(probe); probe = nil end\n"
                                                 "  __LuaManager:postEvent(e, 0)\n"
                                                 "end"));
            });
        loader.join();
        ASSERT_TRUE(loadedWell);
        ASSERT_FALSE(loaded->HasError());
        {
            // Its own timer would release the park for the loaded one.
            ScopedRecursiveLock guard(rig.program->GetLock());
            rig.program->RemoveEventProcessor(rig.script);
            rig.script = nullptr;
        }
        lua_State* state = loaded->GetLuaManager()->GetState();
        TeardownProbeRecord record;
        teardownProbeOwner = std::make_shared<TeardownProbe>(rig.program->weak_from_this(), record);
        const std::weak_ptr<Element> probe = teardownProbeOwner;
        lua::PushWeak(state, probe);
        lua_setglobal(state, "probe");
        lua::RegisterGlobal<&DropTheTeardownProbesOwner>(state, "_drop");

        rig.Block({Note(true, 60)});
        ASSERT_TRUE(loaded->HasUndeliveredTexts()) << "the block queued its line";
        ASSERT_FALSE(probe.expired()) << "parked, not destroyed on the audio thread";
        // Only the message loop runs from here: no part, plug-in or test releases the park.
        TestMessageManager::RunUntil([&] { return !loaded->HasUndeliveredTexts() && probe.expired(); });
        EXPECT_FALSE(loaded->HasUndeliveredTexts()) << "nothing handed on what the block queued";
        EXPECT_TRUE(probe.expired()) << "nothing released what the block parked";
        rig.Block({Note(false, 60)});
    }
}
} // namespace
} // namespace vyr::test::script
