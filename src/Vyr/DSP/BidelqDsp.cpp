#include "Vyr/DSP/BidelqDsp.h"

#include "Vyr/DSP/BiquadSectionList.h"
#include "Vyr/DSP/ButterworthSections.h"
#include "Vyr/DSP/HeldValue.h"
#include "Vyr/DSP/Vector/VectorElementwise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyr
{
namespace
{
constexpr std::size_t kDuckerBlock = DualDelayDsp::kMaxPiece;
constexpr float kGoldenRatio = 0.618034f;

std::uint32_t AverageCapacity(float sampleRate) noexcept
{
    return static_cast<std::uint32_t>(std::ceil(0.00025f * sampleRate));
}
} // namespace

std::uint32_t BidelqDsp::DiffuserLength(float sampleRate) noexcept
{
    const auto wanted = std::max<std::uint32_t>(2, static_cast<std::uint32_t>(0.1f * sampleRate));
    std::uint32_t length = 1;
    while (length < wanted)
        length <<= 1;
    return length;
}

std::size_t BidelqDsp::FloatsFor(float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return 0;
    return DualDelayDsp::FloatsFor(sampleRate) + 2 * DiffuserLength(sampleRate) +
           2 * AverageCapacity(sampleRate) + DuckerDsp::FloatsFor(kDuckerBlock, 2);
}

void BidelqDsp::Prepare(float rate, float* memory) noexcept
{
    DualDelayDsp::Prepare(rate, memory);
    active = HasLines();
    float* rest = active ? memory + DualDelayDsp::FloatsFor(sampleRate) : nullptr;
    const std::uint32_t diffuser = DiffuserLength(sampleRate);
    averageCapacity = AverageCapacity(sampleRate);
    for (std::size_t c = 0; c < 2; ++c)
    {
        diffusers[c].Attach(rest != nullptr ? rest + c * diffuser : nullptr, diffuser);
        averages[c] =
            Average{rest != nullptr ? rest + 2 * diffuser + c * averageCapacity : nullptr, 0, 0, 0.0};
    }
    ducker.Prepare(kDuckerBlock, 2, sampleRate,
                   rest != nullptr ? rest + 2 * diffuser + 2 * averageCapacity : nullptr);
    duckerGiven[0] = std::nanf("");
    diffusionDirty = true;
    filtersDirty = true;
}

void BidelqDsp::Reset() noexcept
{
    DualDelayDsp::Reset();
    for (std::size_t c = 0; c < 2; ++c)
    {
        preEmphasis[c].ResetState();
        deEmphasis[c].ResetState();
        holds[c].counter = 0.0f;
        holds[c].held = 0.0f;
        Average& a = averages[c];
        if (a.ring != nullptr)
            std::fill_n(a.ring, a.length, 0.0f);
        a.index = 0;
        a.sum = 0.0;
        for (BiquadState& b : crusherPre[c])
            b.ResetState();
        for (BiquadState& b : crusherPost[c])
            b.ResetState();
        for (SecondOrderAllpass& s : dispersers[c])
            s.ResetState();
        diffusers[c].Clear();
    }
    ducker.Reset();
}

void BidelqDsp::RebuildDiffusion() noexcept
{
    diffusionDirty = false;
    const float spread = HeldOr(diffusionSpread, 1.0f, 100.0f, 20.0f);
    const float amount = HeldOr(diffusionAmount, 0.0f, 1.0f, 0.2f);
    const double a = static_cast<double>(static_cast<std::int64_t>(spread * 0.001f * sampleRate));
    for (std::size_t c = 0; c < 2; ++c)
    {
        // Reproducible per channel, and no other user's sequence is touched.
        diffusionGenerator.seed(static_cast<std::uint32_t>(c + 1));
        double draws[NestedAllpassLine::kJunctions];
        double sum = 0.0;
        for (double& r : draws)
        {
            r = 1.0 + a * static_cast<double>(diffusionGenerator()) * 0x1p-32 / 8.0;
            sum += r;
        }
        double lengths[NestedAllpassLine::kJunctions];
        double total = 0.0;
        for (std::size_t k = 0; k < NestedAllpassLine::kJunctions; ++k)
        {
            lengths[k] = std::max(1.0, std::round(draws[k] * a / sum));
            total += lengths[k];
        }
        double gains[NestedAllpassLine::kJunctions];
        double before = 0.0;
        for (std::size_t k = 0; k < NestedAllpassLine::kJunctions; ++k)
        {
            gains[k] = kGoldenRatio * amount * (before / total + 1e-10);
            before += lengths[k];
        }
        diffusers[c].SetTaps(lengths, gains);
    }
}

void BidelqDsp::BeginCall() noexcept
{
    SetUpDucker();
    if (diffusionDirty)
        RebuildDiffusion();
    if (tapeSaturation)
    {
        const double f = 2500.0 / sampleRate;
        const double v = std::pow(10.0, static_cast<double>(HeldOr(tapeWarmth, 0.0f, 1.0f, 0.5f)));
        for (std::size_t c = 0; c < 2; ++c)
        {
            const FirstOrderSection pre = FirstOrderSection::DesignShelf(f, 1.0, v);
            const FirstOrderSection de = FirstOrderSection::DesignShelf(f, 1.0, 1.0 / v);
            // The coefficients change; the sections' memories carry on.
            const float preState = preEmphasis[c].s;
            const float deState = deEmphasis[c].s;
            preEmphasis[c] = pre;
            deEmphasis[c] = de;
            preEmphasis[c].s = preState;
            deEmphasis[c].s = deState;
        }
    }
}

float BidelqDsp::TargetReduction() const noexcept
{
    // The stages' own delay is taken off the line, so that the echoes keep their time.
    float reduction = 0.0f;
    if (diffusion)
        reduction += 0.001f * sampleRate * HeldOr(diffusionSpread, 1.0f, 100.0f, 20.0f);
    if (dispersion)
        reduction += 64.0f;
    return reduction;
}

StereoMatrix BidelqDsp::FeedbackMatrix() const noexcept
{
    const StereoMatrix rotated = DualDelayDsp::FeedbackMatrix();
    return reflection ? StereoMatrix::SwapRows(rotated, false) : rotated;
}

float BidelqDsp::InputGain() const noexcept
{
    // Up to +30 dB of drive into the saturation.
    return tapeSaturation ? std::pow(10.0f, 1.5f * HeldOr(tapeDrive, 0.0f, 1.0f, 0.0f)) : 1.0f;
}

float BidelqDsp::TapeOutputFactor() const noexcept
{
    const double x =
        std::pow(10.0, 1.5 * static_cast<double>(HeldOr(tapeDrive, 0.0f, 1.0f, 0.0f))) * 0.5477225575051661;
    return static_cast<float>(1.0 / std::sqrt(10.0 - 10.0 * std::tanh(x) / x));
}

float BidelqDsp::WetScale() const noexcept
{
    return tapeSaturation ? TapeOutputFactor() : 1.0f;
}

void BidelqDsp::ShapeWet(std::size_t c, float* x, std::size_t n) noexcept
{
    if (tapeSaturation)
        deEmphasis[c].Process(x, n);
}

float BidelqDsp::CrusherRatio() const noexcept
{
    // A document or modulation outside the table reads its nearest end.
    const auto index = static_cast<std::size_t>(std::clamp<std::int32_t>(crusherFreq, 0, kCrusherRates - 1));
    return std::min(static_cast<float>(kCrusherRateTable[index]) / sampleRate, 1.0f);
}

std::uint32_t BidelqDsp::CrusherAverageLength() const noexcept
{
    const auto m = static_cast<std::uint32_t>(std::round(std::max(1.0f / CrusherRatio(), 1.0f)));
    return std::clamp<std::uint32_t>(m, 1, std::max<std::uint32_t>(averageCapacity, 1));
}

float BidelqDsp::CrusherHoldPeriod() const noexcept
{
    return std::max(1.0f / CrusherRatio(), 1.0f);
}

void BidelqDsp::ResizeAverage(Average& a, std::uint32_t m) noexcept
{
    if (a.length == m || a.ring == nullptr)
        return;
    const std::uint32_t l = a.length;
    // An empty ring has no mean to rescale: it grows with silence.
    const double mean = l > 0 ? a.sum / static_cast<double>(l) : 0.0;
    a.sum = mean * static_cast<double>(m);
    if (m < l)
    {
        a.length = m;
        a.index %= m;
        a.sum = 0.0;
        for (std::uint32_t i = 0; i < m; ++i)
            a.sum += a.ring[i];
        return;
    }
    const std::uint32_t at = std::min(a.index, l);
    std::memmove(a.ring + at + (m - l), a.ring + at, sizeof(float) * (l - at));
    std::fill_n(a.ring + at, m - l, static_cast<float>(mean));
    a.length = m;
    a.index = at % m;
}

void BidelqDsp::Crush(std::size_t c, float* x, std::size_t n) noexcept
{
    const float r = CrusherRatio();
    BiquadSectionList design;
    DesignButterworthSections(4, 0, design, 1, std::min(0.5f * r, 0.45f));
    for (std::size_t s = 0; s < 2 && s < design.size(); ++s)
    {
        crusherPre[c][s].SetCoefficients(design[s]);
        crusherPost[c][s].SetCoefficients(design[s]);
    }
    for (BiquadState& b : crusherPre[c])
        b.Process(x, n);

    Average& a = averages[c];
    ResizeAverage(a, CrusherAverageLength());
    if (a.ring != nullptr && a.length > 0)
    {
        const double scale = 1.0 / static_cast<double>(a.length);
        for (std::size_t i = 0; i < n; ++i)
        {
            a.sum += static_cast<double>(x[i]) - a.ring[a.index];
            a.ring[a.index] = x[i];
            a.index = a.index + 1 == a.length ? 0 : a.index + 1;
            x[i] = static_cast<float>(a.sum * scale);
        }
    }

    Hold& h = holds[c];
    h.period = CrusherHoldPeriod();
    // 2^bits held to 4..16 bits: a wider exponent overflows.
    const float steps = std::ldexp(1.0f, std::clamp<std::int32_t>(crusherBits, 4, 16));
    for (std::size_t i = 0; i < n; ++i)
    {
        if (h.counter <= 0.0f)
        {
            const float d = x[i] - h.held;
            const float magnitude = std::fmod(std::trunc(std::fabs(d) * steps), steps) / steps;
            h.held += d < 0.0f ? -magnitude : (d > 0.0f ? magnitude : 0.0f);
            h.counter += h.period;
        }
        h.counter -= 1.0f;
        x[i] = h.held;
    }
    for (BiquadState& b : crusherPost[c])
        b.Process(x, n);
}

void BidelqDsp::LoopChannel(std::size_t c, float* x, std::size_t n, float gain) noexcept
{
    if (crusher)
        Crush(c, x, n);
    if (filtering)
        FilterLoop(c, x, n, HeldOr(peakCompensation, 0.0f, 1.0f, 1.0f));
    if (dispersion)
    {
        const float freq = std::min(HeldOr(dispersionFreq, 0.0f, 20000.0f, 200.0f) / sampleRate, 0.45f);
        const SecondOrderAllpass::Coefficients k = SecondOrderAllpass::Design(
            freq, sampleRate * 3.125e-5f * HeldOr(dispersionSpread, 1.0f, 100.0f, 20.0f) + 2.0f);
        for (SecondOrderAllpass& s : dispersers[c])
        {
            s.SetCoefficients(k);
            s.Process(x, n);
        }
    }
    if (diffusion)
        diffusers[c].Process(x, n);
    if (tapeSaturation)
    {
        preEmphasis[c].Process(x, n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = std::tanh(x[i]);
    }
    VecClip(n, x, -4.0f, 4.0f);
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= gain;
    WriteLine(c, x, n);
}

void BidelqDsp::SetUpDucker() noexcept
{
    // The ducker derives its coefficients again after any setter: only a change is handed on.
    const std::array<float, 5> values = {duckerThreshold, duckerAttack, duckerHold, duckerDecay,
                                         duckerAttenuation};
    if (values == duckerGiven)
        return;
    duckerGiven = values;
    ducker.SetThresholdDb(duckerThreshold);
    ducker.SetAttackTimeMs(duckerAttack);
    ducker.SetHoldTimeMs(duckerHold);
    ducker.SetDecayTimeMs(duckerDecay);
    ducker.SetAttenuationDb(duckerAttenuation);
}

void BidelqDsp::ShapeWetPair(float* wet0, float* wet1, const float* dry0, const float* dry1,
                             std::size_t n) noexcept
{
    float* wet[2] = {wet0, wet1};
    const float* key[2] = {dry0, dry1};
    ducker.Process(n, wet, 2, key, 2);
}

void BidelqDsp::ProcessIdle(std::uint32_t frames) noexcept
{
    if (!active)
        return;
    SetUpCall(false);
    SetUpDucker();
    AdvanceGlidesAndModulators(frames);
    float silence[2][kDuckerBlock] = {};
    for (std::uint32_t done = 0; done < frames;)
    {
        const std::uint32_t n = std::min<std::uint32_t>(kMaxPiece, frames - done);
        for (dsp::PhantomDelay& line : lines)
            line.Advance(n);
        std::fill_n(silence[0], n, 0.0f);
        std::fill_n(silence[1], n, 0.0f);
        ShapeWetPair(silence[0], silence[1], silence[0], silence[1], n);
        done += n;
    }
}

std::int32_t BidelqDsp::GetTailLength() const noexcept
{
    const float seconds =
        tempoSync ? delayTime * 59.999996f / tempo : HeldOr(delayTime, kMinSeconds, kMaxSeconds, kMaxSeconds);
    const float fb = HeldOr(feedback, 0.0f, 1.0f, 0.0f);
    if (!std::isfinite(seconds) || seconds < 0.0f || fb >= 1.0f ||
        HeldOr(peakGain, -20.0f, 20.0f, 0.0f) > 0.0f)
        return -1;
    const double k = fb <= 0.0f ? 1.0 : 1.0 - 4.5 / std::log10(static_cast<double>(fb));
    double h = k * static_cast<double>(seconds) * sampleRate;
    if (diffusion)
    {
        const float amount = HeldOr(diffusionAmount, 0.0f, 1.0f, 0.2f);
        const double l = amount <= 0.0f ? 1.0 : 1.0 - 22.5 / std::log10(static_cast<double>(amount));
        h += static_cast<double>(sampleRate) * l * HeldOr(diffusionSpread, 1.0f, 100.0f, 20.0f) * 0.001;
    }
    return h < 2147483648.0 ? static_cast<std::int32_t>(h) : -1;
}
} // namespace vyr
