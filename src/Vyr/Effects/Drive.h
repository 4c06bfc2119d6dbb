#pragma once

#include "Vyr/DSP/LinearRamp.h"
#include "Vyr/DSP/OversamplerStage.h"
#include "Vyr/Engine/Runtime/BasicProcessingElement.h"

#include <array>
#include <atomic>

namespace vyr
{
/** The amount, the mode, the amount's ramp and one oversampler pair per channel. A flat record: a voice
    clone is one copy into the voice's arena and owns nothing. */
class DriveState : public ProcessingElementState
{
  public:
    /** Channels a state oversamples; a bus with more passes its further channels unchanged. */
    static constexpr std::int32_t kMaxChannels = 12;

    explicit DriveState(Element* owner) noexcept : ProcessingElementState(owner) {}

    /** Amount and mode; no ramp, no designed oversamplers (Prepare designs them). */
    ElementState* Clone(MemoryPool& pool) const override;
    /** Oversamplers designed for the rate for the output bus's channels, ramp set to the amount, derived
        values, then Reset. */
    void Prepare(std::uint32_t maxBlockSize, float sampleRate) override;
    /** Every oversampler's history zeroed; ramp and values stay. */
    void Reset() override;
    /** analogSlope and strongGain from the amount (clamped to 0..1). */
    void UpdateDerived() noexcept;

    float amount = 0.0f;
    std::int32_t mode = 0;
    LinearRamp amountRamp;
    float analogSlope = 0.0f;
    float strongGain = 1.0f;
    bool dirty = true;
    /** Channels the oversamplers were designed for at Prepare. */
    std::int32_t preparedChannels = 0;
    std::array<OversamplerStage, kMaxChannels> upsamplers{};
    std::array<OversamplerStage, kMaxChannels> downsamplers{};
};

/*  Waveshaping distortion: one memoryless curve picked by "Mode" (Analog (k+1)x/(k|x|+1), Mild
    (2a+1)x - 4ax^3, Strong clamp((32a+1)x)), optionally inside 2x to 16x oversampling. Amount changes ramp
    over 10 ms at the working rate. No tail. The older types "AnalogDrive", "MildDrive" and "StrongDrive" are
    this element with the matching mode, and the older save form writes them back.
    Threads: as BasicProcessingElement. */
class Drive : public BasicProcessingElement
{
  public:
    /** Registers "DriveAmount", "Mode", "Oversampling", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetDriveAmountId() noexcept;
    static ParameterId GetModeId() noexcept;
    static ParameterId GetOversamplingId() noexcept;
    static constexpr std::int32_t kMaxOctaves = OversamplerStage::kStages;

    /** Generic ids "Param0" to "Param2" are "Mode", "DriveAmount", "Oversampling". */
    explicit Drive(const String& elementName = String());

    /** The octave count in use, clamped to 0..4 (a stored value may lie outside). */
    std::int32_t GetOctaves() const noexcept;

    std::int32_t GetTailLength(RenderContext& context) override;
    void Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                 float* const* channels, bool& silent) override;
    using BasicProcessingElement::Process;
    /** The base's; in the older save form the node is renamed after the mode. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;

  private:
    float GetAmount(DriveState* state) const { return state->amount; }
    void SetAmount(DriveState* state, float value);
    std::int32_t GetMode(DriveState* state) const { return state->mode; }
    void SetMode(DriveState* state, std::int32_t value);
    std::int32_t GetOversampling() const { return oversampling.load(std::memory_order_relaxed); }
    void SetOversampling(std::int32_t value) { oversampling.store(value, std::memory_order_relaxed); }

    std::atomic<std::int32_t> oversampling{0};
};
} // namespace vyr
