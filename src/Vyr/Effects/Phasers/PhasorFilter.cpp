/*
 * Runs an all-pass chain with feedback at a fixed frequency per channel, without an oscillator,
 * and lets that frequency follow the played note. StartVoice and NoteOn store the note in the
 * voice's state, and Process reads it back through ChannelFrequency and CoefficientArgument to get
 * one coefficient per channel and block. GetTailLength uses the same two functions, so a change to
 * the tuning reaches both the sound and the tail. Parameter ids are registered once per process
 * and must exist before the constructor binds them to the state's values.
 */
#include "Vyr/Effects/Phasers/PhasorFilter.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Phasers/AllpassChain.h"
#include "Vyr/Effects/Phasers/NoteFrequencyText.h"
#include "Vyr/Effects/Phasers/PhaserTail.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Event.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// Each id is 0 until RegisterParameters has run; the getters only read and do not register.
struct PhasorFilterIds
{
    ParameterId freq = 0;
    ParameterId feedback = 0;
    ParameterId depth = 0;
    ParameterId spread = 0;
    ParameterId order = 0;
    ParameterId cutoffMode = 0;
};
// Shared by every instance: written inside the call_once below and only read afterwards.
PhasorFilterIds phasorFilterIds;
std::once_flag phasorFilterRegistered;
// The position is the CutoffMode value, so the order must match the branches in
// CoefficientArgument.
constexpr std::array<const char*, 2> kPhasorFilterModeLabels{"Default", "Symmetric"};
// Limits both the registered range and the index into the chain table in Process.
constexpr std::int32_t kPhasorFilterMaxOrder = 12;
/** Below 1: the loop around the unit-gain chain must decay. */
constexpr float kPhasorFilterMaxFeedback = 0.99f;

// The owner must be set before Register is called, which is why the description is taken by
// reference and changed here.
ParameterId RegisterPhasorFilterFloat(ParameterDescription<float>& description)
{
    description.ownerType = "PhasorFilter";
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterPhasorFilterInt(ParameterDescription<std::int32_t>& description)
{
    description.ownerType = "PhasorFilter";
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// Returns null when the pool yields no clone. Note 60 is the neutral point of key tracking, so a
// voice plays the plain frequency until StoreNote runs. The chains are tied to the pool here but
// sized only in Prepare.
ElementState* PhasorFilterState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone == nullptr)
        return nullptr;
    clone->note = 60.0f;
    clone->chains.UseVoicePool(&pool);
    return clone;
}

void PhasorFilterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The prototype and a state without an owner get no chains here; with none, Process has no
    // channel to work on.
    if (GetOwner() == nullptr || GetOwner()->GetPrototypeState() == this)
        return;
    // A negative channel count would turn into a huge size in the cast, so it is raised to 0
    // first.
    chains.Resize(static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0)), PhasorFilterChain{});
    Reset();
}

// Leaves each chain's feedback memory as it is; only the section states go to 0.
void PhasorFilterState::Reset()
{
    for (PhasorFilterChain& chain : chains)
        for (FirstOrderAllpass& section : chain.sections)
            section.ResetState();
}

void PhasorFilter::RegisterParameters()
{
    // Later calls return without registering again, so each constructor can call this freely.
    std::call_once(
        phasorFilterRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            // The key tracking id used by the constructor belongs to this shared set, not to the
            // ids above.
            FilterParameters::RegisterParameters();
            const ParameterRange hertz{20.0f, 20000.0f};
            ParameterDescription<float> freq("Freq", hertz, ParameterUnit::Hertz, nullptr, 1000.0f);
            freq.SetLogMapper(hertz, 0.0f);
            freq.valueToText = &NoteFrequencyToText;
            freq.textToValue = &NoteFrequencyFromText;
            phasorFilterIds.freq = RegisterPhasorFilterFloat(freq);
            // The same limits as the clamp in Process, which is still needed because modulation
            // can carry the value past them.
            ParameterDescription<float> feedback("Feedback", {-0.99f, 0.99f},
                                                 ParameterUnit::PercentNormalized, nullptr, 0.7f);
            phasorFilterIds.feedback = RegisterPhasorFilterFloat(feedback);
            ParameterDescription<float> depth("Depth", {0.0f, 1.0f}, ParameterUnit::PercentNormalized,
                                              nullptr, 1.0f);
            phasorFilterIds.depth = RegisterPhasorFilterFloat(depth);
            // In semitones, and signed: a negative spread tunes the later channels downwards.
            ParameterDescription<float> spread("Spread", {-12.0f, 12.0f}, ParameterUnit::SemiTones, nullptr,
                                               0.0f);
            phasorFilterIds.spread = RegisterPhasorFilterFloat(spread);
            ParameterDescription<std::int32_t> order("Order", 3, IntParameterRange{1, kPhasorFilterMaxOrder});
            phasorFilterIds.order = RegisterPhasorFilterInt(order);
            ParameterDescription<std::int32_t> mode("CutoffMode", 0, IntParameterRange{0, 1});
            MakeEnumEntries(mode, kPhasorFilterModeLabels.data(),
                            static_cast<std::int32_t>(kPhasorFilterModeLabels.size()));
            phasorFilterIds.cutoffMode = RegisterPhasorFilterInt(mode);
        });
}

