#pragma once

#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/Engine/Runtime/EventProcessorState.h"
#include "Vyr/Engine/Runtime/HostParameterKey.h"
#include "Vyr/Engine/Runtime/KeyColourSource.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Script/LuaLogger.h"
#include "Vyr/Script/LuaManager.h"
#include "Vyr/Script/ScriptMessageQueue.h"
#include "Vyr/Script/ScriptTextWrites.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"
#include "Vyr/Utils/Trackable.h"

#include <atomic>
#include <climits>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr
{
class AutomationParameterInterface;
class Program;
class ScriptParameterNotices;

/*  The event processor that runs a Lua script on the note and controller stream of the part or program that
    holds it ("ScriptProcessor", shown as "Script Processor"). Each script load builds a new LuaManager; every
    block's events go through the script on the audio thread and are replaced by the events it posts.

    A failing script never stops the engine: its error reaches the script log file, the console and the
    engine's errors ("Script Error", Lua's message with the chunk and line), the
    element sets its error flag, sends one all-sound-off and one all-notes-off downstream and from then on
    lets no event through until the next load. The element saves its script (in clear or under a password),
    its widget values and the text its save callback returns; a failed element writes back what it loaded.

    Threads: LoadState, PostLoad, LoadScript, SaveState on the loading or saving thread (which holds the
    element's lock when the tree renders); ProcessEvents and DoProcessEvents on the audio thread, which
    never waits, throws or takes heap memory here; DeliverPendingMessages on any thread but the audio
    thread (the element's own timer calls it on the message thread, started when the element is made
    there or, for one whose script is loaded elsewhere, by a call posted to the message thread as the load
    ends; a load and the timer's delivery never overlap). The element's destruction, on any thread and
    under any lock, waits out the part of a timer round that uses the element; that part sets the texts but
    tells their listeners only after it, as a listener may wait for a tree lock the destroying thread holds. */
class ScriptProcessor : public EventProcessor, public KeyColourSource, public Trackable, private juce::Timer
{
  public:
    class State : public EventProcessorState
    {
      public:
        State(Element* owner, bool isPrototype) noexcept : EventProcessorState(owner), prototype(isPrototype) {}
        ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

        /** The script parameter setters act only on the prototype state. */
        bool prototype = false;
    };

    /** The context of the errors a script raises (syntax, run time, time budget, memory). */
    static constexpr const char* kScriptErrorContext = "Script Error";
    /** The API version this runtime implements; a state saved by a newer one is reported. */
    static constexpr std::int32_t kScriptApiVersion = 22;

    ScriptProcessor();
    ~ScriptProcessor() override;

    /** The element declares no parameter of its own; kept for the fixed registration order. */
    static void RegisterParameters();

    // ---- Element and event-processor overrides --------------------------------------------------------

    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;
    void PostLoad() override;
    ParameterId ResolveParameterId(ParameterId id) const override { return id; }
    bool ProcessesWhenBypassed() const override { return true; }
    void ProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    void OnBypassChanged(EventProcessorState& state) override;
    /** Its parent ending: the bindings go while the engine above can still be found (this processor's own end
        may come later, without a parent). */
    void LeaveParent() override;
    void JoinParent() override;

    // ---- Scripts ---------------------------------------------------------------------------------------

    /** Builds a new Lua state for the script source and runs it; a failure shows only in the error flag,
        the error-state signal, the log file and the console. */
    void LoadScript();
    const String& GetScriptSource() const noexcept { return scriptSource; }
    void SetScriptSource(const String& source) { scriptSource = source; }
    const String& GetScriptPassword() const noexcept { return scriptPassword; }
    void SetScriptPassword(const String& password) { scriptPassword = password; }
    std::int32_t GetScriptApiVersion() const noexcept { return scriptApiVersion; }

    /** The "ScriptPath" property as a path; empty when unset. */
    Path GetScriptPath() const;
    /** Where a file a script names is found (the path itself, then beside the script, the program, the
        performance and the original program); empty when nowhere. */
    Path ResolveScriptPath(const Path& path) const;
    /** The nearest program above the element; null outside one. */
    Program* FindProgram() const;
    /** The Lua package path: ";" and a "<folder>/?.lua" template per place a script's modules may lie. */
    String GetModuleSearchPath() const;

    /** Appends the node of a script state document (no script, no name, bypass or properties). */
    void SaveScriptState(tinyxml2::XMLNode& parent);
    /** Replaces the pending state (the state-load command); its values are prepared here, off the audio
        thread, and applied at the next block. Takes over the document. */
    void SetPendingState(std::unique_ptr<tinyxml2::XMLDocument> document);

    /** The enciphered form of a text under a key, and back (the light cipher in 8-byte pieces, Base64). */
    static String EncodeScriptSource(const String& text, const String& key);
    static String DecodeScriptSource(const String& text, const String& key);
    /** Replaces the node's "script" by that of a module preset in "$Resource/resource/lua/patches" when the
        script comes from a container volume and such a preset exists. */
    void LoadModulePreset(tinyxml2::XMLElement& node, const ElementLoadContext& context);

    // ---- Console, log and notices -----------------------------------------------------------------------

    /** One console text (println, errors); queued when raised on the audio thread. Null is ignored. */
    void Log(const char* text);
    /** A Lua error: one log-file line and the console text; queued when raised on the audio thread. */
    void LogLuaError(const char* message);
    /** The pool refused memory: "out of memory" to the log file and the console. */
    void ReportOutOfMemory();
    /** The key-colour listeners are told now, or from the message thread when raised on the audio thread. */
    void NotifyKeyColoursChanged();
    /** Hands on what the audio thread queued (texts, log lines, key-colour notices), refills the script's
        pool, then releases the parked references (which may destroy this processor with its program: its
        callers use nothing of it after; a caller that goes on uses DeliverQueuedMessages).
        Threads: not the audio thread. */
    void DeliverPendingMessages();
    /** Text parameter values the script set on the audio thread, applied by DeliverPendingMessages. */
    ScriptTextWrites& GetTextWrites() noexcept { return textWrites; }
    /** Whether texts from the audio thread wait to be handed on. Threads: any. */
    bool HasUndeliveredTexts() const noexcept { return !messages.IsEmpty(); }
    LuaLogger& GetLogger() noexcept { return *logger; }
    /** A Lua error of a state without an element: the log file only. */
    static void LogLuaErrorWithoutElement(const char* message);

    // ---- Queries -------------------------------------------------------------------------------------

    void SetHasError(bool value);
    bool HasError() const noexcept { return hasError; }
    LuaManager* GetLuaManager() const noexcept { return luaManager.get(); }
    ScriptUI::WidgetManager* GetWidgetManager() const;
    /** Whether this thread runs the element's block right now (the script's own thread while it does).
        Threads: any. */
    bool IsProcessingOnThisThread() const noexcept
    {
        return processingThread.load(std::memory_order_acquire) == std::this_thread::get_id();
    }
    bool HasProgramUI() const;
    LuaManager::KeyColourEntry GetKeyColour(int key) const;
    std::optional<std::uint32_t> GetKeyColourOf(int key) const override;
    SignalN<dummy_mutex>& GetKeyColoursChangedSignal() override { return keyColoursChanged; }
    /** Binds the script's parameters flagged for export, each keyed by this element's path and the
        parameter's name, to free host parameters under their display names, through the automation of the
        engine above (nothing without one); UnexportParameters drops those bindings. Threads: the loading
        thread or the message thread. */
    void ExportParameters();
    void UnexportParameters();
    bool HasPendingState() const noexcept { return pendingState != nullptr; }

    SignalN<dummy_mutex, ScriptProcessor*> aboutToLoad;
    SignalN<dummy_mutex, ScriptProcessor*> loaded;
    SignalN<dummy_mutex, ScriptProcessor*, bool> errorStateChanged;
    SignalN<dummy_mutex> keyColoursChanged;

    // ---- Script parameters: the value widgets' ---------------------------------------------------------
    // The accessors address a widget by its binding index in the widget manager. A getter reads the
    // widget (0 or false without one). A setter acts on the prototype state only: while this element
    // processes a block on the calling thread it stores a differing value in the widget and runs the
    // widget's value-changed notification there; from any other thread, or between blocks, the value is
    // deferred to the next block, so Lua runs only on the script's own thread.

    float GetScriptFloat(ElementState* state, int index) const;
    void SetScriptFloat(ElementState* state, int index, float value);
    std::int32_t GetScriptInt(ElementState* state, int index) const;
    void SetScriptInt(ElementState* state, int index, std::int32_t value);
    bool GetScriptBool(ElementState* state, int index) const;
    void SetScriptBool(ElementState* state, int index, bool value);
    /** Adds a widget parameter's binding and appends its id. Threads: the script's loading thread. */
    void AddScriptParameter(std::unique_ptr<ParameterInfoBase> info, ParameterId id);
    /** Removes the id's binding and its first place in the list; nothing for an unknown id. */
    void RemoveScriptParameter(ParameterId id) noexcept;
    /** The block's end write of a widget parameter whose widget already holds the new value: as a set of
        the parameter, less what has nothing to do (no look-up; the binding's setter would find the widget's
        value unchanged). Drops an outside write pending meanwhile, hands the value (bool as 0 or 1, int as a
        float) to the modulation holder (ElementParamEnvelope::HoldBase), marks the element modified when
        asked and the parameter is saved, and tells the listeners: when `together`, by
        PostScriptParameterNotices with the block's other changes (the binding index names the parameter
        there), else at once. Answers whether it marked. Threads: the script's, during its block; `together`
        only off the message thread. */
    bool PublishScriptParameter(ParameterInfoBase& info, float value, bool markModified, std::size_t bindingIndex,
                                bool together);
    /** One post that tells the listeners, on the message thread, of every parameter published together
        since the last; none when nothing new waits or a post not yet delivered will carry it. Threads: the
        script's. */
    void PostScriptParameterNotices() noexcept;
    /** Tells the listeners of the parameters those posts carry, with their values as they are now.
        Threads: message thread. */
    void AnnounceScriptParameterNotices();
    const std::vector<ParameterId>& GetScriptParameterIds() const noexcept { return scriptParameterIds; }

  private:
    /** Calls `act` with the automation and the key and display name of each parameter flagged for export. */
    void ForEachExportedParameter(
        const std::function<void(AutomationParameterInterface&, const HostParameterKey&, const String&)>& act);
    /** What a pending state applies at the start of a block, prepared where the state was set. */
    struct PendingState
    {
        std::unique_ptr<tinyxml2::XMLDocument> document;
        bool dummy = false;
        bool hasScriptData = false;
        bool hasSavedText = false;
        bool applied = false;
        std::string savedText;
    };

    void timerCallback() override;
    /** Starts the delivery timer when called on the message thread (once); elsewhere posts its start
        there. */
    void StartDeliveryOnMessageThread();
    /** What a posted timer start and the timer's delivery reach: the element until its destruction begins
        (which waits out a delivery under way on another thread). */
    struct DeliveryStart
    {
        std::recursive_mutex mutex;
        ScriptProcessor* processor = nullptr;
    };
    void ApplyPendingStateOnAudioThread();
    void FailOnAudioThread(const char* message, EventList& events);
    void RetirePendingState();
    /** DeliverPendingMessages without releasing the parked references. */
    void DeliverQueuedMessages();
    /** The same, the texts' listeners left to `changed`. */
    void DeliverQueuedMessages(ScriptTextWrites::Changes& changed);
    void InsertPanic(EventList& events);
    static std::unique_ptr<PendingState> Prepare(std::unique_ptr<tinyxml2::XMLDocument> document);
    void WriteScriptNodes(tinyxml2::XMLElement& node, bool withScript);
    template <typename T> T GetScriptValue(int index) const;
    template <typename T> void SetScriptValue(ElementState* state, int index, T value);
    void FlushWidgetParameterWrites();

    String scriptPassword;
    String scriptSource;
    std::unique_ptr<LuaManager> luaManager;
    std::unique_ptr<LuaLogger> logger;
    bool hasError = false;
    bool pendingPanic = false;
    bool bypassChanged = false;
    bool firstBlockAfterLoad = false;
    std::unique_ptr<PendingState> pendingState;
    /** A pending state the audio thread is done with, freed by DeliverPendingMessages. */
    std::atomic<PendingState*> retiredState{nullptr};
    std::int32_t loadVersion = INT_MIN;
    std::int32_t scriptApiVersion = kScriptApiVersion;
    ScriptMessageQueue messages;
    ScriptTextWrites textWrites;
    std::atomic<bool> keyColoursPending{false};
    std::vector<ParameterId> scriptParameterIds;
    const std::unique_ptr<ScriptParameterNotices> parameterNotices;
    /** The thread that runs this element's block, while it does. */
    std::atomic<std::thread::id> processingThread{};
    const std::shared_ptr<DeliveryStart> deliveryStart;
    /** Held by a script load and tried by the timer's delivery, which skips a round rather than wait (or
        race the load's new manager). Recursive: a load on the message thread may run a nested loop, whose
        timer round then sees loadUnderWay. */
    std::recursive_mutex deliveryMutex;
    /** Set, under deliveryMutex, while a load (LoadScript, or PostLoad's script and its data) is under way. */
    bool loadUnderWay = false;
    /** Keeps the timer's delivery out for its scope: holds deliveryMutex and sets loadUnderWay. Nests. */
    class DeliveryPause
    {
      public:
        explicit DeliveryPause(ScriptProcessor& paused);
        ~DeliveryPause();
        DeliveryPause(const DeliveryPause&) = delete;
        DeliveryPause& operator=(const DeliveryPause&) = delete;

      private:
        ScriptProcessor& processor;
        std::unique_lock<std::recursive_mutex> lock;
        const bool wasUnderWay;
    };
};
} // namespace vyr
