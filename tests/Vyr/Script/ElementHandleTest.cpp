// Element handles in a loaded script of a running program: the placement globals, the class each element
// arrives as, handles that answer empty once their element has gone, handles without operators, read-only
// properties, and the last reference a call holds, which the audio thread parks instead of destroying.
#include "ScriptTestSupport.h"

#include "Vyr/Script/Binding/LuaBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <new>
#include <stdexcept>
#include <string>

namespace vyr::test::script
{
namespace
{
// Puts element handles into the globals of a loaded script and checks what Lua sees while C++
// moves, deletes or locks the elements behind them. SetGlobalHandle and the tests push weak
// references, so a handle never decides how long its element lives; only a C++ call made with a
// handle holds a strong reference, for as long as it runs. The state pointer belongs to the script
// loaded last and must be fetched again after another load. Several tests run a second thread or
// mark the state as realtime to choose where a last reference is dropped.
class ElementHandleTest : public ::testing::Test
{
  protected:
    ElementHandleTest()
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(rig.LoadSource(kPassThrough));
        EXPECT_FALSE(rig.script->HasError()) << logs.Text();
        state = rig.script->GetLuaManager()->GetState();
    }

    std::string Run(const std::string& chunk) { return RunInScript(*rig.script, chunk); }

    void SetGlobalHandle(const char* name, Element& element)
    {
        // PushWeak leaves one value on the Lua stack and lua_setglobal takes it off again, so the
        // stack stays balanced.
        lua::PushWeak(state, element.weak_from_this());
        lua_setglobal(state, name);
    }

    /** The class a global's handle arrives as. */
    std::string ClassOfGlobal(const char* name)
    {
        lua_getglobal(state, name);
        const lua::ClassInfo* info = lua::ClassOfValue(state, -1);
        lua_pop(state, 1);
        return info != nullptr ? info->name : "none";
    }

