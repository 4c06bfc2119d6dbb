#pragma once

#include "Vyr/Engine/Runtime/EventQueue.h"
#include "Vyr/Engine/Runtime/RenderContextEventList.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/Binding/LuaError.h"
#include "Vyr/Script/LuaAllocator.h"
#include "Vyr/Script/ScriptBudget.h"
#include "Vyr/Utils/AsyncCommandManager.h"
#include "Vyr/Utils/ReferencePark.h"
#include "Vyr/Utils/String.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

struct lua_State;

namespace vyr
{
class RenderContext;
class ScriptProcessor;

namespace ScriptUI
{
class WidgetManager;
class UIManager;
} // namespace ScriptUI

/*  One script's Lua 5.1 state: its pool, the native runtime class scripts reach through "__LuaManager", a
    clock in samples, the queue of the events the script posts, its voice ids and key colours, and the four
    block callbacks. On the way in each event of a block becomes a table handed to "_processEvent", with
    "_processUntil" before it; on the way out the posted events that fall into the block replace the block's
    events.

    Every call into the state runs protected and under a time budget (ScriptSettings): a count hook, which
    coroutines inherit, fails the running code with "script exceeded its time budget" once its thread has
    run for longer than the budget (ScriptBudget: a thread the system held back keeps its script).
    The sandbox opens base, package, table, debug (without sethook), string, math and a 53-bit "bit"
    library; no io, os or native modules; binary chunks are refused wherever a chunk is loaded, and files
    are read only under the folders of the module search path, never on the audio thread.

    Threads: one thread at a time: the loading thread (construction, main chunk, BindCallbacks, CallOnLoad),
    the audio thread (ProcessBlock and TryCallOnLoad, which never throw and never allocate from the heap),
    the saving thread (CallOnSave). Replenish from any other thread. */
class LuaManager
{
  public:
    struct KeyColourEntry
    {
        std::uint32_t colour = 0;
        bool set = false;
    };

    /** Room of the posted-event queue; posting into a full queue fails the script. */
    static constexpr std::size_t kPostedEventCapacity = 4096;
    /** Size of each region of the pool. */
    static constexpr std::size_t kPoolRegionSize = 1u << 20;
    /** Longest error text kept from a failed audio-thread call. */
    static constexpr std::size_t kErrorTextSize = 512;

    /** `owner` may be null (a state without an element: its console and log go nowhere but the file).
        Throws std::bad_alloc when the pool or the state cannot be made. Threads: not the audio thread. */
    explicit LuaManager(ScriptProcessor* owner);
    ~LuaManager();

    LuaManager(const LuaManager&) = delete;
    LuaManager& operator=(const LuaManager&) = delete;

    lua_State* GetState() const noexcept { return state; }
    ScriptProcessor* GetOwner() const noexcept { return owner; }
    ScriptUI::WidgetManager* GetWidgetManager() const noexcept { return widgetManager.get(); }

    // ---- Off the audio thread (throw LuaError) ----------------------------------------------------------

    /** package.path = the search path; package.cpath = "". */
    void SetPackagePaths(const String& searchPath);
    /** Loads the text as a chunk named after itself and runs it under the load budget. */
    void RunChunk(const String& text);
    /** RunChunk of a file, loaded as loadfile loads it (below the module search path's folders only). */
    void RunFile(const Path& path);
    /** Reads the four block callbacks from the globals (a missing one gives nil). */
    void BindCallbacks();
    /** "_onLoad"(text) under the load budget. */
    void CallOnLoad(const String& text);
    /** "_onSave"() under the load budget: its result when a string. */
    std::optional<String> CallOnSave();

    // ---- Audio thread (no throw, no heap) ---------------------------------------------------------------

    /** Runs the script over one block (transport, completed commands, widget messages, events), then leaves
        in `events` the posted events due in the block. False on failure: `events` keeps the incoming events,
        GetLastError holds the message. */
    bool ProcessBlock(EventList& events, std::uint32_t frames);
    /** Hands the components' pending messages to their widgets, before the block applies the element's
        deferred parameter values: a press's modifier flags then reach the widget before the value change the
        press made, and its `changed` callback. False on failure (GetLastError). */
    bool DeliverWidgetMessages();
    /** CallOnLoad for a state applied at the start of a block; false on failure (GetLastError). */
    bool TryCallOnLoad(const char* text, std::size_t length);
    const char* GetLastError() const noexcept { return lastError.data(); }

