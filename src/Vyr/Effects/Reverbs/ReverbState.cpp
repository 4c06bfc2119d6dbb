/*
 * Runs a reverb network of eight damped feedback combs summed into a wet pair, then four
 * all-passes in series, with an optional pre-delay and a gate envelope around it. Prepare comes
 * first: it takes one block of memory, carves it into the lines and derives the coefficients and
 * the delay's read position. UpdateTiming then turns the stored times into samples, and the block
 * methods rely on its results. The pre-delay delays either the wet pair or the network's input,
 * and in the second case also drives the gate. Comb and all-pass records keep their positions
 * between blocks, so consecutive calls continue one signal.
 */
#include "Vyr/Effects/Reverbs/ReverbState.h"

#include "Vyr/DSP/Vector/VectorSimd.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** Nominal lengths at 44,100 Hz over 44,100: left, right of combs 0 to 7, then of all-passes 0 to 3. Within
    a filter one side is 23 samples longer, which spreads the image. */
constexpr std::array<float, ReverbState::kBuffers> kReverbBufferCoefficients = {
    0.025306122f, 0.025827663f, 0.027460316f, 0.026938776f, 0.028956916f, 0.029478457f,
    0.03126984f,  0.030748298f, 0.0322449f,   0.03276644f,  0.034331065f, 0.033809524f,
    0.035306122f, 0.035827663f, 0.03718821f,  0.036666665f, 0.0126077095f, 0.013129251f,
    0.010521541f, 0.01f,        0.0077324263f, 0.008253968f, 0.0056235828f, 0.0051020407f};

/** The gate's attack: 0.1 ms, at least 32 samples. */
constexpr float kReverbAttackSeconds = 0.0001f;
/** The gate opens for a delayed sample above this. */
constexpr float kReverbGateTrigger = 0.1f;

// MemoryFloats counts with this test and Prepare attaches the lines with it, so the size of the
// block and the way it is divided agree.
bool UsesLines(ReverbType type) noexcept
{
    return type == ReverbType::Delayed || type == ReverbType::Gated;
}

// RunNetwork steps through the combs by this many, so it has to divide their number evenly;
// otherwise the last group would reach past the array.
constexpr std::size_t kReverbCombGroup = 4;
static_assert(ReverbState::kCombs % kReverbCombGroup == 0);

/** Four combs over n samples: StereoComb::Step for each, in comb order, sample after sample; their outputs
    added to the wet pair. Between two wraps of any of the eight lines the positions simply advance. */
void RunReverbCombGroup(StereoComb* group, const float* u, float* wetLeft, float* wetRight, std::uint32_t n) noexcept
{
    // The records are worked on in local copies. Writes through the float pointers might alias the
    // records' own float fields, which would force those to be read again after every store.
    constexpr std::size_t K = kReverbCombGroup;
    float* bl[K];
    float* br[K];
    float sl[K];
    float sr[K];
    float d1[K];
    float d2[K];
    float g[K];
    std::int32_t pl[K];
    std::int32_t pr[K];
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k)
    {
        bl[k] = group[k].bufferLeft;
        br[k] = group[k].bufferRight;
        sl[k] = group[k].storeLeft;
        sr[k] = group[k].storeRight;
        d1[k] = group[k].damp1;
        d2[k] = group[k].damp2;
        g[k] = group[k].feedback;
        pl[k] = group[k].positionLeft;
        pr[k] = group[k].positionRight;
    }
    for (std::uint32_t done = 0; done < n;)
    {
        // The longest stretch in which none of the eight lines wraps. Left and right lengths
        // differ, for example 1116 and 1139 samples at 44,100 Hz, so their wraps fall at different
        // times and both sides count. A position is below its length here, so the stretch has at
        // least one sample.
        auto run = static_cast<std::int32_t>(n - done);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < K; ++k)
            run = std::min({run, group[k].lengthLeft - pl[k], group[k].lengthRight - pr[k]});
        for (std::int32_t i = 0; i < run; ++i)
        {
            const float x = u[done + i];
            float left = wetLeft[done + i];
            float right = wetRight[done + i];
#pragma GCC unroll 4
            for (std::size_t k = 0; k < K; ++k)
            {
                // The old sample has to be read before its slot is overwritten below. It goes to
                // the wet sum undamped; the damping acts only on what is fed back, through a
                // one-pole low-pass whose memory is sl and sr.
                const float yl = bl[k][pl[k] + i];
                const float yr = br[k][pr[k] + i];
                sl[k] = yl * d2[k] + sl[k] * d1[k];
                sr[k] = yr * d2[k] + sr[k] * d1[k];
                bl[k][pl[k] + i] = sl[k] * g[k] + x;
                br[k][pr[k] + i] = sr[k] * g[k] + x;
                left += yl;
                right += yr;
            }
            wetLeft[done + i] = left;
            wetRight[done + i] = right;
        }
