/*
 * Finds onsets by looking for sudden rises in the spectrum and then narrowing each one down in
 * time. DetectOnsets computes a coarse and a fine spectral flux plus an energy curve, picks peaks
 * in the coarse flux over four passes, and moves each peak to the fine hop, and where the energy
 * confirms it to the frame, at which the sound rises. Fine flux and energy share one hop size, so
 * the same index means the same time in both, and one coarse hop equals four fine hops.
 */
#include "Vyr/Samples/Scoopex/OnsetDetection.h"

#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vyr::Scoopex
{
namespace
{
constexpr int kMeanNormalisation = 1;
/** Frames on each side of a hop whose spectra the flux compares. */
constexpr int kFluxSpan = 8;
constexpr float kPeakFloor = 5.5e-7f;
constexpr float kConfirmRatio = 1.6f;
constexpr int kPasses = 4;

// The array index carries the fine hop, so a candidate stores just its strength and a frame offset
// from that hop's start. A value of 0 marks an empty slot.
struct Candidate
{
    float value = 0.0f;
    int32_t offset = 0;
};

/** Channels 0 and 1 mixed at a frame; 0 outside the sample. */
float MixedAt(const float* const* channels, std::uint32_t numChannels, std::uint32_t numFrames,
              int64_t frame) noexcept
{
    if (frame < 0 || frame >= static_cast<int64_t>(numFrames) || numChannels == 0)
        return 0.0f;
    float value = channels[0][frame];
    // The two channels are summed, not averaged, and further channels are ignored.
    if (numChannels >= 2)
        value += channels[1][frame];
    return value;
}

uint32_t Log2Of(std::uint32_t size) noexcept
{
    // Rounds up to the next power of two: 256 gives 8, and 257 would give 9.
    uint32_t order = 0;
    while ((1u << order) < size)
        ++order;
    return order;
}

/** Mean of values[first .. last], bounds clamped to the array; 0 for an empty range. */
float MeanOf(const std::vector<float>& values, int64_t first, int64_t last) noexcept
{
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, static_cast<int64_t>(values.size()) - 1);
    if (last < first)
        return 0.0f;
    float sum = 0.0f;
    for (int64_t i = first; i <= last; ++i)
        sum += values[static_cast<std::size_t>(i)];
    return sum / static_cast<float>(last - first + 1);
}

/** Clears every frame that a neighbour within w frames beats by the distance's tolerance. */
void PickPeaks(const std::vector<float>& flux, int w, bool forward, std::vector<float>& picked)
{
    // Neighbours are read from the partly cleared copy, so a frame already cleared no longer
    // suppresses others and the direction matters. With w = 2 and flux 1.5, 2, 3, the forward walk
    // clears 1.5 because 2 still stands; the backward walk clears 2 first and keeps 1.5, since 3
    // is below 2.5 * 1.5.
    picked = flux;
    const int count = static_cast<int>(flux.size());
    const float half = 0.5f * static_cast<float>(w);
    for (int step = 0; step < count; ++step)
    {
        const int i = forward ? step : count - 1 - step;
        const int first = std::max(i - w, 0);
        const int last = std::min(i + w, count - 1);
        for (int k = first; k <= last; ++k)
        {
            const auto d = static_cast<float>(std::abs(k - i));
            // Up to half the width any larger neighbour wins; beyond it the neighbour must be
            // clearly larger, rising to 2.5 times at distance w. For w = 8, a distance of 6 needs
            // 1.75 times.
            const float tolerance = d <= half ? 1.0f : 1.0f + 3.0f * (d - half) / static_cast<float>(w);
            if (picked[static_cast<std::size_t>(k)] > tolerance * flux[static_cast<std::size_t>(i)])
            {
                picked[static_cast<std::size_t>(i)] = 0.0f;
                break;
            }
        }
    }
}

/** The frame of the steepest rise of the rectified signal around a fine frame, as an offset from it. */
int32_t SampleAccurateOffset(const float* const* channels, std::uint32_t numChannels, std::uint32_t numFrames,
                             int64_t n, std::uint32_t hop) noexcept
{
    float e[36];
    for (int s = 0; s < 36; ++s)
    {
        const int64_t frame = n * hop - 8 + s;
        float sum = 0.0f;
        if (frame >= 0 && frame < static_cast<int64_t>(numFrames))
            for (std::uint32_t c = 0; c < numChannels; ++c)
                sum += std::abs(channels[c][frame]);
        // The fourth root flattens loud passages, so a rise out of near silence weighs more than
        // an equal step at high level.
        e[s] = std::sqrt(std::sqrt(sum));
    }
    float sums[32];
    for (int k = 0; k < 32; ++k)
        sums[k] = e[k] + e[k + 1] + e[k + 2] + e[k + 3];
    int best = 0;
    float bestRise = -1000.0f;
    for (int k = 0; k <= 30; ++k)
    {
        // The shared terms cancel, leaving e[k + 4] - e[k]: the rise across four frames. The
        // strict comparison below keeps the earliest of equal rises.
        const float rise = sums[k + 1] - sums[k];
        if (rise > bestRise)
        {
            bestRise = rise;
            best = k;
        }
    }
    // The caller files the candidate under hop n - 1, and the added hop makes up for that. With
    // best = 8 the final position is n * hop - 2, two frames ahead of the start of the steepest
    // rise.
    return static_cast<int32_t>(hop) + best - 10;
}
} // namespace

