/*
 * Runs a feedback delay network in place on the caller's channels. The input is scaled,
 * pre-delayed and diffused; modulated delay lines are read, mixed through a Hadamard matrix and
 * sent to the output, then the same mixed signals are filtered, joined by the new input and
 * written back. Changed settings leave dirty bits, which the next block turns into lengths,
 * filters and gains before audio moves. Prepare must succeed first; it carves one memory block
 * sized for the greatest line count, so a quality change needs no more.
 */
#include "Vyr/DSP/Reverb/LumenverbDsp.h"

#include "Vyr/DSP/Primes.h"
#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Largest block a delay line moves at once: the kernel's chunk, with room to spare. */
constexpr std::uint64_t kLineBlock = 128;
/** Diffuser section lengths relative to the first: 1, pi/2, (pi/2)^2, (pi/2)^3. */
constexpr double kDiffuserFactors[4] = {1.0, 1.5707963267948966, 2.4674011002723395, 3.875784585037477};
// Extra samples by number of chains less one, then chain, then section. Within a section no two
// chains share an offset, which keeps the channels' diffusers from being identical. The largest,
// 37, is what DiffuserCapacity has to leave room for.
constexpr std::uint32_t kDiffuserOffsets[4][4][4] = {
    {{0, 0, 0, 0}},
    {{0, 23, 0, 23}, {23, 0, 23, 0}},
    {{0, 23, 0, 11}, {11, 0, 11, 23}, {23, 11, 23, 0}},
    {{0, 23, 11, 37}, {23, 0, 37, 11}, {11, 37, 0, 23}, {37, 11, 23, 0}},
};
constexpr float kMaxDiffusionStartMs = 10.0f;

/** Half a second per line: the longest line (a 50 m room, 16 lines, shape 1) is 0.42 s, and the widest
    modulation swing adds 0.05 s. Memory per voice matters: every voice of a keygroup insert has its own. */
std::uint64_t LineMaxDelay(float sampleRate)
{
    return static_cast<std::uint64_t>(0.5f * sampleRate);
}
std::uint64_t PreDelayMax(float sampleRate)
{
    return static_cast<std::uint64_t>(0.1f * sampleRate) + 64;
}
// The section's longest rounded length plus 38. At 48 kHz the last section needs at most 1860 + 37
// = 1897 samples and gets 1898.
std::size_t DiffuserCapacity(std::size_t section, float sampleRate)
{
    return static_cast<std::size_t>(
               std::floor(kDiffuserFactors[section] * sampleRate * 0.001 * kMaxDiffusionStartMs + 0.5)) +
           38;
}
// Stays just under half the sample rate: 20000 Hz at a 32 kHz rate becomes 15680 / 32000 = 0.49.
float ClampedNormFreq(float hz, float sampleRate)
{
    return std::clamp(hz, 1.0f, 0.49f * sampleRate) / sampleRate;
}
} // namespace

// ---- Glide ------------------------------------------------------------------------------------------------

void LumenverbGlide::SetTarget(float value, std::uint64_t samples) noexcept
{
    target = value;
    if (samples > 0 && value != current)
    {
        step = (value - current) / static_cast<float>(samples);
        remaining = samples;
    }
    else
    {
        current = value;
        step = 0.0f;
        remaining = 0;
    }
}

// Landing on the target exactly, once no samples remain, drops the rounding error gathered by the
// repeated steps.
void LumenverbGlide::Advance(std::uint64_t n) noexcept
{
    const std::uint64_t k = std::min(remaining, n);
    current += static_cast<float>(k) * step;
    remaining -= k;
    if (remaining == 0)
        current = target;
}

// The first sample is the current value, not one step on: 0 to 1 over 4 samples gives 0, 0.25,
// 0.5, 0.75, then 1. A block longer than the ramp is filled up with the target.
void LumenverbGlide::Render(float* out, std::size_t n) noexcept
{
    for (std::size_t j = 0; j < n; ++j)
        out[j] = j < remaining ? current + static_cast<float>(j) * step : target;
    Advance(n);
}

// ---- Kernel -----------------------------------------------------------------------------------------------

LumenverbDsp::LumenverbDsp(std::size_t channels) : numChannels(std::min(channels, kMaxChannels)) {}

