/*
 * Implements delay rings over memory handed in by Attach: one with fractional reads, and one with
 * a ring per channel whose feedback crosses between channels. Both read relative to a write index
 * that points at the oldest sample, so a sample's read has to come before its write. Changing the
 * length clears the ring, since the old contents would no longer line up with the new wrap point.
 */
#include "Vyr/DSP/DelayLines.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>

namespace vyr
{
void SimpleDelayLine::Attach(float* memory, std::uint64_t size) noexcept
{
    buffer = memory;
    capacity = memory != nullptr ? size : 0;
    length = capacity;
    writeIndex = 0;
    if (buffer != nullptr)
        VecZero(static_cast<std::size_t>(capacity), buffer);
}

void SimpleDelayLine::SetLength(std::uint64_t n) noexcept
{
    // The lower bound drops to 0 for a ring without memory, which keeps the clamp's bounds in
    // order and the length at 0.
    const std::uint64_t clamped = std::clamp<std::uint64_t>(n, capacity > 0 ? 1 : 0, capacity);
    if (clamped == length)
        return;
    // Set before Clear, which zeroes only `length` samples; a longer ring would otherwise expose
    // old contents.
    length = clamped;
    Clear();
}

void SimpleDelayLine::Clear() noexcept
{
    writeIndex = 0;
    if (buffer != nullptr)
        VecZero(static_cast<std::size_t>(length), buffer);
}

void SimpleDelayLine::Locate(double delay, std::uint64_t& index, float& fraction) const noexcept
{
    // For length 8, write index 2 and delay 3.25, p is -1.25 and wraps to 6.75: index 6, fraction
    // 0.75. A delay of 0 lands on the write index, so it reads the same sample as a delay of the
    // whole length.
    double p = static_cast<double>(writeIndex) - delay;
    if (p < 0.0)
        p += static_cast<double>(length);
    // Out-of-contract delays (beyond the length, negative, NaN) are folded back into the ring.
    if (!(p >= 0.0 && p < static_cast<double>(length)))
        p = 0.0;
    index = static_cast<std::uint64_t>(p);
    // The float conversion may round up to a fraction of 1, as for p = 6.99999999; both reads then
    // give the next sample.
    fraction = static_cast<float>(p) - static_cast<float>(index);
}

float SimpleDelayLine::ReadCubic(double delay) const noexcept
{
    std::uint64_t k = 0;
    float t = 0.0f;
    Locate(delay, k, t);
    // Each neighbour wraps once, as often as it must for rings of one or two samples.
    auto wrap = [this](std::uint64_t i) noexcept
    {
        // Needs a length of at least 1, as subtracting 0 would never end the loop.
        while (i >= length)
            i -= length;
        return i;
    };
    // Adding length - 1 steps back by one without going below 0 in unsigned arithmetic. The four
    // points are consecutive in time for delays from 2 to length - 1; outside that range a
    // neighbour crosses the write index, where newest and oldest samples meet.
    const float xm1 = buffer[wrap(k + length - 1)];
    const float x0 = buffer[k];
    const float x1 = buffer[wrap(k + 1)];
    const float x2 = buffer[wrap(k + 2)];
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = ((-2.5f * x0 + xm1) + 2.0f * x1) + (-0.5f * x2);
    const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

float SimpleDelayLine::ReadLinear(double delay) const noexcept
{
    std::uint64_t k = 0;
    float t = 0.0f;
    Locate(delay, k, t);
    const float a = buffer[k];
    const float b = buffer[k + 1 < length ? k + 1 : 0];
    return a + (b - a) * t;
}
// ---- Ping-pong ----------------------------------------------------------------------------------------------

namespace
{
// Source of channels 0, 1, ... per routing; rows for spread below 0, then 0 or above.
constexpr std::int8_t kRoute4[2][4] = {{1, 3, 0, 2}, {2, 0, 3, 1}};
// The seventh entry serves only the 7-channel case. Row 0 sends echoes 0, 4, 5, 1, 2 and back to
// 0; row 1 runs the same cycle in reverse.
constexpr std::int8_t kRoute6[2][7] = {{2, 5, 1, 3, 0, 4, 6}, {4, 2, 0, 3, 5, 1, 6}};
constexpr std::int8_t kRoute8[2][8] = {{2, 7, 1, 3, 6, 4, 0, 5}, {6, 2, 0, 3, 5, 7, 4, 1}};
} // namespace

std::int32_t PingPongDelayLine::SourceOf(std::int32_t channels, bool spreadNegative, std::int32_t c) noexcept
{
    const int row = spreadNegative ? 0 : 1;
    switch (channels)
    {
        case 1:
            return c == 0 ? 0 : -1;
        case 2:
            return c < 2 ? 1 - c : -1;
        case 4:
            return c < 4 ? kRoute4[row][c] : -1;
        case 6:
            return c < 6 ? kRoute6[row][c] : -1;
        case 7:
            return c < 7 ? kRoute6[row][c] : -1;
        case 8:
        case 12:
            return c < 8 ? kRoute8[row][c] : -1;
        default:
            return -1;
    }
}

void PingPongDelayLine::Attach(float* memory, std::uint64_t size, std::int32_t channels) noexcept
{
    channelCount = memory != nullptr ? std::clamp(channels, 0, kMaxChannels) : 0;
    buffer = memory;
    capacity = memory != nullptr ? size : 0;
    length = capacity;
    writeIndex = 0;
    // The filter is set up for at least one channel, even when there is no memory.
    filter.Init(std::max(channelCount, 1));
    if (buffer != nullptr)
        VecZero(static_cast<std::size_t>(FloatsFor(capacity, channelCount)), buffer);
}

void PingPongDelayLine::SetLength(std::uint64_t n) noexcept
{
    const std::uint64_t clamped = std::clamp<std::uint64_t>(n, capacity > 0 ? 1 : 0, capacity);
    if (clamped == length)
        return;
    length = clamped;
    Reset();
}

void PingPongDelayLine::Reset() noexcept
{
    filter.Reset();
    writeIndex = 0;
    // Rings start `capacity` floats apart, not `length`, so a new length does not move them.
    // Without memory channelCount is 0 and the loop does not touch the buffer.
    for (std::int32_t c = 0; c < channelCount; ++c)
        VecZero(static_cast<std::size_t>(length), buffer + static_cast<std::uint64_t>(c) * capacity);
}

void PingPongDelayLine::Write(const float* in, const float* delayed, float feedback) noexcept
{
    const bool negative = spread < 0.0f;
    for (std::int32_t c = 0; c < channelCount; ++c)
    {
        // A spread of exactly 0 uses the second routing row. Unfed channels are skipped
        // altogether, input included, so their rings stay at the zeros from Attach.
        const std::int32_t source = SourceOf(channelCount, negative, c);
        if (source < 0)
            continue;
        // `delayed` must hold values read before this call, normally from ReadOldest, because this
        // store overwrites the oldest sample.
        buffer[static_cast<std::uint64_t>(c) * capacity + writeIndex] =
            filter.ProcessSample(c, feedback * delayed[source]) + in[c];
    }
    if (++writeIndex >= length)
        writeIndex = 0;
}
} // namespace vyr
