/*
 * Raises a signal towards a ceiling and holds its peaks there, applying one gain, computed from
 * the loudest channel, to a delayed copy of each channel. The element cuts a call into short
 * sub-blocks; the state turns each into dB levels, shapes and smooths them, converts them to
 * linear gains and multiplies these onto the delayed audio, reusing one level buffer throughout. A
 * single window length sets the peak hold, both averages and the delay, so these have to change
 * together. Prepare takes memory for the longest window, which lets the lookahead move later
 * without new memory.
 */
#include "Vyr/Effects/Dynamics/LookaheadMaximizer.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorElementwise.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
// The natural logarithm of 3: a coefficient exp(-ln 3 / T) leaves a third of the distance after T
// samples.
constexpr double kMaximizerLn3 = 1.0986122886681098;
// The largest finite float, used as "no limit" for the slew.
constexpr float kMaximizerLargest = 3.4028235e38f;
/** Levels above this many dB come only from non-finite input; held there so no state turns NaN. */
constexpr float kMaximizerLevelCeiling = 400.0f;

std::size_t MaximizerLineCount(std::int32_t channels) noexcept
{
    // A negative count is raised to 0 first, as the cast to an unsigned type would make it huge.
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(channels, 0)),
                                 LookaheadMaximizerState::kMaxLines);
}

std::uint32_t MaximizerLineBlock(std::uint32_t maxBlockSize) noexcept
{
    // At least 1, because Process advances its loop by this amount and would not end with 0.
    return std::max<std::uint32_t>(std::min(maxBlockSize, LookaheadMaximizerState::kLineChunk), 1);
}

std::int32_t MaximizerLargestWindow(float sampleRate) noexcept
{
    return LookaheadMaximizerState::WindowFor(LookaheadMaximizerState::kMaxLookaheadMs, sampleRate);
}

std::uint64_t MaximizerLineFloats(std::uint32_t maxBlockSize, float sampleRate) noexcept
{
    // Prepare has to derive the same block and the same doubled length when it attaches the lines,
    // or the memory measured here would not fit them.
    const std::uint32_t block = MaximizerLineBlock(maxBlockSize);
    const auto longest =
        static_cast<std::uint64_t>(std::max<std::int64_t>(MaximizerLargestWindow(sampleRate), block));
    return dsp::PhantomDelay::FloatsFor(block, 2 * longest);
}
} // namespace

MaximizerIds RegisterMaximizerParameters(const char* ownerType)
{
    struct Row
    {
        const char* name;
        const char* displayName;
        ParameterRange range;
        float defaultValue;
        ParameterUnit unit;
    };
    // The row order fixes the index that GetValue and SetValue receive, so both field lists have
    // to follow it.
    static const Row rows[] = {
        {"Threshold", "Threshold", {-40.0f, 0.0f}, -6.0f, ParameterUnit::Decibels},
        {"Attack", "Attack", {0.0f, 20.0f}, 0.0f, ParameterUnit::MilliSeconds},
        {"Lookahead", "Lookahead", {1.0f, 20.0f}, 2.0f, ParameterUnit::MilliSeconds},
        {"Release", "Release", {0.1f, 1000.0f}, 10.0f, ParameterUnit::MilliSeconds},
        {"Ceiling", "Ceiling", {-20.0f, 0.0f}, -0.1f, ParameterUnit::Decibels},
        {"Knee", "Knee", {0.0f, 10.0f}, 0.0f, ParameterUnit::Decibels},
        {"ReleaseBlend", "Release Blend", {0.0f, 1.0f}, 0.1f, ParameterUnit::PercentNormalized},
        {"SlewRate", "Slew Rate", {0.0f, 200.0f}, 20.0f, ParameterUnit::MilliSeconds},
    };
    MaximizerIds ids{};
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        const Row& row = rows[i];
        ParameterDescription<float> description(row.name, row.range, row.unit, nullptr, row.defaultValue);
        description.displayName = row.displayName;
        description.ownerType = ownerType;
        // Row 3 is Release, whose range spans 0.1 to 1000 ms and is mapped logarithmically.
        if (i == 3)
            description.SetLogMapper(row.range, 0.0f);
        ids[i] = ParameterRegistry::Instance().Register(description);
    }
    return ids;
}

