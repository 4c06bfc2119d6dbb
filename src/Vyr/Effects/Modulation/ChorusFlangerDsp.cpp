/*
 * Runs audio through one modulated delay line per processed channel and mixes the result with the
 * dry signal. Process cuts long calls into sub-blocks, moves the glides and hands each piece to
 * ProcessBlock, which fills the ring and then runs Condition, ReadLine and Enhance in that order.
 * The stages pass data through per-channel scratch buffers: conditioned goes from Condition to
 * ReadLine, wetSum from ReadLine to Enhance and the mix. SetResampler has to come before Prepare,
 * since the ring length follows the interpolator's taps.
 */
#include "Vyr/Effects/Modulation/ChorusFlangerDsp.h"

#include "Vyr/DSP/Vector/VectorSimd.h"
#include "Vyr/DSP/Windows.h"
#include "Vyr/Effects/Modulation/ChorusFlangerResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyr::ChorusFlangerDsp
{
namespace
{
/** The model's interpolator: 17 taps at phase 0, so half of it plus one is 9. */
constexpr std::int32_t kModelHalf = 9;

// Stops on the goal instead of stepping past it; a NaN goal fails both comparisons and leaves the
// value alone.
void Toward(float& value, float goal, float step) noexcept
{
    if (value < goal)
        value = std::min(value + step, goal);
    else if (value > goal)
        value = std::max(value - step, goal);
}

/** An enhancer's gain: 1 when off, else held within 1..4 (a NaN gives 1). */
float EnhancerGain(float envelope, float slow, float amount) noexcept
{
    if (amount == 0.0f)
        return 1.0f;
    // The fast envelope must exceed the slow one by a fifth before the gain leaves 1: at 1.5 times
    // the slow one and amount 2, (1.5 - 1.2) * 2 + 1 = 1.6. The small constant keeps the quotient
    // finite in silence.
    const float g = (envelope / (slow + 1e-6f) - 1.2f) * amount + 1.0f;
    if (!(g >= 1.0f))
        return 1.0f;
    return std::min(g, 4.0f);
}

/** sqrt(sqrt(|x|)) of n values, the envelope followers' input, four at a time. */
void FourthRoots(const float* x, float* root, std::uint32_t n) noexcept
{
    detail::Transform(n, x, root, [](auto v) { return detail::Sqrt(detail::Sqrt(detail::Abs(v))); });
}

std::int32_t Wrap(std::int64_t index, std::int32_t length) noexcept
{
    // The remainder takes the dividend's sign: -1 over length 10 gives -1, and adding the length
    // makes it 9.
    const std::int64_t r = index % length;
    return static_cast<std::int32_t>(r < 0 ? r + length : r);
}
} // namespace

void ChorusFlanger::SetResampler(ChorusFlangerModel::Resampler* resampler)
{
    // The kernel width is set here, before Prepare, because Half and through it the ring length
    // depend on the tap count.
    interpolator = resampler;
    if (interpolator != nullptr)
        interpolator->SetKernelWidth(ChorusFlangerModel::Resampler::kModelWidth);
    lineState = LineState{};
}

std::int32_t ChorusFlanger::Half() const noexcept
{
    return interpolator != nullptr ? (interpolator->GetFirstPhaseTaps() + 1) / 2 : kModelHalf;
}

std::int32_t ChorusFlanger::RingLength(std::int32_t maxBlockSize) const noexcept
{
    return std::max(maxBlockSize, 0) + kDelayCapacity + Half() + 1;
}

std::size_t ChorusFlanger::FloatsFor(std::uint32_t channels, std::int32_t maxBlockSize) noexcept
{
    // A static method cannot ask the interpolator, so this counts with kModelHalf; a larger Half
    // would make Prepare lay out more than was reserved. Blocks of 512 frames need 512 + 32768 + 9
    // + 1 = 33290 ring floats plus 4 * 32 for scratch, 33418 per channel.
    const auto ringFloats =
        static_cast<std::size_t>(std::max(maxBlockSize, 0) + kDelayCapacity + kModelHalf + 1);
    return static_cast<std::size_t>(std::min(channels, kMaxChannels)) * (ringFloats + 4 * kSubBlock);
}

void ChorusFlanger::Prepare(std::uint32_t count, std::int32_t maxBlockSize, float sampleRate,
                            float* memory) noexcept
{
    // Without memory the count is 0, and Process then returns at once with the output untouched.
    channelCount = memory != nullptr ? std::min(count, kMaxChannels) : 0;
    maxBlock = maxBlockSize;
    fs = sampleRate;
    ringLength = RingLength(maxBlockSize);
    writePosition = 0;
    float* next = memory;
    for (std::uint32_t c = 0; c < channelCount; ++c)
    {
        ring[c] = next;
        next += ringLength;
        dry[c] = next;
        conditioned[c] = next + kSubBlock;
        lineWet[c] = next + 2 * kSubBlock;
        wetSum[c] = next + 3 * kSubBlock;
        next += 4 * kSubBlock;
    }
    if (memory != nullptr)
        std::memset(memory, 0, static_cast<std::size_t>(next - memory) * sizeof(float));
    channels.fill(ChannelState{});
    k5 = OnePoleCoefficient(0.005f, fs);
    lineState = LineState{};
    SetTransienceSpeed(transienceSpeed);
    UpdateFilterCoefficients();
}

void ChorusFlanger::UpdateFilterCoefficients() noexcept
{
    // Cutoffs set before the first Prepare are only stored; Prepare calls this again once the rate
    // is known.
    if (!(fs > 0.0f))
        return;
    kLP = OnePoleCoefficient(1.0f / lowPassCutoff, fs);
    kHP = OnePoleCoefficient(2.0f / highPassCutoff, fs);
}

void ChorusFlanger::SetLowPassCutoff(float hz) noexcept
{
    lowPassCutoff = hz;
    UpdateFilterCoefficients();
}

void ChorusFlanger::SetHighPassCutoff(float hz) noexcept
{
    highPassCutoff = hz;
    UpdateFilterCoefficients();
}

void ChorusFlanger::AdvanceParameters(std::uint32_t n) noexcept
{
    // A change of 1 takes a fifth of a second's worth of the frames passed in: 32 frames at 48000
    // Hz move a gain by about 0.0033. Of the line values only the wet gain glides; the rest jump,
    // and ReadLine limits how fast the delay follows.
    const float step = 5.0f * static_cast<float>(n) / fs;
    const float wet = current.wetGain;
    current = target;
    current.wetGain = wet;
    Toward(current.wetGain, target.wetGain, step);
    Toward(dryGain, dryGainTarget, step);
    Toward(feedback, feedbackTarget, step);
}

void ChorusFlanger::Process(float* const* input, std::uint32_t frames, float* const* output) noexcept
{
    if (channelCount == 0 || !(fs > 0.0f))
        return;
    // The counter is 0 after Prepare, so the first block starts on the target line values; dry
    // gain and feedback still glide.
    if (lineState.counter == 0)
        current = target;
    if (frames <= kSubBlock)
    {
        AdvanceParameters(frames);
        ProcessBlock(input, frames, output);
        return;
    }
    std::array<float*, kMaxChannels> in{};
    std::array<float*, kMaxChannels> out{};
    for (std::uint32_t done = 0; done < frames;)
    {
        const std::uint32_t k = std::min(kSubBlock, frames - done);
        for (std::uint32_t c = 0; c < channelCount; ++c)
        {
            in[c] = input[c] + done;
            out[c] = output[c] + done;
        }
        Process(in.data(), k, out.data());
        // Each sub-block moves the glides once inside its call and once more here.
        AdvanceParameters(k);
        done += k;
    }
}

void ChorusFlanger::ProcessBlock(float* const* input, std::uint32_t n, float* const* output) noexcept
{
    const std::int32_t first = writePosition;
    for (std::uint32_t c = 0; c < channelCount; ++c)
    {
        std::int32_t r = first;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // Both copies are taken before any output is written, since input and output may share
            // their arrays.
            ring[c][r] = input[c][i];
            dry[c][i] = input[c][i];
            if (++r == ringLength)
                r = 0;
        }
    }
    writePosition = Wrap(static_cast<std::int64_t>(first) + n, ringLength);
    if (preMono)
    {
        const float scale = 1.0f / static_cast<float>(channelCount);
        std::int32_t r = first;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            for (std::uint32_t c = 0; c < channelCount; ++c)
                sum += ring[c][r];
            ring[0][r] = sum * scale;
            if (++r == ringLength)
                r = 0;
        }
    }
    for (std::uint32_t c = 0; c < channelCount; ++c)
        if (output[c] != input[c])
            std::memcpy(output[c], input[c], n * sizeof(float));
    if (n == 0)
        return;
    const std::uint32_t processing = preMono ? 1 : channelCount;
    for (std::uint32_t p = 0; p < processing; ++p)
        Condition(p, first, n);
    ReadLine(processing, first, n);
    Enhance(processing, n, output);
    for (std::uint32_t c = 0; c < channelCount; ++c)
    {
        // In mono all outputs share wet signal 0 and the sign flips here; otherwise ReadLine has
        // already negated the odd channels, so an odd channel is inverted once either way. Mono
        // wet 0.2 over dry 0.5 gives 0.7 and 0.3 at dry gain 1.
        const float* wet = wetSum[preMono ? 0 : c];
        const float sign = preMono && (c & 1u) != 0 ? -1.0f : 1.0f;
        float* out = output[c];
        for (std::uint32_t k = 0; k < n; ++k)
            out[k] = dryGain * out[k] + sign * wet[k];
    }
    // A non-finite input would stay in the envelopes, filters and ring for ever: they start again from
    // silence (the block that carried it is already out).
    for (std::uint32_t p = 0; p < processing; ++p)
    {
        const ChannelState& s = channels[p];
        // A NaN or infinity in any term makes the sum non-finite, so one test covers all five. A
        // hit on one channel clears every channel.
        if (std::isfinite(s.conditionEnvelope + s.lowPass + s.highPass + s.dryEnvelope + s.wetEnvelope))
            continue;
        for (std::uint32_t c = 0; c < channelCount; ++c)
            std::fill_n(ring[c], ringLength, 0.0f);
        channels.fill(ChannelState{});
        break;
    }
}

