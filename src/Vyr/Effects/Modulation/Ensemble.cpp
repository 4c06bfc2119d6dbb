#include "Vyr/Effects/Modulation/Ensemble.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/IntParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// Filled once by RegisterParameters; the static id getters return 0 until then.
struct EnsembleIds
{
    ParameterId mode = 0;
    ParameterId tone = 0;
    ParameterId mix = 0;
};
EnsembleIds ensembleIds;
std::once_flag ensembleRegistered;

// Scale for adding two signals: unrelated ones keep their average power, while two equal ones come
// out about 1.41 times as large.
constexpr float kEnsembleHalfPower = 0.70710677f;
// Used in mode 2 only. Each trip round a line is scaled by 0.7, so echoes die away instead of
// building up.
constexpr float kEnsembleFeedback = 0.7f;
// Share of its own LFO that the second line of a pair adds in mode 1, relative to half its delay
// range.
constexpr float kEnsembleVibrato = 0.03f;

// Built on the same LineFloats as the memory Prepare takes, so the reservation follows when the
// rows change.
std::size_t EnsembleVoiceBytes(float sampleRate)
{
    return Ensemble::kBranches * Ensemble::LineFloats(sampleRate) * sizeof(float) + 64;
}
} // namespace

// The order matters: Process treats rows 0 and 1 as the left pair and 2 and 3 as the right. The
// second row of a pair follows the first row's LFO inverted, and its own fast LFO counts in mode 1
// only.
const std::array<Ensemble::Row, Ensemble::kBranches>& Ensemble::Rows() noexcept
{
    static const std::array<Row, kBranches> rows = {Row{6.0f, 2, 1.93f, 10.0f}, Row{0.15f, 0, 2.048f, 12.8f},
                                                    Row{7.0f, 2, 2.02f, 9.75f}, Row{0.14f, 0, 2.48f, 11.0f}};
    return rows;
}

std::uint64_t Ensemble::LongestDelay(float sampleRate) noexcept
{
    // The longest row maximum, with room for the vibrato of mode "II" (k h, under 2 % of it): a line of a
    // whole second would hold 75 times what any read reaches, in every voice.
    float longest = 0.0f;
    for (const Row& row : Rows())
        longest = std::max(longest, row.maximumMs);
    // At 48 kHz the longest maximum, 12.8 ms, gives 675.84 with the tenth added, so 676 + 2 = 678
    // samples. A negative rate counts as 0 and yields 2.
    return static_cast<std::uint64_t>(std::ceil(std::max(sampleRate, 0.0f) * longest * 0.001f * 1.1f)) + 2;
}

std::uint64_t Ensemble::LineFloats(float sampleRate) noexcept
{
    return dsp::PhantomDelay::FloatsFor(kLineBlock, LongestDelay(sampleRate));
}

// Process reads a line before it writes the same stretch to it, which is why the length is tied to
// the shortest row minimum. At 48 kHz, 1.93 ms is 92.64 samples, so 92.
std::uint32_t Ensemble::SubBlockBound(float sampleRate) noexcept
{
    float shortest = sampleRate * (Rows()[0].minimumMs * 0.001f);
    for (const Row& row : Rows())
        shortest = std::min(shortest, sampleRate * (row.minimumMs * 0.001f));
    // Every sub-block holds at least one sample, whatever the rate.
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::max(std::floor(shortest), 0.0f)));
}

// ---- State ------------------------------------------------------------------------------------------------

Ensemble::State::State(const State& other) noexcept
    : ProcessingElementState(other), inputLowPasses(other.inputLowPasses), lfos(other.lfos), mode(other.mode),
      mix(other.mix), tone(other.tone), subBlockDone(other.subBlockDone), subBlockStart(other.subBlockStart),
      subBlockEnd(other.subBlockEnd)
{
    // Only the filters are copied from a branch. Its line points into memory held by the other
    // state, so the copy has to get lines of its own in Prepare.
    for (std::size_t v = 0; v < kBranches; ++v)
        branches[v].lowPasses = other.branches[v].lowPasses;
}

ElementState* Ensemble::State::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // Has to precede the clone's Prepare, which takes the line memory through buffers.
    if (clone != nullptr)
        clone->buffers.UseVoicePool(pool);
    return clone;
}