ParameterId PhasorFilter::GetFreqId() noexcept
{
    return phasorFilterIds.freq;
}
ParameterId PhasorFilter::GetFeedbackId() noexcept
{
    return phasorFilterIds.feedback;
}
ParameterId PhasorFilter::GetDepthId() noexcept
{
    return phasorFilterIds.depth;
}
ParameterId PhasorFilter::GetSpreadId() noexcept
{
    return phasorFilterIds.spread;
}
ParameterId PhasorFilter::GetOrderId() noexcept
{
    return phasorFilterIds.order;
}
ParameterId PhasorFilter::GetCutoffModeId() noexcept
{
    return phasorFilterIds.cutoffMode;
}

PhasorFilter::PhasorFilter(const String& elementName) : PerVoiceRecordsEffect("PhasorFilter", elementName)
{
    // Comes first because the bindings below copy the ids, which would otherwise still be 0.
    RegisterParameters();
    SetDisplayType("Phasor Filter");
    SetStates(new PhasorFilterState(this), new PhasorFilterState(this));
    using Info = ParameterInfo<float>;
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(
        std::make_unique<Info>(phasorFilterIds.freq, this, &PhasorFilter::GetFreq, &PhasorFilter::SetFreq));
    infos.push_back(std::make_unique<Info>(phasorFilterIds.feedback, this, &PhasorFilter::GetFeedback,
                                           &PhasorFilter::SetFeedback));
    infos.push_back(std::make_unique<Info>(phasorFilterIds.depth, this, &PhasorFilter::GetDepth,
                                           &PhasorFilter::SetDepth));
    infos.push_back(std::make_unique<Info>(phasorFilterIds.spread, this, &PhasorFilter::GetSpread,
                                           &PhasorFilter::SetSpread));
    infos.push_back(std::make_unique<Info>(FilterParameters::KeyTrackingId(), this,
                                           &PhasorFilter::GetKeyTracking, &PhasorFilter::SetKeyTracking));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        phasorFilterIds.order, this, &PhasorFilter::GetOrder, &PhasorFilter::SetOrder));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        phasorFilterIds.cutoffMode, this, &PhasorFilter::GetCutoffMode, &PhasorFilter::SetCutoffMode));
    AddParameterInfos(std::move(infos));
    // Position matters in this table: depth stands before feedback, the reverse of the binding
    // list above, so the two must not be aligned by reordering.
    SetGenericIdTable({phasorFilterIds.freq, phasorFilterIds.depth, phasorFilterIds.feedback,
                       phasorFilterIds.spread, phasorFilterIds.order, FilterParameters::KeyTrackingId(),
                       phasorFilterIds.cutoffMode});
}

void PhasorFilter::StoreNote(RenderContext& context, const Event& event)
{
    // Without a state for this element the note is dropped.
    auto* state = static_cast<PhasorFilterState*>(context.GetElementState(*this));
    if (state != nullptr)
        state->note = static_cast<float>(event.data1);
}

// The note is stored after the base has run and replaces the neutral 60 set by Clone.
void PhasorFilter::StartVoice(RenderContext& context, const Event& event)
{
    PerVoiceRecordsEffect::StartVoice(context, event);
    StoreNote(context, event);
}

