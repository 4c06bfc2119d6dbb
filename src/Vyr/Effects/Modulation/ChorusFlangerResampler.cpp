/*
 * Builds a windowed-sinc table and evaluates it against a ring buffer. Design computes one long
 * prototype and deals it out into branches, one per fractional step; ReadOne rounds the fraction
 * to a branch, finds the first input sample from that branch's offset and sums the products.
 * SetKernelWidth picks the table and has to run first, since a read without one returns 0.
 */
#include "Vyr/Effects/Modulation/ChorusFlangerResampler.h"

#include "Vyr/DSP/Vector/VectorSimd.h"
#include "Vyr/DSP/Windows.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr::ChorusFlangerModel
{
namespace
{
/** Taps of the model kernel's longest phases. */
constexpr std::int32_t kModelTaps = 17;
} // namespace

// Prototype entry half + phaseCount * d weighs the input sample lying d samples after the read
// position. For 1,024 phases and width 8 the length 16,384 is made odd, 16,385, so the peak falls
// on entry 8,192 with equal sides.
Resampler::Kernel Resampler::Design(std::int32_t phaseCount, float width)
{
    Kernel k;
    k.phaseCount = std::max(phaseCount, 1);
    const float w = std::max(width, 1.0f);
    k.length = static_cast<std::int32_t>(static_cast<float>(k.phaseCount) * 2.0f * w);
    if (k.length % 2 == 0)
        ++k.length;
    const std::int32_t half = k.length / 2;
    k.prototype.resize(static_cast<std::size_t>(k.length));
    // One step is 1/phaseCount of an input sample, which puts the sinc's zeros on whole samples: a
    // read at a whole position returns nearly the stored sample.
    const double step = 3.141592653589793 * (1.0 / static_cast<double>(k.phaseCount));
    for (std::int32_t i = 0; i < k.length; ++i)
    {
        const double x = static_cast<double>(i - half) * step;
        k.prototype[static_cast<std::size_t>(i)] =
            x == 0.0 ? 1.0f : static_cast<float>(static_cast<double>(std::sin(static_cast<float>(x))) / x);
    }
    ApplyKaiserWindow(k.prototype, 2, 12.0);
    double sum = 0.0;
    for (float t : k.prototype)
        sum += t;
    // The whole prototype sums to phaseCount, so a branch sums to about 1 and a constant input
    // keeps its level.
    const auto scale = static_cast<float>(static_cast<double>(k.phaseCount) / sum);
    for (float& t : k.prototype)
        t *= scale;

    const auto phaseEntries = static_cast<std::size_t>(k.phaseCount) + 1;
    k.offsets.assign(phaseEntries, 0);
    k.tapCounts.assign(phaseEntries, 0);
    k.stride = k.length / k.phaseCount + 2;
    k.taps.assign(phaseEntries * static_cast<std::size_t>(k.stride), 0.0f);
    // The extra entry at phaseCount lets a fraction round up to 1 without a carry. In the model's
    // table phase 0 has offset 8 and 17 taps; phase 1,024 has the same taps with offset 7, one
    // sample later.
    for (std::int32_t i = 0; i <= k.phaseCount; ++i)
    {
        std::int32_t g = half - i;
        std::int32_t offset = 0;
        while (g >= k.phaseCount)
        {
            g -= k.phaseCount;
            ++offset;
        }
        const std::int32_t count = g >= 0 ? (k.length - g) / k.phaseCount + 1 : 0;
        k.offsets[static_cast<std::size_t>(i)] = offset;
        k.tapCounts[static_cast<std::size_t>(i)] = std::min(count, k.stride);
        float* branch = k.taps.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(k.stride);
        for (std::int32_t t = 0; t < k.tapCounts[static_cast<std::size_t>(i)]; ++t)
        {
            const std::int32_t index = g + t * k.phaseCount;
            // Phase 1,023 starts at entry 1 and counts 17 taps; the last would be entry 16,385,
            // just past the end, so it is stored as 0.
            branch[t] = index < k.length ? k.prototype[static_cast<std::size_t>(index)] : 0.0f;
        }
    }
    return k;
}

const Resampler::Kernel& Resampler::PrepareSharedKernel()
{
    static std::once_flag once;
    static Kernel shared;
    std::call_once(once, [] { shared = Design(kModelPhases, kModelWidth); });
    return shared;
}

// No read may overlap this call: it moves the pointer and can free the table in use.
void Resampler::SetKernelWidth(float width)
{
    if (phases == kModelPhases && width == kModelWidth)
    {
        kernel = &PrepareSharedKernel();
        own.reset();
        return;
    }
    own = std::make_unique<Kernel>(Design(phases, width));
    kernel = own.get();
}

float Resampler::ReadOne(const float* input, std::int32_t length, double position) const noexcept
{
    if (kernel == nullptr || length <= 0)
        return 0.0f;
    // With the model's table, position 100.25 gives phase 256, offset 7 and 16 taps: start is 93
    // and samples 93 to 108 are read, eight on each side.
    const double whole = std::trunc(position);
    const double fraction = position - whole;
    const auto phase =
        std::clamp(static_cast<std::int32_t>(static_cast<double>(kernel->phaseCount) * fraction + 0.5), 0,
                   kernel->phaseCount);
    const std::int32_t start =
        static_cast<std::int32_t>(whole) - kernel->offsets[static_cast<std::size_t>(phase)];
    const std::int32_t n = kernel->tapCounts[static_cast<std::size_t>(phase)];
    const float* taps =
        kernel->taps.data() + static_cast<std::size_t>(phase) * static_cast<std::size_t>(kernel->stride);
    float sum = 0.0f;
    // The model's kernel: the first sixteen taps of every phase in four-float lanes, then the seventeenth of
    // the phases that have one.
    if (kernel->stride >= kModelTaps && n >= kModelTaps - 1 && n <= kModelTaps && start >= 0 &&
        start + kModelTaps <= length)
    {
        using detail::Load4;
        const float* x = input + start;
        const __m128 a =
            _mm_add_ps(_mm_mul_ps(Load4(taps), Load4(x)), _mm_mul_ps(Load4(taps + 8), Load4(x + 8)));
        const __m128 b = _mm_add_ps(_mm_mul_ps(Load4(taps + 4), Load4(x + 4)),
                                    _mm_mul_ps(Load4(taps + 12), Load4(x + 12)));
        float lanes[4];
        detail::Store4(lanes, _mm_add_ps(a, b));
        const float tail = n == kModelTaps ? taps[16] * x[16] : 0.0f;
        return ((lanes[0] + lanes[2]) + (lanes[1] + lanes[3])) + tail;
    }
    if (start >= 0 && start + n <= length)
    {
        const float* x = input + start;
        for (std::int32_t t = 0; t < n; ++t)
            sum += taps[t] * x[t];
        return sum;
    }
    // Reached when the taps cross an end of the ring: with 100 samples, a start of -6 reads 94 to
    // 99 and then goes on from 0.
    for (std::int32_t t = 0; t < n; ++t)
    {
        std::int32_t index = start + t;
        if (index < 0)
            index += length;
        else if (index >= length)
            index -= length;
        // The caller keeps the position within the ring; one wrap is all a kernel inside it needs.
        index = std::clamp(index, 0, length - 1);
        sum += taps[t] * input[index];
    }
    return sum;
}

void Resampler::Read(const float* const* input, std::uint32_t channels, std::int32_t length,
                     float* const* output, std::uint32_t column, double position) const noexcept
{
    for (std::uint32_t c = 0; c < channels; ++c)
        output[c][column] = ReadOne(input[c], length, position);
}
} // namespace vyr::ChorusFlangerModel
