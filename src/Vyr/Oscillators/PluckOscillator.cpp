/*
 * Registers the parameters of a string oscillator and runs its voices, which a streamed sample can
 * excite. Parameter ids are registered once into a shared table, and the constructor binds them to
 * the state's fields by the same indices. A voice starts in InitVoiceState, which sets pitch,
 * state, sample position and cursor in turn; Render then reads the sample into the output channels
 * and has the state render its strings over those buffers, ending the voice once the sample has
 * run out and the output is silent. Swapping the sample takes the element's lock first and
 * sampleLock second.
 */
#include "Vyr/Oscillators/PluckOscillator.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parameters/CurveMapper.h"
#include "Vyr/Engine/Parameters/DummyMapper.h"
#include "Vyr/Engine/Parameters/MultiplicativeParameterModulation.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Oscillators/OscillatorKeygroupInterface.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamedPreloadBatch.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"
#include "Vyr/Samples/Streaming/StreamedSampleCursor.h"
#include "Vyr/Samples/Streaming/StreamedSamplePreload.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"
#include "Vyr/Utils/LevelMaths.h"
#include "Vyr/Utils/MemoryPool.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyr
{
namespace
{
using PluckState = PluckOscillatorState;

// Ids by state field, so that one enum value finds both a field and its parameter.
// RegisterPluckDescriptions fills the table once under pluckIdsRegistered; the getters read it
// without a lock, and before that an id is 0.
struct PluckIds
{
    std::array<ParameterId, PluckState::kNumFloatFields> floats{};
    std::array<ParameterId, PluckState::kNumIntFields> ints{};
    std::array<ParameterId, PluckState::kNumBoolFields> bools{};
    ParameterId interpolationMode = 0;
    ParameterId stereo = 0;
    std::vector<ParameterId> inOrder;
};
PluckIds pluckIds;
std::once_flag pluckIdsRegistered;

constexpr const char* kPluckSampleNotFound = "Sample Not Found";
constexpr const char* kPluckCouldNotLoad = "Couldn't load the file '%1'";
/** The lowest note the loops hold lasts this long (about 8.1758 Hz). */
constexpr double kPluckLongestPeriod = 0.12231221;
/** Excitation samples stream in blocks of this many frames. */
constexpr std::uint64_t kPluckExcitationBlockFrames = 65536;
/** The largest float below 1. */
constexpr float kPluckReferenceScale = 0.99999994f;
// With the offset below, p / 12 - 5.75 is zero at p = 69: that pitch sounds at the reference
// frequency, 81 at twice it and 57 at half.
constexpr float kPluckOneTwelfth = 0.083333336f;
constexpr float kPluckOctaveOffset = 5.75f;
/** Room for the cursor and the arena's rounding on top of the lines. */
constexpr std::size_t kPluckVoiceSlackBytes = 1024;

// The smallest power of two that is at least the value: 0 and 1 give 1, 5871 gives 8192. Values
// above 2^30 stop at 2^30, so the shift cannot overflow.
std::uint32_t PluckPowerOfTwo(std::uint64_t value) noexcept
{
    std::uint32_t result = 1;
    while (result < value && result < (1u << 30))
        result <<= 1;
    return result;
}

ParameterId RegisterPluck(ParameterDescription<float>& description)
{
    const ParameterId id = ParameterRegistry::Instance().Register(description);
    pluckIds.inOrder.push_back(id);
    return id;
}
ParameterId RegisterPluck(ParameterDescription<std::int32_t>& description)
{
    const ParameterId id = ParameterRegistry::Instance().Register(description);
    pluckIds.inOrder.push_back(id);
    return id;
}
ParameterId RegisterPluck(ParameterDescription<bool>& description)
{
    const ParameterId id = ParameterRegistry::Instance().Register(description);
    pluckIds.inOrder.push_back(id);
    return id;
}

// A null display name leaves the description as constructed. The parameters that ask for the
// logarithmic mapper have a lower bound above zero, such as 20 to 20000, which a logarithm needs;
// ranges that start at 0 must stay linear.
void PluckFloat(PluckState::FloatField field, const char* name, const char* displayName, ParameterRange range,
           float defaultValue, ParameterUnit unit, bool logarithmic)
{
    ParameterDescription<float> description(name, range, unit, nullptr, defaultValue);
    if (displayName != nullptr)
        description.displayName = displayName;
    if (logarithmic)
        description.SetLogMapper(range, 0.0f);
    pluckIds.floats[field] = RegisterPluck(description);
}

void PluckVolume(PluckState::FloatField field, const char* name, const char* displayName, float defaultValue)
{
    const ParameterRange range{0.0f, 1.0f};
    ParameterDescription<float> description(name, range, ParameterUnit::LinearGain,
                                            std::make_shared<DummyMapper>(range), defaultValue);
    description.displayName = displayName;
    // -6 dB at 80 % of the control's travel.
    const auto curve = std::make_shared<CurveMapper>(range, CurvePoint{0.8f, DecibelsToGain(-6.0f)});
    description.normalisingMapper = curve;
    description.sourceMapper = curve;
    description.modulationType = std::make_shared<MultiplicativeParameterModulation>();
    description.multiplicative = 1;
    pluckIds.floats[field] = RegisterPluck(description);
}

void PluckInt(PluckState::IntField field, const char* name, const char* displayName, std::int32_t defaultValue,
         IntParameterRange range, const std::vector<const char*>& labels, ParameterUnit unit = ParameterUnit::Generic)
{
    ParameterDescription<std::int32_t> description(name, defaultValue, range, unit);
    description.displayName = displayName;
    // Labels count up from the range's minimum, not from zero: for the coupling mode, with a range
    // of 4 to 7, "Serial" is 4 and the default 6 is "Beating". Without labels, as for the coarse
    // tune, the parameter stays a plain number.
    for (std::size_t k = 0; k < labels.size(); ++k)
        description.entries.push_back({range.min + static_cast<std::int32_t>(k), String(labels[k])});
    if (!labels.empty())
        description.setupEnum();
    pluckIds.ints[field] = RegisterPluck(description);
}

void PluckBool(PluckState::BoolField field, const char* name, const char* displayName, bool defaultValue)
{
    ParameterDescription<bool> description(name, defaultValue);
    if (displayName != nullptr)
        description.displayName = displayName;
    pluckIds.bools[field] = RegisterPluck(description);
}

// The order of these calls is the order GetParameterIdsInOrder reports, so a new parameter's place
// here is visible to callers. The constructor reads every slot of the three arrays, so a new field
// also needs its registration here.
void RegisterPluckDescriptions()
{
    using U = ParameterUnit;
    PluckFloat(PluckState::kDecay, "Decay", nullptr, {0.1f, 1000.0f}, 60.0f, U::Seconds, true);
    PluckInt(PluckState::kDecayType, "DecayType", "Decay Type", 0, {0, 3}, {"LP1", "MA", "MA2", "Shelf"});
    {
        // An option list without labels: the plain numbers 1 and 2.
        ParameterDescription<std::int32_t> strings("NumStrings", 1, IntParameterRange{1, 2});
        strings.displayName = "Strings";
        strings.widgetKind = ParameterWidget::OptionList;
        pluckIds.ints[PluckState::kNumStrings] = RegisterPluck(strings);
    }
    PluckFloat(PluckState::kExcitationBrightness, "ExcitationBrightness", "Excitation Brightness", {0.0f, 1.0f}, 0.0f,
          U::PercentNormalized, false);
    PluckFloat(PluckState::kExcitationCutoff, "ExcitationCutoff", "Excitation Cutoff", {20.0f, 20000.0f}, 20000.0f, U::Hertz,
          true);
    PluckFloat(PluckState::kInharmonicity, "Inharmonicity", nullptr, {0.0f, 0.9999f}, 0.0f, U::PercentNormalized, false);
    PluckFloat(PluckState::kRelease, "Release", nullptr, {0.1f, 100.0f}, 0.1f, U::Seconds, true);
    PluckFloat(PluckState::kBrightness, "Brightness", nullptr, {0.0f, 1.0f}, 0.9f, U::PercentNormalized, false);
    PluckFloat(PluckState::kHFBridgeLoss, "HFBridgeLoss", "Bridge Loss", {0.0f, 1.0f}, 0.1f, U::Decibels, false);
    PluckFloat(PluckState::kDecayFreqHigh, "DecayFreqHigh", "Decay Cutoff", {20.0f, 20000.0f}, 20000.0f, U::Hertz, true);
    PluckFloat(PluckState::kPickPosition, "PickPosition", "Pick Position", {0.02f, 0.5f}, 0.15f, U::Generic, false);
    PluckFloat(PluckState::kPickDepth, "PickDepth", "Pick Depth", {0.0f, 1.0f}, 0.0f, U::PercentNormalized, false);
    PluckBool(PluckState::kPickFilterEnabled, "PickFilterEnabled", "Pick Filter Enabled", true);
    PluckBool(PluckState::kStretch, "Stretch", "Stretch Enabled", false);
    PluckFloat(PluckState::kStretchProb, "StretchProb", "Stretch", {0.0f, 1.0f}, 0.5f, U::PercentNormalized, false);
    PluckFloat(PluckState::kDetune, "Detune", "Fine Tune", {0.0f, 20.0f}, 4.0f, U::Cents, false);
    PluckFloat(PluckState::kCoupling, "Coupling", nullptr, {0.0f, 1.0f}, 0.1f, U::PercentNormalized, false);
    PluckFloat(PluckState::kShape, "Shape", nullptr, {-1.0f, 1.0f}, 0.0f, U::Generic, false);
    PluckFloat(PluckState::kHarmonicRatio, "HarmonicRatio", "Harmonic Ratio", {1.0f, 4.0f}, 1.0f, U::Generic, false);
    PluckFloat(PluckState::kHarmonicDamp, "HarmonicDamp", "Harmonic Damp", {0.0f, 1.0f}, 1.0f, U::PercentNormalized, false);
    PluckFloat(PluckState::kDynamicRange, "DynamicRange", "Dynamic", {0.0f, 30.0f}, 20.0f, U::Decibels, false);
    {
        // Kept outside the three arrays: the value belongs to the element, not to a voice's state,
        // and cannot be modulated. ReadExcitation clamps it to the same 0 to 2 before use.
        ParameterDescription<std::int32_t> interpolation("InterpolationMode", 1, IntParameterRange{0, 2});
        interpolation.displayName = "Interpolation Mode";
        for (std::int32_t index = 0; index < 3; ++index)
            interpolation.entries.push_back(
                {index, String(std::array<const char*, 3>{"Lo-fi", "Standard", "Best"}[static_cast<std::size_t>(index)])});
        interpolation.setupEnum();
        interpolation.SetFlag(ParameterFlag::elementHeld, true);
        interpolation.SetFlag(ParameterFlag::modulatable, false);
        pluckIds.interpolationMode = RegisterPluck(interpolation);
    }
    PluckInt(PluckState::kCouplingMode, "CouplingMode", "Coupling Mode", 6, {4, 7}, {"Serial", "Bridge", "Beating", "Inharmonic"});
    PluckInt(PluckState::kStringCoarseTune, "StringCoarseTune", "Coarse Tune", 0, {0, 24}, {}, U::SemiTones);
    PluckVolume(PluckState::kNoiseVolume, "NoiseVolume", "Noise Volume", 0.0f);
    PluckVolume(PluckState::kSynthVolume, "SynthVolume", "Synth Volume", 1.0f);
    PluckVolume(PluckState::kSampleVolume, "SampleVolume", "Sample Volume", 1.0f);
    PluckFloat(PluckState::kSampleStart, "SampleStart", "Sample Start", {0.0f, 1.0f}, 0.0f, U::PercentNormalized, false);
    PluckFloat(PluckState::kSampleDetune, "SampleDetune", "Sample Detune", {-48.0f, 48.0f}, 0.0f, U::SemiTones, false);
    PluckFloat(PluckState::kSampleKeyFollow, "SampleKeyFollow", "Sample KeyFollow", {0.0f, 1.0f}, 0.0f, U::PercentNormalized,
          false);
    PluckBool(PluckState::kSustained, "Sustained", nullptr, false);
    {
        ParameterDescription<bool> stereo("Stereo", false, false, true);
        stereo.SetFlag(ParameterFlag::immediate, true);
        stereo.SetFlag(ParameterFlag::modulatable, false);
        pluckIds.stereo = RegisterPluck(stereo);
    }
}

/** The pluckIds "Param0" to "Param31" stand for, in order. */
std::array<ParameterId, 32> PluckGenericOrder()
{
    // The position in this list is what a generic id means, so reordering it would point existing
    // ids at other parameters: "Param0" is the decay type and "Param1" the decay, although the
    // decay registers first. Exactly 32 entries are needed, because a shorter list would compile
    // and leave zero ids at the end.
    return {pluckIds.ints[PluckState::kDecayType],
            pluckIds.floats[PluckState::kDecay],
            pluckIds.floats[PluckState::kBrightness],
            pluckIds.floats[PluckState::kDecayFreqHigh],
            pluckIds.floats[PluckState::kHFBridgeLoss],
            pluckIds.floats[PluckState::kRelease],
            pluckIds.floats[PluckState::kExcitationBrightness],
            pluckIds.floats[PluckState::kExcitationCutoff],
            pluckIds.bools[PluckState::kStretch],
            pluckIds.floats[PluckState::kStretchProb],
            pluckIds.floats[PluckState::kDetune],
            pluckIds.floats[PluckState::kCoupling],
            pluckIds.ints[PluckState::kCouplingMode],
            pluckIds.ints[PluckState::kNumStrings],
            pluckIds.ints[PluckState::kStringCoarseTune],
            pluckIds.floats[PluckState::kShape],
            pluckIds.interpolationMode,
            pluckIds.floats[PluckState::kInharmonicity],
            pluckIds.floats[PluckState::kPickPosition],
            pluckIds.floats[PluckState::kPickDepth],
            pluckIds.bools[PluckState::kPickFilterEnabled],
            pluckIds.floats[PluckState::kHarmonicRatio],
            pluckIds.floats[PluckState::kHarmonicDamp],
            pluckIds.floats[PluckState::kDynamicRange],
            pluckIds.floats[PluckState::kNoiseVolume],
            pluckIds.floats[PluckState::kSampleVolume],
            pluckIds.floats[PluckState::kSynthVolume],
            pluckIds.floats[PluckState::kSampleKeyFollow],
            pluckIds.floats[PluckState::kSampleStart],
            pluckIds.floats[PluckState::kSampleDetune],
            pluckIds.bools[PluckState::kSustained],
            pluckIds.stereo};
}
} // namespace

// ---- Registration -----------------------------------------------------------------------------------------

void PluckOscillator::RegisterParameters()
{
    // Run by each constructor, but the work happens once; a second thread arriving meanwhile waits
    // until the table is complete. The base's parameters are registered before the oscillator's
    // own.
    std::call_once(pluckIdsRegistered,
                   []
                   {
                       SampleBasedOscillator::RegisterParameters();
                       RegisterPluckDescriptions();
                   });
}

ParameterId PluckOscillator::GetFloatId(PluckState::FloatField field) noexcept
{
    return pluckIds.floats[field];
}
ParameterId PluckOscillator::GetIntId(PluckState::IntField field) noexcept
{
    return pluckIds.ints[field];
}
ParameterId PluckOscillator::GetBoolId(PluckState::BoolField field) noexcept
{
    return pluckIds.bools[field];
}
ParameterId PluckOscillator::GetInterpolationModeId() noexcept
{
    return pluckIds.interpolationMode;
}
ParameterId PluckOscillator::GetStereoId() noexcept
{
    return pluckIds.stereo;
}
std::vector<ParameterId> PluckOscillator::GetParameterIdsInOrder()
{
    return pluckIds.inOrder;
}

// In samples, one less than the rounded-up longest period so that it fits the line: at 48000 Hz,
// 5870.99 rounds up to 5871 and the result is 5870. A rate of 0 gives -1, which PickFrames clamps
// away.
float PluckOscillator::MaxPeriod(float sampleRate) noexcept
{
    return static_cast<float>(std::ceil(kPluckLongestPeriod * sampleRate) - 1.0);
}
std::uint32_t PluckOscillator::LineFrames(float sampleRate) noexcept
{
    return PluckPowerOfTwo(static_cast<std::uint64_t>(std::max(1.0, std::ceil(kPluckLongestPeriod * sampleRate))));
}
std::uint32_t PluckOscillator::PickFrames(float sampleRate) noexcept
{
    // The comb's delay reaches half a period (plus the rounding): it must never wrap to a shorter distance.
    const double half = std::ceil(std::max(0.0f, MaxPeriod(sampleRate)) * 0.5) + 1.0;
    // At 48000 Hz half the period needs 2936 frames, so the result is the minimum of 4096; at
    // 96000 Hz it needs 5872 and the result is 8192.
    return std::max<std::uint32_t>(PluckPowerOfTwo(static_cast<std::uint64_t>(half)), 4096);
}

double PluckOscillator::VelocityGain(float velocity, float dynamicRange) noexcept
{
    // Velocity 127 gives 0 dB, and velocity 0 gives minus the whole range: with a range of 20, a
    // velocity of 63.5 is -10 dB, a gain of about 0.316, and 0 is -20 dB, a gain of 0.1.
    const float range = std::clamp(dynamicRange, 0.0f, 30.0f);
    return std::pow(10.0, static_cast<double>((velocity * 0.007874016f - 1.0f) * range) * 0.05);
}

// ---- Construction -----------------------------------------------------------------------------------------

PluckOscillator::PluckOscillator(const String& elementName) : SampleBasedOscillator("PluckOscillator", elementName)
{
    // Must come before the parameter infos below, which take their ids out of the table.
    RegisterParameters();
    SetDisplayType("Pluck");
    SetStates(new PluckState(this), new PluckState(this));

    // A single pair of accessors serves a whole array: the index f is stored with the info and
    // comes back as the accessor's field argument, so it must match the index under which the id
    // was registered.
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    for (std::uint8_t f = 0; f < PluckState::kNumFloatFields; ++f)
        infos.push_back(std::make_unique<ParameterInfo<float>>(pluckIds.floats[f], this, &PluckOscillator::GetFloatParameter,
                                                               &PluckOscillator::SetFloatParameter, f));
    for (std::uint8_t f = 0; f < PluckState::kNumIntFields; ++f)
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(
            pluckIds.ints[f], this, &PluckOscillator::GetIntParameter, &PluckOscillator::SetIntParameter, f));
    for (std::uint8_t f = 0; f < PluckState::kNumBoolFields; ++f)
        infos.push_back(std::make_unique<ParameterInfo<bool>>(pluckIds.bools[f], this, &PluckOscillator::GetBoolParameter,
                                                              &PluckOscillator::SetBoolParameter, f));
    infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(pluckIds.interpolationMode, this,
                                                                  &PluckOscillator::GetInterpolationParameter,
                                                                  &PluckOscillator::SetInterpolationParameter));
    infos.push_back(std::make_unique<ParameterInfo<bool>>(pluckIds.stereo, this, &PluckOscillator::GetStereoParameter,
                                                          &PluckOscillator::SetStereoParameter));
    AddParameterInfos(std::move(infos));
}

