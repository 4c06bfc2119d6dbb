#pragma once

#include "Vyr/Engine/Elements/AsyncSignal.h"
#include "Vyr/Modulation/CheckedValue.h"
#include "Vyr/Modulation/TriggeredSource.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** One run of a step envelope: its rate, depth, position in steps and output lag. */
class StepEnvelopeState : public TriggeredSourceState
{
  public:
    explicit StepEnvelopeState(Element* owner) noexcept : TriggeredSourceState(owner) {}
    /** Every field; no held voices, no restart pending. */
    StepEnvelopeState(const StepEnvelopeState& other) noexcept = default;
    /** The element reports its step again at its next render. */
    ~StepEnvelopeState() override;
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    /** Hz, or beats per step while synced (0.25: a sixteenth note). */
    float freq = 0.25f;
    float depth = 1.0f;
    /** Steps since the last restart. */
    double position = 0.0;
    /** Seconds for the lag to close two thirds of a jump. */
    float smooth = 0.0f;
    float smoothingFactor = 0.0f;
    float smoothedValue = 0.0f;
    /** Frames between the lag's last entry and the end of the last render. */
    std::uint32_t lastPiece = 32;
    float manualTrigger = 0.0f;
    /** Set by a manual trigger: from then on the state runs on its own position in every mode. */
    bool triggered = false;
};

/*  "Step Envelope": a looping row of up to 128 levels played NumSteps at a time, at a rate in Hz or, synced
    (the default), a length in beats per step; held or joined by a smooth cubic, lagged and scaled by Depth.
    "No Retrigger" follows the host's song position, Retrigger restarts with every voice, Legato runs one
    sequence that a note restarts only when no other is held. The levels belong to the element and are saved
    in one "Levels" attribute. The current step is reported through StepChanged.

    The levels, slopes and spline table are fixed arrays of 128, so nothing is allocated while rendering.

    Threads: rendering and voice calls on the audio thread; setters where the parameter system applies
    values; StepChanged is delivered on the message thread. */
class StepEnvelope : public TriggeredSource
{
  public:
    static constexpr std::int32_t kMaxSteps = 128;

    enum Interpolation : std::int32_t
    {
        kHold = 0,
        kSpline = 1,
    };

    struct ParameterIds
    {
        ParameterId numSteps = 0;
        std::array<ParameterId, kMaxSteps> level{};
        ParameterId freq = 0;
        ParameterId manualTrigger = 0;
        ParameterId retrigger = 0;
        ParameterId bipolar = 0;
        ParameterId interpolationMode = 0;
        ParameterId smooth = 0;
        ParameterId depth = 0;
    };

    /** The step reached by a render of the shown state. */
    using StepSignal = AsyncSignal<const StepEnvelope*, CheckedValue<unsigned int>>;

    /** Registers the descriptions once per process (RegisterModulationElementTypes fixes the order).
        Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** Sixteen steps 1 0 0 0 1 0 0 0 1 0 1 0 1 0 0 0, a sixteenth each, synced, "No Retrigger", unipolar.
        Threads: not the audio thread. */
    explicit StepEnvelope(const String& elementName = String());
    ~StepEnvelope() override;

    // ---- Settings -----------------------------------------------------------------------------------------

