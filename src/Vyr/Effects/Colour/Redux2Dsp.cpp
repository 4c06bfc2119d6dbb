/*
 * Samples the input at a lower, jittered rate at instants between host samples, quantises each
 * value and rebuilds the signal through a low-pass filter bank. Prepare sizes the channels and
 * sets the rate, which designs the filters; without channels or a positive rate Process does
 * nothing. Process runs in place: dry copy, optional resonant filter, ProcessBlock, the resonant
 * filter's other position, a check for non-finite state, then the mix. One hold counter and one
 * pair of generators serve all channels, so they are sampled at the same instants with the same
 * dither.
 */
#include "Vyr/Effects/Colour/Redux2Dsp.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vyr
{
namespace
{
/** 2 pi 0.8: the filters' cutoff as a share of the Nyquist frequency they guard, in radians. */
constexpr double kRedux2TwoPiPointEight = 5.026548245743669;
constexpr float kRedux2MuLawScale = 0.180336878f;
constexpr float kRedux2TwoToMinus64 = 5.42101086e-20f;
constexpr float kRedux2TwoToMinus63 = 1.08420217e-19f;
/** The slowest mode of an eighth-order Butterworth decays at sin(pi / 16) of its cutoff in radians. */
constexpr double kRedux2SlowestMode = 0.19509032201612825;
/** ln(10^5): the decay to -100 dB. */
constexpr double kRedux2DecayLog = 11.512925464970229;

// Rounds halves away from zero. The addend is the largest float below 0.5: with 0.5 itself,
// 0.49999997 would sum to 1 and round up, while here it truncates to 0.
float Nearest(float v) noexcept
{
    return std::trunc(v + std::copysign(0.49999997f, v));
}

// Works on the magnitude and puts the sign back last, so dither cannot flip it. At 8 bits levels
// is 128: linear 0.5 gives code 64 and returns 0.5, while 1.0 is held at code 127 and returns
// 0.992. At 1 bit the top code is 0, so the result is zero.
template <bool kMuLaw> float Quantise(float x, float levels, float dither, float d) noexcept
{
    const float sign = x >= 0.0f ? 1.0f : -1.0f;
    const float magnitude = std::abs(x);
    const float top = levels - 1.0f;
    if constexpr (kMuLaw)
    {
        // The scale is 1 / ln(256). At 128 levels without dither, 0.1 gives 128 * ln(26.5) /
        // ln(256) = 75.6, so code 76, which expands to (2^4.75 - 1) / 255 = 0.1016.
        const float code = levels * std::log(1.0f + 255.0f * magnitude) * kRedux2MuLawScale + dither * d;
        const float q = HeldInRange(Nearest(code), 0.0f, top);
        return sign * (std::exp2(8.0f * q / levels) - 1.0f) / 255.0f;
    }
    else
    {
        const float q = HeldInRange(Nearest(magnitude * levels + dither * d), 0.0f, top);
        return sign * q / levels;
    }
}

// The slowest mode falls as exp(-kRedux2SlowestMode * w * n), solved here for n at 10^-5. 200 Hz
// at a rate of 48000 gives w = 0.02618 and 2255 samples.
std::int32_t Redux2DecaySamples(double cutoffHz, float sampleRate) noexcept
{
    const double w = 2.0 * M_PI * cutoffHz / static_cast<double>(sampleRate);
    return static_cast<std::int32_t>(std::ceil(kRedux2DecayLog / (kRedux2SlowestMode * w)));
}
} // namespace

Redux2Dsp::Redux2Dsp(std::int32_t channelCount, MemoryPool* pool, std::uint64_t jitterSeed,
                     std::uint64_t ditherSeed)
    : jitterState(jitterSeed), ditherState(ditherSeed), channels(PoolAllocator<Redux2Channel>(pool))
{
    channels.resize(static_cast<std::size_t>(std::clamp(channelCount, 0, kMaxChannels)));
}

// Copies parameter values but no channels or filter histories, so Prepare must follow. A new
// parameter must join this list, or clones lose its value.
Redux2Dsp::Redux2Dsp(const Redux2Dsp& values, MemoryPool* pool, std::uint64_t jitterSeed,
                     std::uint64_t ditherSeed)
    : frequency(values.frequency), jitter(values.jitter), dither(values.dither), bits(values.bits),
      quantizeLaw(values.quantizeLaw), type(values.type), mix(values.mix), antialiasing(values.antialiasing),
      filterPosition(values.filterPosition), filterMode(values.filterMode), filterFreq(values.filterFreq),
      filterRes(values.filterRes), bandLimitFreq(values.bandLimitFreq), jitterState(jitterSeed),
      ditherState(ditherSeed), channels(PoolAllocator<Redux2Channel>(pool))
{
}

bool Redux2Dsp::Prepare(std::int32_t channelCount, float rate)
{
    bool prepared = true;
    try
    {
        channels.resize(static_cast<std::size_t>(std::clamp(channelCount, 0, kMaxChannels)));
    }
    catch (const std::bad_alloc&)
    {
        channels.clear();
        prepared = false;
    }
    SetSampleRate(rate);
    return prepared;
}

void Redux2Dsp::SetSampleRate(float rate) noexcept
{
    sampleRate = rate;
    // Written this way the test also catches a NaN rate, which stays stored and keeps Process from
    // running.
    if (!(rate > 0.0f))
        return;
    ModalFilterBank design;
    DesignButterworthModes(design, kRedux2TwoPiPointEight * 20000.0 / static_cast<double>(rate));
    for (Redux2Channel& channel : channels)
    {
        // Copies the whole bank, state included, so earlier histories go. With antialiasing on,
        // ProcessBlock designs the input filter anew for each block.
        channel.input = design;
        channel.output = design;
        channel.resonant.ResetState();
        channel.held = 0.0f;
    }
    UpdateBandLimit();
}

void Redux2Dsp::UpdateBandLimit() noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    // From here f is a share of the sample rate. At 48000 a setting of 20000 gives 0.4167, and the
    // next line lowers it to 0.3333.
    float f = HeldInRange(bandLimitFreq, kMinFrequency, 20000.0f) / sampleRate;
    f = std::min(f, 16000.0f / sampleRate);
    f = std::min(f, 0.5f);
    ModalFilterBank design;
    DesignButterworthModes(design, 2.0 * M_PI * static_cast<double>(f));
    for (Redux2Channel& channel : channels)
    {
        // Assigning the design replaces the state as well, so it is saved and put back to let the
        // sound run on through the change.
        const ModalFilterBank::Modes state = channel.output.state;
        channel.output = design;
        channel.output.state = state;
    }
}

