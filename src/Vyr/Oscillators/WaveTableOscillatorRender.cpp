// The voices of the wavetable oscillator: start, unison phases, detune and pans, pitch, the sine phase
// modulator and the render that mixes the unison readers.
#include "Vyr/Oscillators/WaveTableOscillator.h"

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vyr
{
namespace
{
/** 440 x (1/440) in single precision: the largest float below 1. */
constexpr float kReferenceScale = 0.99999994f;
// Pitch 69 divided by 12 is 5.75, so subtracting this makes that pitch 2^0 times the reference
// pitch.
constexpr float kOctaveOffset = 5.75f;
constexpr float kTwoPi = 6.2831855f;

/** The pair (1-based) and whether reader k is the pair's upper one; pair 0 is the centre. */
struct UnisonSlot
{
    std::int32_t pair = 0;
    bool up = false;
};

// An odd count gives the centre to reader 0 and pairs the rest from reader 1; an even count has no
// centre and pairs from reader 0. The lower reader of a pair comes first: with five readers, 1 and
// 2 are pair 1 down and up, 3 and 4 are pair 2. GetUnisonPan follows the same numbering, so the
// two must change together.
UnisonSlot SlotOf(std::int32_t k, std::int32_t count) noexcept
{
    if (count % 2 == 1)
        return k == 0 ? UnisonSlot{} : UnisonSlot{(k + 1) / 2, k % 2 == 0};
    return UnisonSlot{k / 2 + 1, k % 2 == 1};
}

/** Each reader's scratch block, aligned for the vector loops. */
float* TakeBlock(MemoryPool& pool, std::uint32_t count) noexcept
{
    // The count is rounded up to a multiple of four floats, so 61 frames take 64 and a loop
    // working in fours stays inside the block.
    return static_cast<float*>(
        pool.Allocate(((static_cast<std::size_t>(count) + 3u) & ~std::size_t{3}) * sizeof(float)));
}
} // namespace

// The stored setting keeps its raw value; readers, modulators and pan table are indexed through
// this clamp, which holds them inside their arrays.
std::int32_t WaveTableOscillatorState::GetActiveCount() const noexcept
{
    return std::clamp(numOscs, 1, kMaxOscs);
}

void WaveTableOscillatorState::OnFirstRender(RenderContext&)
{
    for (WaveTableReader& reader : readers)
    {
        reader.ResetPhase();
        reader.SetAliasingTolerance(aliasingTolerance);
    }
    // Comes after the reset loop, which would otherwise wipe out the spread phases.
    SpreadPhases();
    UpdateDetune();
    const std::int32_t count = GetActiveCount();
    // A fresh modulator holds step -1, which differs from the real step of the first block, so
    // FillFmSine seeds it from phase 0.
    for (std::int32_t k = 0; k < count; ++k)
        fmSines[static_cast<std::size_t>(k)] = FmSine{};
}

void WaveTableOscillatorState::SpreadPhases() noexcept
{
    auto* owner = static_cast<WaveTableOscillator*>(GetOwner());
    const std::int32_t count = GetActiveCount();
    for (std::int32_t k = 0; k < count; ++k)
    {
        double x = 0.0;
        switch (phaseSpreadMode)
        {
        // Even steps over half a cycle: four readers start at 0, 0.125, 0.25 and 0.375.
        case 0:
            x = k * 0.5 / count;
            break;
        // Exponential steps over a whole cycle: four readers start at about 0, 0.19, 0.41 and
        // 0.68, with the gaps widening.
        case 1:
            x = std::exp2(static_cast<double>(k) / count) - 1.0;
            break;
        case 2:
            if (owner == nullptr)
                return;
            x = owner->NextRandomPhase();
            break;
        // Any other mode leaves the phases as they are, without adding startPhase.
        default:
            return;
        }
        // Whole turns are dropped: a spread of 0.75 with a start phase of 0.5 gives 0.25.
        readers[static_cast<std::size_t>(k)].SetPhase(static_cast<float>(std::fmod(x + startPhase, 1.0)));
    }
}

void WaveTableOscillatorState::UpdateDetune() noexcept
{
    const std::int32_t count = GetActiveCount();
    // Zero for a single reader, but that one is the centre and skips the division by pairs below.
    const std::int32_t pairs = count / 2;
    for (std::int32_t k = 0; k < count; ++k)
    {
        const UnisonSlot slot = SlotOf(k, count);
        WaveTableReader& reader = readers[static_cast<std::size_t>(k)];
        if (slot.pair == 0)
        {
            reader.SetIncrement(baseIncrement);
            continue;
        }
        // Mode 0 places the outermost pair at 50 x detune cents and spaces the others evenly
        // inside it: four readers at detune 0.1 lie 2.5 and 5 cents off. Mode 1 cubes detune for
        // finer control near zero and ignores the number of pairs: detune 0.5 gives 12.5 cents for
        // pair 1 and 25 for pair 2.
        double cents = 0.0;
        if (detuneMode == 0)
            cents = 50.0 * detune * slot.pair / pairs;
        else if (detuneMode == 1)
            cents = 100.0 * static_cast<double>(detune) * detune * detune * slot.pair;
        else
            continue;
        // Equal cents up and down give reciprocal factors, so a pair stays centred on the base
        // pitch in musical terms.
        const double factor = std::exp2((slot.up ? cents : -cents) / 1200.0);
        reader.SetIncrement(static_cast<float>(baseIncrement * factor));
    }
}

// The lower reader of each pair takes the negated magnitude and the upper one the magnitude
// itself, so a pair's pans mirror each other. A single reader, the centre of an odd count and
// unknown spread modes give 0.
float WaveTableOscillator::GetUnisonPan(const WaveTableOscillatorState& state, std::int32_t k) noexcept
{
    const std::int32_t count = state.GetActiveCount();
    if (count == 1)
        return 0.0f;
    const std::int32_t pairs = count / 2;
    std::int32_t j = 0;
    bool negative = false;
    if (count % 2 == 0)
    {
        j = k / 2;
        negative = k % 2 == 0;
    }
    else
    {
        if (k == 0)
            return 0.0f;
        j = (k - 1) / 2;
        negative = k % 2 == 1;
    }
    // One row for each number of pairs, 1 to 4, and one column for each pair; the zeros are
    // padding, since j stays below pairs. A -1 swaps the sides of a pair: four readers with spread
    // 0.1 are panned 0.1, -0.1, -0.1, 0.1.
    static constexpr std::array<std::array<float, 4>, 4> kHard{
        {{1, 0, 0, 0}, {-1, 1, 0, 0}, {-1, -1, 1, 0}, {1, -1, -1, 1}}};
    float magnitude = 0.0f;
    // The pans fan out evenly up to the full spread at the outermost pair: four readers with
    // spread 0.1 get magnitudes 0.05 and 0.1.
    if (state.stereoSpreadMode == 0)
        magnitude = static_cast<float>(j + 1) * state.stereoSpread / static_cast<float>(pairs);
    else if (state.stereoSpreadMode == 1)
        magnitude =
            state.stereoSpread * kHard[static_cast<std::size_t>(pairs - 1)][static_cast<std::size_t>(j)];
    return negative ? -magnitude : magnitude;
}

float WaveTableOscillator::QuantiseFMRatio(std::int32_t mode, float r) noexcept
{
    switch (mode)
    {
    case 1:
    {
        // Rounds the frequency ratio, not the semitones, to a whole number or to one over a whole
        // number. 8 semitones is a ratio of 1.59, which becomes 2, or 12 semitones; -19 is about
        // 1/3 and stays near -19.02.
        const float c = std::exp2(r / 12.0f);
        if (c >= 1.0f)
            return 12.0f * std::log2(std::floor(c + 0.5f));
        return 12.0f * std::log2(1.0f / std::floor(1.0f / c + 0.5f));
    }
    case 2:
        return std::floor(r + 0.5f);
    case 3:
        return 12.0f * std::floor(r / 12.0f + 0.5f);
    case 4:
    {
        // Infinity or NaN would pass through the floor arithmetic below and come out as a useless
        // ratio.
        if (!std::isfinite(r))
            return 0.0f;
        // Raised by whole octaves so that the integer part and its remainder are those of a positive value.
        const float octaves = r < 0.0f ? std::ceil(-r / 12.0f) : 0.0f;
        const float raised = r + 12.0f * octaves;
        const float whole = std::floor(raised);
        const float remainder = whole - 12.0f * std::floor(whole / 12.0f);
        // Goes down to the nearest octave or fifth above an octave: 10 gives 7, and -3 is raised
        // to 9, becomes 7 and drops back an octave to -5.
        return 12.0f * (std::floor(whole / 12.0f) - octaves) + (remainder < 7.0f ? 0.0f : 7.0f);
    }
    case 5:
        return 5.0f * std::floor(r * 0.2f + 0.5f);
    case 6:
        return 7.0f * std::floor(r * (1.0f / 7.0f) + 0.5f);
    default:
        return r;
    }
}

void WaveTableOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float)
{
    auto& state = static_cast<WaveTableOscillatorState&>(base);
    // With tracking 1 the voice's own pitch cancels against the one added in the next line, and
    // the note alone moves the result; with tracking 0 the note has no effect.
    const float tracked = (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch)) * GetNoteTracking();
    const float pitch = GetPitchOffset() + state.pitch + 60.0f + tracked;
    const float sampleRate = GetSampleRate() > 0.0f ? GetSampleRate() : 48000.0f;
    // The result is in cycles per sample. Pitch 69 at a reference of 440 and a rate of 48000 gives
    // about 0.00917.
    state.baseIncrement =
        context.GetReferencePitch() * kReferenceScale * std::exp2(pitch / 12.0f - kOctaveOffset) / sampleRate;
    // The readers hold their own increments, so a new base has no effect on them until this call.
    state.UpdateDetune();
}