// Copies settings only. The copy owns no memory, delay contents or filter states, and needs its
// own Prepare; marking everything dirty leaves no derived value taken as current.
LumenverbDsp::LumenverbDsp(const LumenverbDsp& o)
    : modDepth(o.modDepth), modRate(o.modRate), roomSize(o.roomSize), decayTime(o.decayTime),
      decayLow(o.decayLow), decayMid(o.decayMid), decayHigh(o.decayHigh), freqLow(o.freqLow),
      freqHigh(o.freqHigh), mix(o.mix), shape(o.shape), quality(o.quality), mode(o.mode), freeze(o.freeze),
      diffusion(o.diffusion), width(o.width), lowCut(o.lowCut), hiCut(o.hiCut), rolloff(o.rolloff),
      diffusionOn(o.diffusionOn), diffusionStart(o.diffusionStart), clearOnChange(o.clearOnChange),
      preDelay(o.preDelay), mixMode(o.mixMode), numChannels(o.numChannels),
      dirty(kLengths | kDecay | kModulation | kOutputGains | kDiffusion | kInterpolation | kQuality | kInputGains)
{
}

// The setting as the network can use it. It may differ from builtQuality until ChangeQuality has
// run.
std::int32_t LumenverbDsp::UsedQuality() const noexcept
{
    return std::clamp(quality, 2, 4);
}

std::int32_t LumenverbDsp::InterpolationType() const noexcept
{
    return mode == 0 ? 0 : (mode == 2 ? 2 : 1);
}

// Spreads n lengths geometrically, each c times the one before. The longest is 2 * (n/2)^shape
// times the shortest: for 16 lines that is 2 at shape 0 and 16 at shape 1. At 48 kHz, room 20 and
// shape 1 they run from about 498 to 7968 samples before the move to primes. Needs n of at least
// 2, or the exponent divides by zero.
void LumenverbDsp::ComputeLengths(std::size_t n, double sr, double room, double shapeValue, float* out) noexcept
{
    const double N = static_cast<double>(n);
    const double c = std::pow(2.0 * std::pow(N / 2.0, shapeValue), -1.0 / (N - 1.0));
    const double base = N * 0.0029411764705882353 * (sr * room) * (1.0 - c);
    const double norm = 1.0 / (1.0 - std::pow(c, N + 1.0));
    for (std::size_t k = 0; k < n; ++k)
    {
        const double raw = std::pow(c, static_cast<double>(k)) * base * norm;
        // Prime lengths share no common factor unless equal, so the lines' echoes seldom coincide.
        out[k] = static_cast<float>(NextPrime(static_cast<std::uint64_t>(std::max(raw, 2.0))));
    }
    std::sort(out, out + n);
}

// Must count exactly what Prepare carves, with the same block and delay sizes. It covers kMaxLines
// whatever the quality, so lines can join later without new memory.
std::size_t LumenverbDsp::MemoryFloats(std::size_t channels, float sr) noexcept
{
    channels = std::min(channels, kMaxChannels);
    std::size_t floats = kMaxLines * dsp::PhantomDelay::FloatsFor(kLineBlock, LineMaxDelay(sr));
    floats += channels * dsp::PhantomDelay::FloatsFor(kLineBlock, PreDelayMax(sr));
    const std::size_t chains = std::min<std::size_t>(channels, 4);
    for (std::size_t l = 0; l < 4; ++l)
        floats += chains * DiffuserCapacity(l, sr);
    return floats;
}

