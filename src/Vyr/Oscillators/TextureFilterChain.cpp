#include "Vyr/Oscillators/TextureFilterChain.h"

#include "Vyr/Oscillators/TextureOscillator.h"

#include <immintrin.h>

namespace vyr
{
namespace
{
/** A pair of biquad sections, one for each channel of a stereo pair, in the two low lanes of SSE registers:
    each lane steps as BiquadState::Process steps its section (the same products and sums in the same order). */
struct BiquadPairStep
{
    BiquadPairStep(const BiquadState& first, const BiquadState& second) noexcept
        : b0(Lanes(first.coefficients.b0, second.coefficients.b0)),
          b1(Lanes(first.coefficients.b1, second.coefficients.b1)),
          b2(Lanes(first.coefficients.b2, second.coefficients.b2)),
          a1(Lanes(first.coefficients.a1, second.coefficients.a1)),
          a2(Lanes(first.coefficients.a2, second.coefficients.a2)), z1(_mm_set_ps(0.0f, 0.0f, second.s1, first.s1)),
          z2(_mm_set_ps(0.0f, 0.0f, second.s2, first.s2))
    {
    }
    static __m128 Lanes(double first, double second) noexcept
    {
        return _mm_set_ps(0.0f, 0.0f, static_cast<float>(second), static_cast<float>(first));
    }
    __m128 operator()(__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), z1);
        z1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(b1, x), z2), _mm_mul_ps(a1, y));
        z2 = _mm_sub_ps(_mm_mul_ps(b2, x), _mm_mul_ps(a2, y));
        return y;
    }
    void Store(BiquadState& first, BiquadState& second) const noexcept
    {
        first.s1 = _mm_cvtss_f32(z1);
        second.s1 = _mm_cvtss_f32(_mm_shuffle_ps(z1, z1, 0x01));
        first.s2 = _mm_cvtss_f32(z2);
        second.s2 = _mm_cvtss_f32(_mm_shuffle_ps(z2, z2, 0x01));
    }
    __m128 b0, b1, b2, a1, a2, z1, z2;
};

/** The pair's one-pole high-passes and then low-passes, lane by lane as OnePoleFilter's passes step them. */
struct HighThenLowPairStep
{
    HighThenLowPairStep(const OnePoleFilter& highFirst, const OnePoleFilter& lowFirst,
                        const OnePoleFilter& highSecond, const OnePoleFilter& lowSecond) noexcept
        : hk(_mm_set_ps(0.0f, 0.0f, 1.0f - highSecond.c, 1.0f - highFirst.c)),
          lk(_mm_set_ps(0.0f, 0.0f, 1.0f - lowSecond.c, 1.0f - lowFirst.c)),
          h(_mm_set_ps(0.0f, 0.0f, highSecond.s, highFirst.s)), l(_mm_set_ps(0.0f, 0.0f, lowSecond.s, lowFirst.s))
    {
    }
    __m128 operator()(__m128 x) noexcept
    {
        h = _mm_add_ps(h, _mm_mul_ps(_mm_sub_ps(x, h), hk));
        const __m128 hx = _mm_sub_ps(x, h);
        l = _mm_add_ps(l, _mm_mul_ps(_mm_sub_ps(hx, l), lk));
        return l;
    }
    __m128 hk, lk, h, l;
};

float SecondLane(__m128 v) noexcept
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 0x01));
}

/** The whole chain a frame at a time, the two channels side by side in one register: each stage of a
    sample overlaps the earlier stages of the next. The same results as the stages' own passes. */
template <bool kBandPass, bool kPeak>
void FilterPairFrames(TextureOscillatorState& state, std::uint32_t c, float* first, float* second,
                      std::uint32_t n) noexcept
{
    BiquadPairStep band(state.bandPass[c], state.bandPass[c + 1]);
    BiquadPairStep peak(state.peak[c], state.peak[c + 1]);
    HighThenLowPairStep tone(state.highPass[c], state.lowPass[c], state.highPass[c + 1], state.lowPass[c + 1]);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        __m128 x = _mm_unpacklo_ps(_mm_load_ss(first + i), _mm_load_ss(second + i));
        if constexpr (kBandPass)
            x = band(x);
        x = tone(x);
        if constexpr (kPeak)
            x = peak(x);
        _mm_store_ss(first + i, x);
        second[i] = SecondLane(x);
    }
    if constexpr (kBandPass)
        band.Store(state.bandPass[c], state.bandPass[c + 1]);
    if constexpr (kPeak)
        peak.Store(state.peak[c], state.peak[c + 1]);
    state.highPass[c].s = _mm_cvtss_f32(tone.h);
    state.lowPass[c].s = _mm_cvtss_f32(tone.l);
    state.highPass[c + 1].s = SecondLane(tone.h);
    state.lowPass[c + 1].s = SecondLane(tone.l);
}