    // Declared before rig, so it is built first and destroyed last.
    LogFolder logs;
    ScriptRig rig;
    lua_State* state = nullptr;
};

TEST_F(ElementHandleTest, APlacedScriptSeesItsProgramPartAndSynthAndNoLayer)
{
    EXPECT_EQ(Run("assert(this.type == 'ScriptProcessor', this.type)\n"
                  "assert(__ScriptProcessor.name == this.name)\n"
                  "assert(this.parent.type == Program.type and Program.type == 'Program')\n"
                  "assert(Part.type == 'Part' and Synth.type == 'Synth' and Layer == nil)\n"
                  "assert(Program.parent.name == Part.name)\n"
                  "assert(vyr.Keygroup.Gain ~= vyr.Oscillator.Gain)"),
              "");
    EXPECT_EQ(ClassOfGlobal("this"), "Element") << "the script processor's own class is not registered";
    EXPECT_EQ(ClassOfGlobal("Program"), "Program");
    SetGlobalHandle("k", *rig.keygroup);
    Element* noise = rig.keygroup->FindElement(String("Noise"));
    ASSERT_NE(noise, nullptr);
    SetGlobalHandle("noise", *noise);
    EXPECT_EQ(ClassOfGlobal("k"), "Keygroup");
    EXPECT_EQ(ClassOfGlobal("noise"), "Element") << "an unregistered oscillator type";
    // The comma expression first pushes k and then yields -1, the stack index of the value just
    // pushed. The pop below belongs to this push.
    EXPECT_TRUE(lua::IsObjectOf(state, (lua_getglobal(state, "k"), -1), lua::ClassOf<HasInsertEffectsInterface>()));
    lua_pop(state, 1);
    EXPECT_EQ(Run("assert(noise.name == 'Noise' and noise.type ~= '' and noise.parent.name == k.name)"),
              "");
    // The navigation properties answer only for the class each is defined for.
    EXPECT_EQ(Run("assert(Program.part.name == Part.name and Part.program.name == Program.name)\n"
                  "assert(k.layer.name == 'Layer 1' and k.layer.program.name == Program.name)\n"
                  "assert(noise.keygroup.name == k.name and noise.layer == nil and k.keygroup == nil)\n"
                  "assert(k.program == nil and k.layer.part == nil and this.program == nil and Synth.part == nil)"),
              "");
}

// These two flags form a handshake between HoldTheGuard and the test. They stand at namespace
// scope because HoldTheGuard is passed as a plain function and can capture nothing.
std::atomic<bool> guardHeld{false};
std::atomic<bool> releaseGuard{false};

/** Asked under the links' guard by an ancestor lookup: keeps the guard until releaseGuard is raised. */
bool HoldTheGuard(const Element&)
{
    // The release store pairs with the acquire load in the test's waiting loop, so the test goes
    // on only once the guard is really held.
    guardHeld.store(true, std::memory_order_release);
    while (!releaseGuard.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

TEST_F(ElementHandleTest, WalksUpTheTreeFromAScriptOffTheMessageThreadWaitForTheLinksGuard)
{
    rig.program->SetProgramPath(String("/banks/Lead.vyrp"));
    // Each walks past the program, which a loading thread's lock does not keep in place.
    const char* const chunks[] = {
        "assert(this.parent.name == Program.name)",
        "assert(Program.part.name == Part.name)",
        "assert(getLocation('Program') == '/banks/Lead.vyrp', getLocation('Program'))",
    };
    for (const char* chunk : chunks)
    {
        SCOPED_TRACE(chunk);
        // Both flags are lowered before the threads start. A releaseGuard left raised from the
        // previous chunk would let the guard go at once, and the walk would have nothing to wait
        // for.
        guardHeld.store(false);
        releaseGuard.store(false);
        std::thread holding([this] { rig.keygroup->FindAncestor(&HoldTheGuard); });
        while (!guardHeld.load(std::memory_order_acquire))
            std::this_thread::yield();
        // Written by the loading thread and read only after its join, so the string needs no lock.
        // The starting text makes a chunk that did not run fail the last check.
        std::string error = "not run";
        std::atomic<bool> done{false};
        std::thread loading(
            [&]
            {
                error = Run(chunk);
                done.store(true, std::memory_order_release);
            });
        // Gives a walk that ignores the guard time to finish and raise done. A walk that waits
        // cannot raise it, however long this sleep lasts.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // This must not be an ASSERT: returning here would destroy two joinable threads, which
        // ends the process, and leave the guard held.
        EXPECT_FALSE(done.load(std::memory_order_acquire)) << "the walk went up without the guard";
        // Raised before the joins, because both threads wait for it, one directly and the other
        // through the guard.
        releaseGuard.store(true, std::memory_order_release);
        holding.join();
        loading.join();
        EXPECT_EQ(error, "");
    }
}

TEST_F(ElementHandleTest, HandlesHaveNoOperatorsAndReadOnlyProperties)
{
    // Lua compares a value with itself, or values of different types, without asking the
    // metatable, so a == a and a ~= 1 work while two handles of one parent raise the error. A
    // custom field is kept by the one handle it was set on, so a fresh this.parent does not show
    // it.
    RunChunkCases(*rig.script, {
        {"local a, b = this.parent, this.parent; assert(not rawequal(a, b)); local x = a == b", "No such operator"},
        {"local x = Program == Part", "No such operator defined"},
        {"local x = tostring(this)", "No such operator defined"},
        {"print(this)", "No such operator defined"},
        {"local x = this + 1", "No such operator defined"},
        {"local x = #this", "No such operator defined"},
        {"this()", "No such operator defined"},
        {"local x = this .. ''", "No such operator defined"},
        {"local x = this < Program", "No such operator defined"},
        {"this.name = 'other'", "property 'name' is read only"},
        {"this.parent = nil", "property 'parent' is read only"},
        {"local a = this; assert(a == a); assert(a ~= 1); assert(this.parent ~= 'Program')", nullptr},
        {"local a = this.parent; a.custom = 5; assert(a.custom == 5 and this.parent.custom == nil)", nullptr},
    }, [](bool ok, const std::string& what) { EXPECT_TRUE(ok) << what; });
}

TEST_F(ElementHandleTest, AHandleOfADeletedElementAnswersEmpty)
{
    SetGlobalHandle("k", *rig.keygroup);
    std::weak_ptr<Element> watch = rig.keygroup->weak_from_this();
    ASSERT_EQ(Run("assert(k.name == 'Keygroup 1'); assert(k.parent.name == 'Layer 1')"), "");
    rig.layer->RemoveKeygroup(rig.keygroup, false);
    rig.keygroup = nullptr;
    ASSERT_TRUE(watch.expired()) << "the handle keeps nothing alive";
    EXPECT_EQ(Run("assert(k.name == '', 'name'); assert(k.parent == nil, 'parent'); assert(k.type == '')\n"
                  "assert(vyr.Element.name == nil)"),
              "");
    // Even an expired reference pushes one value, nil, so the pop below is needed in this case
    // too.
    lua::PushWeak(state, watch);
    EXPECT_TRUE(lua_isnil(state, -1)) << "an expired reference pushes nil";
    lua_pop(state, 1);
    rig.Block();
}

void ThrowLogic(int)
{
    // std::out_of_range derives from std::logic_error, and the script sees the base class name:
    // "std::logic_error: 'index'".
    throw std::out_of_range("index");
}
void ThrowRuntime(int)
{
    throw std::runtime_error("busy");
}
void ThrowOther(int)
{
    // std::bad_alloc is neither a logic_error nor a runtime_error, so it is reported under
    // std::exception with its what() text.
    throw std::bad_alloc();
}
void ThrowText(int)
{
    throw "plain";
}
void ThrowNumber(int)
{
    throw 7;
}
int Echo(int value)
{
    return value;
}

TEST_F(ElementHandleTest, ExceptionsAndOddNumbersReachTheScriptAsTheTableSays)
{
    lua::RegisterGlobal<&ThrowLogic>(state, "throwLogic");
    lua::RegisterGlobal<&ThrowRuntime>(state, "throwRuntime");
    lua::RegisterGlobal<&ThrowOther>(state, "throwOther");
    lua::RegisterGlobal<&ThrowText>(state, "throwText");
    lua::RegisterGlobal<&ThrowNumber>(state, "throwNumber");
    lua::RegisterGlobal<&Echo>(state, "echo");
    // Numbers are fitted to int instead of being refused: NaN becomes 0, 1e300 the largest int,
    // -1e300 the smallest, and -2.7 is cut towards zero to -2. The string '3' is not converted,
    // although plain Lua arithmetic would accept it. The percent signs in the last pattern escape
    // the brackets for Lua's find.
    EXPECT_EQ(Run("local function e(f) local ok, m = pcall(f, 1); assert(not ok); return m end\n"
                  "assert(e(throwLogic) == \"std::logic_error: 'index'\", e(throwLogic))\n"
                  "assert(e(throwRuntime) == \"std::runtime_error: 'busy'\")\n"
                  "assert(e(throwOther) == \"std::exception: 'std::bad_alloc'\", e(throwOther))\n"
                  "assert(e(throwText) == \"c-string: 'plain'\")\n"
                  "assert(e(throwNumber) == 'Unknown C++ exception')\n"
                  "assert(echo(0/0) == 0 and echo(1e300) == 2147483647 and echo(-1e300) == -2147483648)\n"
                  "assert(echo(-2.7) == -2 and echo(2.7) == 2)\n"
                  "local ok, m = pcall(echo, '3'); assert(m:find('No matching overload found, candidates:\\nnumber echo%(number%)'), m)"),
              "");
}

// A global, because DropTheOnlyOwner is registered as a template argument and so cannot carry
// state of its own.
std::shared_ptr<Element> onlyOwner;

void DropTheOnlyOwner(Element* element)
{
    ASSERT_NE(element, nullptr);
    onlyOwner.reset();
    // The call's own reference keeps the element alive until the call ends.
    EXPECT_EQ(element->GetName().Get(), String("Detached"));
}

TEST_F(ElementHandleTest, ALastReferenceReleasedOnTheAudioThreadIsParkedForAnotherThread)
{
    ASSERT_TRUE(rig.LoadSource(std::string(kPassThrough) +
                               "function _processEvent(e) if held then _drop(held) end end"));
    // The load above replaced the fixture's script, so the state is fetched again before anything
    // is pushed or registered on it.
    state = rig.script->GetLuaManager()->GetState();
    // The global held is still nil here, so _processEvent does nothing in this block.
    rig.Block();
    onlyOwner = std::make_shared<Keygroup>(String("Detached"));
    std::weak_ptr<Element> watch = onlyOwner;
    lua::PushWeak(state, watch);
    lua_setglobal(state, "held");
    lua::RegisterGlobal<&DropTheOnlyOwner>(state, "_drop");
    rig.Block({Note(true, 60)});
    // Checked before the pending messages are delivered, since that delivery is what releases the
    // parked reference.
    EXPECT_FALSE(watch.expired()) << "not destroyed on the audio thread";
    EXPECT_EQ(lua::ParkedReferenceCount(), 1u);
    rig.script->DeliverPendingMessages();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(lua::ParkedReferenceCount(), 0u);
    EXPECT_EQ(Run("assert(held.name == '')"), "");

    // Off the audio thread the last reference goes at once.
    onlyOwner = std::make_shared<Keygroup>(String("Detached"));
    watch = onlyOwner;
    lua::PushWeak(state, watch);
    lua_setglobal(state, "held");
    EXPECT_EQ(Run("_drop(held)"), "");
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(lua::ParkedReferenceCount(), 0u);
}
TEST_F(ElementHandleTest, AnotherThreadDeletesElementsWhileTheScriptWalksThem)
{
    // The loop reads the name and type 200 times, so that the deletion has a chance to fall
    // between two reads or during one. The sum is not checked, because it depends on when that
    // happens.
    ASSERT_EQ(Run("function walk() local n = 0 for i = 1, 200 do n = n + #held.name + #held.type end return n end"),
              "");
    for (int round = 0; round < 20; ++round)
    {
        auto owner = std::make_shared<Keygroup>(String("Detached"));
        std::weak_ptr<Element> watch = owner;
        lua::PushWeak(state, watch);
        lua_setglobal(state, "held");
        // The owner is moved into the thread, so the test keeps no strong reference of its own.
        // Otherwise the element would outlive the deleter and the expiry check below would fail.
        std::thread deleter([owner = std::move(owner)]() mutable { owner.reset(); });
        // While realtime is set, this thread is treated as the audio thread, so a read that ends
        // up with the last reference parks it.
        rig.script->GetLuaManager()->SetRealtime(true);
        EXPECT_EQ(Run("walk()"), "");
        rig.script->GetLuaManager()->SetRealtime(false);
        deleter.join();
        // Either thread may have dropped the last reference. If it was the walk, the element is
        // still parked after the join, and it has to be released here before the expiry check.
        lua::ReleaseParkedReferences();
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(Run("assert(held.name == '' and held.parent == nil)"), "");
    }
}
} // namespace
} // namespace vyr::test::script