// Clears the prepared flag first, so any early return leaves Process passing its input through
// untouched. The flag is set again before the update calls, because several of them do nothing
// without it.
void LumenverbDsp::Prepare(std::uint32_t, std::size_t channels, float sr, MemoryPool* pool)
{
    prepared = false;
    numChannels = std::min(channels, kMaxChannels);
    sampleRate = sr;
    // Written as a negation so that a rate that is not a number is refused too.
    if (!(sr > 0.0f))
        return;
    const std::size_t floats = MemoryFloats(numChannels, sr);
    float* memory = kernelMemory.Take(pool, floats);
    if (memory == nullptr)
        return;

    for (std::size_t ch = 0; ch < numChannels; ++ch)
    {
        preDelayLines[ch].interpolation = 0;
        preDelayLines[ch].Attach(memory, kLineBlock, PreDelayMax(sr));
        memory += dsp::PhantomDelay::FloatsFor(kLineBlock, PreDelayMax(sr));
    }
    const std::int32_t interpolation = InterpolationType();
    for (std::size_t k = 0; k < kMaxLines; ++k)
    {
        Line& line = lines[k];
        line.lfo = dsp::LFOHelper();
        line.lfo.SetSampleRate(sr);
        // Even and odd lines start half a cycle apart, so their delays do not all swing the same
        // way at first.
        line.lfo.phase = (k % 2 == 0) ? 0u : 0x80000000u;
        line.delay.interpolation = interpolation;
        // Reset clears the lines in use; the others when they come into use.
        line.delay.Attach(memory, kLineBlock, LineMaxDelay(sr), false);
        memory += dsp::PhantomDelay::FloatsFor(kLineBlock, LineMaxDelay(sr));
    }
    const std::size_t chains = std::min<std::size_t>(numChannels, 4);
    for (std::size_t ch = 0; ch < chains; ++ch)
        for (std::size_t l = 0; l < 4; ++l)
        {
            diffusers[ch][l].Attach(memory, DiffuserCapacity(l, sr));
            memory += DiffuserCapacity(l, sr);
        }
    prepared = true;
    // Has to be settled before the line count is read, as the filters, lengths and gains are sized
    // by that count.
    builtQuality = UsedQuality();
    const std::size_t N = GetLineCount();
    decayFilters.Resize(N);
    dcFilters.Resize(N);
    stepPosition = 0;
    inputGain = LumenverbGlide{};
    for (Line& line : lines)
        line.gain = LumenverbGlide{};
    float lengths[kMaxLines];
    ComputeLengths(N, sr, std::clamp(roomSize, 4.0f, 50.0f), std::clamp(shape, 0.0f, 1.0f), lengths);
    // Base lengths come before modulation and decay, which both compute from them.
    for (std::size_t k = 0; k < N; ++k)
        lines[k].baseLength = lines[k].currentLength = lengths[k];
    UpdateModulation();
    BuildDiffusers();
    Reset();
    UpdateDecay();
    // A new network has no earlier gains to glide from: a voice's first notes must not be faded in.
    inputGain.SetTarget(inputGain.target, 0);
    for (Line& line : lines)
        line.gain.SetTarget(line.gain.target, 0);
    UpdateOutputGains();
    UpdateInputGains();
    const double normFreq = ClampedNormFreq(rolloff, sr);
    const float pole = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(normFreq));
    for (OnePoleFilter& filter : rolloffFilters)
        filter.c = pole;
    for (auto& chain : diffusers)
        for (DiffusionDsp& section : chain)
            section.coefficient = diffusion;
    // Everything the flags stand for has just been computed.
    dirty = 0;
}

// Clears only the lines in use; ChangeQuality clears those that join later. Gain glides and LFO
// phases carry on.
void LumenverbDsp::Reset() noexcept
{
    for (std::size_t k = 0; k < GetLineCount(); ++k)
        lines[k].delay.Clear();
    decayFilters.Reset();
    dcFilters.Reset();
    for (OnePoleFilter& filter : rolloffFilters)
        filter.s = 0.0f;
    for (auto& chain : diffusers)
        for (DiffusionDsp& section : chain)
            section.Clear();
}

// Samples until the tail has died away, or -1 for an endless one under freeze. The factor 0.2 is
// twice the 0.1 of UpdateDecay, so the slowest band is followed to -120 dB: decay time 1, room 20
// and multipliers of 1 give 4 s, plus the pre-delay. A band that is cut counts no longer than 1.
std::int32_t LumenverbDsp::GetTailLength() const noexcept
{
    if (freeze)
        return -1;
    const float a = lowCut ? 1.0f : std::clamp(decayLow, 0.1f, 10.0f);
    const float b = hiCut ? 1.0f : std::clamp(decayHigh, 0.1f, 10.0f);
    const float longest = std::max({a, 1.0f, b});
    const float seconds = longest * 0.2f * std::clamp(decayTime, 0.1f, 10.0f) * std::clamp(roomSize, 4.0f, 50.0f) +
                          std::clamp(preDelay, 0.0f, kMaxPreDelaySeconds);
    return static_cast<std::int32_t>(seconds * sampleRate);
}

// Section lengths change here at once; the flag only lets the next block clear the network if
// clearOnChange asks for it.
void LumenverbDsp::SetDiffusionStart(float v) noexcept
{
    if (v == diffusionStart)
        return;
    diffusionStart = v;
    BuildDiffusers();
    dirty |= kDiffusion;
}