// ---- Four frames a step ---------------------------------------------------------------------------------------

void RepeatInBothHalves(float* lanes, const double* values) noexcept
{
    for (int k = 0; k < 4; ++k)
        lanes[k] = lanes[k + 4] = static_cast<float>(values[k]);
}

void DesignFourFrames(FourFrameBiquad& kernel, const BiquadCoefficients& coefficients) noexcept
{
    // The recursion's own single-precision coefficients, followed exactly over four frames.
    const double b0 = static_cast<float>(coefficients.b0);
    const double b1 = static_cast<float>(coefficients.b1);
    const double b2 = static_cast<float>(coefficients.b2);
    const double a1 = static_cast<float>(coefficients.a1);
    const double a2 = static_cast<float>(coefficients.a2);
    const auto respond = [&](double x0, double s1, double s2, double* out)
    {
        for (int k = 0; k < 4; ++k)
        {
            const double x = k == 0 ? x0 : 0.0;
            const double y = b0 * x + s1;
            s1 = b1 * x + s2 - a1 * y;
            s2 = b2 * x - a2 * y;
            out[k] = y;
        }
    };
    double impulse[4];
    double fromS1[4];
    double fromS2[4];
    respond(1.0, 0.0, 0.0, impulse);
    respond(0.0, 1.0, 0.0, fromS1);
    respond(0.0, 0.0, 1.0, fromS2);
    for (int j = 0; j < 4; ++j)
    {
        double row[4];
        for (int k = 0; k < 4; ++k)
            row[k] = k >= j ? impulse[k - j] : 0.0;
        RepeatInBothHalves(kernel.input[j], row);
    }
    RepeatInBothHalves(kernel.fromS1, fromS1);
    RepeatInBothHalves(kernel.fromS2, fromS2);
    kernel.b1 = static_cast<float>(b1);
    kernel.b2 = static_cast<float>(b2);
    kernel.a1 = static_cast<float>(a1);
    kernel.a2 = static_cast<float>(a2);
}

void DesignFourFrames(FourFrameHighThenLow& kernel, const OnePoleFilter& high, const OnePoleFilter& low) noexcept
{
    // Each state += (x - state) k, the low-pass's x the input less the high-pass's state: followed exactly.
    const double highK = 1.0f - high.c;
    const double lowK = 1.0f - low.c;
    const auto respond = [&](int impulseAt, double h, double l, double* highOut, double* lowOut)
    {
        for (int k = 0; k < 4; ++k)
        {
            const double x = k == impulseAt ? 1.0 : 0.0;
            h += (x - h) * highK;
            l += ((x - h) - l) * lowK;
            highOut[k] = h;
            lowOut[k] = l;
        }
    };
    double highOut[4];
    double lowOut[4];
    for (int j = 0; j < 4; ++j)
    {
        respond(j, 0.0, 0.0, highOut, lowOut);
        RepeatInBothHalves(kernel.highInput[j], highOut);
        RepeatInBothHalves(kernel.lowInput[j], lowOut);
    }
    respond(-1, 1.0, 0.0, highOut, lowOut);
    RepeatInBothHalves(kernel.highFromHigh, highOut);
    RepeatInBothHalves(kernel.lowFromHigh, lowOut);
    respond(-1, 0.0, 1.0, highOut, lowOut);
    RepeatInBothHalves(kernel.lowFromLow, lowOut);
}

/** Frame `Lane` of each channel in all four lanes of its half. */
template <int Lane>
__attribute__((target("avx,fma"), always_inline)) inline __m256 FrameOfEachHalf(__m256 v) noexcept
{
    return _mm256_permute_ps(v, Lane * 0x55);
}

/** Both channels' four frames through one row set: the sum over the input frames of frame x row. */
__attribute__((target("avx,fma"), always_inline)) inline __m256 ThroughRows(const float (&rows)[4][8],
                                                                           __m256 x) noexcept
{
    // One chain of products and sums: the stages a step apart leave time for its waits.
    __m256 sum = _mm256_mul_ps(FrameOfEachHalf<0>(x), _mm256_loadu_ps(rows[0]));
    sum = _mm256_fmadd_ps(FrameOfEachHalf<1>(x), _mm256_loadu_ps(rows[1]), sum);
    sum = _mm256_fmadd_ps(FrameOfEachHalf<2>(x), _mm256_loadu_ps(rows[2]), sum);
    return _mm256_fmadd_ps(FrameOfEachHalf<3>(x), _mm256_loadu_ps(rows[3]), sum);
}

/** A section's states, each channel's in all four lanes of its half. */
struct FourFrameStates
{
    __m256 s1, s2;
};

