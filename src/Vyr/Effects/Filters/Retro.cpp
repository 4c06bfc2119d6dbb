#include "Vyr/Effects/Filters/Retro.h"

#include "Vyr/Effects/Filters/FilterModes.h"
#include "Vyr/Effects/Filters/LadderStages.h"
#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"
#include "Vyr/Effects/Filters/RingTail.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <span>

namespace vyr
{
namespace
{
ParameterId retroModeId = 0;
std::once_flag retroRegistered;

constexpr std::array<const char*, 3> kRetroModeLabels{"LP", "HP", "BP"};
constexpr double kRetroTailSeconds = 0.1;
/** The stage coefficient comes from this multiple of the cutoff over the rate, held at 0.5 at most. */
constexpr float kRetroCutoffScale = 1.78f;
constexpr float kRetroHighestF = 0.5f;
constexpr float kRetroResonanceScale = 0.95f;

using RetroLanes = double __attribute__((vector_size(16)));

/** The coefficients, and the powers of g the regrouped stages use, in every lane of T. */
template <class T> struct RetroCoefficients
{
    RetroCoefficients(double g0, double p0, double k0) noexcept
        : g(T{} + g0), g2(T{} + g0 * g0), g3(T{} + g0 * g0 * g0), g4(T{} + g0 * g0 * g0 * g0), p(T{} + p0),
          k(T{} + k0)
    {
    }
    T g, g2, g3, g4, p, k;
};

/** The input clipped: the upper bound in single precision, the lower one after widening. */
inline double RetroClip(float x) noexcept
{
    return std::max(static_cast<double>(std::min(x, 1.0f)), -1.0);
}

/** One sample through the ladder: u, the stages and the clipped last stage into s0 to s4 (LadderStages:
    only two multiply-adds and the soft clipper lie between one sample's last stage and the next one's). The
    clipper t - 0.166667 t³ runs as t (1 - 0.166667 t²), a step shorter. */
template <class T>
inline void RetroStep(T in, T& s0, T& s1, T& s2, T& s3, T& s4, const RetroCoefficients<T>& c) noexcept
{
    const T t = LadderStages(in - s4 * c.k, s0, s1, s2, s3, s4, c);
    s4 = t * (1.0 + -0.166667 * (t * t));
}

/** The response of `Mode` from u and the new states. */
template <std::int32_t Mode, class T> inline T RetroOutput(T u, T s3, T s4) noexcept
{
    if constexpr (Mode == 0)
        return s4;
    else if constexpr (Mode == 1)
        return u - s4;
    else
        return (s3 - s4) * 3.0;
}

/** A stereo pair as two lanes of one vector, then any further channels one by one. */
template <std::int32_t Mode>
void RunRetro(std::span<RetroState::Memory> memory, float* const* channels, std::uint32_t frames, double g,
              double p, double k) noexcept
{
    std::size_t ch = 0;
    if (memory.size() >= 2)
    {
        const RetroCoefficients<RetroLanes> c(g, p, k);
        RetroState::Memory& a = memory[0];
        RetroState::Memory& b = memory[1];
        RetroLanes s0{a.s0, b.s0}, s1{a.s1, b.s1}, s2{a.s2, b.s2}, s3{a.s3, b.s3}, s4{a.s4, b.s4};
        float* left = channels[0];
        float* right = channels[1];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            RetroStep(RetroLanes{RetroClip(left[n]), RetroClip(right[n])}, s0, s1, s2, s3, s4, c);
            const RetroLanes y = RetroOutput<Mode>(s0, s3, s4);
            left[n] = static_cast<float>(y[0]);
            right[n] = static_cast<float>(y[1]);
        }
        a = {s0[0], s1[0], s2[0], s3[0], s4[0]};
        b = {s0[1], s1[1], s2[1], s3[1], s4[1]};
        ch = 2;
    }
    const RetroCoefficients<double> c(g, p, k);
    for (; ch < memory.size(); ++ch)
    {
        RetroState::Memory m = memory[ch];
        float* x = channels[ch];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            RetroStep(RetroClip(x[n]), m.s0, m.s1, m.s2, m.s3, m.s4, c);
            x[n] = static_cast<float>(RetroOutput<Mode>(m.s0, m.s3, m.s4));
        }
        memory[ch] = m;
    }
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

RetroState::RetroState(const RetroState& other, MemoryPool* pool) noexcept
    : TrackingFilterState(other, pool), mode(other.mode), p(other.p), g(other.g), k(other.k)
{
}

ElementState* RetroState::Clone(MemoryPool& pool) const
{
    return new (pool) RetroState(*this, &pool);
}

RetroDesign RetroState::Design() const noexcept
{
    const float sampleRate = GetSampleRate();
    if (!(sampleRate > 0.0f))
        return {};
    const float fc = HeldInRange(KeyTrackedCutoff(freq, keyTracking, note), kLowestDesignFreq, sampleRate) *
                     kRetroCutoffScale;
    const auto f = static_cast<double>(std::min(fc / sampleRate, kRetroHighestF));
    const double r = 1.0 - f;
    RetroDesign design;
    design.g = 0.8 * f * r + f;
    design.p = 2.0 * design.g - 1.0;
    // Q beyond 1 would drive the cubic stage past its turning point.
    const float resonance = HeldInRange(q, 0.0f, 1.0f) * kRetroResonanceScale;
    design.k = ((r * r * 5.6 + f) * (0.5 * r) + 1.0) * static_cast<double>(resonance);
    return design;
}

void RetroState::ApplyDesign(const RetroDesign& design) noexcept
{
    p = design.p;
    g = design.g;
    k = design.k;
}

void RetroState::ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    const std::span<Memory> used(memory.data(), count);
    switch (mode)
    {
    case 0:
        RunRetro<0>(used, channels, frames, g, p, k);
        break;
    case 1:
        RunRetro<1>(used, channels, frames, g, p, k);
        break;
    case 2:
        RunRetro<2>(used, channels, frames, g, p, k);
        break;
    default:
        break; // a mode it does not know passes the sound
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Retro::RegisterParameters()
{
    std::call_once(retroRegistered,
                   []
                   {
                       FilterParameters::RegisterParameters();
                       retroModeId = RegisterFilterMode("Retro", kRetroModeLabels, &Retro::ModeToText);
                   });
}

ParameterId Retro::GetModeId() noexcept
{
    return retroModeId;
}

String Retro::ModeToText(ParameterOwner*, const std::int32_t& value)
{
    return FilterModeLabel(kRetroModeLabels, value);
}

Retro::Retro(const String& elementName) : TrackingFilter("Retro", elementName)
{
    RegisterParameters();
    SetDisplayType("Analog Filter");
    SetStates(new RetroState(this), new RetroState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(BindMode(retroModeId));
    infos.push_back(BindFreq());
    infos.push_back(BindQ());
    infos.push_back(BindKeyTracking());
    AddParameterInfos(std::move(infos));
}

bool Retro::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    LoadLegacyMode(*this, node, version, "RetroMode", retroModeId);
    LoadLegacyFreq(*this, node, version);
    return true;
}

std::int32_t Retro::GetTailLength(RenderContext& context)
{
    const auto shortest = static_cast<std::int32_t>(GetSampleRate() * kRetroTailSeconds);
    const RetroDesign design = RenderedState(context).Design();
    // The clipper's slope is 1 at rest: the ring dies away as the linear ladder's.
    return LadderTailFrames(design.g, design.k, shortest);
}

void Retro::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                    float* const* channels, bool& silent)
{
    auto& state = static_cast<RetroState&>(base);
    state.UpdateCoefficients();
    state.ProcessBlock(channels, state.PreparedChannels(GetChannelCount()), frames);
    silent = false;
}
} // namespace vyr
