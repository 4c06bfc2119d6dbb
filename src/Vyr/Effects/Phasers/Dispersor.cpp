/*
 * Smears sound in time while leaving the level of each frequency alone, by sending every channel
 * through a cascade of identical all-pass sections. Order 1 uses first-order sections, order 2
 * half as many second-order ones, and each kind has its own bank per channel. Prepare obtains the
 * banks and clears them; Process derives one set of coefficients per block from the state's
 * values, writes it to the sections and runs the active ones. Voices take their banks from an
 * arena, so the element reserves that memory ahead of time.
 */
#include "Vyr/Effects/Phasers/Dispersor.h"

#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
// The ids stay 0 until RegisterParameters has run.
struct DispersorIds
{
    ParameterId spread = 0;
    ParameterId freq = 0;
    ParameterId order = 0;
    ParameterId stages = 0;
};
DispersorIds dispersorIds;
std::once_flag dispersorRegistered;

ParameterId AddDispersorFloat(const char* name, const char* displayName, ParameterRange range,
                              ParameterUnit unit, float defaultValue, float offset)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    // Both ranges start at 0, where a logarithm has no value; the mapper is given an offset with
    // each, 1 for Spread and 20 for Freq.
    description.SetLogMapper(range, offset);
    description.displayName = displayName;
    return ParameterRegistry::Instance().Add(description);
}

/** Runs the first `count` sections of one kind over a channel, sample by sample, the states in registers. */
void RunDispersorFirstOrder(DispersorFirstOrderBank& bank, float* x, std::uint32_t n) noexcept
{
    const auto count = static_cast<std::size_t>(bank.count);
    // One coefficient serves the whole run, as Process writes the same value to each section. The
    // count must not exceed 64, the size of the local copy of the states.
    const float c = bank.sections[0].c;
    std::array<float, 64> s;
    for (std::size_t k = 0; k < count; ++k)
        s[k] = bank.sections[k].s;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        float u = x[i];
        for (std::size_t k = 0; k < count; ++k)
        {
            // Input and feedback share the coefficient, which makes the gain 1 at all frequencies.
            // With c = 0.5 and an empty state, an input of 1 gives 0.5 and leaves 0.75 in the
            // state; a following 0 gives 0.75. The state must be updated after y, since it uses
            // the new output.
            const float y = u * c + s[k];
            s[k] = u - y * c;
            u = y;
        }
        x[i] = u;
    }
    for (std::size_t k = 0; k < count; ++k)
        bank.sections[k].s = s[k];
}

void RunDispersorSecondOrder(DispersorSecondOrderBank& bank, float* x, std::uint32_t n) noexcept
{
    const auto count = static_cast<std::size_t>(bank.count);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        float u = x[i];
        for (std::size_t k = 0; k < count; ++k)
        {
            SecondOrderAllpass& s = bank.sections[k];
            // The input side uses a2, a1, 1 and the output side 1, a1, a2. This mirrored order is
            // what keeps the gain at 1, so a change to one side needs the same change to the
            // other.
            const float y = s.a2 * u + s.a1 * s.x1 + s.x2 - (s.a1 * s.y1 + s.a2 * s.y2);
            // The older value moves first; the other way round, x2 would receive the new input and
            // the previous one would be lost.
            s.x2 = s.x1;
            s.x1 = u;
            s.y2 = s.y1;
            s.y1 = y;
            u = y;
        }
        x[i] = u;
    }
}
} // namespace

ElementState* DispersorState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    if (clone == nullptr)
        return nullptr;
    // Zero marks a rate not yet known, until Prepare fills it in. A tail length asked for before
    // that comes to 2 x 64 = 128 samples.
    clone->sampleRate = 0.0f;
    clone->spread = Dispersor::ClampSpread(spread);
    clone->freq = Dispersor::ClampFreq(freq);
    clone->order = Dispersor::ClampOrder(order);
    clone->stages = Dispersor::ClampStages(stages);
    clone->firstOrder.UseVoicePool(&pool);
    clone->secondOrder.UseVoicePool(&pool);
    return clone;
}

