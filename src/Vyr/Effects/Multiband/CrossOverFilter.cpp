/*
 * Filters a bus in place down to one band of a crossover. The parameter setters store a raw value
 * in the state and mark it dirty; at the next Process, UpdateSections turns the values into
 * coefficients and one output gain, and each channel then runs through the sections of the current
 * type and is scaled. Prepare has to size the sections first, as Process handles no more channels
 * than it finds sections for. A voice works on a clone whose sections come from a memory pool, and
 * the element asks for that memory ahead of time.
 */
#include "Vyr/Effects/Multiband/CrossOverFilter.h"

#include "Vyr/DSP/CrossoverDesign.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/FrequencyText.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// Serves both as the range of the frequency parameters and as the limits UpdateSections holds
// their values to before a design.
constexpr ParameterRange kCrossoverRange{20.0f, 20000.0f};
constexpr std::array<const char*, 3> kCrossoverTypeLabels = {"LP", "BP", "HP"};
/** No layout has more channels; a voice's sections are reserved for this many at most. */
constexpr std::int32_t kMaxCrossoverChannels = 16;

struct CrossOverFilterIds
{
    ParameterId low = 0;
    ParameterId high = 0;
    ParameterId type = 0;
};
CrossOverFilterIds crossOverIds;
std::once_flag crossOverRegistered;

ParameterId RegisterCrossoverFrequency(const char* name, const char* displayName, float defaultValue)
{
    ParameterDescription<float> description =
        FrequencyDescription(name, displayName, kCrossoverRange, defaultValue, "CrossOverFilter");
    return ParameterRegistry::Instance().Register(description);
}

BiquadDesign SecondOrderOf(const CrossoverDesign& d) noexcept
{
    return {d.numerator[2], d.numerator[1], d.numerator[0], 1.0, -d.feedback[1], -d.feedback[0]};
}

// Reverses the order of the design's coefficients and flips the feedback signs: b[0] is
// numerator[4], a[1] is -feedback[3] and a[4] is -feedback[0].
FourthOrderSection::Record FourthOrderOf(const CrossoverDesign& d) noexcept
{
    FourthOrderSection::Record record;
    for (int k = 0; k < 5; ++k)
        record.b[k] = d.numerator[4 - k];
    record.a[0] = 1.0;
    for (int k = 1; k < 5; ++k)
        record.a[k] = -d.feedback[4 - k];
    return record;
}

// Channels that already had a section keep its memory; only added ones are cleared. Growing from 2
// to 4 clears indices 2 and 3, shrinking clears none.
template <class Vector> void SizeSections(Vector& sections, std::size_t channels)
{
    const std::size_t before = std::min(sections.size(), channels);
    sections.resize(channels);
    for (std::size_t c = before; c < channels; ++c)
        sections[c].Clear();
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

CrossOverFilterState::CrossOverFilterState(const CrossOverFilterState& other, MemoryPool* pool)
    : ProcessingElementState(other), lowSections(PoolAllocator<CrossoverSection>(pool)),
      midSectionsA(PoolAllocator<FourthOrderSection>(pool)),
      midSectionsB(PoolAllocator<FourthOrderSection>(pool)),
      highSections(PoolAllocator<CrossoverSection>(pool)), lowFrequency(other.lowFrequency),
      highFrequency(other.highFrequency), gain(other.gain), type(other.type), dirty(other.dirty)
{
    // The vectors are already bound to the pool, so these copies draw their storage from it.
    // `dirty` is copied as well, so a change still waiting on the source is designed by the copy's
    // next UpdateSections.
    lowSections.assign(other.lowSections.begin(), other.lowSections.end());
    midSectionsA.assign(other.midSectionsA.begin(), other.midSectionsA.end());
    midSectionsB.assign(other.midSectionsB.begin(), other.midSectionsB.end());
    highSections.assign(other.highSections.begin(), other.highSections.end());
}

ElementState* CrossOverFilterState::Clone(MemoryPool& pool) const
{
    try
    {
        return new (pool) CrossOverFilterState(*this, &pool);
    }
    catch (const std::bad_alloc&)
    {
        // The arena refused the sections: no voice copy (the voice runs on the live state).
        return nullptr;
    }
}

void CrossOverFilterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Marked even when no setter has run: the coefficients depend on the sample rate, and
    // UpdateSections returns at once on an unmarked state.
    dirty = true;
    const auto channels =
        static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxCrossoverChannels));
    // All four vectors must end up equally long, since Process takes its count from lowSections
    // alone and indexes the others with it. If a later resize throws after an earlier one
    // succeeded, all four are emptied.
    try
    {
        SizeSections(lowSections, channels);
        SizeSections(midSectionsA, channels);
        SizeSections(midSectionsB, channels);
        SizeSections(highSections, channels);
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot hold them: the voice passes its sound through unfiltered.
        lowSections.clear();
        midSectionsA.clear();
        midSectionsB.clear();
        highSections.clear();
    }
    UpdateSections(true);
}

