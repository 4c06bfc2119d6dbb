#pragma once

#include "Vyr/DSP/DiffusionDsp.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"
#include "Vyr/Engine/Runtime/VoiceArenaRequest.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr
{
/*  Up to four chains of four all-pass stages, one chain per diffused channel. Every stage is sized once at
    Prepare for the longest start time, so a DiffusionStart change only sets lengths and clears. The live
    state's stages come from the heap; a voice's clone starts without chains and takes them from the voice's
    arena when it is prepared. */
class DiffusionState : public ProcessingElementState
{
  public:
    static constexpr std::size_t kMaxChains = 4;
    static constexpr std::size_t kStages = 4;
    using Chain = std::array<DiffusionDsp, kStages>;

    explicit DiffusionState(Element* owner) noexcept : ProcessingElementState(owner) {}
    /** The parameter values and the channel count; no chains (they are the original's memory). */
    DiffusionState(const DiffusionState& other) noexcept;

    ElementState* Clone(MemoryPool& pool) const override;
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    void Reset() override;

    /** Lengths for the current start time, every stage cleared and given the coefficient. */
    void Rebuild() noexcept;
    /** The coefficient into every stage; the delay memory stays. */
    void ApplyCoefficient() noexcept;
    /** The channel chain `chain` serves. */
    std::size_t ServedChannel(std::size_t chain) const noexcept;
    /** Stage j's length in chain i for the current start time and rate. */
    std::size_t StageLength(std::size_t chain, std::size_t stage) const noexcept;
    /** Floats one state needs for `chains` chains at `sampleRate`. */
    static std::size_t MemoryFloats(std::size_t chains, float sampleRate) noexcept;

    bool prepared = false;
    float sampleRate = 0.0f;
    std::size_t channelCount = 1;
    std::uint32_t maxBlockSize = 0;
    float diffusion = 0.618f;
    float diffusionStart = 5.0f;
    float mix = 1.0f;
    std::array<Chain, kMaxChains> chains{};
    std::size_t chainCount = 0;
    StateBufferMemory memory;
};

/*  Smears transients through four all-pass stages per channel, their delays growing by powers of pi from the
    start time, mixed with the dry signal at equal power. Threads: as BasicProcessingElement. */
class Diffusion : public BasicProcessingElement
{
  public:
    /** Diffusion, DiffusionStart and Mix, once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDiffusionId() noexcept;
    static ParameterId GetDiffusionStartId() noexcept;
    static ParameterId GetMixId() noexcept;

    explicit Diffusion(const String& elementName = String());

    /** Samples until chain 0 falls by 100 dB; -1 when unprepared, without chains or with |g| above 0.99. */
    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** Inside a keygroup, the voice pool is asked for each voice's chains ahead of the first note. */
    void PrepareSecondState() override;
    void SetParent(Element* newParent) override;

  private:
    void ReserveVoiceMemory();

    float GetDiffusion(DiffusionState* s) const { return s->diffusion; }
    void SetDiffusion(DiffusionState* s, float v);
    float GetDiffusionStart(DiffusionState* s) const { return s->diffusionStart; }
    void SetDiffusionStart(DiffusionState* s, float v);
    float GetMix(DiffusionState* s) const { return s->mix; }
    void SetMix(DiffusionState* s, float v) { s->mix = v; }

    VoiceArenaRequest voiceMemory;
};
} // namespace vyr