PluckOscillator::~PluckOscillator()
{
    // Voices go first, because their cursors were built from the sample, the preload's requests
    // and a pointer to playbackOptions. The engine hold is given back last, after the sample and
    // preload that depend on streaming, and only if LoadSample took one.
    KillKeygroupVoices();
    if (sample != nullptr)
    {
        SampleRef::Release(sample, SampleRef::kStreamed);
        sample = nullptr;
    }
    preload.reset();
    if (holdsStreamingEngine)
        StreamingEngine::Release();
}

void PluckOscillator::KillKeygroupVoices()
{
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->KillVoices();
}

// ---- Parameters -------------------------------------------------------------------------------------------

float PluckOscillator::GetFloatParameter(PluckState* state, std::uint8_t field) const
{
    return state->floats[field];
}

void PluckOscillator::SetFloatParameter(PluckState* state, std::uint8_t field, float value)
{
    // Modulation stores its value every block: only a change may restart the decay's glide, or a glide
    // under way would start over each block and never arrive.
    const bool changed = state->floats[field] != value;
    state->floats[field] = value;
    // The new value is already stored when the decay is retargeted. Before the element is prepared
    // a change is only stored.
    if (changed && (field == PluckState::kDecay || field == PluckState::kRelease) && IsPrepared())
        state->RetargetDecay();
}

