// Compiled for the baseline processor (SSE2 is part of x86-64); only the functions marked with the avx
// target use AVX, and they run only after CpuSupportsAvx() said yes. No build uses fused multiply-add
// (the project builds with -ffp-contract=off and the avx target has none).
#include "Vyr/DSP/PartialBankKernels.h"

#include <immintrin.h>

namespace vyr::partial_kernels
{
namespace
{
/** One recursion step of partial i; answers the new sample. */
inline float Step(float* current, float* previous, const float* coefficient, std::uint32_t i) noexcept
{
    // Both old samples go into y, so it must be formed before previous is overwritten. The kernels
    // output only newly formed samples; a seeded current is where they start from, not their first
    // output.
    const float y = coefficient[i] * current[i] - previous[i];
    previous[i] = current[i];
    current[i] = y;
    return y;
}

// Adds the four lanes by folding halves: lanes 1, 2, 3, 4 give 4 and 6 in the low two, then 10.
inline float Sum4(__m128 v) noexcept
{
    const __m128 pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}

// Folds the upper four lanes onto the lower and lets Sum4 finish, so the additions run in another
// order than in a plain loop and may round differently.
__attribute__((target("avx"))) inline float Sum8(__m256 v) noexcept
{
    const __m128 low = _mm256_castps256_ps128(v);
    const __m128 high = _mm256_extractf128_ps(v, 1);
    return Sum4(_mm_add_ps(low, high));
}

/** The recursion of four partials at p, one sample; answers the new samples. */
inline __m128 Step4(float* current, float* previous, const float* coefficient, std::uint32_t p) noexcept
{
    // The bank declares no special alignment for its arrays, so the loads and stores are the
    // unaligned kind.
    const __m128 c = _mm_loadu_ps(current + p);
    const __m128 y = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(coefficient + p), c), _mm_loadu_ps(previous + p));
    _mm_storeu_ps(previous + p, c);
    _mm_storeu_ps(current + p, y);
    return y;
}

// Step4 with eight lanes. The avx target is needed for the 256-bit intrinsics in a file built for
// the baseline.
__attribute__((target("avx"))) inline __m256 Step8(float* current, float* previous, const float* coefficient,
                                                   std::uint32_t p) noexcept
{
    const __m256 c = _mm256_loadu_ps(current + p);
    const __m256 y =
        _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(coefficient + p), c), _mm256_loadu_ps(previous + p));
    _mm256_storeu_ps(previous + p, c);
    _mm256_storeu_ps(current + p, y);
    return y;
}
} // namespace

// The gate for the functions marked with the avx target: on a processor without AVX they would
// stop on an illegal instruction, so BestBuild asks here first.
bool CpuSupportsAvx() noexcept
{
    // libgcc checks the operating system's AVX state support (XGETBV) as well as the CPUID bit.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}

// ---- Portable -----------------------------------------------------------------------------------------

void SteadyPortable(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
                    const float* amplitude, std::uint32_t count) noexcept
{
    // Every partial in use moves one sample before the next output is formed. A count of 0 writes
    // zeros; an n of 0 writes nothing and leaves the states as they are.
    for (std::uint32_t s = 0; s < n; ++s)
    {
        float sum = 0.0f;
        for (std::uint32_t i = 0; i < count; ++i)
            sum += amplitude[i] * Step(current, previous, coefficient, i);
        out[s] = sum;
    }
}

// Amplitudes are written back, so a later call resumes the ramp where this one stopped. The loop
// does not know where the ramp ends: n must not exceed the samples left in it, which Process
// ensures.
void RampPortable(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
                  float* amplitude, const float* amplitudeStep, std::uint32_t count) noexcept
{
    for (std::uint32_t s = 0; s < n; ++s)
    {
        float sum = 0.0f;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // The old amplitude weights this sample. From 0 with a step of 0.25, four samples get
            // 0, 0.25, 0.5 and 0.75, and 1 is left for the one after.
            const float a = amplitude[i];
            amplitude[i] = a + amplitudeStep[i];
            sum += a * Step(current, previous, coefficient, i);
        }
        out[s] = sum;
    }
}