void ChorusFlanger::Condition(std::uint32_t p, std::int32_t first, std::uint32_t n) noexcept
{
    ChannelState& s = channels[p];
    const float rise = transienceSpeed / fs;
    float* data = ring[p];
    // The frames in order (the ring may wrap inside the block), their fourth roots in one pass, then the
    // envelopes and filters sample by sample.
    std::array<float, kSubBlock> x{};
    std::array<float, kSubBlock> root{};
    std::int32_t r = first;
    for (std::uint32_t j = 0; j < n; ++j)
    {
        x[j] = data[r];
        if (++r == ringLength)
            r = 0;
    }
    FourthRoots(x.data(), root.data(), n);
    float* out = conditioned[p];
    for (std::uint32_t j = 0; j < n; ++j)
    {
        s.conditionEnvelope += (root[j] - s.conditionEnvelope) * k5;
        // The slow envelope climbs by at most transienceSpeed per second but drops at once with
        // the fast one, so it never exceeds it. The fourth power of their ratio undoes the fourth
        // root and ducks attacks: a fast envelope at twice the slow one scales the sample by 1/16.
        s.conditionSlow = std::min(s.conditionSlow + rise, s.conditionEnvelope);
        const float slow2 = s.conditionSlow * s.conditionSlow;
        const float env2 = s.conditionEnvelope * s.conditionEnvelope;
        const float y = slow2 * slow2 * x[j] / (env2 * env2 + 1e-12f);
        s.lowPass += (y - s.lowPass) * kLP;
        s.highPass += (s.lowPass - s.highPass) * kHP;
        // The difference of the two low-passes leaves a band. It is kept here as well as in the
        // ring, because ReadLine needs the ring's content from before the feedback.
        out[j] = s.lowPass - s.highPass;
    }
    r = first;
    for (std::uint32_t j = 0; j < n; ++j)
    {
        data[r] = out[j];
        if (++r == ringLength)
            r = 0;
    }
}