#pragma GCC unroll 4
        for (std::size_t k = 0; k < K; ++k)
        {
            // The stretch ends at the nearest wrap at the latest, so a position can reach its
            // length but not pass it, and setting it to 0 is exact.
            pl[k] += run;
            pr[k] += run;
            if (pl[k] >= group[k].lengthLeft)
                pl[k] = 0;
            if (pr[k] >= group[k].lengthRight)
                pr[k] = 0;
        }
        done += static_cast<std::uint32_t>(run);
    }
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k)
    {
        // Only what changed goes back to the records; the next block starts from these stores and
        // positions.
        group[k].storeLeft = sl[k];
        group[k].storeRight = sr[k];
        group[k].positionLeft = pl[k];
        group[k].positionRight = pr[k];
    }
}

/** One side of an all-pass over n samples, in place: StereoAllpass::Step's arithmetic, with no recursion
    within a stretch shorter than the line, four samples at a time. */
void RunReverbAllpassSide(float* __restrict line, std::int32_t length, std::int32_t& position, float g,
                          float* __restrict x, std::uint32_t n) noexcept
{
    // The position is kept in a local during the loop and stored once at the end. The line and the
    // signal must not overlap, as __restrict promises.
    std::int32_t p = position;
    for (std::uint32_t done = 0; done < n;)
    {
        // Stops at the end of the line, so a slot is visited once per stretch: what is written to
        // it is read again only after a wrap. That is why four neighbouring samples can be
        // computed together.
        const std::int32_t run = std::min(static_cast<std::int32_t>(n - done), length - p);
        float* __restrict b = line + p;
        float* __restrict v = x + done;
        const detail::Float4 gain = _mm_set1_ps(g);
        std::int32_t i = 0;
        for (; i + 4 <= run; i += 4)
        {
            // Both loads come before both stores, since each result needs the old line sample and
            // the old input.
            const detail::Float4 y = detail::Load4(b + i);
            const detail::Float4 in = detail::Load4(v + i);
            detail::Store4(b + i, gain * y + in);
            detail::Store4(v + i, y - in);
        }
        // The up to three samples left before the wrap or the end of the block, with the same
        // arithmetic.
        for (; i < run; ++i)
        {
            const float y = b[i];
            b[i] = g * y + v[i];
            v[i] = y - v[i];
        }
        p += run;
        if (p >= length)
            p = 0;
        done += static_cast<std::uint32_t>(run);
    }
    position = p;
}
} // namespace

// Needs the lines that Prepare binds. With lengths of 0 a stretch would hold no samples and the
// loops would not advance. u must stay apart from the wet buffers, which are cleared before u is
// read.
void ReverbState::RunNetwork(const float* u, float* wetLeft, float* wetRight, std::uint32_t n) noexcept
{
    // The comb groups add to the wet pair, so it has to start at zero.
    std::fill(wetLeft, wetLeft + n, 0.0f);
    std::fill(wetRight, wetRight + n, 0.0f);
    for (std::size_t k = 0; k < kCombs; k += kReverbCombGroup)
        RunReverbCombGroup(&combs[k], u, wetLeft, wetRight, n);
    // In series and in place: an all-pass takes the output of the one before it, and the sides do
    // not mix.
    for (StereoAllpass& allpass : allpasses)
    {
        RunReverbAllpassSide(allpass.bufferLeft, allpass.lengthLeft, allpass.positionLeft, allpass.feedback,
                             wetLeft, n);
        RunReverbAllpassSide(allpass.bufferRight, allpass.lengthRight, allpass.positionRight, allpass.feedback,
                             wetRight, n);
    }
}

ReverbState::ReverbState(Element* owner, ReverbType reverbType) noexcept
    : ProcessingElementState(owner), type(reverbType)
{
    for (StereoComb& comb : combs)
        comb.Init();
    for (StereoAllpass& allpass : allpasses)
        allpass.Init();
    inputFilter.Init(VyrFilterHelper::kMaxChannels);
    inputFilter.SetPosition(0.0f);
    // Derives the combs' coefficients from the members' default values; the decay of 2 gives a
    // feedback of about 0.825.
    SetHighDamp(highDamp);
    SetDecayTime(decayTime);
}