void Redux2Dsp::Reset() noexcept
{
    for (Redux2Channel& channel : channels)
    {
        channel.input.ClearState();
        channel.output.ClearState();
        channel.resonant.ResetState();
        channel.held = 0.0f;
        channel.previous = 0.0f;
    }
    // At zero the next frame takes a new sample.
    holdCounter = 0.0f;
}

std::int32_t Redux2Dsp::TailSamples(float rate) noexcept
{
    if (!(rate > 0.0f))
        return 0;
    // The longest hold: the lowest frequency slowed by the largest jitter (a rate factor of 0.95).
    const auto hold = static_cast<std::int32_t>(std::ceil(rate / (0.95f * kMinFrequency)));
    // ProcessBlock puts the input cutoff at 0.8 of half the reduced rate: 80 Hz for 200. At a rate
    // of 48000 the three parts are then 253 + 5636 + 2255 = 8144 samples.
    const double inputCutoff = 0.4 * static_cast<double>(kMinFrequency);
    return hold + Redux2DecaySamples(inputCutoff, rate) + Redux2DecaySamples(kMinFrequency, rate);
}

void Redux2Dsp::Draw(std::uint64_t& state, float& u, float& v) noexcept
{
    // The 64-bit wrap is the generator's modulus. v is 2u from the same draw, not a second one,
    // and rounding to float lets u reach 1 exactly.
    state = state * 1664525u + 1013904223u;
    const auto drawn = static_cast<float>(state);
    u = drawn * kRedux2TwoToMinus64;
    v = drawn * kRedux2TwoToMinus63;
}