void LumenverbDsp::SetDiffusionOn(bool v) noexcept
{
    if (v == diffusionOn)
        return;
    diffusionOn = v;
    BuildDiffusers();
    dirty |= kDiffusion;
}

void LumenverbDsp::SetRolloff(float hz) noexcept
{
    if (hz == rolloff)
        return;
    // From 19999 Hz up ProcessChunk bypasses these filters, leaving old samples in their states.
    // Coming back into use they start from zero, so nothing stale is heard.
    if (rolloff >= 19999.0f && hz < 19999.0f)
        for (OnePoleFilter& filter : rolloffFilters)
            filter.s = 0.0f;
    rolloff = hz;
    // Without a prepared sample rate there is nothing to compute; Prepare derives the pole from
    // the stored setting.
    if (prepared)
    {
        const double normFreq = ClampedNormFreq(hz, sampleRate);
        const float pole = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(normFreq));
        for (OnePoleFilter& filter : rolloffFilters)
            filter.c = pole;
    }
}

void LumenverbDsp::BuildDiffusers() noexcept
{
    if (!prepared)
        return;
    const std::size_t chains = std::min<std::size_t>(numChannels, 4);
    if (chains == 0)
        return;
    const double d = sampleRate * 0.001 * std::clamp(diffusionStart, 0.0f, kMaxDiffusionStartMs);
    for (std::size_t ch = 0; ch < chains; ++ch)
        for (std::size_t l = 0; l < 4; ++l)
        {
            const auto base = static_cast<std::size_t>(std::floor(kDiffuserFactors[l] * d + 0.5));
            // Each table is only filled for as many chains as it serves, and ch stays below
            // chains, so unfilled entries are not read.
            diffusers[ch][l].SetLength(base + kDiffuserOffsets[chains - 1][ch][l]);
            diffusers[ch][l].coefficient = diffusion;
        }
}

void LumenverbDsp::UpdateModulation() noexcept
{
    const float depth = std::clamp(modDepth, 0.0f, 20.0f);
    const float rate = std::clamp(modRate, 0.25f, 4.0f);
    for (std::size_t k = 0; k < GetLineCount(); ++k)
    {
        Line& line = lines[k];
        // Slower for longer lines: 2400 samples at 48 kHz with rate 1 give 48000 / 38400 = 1.25
        // Hz.
        const float r = rate * sampleRate / (line.baseLength * 16.0f);
        // Dividing by the LFO rate keeps the peak speed of the length change, and so the pitch
        // swing, the same for all lines. Depth 20 at 1.25 Hz and 48 kHz is about 71 samples.
        line.modAmplitude = static_cast<float>(sampleRate * 0.6931471805599453 * depth / (r * 7539.822368615503));
        line.lfo.SetFrequency(r);
    }
}

// Moves the lines to their new lengths directly rather than gliding. Modulation and decay follow,
// since a pass of a different length needs a different LFO rate and loss.
void LumenverbDsp::UpdateLengths() noexcept
{
    float lengths[kMaxLines];
    const std::size_t N = GetLineCount();
    ComputeLengths(N, sampleRate, std::clamp(roomSize, 4.0f, 50.0f), std::clamp(shape, 0.0f, 1.0f), lengths);
    for (std::size_t k = 0; k < N; ++k)
        lines[k].baseLength = lines[k].currentLength = lengths[k];
    UpdateModulation();
    UpdateDecay();
}

