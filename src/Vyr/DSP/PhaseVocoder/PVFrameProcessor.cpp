/*
 * Rebuilds audio frames with new phases for pitch shifting by a ratio. ProcessFrame windows the
 * input, transforms it, has Analyse replace the phases and transforms back; where no transform
 * applies, it only windows. Analyse keeps magnitudes, phases and accumulated synthesis phases from
 * frame to frame, so frames must arrive in order, hop samples apart. Accurate mode spreads phases
 * outward from strong bins through a max-heap, while the pending flags mark the strong bins still
 * without one. Prepare assigns the memory, and Configure must follow it before the first frame, as
 * it sets the lengths and fills the windows.
 */
#include "Vyr/DSP/PhaseVocoder/PVFrameProcessor.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vyr::dsp
{
namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kInverseTwoPi = 0.15915494f;
constexpr float kPi = 3.1415927f;

/** The principal value of a phase difference. */
float Wrap(float x) noexcept
{
    // Takes off the nearest whole number of turns: 4.0 gives floor(0.637 + 0.5) = 1 turn, leaving
    // 4.0 - 6.283 = -2.283.
    return x - kTwoPi * std::floor(x * kInverseTwoPi + 0.5f);
}

std::uint32_t FftSizeFor(std::size_t frame) noexcept
{
    std::uint32_t size = 1;
    while (size < frame)
        size <<= 1;
    return size;
}

std::uint32_t OrderOf(std::uint32_t size) noexcept
{
    std::uint32_t order = 0;
    while ((1u << order) < size)
        ++order;
    return order;
}

double Hann(double x) noexcept
{
    return 0.5 - 0.5 * std::cos(6.283185307179586 * x);
}
} // namespace

void PVFrameProcessor::LoadPlans()
{
    for (std::uint32_t order = 1; order <= kMaxOrder; ++order)
        plans[order] = GetRealFftPlan(order);
}

std::size_t PVFrameProcessor::FloatsFor(std::size_t channels, std::size_t maxFrame, bool bypassed) noexcept
{
    channels = std::min(channels, kMaxChannels);
    const std::size_t f = FftSizeFor(maxFrame);
    const std::size_t bins = f / 2 + 1;
    // These sums mirror the Take calls in Prepare; a buffer added there must be counted here, or
    // the total comes out too small.
    std::size_t floats = 2 * FloatCarver::Rounded(maxFrame) + channels * FloatCarver::Rounded(maxFrame);
    if (!bypassed)
        floats += FloatCarver::Rounded(f + 2) +
                  channels * (FloatCarver::Rounded(f) + FloatCarver::Rounded(f + 2) +
                              5 * FloatCarver::Rounded(bins)) +
                  FloatCarver::FloatsOf<std::uint8_t>(bins) + FloatCarver::FloatsOf<HeapEntry>(2 * bins);
    return floats;
}

void PVFrameProcessor::Prepare(std::size_t channels, std::size_t maxFrame, FloatCarver& carver) noexcept
{
    channelCount = std::min(channels, kMaxChannels);
    maxFrameLength = maxFrame;
    const std::uint32_t f = FftSizeFor(maxFrame);
    const std::size_t bins = f / 2 + 1;
    window = carver.Take(maxFrame);
    synthesisWindow = carver.Take(maxFrame);
    VecZero(maxFrame, window);
    VecZero(maxFrame, synthesisWindow);
    outputStride = FloatCarver::Rounded(maxFrame);
    output = carver.Take(channelCount * outputStride);
    VecZero(channelCount * outputStride, output);
    outputRows = {};
    for (std::size_t c = 0; c < channelCount; ++c)
        outputRows[c] = output + c * outputStride;
    heapSize = 0;
    heapCapacity = 0;
    pendingCount = 0;
    if (!bypass)
    {
        weights = carver.Take(f + 2);
        transformStride = FloatCarver::Rounded(f);
        transform = carver.Take(channelCount * transformStride);
        spectrumStride = FloatCarver::Rounded(f + 2);
        spectrum = carver.Take(channelCount * spectrumStride);
        binStride = FloatCarver::Rounded(bins);
        float** stores[] = {&previousMagnitude, &currentMagnitude, &previousPhase, &currentPhase,
                            &synthesisPhase};
        for (float** store : stores)
        {
            *store = carver.Take(channelCount * binStride);
            VecZero(channelCount * binStride, *store);
        }
        VecFill(f + 2, weights, 1.0f);
        pending = carver.TakeArray<std::uint8_t>(bins);
        // A bin enters the heap at most twice per channel, once as a candidate and once after its
        // phase is set, so 513 bins need 1026 entries.
        heapCapacity = 2 * bins;
        heap = carver.TakeArray<HeapEntry>(heapCapacity);
    }
    frameLength = 0;
    fftSize = 0;
    fftOrder = 0;
    windowedLength = 0;
    windowedHop = -1.0f;
}

