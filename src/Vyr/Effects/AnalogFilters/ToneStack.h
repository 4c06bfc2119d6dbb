#pragma once

#include "Vyr/DSP/ToneStackDsp.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <cstdint>

namespace vyr
{
/** The knobs, the circuit and one filter per channel in fixed room, so that a voice's clone copies them
    (histories included) without taking memory. */
class ToneStackState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = 12;

    explicit ToneStackState(Element* owner) noexcept : ProcessingElementState(owner) {}

    ElementState* Clone(MemoryPool& pool) const override;
    /** One filter per channel of the output bus: new ones fresh, kept ones with their histories; each takes
        the rate, the circuit and the knobs, and is designed. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Clears every filter's history; circuits and coefficients stay. */
    void Reset() override;
    /** Whether the knobs or the circuit differ from what the filters were designed from. */
    bool NeedsDesign() const noexcept;
    /** The knobs (held in 0..1) and the circuit (held in the table) into every filter, designed. */
    void Design() noexcept;

    float bass = 0.5f;
    float mid = 0.5f;
    float treble = 0.5f;
    float gain = 0.3f;
    std::int32_t model = 0;
    /** The circuit the filters hold; -1 until the first Design. */
    std::int32_t appliedModel = -1;
    std::int32_t channelCount = 0;
    std::array<ToneStackDsp, kMaxChannels> channels{};
};

/*  The guitar amplifier's passive tone stack: the bass, middle and treble network of one of 26 amplifier
    circuits ("Model") as a third-order filter per channel, then an output gain of 10^"Gain". Changes take
    effect at the next block, without smoothing; the filters keep their histories through them. Threads: as
    BasicProcessingElement. */
class ToneStack : public BasicProcessingElement
{
  public:
    /** Registers "Bass", "Mid", "Treble", "Gain" and "Model" once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetBassId() noexcept;
    static ParameterId GetMidId() noexcept;
    static ParameterId GetTrebleId() noexcept;
    static ParameterId GetGainId() noexcept;
    static ParameterId GetModelId() noexcept;

    /** Generic ids in binding order: Model, Bass, Mid, Treble, Gain. */
    explicit ToneStack(const String& elementName = String());

    /** At least 1 ms; the time the slowest pole of the current design takes to die away (120 dB). */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  private:
    float GetBass(ToneStackState* s) const { return s->bass; }
    void SetBass(ToneStackState* s, float value) { s->bass = value; }
    float GetMid(ToneStackState* s) const { return s->mid; }
    void SetMid(ToneStackState* s, float value) { s->mid = value; }
    float GetTreble(ToneStackState* s) const { return s->treble; }
    void SetTreble(ToneStackState* s, float value) { s->treble = value; }
    float GetGain(ToneStackState* s) const { return s->gain; }
    void SetGain(ToneStackState* s, float value) { s->gain = value; }
    std::int32_t GetModel(ToneStackState* s) const { return s->model; }
    void SetModel(ToneStackState* s, std::int32_t value) { s->model = value; }
};
} // namespace vyr