float WaveTableOscillator::FmBlockFactor(const WaveTableOscillatorState& state) const noexcept
{
    if (state.fmFixedFreq)
    {
        // The fallback rate keeps the division defined while no sample rate is set.
        const float sampleRate = GetSampleRate() > 0.0f ? GetSampleRate() : 48000.0f;
        // The multiplier is a power of ten: fmFreq 0.1 with multiplier 3 means 100 Hz, about
        // 0.0131 radians per sample at 48000.
        return state.fmFreq * kTwoPi *
               std::pow(10.0f, static_cast<float>(std::clamp(state.fmFreqMultiplier, 0, 4))) / sampleRate;
    }
    const float q = QuantiseFMRatio(state.fmRatioMode, std::clamp(state.fmRatio, -48.0f, 48.0f));
    const float fine = std::clamp(state.fmRatioFine, -1200.0f, 1200.0f);
    // The coarse part counts in semitones and the fine part in cents, so 12 and 0 give a factor of
    // 2.
    return std::exp2(q / 12.0f + fine / 1200.0f);
}

float WaveTableOscillator::FmStep(const WaveTableOscillatorState& state, std::int32_t k,
                                  float blockFactor) const noexcept
{
    // In ratio mode the step follows the reader's detuned increment, so each modulator keeps its
    // ratio to its own reader; a fixed frequency is the same for all of them.
    const float step = state.fmFixedFreq
                           ? blockFactor
                           : state.readers[static_cast<std::size_t>(k)].GetIncrement() * kTwoPi * blockFactor;
    // A non-finite step would enter the modulator's stored phase and stay there for later blocks.
    return std::isfinite(step) ? step : 0.0f;
}

