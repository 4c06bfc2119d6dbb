#include "Vyr/DSP/LfoTables.h"

#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
using Table = std::array<float, kLfoTableSize + 1>;

std::array<Table, kLfoTableCount> tables;
std::once_flag tablesBuilt;

constexpr float kStep = 0.024543693f; // 2 pi / 256 in single precision

void BuildTables()
{
    Table& sine = tables[0];
    Table& square = tables[1];
    Table& triangle = tables[2];
    Table& rising = tables[3];
    Table& falling = tables[4];
    Table& soft = tables[5];
    for (std::uint32_t i = 0; i < kLfoTableSize; ++i)
    {
        const auto x = static_cast<float>(i);
        sine[i] = std::sin(x * kStep);
        square[i] = i < 128 ? 1.0f : -1.0f;
        if (i < 64)
            triangle[i] = x / 64.0f;
        else if (i < 192)
            triangle[i] = (128.0f - x) / 64.0f;
        else
            triangle[i] = (x - 256.0f) / 64.0f;
        rising[i] = -1.0f + x * (2.0f / 255.0f);
        falling[i] = 1.0f - x * (2.0f / 255.0f);
        float sum = 0.0f;
        for (int k = 1; k <= 17; k += 2)
            sum += std::sin(static_cast<float>(k) * x * kStep) / static_cast<float>(k);
        soft[i] = 0.8f * sum;
    }
    sine[kLfoTableSize] = std::sin(6.2831855f);
    square[kLfoTableSize] = square[kLfoTableSize - 1];
    triangle[kLfoTableSize] = triangle[0];
    rising[kLfoTableSize] = rising[kLfoTableSize - 1];
    falling[kLfoTableSize] = falling[kLfoTableSize - 1];
    soft[kLfoTableSize] = soft[kLfoTableSize - 1];
}
} // namespace

void InitSineTables()
{
    std::call_once(tablesBuilt, BuildTables);
}

const float* GetLfoTable(LfoWaveform waveform) noexcept
{
    const auto index = static_cast<std::uint32_t>(waveform);
    return tables[index < kLfoTableCount ? index : 0].data();
}

namespace dsp
{
LFOHelper::LFOHelper()
{
    InitSineTables();
    table.table = GetLfoTable(LfoWaveform::Sine);
}

void LFOHelper::SetSampleRate(float rate) noexcept
{
    sampleRate = rate;
    UpdateIncrement();
}

void LFOHelper::SetFrequency(float hertz) noexcept
{
    frequency = std::isfinite(hertz) && hertz > 0.0f ? hertz : 0.0f;
    UpdateIncrement();
}

void LFOHelper::UpdateIncrement() noexcept
{
    // Single precision and truncation toward zero, then the low 32 bits: the increments the tests pin.
    const float steps = frequency * 4294967296.0f / sampleRate;
    if (!(steps > 0.0f) || steps >= 9.0e18f)
    {
        increment = 0;
        return;
    }
    increment = static_cast<std::uint32_t>(static_cast<std::int64_t>(steps) & 0xFFFF'FFFF);
}
} // namespace dsp
} // namespace vyr
