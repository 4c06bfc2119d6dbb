#pragma once

// One Schroeder allpass section: a circular delay of n samples with one coefficient. Resize allocates (prepare
// step); Process and Clear run on the audio thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vyr
{
class DiffusionDsp
{
  public:
    void Resize(std::size_t n);
    /** Runs over memory the caller owns, up to capacity samples; length starts at capacity. */
    void Attach(float* memory, std::size_t capacity) noexcept;
    /** A delay of n samples (1 to the capacity), zeroed, position 0; allocation-free after Attach. */
    void SetLength(std::size_t n) noexcept;
    std::size_t GetLength() const noexcept { return length; }
    void Clear() noexcept;
    /** In place: d = delayed; v = x - g d; output g v + d; v goes into the delay. */
    void Process(float* samples, std::size_t count) noexcept;
    /** Samples until the recirculation falls by `decibels` (negative); -1 when |g| > 0.99 (endless). */
    float GetTailLength(float decibels) const noexcept;

    float coefficient = 0.0f;

  private:
    std::uint64_t position = 0;
    std::vector<float> storage;
    float* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;
};
} // namespace vyr
