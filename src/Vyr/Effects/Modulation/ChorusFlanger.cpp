/*
 * Runs an analog-style chorus or flanger by translating four knobs into the settings of a delay
 * model. Prepare builds the model inside the state and calls back into the element, whose
 * SetUpModel writes the mode's fixed values and then the mapped ones. Later knob changes go
 * through ApplyMapping, and GetTailLength repeats the same Map so that the reported tail matches
 * what the model was told. A state without a model still stores its knob values, and Process
 * leaves its audio unchanged; the next successful Prepare picks those values up.
 */
#include "Vyr/Effects/Modulation/ChorusFlanger.h"

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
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
using Model = ChorusFlangerModel::ChorusFlangerModel;

struct ChorusFlangerIds
{
    ParameterId speed = 0;
    ParameterId width = 0;
    ParameterId intensity = 0;
    ParameterId transientEnhancement = 0;
};
ChorusFlangerIds chorusFlangerIds;
std::once_flag chorusFlangerRegistered;

constexpr std::uint32_t kChorusFlangerMaxChannels = ChorusFlangerDsp::ChorusFlanger::kMaxChannels;

// The x values must rise strictly: Lookup searches them in order and divides by the gap between
// neighbours.
struct Breakpoints
{
    std::array<float, 4> x;
    std::array<float, 4> y;
};

/** Piecewise-linear lookup over four breakpoints, held at both ends. */
float Lookup(float value, const Breakpoints& b) noexcept
{
    if (value <= b.x[0])
        return b.y[0];
    if (value >= b.x[3])
        return b.y[3];
    // Picks the upper end of the segment that holds the value. The chorus feedback table at
    // Intensity 3 gives i = 2, so 0.177 + (0.267 - 0.177) * (3 - 2) / (4 - 2) = 0.222.
    const std::size_t i = value <= b.x[1] ? 1 : (value <= b.x[2] ? 2 : 3);
    return b.y[i - 1] + (b.y[i] - b.y[i - 1]) * (value - b.x[i - 1]) / (b.x[i] - b.x[i - 1]);
}

ParameterId RegisterChorusFlangerFloat(const char* name, const char* displayName, ParameterRange range,
                                       float defaultValue, ParameterUnit unit)
{
    ParameterDescription<float> d(name, range, unit, nullptr, defaultValue);
    d.displayName = displayName;
    d.ownerType = "ChorusFlanger";
    return ParameterRegistry::Instance().Register(d);
}

/** The model's fixed values of a mode, float indices 0 to 20; kMapped marks those the mapping sets. */
constexpr float kMapped = -1.0f;
// SetUpModel decides by IsMapped and not by the -1 mark, so the marked places and that list have
// to agree; otherwise -1 would reach the model as a real setting.
constexpr std::array<float, Model::kFloatCount> kChorusValues = {
    0.924f, 2.143f, 0.0f, kMapped, 2.0f, kMapped,  0.0f,    kMapped, 0.1f, kMapped, 0.036f,
    0.0f,   20.0f,  0.1f, 0.0f,    0.0f, 50000.0f, 2000.0f, 100.0f,  0.0f, kMapped};
// The marks sit at the same indices as in the chorus table, because one IsMapped serves both
// modes.
constexpr std::array<float, Model::kFloatCount> kFlangerValues = {
    1.069f, 1.5777f, 0.0f, kMapped, 2.0f, kMapped,  0.0f,     kMapped, 0.1f, kMapped, 0.1f,
    0.0f,   0.1f,    0.1f, 0.0f,    0.0f, 16858.0f, 13701.0f, 100.0f,  0.0f, kMapped};

bool IsMapped(std::uint32_t index) noexcept
{
    return index == Model::kDelayTime1 || index == Model::kDelayModDepth1 || index == Model::kDelayModRate1 ||
           index == Model::kFeedbackGain || index == Model::kWetEnhancer;
}

