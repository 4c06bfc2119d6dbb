/*
 * Runs a four-pole resonant ladder low-pass, giving the coefficient design and state handling here
 * and leaving the sample loop to FilterMoogChannels. Design derives g, p and k from the tracked
 * cutoff and the resonance; ApplyDesign stores them and drops the step responses when they change.
 * Process updates the coefficients before filtering, while GetTailLength makes its own design from
 * the rendered state.
 */
#include "Vyr/Effects/Filters/MoogFilter.h"

#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"
#include "Vyr/Effects/Filters/RingTail.h"

#include <algorithm>
#include <new>

namespace vyr
{
namespace
{
/** Above this the compensated feedback would make the ladder oscillate without bound. */
constexpr float kMoogHighestResonance = 0.9f;
constexpr double kMoogTailSeconds = 0.1;
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* MoogFilterState::Clone(MemoryPool& pool) const
{
    return new (pool) MoogFilterState(*this, &pool);
}

MoogFilterDesign MoogFilterState::Design() const noexcept
{
    const float sampleRate = GetSampleRate();
    if (!(sampleRate > 0.0f))
        return {};
    const float cutoff2 =
        2.0f * HeldInRange(KeyTrackedCutoff(freq, keyTracking, note), kLowestDesignFreq, sampleRate);
    // The cutoff as a fraction of half the rate: 12000 Hz at 48000 Hz gives 0.5, and anything from
    // 24000 Hz up gives 1.
    const float f = std::min(cutoff2 / sampleRate, 1.0f);
    MoogFilterDesign design;
    design.g = 0.8f * f * (1.0f - f) + f;
    // Each stage has a gain of 2g / (1 + p) at 0 Hz, so this p keeps it at one. For f = 0.5, g is
    // 0.7 and p is 0.4.
    design.p = 2.0f * design.g - 1.0f;
    const float r = 1.0f - f;
    // The compensation factor grows from 1 at f = 1 through 1.475 at f = 0.5 toward 3.8 as f nears
    // 0, and multiplies the capped resonance.
    design.k = (1.0f + 0.5f * r * (r * r * 5.6f + f)) * HeldInRange(q, 0.0f, kMoogHighestResonance);
    return design;
}

void MoogFilterState::ApplyDesign(const MoogFilterDesign& design) noexcept
{
    // The responses belong to one set of k, g and p; an unchanged design keeps them, so they are
    // not worked out again for nothing.
    if (design.k != k || design.g != g || design.p != p)
        steps.Invalidate();
    k = design.k;
    g = design.g;
    p = design.p;
}

void MoogFilterState::ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    const MoogFilterDesign design{k, g, p};
    if (count > 0)
        steps.BeforeBlock(design, frames);
    FilterMoogChannels(steps, design, memory.data(), channels, count, frames);
}

// ---- Element ----------------------------------------------------------------------------------------------

MoogFilter::MoogFilter(const String& elementName) : TrackingFilter("MoogFilter", elementName)
{
    FilterParameters::RegisterParameters();
    SetDisplayType("LowPass 24");
    SetStates(new MoogFilterState(this), new MoogFilterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(BindFreq());
    infos.push_back(BindQ());
    infos.push_back(BindKeyTracking());
    AddParameterInfos(std::move(infos));
}

bool MoogFilter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    LoadLegacyFreq(*this, node, version);
    return true;
}

std::int32_t MoogFilter::GetTailLength(RenderContext& context)
{
    const auto shortest = static_cast<std::int32_t>(GetSampleRate() * kMoogTailSeconds);
    const MoogFilterDesign design = RenderedState(context).Design();
    // g and k are enough here, since p follows from g.
    return LadderTailFrames(design.g, design.k, shortest);
}

void MoogFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool& silent)
{
    auto& state = static_cast<MoogFilterState&>(base);
    state.UpdateCoefficients();
    state.ProcessBlock(channels, state.PreparedChannels(GetChannelCount()), frames);
    silent = false;
}
} // namespace vyr
