/*
 * Owns one script's Lua state and carries events, commands and widget messages between it and the
 * engine. Each entry into the script goes through RunProtected or CallBudgeted, which start a time
 * budget that an instruction-count hook enforces, and turn Lua errors into a status. Loading paths
 * then throw LuaError, while block paths keep the message in lastError and return false.
 * BindCallbacks must follow the loading of a script, because ProcessBlock calls the script through
 * the references it stores. Within a block, clock is the script's position and blockStart the
 * origin that event stamps are counted from.
 */
#include "Vyr/Script/LuaManager.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/Async/CommandDataReserve.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/LuaEventTables.h"
#include "Vyr/Script/LuaRuntimeFunctions.h"
#include "Vyr/Script/LuaSandbox.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptSettings.h"
#include "Vyr/Script/ScriptUI/UIManager.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vyr
{
namespace
{
/** Lua instructions between two looks at the clock: about a microsecond of script each. */
constexpr int kHookInstructionCount = 1000;
/** The latest stamp an event may get, in samples from the block start (centuries at any rate). */
constexpr double kLatestStamp = 9.0e15;

// Number of managers in realtime mode on this thread, and the one entered last. Both are per
// thread, so SetRealtime must be switched on and off on the same thread.
thread_local int realtimeDepth = 0;
thread_local LuaManager* realtimeManager = nullptr;

/** Why a script that let go of too many references stops. */
constexpr const char* kReferencesPastRoom =
    "the script let go of more element references than could be released in time";

// Runs on the script's own thread, between two of its instructions, which is why it can stop a
// loop that never returns. lua_error does not come back; it unwinds to the nearest protected call.
// StartBudget puts the normal interval back on the main state.
void BudgetHook(lua_State* luaState, lua_Debug*)
{
    LuaManager* manager = LuaManager::FromState(luaState);
    if (manager != nullptr && manager->HasLetGoPastRoom())
    {
        // As for a spent budget: no pcall inside the script catches it and goes on letting go.
        lua_sethook(luaState, &BudgetHook, LUA_MASKCOUNT, 1);
        lua_pushstring(luaState, kReferencesPastRoom);
        lua_error(luaState);
    }
    if (manager != nullptr && manager->IsOverBudget())
    {
        // From now on every instruction of this coroutine fails: a pcall around the loop that ran over cannot
        // catch the error and go on, since the first instruction after it fails again.
        lua_sethook(luaState, &BudgetHook, LUA_MASKCOUNT, 1);
        lua_pushstring(luaState, "script exceeded its time budget");
        lua_error(luaState);
    }
}

/** The message handlers: the location of the function `level` steps up is put in front of a message that
    has none. */
int HandleMessage(lua_State* luaState, int level)
{
    // An error value may be of another type, such as a table; it is then reported as an empty text
    // plus the location.
    const char* text = lua_type(luaState, 1) == LUA_TSTRING || lua_type(luaState, 1) == LUA_TNUMBER
                           ? lua_tostring(luaState, 1)
                           : "";
    // A colon followed by a digit is taken for an existing location, as in "main.lua:12: bad
    // value". Just the first colon is examined.
    if (const char* colon = std::strchr(text, ':'); colon != nullptr && colon[1] >= '0' && colon[1] <= '9')
    {
        lua_pushstring(luaState, text);
        return 1;
    }
    lua_Debug record;
    // The stack may have fewer levels than asked for, and a C function has line -1. In both cases
    // there is no location to add, and the text goes on unchanged.
    if (lua_getstack(luaState, level, &record) == 0 || lua_getinfo(luaState, "Sln", &record) == 0 ||
        record.currentline < 0)
    {
        lua_pushstring(luaState, text);
        return 1;
    }
    // With a known function name the result reads like "main.lua:12(global update) text",
    // otherwise like "main.lua:12 text".
    if (record.name != nullptr)
        lua_pushfstring(luaState, "%s:%d(%s %s) %s", record.short_src, record.currentline,
                        record.namewhat != nullptr ? record.namewhat : "", record.name, text);
    else
        lua_pushfstring(luaState, "%s:%d %s", record.short_src, record.currentline, text);
    return 1;
}

// Level 0 is the running handler itself, so level 1 is the function in which the error was raised.
int ErrorMessageHandler(lua_State* luaState)
{
    return HandleMessage(luaState, 1);
}

// Looks one level further up than ErrorMessageHandler, at the caller of the function that raised
// the error.
int ChunkErrorHandler(lua_State* luaState)
{
    return HandleMessage(luaState, 2);
}

/** Calls the function below its `arguments` on the stack with the handler; on failure raises the handled
    message on. Used only inside a protected body. */
void CallHandled(lua_State* luaState, int arguments, int results, lua_CFunction handler)
{
    // With 5 values on the stack and 2 arguments the function sits at 3. The insert puts the
    // handler at 3 and moves the function to 4, so from here on this index names the handler.
    // Removing it after success leaves just the results; after a failure the message is on top and
    // is raised to the enclosing protected call.
    const int functionIndex = lua_gettop(luaState) - arguments;
    lua_pushcfunction(luaState, handler);
    lua_insert(luaState, functionIndex);
    if (lua_pcall(luaState, arguments, results, functionIndex) != 0)
        lua_error(luaState);
    lua_remove(luaState, functionIndex);
}

// Matches the types that LuaEventTables::PushEvent writes fields for. Other types are not shown to
// the script; ProcessBlockBody passes them on directly. A type added to one place has to be added
// to the other.
bool IsChannelMessage(EventType type)
{
    switch (type)
    {
    case EventType::NoteOff:
    case EventType::NoteOn:
    case EventType::PolyPressure:
    case EventType::Controller:
    case EventType::ProgramChange:
    case EventType::ChannelPressure:
    case EventType::PitchBend:
        return true;
    default:
        return false;
    }
}
} // namespace

// ---- Construction ----------------------------------------------------------------------------------------

LuaManager::LuaManager(ScriptProcessor* ownerElement) : owner(ownerElement)
{
    commandChannel = AsyncCommandManager::Channel::Create();
    // Before any block of this script may start a command with data.
    CommandDataReserve::Prepare();
    // The UI manager keeps a plain pointer to the widget manager, which therefore has to be
    // created first and destroyed last.
    widgetManager = std::make_unique<ScriptUI::WidgetManager>(owner);
    uiManager = std::make_unique<ScriptUI::UIManager>(widgetManager.get());
    // Must exist before the state, whose very first allocation already goes through it.
    allocator = std::make_unique<LuaAllocator>(kPoolRegionSize,
                                               ScriptSettings::Get().memoryCeilingBytes.load(), this);
    if (!allocator->IsValid())
        throw std::bad_alloc();
    state = lua_newstate(&LuaAllocator::LuaAllocFunction, allocator.get());
    if (state == nullptr)
        throw std::bad_alloc();
    // Set on the main thread before any coroutine exists: every coroutine inherits it.
    lua_sethook(state, &BudgetHook, LUA_MASKCOUNT, kHookInstructionCount);
    // Opening libraries allocates and can raise. Outside a protected call such an error would end
    // in Lua's panic function, which terminates the process.
    const int status = RunProtected(
        [](lua_State* luaState) -> int
        {
            auto* manager = static_cast<LuaManager*>(lua_touserdata(luaState, 1));
            manager->OpenLibraries();
            manager->RegisterRuntime();
            manager->InitVoiceIds();
            return 0;
        },
        this, ScriptSettings::Get().loadBudgetSeconds.load());
    if (status != 0)
    {
        // The destructor does not run for a constructor that throws: the state goes here.
        const char* text = lua_tostring(state, -1);
        // Copied before lua_close, which frees the string that text points to. The error carries a
        // null state, since the state no longer exists when it is caught.
        const std::string message = text != nullptr ? text : "<no error message>";
        lua_close(state);
        state = nullptr;
        throw LuaError(nullptr, message);
    }
}

LuaManager::~LuaManager()
{
    // The order matters: the UI manager points to the widget manager, and lua_close runs
    // finalizers and returns its memory through the allocator, which therefore goes last.
    uiManager.reset();
    widgetManager.reset();
    commandChannel.reset();
    if (state != nullptr)
        lua_close(state);
    state = nullptr;
    allocator.reset();
}

void LuaManager::OpenLibraries()
{
    LuaSandbox::OpenLibraries(state);
}

void LuaManager::RegisterRuntime()
{
    RegisterRuntimeFunctions(state, this);
    // Light userdata is a bare pointer: Lua neither owns nor collects the manager.
    lua_pushlightuserdata(state, this);
    lua_setfield(state, LUA_REGISTRYINDEX, "__LuaManager");
}

void LuaManager::InitVoiceIds()
{
    LuaEventTables::InitVoiceIds(state);
}

// ---- Protected calls -------------------------------------------------------------------------------------

int LuaManager::RunProtected(int (*body)(lua_State*), void* context, double budgetSeconds)
{
    // A call made while a budget is running spends that budget. Just the outermost call starts and
    // stops the clock and wakes the worker, so nested calls cannot gain extra time.
    const bool outer = !budget.IsActive();
    if (outer)
        StartBudget(budgetSeconds);
    // The body finds the context as light userdata at index 1, and its return values are
    // discarded. On failure one message stays on the stack, which the caller has to remove with
    // ThrowTop or KeepTopAsLastError.
    const int status = lua_cpcall(state, body, context);
    if (outer)
    {
        budget.Stop();
        WakeWorkerIfPosted();
    }
    return status;
}

void LuaManager::StartBudget(double seconds) noexcept
{
    // A call after one that ran over starts with the usual interval again.
    lua_sethook(state, &BudgetHook, LUA_MASKCOUNT, kHookInstructionCount);
    budget.Start(seconds);
}

// Makes up for the wake-up that TryPostCommand holds back inside a block. The flag is cleared
// first, so however many commands a block posts, the worker is woken once.
void LuaManager::WakeWorkerIfPosted() noexcept
{
    if (!wakeWorkerAfterBlock)
        return;
    wakeWorkerAfterBlock = false;
    AsyncCommandManager::WakeWorker();
}

int LuaManager::CallBudgeted(lua_State* luaState, int arguments)
{
    // Counterpart of RunProtected for a function already on the stack below its arguments. The
    // realtime thread gets the block budget, other threads the load budget. Results are dropped;
    // after a non-zero status the error message stands where the function stood.
    const bool outer = !budget.IsActive();
    if (outer)
        StartBudget(IsRealtimeThread() ? ScriptSettings::Get().blockBudgetSeconds.load()
                                       : ScriptSettings::Get().loadBudgetSeconds.load());
    const int functionIndex = lua_gettop(luaState) - arguments;
    lua_pushcfunction(luaState, &ErrorMessageHandler);
    lua_insert(luaState, functionIndex);
    const int status = lua_pcall(luaState, arguments, 0, functionIndex);
    lua_remove(luaState, functionIndex);
    if (outer)
    {
        budget.Stop();
        WakeWorkerIfPosted();
    }
    return status;
}

bool LuaManager::IsOverBudget() noexcept
{
    return budget.IsSpent();
}

void LuaManager::ThrowTop()
{
    // The text belongs to Lua and may be collected once it is popped, so the string is copied
    // before the pop.
    const char* text = lua_tostring(state, -1);
    std::string message = text != nullptr ? text : "<no error message>";
    lua_pop(state, 1);
    throw LuaError(state, message);
}

void LuaManager::KeepTopAsLastError()
{
    const char* text = lua_tostring(state, -1);
    if (text == nullptr)
        text = "<no error message>";
    // Copies into a fixed buffer instead of allocating a string, as the block path ends here.
    // strncpy writes no terminator when the text fills the buffer, hence the explicit zero; longer
    // messages are cut.
    std::strncpy(lastError.data(), text, lastError.size() - 1);
    lastError.back() = '\0';
    lua_pop(state, 1);
}

// ---- Loading ---------------------------------------------------------------------------------------------

void LuaManager::SetPackagePaths(const String& searchPath)
{
    const char* path = searchPath.CStr();
    const int status = RunProtected(
        [](lua_State* luaState) -> int
        {
            // The body just reads the text, so passing it through the non-const context pointer is
            // harmless.
            const auto* text = static_cast<const char*>(lua_touserdata(luaState, 1));
            // The folders files may be read from: a copy the script cannot change, as it can package.path.
            lua_pushstring(luaState, text);
            lua_setfield(luaState, LUA_REGISTRYINDEX, LuaSandbox::kSearchPathKey);
            lua_getglobal(luaState, "package");
            // A script may have replaced the global "package" with something else; the registry
            // copy is set in either case.
            if (lua_istable(luaState, -1))
            {
                lua_pushstring(luaState, text);
                lua_setfield(luaState, -2, "path");
                lua_pushstring(luaState, "");
                lua_setfield(luaState, -2, "cpath");
            }
            return 0;
        },
        const_cast<char*>(path), ScriptSettings::Get().loadBudgetSeconds.load());
    if (status != 0)
        ThrowTop();
}

int LuaManager::RunChunkBody(lua_State* luaState)
{
    const auto* call = static_cast<const ChunkCall*>(lua_touserdata(luaState, 1));
    // Drops the context so that the loaded function is the sole value on the stack when
    // CallHandled computes its index.
    lua_pop(luaState, 1);
    if (LuaSandbox::LoadChunk(luaState, call->text, call->length, call->text) != 0)
        lua_error(luaState);
    CallHandled(luaState, 0, 0, &ChunkErrorHandler);
    return 0;
}

void LuaManager::RunChunk(const String& text)
{
    // The record lives in this frame and is lent to the body by pointer, which works because
    // RunProtected returns before the frame ends.
    ChunkCall call{this, text.CStr(), text.Length()};
    if (RunProtected(&RunChunkBody, &call, ScriptSettings::Get().loadBudgetSeconds.load()) != 0)
        ThrowTop();
}

int LuaManager::RunFileBody(lua_State* luaState)
{
    const auto* call = static_cast<const ChunkCall*>(lua_touserdata(luaState, 1));
    lua_pop(luaState, 1);
    if (LuaSandbox::LoadScriptFile(luaState, call->text) != 0)
        lua_error(luaState);
    CallHandled(luaState, 0, 0, &ChunkErrorHandler);
    return 0;
}

void LuaManager::RunFile(const Path& path)
{
    // Path and name are built here and not in the protected body, where a Lua error would jump
    // over their destructors.
    Path file = path;
    file.StripDollarOnNativeVolume();
    const String name = file.GetAbsolutePath().ToString();
    ChunkCall call{this, name.CStr(), name.Length()};
    if (RunProtected(&RunFileBody, &call, ScriptSettings::Get().loadBudgetSeconds.load()) != 0)
        ThrowTop();
}

void LuaManager::BindCallbacks()
{
    // Names and references pair up by position, and the loop in the body below counts to 4: a new
    // callback needs an entry in both arrays and a higher bound.
    const char* const names[] = {"_processUntil", "_processEvent", "_onTransport", "_onAsync"};
    int* const refs[] = {&processUntilRef, &processEventRef, &onTransportRef, &onAsyncRef};
    // The value -2 is LUA_NOREF. Old references are released before new ones are taken, so binding
    // again does not leave the previous functions pinned in the registry.
    for (int* ref : refs)
        if (*ref != -2)
        {
            luaL_unref(state, LUA_REGISTRYINDEX, *ref);
            *ref = -2;
        }
    struct Binding
    {
        const char* const* names;
        int* const* refs;
    } binding{names, refs};
    const int status = RunProtected(
        [](lua_State* luaState) -> int
        {
            const auto* b = static_cast<const Binding*>(lua_touserdata(luaState, 1));
            for (int i = 0; i < 4; ++i)
            {
                // The function value is stored, not its name: if the script assigns a new function
                // to the global later, blocks keep calling the old one until the next
                // BindCallbacks.
                lua_getglobal(luaState, b->names[i]);
                // A nil gets the reference LUA_REFNIL, which pushes nil again: calling it fails as Lua does.
                *b->refs[i] = luaL_ref(luaState, LUA_REGISTRYINDEX);
            }
            return 0;
        },
        &binding, ScriptSettings::Get().loadBudgetSeconds.load());
    if (status != 0)
        ThrowTop();
}

int LuaManager::CallGlobalBody(lua_State* luaState)
{
    auto* call = static_cast<GlobalCall*>(lua_touserdata(luaState, 1));
    lua_pop(luaState, 1);
    // A global that does not exist pushes nil, and the call below then fails with Lua's own error.
    lua_getglobal(luaState, call->name);
    int arguments = 0;
    if (call->hasArgument)
    {
        // Pushed with its length, so text containing zero bytes arrives whole.
        lua_pushlstring(luaState, call->argument, call->argumentLength);
        arguments = 1;
    }
    CallHandled(luaState, arguments, call->wantResult ? 1 : 0, &ErrorMessageHandler);
    if (call->wantResult)
    {
        // No Lua call follows: the text's destructor cannot be skipped by a longjmp.
        if (lua_type(luaState, -1) == LUA_TSTRING)
        {
            std::size_t length = 0;
            const char* text = lua_tolstring(luaState, -1, &length);
            call->manager->savedText.emplace(text, static_cast<std::uint32_t>(length), true);
        }
        lua_pop(luaState, 1);
    }
    return 0;
}

void LuaManager::CallOnLoad(const String& text)
{
    GlobalCall call{this, "_onLoad", text.CStr(), text.Length(), true, false};
    immediateParameterMode = false;
    if (RunProtected(&CallGlobalBody, &call, ScriptSettings::Get().loadBudgetSeconds.load()) != 0)
        ThrowTop();
    immediateParameterMode = true;
}

bool LuaManager::TryCallOnLoad(const char* text, std::size_t length)
{
    // Differs from CallOnLoad in its limits: it has to fit the block budget, and a failure ends in
    // lastError and a false return instead of an exception.
    GlobalCall call{this, "_onLoad", text, length, true, false};
    immediateParameterMode = false;
    if (RunProtected(&CallGlobalBody, &call, ScriptSettings::Get().blockBudgetSeconds.load()) != 0)
    {
        KeepTopAsLastError();
        return false;
    }
    immediateParameterMode = true;
    return true;
}

std::optional<String> LuaManager::CallOnSave()
{
    GlobalCall call{this, "_onSave", nullptr, 0, false, true};
    // Cleared before the call so that a script returning no string yields an empty optional, not
    // the text of an earlier save.
    savedText.reset();
    immediateParameterMode = false;
    if (RunProtected(&CallGlobalBody, &call, ScriptSettings::Get().loadBudgetSeconds.load()) != 0)
        ThrowTop();
    immediateParameterMode = true;
    std::optional<String> result = std::move(savedText);
    savedText.reset();
    return result;
}

// ---- Blocks ----------------------------------------------------------------------------------------------

void LuaManager::SetRealtime(bool realtime) noexcept
{
    // A repeated call with the same value must not count twice, or the thread's depth would never
    // return to 0.
    if (realtime == realtimeMode)
        return;
    realtimeMode = realtime;
    realtimeDepth += realtime ? 1 : -1;
    if (realtime)
    {
        // Managers nest like a stack and have to leave in reverse order. If A and then B enter,
        // the depth is 2 and B is current; when B leaves, the depth is 1 and A is current again.
        realtimeBefore = realtimeManager;
        realtimeManager = this;
    }
    else if (realtimeManager == this)
        realtimeManager = realtimeBefore;
    allocator->SetRealtime(realtime);
}

// The manager that entered realtime mode last on the calling thread, or null when none is in it.
LuaManager* LuaManager::RealtimeOnThisThread() noexcept
{
    return realtimeDepth > 0 ? realtimeManager : nullptr;
}

int LuaManager::MessageHandler(lua_State* luaState)
{
    return ErrorMessageHandler(luaState);
}

bool LuaManager::IsRealtimeThread() noexcept
{
    return realtimeDepth > 0;
}

LuaManager* LuaManager::FromState(lua_State* luaState) noexcept
{
    // A state is recognised by its allocation function, whose user data leads to the owner. This
    // needs no stack space, and it works from a coroutine as well, because coroutines share the
    // allocator of their main state. A state with another allocator gives null.
    void* userData = nullptr;
    if (lua_getallocf(luaState, &userData) != &LuaAllocator::LuaAllocFunction || userData == nullptr)
        return nullptr;
    return static_cast<LuaAllocator*>(userData)->GetOwner();
}

bool LuaManager::PushPublishedGlobal(lua_State* luaState) const noexcept
{
    // Leaves the global's current value on the stack whatever the result is. True means it is
    // still the very object PublishGlobal recorded; a script may have overwritten it. The name
    // comes from the registry to avoid making a string here, and the raw lookup runs no
    // metamethod.
    lua_rawgeti(luaState, LUA_REGISTRYINDEX, globalNameReference);
    if (!lua_isstring(luaState, -1))
    {
        lua_pop(luaState, 1);
        lua_pushstring(luaState, "__LuaManager");
    }
    lua_rawget(luaState, LUA_GLOBALSINDEX);
    return publishedGlobal != nullptr && lua_touserdata(luaState, -1) == publishedGlobal;
}

void LuaManager::PublishGlobal(lua_State* luaState)
{
    // Expects the object on top of the stack and leaves it there; the global itself is not
    // assigned here. The registry reference keeps the object alive, so its address cannot be
    // reused by another one and the comparison in PushPublishedGlobal stays meaningful.
    publishedGlobal = lua_touserdata(luaState, -1);
    lua_pushvalue(luaState, -1);
    luaL_ref(luaState, LUA_REGISTRYINDEX);
    lua_pushstring(luaState, "__LuaManager");
    globalNameReference = luaL_ref(luaState, LUA_REGISTRYINDEX);
}

void LuaManager::Replenish()
{
    allocator->Replenish();
}

int LuaManager::ProcessBlockBody(lua_State* luaState)
{
    // The order within a block is fixed: transport change, finished commands, widget messages,
    // events, then the remaining time. An error in one step skips the steps after it.
    const auto* call = static_cast<const BlockCall*>(lua_touserdata(luaState, 1));
    lua_pop(luaState, 1);
    LuaManager& self = *call->manager;
    const double end = call->end;

    const bool playing = self.renderContext != nullptr && self.renderContext->transportState == 1;
    if (playing != self.lastPlaying)
    {
        // Updated before the callback, so a callback that fails is not repeated for the same
        // change in the next block.
        self.lastPlaying = playing;
        lua_rawgeti(luaState, LUA_REGISTRYINDEX, self.onTransportRef);
        lua_pushboolean(luaState, playing ? 1 : 0);
        CallHandled(luaState, 1, 0, &ErrorMessageHandler);
    }
    self.DrainAsyncResults(luaState);
    if (self.widgetManager != nullptr)
        self.widgetManager->ProcessPendingMessages(luaState);

    for (const Event& event : *call->events)
    {
        // Time never runs backwards for the script. With the block starting at 1000, an event at
        // offset 50 gives 1050; a following one at offset 20 would give 1020 and is raised to
        // 1050.
        const double time = std::max(self.blockStart + static_cast<double>(event.time), self.clock);
        lua_rawgeti(luaState, LUA_REGISTRYINDEX, self.processUntilRef);
        lua_pushnumber(luaState, time);
        CallHandled(luaState, 1, 0, &ErrorMessageHandler);
        // Moved on before _processEvent runs, so what that callback posts is stamped relative to
        // this event's time.
        self.clock = time;
        if (!IsChannelMessage(event.type))
        {
            // Keeps the event's own offset and goes straight to the block's output, in order with
            // what the script posts.
            if (!self.TryPost(event, event.time))
            {
                // Raised as a Lua error, because this code runs inside the protected call, and
                // RunProtected then reports it as a failed status.
                lua_pushstring(luaState, "std::runtime_error: 'posted event queue is full'");
                lua_error(luaState);
            }
            continue;
        }
        lua_rawgeti(luaState, LUA_REGISTRYINDEX, self.processEventRef);
        LuaEventTables::PushEvent(luaState, event);
        CallHandled(luaState, 1, 0, &ErrorMessageHandler);
    }
    // Lets the script run up to the block's end after the last event; skipped when the clock is
    // already there, as in a block of 0 frames without events.
    if (end > self.clock)
    {
        lua_rawgeti(luaState, LUA_REGISTRYINDEX, self.processUntilRef);
        lua_pushnumber(luaState, end);
        CallHandled(luaState, 1, 0, &ErrorMessageHandler);
    }
    return 0;
}

bool LuaManager::DeliverWidgetMessages()
{
    // With nothing queued the script is not entered at all, and that counts as success.
    if (widgetManager == nullptr || widgetManager->GetPendingMessageCount() == 0)
        return true;
    const int status = RunProtected(
        [](lua_State* luaState) -> int
        {
            auto* manager = static_cast<ScriptUI::WidgetManager*>(lua_touserdata(luaState, 1));
            lua_pop(luaState, 1);
            manager->ProcessPendingMessages(luaState);
            return 0;
        },
        widgetManager.get(), ScriptSettings::Get().blockBudgetSeconds.load());
    if (status != 0)
    {
        KeepTopAsLastError();
        return false;
    }
    return true;
}

bool LuaManager::ProcessBlock(EventList& events, std::uint32_t frames)
{
    // Computed up front, because the body moves the clock with each event. After a failure neither
    // clock nor blockStart is set to this value.
    const double end = clock + static_cast<double>(frames);
    BlockCall call{this, &events, end};
    if (RunProtected(&ProcessBlockBody, &call, ScriptSettings::Get().blockBudgetSeconds.load()) != 0)
    {
        KeepTopAsLastError();
        return false;
    }
    // Let go of at the block's end, after the script's last instruction.
    if (referencesPastRoom)
    {
        std::strncpy(lastError.data(), kReferencesPastRoom, lastError.size() - 1);
        return false;
    }
    try
    {
        // The list is both input and output: the body has finished reading the incoming events,
        // and they are now replaced by what was posted.
        events.clear();
        postedEvents.Sort();
        const auto blockFrames = static_cast<std::int64_t>(frames);
        // Takes the events due in this block. In a block of 512 frames an event stamped 511 goes
        // out and one stamped 512 waits for a later block.
        while (!postedEvents.HasNoEventBefore(blockFrames))
        {
            events.push_back(postedEvents.PeekNext());
            postedEvents.Next();
        }
        postedEvents.Advance(blockFrames, true);
    }
    catch (const std::exception&)
    {
        std::strncpy(lastError.data(), "the block's event list is full", lastError.size() - 1);
        return false;
    }
    // Both get the same value, so a post at the very start of the next block has offset 0.
    clock = end;
    blockStart = end;
    return true;
}

void LuaManager::DrainAsyncResults(lua_State* luaState)
{
    // Offline, a command posted in one block is delivered in the next, unless the worker is held up past the
    // bound (a chooser, a long load): the render goes on and the command comes later.
    if (renderContext != nullptr && renderContext->offline)
        AsyncCommandManager::Instance().WaitUntilIdle(ScriptSettings::Get().offlineCommandWaitSeconds.load());
    while (commandChannel != nullptr && commandChannel->HasFinished())
    {
        // Everything that may raise comes before the command is taken: a raise never loses its reference.
        lua_rawgeti(luaState, LUA_REGISTRYINDEX, onAsyncRef);
        void* box = lua::NewStrongBox(luaState);
        AsyncCommandManager::CommandPtr popped = commandChannel->Pop();
        AsyncCommandManager::Command* command = popped.get();
        if (command == nullptr)
        {
            // Removes the unused box and the callback below it, to leave the stack as it was
            // before this round.
            lua_pop(luaState, 2);
            break;
        }
        command->incReferenceCount(); // now owned here, then by the script's value
        popped = nullptr;
        auto* scriptCommand = dynamic_cast<AsyncScriptCommand*>(command);
        // The script sees a command just when it is a script command, was issued by this manager,
        // was not handled by DeliverWithoutScript, and _onAsync is a function. Index -2 is the
        // callback, below the box. The tests run in this order, so DeliverWithoutScript is not
        // called on a command from another issuer.
        if (scriptCommand == nullptr || scriptCommand->GetIssuer() != this ||
            scriptCommand->DeliverWithoutScript(*this) || !lua_isfunction(luaState, -2))
        {
            lua_pop(luaState, 2);
            // Gives up the reference counted by hand above, since no script value will take it
            // over.
            AsyncCommandManager::ReleaseLater(command);
            continue;
        }
        // From here the box holds the reference. Nothing between the count and this line may raise
        // a Lua error, or the reference would have no owner.
        lua::AdoptCounted(luaState, box, command);
        CallHandled(luaState, 1, 0, &ErrorMessageHandler);
    }
}

// ---- Posting ---------------------------------------------------------------------------------------------

std::int64_t LuaManager::StampFor(double delay) const noexcept
{
    const double extra = delay > 0.0 ? delay : 0.0; // NaN and negative delays count as 0
    // Position of the script within the block. With blockStart 1000, clock 1050 and a delay of
    // 10.7 the stamp is 60.7, cut to 60.
    double offset = clock - blockStart;
    if (!(offset > 0.0))
        offset = 0.0;
    const double stamp = offset + extra;
    return static_cast<std::int64_t>(stamp < kLatestStamp ? stamp : kLatestStamp);
}

bool LuaManager::TryPost(const Event& event, std::int64_t stamp) noexcept
{
    // Reported as success, so a script posting while posts are discarded gets no error.
    if (discardPosts)
        return true;
    // The bound is tested before the push, so a full queue refuses the event instead of growing.
    if (postedEvents.GetSize() >= kPostedEventCapacity)
        return false;
    postedEvents.PushAt(event, stamp);
    return true;
}

void LuaManager::Post(const Event& event)
{
    if (!TryPost(event, event.time))
        throw std::runtime_error("posted event queue is full");
}

bool LuaManager::TryPostCommand(AsyncCommandManager::Command& command) noexcept
{
    // Inside a block the worker is woken once, when the block ends: one wake-up for every command it starts.
    const bool inBlock = IsRealtimeThread();
    // The second argument asks for an immediate wake-up, which is wanted just outside a block.
    if (commandChannel == nullptr || !commandChannel->Post(&command, !inBlock))
        return false;
    wakeWorkerAfterBlock = wakeWorkerAfterBlock || inBlock;
    return true;
}

void LuaManager::CollectHandlesWhenSlotsRunLow(lua_State* luaState)
{
    // A handle gives its slot back only when the collector finds it unreachable, and small handles put the
    // collector under little pressure: a script dropping hundreds of commands between collections would
    // otherwise find every slot taken. The releases then run on the worker, woken by them.
    if (++startsSinceCollection < kStartsBetweenCollections ||
        (!AsyncCommandManager::AreSlotsRunningLow() && !CommandDataReserve::IsRunningLow()))
        return;
    // Reset just when a collection runs: once the count has reached the bound, each further start
    // tests the slots until they run low. The bound keeps full collections, which walk the whole
    // heap, from following each other closely.
    startsSinceCollection = 0;
    lua_gc(luaState, LUA_GCCOLLECT, 0);
}

void LuaManager::PostCommand(AsyncCommandManager::Command& command)
{
    if (commandChannel == nullptr || !commandChannel->Post(&command))
        throw std::runtime_error("the command queue is full");
}

void LuaManager::PostEventFromTable(lua_State* luaState, int tableIndex, double delay)
{
    Event event = LuaEventTables::EventFromTable(luaState, tableIndex);
    // The table carries no time of its own; the event's time comes from the script's clock and the
    // delay. Conversion failures and a full queue leave here as C++ exceptions.
    event.time = StampFor(delay);
    Post(event);
}

// ---- Reports ---------------------------------------------------------------------------------------------

void LuaManager::NotifyKeyColours()
{
    if (owner != nullptr)
        owner->NotifyKeyColoursChanged();
}

void LuaManager::Print(const char* text)
{
    if (owner != nullptr && text != nullptr)
        owner->Log(text);
}

void LuaManager::LogLuaError(const char* message)
{
    // Without an owner there is no element log to write to, so the message takes the static route.
    if (owner != nullptr)
        owner->LogLuaError(message);
    else
        ScriptProcessor::LogLuaErrorWithoutElement(message);
}

void LuaManager::ReportOutOfMemory() noexcept
{
    // Called by LuaAllocator::Reallocate in the middle of an allocation made by the state, so
    // nothing reached from here may call back into Lua.
    if (owner != nullptr)
        owner->ReportOutOfMemory();
}
} // namespace vyr
