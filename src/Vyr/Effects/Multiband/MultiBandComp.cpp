/*
 * Compresses a bus in three frequency bands, in place. Process applies the input gain, splits the
 * signal at two frequencies, runs each band through its own kernel and sums the bands under an
 * output gain. The state holds the settings, the kernels and six filter sections per channel;
 * setters write to it, and a changed split frequency waits behind a mark until the next block.
 * Prepare must run before a state can filter, since it sizes the sections and prepares the
 * kernels. The parameter ids sit in one flat table that registration, infos and lookups share.
 */
#include "Vyr/Effects/Multiband/MultiBandComp.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Parameters/FrequencyText.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/LevelMaths.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace vyr
{
namespace
{
constexpr ParameterRange kSplitRange{10.0f, 22000.0f};
std::array<ParameterId, MultiBandComp::kParameterCount> multiBandIds{};
std::once_flag multiBandRegistered;

// The globals fill the front of the table and each band follows as a block of kBandCount, so band
// 2 starts at kGlobalCount + 2 * kBandCount. Nothing is range-checked here; GetBandId does that
// before it calls.
std::size_t BandIndex(int band, int which) noexcept
{
    return static_cast<std::size_t>(MultiBandComp::kGlobalCount + band * MultiBandComp::kBandCount + which);
}

// Replaces the first %1, so "Solo%1" with band 2 gives "Solo2". The pattern must contain %1:
// otherwise find returns npos and replace throws std::out_of_range.
std::string PerBand(const char* pattern, int band)
{
    std::string text(pattern);
    text.replace(text.find("%1"), 2, std::to_string(band));
    return text;
}

ParameterId RegisterMultiBandFloat(const std::string& name, const std::string& displayName,
                                   ParameterRange range, float defaultValue, ParameterUnit unit,
                                   std::shared_ptr<ParameterMapper> mapper = nullptr)
{
    ParameterDescription<float> description(name.c_str(), range, unit, std::move(mapper), defaultValue);
    description.displayName = displayName.c_str();
    description.ownerType = "ThreeBandComp";
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterSplit(const char* name, int index, float defaultValue)
{
    ParameterDescription<float> description = FrequencyDescription(
        name, String(PerBand("Split Freq %1", index).c_str()), kSplitRange, defaultValue, "ThreeBandComp");
    description.valueToText = &FormatFrequencyWithNote;
    description.textToValue = &ParseFrequencyWithNote;
    return ParameterRegistry::Instance().Register(description);
}

/** A time whose knob has `middle` milliseconds at mid travel; values map linearly. */
ParameterId RegisterBandTime(const std::string& name, const std::string& displayName, float maximum,
                             float defaultValue, float middle)
{
    const ParameterRange range{0.0f, maximum};
    ParameterDescription<float> description(name.c_str(), range, ParameterUnit::MilliSeconds, nullptr,
                                            defaultValue);
    description.displayName = displayName.c_str();
    description.ownerType = "ThreeBandComp";
    // Release passes 100 ms as both default and middle, so its knob starts at half travel although
    // the range runs to 5000 ms; attack starts at 10 ms, below its middle of 30.
    description.normalisingMapper = std::make_shared<CurveMapper>(range, CurvePoint{0.5f, middle});
    return ParameterRegistry::Instance().Register(description);
}

ParameterId RegisterBandFlag(const std::string& name, const std::string& displayName)
{
    ParameterDescription<bool> description(name.c_str(), false);
    description.displayName = displayName.c_str();
    description.ownerType = "ThreeBandComp";
    return ParameterRegistry::Instance().Register(description);
}

// The upper limit protects the pointer arrays in Process, which hold kMaxChannels entries; a
// negative count becomes 0.
std::size_t SectionCount(const MultiBandCompState& state) noexcept
{
    return static_cast<std::size_t>(
        std::clamp(state.GetOutputNumChannels(0), 0, MultiBandCompState::kMaxChannels));
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

MultiBandCompState::MultiBandCompState(Element* owner) noexcept : ProcessingElementState(owner)
{
    for (dsp::fx::CompExp& compressor : compressors)
        compressor.Init();
}

// The copy starts without sections, bound to the pool but empty. Until its own Prepare has run,
// Process finds zero channels and leaves the bus as it is.
MultiBandCompState::MultiBandCompState(const MultiBandCompState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), gainIn(other.gainIn), gainOut(other.gainOut), globalMix(other.globalMix),
      split(other.split), compressors(other.compressors), solo(other.solo), bandMix(other.bandMix),
      sections(PoolAllocator<Sections>(pool)), voicePool(pool)
{
}

ElementState* MultiBandCompState::Clone(MemoryPool& pool) const
{
    return new (pool) MultiBandCompState(*this, &pool);
}

void MultiBandCompState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    const std::size_t channels = SectionCount(*this);
    try
    {
        // Sections already there keep their filter memory; only added channels start fresh, so
        // going from 1 to 2 renews index 1 alone.
        const std::size_t kept = std::min(sections.size(), channels);
        sections.resize(channels);
        for (std::size_t c = kept; c < channels; ++c)
            sections[c] = Sections{};
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot hold them: the voice passes its sound through.
        sections.clear();
    }
    for (dsp::fx::CompExp& compressor : compressors)
    {
        if (voicePool == nullptr)
        {
            compressor.SetChannelsAndPrepare(channels, sampleRate);
            continue;
        }
        // A voice's lines come from the arena; a refusal leaves the kernel unprepared (it passes its band).
        float* memory = voicePool->AllocateArray<float>(dsp::fx::CompExp::FloatsFor(channels, sampleRate));
        // Each band asks on its own, so a refusal costs that band its compression while the others
        // can still have theirs.
        compressor.SetChannelsAndPrepare(channels, memory != nullptr ? sampleRate : 0.0f, memory);
    }
    UpdateMixes();
    // A new rate moves the coefficients even if the split frequencies stand, so the design is
    // forced.
    crossoverDirty = true;
    DesignCrossovers();
}

void MultiBandCompState::Reset()
{
    // Only the kernels are reset; the crossover sections go on with the memory they have.
    for (dsp::fx::CompExp& compressor : compressors)
        compressor.Reset();
}

void MultiBandCompState::UpdateMixes() noexcept
{
    // The kernel knows a single mix, the product of the band's and the global one: 0.5 and 0.8
    // give 0.4. It has to be rebuilt when either factor changes, which is why SetGlobal and
    // SetBandValue call this.
    for (std::size_t b = 0; b < compressors.size(); ++b)
        compressors[b].mix = bandMix[b] * globalMix;
}

void MultiBandCompState::DesignCrossovers() noexcept
{
    if (!crossoverDirty)
        return;
    const double rate = GetSampleRate();
    if (!(rate > 0.0))
        return;
    // Cleared only once there is a rate, so a call made earlier leaves the design due.
    crossoverDirty = false;
    std::array<BiquadCoefficients, 2> low, high;
    for (std::size_t k = 0; k < 2; ++k)
    {
        // Held in the range where used, and below half the rate.
        const double hertz = HeldInRange(split[k], kSplitRange.min, kSplitRange.max);
        // 22000 Hz at a rate of 44100 is about 0.4989 and passes; at 32000 it would be 0.6875 and
        // becomes 0.499.
        const double w = std::min(hertz / rate, 0.499);
        low[k] = MakeLowPassCoefficients(w, 0.5);
        high[k] = MakeHighPassCoefficients(w, 0.5);
    }
    for (Sections& s : sections)
    {
        // Process finds the sections by index. 0 and 2 divide the signal at the first split, 1 and
        // 3 divide the upper part at the second, and 4 and 5 repeat the second split for the low
        // band. That last pair shares its coefficients with 1 and 3 but needs its own memory,
        // because it filters a different signal.
        s[0].SetCoefficients(low[0]);
        s[2].SetCoefficients(high[0]);
        s[1].SetCoefficients(low[1]);
        s[4].SetCoefficients(low[1]);
        s[3].SetCoefficients(high[1]);
        s[5].SetCoefficients(high[1]);
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void MultiBandComp::RegisterParameters()
{
    std::call_once(
        multiBandRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            multiBandIds[kGainIn] =
                RegisterMultiBandFloat("GainIn", "Gain In", {-30.0f, 30.0f}, 0.0f, ParameterUnit::Decibels);
            multiBandIds[kGainOut] =
                RegisterMultiBandFloat("GainOut", "Gain Out", {-30.0f, 30.0f}, 0.0f, ParameterUnit::Decibels);
            multiBandIds[kGlobalMix] = RegisterMultiBandFloat("GlobalMix", "Mix", {0.0f, 1.0f}, 1.0f,
                                                              ParameterUnit::PercentNormalized);
            multiBandIds[kLowMidFreq] = RegisterSplit("LowMidFreq", 0, 400.0f);
            multiBandIds[kMidHighFreq] = RegisterSplit("MidHighFreq", 1, 800.0f);
            // Bands count from 0 in the names as in the table, so "Threshold0" belongs to the low
            // band.
            for (int band = 0; band < 3; ++band)
            {
                multiBandIds[BandIndex(band, kSolo)] =
                    RegisterBandFlag(PerBand("Solo%1", band), PerBand("Solo %1", band));
                multiBandIds[BandIndex(band, kThreshold)] =
                    RegisterMultiBandFloat(PerBand("Threshold%1", band), PerBand("Threshold %1", band),
                                           {-130.0f, 0.0f}, 0.0f, ParameterUnit::Decibels);
                multiBandIds[BandIndex(band, kRatio)] =
                    RegisterMultiBandFloat(PerBand("Ratio%1", band), PerBand("Ratio %1", band), {1.0f, 30.0f},
                                           10.0f, ParameterUnit::Generic);
                multiBandIds[BandIndex(band, kAttack)] = RegisterBandTime(
                    PerBand("Attack%1", band), PerBand("Attack %1", band), 500.0f, 10.0f, 30.0f);
                multiBandIds[BandIndex(band, kRelease)] = RegisterBandTime(
                    PerBand("Release%1", band), PerBand("Release %1", band), 5000.0f, 100.0f, 100.0f);
                multiBandIds[BandIndex(band, kMakeup)] =
                    RegisterMultiBandFloat(PerBand("Makeup%1", band), PerBand("Gain %1", band),
                                           {-30.0f, 30.0f}, 0.0f, ParameterUnit::Decibels);
                multiBandIds[BandIndex(band, kMix)] =
                    RegisterMultiBandFloat(PerBand("Mix%1", band), PerBand("Mix %1", band), {0.0f, 1.0f},
                                           1.0f, ParameterUnit::PercentNormalized);
                multiBandIds[BandIndex(band, kAutoMakeup)] =
                    RegisterBandFlag(PerBand("AutoMakeup%1", band), PerBand("Auto-Makeup %1", band));
            }
        });
}

ParameterId MultiBandComp::GetGlobalId(Global which) noexcept
{
    return which >= 0 && which < kGlobalCount ? multiBandIds[static_cast<std::size_t>(which)] : 0;
}

ParameterId MultiBandComp::GetBandId(int band, Band which) noexcept
{
    return band >= 0 && band < 3 && which >= 0 && which < kBandCount ? multiBandIds[BandIndex(band, which)]
                                                                     : 0;
}

MultiBandComp::MultiBandComp(const String& elementName) : BasicProcessingElement("ThreeBandComp", elementName)
{
    RegisterParameters();
    SetDisplayType(String("3 Band Compressor"));
    SetStates(new MultiBandCompState(this), new MultiBandCompState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::uint16_t which = 0; which < kGlobalCount; ++which)
        infos.push_back(std::make_unique<ParameterInfo<float>>(
            multiBandIds[which], this, &MultiBandComp::GetGlobal, &MultiBandComp::SetGlobal, which));
    for (std::uint16_t band = 0; band < 3; ++band)
        for (std::uint16_t which = 0; which < kBandCount; ++which)
        {
            const ParameterId id = multiBandIds[BandIndex(band, which)];
            // These two are registered as bool and the others as float, and the infos must agree
            // with that. GetBandFlag relies on the choice made here, as it takes any index but
            // kSolo for auto make-up.
            if (which == kSolo || which == kAutoMakeup)
                infos.push_back(std::make_unique<ParameterInfo<bool>>(
                    id, this, &MultiBandComp::GetBandFlag, &MultiBandComp::SetBandFlag, band, which));
            else
                infos.push_back(std::make_unique<ParameterInfo<float>>(
                    id, this, &MultiBandComp::GetBandValue, &MultiBandComp::SetBandValue, band, which));
        }
    AddParameterInfos(std::move(infos));
    // Handed over in table order, globals first and then band by band, so reordering the enums
    // reorders this table too.
    SetGenericIdTable(std::vector<ParameterId>(multiBandIds.begin(), multiBandIds.end()));
}

float MultiBandComp::GetGlobal(MultiBandCompState* s, std::uint16_t which) const
{
    switch (which)
    {
    case kGainIn:
        return s->gainIn;
    case kGainOut:
        return s->gainOut;
    case kGlobalMix:
        return s->globalMix;
    default:
        return s->split[which == kLowMidFreq ? 0 : 1];
    }
}

void MultiBandComp::SetGlobal(MultiBandCompState* s, std::uint16_t which, float value)
{
    switch (which)
    {
    case kGainIn:
        s->gainIn = value;
        break;
    case kGainOut:
        s->gainOut = value;
        break;
    case kGlobalMix:
        s->globalMix = value;
        s->UpdateMixes();
        break;
    default:
    {
        float& split = s->split[which == kLowMidFreq ? 0 : 1];
        // Writing the same value again sets no mark, which spares the next block a new design.
        if (split != value)
        {
            split = value;
            s->crossoverDirty = true;
        }
        break;
    }
    }
}

float MultiBandComp::GetBandValue(MultiBandCompState* s, std::uint16_t band, std::uint16_t which) const
{
    const dsp::fx::CompExp& k = s->compressors[band];
    switch (which)
    {
    case kThreshold:
        return k.GetCompThresholdDb();
    case kRatio:
        return k.GetCompRatio();
    case kAttack:
        return k.GetCompAttackMs();
    case kRelease:
        return k.GetCompReleaseMs();
    case kMakeup:
        return k.GetOutputGainDb();
    // Read from the state and not from the kernel, whose mix already contains the global factor: a
    // band mix of 0.5 under a global 0.8 would come back as 0.4.
    default:
        return s->bandMix[band];
    }
}

void MultiBandComp::SetBandValue(MultiBandCompState* s, std::uint16_t band, std::uint16_t which, float value)
{
    dsp::fx::CompExp& k = s->compressors[band];
    switch (which)
    {
    case kThreshold:
        k.SetCompThresholdDb(value);
        break;
    case kRatio:
        k.SetCompRatio(value);
        break;
    case kAttack:
        k.SetCompAttackMs(value);
        break;
    case kRelease:
        k.SetCompReleaseMs(value);
        break;
    case kMakeup:
        k.SetOutputGainDb(value);
        break;
    default:
        s->bandMix[band] = value;
        s->UpdateMixes();
        break;
    }
}

bool MultiBandComp::GetBandFlag(MultiBandCompState* s, std::uint16_t band, std::uint16_t which) const
{
    return which == kSolo ? s->solo[band] : s->compressors[band].autoMakeUp;
}

void MultiBandComp::SetBandFlag(MultiBandCompState* s, std::uint16_t band, std::uint16_t which, bool value)
{
    if (which == kSolo)
        s->solo[band] = value;
    else
        s->compressors[band].autoMakeUp = value;
}

bool MultiBandComp::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    if (version != DocumentFormat::legacy)
        return true;
    // The two split names count bands from 1, so "Band1_2" lies between bands 0 and 1. The names
    // in the loop below count from 0, as the present ones do: "CompThres0" is the low band.
    LoadLegacyFloat(*this, node, "Band1_2", multiBandIds[kLowMidFreq]);
    LoadLegacyFloat(*this, node, "Band2_3", multiBandIds[kMidHighFreq]);
    struct Older
    {
        const char* pattern;
        Band which;
    };
    for (int band = 0; band < 3; ++band)
        for (const Older older :
             {Older{"CompThres%1", kThreshold}, Older{"CompRatio%1", kRatio}, Older{"CompAttack%1", kAttack},
              Older{"CompRelease%1", kRelease}, Older{"CompMakeUp%1", kMakeup}})
            LoadLegacyFloat(*this, node, PerBand(older.pattern, band).c_str(),
                            multiBandIds[BandIndex(band, older.which)]);
    return true;
}

std::int32_t MultiBandComp::GetTailLength(RenderContext&)
{
    return static_cast<std::int32_t>(GetSampleRate());
}

void MultiBandComp::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                            float* const* channels, bool&)
{
    auto& state = static_cast<MultiBandCompState&>(base);
    state.DesignCrossovers();
    // Only the channels there are sections for: a bus may gain channels before the next preparation.
    const std::size_t count = std::min<std::size_t>(GetChannelCount(), state.sections.size());
    if (count == 0 || frames == 0)
        return;
    MemoryPool& pool = context.GetScratchPool();
    MemoryPool::ScopedPosition scope(pool);
    std::array<float*, MultiBandCompState::kMaxChannels> bandPointers[3];
    for (std::size_t c = 0; c < count; ++c)
    {
        // The low band is worked on in the bus itself, so only the mid and high bands take
        // buffers: stereo needs four, and the scratch buffer is one more.
        bandPointers[0][c] = channels[c];
        for (std::size_t b = 1; b < 3; ++b)
            if ((bandPointers[b][c] = pool.AllocateArray<float>(frames)) == nullptr)
                return;
    }
    // All memory is taken before the first sample is changed, so a refusal here or above lets the
    // block through as it came in.
    float* scratch = pool.AllocateArray<float>(frames);
    if (scratch == nullptr)
        return;

    const float gainIn = DecibelsToGain(HeldInRange(state.gainIn, -30.0f, 30.0f));
    const float gainOut = DecibelsToGain(HeldInRange(state.gainOut, -30.0f, 30.0f));
    const float mix = HeldInRange(state.globalMix, 0.0f, 1.0f);
    for (std::size_t c = 0; c < count; ++c)
        for (std::uint32_t i = 0; i < frames; ++i)
            channels[c][i] *= gainIn;
    // Each pass splits off one band. The remainder is copied before `here` is low-passed, since
    // that filter overwrites its input, and before the kernel runs, so band k + 1 is cut from a
    // signal that no kernel has touched.
    for (std::size_t k = 0; k < 2; ++k)
    {
        for (std::size_t c = 0; c < count; ++c)
        {
            float* here = bandPointers[k][c];
            float* next = bandPointers[k + 1][c];
            std::memcpy(next, here, frames * sizeof(float));
            state.sections[c][2 + k].Process(next, frames);
            // Each high-pass result changes sign, which matches the subtraction made for the low
            // band further down. With L and H as the low-pass and high-pass of a split, the low
            // band becomes L1 * (L2 - H2), and mid plus high become -H1 * (L2 - H2). Without
            // compression the sum is therefore (L1 - H1) * (L2 - H2), the same factor for the
            // second split in all three bands.
            for (std::uint32_t i = 0; i < frames; ++i)
                next[i] = -next[i];
            state.sections[c][k].Process(here, frames);
        }
        state.compressors[k].Process(bandPointers[k].data(), count, frames);
    }
    state.compressors[2].Process(bandPointers[2].data(), count, frames);

    const bool anySolo = state.solo[0] || state.solo[1] || state.solo[2];
    // Dividing the dry share by the input gain brings it back to its original level. A mix of 0.5
    // with an input gain of 2 and an output gain of 1 gives 0.25 + 0.5 = 0.75. The divisor cannot
    // be 0, as gainIn is held at -30 dB or more, about 0.0316.
    const float outputGain = (1.0f - mix) / gainIn + mix * gainOut;
    for (std::size_t c = 0; c < count; ++c)
    {
        float* out = channels[c];
        // Muted bands have been filtered and compressed all the same, so their memory is up to
        // date when the solo ends. The low band is zeroed and not skipped, because its samples lie
        // in the bus that the other bands are added to.
        if (anySolo && !state.solo[0])
            std::fill_n(out, frames, 0.0f);
        // The low band through the second crossover as well, so that it lines up with the other two.
        std::memcpy(scratch, out, frames * sizeof(float));
        state.sections[c][4].Process(out, frames);
        state.sections[c][5].Process(scratch, frames);
        for (std::uint32_t i = 0; i < frames; ++i)
            out[i] -= scratch[i];
        for (std::size_t b = 1; b < 3; ++b)
            if (!anySolo || state.solo[b])
                for (std::uint32_t i = 0; i < frames; ++i)
                    out[i] += bandPointers[b][c][i];
        for (std::uint32_t i = 0; i < frames; ++i)
            out[i] *= outputGain;
    }
}

// Has to cover what Clone and Prepare draw from the arena: the state, one Sections per channel and
// the memory of three kernels, with 64 bytes of room for each of these five blocks. A kernel of
// 1000 floats would count as 4000 + 64 bytes. Its size depends on the rate, so 48000 is assumed
// while none is set.
void MultiBandComp::ReserveVoiceMemory()
{
    const std::int32_t channels = std::clamp(GetOutputNumChannels(0), 2, MultiBandCompState::kMaxChannels);
    const float rate = GetSampleRate() > 0.0f ? GetSampleRate() : 48000.0f;
    const std::size_t lines =
        3 * (dsp::fx::CompExp::FloatsFor(static_cast<std::size_t>(channels), rate) * sizeof(float) + 64);
    voiceMemory.ReserveInKeygroupOf(*this, sizeof(MultiBandCompState) +
                                               static_cast<std::size_t>(channels) *
                                                   sizeof(MultiBandCompState::Sections) +
                                               lines + 2 * 64);
}

void MultiBandComp::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    // The request reads the channel count and the rate, so it follows the base class's
    // preparation.
    ReserveVoiceMemory();
}

void MultiBandComp::SetParent(Element* newParent)
{
    // A move can bring the element into a keygroup, so the reservation is made again once the base
    // has taken the new parent.
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}
} // namespace vyr
