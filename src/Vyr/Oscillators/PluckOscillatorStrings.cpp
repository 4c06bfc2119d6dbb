// The Pluck voice's signal path: the synthetic excitation, the excitation filters, the string loops and their
// coupling. Single precision except where a step needs double; built without fast-math, so a render repeats
// to the last bit.

#include "Vyr/Oscillators/PluckOscillator.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace vyr
{
namespace
{
constexpr double kPluckTwoPi = 6.283185307179586;
/** 1 / ln 3: the coupling of "Serial" grows with the loop's loss per period. */
constexpr float kPluckInverseLogThree = 0.91023922f;
// Scales the 64-bit stretch generator to 0 .. 1, so that its state can be compared with a
// probability.
constexpr float kPluckTwoToMinus64 = 5.421010862e-20f;
/** Loop lengths glide over this many samples on a pitch change. */
constexpr int kPluckPitchGlide = 320;
/** The shortest loop the fixed delays allow: one sample of line (read before the write) and the fractional
    all-pass's 0.5. */
constexpr float kPluckShortestLoop = 1.5f;

enum PluckDecayKind : std::int32_t
{
    // Runs through the loop's lossFilter, as kPluckShelf does; the two differ in the coefficients
    // RenderStrings designs.
    kPluckLowPass = 0,
    kPluckAverage = 1,
    // Weighs the present input and the two before it symmetrically, which delays the loop by one
    // sample; SetDelayLengths takes that sample off the line.
    kPluckThreeTap = 2,
    kPluckShelf = 3
};
enum PluckCouplingKind : std::int32_t
{
    // The codes start at 4 and are the values held in ints[kCouplingMode], so renumbering them
    // means changing the clamps to 4 .. 7 and the default of 5 as well.
    kPluckSerial = 4,
    kPluckBridge = 5,
    kPluckBeating = 6,
    kPluckInharmonic = 7
};

/** The phase delay, in samples, of the loop's DC blocker (x minus its one-pole low-pass with pole c) at w
    radians per sample: negative, a lead (about 1.6 samples at 220 Hz and 48 kHz). */
float DcBlockerDelay(double c, double w) noexcept
{
    // Written as negated comparisons so that a NaN also takes the early return; a zero w would
    // divide by zero below.
    if (!(w > 0.0) || !(w < 3.14159))
        return 0.0f;
    // One sample of delay at w, e^(-jw); the next line evaluates the blocker's transfer function
    // there.
    const std::complex<double> z(std::cos(w), -std::sin(w));
    const std::complex<double> h = 1.0 - (1.0 - c) / (1.0 - c * z);
    return static_cast<float>(-std::arg(h) / w);
}

// A clamp that also turns a NaN into the low bound, so a bad parameter value can't get into the
// recursive filters and stay there.
float PluckHeld(float value, float low, float high) noexcept
{
    if (!(value >= low))
        return low;
    return value <= high ? value : high;
}
} // namespace

void PluckStringLoop::Reset(float dcPole) noexcept
{
    lossFilter.ResetState();
    averageMemory = 0.0f;
    threeTapMemory = {};
    fractionalAllpass.ResetState();
    dispersionAllpass.ResetState();
    dcCoefficient = dcPole;
}

float* PluckLineMemory::Take(std::size_t floats)
{
    // The pool's answer is handed on as it is, null included; Prepare is where a refusal is
    // handled.
    if (voicePool != nullptr)
        return voicePool->AllocateArray<float>(floats);
    try
    {
        // Refilling may move the block, which invalidates pointers from an earlier Take; Prepare
        // nulls its own before it calls.
        heap.assign(floats, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    return heap.data();
}

// ---- State ------------------------------------------------------------------------------------------------

PluckOscillatorState::PluckOscillatorState(Element* owner) noexcept : OscillatorState(owner)
{
    // The values are positional and must follow FloatField: Decay 60 s, Release 1 s, Brightness
    // 0.9 and so on, to PickPosition 0.13 and PickDepth 0.5. A field inserted in the enum needs
    // its value at the same place here.
    floats = {60.0f, 1.0f, 0.9f, 20000.0f, 0.1f, 0.0f, 20000.0f, 0.5f, 1.0f, 0.1f, 0.0f, 20.0f,
              0.0f,  1.0f, 1.0f, 0.0f,     1.0f, 0.0f, 0.0f,     1.0f, 0.0f, 0.13f, 0.5f};
    // One string, low-pass loss, no coarse tuning, "Bridge" coupling (5).
    ints = {1, 0, 0, 5};
    bools = {false, false, true};
}

// Copies by an explicit list: a new field that a clone must inherit has to be added here. The
// cursor stays null, so two states never destroy the same one, and the loop buffers stay null
// until the copy's own Prepare.
PluckOscillatorState::PluckOscillatorState(const PluckOscillatorState& other) noexcept
    : OscillatorState(other), floats(other.floats), ints(other.ints), bools(other.bools),
      excitationCount(other.excitationCount), period(other.period), released(other.released),
      pickDelay(other.pickDelay), samplePosition(other.samplePosition), sampleIncrement(other.sampleIncrement)
{
}

PluckOscillatorState::~PluckOscillatorState()
{
    DestroyCursor();
}

void PluckOscillatorState::DestroyCursor() noexcept
{
    MemoryPool::Destroy(cursor);
    // Cleared because the destructor comes through here again after an explicit call.
    cursor = nullptr;
}

// The copy is pointed at the pool but takes no lines yet; it renders silence until Prepare
// succeeds. A null from CloneIn is passed on to the caller.
ElementState* PluckOscillatorState::Clone(MemoryPool& pool) const
{
    PluckOscillatorState* copy = CloneIn(*this, pool);
    if (copy != nullptr)
        copy->memory.UseVoicePool(pool);
    return copy;
}

void PluckOscillatorState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    OscillatorState::Prepare(maxBlockSize, sampleRate);
    // Everything is cleared before the early returns, so a bad rate or a refused allocation leaves
    // lineFrames at 0, which RenderStrings answers with silence, and no pointer into the old block
    // survives.
    lineFrames = 0;
    pickFrames = 0;
    strings[0].buffer = strings[1].buffer = nullptr;
    pickHistory = {};
    if (!(sampleRate > 0.0f))
        return;
    const std::uint32_t line = PluckOscillator::LineFrames(sampleRate);
    const std::uint32_t pick = PluckOscillator::PickFrames(sampleRate);
    // One block holds both delay lines and then both pick histories. With lines of 4096 and
    // histories of 2048 frames it is 12288 floats, and the parts start at 0, 4096, 8192 and 10240.
    float* lines = memory.Take(2 * static_cast<std::size_t>(line) + 2 * static_cast<std::size_t>(pick));
    if (lines == nullptr)
        return;
    lineFrames = line;
    pickFrames = pick;
    strings[0].buffer = lines;
    strings[1].buffer = lines + line;
    pickHistory[0] = lines + 2 * static_cast<std::size_t>(line);
    pickHistory[1] = pickHistory[0] + pick;
}

// Starts the note from cleared memory. The period must already be set, because the pick position,
// the filter corners, the write position and the loop lengths are all derived from it.
void PluckOscillatorState::OnFirstRender(RenderContext& context)
{
    auto* owner = static_cast<PluckOscillator*>(GetOwner());
    const float fs = owner->GetSampleRate();
    released = false;
    RandomSource& seeds = owner->GetSeedSource();
    // Two seeds are drawn per start, noise first, whether or not noise and stretch are on.
    // Changing the order or the number of draws changes what a repeated render produces.
    noise.SetSeed(seeds.NextSeed());
    randomState = seeds.NextSeed();

    // Without a voice (a render outside the keygroup) the excitation stays flat.
    const VoiceContext* voice = context.GetCurrentVoice();
    const double velocityGain =
        voice != nullptr
            ? PluckOscillator::VelocityGain(static_cast<float>(voice->GetStartEvent().data2), floats[kDynamicRange])
            : 1.0;

    // The half added before the floor rounds to the nearest sample: position 0.13 on a period of
    // 200 gives 26.5, hence a delay of 26.
    const float pickPoint = PluckHeld(floats[kPickPosition], 0.02f, 0.5f) * period + 0.5f;
    pickDelay = static_cast<std::int32_t>(std::floor(pickPoint));
    // Beyond pickFrames - 1 the masked read would wrap round to a more recent sample.
    if (pickFrames > 0)
        pickDelay = std::clamp<std::int32_t>(pickDelay, 0, static_cast<std::int32_t>(pickFrames) - 1);

    // The fundamental in cycles per sample, kept just under Nyquist (0.5) for the shelf design.
    float f1 = period > 0.0f ? 1.0f / period : 0.5f;
    f1 = std::min(f1, 0.499f);
    const FirstOrderSection shelf = FirstOrderSection::DesignShelf(f1, 1.0, velocityGain);
    // A one-pole corner at a quarter of the fundamental: a period of 200 samples gives
    // exp(-0.00785), about 0.9922.
    const float highPass = std::exp(-static_cast<float>(kPluckTwoPi) * 0.25f / period);
    const auto lowPass = static_cast<float>(
        OnePoleFilter::CoefficientFromFrequency(static_cast<double>(PluckHeld(floats[kExcitationCutoff], 20.0f, 20000.0f) / fs)));
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        velocityShelf[ch].CopyCoefficients(shelf);
        velocityShelf[ch].ResetState();
        excitationHighPass[ch] = {highPass, 0.0f};
        excitationLowPass[ch] = {lowPass, 0.0f};
        pickIndex[ch] = 0;
        if (pickHistory[ch] != nullptr)
            std::memset(pickHistory[ch], 0, pickFrames * sizeof(float));
    }
    excitationCount = 0;
    // Any start inside the ring would do, since reads are relative to it and the lines are zeroed
    // below; the mask keeps it in range.
    writePosition = lineFrames > 0 ? static_cast<std::uint32_t>(period) & (lineFrames - 1) : 0;
    // The 10 Hz corner has to match the one in SetDelayLengths, which corrects the tuning for this
    // very filter.
    const auto dcPole = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(10.0 / static_cast<double>(fs)));
    for (PluckStringLoop& loop : strings)
    {
        loop.Reset(dcPole);
        // Reset leaves this one alone, so a new note has to clear it here.
        loop.dcState = 0.0f;
        if (loop.buffer != nullptr)
            std::memset(loop.buffer, 0, lineFrames * sizeof(float));
    }
    bridgeHistory = {};
    // Immediate, as a new note has no earlier pitch to glide from.
    SetDelayLengths(true);
    decayTime.SetTarget(0, PluckHeld(floats[kDecay], 0.1f, 1000.0f));
}

