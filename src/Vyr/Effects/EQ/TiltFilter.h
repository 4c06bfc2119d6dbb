#pragma once

#include "Vyr/DSP/FirstOrderSections.h"
#include "Vyr/Effects/EQ/SectionBankState.h"
#include "Vyr/Effects/EQ/VoicePooledEffect.h"

#include <cstdint>

namespace vyr
{
/*  Tilts the spectrum about a pivot with one first-order shelf per channel: +Tilt dB lowers 0 Hz by Tilt dB
   and raises half the rate by as much, the pivot passing at 0 dB. The pivot is the filters' shared "Freq".
   Setters only mark the design dirty; the next block designs, unsmoothed, the memory kept. Tail one second.
    Threads: as BasicProcessingElement. */
class TiltFilter : public VoicePooledEffect
{
  public:
    /** The pivot and the tilt and their design over one section per channel. */
    class State : public SectionBankState<FirstOrderSection>
    {
      public:
        explicit State(Element* owner) : SectionBankState(owner) {}
        State(const State& other, MemoryPool* pool) noexcept;

        ElementState* Clone(MemoryPool& pool) const override;
        /** Designs when dirty, then filters the first `count` channels in place. Threads: audio. */
        void Process(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;

        float freq = 1000.0f;
        float tilt = 0.0f;
        /** Coefficients only; each channel's section keeps its own state. */
        FirstOrderSection coefficients;
    };

    /** Registers "Tilt" once per process, after the shared filter parameters. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetTiltId() noexcept;

    explicit TiltFilter(const String& elementName = String());

    /** "Freq" is the shared filter frequency. */
    ParameterId GetParameterId(const char* parameterName) const override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetFreq(State* state) const { return state->freq; }
    void SetFreq(State* state, float value);
    float GetTilt(State* state) const { return state->tilt; }
    void SetTilt(State* state, float value);
};
} // namespace vyr