    /** While set, the pool takes regions only from its spares and budgets are the block budget. */
    void SetRealtime(bool realtime) noexcept;
    bool IsRealtime() const noexcept { return realtimeMode; }
    /** True while the calling thread runs some script's block (texts must be queued, not written). */
    static bool IsRealtimeThread() noexcept;
    /** The manager whose script the calling thread runs in real time (the latest set), or null. */
    static LuaManager* RealtimeOnThisThread() noexcept;
    /** Keeps a reference the park refused until the next release (ReferenceHold); false when full. Threads:
        the one running the script. */
    bool HoldReference(std::shared_ptr<void>& strong) noexcept { return heldReferences.Keep(strong); }
    std::size_t HeldReferenceCount() const noexcept { return heldReferences.Count(); }
    /** Queues a reference that neither the park nor the hold took (QueueReference), counted as this script's
        share of the release queue; false when the queue is full. Threads: the one running the script. */
    bool QueueOwnReference(std::shared_ptr<void>& strong) noexcept { return queuedReferences.Keep(strong); }
    /** Past the release queue's reserve with a large share of it queued by this script (ReleaseQueueShare). */
    bool IsFloodingReleaseQueue() const noexcept { return queuedReferences.IsFlooding(); }
    /** The script let go of references on the audio thread faster than the releases took them: it flooded
        the release queue past its reserve, or found it full (Vyr/Utils/ReferencePark.h). It fails within its
        block, and fails every block after. Threads: the one running the script. */
    void NoteReferencesPastRoom() noexcept { referencesPastRoom = true; }
    bool HasLetGoPastRoom() const noexcept { return referencesPastRoom; }
    /** lua_pcall of the function below its arguments with the message handler, under the block budget on the
        audio thread and the load budget elsewhere, unless a budget already runs. The Lua status; the handled
        message is then on the stack top. For calls made outside the runtime's own (widget callbacks). */
    int CallBudgeted(lua_State* luaState, int arguments);
    /** The protected-call message handler of every script call: prefixes the message with the failing
        function's source and line. */
    static int MessageHandler(lua_State* luaState);
    /** The manager of a state made by a LuaManager, from any of its coroutines; null otherwise. */
    static LuaManager* FromState(lua_State* state) noexcept;
    /** Pushes the value of the calling state's global "__LuaManager", its name taken from a registry
        reference (no text hashed per call); answers whether it is still the object this manager published
        there, which stays anchored so that its address never comes back for another value. */
    bool PushPublishedGlobal(lua_State* luaState) const noexcept;
    /** Records the manager object on top of the stack as the one published as "__LuaManager". */
    void PublishGlobal(lua_State* luaState);
    /** While set, what the script posts is dropped (its answer to a notice whose output does not count). */
    void SetDiscardPosts(bool discard) noexcept { discardPosts = discard; }
    /** Refills the pool's spare regions and frees the parked ones. Threads: not the audio thread. */
    void Replenish();
    LuaAllocator& GetAllocator() noexcept { return *allocator; }

    KeyColourEntry& GetKeyColourEntry(int key) { return keyColours[static_cast<std::size_t>(key)]; }
    bool HasProgramUI() const noexcept { return hasProgramUI; }

    /** Called by the pool when it refuses memory: "out of memory" to the log file and the console. */
    void ReportOutOfMemory() noexcept;

    /** The block's render context; set by the owner only while it processes a block. */
    RenderContext* renderContext = nullptr;
    /** Parameter writes apply at once (false while the script loads and in its load and save callbacks). */
    bool immediateParameterMode = false;

    // ---- Used by the runtime functions (LuaRuntimeFunctions.cpp) -----------------------------------------

    double clock = 0.0;
    double blockStart = 0.0;
    bool hasProgramUI = false;
    std::array<KeyColourEntry, 128> keyColours{};

