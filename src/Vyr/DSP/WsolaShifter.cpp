#include "Vyr/DSP/WsolaShifter.h"

#include "Vyr/DSP/CarvedFloats.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cmath>

namespace vyr::dsp
{
namespace
{
constexpr std::size_t Rounded(std::size_t floats) noexcept
{
    return FloatCarver::Rounded(floats);
}

std::uint32_t OrderFor(std::size_t length) noexcept
{
    std::uint32_t order = 1;
    while ((std::size_t{1} << order) < length)
        ++order;
    return order;
}

// Delays reach the region's far end (1.5 grains) plus the slowing of a grain an octave down (one grain).
std::uint64_t MaxDelayFor(std::size_t maxGrain) noexcept
{
    return 3 * static_cast<std::uint64_t>(maxGrain) + 4;
}
} // namespace

void WSOLAShifter::LoadPlans()
{
    for (std::uint32_t order = 1; order < plans.size(); ++order)
        plans[order] = GetRealFftPlan(order);
}

std::size_t WSOLAShifter::FloatsFor(std::size_t channels, std::size_t blockSize, std::size_t maxGrain) noexcept
{
    channels = std::min(channels, kMaxChannels);
    const std::size_t chunk = std::min(std::max(blockSize, maxGrain), kChunk);
    const std::size_t n = std::size_t{1} << OrderFor(maxGrain);
    const std::size_t perChannel = Rounded(PhantomDelay::FloatsFor(chunk, MaxDelayFor(maxGrain))) +
                                   Rounded(chunk) + Rounded(maxGrain / 2 + 1) + Rounded(maxGrain + 1);
    const std::size_t correlator =
        2 * Rounded(n) + 3 * Rounded(n + 2) + Rounded(n) + Rounded(n / 2 + 1) +
        Rounded(std::max(chunk, maxGrain / 2 + 1));
    return channels * perChannel + correlator + FloatCarver::kSlack;
}

void WSOLAShifter::Prepare(std::size_t channels, std::size_t blockSize, std::size_t maxGrain,
                           float* memory) noexcept
{
    prepared = false;
    channelCount = 0;
    const std::size_t n = std::size_t{1} << OrderFor(maxGrain);
    if (memory == nullptr || maxGrain < 2 * static_cast<std::size_t>(kShortestGrain) ||
        OrderFor(maxGrain) >= plans.size() || !plans[OrderFor(maxGrain)].IsValid())
        return;
    channels = std::min(channels, kMaxChannels);
    chunkLimit = std::min(std::max(blockSize, maxGrain), kChunk);
    maxGrainLength = maxGrain;
    const std::uint64_t delay = MaxDelayFor(maxGrain);
    maxDelay = static_cast<double>(delay - 2);
    FloatCarver carver(memory);
    for (std::size_t c = 0; c < channels; ++c)
    {
        lines[c].Attach(carver.Take(PhantomDelay::FloatsFor(chunkLimit, delay)), chunkLimit, delay);
        grainBuffers[c] = carver.Take(chunkLimit);
        templateBuffers[c] = carver.Take(maxGrain / 2 + 1);
        regionBuffers[c] = carver.Take(maxGrain + 1);
    }
    padTemplate = carver.Take(n);
    padRegion = carver.Take(n);
    spectrumTemplate = carver.Take(n + 2);
    spectrumRegion = carver.Take(n + 2);
    spectrumSum = carver.Take(n + 2);
    correlation = carver.Take(n);
    accumulated = carver.Take(n / 2 + 1);
    window = carver.Take(std::max(chunkLimit, maxGrain / 2 + 1));
    channelCount = channels;
    prepared = true;
    Reset();
}

void WSOLAShifter::Reset() noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
        lines[c].Clear();
    countdown = 0.0;
    grainCount = 0;
}

void WSOLAShifter::Process(float* const* buffers, std::size_t n) noexcept
{
    if (!prepared)
        return;
    for (std::size_t offset = 0; offset < n;)
    {
        const std::size_t chunk = std::min(n - offset, chunkLimit);
        ProcessChunk(buffers, offset, chunk);
        offset += chunk;
    }
}

void WSOLAShifter::DropFinished() noexcept
{
    std::size_t kept = 0;
    for (std::size_t k = 0; k < grainCount; ++k)
        if (grains[k].position < grains[k].length)
            grains[kept++] = grains[k];
    grainCount = kept;
}

double WSOLAShifter::HeldDelay(double delay) const noexcept
{
    return std::clamp(delay, 0.0, maxDelay);
}

void WSOLAShifter::ProcessChunk(float* const* buffers, std::size_t offset, std::size_t n) noexcept
{
    const double c = std::clamp(static_cast<double>(grainLength), kShortestGrain,
                                static_cast<double>(maxGrainLength));
    // Held within an octave either way, which is what the delay lines are sized for.
    const double r = std::clamp(static_cast<double>(ratio), 0.5, 2.0);
    std::size_t done = 0;
    while (done < n)
    {
        if (countdown <= 0.0)
        {
            DropFinished();
            const double d = c / r;
            const double start = FindStart(c);
            if (grainCount < kMaxGrains)
                grains[grainCount++] = Grain{0.0, d, start, start + d - c};
            countdown += 0.5 * d;
        }
        const auto step = std::min(n - done, static_cast<std::size_t>(std::ceil(countdown)));
        Render(buffers, offset + done, step);
        countdown -= static_cast<double>(step);
        done += step;
    }
}

