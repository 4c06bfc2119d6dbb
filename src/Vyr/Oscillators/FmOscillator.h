#pragma once

#include "Vyr/Oscillators/FmOperator.h"
#include "Vyr/Oscillators/FmTopology.h"
#include "Vyr/Oscillators/Oscillator.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vyr
{
/** A voice of the FM oscillator: its four operators and its own (modulated) copy of every per-operator
    parameter. Operators are indexed 0 to 3 for A to D. */
class FmOscillatorState : public OscillatorState
{
  public:
    static constexpr std::size_t kNumOperators = 4;

    explicit FmOscillatorState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** Voice start: every operator's phase scale by the element's format version, its phase from "Phase%1"
        and no fed-back sample yet. Threads: audio. */
    void OnFirstRender(RenderContext& context) override;

    std::array<FmOperator, kNumOperators> operators{};
    /** The voice's fundamental in cycles per sample (UpdatePitch). */
    float baseIncrement = 0.0f;
    std::array<float, kNumOperators> ratio{};
    /** Cents. */
    std::array<float, kNumOperators> ratioFine{};
    /** Mantissa of the fixed frequency: Hz = freq x 10^freqMultiplier. */
    std::array<float, kNumOperators> freq{};
    /** Modulation index in radians for a modulator, amplitude for an output. */
    std::array<float, kNumOperators> level{};
    /** Cycles, read at voice start only. */
    std::array<float, kNumOperators> startPhase{};
    std::array<bool, kNumOperators> fixedFreq{};
    std::array<std::int32_t, kNumOperators> freqMultiplier{};
    std::array<bool, kNumOperators> snapRatio{};
};

/*  "FM": four sine operators A to D, each at a ratio of the voice's pitch or at a fixed frequency, wired by
    one of eleven topologies (FmTopology.h); D can modulate itself through "Feedback". Mono. A modulator's
    level is its modulation index in radians, an output's level its amplitude. A voice never ends by itself:
    the keygroup ends it.

    Format versions: documents without "FmOscillatorVersion" (version 0) ran every operator with a phase scale
    of pi, an octave below; they keep sounding so and are saved again without the attribute.

    Threads: as Oscillator. The topology and format version are read by the audio thread without a lock. */
class FmOscillator : public Oscillator
{
  public:
    using Operators = std::array<ParameterId, FmOscillatorState::kNumOperators>;
    struct ParameterIds
    {
        Operators level{};
        Operators ratio{};
        Operators ratioFine{};
        Operators phase{};
        Operators freq{};
        Operators freqMultiplier{};
        Operators fixedFreq{};
        Operators snapRatio{};
        ParameterId feedback = 0;
        ParameterId topology = 0;
    };

    /** Registers the per-operator parameters (Level, Ratio, RatioFine, Phase, Freq, FreqMultiplier,
        FixedFreq, SnapRatio, each for A to D), then "Feedback" and "Topology", once per process, after the
        oscillator base's. Threads: start-up. */
    static void RegisterParameters();
    static const ParameterIds& GetParameterIds() noexcept;

    /** Format version of documents this build writes. */
    static constexpr std::int32_t kCurrentFormatVersion = 1;
    /** Topology of a new element (B into A, D into C, A and C summed); documents without one get 0. */
    static constexpr std::int32_t kNewElementTopology = 7;

    /** Shown as "FM": topology 7, every operator at ratio 1 and level 1. Threads: any but the audio thread.
     */
    explicit FmOscillator(const String& elementName = String());
    ~FmOscillator() override;

    std::int32_t GetTopology() const noexcept { return topology.load(std::memory_order_relaxed); }
    void SetTopology(std::int32_t index) noexcept { topology.store(index, std::memory_order_relaxed); }
    std::int32_t GetFormatVersion() const noexcept { return formatVersion.load(std::memory_order_relaxed); }

    int GetNumChannels() const override;
    /** "Param0" to "Param33": per operator A to D Level, Ratio, RatioFine, SnapRatio, Phase, Freq, FixedFreq,
        FreqMultiplier, then "Feedback" and "Topology"; every other id passes unchanged. */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** Writes the attributes, with "FmOscillatorVersion" unless the element is at version 0. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** The oscillator's attributes; the format version becomes the document's (0 without the attribute). */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    /** baseIncrement = reference x 0.99999994 x 2^(p/12 - 5.75) / rate, p = offset + Pitch + 60 +
        NoteTracking x (note - BaseNote), in single precision. */
    void UpdatePitch(OscillatorState& state, RenderContext& context, float notePitch,
                     float pitchOffset) override;
    /** Operators D, C, B, A into scratch from the context's pool, each scaled by its level, the topology's
        outputs summed into the first channel; always all frames (FmOscillatorRender.cpp). */
    std::uint32_t Render(RenderContext& context, OscillatorState& state, std::uint32_t frames,
                         float* const* channels) override;
    using Oscillator::Render;

  private:
    using State = FmOscillatorState;

    /** Operator i's increment for this sub-block: fixed Hz over the rate, or the (snapped) ratio and fine
        tune times the voice's fundamental; rounded to float precision as stored. */
    double OperatorIncrement(const State& state, std::size_t i) const noexcept;
    /** Multiplies out[0, frames) by operator i's level: its per-sample curve while modulation moves it
        within the block, else the voice's value. */
    void ApplyLevel(RenderContext& context, const State& state, std::size_t i, float* out,
                    std::uint32_t frames) const noexcept;
    /** Tells listeners that the display of `id` changed: only for the element's own (prototype) value and on
        the thread that owns elements, never from a voice's modulated copy on the audio thread. */
    void SignalDisplayChange(const State* state, ParameterId id);

    float GetLevel(State* s, int i) const { return s->level[static_cast<std::size_t>(i)]; }
    void SetLevel(State* s, int i, float v) { s->level[static_cast<std::size_t>(i)] = v; }
    float GetRatio(State* s, int i) const { return s->ratio[static_cast<std::size_t>(i)]; }
    void SetRatio(State* s, int i, float v) { s->ratio[static_cast<std::size_t>(i)] = v; }
    float GetRatioFine(State* s, int i) const { return s->ratioFine[static_cast<std::size_t>(i)]; }
    void SetRatioFine(State* s, int i, float v) { s->ratioFine[static_cast<std::size_t>(i)] = v; }
    float GetPhase(State* s, int i) const { return s->startPhase[static_cast<std::size_t>(i)]; }
    void SetPhase(State* s, int i, float v) { s->startPhase[static_cast<std::size_t>(i)] = v; }
    float GetFreq(State* s, int i) const { return s->freq[static_cast<std::size_t>(i)]; }
    void SetFreq(State* s, int i, float v) { s->freq[static_cast<std::size_t>(i)] = v; }
    std::int32_t GetFreqMultiplier(State* s, int i) const
    {
        return s->freqMultiplier[static_cast<std::size_t>(i)];
    }
    void SetFreqMultiplier(State* s, int i, std::int32_t v);
    bool GetFixedFreq(State* s, int i) const { return s->fixedFreq[static_cast<std::size_t>(i)]; }
    void SetFixedFreq(State* s, int i, bool v) { s->fixedFreq[static_cast<std::size_t>(i)] = v; }
    bool GetSnapRatio(State* s, int i) const { return s->snapRatio[static_cast<std::size_t>(i)]; }
    void SetSnapRatio(State* s, int i, bool v);
    float GetFeedback(State* s) const { return static_cast<float>(s->operators[3].feedback); }
    void SetFeedback(State* s, float v) { s->operators[3].feedback = static_cast<double>(v); }
    std::int32_t GetTopologyParameter() const { return GetTopology(); }
    void SetTopologyParameter(std::int32_t index) { SetTopology(index); }

    std::array<ParameterInfo<float>*, FmOscillatorState::kNumOperators> levelInfos{};
    std::atomic<std::int32_t> topology{kNewElementTopology};
    std::atomic<std::int32_t> formatVersion{kCurrentFormatVersion};
};
} // namespace vyr
