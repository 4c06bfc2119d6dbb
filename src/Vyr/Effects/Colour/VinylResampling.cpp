/*
 * Converts 16-bit recordings to floats at another rate by stepping a double position through the
 * source and interpolating between neighbours. Both resamplers write without knowing the
 * destination's size, so the caller sizes it from EstimateResampledLength plus the margin.
 */
#include "Vyr/Effects/Colour/VinylResampling.h"

#include <cmath>

namespace vyr
{
namespace
{
constexpr double kScale = 1.0 / 32768.0;

float Interpolate(std::int16_t left, std::int16_t right, double position) noexcept
{
    const auto a = static_cast<float>(left * kScale);
    const auto b = static_cast<float>(right * kScale);
    const auto f = static_cast<float>(position - std::floor(position));
    return (b - a) * f + a;
}
} // namespace

std::uint32_t EstimateResampledLength(std::uint32_t count, float ratio) noexcept
{
    if (count == 0 || !(ratio > 0.0f))
        return 0;
    // The loops can write one float more than this: 5 values at ratio 1.5 give 4 / 1.5, cut to 2,
    // while positions 0, 1.5 and 3 yield 3 floats.
    return static_cast<std::uint32_t>(static_cast<float>(count - 1) / ratio);
}

std::uint32_t ResampleLinearInt16(std::uint32_t count, const std::int16_t* source, float* destination,
                                  float ratio) noexcept
{
    if (count <= 1 || !(ratio > 0.0f))
        return 0;
    const auto step = static_cast<double>(ratio);
    const double last = static_cast<double>(count - 1);
    std::uint32_t written = 0;
    double t = 0.0;
    // The first pass needs no test, since at least two values exist; after it, floor(t) < last
    // keeps source[k + 1] inside the array.
    do
    {
        const auto k = static_cast<std::uint32_t>(std::floor(t));
        destination[written++] = Interpolate(source[k], source[k + 1], t);
        t += step;
    } while (std::floor(t) < last);
    return written;
}

std::uint32_t ResampleLinearInt16Stereo(std::uint32_t count, const std::int16_t* source, float* left,
                                        float* right, float ratio) noexcept
{
    // An odd trailing value is dropped: 7 values make 3 frames.
    const std::uint32_t frames = count / 2;
    if (count == 0 || frames <= 1 || !(ratio > 0.0f))
        return 0;
    const auto step = static_cast<double>(ratio);
    const double last = static_cast<double>(frames - 1);
    std::uint32_t written = 0;
    double t = 0.0;
    do
    {
        const auto k = static_cast<std::size_t>(std::floor(t));
        left[written] = Interpolate(source[2 * k], source[2 * k + 2], t);
        right[written] = Interpolate(source[2 * k + 1], source[2 * k + 3], t);
        ++written;
        t += step;
    } while (std::floor(t) < last);
    return written;
}
} // namespace vyr
