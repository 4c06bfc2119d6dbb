// The Harmonic Resonators voices: start positions and cursors, the pitch that tunes the bands and the sample
// speeds, and the render: sources, noise, tilt, envelope, the networks and width.

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/StereoMatrix.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Vector/VectorInterleave.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"
#include "Vyr/Oscillators/HarmonicResonatorsOscillatorReadMix.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace vyr
{
namespace
{
using State = HarmonicResonatorsOscillatorState;

constexpr std::int32_t kHarmonicReaderMode = 2;
/** 1 / 440: the reference pitch as a ratio to 440 Hz. */
constexpr float kHarmonicInverse440 = 0.0022727272f;
constexpr double kHarmonicInverse440Double = 0.0022727272727272726;
/** log2(20000 / 440): Tone 0 to 1 sweeps the loop low-pass from 440 Hz to 20 kHz. */
constexpr double kHarmonicToneOctaves = 5.50635266602479;
/** The loop low-pass stays below half the rate (20 kHz is above it below 40 kHz). */
constexpr double kHarmonicToneGuard = 0.49;
constexpr double kHarmonicCentsToLog = 0.0005776226504666211;
constexpr int kHarmonicGlide = 10000;

double HarmonicNoteHz(double note) noexcept
{
    return 440.0 * std::exp2(note / 12.0 - 5.75);
}

/** Mixes source into the first `frames` of the output, adding (or writing when `replace`). */
void MixSource(float* const* source, std::uint32_t sourceChannels, float* const* channels,
               std::int32_t layout, std::uint32_t frames, float gain, bool replace, MemoryPool& scratch)
{
    Bus from(static_cast<ChannelLayout>(sourceChannels), static_cast<int>(frames), const_cast<float**>(source));
    from.SetSilent(false);
    Bus into(static_cast<ChannelLayout>(layout), static_cast<int>(frames), const_cast<float**>(channels));
    into.SetSilent(replace);
    PanGainMixer mixer;
    mixer.law = PanGainMixer::kLinearLaw;
    mixer.gain = gain;
    mixer.MixInto(from, into, frames, scratch);
}

/** Noise from draws r in [0, 1): r x scale - 1 below the density, else 0. */
inline __m128 ShapeNoise(__m128 r, __m128 density, __m128 scale) noexcept
{
    return _mm_and_ps(_mm_cmplt_ps(r, density), _mm_sub_ps(_mm_mul_ps(r, scale), _mm_set1_ps(1.0f)));
}

void ShapeNoiseInPlace(float* draws, std::uint32_t count, float density, float scale) noexcept
{
    std::uint32_t k = 0;
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps(draws + k, ShapeNoise(_mm_loadu_ps(draws + k), _mm_set1_ps(density), _mm_set1_ps(scale)));
    for (; k < count; ++k)
        draws[k] = draws[k] < density ? draws[k] * scale - 1.0f : 0.0f;
}

/** The passes over a stretch of two channels between the sources and the tilt or networks, in one: each
    sample times the sources' gain, plus stereo noise from a draw per frame for each side (shaped, at `gain`,
    with the arithmetic of the mixer's centred stereo source), then (Levels) times the envelope. A noise gain
    of 0 adds nothing, not even a zero, which would turn a -0 into +0. */
template <bool Levels>
void MixStereoTurn(const float* const (&draws)[2], float* left, float* right, std::uint32_t frames, float density,
                   float scale, float sourceGain, float gain, const float* levels) noexcept
{
    const __m128 below = _mm_set1_ps(density);
    const __m128 scales = _mm_set1_ps(scale);
    const __m128 gains = _mm_set1_ps(gain);
    const __m128 sources = _mm_set1_ps(sourceGain);
    const bool noise = gain != 0.0f;
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
    {
        __m128 outL = _mm_mul_ps(_mm_loadu_ps(left + i), sources);
        __m128 outR = _mm_mul_ps(_mm_loadu_ps(right + i), sources);
        if (noise)
        {
            outL = _mm_add_ps(outL, _mm_mul_ps(ShapeNoise(_mm_loadu_ps(draws[0] + i), below, scales), gains));
            outR = _mm_add_ps(outR, _mm_mul_ps(ShapeNoise(_mm_loadu_ps(draws[1] + i), below, scales), gains));
        }
        if constexpr (Levels)
        {
            const __m128 level = _mm_loadu_ps(levels + i);
            outL = _mm_mul_ps(outL, level);
            outR = _mm_mul_ps(outR, level);
        }
        _mm_storeu_ps(left + i, outL);
        _mm_storeu_ps(right + i, outR);
    }
    for (; i < frames; ++i)
    {
        float outL = left[i] * sourceGain;
        float outR = right[i] * sourceGain;
        if (noise)
        {
            const float l = draws[0][i] < density ? draws[0][i] * scale - 1.0f : 0.0f;
            const float r = draws[1][i] < density ? draws[1][i] * scale - 1.0f : 0.0f;
            outL = outL + l * gain;
            outR = outR + r * gain;
        }
        if constexpr (Levels)
        {
            outL = outL * levels[i];
            outR = outR * levels[i];
        }
        left[i] = outL;
        right[i] = outR;
    }
}

/** A channel's stretch times the sources' gain, then times the envelope, in one pass. */
void ScaleByGainAndLevels(float* out, std::uint32_t frames, float sourceGain, const float* levels) noexcept
{
    if (sourceGain == 1.0f)
    {
        VecMulInPlace(frames, levels, out);
        return;
    }
    const __m128 sources = _mm_set1_ps(sourceGain);
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(out + i), sources), _mm_loadu_ps(levels + i)));
    for (; i < frames; ++i)
        out[i] = out[i] * sourceGain * levels[i];
}

