#pragma once

#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

namespace vyr
{
/** The depth, the rate, the pan law and the LFO of one autopan instance (per voice inside a keygroup). */
class AutopanState : public ProcessingElementState
{
  public:
    explicit AutopanState(Element* owner) noexcept;

    ElementState* Clone(MemoryPool& pool) const override { return CloneIn(*this, pool); }
    /** The LFO's increment for the rate; the phase runs on. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;

    float depth = 1.0f;
    /** Hz, or beats per cycle while synced. */
    float speed = 3.0f;
    /** The pan law: 0 "Linear", 1 "Equal-power", 2 "Balance", 3 "Rotate". */
    std::int32_t mode = 2;
    dsp::LFOHelper lfo;
};

/*  "Autopan": a sine LFO moves a stereo signal between the channels by one of four pan laws ("Mode"); on a
    bus that is not stereo it is a tremolo. "Speed" is Hz, or beats per cycle while synced. The LFO runs on
    while the effect sleeps, so the sweep keeps its place in time. Saved as version 1: older documents, which
    had no pan laws, load as "Linear". No tail. Threads: as BasicProcessingElement. */
class Autopan : public BasicProcessingElement
{
  public:
    enum Law : std::int32_t
    {
        kLinear = 0,
        kEqualPower = 1,
        kBalance = 2,
        kRotate = 3,
    };

    /** Registers "Depth", "Speed", "Mode" (owner "Autopan"), once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDepthId() noexcept;
    static ParameterId GetSpeedId() noexcept;
    static ParameterId GetModeId() noexcept;
    static constexpr float kMaxRate = 20.0f;

    /** Generic ids "Param0" to "Param3": Speed, Depth, SyncToHost, Mode. */
    explicit Autopan(const String& elementName = String());

    bool GetSyncToHost() const { return tempo.sync; }
    /** Switches the mode and converts the prototype's speed (Hz to a division length and back). */
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return tempo.sync; }

    /** Whether stereo buses run eight frames at a time with AVX2 where the processor has it (the default);
        tests turn it off to check the four-lane path. The values are the same either way, but for "Rotate"
        where the processor also has FMA: its eight lanes round each product-sum once, and differ in the last
        bits. Threads: any. */
    static void SetWideLanes(bool allowed) noexcept;

    /** One stereo frame through a pan law at LFO position r (0..1) and depth (held within 0..1). */
    static void PanFrame(std::int32_t law, float r, float depth, float& left, float& right) noexcept;

    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** Legacy documents: "AutopanDepth", "AutopanSpeed"; any document before version 1 plays "Linear". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;

  private:
    void UpdateLfoRate(RenderContext& context, AutopanState& state);

    float GetDepth(AutopanState* s) const { return s->depth; }
    void SetDepth(AutopanState* s, float v) { s->depth = v; }
    float GetSpeed(AutopanState* s) const { return s->speed; }
    void SetSpeed(AutopanState* s, float v) { s->speed = v; }
    std::int32_t GetMode(AutopanState* s) const { return s->mode; }
    void SetMode(AutopanState* s, std::int32_t v) { s->mode = v; }

    TempoSync tempo;
};
} // namespace vyr