std::int32_t PluckOscillator::GetIntParameter(PluckState* state, std::uint8_t field) const
{
    return state->ints[field];
}
void PluckOscillator::SetIntParameter(PluckState* state, std::uint8_t field, std::int32_t value)
{
    state->ints[field] = value;
}
bool PluckOscillator::GetBoolParameter(PluckState* state, std::uint8_t field) const
{
    return state->bools[field];
}
void PluckOscillator::SetBoolParameter(PluckState* state, std::uint8_t field, bool value)
{
    state->bools[field] = value;
}

void PluckOscillator::SetStereo(bool on)
{
    StoreChannelSwitch(stereo, on);
}

ParameterId PluckOscillator::ResolveParameterId(ParameterId id) const
{
    const std::int32_t index = Element::GetGenericIds().GetIndex(id);
    const std::array<ParameterId, 32> order = PluckGenericOrder();
    if (index >= 0 && index < static_cast<std::int32_t>(order.size()))
        return order[static_cast<std::size_t>(index)];
    return id;
}

bool PluckOscillator::IsReady() const
{
    return sample == nullptr || sample->IsLoaded();
}

int PluckOscillator::GetNumChannels() const
{
    return IsStereo() ? 2 : 1;
}

// ---- Documents --------------------------------------------------------------------------------------------