BiquadCoefficients Redux2Dsp::ResonantCoefficients() const noexcept
{
    // Kept below half the rate, where the band-pass design is undefined.
    const double norm =
        std::min(static_cast<double>(HeldInRange(filterFreq, 20.0f, 20000.0f) / sampleRate), 0.49);
    // Resonance 0 to 1 spans a Q of 0.5 to 10.
    const double q = static_cast<double>(HeldInRange(filterRes, 0.0f, 1.0f) * 9.5f + 0.5f);
    if (filterMode == 1)
        return MakeBandPassCoefficients(norm, q);
    if (filterMode == 2)
        return MakeHighPassCoefficients(norm, q);
    return MakeLowPassCoefficients(norm, q);
}

void Redux2Dsp::Process(float* const* buffers, std::uint32_t frames, MemoryPool& scratch) noexcept
{
    if ((type != 0 && type != 1) || (quantizeLaw != 0 && quantizeLaw != 1) || frames == 0 ||
        channels.empty() || !(sampleRate > 0.0f))
        return;
    const auto count = static_cast<std::uint32_t>(channels.size());
    const float wet = HeldInRange(mix, 0.0f, 1.0f);
    float* dry[kMaxChannels] = {};
    const bool mixing = 1.0f - wet > 0.0f;
    if (mixing)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            dry[c] = scratch.AllocateArray<float>(frames);
            // No buffer has been changed yet, so giving up here leaves the block fully dry. This
            // holds only while all copies are made before any filtering.
            if (dry[c] == nullptr)
                return;
            VecCopy(frames, buffers[c], dry[c]);
        }

    const BiquadCoefficients resonant = ResonantCoefficients();
    if (filterPosition == 1)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            channels[c].resonant.SetCoefficients(resonant);
            channels[c].resonant.Process(buffers[c], frames);
        }

    const bool decimate = type == 0;
    const bool muLaw = quantizeLaw == 1;
    if (decimate)
    {
        if (muLaw)
            antialiasing ? ProcessBlock<true, true, true>(buffers, count, frames)
                         : ProcessBlock<true, true, false>(buffers, count, frames);
        else
            antialiasing ? ProcessBlock<true, false, true>(buffers, count, frames)
                         : ProcessBlock<true, false, false>(buffers, count, frames);
    }
    else if (muLaw)
        antialiasing ? ProcessBlock<false, true, true>(buffers, count, frames)
                     : ProcessBlock<false, true, false>(buffers, count, frames);
    else
        antialiasing ? ProcessBlock<false, false, true>(buffers, count, frames)
                     : ProcessBlock<false, false, false>(buffers, count, frames);

    if (filterPosition == 2)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            channels[c].resonant.SetCoefficients(resonant);
            channels[c].resonant.Process(buffers[c], frames);
        }
    // A non-finite sample would hold the filters not a number for good: such a channel starts again at rest.
    for (std::uint32_t c = 0; c < count; ++c)
    {
        Redux2Channel& channel = channels[c];
        // Runs after the last filter, whose state it tests, and before the mix, so only the wet
        // signal is silenced for this block.
        if (!std::isfinite(channel.output.Output()) || !std::isfinite(channel.input.Output()) ||
            !std::isfinite(channel.resonant.s1) || !std::isfinite(channel.held) ||
            !std::isfinite(channel.previous))
        {
            channel.input.ClearState();
            channel.output.ClearState();
            channel.resonant.ResetState();
            channel.held = 0.0f;
            channel.previous = 0.0f;
            VecZero(frames, buffers[c]);
        }
    }
    if (mixing)
        for (std::uint32_t c = 0; c < count; ++c)
        {
            VecScaleInPlace(frames, buffers[c], wet);
            VecScaleInPlace(frames, dry[c], 1.0f - wet);
            VecAddInPlace(frames, dry[c], buffers[c]);
        }
}

