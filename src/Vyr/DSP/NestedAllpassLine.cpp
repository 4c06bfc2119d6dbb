#include "Vyr/DSP/NestedAllpassLine.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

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

// Each line's register must stay a register: the loops over the lines are unrolled, so that nothing indexes
// them at run time.
#define VYR_EACH_LINE _Pragma("GCC unroll 2")

namespace
{
/** Samples whose junction gains are worked out together, ahead of the serial chain through the junctions. */
constexpr std::size_t kFadeStep = 8;
/** Per junction, its gain at each sample of a step. */
using StepGains = double[NestedAllpassLine::kMaxTaps][kFadeStep];

bool SamplesAreIndependent(const std::uint32_t* delays, std::size_t count, std::uint32_t totalA,
                           std::uint32_t totalB) noexcept
{
    for (std::size_t k = 0; k < count; ++k)
    {
        const std::uint32_t d = delays[k];
        // The merged sets are in falling order; any other order is checked no further.
        if (d < 2 || (k + 1 < count && d < delays[k + 1] + 2) || d == totalA + 1 || d == totalB + 1)
            return false;
    }
    return true;
}

/*  Whether sample i + 1 may run its chain two junctions behind sample i's, each junction's two cells in one
   register. With delays strictly falling, a cell of sample i + 1's junction j is one of sample i's only at
   junction j + 1, which has then run; neither sample reaches the other's write cell (delays and totals of 2
   and more). */
bool CanStagger(const std::uint32_t* delays, std::size_t count, std::uint32_t totalA, std::uint32_t totalB) noexcept
{
    if (count < 2 || totalA < 2 || totalB < 2)
        return false;
    for (std::size_t k = 0; k < count; ++k)
        if (delays[k] < 2 || (k + 1 < count && delays[k] <= delays[k + 1]))
            return false;
    return true;
}

/** The step after which sample i may read a set's output cell: that of the junction on it, the last of its
    chain to touch it; sample i + 1 reaches the cell a step later. Step 0 where no junction is on it. */
std::size_t ReadStep(const std::uint32_t* delays, std::size_t count, std::uint32_t total) noexcept
{
    for (std::size_t k = 0; k < count; ++k)
        if (delays[k] == total)
            return k;
    return 0;
}
} // namespace

struct NestedAllpassLine::FadePlan
{
    /** Per junction its start and its change: the mix of both gains is one multiply-add per sample. */
    double from[kMaxTaps];
    double change[kMaxTaps];
    std::uint32_t delays[kMaxTaps];
    std::size_t count = 0;
    std::uint32_t totalA = 1;
    std::uint32_t totalB = 1;
    /** The longest delay read: a step from a write position at least this far in reads without a wrap. */
    std::uint32_t longest = 1;
    /** Two neighbouring samples touch no cell in common (`SamplesAreIndependent`). */
    bool independent = false;
    /** Two neighbouring samples may run two junctions apart (`CanStagger`); the leading sample's two reads are
        taken after the steps readA and readB. */
    bool staggered = false;
    std::size_t readA = 0;
    std::size_t readB = 0;
};