__attribute__((target("avx,fma"))) inline __m256 BothHalves(float first, float second) noexcept
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(first)), _mm_set1_ps(second), 1);
}

__attribute__((target("avx,fma"))) inline void StoreHalves(__m256 v, float& first, float& second) noexcept
{
    first = _mm_cvtss_f32(_mm256_castps256_ps128(v));
    second = _mm_cvtss_f32(_mm256_extractf128_ps(v, 1));
}

/** Four frames of each of two channels, from frame `at`. */
__attribute__((target("avx,fma"), always_inline)) inline __m256 LoadHalves(const float* const (&channels)[2],
                                                                          std::uint32_t at) noexcept
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(channels[0] + at)),
                                _mm_loadu_ps(channels[1] + at), 1);
}

/** Four frames through a second-order section; its states then carry on from the last two frames as its
    recursion would carry them. */
__attribute__((target("avx,fma"), always_inline)) inline __m256 BiquadFourFrames(const FourFrameBiquad& kernel,
                                                                            FourFrameStates& states, __m256 x) noexcept
{
    const __m256 y = _mm256_fmadd_ps(states.s1, _mm256_loadu_ps(kernel.fromS1),
                                     _mm256_fmadd_ps(states.s2, _mm256_loadu_ps(kernel.fromS2),
                                                     ThroughRows(kernel.input, x)));
    const __m256 b1 = _mm256_set1_ps(kernel.b1);
    const __m256 b2 = _mm256_set1_ps(kernel.b2);
    const __m256 a1 = _mm256_set1_ps(kernel.a1);
    const __m256 a2 = _mm256_set1_ps(kernel.a2);
    const __m256 x2 = FrameOfEachHalf<2>(x);
    const __m256 x3 = FrameOfEachHalf<3>(x);
    const __m256 y2 = FrameOfEachHalf<2>(y);
    const __m256 y3 = FrameOfEachHalf<3>(y);
    const __m256 beforeLast = _mm256_fnmadd_ps(a2, y2, _mm256_mul_ps(b2, x2));
    states.s1 = _mm256_fnmadd_ps(a1, y3, _mm256_fmadd_ps(b1, x3, beforeLast));
    states.s2 = _mm256_fnmadd_ps(a2, y3, _mm256_mul_ps(b2, x3));
    return y;
}

/** Four frames through the high-pass and then the low-pass: the low-pass's states after each frame. */
__attribute__((target("avx,fma"), always_inline)) inline __m256
HighThenLowFourFrames(const FourFrameHighThenLow& kernel, __m256& high, __m256& low, __m256 x) noexcept
{
    const __m256 highAfter =
        _mm256_fmadd_ps(high, _mm256_loadu_ps(kernel.highFromHigh), ThroughRows(kernel.highInput, x));
    const __m256 lowAfter =
        _mm256_fmadd_ps(low, _mm256_loadu_ps(kernel.lowFromLow),
                        _mm256_fmadd_ps(high, _mm256_loadu_ps(kernel.lowFromHigh), ThroughRows(kernel.lowInput, x)));
    high = FrameOfEachHalf<3>(highAfter);
    low = FrameOfEachHalf<3>(lowAfter);
    return lowAfter;
}

/** The chain four frames a step over the whole fours of n; returns the frames filtered. The stages run a
    step apart (the peak on the fours the one-poles gave a step before, they on the band-pass's), so that a
    step's three are independent of one another and overlap, where one four through the whole chain waits
    on each stage. */
