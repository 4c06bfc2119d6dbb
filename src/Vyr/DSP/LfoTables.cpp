/*
 * Fills a set of single-cycle waveform tables once per process and hands out read-only pointers to
 * them. InitSineTables runs Build behind a once-flag; GetLfoTable then only indexes the shared
 * array, so readers take no lock and rely on the build having finished. LFOHelper::Render plays a
 * table into a buffer through a small sink that stores groups of four values and the single ones
 * left over.
 */
#include "Vyr/DSP/LfoTables.h"

#include "Vyr/DSP/LfoBlockRender.h"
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
        // Quarter cycles of 64 points: 0 at point 0, 1 at 64, 0 at 128, -1 at 192 and -1/64 at
        // 255.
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
        // At point 64 the nine terms sum to about 0.813, stored as 0.65.
        softSquare[i] = 0.8f * sum;
    }
    // The sine and triangle guards continue into point 0. The others repeat point 255, so the wrap
    // stays a jump instead of a slope across the last interval.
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
namespace
{
/** Render's sink: the values stored in order. */
struct StoredValues
{
    float* out;
    void Group(std::uint32_t i, detail::Float4 v) const noexcept { detail::Store4(out + i, v); }
    void One(std::uint32_t i, float value) const noexcept { out[i] = value; }
};
} // namespace

void LFOHelper::Render(float* out, std::uint32_t n) noexcept
{
    StoredValues values{out};
    RenderGroupsInto<4>(n, values);
}
} // namespace dsp
} // namespace vyr
