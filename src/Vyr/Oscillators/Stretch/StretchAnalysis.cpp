/*
 * Measures a sample once and stores a period, a periodicity class and a level per analysis frame,
 * plus a list of onset strengths. SampleInfo::Analyse derives window, hop and lag range from the
 * rate, gathers up to two planar channels and runs AnalysePeriods, ComputeOnsetFlux and PickOnsets
 * in that order, all writing into the same SampleInfo. PickOnsets depends on the onsetHop and
 * onsetFlux left by the flux pass. FindTransient then searches the finished strengths for an onset
 * in a range of samples.
 */
#include "Vyr/Oscillators/Stretch/StretchAnalysis.h"

#include "Vyr/DSP/Fft/RealFft.h"
#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vyr::dIZadez
{
namespace
{
/** Periodicity classes, which pick the cross-fade shape of repeated grains. */
constexpr std::uint32_t kClassCount = 4;
/** The default window, which the analysis treats by material. */
constexpr float kDefaultWindow = 37.1f;
constexpr std::uint32_t kSoloDefaultMs = 25;
constexpr std::uint32_t kDefaultMs = 55;
/** Smoothing time of the autocorrelation across frames. */
constexpr float kSmoothingSeconds = 0.01f;
/** Onset frames last at least this long. */
constexpr float kOnsetFrameSeconds = 0.004f;
// Reach on either side of an onset frame within which a stronger one suppresses it.
constexpr float kOnsetHalfWidthSeconds = 0.09f;
/** Largest period change per second of frames, in samples. */
constexpr float kSlewPerSecond = 15000.0f;
/** Onset strengths of samples too short for a flux. */
constexpr std::size_t kShortOnsetCount = 4;

// Counts up to the first order with 2^order >= power, so 128 gives 7. Callers pass powers of two,
// for which the result is exact.
std::uint32_t Log2(std::uint32_t power) noexcept
{
    std::uint32_t order = 0;
    while ((1u << order) < power)
        ++order;
    return order;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t RoundAway(double value) noexcept
{
    return static_cast<std::int64_t>(std::round(value));
}

// NaN, the only value unequal to itself, is returned unchanged, because clamp needs values that
// can be ordered.
float ClampParameter(float value, float low, float high) noexcept
{
    return value != value ? value : std::clamp(value, low, high);
}
} // namespace

SampleInfo::SampleInfo(std::uint32_t blockSize, const SampleDescription& source,
                       const EngineParameters& given)
    : description(source), parameters(given)
{
    parameters.window = ClampParameter(parameters.window, 10.0f, 100.0f);
    parameters.sensitivity = ClampParameter(parameters.sensitivity, 0.1f, 10.0f);
    const std::uint32_t channels = description.channels;
    scratch.assign(static_cast<std::size_t>(channels) * blockSize, 0.0f);
    scratchChannels.resize(channels);
    // These pointers lead into scratch, one block apart, so scratch must not be resized after
    // this.
    for (std::uint32_t c = 0; c < channels; ++c)
        scratchChannels[c] = scratch.data() + static_cast<std::size_t>(c) * blockSize;
}

// Sizes and zeroes the result tables without analysing anything. onsetFlux, hop and windowLength
// are left alone.
void SampleInfo::Allocate(std::uint32_t count, std::uint32_t onsetCount)
{
    frameCount = count;
    periods.assign(count, 0);
    classes.assign(count, 0);
    levels.assign(count, 0.0f);
    onsetStrengths.assign(onsetCount, 0.0f);
}

// An exact match with the default selects 25 ms for solo and 55 ms otherwise. For any other
// setting solo has no influence here and the window is 1.5 times as long, cut to whole
// milliseconds: 40 gives 60.
std::uint32_t AnalysisWindowMilliseconds(const EngineParameters& parameters) noexcept
{
    if (parameters.window != kDefaultWindow)
        return static_cast<std::uint32_t>(std::trunc(1.5f * parameters.window));
    return parameters.solo ? kSoloDefaultMs : kDefaultMs;
}

bool SampleInfo::Analyse(float sr)
{
    if (!(sr > 0.0f) || !std::isfinite(sr))
        return false;
    transientsOn = !parameters.solo;
    const double ms = AnalysisWindowMilliseconds(parameters);
    const std::int64_t w = RoundAway(ms * 0.001 * static_cast<double>(sr));
    if (w <= 0 || w > INT32_MAX)
        return false;
    windowLength = static_cast<std::uint32_t>(w);
    // At 48000 Hz the 55 ms default gives a window of 2640, a hop of 440 and lags from 660 to
    // 1320. Solo gives 1200, 200 and 60 to 600, a wider range in proportion.
    hop = windowLength / 6;
    const std::uint32_t minLag = parameters.solo ? windowLength / 20 : windowLength / 4;
    const std::uint32_t maxLag = windowLength / 2;
    // Zero hops, lags or periods would stall the players' scheduling: such a rate gets no analysis.
    if (hop == 0 || minLag == 0 || maxLag <= minLag)
        return false;

    const std::uint32_t frames = description.frames;
    // Signed arithmetic, because a sample shorter than the window makes the difference negative.
    // With window 2640 and hop 440, 48000 frames give 103; quotients below 3 give two frames.
    const std::int64_t quotient =
        (static_cast<std::int64_t>(frames) - static_cast<std::int64_t>(windowLength)) /
        static_cast<std::int64_t>(hop);
    frameCount = quotient < 3 ? 2u : static_cast<std::uint32_t>(quotient);
    periods.assign(frameCount, 0);
    classes.assign(frameCount, 0);
    levels.assign(frameCount, 0.0f);

    // Only the first two channels are analysed (summed, not averaged).
    const std::uint32_t used = std::min<std::uint32_t>(description.channels, 2);
    std::vector<std::vector<float>> planar;
    std::vector<const float*> pointers;
    if (description.planarFloat != nullptr)
    {
        for (std::uint32_t c = 0; c < used; ++c)
            pointers.push_back(description.planarFloat[c]);
    }
    else if (description.interleavedFloat != nullptr || description.interleaved16 != nullptr)
    {
        // All channel vectors are created before their data pointers are taken, so the pointers
        // stay valid. Planar float input is used directly, without a copy.
        planar.assign(used, std::vector<float>(frames));
        const std::size_t stride = description.channels;
        for (std::uint32_t c = 0; c < used; ++c)
        {
            float* into = planar[c].data();
            if (description.interleavedFloat != nullptr)
                for (std::uint32_t f = 0; f < frames; ++f)
                    into[f] = description.interleavedFloat[f * stride + c];
            else
                for (std::uint32_t f = 0; f < frames; ++f)
                    into[f] =
                        static_cast<float>(description.interleaved16[f * stride + c]) * (1.0f / 32768.0f);
            pointers.push_back(into);
        }
    }
    if (pointers.empty() || frames == 0)
        return true;

    // Relies on hop, frameCount and the result tables having been set above.
    AnalysePeriods(*this, pointers.data(), used, frames, sr, minLag, maxLag);
    // Samples of three onset frames or fewer keep four zero strengths and no end marker.
    if (ComputeOnsetFlux(*this, pointers.data(), used, frames, sr))
        PickOnsets(*this, parameters.sensitivity, kOnsetHalfWidthSeconds, sr);
    return true;
}

// Computes all lags at once by transforming the frame, replacing each bin by its power and
// transforming back. The result is circular, so the frame needs enough trailing zeros for the lags
// of interest. spectrum must hold size + 2 floats. If padded is the frame itself, the caller has
// already filled all size entries.
void Autocorrelate(FftWorkBuffers& fft, const float* frame, std::uint32_t n, float* padded, float* spectrum,
                   float* r)
{
    const std::uint32_t size = fft.GetSize();
    if (padded != frame)
    {
        std::copy(frame, frame + std::min(n, size), padded);
        std::fill(padded + std::min(n, size), padded + size, 0.0f);
    }
    fft.Forward(padded, spectrum);
    for (std::uint32_t k = 0; k <= size / 2; ++k)
    {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        spectrum[2 * k] = re * re + im * im;
        spectrum[2 * k + 1] = 0.0f;
    }
    fft.Inverse(spectrum, r);
}

// Finds one period per frame as the lag of the strongest autocorrelation. A version smoothed over
// time picks the rough lag, the frame's own values refine it, and a last pass over the finished
// list limits how fast periods may change.
void AnalysePeriods(SampleInfo& info, const float* const* channels, std::uint32_t usedChannels,
                    std::uint32_t frames, float sr, std::uint32_t minLag, std::uint32_t maxLag)
{
    const std::uint32_t n = 4 * maxLag;
    // At least half as many zeros as samples follow the frame. For maxLag 1320, n is 5280 and the
    // size becomes 8192, which leaves 2912 zeros, so lags up to maxLag do not wrap round.
    std::uint32_t fftSize = 128;
    while (static_cast<float>(fftSize) < 1.5f * static_cast<float>(n))
        fftSize *= 2;
    std::unique_ptr<FftWorkBuffers> fft = MakeRealFft(Log2(fftSize));
    std::vector<float> buffer(fftSize, 0.0f);
    std::vector<float> spectrum(fftSize + 2, 0.0f);
    std::vector<float> r(fftSize, 0.0f);
    const std::uint32_t half = fftSize / 2;
    std::vector<float> smoothed(half + 1, 0.0f);
    const float a = OnePoleCoefficient(kSmoothingSeconds, sr / static_cast<float>(info.hop));
    const bool second = usedChannels >= 2 && maxLag > 0;

    for (std::uint32_t i = 0; i < info.frameCount; ++i)
    {
        // The segment of 4 * maxLag samples is centred on i * hop, so the first frames begin
        // before the sample; positions outside it count as zero.
        const std::int64_t s =
            static_cast<std::int64_t>(i) * info.hop - 2 * static_cast<std::int64_t>(maxLag);
        if (s >= static_cast<std::int64_t>(frames))
            break;
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        double energy = 0.0;
        for (std::uint32_t k = 0; k < n; ++k)
        {
            const std::int64_t at = s + k;
            if (at < 0 || at >= static_cast<std::int64_t>(frames))
                continue;
            float value = channels[0][at];
            if (second)
                value += channels[1][at];
            buffer[k] = value;
            energy += static_cast<double>(value) * value;
        }
        const auto e = static_cast<float>(energy);
        info.levels[i] = n > 0 ? std::sqrt(e / static_cast<float>(n)) : 0.0f;

        Autocorrelate(*fft, buffer.data(), fftSize, buffer.data(), spectrum.data(), r.data());
        for (std::uint32_t k = 0; k <= half; ++k)
            smoothed[k] += (r[k] - smoothed[k]) * a;

        const int lo = static_cast<int>(minLag);
        const int hi = static_cast<int>(maxLag);
        int lag = IndexOfMaximum(smoothed.data(), lo, hi);
        // Guards against dropping to half the previous period. With lag 200 and a previous period
        // of 390, lags around 400 are compared; since 390 > 300, the longer lag wins if its
        // strength exceeds two thirds of the shorter one's. The previous period is still the
        // unlimited one here.
        if (i > 0 && 2 * lag + 1 <= hi)
        {
            const int lag2 = IndexOfMaximum(smoothed.data(), 2 * lag - 1, 2 * lag + 1);
            if (1.5f * smoothed[static_cast<std::size_t>(lag2)] > smoothed[static_cast<std::size_t>(lag)] &&
                info.periods[i - 1] > static_cast<std::uint32_t>((3 * lag) / 2))
                lag = lag2;
        }
        // The smoothed curve trails the signal, so the final lag comes from this frame's own
        // values within 20 percent: 400 searches 320 to 480, cut to the allowed range.
        const int refineLo = std::max(lo, static_cast<int>(RoundAway(0.8 * lag)));
        const int refineHi = std::min(hi, static_cast<int>(RoundAway(1.2 * lag)));
        lag = IndexOfMaximum(r.data(), refineLo, refineHi);
        info.periods[i] = static_cast<std::uint32_t>(lag);

        // Strength at the chosen lag relative to the frame's energy. Near silence the fixed 0.1
        // avoids dividing by almost zero and ends in class 0, as 0.1 * 4.4 rounds to 0. A ratio of
        // 0.5 gives 2.2 and class 2, while 0.9 rounds to 4 and is capped at 3.
        const float v = e > 1e-12f ? std::trunc(r[static_cast<std::size_t>(lag)]) / e : 0.1f;
        const float x = v * (static_cast<float>(kClassCount) + 0.4f);
        info.classes[i] =
            x > 0.0f ? std::min<std::uint32_t>(kClassCount - 1, static_cast<std::uint32_t>(RoundAway(x)))
                     : 0u;
    }

    if (info.frameCount >= 2)
    {
        // With hop 440 at 48000 Hz, j is 137.5. Each step starts from the already limited
        // neighbour, so a jump is spread over frames: 700, 1000, 1000, 1000 becomes 700, 837, 974,
        // 1000.
        const float j = static_cast<float>(info.hop) * kSlewPerSecond / sr;
        for (std::uint32_t i = 1; i < info.frameCount; ++i)
        {
            const auto p = static_cast<float>(info.periods[i - 1]);
            const auto c = static_cast<float>(info.periods[i]);
            if (p - j > c)
                info.periods[i] = static_cast<std::uint32_t>(std::trunc(p - j));
            else if (c > p + j)
                info.periods[i] = static_cast<std::uint32_t>(std::trunc(p + j));
        }
    }
}

bool ComputeOnsetFlux(SampleInfo& info, const float* const* channels, std::uint32_t usedChannels,
                      std::uint32_t frames, float sr)
{
    // Takes the first power of two, from 16 up, that covers 4 ms: at 48000 Hz that is 256 samples,
    // with a hop of 128 and 129 bins.
    std::uint32_t x = 16;
    while (static_cast<float>(x) < kOnsetFrameSeconds * sr)
        x *= 2;
    const std::uint32_t h = x / 2;
    const std::uint32_t bins = x / 2 + 1;
    info.onsetHop = h;
    const std::int64_t count = static_cast<std::int64_t>(frames) / h;
    if (count <= 3)
    {
        info.onsetStrengths.assign(kShortOnsetCount, 0.0f);
        info.onsetFlux.assign(kShortOnsetCount, 0.0f);
        return false;
    }
    const auto total = static_cast<std::size_t>(count);
    std::unique_ptr<FftWorkBuffers> fft = MakeRealFft(Log2(x));
    std::vector<float> window(x);
    MakeHannWindow(window.data(), static_cast<int>(x), 1, 1.0f);
    std::vector<float> frame(x);
    std::vector<float> spectrum(x + 2);
    std::vector<float> previous(bins, 0.0f);
    std::vector<float> current(bins, 0.0f);
    info.onsetFlux.assign(total, 0.0f);
    const bool second = usedChannels >= 2;
    for (std::size_t j = 0; j < total; ++j)
    {
        const std::size_t start = j * h;
        for (std::uint32_t k = 0; k < x; ++k)
        {
            const std::size_t at = start + k;
            float value = 0.0f;
            if (at < frames)
            {
                value = window[k] * channels[0][at];
                if (second)
                    value += window[k] * channels[1][at];
            }
            frame[k] = value;
        }
        fft->Forward(frame.data(), spectrum.data());
        for (std::uint32_t k = 0; k < bins; ++k)
        {
            const float re = spectrum[2 * k];
            const float im = spectrum[2 * k + 1];
            const float power = re * re + im * im;
            // The double root is the square root of the magnitude, which lessens the weight of
            // loud bins. Powers below FLT_MIN are taken as zero.
            current[k] = power < FLT_MIN ? 0.0f : std::sqrt(std::sqrt(power));
        }
        // The first frame has no predecessor, and the last one always runs past the sample end,
        // since frames < (total + 1) * h. Both keep a flux of zero.
        if (j >= 1 && j + 1 < total)
        {
            float sum = 0.0f;
            // Only bins that grow count, so decaying sound adds nothing. Dividing by bins keeps
            // the scale independent of the frame size.
            for (std::uint32_t k = 0; k < bins; ++k)
                sum += std::max(0.0f, current[k] - previous[k]);
            info.onsetFlux[j] = 10.0f / static_cast<float>(bins) * sum;
        }
        // Done for the first frame too, which gives the second one its reference.
        std::swap(previous, current);
    }
    return true;
}

void PickOnsets(SampleInfo& info, float sensitivity, float halfWidthSeconds, float sr)
{
    // Works on a copy, so onsetFlux keeps the full curve.
    std::vector<float> buffer = info.onsetFlux;
    const std::size_t n = buffer.size();
    if (n == 0)
        return;
    // Reach in onset frames, rounded: 0.09 s at 48000 Hz with a hop of 128 is 33.75, hence 34.
    const auto w = static_cast<std::int64_t>(
        std::trunc(halfWidthSeconds * sr / static_cast<float>(std::max(info.onsetHop, 1u)) + 0.5f));
    if (n >= 3)
        for (std::size_t j = 1; j + 1 < n; ++j)
        {
            const auto first =
                static_cast<std::size_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(j) - w));
            const std::size_t last =
                std::min<std::size_t>(j + static_cast<std::size_t>(std::max<std::int64_t>(w, 0)), n - 1);
            // Zeroing happens in place, so a suppressed value no longer suppresses later ones.
            // With a reach of 34 and values 3, 2 and 1 at 10, 40 and 70, the 2 falls to the 3, but
            // the 1 survives. Equal values do not suppress each other.
            for (std::size_t k = first; k <= last; ++k)
                if (buffer[k] > buffer[j])
                {
                    buffer[j] = 0.0f;
                    break;
                }
        }
    // Higher sensitivity lowers the bar: 1 requires more than 0.55, 10 more than 0.055.
    const float threshold = 0.55f / sensitivity;
    info.onsetStrengths.assign(n, 0.0f);
    for (std::size_t k = 0; k < n; ++k)
        info.onsetStrengths[k] = buffer[k] > threshold ? buffer[k] : 0.0f;
    // Marks the sample end as an onset. FindTransient reports index k at (k + 1) * onsetHop, so
    // with 375 strengths and a hop of 128 the marker lies at 48000.
    info.onsetStrengths[n - 1] = 100.0f;
}