void PVFrameProcessor::Configure(std::uint32_t length, std::uint32_t hopSize, PVPhaseMode phaseMode,
                                 float pitchRatio) noexcept
{
    // ProcessFrame splits the frame into two equal halves, so an odd length loses its last sample:
    // 1001 becomes 1000.
    length = static_cast<std::uint32_t>(std::min<std::size_t>(length, maxFrameLength)) & ~1u;
    frameLength = length;
    hop = hopSize;
    mode = phaseMode;
    ratio = pitchRatio;
    fftSize = FftSizeFor(length);
    fftOrder = OrderOf(fftSize);
    const std::size_t n = length;
    // The windows only when what they depend on changed: a modulated pitch or window runs Configure once per
    // sub-block.
    if (n != windowedLength)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
            window[i] = static_cast<float>(0.5 - 0.5 * static_cast<double>(std::cos(angle)));
        }
        windowedLength = static_cast<std::uint32_t>(n);
        // The synthesis window is built from the analysis window and its length, so a new length
        // invalidates it even at the same hop; -1 matches no positive hop.
        windowedHop = -1.0f;
    }
    const float synthesisHop = static_cast<float>(hop) * ratio;
    if (synthesisHop != windowedHop && synthesisHop > 0.0f && n > 0)
    {
        FillSynthesisWindow(synthesisHop);
        windowedHop = synthesisHop;
    }
    if (!bypass)
    {
        const std::size_t half = fftSize / 2;
        for (std::size_t i = 0; i <= half; ++i)
        {
            float weight = 1.0f;
            if (ratio > 1.0f)
            {
                // x is where the bin lands after the shift, relative to the Nyquist frequency.
                // Three squarings turn x^2 into x^16, giving a steep low-pass: at ratio 2 with
                // 1024 points, bin 128 (x = 0.5) stays near 1, bin 256 (x = 1) gets 0.707 and bin
                // 512 (x = 2) about 0.004.
                const float x = static_cast<float>(i) * ratio / (static_cast<float>(fftSize) * 0.5f);
                double p = static_cast<double>(x) * static_cast<double>(x);
                p *= p;
                p *= p;
                p *= p;
                weight = static_cast<float>(1.0 / std::sqrt(1.0 + p));
            }
            weights[2 * i] = weight;
            weights[2 * i + 1] = weight;
        }
        std::memset(pending, 0, half + 1);
        pendingCount = 0;
    }
}