/** Per-voice model memory for a bus of this many channels, with room for the arena's rounding. */
std::size_t ChorusFlangerVoiceBytes(std::uint32_t channels, std::int32_t maxBlockSize)
{
    // Counts with the same FloatsFor that Prepare uses, so the reservation follows the model's
    // real need.
    return Model::FloatsFor(channels, maxBlockSize) * sizeof(float) + 64;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

ChorusFlangerState::ChorusFlangerState(const ChorusFlangerState& other) noexcept
    : ProcessingElementState(other), speed(other.speed), width(other.width), intensity(other.intensity),
      transientEnhancement(other.transientEnhancement)
{
}

ElementState* ChorusFlangerState::Clone(MemoryPool& pool) const
{
    // The copy constructor takes the four knob values and no model, so a clone stays silent in
    // effect, passing audio unchanged, until its own Prepare builds one.
    auto* clone = CloneIn(*this, pool);
    if (clone != nullptr)
        clone->buffers.UseVoicePool(pool);
    return clone;
}

void ChorusFlangerState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    // The old model works in memory from the buffers, so it goes before Take is asked for a new
    // block. It also means that each early return leaves the state without a model.
    model.reset();
    auto* owner = static_cast<ChorusFlanger*>(GetOwner());
    if (owner == nullptr || !(sampleRate > 0.0f))
        return;
    const auto channels = static_cast<std::uint32_t>(
        std::clamp<int>(GetOutputNumChannels(0), 0, static_cast<int>(kChorusFlangerMaxChannels)));
    const auto block = static_cast<std::int32_t>(maxBlockSize);
    const std::size_t floats = Model::FloatsFor(channels, block);
    float* memory = buffers.Take(floats);
    // A null block is a failure only when floats were needed; a model that needs none may be built
    // on null.
    if (memory == nullptr && floats > 0)
        return;
    model.emplace(channels, block, sampleRate, memory);
    // The owner does this because the mode lives there. It reads the knob values from this state,
    // so a voice's model starts from that voice's own values.
    owner->SetUpModel(*this);
    // The mode's values hold from the first sample: gliding in from the model's defaults would swell every
    // voice's start and make the output depend on how the host slices its blocks.
    model->SettleGlides();
    // A new model's history is already clear: resetting it would clear its ring a second time.
}

void ChorusFlangerState::Reset()
{
    if (model)
        model->Reset();
}

// ---- Element ----------------------------------------------------------------------------------------------

void ChorusFlanger::RegisterParameters()
{
    std::call_once(
        chorusFlangerRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            // Done inside the once-block, which the constructor enters before it creates a state,
            // so the shared kernel is ready before a model can be built.
            ChorusFlangerModel::Resampler::PrepareSharedKernel();
            Model::Name();
            chorusFlangerIds.speed =
                RegisterChorusFlangerFloat("Speed", "Speed", {0.1f, 10.0f}, 2.0f, ParameterUnit::Hertz);
            chorusFlangerIds.width =
                RegisterChorusFlangerFloat("Width", "Width", {0.0f, 6.0f}, 4.0f, ParameterUnit::Generic);
            chorusFlangerIds.intensity = RegisterChorusFlangerFloat("Intensity", "Intensity", {0.0f, 6.0f},
                                                                    3.0f, ParameterUnit::Generic);
            chorusFlangerIds.transientEnhancement = RegisterChorusFlangerFloat(
                "TransientEnhancement", "Transient Enhancement", {0.0f, 10.0f}, 2.0f, ParameterUnit::Generic);
        });
}

ParameterId ChorusFlanger::GetSpeedId() noexcept
{
    return chorusFlangerIds.speed;
}
ParameterId ChorusFlanger::GetWidthId() noexcept
{
    return chorusFlangerIds.width;
}
ParameterId ChorusFlanger::GetIntensityId() noexcept
{
    return chorusFlangerIds.intensity;
}
ParameterId ChorusFlanger::GetTransientEnhancementId() noexcept
{
    return chorusFlangerIds.transientEnhancement;
}

