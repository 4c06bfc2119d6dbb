/*
 * Runs a two-pole resonant low-pass over each channel, with a tail length that follows the ring of
 * its poles. Design turns cutoff, resonance and sample rate into a pole angle, a radius and an
 * input gain; ApplyDesign stores them, and ProcessBlock runs the recursion with one memory per
 * channel. Process brings the coefficients up to date before it filters. GetTailLength designs
 * afresh from the rendered state, so it does not rely on coefficients stored by an earlier block.
 */
#include "Vyr/Effects/Filters/IIRLFOFilter.h"

#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"
#include "Vyr/Effects/Filters/RingTail.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vyr
{
namespace
{
constexpr double kLowPass12TailSeconds = 0.01;
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ElementState* IIRLFOFilterState::Clone(MemoryPool& pool) const
{
    return new (pool) IIRLFOFilterState(*this, &pool);
}

IIRLFOFilterDesign IIRLFOFilterState::Design() const noexcept
{
    const float sampleRate = GetSampleRate();
    // Written as a negated comparison so that a NaN rate leaves here too, not only zero and
    // negative ones.
    if (!(sampleRate > 0.0f))
        return {};
    // Radians per sample: 1000 Hz at 48000 Hz gives about 0.131, and the upper limit of half the
    // rate gives pi.
    const float w =
        HeldInRange(KeyTrackedCutoff(freq, keyTracking, note), kLowestDesignFreq, 0.5f * sampleRate) *
        6.2831855f / sampleRate;
    // With w above 0 and the resonance within 0..1 the radius stays below 1: the poles inside the circle.
    const float resonance = HeldInRange(q, 0.0f, 1.0f);
    // The divisor simplifies to -(w + 24 resonance + 1 / (1 + w)). For w = 0.1, r is about 0.901
    // at resonance 0 and 0.996 at resonance 1.
    const float r = w / ((2.0f - w) + 2.0f * ((-12.0f * resonance - 1.0f) - 0.5f / (w + 1.0f))) + 1.0f;
    IIRLFOFilterDesign design;
    design.angle = w;
    design.radius = r;
    design.radius2 = r * r;
    // The squared distance from a pole to z = 1, which is the recursion's denominator at 0 Hz;
    // using it as the gain makes a constant input settle at its own value.
    design.inputGain = (1.0f + design.radius2) + -2.0f * std::cos(w) * r;
    return design;
}

void IIRLFOFilterState::ApplyDesign(const IIRLFOFilterDesign& design) noexcept
{
    angle = design.angle;
    radius = design.radius;
    radius2 = design.radius2;
    inputGain = design.inputGain;
}

void IIRLFOFilterState::ProcessBlock(float* const* channels, std::uint32_t count,
                                     std::uint32_t frames) noexcept
{
    const float gain = inputGain;
    const float r2 = radius2;
    auto step = [gain, r2](Memory& m, float x) noexcept
    {
        // The step is the pull toward the input plus r² times the previous step, so velocity may
        // be overwritten only after t has been formed.
        const float t = (x - m.position) * gain + m.velocity;
        m.position += t;
        m.velocity = t * r2;
        return m.position;
    };
    std::uint32_t ch = 0;
    // Testing ch + 1 keeps a count of 0 from wrapping. With 5 channels the pairs are 0-1 and 2-3,
    // and channel 4 is left to the branch below.
    for (; ch + 1 < count; ch += 2)
    {
        // Two channels in one loop: their recursions overlap.
        Memory a = memory[ch];
        Memory b = memory[ch + 1];
        float* left = channels[ch];
        float* right = channels[ch + 1];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            left[n] = step(a, left[n]);
            right[n] = step(b, right[n]);
        }
        memory[ch] = a;
        memory[ch + 1] = b;
    }
    if (ch < count)
    {
        Memory m = memory[ch];
        float* x = channels[ch];
        for (std::uint32_t n = 0; n < frames; ++n)
            x[n] = step(m, x[n]);
        memory[ch] = m;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

IIRLFOFilter::IIRLFOFilter(const String& elementName) : TrackingFilter("IIRLFOFilter", elementName)
{
    FilterParameters::RegisterParameters();
    SetDisplayType("LowPass 12");
    SetStates(new IIRLFOFilterState(this), new IIRLFOFilterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(BindFreq());
    infos.push_back(BindQ());
    infos.push_back(BindKeyTracking());
    AddParameterInfos(std::move(infos));
}

bool IIRLFOFilter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    // Runs after the base has loaded, so the legacy cutoff is not overwritten by it.
    LoadLegacyFreq(*this, node, version);
    return true;
}

std::int32_t IIRLFOFilter::GetTailLength(RenderContext& context)
{
    const auto shortest = static_cast<std::int32_t>(GetSampleRate() * kLowPass12TailSeconds);
    const IIRLFOFilterDesign design = RenderedState(context).Design();
    // A prepared state has a cutoff above 0, so a zero angle comes only from the empty design.
    if (design.angle == 0.0f)
        return shortest; // not prepared
    // y = G x + (1 + r^2 - G) y1 - r^2 y2, as the recursion runs it on the rounded coefficients.
    const auto r2 = static_cast<double>(design.radius2);
    const double decay = TwoPoleDecay(1.0 + r2 - static_cast<double>(design.inputGain), r2);
    return RingTailFrames(decay, kTwoPoleRingTimeConstants, shortest);
}

void IIRLFOFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                           float* const* channels, bool& silent)
{
    auto& state = static_cast<IIRLFOFilterState&>(base);
    state.UpdateCoefficients();
    state.ProcessBlock(channels, state.PreparedChannels(GetChannelCount()), frames);
    // The poles may still be ringing after the input has gone quiet, so the output is not reported
    // as silent.
    silent = false;
}
} // namespace vyr
