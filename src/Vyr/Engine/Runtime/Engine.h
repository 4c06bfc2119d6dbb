#pragma once

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/PartEventParking.h"
#include "Vyr/Engine/Runtime/ControllerLearnTap.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Utils/BoundedMpmcQueue.h"
#include "Vyr/Utils/MidiState.h"
#include "Vyr/Utils/Signal.h"

#include <atomic>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vyr
{
class AutomationParameterInterface;
class ErrorListener;

/*  The root of an element tree: one per plug-in instance. It owns the tree's lock, takes the host's events
    for each block, keeps the instance's tempo, meter and MIDI state, renders its children and gathers the
    errors that elements report.

    The audio thread never waits for the lock: when another thread holds it (a loader, an edit), the intake
    parks the block's events in the pending ring, to be taken in first, in order, at the next block, and the
    rendering skips the block. A note-off that finds the ring full is still kept, as a mark of its channel
    and key, and arrives right after the ring's events: a held note ends however long the lock is held.

    The processing children (the synth, the browser preview) are prepared with the engine and render into its
    output bus 0: preparing the engine, changing that bus or adding a child hands both on. A child its owner
    routed to another bus keeps it.

    Its XML node holds the processing children that are saved with it (the multi); loading makes them anew
    through the element factory.

    Errors may be reported on any thread (audio, loaders); they are queued without locking and reach the
    listeners and ErrorSignal only in UpdateErrors, on the message thread.

    Threads: ReceiveEvents and RenderBlock on the audio thread; tree changes and UpdateErrors on the message
    thread or under GetLock(). */
class Engine : public ProcessingElement
{
  public:
    /** Events the intake can hold back while the lock is busy. */
    static constexpr std::size_t kPendingEventCapacity = 1024;
    /** Errors waiting for UpdateErrors; further ones are dropped until it runs. */
    static constexpr std::size_t kErrorQueueCapacity = 1024;
    static constexpr double kDefaultTempo = 120.0;
    static constexpr float kDefaultReferencePitch = 440.0f;

    /** Registers "Playing", "Tempo" and "AutoPlay" once per process, after the processing-element unit's
        parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetPlayingId() noexcept;
    static ParameterId GetTempoId() noexcept;
    static ParameterId GetAutoPlayId() noexcept;

    /** Tempo 120, meter 4/4, reference pitch 440 Hz, not synced to the host. Threads: message thread. */
    explicit Engine(const String& elementName = String());
    /** Takes no more errors (see Element::AddError), then deletes those still queued. */
    ~Engine() override;

    /** The engine's own lock, guarding its whole tree. */
    RecursiveLock& GetLock() override { return lock; }

    // ---- Audio thread -----------------------------------------------------------------------------------

    /** The block's intake: under a try-lock, the tempo follows the host (when synced), transport events
        (260 to 264) are put ahead of the events for transport changes, and the events go through the base
        intake and on to the children. With the lock busy the events are parked instead. */
    void ReceiveEvents(RenderContext& context, const Event* events, std::size_t count,
                       std::uint32_t frames) override;
    /** Renders the block under a try-lock; false (nothing rendered) when the lock is busy. */
    bool RenderBlock(RenderContext& context, std::uint32_t frames);
    /** Processes every child added with AddProcessingChild, each over the whole block. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    /** The base handling, the MIDI state, and locate events, which move the beat position. */
    void HandleEvent(RenderContext& context, const Event& event) override;
    /** Hands the events to every child's intake. */
    void ForwardEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    /** Own sources, then MIDI sources made by name ("@PitchBend"): the root of the tree answers for the
        elements directly under it. */
    ControlSignalSource* FindControlSignalSource(const String& path, bool create) override;

    // ---- Children (message thread or lock holder) ------------------------------------------------------------

    /** Adopts the element; it receives the engine's events and renders with it, in the order added. Once the
        engine is prepared the child is prepared like it; a child on no bus is given its output bus 0. */
    void AddProcessingChild(ProcessingElement* child);
    /** Takes the child out; it lets go of the engine's output bus 0 first. */
    void RemoveProcessingChild(ProcessingElement* child);
    const std::vector<ProcessingElement*>& GetProcessingChildren() const noexcept { return processingChildren; }

    // ---- Preparation, buses, XML (message thread or lock holder) ------------------------------------------

    /** The engine's live state, then every processing child prepared for the engine's block size and rate
        and given its output bus 0. */
    void PrepareSecondState() override;
    /** Bus 0 goes on to every processing child that is on no bus or was on the previous bus 0. */
    void SetOutputBus(unsigned index, Bus* bus) override;
    /** All buses at once, as SetOutputBus on each in index order would leave them, but the children's
        routes are looked up again once for all the side buses instead of once a bus. */
    void SetOutputBuses(std::span<Bus* const> buses);
    /** The base node, then one node per processing child saved with the engine, in list order. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The base node, then the saved processing children are replaced by those of the node: every child
        node whose tag the factory makes into a synth element. False when the base refused the node or a
        child failed to load (the others still load). */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;

    // ---- Tempo, meter, transport --------------------------------------------------------------------------------

    float GetTempo() const noexcept { return static_cast<float>(tempo); }
    /** Sets the engine's own tempo (beats per minute, above 0); while synced to the host it is kept for
        when the sync is switched off. */
    void SetTempo(float beatsPerMinute);
    int GetNumerator() const noexcept { return numerator; }
    int GetDenominator() const noexcept { return denominator; }
    float GetReferencePitch() const noexcept { return referencePitch; }
    void SetReferencePitch(float hertz) noexcept { referencePitch = hertz; }
    /** While on, the intake copies the host's tempo and meter; switching it off restores the engine's own
        tempo and tells the "Tempo" listeners. */
    void SetHostSync(bool on);
    bool IsHostSynced() const noexcept { return hostSync; }
    bool IsSyncedToHost() const override { return hostSync; }
    /** Any thread: the audio thread follows the host's transport while the user interface starts and stops. */
    bool IsPlaying() const noexcept { return playing.load(std::memory_order_relaxed); }
    void SetPlaying(bool on) noexcept { playing.store(on, std::memory_order_relaxed); }
    bool GetAutoPlay() const noexcept { return autoPlay; }
    void SetAutoPlay(bool on) noexcept { autoPlay = on; }

    /** Every event the engine handled, on the audio thread. */
    MidiState& GetMidiState() noexcept { return midiState; }
    /** MIDI learn's listener on the MIDI state's controllers, connected at construction (see the class). */
    ControllerLearnTap& GetControllerLearnTap() noexcept { return learnTap; }

    /** The host automation the plug-in gives its engine (null: none, as in tests and tools); not owned, and
        cleared by the plug-in before it goes. */
    void SetAutomation(AutomationParameterInterface* automation) noexcept
    {
        automationInterface.store(automation, std::memory_order_release);
    }
    AutomationParameterInterface* GetAutomation() const noexcept
    {
        return automationInterface.load(std::memory_order_acquire);
    }

    // ---- Errors ----------------------------------------------------------------------------------------------

    /** Queues the error without locking, on the reporting thread; dropped when the queue is full. */
    void AddError(std::unique_ptr<Error> error) override;
    /** Delivers the queued errors in order, each to ErrorSignal's slots and then to every listener, and
        deletes it. Nothing (the errors wait) while nobody listens. Threads: message thread. */
    void UpdateErrors() override;
    /** Threads: message thread. A listener is told of errors until it is removed. */
    void AddErrorListener(ErrorListener* listener);
    void RemoveErrorListener(ErrorListener* listener);

    /** Errors delivered by UpdateErrors; each valid only during the call. */
    SignalN<dummy_mutex, Error*> ErrorSignal;

  private:
    /** Transport events for the change since the previous intake, at time 0; returns how many. */
    std::size_t MakeTransportEvents(const RenderContext& context, Event* out);
    void FollowHostTempo(RenderContext& context);
    /** Sources resting in the voices note the render's tempo as their renders do: a change of it moves the
        hold count, so that they note it again. */
    void NoteRenderTempo(const RenderContext& context) noexcept;
    /** The child prepared like the engine (when the engine is) and put on the engine's bus 0 when it is on
        no bus or followed the engine's previous bus 0. */
    void HandOnPreparationAndBus(ProcessingElement& child, const Bus* previousMain);
    /** Every synth child looks its routes up again (after a side bus changed). */
    void RefreshChildRoutes();

    float GetTempoValue() const { return GetTempo(); }
    bool GetHostSyncValue() const { return hostSync; }
    bool GetPlayingValue() const { return IsPlaying(); }
    bool GetAutoPlayValue() const { return autoPlay; }

    RecursiveLock lock;
    std::atomic<AutomationParameterInterface*> automationInterface{nullptr};
    std::vector<ProcessingElement*> processingChildren;
    // Errors waiting for UpdateErrors: reported from any thread, the audio thread included.
    BoundedMpmcQueue<std::unique_ptr<Error>, kErrorQueueCapacity> errors;
    std::vector<ErrorListener*> errorListeners;
    MidiState midiState{true};
    ControllerLearnTap learnTap;
    // Only the note-offs that found the pending ring full: the ring keeps everything else in full.
    PartEventParking overflowNoteOffs{0};

    double tempo = kDefaultTempo;
    double ownTempo = kDefaultTempo;
    float renderTempo = 0.0f;
    int numerator = 4;
    int denominator = 4;
    float referencePitch = kDefaultReferencePitch;
    bool hostSync = false;
    // Written by the message thread (the transport bar) and by the audio thread (following the host).
    std::atomic<bool> playing{false};
    bool autoPlay = false;

    // The host's transport as the previous intake saw it.
    std::int32_t lastTransportState = -1;
    bool lastRecording = false;
};
} // namespace vyr