// Zero selects the chorus and every other number the flanger, so 5 is stored as mode 1. The mode
// picks the element's type name, its display name, the fixed values and the mapping tables, while
// both modes share the same four parameters.
ChorusFlanger::ChorusFlanger(std::int32_t chorusOrFlanger, const String& elementName)
    : BasicProcessingElement(chorusOrFlanger == 0 ? "AnalogChorus" : "AnalogFlanger", elementName),
      mode(chorusOrFlanger == 0 ? 0 : 1)
{
    RegisterParameters();
    SetDisplayType(mode == 0 ? "Analog Chorus" : "Analog Flanger");
    SetStates(new ChorusFlangerState(this), new ChorusFlangerState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        chorusFlangerIds.speed, this, &ChorusFlanger::GetSpeed, &ChorusFlanger::SetSpeed));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        chorusFlangerIds.width, this, &ChorusFlanger::GetWidth, &ChorusFlanger::SetWidth));
    infos.push_back(std::make_unique<ParameterInfo<float>>(
        chorusFlangerIds.intensity, this, &ChorusFlanger::GetIntensity, &ChorusFlanger::SetIntensity));
    infos.push_back(std::make_unique<ParameterInfo<float>>(chorusFlangerIds.transientEnhancement, this,
                                                           &ChorusFlanger::GetTransientEnhancement,
                                                           &ChorusFlanger::SetTransientEnhancement));
    AddParameterInfos(std::move(infos));
    // The position in this list ties a generic id to its parameter, so moving an entry would
    // change what an existing generic reference points to.
    SetGenericIdTable({chorusFlangerIds.speed, chorusFlangerIds.width, chorusFlangerIds.intensity,
                       chorusFlangerIds.transientEnhancement});
}

float ChorusFlanger::WetEnhancerFor(float transientEnhancement) noexcept
{
    // Scales the knob's 0..10 to 0..4, so the default 2 gives 0.8; values beyond the knob's range
    // are held at the ends.
    return HeldInRange(transientEnhancement * 4.0f / 10.0f, 0.0f, 4.0f);
}

// Depends on its arguments alone, which lets the model set-up and the tail share it. With the
// defaults (speed 2, width 4, intensity 3) the chorus gets feedback 0.222, rate 3, time (10.3 +
// 8.255 + 10.947) / 3 = 9.83 ms, and depth (0.7 + 0.7) / 2 = 0.7.
ChorusFlanger::Mapped ChorusFlanger::Map(std::int32_t mode, float speed, float width, float intensity,
                                         float transientEnhancement)
{
    Mapped m;
    if (mode == 0)
    {
        m.feedback = Lookup(intensity, {{0.0f, 2.0f, 4.0f, 6.0f}, {0.057f, 0.177f, 0.267f, 0.365f}});
        m.rate = Lookup(speed, {{0.1f, 0.5f, 2.0f, 10.0f}, {0.1f, 0.2f, 3.0f, 8.568f}});
        // The third term reads Width over breakpoints that run to 10, as the chorus has always done.
        m.time = (Lookup(width, {{0.0f, 2.0f, 4.0f, 6.0f}, {2.8f, 8.024f, 10.3f, 11.267f}}) +
                  Lookup(width, {{0.0f, 2.0f, 4.0f, 6.0f}, {2.0f, 6.865f, 8.255f, 10.3f}}) +
                  Lookup(width, {{0.1f, 0.5f, 2.0f, 10.0f}, {8.024f, 8.2f, 10.3f, 12.889f}})) *
                 0.33333334f;
        // Depth is the mean of a Speed part and a Width part, so even at Width 0 some modulation
        // remains.
        m.depth = (Lookup(speed, {{0.1f, 0.5f, 2.0f, 10.0f}, {0.085f, 0.184f, 0.7f, 0.993f}}) +
                   Lookup(width, {{0.0f, 2.0f, 4.0f, 6.0f}, {0.0f, 0.482f, 0.7f, 0.709f}})) *
                  0.5f;
    }
    else
    {
        m.feedback = Lookup(intensity, {{0.0f, 2.0f, 4.0f, 6.0f}, {0.65f, 0.7f, 0.75f, 0.9f}});
        // Both rows are equal, so the flanger's rate is Speed itself, held to 0.1..10.
        m.rate = Lookup(speed, {{0.1f, 0.5f, 2.0f, 10.0f}, {0.1f, 0.5f, 2.0f, 10.0f}});
        // Intensity shortens the delay slightly: at width 4 and intensity 3 it is 6.8 - 0.15 =
        // 6.65 ms. The lowest sum, 2.8 - 0.489 = 2.311 ms, stays above the 2 ms floor below.
        m.time = Lookup(width, {{0.0f, 2.0f, 4.0f, 6.0f}, {2.8f, 4.7f, 6.8f, 7.85f}}) +
                 Lookup(intensity, {{0.0f, 2.0f, 4.0f, 6.0f}, {-0.489f, -0.2f, -0.1f, 0.0f}});
        m.depth = (Lookup(speed, {{0.1f, 0.5f, 2.0f, 10.0f}, {0.077f, 0.174f, 0.3f, 0.482f}}) +
                   Lookup(width, {{0.0f, 2.0f, 4.0f, 6.0f}, {0.0f, 0.19f, 0.3f, 0.38f}})) *
                  0.5f;
    }
    // The tables above already end inside these limits for finite knob values, so they matter when
    // a breakpoint is changed. The floors on time and rate also keep GetTailLength's divisors
    // above zero.
    m.feedback = HeldInRange(m.feedback, 0.0f, 1.0f);
    m.rate = HeldInRange(m.rate, 0.1f, 20.0f);
    m.time = HeldInRange(m.time, 2.0f, 100.0f);
    m.depth = HeldInRange(m.depth, 0.0f, 6.0f);
    m.wetEnhancer = WetEnhancerFor(transientEnhancement);
    return m;
}

