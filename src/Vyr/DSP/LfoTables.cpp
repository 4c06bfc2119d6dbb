#include "Vyr/DSP/LfoTables.h"

#include "Vyr/DSP/Vector/VectorSimd.h"

#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
using Table = std::array<float, kLfoTablePoints + 1>;

std::array<Table, kLfoTableCount> tables{};
std::once_flag built;

// 2 pi / 256 in single precision, the step every sine of the tables is taken at.
constexpr float kStep = 0.024543693f;
// 2 / 255 in single precision: the saws reach both ends exactly at points 0 and 255.
constexpr float kSawStep = 0.007843138f;

void Build()
{
    Table& sine = tables[0];
    Table& square = tables[1];
    Table& triangle = tables[2];
    Table& rampUp = tables[3];
    Table& rampDown = tables[4];
    Table& softSquare = tables[5];
    for (std::uint32_t i = 0; i < kLfoTablePoints; ++i)
    {
        const auto x = static_cast<float>(i);
        sine[i] = std::sin(x * kStep);
        square[i] = i < 128 ? 1.0f : -1.0f;
        if (i < 64)
            triangle[i] = x / 64.0f;
        else if (i < 128)
            triangle[i] = (128.0f - x) / 64.0f;
        else if (i < 192)
            triangle[i] = -(x - 128.0f) / 64.0f;
        else
            triangle[i] = (x - 256.0f) / 64.0f;
        rampUp[i] = x * kSawStep - 1.0f;
        rampDown[i] = 1.0f - x * kSawStep;
        float sum = 0.0f;
        for (int k = 1; k <= 17; k += 2)
            sum += std::sin(static_cast<float>(k) * x * kStep) / static_cast<float>(k);
        softSquare[i] = 0.8f * sum;
    }
    sine[kLfoTablePoints] = std::sin(256.0f * kStep);
    square[kLfoTablePoints] = -1.0f;
    triangle[kLfoTablePoints] = triangle[0];
    rampUp[kLfoTablePoints] = rampUp[255];
    rampDown[kLfoTablePoints] = rampDown[255];
    softSquare[kLfoTablePoints] = softSquare[255];
}
} // namespace

void InitSineTables()
{
    std::call_once(built, Build);
}

const float* GetLfoTable(std::uint32_t waveform) noexcept
{
    return tables[waveform < kLfoTableCount ? waveform : 0].data();
}

namespace dsp
{
void LFOHelper::Render(float* out, std::uint32_t n) noexcept
{
    using detail::Float4;
    constexpr float kScale = 1.0f / 16777216.0f;
    std::uint32_t q = phase;
    std::uint32_t done = 0;
    while (done < n)
    {
        const std::uint32_t t = q + phaseOffset;
        const std::uint32_t index = t >> 24;
        const float a = table.table[index];
        const float d = table.table[index + 1] - a;
        const std::uint32_t fraction = t & 0xFFFFFFu;
        std::uint32_t run = n - done;
        // The division only when the rest of the call passes a point.
        if (increment != 0 && fraction + static_cast<std::uint64_t>(run - 1) * increment >= 0x1000000u)
        {
            // Samples before the phase reaches the next point: ceil(room / increment), at least 1.
            const std::uint64_t room = 0x1000000u - fraction;
            const std::uint64_t stretch = (room + increment - 1) / increment;
            run = stretch < run ? static_cast<std::uint32_t>(stretch) : run;
        }
        float* const to = out + done;
        // Within a stretch the fraction stays below 2^24: a signed conversion is exact. A lane past the
        // stretch may wrap, but only whole groups of four inside it are stored.
        const auto step = static_cast<std::int32_t>(increment);
        const Float4 base = _mm_set1_ps(a);
        const Float4 slope = _mm_set1_ps(d);
        const Float4 scale = _mm_set1_ps(kScale);
        __m128i lanes = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(fraction)),
                                      _mm_set_epi32(static_cast<std::int32_t>(3u * increment),
                                                    static_cast<std::int32_t>(2u * increment), step, 0));
        const __m128i advance = _mm_set1_epi32(static_cast<std::int32_t>(4u * increment));
        std::uint32_t j = 0;
        for (; j + 4 <= run; j += 4)
        {
            detail::Store4(to + j, _mm_add_ps(base, _mm_mul_ps(slope, _mm_mul_ps(_mm_cvtepi32_ps(lanes), scale))));
            lanes = _mm_add_epi32(lanes, advance);
        }
        for (std::uint32_t f = fraction + j * increment; j < run; ++j, f += increment)
            to[j] = a + d * (static_cast<float>(static_cast<std::int32_t>(f)) * kScale);
        done += run;
        q += run * increment;
    }
    phase = q;
}
} // namespace dsp
} // namespace vyr
