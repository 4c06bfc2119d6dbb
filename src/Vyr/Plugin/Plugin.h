#pragma once

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/AutomationParameterInterface.h"
#include "Vyr/Plugin/ErrorLog.h"
#include "Vyr/Plugin/ExportedPluginParameter.h"
#include "Vyr/Plugin/MidiEventConversion.h"
#include "Vyr/Plugin/PluginConstants.h"
#include "Vyr/Plugin/PluginStateDocument.h"
#include "Vyr/Plugin/RenderEngineSlot.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/Event.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vyr
{
class ConfigFile;
class Element;
class Engine;
class EngineProxy;
class PluginDefinition;
class PluginStateReport;
class ScratchArena;

/*  The plug-in shell over one engine: the host's view of an instance (buses, MIDI, transport, automation,
    state) on top of a vyr::Engine that the product builds.

    Each block the host's MIDI becomes engine events; under a try-lock of the plug-in lock the host's output
    buffers are bound to the engine's buses of the same names, and the engine takes the events and renders,
    in pieces of at most the prepared block size. While the lock is busy the block is silent and its events
    wait, in order, for the next block. The render runs with denormals flushed and the instance's scratch
    arena installed on the calling thread.

    Locks: the plug-in lock (GetLock) is what the audio thread try-locks; other threads hold it only to swap
    what the audio thread reads when the host prepares (bus bindings, the arena). The engine needs no lock:
    a new one is published to the audio thread, which takes it at its next block, and the previous one is
    let go once no block renders it (RenderEngineSlot), so swapping engines never silences a block. The
    automation targets have a lock of their own, which the audio thread only tries: while it is busy the
    host's values wait for the next block. Work off the audio thread (state, bindings, engine swaps, the
    automation timer) is serialised by a mutex taken first, so a long save or load holds none of these.

    The user interface reaches the engine only through the instance's one EngineProxy, made with the first
    engine and switched to every later one; it lives until the plug-in dies, so it outlives every editor.

    Threads: as each section says. The product (tzr::Tessorin) builds the engine and calls SetEngine. */
class Plugin : public juce::AudioProcessor,
               public juce::VST3ClientExtensions,
               public AutomationParameterInterface
{
  public:
    /** Stereo outputs "Main Out" (enabled) and "Out 2" to "Out <count>" (disabled until the host enables
        them); no audio input. */
    static BusesProperties MakeOutputBuses(int count = kNumOutputBuses);

    /** Opens the process's shared preferences store and the instance's own, makes the output buses and the
        host parameters. Threads: message thread (the host's creation thread). */
    Plugin(const PluginDefinition& definition, const BusesProperties& buses);
    /** Drops the automation targets and the engine (after detaching the buses), then the instance's
        preferences store, which is flushed as it goes. */
    ~Plugin() override;

    // ---- Engine (any thread but the audio thread)
    // ------------------------------------------------------------

    std::shared_ptr<Engine> GetEngine() const;
    /** Prepares the engine when the plug-in is prepared, binds its output buses and the automation targets
        and hands it to the audio thread without a lock, then, once no block still renders the previous engine
        (a block at most), points the engine proxy at it (making the proxy with the first engine) and releases
        the previous engine. Called on another thread, the proxy is switched (or
        made) later on the message thread, which then releases the previous engine, so no view ever sees an
        engine die under it. The previous engine is detached and let go only once the audio thread no longer
        renders it: here, or on the next swap or timer tick. Null drops the engine (the plug-in then plays
        silence). */
    void SetEngine(std::shared_ptr<Engine> newEngine);
    /** The user interface's access to the engine; null until the first engine. Threads: message thread. */
    EngineProxy* GetEngineProxy() const noexcept { return engineProxy.get(); }
    /** What the instance's engines and states reported, for the error panel. Threads: see ErrorLog. */
    ErrorLog& GetErrorLog() noexcept { return errorLog; }
    /** The lock the audio thread try-locks for every block. */
    RecursiveLock& GetLock() noexcept { return pluginLock; }
    /** The render context; read and changed by the audio thread while rendering. */
    RenderContext& GetRenderContext() noexcept { return context; }
    const PluginDefinition& GetDefinition() const noexcept { return definition; }
    /** The instance's preferences store (domain "<maker>.<product>.VST3" for the VST3 wrapper). */
    ConfigFile* GetConfigFile() const noexcept { return instanceConfig.get(); }
    /** 0 until prepared, then the longest piece the engine renders at once. */
    int GetPreparedBlockSize() const noexcept { return preparedBlockSize; }
    /** The message of the last state that was refused; empty after a state loaded. */
    String GetLastStateError() const;

    // ---- Host automation (message thread)
    // ---------------------------------------------------------------------

    int GetNumHostParameters() const noexcept override { return kNumHostParameters; }
    String GetHostParameterName(int index) const override;
    /** Host parameter `index`, or null outside 0 to 127. Threads: any. */
    ExportedPluginParameter* GetHostParameter(int index) const;
    /** The host parameter bound to that element path and parameter id; -1 when none is. */
    int FindHostParameter(const String& elementPath, unsigned parameterId) const override;
    /** Binds host parameter `index` to the element parameter, dropping its earlier binding; false (nothing
        changes) when the element or an automatable parameter of that name does not exist. */
    bool ConnectHostParameter(int index, const HostParameterKey& key, const String& displayName = String()) override;
    /** Drops the binding of host parameter `index` and tells the host its name changed. */
    void DisconnectHostParameter(int index) override;
    int ConnectAutomation(const HostParameterKey& key, const String& displayName) override;
    void DisconnectAutomation(const HostParameterKey& key) override;
    /** Finds every bound element again by its path: after a program load replaced elements. Bindings whose
        element is gone stay recorded and drive nothing until it comes back. */
    void RefreshHostParameterBindings();
    /** An element's path as bindings record it: from the engine root, "/" for the root (GetPathFromRoot).
        Threads: any but the audio thread. */
    static String MakeElementPath(const Element& element);

    // ---- juce::AudioProcessor
    // ------------------------------------------------------------------------------

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processorLayoutsChanged() override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    /** The state: the engine's XML and the automation bindings, compressed and framed (PluginStateCodec). */
    void getStateInformation(juce::MemoryBlock& destination) override;
    /** Checks and decodes the state, loads it into a new engine off the audio thread and swaps that in.
        A refused state leaves the current engine playing and is reported (GetLastStateError, the engine's
        errors, the log, and the VST3 component's Vst3StateReport, through which setState fails). */
    void setStateInformation(const void* data, int sizeInBytes) override;

    // ---- juce::VST3ClientExtensions
    // ------------------------------------------------------------------------

    /** The interfaces the plug-in adds to JUCE's VST3 component: Vst3StateReport. */
    int32_t queryIAudioProcessor(const Steinberg::TUID iid, void** object) override;

  protected:
    /** The engine a state loads into: an empty root by default. Threads: the state thread. */
    virtual std::shared_ptr<Engine> CreateEngineForState();
    /** What the product adds to an engine a state has just loaded, before it is swapped in. */
    virtual void PrepareLoadedEngine(Engine& engine);

    /** Records and reports a refused state; the engine goes on playing. */
    void ReportStateError(const String& detail);

  private:
    /** One host output bus: the engine bus of its name and where its channels lie in the host buffer. */
    struct OutputBinding
    {
        std::unique_ptr<vyr::Bus> bus;
        int firstChannel = 0;
        int numChannels = 0;
        std::array<float*, 2> pointers{};
    };

    /** The host's transport, when it tells one. Audio thread. */
    bool ReadHostTransport(RenderContext::HostTransport& transport);
    void BindOutputBuses(juce::AudioBuffer<float>& buffer, int start, int length) noexcept;
    void FinishOutputBuses(juce::AudioBuffer<float>& buffer, int start, int length, bool rendered) noexcept;
    /** Room for every event the engine may send the host in one block. */
    static constexpr std::size_t kHostMidiBytes = MidiBufferBytesFor(RenderContext::kHostEventCapacity);
    /** Gives the host this block's MIDI output. Audio thread; never allocates. */
    void HandOverHostMidi(juce::MidiBuffer& midi) noexcept;
    bool IsReservedMidiStorage(const juce::MidiBuffer& buffer) const noexcept;
    /** Keeps the events for the next block, at its start. Audio thread. */
    void ParkEvents(const std::vector<Event>& events) noexcept;
    /** Where each host output bus lies in the process buffer; under the plug-in lock. */
    void UpdateOutputLayout();
    void AttachBuses(Engine& target);
    void DetachBuses(Engine& target);
    /** SetEngine; from a state (fromState), the host parameters take the loaded engine's values without
        reporting them: the host reads them once the state is in (the VST3 controller's setComponentState),
        so nothing reaches the host's controller from the message thread while the host's thread still
        loads. */
    void InstallEngine(std::shared_ptr<Engine> newEngine, bool fromState);
    /** The bound targets' values, where they have one; before the engine renders. */
    static std::vector<std::optional<float>> ReadLoadedValues(
        const std::vector<ExportedPluginParameter::Target>& targets);
    /** Detaches and lets go of the engines the audio thread left. Threads: any but the audio thread. */
    void ReleaseRetiredEngines();

    /** The targets of the bound host parameters in the engine (null entries for the unbound or missing). */
    std::vector<ExportedPluginParameter::Target> ResolveBindings(Engine* target);
    std::vector<HostParameterBindingRecord> CollectBindings() const;
    void NotifyHostOfParameterNames();
    /** Makes the engine proxy (with the first engine) or switches it to the current engine, and has the
        host parameters follow their bindings there. Threads: message thread. */
    void UpdateEngineProxy();
    void UpdateProxyRegistrations();

    /** The automation timer's work. Threads: message thread. */
    void OnAutomationTimer();

    const PluginDefinition& definition;
    std::unique_ptr<ConfigFile> instanceConfig;

    RecursiveLock pluginLock;
    /** Held to swap the host parameters' targets; the audio thread only tries it. */
    RecursiveLock targetLock;
    mutable std::recursive_mutex stateMutex;
    /** Guards only the engine pointer for GetEngine: a leaf lock, so a caller holding an element's lock never
        waits behind a state load that holds stateMutex and wants that element's lock. */
    mutable std::mutex engineMutex;

    RenderContext context;
    std::unique_ptr<ScratchArena> arena;
    std::vector<OutputBinding> outputs;
    /** Where disabled host buses render: discarded, so the engine never needs to know which are off. */
    std::vector<float> discard;
    std::shared_ptr<Engine> engine;
    /** The engine as the audio thread sees it: `engine`, handed over without a lock. */
    RenderEngineSlot renderEngine;
    std::unique_ptr<EngineProxy> engineProxy;
    // Lets a proxy switch posted to the message thread see whether the plug-in still lives.
    std::shared_ptr<const char> aliveToken = std::make_shared<const char>(0);
    std::array<ExportedPluginParameter*, kNumHostParameters> hostParameters{};

    // Audio thread only: the block's events, those parked while the lock was busy, and one piece's.
    std::vector<Event> incoming;
    std::vector<Event> parked;
    std::vector<Event> blockEvents;
    std::vector<Event> pieceEvents;
    /** The block's MIDI for the host, written here with room reserved at prepare and then swapped into the
        host's buffer; the spare keeps a second reserved storage for when the host hands back a small one. */
    juce::MidiBuffer midiOut;
    juce::MidiBuffer midiSpare;
    /** The storages reserved at prepare (a storage the host grew is no longer among them). */
    std::array<const juce::uint8*, 2> reservedMidiStorage{};

    int preparedBlockSize = 0;
    double preparedSampleRate = 0.0;

    mutable std::mutex errorMutex;
    String lastStateError;
    ErrorLog errorLog;
    std::unique_ptr<PluginStateReport> stateReport;

    /** The automation timer, an object whole before it starts: on Linux JUCE's message thread is the
        wrapper's own until the host's run loop takes over, and calls timers while the host's thread still
        builds the derived plug-in, whose construction rewrites a base timer's virtual table. It runs while
        the plug-in has an engine. */
    class AutomationTimer final : public juce::Timer
    {
      public:
        explicit AutomationTimer(Plugin& owner) : plugin(owner) {}
        ~AutomationTimer() override { stopTimer(); }
        void timerCallback() override { plugin.OnAutomationTimer(); }

      private:
        Plugin& plugin;
    };
    AutomationTimer automationTimer{*this};
};
} // namespace vyr
