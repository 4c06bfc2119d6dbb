/*
 * Designs a windowed-sinc prototype, splits it into phases + 1 rows of taps, and reads a ring at
 * fractional positions with the row nearest to the fraction. Design ends by calling BuildPhases,
 * which refills the tables that Process reads. Design must run first and must not overlap a
 * Process call, because it reassigns those vectors in place.
 */
#include "Vyr/Oscillators/Stretch/StretchResampler.h"

#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cmath>

namespace vyr::dIZadez
{
namespace
{
constexpr double kKaiserBeta = 12.0;
} // namespace

// At least one phase, because the design and the split both divide by it.
Resampler::Resampler(int phaseCount) : phases(std::max(1, phaseCount)) {}

void Resampler::Design(float width)
{
    auto length = static_cast<int>(std::trunc(2.0f * static_cast<float>(phases) * width));
    // An odd length puts one tap exactly at the centre: 4 phases and width 2 give 16, raised to
    // 17, centre at index 8.
    if (length % 2 == 0)
        length += 1;
    length = std::max(length, 1);
    prototype.assign(static_cast<std::size_t>(length), 0.0f);
    const int centre = length / 2;
    for (int i = 0; i < length; ++i)
    {
        const double a = static_cast<double>(i - centre) * M_PI / static_cast<double>(phases);
        prototype[static_cast<std::size_t>(i)] = a == 0.0 ? 1.0f : static_cast<float>(std::sin(a) / a);
    }
    ApplyKaiserWindow(prototype, 2, kKaiserBeta);
    // A row takes one tap in every `phases`, so a total of `phases` makes each row sum to about 1
    // and keeps the level.
    double sum = 0.0;
    for (const float value : prototype)
        sum += value;
    if (sum != 0.0)
    {
        const auto scale = static_cast<float>(static_cast<double>(phases) / sum);
        for (float& value : prototype)
            value *= scale;
    }
    BuildPhases();
}

void Resampler::BuildPhases()
{
    const int length = static_cast<int>(prototype.size());
    const int count = phases + 1;
    counts.assign(static_cast<std::size_t>(count), 0);
    offsets.assign(static_cast<std::size_t>(count), 0);
    stride = static_cast<std::size_t>(length / phases + 2);
    taps.assign(stride * static_cast<std::size_t>(count), 0.0f);
    for (int i = 0; i < count; ++i)
    {
        // Row i serves the fraction i / phases. With 17 taps and 4 phases, row 1 starts from 8 - 1
        // = 7, which folds to g = 3 and offset 1, and takes taps 3, 7, 11 and 15.
        int g = length / 2 - i;
        int f = 0;
        while (g >= phases)
        {
            g -= phases;
            ++f;
        }
        // g is only negative for prototypes shorter than the phase count, which Design never makes.
        g = std::max(g, 0);
        offsets[static_cast<std::size_t>(i)] = f;
        const int size = std::min<int>((length - g) / phases + 1, static_cast<int>(stride));
        counts[static_cast<std::size_t>(i)] = size;
        float* row = taps.data() + static_cast<std::size_t>(i) * stride;
        for (int k = 0; k < size; ++k)
        {
            const int index = g + k * phases;
            if (index < length)
                row[k] = prototype[static_cast<std::size_t>(index)];
        }
    }
}

double Resampler::Process(const float* const* in, std::uint32_t channels, std::uint32_t ringLength,
                          float* const* out, std::uint32_t offset, double position, double step,
                          std::uint32_t n) const noexcept
{
    // Nothing is written to out here, yet the position still moves on.
    if (counts.empty() || ringLength == 0)
        return position + step * n;
    const auto ring = static_cast<std::int64_t>(ringLength);
    for (std::uint32_t j = 0; j < n; ++j)
    {
        const double whole = std::trunc(position);
        const auto ip = static_cast<std::int32_t>(whole);
        const double frac = position - whole;
        // With 1024 phases a fraction of 0.9998 rounds to 1024, the extra last row, so no carry
        // into the whole part is needed.
        const auto p = std::clamp(static_cast<int>(std::trunc(frac * phases + 0.5)), 0, phases);
        const std::int64_t start = static_cast<std::int64_t>(ip) - offsets[static_cast<std::size_t>(p)];
        const int c = counts[static_cast<std::size_t>(p)];
        const float* h = taps.data() + static_cast<std::size_t>(p) * stride;
        if (start >= 0 && start + c <= ring)
        {
            for (std::uint32_t ch = 0; ch < channels; ++ch)
            {
                const float* x = in[ch] + start;
                float y = 0.0f;
                for (int k = 0; k < c; ++k)
                    y += h[k] * x[k];
                out[ch][offset + j] = y;
            }
        }
        else
        {
            for (std::uint32_t ch = 0; ch < channels; ++ch)
            {
                float y = 0.0f;
                for (int k = 0; k < c; ++k)
                {
                    // In a ring of 100, a start of -2 reads 98, 99, 0, 1 and so on.
                    std::int64_t index = start + k;
                    if (index < 0)
                        index += ring;
                    else if (index >= ring)
                        index -= ring;
                    // A position far outside the ring (never made by a player) reads nothing.
                    if (index >= 0 && index < ring)
                        y += h[k] * in[ch][index];
                }
                out[ch][offset + j] = y;
            }
        }
        position += step;
    }
    // Not folded back into the ring: the caller must do that, since the wrap above corrects by one
    // ring length only.
    return position;
}
} // namespace vyr::dIZadez
