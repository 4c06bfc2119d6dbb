/*
 * Runs a stereo delay with cross feedback in short pieces, so that what a piece reads has already
 * been written. Process takes the settings once per call: it sets the glide targets, designs the
 * filters if they are marked, and builds the matrices and gains. Within a piece it moves the
 * delays and reads both lines, rotates the result into the loop together with the input, filters
 * and writes that back, then mixes the output in place. Process needs memory from Prepare first;
 * ProcessIdle keeps glides and modulators moving without audio.
 */
#include "Vyr/DSP/DualDelayDsp.h"

#include "Vyr/DSP/HeldValue.h"
#include "Vyr/DSP/PeakingSection.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** The modulation's widest swing bends the pitch by 20 cents: 1 - 2^(-20/1200). */
constexpr float kDualTwentyCents = 0.0114859939f;
constexpr float kDualTwoPi = 6.28318548f;
constexpr float kRadiansPerDegree = 0.0174532942f;

std::uint64_t DualLineSamples(float sampleRate) noexcept
{
    // Shared by FloatsFor and Prepare, so the memory asked for matches the memory laid out.
    return static_cast<std::uint64_t>(std::ceil(sampleRate * DualDelayDsp::kLineSeconds));
}

/** x[i] += a * y[i] + b * z[i], skipping zero terms. */
void AddDualTerms(float* x, std::size_t n, float a, const float* y, float b, const float* z) noexcept
{
    if (a != 0.0f)
        for (std::size_t i = 0; i < n; ++i)
            x[i] += a * y[i];
    if (b != 0.0f)
        for (std::size_t i = 0; i < n; ++i)
            x[i] += b * z[i];
}
} // namespace

std::size_t DualDelayDsp::FloatsFor(float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return 0;
    return 2 * static_cast<std::size_t>(dsp::PhantomDelay::FloatsFor(kMaxPiece, DualLineSamples(sampleRate)));
}

void DualDelayDsp::Prepare(float rate, float* memory) noexcept
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    prepared = memory != nullptr && rate > 0.0f;
    if (prepared)
    {
        const std::uint64_t longest = DualLineSamples(sampleRate);
        const std::size_t each = dsp::PhantomDelay::FloatsFor(kMaxPiece, longest);
        for (std::size_t c = 0; c < 2; ++c)
        {
            lines[c].Attach(memory + c * each, kMaxPiece, longest);
            lines[c].interpolation = interpolation;
        }
    }
    // Done without memory too, so that ProcessIdle can run the modulators at a valid rate.
    for (std::size_t c = 0; c < 2; ++c)
        lfos[c].SetSampleRate(sampleRate);
    filtersDirty = true;
}

void DualDelayDsp::Reset() noexcept
{
    // Audio and filter memories are cleared; the glides, read positions and modulator phases carry
    // on.
    for (std::size_t c = 0; c < 2; ++c)
    {
        if (prepared)
            lines[c].Clear();
        highCutFilters[c].s = 0.0f;
        lowCutFilters[c].s = 0.0f;
        peakFilters[c].ResetState();
    }
}

void DualDelayDsp::SetInterpolation(std::int32_t type) noexcept
{
    interpolation = type;
    for (dsp::PhantomDelay& line : lines)
        line.interpolation = std::clamp(type, 0, 2);
}

float DualDelayDsp::DelaySeconds() const noexcept
{
    const float d = tempoSync ? delayTime * 59.999996f / tempo : delayTime;
    // Unsynced times are held too: modulation past 5 s would read before the line's start.
    return HeldOr(d, kMinSeconds, kMaxSeconds, kMaxSeconds);
}

std::uint32_t DualDelayDsp::MinimumDelay() const noexcept
{
    // About half a millisecond: at 44100 Hz the floor is taken of 20.05, giving 21 samples. The
    // bound of 0 keeps a low rate from casting a negative number, so the result is at least 1.
    return static_cast<std::uint32_t>(std::max(0.0f, std::floor(0.0005f * sampleRate - 2.0f))) + 1;
}

std::uint32_t DualDelayDsp::PieceLength() const noexcept
{
    // One less than the shortest delay, so that a piece need not read samples it has yet to write.
    return std::clamp(MinimumDelay() - 1, 1u, kMaxPiece);
}