void ChorusFlanger::ReadLine(std::uint32_t processing, std::int32_t first, std::uint32_t n) noexcept
{
    const LineParams& line = current;
    LineState& state = lineState;
    const bool feedbackActive = feedback != 0.0f;
    const auto omega = static_cast<double>(line.delayModulationRate * 6.2831855f * (1.0f / fs));
    const auto base = static_cast<double>(state.counter);
    // sin(omega (base + i)) by the two-term recursion, seeded from the two frames before the block.
    const double twoCos = 2.0 * std::cos(omega);
    // At counter 0 the first step gives 2 cos(w) * -sin(w) + sin(2w) = 0, the sine's start.
    // Seeding anew for each block stops rounding errors from building up across blocks.
    double older = std::sin(omega * (base - 2.0));
    double old = std::sin(omega * (base - 1.0));
    // Reads stay at least this far behind the write frame, 10 frames with the model's
    // interpolator, so the newer half of the kernel falls on frames that already carry their
    // feedback.
    const float minimum = static_cast<float>(Half() + 1);
    // The delay may move by a tenth of a frame per frame, which bounds the pitch bend when the
    // delay or rate jumps.
    const float slew = 0.1f / fs;
    const float ratio = line.modulationRatio;
    const float* const* source = ring.data();
    std::int32_t r = first;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const double m = twoCos * old - older;
        older = old;
        old = m;
        const auto mf = static_cast<float>(m);
        float d = line.delay;
        if (pitchShift)
            d *= ratio * mf + 1.0f;
        if (state.previousDelay != 0.0f)
            d = std::clamp(d, state.previousDelay - slew, state.previousDelay + slew);
        state.previousDelay = d;
        // A delay that is not a number reads at the shortest; one past the ring reads modulo its length.
        const float samples = std::min(std::max(minimum, d * fs), 1.0e9f);
        // The minimum stands first in std::max above because that argument is returned when the
        // other is a NaN; the 1e9 cap keeps this conversion in range.
        const auto whole = static_cast<std::int64_t>(samples);
        // One wrap for any delay inside the ring; the division only for one past it.
        const std::int64_t back = static_cast<std::int64_t>(r) - whole - 1;
        const std::int32_t k = back >= 0             ? static_cast<std::int32_t>(back)
                               : back >= -ringLength ? static_cast<std::int32_t>(back + ringLength)
                                                     : Wrap(back, ringLength);
        if (pitchShift)
        {
            // This is r - samples, wrapped: with r = 100 and a delay of 10.25 frames, whole is 10,
            // k is 89 and x is 89.75.
            const float x = static_cast<float>(k) + (static_cast<float>(whole + 1) - samples);
            for (std::uint32_t p = 0; p < processing; ++p)
                lineWet[p][i] = interpolator->ReadOne(source[p], ringLength, static_cast<double>(x));
        }
        else
        {
            // Without pitch shifting the delay is not swung and frame k is read without
            // interpolation; the modulation acts as a gain instead.
            const float amplitude = std::cos(static_cast<float>(state.amplitudePhase));
            for (std::uint32_t p = 0; p < processing; ++p)
                lineWet[p][i] = source[p][k] * amplitude;
        }
        // Added frame by frame, so that a delay shorter than the block already reads frames with
        // their feedback.
        if (feedbackActive)
            for (std::uint32_t p = 0; p < processing; ++p)
                ring[p][r] += lineWet[p][i] * feedback;
        state.amplitudePhase += static_cast<double>(0.2f * mf * ratio);
        ++state.counter;
        if (++r == ringLength)
            r = 0;
    }
    // The ring less its conditioned input is the feedback part alone, so the wet signal becomes
    // the delayed read times the feedback: 0.8 at feedback 0.5 gives 0.4.
    if (feedbackActive)
        for (std::uint32_t p = 0; p < processing; ++p)
        {
            std::int32_t q = first;
            for (std::uint32_t i = 0; i < n; ++i)
            {
                lineWet[p][i] = ring[p][q] - conditioned[p][i];
                if (++q == ringLength)
                    q = 0;
            }
        }
    // A depth of 0.3 swings the gain between 0.7 and 1.3.
    if (line.gainModulationDepth != 0.0f)
    {
        const auto omega2 = static_cast<double>(line.gainModulationRate * 6.2831855f / fs);
        const double twoCos2 = 2.0 * std::cos(omega2);
        double older2 = std::sin(omega2 * (base - 2.0));
        double old2 = std::sin(omega2 * (base - 1.0));
        const auto depth = static_cast<double>(line.gainModulationDepth);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const double s = twoCos2 * old2 - older2;
            older2 = old2;
            old2 = s;
            const auto g = static_cast<float>(1.0 + depth * s);
            for (std::uint32_t p = 0; p < processing; ++p)
                lineWet[p][i] *= g;
        }
    }
    // Saturate divides by the squared amount, so 0 must be skipped. At amount 1 a sample of 2
    // becomes sqrt(2.25) - 0.5 = 1.
    if (line.distortion != 0.0f)
    {
        for (std::uint32_t p = 0; p < processing; ++p)
            for (std::uint32_t i = 0; i < n; ++i)
                lineWet[p][i] = Saturate(lineWet[p][i], line.distortion);
    }
    for (std::uint32_t p = 0; p < processing; ++p)
    {
        const float gain = (p & 1u) != 0 ? -line.wetGain : line.wetGain;
        for (std::uint32_t i = 0; i < n; ++i)
            wetSum[p][i] = lineWet[p][i] * gain;
    }
}

