#pragma once

#include "Vyr/Oscillators/Stretch/StretchTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vyr::dIZadez
{
/*  The grain windows of an engine: kWindowCount lengths spread logarithmically from Wmax / 100 to Wmax, one
    Hann power per cross-fade shape and the plain Hann set (shape index kShapeCount). Built once per engine,
    read-only afterwards. */
class WindowBank
{
  public:
    /** Builds every window for the largest window wmax. Threads: not the audio thread. */
    explicit WindowBank(std::uint32_t wmax);

    std::uint32_t GetLength(std::uint32_t index) const noexcept { return lengths[index]; }
    /** The window of a shape (0 .. kShapeCount, the last the plain Hann set) and length index. */
    const float* GetWindow(std::uint32_t shape, std::uint32_t index) const noexcept
    {
        return windows[shape * StretchLimits::kWindowCount + index].data();
    }
    /** The index whose length is the largest not above t: the first index j whose length exceeds t, minus
        one; 0 when even the first exceeds t, the last when none does. */
    std::uint32_t ChooseIndex(std::uint64_t t) const noexcept;
    /** Gains of the 32 frames faded out before an unlooped region's end. */
    const std::array<float, StretchLimits::kEndFadeFrames>& GetEndFade() const noexcept { return endFade; }

  private:
    std::array<std::uint32_t, StretchLimits::kWindowCount> lengths{};
    std::vector<std::vector<float>> windows;
    std::array<float, StretchLimits::kEndFadeFrames> endFade{};
};
} // namespace vyr::dIZadez