bool PluckOscillator::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                                int documentFormat)
{
    ReadPlaybackOptions(node);
    return SampleBasedOscillator::LoadState(node, context, documentFormat);
}

void PluckOscillator::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    SampleBasedOscillator::SaveState(parentNode, context);
    tinyxml2::XMLElement* element = parentNode != nullptr ? parentNode->LastChildElement() : nullptr;
    WritePlaybackOptions(element, context.writePlaybackOptions);
}

void PluckOscillator::PrepareSecondState()
{
    SampleBasedOscillator::PrepareSecondState();
    ReserveVoiceMemory();
}

void PluckOscillator::ReserveVoiceMemory()
{
    const float rate = GetSampleRate();
    if (!IsPrepared() || !(rate > 0.0f))
        return;
    // Two lines and two pick buffers: at 48000 Hz that is 2 * 8192 + 2 * 4096 = 24576 floats, or
    // 98304 bytes, before the cursor and the slack are added. If a voice comes to allocate more,
    // this sum has to grow with it.
    const std::size_t floats = 2 * static_cast<std::size_t>(LineFrames(rate)) + 2 * PickFrames(rate);
    voiceMemory.ReserveInKeygroupOf(*this, floats * sizeof(float) + sizeof(StreamedSampleCursor) + kPluckVoiceSlackBytes);
}

