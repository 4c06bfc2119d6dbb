#pragma once

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

namespace vyr
{
/** The depth, the rate and the LFO of one tremolo instance (per voice inside a keygroup). */
class TremoloState : public ProcessingElementState
{
  public:
    explicit TremoloState(Element* owner);

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The LFO's increment for the rate; the phase runs on. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    /** "Depth". */
    float depth = 1.0f;
    /** "Freq": Hz, or beats per cycle while synced. */
    float rate = 5.0f;
    dsp::LFOHelper lfo;
};

/*  Amplitude modulation: every channel times 1 - depth x (1 + sine) / 2, the sine from a table LFO whose rate
    may follow the host tempo. No tail: it sleeps at once on silent input, and its phase stands still
    meanwhile. Threads: as BasicProcessingElement. */
class Tremolo : public BasicProcessingElement
{
  public:
    /** Registers "Depth" and "Freq", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDepthId() noexcept;
    static ParameterId GetFreqId() noexcept;
    static constexpr float kMinRate = 0.0f;
    static constexpr float kMaxRate = 20.0f;

    /** Generic ids "Param0" to "Param2" are "Freq", "Depth" and "SyncToHost". */
    explicit Tremolo(const String& elementName = String());

    bool GetSyncToHost() const { return tempo.sync; }
    /** Switches the mode and converts the prototype's rate (Hz to a division length and back). */
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return tempo.sync; }

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Legacy documents: "TremoloSpeed" is "Freq", "TremoloDepth" is "Depth". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    float GetDepth(TremoloState* state) const { return state->depth; }
    void SetDepth(TremoloState* state, float value) { state->depth = value; }
    float GetRate(TremoloState* state) const { return state->rate; }
    void SetRate(TremoloState* state, float value) { state->rate = value; }

    TempoSync tempo;
};
} // namespace vyr