void DispersorState::Prepare(std::uint32_t maxBlockSize, float rate)
{
    ProcessingElementState::Prepare(maxBlockSize, rate);
    sampleRate = GetSampleRate();
    channelCount = static_cast<std::size_t>(std::max(GetOutputNumChannels(0), 0));
    // Memory is touched only when the channel count differs from what either bank array holds, so
    // a repeated Prepare with the same layout just clears the states.
    if (firstOrder.size() != channelCount || secondOrder.size() != channelCount)
    {
        firstOrder.Resize(channelCount, DispersorFirstOrderBank{});
        secondOrder.Resize(channelCount, DispersorSecondOrderBank{});
    }
    Reset();
}

void DispersorState::Reset()
{
    for (DispersorFirstOrderBank& bank : firstOrder)
        for (FirstOrderAllpass& section : bank.sections)
            section.ResetState();
    for (DispersorSecondOrderBank& bank : secondOrder)
        for (SecondOrderAllpass& section : bank.sections)
            section.y1 = section.y2 = 0.0f;
}

float Dispersor::ClampFreq(float value) noexcept
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 20000.0f ? value : 20000.0f;
}

std::int32_t Dispersor::ClampStages(std::int32_t value) noexcept
{
    // Zero and negative counts become 1, so the divisions by the stage count in Process and
    // GetTailLength cannot divide by zero.
    const std::int32_t limited = std::min(value, DispersorState::kMaxStages);
    return limited < 2 ? 1 : limited;
}

void Dispersor::RegisterParameters()
{
    std::call_once(dispersorRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       // Added straight to the registry, with no owner type.
                       dispersorIds.spread = AddDispersorFloat("Spread", "Spread", {0.0f, 1000.0f},
                                                               ParameterUnit::MilliSeconds, 20.0f, 1.0f);
                       dispersorIds.freq = AddDispersorFloat("Freq", "Frequency", {0.0f, 20000.0f},
                                                             ParameterUnit::Hertz, 40.0f, 20.0f);
                       ParameterDescription<std::int32_t> order("Order", 1, IntParameterRange{1, 2});
                       dispersorIds.order = ParameterRegistry::Instance().Add(order);
                       ParameterDescription<std::int32_t> stages(
                           "Stages", 64, IntParameterRange{1, DispersorState::kMaxStages});
                       dispersorIds.stages = ParameterRegistry::Instance().Add(stages);
                   });
}

ParameterId Dispersor::GetSpreadId() noexcept
{
    return dispersorIds.spread;
}
ParameterId Dispersor::GetFreqId() noexcept
{
    return dispersorIds.freq;
}
ParameterId Dispersor::GetOrderId() noexcept
{
    return dispersorIds.order;
}
ParameterId Dispersor::GetStagesId() noexcept
{
    return dispersorIds.stages;
}

Dispersor::Dispersor(const String& elementName) : BasicProcessingElement("Dispersor", elementName)
{
    RegisterParameters();
    SetStates(new DispersorState(this), new DispersorState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(dispersorIds.spread, this, &Dispersor::GetSpread,
                                                           &Dispersor::SetSpread));
    infos.push_back(std::make_unique<ParameterInfo<float>>(dispersorIds.freq, this, &Dispersor::GetFreq,
                                                           &Dispersor::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        dispersorIds.order, this, &Dispersor::GetOrder, &Dispersor::SetOrder));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        dispersorIds.stages, this, &Dispersor::GetStages, &Dispersor::SetStages));
    AddParameterInfos(std::move(infos));
    // The position in this list is the generic id: 0 Spread, 1 Freq, 2 Order, 3 Stages.
    SetGenericIdTable({dispersorIds.spread, dispersorIds.freq, dispersorIds.order, dispersorIds.stages});
}

