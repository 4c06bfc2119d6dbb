#pragma once

#include "Vyr/Engine/Runtime/EventProcessor.h"
#include "Vyr/EventProcessors/BoundedEventQueue.h"
#include "Vyr/EventProcessors/SequenceableHolder.h"
#include "Vyr/Utils/MidiState.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/Trackable.h"

#include <cstdint>

namespace vyr
{
class Groove;

/*  The base of the sequencer elements (the step sequencer, the phrase recorder's tracks): an event processor
    that follows the transport (the engine's start, stop and record events, the song manager's start, stop
    and select events, host loop wraps and jumps), keeps its own song position in beats, cuts each block
    into spans at the time stamps of its events, acts on the control events at their time and has the
    subclass render (and, while recording, record) each span. It remembers the notes it sounded and ends
    them when playback stops or relocates, and finds its groove and song manager by element path.

    Control events queued for later (the next block, beat or bar) wait in bounded queues reserved at
    construction; beyond their room they are dropped and counted. The block's output list comes from the
    render context's scratch pool. The audio thread allocates nothing.

    Threads: DoProcessEvents and everything it calls on the audio thread (under the engine's event intake);
    QueueEvent there too; setters where the parameter system applies values; PostLoad on the loading thread.
    PositionChanged and ResolutionChanged are emitted on the thread that changes them. */
class SequencerBase : public EventProcessor, public SequenceableHolder, public Trackable
{
  public:
    /** Room of each control-event queue: what one block may queue. */
    static constexpr std::size_t kQueueCapacity = 64;
    /** Room of the block's output list before it grows (in the scratch pool). */
    static constexpr std::size_t kOutputRoom = 16;

    struct ParameterIds
    {
        ParameterId overdub = 0;
        ParameterId record = 0;
        ParameterId midiInput = 0;
        ParameterId midiChannel = 0;
        ParameterId groovePath = 0;
        ParameterId groovePositionDepth = 0;
        ParameterId grooveVelocityDepth = 0;
        ParameterId sequenceableManagerPath = 0;
        ParameterId resolution = 0;
        ParameterId quantize = 0;
    };

    /** The ten descriptions, once per process, in this order. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    SequencerBase(const String& typeName, const String& name);
    ~SequencerBase() override;

    // ---- Element and event-processor overrides ----------------------------------------------------------

    /** The element's post-load step, then the groove (and its signals) and the song manager by path. */
    void PostLoad() override;
    void DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames) override;
    /** Relocates when the bypass goes off. */
    void OnBypassChanged(EventProcessorState& state) override;

    // ---- Pattern editing (the subclass's current pattern or sequence) ----------------------------------

    /** Into the instance's backup; runs on the audio thread at a record-on event, so it allocates
        nothing. */
    virtual void BackupCurrent() = 0;
    virtual void RestoreBackup() = 0;
    /** To the clipboard of the class, shared by its instances. Threads: message. */
    virtual void CopyCurrent() = 0;
    virtual void PasteCurrent() = 0;
    virtual void ClearCurrent() = 0;
    /** As a standard MIDI file; false on any failure, and an existing file stays as it was. */
    virtual bool ExportMidiFile(const String& path, int numerator, int denominator, double tempo) = 0;

    // ---- SequenceableHolder (the rest is the subclass's) -----------------------------------------------

    String GetSequenceablePath() const override;
    /** Appended to the events of the next event pass, in arrival order. Threads: audio. */
    bool QueueEvent(const Event& event) override;

    // ---- Parameters ------------------------------------------------------------------------------------

    bool GetOverdub() const noexcept { return overdub; }
    void SetOverdub(bool value) noexcept { overdub = value; }
    bool GetRecord() const noexcept { return record; }
    void SetRecord(bool value) noexcept { record = value; }
    std::int32_t GetMidiInput() const noexcept { return midiInput; }
    void SetMidiInput(std::int32_t value) noexcept { midiInput = value; }
    std::int32_t GetMidiChannel() const noexcept { return midiChannel; }
    void SetMidiChannel(std::int32_t value) noexcept { midiChannel = value; }
    String GetGroovePath() const { return groovePath; }
    void SetGroovePath(const String& value);
    float GetGroovePositionDepth() const noexcept { return static_cast<float>(groovePositionDepth); }
    void SetGroovePositionDepth(float value);
    float GetGrooveVelocityDepth() const noexcept { return static_cast<float>(grooveVelocityDepth); }
    void SetGrooveVelocityDepth(float value);
    String GetSequenceableManagerPath() const { return sequenceableManagerPath; }
    void SetSequenceableManagerPath(const String& value);
    std::int32_t GetResolution() const noexcept { return resolution; }
    void SetResolution(std::int32_t value);
    bool GetQuantize() const noexcept { return quantize; }
    void SetQuantize(bool value) noexcept { quantize = value; }
    /** Of the Resolution; 16 for a value outside the table. */
    double GetStepsPerWholeNote() const noexcept;