void ChorusFlanger::Enhance(std::uint32_t processing, std::uint32_t n, float* const* output) noexcept
{
    const float rise = transienceSpeed / fs;
    // The wet enhancer's slow envelope climbs at a fixed rate, independent of transienceSpeed.
    const float wetRise = 5.0f / fs;
    std::array<float, kSubBlock> dryRoot{};
    std::array<float, kSubBlock> wetRoot{};
    // Gains per frame; the name hides the member dryGain, which ProcessBlock applies later in the
    // mix.
    std::array<float, kSubBlock> dryGain{};
    for (std::uint32_t p = 0; p < processing; ++p)
    {
        ChannelState& s = channels[p];
        float* wet = wetSum[p];
        FourthRoots(dry[p], dryRoot.data(), n);
        FourthRoots(wet, wetRoot.data(), n);
        for (std::uint32_t k = 0; k < n; ++k)
        {
            const float a = dryRoot[k];
            s.dryEnvelope += (a - s.dryEnvelope) * k5;
            s.drySlow = std::min(s.drySlow + rise, s.dryEnvelope);
            dryGain[k] = EnhancerGain(s.dryEnvelope, s.drySlow, dryEnhancement);
            // The follower tracks the dry and wet roots together, so a dry attack can raise the
            // wet gain too.
            s.wetEnvelope += (a + wetRoot[k] - s.wetEnvelope) * k5;
            s.wetSlow = std::min(s.wetSlow + wetRise, s.wetEnvelope);
            wet[k] *= EnhancerGain(s.wetEnvelope, s.wetSlow, wetEnhancement);
        }
        // The output still holds only the dry signal here, so this stage has to run before the wet
        // signal is mixed in.
        if (dryEnhancement == 0.0f)
            continue;
        if (preMono)
            for (std::uint32_t c = 0; c < channelCount; ++c)
                for (std::uint32_t k = 0; k < n; ++k)
                    output[c][k] *= dryGain[k];
        else
            for (std::uint32_t k = 0; k < n; ++k)
                output[p][k] *= dryGain[k];
    }
}
} // namespace vyr::ChorusFlangerDsp
