#pragma once

#include "Vyr/Engine/Keygroups/KeygroupLoopOscillator.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vyr
{
namespace Scoopex
{
class Loop;
class LoopRenderer;
struct LoopTiming;
} // namespace Scoopex

/** A voice of the loop-slicing oscillator: its renderer (built in the voice's arena at its first render), the
    tempo it last played at, and its modulated tempo multipliers and start slice. */
class LupexOscillatorState : public OscillatorState
{
  public:
    explicit LupexOscillatorState(Element* owner) noexcept : OscillatorState(owner) {}
    /** Copies the parameter values; the renderer is the voice's own, built at its first render. */
    LupexOscillatorState(const LupexOscillatorState& other) noexcept;
    /** Destroys the renderer (its memory goes with the voice's arena). */
    ~LupexOscillatorState() override;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    Scoopex::LoopRenderer* renderer = nullptr;
    float tempoApplied = 0.0f;
    bool positionSynced = false;
    /** "TempoMultiplicator". */
    float tempoMultiplier = 1.0f;
    /** "FineTempoMultiplicator". */
    float fineTempoMultiplier = 0.0f;
    /** "SliceStart". */
    std::int32_t sliceStart = 0;
    /** "SampleStartMillisecond". */
    float sampleStartMs = 0.0f;
};

/*  Plays a sliced loop sample in time with a tempo: every voice replays the slices at the positions they take
    when the loop is stretched to its playing tempo (the host's, or the oscillator's own "Tempo"), without a
    change of pitch, optionally locked to the host's song position; a slice note plays one slice. The loop is
    shared with the sample and with other oscillators playing it; each voice keeps its own stretch.

    Locks, in this order: GetLock() (the layer's), then the sample lock. The loop and the sample are replaced
    only with both held and the keygroup's voices killed; the audio thread renders under the layer's lock.

    Threads: loading, saving and the setters on the message thread or a loader ("Playing" and "AutoPlay" at
    once on the caller's thread); voices and rendering on the audio thread. */
class LupexOscillator : public SampleBasedOscillator, public KeygroupLoopOscillator
{
  public:
    struct ParameterIds
    {
        ParameterId syncMode = 0;
        ParameterId sliceStart = 0;
        ParameterId tempo = 0;
        ParameterId tempoMultiplicator = 0;
        ParameterId fineTempoMultiplicator = 0;
        ParameterId playing = 0;
        ParameterId autoPlay = 0;
        ParameterId attack = 0;
        ParameterId hold = 0;
        ParameterId decay = 0;
        ParameterId sustain = 0;
        ParameterId enableEnvelope = 0;
        ParameterId sliceExtension = 0;
        ParameterId extensionTime = 0;
        ParameterId autoSliceExtension = 0;
    };

    enum SyncMode : std::int32_t
    {
        SyncOff = 0,
        SyncTempo = 1,
        SyncPosition = 2,
    };

    /** Registers the fifteen parameters, once per process, after the sample-based base's. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    explicit LupexOscillator(const String& elementName = String());
    ~LupexOscillator() override;

    // ---- Loop (message thread or a loader) --------------------------------------------------------------

    void LoadSample(const Path& path) override;
    void PurgeSample(bool notify) override;
    std::shared_ptr<Scoopex::Loop> GetLoop() const { return loop; }
    bool GetUseSimpleTempoHeuristic() const noexcept { return useSimpleTempoHeuristic; }
    void SetUseSimpleTempoHeuristic(bool on) noexcept { useSimpleTempoHeuristic = on; }
    /** Loop data read from a program and not yet applied, or the text last written. */
    const String& GetLoopDataText() const noexcept { return loopDataText; }

    // ---- Exports (the thread of the drag gesture; not the audio thread) ------------------------------------

    /** Writes the loop, played once from "SliceStart" at its current tempo and at the sample's own rate, as a
        WAV file in the sample's format. Rendered from a copy of the loop, so the voices' loop keeps its
        render rate. The file is written aside and replaces the path only when complete: false (and no
        file) without a loop, for a loop of no length, or when the path cannot be written. */
    bool RenderLoopForExport(const Path& path);
    /** Writes a standard MIDI file with one note per slice, back to back at the loop's natural tempo, from
        "SliceStart" (wrapped to the slice count) on: slice k sounds on baseNote + k, and a slice whose note
        would pass 127 keeps its time but gets no note. False (and no file) as above, or when the loop has
        no tempo to write. */
    bool WriteSliceMidiFile(const Path& path, std::int32_t baseNote);
    /** The base note the loop page exports with: 60, lowered so that every slice has a note (0 from 127
        slices on). */
    static std::int32_t SliceMidiBaseNote(std::size_t sliceCount) noexcept;

    // ---- KeygroupLoopOscillator (audio thread) ------------------------------------------------------------

    bool IsPlaying() const noexcept override { return playing.load(std::memory_order_relaxed); }
    /** Stores the flag and announces "Playing"; sends no note (the keygroup sends its own). */
    void SetPlaying(bool on) noexcept override;
    bool GetAutoPlay() const noexcept override { return autoPlay.load(std::memory_order_relaxed); }
    std::int32_t GetBaseNote() const noexcept override { return Oscillator::GetBaseNote(); }

    // ---- Element ----------------------------------------------------------------------------------------

    bool IsReady() const override;
    ParameterId ResolveParameterId(ParameterId id) const override;
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat) override;
    void PrepareSecondState() override;

  protected:
    /** Its slices exist nowhere else: collecting without a folder writes them in place. */
    bool CollectsSampleInPlace() const override { return true; }

  public:
    // ---- Rendering (audio thread) -------------------------------------------------------------------------

    void InitVoiceState(OscillatorState& state, RenderContext& context) override;
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch, float pitchOffset) override;
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

    /** The loop's length in the host's quarter notes at the multipliers: bars x (beatsPerBar x 4 div beatUnit)
        + beats, over (1 + fine) x multiplier. A beat unit of 0 counts as 4. Not positive and finite when the
        loop has no length to lock to. */
    static double LoopLengthInHostBeats(const Scoopex::LoopTiming& timing, float multiplier, float fine) noexcept;
    /** The tempo a voice plays at: the host's (sync on) or "Tempo" (sync off), times both multipliers. */
    float PlayingTempo(const RenderContext& context, const LupexOscillatorState& state) const noexcept;

  private:
    // Parameter bindings.
    std::int32_t GetSyncModeValue() const { return syncMode.load(std::memory_order_relaxed); }
    void SetSyncModeValue(std::int32_t mode) { syncMode.store(mode, std::memory_order_relaxed); }
    std::int32_t GetSliceStartValue(LupexOscillatorState* state) const { return state->sliceStart; }
    void SetSliceStartValue(LupexOscillatorState* state, std::int32_t value) { state->sliceStart = value; }
    float GetTempoValue() const { return tempo.load(std::memory_order_relaxed); }
    void SetTempoValue(float value) { tempo.store(value, std::memory_order_relaxed); }
    float GetTempoMultiplierValue(LupexOscillatorState* state) const { return state->tempoMultiplier; }
    void SetTempoMultiplierValue(LupexOscillatorState* state, float value) { state->tempoMultiplier = value; }
    float GetFineTempoValue(LupexOscillatorState* state) const { return state->fineTempoMultiplier; }
    void SetFineTempoValue(LupexOscillatorState* state, float value) { state->fineTempoMultiplier = value; }
    float GetSampleStartMsValue(LupexOscillatorState* state) const { return state->sampleStartMs; }
    void SetSampleStartMsValue(LupexOscillatorState* state, float value) { state->sampleStartMs = value; }
    bool GetPlayingValue() const { return IsPlaying(); }
    /** Sends the loop's notes into the owning layer (see the class comment). */
    void SetPlayingValue(bool on);
    bool GetAutoPlayValue() const { return GetAutoPlay(); }
    void SetAutoPlayValue(bool on) { autoPlay.store(on, std::memory_order_relaxed); }
    float GetAttackValue() const { return attack; }
    void SetAttackValue(float value);
    float GetHoldValue() const { return hold; }
    void SetHoldValue(float value);
    float GetDecayValue() const { return decay; }
    void SetDecayValue(float value);
    float GetSustainValue() const { return sustain; }
    void SetSustainValue(float value);
    bool GetEnvelopeEnabledValue() const { return envelopeEnabled; }
    void SetEnvelopeEnabledValue(bool on);
    float GetSliceExtensionValue() const { return sliceExtension; }
    void SetSliceExtensionValue(float value);
    float GetExtensionTimeValue() const { return extensionTime; }
    void SetExtensionTimeValue(float value);
    bool GetAutoSliceExtensionValue() const { return autoSliceExtension; }
    void SetAutoSliceExtensionValue(bool on);

    /** Writes the element's playback copies into the loop and has it publish new slices. */
    void PushPlayback();
    /** The element's playback copies and natural tempo from the loop, with the notifications of a load. */
    void TakePlaybackFromLoop();
    /** Applies the text's loop data to the attached loop; false when it does not decode. */
    bool ApplyLoopDataText();
    void QueueLoopNote(bool noteOn, std::int32_t note);
    void KillKeygroupVoices();
    bool ChunkMatchesLoop() const;

    std::shared_ptr<Scoopex::Loop> loop;
    std::atomic<std::int32_t> syncMode{SyncPosition};
    std::atomic<float> tempo{0.0f};
    std::atomic<bool> autoPlay{false};
    std::atomic<bool> playing{false};
    std::int32_t playingNote = 0;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 2.0f;
    float sustain = 1.0f;
    bool envelopeEnabled = false;
    float sliceExtension = 1.0f;
    float extensionTime = 0.5f;
    bool autoSliceExtension = false;
    bool useSimpleTempoHeuristic = true;
    String loopDataText;
};
} // namespace vyr
