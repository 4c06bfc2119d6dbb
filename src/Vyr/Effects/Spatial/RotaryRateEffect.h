#pragma once

#include "Vyr/Effects/EQ/VoicePooledEffect.h"
#include "Vyr/Effects/Spatial/RotaryRateData.h"

#include <atomic>

namespace vyr
{
/*  The base of the two cabinet-modelling rotaries: the tables of the rate the element is prepared at, found
    (or built) before its states are prepared, so that a voice's clone, prepared on the audio thread, only
    reads them; and a tail of one second. Threads: as BasicProcessingElement. */
class RotaryRateEffect : public VoicePooledEffect
{
  public:
    using VoicePooledEffect::VoicePooledEffect;

    /** The tables of the rate the element was prepared at (null before). Threads: any. */
    const RotaryRateData* GetRateData() const noexcept { return rateData.load(std::memory_order_acquire); }
    /** One second of samples. */
    std::int32_t GetTailLength(RenderContext&) override { return static_cast<std::int32_t>(GetSampleRate()); }
    void PrepareSecondState() override
    {
        rateData.store(RotaryRateData::For(GetSampleRate()), std::memory_order_release);
        VoicePooledEffect::PrepareSecondState();
    }

  private:
    std::atomic<const RotaryRateData*> rateData{nullptr};
};
} // namespace vyr
