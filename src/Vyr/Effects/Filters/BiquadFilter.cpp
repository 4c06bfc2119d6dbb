/*
 * Filters each channel with one second-order section whose mode, frequency, resonance and key
 * tracking live in the voice's state. Setters and note events only store a value and mark the
 * state dirty; the next Process works out the coefficients once, however many values changed, and
 * then filters the block in place. The channel memories survive a redesign, so a parameter change
 * does not restart the filter. Loading and saving go through the base and then deal with the tags
 * and the frequency of older documents.
 */
#include "Vyr/Effects/Filters/BiquadFilter.h"

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/LegacyFilterDocuments.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <span>

namespace vyr
{
namespace
{
// Stays 0 until RegisterParameters has run for the first time.
ParameterId modeId = 0;
std::once_flag biquadFilterRegistered;

// The index is the mode number, shared with the older tags, the resonance scales and the switch in
// UpdateCoefficients, so an entry cannot move in one place alone.
constexpr std::array<const char*, 4> kBiquadFilterModeLabels{"HP", "LP", "BP", "Notch"};
/** The older single-purpose elements, by mode; the notch had none the older save form can write. */
constexpr std::array<const char*, 4> kLegacyTags{"HPFBiQuad", "LPFBiQuad", "BandBiQuad", "NotchBiQuad"};
// Serves both as the highest valid mode and as the number of modes before it, which are the ones
// with an older tag to save.
constexpr std::size_t kNotch = 3;
/** The resonance's reach per mode: the cookbook quality is (1 + k q) / 2. */
constexpr std::array<float, 4> kResonanceScale{24.0f, 12.0f, 8.0f, 8.0f};
/** Designs stay below half the rate. */
constexpr float kNyquistGuard = 0.499f;
/** The lowest design frequency: a negative or zero one can make a0 vanish. */
constexpr float kLowestFreq = 0.01f;
/** Kept inside the single-channel recursion so that it settles on a small value instead of denormals. */
constexpr float kDenormalOffset = 1e-20f;
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

BiquadFilterState::BiquadFilterState(const BiquadFilterState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), freq(other.freq), q(other.q), mode(other.mode),
      keyTracking(other.keyTracking), note(other.note), memory(PoolAllocator<Memory>(pool))
{
}

// The copy and its channel memories both use the given pool. Settings and note are carried over
// but the memories are not: the clone has none until Prepare reserves them.
ElementState* BiquadFilterState::Clone(MemoryPool& pool) const
{
    return new (pool) BiquadFilterState(*this, &pool);
}

void BiquadFilterState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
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
    // Memories already there keep their values; new ones start at zero.
    Reset();
    // The sample rate may have changed, and the coefficients depend on it.
    dirty = true;
}

void BiquadFilterState::Reset()
{
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    // Never beyond the capacity, so resize does not allocate. After a failed reserve on a new
    // state the capacity is 0, the list stays empty and Process filters no channel.
    memory.resize(std::min(wanted, memory.capacity()));
}

float BiquadFilterState::DesignFrequency() const noexcept
{
    float fc = KeyTrackedCutoff(freq, keyTracking, note);
    // Written as a negated comparison so that a NaN cutoff also ends up at the lowest frequency.
    if (!(fc > kLowestFreq))
        fc = kLowestFreq;
    // At 48000 Hz the ceiling is 23952 Hz.
    return std::min(fc, kNyquistGuard * GetSampleRate());
}

void BiquadFilterState::UpdateCoefficients() noexcept
{
    if (!dirty)
        return;
    // Cleared before the checks below, so an unusable rate or mode keeps the previous coefficients
    // and is not tried again until a setter, a note or Prepare marks the state.
    dirty = false;
    const float sampleRate = GetSampleRate();
    if (!(sampleRate > 0.0f) || mode < 0 || mode > static_cast<std::int32_t>(kNotch))
        return;
    const float w = (DesignFrequency() * 6.2831855f) / sampleRate;
    const float s = std::sin(w);
    const float c = std::cos(w);
    // Q outside 0..1 (set directly, unclamped) could zero the quality's denominator.
    const float resonance = q > 0.0f ? std::min(q, 1.0f) : 0.0f;
    // In mode 1 a resonance of 0.5 gives s / 7, which is s / (2 Q) for a Q of 3.5.
    const float alpha = s / (1.0f + kResonanceScale[static_cast<std::size_t>(mode)] * resonance);
    const float a0 = 1.0f + alpha;
    switch (mode)
    {
    // High pass: the three b values add up to zero, so a constant input is removed.
    case 0:
        b0 = (1.0f + c) / 2.0f / a0;
        b1 = -(1.0f + c) / a0;
        b2 = (1.0f + c) / 2.0f / a0;
        break;
    // Low pass: before the division by a0 both the b values and the a values add up to 2 (1 - c),
    // so a constant input keeps its level.
    case 1:
        b0 = (1.0f - c) / 2.0f / a0;
        b1 = (1.0f - c) / a0;
        b2 = (1.0f - c) / 2.0f / a0;
        break;
    // Band pass: the gain at the centre frequency is 1 whatever the resonance, which only narrows
    // the band.
    case 2:
        b0 = alpha / a0;
        b1 = 0.0f;
        b2 = -alpha / a0;
        break;
    // Only mode 3 arrives here, as the range check above has turned away the rest. The numerator
    // is zero exactly at the design frequency, which removes it.
    default:
        b0 = 1.0f / a0;
        b1 = -2.0f * c / a0;
        b2 = 1.0f / a0;
        break;
    }
    a1 = -2.0f * c / a0;
    a2 = (1.0f - alpha) / a0;
}

void BiquadFilterState::ProcessBlock(float* const* channels, std::uint32_t count,
                                     std::uint32_t frames) noexcept
{
    if (count == 2)
    {
        // Both channels advance in one loop on local copies of their memories. The copies have to
        // be stored again before the return, or the next block would continue from old values.
        Memory left = memory[0];
        Memory right = memory[1];
        float* l = channels[0];
        float* r = channels[1];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const float xl = l[n];
            const float xr = r[n];
            const float yl = b0 * xl + (b1 * left.x1 + b2 * left.x2) - (a1 * left.y1 + a2 * left.y2);
            const float yr = b0 * xr + (b1 * right.x1 + b2 * right.x2) - (a1 * right.y1 + a2 * right.y2);
            // The right side is complete before the assignment, so the old x1 and y1 move to x2
            // and y2 without a temporary.
            left = {xl, left.x1, yl, left.y1};
            right = {xr, right.x1, yr, right.y1};
            l[n] = yl;
            r[n] = yr;
        }
        memory[0] = left;
        memory[1] = right;
        return;
    }
    for (std::uint32_t ch = 0; ch < count; ++ch)
    {
        Memory m = memory[ch];
        float* x = channels[ch];
        for (std::uint32_t n = 0; n < frames; ++n)
        {
            const float in = x[n];
            // The offset becomes part of the stored outputs and so keeps feeding the recursion; it
            // is taken off only from the sample written to the channel.
            const float t = (b1 * m.x1 + b2 * m.x2) + (b0 * in + kDenormalOffset) - (a1 * m.y1 + a2 * m.y2);
            m = {in, m.x1, t, m.y1};
            x[n] = t + -kDenormalOffset;
        }
        memory[ch] = m;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void BiquadFilter::RegisterParameters()
{
    // Runs once per process however many filters are made. A thread arriving meanwhile waits for
    // it to finish, so the ids are set when any caller returns.
    std::call_once(
        biquadFilterRegistered,
        []
        {
            FilterParameters::RegisterParameters();
            ParameterDescription<std::int32_t> mode("Mode", 1, IntParameterRange{0, 3});
            mode.ownerType = "BiquadFilter";
            for (std::int32_t i = 0; i < static_cast<std::int32_t>(kBiquadFilterModeLabels.size()); ++i)
                mode.entries.push_back({i, String(kBiquadFilterModeLabels[static_cast<std::size_t>(i)])});
            mode.setupEnum();
            mode.valueToText = &BiquadFilter::ModeToText;
            modeId = ParameterRegistry::Instance().Register(mode);
        });
}

ParameterId BiquadFilter::GetModeId() noexcept
{
    return modeId;
}

String BiquadFilter::ModeToText(ParameterOwner*, const std::int32_t& value)
{
    // A value outside the table gives an empty text, as an unchecked index would read past the
    // labels.
    if (value < 0 || value >= static_cast<std::int32_t>(kBiquadFilterModeLabels.size()))
        return String("");
    return String(kBiquadFilterModeLabels[static_cast<std::size_t>(value)]);
}

BiquadFilter::BiquadFilter(const String& elementName) : BasicProcessingElement("BiquadFilter", elementName)
{
    // Has to come before the parameter infos below, which take their ids from the registration.
    RegisterParameters();
    SetDisplayType("Biquad Filter");
    SetStates(new BiquadFilterState(this), new BiquadFilterState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(modeId, this, &BiquadFilter::GetMode,
                                                                  &BiquadFilter::SetMode));
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::FreqId(), this,
                                                           &BiquadFilter::GetFreq, &BiquadFilter::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::QId(), this, &BiquadFilter::GetQ,
                                                           &BiquadFilter::SetQ));
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::KeyTrackingId(), this,
                                                           &BiquadFilter::GetKeyTracking,
                                                           &BiquadFilter::SetKeyTracking));
    AddParameterInfos(std::move(infos));
}

