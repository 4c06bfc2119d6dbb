#pragma once

#include "Vyr/DSP/DelayLines.h"
#include "Vyr/DSP/LfoTables.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <array>
#include <memory>

namespace vyr
{
/*  The values, and per channel two 68 ms lines with a triangle LFO each (tap A and tap B). The live state's
    line memory comes from the heap when it is prepared (off the audio thread), a per-voice clone's from the
    voice's arena, which the element has the voice pool reserve up front; a clone copies the values only, and
    its preparation starts its LFOs at their initial phases. */
class ChorusState : public ProcessingElementState
{
  public:
    static constexpr std::int32_t kMaxChannels = 16;

    explicit ChorusState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The values only. */
    ChorusState(const ChorusState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    /** Zeroed lines and LFOs at their initial phases for the channels of the output bus. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** The lines cleared; the LFOs run on. */
    void Reset() override;

    float speed = 0.8f;
    float delayTime = 0.01f;
    float depth = 0.38f;
    float mix = 1.0f;
    std::int32_t channelCount = 0;
    /** Per channel: tap A, then tap B. */
    std::array<std::array<SimpleDelayLine, 2>, kMaxChannels> lines{};
    std::array<std::array<dsp::LFOHelper, 2>, kMaxChannels> lfos{};

  private:
    StateBufferMemory buffers;
};

/*  The older two-tap chorus, created only by name from saved documents: on every channel two taps, 4 ms
   apart, sweep under triangle LFOs (the channels' LFOs spread over the cycle) from DelayTime x 50 ms up by
    Depth x 10 ms; their sum, scaled by Mix, is added to the dry signal. The rate may follow the host tempo;
    the LFOs run on while the effect sleeps. Threads: as BasicProcessingElement. */
class Chorus : public BasicProcessingElement
{
  public:
    /** Registers "Speed", "DelayTime", "Depth", "Mix" (owner "Chorus"), once per process. Threads: start-up.
     */
    static void RegisterParameters();
    static ParameterId GetSpeedId() noexcept;
    static ParameterId GetDelayTimeId() noexcept;
    static ParameterId GetDepthId() noexcept;
    static ParameterId GetMixId() noexcept;
    static constexpr float kMinRate = 0.01f;
    static constexpr float kMaxRate = 10.0f;
    /** Samples of each line: 68 ms, taken up to a whole sample. */
    static std::uint64_t LineLength(float sampleRate) noexcept;

    /** Generic ids "Param0" to "Param4": Speed, DelayTime, Depth, Mix, SyncToHost. */
    explicit Chorus(const String& elementName = String());

    bool GetSyncToHost() const { return tempo.sync; }
    void SetSyncToHost(bool on);
    bool IsSyncedToHost() const override { return tempo.sync; }

    /** 100 ms. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    void ProcessIdle(RenderContext& context, ProcessingElementState& state, std::uint32_t frames) override;
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;
    /** Legacy documents: "WetMix" (a percentage above 1; 1 when absent), "ChorusSpeed", "ChorusDepth",
        "ChorusDelayTime". */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    void UpdateLfoRate(RenderContext& context, ChorusState& state);
    void ReserveVoiceMemory();

    float GetSpeed(ChorusState* s) const { return s->speed; }
    void SetSpeed(ChorusState* s, float value) { s->speed = value; }
    float GetDelayTime(ChorusState* s) const { return s->delayTime; }
    void SetDelayTime(ChorusState* s, float value) { s->delayTime = value; }
    float GetDepth(ChorusState* s) const { return s->depth; }
    void SetDepth(ChorusState* s, float value) { s->depth = value; }
    float GetMix(ChorusState* s) const { return s->mix; }
    void SetMix(ChorusState* s, float value) { s->mix = value; }

    TempoSync tempo;
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