void LumenverbDsp::UpdateDecay() noexcept
{
    if (!prepared)
        return;
    const std::size_t N = GetLineCount();
    const float seconds =
        freeze ? 10000.0f : std::clamp(roomSize, 4.0f, 50.0f) * std::clamp(decayTime, 0.1f, 10.0f) * 0.1f;
    const float low = std::clamp(decayLow, 0.1f, 10.0f);
    const float high = std::clamp(decayHigh, 0.1f, 10.0f);
    const double lowFreq = ClampedNormFreq(std::clamp(freqLow, 10.0f, 1000.0f), sampleRate);
    const double highFreq = ClampedNormFreq(std::clamp(freqHigh, 2000.0f, 20000.0f), sampleRate);
    const auto glide = static_cast<std::uint64_t>(sampleRate * 0.01f);
    const float dcPole = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(1.0 / sampleRate));
    double p = 0.0;
    for (std::size_t k = 0; k < N; ++k)
    {
        // Loss in dB for one pass: 2400 samples at 48 kHz with 2 s give -1.5 dB, an amplitude of
        // 0.841.
        const double a = lines[k].baseLength * -60.0 / (static_cast<double>(sampleRate) * seconds);
        const double gMid = std::pow(10.0, a / decayMid * 0.05);
        const double gLow = std::pow(10.0, a / low * 0.05);
        const double gHigh = std::pow(10.0, a / high * 0.05);
        // The shelves are designed relative to the mid band, because the mid gain itself is
        // applied by the line's gliding gain. A cut replaces the shelf of its band altogether.
        const FirstOrderSection lowSection = lowCut ? FirstOrderSection::DesignFromFrequencyAlt(lowFreq)
                                                    : FirstOrderSection::DesignShelf(lowFreq, gLow / gMid, 1.0);
        const FirstOrderSection highSection = hiCut ? FirstOrderSection::DesignFromFrequency(highFreq)
                                                    : FirstOrderSection::DesignShelf(highFreq, 1.0, gHigh / gMid);
        BiquadCoefficients combined;
        CombineFirstOrderSections(combined, lowSection, highSection);
        decayFilters.SetCoefficients(k, combined);
        dcFilters.SetCoefficient(k, dcPole);
        // The factor 1 / sqrt(N) makes an unscaled Hadamard matrix preserve energy, so the loop
        // loses only what the decay asks for.
        lines[k].gain.SetTarget(static_cast<float>(gMid * (1.0 / std::sqrt(static_cast<double>(N)))), glide);
        // Sums the power, not the amplitude, that each line keeps per pass; the -1.5 dB above
        // counts as 0.708.
        p += std::pow(10.0, a / decayMid * 0.1);
    }
    p /= static_cast<double>(N);
    // Lowers the input as the tail lengthens, to hold the level steady. A mean of 0.708 gives
    // 0.413; under freeze the mean is nearly 1, so new input is almost shut out while the tail
    // goes on.
    inputGain.SetTarget(static_cast<float>(std::sqrt((1.0 - p) / (1.0 + p))), glide);
}

void LumenverbDsp::UpdateOutputGains() noexcept
{
    const std::size_t N = GetLineCount();
    // Width 1 gives an angle of 0, so each line goes to one side only; width 0 gives 45 degrees
    // and both sides get 0.707. Sine and cosine squared add to 1, so a line's total power does not
    // change with width.
    const float theta = 0.7853982f - std::clamp(width, 0.0f, 1.0f) * 0.7853982f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    for (std::size_t k = 0; k < N; ++k)
    {
        auto& out = lines[k].outGain;
        out.fill(0.0f);
        const bool odd = (k & 1) != 0;
        switch (numChannels)
        {
        case 1:
            out[0] = (odd ? -1.0f : 1.0f) / std::sqrt(static_cast<float>(N));
            break;
        case 2:
        {
            const float g = std::sqrt(2.0f / static_cast<float>(N));
            out[0] = (odd ? s : c) * g;
            out[1] = (odd ? c : s) * g;
            break;
        }
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 12:
        {
            float g = std::sqrt(4.0f / static_cast<float>(N));
            if ((k & 4) != 0)
                g = -g;
            const std::size_t rear = numChannels == 4 ? 2 : (numChannels == 5 ? 3 : (numChannels == 12 ? 5 : 4));
            const std::size_t m = k % 4;
            const std::size_t first = m < 2 ? 0 : rear;
            const bool swapped = (m % 2) != 0;
            out[first] = (swapped ? s : c) * g;
            out[first + 1] = (swapped ? c : s) * g;
            break;
        }
        default:
            // Other layouts simply take line k on channel k, as far as both exist.
            if (k < std::min(N, numChannels))
                out[k] = 1.0f;
            break;
        }
    }
}

// Deals the channels out to the lines in turn: with 2 channels, even lines take the first and odd
// lines the second. All lines are filled, in use or not, so this does not depend on quality.
void LumenverbDsp::UpdateInputGains() noexcept
{
    for (std::size_t k = 0; k < kMaxLines; ++k)
    {
        lines[k].inGain.fill(0.0f);
        if (numChannels > 0)
            lines[k].inGain[k % numChannels] = 1.0f;
    }
}

