// One sub-block of an additive voice: the spectrum handed to the unison banks when it changed, and the banks
// rendered in chunks that never cross a re-seeding point.
#include "Vyr/Oscillators/Additive.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
constexpr float kAdditiveHalfPi = 1.5707964f;
constexpr float kAdditiveTwoPi = 6.2831855f;
/** Samples between re-seedings of the recursions from their exact phases: single-precision drift never
    lasts longer. */
constexpr std::int32_t kResyncInterval = 512;
// Length of the scratch block, and therefore an upper limit for every chunk in Render.
constexpr std::uint32_t kChunk = 512;
/** The shortest amplitude glide: a change is never a step. */
constexpr std::uint32_t kMinimumRamp = 32;
} // namespace

void AdditiveState::ApplyChanges() noexcept
{
    if (!changesPending)
        return;
    // Cleared before the work, so later chunks return at once until MarkStale or a voice start
    // asks again.
    changesPending = false;
    spectrum.Update();

    const double rampSamples = static_cast<double>(spectrum.sampleRate) *
                               static_cast<double>(std::clamp(rampTime, 0.0f, 1000.0f)) * 0.001;
    // At 48000 Hz a rampTime of 5 ms gives 240 samples; 0 ms gives 0 and is raised to 32.
    const auto rampLength = std::max(kMinimumRamp, static_cast<std::uint32_t>(std::max(rampSamples, 0.0)));
    const std::int32_t voices = std::clamp(spectrum.voiceCount, 1, AdditiveSpectrum::kMaxVoices);
    const std::uint32_t count = spectrum.partialCount;
    for (std::int32_t j = 0; j < voices; ++j)
        banks[static_cast<std::size_t>(j)].SetCount(count);

    for (std::int32_t j = 0; j < voices; ++j)
    {
        PartialBank& bank = banks[static_cast<std::size_t>(j)];
        float offset = 0.0f;
        // The division is between integers: with three voices j = 0, 1, 2 yields 0, 0, 1, so
        // voices 0 and 1 start at the same phase and only voice 2 lies on the other side. One
        // voice is excluded because voices - 1 would be a zero divisor.
        if (phaseInit && voices >= 2)
            offset = (static_cast<float>(j / (voices - 1)) - 0.5f) * phaseSpread * kAdditiveHalfPi;
        // With three voices the undetuned middle one is not the loud one: voices 0 and 1 get half.
        const float gain = voices == 3 && j < 2 ? 0.5f : 1.0f;
        const float start = offset - kAdditiveHalfPi + startPhase * kAdditiveTwoPi;
        const float* frequencies = spectrum.voiceFrequency[j];
        if (phaseInit)
        {
            // At a voice start all partials of a bank share one start phase and take their
            // amplitude at once. Later changes go through SetPartialRamped, which gets no phase,
            // so a sounding voice is not restarted.
            for (std::uint32_t k = 0; k < count; ++k)
                bank.SetPartial(k, frequencies[k], spectrum.amplitude[k] * gain, start);
            continue;
        }
        bank.rampRemaining = rampLength;
        for (std::uint32_t k = 0; k < count; ++k)
            bank.SetPartialRamped(k, spectrum.amplitude[k] * gain, frequencies[k]);
    }
    // Cleared only after the loop, because every active bank has to see the same flag.
    phaseInit = false;
}

std::uint32_t Additive::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                               float* const* channels)
{
    auto& state = static_cast<State&>(base);
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition restore(pool);
    float* scratch = pool.AllocateArray<float>(kChunk);
    const bool hasOutput = GetRenderChannelCount() > 0;
    if (hasOutput)
        VecZero(frames, channels[0]);
    // The output was zeroed first, so a failed allocation yields silence and still reports every
    // frame as rendered.
    if (scratch == nullptr)
        return frames;

    std::uint32_t done = 0;
    while (done < frames)
    {
        const std::int32_t voices = std::clamp(state.spectrum.voiceCount, 1, AdditiveSpectrum::kMaxVoices);
        // The countdown lives in the voice state, so the interval runs on across calls of Render.
        if (state.resyncCountdown < 1)
        {
            state.resyncCountdown = kResyncInterval;
            for (std::int32_t j = 0; j < voices; ++j)
                state.banks[static_cast<std::size_t>(j)].Resync();
        }
        // With 1000 frames and a countdown of 200 the chunks are 200, 512 and 288, and 224 samples
        // remain for the next call.
        const std::uint32_t chunk =
            std::min({frames - done, static_cast<std::uint32_t>(state.resyncCountdown), kChunk});
        state.ApplyChanges();
        const auto gain = static_cast<float>(1.0 / std::sqrt(static_cast<double>(voices)));
        for (std::int32_t j = 0; j < voices; ++j)
        {
            state.banks[static_cast<std::size_t>(j)].Process(scratch, chunk);
            // Only the mixing depends on an output channel; the banks and the countdown run either
            // way.
            if (hasOutput)
                VecAddScaled(channels[0] + done, scratch, chunk, gain);
        }
        state.resyncCountdown -= static_cast<std::int32_t>(chunk);
        done += chunk;
    }
    return frames;
}
} // namespace vyr