// Divides by the rate, so both callers first check that it is above 0. Only the coefficients
// change; the filters keep their history, and a tone change does not restart them.
void Ensemble::State::UpdateCoefficients(float sampleRate)
{
    // Held below half the rate: the low-pass stays one (a pole inside the unit circle) whatever is modulated.
    const float hz = HeldInRange(tone, 0.0f, 0.5f * sampleRate);
    const auto branchCoefficient =
        static_cast<float>(OnePoleFilter::CoefficientFromFrequency(static_cast<double>(hz / sampleRate)));
    for (Branch& branch : branches)
        for (OnePoleFilter& f : branch.lowPasses)
            f.c = branchCoefficient;
    // The same frequency as above, but divided in double rather than float: the two coefficients
    // may differ in their last bits, and sharing one could alter the output slightly.
    const auto inputCoefficient = static_cast<float>(
        OnePoleFilter::CoefficientFromFrequency(static_cast<double>(hz) / static_cast<double>(sampleRate)));
    for (OnePoleFilter& f : inputLowPasses)
        f.c = inputCoefficient;
}

// The value is stored in every case; where the coefficients cannot be updated yet, Prepare derives
// them from it later.
void Ensemble::State::SetTone(float value)
{
    tone = value;
    if (GetOwner() != nullptr && IsFlagged() && GetSampleRate() > 0.0f)
        UpdateCoefficients(GetSampleRate());
}

void Ensemble::State::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Written as a negation so that a NaN rate is turned away as well.
    if (!(sampleRate > 0.0f))
        return;
    for (std::size_t v = 0; v < kBranches; ++v)
    {
        const Row& row = Rows()[v];
        dsp::LFOHelper& lfo = lfos[v];
        lfo.SetSampleRate(sampleRate);
        lfo.table.SetShared(row.waveform);
        lfo.SetFrequency(1.0f / row.periodSeconds);
        for (OnePoleFilter& f : branches[v].lowPasses)
            f.s = 0.0f;
    }
    for (OnePoleFilter& f : inputLowPasses)
        f.s = 0.0f;
    UpdateCoefficients(sampleRate);

    // Stays false until all four lines are attached, so a failed Take leaves a state that Process
    // passes over instead of one with dangling lines.
    hasLines = false;
    auto* owner = GetOwner();
    // The prototype state gets no line memory.
    if (owner == nullptr || owner->GetPrototypeState() == this)
        return;
    const std::uint64_t perLine = LineFloats(sampleRate);
    const std::size_t floats = kBranches * perLine;
    float* memory = buffers.Take(floats);
    if (memory == nullptr)
        return;
    // The lines lie end to end in one allocation. Attach gets the same block size and longest
    // delay that LineFloats was computed from; the two must agree or a line would overrun its
    // share.
    for (std::size_t v = 0; v < kBranches; ++v)
        branches[v].line.Attach(memory + v * perLine, kLineBlock, LongestDelay(sampleRate));
    hasLines = true;
}

// Clears the audio history only. LFO phases and the sub-block position run on, which matters
// because Process calls this in the middle of a block.
void Ensemble::State::Reset()
{
    for (Branch& branch : branches)
    {
        if (hasLines)
            branch.line.Clear();
        for (OnePoleFilter& f : branch.lowPasses)
            f.s = 0.0f;
    }
    for (OnePoleFilter& f : inputLowPasses)
        f.s = 0.0f;
}

