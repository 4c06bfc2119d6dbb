#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/PhantomDelay.h"
#include "Vyr/Effects/Delays/DelayElement.h"
#include "Vyr/Effects/EffectHelpers.h"

#include <array>

namespace vyr
{
/*  Shifts a bus later in time: every channel delayed alike by 0 to 5 seconds, or by a tempo division while it
    follows the host tempo, with nothing of the dry signal. A new time never jumps: each channel's delay
   glides there over at least 100 ms, heard as a short bend. Threads: as BasicProcessingElement. */
class TrackDelay : public DelayElement
{
  public:
    static constexpr float kMaxDelaySeconds = 5.0f;
    static constexpr std::int32_t kMaxLines = 12;

    /** The delay time, a line and a gliding delay (samples) per channel. The live state's lines come from
        the heap, a voice's from its arena; a copy holds the values and ramps, no lines. */
    class State : public ProcessingElementState
    {
      public:
        explicit State(Element* owner) noexcept : ProcessingElementState(owner) {}
        State(const State& other) noexcept;

        ElementState* Clone(MemoryPool& pool) const override;
        /** Empty lines of five seconds for each channel of the output bus; each ramp set at once to the
            stored time taken as seconds. */
        void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
        /** Lines emptied; ramps and write positions stay. */
        void Reset() override;

        /** Seconds, or beats while synced. */
        float delayTime = 0.0f;
        std::int32_t lineCount = 0;
        std::array<dsp::PhantomDelay, kMaxLines> lines;
        std::array<LinearRamp, kMaxLines> ramps;
        StateBufferMemory memory;
    };

    /** Registers "DelayTime", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDelayTimeId() noexcept;
    /** Samples of line memory per channel. */
    static std::uint64_t LineFloats(std::uint32_t maxBlockSize, float sampleRate) noexcept;

    /** Generic id "Param0" is "DelayTime"; no other generic id resolves. */
    explicit TrackDelay(const String& elementName = String());

    /** Switches the mode and converts the prototype's time (seconds to a division length and back). */
    void SetSyncToHost(bool on);
    /** The delay in samples (a whole number) the stored time asks for now. */
    float TargetSamples(float storedTime) const noexcept;

    /** The longest delay, whatever the time. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;

  protected:
    std::size_t VoiceBytes() const override;

  private:
    float GetDelayTime(State* s) const { return s->delayTime; }
    void SetDelayTime(State* s, float v) { s->delayTime = v; }
};
} // namespace vyr