    // ---- State -----------------------------------------------------------------------------------------

    bool IsPlaying() const noexcept { return playState == 1; }
    double GetPosition() const noexcept { return position; }
    Groove* GetGroove() const noexcept { return groove; }
    /** The element found at SequenceableManagerPath at the last PostLoad, or null. */
    Element* GetSequenceableManager() const noexcept { return manager; }
    bool IsRecordEnabled() const noexcept { return recordEnabled; }
    void SetRecordEnabled(bool value) noexcept { recordEnabled = value; }
    bool GetChaseOnRelocate() const noexcept { return chaseOnRelocate; }
    void SetChaseOnRelocate(bool value) noexcept { chaseOnRelocate = value; }
    /** Control events the full queues refused since construction. */
    std::uint64_t GetNumDroppedEvents() const noexcept;

    SignalN<dummy_mutex, double> PositionChanged;
    SignalN<dummy_mutex> ResolutionChanged;

  protected:
    /** A note-off for the key at the time, with MidiInput and MidiChannel as port and channel. */
    virtual void ReleaseNote(int key, EventList& output, std::int64_t time);
    virtual void OnStop(RenderContext& context, const Event& event);
    virtual void OnStart(RenderContext& context, const Event& event);
    virtual void UpdateSamplesPerStep(RenderContext& context);
    virtual void Relocate(EventList& output, std::int64_t time);
    virtual void BeginBlock(RenderContext& context, std::uint32_t frames);
    /** One span of the block while playing: spanLength samples from spanStart. */
    virtual void Render(RenderContext& context, EventList& output, std::uint32_t spanLength,
                        std::uint32_t spanStart);
    /** The span's incoming events, while playing with Record and record-enabled on. */
    virtual void ProcessIncomingEvents(RenderContext& context, const EventList& input, std::uint32_t spanLength,
                                       std::uint32_t spanStart);
    virtual void EndBlock();
    virtual void OnGrooveChanged();
    virtual void OnGroovePositionDepthChanged();
    virtual void OnGrooveVelocityDepthChanged();
    /** Emits ResolutionChanged. */
    virtual void OnResolutionChanged();

    /** Ends every note the sequencer sounds at the time, moves the position and relocates the subclass. */
    void SetPosition(EventList& output, std::int64_t time, double beats);
    /** The beat position samples after beats, folded into the host's loop while it plays one. */
    double PositionAfter(const RenderContext& context, std::uint32_t samples, double beats) const noexcept;
    /** Makes the next span start by relocating. */
    void RequestRelocate() noexcept { relocatePending = true; }
    /** Beats per sample of the current block; 0 while the tempo is no usable number. */
    double GetBeatsPerSample() const noexcept { return beatsPerSample; }
    double GetGroovePositionDepthValue() const noexcept { return groovePositionDepth; }
    double GetGrooveVelocityDepthValue() const noexcept { return grooveVelocityDepth; }
    const MidiState& GetEmittedNotes() const noexcept { return emittedNotes; }

  private:
    void TakePendingEvents(EventList& events, std::uint32_t frames);
    static bool TakeTimedEvents(BoundedEventQueue& queue, double samplesAway, EventList& events,
                                std::uint32_t frames);
    bool AddLoopWrap(const RenderContext& context, EventList& events, std::uint32_t frames) const;
    void Dispatch(RenderContext& context, const Event& event);
    void HandleControlEvent(RenderContext& context, const Event& event);
    void ReleaseAll(EventList& output, std::int64_t time);
    double RelocationPosition(const RenderContext& context, std::uint32_t spanStart) const noexcept;
    void OnGrooveDeleted(Element* element);

    // Parameters.
    bool overdub = true;
    bool record = false;
    std::int32_t midiInput = -1;
    std::int32_t midiChannel = -1;
    String groovePath;
    double groovePositionDepth = 1.0;
    double grooveVelocityDepth = 1.0;
    String sequenceableManagerPath;
    std::int32_t resolution = 2;
    bool quantize = true;

    // Transport.
    std::int32_t playState = 0;
    double position = 0.0;
    BoundedEventQueue pendingEvents{kQueueCapacity};
    BoundedEventQueue nextBarEvents{kQueueCapacity};
    BoundedEventQueue nextBeatEvents{kQueueCapacity};
    bool recordEnabled = true;
    Groove* groove = nullptr;
    Element* manager = nullptr;
    MidiState emittedNotes{true};
    bool releasePending = false;
    bool relocatePending = false;
    double startBeat = 0.0;
    bool followHost = true;
    double beatsPerSample = 0.0;
    bool chaseOnRelocate = false;
};
} // namespace vyr
