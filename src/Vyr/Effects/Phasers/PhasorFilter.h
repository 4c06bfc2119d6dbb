#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Effects/Phasers/ChannelRecords.h"

#include <array>

namespace vyr
{
/** One channel of the phasor filter: the all-pass chain and its last output. */
struct PhasorFilterChain
{
    std::array<FirstOrderAllpass, 24> sections{};
    float memory = 0.0f;
};

/** The values, the voice's note and one chain per channel (a voice's from its arena). */
class PhasorFilterState : public ProcessingElementState
{
  public:
    explicit PhasorFilterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    PhasorFilterState(const PhasorFilterState& other) noexcept = default;

    /** The values, note 60, no chains (Prepare makes them from the voice's arena). */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Chains for the output bus's channels (kept ones keep their feedback memory), then Reset. The
        prototype, which never renders, gets none. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every section's state to 0; the feedback memories stay. */
    void Reset() override;

    float freq = 1000.0f;
    float depth = 1.0f;
    float feedback = 0.7f;
    /** Semitones from the first channel to the last. */
    float spread = 0.0f;
    float keyTracking = 0.0f;
    /** The voice's note; 60 (no tracking) outside voices. */
    float note = 60.0f;
    std::int32_t order = 3;
    std::int32_t cutoffMode = 0;
    ChannelRecords<PhasorFilterChain> chains;
};

/*  "PhasorFilter" ("Phasor Filter"): the phasor's chain of 2 x "Order" all-passes with feedback and the
    constant-power "Depth" balance, at a fixed "Freq" that follows the played note by "KeyTracking" and is
    spread across the channels by "Spread" semitones; "CutoffMode" maps the frequency to the coefficient
    ("Default": b = fs / (f x order), "Symmetric": b = fs / (pi f)). The coefficient follows the values once
    per call. Threads: as BasicProcessingElement. */
class PhasorFilter : public PerVoiceRecordsEffect<PhasorFilterChain>
{
  public:
    /** Registers "Freq", "Feedback", "Depth", "Spread", "Order", "CutoffMode" (owner "PhasorFilter"), once
        per process, after the shared filter parameters ("KeyTracking"). Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetFreqId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetDepthId() noexcept;
    static ParameterId GetSpreadId() noexcept;
    static ParameterId GetOrderId() noexcept;
    static ParameterId GetCutoffModeId() noexcept;

    /** Generic ids "Param0" to "Param6": Freq, Depth, Feedback, Spread, Order, KeyTracking, CutoffMode. */
    explicit PhasorFilter(const String& elementName = String());

    void StartVoice(RenderContext& context, const Event& event) override;
    void NoteOn(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

    /** The frequency of channel `channel` of `count`: key-tracked and spread, in single precision. */
    static float ChannelFrequency(const PhasorFilterState& state, std::uint32_t channel,
                                  std::uint32_t count) noexcept;
    /** The coefficient argument b of a frequency at a rate by the cutoff mode (0 for a mode it does not
     * know). */
    static float CoefficientArgument(const PhasorFilterState& state, float frequency,
                                     float sampleRate) noexcept;

  private:
    void StoreNote(RenderContext& context, const Event& event);

    float GetFreq(PhasorFilterState* s) const { return s->freq; }
    void SetFreq(PhasorFilterState* s, float v) { s->freq = v; }
    float GetFeedback(PhasorFilterState* s) const { return s->feedback; }
    void SetFeedback(PhasorFilterState* s, float v) { s->feedback = v; }
    float GetDepth(PhasorFilterState* s) const { return s->depth; }
    void SetDepth(PhasorFilterState* s, float v) { s->depth = v; }
    float GetSpread(PhasorFilterState* s) const { return s->spread; }
    void SetSpread(PhasorFilterState* s, float v) { s->spread = v; }
    float GetKeyTracking(PhasorFilterState* s) const { return s->keyTracking; }
    void SetKeyTracking(PhasorFilterState* s, float v) { s->keyTracking = v; }
    std::int32_t GetOrder(PhasorFilterState* s) const { return s->order; }
    void SetOrder(PhasorFilterState* s, std::int32_t v) { s->order = v; }
    std::int32_t GetCutoffMode(PhasorFilterState* s) const { return s->cutoffMode; }
    void SetCutoffMode(PhasorFilterState* s, std::int32_t v) { s->cutoffMode = v; }
};
} // namespace vyr