void DualDelayDsp::SetUpCall(bool reduce) noexcept
{
    const float samples = DelaySeconds() * sampleRate;
    const float reduction = reduce ? TargetReduction() : 0.0f;
    const auto q = static_cast<float>(MinimumDelay() - 1);
    const float r = HeldOr(delayRatio, -0.9f, 0.9f, 0.0f);
    // The ratio shortens one side and leaves the other at the full time: 0.25 gives {1, 0.75} of
    // it, -0.25 gives {0.75, 1}.
    const float targets[2] = {samples * (r > 0.0f ? 1.0f : 1.0f + r), samples * (r > 0.0f ? 1.0f - r : 1.0f)};
    const float rate = HeldOr(modRate, 0.1f, 10.0f, 1.0f);
    const float offset = HeldOr(modChannelOffset, 0.0f, 1.0f, 1.0f);
    for (std::size_t c = 0; c < 2; ++c)
    {
        lfos[c].SetFrequency(rate);
        lfos[c].phaseOffset = c == 0 ? 0u : static_cast<std::uint32_t>(offset * 2147483648.0f);
        Glide& g = glides[c];
        const float t = reduction > 0.0f ? std::max(targets[c] - reduction, q) : targets[c];
        // A current of 0 marks a glide that has not started: the first call jumps to the target
        // instead of sweeping up from nothing.
        if (g.current == 0.0f)
        {
            g = Glide{t, t, 0.0f, 0};
            lastReadDelay[c] = std::max(t, static_cast<float>(MinimumDelay()));
        }
        else if (g.current != t)
        {
            // At least 0.1 s, never faster than a sample per sample; recomputed at every call, so the
            // approach closes exponentially.
            const auto steps = std::max(static_cast<std::uint64_t>(std::fabs(g.current - t) + 1.0f),
                                        static_cast<std::uint64_t>(0.1f * sampleRate));
            // At 44100 Hz, going from 22050 to 24255 samples needs fewer steps than the 4410 of
            // 0.1 s, so 4410 are used and a step is 0.5; going to 44100 takes 22051 steps of just
            // under 1.
            g.target = t;
            g.step = (t - g.current) / static_cast<float>(std::max<std::uint64_t>(steps, 1));
            g.remaining = steps;
        }
    }
}

void DualDelayDsp::DesignFilters() noexcept
{
    // Every design frequency stays below 0.45 of the rate: 20 kHz passes half of a 32 kHz rate.
    const float top = 0.45f;
    const float high = std::min(HeldOr(highCut, 1000.0f, 20000.0f, 20000.0f) / sampleRate, top);
    const float low = std::min(HeldOr(lowCut, 20.0f, 4000.0f, 20.0f) / sampleRate, top);
    const float peak = std::min(HeldOr(peakFreq, 20.0f, 20000.0f, 1000.0f) / sampleRate, top);
    const float gain = HeldOr(peakGain, -20.0f, 20.0f, 0.0f);
    const float q = HeldOr(peakQ, 0.1f, 10.0f, 1.0f);
    BiquadCoefficients section;
    // The gain goes in as an amplitude: 6 dB becomes about 2.
    DesignPeakingSection(section, 0, std::pow(10.0, 0.05 * gain), peak, q);
    for (std::size_t c = 0; c < 2; ++c)
    {
        highCutFilters[c].c = OnePoleFilter::CoefficientFromFrequency(high);
        lowCutFilters[c].c = OnePoleFilter::CoefficientFromFrequency(low);
        peakFilters[c].SetCoefficients(section);
    }
    filtersDirty = false;
}

void DualDelayDsp::FilterLoop(std::size_t c, float* x, std::size_t n, float compensation) noexcept
{
    highCutFilters[c].ProcessLowPass(x, x, n);
    lowCutFilters[c].ProcessHighPass(x, x, n);
    const float peak = HeldOr(peakGain, -20.0f, 20.0f, 0.0f);
    if (peak != 0.0f)
    {
        peakFilters[c].Process(x, n);
        // A boost keeps the band at unity and cuts the rest, so that the loop cannot gain.
        if (peak > 0.0f)
        {
            // With a compensation of 1, a 6 dB boost is met by a factor of about 0.5; with 0
            // nothing is cut. The bound of 1 keeps a negative compensation from amplifying.
            const float cut = std::min(std::pow(10.0f, -0.05f * peak * compensation), 1.0f);
            for (std::size_t i = 0; i < n; ++i)
                x[i] *= cut;
        }
    }
}