namespace
{
using FadePlan = NestedAllpassLine::FadePlan;

/** One line's part in a step: its memory, its plan, its gains over the step, and its samples (in place). */
struct FadeLane
{
    float* memory;
    const FadePlan* plan;
    const StepGains* gains;
    float* samples;
};

/** The fade's mix at each sample of a step from fade position p, and each junction's gain there (all kFadeStep
    of them: a shorter step leaves the rest unread), two at a time. */
void StepGainsFor(const FadePlan& plan, std::uint32_t p, float step, StepGains& gains, float* fades) noexcept
{
    alignas(16) double at[kFadeStep];
    for (std::size_t i = 0; i < kFadeStep; ++i)
    {
        const float f = static_cast<float>(p + static_cast<std::uint32_t>(i)) * step;
        fades[i] = f;
        at[i] = f;
    }
    for (std::size_t k = 0; k < plan.count; ++k)
    {
        const __m128d from = _mm_set1_pd(plan.from[k]);
        const __m128d change = _mm_set1_pd(plan.change[k]);
        for (std::size_t i = 0; i < kFadeStep; i += 2)
            _mm_store_pd(&gains[k][i], _mm_add_pd(from, _mm_mul_pd(change, _mm_load_pd(at + i))));
    }
}

/** The cell of a junction `d` behind the write position w; with `Wraps` false no read crosses the start of the
    memory, so it is one offset from `here`. */
template <bool Wraps> float* Cell(float* here, std::uint32_t w, std::uint32_t size, std::uint32_t d) noexcept
{
    return Wraps && w < d ? here + (size - d) : here - d;
}

/** Sample i of a lane from junction `first` on, given x after the junctions before it: the rest of its chain,
    the two sets' reads mixed, and x written. */
template <bool Wraps>
void FinishSample(const FadeLane& lane, std::size_t first, std::uint32_t w, std::uint32_t size, float x,
                  const float* fades, std::size_t i) noexcept
{
    const FadePlan& plan = *lane.plan;
    float* const here = lane.memory + w;
    for (std::size_t k = first; k < plan.count; ++k)
    {
        float* const cell = Cell<Wraps>(here, w, size, plan.delays[k]);
        const double g = (*lane.gains)[k][i];
        const float y = *cell;
        x = static_cast<float>(x - g * y);
        *cell = static_cast<float>(y + g * x);
    }
    const float outA = Wraps && w < plan.totalA ? here[size - plan.totalA] : *(here - plan.totalA);
    const float outB = Wraps && w < plan.totalB ? here[size - plan.totalB] : *(here - plan.totalB);
    *here = x;
    lane.samples[i] = outA + (outB - outA) * fades[i];
}

/** Samples `first` .. `first + n` of a step of one line, one at a time. */
template <bool Wraps>
void FadeStep(const FadeLane& lane, std::uint32_t size, std::uint32_t& w, const float* fades, std::size_t first,
              std::size_t n) noexcept
{
    for (std::size_t i = first; i < first + n; ++i)
    {
        FinishSample<Wraps>(lane, 0, w, size, lane.samples[i], fades, i);
        w = w + 1 == size ? 0 : w + 1;
    }
}

/** Junctions that all `Lines` lines have: their chains run side by side that far. */
template <std::size_t Lines> std::size_t CommonCount(const FadeLane* lanes) noexcept
{
    std::size_t common = lanes[0].plan->count;
    for (std::size_t l = 1; l < Lines; ++l)
        common = std::min(common, lanes[l].plan->count);
    return common;
}

/** One junction on two neighbouring samples of a line, in the two lanes of a register. Each lane rounds as
    FinishSample does. */
inline __m128d PairJunction(__m128d x, float* cell, const double* gains) noexcept
{
    const __m128d g = _mm_loadu_pd(gains);
    const __m128d y = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cell))));
    x = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(x, _mm_mul_pd(g, y))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cell),
                     _mm_castps_si128(_mm_cvtpd_ps(_mm_add_pd(y, _mm_mul_pd(g, x)))));
    return x;
}

/*  The first `n` (even) samples of a step two at a time, in the two lanes of one register per line: each
   sample's chain through the junctions is serial, so two run in the time of one, and the lines' chains (Lines
   of them, over memories of their own) run side by side. Valid only where neither sample of a pair touches a
   cell the other does (FadePlan::independent) and no read crosses the start of the memory. The result is the
   same sample by sample. */
