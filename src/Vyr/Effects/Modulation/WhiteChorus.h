#pragma once

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Modulation/WhiteChorusDsp.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <memory>

namespace vyr
{
/*  "WhiteChorus", shown as "Vorus": a stereo chorus of two to eight voices whose depth is a pitch deviation
   in cents, a thin shell over WhiteChorusDsp (the parameters are the kernel's values). Mono buses are
    processed too; channels past the second pass unchanged. The voices' LFOs run on while it sleeps.
    Threads: as BasicProcessingElement. */
class WhiteChorus : public BasicProcessingElement
{
  public:
    /*  One kernel. The live state's line memory comes from the heap when it is prepared (off the audio
        thread), a per-voice clone's from the voice's arena, which the element has the voice pool reserve up
        front. A clone's kernel takes the ten values through the setters, so its speed glides in from the
        kernel's initial 0.2 Hz. */
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}
        State(const State& other) noexcept;

        ElementState* Clone(MemoryPool& pool) const override;
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        void Reset() override { kernel.Reset(); }

        WhiteChorusDsp kernel;

      private:
        StateBufferMemory buffers;
    };

    /** Registers "Speed", "Depth", "Edge", "Tone", "Crossover", "LowGain", "Mix", "Trim", "NumVoices", "Mode"
        (owner "WhiteChorus"), once per process. Threads: start-up. */
    static void RegisterParameters();
    /** Id of the parameter at a position of that order (0 to 9). */
    static ParameterId GetParameterIdAt(std::size_t position) noexcept;
    static constexpr std::size_t kParameterCount = 10;

    /** Generic ids "Param0" to "Param9" in registration order. */
    explicit WhiteChorus(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void ReserveVoiceMemory();
    float GetValue(State* s, std::uint16_t which) const;
    void SetValue(State* s, std::uint16_t which, float value);
    std::int32_t GetVoices(State* s) const { return s->kernel.GetNumVoices(); }
    void SetVoices(State* s, std::int32_t value) { s->kernel.SetNumVoices(value); }
    std::int32_t GetMode(State* s) const { return s->kernel.GetMode(); }
    void SetMode(State* s, std::int32_t value) { s->kernel.SetMode(value); }

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