/** Pieces of a long block: a multiple of the sub-block, short enough that a voice's stretch of channels,
    envelope and band buffers stays in the first-level cache. */
constexpr std::uint32_t kPieceLength = HarmonicResonatorsFilter::FDN::kPieceLength;
static_assert(kPieceLength % ProcessingElement::kSubBlockSize == 0);

std::uint64_t SplitMix(std::uint64_t x) noexcept
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------------

HarmonicResonatorsOscillatorState::HarmonicResonatorsOscillatorState(Element* owner) noexcept
    : OscillatorState(owner)
{
    bands[0].enabled = true;
    noiseFilter.Init();
}

HarmonicResonatorsOscillatorState::HarmonicResonatorsOscillatorState(const State& other) noexcept
    : OscillatorState(other), sampleStart(other.sampleStart), randomStartDepth(other.randomStartDepth),
      textureKeyFollow(other.textureKeyFollow), transientKeyFollow(other.transientKeyFollow),
      textureOn(other.textureOn), transientOn(other.transientOn), noiseOn(other.noiseOn), width(other.width),
      pitchTexture(other.pitchTexture), pitchTransient(other.pitchTransient), gainTexture(other.gainTexture),
      gainTransient(other.gainTransient), gainNoise(other.gainNoise), playModes(other.playModes),
      tone(other.tone), decay(other.decay), decayScaling(other.decayScaling), modDepth(other.modDepth),
      mix(other.mix), tiltFreq(other.tiltFreq), tilt(other.tilt), attackTime(other.attackTime),
      holdTime(other.holdTime), decayTime(other.decayTime), noiseDensity(other.noiseDensity),
      couplingMode(other.couplingMode), bands(other.bands), noiseCutoff(other.noiseCutoff)
{
    noiseFilter.Init();
    noiseFilter.SetPosition(noiseCutoff);
}

HarmonicResonatorsOscillatorState::~HarmonicResonatorsOscillatorState()
{
    DestroyCursors();
}

void HarmonicResonatorsOscillatorState::DestroyCursors() noexcept
{
    for (StreamedSampleCursor*& cursor : cursors)
    {
        if (cursor != nullptr)
            MemoryPool::Destroy(cursor);
        cursor = nullptr;
    }
}

ElementState* HarmonicResonatorsOscillatorState::Clone(MemoryPool& memoryPool) const
{
    auto* clone = CloneIn(*this, memoryPool);
    if (clone != nullptr)
        clone->pool = &memoryPool;
    return clone;
}

void HarmonicResonatorsOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    auto* owner = static_cast<Oscillator*>(GetOwner());
    const std::uint32_t channels =
        owner != nullptr ? std::min<std::uint32_t>(owner->GetChannelCount(), kMaxChannels) : 0;
    preparedChannels = 0;
    // Only a voice's clone renders: the element's own states keep no lines.
    if (pool != nullptr)
    {
        const std::uint32_t capacity = HarmonicResonatorsOscillator::LineCapacity(rate);
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            networks[c].init(rate, std::max<std::uint32_t>(maxBlockSize, 1), capacity, pool);
            networks[c].SetSeed(noiseRandom.NextSeed());
        }
        preparedChannels = channels;
    }
    for (FirstOrderSection& section : tiltSections)
        section.ResetState();
    envelope.sampleRate = rate;
    noiseFilter.Prepare(static_cast<std::int32_t>(channels), rate);
    noiseFilter.SetPosition(noiseCutoff);
    networkDirty = true;
    tiltDirty = true;
}

void HarmonicResonatorsOscillatorState::OnFirstRender(RenderContext& context)
{
    static_cast<HarmonicResonatorsOscillator*>(GetOwner())->StartVoice(*this, context);
}

void HarmonicResonatorsOscillatorState::OnStop(RenderContext& context, const Event& event)
{
    OscillatorState::OnStop(context, event);
    envelope.Release();
}

// ---- Voice start and pitch ------------------------------------------------------------------------------------------

void HarmonicResonatorsOscillator::StartVoice(State& state, RenderContext& context)
{
    // Each voice its own noise, drawn from the element's seed.
    state.noiseRandom.SetSeed(SplitMix(randomState ^ (static_cast<std::uint64_t>(++voiceCounter) << 32)));
    state.envelope.Start(state.attackTime, state.holdTime, state.decayTime);
    for (int slot = 0; slot < 2; ++slot)
        StartSlot(state, context, slot);
}

void HarmonicResonatorsOscillator::StartSlot(State& state, RenderContext& context, int slot)
{
    double fraction = 0.0;
    if (slot == 0)
    {
        randomState = randomState * 1664525u + 1013904223u;
        const double u = static_cast<double>(randomState) * 0x1p-64;
        fraction = std::fmod(static_cast<double>(state.sampleStart) + state.randomStartDepth * u, 1.0);
    }
    const StreamedSampleSlot& source = samples[slot];
    const SamplePlaybackOptions& file = source.GetOptions();
    const auto start = static_cast<double>(file.start);
    const auto stop = static_cast<double>(file.stop);
    const std::int32_t mode = std::clamp(state.playModes[slot], 0, 3);
    const bool backward = mode >= 2;
    state.positions[slot] = backward ? stop - fraction * (stop - start) : start + fraction * (stop - start);
    state.steps[slot] = backward ? -1.0 : 1.0;
    UpdateStep(state, slot);

    StreamedSampleCursor*& cursor = state.cursors[slot];
    if (cursor != nullptr)
        MemoryPool::Destroy(cursor);
    cursor = source.MakeVoiceCursor(context, mode, state.voiceOptions[slot]);
}

void HarmonicResonatorsOscillator::NoteOn(RenderContext& context, const Event& event)
{
    Oscillator::NoteOn(context, event);
    if (auto* state = static_cast<State*>(context.GetElementState(*this)))
        state->envelope.Restart();
}

void HarmonicResonatorsOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    auto& state = static_cast<State&>(base);
    UpdatePitch(state, context, state.note + state.pitch, GetPitchOffset());
    Oscillator::InitVoiceState(state, context);
    lastVoice.store(&state, std::memory_order_relaxed);
}

void HarmonicResonatorsOscillator::UpdateStep(State& state, int slot) const noexcept
{
    const StreamedSampleSlot& source = samples[slot];
    const float rate = GetSampleRate();
    if (!IsPrepared() || !(rate > 0.0f) || !source.IsPlayable())
        return;
    const double sign = state.steps[slot] > 0.0 ? 1.0 : -1.0;
    const float pitch = slot == 0 ? state.pitchTexture : state.pitchTransient;
    const float factor = slot == 0 ? state.textureNoteFactor : state.transientNoteFactor;
    state.steps[slot] = sign * std::exp2(pitch / 12.0) * factor * source.GetSampleRate() / rate;
}

void HarmonicResonatorsOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                               float pitchOffset)
{
    auto& state = static_cast<State&>(base);
    const float reference = context.GetReferencePitch();
    const float tracked = GetNoteTracking() * (notePitch - (static_cast<float>(GetBaseNote()) + state.pitch));
    const float resonator = pitchOffset + state.pitch + tracked + 12.0f * std::log2(reference * kHarmonicInverse440);
    if (resonator != state.resonatorPitch)
    {
        state.resonatorPitch = resonator;
        state.networkDirty = true;
    }
    const double common = static_cast<double>(pitchOffset) + state.pitch;
    const double ratio = reference * kHarmonicInverse440Double;
    state.textureNoteFactor = static_cast<float>(ratio * std::exp2((common + state.textureKeyFollow * tracked) / 12.0));
    state.transientNoteFactor =
        static_cast<float>(ratio * std::exp2((common + state.transientKeyFollow * tracked) / 12.0));
    UpdateStep(state, 0);
    UpdateStep(state, 1);
}

// ---- Rendering ----------------------------------------------------------------------------------------------------

void HarmonicResonatorsOscillator::UpdateNetworks(State& state, std::uint32_t channels) const noexcept
{
    state.networkDirty = false;
    const double rate = GetSampleRate();
    if (!(rate > 0.0))
        return;
    const double note = static_cast<double>(GetBaseNote()) + state.resonatorPitch;
    const double fundamental = HeldBandDelay(rate / HarmonicNoteHz(note), rate);
    const double decaySamples = rate * 0.001 * static_cast<double>(state.decay);
    const FirstOrderSection toneFilter = FirstOrderSection::DesignFromFrequency(
        std::min(440.0 * std::exp2(state.tone * kHarmonicToneOctaves) / rate, kHarmonicToneGuard));
    const auto modDepth = static_cast<float>(state.modDepth * kHarmonicCentsToLog);
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        HarmonicResonatorsFilter::FDN& network = state.networks[c];
        for (std::size_t j = 0; j < State::kBands; ++j)
        {
            const State::BandSettings& band = state.bands[j];
            const double bandNote = note + band.coarse + band.fine * 0.01;
            const double period = HeldBandDelay(rate / HarmonicNoteHz(bandNote), rate);
            const double w = std::pow(period / fundamental, static_cast<double>(state.decayScaling));
            const auto g = static_cast<float>(std::pow(10.0, -3.0 * fundamental * w / decaySamples));
            network.enabled[j] = band.enabled;
            network.coupling[j] = band.coupling;
            network.bands[j].modDepth = modDepth;
            if (network.bands[j].delay != 0.0f)
                network.bands[j].lengthRamp.SetTarget(kHarmonicGlide, static_cast<float>(period));
            else
            {
                network.bands[j].lengthRamp.SetImmediate(static_cast<float>(period));
                network.bands[j].delay = static_cast<float>(period);
            }
            network.feedback[j] = g;
            network.inputGain[j] = std::sqrt(std::max(0.0f, 1.0f - g * g));
            network.outputGain[j] = band.gain * state.mix;
            network.toneFilters[j].CopyCoefficients(toneFilter);
        }
        network.dryGain = 1.0f - state.mix;
        network.couplingMode = state.couplingMode;
    }
}

bool HarmonicResonatorsOscillator::PlanTextureInPieces(State& state, std::uint32_t frames, std::uint32_t outputs,
                                                       StereoCubicWalk& walk) const noexcept
{
    // What RenderSources would do as a read of the stereo texture straight into the two channels, the gain
    // left for the first pass: the texture sounds, the transient has no more channels and has played out (or
    // there is none), and the cursor's read lies in its front block and would take the eight-lane cubic.
    const StreamedSampleCursor* texture = state.cursors[0];
    const StreamedSampleCursor* transient = state.cursors[1];
    const StreamedSamplePreload* preload = samples[0].GetPreload();
    if (outputs != 2 || state.envelope.IsDone() || texture == nullptr || !state.textureOn ||
        samples[0].GetChannels() != 2 || preload == nullptr || preload->GetSample() == nullptr ||
        !preload->GetSample()->Is16Bit())
        return false;
    if (transient != nullptr &&
        (samples[1].GetChannels() > 2 || !transient->IsSpentAt(state.positions[1], state.steps[1])))
        return false;
    if (!StereoCubicReadsInLanes() || !PlanStereoCubicRead(*texture, state.positions[0], state.steps[0], frames, walk))
        return false;
    state.positions[0] += static_cast<double>(frames) * state.steps[0];
    return true;
}