// lines, tapBack, tapFraction, memory and buffers are left out of the list and start at their
// defaults, so the copy shares no memory with its source. The gate's gain and counters are copied,
// so its envelope continues from where the source stands.
ReverbState::ReverbState(const ReverbState& other) noexcept
    : ProcessingElementState(other), type(other.type), mix(other.mix), highDamp(other.highDamp),
      preDelay(other.preDelay), gateTime(other.gateTime), decayTime(other.decayTime),
      preDelayLength(other.preDelayLength), gateLength(other.gateLength), gateGain(other.gateGain),
      gateTarget(other.gateTarget), gateStep(other.gateStep), attackLeft(other.attackLeft),
      releaseLeft(other.releaseLeft), holdLeft(other.holdLeft), combs(other.combs), allpasses(other.allpasses),
      inputFilter(other.inputFilter)
{
    // The records point into the source's memory until Prepare binds the copy's own.
    for (StereoComb& comb : combs)
        comb.SetBuffers(nullptr, nullptr, 0, 0);
    for (StereoAllpass& allpass : allpasses)
        allpass.SetBuffers(nullptr, nullptr, 0, 0);
}

ElementState* ReverbState::Clone(MemoryPool& pool) const
{
    // A null result from CloneIn is passed on to the caller.
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->buffers.UseVoicePool(pool);
    return clone;
}

// Truncates to whole samples: buffer 0 at 48,000 Hz comes to 1214.69 and gets 1214. The floor of 1
// keeps a line from being empty at very low rates.
std::int32_t ReverbState::BufferLength(std::size_t i, float sampleRate) noexcept
{
    const float samples = sampleRate * kReverbBufferCoefficients[i];
    return samples >= 1.0f ? static_cast<std::int32_t>(samples) : 1;
}

std::uint64_t ReverbState::LineLength(float sampleRate) noexcept
{
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(kLineSeconds) * sampleRate));
}

// Must add up exactly what Prepare hands out, buffer by buffer and then two pre-delay lines, or
// the cursor there would run past the block. The negated comparison also turns away a NaN rate.
std::size_t ReverbState::MemoryFloats(ReverbType reverbType, float sampleRate) noexcept
{
    if (!(sampleRate > 0.0f))
        return 0;
    std::size_t floats = 0;
    for (std::size_t i = 0; i < kBuffers; ++i)
        floats += static_cast<std::size_t>(BufferLength(i, sampleRate));
    if (UsesLines(reverbType))
        floats += 2 * static_cast<std::size_t>(LineLength(sampleRate));
    return floats;
}

// Rises with the square root of the decay: 0 gives 0.7, 2 about 0.825 and 10 gives 0.98. A
// negative decay would give NaN, so the caller limits it first.
float ReverbState::CombFeedback(float decay) noexcept
{
    return 0.7f + 0.28f * std::sqrt(0.1f * decay);
}

void ReverbState::SetDecayTime(float value) noexcept
{
    // Modulation may carry the value anywhere: the feedback stays that of the range, below 1.
    const float feedback = CombFeedback(HeldInRange(value, 0.0f, 10.0f));
    for (StereoComb& comb : combs)
        comb.SetFeedback(feedback);
    // The value is stored as it came, not limited; Prepare passes it through here again.
    decayTime = value;
}

void ReverbState::SetHighDamp(float value) noexcept
{
    // The range 0 to 1 maps to a damping of 0 to 0.4.
    const float damp = 0.4f * HeldInRange(value, 0.0f, 1.0f);
    for (StereoComb& comb : combs)
        comb.SetDamp(damp);
    highDamp = value;
}

