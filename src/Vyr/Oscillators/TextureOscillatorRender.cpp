// The Texture voices: random starts and legato, the two samples' steps, and the render with its crossfade,
// pan, filters and width.

#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/DSP/PeakingSection.h"
#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Oscillators/TextureOscillator.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/LevelMaths.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace vyr
{
namespace
{
constexpr std::int32_t kTextureFourPoint = 2;
/** The highest band-pass or peak centre, as a fraction of the rate: at half the rate the band-pass's poles
    reach the unit circle and the peak's upper band edge passes Nyquist. */
constexpr double kTextureHighestCentre = 0.45;

ChannelLayout TextureLayoutOfCount(std::uint32_t channels) noexcept
{
    return static_cast<ChannelLayout>(channels);
}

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

/** A stereo pair's whole filter chain (band-pass when on, high-pass, low-pass, peak when on) in one pass, the
    two channels side by side in one register: each stage of a sample overlaps the earlier stages of the next,
    where stage after stage over the block waits on every sample's recursion. The same results as the stages'
    own passes. */
template <bool kBandPass, bool kPeak>
void FilterPairChain(TextureOscillatorState& state, std::uint32_t c, float* first, float* second,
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

void FilterPair(TextureOscillatorState& state, std::uint32_t c, float* first, float* second,
                std::uint32_t n) noexcept
{
    if (state.bandPassOn)
        state.peakOn ? FilterPairChain<true, true>(state, c, first, second, n)
                     : FilterPairChain<true, false>(state, c, first, second, n);
    else
        state.peakOn ? FilterPairChain<false, true>(state, c, first, second, n)
                     : FilterPairChain<false, false>(state, c, first, second, n);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------------

TextureOscillatorState::TextureOscillatorState(const TextureOscillatorState& other) noexcept
    : OscillatorState(other), sampleStart(other.sampleStart), randomStartDepth(other.randomStartDepth),
      lowpassHz(other.lowpassHz), highpassHz(other.highpassHz), bandPassOn(other.bandPassOn),
      bandpassHz(other.bandpassHz), bandwidth(other.bandwidth), peakOn(other.peakOn), peakHz(other.peakHz),
      peakGainDb(other.peakGainDb), peakQ(other.peakQ), mix(other.mix), width(other.width), pans(other.pans),
      pitches(other.pitches), gainsDb(other.gainsDb), modes(other.modes)
{
}

TextureOscillatorState::~TextureOscillatorState()
{
    if (counted)
        static_cast<TextureOscillator*>(GetOwner())->UncountVoice(*this);
    DestroyCursors();
}

void TextureOscillatorState::DestroyCursors() noexcept
{
    for (StreamedSampleCursor*& cursor : cursors)
    {
        if (cursor != nullptr)
            MemoryPool::Destroy(cursor);
        cursor = nullptr;
    }
}

void TextureOscillatorState::OnFirstRender(RenderContext& context)
{
    auto* oscillator = static_cast<TextureOscillator*>(GetOwner());
    // Counted from here until its note-off or its end.
    counted = true;
    stopped = false;
    for (int index = 0; index < 2; ++index)
        oscillator->StartSample(*this, context, index);
}

void TextureOscillatorState::OnStop(RenderContext& context, const Event& event)
{
    OscillatorState::OnStop(context, event);
    if (counted)
        static_cast<TextureOscillator*>(GetOwner())->UncountVoice(*this);
    stopped = true;
}

// ---- Voice start and pitch ------------------------------------------------------------------------------------------

void TextureOscillator::UncountVoice(TextureOscillatorState& state) noexcept
{
    if (state.counted)
    {
        state.counted = false;
        --activeVoices;
    }
}

void TextureOscillator::StartSample(TextureOscillatorState& state, RenderContext& context, int index)
{
    if (index == 0)
        ++activeVoices;
    // Both samples draw, loaded or not: every voice start moves the generator on twice.
    randomState = randomState * 1664525u + 1013904223u;
    const auto random = static_cast<float>(static_cast<double>(randomState) * 0x1p-64);
    const float fraction = std::fmod(state.sampleStart + state.randomStartDepth * random, 1.0f);
    const StreamedSampleSlot& slot = samples[index];
    const SamplePlaybackOptions& file = slot.GetOptions();
    const auto start = static_cast<double>(file.start);
    const auto stop = static_cast<double>(file.stop);
    const float span = fraction * static_cast<float>(stop - start);
    const std::int32_t mode = std::clamp(state.modes[index], 0, 3);
    const bool backward = mode >= 2;
    state.positions[index] = backward ? stop - span : start + span;
    state.steps[index] = backward ? -1.0 : 1.0;
    if (GetLegato())
    {
        if (activeVoices == 1)
            legatoPositions[index] = state.positions[index];
        else if (activeVoices > 1)
            state.positions[index] = legatoPositions[index];
    }

    StreamedSampleCursor*& cursor = state.cursors[index];
    if (cursor != nullptr)
        MemoryPool::Destroy(cursor);
    cursor = slot.MakeVoiceCursor(context, mode, state.options[index]);
}

void TextureOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    auto& state = static_cast<TextureOscillatorState&>(base);
    UpdatePitch(state, context, state.note + state.pitch, GetPitchOffset());
    Oscillator::InitVoiceState(state, context);
}

void TextureOscillator::UpdateStep(TextureOscillatorState& state, int index) const noexcept
{
    const StreamedSampleSlot& slot = samples[index];
    const float rate = GetSampleRate();
    if (!IsPrepared() || rate <= 0.0f || !slot.IsPlayable())
        return;
    const double sign = state.steps[index] > 0.0 ? 1.0 : -1.0;
    state.steps[index] = sign * state.pitchRatio * slot.GetSampleRate() *
                         std::exp2(state.pitches[index] / 12.0f) / rate;
}

void TextureOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch, float pitchOffset)
{
    auto& state = static_cast<TextureOscillatorState&>(base);
    const double pitch = static_cast<double>(pitchOffset) + state.pitch +
                         static_cast<double>(GetNoteTracking()) *
                             (notePitch - (static_cast<double>(GetBaseNote()) + state.pitch));
    state.transposition = static_cast<float>(pitch);
    state.pitchRatio = static_cast<float>(std::exp2(pitch / 12.0) *
                                          (context.GetReferencePitch() * 0.0022727272727272726));
    for (int index = 0; index < 2; ++index)
        UpdateStep(state, index);
    // The band-pass and peak follow the pitch.
    if (state.bandPassOn || state.peakOn)
        state.coefficientsStale = true;
}

// ---- Rendering ----------------------------------------------------------------------------------------------------

double TextureOscillator::FilterCentre(float hertz, float transposition, float rate) noexcept
{
    const double centre = std::exp2(transposition / 12.0) * hertz;
    return std::max(20.0, std::min(centre, kTextureHighestCentre * rate)) / rate;
}

void TextureOscillator::ApplyFilterCoefficients(TextureOscillatorState& state) const noexcept
{
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 44100.0f;
    const float low = OnePoleFilter::CoefficientFromFrequency(state.lowpassHz / rate);
    const float high = OnePoleFilter::CoefficientFromFrequency(state.highpassHz / rate);
    BiquadCoefficients band;
    BiquadCoefficients peak;
    if (state.bandPassOn)
        band = MakeBandPassCoefficients(FilterCentre(state.bandpassHz, state.transposition, rate),
                                        state.bandwidth * 9.5 + 0.5);
    if (state.peakOn)
        DesignPeakingSection(peak, 0, std::pow(10.0, state.peakGainDb * 0.05),
                             FilterCentre(state.peakHz, state.transposition, rate), state.peakQ);
    for (std::size_t c = 0; c < TextureOscillatorState::kMaxChannels; ++c)
    {
        state.lowPass[c].c = low;
        state.highPass[c].c = high;
        if (state.bandPassOn)
            state.bandPass[c].SetCoefficients(band);
        if (state.peakOn)
            state.peak[c].SetCoefficients(peak);
    }
    state.coefficientsStale = false;
}

std::uint32_t TextureOscillator::ReadSample(TextureOscillatorState& state, RenderContext& context, int index,
                                            float* const* into, std::uint32_t frames) noexcept
{
    return static_cast<std::uint32_t>(state.cursors[index]->Read(into, state.positions[index], frames,
                                                                 state.steps[index], context.offline,
                                                                 kTextureFourPoint));
}

std::uint32_t TextureOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                        float* const* channels)
{
    auto& state = static_cast<TextureOscillatorState&>(base);
    legatoPositions = state.positions;
    const bool has0 = state.cursors[0] != nullptr;
    const bool has1 = state.cursors[1] != nullptr;
    if (!has0 && !has1)
    {
        state.SetDoneFlag();
        return 0;
    }
    const std::uint32_t outputs = std::min<std::uint32_t>(GetRenderChannelCount(), TextureOscillatorState::kMaxChannels);
    const auto layout = static_cast<ChannelLayout>(GetLayoutNumber());
    const int primary = has0 && has1 ? (samples[0].GetChannels() >= samples[1].GetChannels() ? 0 : 1) : has0 ? 0 : 1;
    const int secondary = 1 - primary;
    const auto weight = [&state](int index) { return index == 0 ? 1.0f - state.mix : state.mix; };
    MemoryPool& scratch = context.GetScratchPool();
    MemoryPool::ScopedPosition restore(scratch);

    // The primary reads straight into the output when it fills it (pan 0 needs no mixing); otherwise, and for
    // a mono sample, it goes through scratch and is panned into the output.
    const std::uint32_t primaryChannels = samples[primary].GetChannels();
    std::uint32_t primaryCount = 0;
    const bool direct = primaryChannels >= 2 && primaryChannels <= outputs && state.pans[primary] == 0.0f;
    if (direct)
        primaryCount = ReadSample(state, context, primary, channels, frames);
    else
    {
        float* buffers[TextureOscillatorState::kMaxChannels];
        for (std::uint32_t c = 0; c < primaryChannels; ++c)
        {
            buffers[c] = scratch.AllocateArray<float>(frames);
            if (buffers[c] == nullptr)
                return 0;
        }
        primaryCount = ReadSample(state, context, primary, buffers, frames);
        if (primaryCount > 0)
        {
            Bus source(TextureLayoutOfCount(primaryChannels), static_cast<int>(primaryCount), buffers);
            source.SetSilent(false);
            // Written, not added: the output then holds the panned primary alone.
            Bus destination(layout, static_cast<int>(primaryCount), channels);
            destination.SetSilent(true);
            PanGainMixer mixer;
            mixer.law = PanGainMixer::kLinearLaw;
            mixer.pan = state.pans[primary];
            mixer.MixInto(source, destination, primaryCount, scratch);
        }
    }
    if (primaryCount > 0)
    {
        const float gain = DecibelsToGain(state.gainsDb[primary]) * weight(primary);
        for (std::uint32_t c = 0; c < outputs; ++c)
            VecScaleInPlace(primaryCount, channels[c], gain);
    }

    std::uint32_t produced = primaryCount;
    if (has0 && has1)
    {
        const std::uint32_t count = samples[secondary].GetChannels();
        float* buffers[TextureOscillatorState::kMaxChannels];
        for (std::uint32_t c = 0; c < count; ++c)
        {
            buffers[c] = scratch.AllocateArray<float>(frames);
            if (buffers[c] == nullptr)
                return primaryCount;
        }
        const std::uint32_t secondaryCount = ReadSample(state, context, secondary, buffers, frames);
        if (secondaryCount > primaryCount)
            for (std::uint32_t c = 0; c < outputs; ++c)
                VecZero(secondaryCount - primaryCount, channels[c] + primaryCount);
        if (secondaryCount > 0)
        {
            Bus source(TextureLayoutOfCount(count), static_cast<int>(secondaryCount), buffers);
            source.SetSilent(false);
            Bus destination(layout, static_cast<int>(secondaryCount), channels);
            destination.SetSilent(false);
            PanGainMixer mixer;
            mixer.law = PanGainMixer::kLinearLaw;
            mixer.pan = state.pans[secondary];
            mixer.gain = DecibelsToGain(state.gainsDb[secondary]) * weight(secondary);
            mixer.MixInto(source, destination, secondaryCount, scratch);
        }
        produced = std::max(primaryCount, secondaryCount);
    }

    if (state.coefficientsStale)
        ApplyFilterCoefficients(state);
    std::uint32_t c = 0;
    // Channel pairs filter in one pass each: their recursions interleave.
    for (; c + 1 < outputs && produced > 0; c += 2)
        FilterPair(state, c, channels[c], channels[c + 1], produced);
    for (; c < outputs && produced > 0; ++c)
    {
        float* channel = channels[c];
        if (state.bandPassOn)
            state.bandPass[c].Process(channel, produced);
        state.highPass[c].ProcessHighPass(channel, channel, produced);
        state.lowPass[c].ProcessLowPass(channel, channel, produced);
        if (state.peakOn)
            state.peak[c].Process(channel, produced);
    }
    if (outputs == 2 && state.width != 1.0f && produced > 0)
    {
        float* left = channels[0];
        float* right = channels[1];
        for (std::uint32_t n = 0; n < produced; ++n)
        {
            const float mid = left[n] + right[n];
            const float side = (left[n] - right[n]) * state.width;
            left[n] = (mid + side) * 0.5f;
            right[n] = (mid - side) * 0.5f;
        }
    }
    if (produced < frames)
        state.SetDoneFlag();
    return produced;
}
} // namespace vyr
