/*
 * Filters each channel through a bank of parallel sections and replaces it with their scaled sum.
 * Coefficients are set per formant across all channels, while running goes channel by channel, one
 * section per formant.
 */
#include "Vyr/Effects/Filters/ParallelFormants.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>

namespace vyr
{
void SetFormantCoefficients(BiquadState* bank, std::size_t formant,
                            const BiquadCoefficients& coefficients) noexcept
{
    // Formant 2 of channel 3 sits at 2 x 12 + 3 = 27.
    for (std::size_t c = 0; c < kFormantChannels; ++c)
        bank[formant * kFormantChannels + c].SetCoefficients(coefficients);
}

void ResetFormants(BiquadState* bank, std::size_t formants) noexcept
{
    for (std::size_t i = 0; i < formants * kFormantChannels; ++i)
        bank[i].ResetState();
}

bool RunParallelFormants(BiquadState* bank, std::size_t formants, float* const* channels, std::size_t count,
                         std::uint32_t frames, float scale, MemoryPool& pool) noexcept
{
    float* sum = pool.AllocateArray<float>(frames);
    float* work = pool.AllocateArray<float>(frames);
    if (sum == nullptr || work == nullptr)
        return false;
    // A 13th channel would run into the next formant's sections.
    count = std::min(count, kFormantChannels);
    for (std::size_t c = 0; c < count; ++c)
    {
        VecZero(frames, sum);
        for (std::size_t i = 0; i < formants; ++i)
        {
            // Process overwrites its buffer, so each section needs a fresh copy of the dry input;
            // the channel is written only after the last formant.
            VecCopy(frames, channels[c], work);
            bank[i * kFormantChannels + c].Process(work, frames);
            VecAddInPlace(frames, work, sum);
        }
        VecCopy(frames, sum, channels[c]);
        if (scale != 1.0f)
            VecScaleInPlace(frames, channels[c], scale);
    }
    return true;
}
} // namespace vyr