void PVFrameProcessor::FillSynthesisWindow(float synthesisHop) noexcept
{
    // s = w / sum over k of hann((i - k h) / N)^2, where hann^2(x) = 3/8 - cos(2 pi x) / 2 + cos(4 pi x) / 8
    // on [0, 1] and 0 outside. With 2 pi x = theta_i - phi_k, the cosines come from one phasor over i and the
    // angles of the few overlapping windows: no cosine per term.
    const std::size_t n = frameLength;
    const double length = static_cast<double>(n);
    const double h = static_cast<double>(synthesisHop);
    // Windows shifted by more than a frame length cannot overlap this one. A frame of 1024 at hop
    // 256 gives reach 4, hence 9 candidates; the squared windows sum to 1.5, so the synthesis
    // window peaks at 1 / 1.5 = 0.667.
    const auto reach = static_cast<std::int64_t>(std::ceil(length / h));
    constexpr std::int64_t kMaxReach = 64;
    if (reach > kMaxReach)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            double sum = 0.0;
            for (std::int64_t k = -reach; k <= reach; ++k)
            {
                const double x =
                    std::clamp((static_cast<double>(i) - static_cast<double>(k) * h) / length, 0.0, 1.0);
                const double value = Hann(x);
                sum += value * value;
            }
            synthesisWindow[i] = sum > 0.0 ? static_cast<float>(static_cast<double>(window[i]) / sum) : 0.0f;
        }
        return;
    }
    struct Overlap
    {
        double first, last, cosine, sine, cosine2, sine2;
    };
    std::array<Overlap, 2 * kMaxReach + 1> overlaps{};
    std::size_t count = 0;
    for (std::int64_t k = -reach; k <= reach; ++k)
    {
        const double phi = 6.283185307179586 * static_cast<double>(k) * h / length;
        const double start = static_cast<double>(k) * h;
        overlaps[count++] = {start,         start + length,      std::cos(phi),
                             std::sin(phi), std::cos(2.0 * phi), std::sin(2.0 * phi)};
    }
    const double step = 6.283185307179586 / length;
    const double stepCos = std::cos(step);
    const double stepSin = std::sin(step);
    double c = 1.0;
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double c2 = c * c - s * s;
        const double s2 = 2.0 * c * s;
        const auto at = static_cast<double>(i);
        double sum = 0.0;
        for (std::size_t k = 0; k < count; ++k)
        {
            const Overlap& o = overlaps[k];
            // The cosine form is periodic, so outside its own span a window would add a false
            // value instead of zero.
            if (at < o.first || at > o.last)
                continue;
            const double once = c * o.cosine + s * o.sine;
            const double twice = c2 * o.cosine2 + s2 * o.sine2;
            sum += 0.375 - 0.5 * once + 0.125 * twice;
        }
        // Where the overlapping windows all but vanish, as at i = 0 with a hop of a whole frame,
        // the quotient would be meaningless, hence zero.
        synthesisWindow[i] = sum > 1e-12 ? static_cast<float>(static_cast<double>(window[i]) / sum) : 0.0f;
        const double next = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = next;
    }
}

float PVFrameProcessor::DrawPhase() noexcept
{
    // Separate statements fix the order of the two draws, which would be unspecified inside one
    // expression. Together they form a 64-bit fraction: hi = 2147483648 with lo = 0 is 0.5, a
    // phase of about 0.
    const auto lo = static_cast<double>(random());
    const auto hi = static_cast<double>(random());
    const double u = (hi * 4294967296.0 + lo) / 18446744073709551616.0;
    return static_cast<float>(u * static_cast<double>(kTwoPi) - static_cast<double>(kPi));
}

void PVFrameProcessor::ProcessFrame(const float* const* input) noexcept
{
    const std::size_t n = frameLength;
    const std::size_t a = n / 2;
    const std::size_t f = fftSize;
    // Bypass, a frame under two samples or an order without a valid plan takes the windows-only
    // path, which leaves the phase history as it was.
    const bool transformed = !bypass && fftOrder <= kMaxOrder && plans[fftOrder].IsValid() && n >= 2;
    if (!transformed)
    {
        // Both windows, without the round trip through the zero-phase row.
        for (std::size_t c = 0; c < channelCount; ++c)
        {
            float* out = output + c * outputStride;
            VecMul(n, input[c], window, out);
            VecMulInPlace(n, synthesisWindow, out);
        }
    }
    else
    {
        for (std::size_t c = 0; c < channelCount; ++c)
        {
            float* t = transform + c * transformStride;
            // The frame's centre goes to index 0, so that phases are measured from it: the second
            // half leads, the first half ends the row and zeros fill the gap. With n = 1000 and f
            // = 1024, the 24 zeros sit at 500 to 523.
            VecMul(a, input[c] + a, window + a, t);
            VecZero(f - 2 * a, t + a);
            VecMul(a, input[c], window, t + f - a);
        }
        const RealFftPlan& plan = plans[fftOrder];
        for (std::size_t c = 0; c < channelCount; ++c)
            plan.Forward(transform + c * transformStride, spectrum + c * spectrumStride);
        // Runs once the spectra of all channels are ready, because the Accurate threshold is
        // shared between them.
        Analyse();
        for (std::size_t c = 0; c < channelCount; ++c)
            plan.InverseDestroyingInput(spectrum + c * spectrumStride, transform + c * transformStride);
        for (std::size_t c = 0; c < channelCount; ++c)
        {
            const float* t = transform + c * transformStride;
            float* out = output + c * outputStride;
            VecMul(a, t, synthesisWindow + a, out + a);
            VecMul(a, t + f - a, synthesisWindow, out);
        }
    }
    if (gain != 1.0f)
        for (std::size_t c = 0; c < channelCount; ++c)
            VecScaleInPlace(n, output + c * outputStride, gain);
}

