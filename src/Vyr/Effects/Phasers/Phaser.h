#pragma once

#include "Vyr/Effects/Phasers/OlderPhaserEffect.h"

namespace vyr
{
/** The values, the sweep LFO and one chain per channel (a voice's from its arena). */
class PhaserState : public ProcessingElementState, public OlderPhaserValues
{
  public:
    explicit PhaserState(Element* owner) noexcept;
    PhaserState(const PhaserState& other) noexcept = default;

    /** The values and the LFO; chains come from the pool when the clone is prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** The LFO's rate; chains for the output bus's channels (kept ones keep their memories). */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    dsp::LFOHelper lfo;
    ChannelRecords<SixStageChain> chains;
};

/*  "Phaser", the older simple phaser that saved programs name: six all-passes per channel whose coefficient
   one sine LFO sweeps linearly in frequency between "MinFreq" and "MaxFreq" (reversed when MinFreq is above),
    feedback round the chain, the chain x "Depth" added to the dry signal. "Speed" is Hz, or beats per cycle
    while synced; the LFO runs at 10 Hz at most, and on while the effect sleeps. Threads: as
    BasicProcessingElement. */
class Phaser : public OlderPhaserEffect<PhaserState, SixStageChain>
{
  public:
    /** Registers "Speed", "MinFreq", "MaxFreq", "Feedback", "Depth" (owner "Phaser"), once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static const OlderPhaserIds& GetIds() noexcept;

    explicit Phaser(const String& elementName = String());

    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
};
} // namespace vyr
