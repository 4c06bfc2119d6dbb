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

using Lanes = float __attribute__((vector_size(16)));

/** The coefficients, and the powers of g the regrouped stages use, in every lane of T. */
template <class T> struct LadderCoefficients
{
    LadderCoefficients(float g0, float p0, float k0) noexcept
        : g(T{} + g0), g2(T{} + g0 * g0), g3(T{} + g0 * g0 * g0), g4(T{} + g0 * g0 * g0 * g0), p(T{} + p0),
          k(T{} + k0)
    {
    }
    T g, g2, g3, g4, p, k;
};

/** One sample through the ladder. Stage i gives (s(i-1) + s(i-1)') g - s(i) p; written out from u, with the
    parts from the last sample's states apart, only two multiply-adds lie between one sample's last stage and
    the next one's, instead of five. */
template <class T>
inline T LadderStep(T x, T& s0, T& s1, T& s2, T& s3, T& s4, const LadderCoefficients<T>& c) noexcept
{
    const T u = x - c.k * s4;
    const T a1 = c.g * s0 - c.p * s1;
    const T a2 = c.g * s1 - c.p * s2;
    const T a3 = c.g * s2 - c.p * s3;
    const T a4 = c.g * s3 - c.p * s4;
    s0 = u;
    s1 = c.g * u + a1;
    s2 = c.g2 * u + (c.g * a1 + a2);
    s3 = c.g3 * u + ((c.g2 * a1 + c.g * a2) + a3);
    s4 = c.g4 * u + ((c.g3 * a1 + c.g2 * a2) + (c.g * a3 + a4));
    return s4;
}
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
    const float f = std::min(cutoff2 / sampleRate, 1.0f);
    MoogFilterDesign design;
    design.g = 0.8f * f * (1.0f - f) + f;
    design.p = 2.0f * design.g - 1.0f;
    const float r = 1.0f - f;
    design.k = (1.0f + 0.5f * r * (r * r * 5.6f + f)) * HeldInRange(q, 0.0f, kMoogHighestResonance);
    return design;
}

void MoogFilterState::ApplyDesign(const MoogFilterDesign& design) noexcept
{
    k = design.k;
    g = design.g;
    p = design.p;
}

void MoogFilterState::ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    std::uint32_t ch = 0;
    if (count >= 2)
    {
        // A stereo pair as two lanes of one vector.
        const LadderCoefficients<Lanes> c(g, p, k);
        Memory& a = memory[0];
        Memory& b = memory[1];
        Lanes s0{a.s0, b.s0, 0.0f, 0.0f};
        Lanes s1{a.s1, b.s1, 0.0f, 0.0f};
        Lanes s2{a.s2, b.s2, 0.0f, 0.0f};
        Lanes s3{a.s3, b.s3, 0.0f, 0.0f};
        Lanes s4{a.s4, b.s4, 0.0f, 0.0f};
        float* left = channels[0];
        float* right = channels[1];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const Lanes y = LadderStep(Lanes{left[n], right[n], 0.0f, 0.0f}, s0, s1, s2, s3, s4, c);
            left[n] = y[0];
            right[n] = y[1];
        }
        a = {s0[0], s1[0], s2[0], s3[0], s4[0]};
        b = {s0[1], s1[1], s2[1], s3[1], s4[1]};
        ch = 2;
    }
    const LadderCoefficients<float> c(g, p, k);
    for (; ch < count; ++ch)
    {
        // In locals: the samples are floats too, and writing them would otherwise reload the memory.
        Memory m = memory[ch];
        float* x = channels[ch];
        for (std::uint32_t n = 0; n < frames; ++n)
            x[n] = LadderStep(x[n], m.s0, m.s1, m.s2, m.s3, m.s4, c);
        memory[ch] = m;
    }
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
