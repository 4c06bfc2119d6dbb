/*
 * Mixes windowed pieces of a source sample into a ring buffer of output channels. AddGrain queues
 * grains in the fixed slot array given to Init; Advance clears the next stretch of the ring, adds
 * the active grains to it and then moves writePosition. Output positions are running 64-bit
 * counts, reduced modulo ringLength only where the ring is touched. Ring content must be consumed
 * before writePosition comes round to the same place, because Advance overwrites it.
 */
#include "Vyr/Oscillators/Stretch/StretchPlayer.h"

#include <algorithm>

namespace vyr::dIZadez
{
void GrainMixer::Init(Grain* slotArray, std::uint32_t count, const SampleDescription& sources,
                      float* const* ringChannels, std::uint32_t length, std::uint32_t loopFirst,
                      std::uint32_t loopEnd) noexcept
{
    // Slots, ring and sample data are borrowed through pointers, so they must stay alive as long
    // as the mixer uses them.
    source = sources;
    ring = ringChannels;
    ringLength = length;
    writePosition = 0;
    loopStart = loopFirst;
    end = loopEnd;
    slots = slotArray;
    slotCount = count;
    // last keeps its value across Init, so it is pulled back into range when the new slot array is
    // smaller.
    if (last >= slotCount)
        last = 0;
}

void GrainMixer::SetLoop(std::uint32_t loopFirst, std::uint32_t loopEnd) noexcept
{
    loopStart = loopFirst;
    end = loopEnd;
}

std::uint32_t GrainMixer::GetActiveGrains() const noexcept
{
    std::uint32_t count = 0;
    for (std::uint32_t s = 0; s < slotCount; ++s)
        count += slots[s].active ? 1u : 0u;
    return count;
}

void GrainMixer::AddGrain(std::uint64_t outputStart, std::uint64_t sourceStart, std::uint64_t length,
                          std::uint64_t fadeInStart, std::uint64_t fadeInLength, const float* fadeIn,
                          std::uint64_t fadeOutStart, std::uint64_t fadeOutLength, const float* fadeOut,
                          float gain) noexcept
{
    if (slotCount == 0)
        return;
    // Slots are used in turn: with more overlapping grains than slots the oldest is cut.
    last = last + 1 < slotCount ? last + 1 : 0;
    Grain& grain = slots[last];
    grain.active = true;
    grain.started = false;
    grain.progress = 0;
    // Advance starts a grain only if its start is at or after writePosition. A late grain is
    // therefore moved up; left in the past it would hold its slot and never sound.
    grain.outputStart = std::max(outputStart, writePosition);
    grain.sourceStart = sourceStart;
    grain.length = length;
    grain.fadeInStart = fadeInStart;
    grain.fadeInLength = fadeInLength;
    grain.fadeIn = fadeIn;
    grain.fadeOutStart = fadeOutStart;
    grain.fadeOutLength = fadeOutLength;
    grain.fadeOut = fadeOut;
    grain.gain = gain;
}

void GrainMixer::AdvanceTo(std::uint64_t target) noexcept
{
    // A target already passed is ignored, since the unsigned difference would wrap to a huge
    // count.
    if (target >= writePosition)
        Advance(target - writePosition);
}

void GrainMixer::Advance(std::uint64_t n) noexcept
{
    if (n == 0 || ringLength == 0)
        return;
    const std::uint32_t channels = source.channels;
    std::uint64_t index = writePosition % ringLength;
    // Clearing one full ring is enough even for a longer n. With a length of 1000 and index 900,
    // 300 frames clear 900 to 999 and then 0 to 199.
    std::uint64_t left = std::min<std::uint64_t>(n, ringLength);
    while (left > 0)
    {
        const std::uint64_t run = std::min<std::uint64_t>(left, ringLength - index);
        for (std::uint32_t c = 0; c < channels; ++c)
            std::fill(ring[c] + index, ring[c] + index + run, 0.0f);
        left -= run;
        index = 0;
    }
    for (std::uint32_t s = 0; s < slotCount; ++s)
    {
        Grain& grain = slots[s];
        if (!grain.active)
            continue;
        if (grain.started)
            MixGrain(grain, n, writePosition);
        else if (grain.outputStart >= writePosition && grain.outputStart < writePosition + n)
        {
            grain.started = true;
            // A grain starting inside the block gets only the rest of it: at writePosition 1000
            // with n 256, a start of 1100 mixes 156 frames.
            MixGrain(grain, n - (grain.outputStart - writePosition), grain.outputStart);
        }
    }
    writePosition += n;
}

float GrainMixer::ReadSample(std::uint64_t frame, std::uint32_t channel) const noexcept
{
    if (source.planarFloat != nullptr)
        return source.planarFloat[channel][frame];
    const std::uint64_t at = frame * source.channels + channel;
    if (source.interleavedFloat != nullptr)
        return source.interleavedFloat[at];
    // Scales 16-bit samples to the float range: -32768 becomes -1.0 and 16384 becomes 0.5.
    return static_cast<float>(source.interleaved16[at]) * (1.0f / 32768.0f);
}

void GrainMixer::MixGrain(Grain& grain, std::uint64_t count, std::uint64_t at) noexcept
{
    count = std::min(count, grain.length - grain.progress);
    const bool looped = HasLoop();
    const std::uint64_t loopLength = looped ? end - loopStart : 0;
    const std::uint64_t frames = source.frames;
    const std::uint32_t channels = source.channels;
    const std::uint64_t fadeOutEnd = grain.fadeOutStart + grain.fadeOutLength;
    const std::uint64_t fadeInEnd = grain.fadeInStart + grain.fadeInLength;
    std::uint64_t ringIndex = at % ringLength;
    for (std::uint64_t j = 0; j < count; ++j, ++ringIndex)
    {
        if (ringIndex == ringLength)
            ringIndex = 0;
        const std::uint64_t k = grain.progress + j;
        // Outside its fades the grain is silent. The loop header still moves ringIndex on, so
        // skipping keeps the grain's timing.
        if (k < grain.fadeInStart || k >= fadeOutEnd)
            continue;
        float weight = k < fadeInEnd ? grain.fadeIn[k - grain.fadeInStart] : 1.0f;
        // Multiplied rather than assigned, so both fades apply where they overlap.
        if (k >= grain.fadeOutStart)
            weight *= grain.fadeOut[k - grain.fadeOutStart];
        // With a loop from 100 to 500, frame 500 reads 100 and frame 950 reads (950 - 500) % 400 +
        // 100 = 150.
        std::uint64_t frame = grain.sourceStart + k;
        // Only a loop wraps: without one there is no length to wrap by.
        if (looped && frame >= end)
            frame = (frame - end) % loopLength + loopStart;
        // Frames beyond the sample add nothing, which keeps an unlooped grain from reading past
        // the data.
        if (frame >= frames)
            continue;
        const float scale = weight * grain.gain;
        for (std::uint32_t c = 0; c < channels; ++c)
            ring[c][ringIndex] += scale * ReadSample(frame, c);
    }
    grain.progress += count;
    if (grain.progress >= grain.length)
        grain.active = false;
}
} // namespace vyr::dIZadez
