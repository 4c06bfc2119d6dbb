#pragma once

#include "Vyr/Engine/Elements/AsyncSignal.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Modulation/CheckedValue.h"
#include "Vyr/Modulation/EnvelopePoint.h"
#include "Vyr/Modulation/EnvelopePointList.h"
#include "Vyr/Modulation/MultiPointEnvelopeState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace vyr
{
/*  The breakpoint envelope behind the AHD, DAHDSR and free multi-segment envelopes: up to 128 points, each
    ending a segment that ramps from where the previous one ended to the point's level over its time, along
    its curve; a loop that repeats while the note is held (a loop of one point is a sustain point), and a
    release step that note-off jumps to. Values are computed once per 32 samples, scaled by the start's
    velocity gain, optionally slowed down or sped up (Speed), held in beats (tempo sync), bipolar and
    smoothed.

    Only the subclasses are created: they fill the points in their constructors and bind the step
    parameters under names of their own.

    Threads: rendering, voice starts, note-off and the live re-timing of running steps on the audio thread;
    the editing operations on the message thread under the element's lock (GetLock), which keeps them away
    from a render; the position signal is delivered on the message thread. */
class MultiPointEnvelope : public ControlSignalSource
{
  public:
    /** Samples per output value. */
    static constexpr std::uint32_t kControlInterval = ProcessingElement::kSubBlockSize;
    static constexpr std::uint32_t kMaxPoints = EnvelopePointList::kMaxPoints;

    enum TriggerMode : std::int32_t
    {
        /** One shared run that voices neither start nor release; it runs once after the mode is set or the
            element is loaded. */
        kNoRetrigger = 0,
        /** A run per voice. */
        kRetrigger = 1,
        /** One shared run, restarted from where it is by a voice that finds no held voice, released by the
            last held voice's note-off. */
        kLegato = 2,
    };

    /** The playing position in steps: step floor(p) is playing and the fraction p - floor(p) of it has
        passed; invalid once the run has finished. */
    class PositionSignal : public AsyncSignal<const MultiPointEnvelope*, CheckedValue<double>>
    {
      public:
        /** As AsyncSignal's, then the hold count moves: a voice's ramp moved on by its reader under the
            stamp (ControlSignalSource::RendersRampOn) does not ask whether the position is watched, and the
            first listener is what makes the displayed voice's position reported. Connect through this type,
            not its base. Threads: message thread. */
        template <typename... Target> void Connect(Target&&... target)
        {
            AsyncSignal::Connect(std::forward<Target>(target)...);
            MoveModulationHoldEpoch();
        }
    };

    /** Ids of the class's parameter descriptions, in registration order. */
    struct ParameterIds
    {
        ParameterId velocityAmount = 0;
        ParameterId velocitySensitivity = 0;
        ParameterId retrigger = 0;
        ParameterId numSteps = 0;
        std::array<ParameterId, kMaxPoints> stepTime{};
        std::array<ParameterId, kMaxPoints> stepLevel{};
        std::array<ParameterId, kMaxPoints> stepCurve{};
        ParameterId speed = 0;
        ParameterId smooth = 0;
        ParameterId bipolar = 0;
        ParameterId noteOffRetrigger = 0;
    };

    /** Registers the descriptions once per process, after the processing-element unit's. Called by
        RegisterModulationElementTypes, which fixes the order of the library's units. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** The per-sample factor exponent of a curve value c in -1..1: -log2(0.5 - 0.5 c), in single precision.
     */
    static float CurveExponent(float curve) noexcept;
    /** v^e * amount + (1 - amount) with e the sensitivity's curve exponent; v is clamped to 0..1. */
    static float VelocityGain(float velocity, float amount, float sensitivity) noexcept;

    /** Drops the per-voice states and the element's own states while this class is still whole. */
    ~MultiPointEnvelope() override;

    // ---- Editing (message thread, under GetLock) ----------------------------------------------------------
    // They change the prototype state only; voices started later take the change, running per-voice states
    // take a changed point count at their next render, a shared state at its next start.

    /** Appends a point; false (nothing changes) when the envelope already has kMaxPoints. */
    bool AddPoint(float time, float level, float curve);
    /** Inserts before index (appends for an index past the end), shifting the loop and release step that
        lie at or after it; false at kMaxPoints. */
    bool InsertPoint(std::int32_t index, float time, float level, float curve);
    /** Removes the point (nothing for an index outside the list), pulling back the loop and release step
        that lie at or after it. */
    void RemovePoint(std::int32_t index);
    void ClearPoints();
    std::int32_t GetNumPoints() const noexcept;
    /** The prototype's points. */
    const EnvelopePointList& GetPoints() const noexcept;

    /** Turns the loop on. Indices are not checked here: the render never plays a step beyond the last
        point. */
    void SetLoopStart(std::int32_t index);
    void SetLoopEnd(std::int32_t index);
    std::optional<std::int32_t> GetLoopStart() const noexcept;
    std::optional<std::int32_t> GetLoopEnd() const noexcept;
    bool HasLoop() const noexcept;
    void ClearLoopAndRelease();
    /** Without a signal. */
    void SetReleaseStep(std::int32_t index, bool enabled);
    std::optional<std::int32_t> GetReleaseStep() const noexcept;

    // ---- Settings -----------------------------------------------------------------------------------------

    /** Times in beats (on) or seconds (off): a change converts the prototype's and the live state's times
        with the last host tempo seen. Threads: message thread. */
    virtual void SetTempoSync(bool on);
    bool IsTempoSynced() const noexcept { return tempoSync; }
    /** Levels of the prototype map between 0..1 and -1..1. Threads: message thread. */
    void SetBipolar(bool on);
    bool IsBipolarEnvelope() const noexcept { return bipolar; }
    /** 0 to 2 (TriggerMode; other values are clamped). Per-voice exactly in kRetrigger. */
    void SetTriggerMode(std::int32_t mode);
    std::int32_t GetTriggerMode() const noexcept { return triggerMode; }
    /** On: note-off does not jump; the course reaches the release step through the loop's end. */
    void SetNoteOffRetrigger(bool on) noexcept { noteOffRetrigger = on; }
    bool GetNoteOffRetrigger() const noexcept { return noteOffRetrigger; }
    /** Release-triggered voices fast-forward the way the partner sampler's programs did. */
    bool HasReleaseTriggerCompatibility() const noexcept { return releaseTriggerCompatibility; }
    void SetReleaseTriggerCompatibility(bool on) noexcept { releaseTriggerCompatibility = on; }
    /** The last positive host tempo a render saw (120 before any). */
    float GetTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }

    // ---- Rendering and voices (audio thread) --------------------------------------------------------------

    /** True unless the trigger mode is kNoRetrigger. */
    bool StartsWithVoice(RenderContext& context) override;
    bool ReleasesWithVoice(RenderContext& context) override;
    using ControlSignalSource::StartVoice;
    /** Starts this render's state from its first point. offset: 0 for a voice started by a note-on; for a
        release-triggered voice the samples the key was held, which the run is fast-forwarded by. */
    void StartVoice(RenderContext& context, const Event& event, int offset) override;
    /** The release: the run jumps to the release step from where it is (not in Legato while other voices
        hold it, nor with note-off retrigger). */
    void NoteOff(RenderContext& context, const Event& event) override;
    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

    /** A step that goes on through the whole block, as RenderControl renders it, when nothing else of its
        work is due (no restart, no smoothing, not shown, a tempo to run by). New points need no check here:
        every edit of them moves the hold count the caller asks under. */
    bool RendersRunOn(RenderContext& context, std::uint32_t frames, ControlSignalSourceState& state) final;
    /** Yes for a curved step (a straight one is rendered here): nothing of the run but its ramp and counts
        (SourceRampStep) moves while it runs on, and what would (an event, an edit, the tempo, the routing)
        moves the hold stamp. */
    bool DescribesRamp(const ControlSignalSourceState& state) const final;

    /** At rest: a finished run, or one held at a sustain point (a loop of one point) before its release,
        whose last two renders each wrote one constant, and which a render would change in nothing but its
        output (not shown, no Edition connections, no smoothing, no new points, no restart, none of the
        element's own modulation or changed parameters to take in). The mark is the value's bit pattern. */
    bool IsAtRest(const ControlSignalSourceState& state, std::uint32_t& mark) const final;
    /** Notes the host's tempo, as a render does. */
    void KeepAtRest(RenderContext& context, ControlSignalSourceState& state) final;
    /** A voice's state not yet rendered in this block, rendered from the start of the buffer (a render from a
        later slot fills the values one by one instead). */
    bool RendersConstant(const RenderContext& context, const ControlSignalSourceState& state) const final;
    /** The three above without dispatch. */
    bool KeepsRest(RenderContext& context, ControlSignalSourceState& state, std::uint32_t mark) final;
    /** Every rest lasts until told: a finished run stays finished, and a sustain ends only by a release (an
        event of the voice) or an edit (which moves a hold count). The tempo KeepAtRest notes is followed by
        its own count. */
    bool HoldsRest(const ControlSignalSourceState& state) const final;

    /** Makes step `index` the state's current step, carrying the previous step's overshoot into it. False
        (nothing changes) for an index outside the points. */
    bool StartSegment(MultiPointEnvelopeState& state, std::int64_t index) const noexcept;
    /** Posts the position to PositionChanged; dropped when the channel is full or not open. */
    void ReportPosition(double position, bool valid) noexcept;
    double GetLastReportedPosition() const noexcept { return lastReportedPosition; }
    bool IsPositionValid() const noexcept { return positionValid.load(std::memory_order_relaxed); }
    /** Called by a state that goes away. */
    void InvalidatePosition() noexcept { positionValid.store(false, std::memory_order_relaxed); }

    // ---- XML (message thread or a loader holding the lock) ------------------------------------------------

    /** The processing element's load, then Loaded. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** The base attributes, then "ShouldFakeHalvaneReleaseTriggerBug" = 1 under release-trigger
        compatibility. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** The source's load; a legacy document (version -1) or the compatibility attribute sets the
        compatibility (never clears it); the live state restarts at its next render. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

    // ---- Signals (message thread) -------------------------------------------------------------------------

    PositionSignal PositionChanged;
    /** Points added, inserted, removed or cleared. */
    SignalN<dummy_mutex> PointsChanged;
    /** Loop start or end, or loop and release, changed through the editing operations. */
    SignalN<dummy_mutex> LoopChanged;
    /** The element's state has been loaded. */
    SignalN<dummy_mutex> Loaded;

  protected:
    /** Unipolar; states installed; VelocityAmount, VelocitySens, Retrigger and NoteOffRetrigger bound.
        Threads: not the audio thread. */
    MultiPointEnvelope(const String& typeName, const String& elementName);

    /** Binds StepTime, StepLevel and StepCurve of steps 0 to count - 1, each through ResolveParameterId, so
        that a subclass's own names stand in for the generic step ones. Threads: the subclass constructor. */
    void BindStepParameters(std::uint32_t count);

    MultiPointEnvelopeState& Prototype() const noexcept
    {
        // Named directly: the render asks every block, and no subclass keeps its prototype elsewhere.
        return *static_cast<MultiPointEnvelopeState*>(Element::GetPrototypeState());
    }

    // Accessors of the bindings. Setters of running states re-time the current step.
    float GetStepTime(ElementState* state, std::uint32_t index) const;
    void SetStepTime(ElementState* state, std::uint32_t index, float value);
    float GetStepLevel(ElementState* state, std::uint32_t index) const;
    void SetStepLevel(ElementState* state, std::uint32_t index, float value);
    float GetStepCurve(ElementState* state, std::uint32_t index) const;
    void SetStepCurve(ElementState* state, std::uint32_t index, float value);
    float GetSpeed(ElementState* state) const;
    void SetSpeed(ElementState* state, float value);
    float GetSmooth(ElementState* state) const;
    void SetSmooth(ElementState* state, float value);
    float GetVelocityAmount(ElementState* state) const;
    void SetVelocityAmount(ElementState* state, float value);
    float GetVelocitySensitivity(ElementState* state) const;
    void SetVelocitySensitivity(ElementState* state, float value);
    std::int32_t GetNumSteps(ElementState* state) const;
    bool GetBipolarValue() const { return bipolar; }
    void SetBipolarValue(bool on) { SetBipolar(on); }
    bool GetTempoSyncValue() const { return tempoSync; }
    void SetTempoSyncValue(bool on) { SetTempoSync(on); }
    std::int32_t GetTriggerModeValue() const { return triggerMode; }
    void SetTriggerModeValue(std::int32_t mode) { SetTriggerMode(mode); }
    bool GetNoteOffRetriggerValue() const { return noteOffRetrigger; }
    void SetNoteOffRetriggerValue(bool on) { noteOffRetrigger = on; }

  private:
    enum class StepEnd
    {
        Next,
        Hold,
        Finish,
    };

    /** Step i's length in samples at the given tempo; 0 for an index outside the points. */
    double StepLength(const MultiPointEnvelopeState& state, std::int64_t index, float bpm) const noexcept;
    /** The loop's length: the steps after the loop start up to the loop end that exist. */
    double LoopLength(const MultiPointEnvelopeState& state, float bpm) const noexcept;
    /** level(index) * gain, 0 for an index outside the points. */
    static float StepTarget(const MultiPointEnvelopeState& state, std::int64_t index) noexcept;
    /** What follows the end of step `index` (already within the points); `next` receives the next step. */
    StepEnd ChooseAfterStep(const MultiPointEnvelopeState& state, std::uint32_t index, float bpm,
                            std::uint32_t& next) const noexcept;
    /** Prepares the state's curve again over its remaining samples, from its current value (from the
        target when less than one sample is left) to the current step's target, with the step's curve. */
    static void RestartCurve(MultiPointEnvelopeState& state) noexcept;
    /** The render's hold at a sustain point has run: the step has ended at the loop's one point, the run is
        not released past it, and the ramp stands at the point's level with nothing left. */
    static bool HoldsAtSustain(const MultiPointEnvelopeState& state) noexcept;
    /** Re-times the running step after its time, level or the speed changed. */
    void RetimeCurrentStep(MultiPointEnvelopeState& state) const noexcept;
    bool IsRunningState(const ElementState* state) const noexcept;

    void StartState(RenderContext& context, MultiPointEnvelopeState& state, const Event& event, int offset);
    void SkipZeroLengthSteps(MultiPointEnvelopeState& state) const noexcept;
    void FastForward(MultiPointEnvelopeState& state, std::uint64_t samples) noexcept;
    void AdvanceWithinStep(MultiPointEnvelopeState& state, std::uint64_t samples,
                           double whole) const noexcept;
    /** Ends the state; a shown position becomes invalid and is reported once. */
    void FinishState(MultiPointEnvelopeState& state) noexcept;
    void Smooth(MultiPointEnvelopeState& state, float* values, std::uint32_t frames,
                bool constant) const noexcept;
    void ReportStatePosition(const MultiPointEnvelopeState& state) noexcept;
    void PostPositionIfChanged(double position) noexcept;
    /** Whether the state's position is reported: the displayed voice's, once anything listens for it. Until
        then the displayed voice may rest like the others (a layer of one voice a keygroup would otherwise
        never let its envelopes rest). */
    bool IsShown(const MultiPointEnvelopeState& state) const noexcept
    {
        return GetDisplayedStateId() == state.GetId() && PositionChanged.IsWatched();
    }

    std::int32_t triggerMode = kRetrigger;
    bool tempoSync = false;
    bool noteOffRetrigger = false;
    bool releaseTriggerCompatibility = false;
    bool bipolar = false;
    double lastReportedPosition = 0.0;
    std::atomic<bool> positionValid{false};
    std::atomic<float> tempo{120.0f};
    /** The powers of the voices' ramps, which share their factors. Audio thread only (renders). */
    CurvePowerCache curvePowers;
};
} // namespace vyr
