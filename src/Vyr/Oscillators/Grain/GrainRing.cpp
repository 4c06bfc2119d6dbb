/*
 * Manages the ring that grains are summed into and shapes a grain's edges. Memory is zeroed
 * lazily: on the first pass ClearTo zeroes it up to a rising mark, and afterwards Drain zeroes
 * what it has just read, so new grains add onto silence. Code that adds a grain must first have
 * the frames it touches cleared. ApplyGrainFades uses no ring state and scales an interleaved
 * grain buffer in place.
 */
#include "Vyr/Oscillators/Grain/GrainRing.h"

#include "Vyr/DSP/Vector/Vector.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
void GrainRing::Attach(float* memory, int frames, int rowCount) noexcept
{
    // A size of 0 or below counts as no memory: pointer, length and row count then drop to null
    // and 0 together.
    data = frames > 0 && rowCount > 0 ? memory : nullptr;
    length = data != nullptr ? frames : 0;
    rows = data != nullptr ? rowCount : 0;
    readIndex = clearedMark = 0;
}

int GrainRing::FrameAfterRead(long long offset) const noexcept
{
    // Needs an attached ring, as length is the divisor, and a sum that is not negative. With
    // length 1000 and readIndex 900, an offset of 250 gives frame 150.
    return static_cast<int>((readIndex + offset) % length);
}

void GrainRing::ClearTo(long long end) noexcept
{
    // The end is counted from ring frame 0 without wrapping. Once it reaches length, the mark
    // stays there and later calls return at once.
    const int to = static_cast<int>(std::min<long long>(end, length));
    if (to <= clearedMark)
        return;
    for (int c = 0; c < rows; ++c)
        VecZero(static_cast<std::size_t>(to - clearedMark), Row(c) + clearedMark);
    clearedMark = to;
}

void GrainRing::Drain(float* const* outputs, int outputCount, int frames) noexcept
{
    // Frames no grain has reached since Attach may still hold raw memory, which must not get to
    // the outputs.
    ClearTo(static_cast<long long>(readIndex) + frames);
    int done = 0;
    // A block longer than the ring (never within the engines' limits) is drained in turns.
    while (done < frames)
    {
        // Each turn stops at the ring's end. With length 1000, readIndex 900 and 256 frames, the
        // runs are 100 and 156, and readIndex ends at 156. Length must be above 0 for the loop to
        // advance.
        const int run = std::min(frames - done, length - readIndex);
        for (int c = 0; c < rows; ++c)
        {
            float* row = Row(c) + readIndex;
            if (c < outputCount)
                VecCopy(static_cast<std::size_t>(run), row, outputs[c] + done);
            // Rows without an output are cleared too, or their old grains would sound again under
            // new ones a lap later.
            VecZero(static_cast<std::size_t>(run), row);
        }
        done += run;
        readIndex += run;
        if (readIndex >= length)
            readIndex -= length;
    }
    for (int c = rows; c < outputCount; ++c)
        VecZero(static_cast<std::size_t>(frames), outputs[c]);
}

namespace
{
/** How many frames ahead a table fade fetches its gains. */
constexpr long long kFadeLookAhead = 16;
} // namespace

void ApplyGrainFades(float* grain, int frames, int channels, double length, double origin, double& a, double& b,
                     const float* attack, const float* release, int tableBits, int phaseBits, int silentBefore,
                     int silentFrom) noexcept
{
    // Fades of 90 and 30 on a length of 60 become 45 and 15. Taking b as the remainder makes the
    // pair fill the length, and the test against 0 keeps the division valid for a negative length.
    if (a + b > length && a + b > 0.0)
    {
        a = a * length / (a + b);
        b = length - a;
    }
    if (frames <= 0 || channels <= 0)
        return;
    const bool tables = attack != nullptr && release != nullptr;
    // One full pass through a table spans 2^phaseBits phase units, and shifting right by phaseBits
    // - tableBits leaves the entry's index.
    const double unit = std::ldexp(1.0, phaseBits);
    const int shift = phaseBits - tableBits;
    const long long last = (1ll << tableBits) - 1;
    const auto scale = [&](int k, float g)
    {
        float* f = grain + static_cast<std::size_t>(k) * static_cast<std::size_t>(channels);
        if (channels == 2)
        {
            f[0] *= g;
            f[1] *= g;
            return;
        }
        for (int c = 0; c < channels; ++c)
            f[c] *= g;
    };
    if (a > 0.0)
    {
        // Counts the frames whose position, index + origin, lies before the fade's end: a = 4.5
        // with origin 0.25 gives 5 frames, the last at 4.25.
        const int count = std::min(frames, static_cast<int>(std::max(0.0, std::ceil(a - origin))));
        const int begin = std::clamp(silentBefore, 0, count);
        const int end = std::clamp(silentFrom, begin, count);
        if (tables)
        {
            auto phase = static_cast<long long>(origin * unit / a);
            const auto step = static_cast<long long>(unit / a);
            // Skipped silent frames still advance the phase, so the first audible frame gets the
            // gain of its own position.
            phase += step * begin;
            for (int i = begin; i < end; ++i, phase += step)
            {
                // A long table read sparsely: each gain is on a cache line of its own.
                __builtin_prefetch(attack + std::clamp((phase + kFadeLookAhead * step) >> shift, 0ll, last));
                scale(i, attack[std::clamp(phase >> shift, 0ll, last)]);
            }
        }
        else
        {
            // Each gain from its frame's index, not summed step by step: no frame waits on the one before.
            const double step = 1.0 / a;
            const double g = origin * step;
            for (int i = begin; i < end; ++i)
                scale(i, static_cast<float>(std::min(g + static_cast<double>(i) * step, 1.0)));
        }
    }
    if (b > 0.0)
    {
        // The fade-out starts at edge in frame indices, usually between two frames, and delta is
        // how far the first whole frame is already into it. For length 100, b = 10 and origin
        // 0.25, edge is 89.75, first 90 and delta 0.25, so the linear gain there is 0.975.
        const double edge = length - b - origin;
        const double first = std::ceil(edge);
        const double delta = first - edge;
        const int from = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(frames)));
        // Above 0 when the fade began before frame 0: with first = -3 the gain at frame 0 is
        // already three steps further down.
        const double skipped = from - first;
        const int begin = std::clamp(silentBefore, from, frames);
        const int end = std::clamp(silentFrom, begin, frames);
        if (tables)
        {
            // Just below the top: a fade-out starting on a frame takes the table's last entry there.
            const auto step = static_cast<long long>(unit / b);
            auto phase = static_cast<long long>(unit) - static_cast<long long>(delta * unit / b)
                         - step * static_cast<long long>(skipped);
            // As in the fade-in, silent frames at the front use up their steps.
            phase -= step * (begin - from);
            for (int k = begin; k < end; ++k, phase -= step)
            {
                __builtin_prefetch(release + std::clamp((phase - kFadeLookAhead * step) >> shift, 0ll, last));
                scale(k, release[std::clamp(phase >> shift, 0ll, last)]);
            }
        }
        else
        {
            const double step = 1.0 / b;
            const double g = 1.0 - (delta + skipped) * step;
            for (int k = begin; k < end; ++k)
                scale(k, static_cast<float>(std::max(g - static_cast<double>(k - from) * step, 0.0)));
        }
    }
}
} // namespace vyr