void PluckOscillatorState::OnStop(RenderContext& context, const Event& event)
{
    OscillatorState::OnStop(context, event);
    // Set before the retarget, which picks Release or Decay by this flag.
    released = true;
    RetargetDecay();
}

void PluckOscillatorState::RetargetDecay() noexcept
{
    const Element* owner = GetOwner();
    // 4800 samples at 48 kHz. Without an owner there is no rate, and the decay jumps to its
    // target.
    const int length = owner != nullptr ? static_cast<int>(0.1f * owner->GetSampleRate()) : 0;
    const float target = released ? PluckHeld(floats[kRelease], 0.1f, 100.0f) : PluckHeld(floats[kDecay], 0.1f, 1000.0f);
    decayTime.SetTarget(length, target);
}

// ---- Delay lengths ----------------------------------------------------------------------------------------

void PluckOscillatorState::SetDelayLengths(bool immediate) noexcept
{
    const int length = immediate ? 0 : kPluckPitchGlide;
    const double cents = 100.0 * std::clamp(ints[kStringCoarseTune], 0, 24) + PluckHeld(floats[kDetune], 0.0f, 20.0f);
    const double c = std::exp2(-cents / 1200.0);
    // The second string's period is period * c, so it sounds higher by the tuning: 12 semitones
    // without detune give c = 0.5 and turn 200 samples into 100, while the default detune of 1
    // cent gives about 199.88.
    const float periods[2] = {period, static_cast<float>(static_cast<double>(period) - (1.0 - c) * period)};
    // Must equal the coefficient RenderStrings gives the dispersion all-pass, or the delay taken
    // off here would not be the one in the loop.
    const float a = -PluckHeld(floats[kInharmonicity], 0.0f, 0.9999f);
    const std::int32_t type = ints[kDecayType];
    // The longest read distance the line holds (the interpolation reads one sample further).
    const float longest = lineFrames > 2 ? static_cast<float>(lineFrames) - 2.5f : kPluckShortestLoop;
    const Element* owner = GetOwner();
    const double fs = owner != nullptr ? static_cast<double>(owner->GetSampleRate()) : 0.0;
    const double dcPole = fs > 0.0 ? OnePoleFilter::CoefficientFromFrequency(10.0 / fs) : 0.0;
    // Both loops are set whatever the string count, so the second has its length even while one
    // string plays.
    for (std::size_t k = 0; k < 2; ++k)
    {
        const float w = static_cast<float>(kPluckTwoPi) / periods[k];
        float h = FirstOrderAllpass::PhaseDelay(a, w);
        if (type == kPluckAverage)
            h += 1.5f;
        else if (type == kPluckThreeTap)
            h += 1.0f;
        // The DC blocker in the loop leads the fundamental by a sample or two: left alone it would tune the
        // string a dozen cents sharp at 220 Hz.
        h += DcBlockerDelay(dcPole, static_cast<double>(w));
        float x = periods[k] - h;
        // Shorter loops would take the fractional all-pass's delay below 0.5, where its coefficient leaves the
        // unit circle and the loop grows without bound: such notes play the shortest loop instead.
        if (!(x >= kPluckShortestLoop))
            x = kPluckShortestLoop;
        x = std::min(x, longest);
        // Amounts to trunc(x - 0.5), which leaves d in [0.5, 1.5): x = 197.3 gives m = 196 and d =
        // 1.3, x = 197.6 gives m = 197 and d = 0.6. The shortest loop, 1.5, gives m = 1 and d =
        // 0.5.
        const auto m = static_cast<float>(std::trunc(static_cast<double>(x) - 1.0 + 0.5));
        const float d = x - m;
        // Both ramps get the same length, so their sum, the loop's length, moves in a straight
        // line from the old pitch to the new one.
        strings[k].integerDelay.SetTarget(length, m);
        strings[k].fractionalDelay.SetTarget(length, d);
    }
}