std::uint32_t OnsetFrameSize(std::uint32_t sampleRate) noexcept
{
    // The smallest power of two that spans 4 ms, from 16 up. At 44100 Hz 176.4 frames are wanted,
    // which gives 256. The minimum of 16 also keeps the fine hop, a sixteenth of it, from becoming
    // 0.
    const float wanted = 0.004f * static_cast<float>(sampleRate);
    std::uint32_t size = 16;
    while (static_cast<float>(size) < wanted && size < (1u << 20))
        size *= 2;
    return size;
}

void ComputeSpectralFlux(const float* const* channels, std::uint32_t numChannels, std::uint32_t numFrames,
                         std::uint32_t frameSize, std::uint32_t hop, std::vector<float>& out)
{
    const std::uint32_t count = hop > 0 ? numFrames / hop : 0;
    // Very short input yields four zeros, so callers get a non-empty array without peaks.
    if (count <= 3)
    {
        out.assign(4, 0.0f);
        return;
    }
    std::vector<float> window(frameSize);
    MakeHannWindow(window.data(), static_cast<int>(frameSize), kMeanNormalisation, 1.0f);
    std::unique_ptr<FftWorkBuffers> fft = MakeRealFft(Log2Of(frameSize));
    const std::uint32_t bins = frameSize / 2 + 1;
    std::vector<float> magnitudes(std::size_t{count} * bins);
    std::vector<float> input(frameSize);
    // Room for frameSize / 2 + 1 pairs of real and imaginary parts: 258 floats for a frame of 256.
    std::vector<float> spectrum(frameSize + 2);
    for (std::uint32_t v = 0; v < count; ++v)
    {
        // The frame is centred on the hop, so it starts before frame 0 at the beginning; MixedAt
        // fills such places with 0.
        const int64_t first = int64_t{v} * hop - frameSize / 2;
        for (std::uint32_t i = 0; i < frameSize; ++i)
            input[i] = window[i] * MixedAt(channels, numChannels, numFrames, first + i);
        fft->Forward(input.data(), spectrum.data());
        float* row = magnitudes.data() + std::size_t{v} * bins;
        for (std::uint32_t k = 0; k < bins; ++k)
        {
            const float re = spectrum[2 * k];
            const float im = spectrum[2 * k + 1];
            row[k] = std::sqrt(std::sqrt(re * re + im * im));
        }
    }
    out.assign(count, 0.0f);
    std::vector<float> ahead(bins);
    std::vector<float> behind(bins);
    const float scale = 1.0f / static_cast<float>(bins);
    for (std::uint32_t v = 0; v < count; ++v)
    {
        std::fill(ahead.begin(), ahead.end(), 0.0f);
        std::fill(behind.begin(), behind.end(), 0.0f);
        for (int m = 0; m < kFluxSpan; ++m)
        {
            // Compares hops v to v + 7 with v - 1 to v - 8. Both are clamped, so the end rows
            // count repeatedly: at v = 2 the earlier rows are 1 once and 0 seven times.
            const std::uint32_t later = std::min<std::uint32_t>(v + static_cast<std::uint32_t>(m), count - 1);
            const std::uint32_t earlier = static_cast<std::uint32_t>(std::max<int64_t>(int64_t{v} - m - 1, 0));
            const float* laterRow = magnitudes.data() + std::size_t{later} * bins;
            const float* earlierRow = magnitudes.data() + std::size_t{earlier} * bins;
            for (std::uint32_t k = 0; k < bins; ++k)
            {
                ahead[k] += laterRow[k];
                behind[k] += earlierRow[k];
            }
        }
        float sum = 0.0f;
        // Bins that lose strength add nothing, so a decaying sound does not cancel a new one in
        // other bins.
        for (std::uint32_t k = 0; k < bins; ++k)
            sum += std::max(0.0f, ahead[k] - behind[k]);
        out[v] = scale * sum;
    }
}