// ---- The excitation sample --------------------------------------------------------------------------------

void PluckOscillator::LoadSample(const Path& path)
{
    // The purge stays silent because EmitSampleChanged below reports the new state in a single
    // event.
    PurgeSample(false);
    samplePath = path;
    NotifyParameterChanged(GetSamplePathId(), true);
    if (!path.IsEmpty())
    {
        // A purged element keeps the new path but loads nothing, and returns before the sample
        // event and the bus refresh.
        if (purged)
            return;
        // Excitations always stream: without an engine the sample would load in memory, where no cursor
        // reads it.
        if (!holdsStreamingEngine)
        {
            StreamingEngine::Acquire();
            holdsStreamingEngine = true;
        }
        // Read before any lock: the layer keeps playing its other keygroups meanwhile.
        SampleRef* reference = SampleRef::Acquire(path, SampleRef::kStreamed);
        if (const std::shared_ptr<StreamedSample> streamed = reference->GetStreamedSample())
            streamed->SetBlockFrames(kPluckExcitationBlockFrames);
        // The element's lock comes first and sampleLock, inside SetSample, second: PurgeSample
        // takes them in the same order, and reversing one could deadlock the two. This hold ends
        // with the block, so the event below is sent after it.
        ScopedRecursiveLock hold(GetLock());
        SetSample(reference);
    }
    EmitSampleChanged(sample);
    if (OscillatorKeygroupInterface* owner = GetKeygroup())
        owner->RefreshOutputBus();
}

