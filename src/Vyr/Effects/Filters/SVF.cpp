/*
 * Filters audio in place with one state-variable kernel per channel, all of a voice's kernels
 * sharing the values in its SVFState. Prepare reserves and creates the kernels, then gives them
 * resonance and frequency; after that the parameter setters and incoming notes push new
 * coefficients, so Process runs the kernels without recomputing anything. The tail length is
 * worked out from the same held frequency and resonance that the kernels receive, so the two
 * calculations have to stay in step.
 */
#include "Vyr/Effects/Filters/SVF.h"

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Effects/Filters/RingTail.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

namespace vyr
{
namespace
{
// Both mode ids stay 0 until RegisterParameters has run; GetParameterId reads 0 as not found.
ParameterId filterModeId = 0;
ParameterId driveModeId = 0;
std::once_flag svfRegistered;

constexpr std::array<const char*, 5> kFilterModeLabels{"LP", "BP", "HP", "Peak", "Notch"};
constexpr std::array<const char*, 2> kDriveModeLabels{"Linear", "Soft"};
/** The lowest design frequency: modulation can carry "Freq" to 0, below or to NaN. */
constexpr float kSvfLowestFreq = 1.0f;
/** The shortest tail, at any setting. */
constexpr double kSvfShortestTailSeconds = 0.001;

// With five labels, 4 gives "Notch", while 5 or -1 gives an empty text instead of reading outside
// the array.
template <std::size_t N>
String SvfLabel(const std::array<const char*, N>& labels, std::int32_t value)
{
    if (value < 0 || value >= static_cast<std::int32_t>(N))
        return String("");
    return String(labels[static_cast<std::size_t>(value)]);
}

// An entry's value is its label's position, so five labels give the range 0..4. The same number is
// handed to the kernels as the mode, so reordering a label array would make the names disagree
// with the sound.
ParameterId RegisterSvfEnum(const char* name, const char* displayName, const auto& labels,
                         String (*toText)(ParameterOwner*, const std::int32_t&))
{
    ParameterDescription<std::int32_t> description(name, 0,
                                                   IntParameterRange{0, static_cast<std::int32_t>(labels.size()) - 1});
    description.ownerType = "SVF";
    description.displayName = displayName;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(labels.size()); ++i)
        description.entries.push_back({i, String(labels[static_cast<std::size_t>(i)])});
    description.setupEnum();
    description.valueToText = toText;
    return ParameterRegistry::Instance().Register(description);
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

SVFState::SVFState(const SVFState& other, MemoryPool* pool) noexcept
    : ProcessingElementState(other), freq(other.freq), q(other.q), filterMode(other.filterMode),
      driveMode(other.driveMode), note(other.note), keyTracking(other.keyTracking),
      kernels(PoolAllocator<SVFKernel>(pool))
{
}

// The copy takes the values and the note but starts with no kernels, and Process leaves its sound
// unchanged until Prepare has made them. Both the state and its kernels take their memory from the
// pool.
ElementState* SVFState::Clone(MemoryPool& pool) const
{
    return new (pool) SVFState(*this, &pool);
}

void SVFState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    try
    {
        // Reserved whole, so that Reset can follow a bus that gains channels without allocating.
        kernels.reserve(kMaxChannels);
    }
    catch (const std::bad_alloc&)
    {
        // A voice arena that cannot grow: the voice passes its sound unfiltered.
    }
    // Reset comes first because it creates the kernels. ApplyResonance and Retune loop over those
    // that exist, so on a first Prepare they would otherwise reach none.
    Reset();
    ApplyResonance();
    Retune();
}

void SVFState::Reset()
{
    // The clamp comes before the cast: a negative channel count would otherwise turn into a huge
    // size.
    const auto wanted = static_cast<std::size_t>(std::clamp(GetOutputNumChannels(0), 0, kMaxChannels));
    // Staying within the reserved capacity keeps this resize from allocating. If the reserve
    // failed on an empty vector, the capacity is 0 and no kernels are made.
    kernels.resize(std::min(wanted, kernels.capacity()));
    for (SVFKernel& kernel : kernels)
        kernel.ResetState();
}

float SVFState::DesignFrequency() const noexcept
{
    float fc = KeyTrackedCutoff(freq, keyTracking, note);
    // Written as a negated comparison so that NaN, which fails every comparison, also lands on the
    // lowest frequency.
    if (!(fc > kSvfLowestFreq))
        fc = kSvfLowestFreq;
    // Held to half the rate: at 48000 Hz, a tracked cutoff of 30000 Hz becomes 24000 Hz.
    return std::min(fc, 0.5f * GetSampleRate());
}

void SVFState::Retune() noexcept
{
    const float sampleRate = GetSampleRate();
    // A note can arrive before there is a rate; it stays stored in the state, and Prepare's own
    // Retune picks it up.
    if (!(sampleRate > 0.0f))
        return;
    const float fc = DesignFrequency();
    for (SVFKernel& kernel : kernels)
        kernel.SetFrequency(fc, sampleRate);
}

void SVFState::ApplyResonance() noexcept
{
    // NaN and negative values fail the comparison and become 0; values above 1 become 1. No rate
    // is involved, which is why SetQ calls this without asking whether the element is prepared.
    const float resonance = q > 0.0f ? std::min(q, 1.0f) : 0.0f;
    for (SVFKernel& kernel : kernels)
        kernel.SetResonance(resonance);
}

// ---- Element ----------------------------------------------------------------------------------------------

void SVF::RegisterParameters()
{
    std::call_once(svfRegistered,
                   []
                   {
                       FilterParameters::RegisterParameters();
                       filterModeId = RegisterSvfEnum("FilterMode", "Filter Mode", kFilterModeLabels,
                                                   &SVF::FilterModeToText);
                       driveModeId = RegisterSvfEnum("DriveMode", "Drive Mode", kDriveModeLabels,
                                                  &SVF::DriveModeToText);
                   });
}

ParameterId SVF::GetFilterModeId() noexcept
{
    return filterModeId;
}

ParameterId SVF::GetDriveModeId() noexcept
{
    return driveModeId;
}

String SVF::FilterModeToText(ParameterOwner*, const std::int32_t& value)
{
    return SvfLabel(kFilterModeLabels, value);
}

String SVF::DriveModeToText(ParameterOwner*, const std::int32_t& value)
{
    return SvfLabel(kDriveModeLabels, value);
}

SVF::SVF(const String& elementName) : BasicProcessingElement("SVF", elementName)
{
    // Has to precede the bindings below, which copy the ids by value and would otherwise take 0.
    RegisterParameters();
    SetDisplayType("SVF");
    SetStates(new SVFState(this), new SVFState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(filterModeId, this, &SVF::GetFilterMode,
                                                                  &SVF::SetFilterMode));
    infos.push_back(
        std::make_unique<ParameterInfo<float>>(FilterParameters::FreqId(), this, &SVF::GetFreq, &SVF::SetFreq));
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::QId(), this, &SVF::GetQ, &SVF::SetQ));
    infos.push_back(std::make_unique<ParameterInfo<float>>(FilterParameters::KeyTrackingId(), this,
                                                           &SVF::GetKeyTracking, &SVF::SetKeyTracking));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(driveModeId, this, &SVF::GetDriveMode,
                                                                  &SVF::SetDriveMode));
    AddParameterInfos(std::move(infos));
}