void BiquadFilter::SetFreq(BiquadFilterState* state, float value)
{
    // Stored as given; DesignFrequency applies the limits when the coefficients are computed.
    state->freq = value;
    state->dirty = true;
}

void BiquadFilter::SetQ(BiquadFilterState* state, float value)
{
    state->q = value;
    state->dirty = true;
}

void BiquadFilter::SetKeyTracking(BiquadFilterState* state, float value)
{
    state->keyTracking = value;
    state->dirty = true;
}

void BiquadFilter::SetMode(BiquadFilterState* state, std::int32_t value)
{
    // A value outside 0 to 3 is stored as well, and UpdateCoefficients then keeps the coefficients
    // it had.
    state->mode = value;
    state->dirty = true;
}

ParameterId BiquadFilter::GetParameterId(const char* parameterName) const
{
    // The base's ids win; the names shared by the filters are tried only when it answers 0.
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

void BiquadFilter::StoreNote(RenderContext& context, const Event& event)
{
    auto* state = static_cast<BiquadFilterState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    // The note enters the key-tracked cutoff, so a new one calls for a redesign even when no
    // parameter has changed.
    state->note = static_cast<float>(event.data1);
    state->dirty = true;
}

void BiquadFilter::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    StoreNote(context, event);
}

void BiquadFilter::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

