// One sub-block of one FM voice: the sine kernel of an operator and the routing of the four through the
// element's topology.
#include "Vyr/Oscillators/FmOscillator.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace vyr
{
namespace
{
/** 1/1200 as the float fine ratios have always been computed with. */
constexpr float kCentsToOctaves = 0.000833333354f;
// A fixed-frequency operator's multiplier is an exponent into this table, so 0 to 4 give factors
// of 1 to 10000. The highest index below is taken from the table's size, so the two stay in step
// when an entry is added.
constexpr double kPowersOfTen[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
constexpr std::int32_t kFmOscillatorRenderMaxMultiplier = static_cast<std::int32_t>(std::size(kPowersOfTen)) - 1;
} // namespace

// Writes the raw sine and returns its last sample, or 0 for no frames. The phase counts cycles and
// phaseScale turns it into the sine's argument; modulation is added after that scaling and so is
// in radians. With feedback each sample needs the one before it, hence the separate loop.
// lastOutput is taken before ApplyLevel runs, so an operator's level does not change its own
// feedback.
double FmOperator::Render(float* out, const float* modulation, std::uint32_t frames) noexcept
{
    double y = 0.0;
    if (feedback > 0.0)
    {
        for (std::uint32_t k = 0; k < frames; ++k)
        {
            double argument = lastOutput * feedback + phase * phaseScale;
            if (modulation != nullptr)
                argument += static_cast<double>(modulation[k]);
            y = std::sin(argument);
            out[k] = static_cast<float>(y);
            lastOutput = y;
            phase += increment;
        }
        return y;
    }
    // Without feedback each phase is worked out from the start of the sub-block, so rounding does
    // not pile up from sample to sample; the stored phase moves on once, after the loop.
    for (std::uint32_t k = 0; k < frames; ++k)
    {
        double argument = (phase + static_cast<double>(k) * increment) * phaseScale;
        if (modulation != nullptr)
            argument += static_cast<double>(modulation[k]);
        y = std::sin(argument);
        out[k] = static_cast<float>(y);
    }
    phase += static_cast<double>(frames) * increment;
    return y;
}

// Gives the phase step in cycles per sample. A fixed frequency of 4.4 with multiplier 2 is 440 Hz,
// which at a rate of 44100 is a step of about 0.00998. Otherwise the voice's base increment is
// scaled by the operator's ratio.
double FmOscillator::OperatorIncrement(const State& state, std::size_t i) const noexcept
{
    float increment;
    if (state.fixedFreq[i])
    {
        // Clamped here: a value outside the range survives in a document but must not index past the table.
        const std::int32_t m = std::clamp(state.freqMultiplier[i], 0, kFmOscillatorRenderMaxMultiplier);
        // A rate of 0 gives a step of 0, which holds the phase still instead of dividing by zero.
        const double rate = static_cast<double>(GetSampleRate());
        increment = rate > 0.0 ? static_cast<float>(static_cast<double>(state.freq[i]) *
                                                    kPowersOfTen[static_cast<std::size_t>(m)] / rate)
                               : 0.0f;
    }
    else
    {
        float ratio = state.ratio[i];
        if (state.snapRatio[i])
        {
            // Held inside 32 bits before the conversion, which is undefined past them.
            constexpr double kLimit = 2147483647.0;
            // Halves round upwards: 1.5 becomes 2 and -1.5 becomes -1. A ratio of 0.4 becomes 0,
            // which stops the operator's phase.
            const double snapped = std::clamp(std::floor(static_cast<double>(ratio) + 0.5), -kLimit, kLimit);
            ratio = static_cast<float>(static_cast<std::int32_t>(snapped));
        }
        // The fine ratio is in cents: 1200 doubles the step and 100 raises it by about 5.9
        // percent.
        increment = (ratio * state.baseIncrement) * std::exp2(state.ratioFine[i] * kCentsToOctaves);
    }
    return static_cast<double>(increment);
}

// Scales an operator's finished buffer. For a modulator this sets the modulation depth, as the
// scaled samples are what the next operator adds to its argument: a level of 2 swings it by up to
// 2 radians.
void FmOscillator::ApplyLevel(RenderContext& context, const State& state, std::size_t i, float* out,
                              std::uint32_t frames) const noexcept
{
    const detail::PerSampleValue level =
        detail::ReadPerSampleParameter(context, levelInfos[i], state.subBlockOffset, state.level[i]);
    if (level.constant)
        VecScaleInPlace(frames, out, level.value);
    else
        VecMulInPlace(frames, level.curve, out);
}

std::uint32_t FmOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                   float* const* channels)
{
    if (frames == 0)
        return 0;
    // The cast is unchecked, so the caller must pass a state that really is this oscillator's
    // State.
    auto& state = static_cast<State&>(base);
    MemoryPool& pool = context.GetScratchPool();
    // Every buffer lives for this call only: the next voice reuses the same memory.
    MemoryPool::ScopedPosition restore(pool);

    float* sum = pool.AllocateArray<float>(frames);
    std::array<float*, FmOscillatorState::kNumOperators> buffers{};
    const FmTopology& topology = FmTopology::Get(GetTopology());
    for (std::size_t k = FmOscillatorState::kNumOperators; k-- > 0;)
    {
        FmOperator& op = state.operators[k];
        op.increment = OperatorIncrement(state, k);
        float* out = pool.AllocateArray<float>(frames);
        if (out == nullptr || sum == nullptr)
            return 0;
        buffers[k] = out;

        const FmOperatorList& modulators = topology.modulators[k];
        const float* modulation = nullptr;
        // A single modulator is read straight from its buffer. Several are added up in the scratch
        // sum, because a buffer can have more than one reader, as C has in routing 4, and must
        // stay unchanged. The sum is used up by op.Render before the next operator refills it.
        if (modulators.count == 1)
        {
            modulation = buffers[static_cast<std::size_t>(modulators.front())];
        }
        else if (modulators.count > 1)
        {
            VecCopy(frames, buffers[static_cast<std::size_t>(modulators.front())], sum);
            for (std::size_t m = 1; m < modulators.count; ++m)
                VecAddInPlace(frames, buffers[static_cast<std::size_t>(modulators.items[m])], sum);
            modulation = sum;
        }
        op.Render(out, modulation, frames);
        ApplyLevel(context, state, k, out, frames);
    }

    // Without an output bus there is nothing to write, but the voice has moved on all the same.
    if (GetRenderChannelCount() == 0)
        return frames;
    const FmOperatorList& outputs = topology.outputs;
    // The copy overwrites what channel 0 held and the other outputs are added to it. Taking
    // front() without a test relies on every routing having at least one output.
    VecCopy(frames, buffers[static_cast<std::size_t>(outputs.front())], channels[0]);
    for (std::size_t m = 1; m < outputs.count; ++m)
        VecAddInPlace(frames, buffers[static_cast<std::size_t>(outputs.items[m])], channels[0]);
    return frames;
}
} // namespace vyr