// A further note in a running voice retunes it from the next processed block, without clearing the
// chains.
void PhasorFilter::NoteOn(RenderContext& context, const Event& event)
{
    PerVoiceRecordsEffect::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t PhasorFilter::GetTailLength(RenderContext& context)
{
    const float rate = GetSampleRate();
    auto* state = static_cast<PhasorFilterState*>(context.GetElementState(*this));
    // With no voice state to read, a tenth of a second is assumed: 4410 samples at 44100 Hz.
    if (state == nullptr)
        return static_cast<std::int32_t>(rate * 0.1f);
    // The chain delays the lowest frequencies by 2 x order x b samples; b is largest on the channel whose
    // spread frequency is lowest.
    const std::uint32_t count = std::max(GetChannelCount(), 1u);
    float lowest = ChannelFrequency(*state, 0, count);
    // All channels are searched because the sign of the spread decides which end is lowest.
    for (std::uint32_t c = 1; c < count; ++c)
        lowest = std::min(lowest, ChannelFrequency(*state, c, count));
    const std::int32_t order = std::clamp(state->order, 1, kPhasorFilterMaxOrder);
    // The floor of 1 counts at least one sample per section, also for an unknown cutoff mode,
    // whose argument is 0. In mode 0 with order 3, 1000 Hz and 48000 Hz, b is 16 and the trip 2 x
    // 3 x 16 = 96 samples.
    const double trip = 2.0 * order * std::max(CoefficientArgument(*state, lowest, rate), 1.0f);
    return PhaserTailSamples(state->feedback, trip, rate);
}

// Works in semitones relative to 440 Hz; the 69 added to the offset and the 5.75 (69 / 12) taken
// off again cancel. With full tracking, note 72 doubles 1000 Hz to 2000 Hz. Channel 0 is never
// shifted; of two channels at spread 12, channel 1 lies 6 semitones higher, a factor of 1.414.
// Clamping freq to at least 20 keeps the logarithm finite.
float PhasorFilter::ChannelFrequency(const PhasorFilterState& state, std::uint32_t channel,
                                     std::uint32_t count) noexcept
{
    const float freq = HeldInRange(state.freq, 20.0f, 20000.0f);
    const float tracking = HeldInRange(state.keyTracking, 0.0f, 1.0f);
    const float spread = HeldInRange(state.spread, -12.0f, 12.0f);
    const float e = std::exp2(tracking * 0.083333336f * (state.note - 60.0f));
    const float h = std::log2(e * (freq * 0.0022727272f));
    const float offset = static_cast<float>(channel) * spread / static_cast<float>(count) + 69.0f;
    return std::exp2((h * 12.0f + offset) * 0.083333336f - 5.75f) * 440.0f;
}

// Mode 1 divides by pi and ignores the order, while mode 0 divides by the order, so there a higher
// order lowers the argument. At 48000 Hz and 1000 Hz, mode 1 gives 15.28 and mode 0 with order 3
// gives 16.
float PhasorFilter::CoefficientArgument(const PhasorFilterState& state, float frequency,
                                        float sampleRate) noexcept
{
    // A key-tracked frequency stays below half the rate.
    const float f = std::min(frequency, 0.499f * sampleRate);
    if (state.cutoffMode == 1)
        return static_cast<float>(static_cast<double>(sampleRate / f) * 0.3183098861837907);
    if (state.cutoffMode == 0)
        return sampleRate / (f * static_cast<float>(state.order));
    // Any other mode value ends here instead of being clamped.
    return 0.0f;
}

void PhasorFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                           float* const* channels, bool&)
{
    auto& state = static_cast<PhasorFilterState&>(base);
    // Leaves the buffers as they are, and keeps the table index and the division by order in
    // CoefficientArgument valid.
    if (state.order < 1 || state.order > kPhasorFilterMaxOrder)
        return;
    const float depth = HeldInRange(state.depth, 0.0f, 1.0f);
    // The squares of dry and wet add up to 1: depth 0.5 gives 0.894 and 0.447.
    const float dry = 1.0f / std::sqrt(1.0f + depth * depth);
    const float wet = depth * dry;
    const float feedback = HeldInRange(state.feedback, -kPhasorFilterMaxFeedback, kPhasorFilterMaxFeedback);
    const float rate = GetSampleRate();
    const AllpassChainFunction chain = kAllpassChainsByOrder[static_cast<std::size_t>(state.order - 1)];
    // Chains exist for the channels at Prepare; a bus that gained channels since passes the others unchanged.
    const auto count =
        static_cast<std::uint32_t>(std::min<std::size_t>(state.chains.size(), GetChannelCount()));
    for (std::uint32_t c = 0; c < count; ++c)
    {
        PhasorFilterChain& record = state.chains[c];
        // Passes the bus's present channel count, not the limited one, so the spread is divided
        // over the same number as in GetTailLength.
        const float b = CoefficientArgument(state, ChannelFrequency(state, c, GetChannelCount()), rate);
        // The null sweep selects one coefficient for the whole block, so a new frequency, note or
        // spread takes effect at a block boundary.
        chain(record.sections.data(), record.memory, channels[c], nullptr,
              FirstOrderAllpass::CoefficientFromTan(b), frames, feedback, dry, wet);
        // A sample that is not finite must not stay in the recursion.
        if (!std::isfinite(record.memory))
            record = PhasorFilterChain{};
    }
}
} // namespace vyr
