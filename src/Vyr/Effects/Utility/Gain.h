#pragma once

#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Runtime/ProcessingElementState.h"

namespace vyr
{
/** The stored "Volume" (a linear gain) from which the modulation holder starts each block. */
class GainState : public ProcessingElementState
{
  public:
    explicit GainState(Element* owner) noexcept : ProcessingElementState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float gain = 1.0f;
};

/*  "Gain": every channel of the bus it is inserted on times "Volume", a linear gain up to +12 dB that
    modulation scales per sample (and may push past the range). The whole block renders at once; unity gain
    and a bus marked silent cost nothing and touch nothing. Never sleeps; no tail. Threads: as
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