void CrossOverFilterState::UpdateSections(bool clearMemory) noexcept
{
    if (!dirty)
        return;
    dirty = false;
    const double rate = GetSampleRate();
    if (!(rate > 0.0))
        return;
    // Held within the range where used: modulation can carry a frequency to 0 or below.
    const double low = HeldInRange(lowFrequency, kCrossoverRange.min, kCrossoverRange.max);
    const double high = HeldInRange(highFrequency, kCrossoverRange.min, kCrossoverRange.max);
    CrossoverDesign design;
    switch (type)
    {
    case 0:
    case 2:
    {
        auto& sections = type == 0 ? lowSections : highSections;
        DesignCrossoverSections(design, type, CrossoverDesignFrequency(type == 0 ? low : high, rate), 0.0);
        const BiquadDesign d = SecondOrderOf(design);
        for (CrossoverSection& section : sections)
        {
            // Both stages get the same design. A Butterworth section is 3 dB down at its cutoff,
            // so the pair is 6 dB down there.
            section.SetCoefficients(d, d);
            if (clearMemory)
                section.Reset();
        }
        gain = static_cast<float>(design.gain);
        break;
    }
    case 1:
    {
        // Matters only at low rates: at 32000 Hz an edge stops at 16000, while at 44100 Hz half
        // the rate already lies above the 20000 limit.
        const double nyquist = 0.5 * rate;
        const double a = std::min(low, nyquist), b = std::min(high, nyquist);
        const double lo = std::min(a, b), hi = std::max(a, b);
        // Never narrower than a semitone around its geometric centre.
        const double centre = std::sqrt(lo * hi);
        // The factors are half a semitone down and up, 2^(-1/24) and 2^(1/24). Two edges at 1000
        // become about 971.5 and 1029.3; edges of 200 and 2000 have their centre near 632.5, so
        // min and max leave them alone.
        const double f1 = std::min(0.9715319 * centre, lo);
        const double f2 = std::max(1.0293022 * centre, hi);
        DesignCrossoverSections(design, 1, CrossoverDesignFrequency(f1, rate),
                                CrossoverDesignFrequency(f2, rate));
        const FourthOrderSection::Record record = FourthOrderOf(design);
        for (std::size_t c = 0; c < midSectionsA.size(); ++c)
        {
            midSectionsA[c].SetCoefficients(record);
            midSectionsB[c].SetCoefficients(record);
            if (clearMemory)
            {
                midSectionsA[c].Reset();
                midSectionsB[c].Reset();
            }
        }
        float g = static_cast<float>(design.gain);
        // A band whose edges meet or cross is silent, and fades in over its first semitone.
        const float ratio = static_cast<float>(high / low);
        // The ratio uses the frequencies before they were put in order, so crossed edges give a
        // value below 1: low 1000 and high 500 make 0.5, the scaled value turns negative and the
        // clamp sets the gain to 0.
        if (ratio < 1.0594631f)
            g *= std::clamp(ratio * 0.94387424f - 0.94387424f, 0.0f, 1.0f);
        gain = g;
        break;
    }
    // An unknown type leaves coefficients and gain as they were; Process then applies the gain
    // alone.
    default:
        break;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void CrossOverFilter::RegisterParameters()
{
    std::call_once(crossOverRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       crossOverIds.low = RegisterCrossoverFrequency("LowFrequency", "Low-Mid Freq", 200.0f);
                       crossOverIds.high =
                           RegisterCrossoverFrequency("HighFrequency", "Mid-High Freq", 2000.0f);
                       ParameterDescription<std::int32_t> type("Type", 1, IntParameterRange{0, 2});
                       type.ownerType = "CrossOverFilter";
                       MakeEnumEntries(type, kCrossoverTypeLabels.data(),
                                       static_cast<std::int32_t>(kCrossoverTypeLabels.size()));
                       crossOverIds.type = ParameterRegistry::Instance().Register(type);
                   });
}

ParameterId CrossOverFilter::GetLowFrequencyId() noexcept
{
    return crossOverIds.low;
}
ParameterId CrossOverFilter::GetHighFrequencyId() noexcept
{
    return crossOverIds.high;
}
ParameterId CrossOverFilter::GetTypeId() noexcept
{
    return crossOverIds.type;
}

CrossOverFilter::CrossOverFilter(const String& elementName)
    : BasicProcessingElement("CrossOverFilter", elementName)
{
    // Has to come before the infos below, which take the ids; these are 0 until registration.
    RegisterParameters();
    SetDisplayType(String("Crossover Filter"));
    SetStates(new CrossOverFilterState(this), new CrossOverFilterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        crossOverIds.low, this, &CrossOverFilter::GetLowFrequency, &CrossOverFilter::SetLowFrequency));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        crossOverIds.high, this, &CrossOverFilter::GetHighFrequency, &CrossOverFilter::SetHighFrequency));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
        crossOverIds.type, this, &CrossOverFilter::GetType, &CrossOverFilter::SetType));
    AddParameterInfos(std::move(infos));
}