void ChorusFlanger::SetUpModel(ChorusFlangerState& state) const
{
    Model* model = state.GetModel();
    if (model == nullptr)
        return;
    const std::array<float, Model::kFloatCount>& values = mode == 0 ? kChorusValues : kFlangerValues;
    // Mapped indices are left out here and filled by ApplyMapping at the end, so between them the
    // two steps cover the whole float set.
    for (std::uint32_t i = 0; i < Model::kFloatCount; ++i)
        if (!IsMapped(i))
            model->SetFloatParameter(i, values[i]);
    model->SetBoolParameter(Model::kPitchShift, true);
    model->SetBoolParameter(Model::kPreMono, true);
    ApplyMapping(state);
}

void ChorusFlanger::ApplyMapping(ChorusFlangerState& state) const
{
    Model* model = state.GetModel();
    if (model == nullptr)
        return;
    // The whole mapping is redone for a change of one knob because the knobs overlap: Speed feeds
    // rate and depth, Width feeds time and depth, and Intensity feeds feedback and, in the
    // flanger, time as well.
    const Mapped m = Map(mode, state.speed, state.width, state.intensity, state.transientEnhancement);
    model->SetFloatParameter(Model::kFeedbackGain, m.feedback);
    model->SetFloatParameter(Model::kDelayModRate1, m.rate);
    model->SetFloatParameter(Model::kDelayTime1, m.time);
    model->SetFloatParameter(Model::kDelayModDepth1, m.depth);
    model->SetFloatParameter(Model::kWetEnhancer, m.wetEnhancer);
}

void ChorusFlanger::SetSpeed(ChorusFlangerState* s, float value)
{
    // Stored before ApplyMapping, which reads the knobs back from the state. Without a model that
    // call does nothing and the value waits for Prepare.
    s->speed = value;
    ApplyMapping(*s);
    // The tail follows the mapped delay and feedback.
    InvalidateTail();
}

void ChorusFlanger::SetWidth(ChorusFlangerState* s, float value)
{
    s->width = value;
    ApplyMapping(*s);
    // The tail follows the mapped delay and feedback.
    InvalidateTail();
}

void ChorusFlanger::SetIntensity(ChorusFlangerState* s, float value)
{
    s->intensity = value;
    ApplyMapping(*s);
    // The tail follows the mapped delay and feedback.
    InvalidateTail();
}

void ChorusFlanger::SetTransientEnhancement(ChorusFlangerState* s, float value)
{
    s->transientEnhancement = value;
    // This knob reaches a single model value, so the full mapping is not needed. The tail is not
    // invalidated either, since GetTailLength does not use the wet enhancer.
    if (Model* model = s->GetModel())
        model->SetFloatParameter(Model::kWetEnhancer, WetEnhancerFor(value));
}