void WSOLAShifter::Render(float* const* buffers, std::size_t offset, std::size_t k) noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        lines[c].Write(buffers[c] + offset, k);
        VecFill(k, buffers[c] + offset, 0.0f);
    }
    std::size_t done = 0;
    while (done < k)
    {
        DropFinished();
        std::size_t m = k - done;
        for (std::size_t g = 0; g < grainCount; ++g)
            m = std::min(m, static_cast<std::size_t>(std::ceil(grains[g].length - grains[g].position)));
        for (std::size_t g = 0; g < grainCount; ++g)
        {
            Grain& grain = grains[g];
            const double from = HeldDelay(grain.DelayAt(grain.position));
            const double to = HeldDelay(grain.DelayAt(grain.position + static_cast<double>(m)));
            FillWindow(grain, m);
            for (std::size_t c = 0; c < channelCount; ++c)
            {
                float* buffer = grainBuffers[c];
                lines[c].Read(buffer, m, from, to);
                VecAddProduct(m, buffer, window, buffers[c] + offset + done);
            }
            grain.position += static_cast<double>(m);
        }
        for (std::size_t c = 0; c < channelCount; ++c)
            lines[c].Advance(m);
        done += m;
    }
}

void WSOLAShifter::FillWindow(const Grain& grain, std::size_t m) noexcept
{
    // One window for every channel.
    FillHannSegment(window, m, grain.position / grain.length, 1.0 / grain.length);
}

void WSOLAShifter::FillHann(std::size_t x) noexcept
{
    FillHannSegment(window, x, 0.0, 1.0 / static_cast<double>(x));
}

double WSOLAShifter::FindStart(double c) noexcept
{
    if (grainCount == 0 || ratio == 1.0f)
        return c;
    const auto x = static_cast<std::size_t>(c / 2.0);
    if (x < 2)
        return c;
    const Grain& oldest = grains[0];
    const double templateDelay = HeldDelay(std::max(oldest.DelayAt(oldest.position), static_cast<double>(x)));
    const double regionDelay = HeldDelay(c + static_cast<double>(x));
    FillHann(x);
    for (std::size_t ch = 0; ch < channelCount; ++ch)
    {
        lines[ch].Read(templateBuffers[ch], x, templateDelay, templateDelay);
        VecMulInPlace(x, window, templateBuffers[ch]);
        lines[ch].Read(regionBuffers[ch], 2 * x, regionDelay, regionDelay);
    }
    const float lag = BestLag(templateBuffers.data(), x, regionBuffers.data(), 2 * x, channelCount);
    return c + static_cast<double>(x) - static_cast<double>(lag);
}

float WSOLAShifter::BestLag(const float* const* templates, std::size_t templateLength,
                            const float* const* regions, std::size_t regionLength, std::size_t channels) noexcept
{
    if (regionLength <= templateLength || padTemplate == nullptr)
        return 0.0f;
    const std::size_t lags = regionLength - templateLength;
    const std::uint32_t order = OrderFor(regionLength);
    if (order >= plans.size() || (std::size_t{1} << order) > (std::size_t{1} << OrderFor(maxGrainLength)))
        return 0.0f;
    const RealFftPlan& plan = plans[order];
    const std::size_t n = plan.GetSize();
    // The cross-spectra of the channels summed, then one inverse transform: the transform is linear, so this
    // is the sum of the channels' correlations.
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        VecFill(n, padTemplate, 0.0f);
        VecFill(n, padRegion, 0.0f);
        VecCopy(templateLength, templates[ch], padTemplate);
        VecCopy(regionLength, regions[ch], padRegion);
        plan.Forward(padTemplate, spectrumTemplate);
        plan.Forward(padRegion, ch == 0 ? spectrumRegion : spectrumSum);
        // The region's spectrum times the template's conjugate: the correlation at positive lags.
        float* target = spectrumRegion;
        const float* region = ch == 0 ? spectrumRegion : spectrumSum;
        for (std::size_t b = 0; b < n + 2; b += 2)
        {
            const float re = region[b];
            const float im = region[b + 1];
            const float tre = spectrumTemplate[b];
            const float tim = spectrumTemplate[b + 1];
            const float productRe = re * tre + im * tim;
            const float productIm = im * tre - re * tim;
            target[b] = ch == 0 ? productRe : target[b] + productRe;
            target[b + 1] = ch == 0 ? productIm : target[b + 1] + productIm;
        }
    }
    plan.InverseDestroyingInput(spectrumRegion, correlation);
    VecCopy(lags, correlation, accumulated);
    if (lags < 2)
        return 0.0f;
    std::size_t best = 0;
    for (std::size_t lag = 1; lag < lags; ++lag)
        if (accumulated[lag] >= accumulated[best])
            best = lag;
    if (best == 0 || best + 1 == lags)
        return static_cast<float>(best);
    const float a = accumulated[best - 1];
    const float peak = accumulated[best];
    const float b = accumulated[best + 1];
    if (!(peak > a && peak > b))
        return static_cast<float>(best);
    return static_cast<float>(best) + (b - a) / (2.0f * (2.0f * peak - (a + b)));
}
} // namespace vyr::dsp
