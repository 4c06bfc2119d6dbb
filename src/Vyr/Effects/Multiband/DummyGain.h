#pragma once

#include "Vyr/Engine/Runtime/ProcessingElement.h"

namespace vyr
{
/** The linear gain. */
class DummyGainState : public ProcessingElementState
{
  public:
    explicit DummyGainState(Element* owner) noexcept : ProcessingElementState(owner) {}
    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }

    float gain = 1.0f;
};

/*  The volume stage of a band: multiplies its output bus in place by "Volume", over whole blocks; a bus still
    marked silent stays untouched. Built only inside the multiband effects (no factory entry). Tail 0.
    Threads: as ProcessingElement. */
class DummyGain : public ProcessingElement
{
  public:
    /** Registers "Volume" once per process (0 to +12 dB as a linear gain, unity at 0.8 of the travel,
        multiplicative modulation). Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetVolumeId() noexcept;

    explicit DummyGain(const String& elementName = String());

    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    std::int32_t GetTailLength(RenderContext& context) override;

  private:
    float GetVolume(DummyGainState* s) const { return s->gain; }
    void SetVolume(DummyGainState* s, float v) { s->gain = v; }
};
} // namespace vyr