// Returns the sample position of the strongest onset in the range, or -1. Only the strongest
// candidate is tested against the range, and of equal ones the earliest counts.
std::int64_t FindTransient(const SampleInfo& info, std::int64_t position, std::int64_t length) noexcept
{
    const std::int64_t count = static_cast<std::int64_t>(info.onsetStrengths.size());
    const std::int64_t h = info.onsetHop;
    if (count == 0 || h == 0 || position < 0)
        return -1;
    const std::int64_t first = position / h;
    // One frame more than the range covers is searched, but never past the list. A position beyond
    // the last strength leaves last below first and yields -1.
    const std::int64_t last = std::min(count - 1, (position + length - 1) / h + 1);
    if (last < first)
        return -1;
    std::int64_t best = first;
    for (std::int64_t k = first + 1; k <= last; ++k)
        if (info.onsetStrengths[static_cast<std::size_t>(k)] >
            info.onsetStrengths[static_cast<std::size_t>(best)])
            best = k;
    if (info.onsetStrengths[static_cast<std::size_t>(best)] == 0.0f)
        return -1;
    // Onset frames span two hops, so this is the middle of frame best. With h 128, position 1000
    // and length 500, frames 7 to 12 are searched: best 9 gives 1280, while best 12 gives 1664,
    // outside the range, and returns -1.
    const std::int64_t p = (best + 1) * h;
    return p >= position && p < position + length ? p : -1;
}
} // namespace vyr::dIZadez