void PVFrameProcessor::Analyse() noexcept
{
    const std::size_t bins = fftSize / 2 + 1;
    // With no frame before it there is no phase advance to measure, so the first frame only seeds
    // the history, and its spectrum goes back unchanged and unweighted.
    if (firstFrame)
    {
        firstFrame = false;
        for (std::size_t c = 0; c < channelCount; ++c)
        {
            const float* s = spectrum + c * spectrumStride;
            for (std::size_t k = 0; k < bins; ++k)
            {
                previousMagnitude[c * binStride + k] = std::hypot(s[2 * k], s[2 * k + 1]);
                const float phase = std::atan2(s[2 * k + 1], s[2 * k]);
                previousPhase[c * binStride + k] = phase;
                synthesisPhase[c * binStride + k] = phase;
            }
        }
        return;
    }
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        const float* s = spectrum + c * spectrumStride;
        for (std::size_t k = 0; k < bins; ++k)
        {
            currentMagnitude[c * binStride + k] = std::hypot(s[2 * k], s[2 * k + 1]);
            currentPhase[c * binStride + k] = std::atan2(s[2 * k + 1], s[2 * k]);
        }
    }
    // The modes write only synthesisPhase. The measured rows are stored whatever the mode, so a
    // switch between frames still finds the frame before.
    switch (mode)
    {
    case PVPhaseMode::Classic:
        for (std::size_t c = 0; c < channelCount; ++c)
            for (std::uint32_t k = 0; k < bins; ++k)
                AdvanceClassic(c, k);
        break;
    case PVPhaseMode::Random:
        for (std::size_t c = 0; c < channelCount; ++c)
            for (std::size_t k = 0; k < bins; ++k)
                synthesisPhase[c * binStride + k] = DrawPhase();
        break;
    case PVPhaseMode::Accurate:
        UpdateAccurate();
        break;
    }
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        float* s = spectrum + c * spectrumStride;
        // This row still holds the last frame's values, since the swap comes after it is used: the
        // output's magnitudes trail its phases by one frame.
        const float* magnitude = previousMagnitude + c * binStride;
        const float* phase = synthesisPhase + c * binStride;
        for (std::size_t k = 0; k < bins; ++k)
        {
            s[2 * k] = magnitude[k] * std::cos(phase[k]);
            s[2 * k + 1] = magnitude[k] * std::sin(phase[k]);
        }
        if (ratio > 1.0f)
            VecMulInPlace(fftSize + 2, weights, s);
    }
    // The frame just analysed becomes the one before: the current rows are overwritten by the next frame.
    std::swap(previousMagnitude, currentMagnitude);
    std::swap(previousPhase, currentPhase);
}

// Derives the bin's true frequency from how far its phase moved beyond the expected omega * h,
// then advances the synthesis phase by it over the synthesis hop. With 1024 points and hop 256, a
// sine at bin position 10.25 turns 2.5625 times per hop where bin 10 expects 2.5; the wrapped
// excess of 0.0625 turns recovers 10.25. The hop must be above zero, as it divides the deviation.
void PVFrameProcessor::AdvanceClassic(std::size_t c, std::uint32_t k) noexcept
{
    const std::size_t at = c * binStride + k;
    const float omega = static_cast<float>(k) * kTwoPi / static_cast<float>(fftSize);
    const auto h = static_cast<float>(hop);
    const float d = currentPhase[at] - (previousPhase[at] + omega * h);
    const float frequency = Wrap(d) * (1.0f / h) + omega;
    synthesisPhase[at] = static_cast<float>(static_cast<double>(synthesisPhase[at]) +
                                            static_cast<double>(frequency) * static_cast<double>(ratio * h));
}

// The flag must be set on entry: pendingCount has to equal the number of set flags, since it ends
// the loop in UpdateAccurate.
void PVFrameProcessor::Unmark(std::uint32_t k) noexcept
{
    pending[k] = 0;
    --pendingCount;
}

