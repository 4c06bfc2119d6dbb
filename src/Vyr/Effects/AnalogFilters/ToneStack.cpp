/*
 * Filters each channel through a modelled tone control network and applies a power-of-ten output
 * gain. The parameter setters only store values in a state; Process compares them with what the
 * filters hold and redesigns all of them before the block when they differ. Prepare sizes the
 * filter set to the output bus and designs it as well, while histories survive both routes. The
 * ids live in one process-wide table filled by RegisterParameters, which has to run before an id
 * is read.
 */
#include "Vyr/Effects/AnalogFilters/ToneStack.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Filters/RingTail.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Every id is 0 until RegisterParameters has run.
struct ToneStackIds
{
    ParameterId bass = 0;
    ParameterId mid = 0;
    ParameterId treble = 0;
    ParameterId gain = 0;
    ParameterId model = 0;
};
ToneStackIds toneStackIds;
std::once_flag toneStackRegistered;
constexpr const char* kToneStackOwner = "ToneStack";
constexpr auto kToneStackModels = static_cast<std::int32_t>(kToneStackModelCount);
/** A single real pole falls 120 dB in ln(10^6) time constants. */
constexpr double kToneStackTimeConstants = 13.815510557964274;

// Keeps a stored number usable as a table index: -3 becomes 0, and a number past the end becomes
// the last circuit.
std::int32_t HeldToneStackModel(std::int32_t model) noexcept
{
    return std::clamp(model, 0, kToneStackModels - 1);
}

/** The knobs held in 0..1 and the circuit held in the table, into a filter. */
void ApplyToneStackSettings(ToneStackDsp& filter, const ToneStackState& state) noexcept
{
    filter.bass = HeldInRange(state.bass, 0.0f, 1.0f);
    filter.mid = HeldInRange(state.mid, 0.0f, 1.0f);
    filter.treble = HeldInRange(state.treble, 0.0f, 1.0f);
    filter.SetModel(GetToneStackModels()[static_cast<std::size_t>(HeldToneStackModel(state.model))]);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* ToneStackState::Clone(MemoryPool& pool) const
{
    return CloneIn(*this, pool);
}

void ToneStackState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The upper clamp keeps the loops inside the fixed array, and the lower one turns a negative
    // bus size into no channels.
    const std::int32_t wanted = std::clamp(GetOutputNumChannels(0), 0, kMaxChannels);
    // Runs while channelCount still holds the old size, so only added channels start fresh. Going
    // from 2 to 6 channels renews 2 to 5 and keeps 0 and 1. Shrinking leaves the surplus filters
    // stale, and a later growth renews them here.
    for (std::int32_t c = channelCount; c < wanted; ++c)
        channels[static_cast<std::size_t>(c)] = ToneStackDsp{};
    channelCount = wanted;
    for (std::int32_t c = 0; c < channelCount; ++c)
    {
        ToneStackDsp& filter = channels[static_cast<std::size_t>(c)];
        filter.sampleRate = sampleRate;
        ApplyToneStackSettings(filter, *this);
        filter.UpdateCoefficients();
    }
}

void ToneStackState::Reset()
{
    for (std::int32_t c = 0; c < channelCount; ++c)
        channels[static_cast<std::size_t>(c)].ClearHistory();
}

bool ToneStackState::NeedsDesign() const noexcept
{
    // The first filter stands for all, since settings are written to every active channel
    // together. The knobs are compared as held, the same way they were stored: a bass of 1.5
    // compares as 1.0 and does not force a redesign on every block.
    const ToneStackDsp& first = channels[0];
    return HeldToneStackModel(model) != appliedModel || HeldInRange(bass, 0.0f, 1.0f) != first.bass ||
           HeldInRange(mid, 0.0f, 1.0f) != first.mid || HeldInRange(treble, 0.0f, 1.0f) != first.treble;
}