template <bool kBandPass, bool kPeak>
__attribute__((target("avx,fma"))) std::uint32_t FilterPairFours(TextureOscillatorState& state, std::uint32_t c,
                                                                 float* first, float* second, std::uint32_t n,
                                                                 const TexturePairMix* mix) noexcept
{
    const TextureChainKernels& kernels = state.kernels;
    FourFrameStates band{BothHalves(state.bandPass[c].s1, state.bandPass[c + 1].s1),
                         BothHalves(state.bandPass[c].s2, state.bandPass[c + 1].s2)};
    FourFrameStates peak{BothHalves(state.peak[c].s1, state.peak[c + 1].s1),
                         BothHalves(state.peak[c].s2, state.peak[c + 1].s2)};
    __m256 high = BothHalves(state.highPass[c].s, state.highPass[c + 1].s);
    __m256 low = BothHalves(state.lowPass[c].s, state.lowPass[c + 1].s);
    const __m256 primaryFactors =
        mix != nullptr ? BothHalves(mix->primaryFactor[0], mix->primaryFactor[1]) : _mm256_setzero_ps();
    const __m256 secondaryFactors =
        mix != nullptr ? BothHalves(mix->secondaryFactor[0], mix->secondaryFactor[1]) : _mm256_setzero_ps();
    // The sources apart from the mix, and the loop without a test on its step: else each step loads them
    // again (the stores into the pair might change the mix) and tests where it stands.
    const float* const primary[2] = {mix != nullptr ? mix->primary[0] : nullptr,
                                     mix != nullptr ? mix->primary[1] : nullptr};
    const float* const secondary[2] = {mix != nullptr ? mix->secondary[0] : nullptr,
                                       mix != nullptr ? mix->secondary[1] : nullptr};
    const auto input = [&](std::uint32_t at) __attribute__((target("avx,fma"), always_inline))
    {
        __m256 x = mix != nullptr ? _mm256_fmadd_ps(LoadHalves(primary, at), primaryFactors,
                                                    _mm256_mul_ps(LoadHalves(secondary, at), secondaryFactors))
                                  : _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(first + at)),
                                                         _mm_loadu_ps(second + at), 1);
        if constexpr (kBandPass)
            x = BiquadFourFrames(kernels.band, band, x);
        return x;
    };
    const auto output = [&](std::uint32_t at, __m256 y) __attribute__((target("avx,fma"), always_inline))
    {
        if constexpr (kPeak)
            y = BiquadFourFrames(kernels.peak, peak, y);
        _mm_storeu_ps(first + at, _mm256_castps256_ps128(y));
        _mm_storeu_ps(second + at, _mm256_extractf128_ps(y, 1));
    };
    const std::uint32_t fours = n / 4;
    if (fours > 0)
    {
        __m256 banded = input(0);
        __m256 toned = HighThenLowFourFrames(kernels.tone, high, low, banded);
        if (fours > 1)
        {
            banded = input(4);
            for (std::uint32_t step = 2; step < fours; ++step)
            {
                output((step - 2) * 4, toned);
                toned = HighThenLowFourFrames(kernels.tone, high, low, banded);
                banded = input(step * 4);
            }
            output((fours - 2) * 4, toned);
            toned = HighThenLowFourFrames(kernels.tone, high, low, banded);
        }
        output((fours - 1) * 4, toned);
    }
    if constexpr (kBandPass)
    {
        StoreHalves(band.s1, state.bandPass[c].s1, state.bandPass[c + 1].s1);
        StoreHalves(band.s2, state.bandPass[c].s2, state.bandPass[c + 1].s2);
    }
    if constexpr (kPeak)
    {
        StoreHalves(peak.s1, state.peak[c].s1, state.peak[c + 1].s1);
        StoreHalves(peak.s2, state.peak[c].s2, state.peak[c + 1].s2);
    }
    StoreHalves(high, state.highPass[c].s, state.highPass[c + 1].s);
    StoreHalves(low, state.lowPass[c].s, state.lowPass[c + 1].s);
    return fours * 4;
}

const bool kTextureChainWithAvx =
    (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0 && __builtin_cpu_supports("fma") != 0);

/** The mix's frames `from` to n into the pair, a frame at a time. */
void WriteMix(const TexturePairMix& mix, float* first, float* second, std::uint32_t from, std::uint32_t n) noexcept
{
    float* const out[2] = {first, second};
    for (int k = 0; k < 2; ++k)
        for (std::uint32_t f = from; f < n; ++f)
            out[k][f] = mix.primary[k][f] * mix.primaryFactor[k] + mix.secondary[k][f] * mix.secondaryFactor[k];
}

template <bool kBandPass, bool kPeak>
void FilterPairChain(TextureOscillatorState& state, std::uint32_t c, float* first, float* second, std::uint32_t n,
                     const TexturePairMix* mix) noexcept
{
    const std::uint32_t done =
        kTextureChainWithAvx ? FilterPairFours<kBandPass, kPeak>(state, c, first, second, n, mix) : 0;
    if (done == n)
        return;
    if (mix != nullptr)
        WriteMix(*mix, first, second, done, n);
    FilterPairFrames<kBandPass, kPeak>(state, c, first + done, second + done, n - done);
}
} // namespace

void TextureChainKernels::Design(const TextureOscillatorState& state) noexcept
{
    DesignFourFrames(band, state.bandPass[0].coefficients);
    DesignFourFrames(peak, state.peak[0].coefficients);
    DesignFourFrames(tone, state.highPass[0], state.lowPass[0]);
}

void FilterTexturePair(TextureOscillatorState& state, std::uint32_t c, float* first, float* second,
                       std::uint32_t n, const TexturePairMix* mix) noexcept
{
    if (state.bandPassOn)
        state.peakOn ? FilterPairChain<true, true>(state, c, first, second, n, mix)
                     : FilterPairChain<true, false>(state, c, first, second, n, mix);
    else
        state.peakOn ? FilterPairChain<false, true>(state, c, first, second, n, mix)
                     : FilterPairChain<false, false>(state, c, first, second, n, mix);
}
} // namespace vyr