void DualDelayDsp::WriteLine(std::size_t c, const float* x, std::size_t n) noexcept
{
    lines[c].Write(x, n);
    lines[c].Advance(n);
}

void DualDelayDsp::LoopChannel(std::size_t c, float* x, std::size_t n, float gain) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= gain;
    FilterLoop(c, x, n, 1.0f);
    WriteLine(c, x, n);
}

StereoMatrix DualDelayDsp::FeedbackMatrix() const noexcept
{
    return StereoMatrix::Rotation(HeldOr(rotation, -180.0f, 180.0f, 0.0f) * kRadiansPerDegree);
}

void DualDelayDsp::Process(float* left, float* right, std::uint32_t frames) noexcept
{
    if (!prepared)
        return;
    if (frames == 0)
        return;
    BeginCall();
    SetUpCall(true);
    if (filtersDirty)
        DesignFilters();
    const StereoMatrix f = FeedbackMatrix();
    const float drive = InputGain();
    const StereoMatrix in = StereoMatrix::Rotate(StereoMatrix::Width(HeldOr(inputWidth, 0.0f, 1.0f, 1.0f)),
                                                 HeldOr(inputRotation, -1.0f, 1.0f, 0.0f) * StereoMatrix::kQuarterPi);
    // The output width scales the second row, the side, while the first stays at 1, so a width of
    // 0 leaves the mid alone.
    const StereoMatrix out = StereoMatrix::Multiply(
        StereoMatrix::ScaleRows(
            StereoMatrix::Multiply(StereoMatrix::Rotation(HeldOr(outputRotation, -1.0f, 1.0f, 0.0f) *
                                                          StereoMatrix::kQuarterPi),
                                   StereoMatrix::MidSideEncode()),
            1.0f, HeldOr(outputWidth, 0.0f, 1.0f, 1.0f)),
        StereoMatrix::MidSideDecode());
    const float fb = HeldOr(feedback, 0.0f, 1.0f, 0.0f);
    const float fr = HeldOr(feedbackRatio, -0.9f, 0.9f, 0.0f);
    // The ratio lowers one channel's gain: a feedback of 0.8 with a ratio of 0.5 gives {0.8, 0.4}.
    // Neither gain exceeds fb, so GetTailLength can work from fb without the ratio.
    const float gains[2] = {fb * (fr > 0.0f ? 1.0f : 1.0f + fr), fb * (fr > 0.0f ? 1.0f - fr : 1.0f)};
    const float m = HeldOr(mix, 0.0f, 1.0f, 0.5f);
    const float dry = std::sqrt(1.0f - m);
    const float wetGain = std::sqrt(m) * WetScale();
    const float rate = HeldOr(modRate, 0.1f, 10.0f, 1.0f);
    // The factor 0.05 turns the full depth of 20 into 1, the whole swing worked out per piece,
    // before ModulationScale is applied.
    const float depth = HeldOr(modDepth, 0.0f, 20.0f, 0.0f) * 0.05f * ModulationScale();
    const auto minimum = static_cast<float>(MinimumDelay());
    const std::uint32_t piece = PieceLength();
    float* io[2] = {left, right};
    float wet[2][kMaxPiece];
    float loop[2][kMaxPiece];
    for (std::uint32_t done = 0; done < frames;)
    {
        const std::uint32_t n = std::min(piece, frames - done);
        const auto nf = static_cast<float>(n);
        for (std::size_t c = 0; c < 2; ++c)
        {
            Glide& g = glides[c];
            const std::uint64_t before = g.remaining;
            const std::uint64_t k = std::min<std::uint64_t>(before, n);
            g.current += static_cast<float>(k) * g.step;
            g.remaining -= k;
            // A glide that ends within the piece lands on the target itself, which drops the
            // rounding error its steps gathered.
            if (before <= n)
                g.current = g.target;
            const float d = std::max(g.current, minimum);
            // The smallest of three limits: the delay less the swing stays at or above n, the
            // swing stays within a tenth of the delay, and a sine's steepest slope stays within
            // the 20 cents. At 44100 Hz, 1 Hz and a delay of 22050 samples the last decides, at
            // about 80.6; at 441 samples the tenth does, at 44.1.
            const float swing =
                std::max(0.0f, std::min({(d - nf) / 2.0f, d * 0.1f, sampleRate * kDualTwentyCents / (rate * kDualTwoPi)}));
            lfos[c].phase += lfos[c].increment * n;
            const float wanted = d + lfos[c].Value() * swing * depth;
            // A piece moves its read position forward, and reads only what earlier pieces wrote; one-sample
            // pieces may still move by a sample, or a host's one-sample blocks would freeze glide and swing.
            const float reach = std::max(nf - 1.0f, 1.0f);
            // A distant delay is reached over several pieces: 100 samples with a reach of 19 take
            // six. The lower bound of n keeps the read behind the write position for the whole
            // piece.
            const float next = std::clamp(lastReadDelay[c] + std::clamp(wanted - lastReadDelay[c], -reach, reach),
                                          nf, static_cast<float>(lines[c].GetMaxDelay()));
            lines[c].Read(wet[c], n, lastReadDelay[c], next);
            lastReadDelay[c] = next;
            ShapeWet(c, wet[c], n);
        }
        const float* x0 = io[0] + done;
        const float* x1 = io[1] + done;
        std::fill_n(loop[0], n, 0.0f);
        std::fill_n(loop[1], n, 0.0f);
        // Both loop signals are mixed before either is processed, as each may draw on both
        // channels' wet and input.
        AddDualTerms(loop[0], n, f.m00, wet[0], f.m01, wet[1]);
        AddDualTerms(loop[0], n, drive * in.m00, x0, drive * in.m01, x1);
        AddDualTerms(loop[1], n, f.m10, wet[0], f.m11, wet[1]);
        AddDualTerms(loop[1], n, drive * in.m10, x0, drive * in.m11, x1);
        for (std::size_t c = 0; c < 2; ++c)
            LoopChannel(c, loop[c], n, gains[c]);
        // Runs after the loop has been mixed and written, so what it does to wet reaches the
        // output and not the feedback.
        ShapeWetPair(wet[0], wet[1], x0, x1, n);
        for (std::size_t c = 0; c < 2; ++c)
        {
            // The input is overwritten last, once the loop and ShapeWetPair have had it.
            float* y = io[c] + done;
            const float a = c == 0 ? out.m00 : out.m10;
            const float b = c == 0 ? out.m01 : out.m11;
            for (std::uint32_t i = 0; i < n; ++i)
                y[i] = y[i] * dry + wetGain * (a * wet[0][i] + b * wet[1][i]);
        }
        done += n;
    }
}

