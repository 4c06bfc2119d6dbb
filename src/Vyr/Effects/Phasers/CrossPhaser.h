#pragma once

#include "Vyr/Effects/Phasers/OlderPhaserEffect.h"

namespace vyr
{
/** One channel of the cross phaser: its own sweep LFO and its chain. */
struct CrossPhaserChannel
{
    dsp::LFOHelper lfo;
    SixStageChain chain;
};

/** The values and one LFO and chain per channel (a voice's from its arena). */
class CrossPhaserState : public ProcessingElementState, public OlderPhaserValues
{
  public:
    explicit CrossPhaserState(Element* owner) noexcept : ProcessingElementState(owner) {}
    CrossPhaserState(const CrossPhaserState& other) noexcept = default;

    /** The values; the channels come from the pool when the clone is prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Records for the output bus's channels (kept ones keep their memories); every LFO restarts at its share
        of the cycle, i / N. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    ChannelRecords<CrossPhaserChannel> channels;
};

/*  "CrossPhaser" ("Cross Phaser"), the older six-stage phaser with one sine LFO per channel, the LFOs spread
    evenly over a cycle (two channels sweep in opposite directions). Otherwise as "Phaser". Threads: as
    BasicProcessingElement. */
class CrossPhaser : public OlderPhaserEffect<CrossPhaserState, CrossPhaserChannel>
{
  public:
    /** Registers "Speed", "MinFreq", "MaxFreq", "Feedback", "Depth" (owner "CrossPhaser"), once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static const OlderPhaserIds& GetIds() noexcept;

    explicit CrossPhaser(const String& elementName = String());

    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;

  private:
    /** The rate of this block into the LFOs of the element's channels; how many channels run. */
    std::size_t UpdateRate(RenderContext& context, CrossPhaserState& state);
};
} // namespace vyr
