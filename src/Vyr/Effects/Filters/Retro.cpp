#include "Vyr/Effects/Filters/Retro.h"

#include "Vyr/Effects/Filters/FilterModes.h"
#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"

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

/** One sample through one channel's ladder, for one response. Each stage as (s_in + s_in') g - p s, regrouped
    so that only one multiply-add waits for the stage before. */
template <std::int32_t Mode>
inline float RetroStep(RetroState::Memory& m, float x, double g, double p, double k) noexcept
{
    // The upper bound in single precision, the lower one after widening.
    const double in = std::max(static_cast<double>(std::min(x, 1.0f)), -1.0);
    const double u = in - m.s4 * k;
    const double s1 = u * g + (m.s0 * g - p * m.s1);
    const double s2 = s1 * g + (m.s1 * g - p * m.s2);
    const double s3 = s2 * g + (m.s2 * g - p * m.s3);
    const double t = s3 * g + (m.s3 * g - p * m.s4);
    const double s4 = t + t * t * -0.166667 * t;
    m = {u, s1, s2, s3, s4};
    if constexpr (Mode == 0)
        return static_cast<float>(s4);
    else if constexpr (Mode == 1)
        return static_cast<float>(u - s4);
    else
        return static_cast<float>((s3 - s4) * 3.0);
}

/** The channels in pairs, whose recursions overlap in one loop, then the odd one. */
template <std::int32_t Mode>
void RunRetro(std::span<RetroState::Memory> memory, float* const* channels, std::uint32_t frames, double g,
              double p, double k) noexcept
{
    std::size_t ch = 0;
    for (; ch + 1 < memory.size(); ch += 2)
    {
        RetroState::Memory a = memory[ch];
        RetroState::Memory b = memory[ch + 1];
        float* left = channels[ch];
        float* right = channels[ch + 1];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            left[n] = RetroStep<Mode>(a, left[n], g, p, k);
            right[n] = RetroStep<Mode>(b, right[n], g, p, k);
        }
        memory[ch] = a;
        memory[ch + 1] = b;
    }
    if (ch < memory.size())
    {
        RetroState::Memory m = memory[ch];
        float* x = channels[ch];
        for (std::uint32_t n = 0; n < frames; ++n)
            x[n] = RetroStep<Mode>(m, x[n], g, p, k);
        memory[ch] = m;
    }
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

RetroState::RetroState(const RetroState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), freq(other.freq), q(other.q), mode(other.mode),
      keyTracking(other.keyTracking), note(other.note), p(other.p), g(other.g), k(other.k),
      memory(PoolAllocator<Memory>(pool))
{
}

ElementState* RetroState::Clone(MemoryPool& pool) const
{
    return new (pool) RetroState(*this, &pool);
}

void RetroState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    try
    {
        // Reserved whole, so that Reset can follow a bus that gains channels without allocating.
        memory.reserve(kMaxChannels);
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound unfiltered.
    }
    Reset();
    dirty = true;
    UpdateCoefficients();
}

void RetroState::Reset()
{
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    memory.resize(std::min(wanted, memory.capacity()));
    std::fill(memory.begin(), memory.end(), Memory{});
}

void RetroState::UpdateCoefficients() noexcept
{
    if (!dirty)
        return;
    dirty = false;
    const float sampleRate = GetSampleRate();
    if (!(sampleRate > 0.0f))
        return;
    const float fc = FloorAndCap(KeyTrackedCutoff(freq, keyTracking, note), sampleRate) * kRetroCutoffScale;
    const auto f = static_cast<double>(std::min(fc / sampleRate, kRetroHighestF));
    const double r = 1.0 - f;
    g = 0.8 * f * r + f;
    p = 2.0 * g - 1.0;
    // Q beyond 1 would drive the cubic stage past its turning point.
    const float resonance = HeldResonance(q, 1.0f) * kRetroResonanceScale;
    k = ((r * r * 5.6 + f) * (0.5 * r) + 1.0) * static_cast<double>(resonance);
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
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(retroModeId, this, &Retro::GetMode, &Retro::SetMode));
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

std::int32_t Retro::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate() * kRetroTailSeconds);
}

void Retro::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames, float* const* channels,
                    bool& silent)
{
    auto& state = static_cast<RetroState&>(base);
    state.UpdateCoefficients();
    // Memories exist for the channels at Prepare; a bus that gained channels since passes the others
    // unchanged.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(state.memory.size(), static_cast<std::size_t>(GetChannelCount())));
    state.ProcessBlock(channels, count, frames);
    silent = false;
}
} // namespace vyr