// ---- State ------------------------------------------------------------------------------------------------

std::int32_t LookaheadMaximizerState::WindowFor(float lookaheadMs, float rate) noexcept
{
    // Held where used: a window past the queue's room would give a wrong maximum and reads outside the lines.
    const float lookahead = HeldInRange(lookaheadMs, 1.0f, kMaxLookaheadMs);
    // Halving before truncating makes the window even, so the two averages split it exactly: 2 ms
    // at 44100 Hz gives 44.1, then 44, then a window of 88 samples. A NaN or unusable rate gives
    // 0.
    const float half = std::trunc(0.0005f * rate * lookahead);
    return half > 0.0f && half < 1e7f ? 2 * static_cast<std::int32_t>(half) : 0;
}

std::size_t LookaheadMaximizerState::MemoryBytes(std::int32_t channels, std::uint32_t maxBlockSize,
                                                 float rate) noexcept
{
    // At least 2, so that each average gets one float or more from its half. The sizes mirror
    // those in Prepare and have to change with them.
    const auto entries = static_cast<std::size_t>(std::max(MaximizerLargestWindow(rate), 2));
    // With room for the arena's rounding of each of the two requests and for the record.
    return sizeof(LookaheadMaximizerState) + entries * sizeof(WindowMaximum::Entry) +
           (entries + MaximizerLineCount(channels) * MaximizerLineFloats(maxBlockSize, rate)) *
               sizeof(float) +
           64;
}

ElementState* LookaheadMaximizerState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // Prepare hands this pool to StateMemory, so it has to be set before the clone is prepared.
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

void LookaheadMaximizerState::Prepare(std::uint32_t maxBlockSize, float rate)
{
    ProcessingElementState::Prepare(maxBlockSize, rate);
    // Cleared first and set again only after the lines are attached: each early return below then
    // leaves a state whose Process does nothing.
    lineCount = 0;
    window = 0;
    sampleRate = rate;
    Element* owner = GetOwner();
    if ((owner != nullptr && owner->GetPrototypeState() == this) || !(rate > 0.0f))
        return;
    const std::size_t count = MaximizerLineCount(GetOutputNumChannels(0));
    const auto entries = static_cast<std::size_t>(std::max(MaximizerLargestWindow(rate), 2));
    const std::uint64_t lineFloats = MaximizerLineFloats(maxBlockSize, rate);
    // One float block holds both averages, entries / 2 each, followed by the lines of all
    // channels.
    const std::size_t floats = entries + count * lineFloats;
    WindowMaximum::Entry* entryMemory = StateMemory(voicePool, heapEntries, entries);
    float* floatMemory = StateMemory(voicePool, heapFloats, floats);
    // A refused request leaves the state without a level path or lines: its voice passes the signal
    // unchanged.
    if (entryMemory == nullptr || floatMemory == nullptr)
        return;
    maximum.Attach(entryMemory, entries);
    maximum.SetLength(3);
    averages[0].Attach(floatMemory, entries / 2);
    averages[1].Attach(floatMemory + entries / 2, entries / 2);
    state1 = state2 = smoothed = 0.0f;
    fastRelease = slowRelease = attackCoefficient = 0.0f;
    // -1 lies outside both ranges, so the first Process finds the times changed and computes the
    // coefficients.
    coefficientAttack = coefficientRelease = -1.0f;
    blend = 0.1f;
    fallLimit = kMaximizerLargest;
    slewValue = 0.0f;
    lineBlock = MaximizerLineBlock(maxBlockSize);
    float* lineMemory = floatMemory + entries;
    const std::uint64_t longest =
        (lineFloats > 0)
            ? 2 * static_cast<std::uint64_t>(std::max<std::int64_t>(MaximizerLargestWindow(rate), lineBlock))
            : 0;
    for (std::size_t c = 0; c < count; ++c)
    {
        lines[c].interpolation = 0;
        lines[c].Attach(lineMemory + c * lineFloats, lineBlock, longest, true);
    }
    lineCount = count;
    // Applies the lookahead already set, so the first Process need not resize unless the setting
    // changes.
    SetWindow(WindowFor(settings.lookahead, rate));
}

