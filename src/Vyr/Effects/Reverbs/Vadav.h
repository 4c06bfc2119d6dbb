#pragma once

#include "Vyr/DSP/Reverb/BloomDsp.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <cstddef>

namespace vyr
{
/*  The kernel holds every sound setting but the pre-delay, which the state keeps as set (milliseconds, or beats
    while synced) and the element hands over in milliseconds each block. The live state's network comes from
    the heap when it is prepared; a voice's clone copies the settings and takes its network from the voice's
    arena, which the element has the voice pool reserve up front. */
class VadavState : public ProcessingElementState
{
  public:
    explicit VadavState(Element* owner) noexcept : ProcessingElementState(owner) {}
    VadavState(const VadavState& other) noexcept
        : ProcessingElementState(other), dsp(other.dsp), preDelay(other.preDelay)
    {
    }

    ElementState* Clone(MemoryPool& pool) const override;
    /** The network at the element's rate; the prototype gets none. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override { dsp.Reset(); }

    BloomDsp dsp;
    float preDelay = 0.0f;

  private:
    MemoryPool* voicePool = nullptr;
};

/*  A lush modulated reverb: a plain tail, a "bloom" that swells before it decays, or two tanks in series, with
    three-band decay, five tap-out shapes, freeze and a pre-delay that can follow the host tempo.
    Threads: as BasicProcessingElement. */
class Vadav : public BasicProcessingElement
{
  public:
    static constexpr std::size_t kParameterCount = 20;
    static constexpr float kMaxPreDelayMs = BloomDsp::kMaxPreDelayMs;

    /** The 20 parameters, once per process. Threads: start-up. */
    static void RegisterParameters();
    /** Ids in registration order: ReverbGain, ModDepth, ModRate, Diffusion, Rise, Width, RoomSize, DecayTime,
        DecayLow, DecayHigh, FreqLow, FreqHigh, Shape, Mix, StructuralMode, TapoutMode, Freeze, Rolloff,
        PreDelay, TapAmount. */
    static ParameterId GetParameterIdAt(std::size_t index) noexcept;
    static ParameterId GetIdByName(const char* name) noexcept;

    explicit Vadav(const String& elementName = String());

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Inside a keygroup, the voice pool is asked for each voice's network ahead of the first note. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

    /** A stored pre-delay (milliseconds, or beats while synced) in milliseconds at the last tempo, 0..250. */
    float PreDelayMilliseconds(float stored) const noexcept;
    bool GetSyncToHost() const noexcept { return tempo.sync; }

  private:
    void ReserveVoiceMemory();

#define VYR_VADAV_SETTING(Type, Name, field)                                                                   \
    Type Get##Name(VadavState* s) const { return s->dsp.field; }                                               \
    void Set##Name(VadavState* s, Type v) { s->dsp.Set##Name(v); }
    VYR_VADAV_SETTING(float, ModDepth, modDepth)
    VYR_VADAV_SETTING(float, ModRate, modRate)
    VYR_VADAV_SETTING(float, Diffusion, diffusion)
    VYR_VADAV_SETTING(float, Rise, rise)
    VYR_VADAV_SETTING(float, Width, width)
    VYR_VADAV_SETTING(float, FreqLow, freqLow)
    VYR_VADAV_SETTING(float, FreqHigh, freqHigh)
    VYR_VADAV_SETTING(float, Shape, shape)
    VYR_VADAV_SETTING(float, Mix, mix)
    VYR_VADAV_SETTING(float, Rolloff, rolloff)
    VYR_VADAV_SETTING(float, TapAmount, tapAmount)
    VYR_VADAV_SETTING(float, ReverbGain, reverbGain)
    VYR_VADAV_SETTING(std::int32_t, StructuralMode, structuralMode)
    VYR_VADAV_SETTING(std::int32_t, TapoutMode, tapoutMode)
#undef VYR_VADAV_SETTING
    float GetRoomSize(VadavState* s) const { return s->dsp.roomSize; }
    void SetRoomSize(VadavState* s, float v);
    float GetDecayTime(VadavState* s) const { return s->dsp.decayTime; }
    void SetDecayTime(VadavState* s, float v);
    float GetDecayLow(VadavState* s) const { return s->dsp.decayLow; }
    void SetDecayLow(VadavState* s, float v);
    float GetDecayHigh(VadavState* s) const { return s->dsp.decayHigh; }
    void SetDecayHigh(VadavState* s, float v);
    bool GetFreeze(VadavState* s) const { return s->dsp.freeze; }
    void SetFreeze(VadavState* s, bool v);
    float GetPreDelay(VadavState* s) const { return s->preDelay; }
    void SetPreDelay(VadavState* s, float v);
    void SetSyncToHost(bool on);

    TempoSync tempo;
    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