template <std::size_t Lines>
void FadeStepInPairs(const FadeLane* lanes, std::uint32_t& w, const float* fades, std::size_t n) noexcept
{
    const std::size_t common = CommonCount<Lines>(lanes);
    for (std::size_t i = 0; i + 1 < n; i += 2)
    {
        __m128d x[Lines];
        float* here[Lines];
        VYR_EACH_LINE
        for (std::size_t l = 0; l < Lines; ++l)
        {
            here[l] = lanes[l].memory + w;
            x[l] = _mm_cvtps_pd(
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes[l].samples + i))));
        }
        for (std::size_t k = 0; k < common; ++k)
            VYR_EACH_LINE
            for (std::size_t l = 0; l < Lines; ++l)
                x[l] = PairJunction(x[l], here[l] - lanes[l].plan->delays[k], &(*lanes[l].gains)[k][i]);
        VYR_EACH_LINE
        for (std::size_t l = 0; l < Lines; ++l)
        {
            const FadePlan& plan = *lanes[l].plan;
            for (std::size_t k = common; k < plan.count; ++k)
                x[l] = PairJunction(x[l], here[l] - plan.delays[k], &(*lanes[l].gains)[k][i]);
            alignas(16) float last[4];
            _mm_store_ps(last, _mm_cvtpd_ps(x[l]));
            float* const h = here[l];
            const float outA0 = *(h - plan.totalA);
            const float outB0 = *(h - plan.totalB);
            h[0] = last[0];
            const float outA1 = *(h + 1 - plan.totalA);
            const float outB1 = *(h + 1 - plan.totalB);
            h[1] = last[1];
            lanes[l].samples[i] = outA0 + (outB0 - outA0) * fades[i];
            lanes[l].samples[i + 1] = outA1 + (outB1 - outA1) * fades[i + 1];
        }
        w += 2;
    }
}

/** One junction on two lanes whose cells lie apart; each lane rounds as FinishSample does. */
inline __m128d TwoCellJunction(__m128d x, __m128d g, float* cellA, float* cellB) noexcept
{
    const __m128d y = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(cellA), _mm_load_ss(cellB)));
    x = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(x, _mm_mul_pd(g, y))));
    const __m128 v = _mm_cvtpd_ps(_mm_add_pd(y, _mm_mul_pd(g, x)));
    _mm_store_ss(cellA, v);
    _mm_store_ss(cellB, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    return x;
}

/** One junction of sample i's chain on its own (the staggered pair's first and last steps). */
inline float OneJunction(float x, float* cell, double g) noexcept
{
    const float y = *cell;
    x = static_cast<float>(x - g * y);
    *cell = static_cast<float>(y + g * x);
    return x;
}

/*  The first `n` (even) samples of a step two at a time, sample i + 1 two junctions behind sample i in the
   lanes of one register per line (FadePlan::staggered, no read crossing the start of the memory): where
   neighbouring samples share cells, their chains still overlap. Sample i's outputs are read as soon as its
   chain is done with their cells, before sample i + 1 reaches them. The result is the same sample by sample. */
template <std::size_t Lines>
void FadeStepStaggered(const FadeLane* lanes, std::uint32_t& w, const float* fades, std::size_t n) noexcept
{
    const std::size_t common = CommonCount<Lines>(lanes);
    for (std::size_t i = 0; i + 1 < n; i += 2)
    {
        float* here[Lines];
        float lead[Lines];
        float outA[Lines];
        float outB[Lines];
        __m128d x[Lines];
        const auto readEarly = [&](std::size_t l, std::size_t t)
        {
            const FadePlan& plan = *lanes[l].plan;
            if (t == plan.readA)
                outA[l] = *(here[l] - plan.totalA);
            if (t == plan.readB)
                outB[l] = *(here[l] - plan.totalB);
        };
        const auto step = [&](std::size_t l, std::size_t t)
        {
            const FadePlan& plan = *lanes[l].plan;
            const StepGains& g = *lanes[l].gains;
            x[l] = TwoCellJunction(x[l], _mm_setr_pd(g[t][i], g[t - 2][i + 1]), here[l] - plan.delays[t],
                                   here[l] + 1 - plan.delays[t - 2]);
            readEarly(l, t);
        };
        VYR_EACH_LINE
        for (std::size_t l = 0; l < Lines; ++l)
        {
            here[l] = lanes[l].memory + w;
            lead[l] = lanes[l].samples[i];
        }
        for (std::size_t t = 0; t < 2; ++t)
            VYR_EACH_LINE
            for (std::size_t l = 0; l < Lines; ++l)
            {
                lead[l] = OneJunction(lead[l], here[l] - lanes[l].plan->delays[t], (*lanes[l].gains)[t][i]);
                readEarly(l, t);
            }
        VYR_EACH_LINE
        for (std::size_t l = 0; l < Lines; ++l)
            x[l] = _mm_setr_pd(lead[l], lanes[l].samples[i + 1]);
        for (std::size_t t = 2; t < common; ++t)
            VYR_EACH_LINE
            for (std::size_t l = 0; l < Lines; ++l)
                step(l, t);
        VYR_EACH_LINE
        for (std::size_t l = 0; l < Lines; ++l)
        {
            const FadePlan& plan = *lanes[l].plan;
            for (std::size_t t = common; t < plan.count; ++t)
                step(l, t);
            alignas(16) float last[4];
            _mm_store_ps(last, _mm_cvtpd_ps(x[l]));
            float* const h = here[l];
            h[0] = last[0];
            float trail = last[1];
            for (std::size_t k = plan.count - 2; k < plan.count; ++k)
                trail = OneJunction(trail, h + 1 - plan.delays[k], (*lanes[l].gains)[k][i + 1]);
            const float outA1 = *(h + 1 - plan.totalA);
            const float outB1 = *(h + 1 - plan.totalB);
            h[1] = trail;
            lanes[l].samples[i] = outA[l] + (outB[l] - outA[l]) * fades[i];
            lanes[l].samples[i + 1] = outA1 + (outB1 - outA1) * fades[i + 1];
        }
        w += 2;
    }
}