void ToneStackState::Design() noexcept
{
    // Stored in held form to match the test in NeedsDesign; a raw number outside the table would
    // never compare equal, and each block would design again.
    appliedModel = HeldToneStackModel(model);
    for (std::int32_t c = 0; c < channelCount; ++c)
    {
        ToneStackDsp& filter = channels[static_cast<std::size_t>(c)];
        ApplyToneStackSettings(filter, *this);
        filter.UpdateCoefficients();
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void ToneStack::RegisterParameters()
{
    // Each constructor calls this, so the flag keeps later elements from registering the same
    // parameters again.
    std::call_once(
        toneStackRegistered,
        []
        {
            ParameterRegistry& registry = ParameterRegistry::Instance();
            auto knob = [&](const char* name, float defaultValue)
            {
                ParameterDescription<float> d(name, ParameterRange{0.0f, 1.0f},
                                              ParameterUnit::PercentNormalized, nullptr, defaultValue);
                d.ownerType = kToneStackOwner;
                return registry.Register(d);
            };
            toneStackIds.bass = knob("Bass", 0.5f);
            toneStackIds.mid = knob("Mid", 0.5f);
            toneStackIds.treble = knob("Treble", 0.5f);
            toneStackIds.gain = knob("Gain", 0.3f);

            // Names are taken in table order, so an entry's position is the model number that
            // SetModel stores.
            std::array<const char*, kToneStackModelCount> names{};
            for (std::size_t m = 0; m < kToneStackModelCount; ++m)
                names[m] = GetToneStackModels()[m].name;
            ParameterDescription<std::int32_t> model("Model", 0, IntParameterRange{0, kToneStackModels - 1});
            model.ownerType = kToneStackOwner;
            MakeEnumEntries(model, names.data(), kToneStackModels);
            // A value outside the table has no name.
            model.valueToText = [](ParameterOwner*, const std::int32_t& value)
            {
                return value >= 0 && value < kToneStackModels
                           ? String(GetToneStackModels()[static_cast<std::size_t>(value)].name)
                           : String();
            };
            toneStackIds.model = registry.Register(model);
        });
}

ParameterId ToneStack::GetBassId() noexcept
{
    return toneStackIds.bass;
}
ParameterId ToneStack::GetMidId() noexcept
{
    return toneStackIds.mid;
}
ParameterId ToneStack::GetTrebleId() noexcept
{
    return toneStackIds.treble;
}
ParameterId ToneStack::GetGainId() noexcept
{
    return toneStackIds.gain;
}
ParameterId ToneStack::GetModelId() noexcept
{
    return toneStackIds.model;
}

ToneStack::ToneStack(const String& elementName) : BasicProcessingElement("ToneStack", elementName)
{
    // Has to come first: the bindings and the generic id table below copy the ids by value, and
    // would otherwise hold zeros.
    RegisterParameters();
    SetDisplayType("Tone Stack");
    SetStates(new ToneStackState(this), new ToneStackState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        toneStackIds.model, this, &ToneStack::GetModel, &ToneStack::SetModel));
    auto bind = [&](ParameterId id, float (ToneStack::*get)(ToneStackState*) const,
                    void (ToneStack::*set)(ToneStackState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    bind(toneStackIds.bass, &ToneStack::GetBass, &ToneStack::SetBass);
    bind(toneStackIds.mid, &ToneStack::GetMid, &ToneStack::SetMid);
    bind(toneStackIds.treble, &ToneStack::GetTreble, &ToneStack::SetTreble);
    bind(toneStackIds.gain, &ToneStack::GetGain, &ToneStack::SetGain);
    AddParameterInfos(std::move(infos));
    SetGenericIdTable(
        {toneStackIds.model, toneStackIds.bass, toneStackIds.mid, toneStackIds.treble, toneStackIds.gain});
}

std::int32_t ToneStack::GetTailLength(RenderContext&)
{
    // The network's slowest pole is slow where the bass pot is open (tens of milliseconds to over a second),
    // and what it still holds when the input stops would end in a step if the tail were shorter.
    const double rate = GetSampleRate();
    // One thousandth of the rate, so 48 frames at 48000 Hz. It is both the answer when there is no
    // state or no rate and the floor for the computed tail.
    const auto shortest = static_cast<std::int32_t>(rate * 0.001);
    const auto* state = static_cast<const ToneStackState*>(GetLiveState());
    if (state == nullptr || !(rate > 0.0))
        return shortest;
    // A local filter takes the live state's current knobs, so the tail can be asked for without
    // touching the filters that are processing audio.
    ToneStackDsp filter;
    filter.sampleRate = static_cast<float>(rate);
    ApplyToneStackSettings(filter, *state);
    return RingTailFrames(filter.SlowestPoleDecay(), kToneStackTimeConstants, shortest);
}

void ToneStack::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool&)
{
    auto& state = static_cast<ToneStackState&>(base);
    if (state.channelCount == 0)
        return;
    // The knob is an exponent: 0 gives a gain of 1, the default 0.3 about 2, and 1 gives 10. It is
    // worked out per block and handed to the filters, so a gain change needs no redesign.
    const auto gain =
        static_cast<float>(std::pow(10.0, static_cast<double>(HeldInRange(state.gain, 0.0f, 1.0f))));
    // Must precede the channel loop so that a whole block, on all channels, runs with one design.
    if (state.NeedsDesign())
        state.Design();
    // The smaller count bounds both arrays: the prepared filters and the channel pointers passed
    // in.
    const std::int32_t count = std::min(state.channelCount, static_cast<std::int32_t>(GetChannelCount()));
    for (std::int32_t c = 0; c < count; ++c)
        state.channels[static_cast<std::size_t>(c)].Process(channels[c], frames, gain);
}
} // namespace vyr