// ---- Excitation -------------------------------------------------------------------------------------------

float PluckOscillatorState::NextExcitationSample() noexcept
{
    const float fs = GetOwner()->GetSampleRate();
    // The longest pulse is 10 ms or one period, whichever is less.
    const float longest = std::min(static_cast<float>(0.01 * static_cast<double>(fs)), period);
    // Brightness moves the length geometrically from the longest down to 0.1 ms. At 48 kHz with a
    // period of 200 the ends are 200 and 4.8 samples, and 0.5 gives about 31.
    const float pulseLength =
        longest * std::pow(0.0001f * fs / longest, PluckHeld(floats[kExcitationBrightness], 0.0f, 1.0f));
    float result = 0.0f;
    const std::uint32_t k = excitationCount;
    if (pulseLength > static_cast<float>(k))
    {
        // The angle runs once round the circle over the pulse, so it starts at zero, peaks halfway
        // and returns towards zero without a step.
        const auto angle = static_cast<float>(kPluckTwoPi * static_cast<double>(k) / static_cast<double>(pulseLength));
        result = (0.5f - 0.5f * std::cos(angle)) * floats[kSynthVolume];
        excitationCount = k + 1;
    }
    const float noiseVolume = floats[kNoiseVolume];
    // The noise stops once the count reaches the whole period, unless kSustained keeps it going.
    if (noiseVolume > 0.0f && (bools[kSustained] || static_cast<float>(excitationCount) < std::trunc(period)))
    {
        ++excitationCount;
        // Only the sign is random: the noise takes just two values, plus and minus the volume.
        result += noise.NextInt() >= (1 << 30) ? noiseVolume : -noiseVolume;
    }
    return result;
}