void Ensemble::State::Process(RenderContext& context, float* const* channels, std::uint32_t frames)
{
    auto* owner = static_cast<Ensemble*>(GetOwner());
    const std::uint32_t outputs = owner != nullptr ? owner->GetChannelCount() : 0;
    if (!hasLines || outputs == 0 || frames == 0)
        return;
    const float fs = GetSampleRate();
    const float k = mode == 1 ? kEnsembleVibrato : 0.0f;
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scratch(pool);
    // One chunk each is enough, as no pass handles more than kChunk samples.
    float* mono = pool.AllocateArray<float>(kChunk);
    float* feedback = pool.AllocateArray<float>(kChunk);
    std::array<float*, kBranches> out{};
    for (float*& buffer : out)
        buffer = pool.AllocateArray<float>(kChunk);
    if (mono == nullptr || feedback == nullptr || out[3] == nullptr)
        return;

    // Sub-blocks of a fixed length run on from call to call: each moves the LFOs by its length plus two
    // steps, so the sweep's rate does not depend on how the host cuts its blocks.
    const std::uint32_t length = std::min(SubBlockBound(fs), kChunk);
    // Channels beyond the second are neither read nor written.
    const std::uint32_t summed = std::min<std::uint32_t>(outputs, 2);
    for (std::uint32_t u = 0; u < frames;)
    {
        // The second test also starts afresh when the length has shrunk since the last call, for
        // example after a rate change; otherwise length - subBlockDone would wrap around.
        if (subBlockDone == 0 || subBlockDone >= length)
        {
            subBlockDone = 0;
            for (std::size_t l = 0; l < kBranches; ++l)
            {
                dsp::LFOHelper& lfo = lfos[l];
                subBlockStart[l] = lfo.ValueAt(lfo.phase);
                // With a length of 92 the end value is taken 93 increments on and the next
                // sub-block starts at 94.
                subBlockEnd[l] = lfo.ValueAt(lfo.phase + (length + 1) * lfo.increment);
                lfo.phase += (length + 2) * lfo.increment;
            }
        }
        // With a length of 92 and calls of 64 frames, the first call handles 64; the second
        // finishes the sub-block with 28 and begins a new one with 36.
        const std::uint32_t n = std::min(length - subBlockDone, frames - u);
        if (summed == 2)
            for (std::uint32_t i = 0; i < n; ++i)
                mono[i] = (channels[0][u + i] + channels[1][u + i]) * kEnsembleHalfPower;
        else
            std::copy_n(channels[0] + u, n, mono);
        inputLowPasses[0].ProcessLowPass(mono, mono, n);
        inputLowPasses[1].ProcessLowPass(mono, mono, n);
        // Testing the second filter is enough: it is fed by the first, so a non-finite value in
        // either shows up in its state.
        if (!std::isfinite(inputLowPasses[1].s))
        {
            // A non-finite input would stay in the filters and lines: they start again from silence.
            Reset();
            std::fill_n(mono, n, 0.0f);
        }

        // Shares of the sub-block already covered and covered after this pass, so a sub-block
        // split across calls still follows a single delay ramp.
        const double from = static_cast<double>(subBlockDone) / static_cast<double>(length);
        const double to = static_cast<double>(subBlockDone + n) / static_cast<double>(length);
        for (std::size_t v = 0; v < kBranches; ++v)
        {
            const Row& row = Rows()[v];
            const float dMin = fs * (row.minimumMs * 0.001f);
            const float dMax = fs * (row.maximumMs * 0.001f);
            const float h = (dMax - dMin) * 0.5f;
            // Index of the pair's first line: 0, 0, 2, 2.
            const std::size_t pair = v & ~std::size_t{1};
            const bool second = (v & 1u) != 0;
            // An LFO value of -1 maps to the row's minimum and +1 to its maximum. In mode 0, a
            // value of 0.5 on row 0 gives 1.5 * 4.035 + 1.93 = 7.98 ms there, and through the
            // inversion 0.5 * 5.376 + 2.048 = 4.74 ms on row 1.
            const float m0 = second ? k * subBlockStart[v] - subBlockStart[pair] : subBlockStart[v];
            const float m1 = second ? k * subBlockEnd[v] - subBlockEnd[pair] : subBlockEnd[v];
            const auto d0 = static_cast<double>((m0 + 1.0f) * h + dMin);
            const auto d1 = static_cast<double>((m1 + 1.0f) * h + dMin);
            Branch& branch = branches[v];
            branch.line.Read(out[v], n, d0 + (d1 - d0) * from, d0 + (d1 - d0) * to);
            for (OnePoleFilter& f : branch.lowPasses)
                f.ProcessLowPass(out[v], out[v], n);
        }
        // Has to come before the mix below, which overwrites out[0] and out[2] while mode 2 still
        // needs each line's own output as feedback.
        for (std::size_t v = 0; v < kBranches; ++v)
        {
            Branch& branch = branches[v];
            if (mode == 2)
            {
                for (std::uint32_t i = 0; i < n; ++i)
                    feedback[i] = out[v][i] * kEnsembleFeedback + mono[i];
                branch.line.Write(feedback, n);
            }
            else
                branch.line.Write(mono, n);
            branch.line.Advance(n);
        }
        // Mixed in place: each sample of out[0] and out[2] is read before it is replaced.
        float* left = out[0];
        float* right = out[2];
        for (std::uint32_t i = 0; i < n; ++i)
        {
            left[i] = (out[0][i] + out[1][i]) * kEnsembleHalfPower;
            right[i] = (out[2][i] + out[3][i]) * kEnsembleHalfPower;
        }
        // The undelayed side of the crossfade is the filtered mono signal, so the input's stereo
        // image is lost at every mix setting.
        VecCrossfade(n, mono, left, left, mix);
        VecCrossfade(n, mono, right, right, mix);
        if (outputs == 1)
            for (std::uint32_t i = 0; i < n; ++i)
                channels[0][u + i] = (left[i] + right[i]) * kEnsembleHalfPower;
        else
        {
            std::copy_n(left, n, channels[0] + u);
            std::copy_n(right, n, channels[1] + u);
        }
        subBlockDone += n;
        u += n;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Ensemble::RegisterParameters()
{
    std::call_once(ensembleRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       // The numbers are those Process tests: 0 is plain, 1 adds the vibrato, 2
                       // adds the feedback.
                       ParameterDescription<std::int32_t> mode("Mode", 0, IntParameterRange{0, 2});
                       const char* const labels[] = {"I", "II", "III"};
                       MakeEnumEntries(mode, labels, 3);
                       mode.ownerType = "Ensemble";
                       ensembleIds.mode = registry.Register(mode);
                       ParameterDescription<float> tone("Tone", {3000.0f, 10000.0f}, ParameterUnit::Hertz,
                                                        nullptr, 6000.0f);
                       tone.SetLogMapper({3000.0f, 10000.0f}, 0.0f);
                       tone.ownerType = "Ensemble";
                       ensembleIds.tone = registry.Register(tone);
                       ParameterDescription<float> mix("Mix", {0.0f, 1.0f}, ParameterUnit::PercentNormalized,
                                                       nullptr, 1.0f);
                       mix.ownerType = "Ensemble";
                       ensembleIds.mix = registry.Register(mix);
                   });
}

ParameterId Ensemble::GetModeId() noexcept
{
    return ensembleIds.mode;
}
ParameterId Ensemble::GetToneId() noexcept
{
    return ensembleIds.tone;
}
ParameterId Ensemble::GetMixId() noexcept
{
    return ensembleIds.mix;
}

Ensemble::Ensemble(const String& elementName) : BasicProcessingElement("Ensemble", elementName)
{
    // Comes first, because the parameter infos below use the ids it fills in.
    RegisterParameters();
    SetDisplayType("Zuroraze 505");
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(ensembleIds.tone, this, &Ensemble::GetTone,
                                                           &Ensemble::SetTone));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(ensembleIds.mix, this, &Ensemble::GetMix, &Ensemble::SetMix));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(ensembleIds.mode, this, &Ensemble::GetMode,
                                                                  &Ensemble::SetMode));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({ensembleIds.mode, ensembleIds.tone, ensembleIds.mix});
}

// One second of samples. Even at the longest row maximum, 12.8 ms, an echo in mode 2 goes round
// about 78 times in that span, losing 3 dB each time.
std::int32_t Ensemble::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void Ensemble::Process(RenderContext& context, ProcessingElementState& state, std::uint32_t frames,
                       float* const* channels, bool&)
{
    static_cast<State&>(state).Process(context, channels, frames);
}

void Ensemble::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

// The base call goes first, so that the reservation is made from the element's new place in the
// tree.
void Ensemble::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

// Sized for the current sample rate, and made again whenever the parent or the second state is
// set.
void Ensemble::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(*this, EnsembleVoiceBytes(GetSampleRate()));
}
} // namespace vyr
