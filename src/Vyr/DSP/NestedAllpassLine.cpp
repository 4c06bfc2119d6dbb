#include "Vyr/DSP/NestedAllpassLine.h"

#include <algorithm>
#include <cstring>

namespace vyr
{
void NestedAllpassLine::TapSet::RemoveSilentTaps() noexcept
{
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (taps[k].gain != 0.0)
            taps[kept++] = taps[k];
    count = kept;
}

void NestedAllpassLine::Attach(float* memory, std::uint32_t samples) noexcept
{
    buffer = memory;
    length = memory != nullptr ? samples : 0;
    writeIndex = 0;
    Clear();
}

void NestedAllpassLine::Clear() noexcept
{
    if (buffer != nullptr)
        std::memset(buffer, 0, sizeof(float) * length);
    fadeState = kSteady;
    fadePosition = 0;
}

std::uint32_t NestedAllpassLine::Within(std::int64_t delay) const noexcept
{
    // Rounding lets sixteen segments add up to a few samples past the delay: they stay inside the memory.
    const std::int64_t top = std::max<std::int64_t>(1, static_cast<std::int64_t>(length) - 1);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(delay, 1, top));
}

void NestedAllpassLine::SetTaps(const double* lengths, const double* gains) noexcept
{
    std::copy_n(lengths, kJunctions, pendingLengths.begin());
    std::copy_n(gains, kJunctions, pendingGains.begin());
    if (fadeState == kSteady)
    {
        fadeState = kFading;
        StartFade();
    }
    else
        fadeState = kFadingWithWaiting;
}

void NestedAllpassLine::StartFade() noexcept
{
    fadePosition = 0;
    TapSet& current = sets[active];
    TapSet& next = sets[1 - active];
    float total = 0.0f;
    std::int64_t whole[kJunctions];
    for (std::size_t k = 0; k < kJunctions; ++k)
    {
        whole[k] = static_cast<std::int64_t>(pendingLengths[k]);
        total += static_cast<float>(whole[k]);
    }
    const auto outer = static_cast<std::int64_t>(total);
    next.totalDelay = static_cast<std::int32_t>(Within(outer));
    std::int64_t position = outer;
    for (std::size_t k = 0; k < kJunctions; ++k)
    {
        next.taps[k] = Tap{Within(position), pendingGains[k]};
        position -= whole[k];
    }
    next.count = kJunctions;
    // Silent junctions change nothing; dropping them keeps the merged sets within their room.
    current.RemoveSilentTaps();

    // Both sets end with the same positions in the same order; a position missing from one gets gain 0.
    std::array<Tap, kMaxTaps> mergedCurrent;
    std::array<Tap, kMaxTaps> mergedNext;
    std::size_t i = 0, j = 0, m = 0;
    while ((i < current.count || j < next.count) && m < kMaxTaps)
    {
        const std::uint32_t a = i < current.count ? current.taps[i].delay : 0;
        const std::uint32_t b = j < next.count ? next.taps[j].delay : 0;
        if (j >= next.count || (i < current.count && a > b))
        {
            mergedCurrent[m] = current.taps[i++];
            mergedNext[m] = Tap{a, 0.0};
        }
        else if (i >= current.count || b > a)
        {
            mergedCurrent[m] = Tap{b, 0.0};
            mergedNext[m] = next.taps[j++];
        }
        else
        {
            mergedCurrent[m] = current.taps[i++];
            mergedNext[m] = next.taps[j++];
        }
        ++m;
    }
    current.taps = mergedCurrent;
    next.taps = mergedNext;
    current.count = next.count = m;
}

void NestedAllpassLine::FinishFade() noexcept
{
    active = 1 - active;
    sets[active].RemoveSilentTaps();
    fadePosition = 0;
    if (fadeState == kFadingWithWaiting)
    {
        fadeState = kFading;
        StartFade();
    }
    else
        fadeState = kSteady;
}

void NestedAllpassLine::Process(float* samples, std::size_t n) noexcept
{
    if (buffer == nullptr || length < 2)
    {
        std::fill_n(samples, n, 0.0f);
        return;
    }
    while (n > 0)
    {
        if (fadeState == kSteady)
        {
            ProcessSteady(samples, n);
            return;
        }
        // Pieces end exactly where the fade does.
        const std::size_t piece = std::min<std::size_t>(n, fadeLength - fadePosition);
        ProcessFade(samples, piece);
        samples += piece;
        n -= piece;
        if (fadePosition >= fadeLength)
            FinishFade();
    }
}

void NestedAllpassLine::ProcessSteady(float* samples, std::size_t n) noexcept
{
    const TapSet& s = sets[active];
    const std::uint32_t total = std::min<std::uint32_t>(static_cast<std::uint32_t>(s.totalDelay), length - 1);
    std::uint32_t w = writeIndex;
    for (std::size_t i = 0; i < n; ++i)
    {
        float x = samples[i];
        for (std::size_t k = 0; k < s.count; ++k)
        {
            const std::uint32_t d = s.taps[k].delay;
            const std::uint32_t at = w >= d ? w - d : w + length - d;
            const double g = s.taps[k].gain;
            const float y = buffer[at];
            x = static_cast<float>(x - g * y);
            buffer[at] = static_cast<float>(y + g * x);
        }
        const float out = buffer[w >= total ? w - total : w + length - total];
        buffer[w] = x;
        w = w + 1 == length ? 0 : w + 1;
        samples[i] = out;
    }
    writeIndex = w;
}

void NestedAllpassLine::ProcessFade(float* samples, std::size_t n) noexcept
{
    const TapSet& a = sets[active];
    const TapSet& b = sets[1 - active];
    const auto totalA = std::min<std::uint32_t>(static_cast<std::uint32_t>(a.totalDelay), length - 1);
    const auto totalB = std::min<std::uint32_t>(static_cast<std::uint32_t>(b.totalDelay), length - 1);
    const float step = 1.0f / static_cast<float>(fadeLength);
    // Per junction its start and its change: the mix of both gains is one multiply-add per sample.
    double from[kMaxTaps];
    double change[kMaxTaps];
    std::uint32_t delays[kMaxTaps];
    for (std::size_t k = 0; k < a.count; ++k)
    {
        from[k] = a.taps[k].gain;
        change[k] = b.taps[k].gain - a.taps[k].gain;
        delays[k] = a.taps[k].delay;
    }
    float* const memory = buffer;
    const std::uint32_t size = length;
    const std::size_t count = a.count;
    std::uint32_t w = writeIndex;
    std::uint32_t p = fadePosition;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float f = static_cast<float>(p) * step;
        const double fd = f;
        ++p;
        float x = samples[i];
        for (std::size_t k = 0; k < count; ++k)
        {
            const std::uint32_t d = delays[k];
            const std::uint32_t at = w >= d ? w - d : w + size - d;
            const double g = from[k] + change[k] * fd;
            const float y = memory[at];
            x = static_cast<float>(x - g * y);
            memory[at] = static_cast<float>(y + g * x);
        }
        const float outA = memory[w >= totalA ? w - totalA : w + size - totalA];
        const float outB = memory[w >= totalB ? w - totalB : w + size - totalB];
        memory[w] = x;
        w = w + 1 == size ? 0 : w + 1;
        samples[i] = outA + (outB - outA) * f;
    }
    fadePosition = p;
    writeIndex = w;
}
} // namespace vyr