    std::int32_t GetNumSteps() const noexcept { return numSteps; }
    void SetNumSteps(std::int32_t count) noexcept;
    /** Level i; 0 for an index outside the row. */
    float GetLevel(std::uint32_t index) const noexcept;
    /** Nothing for an index outside the row. */
    void SetLevel(std::uint32_t index, float value) noexcept;
    std::int32_t GetInterpolationMode() const noexcept { return interpolationMode; }
    void SetInterpolationMode(std::int32_t mode) noexcept { interpolationMode = mode; }
    /** Converts the prototype's Freq between Hz and beats with the last tempo seen (snapping to a tempo
        division when turned on) and reports the change of Freq. */
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return syncToHost; }
    /** Maps the 128 levels between 0..1 and -1..1 and reports each. */
    void SetBipolarLevels(bool on);
    /** The last positive tempo a render saw (120 before any). */
    float GetTempo() const noexcept { return tempo; }
    /** The last step reported (meaningful once one was). */
    std::int32_t GetLastReportedStep() const noexcept { return lastReportedStep; }
    /** Called by a state that goes away. */
    void ForgetReportedStep() noexcept { stepReported = false; }

    // ---- Rendering and voices (audio thread) --------------------------------------------------------------

    void RenderControl(RenderContext& context, ControlSignalSourceState& state, std::uint32_t frames,
                       bool wholeRange) override;

    // ---- XML ----------------------------------------------------------------------------------------------

    /** The base attributes, then "Levels": the first NumSteps levels separated by blanks. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** The base attributes, then the levels of "Levels" (a token that is no finite number gives 0). */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

    StepSignal StepChanged;

  private:
    struct Cubic
    {
        float c0 = 0.0f;
        float c1 = 0.0f;
        float c2 = 0.0f;
        float c3 = 0.0f;
    };

    std::int32_t UsedSteps() const noexcept;
    /** floor(p) wrapped into 0..NumSteps - 1; 0 for a position that is no number. */
    std::int32_t StepAt(double position) const noexcept;
    void RebuildSplineTable() noexcept;
    /** Restarts the state's run from its first step. */
    static void Restart(StepEnvelopeState& state) noexcept;
    void RenderHold(StepEnvelopeState& state, float* out, std::uint32_t frames, double p, double stepsPerFrame,
                    std::int32_t& step) const noexcept;
    void RenderSpline(float* out, std::uint32_t frames, double p, double stepsPerFrame,
                      std::int32_t& step) const noexcept;
    static void Lag(StepEnvelopeState& state, float* out, std::uint32_t frames, float sampleRate) noexcept;
    void ReportStep(const StepEnvelopeState& state, std::int32_t step) noexcept;

    float GetFreq(StepEnvelopeState* s) const { return s->freq; }
    void SetFreq(StepEnvelopeState* s, float v) { s->freq = v; }
    float GetDepth(StepEnvelopeState* s) const { return s->depth; }
    void SetDepth(StepEnvelopeState* s, float v) { s->depth = v; }
    float GetSmooth(StepEnvelopeState* s) const { return s->smooth; }
    void SetSmooth(StepEnvelopeState* s, float v) { s->smooth = v; }
    float GetManualTrigger(StepEnvelopeState* s) const { return s->manualTrigger; }
    void SetManualTrigger(StepEnvelopeState* s, float v);
    float GetLevelValue(std::uint32_t index) const { return GetLevel(index); }
    void SetLevelValue(std::uint32_t index, float value) { SetLevel(index, value); }
    std::int32_t GetNumStepsValue() const { return numSteps; }
    void SetNumStepsValue(std::int32_t count) { SetNumSteps(count); }
    std::int32_t GetTriggerModeValue() const { return GetTriggerMode(); }
    void SetTriggerModeValue(std::int32_t mode) { SetTriggerMode(mode); }
    bool GetBipolarValue() const { return GetBipolar(); }
    void SetBipolarValue(bool on) { SetBipolarLevels(on); }
    std::int32_t GetInterpolationValue() const { return interpolationMode; }
    void SetInterpolationValue(std::int32_t mode) { SetInterpolationMode(mode); }
    bool GetSyncValue() const { return syncToHost; }
    void SetSyncValue(bool on) { SetSyncToHost(on); }

    std::array<float, kMaxSteps> levels{};
    std::array<float, kMaxSteps> slopes{};
    std::array<Cubic, kMaxSteps> table{};
    bool tableDirty = true;
    bool syncToHost = true;
    std::int32_t interpolationMode = kHold;
    std::int32_t numSteps = 16;
    float tempo = 120.0f;
    std::int32_t lastReportedStep = 0;
    bool stepReported = false;
    bool dying = false;
};
} // namespace vyr