void CrossOverFilter::SetLowFrequency(CrossOverFilterState* s, float v)
{
    s->lowFrequency = v;
    s->dirty = true;
}

void CrossOverFilter::SetHighFrequency(CrossOverFilterState* s, float v)
{
    s->highFrequency = v;
    s->dirty = true;
}

void CrossOverFilter::SetType(CrossOverFilterState* s, std::int32_t v)
{
    // The mark is needed here too: UpdateSections designs only the current type, so the sections
    // of the newly chosen one may still hold coefficients from older settings.
    s->type = v;
    s->dirty = true;
}

std::int32_t CrossOverFilter::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void CrossOverFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                              float* const* channels, bool&)
{
    auto& state = static_cast<CrossOverFilterState&>(base);
    // Runs before type and gain are read, so the whole block uses one design. Passing false keeps
    // the section memory; clearing it would interrupt the sound at each parameter change.
    state.UpdateSections(false);
    // Only the channels there are sections for: a bus may gain channels before the next preparation.
    const std::size_t count = std::min<std::size_t>(GetChannelCount(), state.lowSections.size());
    const auto n = static_cast<std::int32_t>(frames);
    for (std::size_t c = 0; c < count; ++c)
    {
        float* x = channels[c];
        switch (state.type)
        {
        case 0:
            state.lowSections[c].Process(x, n);
            break;
        case 1:
            state.midSectionsA[c].Process(x, n);
            state.midSectionsB[c].Process(x, n);
            break;
        case 2:
            state.highSections[c].Process(x, n);
            break;
        default:
            break;
        }
        for (std::uint32_t i = 0; i < frames; ++i)
            x[i] *= state.gain;
    }
}

std::size_t CrossOverFilter::VoiceBytes(std::int32_t channels) noexcept
{
    // Counts what a clone takes: the state, two CrossoverSection vectors and two
    // FourthOrderSection vectors. Two channels need four sections of each type, plus 5 * 64 = 320
    // bytes of room. A further per-channel vector in the state would have to be added here.
    const auto c = static_cast<std::size_t>(std::clamp(channels, 0, kMaxCrossoverChannels));
    // With room for the arena's rounding of the record and of each vector.
    return sizeof(CrossOverFilterState) + c * 2 * (sizeof(CrossoverSection) + sizeof(FourthOrderSection)) +
           5 * 64;
}

void CrossOverFilter::ReserveVoiceMemory()
{
    // Asks for at least two channels, so a bus that reports 0 or 1 still reserves enough for
    // stereo.
    voiceMemory.ReserveInKeygroupOf(*this, VoiceBytes(std::max(GetOutputNumChannels(0), 2)));
}

void CrossOverFilter::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void CrossOverFilter::SetParent(Element* newParent)
{
    // The base call goes first so that the request is made from the element's new place in the
    // tree.
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}
} // namespace vyr
