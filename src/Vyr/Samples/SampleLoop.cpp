/*
 * Holds a loop's bounds and the fade curves for its crossfade. Each setter either rebuilds both
 * tables at once or marks them stale, so several changes can share one BuildCrossfadeTables call.
 */
#include "Vyr/Samples/SampleLoop.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
SampleLoop::SampleLoop(const Type& loopType, uint32_t loopStart, uint32_t loopEnd)
    : type(loopType), start(loopStart), end(loopEnd)
{
}

SampleLoop::~SampleLoop() = default;

void SampleLoop::SetCrossfadeMidpoint(float position, bool rebuild)
{
    crossfadeMidpoint = position;
    if (rebuild)
        BuildCrossfadeTables();
    else
        stale = true;
}

void SampleLoop::SetCrossfadeMidpointGain(float gain, bool rebuild)
{
    crossfadeMidpointGain = gain;
    if (rebuild)
        BuildCrossfadeTables();
    else
        stale = true;
}

void SampleLoop::SetCrossfadeLength(uint32_t frames, bool rebuild)
{
    crossfadeLength = frames;
    if (!rebuild)
    {
        // The tables keep their old size until the next build, so they may not match
        // crossfadeLength while stale is set.
        stale = true;
        return;
    }
    fadeIn.resize(frames, 0.0f);
    fadeOut.resize(frames, 0.0f);
    BuildCrossfadeTables();
}

void SampleLoop::BuildCrossfadeTables()
{
    stale = false;
    const uint32_t n = crossfadeLength;
    fadeIn.resize(n);
    fadeOut.resize(n);
    const float g = crossfadeMidpointGain;
    const float p = crossfadeMidpoint;
    // Exponents that make both curves pass through gain g at position p: with p = 0.5 and g = 0.25
    // both are 2, and 0.5 squared is 0.25.
    const float exponentIn = std::log(g) / std::log(p);
    const float exponentOut = std::log(g) / std::log(1.0f - p);
    if (n == 0)
        return;
    const float step = 1.0f / static_cast<float>(n);
    double position = 0.0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float x = static_cast<float>(position);
        fadeIn[i] = std::pow(x, exponentIn);
        fadeOut[i] = std::pow(1.0f - x, exponentOut);
        position += static_cast<double>(step);
    }
}

// The pointers last only until a rebuild resizes the tables.
void SampleLoop::GetCrossfadeTables(float*& fadeInTable, float*& fadeOutTable)
{
    fadeInTable = fadeIn.data();
    fadeOutTable = fadeOut.data();
}

uint32_t SampleLoop::GetEffectiveCrossfadeLength() const noexcept
{
    // An end before start counts as an empty loop instead of wrapping round. With start 100, end
    // 1000 and a crossfade of 500, the result is 100.
    const uint32_t loopLength = end >= start ? end - start : 0;
    return std::min({crossfadeLength, start, loopLength});
}
} // namespace vyr