// ---- Render -----------------------------------------------------------------------------------------------

struct PluckOscillatorState::ChunkCoefficients
{
    // Gain of one pass round the loop, applied after every loss filter type.
    float loopGain = 1.0f;
    // How much of the first string's return is fed to the second in "Serial".
    float kappa = 0.0f;
    double weightOuter = 0.0;
    double weightCentre = 1.0;
    float rotationCos = 1.0f;
    float rotationSin = 0.0f;
    float dispersion = 0.0f;
};

// Designs the chunk's coefficients from the present parameter values, then puts the excitation
// through the burst, low-pass, high-pass, pick comb and velocity shelf in place, and lets
// RenderLoops replace it with the strings' output.
void PluckOscillatorState::RenderStrings(float* const* channels, std::uint32_t n, std::uint32_t excitationChannels,
                                         std::uint32_t outputChannels, std::uint32_t offset) noexcept
{
    const float fs = GetOwner()->GetSampleRate();
    // A request for no channels still uses channel 0, so that channel must hold valid samples on
    // entry: the burst is added to them.
    excitationChannels = std::clamp<std::uint32_t>(excitationChannels, 1, 2);
    if (lineFrames == 0 || !(fs > 0.0f))
    {
        for (std::uint32_t c = 0; c < outputChannels; ++c)
            std::fill_n(channels[c] + offset, n, 0.0f);
        return;
    }

    // Coefficients for the chunk.
    ChunkCoefficients k;
    const float seconds = period / fs;
    // Read before the ramp moves on, so the whole chunk uses the decay time at its start.
    const float t60 = decayTime.GetValue();
    decayTime.Advance(static_cast<int>(n));
    // High-frequency loss per pass in dB: a part that scales with time, up to 6000 dB per second,
    // and a fixed part for the bridge. Brightness 0.9 and bridge loss 0.1 with 200 samples at 48
    // kHz give 2.5 + 0.1 = 2.6 dB, a highGain of about 0.741.
    const float loss = (6000.0f - 6000.0f * PluckHeld(floats[kBrightness], 0.0f, 1.0f)) * seconds +
                       PluckHeld(floats[kHFBridgeLoss], 0.0f, 1.0f);
    // Gives 60 dB of decay in t60 seconds at any pitch: a period of 1/240 s and a t60 of 1 s give
    // 10^(-0.0125), about 0.9716 per pass.
    k.loopGain = std::pow(10.0f, -3.0f * seconds / PluckHeld(t60, 0.1f, 1000.0f));
    const float highGain = std::pow(10.0f, -0.05f * loss);
    const float lambda = std::log(k.loopGain);
    const float fh = std::min(PluckHeld(floats[kDecayFreqHigh], 20.0f, 20000.0f) / fs, 0.499f);
    const std::int32_t type = std::clamp(ints[kDecayType], 0, 3);
    // Stays at its defaults for the average and three-tap types, which RenderLoops computes
    // without lossFilter.
    FirstOrderSection lossCoefficients;
    if (type == kPluckShelf)
        lossCoefficients = FirstOrderSection::DesignShelf(fh, 1.0, highGain);
    else if (type == kPluckLowPass)
    {
        const auto p = static_cast<float>(OnePoleFilter::CoefficientForAttenuation(-loss, fh));
        lossCoefficients.b0 = 1.0f - p;
        lossCoefficients.a1 = -p;
    }
    k.dispersion = -PluckHeld(floats[kInharmonicity], 0.0f, 0.9999f);
    // Hides the member of the same name, hence the this-> below.
    const std::int32_t strings = std::clamp(ints[kNumStrings], 1, 2);
    for (std::int32_t s = 0; s < strings; ++s)
    {
        // Only coefficients are replaced; the filter memories carry on across chunks, or each
        // boundary would click.
        this->strings[static_cast<std::size_t>(s)].lossFilter.CopyCoefficients(lossCoefficients);
        this->strings[static_cast<std::size_t>(s)].dispersionAllpass.SetCoefficient(k.dispersion);
    }
    k.kappa = -lambda * kPluckInverseLogThree;
    // The two outer taps and the centre sum to 1 at DC and to highGain at Nyquist. For 0.741 they
    // are 0.06475, 0.8705 and 0.06475.
    k.weightOuter = (1.0 - static_cast<double>(highGain)) * 0.25;
    k.weightCentre = (1.0 + static_cast<double>(highGain)) * 0.5;
    const float coupling = PluckHeld(floats[kCoupling], 0.0f, 1.0f);
    const std::int32_t mode = std::clamp(ints[kCouplingMode], 4, 7);
    // The rotation mixes the strings once per pass. "Beating" scales the angle by the period in
    // seconds, so the exchange runs at `coupling` turns per second at any pitch; "Inharmonic"
    // takes a fixed part of a turn per pass, so its rate follows the pitch.
    if (strings == 2 && (mode == kPluckBeating || mode == kPluckInharmonic))
    {
        const auto theta = static_cast<float>(
            mode == kPluckBeating ? kPluckTwoPi * coupling * static_cast<double>(period) / static_cast<double>(fs)
                             : kPluckTwoPi * coupling);
        k.rotationCos = std::cos(theta);
        k.rotationSin = std::sin(theta);
    }

    // The synthetic burst, shaped, onto the excitation channels. Once the pulse is over and no noise runs,
    // nothing is added.
    const float noiseVolume = floats[kNoiseVolume];
    // This and pulseLength repeat the tests in NextExcitationSample to skip the burst for a whole
    // chunk; the two places must stay in step. The burst can still end in mid-chunk, as the
    // per-sample tests decide.
    const bool noiseRuns =
        noiseVolume > 0.0f && (bools[kSustained] || static_cast<float>(excitationCount) < std::trunc(period));
    const float longest = std::min(static_cast<float>(0.01 * static_cast<double>(fs)), period);
    const float pulseLength =
        longest * std::pow(0.0001f * fs / longest, PluckHeld(floats[kExcitationBrightness], 0.0f, 1.0f));
    if (noiseRuns || pulseLength > static_cast<float>(excitationCount))
    {
        const float shape = PluckHeld(floats[kShape], -1.0f, 1.0f);
        // An exponent from 1/16 to 16: shape 0.5 gives 4, which turns 0.5 into 0.0625. The sign is
        // put back afterwards, since pow of a negative base with a fractional exponent is NaN.
        const auto gamma = static_cast<float>(std::exp2(4.0 * static_cast<double>(shape)));
        for (std::uint32_t i = 0; i < n; ++i)
        {
            float e = NextExcitationSample();
            if (shape != 0.0f)
                e = e > 0.0f ? std::pow(std::abs(e), gamma) : -std::pow(std::abs(e), gamma);
            for (std::uint32_t ch = 0; ch < excitationChannels; ++ch)
                channels[ch][offset + i] += e;
        }
    }

    // Excitation filters.
    const auto lowPass = static_cast<float>(OnePoleFilter::CoefficientFromFrequency(
        static_cast<double>(PluckHeld(floats[kExcitationCutoff], 20.0f, 20000.0f) / fs)));
    // Worked out again each chunk, because the period can change under a sounding note.
    const float highPass = std::exp(-static_cast<float>(kPluckTwoPi) * 0.25f / period);
    const float pickDepth = PluckHeld(floats[kPickDepth], 0.0f, 1.0f);
    // With no pick memory this wraps to all ones, but pickHistory is null then and the mask goes
    // unused.
    const std::uint32_t pickMask = pickFrames - 1;
    for (std::uint32_t ch = 0; ch < excitationChannels; ++ch)
    {
        float* x = channels[ch] + offset;
        excitationLowPass[ch].c = lowPass;
        excitationLowPass[ch].ProcessLowPass(x, x, n);
        excitationHighPass[ch].c = highPass;
        excitationHighPass[ch].ProcessHighPass(x, x, n);
        if (bools[kPickFilterEnabled] && pickHistory[ch] != nullptr)
        {
            float* history = pickHistory[ch];
            std::uint32_t j = pickIndex[ch];
            const auto delay = static_cast<std::uint32_t>(pickDelay);
            for (std::uint32_t i = 0; i < n; ++i)
            {
                const float input = x[i];
                // Subtracts the input as it was pickDelay samples ago. The unsigned difference may
                // wrap; the power-of-two mask corrects it: j = 5 and delay 26 in 1024 frames read
                // index 1003.
                x[i] = input - pickDepth * history[(j - delay) & pickMask];
                // Stores the unfiltered input, which keeps the comb feed-forward and free of
                // ringing.
                history[j] = input;
                j = (j + 1) & pickMask;
            }
            pickIndex[ch] = j;
        }
        velocityShelf[ch].Process(x, n);
    }

    RenderLoops(channels, n, excitationChannels, outputChannels, offset, k);
}