void LookaheadMaximizerState::SetWindow(std::int32_t samples) noexcept
{
    window = samples;
    // A window of 88 gives a peak hold of 88 and two averages of 44. The lower bound of 1 keeps
    // the lengths valid when the window is 0.
    maximum.SetLength(static_cast<std::size_t>(std::max(samples, 1)));
    for (MovingAverage& average : averages)
        average.Resize(static_cast<std::size_t>(std::max(samples / 2, 1)));
}

void LookaheadMaximizerState::ComputeGains(float* level, std::uint32_t n) noexcept
{
    const MaximizerSettings& s = settings;
    const float threshold = HeldInRange(s.threshold, -40.0f, 0.0f);
    const float ceiling = HeldInRange(s.ceiling, -20.0f, 0.0f);
    const float knee = HeldInRange(s.knee, 0.0f, 10.0f);
    // The hard case is separate because the curve below divides by the knee. That curve meets the
    // threshold at one end and the input at the other: with threshold -6 and knee 2, an input of
    // -6 becomes -6 + 2 * 2 * 0.25 / 2 = -5.5, and -4 stays -4.
    if (knee <= 0.0f)
        for (std::uint32_t i = 0; i < n; ++i)
            level[i] = std::max(level[i], threshold);
    else
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const float x = level[i];
            if (x < threshold - knee)
                level[i] = threshold;
            else if (x < threshold + knee)
                level[i] = threshold + (x - threshold + knee) * (x - threshold + knee) * 0.25f / knee;
        }
    // The offset is added back when Process forms the gain. With threshold -6 and ceiling -0.1,
    // quiet input rests at 0.1 and a 0 dB peak gives 6.1.
    VecAddConst(n, level, -(threshold + ceiling));
    for (std::uint32_t i = 0; i < n; ++i)
    {
        float d = level[i] - slewValue;
        // Rises pass at once, held only to a finite number, while falls are limited per sample.
        // slewValue carries the last result into the next sub-block.
        d = d >= 0.0f ? std::min(d, kMaximizerLargest) : std::max(d, -fallLimit);
        slewValue += d;
        level[i] = slewValue;
    }
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float x = level[i];
        // The direction is judged against the blended output, not against each state. Rising, both
        // states share the attack coefficient, which is 0 for an attack of 0 and makes them jump
        // to the input; falling, they part into a fast and a slow release.
        const bool rising = x >= smoothed;
        const float k1 = rising ? attackCoefficient : fastRelease;
        const float k2 = rising ? attackCoefficient : slowRelease;
        state1 = x + (state1 - x) * k1;
        state2 = x + (state2 - x) * k2;
        // Blend 0 follows the fast state and 1 the slow one: with 1 and 5 and a blend of 0.1 the
        // result is 1.4.
        smoothed = state1 + (state2 - state1) * blend;
        level[i] = smoothed;
    }
    // Holding the highest level across the window comes last, so that the reduction a peak needs
    // is still in force when its delayed sample arrives.
    maximum.Process(level, n);
}

