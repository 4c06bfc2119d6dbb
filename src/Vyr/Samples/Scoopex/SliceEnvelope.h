#pragma once

#include <cstdint>

namespace vyr::Scoopex
{
/** A ramp from one value to another over a number of steps, straight or curved; curve is the fraction of the
    way covered at half the steps. */
class Ramp
{
  public:
    void Prepare(uint32_t steps, double from, double to, double curve) noexcept;
    /** Writes n values: the ramp's next steps, then its target once it has finished. */
    void Render(uint32_t n, float* out) noexcept;
    double GetCurrentValue() const noexcept { return currentValue; }

  private:
    double startValue = 0.0;
    double targetValue = 0.0;
    double curve = 0.0;
    double currentValue = 0.0;
    uint32_t totalSteps = 0;
    uint32_t remaining = 0;
    double increment = 0.0;
    double factor = 0.0;
    bool constant = true;
};

/*  The envelope of a slice: attack, hold, decay to a sustain level that holds (or closes without sustain),
    linear or curved, applied in place block by block. The gate of a slice is one (linear, no sustain); the
    user envelope another (curved, with sustain). Its scratch is the caller's: curve points at `capacity`
    floats, and longer calls are worked through in chunks of that size. Threads: one player's. */
class SliceEnvelope
{
  public:
    enum Stage : int32_t
    {
        Attack = 0,
        Hold = 1,
        Decay = 2,
        Sustain = 3,
        Off = 4,
    };

    void SetScratch(float* curve, uint32_t capacity) noexcept
    {
        curveBuffer = curve;
        curveCapacity = capacity;
    }
    void Configure(uint32_t attack, uint32_t hold, uint32_t decay, bool withSustain, bool isEnabled, float level,
                   int32_t isLinear) noexcept;
    void Restart() noexcept;
    /** Multiplies n frames of each channel from offset on by the envelope; a closed envelope zeroes them, an
        envelope that was Off at the call leaves them untouched. */
    void Apply(float* const* channels, uint32_t channelCount, uint32_t n, uint32_t offset) noexcept;
    bool IsActive() const noexcept { return stage != Off; }
    Stage GetStage() const noexcept { return stage; }

  private:
    void EnterStage(bool continueFromCurrent) noexcept;
    uint32_t StageLength() const noexcept;

    Ramp ramp;
    uint32_t attackFrames = 0;
    uint32_t holdFrames = 0;
    uint32_t decayFrames = 0;
    uint32_t sustainFrames = 0;
    bool hasSustain = false;
    float sustainLevel = 0.0f;
    int32_t linear = 0;
    bool enabled = false;
    Stage stage = Off;
    uint32_t elapsed = 0;
    uint32_t stagePosition = 0;
    float* curveBuffer = nullptr;
    uint32_t curveCapacity = 0;
};
} // namespace vyr::Scoopex
