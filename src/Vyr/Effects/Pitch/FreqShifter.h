#pragma once

#include "Vyr/Effects/Phasers/ChannelRecords.h"
#include "Vyr/Effects/Pitch/FreqShifterCore.h"

namespace vyr
{
/** The core holds every value; a voice's clone takes its channel records from the voice's arena. */
class FreqShifterState : public ProcessingElementState
{
  public:
    explicit FreqShifterState(Element* owner) noexcept : ProcessingElementState(owner) {}
    FreqShifterState(const FreqShifterState& other) noexcept = default;

    /** The values, no records: Prepare makes them, so every voice starts with cleared filters and phases. */
    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { core.Reset(); }

    FreqShifterCore core;
};

/*  "FreqShifter" ("Freq Shifter"): every partial moved by the same number of hertz ("CoarseFreq" +
    "FineFreq", the channels spread by "ChannelSpread" across them), reflected at 0 Hz with "Mirror", with an
    optional pre-high-pass, an equal-power "Mix" with "WetGain" and an optional crossover that keeps the low
    band unshifted. Tail 32768 samples at every rate. Threads: as BasicProcessingElement. */
class FreqShifter : public PerVoiceRecordsEffect<FreqShifterChannel>
{
  public:
    /** Registers "CoarseFreq", "FineFreq", "ChannelSpread", "CrossoverFreq", "PreHighPassFreq", "Mix",
        "WetGain", "Mirror", "PreHighPassEnabled", "CrossoverEnabled" (owner "FreqShifter"), once per
        process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetCoarseFreqId() noexcept;
    static ParameterId GetFineFreqId() noexcept;
    static ParameterId GetChannelSpreadId() noexcept;
    static ParameterId GetCrossoverFreqId() noexcept;
    static ParameterId GetPreHighPassFreqId() noexcept;
    static ParameterId GetMixId() noexcept;
    static ParameterId GetWetGainId() noexcept;
    static ParameterId GetMirrorId() noexcept;
    static ParameterId GetPreHighPassEnabledId() noexcept;
    static ParameterId GetCrossoverEnabledId() noexcept;
    static constexpr std::int32_t kTailLength = 32768;

    /** Generic ids "Param0" to "Param9": CoarseFreq, FineFreq, ChannelSpread, PreHighPassFreq, CrossoverFreq,
        Mix, WetGain, Mirror, PreHighPassEnabled, CrossoverEnabled. */
    explicit FreqShifter(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext&) override { return kTailLength; }
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** The shift phases back to 0 while asleep; the oscillators and filters keep theirs. */
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;

  private:
    float GetCoarseFreq(FreqShifterState* s) const { return s->core.coarseFreq; }
    void SetCoarseFreq(FreqShifterState* s, float v) { s->core.coarseFreq = v; }
    float GetFineFreq(FreqShifterState* s) const { return s->core.fineFreq; }
    void SetFineFreq(FreqShifterState* s, float v) { s->core.fineFreq = v; }
    float GetChannelSpread(FreqShifterState* s) const { return s->core.channelSpread; }
    void SetChannelSpread(FreqShifterState* s, float v) { s->core.channelSpread = v; }
    float GetPreHighPassFreq(FreqShifterState* s) const { return s->core.preHighPassFreq; }
    void SetPreHighPassFreq(FreqShifterState* s, float v) { s->core.preHighPassFreq = v; }
    float GetCrossoverFreq(FreqShifterState* s) const { return s->core.crossoverFreq; }
    void SetCrossoverFreq(FreqShifterState* s, float v) { s->core.crossoverFreq = v; }
    float GetMix(FreqShifterState* s) const { return s->core.mix; }
    void SetMix(FreqShifterState* s, float v) { s->core.mix = v; }
    float GetWetGain(FreqShifterState* s) const { return s->core.wetGain; }
    void SetWetGain(FreqShifterState* s, float v) { s->core.wetGain = v; }
    bool GetMirror(FreqShifterState* s) const { return s->core.mirror; }
    void SetMirror(FreqShifterState* s, bool v) { s->core.mirror = v; }
    bool GetPreHighPassEnabled(FreqShifterState* s) const { return s->core.preHighPassEnabled; }
    void SetPreHighPassEnabled(FreqShifterState* s, bool v) { s->core.preHighPassEnabled = v; }
    bool GetCrossoverEnabled(FreqShifterState* s) const { return s->core.crossoverEnabled; }
    void SetCrossoverEnabled(FreqShifterState* s, bool v) { s->core.crossoverEnabled = v; }
};
} // namespace vyr
