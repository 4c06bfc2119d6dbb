#include "Vyr/Effects/Filters/MoogFilter.h"

#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"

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

MoogFilterState::MoogFilterState(const MoogFilterState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), freq(other.freq), q(other.q), keyTracking(other.keyTracking),
      note(other.note), memory(PoolAllocator<Memory>(pool))
{
}

ElementState* MoogFilterState::Clone(MemoryPool& pool) const
{
    return new (pool) MoogFilterState(*this, &pool);
}

void MoogFilterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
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

void MoogFilterState::Reset()
{
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    memory.resize(std::min(wanted, memory.capacity()));
    std::fill(memory.begin(), memory.end(), Memory{});
}

void MoogFilterState::UpdateCoefficients() noexcept
{
    if (!dirty)
        return;
    dirty = false;
    const float sampleRate = GetSampleRate();
    if (!(sampleRate > 0.0f))
        return;
    const float cutoff2 = 2.0f * FloorAndCap(KeyTrackedCutoff(freq, keyTracking, note), sampleRate);
    const float f = std::min(cutoff2 / sampleRate, 1.0f);
    g = 0.8f * f * (1.0f - f) + f;
    p = 2.0f * g - 1.0f;
    const float r = 1.0f - f;
    k = (1.0f + 0.5f * r * (r * r * 5.6f + f)) * HeldResonance(q, kMoogHighestResonance);
}

void MoogFilterState::ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    // Each stage as (s_in + s_in') g - s p, regrouped so that only one multiply-add waits for the stage
    // before: the chain through the ladder is then five multiply-adds per sample.
    const float kk = k;
    const float gg = g;
    const float pp = p;
    auto step = [kk, gg, pp](Memory& m, float x) noexcept
    {
        const float u = x - kk * m.s4;
        const float s1 = u * gg + (m.s0 * gg - m.s1 * pp);
        const float s2 = s1 * gg + (m.s1 * gg - m.s2 * pp);
        const float s3 = s2 * gg + (m.s2 * gg - m.s3 * pp);
        const float s4 = s3 * gg + (m.s3 * gg - m.s4 * pp);
        m = {u, s1, s2, s3, s4};
        return s4;
    };
    std::uint32_t ch = 0;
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

std::int32_t MoogFilter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate() * kMoogTailSeconds);
}

void MoogFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool& silent)
{
    auto& state = static_cast<MoogFilterState&>(base);
    state.UpdateCoefficients();
    // Memories exist for the channels at Prepare; a bus that gained channels since passes the others
    // unchanged.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(state.memory.size(), static_cast<std::size_t>(GetChannelCount())));
    state.ProcessBlock(channels, count, frames);
    silent = false;
}
} // namespace vyr