// ---- SSE: four lanes, two vectors per step ------------------------------------------------------------

void SteadySse(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
               const float* amplitude, std::uint32_t count) noexcept
{
    // With count 14, pairs is 8 and quads 12: one pass of eight, one of four, and partials 12 and
    // 13 in the scalar loop, so no load reaches past count.
    const std::uint32_t pairs = count / 8 * 8;
    const std::uint32_t quads = count / 4 * 4;
    for (std::uint32_t s = 0; s < n; ++s)
    {
        // Two accumulators keep the additions for yA and yB independent, so neither has to wait
        // for the other.
        __m128 sumA = _mm_setzero_ps();
        __m128 sumB = _mm_setzero_ps();
        std::uint32_t i = 0;
        for (; i < pairs; i += 8)
        {
            const __m128 yA = Step4(current, previous, coefficient, i);
            const __m128 yB = Step4(current, previous, coefficient, i + 4);
            sumA = _mm_add_ps(sumA, _mm_mul_ps(_mm_loadu_ps(amplitude + i), yA));
            sumB = _mm_add_ps(sumB, _mm_mul_ps(_mm_loadu_ps(amplitude + i + 4), yB));
        }
        for (; i < quads; i += 4)
            sumA = _mm_add_ps(sumA, _mm_mul_ps(_mm_loadu_ps(amplitude + i), Step4(current, previous, coefficient, i)));
        float sum = Sum4(_mm_add_ps(sumA, sumB));
        for (; i < count; ++i)
            sum += amplitude[i] * Step(current, previous, coefficient, i);
        out[s] = sum;
    }
}

// Each amplitude is used before it is stepped, in the vectors and in the scalar tail, as in
// RampPortable, so a ramp passes through the same values in either build.
void RampSse(float* out, std::uint32_t n, float* current, float* previous, const float* coefficient,
             float* amplitude, const float* amplitudeStep, std::uint32_t count) noexcept
{
    const std::uint32_t quads = count / 4 * 4;
    for (std::uint32_t s = 0; s < n; ++s)
    {
        __m128 sum4 = _mm_setzero_ps();
        std::uint32_t i = 0;
        for (; i < quads; i += 4)
        {
            // Held in a register because the store below replaces the array's value before the
            // product is formed.
            const __m128 a = _mm_loadu_ps(amplitude + i);
            _mm_storeu_ps(amplitude + i, _mm_add_ps(a, _mm_loadu_ps(amplitudeStep + i)));
            sum4 = _mm_add_ps(sum4, _mm_mul_ps(a, Step4(current, previous, coefficient, i)));
        }
        float sum = Sum4(sum4);
        for (; i < count; ++i)
        {
            const float a = amplitude[i];
            amplitude[i] = a + amplitudeStep[i];
            sum += a * Step(current, previous, coefficient, i);
        }
        out[s] = sum;
    }
}

// ---- AVX: eight lanes; whole groups of eight advance four samples per pass ----------------------------

