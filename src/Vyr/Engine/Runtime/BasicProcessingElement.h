#pragma once

#include "Vyr/Engine/Runtime/ProcessingElement.h"

#include <cstdint>
#include <utility>

namespace vyr
{
/*  The base of every audio effect: processes one bus in place. When the effect's turn comes its bus holds
    the input; Process overwrites it with the output.

    A block whose parameters are all constant goes to Process in one call; otherwise the block is cut into
    sub-blocks of 32 samples from its start (the last may be shorter), each preceded by its modulation values.
    Once the input has been silent for longer than the effect's tail (GetTailLength, -1 endless), the effect
    sleeps: ProcessIdle instead of Process, and the bus stays silent, until sound arrives again.

    Threads: rendering on the audio thread; SetOutputBus and preparation on the message thread or under the
    element's lock. */
class BasicProcessingElement : public ProcessingElement
{
  public:
    BasicProcessingElement(const String& typeName, const String& elementName);

    /** What every effect implements: frames (1 to 32 inside the sub-block loop, the whole block, of any
        length, when the parameters are constant) of the bus's channels, already advanced to the range, read
        and overwritten in place. silent is true when the block's input was silence; the effect may then skip
        its signal work (and only move its clocks), and may clear it; one flag serves all sub-blocks of the
        block. Threads: audio; no allocation, no lock. */
    virtual void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                         float* const* channels, bool& silent) = 0;
    using ProcessingElement::Process;
    /** Called instead of Process while asleep, once per block or once per sub-block; effects whose modulation
        runs on its own clock move it on here. Nothing in the base. */
    virtual void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames);

    /** The block: sleeping, waking and the whole-block or sub-block calls. */
    void Render(RenderContext& context, std::uint32_t frames, ProcessingElementState& state) override;
    /** The bus becomes the processing bus, with its channel count and layout; a prepared element whose
        channel count changes prepares its live state again. */
    void SetOutputBus(unsigned index, Bus* bus) override;
    void PrepareSecondState() override;
    /** The next silent block asks the tail length again (effects call it when a parameter that changes
        their tail changes). */
    void InvalidateTail() override;
    unsigned GetInputCount() const override;
    std::pair<std::int32_t, std::int32_t> GetInputConfig(unsigned index) const override;

    bool IsAsleep() const noexcept { return asleep; }
    Bus* GetProcessingBus() const noexcept { return processingBus; }
    std::uint32_t GetChannelCount() const noexcept { return channelCount; }
    std::uint32_t GetLayoutNumber() const noexcept { return layout; }

  private:
    /** Channel pointers on the stack: no layout has more. */
    static constexpr std::uint32_t kMaxChannels = 16;

    /** After a silent input block: true when the block is to be processed (the tail still rings), false
        when the effect sleeps through it. */
    bool UpdateSleep(RenderContext& context, std::uint32_t frames);
    void Idle(RenderContext& context, std::uint32_t frames, ProcessingElementState& state);
    /** The block in sub-blocks, each with its modulated values written first. */
    void ProcessSubBlocks(RenderContext& context, std::uint32_t frames, ProcessingElementState& state,
                          float* const* channels, bool& silent);

    Bus* processingBus = nullptr;
    std::uint32_t channelCount = 0;
    std::uint32_t layout = 0;
    bool asleep = true;
    std::uint64_t silentSamples = 0;
    std::int32_t tailLength = -1;
    bool tailRequery = true;
};
} // namespace vyr