namespace
{
/** Blocks a modulator runs on its recurrence before it is seeded again from its phase, so rounding never
    builds up over a long note. */
constexpr std::uint32_t kFmBlocksPerSeed = 64;

/** sin(phase + i step) · depth by the two-term recurrence, in double: one multiply-add per sample instead of
    a sine. It carries on from the last block's values while the step stays; a new step (or a due seed)
    starts it again from the phase. */
void FillFmSine(WaveTableOscillatorState::FmSine& sine, double step, float depth, float* out,
                std::uint32_t count) noexcept
{
    if (step != sine.step || sine.blocksSinceSeed >= kFmBlocksPerSeed)
    {
        // A periodic reseed with an unchanged step keeps the old factor and saves the cosine.
        if (step != sine.step)
            sine.twiceCos = 2.0 * std::cos(step);
        sine.step = step;
        // The recurrence sin(x + s) = 2 cos(s) sin(x) - sin(x - s) needs the sample one step
        // before the first output.
        sine.previous = std::sin(sine.phase - step);
        sine.current = std::sin(sine.phase);
        sine.blocksSinceSeed = 0;
    }
    double previous = sine.previous;
    double current = sine.current;
    const double twiceCos = sine.twiceCos;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        out[i] = static_cast<float>(current) * depth;
        const double next = twiceCos * current - previous;
        previous = current;
        current = next;
    }
    sine.previous = previous;
    sine.current = current;
    ++sine.blocksSinceSeed;
    constexpr double kTwoPiDouble = 6.283185307179586;
    // Advanced every block, although the recurrence reads it at a seed alone, so that a reseed
    // continues the wave without a jump. Wrapping keeps the value small and precise.
    sine.phase = std::fmod(sine.phase + static_cast<double>(count) * step, kTwoPiDouble);
}
} // namespace

