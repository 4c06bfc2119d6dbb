#pragma once

#include "Vyr/Effects/Phasers/ChannelRecords.h"
#include "Vyr/Effects/Phasers/SixStagePhaser.h"
#include "Vyr/Effects/TempoSync.h"

namespace vyr
{
/** One channel of the cross phaser: its own sweep LFO and its chain. */
struct CrossPhaserChannel
{
    dsp::LFOHelper lfo;
    SixStageChain chain;
};

/** The values and one LFO and chain per channel (a voice's from its arena). */
class CrossPhaserState : public ProcessingElementState
{
  public:
    explicit CrossPhaserState(Element* owner) noexcept : ProcessingElementState(owner) {}
    CrossPhaserState(const CrossPhaserState& other) noexcept = default;

    /** The values; the channels come from the pool when the clone is prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Records for the output bus's channels (kept ones keep their memories); every LFO restarts at its share
        of the cycle, i / N. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float speed = 0.8f;
    float minFreq = 400.0f;
    float maxFreq = 800.0f;
    float depth = 0.8f;
    float feedback = 0.7f;
    ChannelRecords<CrossPhaserChannel> channels;
};

/*  "CrossPhaser" ("Cross Phaser"), the older six-stage phaser with one sine LFO per channel, the LFOs spread
    evenly over a cycle (two channels sweep in opposite directions). Otherwise as "Phaser": a linear sweep
    between "MinFreq" and "MaxFreq", feedback round the chain, the chain x "Depth" added to the dry signal,
    "Speed" Hz or beats per cycle, at most 10 Hz. Threads: as BasicProcessingElement. */
class CrossPhaser : public PerVoiceRecordsEffect<CrossPhaserChannel>
{
  public:
    /** Registers "Speed", "MinFreq", "MaxFreq", "Feedback", "Depth" (owner "CrossPhaser"), once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSpeedId() noexcept;
    static ParameterId GetMinFreqId() noexcept;
    static ParameterId GetMaxFreqId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetDepthId() noexcept;

    /** Generic ids "Param0" to "Param4": Speed, MinFreq, MaxFreq, Depth, Feedback. */
    explicit CrossPhaser(const String& elementName = String());

    bool GetSyncToHost() const { return tempo.sync; }
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return tempo.sync; }

    /** Endless from Feedback 0.9, else a tenth of a second or the ring's length when longer. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    /** Legacy documents: the "CrossPhaser…" names of the five values ("CrossPhaserFeedBack"). */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    /** The rate of this block into the LFOs of the element's channels. */
    void UpdateRate(RenderContext& context, CrossPhaserState& state);

    float GetSpeed(CrossPhaserState* s) const { return s->speed; }
    void SetSpeed(CrossPhaserState* s, float v) { s->speed = v; }
    float GetMinFreq(CrossPhaserState* s) const { return s->minFreq; }
    void SetMinFreq(CrossPhaserState* s, float v) { s->minFreq = v; }
    float GetMaxFreq(CrossPhaserState* s) const { return s->maxFreq; }
    void SetMaxFreq(CrossPhaserState* s, float v) { s->maxFreq = v; }
    float GetDepth(CrossPhaserState* s) const { return s->depth; }
    void SetDepth(CrossPhaserState* s, float v) { s->depth = v; }
    float GetFeedback(CrossPhaserState* s) const { return s->feedback; }
    void SetFeedback(CrossPhaserState* s, float v);

    TempoSync tempo;
};
} // namespace vyr
