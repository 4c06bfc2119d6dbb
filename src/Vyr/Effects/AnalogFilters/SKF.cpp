/*
 * Runs a resonant low-pass over each channel in place, with one SKFCore per channel holding the
 * filter memory. Parameter setters and incoming notes store a raw value and mark the state dirty;
 * the next Process call then has the state clamp those values, derive cutoff, quality and rails,
 * and hand the same coefficients to all its cores before filtering. Prepare has to run on a state
 * first, because it reserves the cores and Reset then sizes them to the output bus. Voice clones
 * copy the settings but start with fresh cores. Loading also converts documents that hold
 * saturation as two rails into a range and a bias.
 */
#include "Vyr/Effects/AnalogFilters/SKF.h"

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace vyr
{
namespace
{
// Shared by all SKF elements and filled once in RegisterParameters. Until then each id is 0, the
// value GetParameterId treats as not found.
struct SKFIds
{
    ParameterId saturationRange = 0;
    ParameterId saturationBias = 0;
    ParameterId output = 0;
};
SKFIds skfIds;
std::once_flag skfRegistered;
constexpr const char* kSKFOwner = "SKF";
constexpr std::array<const char*, 2> kSKFOutputLabels{"Soft", "Hard"};
constexpr float kSKFLowestCutoff = 0.01f;
/** The quietest ring a tail covers (60 dB down), as ln(1000). */
constexpr double kSKFTailDecay = 6.907755278982137;
/** The lowest cutoff a tail is measured at, and the longest tail: a ring far below hearing is not waited
    for. */
constexpr double kSKFTailCutoff = 20.0;
constexpr double kSKFLongestTail = 60.0;

// Written with a comparison that is false for NaN, so a NaN comes out as the lowest value;
// std::clamp would let it through into the coefficients.
float SKFClamp(float value, float lowest, float highest) noexcept
{
    return value > lowest ? std::min(value, highest) : lowest;
}

// Reserves room for the full channel limit whatever the count, so that a later resize within that
// limit never allocates. If memory runs out the vector is left empty, which makes Process leave
// the audio unchanged.
void FreshSKFCores(std::vector<SKFCore, PoolAllocator<SKFCore>>& cores, std::size_t count) noexcept
{
    try
    {
        cores.reserve(SKFState::kMaxChannels);
        cores.assign(count, SKFCore{});
    }
    catch (const std::bad_alloc&)
    {
        cores.clear();
    }
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

SKFState::SKFState(const SKFState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), freq(other.freq), q(other.q), saturationRange(other.saturationRange),
      saturationBias(other.saturationBias), note(other.note), keyTracking(other.keyTracking),
      cores(PoolAllocator<SKFCore>(pool)), output(other.output)
{
    FreshSKFCores(cores, other.cores.size());
}

ElementState* SKFState::Clone(MemoryPool& pool) const
{
    return new (pool) SKFState(*this, &pool);
}

void SKFState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // Only the reservation matters here; Reset then creates as many cores as the bus needs.
    FreshSKFCores(cores, 0);
    Reset();
    // The coefficients depend on the sample rate, and the cores just created have not been given
    // any yet.
    dirty = true;
}

void SKFState::Reset()
{
    // The lower bound matters as well: a negative count cast to size_t would become huge.
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    if (cores.size() != wanted)
        cores.resize(std::min(wanted, cores.capacity()));
    for (SKFCore& core : cores)
        core.Clear();
}

float SKFState::Cutoff() const noexcept
{
    const float tracked =
        KeyTrackedCutoff(SKFClamp(freq, kSKFLowestCutoff, 20000.0f), SKFClamp(keyTracking, 0.0f, 1.0f), note);
    // Key tracking can move the cutoff out of the range it was clamped to, so it is limited again.
    // At 48000 Hz the upper bound is 24000 Hz.
    return SKFClamp(tracked, kSKFLowestCutoff, 0.5f * GetSampleRate());
}

double SKFState::Quality() const noexcept
{
    // The factor is log2(200), so equal steps of Q multiply the quality equally: 0 gives 0.5, 0.5
    // gives about 7.07 and 1 gives 100.
    return 0.5 * std::exp2(static_cast<double>(SKFClamp(q, 0.0f, 1.0f)) * 7.6438561897747244);
}

// Out-of-range settings are limited here and not in the setters, so the stored parameters read
// back exactly as they were set.
void SKFState::UpdateCoefficients() noexcept
{
    dirty = false;
    double positive = 0.0;
    double negative = 0.0;
    SKFCore::Rails(SKFClamp(saturationRange, 0.0f, 15.0f), SKFClamp(saturationBias, -1.0f, 1.0f), positive,
                   negative);
    const double cutoff = Cutoff();
    const double quality = Quality();
    const std::int32_t choice = std::clamp(output, 0, 1);
    for (SKFCore& core : cores)
        core.SetCoefficients(cutoff, quality, GetSampleRate(), positive, negative, choice);
}

// ---- Element ----------------------------------------------------------------------------------------------

void SKF::RegisterParameters()
{
    std::call_once(skfRegistered,
                   []
                   {
                       FilterParameters::RegisterParameters();
                       ParameterRegistry& registry = ParameterRegistry::Instance();
                       const ParameterRange range{0.0f, 15.0f};
                       ParameterDescription<float> saturation(
                           "SaturationRange", range, ParameterUnit::Generic,
                           std::make_shared<LogMapper>(range, 1.0f), 15.0f);
                       saturation.displayName = "Saturation Range";
                       // The owner type is set before Register is called, as for the other two
                       // parameters.
                       saturation.ownerType = kSKFOwner;
                       skfIds.saturationRange = registry.Register(saturation);
                       ParameterDescription<float> bias("SaturationBias", ParameterRange{-1.0f, 1.0f},
                                                        ParameterUnit::PercentNormalized, nullptr, 0.0f);
                       bias.displayName = "Saturation Bias";
                       bias.ownerType = kSKFOwner;
                       skfIds.saturationBias = registry.Register(bias);
                       ParameterDescription<std::int32_t> output("Output", 0, IntParameterRange{0, 1});
                       output.ownerType = kSKFOwner;
                       output.helpText = "Toggle between pre (soft) and post opamp (hard) outputs";
                       // The label order fixes the meaning of the stored value: 0 is "Soft" and 1
                       // is "Hard".
                       MakeEnumEntries(output, kSKFOutputLabels.data(),
                                       static_cast<std::int32_t>(kSKFOutputLabels.size()));
                       skfIds.output = registry.Register(output);
                   });
}

ParameterId SKF::GetSaturationRangeId() noexcept
{
    return skfIds.saturationRange;
}
ParameterId SKF::GetSaturationBiasId() noexcept
{
    return skfIds.saturationBias;
}
ParameterId SKF::GetOutputId() noexcept
{
    return skfIds.output;
}

SKF::SKF(const String& elementName) : BasicProcessingElement("SKF", elementName)
{
    // Must come before the bindings below, which read the ids it fills in.
    RegisterParameters();
    SetDisplayType("Sallen-Key Filter");
    SetStates(new SKFState(this), new SKFState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    auto bind = [&](ParameterId id, float (SKF::*get)(SKFState*) const, void (SKF::*set)(SKFState*, float))
    { infos.push_back(std::make_unique<ParameterInfo<float>>(id, this, get, set)); };
    bind(FilterParameters::FreqId(), &SKF::GetFreq, &SKF::SetFreq);
    bind(FilterParameters::QId(), &SKF::GetQ, &SKF::SetQ);
    bind(FilterParameters::KeyTrackingId(), &SKF::GetKeyTracking, &SKF::SetKeyTracking);
    bind(skfIds.saturationRange, &SKF::GetSaturationRange, &SKF::SetSaturationRange);
    bind(skfIds.saturationBias, &SKF::GetSaturationBias, &SKF::SetSaturationBias);
    infos.push_back(
        std::make_unique<ParameterInfo<std::int32_t>>(skfIds.output, this, &SKF::GetOutput, &SKF::SetOutput));
    AddParameterInfos(std::move(infos));
    // A parameter's position in this list is its generic id, so inserting one in the middle would
    // shift those behind it.
    SetGenericIdTable({FilterParameters::FreqId(), FilterParameters::QId(), FilterParameters::KeyTrackingId(),
                       skfIds.saturationRange, skfIds.saturationBias, skfIds.output});
}

// Like the other setters, this only stores and marks, so several changes between two blocks cost a
// single recalculation.
void SKF::SetFreq(SKFState* s, float value)
{
    s->freq = value;
    s->dirty = true;
}
void SKF::SetQ(SKFState* s, float value)
{
    s->q = value;
    s->dirty = true;
}
void SKF::SetKeyTracking(SKFState* s, float value)
{
    s->keyTracking = value;
    s->dirty = true;
}
void SKF::SetSaturationRange(SKFState* s, float value)
{
    s->saturationRange = value;
    s->dirty = true;
}
void SKF::SetSaturationBias(SKFState* s, float value)
{
    s->saturationBias = value;
    s->dirty = true;
}
void SKF::SetOutput(SKFState* s, std::int32_t value)
{
    s->output = value;
    s->dirty = true;
}

ParameterId SKF::GetParameterId(const char* parameterName) const
{
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

// Without a state for this element in the given context the note is dropped. Otherwise the new key
// reaches the cutoff at the next Process call.
void SKF::StoreNote(RenderContext& context, const Event& event)
{
    auto* state = static_cast<SKFState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->note = static_cast<float>(event.data1);
    state->dirty = true;
}

void SKF::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    StoreNote(context, event);
}

void SKF::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

void SKF::SaveAttributes(tinyxml2::XMLElement* node, int& version)
{
    // Marks the saturation as saved in range and bias form, so LoadAttributes skips its
    // conversion.
    version = 1;
    BasicProcessingElement::SaveAttributes(node, version);
}

bool SKF::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    const bool result = BasicProcessingElement::LoadAttributes(node, version);
    if (version > 0 || !result)
        return result;
    // Older documents stored the rails themselves.
    const float positive = XmlGetFloat(node, "PositiveSaturation", 15.0f);
    const float negative = XmlGetFloat(node, "NegativeSaturation", -15.0f);
    // The larger rail becomes the range and the imbalance becomes the bias: rails of 10 and -5
    // give range 10 and bias 0.5.
    const float range = std::max(std::abs(negative), positive);
    SetParameter(skfIds.saturationRange, range);
    // Two rails of 0 give a range of 0, and the test avoids dividing by it.
    SetParameter(skfIds.saturationBias, range > 0.0f ? (negative + positive) / range : 0.0f);
    return result;
}

std::int32_t SKF::GetTailLength(RenderContext&)
{
    // A ring of quality Q at f falls 60 dB in ln(1000) x 2Q / (2 pi f) seconds; per voice the keys may take
    // the cutoff down by the tracking, so the tail is measured at the lowest it reaches.
    const auto* state = static_cast<const SKFState*>(GetLiveState());
    const double rate = GetSampleRate();
    // Serves both as the tail when there is no live state and as the lower limit of the computed
    // one.
    double seconds = 0.001;
    if (state != nullptr)
    {
        const double tracking = SKFClamp(state->keyTracking, 0.0f, 1.0f);
        const double freq = SKFClamp(state->freq, kSKFLowestCutoff, 20000.0f);
        // Five octaves are the 60 semitones from note 60 down to note 0. With full tracking 1000
        // Hz falls to 31.25 Hz; with none it stays at 1000 Hz.
        const double lowest = std::max(freq * std::exp2(-tracking * 5.0), kSKFTailCutoff);
        // At quality 100 this gives about 0.22 s for 1000 Hz and about 11 s for 20 Hz.
        const double ring = kSKFTailDecay * 2.0 * state->Quality() / (2.0 * 3.141592653589793 * lowest);
        seconds = std::clamp(ring, seconds, kSKFLongestTail);
    }
    return static_cast<std::int32_t>(rate * seconds);
}

void SKF::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames, float* const* channels,
                  bool&)
{
    auto& state = static_cast<SKFState&>(base);
    // Checked once per block, so a parameter change takes effect at a block boundary.
    if (state.dirty)
        state.UpdateCoefficients();
    // Channels beyond the available cores are left as they came in.
    const std::size_t count = std::min(state.cores.size(), static_cast<std::size_t>(GetChannelCount()));
    for (std::size_t c = 0; c < count; ++c)
        state.cores[c].Process(channels[c], frames);
}
} // namespace vyr