    /** The stamp of an event made at clock + delay: whole samples from the block start, never negative and
        never beyond what the queue's 64-bit clock can hold (NaN and a clock moved back land in the block). */
    std::int64_t StampFor(double delay) const noexcept;
    /** Queues an event with its block-relative stamp; throws std::runtime_error when the queue is full. */
    void Post(const Event& event);
    /** Post without throwing: false when the queue is full. */
    bool TryPost(const Event& event, std::int64_t stamp) noexcept;
    /** Hands a command of the script interface to the worker through the script's channel; throws
        std::runtime_error, which fails the script, when the channel refuses it (full): the command is not
        posted and never comes back. Never waits. */
    void PostCommand(AsyncCommandManager::Command& command);
    /** PostCommand without throwing: false when the channel refuses the command. */
    bool TryPostCommand(AsyncCommandManager::Command& command) noexcept;
    /** Called before every start: when the command slots or the command data reserved for the audio
        thread run low, runs the script's collector (at most once
        every kStartsBetweenCollections starts), so that the slots of handles it no longer reaches come back
        before they run out. */
    void CollectHandlesWhenSlotsRunLow(lua_State* luaState);
    static constexpr int kStartsBetweenCollections = 64;
    /** postEvent's body: the table at the index, `delay` samples after the clock. */
    void PostEventFromTable(lua_State* luaState, int tableIndex, double delay);
    std::size_t GetNumPostedEvents() const noexcept { return postedEvents.GetNumUnread(); }
    /** Tells the owner's key-colour listeners. */
    void NotifyKeyColours();
    /** Hands a console text to the owner (queued on the audio thread). */
    void Print(const char* text);
    /** The message on the stack top, logged as a Lua error by the owner (file and console). Pops it. */
    void LogLuaError(const char* message);

    /** Budget check of the count hook: past the wall-clock deadline and, confirmed then, past the budget in
        the thread's own CPU time. */
    bool IsOverBudget() noexcept;

  private:
    friend struct LuaManagerAccess;

    const void* publishedGlobal = nullptr;
    int globalNameReference = -2; // LUA_NOREF

    void OpenLibraries();
    void RegisterRuntime();
    void InitVoiceIds();
    /** Runs body under lua_cpcall with the budget; 0 or the Lua status, the message then on the stack top. */
    int RunProtected(int (*body)(lua_State*), void* context, double budgetSeconds);
    /** Starts the budget of an outermost call, with the hook at its usual interval. */
    void StartBudget(double seconds) noexcept;
    [[noreturn]] void ThrowTop();
    void KeepTopAsLastError();
    /** Wakes the worker for the commands the audio thread posted without waking it. */
    void WakeWorkerIfPosted() noexcept;
    /** Hands each completed command this script issued to "_onAsync"; releases any other. Raises Lua errors. */
    void DrainAsyncResults(lua_State* luaState);
    void PushEvent(const Event& event);
    void SetEventId(std::uint32_t id);

    static int ProcessBlockBody(lua_State* luaState);
    static int RunChunkBody(lua_State* luaState);
    static int RunFileBody(lua_State* luaState);
    static int CallGlobalBody(lua_State* luaState);

    ScriptProcessor* owner;
    std::unique_ptr<LuaAllocator> allocator;
    lua_State* state = nullptr;
    EventQueue postedEvents{kPostedEventCapacity};
    int processUntilRef = -2;
    int processEventRef = -2;
    int onTransportRef = -2;
    int onAsyncRef = -2;
    std::unique_ptr<ScriptUI::WidgetManager> widgetManager;
    std::unique_ptr<ScriptUI::UIManager> uiManager;
    bool lastPlaying = false;
    std::shared_ptr<AsyncCommandManager::Channel> commandChannel;
    /** Commands were posted on the audio thread without waking the worker, which the outermost protected
        call wakes when it returns. */
    bool wakeWorkerAfterBlock = false;
    int startsSinceCollection = kStartsBetweenCollections;
    bool realtimeMode = false;
    /** The manager that was in real time on this thread when this one was set (restored when it ends). */
    LuaManager* realtimeBefore = nullptr;
    bool discardPosts = false;
    bool referencesPastRoom = false;
    /** Made before the state and dropped after it: the state's collection at its end may still hold some. */
    ReferenceHold heldReferences;
    /** What this script queued for release since the last release. */
    ReleaseQueueShare queuedReferences;
    /** The budget of the outermost call running. */
    ScriptBudget budget;
    std::array<char, kErrorTextSize> lastError{};
    /** Arguments of the protected bodies. */
    struct BlockCall
    {
        LuaManager* manager;
        EventList* events;
        double end;
    };
    struct GlobalCall
    {
        LuaManager* manager;
        const char* name;
        const char* argument;
        std::size_t argumentLength;
        bool hasArgument;
        bool wantResult;
    };
    struct ChunkCall
    {
        LuaManager* manager;
        const char* text;
        std::size_t length;
    };
    std::optional<String> savedText;
};
} // namespace vyr
