#pragma once

#include "Vyr/Effects/Phasers/ChannelRecords.h"
#include "Vyr/Effects/Phasers/SixStagePhaser.h"
#include "Vyr/Effects/TempoSync.h"

namespace vyr
{
/** The values, the sweep LFO and one chain per channel (a voice's from its arena). */
class PhaserState : public ProcessingElementState
{
  public:
    explicit PhaserState(Element* owner) noexcept;
    PhaserState(const PhaserState& other) noexcept = default;

    /** The values and the LFO; chains come from the pool when the clone is prepared. */
    ElementState* Clone(MemoryPool& pool) const override;
    /** The LFO's rate; chains for the output bus's channels (kept ones keep their memories). */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float speed = 0.8f;
    float minFreq = 400.0f;
    float maxFreq = 800.0f;
    float depth = 0.8f;
    float feedback = 0.7f;
    dsp::LFOHelper lfo;
    ChannelRecords<SixStageChain> chains;
};

/*  "Phaser", the older simple phaser that saved programs name: six all-passes per channel whose coefficient a
    sine LFO sweeps linearly in frequency between "MinFreq" and "MaxFreq" (reversed when MinFreq is above),
    feedback round the chain, the chain x "Depth" added to the dry signal. "Speed" is Hz, or beats per cycle
    while synced; the LFO runs at 10 Hz at most. Threads: as BasicProcessingElement. */
class Phaser : public PerVoiceRecordsEffect<SixStageChain>
{
  public:
    /** Registers "Speed", "MinFreq", "MaxFreq", "Feedback", "Depth" (owner "Phaser"), once per process.
        Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetSpeedId() noexcept;
    static ParameterId GetMinFreqId() noexcept;
    static ParameterId GetMaxFreqId() noexcept;
    static ParameterId GetFeedbackId() noexcept;
    static ParameterId GetDepthId() noexcept;

    /** Generic ids "Param0" to "Param4": Speed, MinFreq, MaxFreq, Depth, Feedback. */
    explicit Phaser(const String& elementName = String());

    bool GetSyncToHost() const { return tempo.sync; }
    /** Switches the mode and converts the prototype's speed (Hz to a division length and back). */
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return tempo.sync; }

    /** Endless from Feedback 0.9, else a tenth of a second or the ring's length when longer. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** The sweep keeps its place in time while the effect sleeps. */
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    /** Legacy documents: "PhaserSpeed", "PhaserMinFreq", "PhaserMaxFreq", "PhaserDepth", "PhaserFeedBack". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    void UpdateRate(RenderContext& context, PhaserState& state);

    float GetSpeed(PhaserState* s) const { return s->speed; }
    void SetSpeed(PhaserState* s, float v) { s->speed = v; }
    float GetMinFreq(PhaserState* s) const { return s->minFreq; }
    void SetMinFreq(PhaserState* s, float v) { s->minFreq = v; }
    float GetMaxFreq(PhaserState* s) const { return s->maxFreq; }
    void SetMaxFreq(PhaserState* s, float v) { s->maxFreq = v; }
    float GetDepth(PhaserState* s) const { return s->depth; }
    void SetDepth(PhaserState* s, float v) { s->depth = v; }
    float GetFeedback(PhaserState* s) const { return s->feedback; }
    void SetFeedback(PhaserState* s, float v);

    TempoSync tempo;
};

/** The older phasers' LFO rate: the speed, or tempo / 60 / speed while synced, at most 10 Hz (10 for one
    that is not a number). */
float OlderPhaserRate(const TempoSync& tempo, float speed) noexcept;
/** Their tail: endless from |feedback| 0.9, else the ring of six sections round the lower sweep end. */
std::int32_t OlderPhaserTail(float feedback, float minFreq, float maxFreq, float sampleRate) noexcept;
} // namespace vyr