void PluckOscillator::SetSample(SampleRef* reference)
{
    std::lock_guard<std::recursive_mutex> hold(sampleLock);
    // A reference that did not load is reported, yet still stored at the end: the element holds it
    // until a purge or the destructor releases it, and IsReady stays false while it is not loaded.
    const bool loaded = reference != nullptr && reference->IsLoaded();
    if (loaded)
    {
        const std::uint32_t frames = reference->GetInfo().frames;
        if (optionsFollowSample)
            playbackOptions = reference->GetInfo().playbackOptions;
        playbackOptions.BoundRegion(frames);
    }
    else if (reference != nullptr)
        ReportError(String(kPluckSampleNotFound), String(kPluckCouldNotLoad).Arg(samplePath.ToString()));
    preload.reset();
    if (loaded && reference->GetStreamedSample() != nullptr && StreamingEngine::Get() != nullptr)
    {
        preload = std::make_shared<StreamedSamplePreload>(reference->GetStreamedSample());
        // A copy is widened to the whole file for the preload, so playbackOptions keeps its own
        // start and stop for SampleStartFrame.
        SamplePlaybackOptions whole = playbackOptions;
        whole.start = 0;
        whole.stop = static_cast<std::int32_t>(reference->GetInfo().frames);
        preload->Build(whole, true);
        // Unless the batch accepts the preload, this call blocks until it is loaded, with
        // sampleLock held throughout.
        if (!StreamedPreloadBatch::Defer(preload))
            preload->WaitUntilLoaded();
    }
    // The old pointer is overwritten without a release, so a caller must purge first, as
    // LoadSample does.
    sample = reference;
}

