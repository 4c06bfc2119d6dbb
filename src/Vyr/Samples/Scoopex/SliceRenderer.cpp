/*
 * Plays a slice through a chain of reader, gate, envelope and gain, and mixes the result into the
 * caller's buffers. Start checks the slice and sets up the whole chain, and Render pulls chunks
 * through it until the frames are done or the gate closes. The gate alone decides how long a slice
 * lasts, since the reader can loop indefinitely and the envelope can sustain. SetPitch works with
 * the rates and tuning stored by Start, so it belongs after it.
 */
#include "Vyr/Samples/Scoopex/SliceRenderer.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr::Scoopex
{
SliceRenderer::SliceRenderer(MemoryPool& pool, uint32_t frames, uint32_t channels)
{
    float* mix = pool.AllocateArray<float>(std::size_t{frames} * channels);
    auto** pointers = pool.AllocateArray<float*>(channels);
    float* gateCurve = pool.AllocateArray<float>(frames);
    float* envelopeCurve = pool.AllocateArray<float>(frames);
    // If an allocation fails, maxFrames stays 0 and Render returns at once.
    if (mix == nullptr || pointers == nullptr || gateCurve == nullptr || envelopeCurve == nullptr)
        return;
    mixBuffer = mix;
    channelPointers = pointers;
    maxFrames = frames;
    maxChannels = channels;
    gate.SetScratch(gateCurve, frames);
    envelope.SetScratch(envelopeCurve, frames);
}

void SliceRenderer::Reset() noexcept
{
    start.reset();
    length.reset();
    gain.reset();
}

void SliceRenderer::SetSample(const LoopSource* newSource) noexcept
{
    // Stops the current slice first, since its range was checked against the previous sample.
    Reset();
    source = newSource;
    reader.SetSource(newSource);
}

void SliceRenderer::Start(const Slice& slice, const SliceGate& sliceGate, const SliceTable& table) noexcept
{
    Reset();
    if (source == nullptr)
        return;
    const uint32_t frames = NumFramesOf(source);
    // The sum is taken in 64 bits so that a huge length can't wrap and pass the check.
    if (slice.start >= frames || slice.length == 0 || uint64_t{slice.start} + slice.length > frames)
        return;
    start = slice.start;
    length = slice.length;
    transpose = table.playback.transpose;
    fineTune = table.playback.fineTune;
    sampleRate = table.sampleRate;
    renderRate = table.renderRate;
    reader.Setup(slice.start, slice.length, slice.extensionPoint, slice.extensionCrossfade, slice.playbackRate);
    // Negative lengths become 0, as the cast would turn them into huge ones. A gate with three
    // zero lengths is off right away, and the slice stays inactive.
    gate.Configure(static_cast<uint32_t>(std::max(0, sliceGate.fadeInFrames)),
                   static_cast<uint32_t>(std::max(0, sliceGate.sustainFrames)),
                   static_cast<uint32_t>(std::max(0, sliceGate.fadeOutFrames)), false, true, 0.0f, 1);
    gate.Restart();
    envelope.Configure(static_cast<uint32_t>(std::max(0, slice.attackFrames)),
                       static_cast<uint32_t>(std::max(0, slice.holdFrames)),
                       static_cast<uint32_t>(std::max(0, slice.decayFrames)), true, slice.envelopeEnabled,
                       slice.sustainLevel, 0);
    envelope.Restart();
    // Decibels to a factor: -20 gives 0.1.
    gain = std::pow(10.0f, table.playback.gain / 20.0f);
}

void SliceRenderer::SetPitch(float semitones) noexcept
{
    // Fine tune counts in hundredths of a semitone: 50 adds 0.5.
    const float total = semitones + transpose + fineTune * 0.01f;
    reader.SetIncrement(ComputePlaybackRate(total, sampleRate, renderRate).transposed);
}

void SliceRenderer::Render(uint32_t n, float* const* channels, uint32_t count, uint32_t offset,
                           uint32_t* positionOut) noexcept
{
    // With maxFrames 0 the chunks would be empty and the loop would never end.
    if (!IsActive() || maxFrames == 0)
        return;
    const uint32_t k = std::min(NumChannelsOf(source), maxChannels);
    const uint32_t outChannels = std::min(k, count);
    uint32_t done = 0;
    while (done < n)
    {
        const uint32_t chunk = std::min(n - done, maxFrames);
        // Channels are packed at the chunk's length, which fits because a chunk is at most
        // maxFrames long.
        for (uint32_t c = 0; c < k; ++c)
            channelPointers[c] = mixBuffer + std::size_t{c} * chunk;
        reader.Render(chunk, channelPointers, k, 0, positionOut);
        gate.Apply(channelPointers, k, chunk, 0);
        envelope.Apply(channelPointers, k, chunk, 0);
        for (uint32_t c = 0; c < outChannels; ++c)
        {
            VecScaleInPlace(chunk, channelPointers[c], *gain);
            VecAddInPlace(chunk, channelPointers[c], channels[c] + offset + done);
        }
        done += chunk;
        // The gate has already zeroed the rest of this chunk. Another pass would find it off and
        // let the reader's output through unshaped.
        if (!gate.IsActive())
            break;
    }
}
} // namespace vyr::Scoopex
