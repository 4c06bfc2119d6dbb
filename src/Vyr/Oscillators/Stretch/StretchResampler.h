#pragma once

#include <cstdint>
#include <vector>

namespace vyr::dIZadez
{
/*  The band-limited interpolator of the time-stretch engine: a polyphase windowed-sinc filter that reads a
    multichannel ring at a fractional position advancing by any step, taking the phase nearest to the
    fraction (no interpolation between phases). One per engine, shared read-only by its players.

    Threads: Design off the audio thread; Process on any thread (it only reads the tables). */
class Resampler
{
  public:
    explicit Resampler(int phaseCount);

    /** Builds the prototype (odd length trunc(2 D width), Kaiser beta 12, taps summing to D) and the D + 1
        sub-filters. */
    void Design(float width);

    /** Renders n frames per channel from the ring `in` (channels pointers, Lr samples each) into
        out[c][offset + j], starting at position and advancing by step; answers the position after n steps.
        Indices before 0 or past the ring wrap once. */
    double Process(const float* const* in, std::uint32_t channels, std::uint32_t ringLength,
                   float* const* out, std::uint32_t offset, double position, double step,
                   std::uint32_t n) const noexcept;

    int GetPhaseCount() const noexcept { return phases; }
    int GetPrototypeLength() const noexcept { return static_cast<int>(prototype.size()); }
    /** Entries of sub-filter i (0 .. D), zero padding included. */
    int GetTapCount(int i) const noexcept { return counts[static_cast<std::size_t>(i)]; }
    /** Input samples before the read position at which sub-filter i starts. */
    int GetOffset(int i) const noexcept { return offsets[static_cast<std::size_t>(i)]; }
    const float* GetTaps(int i) const noexcept { return taps.data() + static_cast<std::size_t>(i) * stride; }
    /** T: the taps of sub-filter 0. */
    int GetMainTapCount() const noexcept { return counts.empty() ? 0 : counts[0]; }

  private:
    void BuildPhases();

    int phases;
    std::vector<float> prototype;
    /** Sub-filters in one table, `stride` floats each. */
    std::vector<float> taps;
    std::size_t stride = 0;
    std::vector<int> counts;
    std::vector<int> offsets;
};
} // namespace vyr::dIZadez