void LumenverbDsp::ChangeQuality() noexcept
{
    // Read before builtQuality changes, so the loop below can tell which lines are new.
    const std::size_t before = GetLineCount();
    builtQuality = UsedQuality();
    const std::size_t N = GetLineCount();
    // Lines coming into use hold whatever their memory held (a voice's arena is not cleared).
    for (std::size_t k = before; k < N; ++k)
        lines[k].delay.Clear();
    decayFilters.Resize(N);
    dcFilters.Resize(N);
    const std::int32_t interpolation = InterpolationType();
    for (std::size_t k = 0; k < N; ++k)
    {
        lines[k].lfo.SetSampleRate(sampleRate);
        lines[k].delay.interpolation = interpolation;
    }
    // Lengths, and the modulation and decay that follow from them, depend on the line count, as do
    // the output gains.
    UpdateLengths();
    UpdateOutputGains();
    UpdateInputGains();
}

// Quality goes first because it changes the line count the other updates loop over, and lengths go
// before decay. The reset comes last, so the network starts empty on its new lengths.
void LumenverbDsp::ApplyPending() noexcept
{
    if (dirty == 0 || !prepared)
        return;
    const std::uint16_t handled = dirty;
    dirty = 0;
    if ((handled & kQuality) != 0)
        ChangeQuality();
    if ((handled & kDiffusion) != 0)
        for (auto& chain : diffusers)
            for (DiffusionDsp& section : chain)
                section.coefficient = diffusion;
    if ((handled & kLengths) != 0)
        UpdateLengths();
    if ((handled & kDecay) != 0)
        UpdateDecay();
    if ((handled & kInterpolation) != 0)
        for (Line& line : lines)
            line.delay.interpolation = InterpolationType();
    if ((handled & kModulation) != 0)
        UpdateModulation();
    if ((handled & kOutputGains) != 0)
        UpdateOutputGains();
    if ((handled & kInputGains) != 0)
        UpdateInputGains();
    if ((handled & (kQuality | kDiffusion | kLengths | kInterpolation)) != 0 && clearOnChange)
        Reset();
}

void LumenverbDsp::Process(float* const* channels, std::size_t n) noexcept
{
    if (!prepared)
        return;
    ApplyPending();
    for (std::size_t offset = 0; offset < n;)
    {
        // A chunk ends where the current modulation step ends, whatever the host's block size. A
        // block that begins 10 samples into a step first takes the kChunk - 10 samples left.
        const std::size_t m = std::min(kChunk - stepPosition, n - offset);
        ProcessChunk(channels, offset, m);
        offset += m;
    }
}