template <bool kDecimate, bool kMuLaw, bool kAntialiasing>
void Redux2Dsp::ProcessBlock(float* const* buffers, std::uint32_t count, std::uint32_t frames) noexcept
{
    const float rate = sampleRate;
    const float reduced = HeldInRange(frequency, kMinFrequency, kMaxFrequency);
    const float spread = HeldInRange(jitter, 0.0f, 1.0f);
    const float ditherAmount = HeldInRange(dither, 0.0f, 2.0f);
    // Bits above 32 would make the levels infinite; below 1 fewer than one level.
    const float levels = std::exp2(HeldInRange(bits, 1.0f, 32.0f) - 1.0f);
    if constexpr (kAntialiasing)
    {
        ModalFilterBank design;
        // For 8000 at a rate of 48000 this is 3200 Hz, or 0.419 radians per sample.
        DesignButterworthModes(design, kRedux2TwoPiPointEight * static_cast<double>(reduced) /
                                           (2.0 * static_cast<double>(rate)));
        for (std::uint32_t c = 0; c < count; ++c)
        {
            const ModalFilterBank::Modes state = channels[c].input.state;
            channels[c].input = design;
            channels[c].input.state = state;
        }
    }

    // Host samples from this frame to the next reduced-rate sample; at 1 or more, none falls
    // within this frame.
    float h = holdCounter;
    for (std::uint32_t n = 0; n < frames; ++n)
    {
        if (h >= 1.0f)
        {
            for (std::uint32_t c = 0; c < count; ++c)
            {
                Redux2Channel& channel = channels[c];
                float* x = buffers[c];
                if constexpr (kAntialiasing)
                    channel.input.HeldStep(static_cast<double>(x[n]));
                else
                    channel.previous = x[n];
                // Read before the filter steps, so a value taken in one frame is first heard in
                // the next. The input must be used before this line overwrites it.
                x[n] = channel.output.Output();
                if constexpr (kDecimate)
                    channel.output.FreeStep();
                else
                    channel.output.HeldStep(static_cast<double>(channel.held));
            }
        }
        else
        {
            float u = 0.0f;
            float v = 0.0f;
            Draw(ditherState, u, v);
            // Turns a uniform draw into a triangular one from -1 to 1: u = 0.125 gives -0.5, u =
            // 0.875 gives 0.5. It is drawn at zero dither too, so that setting does not shift the
            // sequence.
            const float d = u >= 0.5f ? 1.0f - std::sqrt(2.0f - v) : std::sqrt(v) - 1.0f;
            const auto offset = static_cast<double>(h);
            // Every channel's filters share one design: the exponentials of this offset are made once.
            ModalFilterBank::Modes inputAt;
            ModalFilterBank::Modes outputAt;
            ModalFilterBank::Modes outputAfter;
            if constexpr (kAntialiasing)
                channels[0].input.Factors(offset, inputAt);
            channels[0].output.Factors(offset, outputAt);
            channels[0].output.RemainderFactors(outputAt, outputAfter);
            for (std::uint32_t c = 0; c < count; ++c)
            {
                Redux2Channel& channel = channels[c];
                float* x = buffers[c];
                const float input = x[n];
                float sampled = 0.0f;
                if constexpr (kAntialiasing)
                {
                    // Must come before HeldStep, which moves the filter on to the next frame.
                    sampled = channel.input.OutputAt(static_cast<double>(input), inputAt);
                    channel.input.HeldStep(static_cast<double>(input));
                }
                else
                {
                    sampled = input + h * (channel.previous - input);
                    channel.previous = input;
                }
                x[n] = channel.output.Output();
                // The frame is split at h: in Blocker the old held value drives the filter up to
                // it and the new one for the remaining 1 - h, so held may change only after this
                // step.
                if constexpr (kDecimate)
                    channel.output.FreeStep(outputAt);
                else
                    channel.output.HeldStep(static_cast<double>(channel.held), outputAt);
                const float q = Quantise<kMuLaw>(sampled, levels, ditherAmount, d);
                channel.held = q;
                if constexpr (kDecimate)
                {
                    channel.output.Impulse(static_cast<double>(q));
                    channel.output.FreeStep(outputAfter);
                }
                else
                    channel.output.HeldStep(static_cast<double>(q), outputAfter);
            }
            Draw(jitterState, u, v);
            // At full jitter the rate factor runs from 0.95 to 1.05: for 8000 at 48000, u = 0.75
            // gives 6 / 1.025 = 5.85 samples.
            const float period = rate / ((1.0f + spread * 0.1f * (u - 0.5f)) * reduced);
            // Adding to h keeps the fraction: from h = 0, a steady period of 2.5 puts samples 2
            // and 3 frames apart in turn. The floor of 1 keeps h from going negative below and
            // allows at most one new sample per frame.
            h += std::max(period, 1.0f);
        }
        h -= 1.0f;
    }
    // Carried to the next block, so a hold can span block boundaries.
    holdCounter = h;
}
} // namespace vyr