void PVFrameProcessor::UpdateAccurate() noexcept
{
    const std::uint32_t bins = fftSize / 2 + 1;
    float largest = 0.0f;
    for (std::size_t c = 0; c < channelCount; ++c)
        for (std::size_t k = 0; k < bins; ++k)
            largest = std::max(
                {largest, previousMagnitude[c * binStride + k], currentMagnitude[c * binStride + k]});
    const double threshold = static_cast<double>(largest) * static_cast<double>(magnitudeThreshold);
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        heapSize = 0;
        const float* previous = previousMagnitude + c * binStride;
        const float* current = currentMagnitude + c * binStride;
        const float* phase = currentPhase + c * binStride;
        float* synthesis = synthesisPhase + c * binStride;
        for (std::uint32_t k = 0; k < bins; ++k)
        {
            // Equality counts as weak, so in total silence (threshold 0, magnitudes 0) all bins
            // draw random phases and the heap stays empty.
            if (threshold >= static_cast<double>(previous[k]))
                synthesis[k] = DrawPhase();
            else
            {
                pending[k] = 1;
                ++pendingCount;
                Push({previous[k], k, 0});
            }
        }
        while (pendingCount != 0 && heapSize != 0)
        {
            // The loudest entry comes first. Let bins 3, 4 and 5 be the only strong ones, with
            // magnitudes 1, 5 and 2 in both frames: bin 4 advances by its own frequency and
            // returns as a spreading entry, which sets bins 5 and 3. The loop then stops, and the
            // entries still queued are discarded when heapSize is next reset.
            const HeapEntry top = Pop();
            const std::uint32_t k = top.bin;
            if (top.neighbours == 0)
            {
                if (pending[k] != 0)
                {
                    AdvanceClassic(c, k);
                    Unmark(k);
                    Push({current[k], k, 1});
                }
                continue;
            }
            if (k + 1 < bins && pending[k + 1] != 0)
            {
                // Keeps the measured phase step between adjacent bins, scaled by the ratio. From
                // 3.0 to -3.0 the raw step is -6.0, wrapped to 0.283; at ratio 2 the neighbour
                // ends 0.566 ahead.
                synthesis[k + 1] = synthesis[k] + ratio * Wrap(phase[k + 1] - phase[k]);
                Unmark(k + 1);
                Push({current[k + 1], k + 1, 1});
            }
            if (k > 0 && pending[k - 1] != 0)
            {
                synthesis[k - 1] = synthesis[k] - ratio * Wrap(phase[k] - phase[k - 1]);
                Unmark(k - 1);
                Push({current[k - 1], k - 1, 1});
            }
        }
        if (pendingCount != 0)
        {
            // The channels share the flags, so one left set would pass for a strong bin in the
            // next channel.
            std::memset(pending, 0, bins);
            pendingCount = 0;
        }
    }
}

void PVFrameProcessor::Push(HeapEntry entry) noexcept
{
    if (heapSize >= heapCapacity)
        return;
    std::size_t i = heapSize++;
    while (i > 0)
    {
        const std::size_t parent = (i - 1) / 2;
        if (!(heap[parent].magnitude < entry.magnitude))
            break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = entry;
}

// The heap must not be empty. The last leaf has to fill the gap at the root and is usually small,
// so the hole first sinks to the bottom without comparing against it, and the leaf then climbs as
// far as it must.
PVFrameProcessor::HeapEntry PVFrameProcessor::Pop() noexcept
{
    const HeapEntry top = heap[0];
    --heapSize;
    if (heapSize == 0)
        return top;
    const HeapEntry last = heap[heapSize];
    // The hole descends to a leaf, the larger child moving up (the left one on a tie).
    std::size_t hole = 0;
    std::size_t child = 1;
    while (child + 1 < heapSize)
    {
        child += heap[child].magnitude < heap[child + 1].magnitude ? 1 : 0;
        heap[hole] = heap[child];
        hole = child;
        child = 2 * hole + 1;
    }
    // A left child may have no sibling: popping 9 from 9, 7, 8 moves 7 to the root here, then the
    // 8 climbs past it to give 8, 7.
    if (child < heapSize)
    {
        heap[hole] = heap[child];
        hole = child;
    }
    while (hole > 0)
    {
        const std::size_t parent = (hole - 1) / 2;
        if (!(heap[parent].magnitude < last.magnitude))
            break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = last;
    return top;
}
} // namespace vyr::dsp
