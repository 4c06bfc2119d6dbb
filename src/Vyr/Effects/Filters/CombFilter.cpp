#include "Vyr/Effects/Filters/CombFilter.h"

#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/DSP/Vector/VectorPrefetch.h"
#include "Vyr/Effects/Filters/FilterModes.h"
#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <immintrin.h>
#include <mutex>

namespace vyr
{
namespace
{
ParameterId combModeId = 0;
std::once_flag combRegistered;

constexpr std::array<const char*, 2> kCombModeLabels{"Plus", "Minus"};
constexpr std::array<const char*, 2> kCombLegacyTags{"PlusCombFilter", "MinusCombFilter"};
/** The longest delay the line is sized for beyond a block. */
constexpr double kCombLineSeconds = 0.05;
/** A loop gain of 1 adds any offset up without bound once per period. */
constexpr float kCombHighestGain = 0.999f;
/** From this feedback on the tail is endless. */
constexpr float kCombEndlessFrom = 0.6f;
/** The shortest delay: the interpolation reads the sample after it. */
constexpr std::int32_t kCombShortestDelay = 2;
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

CombFilterState::CombFilterState(const CombFilterState& other) noexcept
    : ProcessingElementState(other), freq(other.freq), q(other.q), mode(other.mode),
      keyTracking(other.keyTracking), note(other.note)
{
}

ElementState* CombFilterState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

void CombFilterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    lineCount = 0;
    lines = nullptr;
    writeIndex = 0;
    length = CombFilter::LineLength(maxBlockSize, sampleRate);
    auto* owner = static_cast<CombFilter*>(GetOwner());
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 0, kMaxChannels);
    lines = memory.Take(static_cast<std::size_t>(channels) * static_cast<std::size_t>(length));
    if (lines == nullptr)
        return;
    lineCount = channels;
    Reset();
    dirty = true;
    UpdateDelay();
}

void CombFilterState::Reset()
{
    if (lines != nullptr)
        VecZero(static_cast<std::size_t>(lineCount) * static_cast<std::size_t>(length), lines);
}

void CombFilterState::UpdateDelay() noexcept
{
    if (!dirty)
        return;
    dirty = false;
    gain = CombFilter::LoopGain(q, mode);
    const float sampleRate = GetSampleRate();
    if (!(sampleRate > 0.0f) || length <= 2 * kCombShortestDelay)
        return;
    const float fc =
        HeldInRange(KeyTrackedCutoff(freq, keyTracking, note), kLowestDesignFreq, 0.5f * sampleRate);
    // Low notes with much tracking can ask for more than the line holds.
    const float delay = std::clamp(sampleRate / fc, static_cast<float>(kCombShortestDelay),
                                   static_cast<float>(length - kCombShortestDelay));
    delayInt = static_cast<std::int32_t>(delay);
    delayFrac = delay - static_cast<float>(delayInt);
}

namespace
{
/** One stretch of a channel: y = ((b - a) frac + a) g + x, stored over x and at `write`. Its reads (a at
    `read`, b the sample before) were all written before the stretch and none of them is written in it, so
    four samples go at once with the scalar loop's operations, rounded alike. */
inline void CombStretch(const float* read, float* write, float* x, float frac, float g,
                        std::uint32_t count) noexcept
{
    const float* before = read - 1;
    std::uint32_t n = 0;
    const __m128 fracs = _mm_set1_ps(frac);
    const __m128 gains = _mm_set1_ps(g);
    for (; n + 4 <= count; n += 4)
    {
        const __m128 a = _mm_loadu_ps(read + n);
        const __m128 b = _mm_loadu_ps(before + n);
        const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), fracs), a), gains),
                                    _mm_loadu_ps(x + n));
        _mm_storeu_ps(x + n, y);
        _mm_storeu_ps(write + n, y);
    }
    for (; n < count; ++n)
    {
        const float a = read[n];
        const float b = before[n];
        const float y = ((b - a) * frac + a) * g + x[n];
        x[n] = y;
        write[n] = y;
    }
}
} // namespace

