/*
 * Widens a stereo pair in place: each channel goes through its own delay line, then the side
 * signal is scaled, shelved and recombined with the sum. PrepareChannels has to run before Process
 * has any effect, since it supplies the lines and the rate that delay targets and shelf design
 * depend on. Setters may come earlier; their values are stored and picked up there. Glide
 * positions and the shelf's history carry over from block to block.
 */
#include "Vyr/Effects/Colour/WidenerDsp.h"

#include "Vyr/Effects/EffectHelpers.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
std::uint64_t WidenerLineDelay(float sampleRate) noexcept
{
    return static_cast<std::uint64_t>(std::ceil(0.001f * WidenerDsp::kMaxDelayMs * sampleRate));
}
} // namespace

WidenerDsp WidenerDsp::ValuesOf(const WidenerDsp& other) noexcept
{
    // Only the settings are carried over. The rate stays 0 and no lines are attached, so the new
    // kernel passes sound unchanged until it is prepared.
    WidenerDsp values(other.channels);
    values.width = other.width;
    values.delayMs = other.delayMs;
    values.shelfFrequency = other.shelfFrequency;
    values.shelfGainDb = other.shelfGainDb;
    return values;
}

std::uint64_t WidenerDsp::FloatsFor(std::uint32_t blockSize, float sampleRate) noexcept
{
    return 2 * dsp::PhantomDelay::FloatsFor(blockSize, WidenerLineDelay(sampleRate));
}

void WidenerDsp::PrepareChannels(std::uint32_t blockSize, std::int32_t channelCount, float rate,
                                 float* memory)
{
    channels = channelCount;
    sampleRate = rate;
    const std::uint64_t longest = WidenerLineDelay(rate);
    if (memory != nullptr)
    {
        left.delay.Attach(memory, blockSize, longest);
        // The right line starts directly after the left one's share, which is why FloatsFor counts
        // two lines of this same length.
        right.delay.Attach(memory + dsp::PhantomDelay::FloatsFor(blockSize, longest), blockSize, longest);
    }
    else
    {
        left.delay.Resize(blockSize, longest);
        right.delay.Resize(blockSize, longest);
    }
    prepared = true;
    // Starting at the target avoids an audible glide from 0 at the start of a voice. The rate must
    // already be stored, as TargetSamples reads it.
    for (Line* line : {&left, &right})
    {
        line->target = TargetSamples(line == &left);
        line->current = line->target;
        line->remaining = 0;
        line->step = 0.0f;
    }
    DesignShelf();
}

void WidenerDsp::Reset() noexcept
{
    if (prepared)
    {
        left.delay.Clear();
        right.delay.Clear();
    }
    shelf.ResetState();
}

void WidenerDsp::SetShelfFrequency(float hz) noexcept
{
    shelfFrequency = hz;
    DesignShelf();
}

void WidenerDsp::SetShelfGain(float db) noexcept
{
    shelfGainDb = db;
    DesignShelf();
}

void WidenerDsp::DesignShelf() noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    // Above half the rate (rates below 40 kHz) the first-order shelf turns unstable: it stays below.
    const double norm =
        std::min(static_cast<double>(HeldInRange(shelfFrequency, 2000.0f, 20000.0f) / sampleRate), 0.49);
    const double gain = std::pow(10.0, static_cast<double>(HeldInRange(shelfGainDb, -15.0f, 15.0f)) / 20.0);
    // The design yields a fresh section, so the running history is put back; without it, each
    // parameter change during playback would restart the filter from silence.
    const float history = shelf.s;
    shelf = FirstOrderSection::DesignShelf(norm, 1.0, gain);
    shelf.s = history;
}

std::int32_t WidenerDsp::GetTailLength() const noexcept
{
    return static_cast<std::int32_t>(WidenerLineDelay(sampleRate));
}

float WidenerDsp::TargetSamples(bool leftLine) const noexcept
{
    // Modulation or an older document can carry the delay past the 15 ms the lines hold.
    const float ms = HeldInRange(delayMs, -kMaxDelayMs, kMaxDelayMs);
    // Whole samples: -5 ms at 44,100 Hz is 220.5, cut to 220, for the left line, while the right
    // line's target is 0.
    const float d = std::trunc(std::abs(0.001f * ms * sampleRate));
    const float longest = static_cast<float>(WidenerLineDelay(sampleRate));
    const float held = std::min(d, longest);
    if (leftLine)
        return ms < 0.0f ? held : 0.0f;
    return ms > 0.0f ? held : 0.0f;
}

void WidenerDsp::Glide(Line& line, float target, std::uint32_t frames, float* buffer) noexcept
{
    if (target != line.target)
    {
        line.target = target;
        // A change takes 0.1 s whatever its size: from 0 to 220 samples at 44,100 Hz is 4,410
        // steps of about 0.05. A new target during a glide starts a full glide from the present
        // position.
        const auto glide = static_cast<std::uint64_t>(0.1f * sampleRate);
        if (glide != 0 && target != line.current)
        {
            line.step = (target - line.current) / static_cast<float>(glide);
            line.remaining = glide;
        }
        else
        {
            line.current = target;
            line.remaining = 0;
        }
    }
    // Taken before the position moves, so the read sweeps from where the last block ended to where
    // this one ends. With the glide above and 512 frames, that is from 0 to about 25.5.
    const float start = line.current;
    if (line.remaining > 0)
    {
        const std::uint64_t k = std::min<std::uint64_t>(line.remaining, frames);
        // The last part of a glide lands exactly on the target, dropping the rounding of the
        // summed steps. The test needs the count from before it is reduced.
        line.current += static_cast<float>(k) * line.step;
        if (frames >= line.remaining)
            line.current = line.target;
        line.remaining -= k;
    }
    // Writing comes first so that a delay of 0 can read this very block; the line moves on only
    // after the read.
    line.delay.Write(buffer, frames);
    line.delay.Read(buffer, frames, static_cast<double>(start), static_cast<double>(line.current));
    line.delay.Advance(frames);
}

void WidenerDsp::Process(float* const* buffers, std::uint32_t frames) noexcept
{
    if (channels < 2 || !prepared || frames == 0)
        return;
    // Both lines run even at delay 0, so each holds recent sound when a later change starts to
    // delay it.
    Glide(left, TargetSamples(true), frames, buffers[0]);
    Glide(right, TargetSamples(false), frames, buffers[1]);
    const float sideGain = HeldInRange(width, -1.0f, 1.0f) + 1.0f;
    float* l = buffers[0];
    float* r = buffers[1];
    const float b0 = shelf.b0;
    const float b1 = shelf.b1;
    const float a1 = shelf.a1;
    float s = shelf.s;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        // Sum and side are both taken before either sample is overwritten. With 0.8 and 0.2, width
        // 1 and a shelf that leaves the side as it is, sum is 1.0 and side 1.2, giving 1.1 and
        // -0.1.
        const float sum = l[n] + r[n];
        const float side = (l[n] - r[n]) * sideGain;
        const float y = b0 * side + s;
        s = b1 * side - a1 * y;
        l[n] = (sum + y) * 0.5f;
        r[n] = (sum - y) * 0.5f;
    }
    // A non-finite sample would hold the shelf not a number for good.
    shelf.s = std::isfinite(s) ? s : 0.0f;
}
} // namespace vyr