// The caller's channels are only read up to the dry and wet stage, and work keeps the conditioned
// input for the injection at the end. The stages therefore cannot be reordered freely.
void LumenverbDsp::ProcessChunk(float* const* channels, std::size_t offset, std::size_t m) noexcept
{
    const std::size_t N = GetLineCount();
    const std::size_t C = numChannels;
    alignas(16) float work[kMaxChannels][kChunk];
    alignas(16) float lineOut[kMaxLines][kChunk];
    alignas(16) float ramp[kChunk];
    float* linePointers[kMaxLines];

    // 1. Input gain.
    if (inputGain.IsResting())
        for (std::size_t ch = 0; ch < C; ++ch)
            VecScale(m, channels[ch] + offset, work[ch], inputGain.current);
    else
    {
        inputGain.Render(ramp, m);
        for (std::size_t ch = 0; ch < C; ++ch)
            VecMul(m, channels[ch] + offset, ramp, work[ch]);
    }

    // 2. Pre-delay, clamped to its line.
    const auto wanted = static_cast<std::uint64_t>(std::max(0.0f, sampleRate * preDelay));
    const auto delay = static_cast<double>(std::min(wanted, preDelayLines[0].GetMaxDelay()));
    for (std::size_t ch = 0; ch < C; ++ch)
    {
        preDelayLines[ch].Write(work[ch], m);
        preDelayLines[ch].Read(work[ch], m, delay, delay);
        preDelayLines[ch].Advance(m);
    }

    // 3. Diffusion.
    if (diffusionOn)
    {
        const std::size_t chains = std::min<std::size_t>(C, 4);
        for (std::size_t i = 0; i < chains; ++i)
        {
            std::size_t channel = i;
            if (i >= 2)
            {
                // The third and fourth chains serve the rear pair. With 6 channels the chains take
                // channels 0, 1, 4 and 5, and channels 2 and 3 pass undiffused.
                const std::size_t rear = C == 5 ? 3 : ((C == 6 || C == 8) ? 4 : (C == 12 ? 5 : 2));
                channel = rear + (i - 2);
            }
            for (DiffusionDsp& section : diffusers[i])
                section.Process(work[channel], m);
        }
    }

    // 4. Line reads: the modulation moves each line's length linearly over steps of kChunk samples.
    const auto maxLength = static_cast<double>(lines[0].delay.GetMaxDelay() - 4);
    // A chunk is read in full before its feedback is written, so a line must be longer than a
    // chunk.
    const auto minLength = static_cast<double>(kChunk + 4);
    for (std::size_t k = 0; k < N; ++k)
    {
        Line& line = lines[k];
        // The LFO is sampled once per step, and the stored start and delta hold for all chunks of
        // that step.
        if (stepPosition == 0)
        {
            line.lfo.phase += line.lfo.increment * static_cast<std::uint32_t>(kChunk);
            const double value = line.lfo.Value();
            // Distance from the present length to the modulated one, limited to one sample of
            // movement per sample of time.
            const double delta = std::clamp(value * line.modAmplitude - line.currentLength + line.baseLength,
                                            -static_cast<double>(kChunk), static_cast<double>(kChunk));
            line.stepStartLength = std::clamp(line.currentLength, minLength, maxLength);
            line.stepDelta = std::clamp(line.stepStartLength + delta, minLength, maxLength) - line.stepStartLength;
        }
        // Takes up the straight line where the previous chunk left it, so splitting a step does
        // not alter the path.
        const double from = line.stepStartLength + line.stepDelta * static_cast<double>(stepPosition) / kChunk;
        const double to = line.stepStartLength + line.stepDelta * static_cast<double>(stepPosition + m) / kChunk;
        line.delay.Read(lineOut[k], m, from, to);
        line.currentLength = to;
        if (line.gain.IsResting())
            VecScaleInPlace(m, lineOut[k], line.gain.current);
        else
        {
            line.gain.Render(ramp, m);
            VecMulInPlace(m, ramp, lineOut[k]);
        }
        linePointers[k] = lineOut[k];
    }

    // 5. Mixing matrix.
    VecHadamard(linePointers, m, static_cast<unsigned>(builtQuality), false);

    // 6, 7. Dry and wet.
    const float amount = std::clamp(mix, 0.0f, 1.0f);
    // Mode 0 blends linearly; otherwise the square roots keep the summed power constant, with
    // 0.707 on each side at a mix of 0.5.
    const float wet = mixMode == 0 ? amount : std::sqrt(amount);
    const float dry = mixMode == 0 ? 1.0f - amount : std::sqrt(1.0f - amount);
    const bool rolled = rolloff < 19999.0f;
    alignas(16) float accumulator[kChunk];
    for (std::size_t ch = 0; ch < C; ++ch)
    {
        float* out = channels[ch] + offset;
        VecScaleInPlace(m, out, dry);
        float* target = out;
        // The wet signal is gathered apart so that the low-pass leaves the dry signal alone.
        if (rolled)
        {
            VecZero(m, accumulator);
            target = accumulator;
        }
        for (std::size_t k = 0; k < N; ++k)
        {
            const float g = lines[k].outGain[ch] * wet;
            if (g != 0.0f)
                VecAddScaled(target, lineOut[k], m, g);
        }
        if (rolled)
        {
            rolloffFilters[ch].ProcessLowPass(accumulator, accumulator, m);
            VecAddInPlace(m, accumulator, out);
        }
    }

    // 8. Feedback filtering.
    decayFilters.Process(linePointers, m);
    dcFilters.Process(linePointers, m);

    // 9. Injection and write-back.
    for (std::size_t k = 0; k < N; ++k)
    {
        Line& line = lines[k];
        for (std::size_t ch = 0; ch < C; ++ch)
        {
            const float g = line.inGain[ch];
            // UpdateInputGains sets gains of 1 or 0, so this plain addition is the usual path.
            if (g == 1.0f)
                VecAddInPlace(m, work[ch], lineOut[k]);
            else if (g != 0.0f)
                VecAddScaled(lineOut[k], work[ch], m, g);
        }
        line.delay.Write(lineOut[k], m);
        line.delay.Advance(m);
    }
    // Reaching kChunk wraps to 0, which starts a new modulation step in the next chunk.
    stepPosition = (stepPosition + m) % kChunk;
}
} // namespace vyr