std::uint32_t HarmonicResonatorsOscillator::RenderSources(State& state, RenderContext& context,
                                                          std::uint32_t frames, float* const* channels,
                                                          std::uint32_t outputs, float* deferredGain)
{
    const bool has0 = state.cursors[0] != nullptr;
    const bool has1 = state.cursors[1] != nullptr;
    if (state.envelope.IsDone() || (!has0 && !has1))
        return 0;
    const std::int32_t layout = GetLayoutNumber();
    MemoryPool& scratch = context.GetScratchPool();
    const int primary = has0 && has1 ? (samples[0].GetChannels() >= samples[1].GetChannels() ? 0 : 1) : has0 ? 0 : 1;
    const auto on = [&state](int slot) { return slot == 0 ? state.textureOn : state.transientOn; };
    const auto gainOf = [&state](int slot) { return slot == 0 ? state.gainTexture : state.gainTransient; };
    const auto read = [&](int slot, float* const* into)
    {
        return static_cast<std::uint32_t>(state.cursors[slot]->Read(into, state.positions[slot], frames,
                                                                    state.steps[slot], context.offline,
                                                                    kHarmonicReaderMode));
    };
    float* buffers[State::kMaxChannels];
    const auto take = [&](std::uint32_t count)
    {
        for (std::uint32_t c = 0; c < count; ++c)
            if ((buffers[c] = scratch.AllocateArray<float>(frames)) == nullptr)
                return false;
        return true;
    };

    std::uint32_t produced = 0;
    const std::uint32_t primaryChannels = samples[primary].GetChannels();
    if (primaryChannels == outputs && primaryChannels > 1)
    {
        const std::uint32_t count = read(primary, channels);
        if (on(primary) && count > 0)
            produced = count;
    }
    else
    {
        if (!take(primaryChannels))
            return 0;
        const std::uint32_t count = read(primary, buffers);
        if (on(primary) && count > 0)
        {
            MixSource(buffers, primaryChannels, channels, layout, count, 1.0f, true, scratch);
            produced = count;
        }
    }
    // A one-shot that has played out (the transient, mostly) reads nothing from then on: its read is skipped.
    const bool mixesSecond = has0 && has1 && !state.cursors[1 - primary]->IsSpentAt(state.positions[1 - primary],
                                                                                   state.steps[1 - primary]);
    // With nothing mixed in after it, a whole block's gain waits for the caller's next pass over the samples.
    if (deferredGain != nullptr && !mixesSecond && produced == frames)
        *deferredGain = gainOf(primary);
    else
        for (std::uint32_t c = 0; c < outputs && produced > 0; ++c)
            VecScaleInPlace(produced, channels[c], gainOf(primary));

    if (mixesSecond)
    {
        const int secondary = 1 - primary;
        const std::uint32_t count = samples[secondary].GetChannels();
        if (!take(count))
            return produced;
        const std::uint32_t read2 = read(secondary, buffers);
        if (on(secondary))
        {
            if (read2 > produced)
                for (std::uint32_t c = 0; c < outputs; ++c)
                    VecZero(read2 - produced, channels[c] + produced);
            if (read2 > 0)
                MixSource(buffers, count, channels, layout, read2, gainOf(secondary), false, scratch);
            produced = std::max(produced, read2);
        }
    }
    return produced;
}

Oscillator::VoiceReadLines HarmonicResonatorsOscillator::GetVoiceReadLines(const OscillatorState& base) const noexcept
{
    const auto& state = static_cast<const State&>(base);
    return {&state.networks[0].bands, &state.networks[1].bands, state.cursors[0]};
}

