#pragma once

#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"

namespace vyr
{
/** The stored "Volume" (a linear gain) from which the modulation holder starts each block, and the gain
    the last block ended on. */
class GainState : public ProcessingElementState
{
  public:
    explicit GainState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The value; the clone's first block starts at its own gain. */
    ElementState* Clone(MemoryPool& pool) const override;

    float gain = 1.0f;
    /** Where the last block ended: a new constant value glides from here across the next block. */
    float reached = 1.0f;
    /** No block rendered yet: the first starts at its value. */
    bool fresh = true;
};

/** A block's gain from `from` to `to` in equal steps, the last sample at `to` (the glide of a change between
    two blocks). In place, scaled by `to` at once when the two are equal. Threads: audio. */
void ApplyGainGlide(float* samples, std::size_t n, float from, float to) noexcept;

/*  "Gain": every channel of the bus it is inserted on times "Volume", a linear gain up to +12 dB that
    modulation scales per sample (and may push past the range). A value set between blocks glides across the
    next block. The whole block renders at once; unity gain and a bus marked silent cost nothing and touch
    nothing. Never sleeps; no tail. Threads: as
    ProcessingElement. */
class Gain : public ProcessingElement
{
  public:
    /** Registers "Volume", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetVolumeId() noexcept;

    /** Generic id "Param0" is "Volume". */
    explicit Gain(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;

  private:
    float GetVolume(GainState* s) const { return s->gain; }
    void SetVolume(GainState* s, float v) { s->gain = v; }

    const ParameterInfo<float>* volume = nullptr;
};
} // namespace vyr