void ReverbState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Old pointers are dropped before the early returns below, so a state that gets no memory
    // keeps none from an earlier call and HasMemory reports false.
    memory = nullptr;
    for (StereoComb& comb : combs)
        comb.SetBuffers(nullptr, nullptr, 0, 0);
    for (StereoAllpass& allpass : allpasses)
        allpass.SetBuffers(nullptr, nullptr, 0, 0);
    lines = {};
    if (GetOwner() == nullptr || GetOwner()->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::size_t floats = MemoryFloats(type, sampleRate);
    float* block = buffers.Take(floats);
    if (block == nullptr)
        return;
    memory = block;
    float* cursor = block;
    std::array<std::int32_t, kBuffers> lengths{};
    // From here on the name buffers means this local array of start addresses and hides the
    // member, whose Take is called above.
    std::array<float*, kBuffers> buffers{};
    for (std::size_t i = 0; i < kBuffers; ++i)
    {
        lengths[i] = BufferLength(i, sampleRate);
        buffers[i] = cursor;
        cursor += lengths[i];
    }
    for (std::size_t k = 0; k < kCombs; ++k)
        combs[k].SetBuffers(buffers[2 * k], buffers[2 * k + 1], lengths[2 * k], lengths[2 * k + 1]);
    for (std::size_t j = 0; j < kAllpasses; ++j)
    {
        // The all-pass buffers follow the 16 comb buffers, in left and right pairs: all-pass 0
        // uses 16 and 17, all-pass 3 uses 22 and 23.
        const std::size_t i = 2 * (kCombs + j);
        allpasses[j].SetBuffers(buffers[i], buffers[i + 1], lengths[i], lengths[i + 1]);
        allpasses[j].SetFeedback(kAllpassFeedback);
    }
    if (UsesLines(type))
    {
        const std::uint64_t lineLength = LineLength(sampleRate);
        for (SimpleDelayLine& line : lines)
        {
            line.Attach(cursor, lineLength);
            cursor += lineLength;
        }
    }
    inputFilter.SetSampleRate(sampleRate);
    SetHighDamp(highDamp);
    SetDecayTime(decayTime);
    // Unsynced, so the tempo passed here has no effect. It sets the read position, which a fresh
    // copy does not carry over.
    UpdateTiming(false, 120.0f, sampleRate);
    Reset();
}

void ReverbState::Reset()
{
    // Without memory the records have no lines to mute; the filter is reset either way.
    if (memory != nullptr)
    {
        for (StereoComb& comb : combs)
            comb.Mute();
        for (StereoAllpass& allpass : allpasses)
            allpass.Mute();
    }
    inputFilter.Reset();
}

void ReverbState::UpdateTiming(bool synced, float tempo, float sampleRate) noexcept
{
    float gateSeconds = gateTime;
    float delaySeconds = preDelay;
    if (synced)
    {
        // Beats to seconds: 0.4 beats at a tempo of 120 are 0.2 s.
        gateSeconds = std::min((gateTime * TempoSync::kSecondsPerMinute) * (1.0f / tempo), 1.0f);
        delaySeconds = std::min((preDelay * TempoSync::kSecondsPerMinute) * (1.0f / tempo), kLineSeconds);
    }
    // Modulation reaches any value, and a tempo of 0 gives 0 x infinity: the delay stays within the lines
    // (a non-finite one at the shortest), a gate between 32 samples and the range's second.
    const auto lineLength = static_cast<float>(LineLength(sampleRate));
    const float delay = delaySeconds * sampleRate;
    // At a delay of exactly 2 the newest of the four read points is the slot about to be written,
    // but the fraction is 0 and it adds nothing. The 3 samples kept free at the top leave room for
    // the older neighbour.
    preDelayLength = std::isfinite(delay) ? std::clamp(delay, 2.0f, std::max(2.0f, lineLength - 3.0f)) : 2.0f;
    const double whole = std::floor(static_cast<double>(preDelayLength));
    const double fraction = static_cast<double>(preDelayLength) - whole;
    // Rounds back to the older sample and then goes forward: a delay of 2205.25 becomes 2206
    // samples back and 0.75 toward the newer one. A whole delay of 2205 stays 2205 with fraction
    // 0.
    tapBack = static_cast<std::uint64_t>(whole) + (fraction > 0.0 ? 1 : 0);
    tapFraction = fraction > 0.0 ? static_cast<float>(1.0 - fraction) : 0.0f;
    const float gate = HeldInRange(gateSeconds, 0.0f, 1.0f) * sampleRate;
    gateLength = std::max(gate, kMinGateSamples);
}