/*  Samples `first` .. `first + n` of a step of two lines at the same write position, one sample at a time: the
   two lines' chains in the two lanes of one register, as far as the shorter goes, the longer's rest on its own.
   Valid wherever the lines are apart in memory. */
template <bool Wraps>
void FadeStepAcross(const FadeLane* lanes, std::uint32_t size, std::uint32_t& w, const float* fades,
                    std::size_t first, std::size_t n) noexcept
{
    const FadePlan& a = *lanes[0].plan;
    const FadePlan& b = *lanes[1].plan;
    const std::size_t common = CommonCount<2>(lanes);
    for (std::size_t i = first; i < first + n; ++i)
    {
        float* const hereA = lanes[0].memory + w;
        float* const hereB = lanes[1].memory + w;
        __m128d x = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(lanes[0].samples + i), _mm_load_ss(lanes[1].samples + i)));
        for (std::size_t k = 0; k < common; ++k)
        {
            float* const cellA = Cell<Wraps>(hereA, w, size, a.delays[k]);
            float* const cellB = Cell<Wraps>(hereB, w, size, b.delays[k]);
            x = TwoCellJunction(x, _mm_setr_pd((*lanes[0].gains)[k][i], (*lanes[1].gains)[k][i]), cellA, cellB);
        }
        alignas(16) float last[4];
        _mm_store_ps(last, _mm_cvtpd_ps(x));
        FinishSample<Wraps>(lanes[0], common, w, size, last[0], fades, i);
        FinishSample<Wraps>(lanes[1], common, w, size, last[1], fades, i);
        w = w + 1 == size ? 0 : w + 1;
    }
}
} // namespace

void NestedAllpassLine::PlanFade(FadePlan& plan) const noexcept
{
    const TapSet& a = sets[active];
    const TapSet& b = sets[1 - active];
    plan.totalA = std::min<std::uint32_t>(static_cast<std::uint32_t>(a.totalDelay), length - 1);
    plan.totalB = std::min<std::uint32_t>(static_cast<std::uint32_t>(b.totalDelay), length - 1);
    plan.longest = std::max(plan.totalA, plan.totalB);
    plan.count = a.count;
    for (std::size_t k = 0; k < plan.count; ++k)
    {
        plan.from[k] = a.taps[k].gain;
        plan.change[k] = b.taps[k].gain - a.taps[k].gain;
        plan.delays[k] = a.taps[k].delay;
        plan.longest = std::max(plan.longest, plan.delays[k]);
    }
    plan.independent = SamplesAreIndependent(plan.delays, plan.count, plan.totalA, plan.totalB);
    plan.staggered = CanStagger(plan.delays, plan.count, plan.totalA, plan.totalB);
    plan.readA = ReadStep(plan.delays, plan.count, plan.totalA);
    plan.readB = ReadStep(plan.delays, plan.count, plan.totalB);
}