std::uint32_t HarmonicResonatorsOscillator::Render(RenderContext& context, OscillatorState& base,
                                                   std::uint32_t frames, float* const* channels)
{
    auto& state = static_cast<State&>(base);
    const std::uint32_t outputs = std::min<std::uint32_t>(GetRenderChannelCount(), State::kMaxChannels);
    MemoryPool& scratch = context.GetScratchPool();
    MemoryPool::ScopedPosition restore(scratch);

    // Stereo noise through a filter set to "Off" goes straight into the channels as the mixer would add it, a
    // piece at a time; filtered noise goes through its filter and mixer once for the block, before the pieces.
    const bool noise = state.noiseOn && !state.envelope.IsDone();
    const bool direct = outputs == 2 && GetLayoutNumber() == 2 && state.noiseFilter.PassesThrough();
    const bool filteredNoise = noise && !direct;
    // Unless filtered noise is mixed in over the whole block first, the sources' gain waits for the pieces'
    // first pass (the same products in the same order).
    float sourceGain = 1.0f;
    // The stereo texture alone is read by the pieces' first pass itself, which then writes each sample once.
    StereoCubicWalk textureWalk;
    const bool textureInPieces = !filteredNoise && PlanTextureInPieces(state, frames, outputs, textureWalk);
    std::uint32_t produced = frames;
    if (textureInPieces)
        sourceGain = state.gainTexture;
    else
        produced = RenderSources(state, context, frames, channels, outputs, filteredNoise ? nullptr : &sourceGain);
    for (std::uint32_t c = 0; c < outputs; ++c)
        VecZero(frames - produced, channels[c] + produced);
    // A hold until the release at full level: its values are ones, which scale nothing.
    const bool fullLevel = state.envelope.IsHeldAtFullLevel();

    if (state.networkDirty)
        UpdateNetworks(state, state.preparedChannels);
    // While no band's delay moves, a long block goes through the envelope, tilt and networks in pieces that
    // keep a voice's buffers in the first-level cache, the networks set up once for the block. The pieces fall
    // on the sub-block turns, where the walk, the envelope and the draws stand as they would between calls. A
    // network whose delays move takes its block a sub-block at a time, as the walk steps; that block goes in
    // one piece.
    const bool held = std::none_of(state.networks.begin(), state.networks.begin() + outputs,
                                   [](const HarmonicResonatorsFilter::FDN& network) { return network.DelaysMove(); });
    const std::uint32_t pieceLength = held ? std::min(frames, kPieceLength) : frames;
    // Two channels' networks run side by side, each with its own band buffers.
    const bool paired = held && outputs == 2;
    // Without room for the network's buffers the block gives its sources as they are, their gain taken (a
    // texture left to the pieces is read here).
    const auto sourcesAlone = [&]
    {
        if (textureInPieces)
            ReadMixStereoTexture({&textureWalk, 0, frames, {}, 1.0f, 2.0f, sourceGain, 0.0f, nullptr},
                                 channels[0], channels[1]);
        else if (sourceGain != 1.0f)
            for (std::uint32_t c = 0; c < outputs; ++c)
                VecScaleInPlace(produced, channels[c], sourceGain);
        return frames;
    };
    float* envelope = scratch.AllocateArray<float>(filteredNoise ? frames : pieceLength);
    // The band buffers in one stretch, each on its own rounded length: as many requests would lay them out.
    const std::size_t bandStride = (pieceLength + 3u) & ~std::size_t{3};
    float* bandMemory = scratch.AllocateArray<float>((paired ? 2 : 1) * State::kBands * bandStride);
    if (envelope == nullptr || bandMemory == nullptr)
        return sourcesAlone();
    float* bandBuffers[2 * State::kBands];
    for (std::size_t j = 0; j < (paired ? 2 : 1) * State::kBands; ++j)
        bandBuffers[j] = bandMemory + j * bandStride;
    const float density = std::max(state.noiseDensity * state.noiseDensity, 0.0001f);
    const float scale = 2.0f / density;
    // Frame by frame across the channels: the draws do not depend on how the voice is cut into blocks.
    // The envelope's recursion waits on each sample's multiply and the draws never wait: in turns short
    // enough for the processor to hold both at once, the draws run in the envelope's waits. Straight into
    // the channels, a turn's draws need no more room than the turn.
    constexpr std::uint32_t turn = 32;
    if (filteredNoise)
    {
        float* noiseChannels[State::kMaxChannels];
        for (std::uint32_t c = 0; c < outputs; ++c)
            if ((noiseChannels[c] = scratch.AllocateArray<float>(frames)) == nullptr)
                return frames;
        const std::uint32_t count = frames * outputs;
        float* draws = outputs == 1 ? noiseChannels[0] : scratch.AllocateArray<float>(count);
        if (draws == nullptr)
            return frames;
        for (std::uint32_t i = 0; i < frames; i += turn)
        {
            const std::uint32_t length = std::min(turn, frames - i);
            if (!fullLevel)
                state.envelope.Render(envelope + i, length);
            state.noiseRandom.NextFloats(draws + i * outputs, length * outputs);
        }
        ShapeNoiseInPlace(draws, count, density, scale);
        if (outputs > 1)
            VecDeinterleave(outputs, frames, draws, noiseChannels);
        state.noiseFilter.Process(noiseChannels, static_cast<std::int32_t>(frames));
        MixSource(noiseChannels, outputs, channels, GetLayoutNumber(), frames, state.gainNoise, false, scratch);
    }

    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 44100.0f;
    if (state.tiltDirty)
    {
        state.tiltDirty = false;
        const FirstOrderSection shelf = FirstOrderSection::DesignShelf(
            std::min(state.tiltFreq / rate, 0.49f), std::pow(10.0, -state.tilt / 20.0), std::pow(10.0, state.tilt / 20.0));
        for (FirstOrderSection& section : state.tiltSections)
            section.CopyCoefficients(shelf);
    }

    // The walk steps once per sub-block, however many a call spans. Its steps wait each on the one before, and
    // the noise's draws below on nothing of it: taken first, the draws run in the walk's waits.
    constexpr std::uint32_t sub = kSubBlockSize;
    const std::uint32_t walkSteps = std::max(1u, (frames + sub - 1) / sub);
    if (paired)
        HarmonicResonatorsFilter::FDN::BeginPieces(state.networks[0], state.networks[1], frames, walkSteps);
    else if (held)
        for (std::uint32_t c = 0; c < outputs; ++c)
            state.networks[c].BeginPieces(frames, walkSteps);

    // At full level no recursion waits beside the draws: the block takes them in one call, as each call sets
    // its vector runs up again (a piece at a time without the room).
    // On whole cache lines, as the draws' vector stores and the mix's loads are: a load of a line-split
    // store just made waits for the store to be written.
    float* blockDraws[2] = {nullptr, nullptr};
    const auto drawRoom = [&] { return static_cast<float*>(scratch.AllocateAligned(frames * sizeof(float), 64)); };
    if (noise && direct && fullLevel && (blockDraws[0] = drawRoom()) != nullptr &&
        (blockDraws[1] = drawRoom()) != nullptr)
        state.noiseRandom.NextFloatPairs(blockDraws[0], blockDraws[1], frames);
    else
        blockDraws[0] = nullptr;

    for (std::uint32_t at = 0; at < frames; at += pieceLength)
    {
        const std::uint32_t length = std::min(pieceLength, frames - at);
        float* out[State::kMaxChannels];
        for (std::uint32_t c = 0; c < outputs; ++c)
            out[c] = channels[c] + at;
        // "Tilt" 0 is a shelf of equal gains: it passes the samples through, so its recursion is skipped, and
        // the envelope's product joins the pass before it.
        const bool tilted = std::any_of(state.tiltSections.begin(), state.tiltSections.begin() + outputs,
                                        [](const FirstOrderSection& tilt) { return !tilt.PassesThrough(); });
        float* levels = filteredNoise ? envelope + at : envelope;
        // The envelope's values for the first pass from frame `from` of the piece: none when a tilt comes
        // between (the product follows the tilt) or at full level.
        const auto firstPassLevels = [&](std::uint32_t from) -> const float*
        { return tilted || fullLevel ? nullptr : levels + from; };
        if (noise && direct)
        {
            const std::uint32_t stride = fullLevel ? kPieceLength : turn;
            alignas(64) float drawn[2][kPieceLength];
            for (std::uint32_t i = 0; i < length; i += stride)
            {
                const std::uint32_t part = std::min(stride, length - i);
                if (!fullLevel)
                    state.envelope.Render(levels + i, part);
                const float* const draws[2] = {blockDraws[0] != nullptr ? blockDraws[0] + at + i : drawn[0],
                                               blockDraws[0] != nullptr ? blockDraws[1] + at + i : drawn[1]};
                if (blockDraws[0] == nullptr)
                    state.noiseRandom.NextFloatPairs(drawn[0], drawn[1], part);
                if (textureInPieces)
                    ReadMixStereoTexture({&textureWalk, at + i, part, {draws[0], draws[1]}, density, scale, sourceGain,
                                          state.gainNoise, firstPassLevels(i)},
                                         out[0] + i, out[1] + i);
                else if (firstPassLevels(i) == nullptr)
                    MixStereoTurn<false>(draws, out[0] + i, out[1] + i, part, density, scale, sourceGain,
                                         state.gainNoise, nullptr);
                else
                    MixStereoTurn<true>(draws, out[0] + i, out[1] + i, part, density, scale, sourceGain,
                                        state.gainNoise, levels + i);
            }
        }
        else
        {
            if (!noise && !fullLevel)
                state.envelope.Render(levels, length);
            if (textureInPieces)
                ReadMixStereoTexture({&textureWalk, at, length, {}, density, scale, sourceGain, 0.0f,
                                      firstPassLevels(0)},
                                     out[0], out[1]);
            else
                for (std::uint32_t c = 0; c < outputs; ++c)
                    if (firstPassLevels(0) != nullptr)
                        ScaleByGainAndLevels(out[c], length, sourceGain, levels);
                    else if (sourceGain != 1.0f)
                        VecScaleInPlace(length, out[c], sourceGain);
        }
        if (tilted)
        {
            for (std::uint32_t c = 0; c < outputs; ++c)
                if (!state.tiltSections[c].PassesThrough())
                    state.tiltSections[c].Process(out[c], length);
            if (!fullLevel)
                for (std::uint32_t c = 0; c < outputs; ++c)
                    VecMulInPlace(length, levels, out[c]);
        }
        if (paired)
            HarmonicResonatorsFilter::FDN::ProcessPieces(state.networks[0], out[0], bandBuffers, state.networks[1],
                                                         out[1], bandBuffers + State::kBands, levels, length);
        else if (held)
            for (std::uint32_t c = 0; c < outputs; ++c)
                state.networks[c].ProcessPiece(out[c], bandBuffers, levels, length);
        else
            for (std::uint32_t c = 0; c < outputs; ++c)
            {
                HarmonicResonatorsFilter::FDN& network = state.networks[c];
                if (!network.DelaysMove())
                    network.Process(out[c], bandBuffers, levels, length, std::max(1u, (length + sub - 1) / sub));
                else
                    for (std::uint32_t s = 0; s < length; s += sub)
                        network.Process(out[c] + s, bandBuffers, levels, std::min(sub, length - s));
            }
    }
    if (held)
        for (std::uint32_t c = 0; c < outputs; ++c)
            state.networks[c].EndPieces(channels[c], frames);

    // Where the next block's read of the texture begins, if its pieces read it as this one's did.
    const std::int64_t nextOffset = textureWalk.offset + static_cast<std::int64_t>(frames) * textureWalk.increment;
    state.nextRead = textureInPieces ? textureWalk.before + 2 * (nextOffset >> 32) : nullptr;
    if (outputs == 2 && state.width != 1.0f)
        ApplyStereoWidth(channels[0], channels[1], frames, state.width);
    if (lastVoice.load(std::memory_order_relaxed) == &state)
    {
        publishedPositions[0].store(state.textureOn && produced == frames ? state.positions[0] : 0.0,
                                    std::memory_order_relaxed);
        publishedPositions[1].store(state.transientOn && produced == frames ? state.positions[1] : 0.0,
                                    std::memory_order_relaxed);
    }
    return frames;
}
} // namespace vyr
