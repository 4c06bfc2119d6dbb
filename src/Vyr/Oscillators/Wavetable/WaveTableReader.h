#pragma once

#include "Vyr/Oscillators/Wavetable/MipMap.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace vyr
{
class MemoryPool;

/** The ten phase-distortion mappings of the wavetable readers, in the order of "PhaseDistortionMode". */
enum class PhaseDistortionMode : std::int32_t
{
    Pwm = 0,
    Pwm2Plus,
    Pwm2,
    BendPlus,
    BendMinus,
    BendPlusMinus,
    Formant,
    SymForm,
    Fuzzy,
    ResoForm,
};
inline constexpr std::int32_t kNumPhaseDistortionModes = 10;

/** Maps a wrapped phase x in [0, 1) by the mode at amount a (clamped to 0..1); the result lies in [0, 1]. */
float DistortPhase(std::int32_t mode, float x, float amount) noexcept;
/** Whether the mode's mapping is the identity at that amount (the constant-amount render then skips it). */
bool IsIdentityDistortion(std::int32_t mode, float amount) noexcept;

/*  One unison oscillator of a wavetable voice: its phase and increment, the mip level its increment allows,
    the frame of its wave position, and its phase distortion. Renders a mono block: phase ramp, optional phase
    modulation (cycles per sample), the mapping, a linear read of the band-limited levels with optional
    crossfades between neighbouring levels and frames, and the Formant window.

    Copied by value into every voice (the table reference shared). Positions and amounts are clamped where
    they are used: modulation can carry them anywhere and no read may leave the table.

    Threads: audio (Render*, Set*), within one voice. Scratch comes from the pool given, restored on return.
 */
class WaveTableReader
{
  public:
    void Init() noexcept { *this = WaveTableReader(); }

    void SetMipMap(std::shared_ptr<const MipMap> table) noexcept { mipMap = std::move(table); }
    const std::shared_ptr<const MipMap>& GetMipMap() const noexcept { return mipMap; }

    void SetDistortionAmount(float amount) noexcept { distortionAmount = amount; }
    float GetDistortionAmount() const noexcept { return distortionAmount; }
    void SetDistortionMode(std::int32_t mode) noexcept { distortionMode = mode; }
    std::int32_t GetDistortionMode() const noexcept { return distortionMode; }
    void SetAliasingTolerance(float tolerance) noexcept { aliasingTolerance = tolerance; }

    void SetPhase(float cycles) noexcept
    {
        phase = static_cast<double>(cycles) - std::floor(static_cast<double>(cycles));
    }
    void ResetPhase() noexcept { phase = 0.0f; }
    float GetPhase() const noexcept { return static_cast<float>(phase); }
    float GetIncrement() const noexcept { return increment; }
    /** Stores the increment and picks the level: the one with the most harmonics that cannot alias, moved
        toward brighter levels by the tolerance, with a crossfade fraction when fadeLevels is set. */
    void SetIncrement(float cyclesPerSample) noexcept;
    /** Picks the frame (and fraction) of a position constant over the block. */
    void SetWavePosition(float position) noexcept;

    std::int32_t GetLevel() const noexcept { return level; }
    float GetLevelFraction() const noexcept { return levelFraction; }
    std::int32_t GetFrame() const noexcept { return frame; }
    float GetFrameFraction() const noexcept { return frameFraction; }

    /** Constant position and amount. */
    void Render(float* out, std::uint32_t count, const float* phaseModulation, MemoryPool& pool) noexcept;
    void RenderWithAmounts(float* out, std::uint32_t count, const float* amounts,
                           const float* phaseModulation, MemoryPool& pool) noexcept;
    /** One position per sample plus positionOffset (the unison oscillator's share of the spread). */
    void RenderWithPositions(float* out, std::uint32_t count, const float* positions,
                             const float* phaseModulation, MemoryPool& pool, float positionOffset) noexcept;
    void RenderWithPositionsAndAmounts(float* out, std::uint32_t count, const float* positions,
                                       const float* amounts, const float* phaseModulation,
                                       float positionOffset, MemoryPool& pool) noexcept;

    bool fadeLevels = false;
    bool fadeFrames = true;

  private:
    void RenderBlock(float* out, std::uint32_t count, const float* positions, const float* amounts,
                     const float* phaseModulation, float positionOffset, MemoryPool& pool) noexcept;
    /** Phases of the block into `phases`, then the stored phase advanced without the modulation. */
    void MakePhases(float* phases, std::uint32_t count, const float* phaseModulation) noexcept;
    void ReadConstantPosition(float* out, const float* phases, std::uint32_t count,
                              float* scratch) const noexcept;
    void ReadPerSamplePositions(float* out, const float* phases, std::uint32_t count, const float* positions,
                                float positionOffset) const noexcept;
    /** One level of one frame at the phases, or zeros past the table. */
    void ReadLevel(float* out, const float* phases, std::uint32_t count, std::int32_t levelIndex,
                   std::int32_t frameIndex) const noexcept;

    std::shared_ptr<const MipMap> mipMap;
    std::int32_t level = 0;
    /** Cycles in [0, 1). Double: a voice rendered in blocks of 1 must sound as one rendered in blocks of 512,
        and a float phase advanced 48,000 times a second drifts by the block length's rounding. */
    double phase = 0.0;
    float increment = 0.0f;
    float levelFraction = 0.0f;
    float distortionAmount = 0.5f;
    std::int32_t distortionMode = 0;
    std::int32_t frame = 0;
    float frameFraction = 0.0f;
    float aliasingTolerance = 0.0f;
};
} // namespace vyr
