/*
 * Sets up, steers and renders a bank of cosine recursions. The constructor settles which kernels
 * run, the setters fill the per-partial arrays, and Process hands those arrays to the kernels,
 * first for what is left of an amplitude ramp and then for steady samples. Two states run side by
 * side: the kernels move current and previous, Process moves the double-precision phase, and both
 * must advance by the same n samples. Seed rebuilds the recursion from a phase, on a frequency
 * change or through Resync.
 */
#include "Vyr/DSP/PartialBank.h"

#include "Vyr/DSP/PartialBankKernels.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinusHalfPi = -1.5707963267948966;

bool CpuSupportsSse() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse") != 0;
}

/** One tracked phase advanced and kept at 2 pi or below. */
inline double AdvancePhase(double phase, double frequency, double advance) noexcept
{
    double p = phase + frequency * advance;
    // Whole turns at once: one chunk can advance a high partial by hundreds of them.
    if (p > kTwoPi)
        p -= kTwoPi * std::floor(p / kTwoPi);
    // Rounding in the division can leave a remainder just above a whole turn, which is taken off
    // here. Exactly 2 pi stays, and negative phases such as SetCount's -pi/2 are not lifted.
    while (p > kTwoPi)
        p -= kTwoPi;
    return p;
}

/** AdvancePhase four partials at a time: the same operations in each lane (no fused multiply-add; floor is
    the rounding instruction, where the baseline build calls the library), so the same phases bit for bit. */
__attribute__((target("avx"))) void AdvancePhasesAvx(double* phase, const double* frequency, std::uint32_t count,
                                                     double advance) noexcept
{
    const __m256d twoPi = _mm256_set1_pd(kTwoPi);
    const __m256d step = _mm256_set1_pd(advance);
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m256d p = _mm256_add_pd(_mm256_loadu_pd(phase + i), _mm256_mul_pd(_mm256_loadu_pd(frequency + i), step));
        __m256d over = _mm256_cmp_pd(p, twoPi, _CMP_GT_OQ);
        if (_mm256_movemask_pd(over) != 0)
        {
            const __m256d turns = _mm256_floor_pd(_mm256_div_pd(p, twoPi));
            // Lanes at or below 2 pi keep their value, as in the scalar branch; only those flagged
            // in over take the reduced one.
            p = _mm256_blendv_pd(p, _mm256_sub_pd(p, _mm256_mul_pd(twoPi, turns)), over);
            for (over = _mm256_cmp_pd(p, twoPi, _CMP_GT_OQ); _mm256_movemask_pd(over) != 0;
                 over = _mm256_cmp_pd(p, twoPi, _CMP_GT_OQ))
                p = _mm256_blendv_pd(p, _mm256_sub_pd(p, twoPi), over);
        }
        _mm256_storeu_pd(phase + i, p);
    }
    for (; i < count; ++i)
        phase[i] = AdvancePhase(phase[i], frequency[i], advance);
}
} // namespace

PartialBankBuild PartialBank::BestBuild() noexcept
{
    static const PartialBankBuild best = partial_kernels::CpuSupportsAvx() ? PartialBankBuild::Avx
                                         : CpuSupportsSse()                 ? PartialBankBuild::Sse
                                                                            : PartialBankBuild::Portable;
    return best;
}

PartialBank::PartialBank(PartialBankBuild wanted) noexcept
{
    const PartialBankBuild best = BestBuild();
    // The builds are ordered portable < SSE < AVX: one above what the processor runs falls back.
    build = static_cast<std::uint8_t>(wanted) <= static_cast<std::uint8_t>(best) ? wanted : best;
    switch (build)
    {
    case PartialBankBuild::Avx:
        steadyKernel = &partial_kernels::SteadyAvx;
        rampKernel = &partial_kernels::RampAvx;
        break;
    case PartialBankBuild::Sse:
        steadyKernel = &partial_kernels::SteadySse;
        rampKernel = &partial_kernels::RampSse;
        break;
    case PartialBankBuild::Portable:
        steadyKernel = &partial_kernels::SteadyPortable;
        rampKernel = &partial_kernels::RampPortable;
        break;
    }
    Clear();
}