void CombFilterState::ProcessBlock(float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept
{
    const float g = gain;
    const std::int32_t mask = length - 1;
    const float frac = delayFrac;
    const std::int32_t delay = delayInt;
    // A stretch ends before it would read what it writes: within the delay (its reads are then older than
    // it), short of the line's length less the delay and one (its writes then miss every position it reads),
    // and where the write or the read position wraps.
    const std::int32_t longest = std::min(delay, length - delay - 1);
    std::int32_t w = writeIndex;
    for (std::uint32_t ch = 0; ch < count; ++ch)
    {
        float* line = lines + static_cast<std::size_t>(ch) * static_cast<std::size_t>(length);
        float* x = channels[ch];
        w = writeIndex;
        for (std::uint32_t n = 0; n < frames;)
        {
            const std::int32_t r = (w - delay) & mask;
            if (r == 0)
            {
                // The sample before the read wraps to the line's end: this one alone.
                const float a = line[0];
                const float b = line[mask];
                const float y = ((b - a) * frac + a) * g + x[n];
                x[n] = y;
                line[w] = y;
                w = (w + 1) & mask;
                ++n;
                continue;
            }
            const std::int32_t stretch =
                std::min({static_cast<std::int32_t>(frames - n), longest, length - w, length - r});
            CombStretch(line + r, line + w, x + n, frac, g, static_cast<std::uint32_t>(stretch));
            n += static_cast<std::uint32_t>(stretch);
            w = (w + stretch) & mask;
        }
    }
    if (count > 0)
        writeIndex = w;
    // The next block's stretches (as long as this one), asked for while the other voices render: the write
    // walks a line last written tens of blocks ago, which hundreds of voices have pushed out of the cache.
    const std::int32_t ahead = std::min(static_cast<std::int32_t>(frames), length);
    const std::int32_t readFrom = (w - delay - 1) & mask;
    for (std::uint32_t ch = 0; ch < count; ++ch)
    {
        const float* line = lines + static_cast<std::size_t>(ch) * static_cast<std::size_t>(length);
        for (const std::int32_t from : {w, readFrom})
        {
            const std::int32_t first = std::min(ahead, length - from);
            VecPrefetch(line + from, static_cast<std::size_t>(first));
            VecPrefetch(line, static_cast<std::size_t>(ahead - first));
        }
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void CombFilter::RegisterParameters()
{
    std::call_once(combRegistered,
                   []
                   {
                       FilterParameters::RegisterParameters();
                       combModeId =
                           RegisterFilterMode("CombFilter", kCombModeLabels, &CombFilter::ModeToText);
                   });
}

ParameterId CombFilter::GetModeId() noexcept
{
    return combModeId;
}

String CombFilter::ModeToText(ParameterOwner*, const std::int32_t& value)
{
    return FilterModeLabel(kCombModeLabels, value);
}

std::int32_t CombFilter::LineLength(std::uint32_t maxBlockSize, float sampleRate) noexcept
{
    const double rate = sampleRate > 0.0f ? static_cast<double>(sampleRate) : 0.0;
    const auto longest = static_cast<std::uint32_t>(std::ceil(rate * kCombLineSeconds));
    return static_cast<std::int32_t>(std::bit_ceil(maxBlockSize + longest + 1));
}

float CombFilter::LoopGain(float q, std::int32_t mode) noexcept
{
    const float g = HeldInRange(q, 0.0f, kCombHighestGain);
    return mode == 0 ? g : -g;
}

CombFilter::CombFilter(const String& elementName) : TrackingFilter("CombFilter", elementName)
{
    RegisterParameters();
    SetDisplayType("Comb Filter");
    SetStates(new CombFilterState(this), new CombFilterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(combModeId, this, &CombFilter::GetMode,
                                                                  &CombFilter::SetMode));
    infos.push_back(BindFreq());
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::QId(), this, &CombFilter::GetQ,
                                                           &CombFilter::SetQ));
    infos.push_back(BindKeyTracking());
    AddParameterInfos(std::move(infos));
}

void CombFilter::SetQ(CombFilterState* state, float value)
{
    state->q = value;
    state->dirty = true;
    // The tail depends on the feedback.
    InvalidateTail();
}

void CombFilter::SetMode(CombFilterState* state, std::int32_t value)
{
    state->mode = value;
    state->dirty = true;
}

bool CombFilter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    LoadLegacyFreq(*this, node, version);
    return true;
}

bool CombFilter::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                           int documentFormat)
{
    if (!BasicProcessingElement::LoadState(node, context, documentFormat))
        return false;
    LoadLegacyTagMode(*this, node, documentFormat, kCombLegacyTags, combModeId);
    return true;
}

void CombFilter::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    BasicProcessingElement::SaveState(parentNode, context);
    SaveLegacyTag(parentNode, context, kCombLegacyTags, PrototypeState().mode);
}

std::int32_t CombFilter::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<CombFilterState*>(context.GetElementState(*this));
    if (state == nullptr)
        state = &PrototypeState();
    if (HeldInRange(state->q, 0.0f, kCombHighestGain) >= kCombEndlessFrom)
        return -1;
    return static_cast<std::int32_t>(context.GetSampleRate());
}

void CombFilter::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void CombFilter::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void CombFilter::ReserveVoiceMemory()
{
    voiceMemory.ReserveInKeygroupOf(
        *this,
        static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 2, CombFilterState::kMaxChannels)) *
                static_cast<std::size_t>(LineLength(GetMaxBlockSize(), GetSampleRate())) * sizeof(float) +
            64);
}

void CombFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                         float* const* channels, bool&)
{
    auto& state = static_cast<CombFilterState&>(base);
    if (state.lineCount == 0)
        return;
    state.UpdateDelay();
    // Lines exist for the channels at Prepare; a bus that gained channels since passes the others unchanged.
    const std::uint32_t count = (std::min(static_cast<std::uint32_t>(state.lineCount), GetChannelCount()));
    state.ProcessBlock(channels, count, frames);
}

std::shared_ptr<Element> CreateCombFilter(const String&)
{
    return std::make_shared<CombFilter>();
}
} // namespace vyr