void PluckOscillator::PurgeSample(bool notify)
{
    if (sample == nullptr)
        return;
    {
        ScopedRecursiveLock hold(GetLock());
        // Order matters: voices are killed while the preload and sample their cursors were built
        // from still exist, and the member is cleared before the reference is released, so nothing
        // finds a released sample through it.
        KillKeygroupVoices();
        std::lock_guard<std::recursive_mutex> holdSample(sampleLock);
        preload.reset();
        SampleRef* released = sample;
        sample = nullptr;
        SampleRef::Release(released, SampleRef::kStreamed);
    }
    if (notify)
        EmitSampleChanged(nullptr);
}

double PluckOscillator::SampleStartFrame(const PluckState& state) const noexcept
{
    const std::uint32_t start = playbackOptions.start;
    const auto stop = static_cast<std::uint32_t>(playbackOptions.stop);
    const float share = std::clamp(state.floats[PluckState::kSampleStart], 0.0f, 1.0f);
    // The share runs over the region, not the file: start 1000, stop 5000 and a share of 0.25 give
    // frame 2000. The length is unsigned, so stop must not lie before start, and it passes through
    // float, which holds every whole frame count exactly only up to 16777216.
    return static_cast<double>(start) + static_cast<double>(static_cast<float>(stop - start) * share);
}

void PluckOscillator::BuildCursor(RenderContext& context, PluckState& state)
{
    // A cursor left from an earlier start goes first. Without a preload or a current voice the
    // cursor stays absent and the strings play without the sample.
    state.DestroyCursor();
    if (preload == nullptr || context.GetCurrentVoice() == nullptr)
        return;
    MemoryPool& arena = context.GetVoiceArena();
    // The cursor lives in the voice's arena and is given a pointer to the element's
    // playbackOptions, not a copy, which is why voices have to go before the element does.
    state.cursor = arena.New<StreamedSampleCursor>(&arena, preload->GetSample(), &playbackOptions,
                                                   preload->GetRequests(), true, context.offline);
    if (state.cursor != nullptr && !state.cursor->IsValid())
        state.DestroyCursor();
}

// ---- Voices -----------------------------------------------------------------------------------------------

void PluckOscillator::UpdatePitch(OscillatorState& base, RenderContext& context, float notePitch,
                                  float pitchOffset)
{
    auto& state = static_cast<PluckState&>(base);
    const float fs = GetSampleRate();
    // notePitch already contains state.pitch, which is taken out here and added back in full on
    // the next line, so tracking scales only the distance from the base note. The base note lands
    // on 60; with half tracking, a note 9 semitones above it lands on 64.5.
    const float tracked = GetNoteTracking() * (notePitch - static_cast<float>(GetBaseNote()) - state.pitch);
    const float p = pitchOffset + state.pitch + 60.0f + tracked;
    const float hertz = context.GetReferencePitch() * std::exp2(p * kPluckOneTwelfth - kPluckOctaveOffset);
    // The period in samples: 440 Hz at a rate of 48000 is about 109.09. The cap keeps very low
    // notes within the line; they then sound at the lowest pitch it holds.
    state.period = std::min(MaxPeriod(fs), fs / (kPluckReferenceScale * hertz));
    state.SetDelayLengths(false);
    if (sample != nullptr && sample->IsLoaded())
    {
        // The sample has its own pitch: with a key follow of 0 the note played makes no difference
        // and only the detune and the offset count, while with 1 it moves a semitone per key.
        const float s = pitchOffset + (notePitch - static_cast<float>(GetBaseNote())) * state.floats[PluckState::kSampleKeyFollow] +
                        state.floats[PluckState::kSampleDetune];
        // The factor is 1 / 440, so a reference of 440 Hz leaves the speed alone. A 44100 Hz
        // sample in a 48000 Hz engine then advances 0.91875 frames per output frame, and 1.8375 an
        // octave up.
        const float rateRatio = context.GetReferencePitch() * 0.0022727272f * sample->GetInfo().sampleRate / fs;
        state.sampleIncrement = std::exp2(static_cast<double>(s) / 12.0) * static_cast<double>(rateRatio);
    }
}

void PluckOscillator::InitVoiceState(OscillatorState& base, RenderContext& context)
{
    auto& state = static_cast<PluckState&>(base);
    UpdatePitch(state, context, state.note + state.pitch, GetPitchOffset());
    state.OnFirstRender(context);
    state.samplePosition = SampleStartFrame(state);
    BuildCursor(context, state);
}