// For each sample both strings are read and filtered first, then coupled with the excitation, and
// only then written at w. The second string must not see the first one's new sample before the
// coupling.
void PluckOscillatorState::RenderLoops(float* const* channels, std::uint32_t n, std::uint32_t excitationChannels,
                                       std::uint32_t outputChannels, std::uint32_t offset,
                                       const ChunkCoefficients& k) noexcept
{
    const std::uint32_t lineLength = lineFrames;
    const std::uint32_t mask = lineLength - 1;
    const std::int32_t count = std::clamp(ints[kNumStrings], 1, 2);
    const std::int32_t type = std::clamp(ints[kDecayType], 0, 3);
    const std::int32_t mode = std::clamp(ints[kCouplingMode], 4, 7);
    const float ratio = PluckHeld(floats[kHarmonicRatio], 1.0f, 4.0f);
    // Near a ratio of 1 the second tap would fall on or beside the main one, so it is left out.
    const bool secondTap = ratio >= 1.01f;
    const float damp = PluckHeld(floats[kHarmonicDamp], 0.0f, 1.0f);
    const bool stretch = bools[kStretch];
    const float stretchProbability = floats[kStretchProb];
    const float coupling = PluckHeld(floats[kCoupling], 0.0f, 1.0f);
    float* out0 = channels[0] + offset;
    float* out1 = outputChannels == 2 ? channels[1] + offset : nullptr;
    // Excitation and output share the same buffers, so each sample must be read before its output
    // is stored.
    const float* excitation1 = excitationChannels >= 2 ? channels[1] + offset : nullptr;
    std::uint32_t w = writePosition;

    for (std::uint32_t i = 0; i < n; ++i)
    {
        float out[2] = {0.0f, 0.0f};
        for (std::int32_t s = 0; s < count; ++s)
        {
            PluckStringLoop& loop = strings[static_cast<std::size_t>(s)];
            const float t = loop.integerDelay.GetValue();
            float mf = std::floor(t);
            if (t < 0.0f)
                mf += 1.0f;
            // Non-zero only during a glide, as the ramp's targets are whole numbers.
            const float phi = t - mf;
            const float d = loop.fractionalDelay.GetValue();
            loop.integerDelay.Advance(1);
            loop.fractionalDelay.Advance(1);
            // At least 1: the cell at w is not yet written in this step and still holds the oldest
            // sample.
            const auto m = static_cast<std::uint32_t>(std::max(mf, 1.0f));
            const float* line = loop.buffer;
            // The line length is added first so that the index can't go below zero: w = 3 and m =
            // 197 in 4096 frames read 3902.
            const float a = line[(w + lineLength - m) & mask];
            const float b = line[(w + lineLength - m - 1) & mask];
            float y = a + (b - a) * phi;
            if (secondTap)
            {
                const auto quotient = static_cast<float>(m) / ratio;
                const auto q = std::max<std::uint32_t>(
                    static_cast<std::uint32_t>(std::floor(static_cast<double>(quotient) + 0.5)), 1);
                // Dividing by damp + 1 keeps the blend a weighted mean, so the extra tap can't
                // raise the loop's gain. With ratio 2 and m = 197 the tap lies 99 samples back.
                y = (y + damp * line[(w + lineLength - q) & mask]) / (damp + 1.0f);
            }
            float z;
            if (type == kPluckAverage)
            {
                z = (loop.averageMemory + y) * 0.5f * k.loopGain;
                loop.averageMemory = y;
            }
            else if (type == kPluckThreeTap)
            {
                const double sum = k.weightOuter * static_cast<double>(y + loop.threeTapMemory[1]) +
                                   k.weightCentre * static_cast<double>(loop.threeTapMemory[0]);
                z = static_cast<float>(sum) * k.loopGain;
                // Shifted after the sum has used both values, and the older slot first, or the
                // previous input would be lost.
                loop.threeTapMemory[1] = loop.threeTapMemory[0];
                loop.threeTapMemory[0] = y;
            }
            else
            {
                FirstOrderSection& f = loop.lossFilter;
                // One state serves both the zero and the pole (transposed direct form II); f.s
                // must be updated from the output just computed.
                const float u = f.b0 * y + f.s;
                f.s = f.b1 * y - f.a1 * u;
                z = u * k.loopGain;
            }
            if (stretch)
            {
                // Advances once per string and sample while stretch is on; the unsigned overflow
                // is the modulus.
                randomState = randomState * 1664525u + 1013904223u;
                // A hit lets the sample round the loop without loss filter or loop gain, which
                // lengthens the decay. The filter memories above have moved on already, so the
                // next sample continues normally.
                if (static_cast<float>(randomState) * kPluckTwoToMinus64 < stretchProbability)
                    z = y;
            }
            FirstOrderAllpass& fractional = loop.fractionalAllpass;
            // Recomputed per sample because d glides. For d in [0.5, 1.5) the coefficient lies
            // between -0.2 and 1/3, well inside the unit circle.
            fractional.c = (1.0f - d) / (1.0f + d);
            const float z1 = fractional.c * z + fractional.s;
            fractional.s = z - fractional.c * z1;
            FirstOrderAllpass& dispersion = loop.dispersionAllpass;
            const float z2 = dispersion.c * z1 + dispersion.s;
            dispersion.s = z1 - dispersion.c * z2;
            out[s] = z2;
        }

        // Removes DC from what goes into the line; without it an offset in the excitation would
        // circulate with the string.
        const auto block = [](PluckStringLoop& loop, float x) noexcept
        {
            loop.dcState = loop.dcState + (x - loop.dcState) * (1.0f - loop.dcCoefficient);
            return x - loop.dcState;
        };
        if (count == 1)
        {
            const float x = block(strings[0], out[0] + out0[i]);
            strings[0].buffer[w] = x;
            out0[i] = x;
            if (out1 != nullptr)
                out1[i] = x;
        }
        else
        {
            const float e0 = out0[i];
            const float e1 = excitation1 != nullptr ? excitation1[i] : e0;
            float v = out[0];
            float u = out[1];
            if (mode == kPluckSerial)
            {
                // Must come before the excitation is added to v: the second string is driven by
                // what the first returns, not by the pluck itself.
                u = u + k.kappa * v;
                v = v + (e0 + e1) * 0.5f;
            }
            else if (mode == kPluckBridge)
            {
                const float bridge = (v + u) * 0.5f;
                // The weights sum to 1, so a steady bridge signal gives no difference and passes
                // undamped, while quick changes are subtracted from both strings. Coupling 1
                // weighs the three values 1/4, 1/2, 1/4; coupling 0 leaves just the previous one.
                const auto smooth = static_cast<float>(
                    static_cast<double>(coupling / 4.0f) * static_cast<double>(bridge + bridgeHistory[1]) +
                    static_cast<double>(1.0f - coupling / 2.0f) * static_cast<double>(bridgeHistory[0]));
                bridgeHistory[1] = bridgeHistory[0];
                bridgeHistory[0] = bridge;
                const float difference = bridge - smooth;
                v = v - difference + e0;
                u = u - difference + e1;
            }
            else
            {
                // Both results need the old v and u, hence the temporaries. A rotation keeps v² +
                // u² unchanged, so the coupling adds no energy to the loops. The excitation enters
                // as half sum and half difference.
                const float rotatedV = k.rotationCos * v + k.rotationSin * u + (e0 + e1) * 0.5f;
                const float rotatedU = k.rotationCos * u - k.rotationSin * v + (e0 - e1) * 0.5f;
                v = rotatedV;
                u = rotatedU;
            }
            v = block(strings[0], v);
            u = block(strings[1], u);
            strings[0].buffer[w] = v;
            strings[1].buffer[w] = u;
            if (mode == kPluckSerial)
            {
                // Coupling fades the first output from the first string to the second: v = 0.6, u
                // = 0.2 and 0.5 give 0.4 here and -0.2 on the other channel.
                out0[i] = v + coupling * (u - v);
                if (out1 != nullptr)
                    out1[i] = coupling * (u + v) - v;
            }
            else if (out1 == nullptr)
                out0[i] = (v + u) * 0.5f;
            else if (mode == kPluckBridge)
            {
                out0[i] = v;
                out1[i] = u;
            }
            else
            {
                // Undoes the half sum and half difference in which the excitation went in.
                out0[i] = v + u;
                out1[i] = v - u;
            }
        }
        w = w + 1 == lineLength ? 0 : w + 1;
    }
    writePosition = w;
}
} // namespace vyr
