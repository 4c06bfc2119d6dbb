/*
 * Runs a recirculating delay network in place over 2^order buffers, in chunks of at most 32
 * frames. Each chunk reads what the network produced 32 samples earlier, blends it with the input
 * to form both the output and the network's next input, then sends that input through the stages
 * and stores the result for a later chunk. Prepare has to supply memory first; until then Process
 * returns with the buffers untouched. Rebuild turns the settings into tap delays, filters and
 * start phases, and a tap delay of 0 marks a bypassed tap throughout. Process carries out a
 * pending rebuild itself, inside its first chunk.
 */
#include "Vyr/DSP/Reverb/SmearDsp.h"

#include "Vyr/DSP/HeldValue.h"
#include "Vyr/DSP/Vector/Vector.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vyr
{
namespace
{
// Must not be below SmearDsp::kChunk: Process reads a whole chunk from the feedback line before it
// writes that chunk, so a shorter delay would reach samples not yet written.
constexpr std::uint64_t kFeedbackDelay = 32;
constexpr std::uint64_t kFeedbackMax = 64;
/** Stages whose taps are asked of the caches ahead of the one running. */
constexpr std::uint32_t kPrefetchStages = 2;

/** One uniform draw in [0, 1) from a 32-bit output, in single precision. */
float Uniform(std::mt19937& engine) noexcept
{
    for (;;)
    {
        // Outputs near 2^32 round up to 2^32 as a float and would give 1.0, so those are drawn
        // again.
        const float u = static_cast<float>(engine()) * 2.3283064e-10f;
        if (u < 1.0f)
            return u;
    }
}

// Twice the delay leaves room for the swing: at the largest amplitude, 0.5, a tap of 1000 samples
// reaches back 1500 of its 2000.
std::size_t TapFloats(std::uint64_t delay) noexcept
{
    return dsp::PhantomDelay::FloatsFor(SmearDsp::kChunk, 2 * delay);
}

std::size_t FeedbackFloats() noexcept
{
    return SmearDsp::kMaxLines * dsp::PhantomDelay::FloatsFor(SmearDsp::kChunk, kFeedbackMax);
}

struct Swing
{
    float amplitude;
    float omega;
};

/** The swing of a tap of delay e that gives `depth` cents of pitch at 0.1 Hz, or a faster swing of half the
    delay. */
Swing TapSwing(std::uint32_t e, float depth, float sampleRate) noexcept
{
    const float T = static_cast<float>(e) / sampleRate;
    const float q = depth * 0.6931472f / (T * 753.98227f);
    if (q > 0.5f)
        return {0.5f, std::min(depth * 0.6931472f / (T * 600.0f), 251.32742f)};
    return {q, 0.62831856f};
}

double SwungDelay(std::uint32_t e, float amplitude, float value) noexcept
{
    return static_cast<float>(e * (1.0 + static_cast<double>(amplitude * value)));
}
} // namespace

std::size_t SmearDsp::LineFloats(float rate, double spanSeconds) noexcept
{
    // Counts on FloatsFor growing by one float per sample of delay, as the shortening in Rebuild
    // does too. spanSeconds has to cover delay plus its spread, up to twice the delay setting.
    const auto span = static_cast<std::size_t>(std::ceil(spanSeconds * static_cast<double>(rate)));
    return 2 * span + kMaxStages * TapFloats(0);
}

std::size_t SmearDsp::BudgetFloats(float rate, double spanSeconds, std::size_t lines) noexcept
{
    // The feedback part is sized for all 16 lines whatever the count, so a change of order never
    // moves the start of the tap budget.
    return std::min(lines, kMaxLines) * LineFloats(rate, spanSeconds) + FeedbackFloats();
}

std::uint32_t SmearDsp::UsedOrder() const noexcept
{
    return std::clamp<std::uint32_t>(order, 1, kMaxOrder);
}

std::uint32_t SmearDsp::UsedStages() const noexcept
{
    return std::clamp<std::uint32_t>(stages, 1, kMaxStages);
}

void SmearDsp::Prepare(std::uint32_t, float rate, float* memory, std::size_t floats) noexcept
{
    blockSize = kChunk;
    sampleRate = rate;
    // Cleared before the checks, so a failed call leaves the kernel unprepared even if an earlier
    // one succeeded.
    budget = nullptr;
    if (memory == nullptr || floats <= FeedbackFloats() || !(rate > 0.0f))
        return;
    for (std::size_t j = 0; j < kMaxLines; ++j)
        feedbackLines[j].Attach(memory + j * dsp::PhantomDelay::FloatsFor(kChunk, kFeedbackMax), kChunk,
                                kFeedbackMax, false);
    budget = memory + FeedbackFloats();
    budgetFloats = floats - FeedbackFloats();
    Rebuild();
    rebuildPending = false;
    BuildFeedbackLines();
}

// Also drops the feedback of lines that were already running, so a changed line count restarts the
// loop from silence.
void SmearDsp::BuildFeedbackLines() noexcept
{
    feedbackLineCount = LineCount();
    for (std::uint32_t j = 0; j < feedbackLineCount; ++j)
        feedbackLines[j].Clear();
}

void SmearDsp::Rebuild() noexcept
{
    if (budget == nullptr)
        return;
    const std::uint32_t K = LineCount();
    const std::uint32_t S = UsedStages();
    const float D = sampleRate * HeldOr(delay, 0.05f, 1.0f, 0.1f);
    const float spreadSamples = HeldOr(spread, 0.0f, 1.0f, 1.0f) * D;
    const float lo = std::max(0.0f, D - spreadSamples);
    const float hi = spreadSamples + D;
    const float loss = -80.0f * HeldOr(damping, 0.0f, 1.0f, 0.0f) / sampleRate;
    // Fixed seeds make equal settings give equal networks. Separate engines keep the delays
    // independent of how many phases are drawn, since bypassed taps draw none.
    std::mt19937 delays(0);
    std::mt19937 phases(1);
    const std::size_t share = budgetFloats / K;
    std::array<std::size_t, kMaxLines> used{};
    const bool exponential = distribution == 1;
    for (std::uint32_t s = 0; s < S; ++s)
    {
        // The shares add up to 1 either way: four stages get 0.25 each, or 1/15, 2/15, 4/15 and
        // 8/15. One line's delays therefore total at most about hi.
        const float p = exponential ? static_cast<float>(std::ldexp(1.0, static_cast<int>(s)) /
                                                         (std::ldexp(1.0, static_cast<int>(S)) - 1.0))
                                    : 1.0f / static_cast<float>(S);
        const float low = p * lo;
        const float width = p * hi - p * lo;
        for (std::uint32_t M = 0; M < K; ++M)
        {
            const float a = static_cast<float>(M) * width * (1.0f / static_cast<float>(K));
            const float b = static_cast<float>(M + 1) * width * (1.0f / static_cast<float>(K));
            const float d = Uniform(delays) * (b - a) + (a + low);
            const std::size_t i = Index(s, M);
            auto whole = static_cast<std::uint64_t>(d);
            if (whole < 1)
            {
                tapDelays[i] = 0;
                continue;
            }
            // The line's share of the budget: a tap that no longer fits takes what is left.
            const std::size_t left = share - used[M];
            if (TapFloats(whole) > left)
                whole = left > TapFloats(0) ? (left - TapFloats(0)) / 2 : 0;
            if (whole < 1)
            {
                tapDelays[i] = 0;
                continue;
            }
            tapDelays[i] = static_cast<std::uint32_t>(whole);
            tapLines[i].interpolation = 1;
            tapLines[i].Attach(budget + static_cast<std::size_t>(M) * share + used[M], kChunk, 2 * whole);
            used[M] += TapFloats(whole);
            // The attenuation grows with the delay, so longer taps are damped more: at full
            // damping, 4800 samples at 48 kHz give -8.
            tapFilters[i].c = static_cast<float>(
                OnePoleFilter::CoefficientForAttenuation(d * loss, 10000.0f / sampleRate));
            tapFilters[i].s = 0.0f;
            dsp::LFOHelper& lfo = tapModulators[i];
            lfo.SetSampleRate(sampleRate);
            lfo.table.SetShared(0);
            for (;;)
            {
                // A draw that rounds up to 2^32 does not fit the 32-bit phase, and converting it
                // would be undefined.
                const auto drawn = static_cast<float>(phases());
                if (drawn < 4294967296.0f)
                {
                    lfo.phase = static_cast<std::uint32_t>(drawn);
                    break;
                }
            }
        }
    }
    // Stages beyond the count keep nothing that a later, deeper network could read.
    for (std::uint32_t s = S; s < kMaxStages; ++s)
        for (std::uint32_t M = 0; M < kMaxLines; ++M)
            tapDelays[Index(s, M)] = 0;
    // Reset clears every tap with a nonzero delay, so a stale entry would make it write through a
    // position from an earlier division of the budget.
    for (std::uint32_t s = 0; s < S; ++s)
        for (std::uint32_t M = K; M < kMaxLines; ++M)
            tapDelays[Index(s, M)] = 0;
}

void SmearDsp::Reset() noexcept
{
    if (budget == nullptr)
        return;
    for (std::size_t i = 0; i < kTaps; ++i)
        if (tapDelays[i] != 0)
            tapLines[i].Clear();
    for (dsp::PhantomDelay& line : feedbackLines)
        line.Clear();
}

void SmearDsp::ProcessStage(std::uint32_t s, float* const* buffers, std::size_t c) noexcept
{
    const std::uint32_t K = LineCount();
    const float depth = HeldOr(modulationDepth, 0.0f, 50.0f, 0.0f);
    for (std::uint32_t k = 0; k < K; ++k)
    {
        const std::size_t i = Index(s, k);
        const std::uint32_t e = tapDelays[i];
        if (e == 0)
            continue;
        double d0 = e;
        double d1 = e;
        if (depth > 0.0f)
        {
            const Swing swing = TapSwing(e, depth, sampleRate);
            dsp::LFOHelper& lfo = tapModulators[i];
            lfo.SetFrequency(swing.omega / 6.2831855f);
            const float start = lfo.ValueAt(lfo.phase);
            // The modulator runs at its rate whatever the chunk's length.
            lfo.phase += static_cast<std::uint32_t>(c) * lfo.increment;
            const float end = lfo.ValueAt(lfo.phase);
            d0 = SwungDelay(e, swing.amplitude, start);
            d1 = SwungDelay(e, swing.amplitude, end);
        }
        // Writing comes first because the read overwrites the same buffer, and a tap shorter than
        // the chunk needs samples from this very chunk.
        tapLines[i].Write(buffers[k], c);
        tapLines[i].Read(buffers[k], c, d0, d1);
        tapLines[i].Advance(c);
        if (tapFilters[i].c != 0.0f)
            tapFilters[i].ProcessLowPass(buffers[k], buffers[k], c);
    }
}

// Leaves the modulator phase alone, so the position computed here is the one ProcessStage will
// start from later in the same chunk.
void SmearDsp::PrefetchStage(std::uint32_t s, std::size_t c) const noexcept
{
    const float depth = HeldOr(modulationDepth, 0.0f, 50.0f, 0.0f);
    for (std::uint32_t k = 0; k < LineCount(); ++k)
    {
        const std::size_t i = Index(s, k);
        const std::uint32_t e = tapDelays[i];
        if (e == 0)
            continue;
        // Where the chunk's read starts; it moves by far less than a sample across the chunk.
        const double d = depth > 0.0f ? SwungDelay(e, TapSwing(e, depth, sampleRate).amplitude,
                                                   tapModulators[i].ValueAt(tapModulators[i].phase))
                                      : static_cast<double>(e);
        tapLines[i].Prefetch(c, d - 1.0, d + 1.0);
    }
}

void SmearDsp::Process(float* const* buffers, std::size_t n) noexcept
{
    if (budget == nullptr || n == 0)
        return;
    if (feedbackLineCount != LineCount())
        BuildFeedbackLines();
    alignas(16) float stage[kMaxLines][kChunk];
    alignas(16) float back[kChunk];
    float* stagePointers[kMaxLines];
    const float g = HeldOr(feedback, 0.0f, 1.0f, 0.0f);
    const float h = HeldOr(feedforward, 0.0f, 1.0f, 1.0f) * g;
    for (std::size_t m = 0; m < n; m += kChunk)
    {
        const std::size_t c = std::min<std::size_t>(kChunk, n - m);
        std::uint32_t K = LineCount();
        // The chunk asks for what its first two stages reach, and each stage for the one two further on, so
        // that the misses overlap without crowding out what is in use.
        if (prefetchLines)
        {
            for (std::uint32_t j = 0; j < K; ++j)
                feedbackLines[j].Prefetch(c, static_cast<double>(kFeedbackDelay),
                                          static_cast<double>(kFeedbackDelay));
            for (std::uint32_t s = 0; s < std::min<std::uint32_t>(kPrefetchStages, UsedStages()); ++s)
                PrefetchStage(s, c);
        }
        // With x the input and y the delayed network output, the network receives v = x - g * y
        // and the buffer receives y + h * v. For x = 1, y = 0.2 and g = h = 0.5, v is 0.9 and the
        // output 0.65.
        for (std::uint32_t j = 0; j < K; ++j)
        {
            float* b = buffers[j] + m;
            feedbackLines[j].Read(back, c, static_cast<double>(kFeedbackDelay), static_cast<double>(kFeedbackDelay));
            VecCopy(c, b, stage[j]);
            VecAddScaled(stage[j], back, c, -g);
            VecCopy(c, back, b);
            VecAddScaled(b, stage[j], c, h);
            stagePointers[j] = stage[j];
        }
        if (rebuildPending)
        {
            Rebuild();
            rebuildPending = false;
            // A new line count takes effect with the next block's buffers.
            K = std::min(K, LineCount());
        }
        const std::uint32_t used = UsedOrder();
        // Normalising matters inside the loop: unnormalised, 16 lines would gain a factor of 4 per
        // mix, and there is one mix more than there are stages.
        VecHadamard(stagePointers, c, used, true);
        const std::uint32_t S = UsedStages();
        for (std::uint32_t s = 0; s < S; ++s)
        {
            if (prefetchLines && s + kPrefetchStages < S)
                PrefetchStage(s + kPrefetchStages, c);
            ProcessStage(s, stagePointers, c);
            VecHadamard(stagePointers, c, used, true);
        }
        for (std::uint32_t j = 0; j < K; ++j)
        {
            // Advancing by c rather than a full chunk keeps the loop delay at 32 samples when a
            // block ends in a short chunk, as 40 frames do with 32 and 8.
            feedbackLines[j].Write(stage[j], c);
            feedbackLines[j].Advance(c);
        }
    }
}
} // namespace vyr