void DualDelayDsp::AdvanceGlidesAndModulators(std::uint32_t frames) noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        lfos[c].phase += lfos[c].increment * frames;
        Glide& g = glides[c];
        const std::uint64_t k = std::min<std::uint64_t>(g.remaining, frames);
        g.current += static_cast<float>(k) * g.step;
        g.remaining -= k;
        if (g.remaining == 0)
            g.current = g.target;
    }
}

void DualDelayDsp::ProcessIdle(std::uint32_t frames) noexcept
{
    // No audio is read here and lastReadDelay stays where it was, so after an idle stretch Process
    // brings the read position to the glide by at most its reach per piece.
    SetUpCall(false);
    AdvanceGlidesAndModulators(frames);
}

std::int32_t DualDelayDsp::GetTailLength() const noexcept
{
    // The tail follows the synced time uncapped.
    const float seconds = tempoSync ? delayTime * 59.999996f / tempo : HeldOr(delayTime, kMinSeconds, kMaxSeconds, kMaxSeconds);
    const double samples = static_cast<double>(seconds) * sampleRate;
    const float fb = HeldOr(feedback, 0.0f, 1.0f, 0.0f);
    // A synced time at a tempo of 0 is infinite or NaN and ends here, before a cast that could not
    // hold it.
    if (!std::isfinite(samples) || samples < 0.0)
        return -1;
    if (fb >= 1.0f || HeldOr(peakGain, -20.0f, 20.0f, 0.0f) > 0.0f)
        return -1;
    if (fb <= 0.0f)
        return samples < 2147483648.0 ? static_cast<std::int32_t>(samples) : -1;
    // Passes for a fall of 90 dB: a feedback of 0.5 takes about 14.95, so a delay of 22050 samples
    // gives about 329600.
    const double tail = -4.5 * samples / std::log10(static_cast<double>(fb));
    return tail < 2147483648.0 ? static_cast<std::int32_t>(tail) : -1;
}
} // namespace vyr