std::int32_t ChorusFlanger::GetTailLength(RenderContext& context)
{
    const float rate = GetSampleRate();
    auto* state = static_cast<ChorusFlangerState*>(context.GetElementState(*this));
    const auto base = static_cast<std::int32_t>(rate * 0.01f);
    // Without a state there are no knob values to map, so the fixed 10 ms is reported alone.
    if (state == nullptr)
        return base;
    const Mapped m = Map(mode, state->speed, state->width, state->intensity, state->transientEnhancement);
    const float time = m.time * 0.001f;
    // How far the modulation moves the delay, in seconds, with 2^(depth / 12) as the ratio of a
    // shift by that many semitones. The chorus defaults give (1.0413 - 1) / 36, about 1.15 ms.
    const float excursion = (std::exp2(m.depth * 0.083333336f) - 1.0f) / (m.rate * 12.0f);
    const float delay = std::max(time, excursion);
    // While the excursion is the smaller, this is time plus excursion: 9.83 + 1.15 = 10.98 ms for
    // the chorus defaults. Once it exceeds the time, as slow speeds can make it, the result is
    // twice the excursion; 19.1 ms at speed 0.1 and width 4 gives 38.2 ms.
    const float longest = delay * (1.0f + std::min(excursion / time, 1.0f));
    // A loop gain of 1 does not decay, and log10(1) = 0 would leave the division below without a
    // finite result.
    if (m.feedback >= 1.0f)
        return -1;
    // Echoes until the feedback has taken 80 dB off; the wet enhancer adds at most 12 dB back.
    const double echoes =
        m.feedback > 0.0f ? std::ceil(-4.0 / std::log10(static_cast<double>(m.feedback))) + 1.0 : 1.0;
    // The chorus defaults have feedback 0.222, so ceil(4 / 0.654) + 1 = 8 echoes of 10.98 ms, and
    // with the 10 ms base the tail is about 98 ms.
    return base + static_cast<std::int32_t>(std::ceil(echoes * static_cast<double>(longest) * rate));
}

void ChorusFlanger::Process(RenderContext&, ProcessingElementState& base, std::uint32_t frames,
                            float* const* channels, bool&)
{
    auto& state = static_cast<ChorusFlangerState&>(base);
    Model* model = state.GetModel();
    // A bus with fewer channels than the model was built for is passed unchanged until it is prepared again.
    if (model == nullptr || GetChannelCount() < model->GetChannelCount())
        return;
    // The call carries no channel count, so the model goes by its own; that is why the check above
    // has to come first. The cast only adapts the pointer type, and the audio is processed in
    // place.
    model->Process(frames, const_cast<float**>(channels));
}

void ChorusFlanger::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    // The reservation depends on the sample buffers' channel count and block size, so it is
    // renewed here, and again in SetParent because a new parent can mean a different keygroup.
    ReserveVoiceMemory();
}

void ChorusFlanger::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    ReserveVoiceMemory();
}

void ChorusFlanger::ReserveVoiceMemory()
{
    // Reserves for at least two channels even if the bus has fewer, whereas Prepare accepts a
    // count down to 0.
    const auto channels = static_cast<std::uint32_t>(
        std::clamp<int>(GetOutputNumChannels(0), 2, static_cast<int>(kChorusFlangerMaxChannels)));
    voiceMemory.ReserveInKeygroupOf(*this, ChorusFlangerVoiceBytes(channels, GetMaxBlockSize()));
}

bool ChorusFlanger::LoadAttributes(const tinyxml2::XMLElement* node, int version)
{
    // The base runs first so that the legacy names below can override what it set, but its result
    // is still the one returned. A legacy value outside a knob's range is tolerated by Map,
    // because Lookup holds its end values.
    const bool loaded = BasicProcessingElement::LoadAttributes(node, version);
    if (version == DocumentFormat::legacy)
    {
        LoadLegacyFloat(*this, node, "ChorusFlangerSpeed", chorusFlangerIds.speed);
        LoadLegacyFloat(*this, node, "ChorusFlangerWidth", chorusFlangerIds.width);
        LoadLegacyFloat(*this, node, "ChorusFlangerIntensity", chorusFlangerIds.intensity);
        LoadLegacyFloat(*this, node, "ChorusFlangerTransEnhancement", chorusFlangerIds.transientEnhancement);
    }
    return loaded;
}
} // namespace vyr