void Dispersor::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void Dispersor::SetParent(Element* newParent)
{
    // The base class goes first, so that the reservation looks for a keygroup around the new
    // parent.
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void Dispersor::ReserveVoiceMemory()
{
    const std::int32_t channels = GetOutputNumChannels(0);
    // A voice's Prepare takes both kinds of bank whatever the order is set to, so the request is
    // the sum of the two.
    voiceMemory.ReserveInKeygroupOf(*this,
                                    ChannelRecords<DispersorFirstOrderBank>::VoiceBytes(channels) +
                                        ChannelRecords<DispersorSecondOrderBank>::VoiceBytes(channels));
}

std::int32_t Dispersor::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<DispersorState*>(context.GetElementState(*this));
    if (state == nullptr)
        return 0;
    const float stages = static_cast<float>(ClampStages(state->stages));
    // This is 64 times the per-section delay used for order 1. At 48000 Hz, 20 ms and 64 stages it
    // is 960 + 64 = 1024, and the result is 2048 samples.
    const float each = state->sampleRate * 0.064f * ClampSpread(state->spread) / stages + 64.0f;
    // The cap at 1.0e9 keeps the doubled value, at most 2000000000, within a signed 32-bit
    // integer.
    return 2 * static_cast<std::int32_t>(std::min(each, 1.0e9f));
}

void Dispersor::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                        float* const* channels, bool&)
{
    auto& state = static_cast<DispersorState&>(base);
    const float fs = state.sampleRate;
    const std::int32_t stages = ClampStages(state.stages);
    const float spread = ClampSpread(state.spread);
    // If either bank array got no memory the count is 0, and both orders leave the signal as it
    // is.
    const auto count =
        std::min<std::size_t>({state.firstOrder.size(), state.secondOrder.size(), GetChannelCount()});
    if (state.order == 1)
    {
        // The delay of one section at low frequencies, in samples. At 48000 Hz, 20 ms and 64
        // stages x is 15 + 1 = 16 and c = (1 - 16) / (1 + 16), about -0.88. With a spread of 0, x
        // is 1 and c is 0, which turns each section into a plain delay of one sample.
        const float x = fs * 0.001f * spread / static_cast<float>(stages) + 1.0f;
        const float c = FirstOrderAllpass::CoefficientFromTan(x);
        for (std::size_t i = 0; i < count; ++i)
        {
            DispersorFirstOrderBank& bank = state.firstOrder[i];
            for (FirstOrderAllpass& section : bank.sections)
                section.c = c;
            // Sections that sat out still hold old audio and are emptied before they rejoin. Going
            // from 64 stages to 16 and then to 32 clears sections 16 to 31; when the count falls,
            // the loop does nothing.
            for (std::int32_t k = bank.count; k < stages; ++k)
                bank.sections[static_cast<std::size_t>(k)].s = 0.0f;
            bank.count = stages;
            RunDispersorFirstOrder(bank, channels[i], frames);
            // The state feeds back into itself, so a NaN or infinity would never leave. The first
            // section meets bad input first, which is why testing it is enough to decide on
            // clearing the whole bank for the next block.
            if (!std::isfinite(bank.sections[0].s))
                for (FirstOrderAllpass& section : bank.sections)
                    section.ResetState();
        }
    }
    else if (state.order == 2)
    {
        // Each section counts for two stages, rounded up: 64 stages give 32 sections, 5 give 3 and
        // 1 gives 1. With the numbers above, b is 960 / 32 + 2 = 32.
        const auto h = static_cast<std::int32_t>(std::ceil(static_cast<float>(stages) * 0.5f));
        const float b = 0.001f * fs * spread / static_cast<float>(h) + 2.0f;
        // The centre frequency as a fraction of the sample rate, 0.001 for 48 Hz at 48000 Hz. The
        // test avoids a division by zero while the rate is still 0.
        const float normFreq = fs > 0.0f ? ClampFreq(state.freq) / fs : 0.0f;
        const SecondOrderAllpass::Coefficients design = SecondOrderAllpass::Design(normFreq, b);
        for (std::size_t i = 0; i < count; ++i)
        {
            DispersorSecondOrderBank& bank = state.secondOrder[i];
            for (SecondOrderAllpass& section : bank.sections)
                section.SetCoefficients(design);
            for (std::int32_t k = bank.count; k < h; ++k)
                bank.sections[static_cast<std::size_t>(k)].y1 =
                    bank.sections[static_cast<std::size_t>(k)].y2 = 0.0f;
            bank.count = h;
            RunDispersorSecondOrder(bank, channels[i], frames);
            if (!std::isfinite(bank.sections[0].y1))
                for (SecondOrderAllpass& section : bank.sections)
                    section.ResetState();
        }
    }
}
} // namespace vyr
