#include "Vyr/Effects/Filters/Rez.h"

#include "Vyr/Effects/Filters/FilterModes.h"
#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"
#include "Vyr/Effects/Filters/RingTail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>
#include <span>

namespace vyr
{
namespace
{
ParameterId rezModeId = 0;
std::once_flag rezRegistered;

constexpr std::array<const char*, 3> kRezModeLabels{"LP", "HP", "BP"};
constexpr double kRezTailSeconds = 0.1;
/** The frequency coefficient stops here, as the cutoff nears half the rate. */
constexpr double kRezHighestF = 1.55;

/** A channel pair's two doubles in one vector, each lane the same operations as a double. */
using RezLanes = double __attribute__((vector_size(16)));

/** The coefficients a step reads. */
struct RezStepCoefficients
{
    double f, q, invQ, inputToBand, bandLoss;
};

/** One sample through one channel (T double) or a pair (T RezLanes): low from the last band; the new band
    from the last band and low as one linear step, band + f q x - (f q + f^2) band - f low (which is
    band + f h with h below), so that each state waits on its last values through one multiply and two adds;
    the high-pass h = (x - band) q - low from the new low, off that chain. Returns the response before its
    scale to a float. */
template <std::int32_t Mode, class T>
inline T RezStep(T& low, T& band, T x, const RezStepCoefficients& c) noexcept
{
    const T lastLow = low;
    const T lastBand = band;
    low = lastLow + c.f * lastBand;
    band = (lastBand + c.inputToBand * x) + (c.bandLoss * lastBand - c.f * lastLow);
    if constexpr (Mode == 0)
        return low * c.invQ;
    else if constexpr (Mode == 1)
        return ((x - lastBand) * c.q - low) * c.invQ;
    else
        return band * c.invQ;
}

/** The channels in pairs, each pair in the two lanes of one vector, then the odd one. */
template <std::int32_t Mode>
void RunRez(std::span<RezState::Memory> memory, float* const* channels, std::uint32_t frames,
            const RezStepCoefficients& c) noexcept
{
    std::size_t ch = 0;
    for (; ch + 1 < memory.size(); ch += 2)
    {
        RezState::Memory& a = memory[ch];
        RezState::Memory& b = memory[ch + 1];
        RezLanes low{a.low, b.low};
        RezLanes band{a.band, b.band};
        float* left = channels[ch];
        float* right = channels[ch + 1];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const RezLanes x{static_cast<double>(left[n]), static_cast<double>(right[n])};
            const RezLanes y = RezStep<Mode>(low, band, x, c);
            left[n] = static_cast<float>(y[0]);
            right[n] = static_cast<float>(y[1]);
        }
        a.low = low[0];
        a.band = band[0];
        b.low = low[1];
        b.band = band[1];
    }
    if (ch < memory.size())
    {
        RezState::Memory m = memory[ch];
        float* x = channels[ch];
        for (std::uint32_t n = 0; n < frames; ++n)
            x[n] = static_cast<float>(RezStep<Mode>(m.low, m.band, static_cast<double>(x[n]), c));
        memory[ch] = m;
    }
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

RezState::RezState(const RezState& other, MemoryPool* pool) noexcept
    : TrackingFilterState(other, pool), mode(other.mode)
{
}

ElementState* RezState::Clone(MemoryPool& pool) const
{
    return new (pool) RezState(*this, &pool);
}

RezDesign RezState::Design() const noexcept
{
    const float sampleRate = GetSampleRate();
    if (!(sampleRate > 0.0f))
        return {};
    const float d = std::min(
        HeldInRange(KeyTrackedCutoff(freq, keyTracking, note), kLowestDesignFreq, sampleRate) / sampleRate,
        0.5f);
    RezDesign design;
    design.f = std::clamp(2.0 * std::sin(std::numbers::pi * static_cast<double>(d)), 0.0, kRezHighestF);
    // Formed in single precision, then widened: 0.49 at resonance 0, 0.08 at 1.
    design.damping = static_cast<double>(HeldInRange(q, 0.0f, 1.0f) * -0.41000003f + 0.49f);
    return design;
}

void RezState::ApplyDesign(const RezDesign& design) noexcept
{
    f = design.f;
    damping = design.damping;
    invDamping = 1.0 / damping;
    inputToBand = f * damping;
    bandLoss = -(inputToBand + f * f);
}

void RezState::ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    const std::span<Memory> used(memory.data(), count);
    const RezStepCoefficients c{f, damping, invDamping, inputToBand, bandLoss};
    switch (mode)
    {
    case 0:
        RunRez<0>(used, channels, frames, c);
        break;
    case 1:
        RunRez<1>(used, channels, frames, c);
        break;
    case 2:
        RunRez<2>(used, channels, frames, c);
        break;
    default:
        break; // a mode it does not know passes the sound
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Rez::RegisterParameters()
{
    std::call_once(rezRegistered,
                   []
                   {
                       FilterParameters::RegisterParameters();
                       rezModeId = RegisterFilterMode("Rez", kRezModeLabels, &Rez::ModeToText);
                   });
}

ParameterId Rez::GetModeId() noexcept
{
    return rezModeId;
}

String Rez::ModeToText(ParameterOwner*, const std::int32_t& value)
{
    return FilterModeLabel(kRezModeLabels, value);
}

Rez::Rez(const String& elementName) : TrackingFilter("Rez", elementName)
{
    RegisterParameters();
    SetDisplayType("Rez Filter");
    SetStates(new RezState(this), new RezState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(BindMode(rezModeId));
    infos.push_back(BindFreq());
    infos.push_back(BindQ());
    infos.push_back(BindKeyTracking());
    AddParameterInfos(std::move(infos));
}

bool Rez::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    LoadLegacyMode(*this, node, version, "RezMode", rezModeId);
    LoadLegacyFreq(*this, node, version);
    return true;
}

std::int32_t Rez::GetTailLength(RenderContext& context)
{
    const auto shortest = static_cast<std::int32_t>(GetSampleRate() * kRezTailSeconds);
    const RezDesign design = RenderedState(context).Design();
    if (design.f == 0.0)
        return shortest; // not prepared
    // The states (low, band) step by [[1, f], [-f, 1 - f d - f^2]].
    const double fd = design.f * design.damping;
    const double decay = TwoPoleDecay(2.0 - fd - design.f * design.f, 1.0 - fd);
    return RingTailFrames(decay, kTwoPoleRingTimeConstants, shortest);
}

void Rez::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames, float* const* channels,
                  bool&)
{
    auto& state = static_cast<RezState&>(base);
    state.UpdateCoefficients();
    state.ProcessBlock(channels, state.PreparedChannels(GetChannelCount()), frames);
}
} // namespace vyr