bool BiquadFilter::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    BasicProcessingElement::LoadAttributes(node, version);
    LoadLegacyFreq(*this, node, version);
    return true;
}

bool BiquadFilter::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                             int documentFormat)
{
    if (!BasicProcessingElement::LoadState(node, context, documentFormat))
        return false;
    // Runs after the base's load, so that a mode taken from an older tag is not overwritten by it.
    LoadLegacyTagMode(*this, node, documentFormat, kLegacyTags, modeId);
    return true;
}

void BiquadFilter::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    BasicProcessingElement::SaveState(parentNode, context);
    // The notch has no older tag.
    SaveLegacyTag(parentNode, context, std::span(kLegacyTags).first(kNotch),
                  static_cast<BiquadFilterState*>(GetPrototypeState())->mode);
}

std::int32_t BiquadFilter::GetTailLength(RenderContext&)
{
    // One second at any rate, for example 48000 frames at 48000 Hz, regardless of frequency and
    // resonance.
    return static_cast<std::int32_t>(GetSampleRate());
}

void BiquadFilter::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                           float* const* channels, bool& silent)
{
    auto& state = static_cast<BiquadFilterState&>(base);
    // Done once at the start, so the coefficients stay constant for the whole call and a changed
    // parameter is heard from the next call on.
    state.UpdateCoefficients();
    // Memories exist for the channels at Prepare; a bus that gained channels since passes the others
    // unchanged.
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(state.memory.size(), static_cast<std::size_t>(GetChannelCount())));
    state.ProcessBlock(channels, count, frames);
    // The filter can ring on after its input has gone quiet, so the output is reported as sounding
    // in every case.
    silent = false;
}

std::shared_ptr<Element> CreateBiquadFilter(const String&)
{
    return std::make_shared<BiquadFilter>();
}

// Solves the low pass's quality (1 + 12 r) / 2 for the resonance r: an older Q of 3.5 gives 6 / 12
// = 0.5. A Q of 0.5 or less gives 0, and one of 6.5 or more gives 1.
float LegacyQToResonance(float q) noexcept
{
    const auto resonance = static_cast<float>((2.0 * static_cast<double>(q) - 1.0) / 12.0);
    if (resonance < 0.0f)
        return 0.0f;
    if (resonance > 1.0f)
        return 1.0f;
    return resonance;
}
} // namespace vyr