void PartialBank::Clear() noexcept
{
    // With the frequency at 0, the next setter call that brings any other frequency seeds the
    // recursion.
    VecZeroDouble(kMaxPartials, frequency);
    VecZeroDouble(kMaxPartials, targetAmplitude);
    VecZeroDouble(kMaxPartials, phase);
    VecZero(kMaxPartials, current);
    VecZero(kMaxPartials, previous);
    VecZero(kMaxPartials, coefficient);
    VecZero(kMaxPartials, amplitude);
    VecZero(kMaxPartials, amplitudeStep);
}

void PartialBank::SetCount(std::uint32_t n) noexcept
{
    n = std::min(n, kMaxPartials);
    if (n > count)
    {
        VecFill(n - count, amplitude + count, 0.0f);
        VecFillDouble(n - count, phase + count, kMinusHalfPi);
    }
    else if (n < count)
    {
        VecFillDouble(count - n, targetAmplitude + n, 0.0);
    }
    count = n;
}

// Loads the pair of samples the recursion continues from: current at phi and previous one step
// earlier, so the kernels' first output is cos(phi + omega). With f 0.25 and phi 0, current is 1,
// previous and coefficient are about 0, and the next sample is about 0, which is cos(pi/2).
void PartialBank::Seed(std::uint32_t index, float f, float phi) noexcept
{
    const double omega = kTwoPi * static_cast<double>(f);
    current[index] = std::cos(phi);
    previous[index] = static_cast<float>(std::cos(static_cast<double>(phi) - omega));
    coefficient[index] = 2.0f * std::cos(static_cast<float>(omega));
}

void PartialBank::SetPartial(std::uint32_t index, float f, float a, float phi) noexcept
{
    // Float to double conversion is exact, so an unchanged f compares equal and the running
    // recursion is kept.
    if (static_cast<double>(f) != frequency[index])
        Seed(index, f, phi);
    frequency[index] = static_cast<double>(f);
    targetAmplitude[index] = static_cast<double>(a);
    phase[index] = static_cast<double>(phi);
    amplitude[index] = a;
    amplitudeStep[index] = 0.0f;
}

void PartialBank::SetPartialRamped(std::uint32_t index, float a, float f) noexcept
{
    const auto phi = static_cast<float>(phase[index]);
    if (static_cast<double>(f) != frequency[index])
        Seed(index, f, phi);
    frequency[index] = static_cast<double>(f);
    targetAmplitude[index] = static_cast<double>(a);
    if (rampRemaining != 0)
    {
        // From amplitude 0.2 to a = 1.0 with 4 samples left, the step is 0.2: the samples are
        // weighted 0.2, 0.4, 0.6 and 0.8, and amplitude then holds about 1.0. The step outlives
        // the ramp, so before another ramp runs each partial in use has to be set again.
        amplitudeStep[index] = (a - amplitude[index]) / static_cast<float>(rampRemaining);
        return;
    }
    phase[index] = static_cast<double>(phi);
    amplitude[index] = a;
    amplitudeStep[index] = 0.0f;
}

void PartialBank::Resync() noexcept
{
    for (std::uint32_t i = 0; i < count; ++i)
        Seed(i, static_cast<float>(frequency[i]), static_cast<float>(phase[i]));
}

void PartialBank::Process(float* out, std::uint32_t n) noexcept
{
    std::uint32_t done = 0;
    if (rampRemaining > 0)
    {
        // With 10 ramp samples left and n 64, the ramp kernel writes 10 samples and the steady one
        // 54, continuing from the same recursion arrays.
        done = std::min(rampRemaining, n);
        rampKernel(out, done, current, previous, coefficient, amplitude, amplitudeStep, count);
        rampRemaining -= done;
    }
    if (done < n)
        steadyKernel(out + done, n - done, current, previous, coefficient, amplitude, count);

    // Frequencies are fixed within a call, so one jump over all n samples matches the kernels' n
    // single steps.
    const double advance = kTwoPi * static_cast<double>(n);
    if (build == PartialBankBuild::Avx)
    {
        AdvancePhasesAvx(phase, frequency, count, advance);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        phase[i] = AdvancePhase(phase[i], frequency[i], advance);
}
} // namespace vyr