std::uint32_t WaveTableOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                          float* const* channels)
{
    auto& state = static_cast<WaveTableOscillatorState&>(base);
    // A table installed since the last block reaches the voice here, phases kept.
    if (state.readers[0].GetMipMap() != mipMap)
        state.SyncMipMap();

    const std::int32_t count = state.GetActiveCount();
    const float spread = std::clamp(state.waveIndexSpread, 0.0f, 1.0f);
    const detail::PerSampleValue positions =
        detail::ReadPerSampleParameter(context, waveIndexInfo, state.subBlockOffset, state.waveIndex);
    const detail::PerSampleValue amounts = detail::ReadPerSampleParameter(
        context, distortionAmountInfo, state.subBlockOffset, state.readers[0].GetDistortionAmount());
    for (std::int32_t k = 0; k < count; ++k)
    {
        WaveTableReader& reader = state.readers[static_cast<std::size_t>(k)];
        // A constant position is set once per block; a curve is handed to the render call below
        // with the same per-reader offset. With four readers, spread 1 and position 0.5, the
        // readers sit at 0.5, 0.75, 1 and 1.
        if (positions.constant)
            reader.SetWavePosition(
                std::min(static_cast<float>(k) * spread / static_cast<float>(count) + positions.value, 1.0f));
        if (amounts.constant)
            reader.SetDistortionAmount(amounts.value);
    }

    MemoryPool& pool = context.GetScratchPool();
    // Scratch blocks taken after this mark are given back by restoring it, which both exits must
    // do.
    const MemoryPool::Position mark = pool.GetPosition();
    const bool stereoOut = IsStereo() && GetRenderChannelCount() >= 2;
    // A single mono reader writes straight into the output, with no copy, and needs no gain since
    // 1/sqrt(1) is 1.
    const bool direct = count == 1 && !stereoOut;
    float* voice = direct ? channels[0] : TakeBlock(pool, frames);
    float* modulation = IsFmEnabled() ? TakeBlock(pool, frames) : nullptr;
    // Without scratch memory the block is silent but still counts as rendered.
    if (voice == nullptr || (IsFmEnabled() && modulation == nullptr))
    {
        for (std::uint32_t c = 0; c < GetRenderChannelCount(); ++c)
            VecZero(frames, channels[c]);
        pool.SetPosition(mark);
        return frames;
    }

    // Keeps the power of uncorrelated readers about level as their number grows: four readers are
    // scaled by 0.5 each.
    const float gain = 1.0f / std::sqrt(static_cast<float>(count));
    const float fmBlockFactor = modulation != nullptr ? FmBlockFactor(state) : 1.0f;
    const float fmDepth = 0.5f * std::clamp(state.fmDepth, 0.0f, 1.0f);
    // The readers share one voice block and one modulation block, so each must be mixed into the
    // output before the next one renders.
    for (std::int32_t k = 0; k < count; ++k)
    {
        WaveTableReader& reader = state.readers[static_cast<std::size_t>(k)];
        if (modulation != nullptr)
            FillFmSine(state.fmSines[static_cast<std::size_t>(k)], FmStep(state, k, fmBlockFactor), fmDepth,
                       modulation, frames);
        const float offset = static_cast<float>(k) * spread / static_cast<float>(count);
        if (positions.constant && amounts.constant)
            reader.Render(voice, frames, modulation, pool);
        else if (positions.constant)
            reader.RenderWithAmounts(voice, frames, amounts.curve, modulation, pool);
        else if (amounts.constant)
            reader.RenderWithPositions(voice, frames, positions.curve, modulation, pool, offset);
        else
            reader.RenderWithPositionsAndAmounts(voice, frames, positions.curve, amounts.curve, modulation,
                                                 offset, pool);

        if (stereoOut)
        {
            float* voiceChannels[1] = {voice};
            Bus source(ChannelLayout::Mono, static_cast<int>(frames), voiceChannels);
            source.SetSilent(false);
            float* pairChannels[2] = {channels[0], channels[1]};
            Bus pair(ChannelLayout::Stereo, static_cast<int>(frames), pairChannels);
            // The first copy writes the pair, the others add to it.
            pair.SetSilent(k == 0);
            PanGainMixer mixer;
            mixer.law = PanGainMixer::kLinearLaw;
            mixer.pan = std::clamp(GetUnisonPan(state, k), -1.0f, 1.0f);
            mixer.gain = gain;
            mixer.MixInto(source, pair, frames, pool);
        }
        else if (!direct)
        {
            // The first reader overwrites whatever the channel held, so it needs no clearing
            // beforehand.
            if (k == 0)
                VecCopy(frames, voice, channels[0]);
            else
                VecAddInPlace(frames, voice, channels[0]);
        }
    }
    // The stereo path has already applied the gain in the mixer.
    if (!stereoOut && !direct)
        VecScaleInPlace(frames, channels[0], gain);
    // Channels past the ones this oscillator makes stay silent.
    for (std::uint32_t c = stereoOut ? 2u : 1u; c < GetRenderChannelCount(); ++c)
        VecZero(frames, channels[c]);
    pool.SetPosition(mark);
    return frames;
}
} // namespace vyr
