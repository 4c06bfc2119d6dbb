#include "Vyr/Effects/EQ/TiltFilter.h"

#include "Vyr/Effects/EQ/EqDesignLimits.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
ParameterId tiltId = 0;
std::once_flag tiltRegistered;
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

TiltFilter::State::State(Element* owner) : ProcessingElementState(owner), filters(2) {}

TiltFilter::State::State(const State& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), filters(PoolAllocator<FirstOrderSection>(pool)), freq(other.freq),
      tilt(other.tilt)
{
}

ElementState* TiltFilter::State::Clone(MemoryPool& pool) const
{
    return new (pool) State(*this, &pool);
}

void TiltFilter::State::Prepare(std::uint32_t maxBlockSize, float rate)
{
    ProcessingElementState::Prepare(maxBlockSize, rate);
    sampleRate = rate;
    try
    {
        filters.resize(static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels)));
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound unfiltered.
        filters.clear();
    }
    Reset();
}

void TiltFilter::State::Reset()
{
    for (FirstOrderSection& filter : filters)
        filter.ResetState();
    designDirty = true;
}

void TiltFilter::State::Process(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    if (designDirty)
    {
        const float f = HeldDesignFraction(freq / sampleRate);
        const double g = std::pow(10.0, 0.05 * static_cast<double>(tilt));
        coefficients = FirstOrderSection::DesignShelf(f, 1.0 / g, g);
        for (FirstOrderSection& filter : filters)
            filter.CopyCoefficients(coefficients);
        designDirty = false;
    }
    for (std::uint32_t k = 0; k < count; ++k)
        filters[k].Process(channels[k], frames);
}

// ---- Element ----------------------------------------------------------------------------------------------

void TiltFilter::RegisterParameters()
{
    std::call_once(
        tiltRegistered,
        []
        {
            FilterParameters::RegisterParameters();
            ParameterDescription<float> tilt("Tilt", {-6.0f, 6.0f}, ParameterUnit::Decibels, nullptr, 0.0f);
            tilt.ownerType = "Tilt";
            tiltId = ParameterRegistry::Instance().Register(tilt);
        });
}

ParameterId TiltFilter::GetTiltId() noexcept
{
    return tiltId;
}

TiltFilter::TiltFilter(const String& elementName) : BasicProcessingElement("Tilt", elementName)
{
    RegisterParameters();
    SetStates(new State(this), new State(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::FreqId(), this,
                                                           &TiltFilter::GetFreq, &TiltFilter::SetFreq));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(tiltId, this, &TiltFilter::GetTilt, &TiltFilter::SetTilt));
    AddParameterInfos(std::move(infos));
    SetGenericIdTable({tiltId, FilterParameters::FreqId()});
}

void TiltFilter::SetFreq(State* state, float value)
{
    state->freq = value;
    state->designDirty = true;
}

void TiltFilter::SetTilt(State* state, float value)
{
    state->tilt = value;
    state->designDirty = true;
}

ParameterId TiltFilter::GetParameterId(const char* parameterName) const
{
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    // Of the shared filter parameters only "Freq" is bound here.
    const ParameterId shared = FilterParameters::SharedIdOf(parameterName);
    return shared == FilterParameters::FreqId() ? shared : 0;
}

std::int32_t TiltFilter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void TiltFilter::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void TiltFilter::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void TiltFilter::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(*this, SectionVectorBytes<FirstOrderSection>(State::kMaxChannels));
}

void TiltFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool& silent)
{
    auto& state = static_cast<State&>(base);
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(state.filters.size(), static_cast<std::size_t>(GetChannelCount())));
    state.Process(channels, count, frames);
    silent = false;
}
} // namespace vyr
