#pragma once

// One filter per channel for up to 16 channels processed together (the reverb's delay lines). Plain values
// with fixed room, so that copies and resizes never allocate.

#include "Vyr/DSP/Biquad.h"

#include <array>
#include <cstddef>

namespace vyr
{
inline constexpr std::size_t kMaxBankChannels = 16;

class BiquadBank
{
  public:
    /** Channels in use, at most kMaxBankChannels; new ones start as silent identity sections. */
    void Resize(std::size_t channels) noexcept;
    void Reset() noexcept;
    void SetCoefficients(std::size_t channel, const BiquadCoefficients& coefficients) noexcept;
    /** Transposed direct form II, single precision, each buffer in place. */
    void Process(float* const* channels, std::size_t frames) noexcept;
    std::size_t GetSize() const noexcept { return count; }

  private:
    std::size_t count = 0;
    std::array<float, kMaxBankChannels> b0{}, b1{}, b2{}, a1{}, a2{}, s1{}, s2{};
};

/** lp += (x - lp)(1 - c); output x - lp. */
class OnePoleHighPassBank
{
  public:
    void Resize(std::size_t channels) noexcept;
    void Reset() noexcept;
    void SetCoefficient(std::size_t channel, float c) noexcept { poles[channel] = c; }
    void Process(float* const* channels, std::size_t frames) noexcept;

  private:
    std::size_t count = 0;
    std::array<float, kMaxBankChannels> states{};
    std::array<float, kMaxBankChannels> poles{};
};
} // namespace vyr