void ReverbState::DelayThroughBlock(SimpleDelayLine& line, const float* in, float* out, std::uint32_t n) noexcept
{
    const float* b = line.GetBuffer();
    const std::uint64_t length = line.GetLength();
    for (std::uint32_t done = 0; done < n;)
    {
        const std::uint64_t w = line.GetWriteIndex();
        const std::uint64_t i = w >= tapBack ? w - tapBack : w + length - tapBack;
        // Samples before the write index wraps, or the last read point (i + 2) would: none when the points
        // straddle the ring's end now.
        std::uint64_t run = std::min<std::uint64_t>(n - done, length - w);
        // The points span i - 1 to i + 2. With a length of 88,200 and i at 88,190 the stretch is
        // at most 8, and its last read is at 88,199, the end of the line.
        run = i >= 1 && i + 2 < length ? std::min(run, length - 2 - i) : 0;
        if (run == 0)
        {
            out[done] = DelayThrough(line, in[done]);
            ++done;
            continue;
        }
        for (std::uint64_t j = 0; j < run; ++j)
        {
            // Strictly one sample after another: with a short delay the later reads fetch samples
            // written earlier in this same stretch. The input is passed by value before out is
            // stored, so in and out may be the same buffer.
            const float* p = b + i + j;
            out[done + j] = DelayTap(line, p[-1], p[0], p[1], p[2], in[done + j]);
        }
        done += static_cast<std::uint32_t>(run);
    }
}

void ReverbState::PredelayWet(float* wetLeft, float* wetRight, std::uint32_t n) noexcept
{
    DelayThroughBlock(lines[0], wetLeft, wetLeft, n);
    DelayThroughBlock(lines[1], wetRight, wetRight, n);
}

// Both run once per sample inside PredelayInputAndGate.
[[gnu::always_inline]] inline void ReverbState::TriggerGate(float delayed, float sampleRate) noexcept
{
    // Written as a negation so that a NaN sample does not open the gate.
    if (!(std::abs(delayed) > kReverbGateTrigger))
        return;
    // Every sample above the level restarts the attack from the current gain. While the signal
    // stays loud the gain covers 1/n of the remaining distance per sample, and the attack can run
    // out only once the level has dropped. A release in progress is cancelled.
    gateTarget = 1.0f;
    auto n = static_cast<std::int64_t>(sampleRate * kReverbAttackSeconds);
    if (n < 33)
        n = 32;
    // A product, so that no division waits in the gain's recursion; below 330 kHz the attack is 32 samples
    // and the product is the quotient exactly.
    gateStep = std::abs((1.0f - gateGain) * (1.0f / static_cast<float>(n)));
    attackLeft = n;
    releaseLeft = 0;
}

// Counts down release, hold and attack in that order. A hold set at the end of an attack is
// therefore first counted on the next sample.
[[gnu::always_inline]] inline void ReverbState::AdvanceGate() noexcept
{
    const auto hold = static_cast<std::int64_t>(gateLength);
    if (releaseLeft != 0)
    {
        gateGain -= gateStep;
        if (--releaseLeft == 0)
        {
            // Sets the target exactly, so no rounding from the repeated steps is left in the gain.
            gateGain = gateTarget;
            gateStep = 0.0f;
        }
    }
    if (holdLeft != 0)
    {
        if (--holdLeft == 0)
        {
            // The hold is over: the gain falls from the old target to 0 in 32 equal steps, 1/32
            // per sample from a target of 1. A running attack is dropped so that it does not work
            // against the release.
            const float previous = gateTarget;
            gateGain = gateTarget;
            gateTarget = 0.0f;
            gateStep = std::abs(previous * -0.03125f);
            releaseLeft = 32;
            attackLeft = 0;
            return;
        }
    }
    if (attackLeft != 0)
    {
        gateGain += gateStep;
        if (--attackLeft == 0)
        {
            gateGain = gateTarget;
            // The gate length is read when the attack ends, so a later change does not alter a
            // hold already running. A gate of 0.4 s at 44,100 Hz holds for 17,640 samples.
            holdLeft = hold;
        }
    }
}


void ReverbState::PredelayInputAndGate(const float* x, float* input, float* gains, std::uint32_t n,
                                       float sampleRate) noexcept
{
    // Both lines take the same sample and are read at the same delay, so they hold the same signal: the
    // first stands for both, and the input is the two delayed samples' sum.
    DelayThroughBlock(lines[0], x, input, n);
    for (std::uint32_t k = 0; k < n; ++k)
    {
        // The trigger looks at the delayed sample, so the gate opens together with the sound that
        // enters the network and not a pre-delay ahead of it.
        const float a = input[k];
        TriggerGate(a, sampleRate);
        input[k] = a + a;
        gains[k] = gateGain;
        AdvanceGate();
    }
}
} // namespace vyr