void NestedAllpassLine::ProcessFade(float* samples, std::size_t n) noexcept
{
    FadePlan plan;
    PlanFade(plan);
    alignas(16) StepGains gains;
    float fades[kFadeStep];
    const float step = 1.0f / static_cast<float>(fadeLength);
    FadeLane lane{buffer, &plan, &gains, samples};
    const std::uint32_t size = length;
    std::uint32_t w = writeIndex;
    std::uint32_t p = fadePosition;
    while (n > 0)
    {
        const std::size_t piece = std::min(n, kFadeStep);
        StepGainsFor(plan, p, step, gains, fades);
        if (w >= plan.longest && size - w > piece)
        {
            const std::size_t paired = plan.independent || plan.staggered ? piece & ~std::size_t{1} : 0;
            if (plan.independent)
                FadeStepInPairs<1>(&lane, w, fades, paired);
            else
                FadeStepStaggered<1>(&lane, w, fades, paired);
            FadeStep<false>(lane, size, w, fades, paired, piece - paired);
        }
        else
            FadeStep<true>(lane, size, w, fades, 0, piece);
        p += static_cast<std::uint32_t>(piece);
        lane.samples += piece;
        n -= piece;
    }
    fadePosition = p;
    writeIndex = w;
}

bool NestedAllpassLine::FadesAlike(const NestedAllpassLine& other) const noexcept
{
    return &other != this && buffer != nullptr && other.buffer != nullptr && length >= 2 &&
           length == other.length && writeIndex == other.writeIndex && fadeState != kSteady &&
           other.fadeState != kSteady && fadePosition == other.fadePosition && fadeLength == other.fadeLength &&
           fadePosition < fadeLength;
}

void NestedAllpassLine::ProcessFadePair(NestedAllpassLine& first, NestedAllpassLine& second, float* firstSamples,
                                        float* secondSamples, std::size_t n) noexcept
{
    FadePlan plans[2];
    first.PlanFade(plans[0]);
    second.PlanFade(plans[1]);
    alignas(16) StepGains gains[2];
    float fades[kFadeStep];
    const float step = 1.0f / static_cast<float>(first.fadeLength);
    FadeLane lanes[2] = {{first.buffer, &plans[0], &gains[0], firstSamples},
                         {second.buffer, &plans[1], &gains[1], secondSamples}};
    const std::uint32_t longest = std::max(plans[0].longest, plans[1].longest);
    const bool independent = plans[0].independent && plans[1].independent;
    const bool staggered = plans[0].staggered && plans[1].staggered;
    const std::uint32_t size = first.length;
    std::uint32_t w = first.writeIndex;
    std::uint32_t p = first.fadePosition;
    while (n > 0)
    {
        const std::size_t piece = std::min(n, kFadeStep);
        StepGainsFor(plans[0], p, step, gains[0], fades);
        StepGainsFor(plans[1], p, step, gains[1], fades);
        if (w >= longest && size - w > piece)
        {
            const std::size_t paired = independent || staggered ? piece & ~std::size_t{1} : 0;
            if (independent)
                FadeStepInPairs<2>(lanes, w, fades, paired);
            else
                FadeStepStaggered<2>(lanes, w, fades, paired);
            FadeStepAcross<false>(lanes, size, w, fades, paired, piece - paired);
        }
        else
            FadeStepAcross<true>(lanes, size, w, fades, 0, piece);
        p += static_cast<std::uint32_t>(piece);
        lanes[0].samples += piece;
        lanes[1].samples += piece;
        n -= piece;
    }
    first.fadePosition = second.fadePosition = p;
    first.writeIndex = second.writeIndex = w;
}

void NestedAllpassLine::ProcessPair(NestedAllpassLine& first, NestedAllpassLine& second, float* firstSamples,
                                    float* secondSamples, std::size_t n) noexcept
{
    while (n > 0)
    {
        if (!first.FadesAlike(second))
        {
            first.Process(firstSamples, n);
            second.Process(secondSamples, n);
            return;
        }
        // Pieces end exactly where the fades do.
        const std::size_t piece = std::min<std::size_t>(n, first.fadeLength - first.fadePosition);
        ProcessFadePair(first, second, firstSamples, secondSamples, piece);
        firstSamples += piece;
        secondSamples += piece;
        n -= piece;
        if (first.fadePosition >= first.fadeLength)
        {
            first.FinishFade();
            second.FinishFade();
        }
    }
}
} // namespace vyr

#undef VYR_EACH_LINE