void LookaheadMaximizerState::Process(float* const* channels, std::uint32_t count, std::uint32_t n,
                                      float* level, float* work, const std::weak_ptr<MeterFifo>& levelFeed,
                                      const std::weak_ptr<MeterFifo>& gainFeed) noexcept
{
    if (lineCount == 0 || n == 0)
        return;
    const std::int32_t w = WindowFor(settings.lookahead, sampleRate);
    // Resized only on a real change of length, before any level of this sub-block is computed, so
    // the hold, averages and delay agree within it.
    if (w != window)
        SetWindow(w);
    const MaximizerSettings& s = settings;
    const float slew = HeldInRange(s.slewRate, 0.0f, 200.0f);
    // This amounts to 10 dB per slew time: 20 ms at 48000 Hz gives 10000 / 960000, about 0.0104 dB
    // per sample, over 960 samples. A slew of 0 lifts the limit.
    fallLimit = slew > 0.0f ? 10000.0f / (slew * sampleRate) : kMaximizerLargest;
    // The three exponentials only when their times change: they would cost more than the samples they serve.
    const float attackMs = HeldInRange(s.attack, 0.0f, 20.0f);
    const float releaseMs = HeldInRange(s.release, 0.1f, 1000.0f);
    if (attackMs != coefficientAttack || releaseMs != coefficientRelease)
    {
        coefficientAttack = attackMs;
        coefficientRelease = releaseMs;
        const double t = static_cast<double>(sampleRate) * 0.001;
        const double attack = attackMs * t;
        attackCoefficient = attack > 0.0 ? static_cast<float>(std::exp(-kMaximizerLn3 / attack)) : 0.0f;
        const double release = releaseMs * t;
        fastRelease = release > 0.0 ? static_cast<float>(std::exp(-kMaximizerLn3 / release)) : 0.0f;
        // The slow release takes a hundred times as long: for 10 ms at 48000 Hz the fast
        // coefficient is about 0.99771 and the slow one about 0.999977.
        slowRelease = release > 0.0 ? static_cast<float>(std::exp(-(kMaximizerLn3 / 100.0) / release)) : 0.0f;
    }
    blend = HeldInRange(s.releaseBlend, 0.0f, 1.0f);
    const float threshold = HeldInRange(s.threshold, -40.0f, 0.0f);
    const float ceiling = HeldInRange(s.ceiling, -20.0f, 0.0f);

    // Lines exist for the channels at Prepare: a bus that gained channels since passes the others unchanged.
    const std::uint32_t active = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(lineCount));
    // The floor of 1e-10, or -200 dB, keeps the logarithm away from zero on silence.
    VecFill(n, level, 1e-10f);
    for (std::uint32_t c = 0; c < active; ++c)
    {
        // Levels are merged across channels into one maximum, so all active channels get the same
        // gain and keep their balance.
        VecAbs(channels[c], work, n);
        VecMaxEvery(work, level, n);
    }
    // 20 log10(x) as 20 log10(2) log2(x), and 10^(0.05 d) as exp(d ln 10 / 20): the cheaper functions.
    for (std::uint32_t i = 0; i < n; ++i)
        level[i] = std::min(6.0205999f * std::log2(level[i]), kMaximizerLevelCeiling);
    WriteMeter(levelFeed, level, n);
    ComputeGains(level, n);
    WriteMeter(gainFeed, level, n);
    // Without the offset this is ceiling minus shaped level. With threshold -6 and ceiling -0.1,
    // quiet input gets +5.9 dB of make-up, while a 0 dB peak gets -0.1 dB and ends at the ceiling.
    for (std::uint32_t i = 0; i < n; ++i)
        level[i] = std::exp((ceiling - (level[i] + threshold + ceiling)) * 0.115129255f);
    // Run in series on the linear gains, the second on the first's output, so a sudden drop
    // becomes a gradual one spread over about a window.
    for (MovingAverage& average : averages)
        average.Process(level, n);

    const auto delay = static_cast<double>(window);
    // The lines were attached for blocks of lineBlock samples, so longer input is cut to that
    // size.
    for (std::uint32_t done = 0; done < n; done += lineBlock)
    {
        const std::uint32_t piece = std::min(lineBlock, n - done);
        for (std::uint32_t c = 0; c < active; ++c)
        {
            float* x = channels[c] + done;
            dsp::PhantomDelay& line = lines[c];
            // The order matters: Read overwrites x with delayed audio, so the input has to be
            // stored first, and the gain has to be applied to what Read returned.
            line.Write(x, piece);
            line.Read(x, piece, delay, delay);
            line.Advance(piece);
            VecMulInPlace(piece, level + done, x);
        }
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

LookaheadMaximizer::LookaheadMaximizer(const String& typeName, const String& elementName,
                                       const MaximizerIds& ids)
    : BasicProcessingElement(typeName, elementName)
{
    SetStates(new LookaheadMaximizerState(this), new LookaheadMaximizerState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::uint16_t i = 0; i < ids.size(); ++i)
        infos.push_back(std::make_unique<ParameterInfo<float>>(ids[i], this, &LookaheadMaximizer::GetValue,
                                                               &LookaheadMaximizer::SetValue, i));
    AddParameterInfos(std::move(infos));
}

float LookaheadMaximizer::GetValue(LookaheadMaximizerState* s, std::uint16_t which) const
{
    const MaximizerSettings& v = s->settings;
    const float values[] = {v.threshold, v.attack, v.lookahead,    v.release,
                            v.ceiling,   v.knee,   v.releaseBlend, v.slewRate};
    return values[std::min<std::uint16_t>(which, 7)];
}

void LookaheadMaximizer::SetValue(LookaheadMaximizerState* s, std::uint16_t which, float value)
{
    MaximizerSettings& v = s->settings;
    // The same order as in GetValue and the registration rows; an index past the end falls on the
    // last field.
    float* fields[] = {&v.threshold, &v.attack, &v.lookahead,    &v.release,
                       &v.ceiling,   &v.knee,   &v.releaseBlend, &v.slewRate};
    *fields[std::min<std::uint16_t>(which, 7)] = value;
}

void LookaheadMaximizer::AttachMeters(const std::shared_ptr<MeterFifo>& level,
                                      const std::shared_ptr<MeterFifo>& gain)
{
    // The feeds are stored before they are resized for the current rate; PrepareSecondState
    // repeats the resizing.
    levelFeed = level;
    gainFeed = gain;
    ResizeMeter(gainFeed, GetSampleRate());
    ResizeMeter(levelFeed, GetSampleRate());
}

std::int32_t LookaheadMaximizer::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void LookaheadMaximizer::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                                 float* const* channels, bool&)
{
    auto& state = static_cast<LookaheadMaximizerState&>(base);
    if (frames == 0 || state.GetLineCount() == 0)
        return;
    MemoryPool& pool = context.GetScratchPool();
    // Gives both scratch buffers back when the call ends, so nothing may keep a pointer to them.
    MemoryPool::ScopedPosition scratch(pool);
    // Sub-blocks of at most 32 samples: the window, the coefficients and the settings follow once per
    // sub-block, whatever the length of the call.
    constexpr std::uint32_t kPiece = 32;
    float* level = pool.AllocateArray<float>(kPiece);
    float* work = pool.AllocateArray<float>(kPiece);
    if (level == nullptr || work == nullptr)
        return;
    // Capped because the pointer array below has room for kMaxLines channels; further channels
    // pass unchanged.
    const std::uint32_t count =
        std::min<std::uint32_t>(GetChannelCount(), LookaheadMaximizerState::kMaxLines);
    std::array<float*, LookaheadMaximizerState::kMaxLines> pointers{};
    // A call of 100 frames runs as 32, 32, 32 and 4.
    for (std::uint32_t done = 0; done < frames; done += kPiece)
    {
        for (std::uint32_t c = 0; c < count; ++c)
            pointers[c] = channels[c] + done;
        state.Process(pointers.data(), count, std::min(kPiece, frames - done), level, work, levelFeed,
                      gainFeed);
    }
}

void LookaheadMaximizer::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ResizeMeter(gainFeed, GetSampleRate());
    ResizeMeter(levelFeed, GetSampleRate());
    ReserveVoiceMemory();
}

void LookaheadMaximizer::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void LookaheadMaximizer::ReserveVoiceMemory()
{
    // Sized for at least two channels and for the longest lookahead, so moving that setting does
    // not outgrow the reservation.
    voiceMemory.ReserveInKeygroupOf(*this,
                                    LookaheadMaximizerState::MemoryBytes(std::max(GetOutputNumChannels(0), 2),
                                                                         GetMaxBlockSize(), GetSampleRate()));
}
} // namespace vyr