__attribute__((target("avx"))) void SteadyAvx(float* out, std::uint32_t n, float* current, float* previous,
                                              const float* coefficient, const float* amplitude,
                                              std::uint32_t count) noexcept
{
    // With count 20 and n 10, groups is 16 and fours 8: partials 16 to 19 take the scalar loops,
    // and samples 8 and 9 the one-sample loop at the end.
    const std::uint32_t groups = count / 8 * 8;
    const std::uint32_t fours = n / 4 * 4;
    std::uint32_t s = 0;
    for (; s < fours; s += 4)
    {
        // One accumulator per output sample: sum0 gathers sample s over all the groups, sum3
        // sample s + 3.
        __m256 sum0 = _mm256_setzero_ps();
        __m256 sum1 = _mm256_setzero_ps();
        __m256 sum2 = _mm256_setzero_ps();
        __m256 sum3 = _mm256_setzero_ps();
        for (std::uint32_t p = 0; p < groups; p += 8)
        {
            const __m256 c = _mm256_loadu_ps(coefficient + p);
            const __m256 a = _mm256_loadu_ps(amplitude + p);
            // y0 and y1 are the two samples before this pass, y2 to y5 the four new ones, each
            // built from the two before it. Partials do not depend on one another, so one group
            // can run four samples ahead of the next, and its state is loaded and stored once per
            // pass instead of at each sample.
            const __m256 y0 = _mm256_loadu_ps(previous + p);
            const __m256 y1 = _mm256_loadu_ps(current + p);
            const __m256 y2 = _mm256_sub_ps(_mm256_mul_ps(c, y1), y0);
            const __m256 y3 = _mm256_sub_ps(_mm256_mul_ps(c, y2), y1);
            const __m256 y4 = _mm256_sub_ps(_mm256_mul_ps(c, y3), y2);
            const __m256 y5 = _mm256_sub_ps(_mm256_mul_ps(c, y4), y3);
            sum0 = _mm256_add_ps(sum0, _mm256_mul_ps(a, y2));
            sum1 = _mm256_add_ps(sum1, _mm256_mul_ps(a, y3));
            sum2 = _mm256_add_ps(sum2, _mm256_mul_ps(a, y4));
            sum3 = _mm256_add_ps(sum3, _mm256_mul_ps(a, y5));
            // Only the last two samples survive as state, the same pair that four calls of Step
            // would leave.
            _mm256_storeu_ps(previous + p, y4);
            _mm256_storeu_ps(current + p, y5);
        }
        float samples[4] = {Sum8(sum0), Sum8(sum1), Sum8(sum2), Sum8(sum3)};
        // With samples as the outer loop, each leftover partial steps once per sample in time
        // order and ends level with the groups, four samples on.
        for (float& sample : samples)
            for (std::uint32_t i = groups; i < count; ++i)
                sample += amplitude[i] * Step(current, previous, coefficient, i);
        for (std::uint32_t k = 0; k < 4; ++k)
            out[s + k] = samples[k];
    }
    // The last n % 4 samples continue from the states stored above; with n 3, all of them come
    // here.
    for (; s < n; ++s)
    {
        __m256 sum8 = _mm256_setzero_ps();
        for (std::uint32_t p = 0; p < groups; p += 8)
            sum8 = _mm256_add_ps(sum8,
                                 _mm256_mul_ps(_mm256_loadu_ps(amplitude + p), Step8(current, previous, coefficient, p)));
        float sum = Sum8(sum8);
        for (std::uint32_t i = groups; i < count; ++i)
            sum += amplitude[i] * Step(current, previous, coefficient, i);
        out[s] = sum;
    }
}

// Amplitudes change after each sample, so a pass covers a single one and Step8 loads and stores
// the state every time. Below eight partials groups is 0 and the scalar loop does all the work.
__attribute__((target("avx"))) void RampAvx(float* out, std::uint32_t n, float* current, float* previous,
                                            const float* coefficient, float* amplitude,
                                            const float* amplitudeStep, std::uint32_t count) noexcept
{
    const std::uint32_t groups = count / 8 * 8;
    for (std::uint32_t s = 0; s < n; ++s)
    {
        __m256 sum8 = _mm256_setzero_ps();
        for (std::uint32_t p = 0; p < groups; p += 8)
        {
            const __m256 a = _mm256_loadu_ps(amplitude + p);
            _mm256_storeu_ps(amplitude + p, _mm256_add_ps(a, _mm256_loadu_ps(amplitudeStep + p)));
            sum8 = _mm256_add_ps(sum8, _mm256_mul_ps(a, Step8(current, previous, coefficient, p)));
        }
        float sum = Sum8(sum8);
        for (std::uint32_t i = groups; i < count; ++i)
        {
            // Partials past the last whole group step their amplitude here, so all in use have
            // moved n steps when the call ends, the number Process takes off rampRemaining.
            const float a = amplitude[i];
            amplitude[i] = a + amplitudeStep[i];
            sum += a * Step(current, previous, coefficient, i);
        }
        out[s] = sum;
    }
}
} // namespace vyr::partial_kernels
