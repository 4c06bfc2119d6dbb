#pragma once

#include "Vyr/Effects/Phasers/ChannelRecords.h"
#include "Vyr/Effects/Phasers/PhasorDsp.h"
#include "Vyr/Effects/TempoSync.h"

namespace vyr
{
/** The kernel holds every value; a voice's clone takes its channel records from the voice's arena. */
class PhasorState : public ProcessingElementState
{
  public:
    explicit PhasorState(Element* owner) noexcept : ProcessingElementState(owner) {}
    PhasorState(const PhasorState& other) noexcept = default;

    /** The values and the sync flag, the sweep sources at their start, no records: Prepare makes them, so
        every voice starts with cleared chains and its oscillators at their spread offsets. */
    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { dsp.Reset(); }

    PhasorDsp dsp;
};

/*  "Phasor": the full phaser. 2 x "Order" all-passes per channel swept exponentially between "MaxFreq" and
    "MinFreq" by an LFO of four shapes ("LFOSHape"), feedback around the chain, a constant-power balance set
    by "Depth", the channels' sweeps offset by "Spread". "Speed" is Hz, or beats per cycle while synced (the
    kernel converts). Tail a tenth of a second, endless from |Feedback| 0.9. Threads: as
    BasicProcessingElement. */
class Phasor : public PerVoiceRecordsEffect<PhasorChannel>
{
  public:
    /** Registers "Speed", "MinFreq", "MaxFreq", "Feedback", "Depth", "Spread", "Order", "LFOSHape" (owner
        "Phasor"), once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSpeedId() noexcept;
    static ParameterId GetMinFreqId() noexcept;
    static ParameterId GetMaxFreqId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetDepthId() noexcept;
    static ParameterId GetSpreadId() noexcept;
    static ParameterId GetOrderId() noexcept;
    static ParameterId GetShapeId() noexcept;

    /** Generic ids "Param0" to "Param7": Speed, MinFreq, MaxFreq, Depth, Feedback, Spread, Order, LFOSHape.
     */
    explicit Phasor(const String& elementName = String());

    bool GetSyncToHost() const { return tempo.sync; }
    /** Switches the mode; the prototype's kernel converts its speed at the last tempo. */
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return tempo.sync; }

    /** The voice's random sweep source starts from its note. */
    void StartVoice(RenderContext& context, const Event& event) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** The LFO phases move on while the effect sleeps. */
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;

  private:
    float GetSpeed(PhasorState* s) const { return s->dsp.speed; }
    void SetSpeed(PhasorState* s, float v) { s->dsp.speed = v; }
    float GetMinFreq(PhasorState* s) const { return s->dsp.minFreq; }
    void SetMinFreq(PhasorState* s, float v) { s->dsp.minFreq = v; }
    float GetMaxFreq(PhasorState* s) const { return s->dsp.maxFreq; }
    void SetMaxFreq(PhasorState* s, float v) { s->dsp.maxFreq = v; }
    float GetDepth(PhasorState* s) const { return s->dsp.depth; }
    void SetDepth(PhasorState* s, float v) { s->dsp.depth = v; }
    float GetFeedback(PhasorState* s) const { return s->dsp.GetFeedback(); }
    void SetFeedback(PhasorState* s, float v) { s->dsp.SetFeedback(v); }
    float GetSpread(PhasorState* s) const { return s->dsp.GetSpread(); }
    void SetSpread(PhasorState* s, float v) { s->dsp.SetSpread(v); }
    std::int32_t GetOrder(PhasorState* s) const { return s->dsp.order; }
    void SetOrder(PhasorState* s, std::int32_t v) { s->dsp.order = v; }
    std::int32_t GetShape(PhasorState* s) const { return s->dsp.GetLfoShape(); }
    void SetShape(PhasorState* s, std::int32_t v) { s->dsp.SetLfoShape(v); }

    TempoSync tempo;
};
} // namespace vyr