std::uint32_t PluckOscillator::ReadExcitation(RenderContext& context, PluckState& state, std::uint32_t frames,
                                              float* const* channels, bool& ended)
{
    // Set up front so that the early returns report an ended sample with one channel, which Render
    // has already zeroed.
    ended = true;
    if (state.cursor == nullptr || sample == nullptr)
        return 1;
    const std::uint32_t sampleChannels = std::max<std::uint32_t>(sample->GetInfo().channels, 1);
    const std::int32_t interpolation = std::clamp(GetInterpolationMode(), 0, 2);
    std::uint64_t produced = 0;
    std::uint32_t filled = 1;
    if (sampleChannels < 2)
        produced = state.cursor->Read(channels, state.samplePosition, frames, state.sampleIncrement, context.offline,
                                      interpolation);
    else
    {
        // With two or more channels the cursor gets a buffer for each, up to this limit, although
        // at most two are used afterwards; the scratch memory is handed back when the block ends.
        constexpr std::uint32_t kMaxSampleChannels = 64;
        MemoryPool& scratch = context.GetScratchPool();
        MemoryPool::ScopedPosition restore(scratch);
        float* reads[kMaxSampleChannels];
        const std::uint32_t count = std::min(sampleChannels, kMaxSampleChannels);
        for (std::uint32_t c = 0; c < count; ++c)
            if ((reads[c] = scratch.AllocateArray<float>(frames)) == nullptr)
                return 1;
        produced = state.cursor->Read(reads, state.samplePosition, frames, state.sampleIncrement, context.offline,
                                      interpolation);
        // A six-channel sample feeds its first two channels to a stereo render, and its first
        // alone to a mono one.
        filled = std::min<std::uint32_t>(std::min(GetRenderChannelCount(), 2u), count);
        // Only what was read is copied; the tail keeps the zeros from Render.
        for (std::uint32_t c = 0; c < filled; ++c)
            VecCopy(static_cast<std::uint32_t>(produced), reads[c], channels[c]);
    }
    ended = produced != frames;
    return std::max<std::uint32_t>(filled, 1);
}

std::uint32_t PluckOscillator::Render(RenderContext& context, OscillatorState& base, std::uint32_t frames,
                                      float* const* channels)
{
    auto& state = static_cast<PluckState&>(base);
    const std::uint32_t count = GetRenderChannelCount();
    if (count == 0)
        return frames;
    for (std::uint32_t c = 0; c < count; ++c)
        VecZero(frames, channels[c]);
    const std::uint32_t outputs = IsStereo() && count >= 2 ? 2 : 1;
    bool ended = true;
    // A stereo sample in a mono oscillator excites the strings with its first channel alone.
    std::uint32_t excitationChannels = std::min(ReadExcitation(context, state, frames, channels, ended), outputs);
    const float sampleVolume = state.floats[PluckState::kSampleVolume];
    if (sampleVolume != 1.0f && state.cursor != nullptr)
        for (std::uint32_t c = 0; c < excitationChannels; ++c)
            VecScaleInPlace(frames, channels[c], sampleVolume);
    PublishPlayPosition(context, state.samplePosition);

    for (std::uint32_t offset = 0; offset < frames; offset += PluckState::kChunk)
        state.RenderStrings(channels, std::min(PluckState::kChunk, frames - offset), excitationChannels, outputs, offset);

    if (ended)
        if (const VoiceContext* voice = context.GetCurrentVoice())
        {
            // For the first 20 ms, 960 samples at 48000 Hz, silence does not end the voice, as a
            // string that has only just been excited may not have sounded yet.
            const auto settle = static_cast<std::uint64_t>(0.02f * GetSampleRate());
            if (context.GetRunningSampleCount() > voice->GetAllocationTime() + settle)
            {
                // Only the first channel is measured. std::max keeps its first argument when the
                // second is NaN, so a block of nothing but NaN leaves the peak at 0 and ends the
                // voice by the first test, while an infinity meets the second.
                float peak = 0.0f;
                for (std::uint32_t i = 0; i < frames; ++i)
                    peak = std::max(peak, std::abs(channels[0][i]));
                // A loop that went non-finite would ring for ever: it ends too.
                if (peak < 1e-5f || !std::isfinite(peak))
                    state.SetDoneFlag();
            }
        }
    return frames;
}
} // namespace vyr