void DetectOnsets(std::uint32_t sampleRate, std::uint32_t numChannels, std::uint32_t numFrames,
                  const float* const* channels, std::vector<Onset>& out, float onsetSpacing)
{
    out.clear();
    const std::uint32_t N = OnsetFrameSize(sampleRate);
    const std::uint32_t coarseHop = N / 4;
    const std::uint32_t fineHop = N / 16;
    std::vector<float> coarse;
    std::vector<float> fine;
    ComputeSpectralFlux(channels, numChannels, numFrames, N, coarseHop, coarse);
    // A quarter of the frame size blurs time less, so the fine flux places the peaks that the
    // coarse flux finds.
    ComputeSpectralFlux(channels, numChannels, numFrames, coarseHop, fineHop, fine);

    std::vector<float> energy;
    const std::uint32_t energyCount = numFrames / fineHop;
    if (energyCount <= 3)
        energy.assign(4, 0.0f);
    else
    {
        energy.assign(energyCount, 0.0f);
        std::vector<float> window(2 * fineHop);
        MakeHannWindow(window.data(), static_cast<int>(window.size()), kMeanNormalisation, 1.0f);
        for (std::uint32_t i = 0; i < energyCount; ++i)
        {
            // The window spans two hops and is centred on hop i, which keeps energy[i] aligned
            // with fine[i].
            const int64_t first = int64_t{i} * fineHop - fineHop;
            float sum = 0.0f;
            for (std::uint32_t j = 0; j < window.size(); ++j)
            {
                const float q = window[j] * MixedAt(channels, numChannels, numFrames, first + j);
                sum += q * q;
            }
            energy[i] = std::sqrt(std::sqrt(sum));
        }
    }

    const float spacing = static_cast<float>(sampleRate) * 0.001f * onsetSpacing;
    std::vector<Candidate> results;
    std::vector<float> forwardPeaks;
    std::vector<float> backwardPeaks;
    const auto fineCount = static_cast<int64_t>(fine.size());
    for (int pass = 0; pass < kPasses; ++pass)
    {
        // Later passes demand dominance over a wider neighbourhood and score from a higher base.
        // At 44100 Hz with a spacing of 50, w grows from 17 to 43 coarse hops.
        const float lo = 0.25f * static_cast<float>(pass);
        const float widthFactor = 0.5f + 0.25f * static_cast<float>(pass);
        const int w = static_cast<int>(widthFactor * spacing / static_cast<float>(coarseHop) + 0.5f);
        PickPeaks(coarse, w, true, forwardPeaks);
        PickPeaks(coarse, w, false, backwardPeaks);

        std::vector<Candidate> candidates(fine.size());
        for (std::size_t g = 0; g < coarse.size(); ++g)
        {
            // Surviving either direction is enough.
            const float a = std::max(forwardPeaks[g], backwardPeaks[g]);
            if (!(a > kPeakFloor))
                continue;
            const int64_t centre = 4 * static_cast<int64_t>(g);
            int64_t o = centre;
            float best = -1000000.0f;
            for (int64_t j = std::max<int64_t>(centre, 32) - 32; j < std::min(centre + 32, fineCount); ++j)
            {
                // Leans towards earlier hops: one 32 ahead of the centre is weighted 1.16, one 31
                // after it 0.845.
                const float weighted = (1.0f + 0.005f * static_cast<float>(centre - j)) * fine[static_cast<std::size_t>(j)];
                if (weighted > best)
                {
                    best = weighted;
                    o = j;
                }
            }
            const auto energyCountSigned = static_cast<int64_t>(energy.size());
            // Level well ahead of the peak, from 80 to 64 hops before it. It is compared with the
            // level 16 to 32 hops after; near the sample's end that range is empty and the peak
            // stays unconfirmed, keeping its flux hop and offset 0.
            const float t = MeanOf(energy, std::max<int64_t>(o, 80) - 80, std::max<int64_t>(o, 64) - 64);
            const int64_t afterFirst = std::min(o + 16, energyCountSigned);
            const int64_t afterLast = std::min(o + 32, energyCountSigned - 1);
            const bool confirmed = afterFirst <= afterLast && MeanOf(energy, afterFirst, afterLast) > kConfirmRatio * t;
            int64_t n = o;
            int32_t offset = 0;
            if (confirmed)
            {
                const float u = MeanOf(energy, afterFirst, afterLast);
                // One tenth of the way from the level before to the level after: 0.2 and 0.7 give
                // 0.25. The walk back from the peak stops at the nearest hop below this, and o
                // becomes the hop following it.
                const float level = 0.9f * t + 0.1f * u;
                const int64_t floor64 = std::max<int64_t>(o, 64) - 64;
                for (int64_t i = std::min(o + 1, energyCountSigned); i >= floor64 + 1; --i)
                    if (level > energy[static_cast<std::size_t>(i - 1)])
                    {
                        o = i;
                        break;
                    }
                n = o;
                const int64_t floor64After = std::max<int64_t>(o, 64) - 64;
                for (int64_t i = std::max<int64_t>(o, 32) - 32; i < std::min(o, energyCountSigned); ++i)
                {
                    // If one of the 32 hops ahead of o is already louder than u, n moves back from
                    // there to the nearest hop below the halfway level, 0.45 in the same example.
                    // Otherwise n stays at o.
                    if (energy[static_cast<std::size_t>(i)] > u)
                    {
                        if (i >= floor64After)
                        {
                            const float middle = (u + t) / 2.0f;
                            for (int64_t j = i; j >= floor64After; --j)
                                if (energy[static_cast<std::size_t>(j)] < middle)
                                {
                                    n = j;
                                    break;
                                }
                        }
                        break;
                    }
                }
                offset = SampleAccurateOffset(channels, numChannels, numFrames, n, fineHop);
            }
            const int64_t c = std::max<int64_t>(n - 1, 0);
            // Several coarse peaks can land on one fine hop; the strongest keeps the slot.
            if (c < fineCount && a > candidates[static_cast<std::size_t>(c)].value)
                candidates[static_cast<std::size_t>(c)] = {a, offset};
        }

        if (results.size() < candidates.size())
            results.resize(candidates.size());
        if (results.empty())
            continue;
        // Starting above 0 keeps the divisions by h valid in a pass without candidates.
        float h = 1e-6f;
        for (const Candidate& candidate : candidates)
            h = std::max(h, candidate.value);
        for (std::size_t j = 0; j < candidates.size(); ++j)
        {
            const float value = candidates[j].value;
            if (!(value > 0.0f))
                continue;
            // Maps the value into this pass's quarter of the scale; the equality test avoids
            // dividing by 0. With h = 0.1001 and value = 0.0501, the third pass gives 0.5 + 0.25 *
            // 0.5 = 0.625.
            const float score = h == 1e-4f ? lo : lo + 0.25f * (value - 1e-4f) / (h - 1e-4f);
            if (score > results[j].value)
                results[j] = {value / h, candidates[j].offset};
        }
    }

    float largest = 1e-4f;
    for (const Candidate& result : results)
        largest = std::max(largest, result.value);
    for (std::size_t j = 0; j < results.size(); ++j)
    {
        if (!(results[j].value > 0.0f))
            continue;
        int64_t position = static_cast<int64_t>(j) * fineHop + results[j].offset;
        // The offset can be negative: with a fine hop of 1 it goes down to -9, which for j = 0
        // lies before the sample and becomes frame 0.
        if (position < 0 || position >= static_cast<int64_t>(numFrames))
            position = 0;
        out.push_back({static_cast<std::uint32_t>(position), results[j].value / largest});
    }
}
} // namespace vyr::Scoopex
