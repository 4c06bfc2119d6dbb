/*
 * Shifts pitch in place by overlapping two grains per hop, a dry one read at speed 1 and a phase
 * vocoder one read at the pitch ratio. Process records the input in per-channel histories;
 * whenever the countdown is zero, TakeFrame reads a frame from them, runs both processors and
 * hands their rows to the shared overlapper. Prepare zeroes the hop, so Setup has to follow it
 * before Process does anything.
 */
#include "Vyr/DSP/PhaseVocoder/PVShifter.h"

#include <algorithm>
#include <cmath>

namespace vyr::dsp
{
namespace
{
std::uint64_t HistoryFloats(std::size_t maxFrame) noexcept
{
    // Writes of at most a hop, frames of up to maxFrame read at a delay of one more.
    return PhantomDelay::FloatsFor(maxFrame, maxFrame + 1);
}
} // namespace

PVShifter::PVShifter() noexcept
{
    dry.bypass = true;
}

void PVShifter::LoadPlans()
{
    wet.LoadPlans();
}

std::size_t PVShifter::FloatsFor(std::size_t channels, std::size_t maxFrameLength) noexcept
{
    // The sum mirrors what Prepare carves, with each buffer rounded on its own; a buffer added
    // there has to be counted here too.
    channels = std::min(channels, kMaxChannels);
    return channels *
               (FloatCarver::Rounded(HistoryFloats(maxFrameLength)) + FloatCarver::Rounded(maxFrameLength)) +
           PVFrameProcessor::FloatsFor(channels, maxFrameLength, false) +
           PVFrameProcessor::FloatsFor(channels, maxFrameLength, true) +
           GrainOverlapper::FloatsFor(channels, maxFrameLength) + FloatCarver::kSlack;
}

void PVShifter::Prepare(std::size_t channels, std::size_t maxFrameLength, float* memory) noexcept
{
    // Cleared ahead of the checks, so that an early return leaves Process passing its input. A
    // frame below 4 would make the hop 0.
    prepared = false;
    channelCount = 0;
    hop = 0;
    frameLength = 0;
    if (memory == nullptr || maxFrameLength < 4)
        return;
    channels = std::min(channels, kMaxChannels);
    maxFrame = maxFrameLength;
    FloatCarver carver(memory);
    for (std::size_t c = 0; c < channels; ++c)
    {
        history[c].Attach(carver.Take(HistoryFloats(maxFrame)), maxFrame, maxFrame + 1);
        frame[c] = carver.Take(maxFrame);
    }
    wet.Prepare(channels, maxFrame, carver);
    dry.Prepare(channels, maxFrame, carver);
    grains.Init(channels, maxFrame, carver);
    channelCount = channels;
    prepared = true;
    Reset();
}

void PVShifter::Setup(PVPhaseMode mode, float frameSize, float semitones) noexcept
{
    ratio = static_cast<double>(std::exp2(semitones * 0.083333336f));
    const float quarter = frameSize * 0.25f;
    // A quarter below 1, or NaN, gives hop 0, which makes Process return at once. With maxFrame
    // 2048, a frameSize of 1000 gives hop 250 and N 1000, while 8192 is held to hop 512 and N
    // 2048.
    hop = quarter >= 1.0f ? static_cast<std::uint32_t>(std::min(quarter, static_cast<float>(maxFrame / 4)))
                          : 0u;
    frameLength = 4 * hop;
    if (!prepared)
        return;
    wet.Configure(frameLength, hop, mode, static_cast<float>(ratio));
    dry.Configure(frameLength, hop, mode, 1.0f);
}

void PVShifter::Reset() noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
        history[c].Clear();
    // Zero makes the next Process take a frame before its first sample.
    countdown = 0;
    grains.Reset();
    dry.firstFrame = true;
    wet.firstFrame = true;
}

void PVShifter::SetMagnitudeThresholdDb(float dB) noexcept
{
    wet.magnitudeThreshold = std::pow(10.0f, dB * 0.05f);
}

void PVShifter::TakeFrame() noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
        history[c].Read(frame[c], frameLength, frameLength + 1.0, frameLength + 1.0);
    const std::uint32_t length = frameLength;
    // A grain read at the ratio lasts N / ratio samples, so the shorter of the two waits half the
    // difference. With N 1024, ratio 0.5 gives 2048 and a dry delay of 512; ratio 2 gives 512 and
    // a wet delay of 256.
    const double stretched = std::trunc(static_cast<double>(length) / ratio);
    std::uint32_t dryDelay = 0;
    std::uint32_t wetDelay = 0;
    if (ratio < 1.0)
        dryDelay = (static_cast<std::uint32_t>(stretched) - length) / 2;
    else if (ratio > 1.0)
        wetDelay = (length - static_cast<std::uint32_t>(stretched)) / 2;
    dry.ProcessFrame(frame.data());
    grains.AddGrain(dry.GetOutputRows(), length, dryDelay, 1.0);
    wet.ProcessFrame(frame.data());
    grains.AddGrain(wet.GetOutputRows(), length, wetDelay, ratio);
}

void PVShifter::Process(float* const* buffers, std::size_t channels, std::size_t n) noexcept
{
    if (!prepared || hop == 0)
        return;
    channels = std::min(channels, channelCount);
    if (n == 0)
        grains.Process(nullptr, 0, 0);
    std::size_t pos = 0;
    // Cut at frame boundaries: a piece starts at most one frame's two grains, so the pool never runs out
    // however long the block.
    while (pos < n)
    {
        if (countdown == 0)
        {
            TakeFrame();
            countdown = hop;
        }
        // With hop 256 and countdown 0, a block of 600 is cut into 256, 256 and 88, leaving
        // countdown 168 for the next call.
        const auto m = static_cast<std::uint32_t>(std::min<std::size_t>(n - pos, countdown));
        float* piece[kMaxChannels] = {};
        for (std::size_t c = 0; c < channelCount; ++c)
        {
            if (c < channels)
            {
                piece[c] = buffers[c] + pos;
                history[c].Write(piece[c], m);
            }
            // Lines of channels not passed advance too, so that the histories stay in step.
            history[c].Advance(m);
        }
        grains.Process(piece, channels, m);
        pos += m;
        countdown -= m;
    }
}
} // namespace vyr::dsp