void SVF::SetFreq(SVFState* state, float value)
{
    state->freq = value;
    if (IsPrepared())
        state->Retune();
    InvalidateTail();
}

void SVF::SetQ(SVFState* state, float value)
{
    state->q = value;
    state->ApplyResonance();
    InvalidateTail();
}

void SVF::SetKeyTracking(SVFState* state, float value)
{
    state->keyTracking = value;
    if (IsPrepared())
        state->Retune();
    InvalidateTail();
}

ParameterId SVF::GetParameterId(const char* parameterName) const
{
    if (const ParameterId found = BasicProcessingElement::GetParameterId(parameterName); found != 0)
        return found;
    return FilterParameters::SharedIdOf(parameterName);
}

void SVF::StoreNote(RenderContext& context, const Event& event)
{
    // A context that holds no state for this element drops the note.
    auto* state = static_cast<SVFState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    state->note = static_cast<float>(event.data1);
    // Only the cutoff follows the note, so the resonance is left alone.
    state->Retune();
}

void SVF::StartVoice(RenderContext& context, const Event& event)
{
    BasicProcessingElement::StartVoice(context, event);
    StoreNote(context, event);
}

void SVF::NoteOn(RenderContext& context, const Event& event)
{
    BasicProcessingElement::NoteOn(context, event);
    StoreNote(context, event);
}

std::int32_t SVF::RingFrames(float damping, float frequency, float sampleRate) noexcept
{
    const auto shortest = static_cast<std::int32_t>(static_cast<double>(sampleRate) * kSvfShortestTailSeconds);
    // Full resonance leaves a damping of 0, a ring that never falls, reported as -1 for endless.
    if (!(damping > 0.0f))
        return -1;
    // The ring's envelope falls as exp(-R w t), w the (prewarped) angular cutoff: R w / rate per sample.
    const double g = std::tan(std::numbers::pi * static_cast<double>(frequency) / static_cast<double>(sampleRate));
    // For damping 0.5 at 1000 Hz and 48000 Hz, g is about 0.0655 and so is the decay per sample;
    // 16 / 0.0655 rounds up to 245 frames, above the shortest tail of 48.
    return RingTailFrames(2.0 * static_cast<double>(damping) * g, kTwoPoleRingTimeConstants, shortest);
}

std::int32_t SVF::GetTailLength(RenderContext& context)
{
    auto* state = static_cast<SVFState*>(context.GetElementState(*this));
    if (state == nullptr)
        state = static_cast<SVFState*>(GetPrototypeState());
    // The same limits as in ApplyResonance; a change to one needs the other.
    const float resonance = state->q > 0.0f ? std::min(state->q, 1.0f) : 0.0f;
    const float rate = GetSampleRate();
    // Without a rate there is no tail to state, and RingFrames would divide by zero.
    if (!(rate > 0.0f))
        return 0;
    return RingFrames(1.0f - resonance, state->DesignFrequency(), rate);
}

void SVF::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames, float* const* channels,
                  bool& silent)
{
    auto& state = static_cast<SVFState&>(base);
    // Kernels exist for the channels at Prepare; a bus that gained channels since passes the others unchanged.
    const auto count = std::min<std::size_t>(state.kernels.size(), static_cast<std::size_t>(GetChannelCount()));
    std::size_t ch = 0;
    // Five channels run as 0 with 1, 2 with 3, then 4 alone below. Testing ch + 1 rather than
    // count - 1 keeps the unsigned arithmetic from wrapping when count is 0.
    for (; ch + 1 < count; ch += 2)
        SVFKernel::ProcessPair(state.kernels[ch], state.kernels[ch + 1], channels[ch], channels[ch + 1], frames,
                               state.filterMode, state.driveMode);
    if (ch < count)
        state.kernels[ch].Process(channels[ch], frames, state.filterMode, state.driveMode);
    // The kernels can still be ringing after the input has gone quiet, so the block is reported as
    // sounding.
    silent = false;
}
} // namespace vyr
