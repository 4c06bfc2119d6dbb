// The routes of PanGainMixer beyond mono and stereo: surround panning by direction and fixed channel mix
// matrices.

#include "Vyr/DSP/PanGainMixDestination.h"
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/SurroundPanGains.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/ChannelLayoutMix.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cstddef>

namespace vyr
{
namespace
{
using detail::PanGainMixDestination;

constexpr std::size_t kPanGainMixerSurroundChunk = 64;

// Where each source channel sits before the pan turns it, in half-turns (see GetSurroundPanGains).
constexpr float kMonoDirections[] = {0.0f};
constexpr float kStereoDirections[] = {-0.25f, 0.25f};

/** dst += src x factor (exactly 0 skipped, exactly 1 a plain add). */
void AddWithFactor(float* dst, const float* src, std::size_t n, float factor) noexcept
{
    if (factor == 1.0f)
        VecAddInPlace(n, src, dst);
    else if (factor != 0.0f)
        VecAddScaled(dst, src, n, factor);
}

/** dst[t] += (src[t] x factor) x curve[t], a chunk at a time. */
void AddWithFactorAndCurve(float* dst, const float* src, std::size_t n, float factor,
                           const float* curve) noexcept
{
    if (factor == 0.0f)
        return;
    float scaled[kPanGainMixerSurroundChunk];
    for (std::size_t start = 0; start < n; start += kPanGainMixerSurroundChunk)
    {
        const std::size_t count = std::min(kPanGainMixerSurroundChunk, n - start);
        VecScale(count, src + start, scaled, factor);
        VecAddProduct(count, scaled, curve + start, dst + start);
    }
}
} // namespace

void PanGainMixer::MixToSurround(const Bus& source, Bus& destination, std::uint32_t n,
                                 MemoryPool& scratch) const noexcept
{
    const PanGainMixDestination out(destination, PanGainMixDestination::Mode::ClearAndAdd);
    const ChannelLayout layout = destination.GetLayout();
    const int speakers = destination.GetNumChannels();
    const bool mono = source.GetLayout() == ChannelLayout::Mono;
    const float* directions = mono ? kMonoDirections : kStereoDirections;
    const int sourceChannels = mono ? 1 : 2;
    float gains[kMaxSurroundSpeakers] = {};

    if (constantPan)
    {
        for (int j = 0; j < sourceChannels; ++j)
        {
            const float* src = source.GetChannels()[j];
            GetSurroundPanGains(layout, gains, directions[j] + pan);
            for (int i = 0; i < speakers; ++i)
            {
                if (constantGain)
                    AddWithFactor(out.Channel(i), src, n, gain * gains[i]);
                else
                    AddWithFactorAndCurve(out.Channel(i), src, n, gains[i], gainCurve);
            }
        }
        return;
    }

    // The speaker gains change every frame, so the source gain is applied once up front, in scratch memory
    // that goes back to the pool when the call ends.
    const MemoryPool::ScopedPosition giveBack(scratch);
    float* scaled = scratch.AllocateArray<float>(n);
    for (int j = 0; j < sourceChannels; ++j)
    {
        const float* src = source.GetChannels()[j];
        if (scaled != nullptr)
        {
            if (!constantGain)
                VecMul(n, src, gainCurve, scaled);
            else if (gain == 1.0f)
                VecCopy(n, src, scaled);
            else
                VecScale(n, src, scaled, gain);
        }
        for (std::uint32_t t = 0; t < n; ++t)
        {
            GetSurroundPanGains(layout, gains, directions[j] + panCurve[t]);
            // Without scratch memory (the system refused the pool a block) the same value is formed here.
            const float value = scaled != nullptr ? scaled[t] : src[t] * (constantGain ? gain : gainCurve[t]);
            for (int i = 0; i < speakers; ++i)
                if (gains[i] != 0.0f)
                    out.Channel(i)[t] += gains[i] * value;
        }
    }
}

void PanGainMixer::MixByMatrix(const Bus& source, Bus& destination, std::uint32_t n) const noexcept
{
    const float* matrix = GetChannelMixMatrix(source.GetLayout(), destination.GetLayout());
    const float compensation = GetChannelMixGain(source.GetLayout(), destination.GetLayout());
    if (matrix == nullptr || compensation == 0.0f)
        return;

    const PanGainMixDestination out(destination, PanGainMixDestination::Mode::ClearAndAdd);
    const int targetChannels = destination.GetNumChannels();
    const int sourceChannels = source.GetNumChannels();
    for (int i = 0; i < targetChannels; ++i)
    {
        for (int j = 0; j < sourceChannels; ++j)
        {
            const float coefficient = matrix[j * targetChannels + i] * compensation;
            const float* src = source.GetChannels()[j];
            if (constantGain)
                AddWithFactor(out.Channel(i), src, n, coefficient * gain);
            else
                AddWithFactorAndCurve(out.Channel(i), src, n, coefficient, gainCurve);
        }
    }
}
} // namespace vyr
