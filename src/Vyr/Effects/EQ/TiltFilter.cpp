/*
 * Tilts the spectrum around a pivot frequency with one first-order shelf section per channel. A
 * setter stores its value and raises designDirty; the next State::Process designs once, copies the
 * coefficients into the sections and filters in place. Only the tilt id is owned here: the pivot
 * is bound to the shared filter frequency, so the shared filter parameters must be registered
 * before the constructor builds its bindings.
 */
#include "Vyr/Effects/EQ/TiltFilter.h"

#include "Vyr/Effects/EQ/EqDesignLimits.h"
#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
ParameterId tiltId = 0;
std::once_flag tiltRegistered;
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

TiltFilter::State::State(const State& other, MemoryPool* pool) noexcept
    : SectionBankState(other, pool), freq(other.freq), tilt(other.tilt)
{
}

ElementState* TiltFilter::State::Clone(MemoryPool& pool) const
{
    return new (pool) State(*this, &pool);
}

void TiltFilter::State::Process(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    if (designDirty)
    {
        const float f = HeldDesignFraction(freq / sampleRate);
        // The tilt in decibels becomes a linear gain and its inverse: +6 dB gives g = 1.995 and
        // 1/g = 0.501, so the two ends move by equal amounts in opposite directions. A tilt of 0
        // gives 1 for both.
        const double g = std::pow(10.0, 0.05 * static_cast<double>(tilt));
        coefficients = FirstOrderSection::DesignShelf(f, 1.0 / g, g);
        // Reaches all sections, not just the first `count`: the flag drops below, so a section
        // left out here would keep an old design if it were used later.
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
            // Comes before "Tilt" so that the shared frequency has an id when the constructor
            // binds it.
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

TiltFilter::TiltFilter(const String& elementName) : VoicePooledEffect("Tilt", elementName)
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

// A result of 0 means not found. Shared names other than the frequency's are turned into 0 as
// well, since this element has no binding for them.
ParameterId TiltFilter::GetParameterId(const char* parameterName) const
{
    if (const ParameterId found = VoicePooledEffect::GetParameterId(parameterName); found != 0)
        return found;
    // Of the shared filter parameters only "Freq" is bound here.
    const ParameterId shared = FilterParameters::SharedIdOf(parameterName);
    return shared == FilterParameters::FreqId() ? shared : 0;
}

std::int32_t TiltFilter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

std::size_t TiltFilter::VoiceBytes() const
{
    return SectionVectorBytes<FirstOrderSection>(VoiceChannels(State::kMaxChannels));
}

void TiltFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool& silent)
{
    auto& state = static_cast<State&>(base);
    state.Process(channels, state.ChannelsToFilter(GetChannelCount()), frames);
    silent = false;
}
} // namespace vyr
